// The floating bar: its backdrop is a real blur of the page behind it, rendered again only
// when that page changes; the pill and label animations on an injected clock; badges.

#include "support/test_support.h"
#include "ui/badge.h"
#include "ui/clock_animation.h"
#include "ui/floating_nav_bar.h"
#include "ui/fonts.h"
#include "ui/kit.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTest>
#include <cmath>

namespace tst_floating_nav_bar {

namespace {

// A page of two halves, black on the left and white on the right, whose colour can change.
class SplitPage : public QWidget
{
public:
    using QWidget::QWidget;
    QColor left = Qt::black;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), left);
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::white);
        for (int y = 0; y < height(); y += 40) {
            p.fillRect(QRect(0, y, width(), 6), QColor(0xFF3267A8));
        }
    }
};

struct Scene
{
    QWidget window;
    SplitPage *page;
    FloatingNavBar *bar;
    ManualKitClock clock;

    Scene()
    {
        page = new SplitPage(&window);
        bar = new FloatingNavBar(&window);
        bar->setAnimationClock(&clock);
        bar->setBackdrop(page);
        for (const char *key : {"a", "b", "c", "d", "e"}) {
            bar->addItem(QString::fromLatin1(key), QStringLiteral("list"),
                         QStringLiteral("Item ") + QString::fromLatin1(key));
        }
        window.resize(700, 400);
        page->setGeometry(window.rect());
        bar->raise();
        window.show();
        QVERIFY_FOR_SCENE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    static void QVERIFY_FOR_SCENE(bool ok) { Q_ASSERT(ok); }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

double luminance(QRgb c)
{
    return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
}

} // namespace

class TestFloatingNavBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void placement();
    void backdropIsBlurred();
    void reblursOnlyWhenThePageChanges();
    void pillAndLabelAnimate();
    void badgeTexts_data();
    void badgeTexts();
    void gallery_data();
    void gallery();
};

void TestFloatingNavBar::initTestCase()
{
    Kit::initialise();
}

void TestFloatingNavBar::placement()
{
    Scene s;
    // 68 px high, 12 px from the sides and 8 px from the bottom; items share the width.
    QCOMPARE(s.bar->geometry(), QRect(12, 400 - 8 - 68, 700 - 24, 68));
    const QList<FloatingNavItem *> items = s.bar->items();
    QCOMPARE(items.size(), 5);
    for (FloatingNavItem *item : items) {
        QVERIFY(std::abs(item->width() - items.first()->width()) <= 1);
        QCOMPARE(item->toolTip(), item->label());
    }
    s.window.resize(500, 300);
    s.page->setGeometry(s.window.rect());
    QCOMPARE(s.bar->geometry(), QRect(12, 300 - 76, 476, 68));
}

