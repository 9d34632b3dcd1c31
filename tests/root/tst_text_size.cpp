// Texts that screens draw at a size of their own follow the user's text size as every other
// text does: each is drawn, at 125 %, at the size the theme gives a text of its size, and a
// widget sized by its text grows with it.

#include "core/app_state_fixture.h"
#include "features/billing/billing_widgets.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_rules.h"
#include "features/posts/my_posts_widgets.h"
#include "features/posts/status_wheel.h"
#include "features/settings/account_settings.h"
#include "features/settings/account_test_helpers.h"
#include "ui/kit.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QPaintEngine>
#include <QScopeGuard>
#include <optional>

namespace tst_text_size {

using namespace StoreTest;
using namespace SettingsTest;
using namespace AccountTest;

namespace {

// A paint device that keeps the font of every text drawn on it.
class TextRecorder : public QPaintDevice
{
public:
    struct Drawn
    {
        QString text;
        QFont font;
    };

    explicit TextRecorder(QSize size) : _size(size) {}
    QPaintEngine *paintEngine() const override { return &_engine; }

    // The font of the first text drawn that holds `text`.
    std::optional<QFont> fontOf(const QString &text) const
    {
        // A text laid out in several pieces arrives as several items, so `text` must lie wholly
        // within one of them to be found. The match is by substring: "12,345.67" finds "EUR
        // 12,345.67". Where several items match, the earliest drawn one gives the font.
        for (const Drawn &d : _engine.drawn) {
            if (d.text.contains(text)) {
                return d.font;
            }
        }
        return std::nullopt;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Drawn &d : _engine.drawn) {
            out << d.text;
        }
        return out;
    }

protected:
    // Qt asks a paint device for its size and resolution through this. The answers agree with one
    // another: at 96 dots an inch a pixel is 25.4 / 96 mm, written as 254 / 960 to stay in whole
    // numbers, so a width of 800 px gives 203200 / 960 = 211 mm. The multiplication comes first,
    // since 254 / 960 alone would be 0.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        QList<Drawn> drawn;

        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Painter state is dropped because a text item brings its own font. A transform is part of
        // that state, so a text enlarged by scaling the painter would be recorded at its font's
        // unscaled size.
        void updateState(const QPaintEngineState &) override {}
        Type type() const override { return User; }
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            drawn.append({item.text(), item.font()});
        }
        // Everything else leaves no trace.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &,
                       Qt::ImageConversionFlags) override
        {
        }
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawEllipse(const QRect &) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawPoints(const QPoint *, int) override {}
    };

    QSize _size;
    // paintEngine() is const but has to hand out a pointer through which the painter changes the
    // engine, hence mutable.
    mutable Engine _engine;
};

// What one of the texts looks like at a text scale: the pixel size it is drawn at, whether
// its letters are all as wide, and the width its widget asks for.
struct Measured
{
    int pixelSize = 0;
    bool fixedPitch = false;
    int hintWidth = 0;
    QStringList drawn;
};

// Draws the widget into a TextRecorder and reads the font of the item that holds `text`. Width and
// height grow separately to the size hint where that is larger: a hint of 120 x 40 on a widget of
// 100 x 60 gives 120 x 60. Events are processed before drawing so that pending layout work is done
// at the new size.
Measured measure(QWidget *widget, const QString &text)
{
    widget->resize(widget->sizeHint().expandedTo(widget->size()));
    QCoreApplication::processEvents();
    TextRecorder recorder(widget->size());
    widget->render(&recorder);
    const std::optional<QFont> font = recorder.fontOf(text);
    if (!font) {
        // Pixel size 0 marks a text that was not drawn. The test checks for it and prints the
        // recorded texts with the failure.
        return {0, false, widget->sizeHint().width(), recorder.texts()};
    }
    // QFontInfo describes the font that was really matched, not the one asked for, so a request
    // for equal letter widths that ended in a proportional font gives false.
    return {font->pixelSize(), QFontInfo(*font).fixedPitch(), widget->sizeHint().width(),
            recorder.texts()};
}

