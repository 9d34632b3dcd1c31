// The chat section's screen against the in-process stand-in with the demo data and its
// chats, signed in as Arben Krasniqi: the wide and narrow lists and their tiles, the chips
// and the archived view, the debounced search (one request per pause), the empty texts, the
// actions menu, a notification that leaves the chats alone, and the screenshots.

#include "base/clock.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_filter_chips.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_search_field.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_tile.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/clock_animation.h"
#include "ui/dialog_card.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QLineEdit>

namespace tst_chat_screen {

using namespace StoreTest;

namespace {

// The user whose demo chats the ids, orders and counts in these tests refer to. The tests for an
// empty list sign in as user 4 instead.
constexpr qint64 kArben = 1;

// Reads the chats after search, view and chip have been applied, in the order shown, so
// comparisons check the order too.
QStringList shownIds(const ChatScreen &screen)
{
    QStringList out;
    for (const ChatRoom &room : screen.filteredChats()) {
        out << QString::number(room.id);
    }
    return out;
}

// Matches the list request itself, not the requests on a single chat below it. The path is written
// in full here, while f.count() in the tests takes it without "/api". The log holds what came
// since the last clearLogs(), so counts in a test add up from there.
QList<DevRequest> chatListLoads(const Fixture &f)
{
    return f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats"));
}

// The demo data with its lively chats, signed in.
void startDemo(Fixture &f, qint64 userId = kArben)
{
    // The chats are merged before the sign-in because that is when the list is first loaded;
    // seeded later they would not show until a reload.
    f.server.mergeSeed(QStringLiteral("demo_chats"));
    f.startSignedIn(userId);
}

// The demo day: the clock stands on 15 December 2026, 09:00 in Berlin.
ManualClock demoClock()
{
    return ManualClock(QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()),
                       QTimeZone("Europe/Berlin"));
}

// A window with the chat screen in it and the clocks it runs on. Members are destroyed in reverse
// order, so the window and the screen it owns go before the clocks they point to; keep the clocks
// above the window. The Fixture is held by reference and has to be declared before the Screen in a
// test.
struct Screen
{
    Fixture &f;
    ManualClock clock = demoClock();
    ManualKitClock kitClock;
    QWidget window;
    ChatScreen *screen;

    // The size picks the layout: the default width of 1500 gives the two panes, 700 the narrow
    // list.
    Screen(Fixture &fixture, QSize size = {1500, 900}) : f(fixture)
    {
        window.resize(size);
        screen = new ChatScreen(*f.state, {}, false, &clock, &window);
        // From here on the search pause moves only when a test calls advance(). Server replies
        // still arrive through the event loop, which is why the tests mix advance() with the
        // waiting QTRY macros.
        screen->setKitClock(&kitClock);
        // The window has no layout that would size its child, so the screen gets its size by hand.
        screen->resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Asks for the layout at each call, so a test written against list() and tile() works for both
    // widths.
    ConversationList *list() const
    {
        return screen->currentLayout() == ChatScreen::Layout::narrow ? screen->narrowList()
                                                                     : screen->wideList();
    }
    // Null when the chat has no live tile, for instance because its row is out of view, so tests
    // check the result before using it. Look the tile up again after a change instead of keeping
    // the pointer: rows can be bound anew to other chats.
    ConversationTile *tile(qint64 chatId) const { return list()->tileFor(chatId); }
};

} // namespace

// Each test builds its own Fixture and Screen, so server, state and window start fresh. What the
// screen does on the device is compared at once; what needs a reply is awaited with QTRY. Where a
// test counts requests it clears the log first, so the loads of the sign-in stay out of the count.
class TstChatScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and each data row. Theme and language are shared by the
    // whole process, and some tests change them, so without the reset a German or dark run would
    // leak into the next test.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void wideListShowsTheInbox()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        QCOMPARE(s.screen->currentLayout(), ChatScreen::Layout::twoPane);
        QCOMPARE(s.screen->chatFilter(), QStringLiteral("all"));
        // Eleven chats in the inbox, the pinned ones first; the archived one is not listed.
        QCOMPARE(s.screen->filteredChats().size(), 11);
        // Chat 403 is the archived one that the archived view shows in later tests.
        QVERIFY(!shownIds(*s.screen).contains(QStringLiteral("403")));
        // Only the two pinned chats are compared by place; the order of the other nine is left
        // open here.
        QCOMPARE(shownIds(*s.screen).mid(0, 2), QStringList({"407", "401"}));
        QCOMPARE(s.screen->headerSubtitle(), QStringLiteral("11 private conversations"));
        auto *subtitle = s.screen->findChild<TextLabel *>(QStringLiteral("chat-list-subtitle"));
        QCOMPARE(subtitle->fullText(), QStringLiteral("11 private conversations"));

