/*
 * Checks a search button that grows into a text field and shrinks back. The widget only reports
 * clicks, typing and submitting through signals; its page, played here by the test, decides and
 * calls setExpanded(). The target width is a static function of the wished width and the screen,
 * so its limits are tested without a window. Animated steps run on a manual clock where values on
 * the way matter, and on real time with polling elsewhere.
 */
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/icon_button.h"
#include "ui/kit_clock.h"
#include "ui/surface.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace tst_expanding_search_action {

class TstExpandingSearchAction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }

    void width_data()
    {
        // Closed is 48 whatever else is given. Open, the wish is cut to the screen less 32 and
        // then raised to 180: 374 on 390 gives 358, while a screen of 200 allows 168 and still
        // gives 180.
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<double>("expandedWidth");
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("expected");
        QTest::newRow("closed") << false << 374.0 << 390.0 << 48.0;
        QTest::newRow("374 on 390") << true << 374.0 << 390.0 << 358.0;
        QTest::newRow("100 raised to 180") << true << 100.0 << 390.0 << 180.0;
        QTest::newRow("fits") << true << 250.0 << 1000.0 << 250.0;
        QTest::newRow("screen 212: both limits 180") << true << 300.0 << 212.0 << 180.0;
        QTest::newRow("screen 200: lower bound wins") << true << 184.0 << 200.0 << 180.0;
        QTest::newRow("screen 20: lower bound wins") << true << 4.0 << 20.0 << 180.0;
    }
    void width()
    {
        QFETCH(bool, expanded);
        QFETCH(double, expandedWidth);
        QFETCH(double, screen);
        QFETCH(double, expected);
        QCOMPARE(ExpandingSearchAction::widthFor(expanded, expandedWidth, screen), expected);
    }

    void opensToItsWidthAndTakesFocus()
    {
        // Declared before the window, so the clock outlives the field that points at it.
        ManualKitClock clock;
        QWidget window;
        window.resize(390, 200);
        auto *search = new ExpandingSearchAction(&window);
        search->move(8, 10);
        search->setExpandedWidth(374);
        window.show();
        // Keyboard focus goes only to an active window, so the window has to be on screen before
        // the field is asked to take it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(search->size(), QSize(48, 48));
        QVERIFY(!search->field()->isVisible());

        {
            // Set before opening, so that the animation starts at this clock's zero and stands
            // still until advance() is called.
            search->setClock(&clock);
            search->setExpanded(true);
            // The field shows from the first moment of the growth, whereas on closing it must be
            // hidden once the width is back at 48.
            QVERIFY(search->field()->isVisible());
            QTRY_VERIFY(search->field()->hasFocus());
            clock.advance(100);
            QVERIFY(search->width() > 48 && search->width() < 358); // still growing
            // Adds up to exactly kAnimationMs, at which point the full width must be reached.
            clock.advance(ExpandingSearchAction::kAnimationMs - 100);
            QCOMPARE(search->size(), QSize(358, 48));
            // Back to the normal clock: the steps below poll in real time, and nothing would move
            // a manual clock any more, so closing would never finish.
            search->setClock(nullptr);
        }

        // The window narrows: the open field follows.
        window.resize(300, 200);
        // The wish is still 374, but the window now allows only 300 - 32 = 268.
        QTRY_COMPARE(search->width(), 268);

        search->setExpanded(false);
        QTRY_COMPARE(search->width(), 48);
        QVERIFY(!search->field()->isVisible());
    }

    // The underscore is needed because signals is a macro in Qt's headers.
    void signals_()
    {
        QWidget window;
        window.resize(390, 200);
        auto *search = new ExpandingSearchAction(&window);
        search->setExpandedWidth(374);
        window.show();
        QSignalSpy expand(search, &ExpandingSearchAction::expandRequested);
        QSignalSpy close(search, &ExpandingSearchAction::closeRequested);
        QSignalSpy edited(search, &ExpandingSearchAction::textEdited);
        QSignalSpy submitted(search, &ExpandingSearchAction::submitted);

        // Takes the first button among the children; the icon check below guards this assumption
        // about their order.
        auto *button = search->findChildren<IconButton *>().first();
        QCOMPARE(button->icon(), QStringLiteral("search"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(expand.size(), 1);
        // The page owns the state: nothing opens until it says so.
        QVERIFY(!search->isExpanded());

        search->setExpanded(true);
        // Polls until the field is fully open before typing into it.
        QTRY_COMPARE(search->width(), 358);
        QTest::keyClicks(search->field(), "ab");
        // One signal per key, each with the whole text so far, so the second carries "ab" and not
        // just "b".
        QCOMPARE(edited.size(), 2);
        QCOMPARE(edited.last().first().toString(), QStringLiteral("ab"));
        search->setText("other");
        QCOMPARE(edited.size(), 2); // only the user's edits
        QTest::keyClick(search->field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        // Return sends what the field holds at that moment, even if it was set by code and not
        // typed.
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("other"));

        // Picked by its icon, because the order of the children says nothing about which button
        // closes.
        IconButton *closeButton = nullptr;
        for (IconButton *b : search->findChildren<IconButton *>()) {
            if (b->icon() == QLatin1String("close")) {
                closeButton = b;
            }
        }
        QVERIFY(closeButton);
        QVERIFY(closeButton->isVisible());
        // QRect::right() is the last column inside, so being less than the width means that the
        // button lies fully within the field.
        QVERIFY(closeButton->geometry().right() < search->width());
        QTest::mouseClick(closeButton, Qt::LeftButton);
        QCOMPARE(close.size(), 1);
    }

    void tooltips()
    {
        ExpandingSearchAction search;
        search.setCloseTooltip("Clear search");
        IconButton *open = nullptr;
        IconButton *close = nullptr;
        for (IconButton *b : search.findChildren<IconButton *>()) {
            (b->icon() == QLatin1String("search") ? open : close) = b;
        }
        QVERIFY(open && close);
        // This text comes from the page and is shown as given; the open button's tooltip comes
        // from the translations and must follow each change of language on a living widget.
        QCOMPARE(close->toolTip(), QStringLiteral("Clear search"));
        LocalizationScope::instance().setLanguage("en");
        QCOMPARE(open->toolTip(), QStringLiteral("Search"));
        LocalizationScope::instance().setLanguage("de");
        QCOMPARE(open->toolTip(), QStringLiteral("Suchen"));
        LocalizationScope::instance().setLanguage("sq");
        QCOMPARE(open->toolTip(), QString::fromUtf8("Kërko"));
        // The language is shared by the whole process, so English is put back for the tests that
        // follow.
        LocalizationScope::instance().setLanguage("en");
    }

    void screenshots()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            Theme::instance().setBrightness(b, false);
            ManualKitClock clock;
            Surface frame(ColorRole::scaffoldBackground);
            frame.resize(390, 220);
            auto *closed = new ExpandingSearchAction(&frame);
            closed->setClock(&clock);
            closed->move(8, 10);
            auto *hint = new ExpandingSearchAction(&frame);
            hint->setClock(&clock);
            hint->move(8, 80);
            hint->setHintText("Search chats");
            hint->setExpandedWidth(374);
            // Opened before the frame is shown; the clock stands still until the single advance()
            // below brings both open fields to their end together.
            hint->setExpanded(true);
            auto *typed = new ExpandingSearchAction(&frame);
            typed->setClock(&clock);
            typed->move(8, 150);
            typed->setExpandedWidth(374);
            typed->setExpanded(true);
            typed->setText("Prishtina → München");
            frame.show();
            clock.advance(ExpandingSearchAction::kAnimationMs);
            QCOMPARE(typed->width(), 358);
            // Brings the selection colours into the picture along with the text.
            typed->field()->selectAll();
            const QString suffix = b == Brightness::dark ? "dark" : "light";
            VARNEL_SCREENSHOT(frame, "expanding_search_action_" + suffix + ".png");
        }
        Theme::instance().setBrightness(Brightness::light, false);
    }
};

VARNEL_TEST_MAIN(TstExpandingSearchAction)

} // namespace tst_expanding_search_action

#include "tst_expanding_search_action.moc"