// The recovery codes as the account settings show them after two-step verification was set
// up.
Measured recoveryCodes()
{
    // The label is measured before this function returns, while the fixture and the screen still
    // live. The screen is declared later and so is destroyed before the state it shows.
    Fixture f;
    f.startSignedIn(1);
    auto screen = makeScreen(*f.state, 1500);
    clickOn(screen.get(), QStringLiteral("settings-tile-account"));
    pump();
    clickOn(screen.get(), QStringLiteral("account-two-step"));
    // QTRY_VERIFY would not do here: it leaves the function with a bare return, which one that
    // returns a value cannot have. The lookup is repeated after the wait, and a missing dialog
    // gives a default Measured, whose pixel size 0 fails the test's check.
    QTRY_LOOP_IMPL_PUBLIC(topContent<TwoFactorDialog>(screen.get()), 5000);
    auto *dialog = topContent<TwoFactorDialog>(screen.get());
    if (!dialog) {
        return {};
    }
    auto *code = find<TextField>(screen.get(), QStringLiteral("two-factor-code"));
    // The code depends on the time, so it is worked out from the dialog's secret right before it
    // is typed.
    QTest::keyClicks(code->lineEdit(), currentTotp(dialog->secret()));
    clickOn(screen.get(), QStringLiteral("two-factor-verify"));
    QTRY_LOOP_IMPL_PUBLIC(shown(screen.get(), QStringLiteral("recovery-codes")), 5000);
    auto *codes = find<TextLabel>(screen.get(), QStringLiteral("recovery-codes"));
    if (!codes) {
        return {};
    }
    // One code stands for the block: the first line is taken because the lines are drawn as
    // separate items, and a text with line breaks would match none of them.
    return measure(codes, codes->text().section(QLatin1Char('\n'), 0, 0));
}

Measured measureText(const QString &which)
{
    if (which == QLatin1String("recovery codes")) {
        return recoveryCodes();
    }
    // In a window of their own, as where they are used.
    QWidget window;
    window.resize(800, 200);
    QWidget *widget = nullptr;
    QString text;
    if (which == QLatin1String("kind pill")) {
        auto *pill = new PostsKindPill(&window);
        pill->setLabels(QStringLiteral("Loads"), QStringLiteral("Vehicles"));
        widget = pill;
        text = QStringLiteral("Vehicles");
    } else if (which == QLatin1String("status wheel")) {
        // The centred row, drawn largest.
        widget = new StatusWheel({{QStringLiteral("active"), QStringLiteral("Active")},
                                  {QStringLiteral("expired"), QStringLiteral("Expired")}},
                                 QStringLiteral("expired"), &window);
        text = QStringLiteral("Expired");
    } else if (which == QLatin1String("balance value")) {
        // A short label: the value decides the tile's width.
        widget =
            new BalanceTile(QStringLiteral("Due"), QStringLiteral("EUR 12,345.67"), true, &window);
        text = QStringLiteral("12,345.67");
    } else {
        widget = new ReactionPicker(&window);
        text = MessageRules::reactionChoices().first();
    }
    window.show();
    return measure(widget, text);
}

} // namespace

class TstTextSize : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    // The theme is shared by the whole process. Resetting the scale after each row, failed ones
    // included, keeps 125 % from reaching the next.
    void cleanup() { Theme::instance().setTextScale(1.0); }

    void drawnTextsFollowTheTextSize_data();
    void drawnTextsFollowTheTextSize();
};

void TstTextSize::drawnTextsFollowTheTextSize_data()
{
    QTest::addColumn<QString>("which");
    // The widget takes its width from the text.
    QTest::addColumn<bool>("sizedByText");
    QTest::addColumn<bool>("fixedPitch");
    QTest::newRow("My posts: the kind pill's labels") << "kind pill" << true << false;
    QTest::newRow("My posts: the status wheel's rows") << "status wheel" << false << false;
    QTest::newRow("Plans and billing: a balance value") << "balance value" << true << false;
    QTest::newRow("Account: the recovery codes") << "recovery codes" << false << true;
    QTest::newRow("Chat: the reaction picker's emoji") << "reaction emoji" << false << false;
}

// Measures a newly built widget at scale 1.0 and another at 125 %, so that neither carries sizes
// over from the other scale.
void TstTextSize::drawnTextsFollowTheTextSize()
{
    QFETCH(QString, which);
    QFETCH(bool, sizedByText);
    QFETCH(bool, fixedPitch);
    Theme &theme = Theme::instance();
    theme.setTextScale(1.0);
    const Measured unscaled = measureText(which);
    QVERIFY2(unscaled.pixelSize > 0, qPrintable(unscaled.drawn.join(QLatin1String(" | "))));
    theme.setTextScale(Theme::textScaleFactor(125));
    const Measured large = measureText(which);
    QVERIFY2(large.pixelSize > 0, qPrintable(large.drawn.join(QLatin1String(" | "))));
    // A themed text of the same size.
    QCOMPARE(large.pixelSize, theme.font(unscaled.pixelSize).pixelSize());
    if (fixedPitch) {
        QVERIFY(large.fixedPitch);
    }
    if (sizedByText) {
        QVERIFY2(large.hintWidth > unscaled.hintWidth,
                 qPrintable(QStringLiteral("%1 px at 125 %, %2 px unscaled")
                                .arg(large.hintWidth)
                                .arg(unscaled.hintWidth)));
    }
}

VARNEL_TEST_MAIN(TstTextSize)

} // namespace tst_text_size

#include "tst_text_size.moc"
