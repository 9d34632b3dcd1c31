// ImageViewer: fitting, zooming about a point, the pan limits, the inputs that zoom and
// pan, and a gallery of a zoomed picture and of a picture that failed to load.

#include "support/test_support.h"
#include "ui/icon_button.h"
#include "ui/image_viewer.h"
#include "ui/kit.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>

namespace tst_image_viewer {

namespace {

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(0x0f, 0x5f, 0x4c));
    gradient.setColorAt(1, QColor(0xe8, 0xc5, 0x6a));
    p.fillRect(image.rect(), gradient);
    p.setPen(QPen(Qt::white, 2));
    for (int x = 0; x < w; x += 50) {
        p.drawLine(x, 0, x, h);
    }
    for (int y = 0; y < h; y += 50) {
        p.drawLine(0, y, w, y);
    }
    p.setFont(QFont(QStringLiteral("Roboto"), 40, QFont::Bold));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("CMR 4821"));
    return image;
}

// Delivers a vertical wheel turn at `pos`, in widget coordinates. sendEvent() handles it before
// returning, so the event can live on the stack and the caller can check the zoom straight away. A
// delta of 120 is one notch of a common mouse wheel.
void wheel(QWidget *widget, QPointF pos, int delta)
{
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Each test gets a fresh viewer of 400 x 300, and the expected numbers are worked out from that
// size unless the test resizes it. Zoom is view pixels per picture pixel, and imageRect() is the
// picture's place in view coordinates, so the tests check both against plain arithmetic. A new
// viewer per row also keeps a zoom range or picture from reaching the next one.
class TstImageViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        _viewer = std::make_unique<ImageViewer>();
        _viewer->resize(400, 300);
        _viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(_viewer.get()));
    }
    void cleanup() { _viewer.reset(); }

    void opensFitted_data();
    void opensFitted();
    void zoomKeepsThePointUnderTheAnchor_data();
    void zoomKeepsThePointUnderTheAnchor();
    void zoomStaysWithinLimits_data();
    void zoomStaysWithinLimits();
    void panStaysWithinThePicture();
    void inputsZoomAndPan();
    void resizeKeepsAFittedPictureFitted();
    void nullPictureShowsTheFallback();
    void gallery_data();
    void gallery();

private:
    std::unique_ptr<ImageViewer> _viewer;
};

// The opening scale is the smallest of 400 / width, 300 / height and 1. For 1600 x 400 that is
// 0.25, giving 400 x 100 with (300 - 100) / 2 = 100 above it. For 300 x 900 it is a third, giving
// 100 x 300 with 150 to its left.
void TstImageViewer::opensFitted_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("larger, same shape") << QSize(800, 600) << QRectF(0, 0, 400, 300);
    QTest::newRow("wide") << QSize(1600, 400) << QRectF(0, 100, 400, 100);
    QTest::newRow("tall") << QSize(300, 900) << QRectF(150, 0, 100, 300);
    // A small picture keeps its own size, centred.
    QTest::newRow("small") << QSize(100, 50) << QRectF(150, 125, 100, 50);
}

void TstImageViewer::opensFitted()
{
    QFETCH(QSize, size);
    QFETCH(QRectF, rect);
    _viewer->setImage(picture(size.width(), size.height()));
    QVERIFY(_viewer->isFitted());
    QCOMPARE(_viewer->imageRect(), rect);
    // It can still be made smaller than it opened.
    QVERIFY(_viewer->findChild<IconButton *>(QStringLiteral("zoomOut"))->isEnabled());
    // Already fitted, so there is nothing for this button to do.
    QVERIFY(!_viewer->findChild<IconButton *>(QStringLiteral("zoomFit"))->isEnabled());
}

void TstImageViewer::zoomKeepsThePointUnderTheAnchor_data()
{
    QTest::addColumn<QPointF>("anchor");
    QTest::newRow("centre") << QPointF(200, 150);
    QTest::newRow("top left quarter") << QPointF(100, 75);
    QTest::newRow("near the bottom right") << QPointF(390, 290);
}