void TestFloatingNavBar::backdropIsBlurred()
{
    Scene s;
    const QImage shot = s.window.grab().toImage();
    const int y = s.bar->geometry().center().y();
    // Far left and far right follow the page (dark, light) through the light frosted
    // fill, not a flat fill.
    const double left = luminance(shot.pixel(60, y));
    const double right = luminance(shot.pixel(640, y));
    QVERIFY2(right - left > 15, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    // At the page's edge between black and white the blur gives a gradual change, where
    // the page itself jumps from one pixel to the next.
    const double a = luminance(shot.pixel(340, y));
    const double b = luminance(shot.pixel(360, y));
    QVERIFY(b > a);
    QVERIFY2(std::abs(luminance(shot.pixel(349, y)) - luminance(shot.pixel(351, y))) < 20,
             "the edge under the bar is sharp");
    // The stripes of the page disappear in the blur.
    double lo = 255, hi = 0;
    for (int yy = s.bar->y() + 10; yy < s.bar->geometry().bottom() - 10; ++yy) {
        const double l = luminance(shot.pixel(640, yy));
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    QVERIFY2(hi - lo < 25, qPrintable(QStringLiteral("%1 .. %2").arg(lo).arg(hi)));
}

void TestFloatingNavBar::reblursOnlyWhenThePageChanges()
{
    Scene s;
    const int start = s.bar->backdropRenders();
    QVERIFY(start >= 1);
    // The bar's own animation repaints the bar, but the picture under it stays.
    s.bar->item("b")->setSelected(true);
    for (int i = 0; i < 15; ++i) {
        s.clock.advance(16);
        s.settle();
    }
    QTest::mouseMove(s.bar->item("c"));
    s.settle();
    s.bar->item("a")->setBadgeCount(3);
    s.settle();
    QCOMPARE(s.bar->backdropRenders(), start);
    // A change of the page above the bar does not reach it either.
    s.page->update(QRect(0, 0, 700, 100));
    s.settle();
    QCOMPARE(s.bar->backdropRenders(), start);
    // The page under the bar changed: the backdrop is rendered again, showing the change.
    s.page->left = QColor(Qt::red);
    s.page->update();
    s.settle();
    QCOMPARE(s.bar->backdropRenders(), start + 1);
    const QImage shot = s.window.grab().toImage();
    const QColor under = shot.pixelColor(60, s.bar->geometry().center().y());
    QVERIFY2(under.red() > under.green() + 15, qPrintable(under.name()));
}

void TestFloatingNavBar::pillAndLabelAnimate()
{
    Scene s;
    FloatingNavItem *item = s.bar->item("c");
    QCOMPARE(item->pillRect().width(), 34.0);
    QCOMPARE(item->labelWeight(), 600);
    item->setSelected(true);
    s.clock.advance(110); // half of the pill's 220 ms, 110 of the label's 180 ms
    const double pill = 1 - std::pow(0.5, 3);
    QVERIFY(std::abs(item->pillRect().width() - (34 + 10 * pill)) < 1e-6);
    const double label = 1 - std::pow(1 - 110.0 / 180, 3);
    QVERIFY(std::abs(item->labelValue() - label) < 1e-6);
    QCOMPARE(item->labelWeight(), int(std::lround((600 + 200 * label) / 100)) * 100);
    s.clock.advance(200);
    QCOMPARE(item->pillRect().width(), 44.0);
    QCOMPARE(item->labelWeight(), 800);
    QCOMPARE(item->pillRect().height(), 30.0);
    // Back again over the same time.
    item->setSelected(false);
    s.clock.advance(220);
    QCOMPARE(item->pillRect().width(), 34.0);
}

void TestFloatingNavBar::badgeTexts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 hides it") << 0 << "";
    QTest::newRow("7") << 7 << "7";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
}

void TestFloatingNavBar::badgeTexts()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    Scene s;
    FloatingNavItem *item = s.bar->item("d");
    item->setBadgeCount(count);
    Badge *badge = item->badge();
    QCOMPARE(badge && badge->isVisible() ? badge->text() : QString(), text);
    if (!text.isEmpty()) {
        // 4 px above and 5 px beyond the pill's top right corner, and it follows the pill.
        const QRectF pill = item->pillRect();
        QCOMPARE(badge->geometry().top(), int(std::lround(pill.top() - 4)));
        QCOMPARE(badge->geometry().right() + 1, int(std::lround(pill.right() + 5)));
        item->setSelected(true);
        s.clock.advance(300);
        QCOMPARE(badge->geometry().right() + 1, int(std::lround(item->pillRect().right() + 5)));
    }
}

void TestFloatingNavBar::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestFloatingNavBar::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    Scene s;
    s.bar->item("b")->setSelected(true);
    s.bar->item("d")->setBadgeCount(120);
    s.clock.advance(500);
    s.settle();
    QVERIFY(s.window.grab().save(
        TestSupport::screenshotDir() +
        QStringLiteral("/kit_floating_nav_bar_%1.png").arg(dark ? "dark" : "light")));
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TestFloatingNavBar)

} // namespace tst_floating_nav_bar

#include "tst_floating_nav_bar.moc"
