// The conversation page of narrow windows against the in-process stand-in with the demo
// chats, signed in as Arben Krasniqi: it opens once per chat (from a tap or from a chat
// opened elsewhere), closing it closes its chat, it leaves when its chat goes (archived,
// moved, deleted, or dropped by the store), its header and in-chat search, its own local
// marks, the window widening past 900 px, and the screenshots.

#include "base/clock.h"
#include "base/tasks.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_log.h"
#include "features/chat/chat_marks.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_bars.h"
#include "features/chat/conversation_header.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/conversation_tile.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_list.h"
#include "features/chat/mobile_chat_conversation_page.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "shared/company_avatar.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"

#include <QLineEdit>

namespace tst_mobile_chat_page {

using namespace StoreTest;

namespace {

// Runs a real ChatScreen over the fixture's store and in-process server, and checks the same event
// from three sides: the store's state, the requests the server logged and the widgets on screen. A
// test builds a Fixture, seeds and signs in with startDemo(), then builds a Screen, which keeps a
// reference to that fixture and so must come after it. Page slides run on a hand-driven clock and
// end when finishSlide() advances it, while replies and store notifications arrive through the
// event loop and are awaited with the QTRY macros.
constexpr qint64 kArben = 1;
constexpr qint64 kBalkan = 404; // with Dragan Petrović of Balkan Cargo d.o.o., 5 messages

void startDemo(Fixture &f)
{
    // The seed goes in before sign-in, so that whatever the store loads while signing in already
    // holds the demo chats.
    f.server.mergeSeed(QStringLiteral("demo_chats"));
    f.startSignedIn(kArben);
}

// Searches the store's list in order and returns null once the chat has left it, which is how the
// tests detect its removal. The pointer refers to an element of that list, so use it before the
// store changes.
const ChatRoom *roomOf(const AppState &state, qint64 id)
{
    for (const ChatRoom &room : state.chats()) {
        if (room.id == id) {
            return &room;
        }
    }
    return nullptr;
}

// The member order matters: members are destroyed in reverse, so the window and its child, the
// chat screen, go first, while the clocks and the file dialogs the screen was given still exist.
struct Screen
{
    Fixture &f;
    // A fixed moment, so that dates on screen do not depend on the day of the run: 08:00 UTC in
    // December is 09:00 in Berlin.
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()),
                      QTimeZone("Europe/Berlin")};
    ManualKitClock kitClock;
    MemoryFileDialogs dialogs;
    QWidget window;
    ChatScreen *screen;

    // The default width of 700 lies below the 900 px limit, so the screen starts in its narrow
    // layout, with the list as the only page of the stack.
    Screen(Fixture &fixture, QSize size = {700, 900}) : f(fixture)
    {
        window.resize(size);
        screen = new ChatScreen(*f.state, {}, false, &clock, &window);
        screen->setKitClock(&kitClock);
        screen->setFileDialogs(&dialogs);
        // The window has no layout, so the screen does not follow its size and gets the same one
        // by hand; resize() below does likewise.
        screen->resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    PageStack *pages() const { return screen->narrowPages(); }
    MobileChatConversationPage *page() const { return screen->conversationPage(); }
    // header() and pane() go through page(), which is null while no conversation is open, so call
    // them only after open() succeeded or page() was awaited.
    MobileChatConversationHeader *header() const { return page()->header(); }
    ConversationPane *pane() const { return page()->pane(); }

    // Taps the chat's tile in the narrow list and lets the page slide in.
    bool open(qint64 chatId)
    {
        // No tile means the narrow list does not show this chat; the caller's check then fails
        // instead of the click hitting a null widget.
        ConversationTile *tile = screen->narrowList()->tileFor(chatId);
        if (!tile) {
            return false;
        }
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, tile->height() / 2));
        finishSlide();
        return page() && page()->chatId() == chatId;
    }
    // Moves the kit clock by exactly one transition, so a running slide reaches its end without
    // real waiting. A slide that starts later needs another call.
    void finishSlide() { kitClock.advance(PageStack::kTransitionMs); }

    // Whether the page has gone and the screen is back on its list.
    bool closed() const
    {
        // All three must agree: the screen's flag, its chat id and the stack, where the list alone
        // counts 1 and the list with a conversation counts 2.
        return !screen->conversationPageOpen() && !screen->conversationPageChatId() &&
               pages()->count() == 1;
    }

    void resize(int width)
    {
        window.resize(width, 900);
        screen->resize(width, 900);
        // Lets events that the new size has queued run before the caller looks at the layout.
        QCoreApplication::processEvents();
    }

    // Gives null both without a dialog and without a matching button, so callers can poll it until
    // the dialog is up. It compares the visible label, which is why it relies on the English set
    // in init().
    Button *dialogButton(const QString &text) const
    {
        auto *dialog = window.findChild<DialogCard *>();
        if (!dialog) {
            return nullptr;
        }
        for (Button *b : dialog->findChildren<Button *>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
};

} // namespace

