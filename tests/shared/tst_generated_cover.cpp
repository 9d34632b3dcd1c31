/*
 * Checks a company cover that shows a downloaded picture or, without one, draws its own: a
 * gradient from a colour chosen by name to the brand green, with a lorry in the corner. The
 * placement of a picture is a static function tested by numbers, while the drawing is grabbed and
 * probed at single pixels. A local server supplies wide, small and failing pictures, and the
 * shared loader's cache is emptied before each test or table row, so every load starts afresh.
 */
#include "devserver/dev_server.h"
#include "shared/brand.h"
#include "shared/generated_cover.h"
#include "shared/network_image_loader.h"
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QVBoxLayout>

namespace tst_generated_cover {

namespace {

using TestSupport::pngBytes;

Company company(const QString &name, std::optional<QString> cover = std::nullopt)
{
    Company c;
    c.companyName = name;
    c.coverPictureUrl = cover;
    return c;
}

// Compares channel by channel and ignores alpha. The tolerance leaves room for a gradient that has
// not quite reached its end colour at the pixel that is read.
bool near(const QColor &a, const QColor &b, int tolerance = 4)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TstGeneratedCover : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Fonts::load();
        QVERIFY(_server.start() != 0);
        // With 800 × 200 this one is wider than the covers it is shown on and has to shrink,
        // whereas the 60 × 30 one below must keep its size.
        _server.route(
            "GET", "/covers/wide.png",
            [](DevRequest &) {
                return TestSupport::pngReply(QColor(0x30, 0x80, 0xD0), {800, 200});
            },
            false);
        _server.route(
            "GET", "/covers/small.png",
            [](DevRequest &) {
                return TestSupport::pngReply(QColor(0xD0, 0x40, 0x40), {60, 30});
            },
            false);
        _server.route(
            "GET", "/covers/broken.png",
            [](DevRequest &) { return DevReply::error(500, "broken"); }, false);
    }
    // Runs before every table row as well, so coverPicture() can rely on catching its picture
    // still on the way.
    void init() { NetworkImageLoader::instance().clearCache(); }

