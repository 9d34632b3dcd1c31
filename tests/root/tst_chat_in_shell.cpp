// The chat inside the real shell against the in-process stand-in with the demo chats, signed
// in as Arben Krasniqi: the board's docked panel from 1500 px and the chats section at 1200 px.
// Whatever way the open chat goes (back to the list, archived, deleted, the archived chip, a
// reload without it), the next chat opened has exactly one composer, and what is typed there
// goes to that chat. A message that failed to send comes back in its chat's composer however
// the user left it, also with the server unreachable. The open chat takes read marks only
// while it is on screen: not with the panel closed, another section shown or the window
// minimised. Deleting a message leaves the focus in the composer, not on the rail or a card.

#include "core/app_state_fixture.h"
#include "features/board/diruzada_screen.h"
#include "features/chat/chat_filter_chips.h"
#include "features/chat/chat_marks.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_header.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/conversation_tile.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/virtual_list.h"

#include <QTextEdit>

namespace tst_chat_in_shell {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;
constexpr qint64 kChatA = 404;
constexpr qint64 kChatB = 406;
// The other side of chat A.
constexpr qint64 kPeerOfA = 31;
// Arben's own message in chat A.
constexpr qint64 kOwnInA = 9102;

// Chat 404 gives "/chats/404/messages". The fixture's request log is queried with this form, while
// server route overrides need "/api" put in front, as the callers do.
QString messagesPath(qint64 chat)
{
    return QStringLiteral("/chats/%1/messages").arg(chat);
}

// One signed-in app with its window, either on the board with the chat panel or in the chats
// section. The lookup methods return null when their screen or composer is not there, so tests
// poll them or check them before use.
struct Shell
{
    // Declared before the shell, so it is destroyed after it: the shell holds a reference to the
    // fixture's state and must go first.
    Fixture f;
    std::unique_ptr<AppShell> shell;
    // Decides where chats() looks for the chat screen and whether open() has to go back to the
    // list first.
    bool panel = true;

    // The seed is merged before sign-in, so the first load already finds the demo chats. The panel
    // case stays on the board, where the shell starts; the other case clicks its way to the chats
    // section.
    explicit Shell(bool inPanel) : panel(inPanel)
    {
        f.server.mergeSeed(QStringLiteral("demo_chats"));
        f.startSignedIn(kArben);
        shell = std::make_unique<AppShell>(*f.state, varnelShellScreens());
        shell->resize(inPanel ? 1500 : 1200, 900);
        shell->show();
        // A QVERIFY here would only leave the constructor, and the test would go on with a window
        // that was never shown. qFatal ends the whole run instead.
        if (!QTest::qWaitForWindowExposed(shell.get())) {
            qFatal("the shell was not shown");
        }
        if (!inPanel) {
            toSection(ShellSection::chats);
        }
    }

    // Goes through the real rail button, found by its object name "rail-" plus the section's key,
    // and returns once the shell reports the new section. Screens fetched before the call should
    // be fetched again afterwards.
    void toSection(ShellSection section)
    {
        QTest::mouseClick(
            shell->rail()->button(QStringLiteral("rail-") + ShellSections::key(section)),
            Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shell->section(), section, 5000);
    }

    // Null while a section other than the board is shown, since the cast then fails.
    DiruzadaScreen *board() const { return qobject_cast<DiruzadaScreen *>(shell->sectionScreen()); }

    // In the panel case the chat screen is a descendant of the board, so the result is null once
    // another section is shown. findChild ignores visibility, so a non-null result does not mean
    // that the panel is on screen.
    ChatScreen *chats() const
    {
        if (!panel) {
            return qobject_cast<ChatScreen *>(shell->sectionScreen());
        }
        DiruzadaScreen *b = board();
        return b ? b->findChild<ChatScreen *>() : nullptr;
    }