        ConversationTile *unread = s.tile(404);
        QVERIFY(unread);
        QCOMPARE(unread->content().title, QStringLiteral("Balkan Cargo d.o.o. - Dragan Petrović"));
        QCOMPARE(unread->content().initials, QStringLiteral("DP"));
        QCOMPARE(unread->content().context,
                 QStringLiteral("Prizren → Vienna, 6 Jan, tautliner 22 t"));
        QCOMPARE(unread->content().badge, QStringLiteral("3"));
        // Shown in the zone of the demo clock: Berlin is one hour ahead of UTC in December, so
        // 08:44 here is 07:44 UTC.
        QCOMPARE(unread->content().time, QStringLiteral("08:44"));
        QCOMPARE(unread->content().previewText, QStringLiteral("We could do 1,450 EUR all in."));
        QVERIFY(s.tile(401)->content().pinned);
        // The clock stands on 15 December, so a message of the day before shows its date and no
        // longer its time.
        QCOMPARE(s.tile(401)->content().time, QStringLiteral("12/14"));
        // A draft shows with its prefix; a muted chat shows its mark.
        ConversationTile *drafted = s.tile(405);
        QVERIFY(drafted);
        QVERIFY(drafted->content().muted);
        QCOMPARE(drafted->content().previewPrefix, QStringLiteral("Draft: "));
        QCOMPARE(drafted->content().previewText,
                 QStringLiteral("Could you also do Verona → Munich on Friday?"));
        // Live widgets stay with the rows in view.
        QVERIFY(s.list()->list()->liveRowWidgetCount() <= 13);
    }

    void tapSelectsAndMarksRead()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        ConversationTile *tile = s.tile(404);
        QVERIFY(tile && !tile->isSelected());
        // The click goes near the left edge, at half the height, so that it lands on the tile
        // itself and not on the actions button inside it.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, tile->height() / 2));
        // The selection is in the state as soon as the click returns, while the read request, the
        // new badge and the title follow later and are waited for.
        QCOMPARE(f.state->activeChatId(), std::optional<qint64>(404));
        QTRY_COMPARE(f.count("POST", "/chats/404/read"), 1);
        // The tile is looked up again, as the list may have bound its rows anew since the click.
        QTRY_VERIFY(s.tile(404)->isSelected());
        // The badge was "3" before the tap. Reading the chat empties it instead of showing a 0.
        QTRY_COMPARE(s.tile(404)->content().badge, QString());
        auto *title = s.screen->findChild<TextLabel *>(QStringLiteral("chat-conversation-title"));
        QTRY_COMPARE(title->fullText(), QStringLiteral("Balkan Cargo d.o.o. - Dragan Petrović"));
    }

    void chipsFilterOnTheDevice()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Drops the requests of the sign-in, so the count of 0 at the end speaks about the chips
        // alone.
        f.clearLogs();
        QTest::mouseClick(s.screen->wideChips()->chip(QStringLiteral("unread")), Qt::LeftButton);
        QCOMPARE(s.screen->chatFilter(), QStringLiteral("unread"));
        QCOMPARE(shownIds(*s.screen), QStringList({"401", "408", "404", "410"}));
        // The subtitle counts the chats left by the chip, 4, and not the 11 of the inbox.
        QCOMPARE(s.screen->headerSubtitle(), QStringLiteral("4 private conversations"));
        QVERIFY(s.screen->wideChips()->chip(QStringLiteral("unread"))->isSelected());
        QVERIFY(!s.screen->wideChips()->chip(QStringLiteral("all"))->isSelected());
        QTest::mouseClick(s.screen->wideChips()->chip(QStringLiteral("favorite")), Qt::LeftButton);
        QCOMPARE(shownIds(*s.screen), QStringList({"407", "401"}));
        QTest::mouseClick(s.screen->wideChips()->chip(QStringLiteral("ads")), Qt::LeftButton);
        QCOMPARE(shownIds(*s.screen), QStringList({"410", "406"}));
        // Work under way gets the time to finish first. Without this a request that is merely late
        // would be missed, and the count of 0 would prove nothing.
        settle(f);
        QCOMPARE(chatListLoads(f).size(), 0);
    }

    void archivedView()
    {
        Fixture f;
        startDemo(f);
        {
            // The inner block ends this screen while the fixture and its state live on, which is
            // what the second half of the test needs.
            Screen s(f);
            // A chat is opened first so that the switch has something to close: an inbox chat must
            // not stay open beside the archived list.
            f.state->selectChat(401);
            f.clearLogs();
            QTest::mouseClick(s.screen->wideChips()->chip(QStringLiteral("archived")),
                              Qt::LeftButton);
            QVERIFY(!f.state->activeChatId());
            // Unlike the other chips this one needs the server, so the list is waited for, and
            // exactly one request with archived=1 is expected.
            QTRY_COMPARE(shownIds(*s.screen), QStringList({"403"}));
            QCOMPARE(chatListLoads(f).size(), 1);
            QCOMPARE(chatListLoads(f).first().queryValue(QStringLiteral("archived")),
                     QStringLiteral("1"));
            // The same chip again loads nothing.
            QTest::mouseClick(s.screen->wideChips()->chip(QStringLiteral("archived")),
                              Qt::LeftButton);
            // The chip does not toggle: a second tap leaves it selected.
            QVERIFY(s.screen->wideChips()->chip(QStringLiteral("archived"))->isSelected());
            settle(f);
            QCOMPARE(chatListLoads(f).size(), 1);
            QCOMPARE(s.tile(403)->actionsMenu()->isArchived(), true);
        }
        // The archived view survives the screen: a new one starts on that chip.
        Screen again(f);
        // The new screen takes its chip from the state, which still shows the archived chats. The
        // list is already there too, so nothing has to be waited for.
        QCOMPARE(again.screen->chatFilter(), QStringLiteral("archived"));
        QVERIFY(again.screen->wideChips()->chip(QStringLiteral("archived"))->isSelected());
        QCOMPARE(shownIds(*again.screen), QStringList({"403"}));
        f.state->selectChat(403);
        f.clearLogs();
        QTest::mouseClick(again.screen->wideChips()->chip(QStringLiteral("all")), Qt::LeftButton);
        // The way back closes the open chat as well, since 403 does not belong to the inbox.
        QVERIFY(!f.state->activeChatId());
        QTRY_COMPARE(again.screen->filteredChats().size(), 11);
        QCOMPARE(chatListLoads(f).size(), 1);
        // No archived parameter at all: queryValue gives an empty string for the normal list.
        QCOMPARE(chatListLoads(f).first().queryValue(QStringLiteral("archived")), QString());
    }

    void contactLeavesTheArchivedView()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        s.screen->selectChatFilter(QStringLiteral("archived"));
        QTRY_COMPARE(shownIds(*s.screen), QStringList({"403"}));
        // Contacting a post from the board opens its chat in the normal list.
        FreightLoad load;
        // The id is all this test sets on the load.
        load.id = 102;
        // Waits for the whole contact call, so the chip, the view flag and the active chat can be
        // compared straight afterwards. Only the list with the new chat in it may come later.
        TestSupport::await(f.state->contactLoad(load));
        QCOMPARE(s.screen->chatFilter(), QStringLiteral("all"));
        QVERIFY(s.screen->wideChips()->chip(QStringLiteral("all"))->isSelected());
        QVERIFY(!f.state->showArchivedChats());
        QVERIFY(f.state->activeChatId());
        // The chat's id comes from the server's answer and is read from the state instead of being
        // written down here. The check above makes the dereference valid.
        const qint64 opened = *f.state->activeChatId();
        QTRY_VERIFY(shownIds(*s.screen).contains(QString::number(opened)));
    }

    void searchSendsOneRequestPerPause()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        f.clearLogs();
        QLineEdit *input = s.screen->searchField()->field()->lineEdit();
        QVERIFY(input);
        QVERIFY(s.screen->searchField()->clearButton()->isHidden());
        QTest::keyClicks(input, QStringLiteral("Bal"));
        // One millisecond short of the pause of 250. The kit clock stands still while the letters
        // are typed, so the whole word counts as typed at one moment.
        s.kitClock.advance(249);
        settle(f);
        QCOMPARE(chatListLoads(f).size(), 0);
        // Not while the first letters are typed.
        QVERIFY(s.screen->searchField()->clearButton()->isHidden());
        // Typing on starts the pause again. At the next check 249 + 249 = 498 ms have passed since
        // the first letters, and still nothing is sent, because just 249 of them lie after the
        // last key.
        QTest::keyClicks(input, QStringLiteral("kan Cargo"));
        s.kitClock.advance(249);
        QCOMPARE(chatListLoads(f).size(), 0);
        // This makes it 250 ms since the last key. One request goes out and carries the full text,
        // not the "Bal" of the first pause.
        s.kitClock.advance(1);
        QTRY_COMPARE(chatListLoads(f).size(), 1);
        QCOMPARE(chatListLoads(f).first().queryValue(QStringLiteral("search")),
                 QStringLiteral("Balkan Cargo"));
        QTRY_COMPARE(shownIds(*s.screen), QStringList({"404"}));
        QCOMPARE(f.state->chatSearch(), QStringLiteral("Balkan Cargo"));
        // The button appears with the search that has been carried out, not with the first letters
        // in the field.
        QVERIFY(!s.screen->searchField()->clearButton()->isHidden());
        QCOMPARE(s.screen->headerSubtitle(), QStringLiteral("1 matching conversations"));

        // Nothing matches: the no-match text.
        QTest::keyClicks(input, QStringLiteral("xyz"));
        s.kitClock.advance(250);
        // The log is not cleared between the steps, so the expected counts go up from 1 to 2 and
        // then 3.
        QTRY_COMPARE(chatListLoads(f).size(), 2);
        QTRY_VERIFY(s.screen->filteredChats().isEmpty());
        QTRY_VERIFY(s.list()->emptyLabel()->isVisible());
        QCOMPARE(s.list()->emptyLabel()->fullText(), QStringLiteral("No matching chats"));

        // The clear button empties the field and loads the list at once.
        QTest::mouseClick(s.screen->searchField()->clearButton(), Qt::LeftButton);
        QCOMPARE(s.screen->searchField()->field()->text(), QString());
        // The kit clock is not advanced after the click, so this request cannot have come from the
        // pause: clearing goes around it.
        QTRY_COMPARE(chatListLoads(f).size(), 3);
        QCOMPARE(chatListLoads(f).last().queryValue(QStringLiteral("search")), QString());
        QTRY_COMPARE(s.screen->filteredChats().size(), 11);
        QTRY_VERIFY(s.screen->searchField()->clearButton()->isHidden());
        QVERIFY(!s.list()->emptyLabel()->isVisible());
    }

    void searchFieldStartsFromTheStore()
    {
        Fixture f;
        startDemo(f);
        // The search is made before there is a screen. The state keeps it without the spaces, and
        // the field of a new screen has to show it, or the list would be filtered with nothing to
        // tell why.
        TestSupport::await(f.state->refreshChats(QStringLiteral("  Adria ")));
        Screen s(f);
        QCOMPARE(s.screen->searchField()->field()->text(), QStringLiteral("Adria"));
        QVERIFY(!s.screen->searchField()->clearButton()->isHidden());
        // The chip filter alone emptying the list still reads "No matching chats".
        s.screen->selectChatFilter(QStringLiteral("unread"));
        // The chip works on the list already loaded, so it is empty at once.
        QVERIFY(s.screen->filteredChats().isEmpty());
        QCOMPARE(s.list()->emptyLabel()->fullText(), QStringLiteral("No matching chats"));
    }

    void loadingUntilTheFirstRefresh_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1500, 900);
        QTest::newRow("narrow") << QSize(700, 900);
    }

    void loadingUntilTheFirstRefresh()
    {
        QFETCH(QSize, size);
        Fixture f;
        // As after a QR sign-in: the user is in, the chat list is still on its way.
        f.server.replyDelay = [](const DevRequest &r) {
            // Holds back the chat list alone by 300 ms. The other replies come without delay, so
            // the user is signed in well before the list arrives.
            return r.path == QLatin1String("/api/chats") ? 300 : 0;
        };
        // A stored token makes the start-up sign in as user 4, who has no chats, so the list is
        // empty both before and after its reply.
        f.secure.values.insert(QStringLiteral("jwt"), f.server.issueToken(4));
        // Started but not awaited yet: the task is kept so that the screen can be built while the
        // start-up is still running.
        QCoro::Task<void> starting = f.state->bootstrap();
        QTRY_VERIFY(f.state->user());
        Screen s(f, size);
        QVERIFY(s.list()->emptyLabel());
        // An empty list alone does not tell "still loading" from "nothing there". Before the first
        // reply the screen must not claim that there are no chats.
        QCOMPARE(s.list()->emptyLabel()->fullText(), QStringLiteral("Loading…"));
        QVERIFY(s.list()->emptyLabel()->isVisible());

        // Lets the start-up run to its end, which includes the delayed reply. It also has to
        // finish before the fixture it works on goes away at the end of the test.
        TestSupport::await(std::move(starting));
        QTRY_COMPARE(s.list()->emptyLabel()->fullText(), QStringLiteral("No chats yet"));
        QVERIFY(s.list()->emptyLabel()->isVisible());
    }

    void noChatsYet()
    {
        Fixture f;
        startDemo(f, 4);
        Screen s(f);
        QVERIFY(s.screen->filteredChats().isEmpty());
        QVERIFY(s.list()->emptyLabel()->isVisible());
        QCOMPARE(s.list()->emptyLabel()->fullText(), QStringLiteral("No chats yet"));
        // The language changes while the screen is open, and the label is compared without a wait:
        // it has to follow on its own, with no new screen and no reload.
        LocalizationScope::instance().setLanguage(QStringLiteral("de"));
        QCOMPARE(s.list()->emptyLabel()->fullText(), QStringLiteral("Noch keine Chats"));
    }

    void tileMenu()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        ChatActionsMenu *button = s.tile(401)->actionsMenu();
        QCOMPARE(button->toolTip(), QStringLiteral("Chat actions"));
        QList<PopupMenu *> opened;
        // Connected before the click, so the signal is caught. It also hands over the menu that
        // the click opened, which the test then reads and triggers.
        connect(button, &ChatActionsMenu::menuOpened, this,
                [&opened](PopupMenu *menu) { opened.append(menu); });
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        PopupMenu *menu = opened.first();
        QVERIFY(menu);
        QStringList labels;
        for (const PopupMenu::Item &item : menu->items()) {
            labels << (item.divider ? QStringLiteral("-") : item.label);
        }
        // Chat 401 is pinned and not muted, hence "Unpin chat" beside "Mute notifications".
        QCOMPARE(labels,
                 QStringList({"Archive chat", "Unpin chat", "Mute notifications", "Mark as unread",
                              "Report user", "-", "Block", "Clear chat", "Delete chat?"}));
        QVERIFY(menu->width() >= ChatActionsMenu::kMinMenuWidth);
        // The entries have been read by now; from here the log records what the archive action
        // sends.
        f.clearLogs();
        // Archive: straight to the server, and the chat leaves the list.
        QVERIFY(menu->trigger(QStringLiteral("close")));
        QTRY_COMPARE(f.count("POST", "/chats/401/archive"), 1);
        // Triggering the entry asks no question: the chat goes from the inbox list as a result of
        // this one request.
        QTRY_VERIFY(!shownIds(*s.screen).contains(QStringLiteral("401")));
        // The muted chat's menu offers to unmute.
        QCOMPARE(ChatList::actionsMenuItems(s.tile(405)->actionsMenu()->isPinned(),
                                            s.tile(405)->actionsMenu()->isMuted(), false, true,
                                            true, AppLocalizations::current())
                     .at(2)
                     .label,
                 QStringLiteral("Unmute notifications"));
    }

    void menuActionsConfirmTheirSuccess_data()
    {
        QTest::addColumn<qint64>("chat");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("reloadFails");
        struct Row
        {
            const char *name;
            qint64 chat;
            const char *value, *method, *path, *snack;
        };
        // The chats are chosen by their state in the demo data: 401 is pinned and 405 muted, so
        // the same ids "pin" and "mute" send DELETE for them and POST for 404.
        const QList<Row> rows{
            {"pin", 404, "pin", "POST", "/chats/404/pin", "Chat pinned."},
            {"unpin", 401, "pin", "DELETE", "/chats/401/pin", "Chat unpinned."},
            {"mute", 404, "mute", "POST", "/chats/404/mute", "Notifications muted for this chat."},
            {"unmute", 405, "mute", "DELETE", "/chats/405/mute", "Notifications unmuted."},
            {"mark unread", 409, "unread", "POST", "/chats/409/unread", "Chat marked unread."},
        };
        // Five actions, each with a working and a failing reload, make ten rows. The suffix keeps
        // the row names apart.
        for (const bool reloadFails : {false, true}) {
            for (const Row &r : rows) {
                // The server accepted the action: its success shows, whatever the reload.
                QTest::addRow("%s%s", r.name, reloadFails ? ", reload fails" : "")
                    << r.chat << QString::fromLatin1(r.value) << QString::fromLatin1(r.method)
                    << QString::fromLatin1(r.path) << QString::fromUtf8(r.snack) << reloadFails;
            }
        }
    }
    void menuActionsConfirmTheirSuccess()
    {
        QFETCH(qint64, chat);
        QFETCH(QString, value);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, snack);
        QFETCH(bool, reloadFails);
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.tile(chat));
        f.clearLogs();
        // The override comes after the screen has its chats. Set any earlier it would fail the
        // first load too, and there would be no tile to act on.
        if (reloadFails) {
            f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                                   DevReply::error(500, QStringLiteral("Server error")));
        }
        PopupMenu *menu = s.tile(chat)->actionsMenu()->openMenu();
        QVERIFY(menu->trigger(value));
        QTRY_COMPARE(f.count(method, path), 1);
        if (reloadFails) {
            // Waits until the failing reload has gone out. Otherwise the snack bar might be
            // checked before the failure had a chance to replace it.
            QTRY_COMPARE(f.count(QStringLiteral("GET"), QStringLiteral("/chats")), 1);
        }
        OverlayHost *host = OverlayHost::of(&s.window);
        QTRY_VERIFY(host->currentSnackBar());
        // Also in the rows with a failing reload this has to be the text of the action and not
        // "Server error".
        QCOMPARE(host->currentSnackBar()->text(), snack);
    }

    // Clear and delete ask first: nothing is sent on Cancel; on the filled button the
    // request goes out and its success is confirmed.
    void clearAndDeleteAskFirst_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("snack");
        QTest::newRow("clear") << "clear"
                               << "Clear chat?"
                               << "Clear"
                               << "POST"
                               << "/chats/401/clear"
                               << "Chat cleared for you.";
        // An empty snack text marks the rows that cancel; the test branches on it further down.
        QTest::newRow("clear cancelled") << "clear"
                                         << "Clear chat?"
                                         << "Cancel"
                                         << "POST"
                                         << "/chats/401/clear" << QString();
        QTest::newRow("delete") << "delete"
                                << "Delete chat?"
                                << "Delete"
                                << "DELETE"
                                << "/chats/401"
                                << "Chat deleted from your list.";
        QTest::newRow("delete cancelled") << "delete"
                                          << "Delete chat?"
                                          << "Cancel"
                                          << "DELETE"
                                          << "/chats/401" << QString();
    }
    void clearAndDeleteAskFirst()
    {
        QFETCH(QString, value);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, snack);
        Fixture f;
        startDemo(f);
        Screen s(f);
        QVERIFY(s.tile(401));
        f.clearLogs();
        PopupMenu *menu = s.tile(401)->actionsMenu()->openMenu();
        QVERIFY(menu->trigger(value));
        DialogCard *dialog = nullptr;
        // The dialog may appear only after trigger() has returned, so the lookup is repeated until
        // it finds one. The assignment inside the macro keeps the pointer for the steps below.
        QTRY_VERIFY((dialog = s.window.findChild<DialogCard *>()));
        auto *shownTitle = dialog->findChild<QWidget *>(QStringLiteral("dialogTitle"));
        QVERIFY(shownTitle);
        // Read through the "text" property, so the test needs to know no more of the title than
        // that it is a widget.
        QCOMPARE(shownTitle->property("text").toString(), title);
        // The dialog is open and nothing has been decided, so no request may have been sent.
        QCOMPARE(f.count(method, path), 0);
        Button *choice = nullptr;
        // The button is found by its label, which lets one test press either the filled button or
        // Cancel. If no label fits, the check after the loop stops the test before the click.
        for (Button *b : dialog->findChildren<Button *>()) {
            if (b->text() == button) {
                choice = b;
            }
        }
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        OverlayHost *host = OverlayHost::of(&s.window);
        if (snack.isEmpty()) {
            QTRY_VERIFY(!s.window.findChild<DialogCard *>());
            // A later request of the same screen shows the cancelled one would have gone out.
            PopupMenu *again = s.tile(401)->actionsMenu()->openMenu();
            QVERIFY(again->trigger(QStringLiteral("unread")));
            QTRY_COMPARE(f.count("POST", "/chats/401/unread"), 1);
            // Meaningful only after the later request has arrived: the count of 0 then says that
            // the cancelled one was not just slow.
            QCOMPARE(f.count(method, path), 0);
        } else {
            QTRY_COMPARE(f.count(method, path), 1);
            QTRY_VERIFY(host->currentSnackBar());
            QCOMPARE(host->currentSnackBar()->text(), snack);
        }
    }

    void moveToInbox()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        s.screen->selectChatFilter(QStringLiteral("archived"));
        // The archived list comes from the server, so the tile of 403 is waited for before its
        // menu is used.
        QTRY_VERIFY(s.tile(403));
        ChatActionsMenu *button = s.tile(403)->actionsMenu();
        PopupMenu *menu = button->openMenu();
        QCOMPARE(menu->items().first().label, QStringLiteral("Move to inbox"));
        f.clearLogs();
        QVERIFY(menu->trigger(QStringLiteral("unarchive")));
        // Same path as archiving, with DELETE in place of POST.
        QTRY_COMPARE(f.count("DELETE", "/chats/403/archive"), 1);
        // 403 was the only archived chat, so the view ends up empty once it has left.
        QTRY_VERIFY(s.screen->filteredChats().isEmpty());
    }

    void unrelatedNotificationsRebuildNothing()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Three counters for three kinds of work: reading the rows again, running the chip filter
        // and binding tiles. The test compares each with its value here, so work already done for
        // the first display does not count.
        const int reloads = s.screen->listReloads();
        const int runs = s.screen->filterRuns();
        const quint64 binds = s.list()->bindCount();
        // The inbox changes; the chats do not.
        TestSupport::await(f.state->refreshInbox());
        // Gives queued notifications the chance to reach the screen. Without it the counters could
        // be equal just because nothing had been delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(s.screen->listReloads(), reloads);
        QCOMPARE(s.screen->filterRuns(), runs);
        QCOMPARE(s.list()->bindCount(), binds);

        // Somebody types: the tiles in view are bound again, the list is not rebuilt.
        Json::Object typing;
        // The typing notice names its chat, so the text has to appear on the tile of 404. The name
        // shown is the one sent along, "Dragan", and not the chat's title.
        typing["chat_room_id"] = 404;
        typing["user_id"] = 31;
        typing["typing"] = true;
        typing["name"] = "Dragan";
        f.realtime.deliver(QStringLiteral("client-typing"), typing);
        QTRY_COMPARE(s.tile(404)->content().previewText, QStringLiteral("Dragan is typing..."));
        QCOMPARE(s.screen->listReloads(), reloads);
        // The tiles were bound again while the row count of reloads stood still: a change of text
        // costs no rebuild of the list.
        QVERIFY(s.list()->bindCount() > binds);
    }

    void incomingMessageUpdatesItsTile_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("chat at the top") << 0;
        QTest::newRow("chat further down") << 2;
    }
    void incomingMessageUpdatesItsTile()
    {
        // A message changes its chat's tile. The rows are read again only when a chat
        // changes place; every tile in view shows its own chat.
        QFETCH(int, row);
        Fixture f;
        startDemo(f);
        Screen s(f);
        QTRY_VERIFY(s.screen->filteredChats().size() > 2);
        const QStringList before = shownIds(*s.screen);
        // The chat is picked by its place. Row 2 comes right after the two pinned chats, so its
        // chat has places to climb.
        const qint64 chatId = before.at(row).toLongLong();
        QTRY_VERIFY(s.tile(chatId));
        // Builds the event as the realtime channel brings it. The sender is 31 and not the
        // signed-in user, so this is an incoming message.
        const auto deliver = [&f, chatId](qint64 id, const char *body, const char *at) {
            Json::Object sender;
            sender["id"] = 31;
            sender["name"] = "Dragan";
            Json::Object message;
            message["id"] = id;
            message["chat_room_id"] = chatId;
            message["sender"] = sender;
            message["body"] = body;
            message["created_at"] = at;
            Json::Object payload;
            payload["message"] = message;
            f.realtime.deliver(QStringLiteral("message.sent"), payload);
        };
        // Goes over the chats shown and skips those without a live tile. It finds a tile that
        // still shows another chat after rows have moved.
        const auto tilesShowTheirChats = [&s] {
            for (const ChatRoom &room : s.screen->filteredChats()) {
                if (ConversationTile *tile = s.tile(room.id)) {
                    QCOMPARE(tile->chatId(), room.id);
                }
            }
        };
        int reloads = s.screen->listReloads();
        // Dated the evening after the demo clock's day, which makes it the newest message of the
        // list.
        deliver(990001, "Trailer is at the gate", "2026-12-16T23:30:00Z");
        // In the row 2 case the chat has to come out on top, ahead of the two pinned ones.
        QTRY_COMPARE(shownIds(*s.screen).first(), QString::number(chatId));
        const QStringList after = shownIds(*s.screen);
        QCOMPARE(after.size(), before.size());
        // One more reload if the order changed and none if it stayed. For row 0 either can happen,
        // since the first merge may also put the other chats in time order.
        QCOMPARE(s.screen->listReloads(), reloads + (after == before ? 0 : 1));
        tilesShowTheirChats();
        if (row != 0) {
            // The list keeps the rows the reader was looking at in place, so the chat that
            // moved up sits above them.
            return;
        }
        QTRY_COMPARE(s.tile(chatId)->content().previewText,
                     QStringLiteral("Trailer is at the gate"));

        // The store puts the chats in time order when a merge finds them out of it; once
        // they are, the next message keeps every chat in its place: the tiles are bound
        // again and the rows are not read again.
        deliver(990002, "Gate 4", "2026-12-16T23:31:00Z");
        QTRY_COMPARE(s.tile(chatId)->content().previewText, QStringLiteral("Gate 4"));
        const QStringList ordered = shownIds(*s.screen);
        tilesShowTheirChats();
        // Taken only now, after the second message: from here the order is settled, and the third
        // message can be measured alone.
        reloads = s.screen->listReloads();
        const quint64 binds = s.list()->bindCount();
        deliver(990003, "Gate 4, bay 2", "2026-12-16T23:32:00Z");
        QTRY_COMPARE(s.tile(chatId)->content().previewText, QStringLiteral("Gate 4, bay 2"));
        QCOMPARE(shownIds(*s.screen), ordered);
        // One bind for one changed chat. Binding the other tiles in view as well would show here,
        // though nothing wrong would be seen on screen.
        tilesShowTheirChats();
        // Only the tile of the chat that changed.
        QCOMPARE(s.list()->bindCount(), binds + 1);
        QCOMPARE(s.screen->listReloads(), reloads);
    }

    // A chat that moves to the top: scrolled, the rows in view stay where they were; at the
    // top, the list stays there and shows that chat first.
    void listKeepsItsPlaceWhenAChatMovesUp_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("scrolled, the first chat in view moves up") << true;
        QTest::newRow("at the top") << false;
    }
    void listKeepsItsPlaceWhenAChatMovesUp()
    {
        QFETCH(bool, scrolled);
        Fixture f;
        startDemo(f);
        // A height of 420 leaves some of the chats out of view, so that the list can scroll at
        // all.
        Screen s(f, QSize(1500, 420));
        QTRY_VERIFY(s.screen->filteredChats().size() > 6);
        VirtualList *rows = s.list()->list();
        // The index is negative until the list has rows in view, and the steps below use it as a
        // place in the list.
        QTRY_VERIFY(rows->firstVisibleRow() >= 0);
        const auto deliver = [&f](qint64 id, qint64 chat, const char *at) {
            Json::Object message{{"id", id},
                                 {"chat_room_id", chat},
                                 {"sender", Json::Object{{"id", 31}, {"name", "Dragan"}}},
                                 {"body", "Trailer is at the gate"},
                                 {"created_at", at}};
            f.realtime.deliver(QStringLiteral("message.sent"), Json::Object{{"message", message}});
        };
        // A first message puts the list in time order: only the next chat moves.
        const qint64 top = s.screen->filteredChats().first().id;
        deliver(990009, top, "2026-12-16T23:00:00Z");
        // The first half is already true before the message arrives; it is the id 990009 that
        // shows it has been merged.
        QTRY_VERIFY(s.screen->filteredChats().first().id == top &&
                    s.screen->filteredChats().first().messages.last().id == 990009);
        QCoreApplication::processEvents();
        // Brings both cases to the same starting point, whatever the first message did to the
        // scroll position.
        rows->scrollToTop();
        if (scrolled) {
            rows->scrollBy(150);
        }
        QCoreApplication::processEvents();
        const int first = rows->firstVisibleRow();
        // The chat that gets the message: the first in view, or one below when at the top.
        const int moving = scrolled ? first : first + 2;
        // In the wide list a row index is also the index of its chat. The narrow list has two rows
        // before the first chat, so this would not hold there.
        const qint64 chatId = s.screen->filteredChats().at(moving).id;
        // The watched chat sits directly below the one that moves. With the moving chat at 2, it
        // goes to 0, chats 0 and 1 shift to 1 and 2, and the watched one stays at 3.
        const qint64 watched = s.screen->filteredChats().at(moving + 1).id;
        const qint64 watchedTop =
            rows->rowTop(rows->indexOfId(QStringLiteral("chat:%1").arg(watched)));
        const qint64 watchedIndex = rows->indexOfId(QStringLiteral("chat:%1").arg(watched));
        deliver(990010, chatId, "2026-12-16T23:30:00Z");
        QTRY_COMPARE(s.screen->filteredChats().first().id, chatId);
        QCoreApplication::processEvents();
        if (scrolled) {
            // Only the chat that moved changed place.
            QCOMPARE(rows->indexOfId(QStringLiteral("chat:%1").arg(watched)), watchedIndex);
            // The index alone would not show a jump on screen, so the position of the row is
            // compared as well.
            QCOMPARE(rows->rowTop(rows->indexOfId(QStringLiteral("chat:%1").arg(watched))),
                     watchedTop);
            QVERIFY(!rows->isAtTop());
        } else {
            // At the top the rule turns around: holding the old rows in place would push the chat
            // with the new message out of view above them.
            QVERIFY(rows->isAtTop());
            QCOMPARE(rows->firstVisibleRow(), 0);
            QVERIFY(s.tile(chatId) && s.tile(chatId)->isVisible());
        }
    }

    void narrowList()
    {
        Fixture f;
        startDemo(f);
        Screen s(f, {700, 900});
        QCOMPARE(s.screen->currentLayout(), ChatScreen::Layout::narrow);
        ConversationList *list = s.screen->narrowList();
        // In the narrow layout the chips are a row of the list, so they exist only once that row
        // is live.
        QTRY_VERIFY(list->chips());
        QCOMPARE(list->list()->rowId(0), QStringLiteral("chips"));
        QCOMPARE(list->list()->rowId(1), QStringLiteral("divider"));
        // The chips and the divider come before the eleven chats. The filter below changes the
        // second part of the sum and leaves those two rows in place.
        QCOMPARE(list->list()->rowCount(), 2 + 11);
        QVERIFY(s.tile(407));
        // The chips in the list filter too.
        QTest::mouseClick(list->chips()->chip(QStringLiteral("favorite")), Qt::LeftButton);
        QCOMPARE(shownIds(*s.screen), QStringList({"407", "401"}));
        QCOMPARE(list->list()->rowCount(), 2 + 2);
        // A tap opens the chat.
        QTest::mouseClick(s.tile(401), Qt::LeftButton, {}, QPoint(60, 30));
        QCOMPARE(f.state->activeChatId(), std::optional<qint64>(401));
        // Scrolling collapses the header.
        s.screen->selectChatFilter(QStringLiteral("all"));
        // The title collapses at an offset of 35 and comes back at 34. The filter was set back to
        // "all" first because a list of two chats is too short to scroll that far.
        list->list()->setScrollOffset(35);
        QVERIFY(s.screen->compactTitle());
        list->list()->setScrollOffset(34);
        QVERIFY(!s.screen->compactTitle());

        // The narrow search: one request per pause; closing reloads without a search.
        f.clearLogs();
        // Raises the signal by its name, as if the search had been tapped, without having to find
        // the button for it.
        QMetaObject::invokeMethod(s.screen->mobileSearch(), "expandRequested");
        QTRY_VERIFY(s.screen->mobileChatSearchOpen());
        QTest::keyClicks(s.screen->mobileSearch()->field(), QStringLiteral("Adria"));
        s.kitClock.advance(250);
        QTRY_COMPARE(chatListLoads(f).size(), 1);
        QCOMPARE(chatListLoads(f).first().queryValue(QStringLiteral("search")),
                 QStringLiteral("Adria"));
        // This text is still waiting for its pause when the search is closed. Closing has to drop
        // it, or a request for "Adria Route" would follow the reload.
        QTest::keyClicks(s.screen->mobileSearch()->field(), QStringLiteral(" Route"));
        QMetaObject::invokeMethod(s.screen->mobileSearch(), "closeRequested");
        // Twice the pause, so a search that was still waiting would have gone out by now.
        s.kitClock.advance(500);
        QTRY_COMPARE(chatListLoads(f).size(), 2);
        QCOMPARE(chatListLoads(f).last().queryValue(QStringLiteral("search")), QString());
        settle(f);
        // Still two: the search for "Adria" and the plain reload on closing.
        QCOMPARE(chatListLoads(f).size(), 2);
    }

    void chipStripScrollButtons()
    {
        ChatFilterChips chips;
        ManualKitClock clock;
        chips.setAnimationClock(&clock);
        // Too narrow for the chips, so the strip has something to scroll.
        chips.resize(200, chips.sizeHint().height());
        chips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chips));
        // One step of the buttons is 140. The range has to be longer, or the step would be cut at
        // the end and the check for exactly 140 below would fail.
        QTRY_VERIFY(chips.maximumScrollOffset() > 140);
        // Whatever the platform's pointer did while showing: the pointer is away.
        QEvent away(QEvent::Leave);
        QCoreApplication::sendEvent(&chips, &away);
        QVERIFY(!chips.backButton()->isVisible() && !chips.forwardButton()->isVisible());
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&chips, &enter);
        QVERIFY(!chips.canScrollBack() && chips.canScrollForward());
        // With the pointer over the strip a button shows only if there is something to scroll to
        // on its side. At offset 0 that is the forward one alone.
        QVERIFY(!chips.backButton()->isVisible() && chips.forwardButton()->isVisible());
        QTest::mouseClick(chips.forwardButton(), Qt::LeftButton);
        clock.advance(110);
        // Halfway through the 220 ms of the animation the offset has to lie strictly between start
        // and target, which shows that the strip glides and does not jump.
        QVERIFY(chips.scrollOffset() > 0 && chips.scrollOffset() < 140);
        clock.advance(110);
        QCOMPARE(chips.scrollOffset(), 140);
        QVERIFY(chips.backButton()->isVisible());
        // The step stops at the end of the range.
        chips.scrollBy(10000);
        clock.advance(220);
        QCOMPARE(chips.scrollOffset(), chips.maximumScrollOffset());
        QVERIFY(!chips.forwardButton()->isVisible());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&chips, &leave);
        QVERIFY(!chips.backButton()->isVisible() && !chips.forwardButton()->isVisible());
        // A tap on the selected chip is reported again.
        QSignalSpy selected(&chips, &ChatFilterChips::selected);
        // Back to the start, because the "all" chip has to be in view again for the clicks.
        chips.scrollBy(-10000);
        clock.advance(220);
        QTest::mouseClick(chips.chip(QStringLiteral("all")), Qt::LeftButton);
        QTest::mouseClick(chips.chip(QStringLiteral("all")), Qt::LeftButton);
        // Both clicks count although the chip was selected the second time. Whether a repeated tap
        // does anything is left to the receiver, as with the archived chip, which then loads
        // nothing.
        QCOMPARE(selected.size(), 2);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("wide-light") << 1500 << false << "en";
        QTest::newRow("wide-dark") << 1500 << true << "en";
        QTest::newRow("narrow-light") << 700 << false << "en";
        QTest::newRow("narrow-dark") << 700 << true << "en";
        QTest::newRow("wide-light-sq") << 1500 << false << "sq";
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        Fixture f;
        // Long enough for the typing line to stay until the picture is taken. It has to be set
        // before makeState(), which builds the state with these timings, and that in turn before
        // the sign-in.
        f.timings.typingExpiry = std::chrono::minutes(10);
        f.makeState();
        startDemo(f);
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(language);
        Screen s(f, {width, 900});
        Json::Object typing;
        typing["chat_room_id"] = 407;
        typing["user_id"] = 6;
        typing["typing"] = true;
        typing["name"] = "Katrin";
        f.realtime.deliver(QStringLiteral("client-typing"), typing);
        // Only the wide layout has room for an open conversation beside the list.
        if (width > 900) {
            f.state->selectChat(404);
        }
        // Waits for the typing line on the tile of 407, so the pictures do not depend on how
        // quickly the event got there.
        QTRY_VERIFY(s.tile(407) &&
                    s.tile(407)->content().previewKind == ChatList::TileContent::Preview::typing);
        // The row name becomes part of the file name, for example chat_list_wide-light.png, so
        // renaming a row also renames its picture.
        const QString name =
            QStringLiteral("chat_list_%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        VARNEL_SCREENSHOT(s.window, name + QStringLiteral(".png"));
        // The menu is pictured once, in the first row, and last of all, because it stays open over
        // the list. Chat 405 is muted, so it shows the entry to unmute.
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("wide-light")) {
            s.tile(405)->actionsMenu()->openMenu();
            VARNEL_SCREENSHOT(s.window, QStringLiteral("chat_list_menu.png"));
        }
    }

    void screenshotsEmpty()
    {
        for (const bool search : {false, true}) {
            Fixture f;
            // Two ways to an empty list: user 4 has no chats at all, while the demo user has chats
            // but a search that none of them fits.
            startDemo(f, search ? kArben : 4);
            if (search) {
                TestSupport::await(f.state->refreshChats(QStringLiteral("nothing like this")));
            }
            Screen s(f, {1500, 900});
            VARNEL_SCREENSHOT(s.window, search ? QStringLiteral("chat_list_no_match.png")
                                               : QStringLiteral("chat_list_empty.png"));
            // A second window on the same state, so the narrow picture shows the same search or
            // the same lack of chats as the wide one.
            Screen narrow(f, {700, 900});
            VARNEL_SCREENSHOT(narrow.window, search
                                                 ? QStringLiteral("chat_list_no_match_narrow.png")
                                                 : QStringLiteral("chat_list_empty_narrow.png"));
        }
    }
};

VARNEL_TEST_MAIN(TstChatScreen)

} // namespace tst_chat_screen

#include "tst_chat_screen.moc"
