// The chat screen's frame against the in-process stand-in with the demo chats, signed in as
// Arben Krasniqi: which layout each host and width gets, the conversation header of the two
// panes and of the board's side panel, the empty state, the in-chat search, and the
// screenshots of the open conversation.

#include "base/clock.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_empty_state.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_header.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/conversation_tile.h"
#include "l10n/localization_scope.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"

#include <QAccessible>
#include <QLineEdit>

namespace tst_chat_screen_frame {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;

// The seed goes in before the sign-in, so whatever the sign-in loads already finds the demo chats.
// Every test calls this before it builds its Screen.
void startDemo(Fixture &f)
{
    f.server.mergeSeed(QStringLiteral("demo_chats"));
    f.startSignedIn(kArben);
}

// A fixed moment keeps times and dates on the screen independent of the machine. 08:00 UTC on 15
// December is 09:00 in Berlin, which is one hour ahead in winter.
ManualClock demoClock()
{
    return ManualClock(QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()),
                       QTimeZone("Europe/Berlin"));
}

// Members are destroyed in reverse order, so the window, and with it the screen it owns as parent,
// goes before the two clocks the screen points to. Keep the clocks declared above the window. The
// fixture is only referenced, so it must be declared before the Screen in each test.
struct Screen
{
    ManualClock clock = demoClock();
    ManualKitClock kitClock;
    QWidget window;
    ChatScreen *screen;
    int closes = 0;