// Turns the anchor into a picture point before and after the zoom and expects the same point. With
// the anchor at (100, 75) and the fitted zoom of 0.5 that point is (200, 150); at zoom 1 the
// picture's corner must then lie at (-100, -75). The anchors are chosen so that the pan limits do
// not shift the result: even (390, 290) needs a corner of (-390, -290), within the limit of (-400,
// -300).
void TstImageViewer::zoomKeepsThePointUnderTheAnchor()
{
    QFETCH(QPointF, anchor);
    _viewer->setImage(picture(800, 600));
    const QRectF before = _viewer->imageRect();
    const QPointF picturePoint = (anchor - before.topLeft()) / _viewer->zoom();
    _viewer->setZoom(1.0, anchor);
    QVERIFY(!_viewer->isFitted());
    const QRectF after = _viewer->imageRect();
    QCOMPARE(after.size(), QSizeF(800, 600));
    const QPointF under = (anchor - after.topLeft()) / _viewer->zoom();
    // An absolute tolerance, since the divisions leave rounding errors.
    QVERIFY(std::abs(under.x() - picturePoint.x()) < 1e-6);
    QVERIFY(std::abs(under.y() - picturePoint.y()) < 1e-6);
}

void TstImageViewer::zoomStaysWithinLimits_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("minScale"); // 0: the viewer's own range
    QTest::addColumn<double>("maxScale");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    // 400 x 300 view: the large picture opens at 0.5, the small one at its own size.
    QTest::newRow("own range") << QSize(800, 600) << 0.0 << 0.0 << 0.4 << 1.25;
    // The range multiplies the zoom at which the picture opens: 0.5 x 0.5 = 0.25 and 5 x 0.5 =
    // 2.5. The small picture opens at 1, so its limits equal the factors themselves.
    QTest::newRow("half to five times") << QSize(800, 600) << 0.5 << 5.0 << 0.25 << 2.5;
    QTest::newRow("0.8 to 2.5 times") << QSize(800, 600) << 0.8 << 2.5 << 0.4 << 1.25;
    QTest::newRow("small picture") << QSize(100, 50) << 0.5 << 5.0 << 0.5 << 5.0;
}

void TstImageViewer::zoomStaysWithinLimits()
{
    QFETCH(QSize, picture);
    QFETCH(double, minScale);
    QFETCH(double, maxScale);
    QFETCH(double, least);
    QFETCH(double, most);
    // Set before the picture, so the range must still apply to one that is loaded later.
    if (minScale > 0) {
        _viewer->setZoomRange(minScale, maxScale);
    }
    // Qualified because the local `picture` from the row hides the function of that name.
    _viewer->setImage(tst_image_viewer::picture(picture.width(), picture.height()));
    // Created after setImage(), so that only the two setZoom() calls below are counted.
    QSignalSpy changed(_viewer.get(), &ImageViewer::zoomChanged);
    // 100 and 0.01 lie outside the limits of every row, so both calls must be clamped.
    _viewer->setZoom(100);
    QCOMPARE(_viewer->zoom(), most);
    QVERIFY(!_viewer->findChild<IconButton *>(QStringLiteral("zoomIn"))->isEnabled());
    _viewer->setZoom(0.01);
    QCOMPARE(_viewer->zoom(), least);
    QVERIFY(!_viewer->isFitted());
    QVERIFY(!_viewer->findChild<IconButton *>(QStringLiteral("zoomOut"))->isEnabled());
    // Smaller than the view, the picture stays centred.
    QCOMPARE(_viewer->imageRect().center(), QPointF(200, 150));
    QCOMPARE(changed.count(), 2);
}

// At zoom 1 the 800 x 600 picture overhangs the view by 400 and 300, so its left edge may run from
// -400 to 0 and its top from -300 to 0. Pans far beyond that must stop with a picture edge on the
// view's edge, leaving no gap.
void TstImageViewer::panStaysWithinThePicture()
{
    _viewer->setImage(picture(800, 600));
    _viewer->setZoom(1.0);
    _viewer->panBy(QPointF(5000, 5000));
    QCOMPARE(_viewer->imageRect().topLeft(), QPointF(0, 0));
    _viewer->panBy(QPointF(-5000, -5000));
    QCOMPARE(_viewer->imageRect().bottomRight(), QPointF(400, 300));

    // A side smaller than the view stays centred whatever the pan.
    _viewer->setImage(picture(1600, 200));
    // The picture becomes 800 x 100: wider than the view but lower, so its top stays at (300 -
    // 100) / 2 = 100 while its width still covers the view.
    _viewer->setZoom(0.5);
    _viewer->panBy(QPointF(0, 500));
    QCOMPARE(_viewer->imageRect().top(), 100.0);
    QVERIFY(_viewer->imageRect().left() <= 0);
    QVERIFY(_viewer->imageRect().right() >= 400);
}

