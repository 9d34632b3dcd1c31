// The brightness animation frame by frame, on an injected clock.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/fonts.h"
#include "ui/kit.h"
#include "ui/kit_clock.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QSignalSpy>
#include <memory>

namespace tst_theme_animation {

namespace {

// Counts the events of one type a widget receives.
class EventCounter : public QObject
{
public:
    // Watches each widget until the counter is destroyed; Qt drops a dead filter by itself, so a
    // counter made inside a loop counts just for that pass.
    EventCounter(QEvent::Type type, const QList<QWidget *> &widgets) : _type(type)
    {
        for (QWidget *w : widgets) {
            w->installEventFilter(this);
        }
    }
    // Holds an entry only for objects that got such an event, so isEmpty() means no watched widget
    // received one.
    QHash<QObject *, int> counts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == _type) {
            ++counts[watched];
        }
        return false;
    }

private:
    QEvent::Type _type;
};

// The colour of the most covered pixel: the text's own colour on a clear background.
QColor inkOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the background clear, so a pixel's alpha is
    // how far the text covers it.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QColor best;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only a higher alpha replaces the best so far, so half-covered edge pixels lose to
            // the inside of a stroke.
            if (!best.isValid() || c.alpha() > best.alpha()) {
                best = c;
            }
        }
    }
    return best;
}

// Compares the channels without alpha; with the default tolerance 100 and 102 match, 100 and 103
// do not.
bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TstThemeAnimation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Fonts::load();
        Kit::initialise();
    }
    void init()
    {
        _clock = std::make_unique<ManualKitClock>();
        Theme::instance().setClock(_clock.get());
        Theme::instance().setBrightness(Brightness::light, false);
    }
    void cleanup()
    {
        // A test may end mid-animation, as labelsPaintTheCurrentColour() does; the jump settles
        // the shared theme before its clock is taken away.
        Theme::instance().setBrightness(Brightness::light, false);
        // The theme outlives the test and was given a raw pointer, so it must let go before the
        // next init() destroys this clock.
        Theme::instance().setClock(nullptr);
    }

    void framesFollowTheClock();
    void framesTouchNoPaletteAndRepaintOnce();
    void labelsPaintTheCurrentColour();
    void reversalStartsFromTheShownColours();

private:
    // Moves the theme's clock to `ms` after the start of the test.
    void setNow(qint64 ms) { _clock->advance(ms - _clock->elapsed()); }

    // Owned here and lent to the theme. setNow() turns a time since the start into a step: at 100,
    // setNow(160) advances by 60.
    std::unique_ptr<ManualKitClock> _clock;
};

void TstThemeAnimation::framesFollowTheClock()
{
    Theme &theme = Theme::instance();
    const ThemeData light = theme.lightTheme();
    const ThemeData dark = theme.darkTheme();
    QSignalSpy changed(&theme, &Theme::changed);
    theme.setBrightness(Brightness::dark);
    QVERIFY(theme.isAnimating());
    QCOMPARE(theme.colors().surface.rgb(), light.colors.surface.rgb());

    setNow(100);
    theme.advanceAnimation();
    // 100 ms is progress 0.5 only while kAnimationMs is 200; InOutCubic maps 0.5 to 0.5, so the
    // surface must be the even mix of light and dark.
    const double t = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(0.5);
    QCOMPARE(theme.colors().surface.rgb(),
             lerpColor(light.colors.surface, dark.colors.surface, t).rgb());
    QCOMPARE(changed.count(), 1);
    // A frame without time passing changes nothing and tells nobody.
    theme.advanceAnimation();
    QCOMPARE(changed.count(), 1);
    // The application's palette waits for the end.
    QCOMPARE(QApplication::palette().color(QPalette::Window), light.scaffoldBackground);

    setNow(Theme::kAnimationMs + 5);
    theme.advanceAnimation();
    QVERIFY(!theme.isAnimating());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(theme.colors().surface.rgb(), dark.colors.surface.rgb());
    QTRY_COMPARE(QApplication::palette().color(QPalette::Window), dark.scaffoldBackground);
}