    // `host`: "shell" (no close action), "panel" (embedded with a close action) or
    // "closable" (a close action without being embedded).
    Screen(Fixture &f, QSize size, const QString &host = QStringLiteral("shell"))
    {
        window.resize(size);
        std::function<void()> onClose;
        if (host != QLatin1String("shell")) {
            onClose = [this] { ++closes; };
        }
        // Only "panel" passes true for the embedded flag. "closable" passes a callback with false,
        // which separates the effect of having a close action from that of being embedded.
        screen = new ChatScreen(*f.state, onClose, host == QLatin1String("panel"), &clock, &window);
        screen->setKitClock(&kitClock);
        // The window has no layout, so the child screen does not follow its size and is sized by
        // hand. A later resize has to set both as well.
        screen->resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    ConversationHeader *header() const { return screen->conversationHeader(); }
    QWidget *listColumn() const
    {
        return screen->findChild<QWidget *>(QStringLiteral("chat-list-column"));
    }
};

} // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// "_data", and calls init() before each run.
class TstChatScreenFrame : public QObject
{
    Q_OBJECT
private slots:
    // Theme and language live in singletons that outlast a test. Some tests leave German, Albanian
    // or the dark theme behind, so each run, including each data row, starts again from light and
    // English.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    // The shell rows sit on both sides of the 900 px limit. The panel rows differ widely in width
    // and expect the same layout, and the last row shows that a close action without embedding
    // stays narrow even at 1500 px.
    void layoutByHostAndWidth_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("layout");
        QTest::newRow("shell 899: narrow") << "shell" << 899 << int(ChatScreen::Layout::narrow);
        QTest::newRow("shell 900: two panes") << "shell" << 900 << int(ChatScreen::Layout::twoPane);
        QTest::newRow("panel 430") << "panel" << 430 << int(ChatScreen::Layout::sidePanel);
        QTest::newRow("panel 1500") << "panel" << 1500 << int(ChatScreen::Layout::sidePanel);
        QTest::newRow("close action 1500: narrow")
            << "closable" << 1500 << int(ChatScreen::Layout::narrow);
    }
    void layoutByHostAndWidth()
    {
        QFETCH(QString, host);
        QFETCH(int, width);
        QFETCH(int, layout);
        Fixture f;
        startDemo(f);
        Screen s(f, {width, 900}, host);
        QCOMPARE(int(s.screen->currentLayout()), layout);
        const bool narrow = layout == int(ChatScreen::Layout::narrow);
        QCOMPARE(s.screen->narrowPages()->isVisible(), narrow);
        QCOMPARE(s.listColumn()->isVisible(), !narrow);
        // The two panes keep the empty state beside the list; the panel shows only the list.
        QCOMPARE(s.screen->emptyState()->isVisible(), layout == int(ChatScreen::Layout::twoPane));
        if (!narrow) {
            // In two panes the list keeps its constant width, while in the panel it fills the
            // whole width: 430 for the first panel row, 1500 for the second.
            QCOMPARE(s.listColumn()->width(), layout == int(ChatScreen::Layout::twoPane)
                                                  ? ChatScreen::kListColumnWidth
                                                  : width);
        }
        // Crossing 900 px in the shell moves between the two.
        if (host == QLatin1String("shell")) {
            // The row that starts at 900 shrinks to 899 and must become narrow; the row that
            // starts at 899 grows to 900 and must become two panes. This checks that the layout is
            // chosen again on resize and not just at construction.
            s.window.resize(width == 900 ? 899 : 900, 900);
            s.screen->resize(s.window.size());
            QCOMPARE(s.screen->currentLayout(),
                     width == 900 ? ChatScreen::Layout::narrow : ChatScreen::Layout::twoPane);
        }
    }

    void twoPaneHeaderAndEmptyState()
    {
        Fixture f;
        startDemo(f);
        Screen s(f, {1500, 900});
        ChatEmptyState *empty = s.screen->emptyState();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->titleText(), QStringLiteral("Varnel for Web"));
        QCOMPARE(empty->messageText(),
                 QStringLiteral("Select a private freight chat to start messaging."));
        QCOMPARE(empty->privacyText(), QStringLiteral("Your freight conversations are private."));

        f.state->selectChat(404);
        // The header appears through the event loop, so the check retries. Once it is visible, the
        // empty state must already be gone, which is why the next line does not wait.
        QTRY_VERIFY(s.header()->isVisible());
        QVERIFY(!empty->isVisible());
        QCOMPARE(s.header()->initials(), QStringLiteral("DP"));
        QCOMPARE(s.header()->title(), QStringLiteral("Balkan Cargo d.o.o. - Dragan Petrović"));
        QCOMPARE(s.header()->subtitle(),
                 QStringLiteral("Prizren → Vienna, 6 Jan, tautliner 22 t - Dispatcher"));
        // No way back and nothing to close in the shell's two panes.
        QVERIFY(!s.header()->backButton());
        QVERIFY(!s.header()->closeButton());
        QCOMPARE(s.header()->searchButton()->toolTip(), QStringLiteral("Search chat"));
        ChatActionsMenu *menu = s.header()->actionsMenu();
        QCOMPARE(menu->toolTip(), QStringLiteral("Chat actions"));
        QCOMPARE(menu->icon(), QStringLiteral("more_vert"));
        // Chat 404 starts with no flag set. Chat 401, opened further down, is pinned, so the two
        // together show that the menu follows the open conversation.
        QVERIFY(!menu->isPinned() && !menu->isMuted() && !menu->isArchived());

        // The header's menu acts on the open conversation: archiving it empties the column.
        f.clearLogs();
        // The entry's id is "close", but the request it leads to is a POST to the archive path.
        // The logs were cleared just before, so the count of 1 belongs to this choice alone.
        menu->choose(QStringLiteral("close"));
        QTRY_COMPARE(f.count("POST", "/chats/404/archive"), 1);
        QTRY_VERIFY(!f.state->activeChatId());
        QTRY_VERIFY(empty->isVisible());

        // Deleting the open conversation does the same.
        f.state->selectChat(401);
        QTRY_VERIFY(s.header()->isVisible());
        QVERIFY(s.header()->actionsMenu()->isPinned());
        TestSupport::await(f.state->deleteChat(401));
        QTRY_VERIFY(empty->isVisible());

        // The widgets were built in English and are not rebuilt here, so the German texts prove
        // that they follow a language change while alive, even the header, which is not on show at
        // this point.
        LocalizationScope::instance().setLanguage(QStringLiteral("de"));
        QCOMPARE(empty->titleText(), QStringLiteral("Varnel für Web"));
        QCOMPARE(s.header()->searchButton()->toolTip(), QStringLiteral("Chat durchsuchen"));
    }

    void sidePanelSwapsListAndConversation()
    {
        Fixture f;
        startDemo(f);
        Screen s(f, {430, 800}, QStringLiteral("panel"));
        auto *listClose = s.screen->findChild<IconButton *>(QStringLiteral("chat-panel-close"));
        QVERIFY(listClose && listClose->isVisible());
        // No tooltip, but a name for assistive technologies.
        QCOMPARE(listClose->toolTip(), QString());
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(listClose);
        QVERIFY(named);
        QCOMPARE(named->text(QAccessible::Name), QStringLiteral("Close"));
        QVERIFY(!s.screen->findChild<QWidget *>(QStringLiteral("chat-new")));
        QTest::mouseClick(listClose, Qt::LeftButton);
        QCOMPARE(s.closes, 1);

        // A tap on a tile shows its conversation in the panel's place.
        ConversationTile *tile = s.screen->wideList()->tileFor(404);
        QVERIFY(tile);
        // The click names its point, 60 px from the left edge at half height; without one, QTest
        // would press the centre of the tile.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, tile->height() / 2));
        QTRY_VERIFY(s.header()->isVisible());
        QVERIFY(!s.listColumn()->isVisible());
        // The panel's header carries no initials, whereas the two panes show "DP" for the same
        // chat.
        QVERIFY(!s.header()->initials().size());
        QCOMPARE(s.header()->backButton()->toolTip(), QStringLiteral("Back to chats"));
        QVERIFY(s.header()->closeButton()->isVisible());
        QTest::mouseClick(s.header()->closeButton(), Qt::LeftButton);
        // The list's close button counted 1 and the header's makes it 2, so both run the same
        // callback. That callback only counts, so the screen stays open and the test can go on.
        QCOMPARE(s.closes, 2);
        // Back returns the panel to the list.
        QTest::mouseClick(s.header()->backButton(), Qt::LeftButton);
        // The selection is cleared within the click itself, so this needs no retry; the list's
        // return is waited for.
        QVERIFY(!f.state->activeChatId());
        QTRY_VERIFY(s.listColumn()->isVisible());
        QVERIFY(!s.header()->isVisible());

        // A conversation that leaves the list does too.
        f.state->selectChat(404);
        QTRY_VERIFY(s.header()->isVisible());
        TestSupport::await(f.state->closeChat(404));
        QTRY_VERIFY(s.listColumn()->isVisible());
    }

    void inConversationSearch()
    {
        Fixture f;
        startDemo(f);
        Screen s(f, {1500, 900});
        f.state->selectChat(404);
        QTRY_VERIFY(s.header()->isVisible());
        ConversationPane *pane = s.screen->conversationPane();
        QVERIFY(!pane->isSearchOpen());
        QTest::mouseClick(s.header()->searchButton(), Qt::LeftButton);
        QVERIFY(pane->isSearchOpen());
        TextField *field = pane->searchField();
        QCOMPARE(field->hint(), QStringLiteral("Search chat"));
        // Focus arrives through the event loop after the field is shown, hence the retry.
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        QTest::keyClicks(field->lineEdit(), QStringLiteral("1,450"));
        QCOMPARE(pane->searchText(), QStringLiteral("1,450"));
        // The field's own button empties it and keeps it open.
        QCOMPARE(pane->searchClearButton()->toolTip(), QStringLiteral("Clear search"));
        QTest::mouseClick(pane->searchClearButton(), Qt::LeftButton);
        QCOMPARE(pane->searchText(), QString());
        QVERIFY(pane->isSearchOpen());
        // The header's toggle hides it and forgets what was typed.
        QTest::keyClicks(field->lineEdit(), QStringLiteral("Vienna"));
        QTest::mouseClick(s.header()->searchButton(), Qt::LeftButton);
        QVERIFY(!pane->isSearchOpen());
        QCOMPARE(pane->searchText(), QString());
    }

    // Guards against a menu entry that acts on the pin state captured when the header was bound.
    void headerMenuActsOnTheChatAsItIsWhenChosen()
    {
        // The open chat is pinned from elsewhere after the header was bound; the header's
        // pin entry then unpins it.
        Fixture f;
        startDemo(f);
        Screen s(f, {1500, 900});
        f.state->selectChat(404);
        QTRY_VERIFY(s.header()->isVisible());
        QVERIFY(!s.header()->actionsMenu()->isPinned());
        // The await covers the request, and the retry below covers the menu catching up with the
        // new state.
        TestSupport::await(f.state->pinChat(404, true));
        QTRY_VERIFY(s.header()->actionsMenu()->isPinned());
        // Drops whatever pinChat sent, so that the counts below see only what the menu entry
        // causes.
        f.clearLogs();
        s.header()->actionsMenu()->choose(QStringLiteral("pin"));
        QTRY_COMPARE(f.count("DELETE", "/chats/404/pin"), 1);
        QCOMPARE(f.count("POST", "/chats/404/pin"), 0);
    }

    // The row's tag does more than name it: it becomes part of the picture's file name, and the
    // word "empty" in it leaves the conversation unopened. Tags must therefore stay unique.
    void screenshots_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("two-pane-light") << "shell" << false << "en";
        QTest::newRow("two-pane-dark") << "shell" << true << "en";
        QTest::newRow("two-pane-empty-light") << "shell" << false << "de";
        QTest::newRow("two-pane-empty-dark") << "shell" << true << "en";
        QTest::newRow("panel-light") << "panel" << false << "en";
        QTest::newRow("panel-dark-sq") << "panel" << true << "sq";
    }
    void screenshots()
    {
        QFETCH(QString, host);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        Fixture f;
        startDemo(f);
        // Theme and language are set before the screen is built, so it is created in them.
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(language);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const bool panel = host == QLatin1String("panel");
        Screen s(f, panel ? QSize(430, 860) : QSize(1500, 900), host);
        if (!tag.contains(QLatin1String("empty"))) {
            f.state->selectChat(404);
            QTRY_VERIFY(s.header()->isVisible());
            if (!panel) {
                // The two-pane pictures of an open conversation also show the search field; the
                // panel pictures do not.
                QTest::mouseClick(s.header()->searchButton(), Qt::LeftButton);
            }
        }
        // The row "panel-dark-sq", for example, gives chat_frame_panel-dark-sq.png.
        VARNEL_SCREENSHOT(s.window, QStringLiteral("chat_frame_%1.png").arg(tag));
    }
};

VARNEL_TEST_MAIN(TstChatScreenFrame)

} // namespace tst_chat_screen_frame

#include "tst_chat_screen_frame.moc"