    void pictureRect_data()
    {
        // The scale is the smallest of 1, 400 / width and 200 / height, and the rest is split
        // evenly. 800 × 200 is halved to 400 × 100 with 50 above; 100 × 400 becomes 50 × 200 with
        // 175 at the left.
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("expected");
        // The box is 400 × 200.
        QTest::newRow("smaller: centred, not enlarged")
            << QSizeF(100, 50) << QRectF(150, 75, 100, 50);
        QTest::newRow("wider: scaled down to the width")
            << QSizeF(800, 200) << QRectF(0, 50, 400, 100);
        QTest::newRow("taller: scaled down to the height")
            << QSizeF(100, 400) << QRectF(175, 0, 50, 200);
        QTest::newRow("same size") << QSizeF(400, 200) << QRectF(0, 0, 400, 200);
    }
    void pictureRect()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, expected);
        QCOMPARE(GeneratedCover::pictureRect(picture, QRectF(0, 0, 400, 200)), expected);
    }

    void generatedPicture()
    {
        // Each call builds a new cover in a fixed size of 400 × 200, on which all pixel positions
        // below depend. grab() draws it without a window being shown.
        const auto shoot = [](const QString &name) {
            GeneratedCover cover(company(name));
            cover.resize(400, 200);
            return cover.grab().toImage();
        };
        GeneratedCover cover(company("A"));
        // Without a picture address nothing has to be awaited, so the drawing must be there
        // straight from the constructor.
        QVERIFY(cover.showsGenerated());
        const QImage a = shoot("A");
        const QImage b = shoot("B");
        // The gradient ends in the brand green at the bottom right, whatever the name...
        QVERIFY2(near(a.pixelColor(399, 199), QColor::fromRgba(Brand::kGreen)),
                 qPrintable(a.pixelColor(399, 199).name()));
        QVERIFY(near(b.pixelColor(399, 199), QColor::fromRgba(Brand::kGreen)));
        // ...and starts from the name's seed colour at the top left.
        const QColor seedA = QColor::fromRgba(Brand::kSeedColors[0]);
        const QColor seedB = QColor::fromRgba(Brand::kSeedColors[1]);
        // Read in the middle of the top edge, not in the corner, so the colour may already lean
        // towards the green. That is why the checks below only ask which seed's hue is nearer.
        const QColor startA = a.pixelColor(200, 1);
        const QColor startB = b.pixelColor(200, 1);
        QVERIFY2(std::abs(startA.hue() - seedA.hue()) < std::abs(startA.hue() - seedB.hue()),
                 qPrintable(startA.name()));
        QVERIFY2(std::abs(startB.hue() - seedB.hue()) < std::abs(startB.hue() - seedA.hue()),
                 qPrintable(startB.name()));
        // The lorry, 22 from the right and 18 from the bottom, is lighter than the gradient
        // around it.
        const int background = a.pixelColor(400 - 22 - 68 - 6, 200 - 18 - 34).lightness();
        int lighter = 0;
        for (int y = 200 - 18 - 68; y < 200 - 18; ++y) {
            for (int x = 400 - 22 - 68; x < 400 - 22; ++x) {
                // The comparison adds 1 for each pixel that is clearly lighter; the margin of 40
                // keeps the gradient's own change across the box from counting.
                lighter += a.pixelColor(x, y).lightness() > background + 40;
            }
        }
        // The box holds 68 × 68 = 4624 pixels. A little over 100 is enough to prove that something
        // light is drawn there, without fixing its shape.
        QVERIFY2(lighter > 100, qPrintable(QString::number(lighter)));
    }

    void coverPicture_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("picture");
        QTest::newRow("empty: generated") << "" << false;
        QTest::newRow("loaded") << "{origin}/covers/wide.png" << true;
        QTest::newRow("failing: generated") << "{origin}/covers/broken.png" << false;
        QTest::newRow("not http: generated") << "ftp://example.com/c.png" << false;
    }
    void coverPicture()
    {
        QFETCH(QString, url);
        QFETCH(bool, picture);
        url.replace("{origin}", _server.origin());
        GeneratedCover cover(company("Alpha", url));
        // Only an address the loader would fetch has a waiting phase. The empty one and the ftp
        // one are left out, as for them the drawing may show immediately.
        if (!url.isEmpty() && NetworkImageLoader::isFetchable(url)) {
            // Nothing shows while the picture is on its way.
            QVERIFY(!cover.showsGenerated() && !cover.showsPicture());
        }
        // Waits for either outcome, and the two checks that follow then make sure it is the
        // expected one and that the other is not shown as well.
        QTRY_VERIFY(cover.showsGenerated() || cover.showsPicture());
        QCOMPARE(cover.showsPicture(), picture);
        QCOMPARE(cover.showsGenerated(), !picture);
    }

    void screenshots()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            Theme::instance().setBrightness(b, false);
            QWidget frame;
            frame.setAutoFillBackground(true);
            QPalette pal;
            pal.setColor(QPalette::Window, Theme::instance().data().scaffoldBackground);
            frame.setPalette(pal);
            frame.resize(420, 4 * 190);
            auto *column = new QVBoxLayout(&frame);
            column->addWidget(new GeneratedCover(company("Dardania Trans")));
            column->addWidget(new GeneratedCover(company("Nordic Cargo Group")));
            auto *wide = new GeneratedCover(company("Wide", _server.origin() + "/covers/wide.png"));
            auto *small =
                new GeneratedCover(company("Small", _server.origin() + "/covers/small.png"));
            column->addWidget(wide);
            column->addWidget(small);
            frame.show();
            // Both pictures arrive through the event loop, so the shot has to wait for the slower
            // of the two.
            QTRY_VERIFY(wide->showsPicture() && small->showsPicture());
            const QString suffix = b == Brightness::dark ? "dark" : "light";
            VARNEL_SCREENSHOT(frame, "generated_cover_" + suffix + ".png");
        }
        // init() resets only the picture cache here, not the brightness, so the light theme has to
        // be restored after the dark pass.
        Theme::instance().setBrightness(Brightness::light, false);
    }

private:
    // A member, so it runs from initTestCase() through the last test and its address stays the
    // same for all of them.
    DevServer _server;
};

VARNEL_TEST_MAIN(TstGeneratedCover)

} // namespace tst_generated_cover

#include "tst_generated_cover.moc"