class TstMobileChatPage : public QObject
{
    Q_OBJECT
private slots:
    // Theme and language are process-wide and screenshots() changes both, so they are set back
    // before each test function and each data row.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void tapOpensThePageOnceAndBackClosesItsChat()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        QCOMPARE(s.pages()->count(), 1);
        QVERIFY(s.open(kBalkan));
        QCOMPARE(f.state->activeChatId(), std::optional<qint64>(kBalkan));
        // Opening the chat also marks it read on the server, once.
        QTRY_COMPARE(f.count("POST", "/chats/404/read"), 1);
        QVERIFY(s.screen->conversationPageOpen());
        QCOMPARE(s.screen->conversationPageChatId(), std::optional<qint64>(kBalkan));
        QCOMPARE(s.pages()->count(), 2);
        QCOMPARE(s.pages()->currentPage(), s.page());
        // Later notifications of the store open nothing more.
        TestSupport::await(f.state->refreshChats());
        QCoreApplication::processEvents();
        QCOMPARE(s.pages()->count(), 2);

        // The header names the other company alone, and what the chat is about.
        QCOMPARE(s.header()->title(), QStringLiteral("Balkan Cargo d.o.o."));
        QCOMPARE(s.header()->contextText(),
                 QStringLiteral("Prizren → Vienna, 6 Jan, tautliner 22 t"));
        QCOMPARE(s.header()->avatar()->displayName(), QStringLiteral("Balkan Cargo d.o.o."));
        QCOMPARE(s.header()->backButton()->toolTip(), QStringLiteral("Back to chats"));
        QCOMPARE(s.header()->actionsMenu()->toolTip(), QStringLiteral("Chat actions"));
        QCOMPARE(s.pane()->chatId(), std::optional<qint64>(kBalkan));
        QTRY_VERIFY(s.pane()->messageList()->list()->rowCount() == 5);
        QVERIFY(s.pane()->composer());