    // Taps the chat's tile; see OPEN.
    void open(qint64 chatId)
    {
        // Works in three stages: reach the list, click the tile, then wait for the state, the
        // composer's visibility and the composer's chat id in turn. Waiting for the state alone
        // would not be enough, as the composer could still be missing or belong to the chat shown
        // before.
        ChatScreen *screen = chats();
        QVERIFY(screen);
        if (panel && f.state->activeChat()) {
            // The panel shows the list or a conversation.
            QTest::mouseClick(screen->conversationHeader()->backButton(), Qt::LeftButton);
        }
        ConversationTile *tile = nullptr;
        // The tile is looked up again on each retry, because the list creates tiles only for rows
        // it lays out and may replace them while it loads.
        QTRY_VERIFY_WITH_TIMEOUT((tile = screen->wideList()->tileFor(chatId)) && tile->isVisible(),
                                 5000);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, tile->height() / 2));
        // The expected id is wrapped in an optional so that both sides of the comparison have the
        // same type; no open chat then counts as a mismatch.
        QTRY_COMPARE_WITH_TIMEOUT(f.state->activeChatId(), std::optional<qint64>(chatId), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(composer() && composer()->isVisible(), 5000);
        QTRY_COMPARE(composer()->chatId(), chatId);
    }

    // Counts by searching the pane's children, so it also finds a composer left behind by an
    // earlier chat, which composer() would not reveal. The tests expect exactly one while a
    // conversation is open.
    QList<MessageComposer *> composers() const
    {
        ChatScreen *screen = chats();
        return screen ? screen->conversationPane()->findChildren<MessageComposer *>()
                      : QList<MessageComposer *>();
    }
    // The pane's current composer. It is null when no conversation is open and also while messages
    // are selected, because the selection toolbar takes its place.
    MessageComposer *composer() const
    {
        ChatScreen *screen = chats();
        return screen ? screen->conversationPane()->composer() : nullptr;
    }

    // Needs an open conversation. It returns right after the click, so the caller has to wait for
    // the request or for its failure.
    void typeAndSend(const QString &text)
    {
        MessageComposer *c = composer();
        c->field()->focusEditor();
        QTest::keyClicks(c->field()->textEdit(), text);
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
    }

    // A message of chat A's other side, as the realtime service brings it.
    void deliverFromPeer(qint64 id)
    {
        // The event carries the whole message with its sender, in the server's field names. Only
        // the id differs between calls, so a test that delivers twice passes two different ids.
        Json::Object message{{"id", id},
                             {"chat_room_id", kChatA},
                             {"sender_id", kPeerOfA},
                             {"sender", Json::Object{{"id", kPeerOfA}, {"name", "Ivo"}}},
                             {"message_type", "text"},
                             {"body", "Are you there?"},
                             {"created_at", "2026-12-16T10:00:00Z"}};
        f.realtime.deliver(QStringLiteral("message.sent"), Json::Object{{"message", message}});
    }

    qint64 unreadOfA() const
    {
        for (const ChatRoom &room : f.state->chats()) {
            if (room.id == kChatA) {
                return room.unreadCount;
            }
        }
        // Chat A is not in the list. Returning 0 here would let a check for "nothing unread" pass
        // for a chat that has vanished.
        return -1;
    }
};

// A failed check inside open() returns only from open(), so the test would carry on with the wrong
// chat. This macro also ends the calling test, which must therefore return void. The do-while
// makes it a single statement that is safe to use under an if without braces.
#define OPEN(shell, chat)                                                                          \
    do {                                                                                           \
        (shell).open(chat);                                                                        \
        if (QTest::currentTestFailed()) {                                                          \
            return;                                                                                \
        }                                                                                          \
    } while (false)

} // namespace

class TstChatInShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    // Theme and language live in process-wide singletons, so they are set again before each data
    // row. The language matters for any text the tests might compare.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    // The panel's list at its top stays at its top when a chat from below the view (a tile
    // never laid out, whose height is not known yet) moves up to it: the chat's tile shows
    // in full with the new message, and so does the next one that moves up. Also when
    // something else the tiles show changes in the same turn (someone starts typing), so
    // that the list reads all its rows again.
    void panelListStaysAtItsTopWhenAChatMovesUp_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("list as first shown") << "shown";
        QTest::newRow("back from a conversation") << "back";
        QTest::newRow("someone types meanwhile") << "typing";
    }
    void panelListStaysAtItsTopWhenAChatMovesUp()
    {
        QFETCH(QString, way);
        Shell s(true);
        QVERIFY(s.chats());
        ConversationList *list = s.chats()->wideList();
        VirtualList *rows = list->list();
        // Waits for the rows to be laid out as well as loaded, and for more than six chats, so
        // that the last one can lie below the view.
        QTRY_VERIFY_WITH_TIMEOUT(list->chats().size() > 6 && rows->firstVisibleRow() >= 0, 5000);
        if (way == QLatin1String("back")) {
            OPEN(s, kChatA);
            QTest::mouseClick(s.chats()->conversationHeader()->backButton(), Qt::LeftButton);
            QTRY_VERIFY(!s.f.state->activeChat());
            QTRY_VERIFY(rows->isVisible());
        }
        // Delivers layout work still pending, so that the position checked next is the settled
        // one.
        QCoreApplication::processEvents();
        QVERIFY(rows->isAtTop());
        // First the last chat, below the view; then the one at the bottom by then.
        qint64 messageId = 990100;
        for (int step = 0; step < 2; ++step) {
            // A copy, because the delivery below reorders the list while the room's id is still
            // needed.
            const ChatRoom room = list->chats().last();
            // Proves the starting condition of the first step: the last chat has no tile yet, so
            // its height cannot have been measured.
            if (step == 0) {
                QVERIFY(!list->tileFor(room.id));
            }
            // The sender must be someone other than Arben, so that the message counts as incoming.
            // In a room with several others, the last one listed is taken.
            qint64 peer = 0;
            for (const UserProfile &p : room.participants) {
                if (p.id != kArben) {
                    peer = p.id;
                }
            }
            // The first step sends id 990101 with "Gate 1 is free" at 10:00, the second sends
            // 990102 with "Gate 2 is free" at 10:01. The later time gives the second chat the
            // newer message.
            ++messageId;
            const QString body = QStringLiteral("Gate %1 is free").arg(step + 1);
            const QString at = QStringLiteral("2026-12-17T10:0%1:00Z").arg(step);
            Json::Object message{{"id", messageId},
                                 {"chat_room_id", room.id},
                                 {"sender_id", peer},
                                 {"sender", Json::Object{{"id", peer}, {"name", "Ivo"}}},
                                 {"message_type", "text"},
                                 {"body", body.toStdString()},
                                 {"created_at", at.toStdString()}};
            // Delivered directly before the message, with no return to the event loop in between,
            // so the list meets both changes together. Typing starts in the first step and stops
            // in the second, which makes each one a real change.
            if (way == QLatin1String("typing")) {
                s.f.realtime.deliver(QStringLiteral("user.typing"),
                                     Json::Object{{"chat_room_id", kChatA},
                                                  {"user_id", kPeerOfA},
                                                  {"name", "Ivo"},
                                                  {"typing", step == 0}});
            }
            s.f.realtime.deliver(QStringLiteral("message.sent"),
                                 Json::Object{{"message", message}});
            QTRY_VERIFY_WITH_TIMEOUT(
                !list->chats().isEmpty() && list->chats().first().id == room.id, 5000);
            // The chat is first in the data by now; this lets the view catch up. A list that held
            // on to its former first row would then show an offset above 0, with the moved tile
            // out of view.
            QCoreApplication::processEvents();
            QCOMPARE(rows->scrollOffset(), 0);
            ConversationTile *tile = list->tileFor(room.id);
            QVERIFY(tile && tile->isVisible());
            QVERIFY(tile->y() >= 0);
            QCOMPARE(tile->content().previewText, body);
        }
    }

    // Gives nine rows: five for the panel and four for the section. Going back to the list applies
    // only to the panel, which shows either the list or a conversation.
    void oneComposerForTheChatShown_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("way");
        for (const bool panel : {true, false}) {
            const char *where = panel ? "panel" : "section";
            if (panel) {
                QTest::addRow("%s: back to the list, three times", where) << panel << "back";
            }
            QTest::addRow("%s: archived", where) << panel << "archive";
            QTest::addRow("%s: deleted", where) << panel << "delete";
            QTest::addRow("%s: archived chip and back", where) << panel << "chip";
            QTest::addRow("%s: a reload without it", where) << panel << "reload";
        }
    }
    // Opens chat A, makes it go away in the given manner, then opens chat B and sends. Going back
    // is repeated three times, so that a composer left over from each round would add up and be
    // noticed.
    void oneComposerForTheChatShown()
    {
        QFETCH(bool, panel);
        QFETCH(QString, way);
        Shell s(panel);
        QVERIFY(s.chats());
        const int rounds = way == QLatin1String("back") ? 3 : 1;
        for (int round = 0; round < rounds; ++round) {
            OPEN(s, kChatA);
            QCOMPARE(s.composers().size(), 1);
            ChatScreen *screen = s.chats();
            if (way == QLatin1String("back")) {
                QTest::mouseClick(screen->conversationHeader()->backButton(), Qt::LeftButton);
            } else if (way == QLatin1String("archive")) {
                TestSupport::await(s.f.state->closeChat(kChatA));
            } else if (way == QLatin1String("delete")) {
                TestSupport::await(s.f.state->deleteChat(kChatA));
            } else if (way == QLatin1String("chip")) {
                QTest::mouseClick(screen->wideChips()->chip(QStringLiteral("archived")),
                                  Qt::LeftButton);
                // The archived list must have finished loading before the chip is switched back,
                // otherwise two loads would overlap and the result would depend on their order.
                QTRY_VERIFY(s.f.state->showArchivedChats());
                QTRY_VERIFY(!clientBusy(s.f));
                QTest::mouseClick(screen->wideChips()->chip(QStringLiteral("all")), Qt::LeftButton);
                QTRY_VERIFY(!s.f.state->showArchivedChats());
            } else {
                // Another device archived it meanwhile.
                TestSupport::await(s.f.state->api().post(
                    QStringLiteral("/chats/%1/archive").arg(kChatA), Json::Object()));
                // The post above went straight to the API, so the state learns that the chat is
                // gone only from this reload.
                TestSupport::await(s.f.state->refreshChats());
            }
            // Whichever way was taken, the state must end with no open chat, and the client must
            // be idle before the next one is opened.
            QTRY_VERIFY(!s.f.state->activeChat());
            QTRY_VERIFY(!clientBusy(s.f));
            if (way == QLatin1String("back")) {
                continue;
            }
        }
        OPEN(s, kChatB);
        QCOMPARE(s.composers().size(), 1);
        // Cleared after chat B has opened, so that the counts below cover only the message sent
        // now.
        s.f.clearLogs();
        s.typeAndSend(QStringLiteral("Truck is loaded"));
        QTRY_COMPARE(s.f.count(QStringLiteral("POST"), messagesPath(kChatB)), 1);
        QCOMPARE(s.f.lastBody(QStringLiteral("POST"), messagesPath(kChatB)).at("body"),
                 Json::Value("Truck is loaded"));
        // Gives a second composer, if there were one, the chance to send its request before chat
        // A's count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(s.f.count(QStringLiteral("POST"), messagesPath(kChatA)), 0);
    }

    // Gives seven rows, four for the panel and three for the section. The last way keeps the chat
    // open and only swaps the composer for the selection toolbar and back.
    void failedMessageComesBack_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("way");
        for (const bool panel : {true, false}) {
            const char *where = panel ? "panel" : "section";
            if (panel) {
                QTest::addRow("%s: back and open again", where) << panel << "back";
                QTest::addRow("%s: panel closed and opened", where) << panel << "close";
            } else {
                QTest::addRow("%s: to the board and back", where) << panel << "section";
            }
            QTest::addRow("%s: another chat and back", where) << panel << "switch";
            QTest::addRow("%s: selection and cancel", where) << panel << "select";
        }
    }
    void failedMessageComesBack()
    {
        QFETCH(bool, panel);
        QFETCH(QString, way);
        Shell s(panel);
        OPEN(s, kChatA);
        // The server is gone: neither the message nor its draft is stored.
        DevReply gone;
        gone.drop = true;
        s.f.server.overrideRoute(QStringLiteral("POST"),
                                 QStringLiteral("/api") + messagesPath(kChatA), gone);
        // With saving and deleting the draft both dropped as well, the text found at the end can
        // only have been kept by the client.
        s.f.server.overrideRoute(QStringLiteral("PUT"),
                                 QStringLiteral("/api/chats/%1/draft").arg(kChatA), gone);
        s.f.server.overrideRoute(QStringLiteral("DELETE"),
                                 QStringLiteral("/api/chats/%1/draft").arg(kChatA), gone);
        const QString text = QStringLiteral("Unloading at gate 4");
        s.typeAndSend(text);
        QTRY_COMPARE(s.composer()->field()->text(), text);
        // The snack bar shows that the failure has been handled, so the user leaves the chat only
        // after the text has come back.
        QTRY_VERIFY(OverlayHost::of(s.composer())->currentSnackBar());

        if (way == QLatin1String("back")) {
            QTest::mouseClick(s.chats()->conversationHeader()->backButton(), Qt::LeftButton);
            QTRY_VERIFY(!s.composer());
        } else if (way == QLatin1String("close")) {
            QTest::mouseClick(s.chats()->conversationHeader()->closeButton(), Qt::LeftButton);
            QTRY_VERIFY(!s.board()->chatPanelShown());
            // Closing the panel does not close the chat, so the reopened panel returns to the
            // conversation and the back button is needed to reach the list.
            s.board()->openChatPanel();
            QTRY_VERIFY(s.chats() && s.chats()->isVisible());
            QTest::mouseClick(s.chats()->conversationHeader()->backButton(), Qt::LeftButton);
        } else if (way == QLatin1String("section")) {
            s.toSection(ShellSection::diruzada);
            s.toSection(ShellSection::chats);
        } else if (way == QLatin1String("switch")) {
            OPEN(s, kChatB);
            // The unsent text belongs to chat A and must not show up in chat B's composer.
            QCOMPARE(s.composer()->field()->text(), QString());
        } else {
            ChatScreen *screen = s.chats();
            const qint64 first = s.f.state->activeChat()->messages.first().id;
            // Sets the selection directly in the shared marks instead of through the menu. The
            // screen reacts by removing the composer, which is what the next line waits for.
            screen->marks()->edit([first](ChatMarks &m) { m.selectedIds = {first}; });
            QTRY_VERIFY(!s.composer());
            auto *cancel = screen->findChild<IconButton *>(QStringLiteral("selection-cancel"));
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        // Cancelling a selection never left chat A, so there the composer has to return without
        // the chat being opened again.
        if (way != QLatin1String("select")) {
            OPEN(s, kChatA);
        }
        QTRY_VERIFY(s.composer());
        QCOMPARE(s.composers().size(), 1);
        QCOMPARE(s.composer()->field()->text(), text);
    }

    // A snack bar never covers the field the user types in: in the chats section and in the
    // board's side panel it sits above the composer.
    void snackBarAboveTheComposer_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::newRow("chats section") << false;
        QTest::newRow("side panel") << true;
    }
    void snackBarAboveTheComposer()
    {
        QFETCH(bool, panel);
        Shell s(panel);
        OPEN(s, kChatA);
        // Unlike a dropped connection, this is an answer from the server, and the snack bar is
        // expected to show the message it carries.
        s.f.server.overrideRoute(
            QStringLiteral("POST"), QStringLiteral("/api") + messagesPath(kChatA),
            jsonReply(QStringLiteral(R"({"message":"Chat is closed."})"), 422), 1);
        s.typeAndSend(QStringLiteral("Can you take 12 pallets?"));
        SnackBar *snack = nullptr;
        QTRY_VERIFY((snack = OverlayHost::of(s.composer())->currentSnackBar()));
        QCOMPARE(snack->text(), QStringLiteral("Chat is closed."));
        QWidget *window = s.composer()->window();
        // Both rectangles are mapped to window coordinates, since the two widgets have different
        // parents. This one spans the whole composer, not just its text field.
        const QRect field(s.composer()->mapTo(window, QPoint(0, 0)), s.composer()->size());
        const QRect bar(snack->mapTo(window, QPoint(0, 0)), snack->size());
        // QRect's bottom is the last row inside the rectangle: a bar with top 700 and height 48
        // ends at 747, so it passes against a composer starting at 748 and fails against one
        // starting at 747.
        QVERIFY2(
            bar.bottom() < field.top(),
            qPrintable(QStringLiteral("snack %1, composer %2").arg(bar.bottom()).arg(field.top())));
        // Rules out a bar that clears the composer only by being pushed out of the top of the
        // window.
        QVERIFY(bar.top() >= 0);
        QCOMPARE(s.composer()->field()->text(), QStringLiteral("Can you take 12 pallets?"));
    }

    // The send fails after the user went to another chat: its text is kept for its chat and
    // the failure is still shown.
    void failureAfterSwitchingAway()
    {
        Shell s(true);
        OPEN(s, kChatA);
        DevReply refused = jsonReply(QStringLiteral(R"({"message":"Chat is closed."})"), 422);
        // Holds the refusal back for 400 ms, which leaves time to switch to chat B before it
        // arrives.
        refused.delayMs = 400;
        s.f.server.overrideRoute(QStringLiteral("POST"),
                                 QStringLiteral("/api") + messagesPath(kChatA), refused, 1);
        s.typeAndSend(QStringLiteral("Can you take 12 pallets?"));
        OPEN(s, kChatB);
        // Looked up through chat B's composer, as chat A's is no longer shown. The failure must be
        // reported there while B's own field stays empty.
        QTRY_VERIFY(OverlayHost::of(s.composer())->currentSnackBar());
        QCOMPARE(OverlayHost::of(s.composer())->currentSnackBar()->text(),
                 QStringLiteral("Chat is closed."));
        QCOMPARE(s.composer()->field()->text(), QString());
        OPEN(s, kChatA);
        QCOMPARE(s.composer()->field()->text(), QStringLiteral("Can you take 12 pallets?"));
    }

    void readMarksOnlyOnScreen_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("way");
        QTest::newRow("panel closed") << true << "close";
        QTest::newRow("panel: window minimised") << true << "minimise";
        QTest::newRow("section left") << false << "section";
        QTest::newRow("section: window minimised") << false << "minimise";
    }
    // Delivers one message with the chat on screen and one with it out of sight, then brings it
    // back. The three phases differ in which of the read and delivered requests may appear.
    void readMarksOnlyOnScreen()
    {
        QFETCH(bool, panel);
        QFETCH(QString, way);
        Shell s(panel);
        OPEN(s, kChatA);
        // Opening the chat marks it read too. That has to be over before the logs are cleared, or
        // its request would be counted with the next one.
        QTRY_COMPARE(s.unreadOfA(), 0);
        QTRY_VERIFY(!clientBusy(s.f));
        // On screen: read at once.
        s.f.clearLogs();
        s.deliverFromPeer(9901);
        // Compared without retrying: the count must not rise even briefly for a chat the user is
        // looking at.
        QCOMPARE(s.unreadOfA(), 0);
        // The number in this path is kChatA written out, here and in the checks below, so a change
        // of that constant has to be made here as well.
        QTRY_COMPARE(s.f.count(QStringLiteral("POST"), QStringLiteral("/chats/404/read")), 1);

        if (way == QLatin1String("close")) {
            QTest::mouseClick(s.chats()->conversationHeader()->closeButton(), Qt::LeftButton);
            QTRY_VERIFY(!s.board()->chatPanelShown());
        } else if (way == QLatin1String("section")) {
            s.toSection(ShellSection::diruzada);
        } else {
            s.shell->showMinimized();
            QTRY_VERIFY(s.shell->isMinimized());
        }
        // The chat is still the open one, so what follows depends on its being out of sight and
        // not on its having been closed.
        QVERIFY(s.f.state->activeChatId());
        s.f.clearLogs();
        s.deliverFromPeer(9902);
        QCOMPARE(s.unreadOfA(), 1);
        // The delivered request shows that the message was processed. Only after it, and once the
        // client is idle, does a read count of 0 prove anything.
        QTRY_COMPARE(s.f.count(QStringLiteral("POST"), QStringLiteral("/chats/404/delivered")), 1);
        QTRY_VERIFY(!clientBusy(s.f));
        QCOMPARE(s.f.count(QStringLiteral("POST"), QStringLiteral("/chats/404/read")), 0);

        // Back on screen, the chat is read.
        if (way == QLatin1String("close")) {
            s.board()->openChatPanel();
        } else if (way == QLatin1String("section")) {
            s.toSection(ShellSection::chats);
        } else {
            s.shell->showNormal();
        }
        // The logs were last cleared before the second message, so exactly one read request is
        // allowed for the time out of sight and the return together.
        QTRY_COMPARE(s.f.count(QStringLiteral("POST"), QStringLiteral("/chats/404/read")), 1);
        QCOMPARE(s.unreadOfA(), 0);
    }

    // Gives eight rows, four for each place. The button column holds the object name of the button
    // to press, and the request column the path expected in the log, such as
    // "/messages/9102/everyone".
    void deletingKeepsTheFocusInTheConversation_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("selection"); // from the selection's toolbar, else the menu
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request"); // empty: nothing is deleted
        const QString forMe = QStringLiteral("/messages/%1").arg(kOwnInA);
        for (const bool panel : {true, false}) {
            const char *where = panel ? "panel" : "section";
            QTest::addRow("%s: for me", where) << panel << false << "delete-for-me" << forMe;
            QTest::addRow("%s: for everyone", where)
                << panel << false << "delete-for-everyone"
                << QStringLiteral("/messages/%1/everyone").arg(kOwnInA);
            QTest::addRow("%s: cancelled", where) << panel << false << "delete-cancel" << QString();
            // The composer comes back in the toolbar's place with the focus.
            QTest::addRow("%s: the selection, for me", where)
                << panel << true << "delete-for-me" << forMe;
        }
    }
    // Deletes through the menu or the selection toolbar, waits until everything has calmed down,
    // and only then looks at the focus, since removing a bubble or closing the dialog can still
    // move it.
    void deletingKeepsTheFocusInTheConversation()
    {
        QFETCH(bool, panel);
        QFETCH(bool, selection);
        QFETCH(QString, button);
        QFETCH(QString, request);
        Shell s(panel);
        OPEN(s, kChatA);
        MessageList *list = s.chats()->conversationPane()->messageList();
        QTRY_VERIFY(list->bubbleFor(kOwnInA));
        QTRY_VERIFY(!clientBusy(s.f));
        s.f.clearLogs();
        QTest::mouseClick(list->bubbleFor(kOwnInA)->actionsButton(), Qt::LeftButton);
        const QList<PopupMenu *> menus =
            s.shell->findChildren<PopupMenu *>(QStringLiteral("message-actions-menu"));
        QVERIFY(!menus.isEmpty());
        QVERIFY(
            menus.last()->trigger(selection ? QStringLiteral("select") : QStringLiteral("delete")));
        // Choosing "select" replaces the composer with the toolbar, whose delete button leads to
        // the same choice of buttons as the menu entry.
        if (selection) {
            QTRY_VERIFY(!s.composer());
            auto *remove = s.chats()->findChild<IconButton *>(QStringLiteral("selection-delete"));
            QVERIFY(remove);
            QTest::mouseClick(remove, Qt::LeftButton);
        }
        Button *choice = nullptr;
        QTRY_VERIFY((choice = s.shell->findChild<Button *>(button)) && choice->isVisible());
        QTest::mouseClick(choice, Qt::LeftButton);
        // The dialog must be gone before the focus is judged, as it could hold the focus while it
        // is open.
        QTRY_VERIFY(!s.shell->findChild<Button *>(button));
        if (!request.isEmpty()) {
            QTRY_COMPARE(s.f.count(QStringLiteral("DELETE"), request), 1);
            // Deleting for oneself removes the bubble, while deleting for everyone keeps it and
            // marks its content as deleted.
            if (button == QLatin1String("delete-for-me")) {
                QTRY_VERIFY(!list->bubbleFor(kOwnInA));
            } else {
                QTRY_VERIFY(list->bubbleFor(kOwnInA) &&
                            list->bubbleFor(kOwnInA)->content().deleted);
            }
        }
        settle(s.f);
        QTRY_VERIFY(!clientBusy(s.f));
        // Fetched anew, because after a selection the pane has to bring a composer back in place
        // of the toolbar.
        QTRY_VERIFY(s.composer() && s.composer()->isVisible());
        QCoreApplication::processEvents();
        // The window's focus (it may be inactive meanwhile on the offscreen platform).
        QWidget *focused = s.shell->focusWidget();
        QVERIFY2(focused == s.composer()->field()->textEdit(),
                 focused ? qPrintable(focused->metaObject()->className() + QStringLiteral(" ") +
                                      focused->objectName())
                         : "nothing");
        // Typed into whatever has the focus, not into the composer by name, so the text arrives
        // only if the keyboard really leads there.
        QTest::keyClicks(focused, QStringLiteral("Noted"));
        QCOMPARE(s.composer()->field()->text(), QStringLiteral("Noted"));
    }
};

VARNEL_TEST_MAIN(TstChatInShell)

} // namespace tst_chat_in_shell

#include "tst_chat_in_shell.moc"