void TstThemeAnimation::framesTouchNoPaletteAndRepaintOnce()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *label = new TextLabel(QStringLiteral("Load 42"), TextRole::titleMedium);
    auto *button = new Button(QStringLiteral("Contact"));
    auto *card = new Card;
    card->setMinimumHeight(40);
    column->addWidget(label);
    column->addWidget(button);
    column->addWidget(card);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // What showing the window posted (layout, polish) is delivered before counting starts.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QList<QWidget *> widgets{label, button, card};
    // Set up before the switch and kept over all frames, so the start of the animation counts too.
    EventCounter palettes(QEvent::PaletteChange, widgets);
    EventCounter fonts(QEvent::FontChange, widgets);

    Theme &theme = Theme::instance();
    theme.setBrightness(Brightness::dark);
    for (int frame = 1; frame <= 3; ++frame) {
        EventCounter paints(QEvent::Paint, widgets);
        setNow(frame * KitClock::kFrameMs);
        theme.advanceAnimation();
        QCoreApplication::processEvents();
        // The second round catches a repaint that the first one queued, which would raise the
        // count to 2.
        QCoreApplication::processEvents();
        for (QWidget *w : widgets) {
            QCOMPARE(paints.counts.value(w), 1);
        }
    }
    QVERIFY(palettes.counts.isEmpty());
    QVERIFY(fonts.counts.isEmpty());
}

void TstThemeAnimation::labelsPaintTheCurrentColour()
{
    TextLabel label(QStringLiteral("WWW"), TextRole::headlineLarge);
    label.resize(label.sizeHint());
    TextLabel muted(QStringLiteral("WWW"), TextRole::headlineLarge, ColorRole::mutedText);
    muted.resize(muted.sizeHint());
    TextLabel fixed(QStringLiteral("WWW"), TextRole::headlineLarge);
    fixed.setColor(QColor(0xC6, 0x75, 0x21));
    fixed.resize(fixed.sizeHint());

    Theme &theme = Theme::instance();
    theme.setBrightness(Brightness::dark);
    setNow(120);
    // Progress 0.6 eases to 1 - 0.8³ / 2 = 0.744, so the theme is between its two ends and a label
    // still painting its start colour would fail.
    theme.advanceAnimation();
    QVERIFY(theme.isAnimating());
    QVERIFY(near(inkOf(label), theme.colors().onSurface));
    QVERIFY(near(inkOf(muted), theme.data().mutedText));
    QVERIFY(near(inkOf(fixed), QColor(0xC6, 0x75, 0x21)));

    label.setEnabled(false);
    const QColor disabled = inkOf(label);
    // Disabled text keeps its colour and only loses alpha; at alpha 100 one step of a
    // premultiplied channel is 2.55 levels, so the next check needs a wider tolerance.
    QVERIFY(disabled.alpha() < 200);
    QVERIFY(near(disabled, theme.colors().onSurface, 6)); // rounded at low alpha
}

void TstThemeAnimation::reversalStartsFromTheShownColours()
{
    Theme &theme = Theme::instance();
    theme.setBrightness(Brightness::dark);
    setNow(100);
    theme.advanceAnimation();
    const QColor shown = theme.colors().surface;
    theme.setBrightness(Brightness::light);
    QVERIFY(theme.isAnimating());
    QCOMPARE(theme.colors().surface.rgb(), shown.rgb());
    // 60 ms into the way back, progress 0.3 eases to 4 × 0.3³ = 0.108, so the surface has left the
    // shown colour by about a tenth.
    setNow(160);
    theme.advanceAnimation();
    // On its way back: between what was shown and the light surface.
    const QColor light = theme.lightTheme().colors.surface;
    QVERIFY(theme.colors().surface.lightness() > shown.lightness());
    QVERIFY(theme.colors().surface.lightness() < light.lightness());
    // The run back started at 100, so its end counts from there, not from the first switch.
    setNow(100 + Theme::kAnimationMs);
    theme.advanceAnimation();
    QVERIFY(!theme.isAnimating());
    QCOMPARE(theme.colors().surface.rgb(), light.rgb());
}

VARNEL_TEST_MAIN(TstThemeAnimation)

} // namespace tst_theme_animation

#include "tst_theme_animation.moc"