        // Back slides the page out and closes the chat: the list shows no selection.
        QTest::mouseClick(s.header()->backButton(), Qt::LeftButton);
        // The click only starts the slide: the page stays on the stack until the clock has moved
        // by a whole transition.
        QVERIFY(!s.closed());
        s.finishSlide();
        QTRY_VERIFY(s.closed());
        QVERIFY(!f.state->activeChatId());
        // The tile is looked up anew on every poll, so no pointer is held while the list updates
        // its rows.
        QTRY_VERIFY(s.screen->narrowList()->tileFor(kBalkan) &&
                    !s.screen->narrowList()->tileFor(kBalkan)->isSelected());
        // The same chat opens again.
        QVERIFY(s.open(kBalkan));
    }

    void chatOpenedElsewhereGetsItsPage()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        // As a contact from the board does: the store opens the chat.
        f.state->selectChat(kBalkan);
        QTRY_VERIFY(s.page());
        s.finishSlide();
        QCOMPARE(s.page()->chatId(), kBalkan);
        QCOMPARE(s.pages()->count(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(s.pages()->count(), 2);
        // A chat that the list does not hold yet waits for it.
        QTest::mouseClick(s.header()->backButton(), Qt::LeftButton);
        s.finishSlide();
        QTRY_VERIFY(s.closed());
        f.state->selectChat(999);
        // Nothing should happen here, so there is no condition to wait for. Two rounds of events
        // give a queued notification, and anything it queues in turn, the chance to open a page.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!s.page());
        // The store keeps the selection although no page shows it, so the chat can still open once
        // the list holds it.
        QCOMPARE(f.state->activeChatId(), std::optional<qint64>(999));
    }

    // "how" selects the way the chat goes; "method" and "path" name the one request that this way
    // must send.
    void pageLeavesWhenItsChatGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("archived elsewhere") << "store"
                                            << "POST"
                                            << "/chats/404/archive";
        // "close" is more than a label: the test hands it to the actions menu as the entry to
        // choose.
        QTest::newRow("archive from the menu") << "close"
                                               << "POST"
                                               << "/chats/404/archive";
        QTest::newRow("dropped by a refresh") << "refresh"
                                              << "GET"
                                              << "/chats";
    }
    void pageLeavesWhenItsChatGoes()
    {
        QFETCH(QString, how);
        QFETCH(QString, method);
        QFETCH(QString, path);
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.open(kBalkan));
        // Drops the requests made by signing in and opening the chat, so the count of 1 below
        // belongs to the way under test alone.
        f.clearLogs();
        if (how == QLatin1String("store")) {
            // Started without waiting for the result, so the test can follow the page while the
            // request is under way.
            runDetached(f.state->closeChat(kBalkan), QStringLiteral("test"), lcChat());
        } else if (how == QLatin1String("close")) {
            s.header()->actionsMenu()->choose(how);
        } else {
            // The server forgets the chat; the next list load drops it.
            f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                                   jsonReply(QStringLiteral("{\"data\":[]}")));
            runDetached(f.state->refreshChats(), QStringLiteral("test"), lcChat());
        }
        QTRY_COMPARE(f.count(method, path), 1);
        // An empty page, then back to the list.
        QPointer<MobileChatConversationPage> page(s.page());
        QTRY_VERIFY(!roomOf(*f.state, kBalkan));
        // The page follows the store on its next change notification.
        QVERIFY(page);
        // Asks whether the header is hidden within its page, whatever the visibility of the page
        // itself, so a page that is sliding out does not blur the answer.
        QTRY_VERIFY(!page || !page->header()->isVisibleTo(page));
        // The slide must have begun before the clock is advanced; time added earlier would not
        // count towards it.
        QTRY_VERIFY(s.pages()->isAnimating() || s.closed());
        s.finishSlide();
        QTRY_VERIFY(s.closed());
        QVERIFY(!f.state->activeChatId());
    }

    void archiveFailureKeepsThePage()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.open(kBalkan));
        // The server refuses with status 500, so the chat stays in the store and the page has no
        // reason to leave.
        f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/chats/404/archive"),
                               jsonReply(QStringLiteral("{\"message\":\"Not now\"}"), 500));
        s.header()->actionsMenu()->choose(QStringLiteral("close"));
        QTRY_COMPARE(f.count("POST", "/chats/404/archive"), 1);
        settle(f);
        // Run although no slide is expected: had the page begun to leave, it would be gone after
        // this and the count of 2 would fail.
        s.finishSlide();
        QCOMPARE(s.pages()->count(), 2);
        QVERIFY(s.page()->isVisible());
        // The failed archive brings up no snack bar on the chat screen's overlay.
        QVERIFY(!OverlayHost::of(s.screen)->currentSnackBar());
    }

    // The page's marks are its own: the chat screen's stay empty. A message that leaves the
    // chat takes its reply target and pin with it.
    void marksAreThePagesOwn()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.open(kBalkan));
        MessageList *list = s.pane()->messageList();
        for (const QString &action :
             {QStringLiteral("reply"), QStringLiteral("pin"), QStringLiteral("star")}) {
            // Awaited in every round, as the action before may still be changing the list's
            // bubbles.
            QTRY_VERIFY(list->bubbleFor(9105));
            QTest::mouseClick(list->bubbleFor(9105)->actionsButton(), Qt::LeftButton);
            auto *menu = s.window.findChild<PopupMenu *>(QStringLiteral("message-actions-menu"));
            QVERIFY(menu);
            QVERIFY(menu->trigger(action));
            // The old menu must be gone before the next round, or findChild() could return it
            // instead of the new one.
            QTRY_VERIFY(!s.window.findChild<PopupMenu *>(QStringLiteral("message-actions-menu")));
        }
        QTRY_VERIFY(s.page()->marks().replyTo && s.page()->marks().replyTo->id == 9105);
        QVERIFY(s.page()->marks().pinnedMessage);
        QCOMPARE(s.page()->marks().starredIds, QSet<qint64>{9105});
        QCOMPARE(s.pane()->replyTarget()->id, 9105);
        QVERIFY(s.pane()->pinnedBar()->isVisible());
        QVERIFY(s.screen->marks()->marks().isEmpty());
        // Deleted elsewhere (another window, the server): gone at the next rebuild.
        TestSupport::await(f.state->deleteMessage(9105));
        QTRY_VERIFY(!s.page()->marks().replyTo);
        QVERIFY(!s.page()->marks().pinnedMessage);
        QVERIFY(!s.pane()->replyTarget());
        QVERIFY(!s.pane()->pinnedBar()->isVisible());
    }

    // "delete" and "delete cancelled" differ only in the dialog button: the first expects one
    // DELETE and the page gone, the second no request and the page kept. "clear" sends its request
    // but keeps the chat and its page.
    void menuDeleteAndClear_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("delete") << "delete"
                                << "Delete"
                                << "DELETE"
                                << "/chats/404" << true;
        QTest::newRow("delete cancelled") << "delete"
                                          << "Cancel"
                                          << "DELETE"
                                          << "/chats/404" << false;
        QTest::newRow("clear") << "clear"
                               << "Clear"
                               << "POST"
                               << "/chats/404/clear" << false;
    }
    void menuDeleteAndClear()
    {
        QFETCH(QString, value);
        QFETCH(QString, button);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, leaves);
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.open(kBalkan));
        const ChatRoom *room = roomOf(*f.state, kBalkan);
        // Sets marks of all four kinds directly, without the menus, so that after a clear any kind
        // left behind makes isEmpty() false. The room pointer is read here, before the menu
        // changes the store.
        s.page()->marksHolder()->edit([room](ChatMarks &m) {
            m.replyTo = room->messages.first();
            m.pinnedMessage = room->messages.last();
            m.starredIds = {9101, 9105};
            m.notes.insert(9103, QStringLiteral("call back"));
        });
        f.clearLogs();
        s.header()->actionsMenu()->choose(value);
        QTRY_VERIFY(s.dialogButton(button));
        QTest::mouseClick(s.dialogButton(button), Qt::LeftButton);
        QTRY_VERIFY(!s.window.findChild<DialogCard *>());
        if (button == QLatin1String("Cancel")) {
            // Waiting for a count of 0 would succeed at once; settling first gives a wrongly sent
            // request time to show up in the log.
            settle(f);
            QCOMPARE(f.count(method, path), 0);
        } else {
            QTRY_COMPARE(f.count(method, path), 1);
        }
        settle(f);
        s.finishSlide();
        if (leaves) {
            QTRY_VERIFY(s.closed());
            QVERIFY(!f.state->activeChatId());
            // The page no longer exists in this case, and the checks below would reach through a
            // null page().
            return;
        }
        QCOMPARE(s.pages()->count(), 2);
        QVERIFY(s.page()->isVisible());
        // A cleared chat takes every mark of the page with it.
        QCOMPARE(s.page()->marks().isEmpty(), value == QLatin1String("clear"));
    }

    void inChatSearch()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.open(kBalkan));
        IconButton *toggle = s.header()->searchButton();
        QCOMPARE(toggle->toolTip(), QStringLiteral("Search chat"));
        QVERIFY(!s.page()->searchVisible() && !toggle->isSelected());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(s.page()->searchVisible());
        QVERIFY(toggle->isSelected());
        TextField *field = s.pane()->searchField();
        // The toggle moves the focus into the field, so the user can type at once.
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        // Only one of the chat's five messages contains this text, so the list shrinks from 5 rows
        // to 1.
        QTest::keyClicks(field->lineEdit(), QStringLiteral("1,450"));
        QTRY_COMPARE(s.pane()->messageList()->shownRows().size(), 1);
        // The field's button empties it and keeps it; the toggle hides it and empties it.
        QTest::mouseClick(s.pane()->searchClearButton(), Qt::LeftButton);
        QVERIFY(s.page()->searchVisible());
        QTRY_COMPARE(s.pane()->messageList()->shownRows().size(), 5);
        // Leaves a search text in place before hiding the field, so the checks below prove that
        // hiding also empties it and brings all five rows back.
        QTest::keyClicks(field->lineEdit(), QStringLiteral("Vienna"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!s.page()->searchVisible() && !toggle->isSelected());
        QCOMPARE(s.pane()->searchText(), QString());
        QTRY_COMPARE(s.pane()->messageList()->shownRows().size(), 5);
    }

    void wideningShowsTheChatBesideTheList()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.open(kBalkan));
        // 900 is the first width with two panes and 899, used below, the last one without, so the
        // two sizes test both sides of the limit.
        s.resize(900);
        QCOMPARE(s.screen->currentLayout(), ChatScreen::Layout::twoPane);
        // The clock is not advanced here: on widening the page goes without a slide to wait for.
        QTRY_VERIFY(s.closed());
        // Unlike the back button, widening keeps the chat active, and that selection is what
        // brings the page back when the window narrows.
        QCOMPARE(f.state->activeChatId(), std::optional<qint64>(kBalkan));
        QTRY_VERIFY(s.screen->conversationHeader()->isVisible());
        // Narrow again: the open chat gets its page back.
        s.resize(899);
        QTRY_VERIFY(s.page());
        s.finishSlide();
        QCOMPARE(s.page()->chatId(), kBalkan);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << "en";
        QTest::newRow("dark") << true << "en";
        QTest::newRow("light-de") << false << "de";
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        Fixture f;
        startDemo(f);
        // Theme and language are set before the screen is built, so the widgets start out with
        // them; init() restores the defaults for the next row.
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(language);
        Screen s(f);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        VARNEL_SCREENSHOT(s.window, QStringLiteral("chat_mobile_list_%1.png").arg(tag));
        QVERIFY(s.open(kBalkan));
        QTRY_VERIFY(s.pane()->messageList()->list()->rowCount() == 5);
        VARNEL_SCREENSHOT(s.window, QStringLiteral("chat_mobile_page_%1.png").arg(tag));
        // The search picture is taken in one row only, so its file name needs no tag.
        if (tag == QLatin1String("light")) {
            QTest::mouseClick(s.header()->searchButton(), Qt::LeftButton);
            VARNEL_SCREENSHOT(s.window, QStringLiteral("chat_mobile_page_search.png"));
        }
    }
};

VARNEL_TEST_MAIN(TstMobileChatPage)

} // namespace tst_mobile_chat_page

#include "tst_mobile_chat_page.moc"