// Goes through wheel, double click, drag, keys and buttons in one sequence; each step starts from
// the zoom and position that the one before left, so their order matters.
void TstImageViewer::inputsZoomAndPan()
{
    _viewer->setImage(picture(800, 600));
    wheel(_viewer.get(), QPointF(100, 100), 120);
    QCOMPARE(_viewer->zoom(), 0.5 * ImageViewer::kZoomStep);
    wheel(_viewer.get(), QPointF(100, 100), -120);
    // One notch back must count as fitted again, not merely come close to the fitted zoom.
    QVERIFY(_viewer->isFitted());

    // From the fitted state a double click goes to the picture's own size.
    QTest::mouseDClick(_viewer.get(), Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(_viewer->zoom(), 1.0);
    // A drag moves the picture with the pointer.
    const QPointF before = _viewer->imageRect().topLeft();
    QTest::mousePress(_viewer.get(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(_viewer.get(), QPoint(230, 170));
    QTest::mouseRelease(_viewer.get(), Qt::LeftButton, {}, QPoint(230, 170));
    // The drag is (30, 20). The exact sum holds only while the pan limits do not stop the picture,
    // so the distances here must stay small.
    QCOMPARE(_viewer->imageRect().topLeft(), before + QPointF(30, 20));
    QTest::keyClick(_viewer.get(), Qt::Key_Left);
    // The Left key moves the view to the left, which shifts the picture 48 to the right.
    QCOMPARE(_viewer->imageRect().left(), before.x() + 30 + 48);

    QTest::keyClick(_viewer.get(), Qt::Key_Minus);
    QCOMPARE(_viewer->zoom(), 1.0 / ImageViewer::kZoomStep);
    QTest::keyClick(_viewer.get(), Qt::Key_Plus);
    QCOMPARE(_viewer->zoom(), 1.0);
    auto *fit = _viewer->findChild<IconButton *>(QStringLiteral("zoomFit"));
    QVERIFY(fit->isEnabled());
    QTest::mouseClick(fit, Qt::LeftButton);
    QVERIFY(_viewer->isFitted());
    QCOMPARE(_viewer->imageRect(), QRectF(0, 0, 400, 300));
    QTest::mouseClick(_viewer->findChild<IconButton *>(QStringLiteral("zoomIn")), Qt::LeftButton);
    QCOMPARE(_viewer->zoom(), 0.5 * ImageViewer::kZoomStep);
}

// A fitted picture follows the view: 800 x 600 in 200 x 150 gives a zoom of 0.25. Once zoomed by
// hand it keeps its zoom across a resize, as far as the new limits allow.
void TstImageViewer::resizeKeepsAFittedPictureFitted()
{
    _viewer->setImage(picture(800, 600));
    _viewer->resize(200, 150);
    QVERIFY(_viewer->isFitted());
    QCOMPARE(_viewer->imageRect(), QRectF(0, 0, 200, 150));
    // A zoom below the new limits is raised to them.
    _viewer->setZoom(0.2);
    _viewer->resize(800, 600);
    // In the large view the picture would fit at 1, so the least zoom is 0.8 of that and 0.2 is
    // raised to it. The picture is then 640 x 480, centred with margins of 80 and 60.
    QCOMPARE(_viewer->zoom(), 0.8);
    QCOMPARE(_viewer->imageRect(), QRectF(80, 60, 640, 480));
}

// Bytes that cannot be decoded give a null QImage. Zooming must then do no harm although there is
// no picture size to reckon with, and the controls are hidden.
void TstImageViewer::nullPictureShowsTheFallback()
{
    _viewer->setImage(QImage::fromData(QByteArray("not a picture")));
    QVERIFY(_viewer->image().isNull());
    _viewer->zoomIn();
    QTest::mouseDClick(_viewer.get(), Qt::LeftButton);
    QVERIFY(!_viewer->findChild<QWidget *>(QStringLiteral("imageViewerControls"))->isVisible());
    // grab() paints the widget at once, so the drawing of the fallback is run here.
    QVERIFY(!_viewer->grab().isNull());
}

void TstImageViewer::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Saves screenshots to be looked at; the test itself checks only that the files were written.
void TstImageViewer::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    _viewer->resize(480, 360);
    _viewer->setImage(picture(1200, 700));
    _viewer->zoomIn(QPointF(240, 180));
    QVERIFY(
        _viewer->grab().save(QDir(TestSupport::screenshotDir())
                                 .filePath(QStringLiteral("kit_image_viewer_%1.png").arg(mode))));
    _viewer->setImage(QImage());
    QVERIFY(_viewer->grab().save(
        QDir(TestSupport::screenshotDir())
            .filePath(QStringLiteral("kit_image_viewer_broken_%1.png").arg(mode))));
    // The theme is shared by the whole process and outlives the viewer, so dark must not be left
    // set for what runs next.
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstImageViewer)

} // namespace tst_image_viewer

#include "tst_image_viewer.moc"
