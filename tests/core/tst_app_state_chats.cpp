// The chat list and the open chat, read marks, chat actions, drafts, sending and changing
// messages, and how single messages and pages of newer ones merge into the stored chats.

#include "core/app_state_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <random>

using Action = std::function<QCoro::Task<void>(AppState &)>;
// QTest::addColumn and QFETCH carry their values through Qt's meta type system, which has to know
// Action. The macro specialises a Qt template, so it has to stay at global scope, outside the
// namespaces below.
Q_DECLARE_METATYPE(Action)

namespace tst_app_state_chats {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;
namespace json = boost::json;

namespace {

// The demo data: Arben (signed in) and Miriam talk in chat 401 about load 101; Arben's
// chat 403 with Luca is archived.
constexpr qint64 kArben = 1;
constexpr qint64 kMiriam = 2;
constexpr qint64 kChat = 401;
// Arben's local copy of the chat's draft.
const QString kDraftKey = QStringLiteral("draft:user:1:chat:401");

// Builds a message in the shape a realtime event carries, with the sender as a nested object;
// serverMessage() below uses the flat sender_id instead. Any sender other than kArben gets
// Miriam's name and company. An empty createdAt leaves the field out altogether, so a test can
// merge a message that brings no time.
json::value messageJson(qint64 id, qint64 chatId, qint64 senderId, const QString &createdAt = {},
                        const QString &body = QStringLiteral("Hi"))
{
    json::object sender;
    sender["id"] = senderId;
    sender["name"] = senderId == kArben ? "Arben Krasniqi" : "Miriam Vogel";
    json::object company;
    company["company_name"] = senderId == kArben ? "Alpentrans Logistics" : "Donau Freight GmbH";
    sender["company"] = company;
    json::object m;
    m["id"] = id;
    m["chat_room_id"] = chatId;
    m["sender"] = sender;
    m["body"] = Json::fromQString(body);
    if (!createdAt.isEmpty()) {
        m["created_at"] = Json::fromQString(createdAt);
    }
    return m;
}

// Keeps the stored order and does not sort, so comparing the result with a list checks the order
// of the messages as well as which ones are there.
QList<qint64> messageIds(const ChatRoom &chat)
{
    QList<qint64> ids;
    for (const ChatMessage &m : chat.messages) {
        ids.append(m.id);
    }
    return ids;
}

// Gives the ids in list order, so a comparison also checks how the chats are sorted.
QList<qint64> chatIds(const ChatRooms &chats)
{
    QList<qint64> ids;
    for (const ChatRoom &c : chats) {
        ids.append(c.id);
    }
    return ids;
}

// Returns a copy, which later merges leave as it was. The result is empty when the chat is not
// listed; callers that dereference it directly rely on the chat being in the list they loaded.
std::optional<ChatRoom> chatOf(const AppState &state, qint64 id)
{
    for (const ChatRoom &c : state.chats()) {
        if (c.id == id) {
            return c;
        }
    }
    return std::nullopt;
}

// Notifications are queued to the next turn of the event loop.
int notificationsOf(QSignalSpy &spy)
{
    // Without this turn the queued notifications would not have reached the spy yet. The count
    // runs from the spy's creation, so several changes made before the first call are counted
    // together.
    QCoreApplication::processEvents();
    return int(spy.count());
}

QString bodyText(const DevRequest &request)
{
    return QString::fromUtf8(request.body);
}

QStringList partNames(const DevRequest &request)
{
    // The names come in the order the parts were sent, so a comparison also fixes the order of the
    // form fields.
    QStringList names;
    for (const DevPart &part : request.parts) {
        names.append(QString::fromUtf8(part.name));
    }
    return names;
}

// Sets the id alone: the contact requests below take nothing else from the post, as their paths
// end in this id or contain it and their bodies are "{}".
FreightLoad loadWithId(qint64 id)
{
    FreightLoad load;
    load.id = id;
    return load;
}

VehiclePost vehicleWithId(qint64 id)
{
    VehiclePost vehicle;
    vehicle.id = id;
    return vehicle;
}

AdvertisementBanner bannerWithId(qint64 id)
{
    AdvertisementBanner banner;
    banner.id = id;
    return banner;
}

// A message straight into the stand-in's data, as if sent from elsewhere.
void serverMessage(DevServer &server, qint64 id, qint64 chatId, qint64 senderId,
                   const char *createdAt)
{
    json::object m;
    m["id"] = id;
    m["chat_room_id"] = chatId;
    m["sender_id"] = senderId;
    m["message_type"] = "text";
    m["body"] = "From elsewhere";
    m["created_at"] = createdAt;
    server.collection("messages").push_back(std::move(m));
}

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every one and around
// every data row. Each row therefore starts from a new fixture with Arben signed in, and no row
// sees chats, overrides or logs left by another. A slot whose name ends in _data supplies the rows
// for the slot named without that ending.
class TestAppStateChats : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void actionsTakenWhoseListLoadFails_data();
    void actionsTakenWhoseListLoadFails();

    void chatListSearchIsTrimmedAndKept();
    void archivedView();
    void chatListIsTolerantAndKeepsTheOpenChatValid();
    void onlyTheLatestListLoadApplies();
    void listLoadOfAnEndedSessionWritesNothing();
    void subscribeFailureStillCompletesTheLoad();

    void selectingAChatMarksItRead();
    void markReadLocalStepAndFailure();
    void actionsEndingInAListLoad();
    void archivingUnarchivingAndDeletingDropTheChat_data();
    void archivingUnarchivingAndDeletingDropTheChat();
    void clearChat();
    void drafts();

    void sendMessageMergesTheOwnMessage();
    void sendAttachment_data();
    void sendAttachment();
    void editReactAndDeleteReplaceInPlace();
    void unreadableMessageRepliesFail_data();
    void unreadableMessageRepliesFail();

    void incomingMergeRejects_data();
    void incomingMergeRejects();
    void incomingFromSomebodyElse();
    void incomingIntoTheOpenChat();
    void openChatReadsAMessageItsListBroughtFirst();
    void mergeOrdersMessagesAndChats();
    void mergeKeepsEveryOrderUnderManyMerges();
    void updatedMergeAndRemove();
    void heldListsKeepTheirContent();

    void syncFetchesNewerMessages();
    void syncCountsOnlyMessagesNotHeldBefore();
    void syncEdgeCases();

    void contactOpensTheChat();
    void contactLeavesTheArchivedView();
    void contactRefusedChangesNothing();
    void blockUser();

private:
    // Replaces the chat list with a scripted one and forgets the requests and badges so far.
    void loadChats(const char *json);
    // A message as the realtime client brings it.
    void deliverMessage(const json::value &message, const QString &event = "message.sent");
    // A sync of the chat's newer messages, as a realtime event without its message starts it;
    // returns once the page has been asked for and handled.
    void syncChat(qint64 chatId);

    // Made in init() and destroyed in cleanup(). sendMessageMergesTheOwnMessage() replaces it with
    // one that has a longer debounce, so nothing should hold on to parts of it across such a
    // change.
    std::unique_ptr<Fixture> f;
};

void TestAppStateChats::init()
{
    f = std::make_unique<Fixture>();
    f->startSignedIn(kArben);
    // Many tests compare the whole list of badges with the values they expect, so what signing in
    // wrote has to be gone before they start.
    f->desktop.badges.clear();
}

void TestAppStateChats::cleanup()
{
    // Let detached marks finish before the client goes.
    settle(*f);
    f.reset();
}

void TestAppStateChats::loadChats(const char *json)
{
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                            DevReply::json(TestSupport::value(json)));
    await(f->state->refreshChats());
    // This drops the routes a test scripted earlier as well, not just the one above. A test that
    // needs its own override has to set it after calling loadChats().
    f->server.clearOverrides();
    f->clearLogs();
    f->desktop.badges.clear();
}

// Each row names an action and the one request it must send. Bodies are compared as exact text, so
// key order and the lack of blanks count: a POST without arguments sends "{}", a DELETE sends
// nothing. "reloads" says whether the chat list has been fetched by the time the action's task
// ends. failuresChangeNothing() uses the same rows, so a row added here is tested against a server
// error too.
void TestAppStateChats::requests_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("reloads");

    // Bodies are read as UTF-8 because one of them holds an emoji; methods and paths are plain
    // ASCII, for which Latin-1 is enough.
    auto row = [](const char *name, Action action, const char *method, const char *path,
                  const char *body, bool reloads) {
        QTest::newRow(name) << action << QString::fromLatin1(method) << QString::fromLatin1(path)
                            << QString::fromUtf8(body) << reloads;
    };
    row(
        "delivered", [](AppState &s) { return s.markDelivered(kChat, 9004); }, "POST",
        "/chats/401/delivered", R"({"last_message_id":9004})", false);
    row(
        "unread", [](AppState &s) { return s.markUnread(kChat); }, "POST", "/chats/401/unread",
        "{}", true);
    // The action takes just on or off. The 480 minutes, which are eight hours, come from AppState
    // itself.
    row(
        "mute", [](AppState &s) { return s.muteChat(kChat, true); }, "POST", "/chats/401/mute",
        R"({"duration_minutes":480})", true);
    row(
        "unmute", [](AppState &s) { return s.muteChat(kChat, false); }, "DELETE", "/chats/401/mute",
        "", true);
    row(
        "pin", [](AppState &s) { return s.pinChat(kChat, true); }, "POST", "/chats/401/pin", "{}",
        true);
    row(
        "unpin", [](AppState &s) { return s.pinChat(kChat, false); }, "DELETE", "/chats/401/pin",
        "", true);
    // No list load follows: the chat is dropped from the stored list on this side, as
    // archivingUnarchivingAndDeletingDropTheChat() checks. The same goes for unarchiving and
    // deleting.
    row(
        "archive", [](AppState &s) { return s.closeChat(kChat); }, "POST", "/chats/401/archive",
        "{}", false);
    row(
        "unarchive", [](AppState &s) { return s.unarchiveChat(kChat); }, "DELETE",
        "/chats/401/archive", "", false);
    row(
        "clear", [](AppState &s) { return s.clearChat(kChat); }, "POST", "/chats/401/clear", "{}",
        false);
    row(
        "delete chat", [](AppState &s) { return s.deleteChat(kChat); }, "DELETE", "/chats/401", "",
        false);
    row(
        "save draft with reply", [](AppState &s) { return s.saveChatDraft(kChat, "Draft", 9002); },
        "PUT", "/chats/401/draft", R"({"body":"Draft","reply_to_message_id":9002})", false);
    // Without a reply the key is left out of the body and not sent as null. Sending a message
    // without a reply follows the same rule.
    row(
        "save draft", [](AppState &s) { return s.saveChatDraft(kChat, "Draft"); }, "PUT",
        "/chats/401/draft", R"({"body":"Draft"})", false);
    row(
        "delete draft", [](AppState &s) { return s.deleteChatDraft(kChat); }, "DELETE",
        "/chats/401/draft", "", false);
    row(
        "typing", [](AppState &s) { return s.sendTyping(kChat, true); }, "POST",
        "/chats/401/typing", R"({"typing":true})", false);
    row(
        "stopped typing", [](AppState &s) { return s.sendTyping(kChat, false); }, "POST",
        "/chats/401/typing", R"({"typing":false})", false);
    // The text goes unchanged, blanks included.
    row(
        "send", [](AppState &s) { return s.sendMessage(kChat, "  Hello ", 9002); }, "POST",
        "/chats/401/messages",
        R"({"message_type":"text","body":"  Hello ","reply_to_message_id":9002})", false);
    row(
        "send without reply", [](AppState &s) { return s.sendMessage(kChat, "Hello"); }, "POST",
        "/chats/401/messages", R"({"message_type":"text","body":"Hello"})", false);
    row(
        "edit", [](AppState &s) { return s.editMessage(9003, "Changed"); }, "PUT", "/messages/9003",
        R"({"body":"Changed"})", false);
    row(
        "delete message", [](AppState &s) { return s.deleteMessage(9003); }, "DELETE",
        "/messages/9003", "", false);
    // Same verb as the plain deletion above; the last part of the path is what tells them apart.
    // In the stored chat they differ as well: the plain one removes the message, this one leaves
    // it in its place, marked as deleted.
    row(
        "delete for everyone", [](AppState &s) { return s.deleteMessageForEveryone(9003); },
        "DELETE", "/messages/9003/everyone", "", false);
    row(
        "react", [](AppState &s) { return s.reactToMessage(9002, "👍"); }, "POST",
        "/messages/9002/reactions", R"({"reaction":"👍"})", false);
    row(
        "block", [](AppState &s) { return s.blockUser(5); }, "POST", "/users/5/block", "{}", true);
    row(
        "contact load", [](AppState &s) { return s.contactLoad(loadWithId(102)); }, "POST",
        "/chats/contact-load/102", "{}", true);
    row(
        "contact vehicle", [](AppState &s) { return s.contactVehicle(vehicleWithId(202)); }, "POST",
        "/chats/contact-vehicle/202", "{}", true);
    // The path is built differently from those of loads and vehicles: the id stands in the middle,
    // under /advertisements, and not at the end of a /chats path.
    row(
        "contact banner", [](AppState &s) { return s.contactAdvertisement(bannerWithId(503)); },
        "POST", "/advertisements/503/contact", "{}", true);
}

void TestAppStateChats::requests()
{
    QFETCH(Action, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, reloads);

    await(action(*f->state));

    const QList<DevRequest> sent = f->server.requestsTo(method, QStringLiteral("/api") + path);
    // Exactly one request is expected, so an action that repeats its call fails here even if the
    // body is right.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyText(sent.first()), body);
    // Counted as soon as the task has ended, without waiting. The send rows can therefore say
    // false although a list load follows them: it is put off by a debounce and has not gone out
    // yet.
    QCOMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats")), reloads ? 1 : 0);
    if (reloads) {
        // The list is loaded once the server has taken the action, not before.
        QCOMPARE(f->server.requests().last().path, QStringLiteral("/api/chats"));
    }
}

void TestAppStateChats::failuresChangeNothing_data()
{
    // The extra columns "body" and "reloads" come along and are simply not fetched by the test.
    requests_data();
}

void TestAppStateChats::failuresChangeNothing()
{
    QFETCH(Action, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    // Gives the draft's local copy a known content, so that the check further down can tell
    // whether an action that has nothing to do with drafts touched it.
    f->local.values.insert(kDraftKey, QStringLiteral(R"({"body":"kept"})"));
    f->state->selectChat(kChat);
    // Opening the chat sends its read mark in the background. Waiting for it keeps that request,
    // and the cleared unread count, out of the logs and the values recorded next.
    QTRY_COMPARE(f->count(QStringLiteral("POST"), QStringLiteral("/chats/401/read")), 1);
    f->clearLogs();
    f->desktop.badges.clear();
    // The revision rises with each change to the stored chats, so an equal value afterwards shows
    // that nothing was written, not even something that was put back later.
    const quint64 revision = f->state->chatsRevision();
    const QList<qint64> messages = messageIds(f->state->chats().first());
    QSignalSpy changed(f->state.get(), &AppState::changed);

    f->server.overrideRoute(method, QStringLiteral("/api") + path,
                            DevReply::error(500, QStringLiteral("Server says no")));
    QCOMPARE(failureOf(action(*f->state)), QStringLiteral("Server says no"));

    QCOMPARE(f->state->chatsRevision(), revision);
    QCOMPARE(messageIds(f->state->chats().first()), messages);
    // For the archive and delete rows this means a refused action must not close the chat, and for
    // the contact rows that it must not open another one.
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(kChat));
    QCOMPARE(f->state->chatSearch(), QString());
    QVERIFY(!f->state->showArchivedChats());
    // A draft change is kept on this device whatever the server says (see drafts()).
    if (!path.endsWith(QLatin1String("/draft"))) {
        QCOMPARE(f->local.values.value(kDraftKey), QStringLiteral(R"({"body":"kept"})"));
    }
    // A refused action ends before its list load, including in the rows that otherwise reload.
    QCOMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats")), 0);
    QVERIFY(f->desktop.badges.isEmpty());
    QCOMPARE(notificationsOf(changed), 0);
}

// These rows are a selection of the actions that requests_data() marks as reloading. There is no
// method column because the test reads the method from the logged request. The explicit
// Action(...) is needed: streamed as it is, a lambda would have its own type and not match the
// column.
void TestAppStateChats::actionsTakenWhoseListLoadFails_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("path");
    QTest::newRow("unread") << Action([](AppState &s) { return s.markUnread(kChat); })
                            << "/chats/401/unread";
    QTest::newRow("mute") << Action([](AppState &s) { return s.muteChat(kChat, true); })
                          << "/chats/401/mute";
    QTest::newRow("unpin") << Action([](AppState &s) { return s.pinChat(kChat, false); })
                           << "/chats/401/pin";
    QTest::newRow("block") << Action([](AppState &s) { return s.blockUser(5); })
                           << "/users/5/block";
    QTest::newRow("contact load") << Action([](AppState &s) {
        return s.contactLoad(loadWithId(102));
    }) << "/chats/contact-load/102";
    QTest::newRow("contact banner")
        << Action([](AppState &s) { return s.contactAdvertisement(bannerWithId(503)); })
        << "/advertisements/503/contact";
}

void TestAppStateChats::actionsTakenWhoseListLoadFails()
{
    // The server took the action; only the list load after it failed. A screen can tell
    // this from a refusal and count the action as done.
    QFETCH(Action, action);
    QFETCH(QString, path);
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                            DevReply::error(503, QStringLiteral("Chats are down.")));
    QCOMPARE(outcomeOf(action(*f->state)),
             QStringLiteral("accepted, refresh failed: Chats are down."));
    QCOMPARE(f->server.requests().first().path, QStringLiteral("/api") + path);
    // The failed load is not tried again by the action itself.
    QCOMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats")), 1);

    f->server.clearOverrides();
    // The second half refuses the action and leaves the list working. The request log still starts
    // with the action's request from the first half, which is where the method comes from.
    f->server.overrideRoute(f->server.requests().first().method, QStringLiteral("/api") + path,
                            DevReply::error(403, QStringLiteral("Not allowed.")));
    QCOMPARE(outcomeOf(action(*f->state)), QStringLiteral("refused: Not allowed."));
}

void TestAppStateChats::chatListSearchIsTrimmedAndKept()
{
    await(f->state->refreshChats(QStringLiteral("  Munich  ")));
    QCOMPARE(f->state->chatSearch(), QStringLiteral("Munich"));
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery,
             QStringLiteral("search=Munich"));
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{kChat});

    // A load without a search text sends the stored one again.
    await(f->state->refreshChats());
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery,
             QStringLiteral("search=Munich"));

    // No hit: the open chat is no longer listed and is closed.
    f->state->selectChat(kChat);
    // The open chat is selected just before this search so that its closing can be seen. With no
    // chat listed there is nothing unread to count either, which gives the badge of 0.
    await(f->state->refreshChats(QStringLiteral("Nowhere at all")));
    QVERIFY(f->state->chats().isEmpty());
    QCOMPARE(f->state->activeChatId(), std::nullopt);
    QCOMPARE(f->desktop.badges.last(), 0);

    // Blanks are trimmed to an empty text, and that replaces the stored search. It differs from
    // calling refreshChats() without an argument, which keeps the stored one.
    await(f->state->refreshChats(QStringLiteral("   ")));
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery, QString());
}

void TestAppStateChats::archivedView()
{
    // A chat is open first, so that the switch to the archived view can be seen to close it.
    f->state->selectChat(kChat);
    f->clearLogs();
    await(f->state->setArchivedChatsVisible(true));
    QVERIFY(f->state->showArchivedChats());
    QCOMPARE(f->state->activeChatId(), std::nullopt);
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery,
             QStringLiteral("archived=1"));
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{403});
    // The badge counts the chats listed now: the archived one has nothing unread.
    QCOMPARE(f->desktop.badges.last(), 0);

    // The view is already the archived one, so asking for it again loads nothing and the count
    // since clearLogs() stays at 1.
    await(f->state->setArchivedChatsVisible(true));
    QCOMPARE(f->count("GET", "/chats"), 1);

    // A search made in the archived view stays in it: both parameters go out, the search first.
    await(f->state->refreshChats(QStringLiteral("Belgrade")));
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery,
             QStringLiteral("search=Belgrade&archived=1"));

    // Leaving the archived view drops "archived" from the query but keeps the search text.
    await(f->state->setArchivedChatsVisible(false));
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery,
             QStringLiteral("search=Belgrade"));
}

void TestAppStateChats::chatListIsTolerantAndKeepsTheOpenChatValid()
{
    f->state->selectChat(kChat);
    // Two of the three items below cannot be read, the one with a text id and the bare 5, and each
    // logs one message. The expectations have to be set before the load, and the test fails if one
    // of the messages does not come.
    for (int i = 0; i < 2; ++i) {
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^Unable to parse a chats item: .+")));
    }
    loadChats(R"({"data": [{"id": "seven"}, {"id": 8, "unread_count": 3}, 5]})");
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{8});
    // Chat 401 was open, but the new list does not hold it, so no chat is open any more.
    QCOMPARE(f->state->activeChatId(), std::nullopt);

    QTest::ignoreMessage(QtDebugMsg, "Unable to parse chats: response data is not a list.");
    loadChats(R"({})");
    // A reply without a list leaves the stored list empty; the chat 8 loaded before is not kept.
    QVERIFY(f->state->chats().isEmpty());
}

void TestAppStateChats::onlyTheLatestListLoadApplies()
{
    DevReply slow = DevReply::json(TestSupport::value(R"({"data": [{"id": 77}]})"));
    slow.delayMs = 300;
    f->server.overrideRoute("GET", "/api/chats", slow, 1);
    // A QCoro task starts running when it is called, not when it is awaited, so both requests are
    // on their way before the first await.
    QCoro::Task<void> older = f->state->refreshChats(QStringLiteral("M"));
    QCoro::Task<void> newer = f->state->refreshChats(QStringLiteral("Munich"));
    await(std::move(newer));
    // The older reply arrives after the newer one has been applied. Were it still applied, the
    // list would show chat 77.
    await(std::move(older));
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{kChat});
    QCOMPARE(f->state->chatSearch(), QStringLiteral("Munich"));
}

void TestAppStateChats::listLoadOfAnEndedSessionWritesNothing()
{
    DevReply slow =
        DevReply::json(TestSupport::value(R"({"data": [{"id": 77, "unread_count": 4}]})"));
    // The delay keeps the reply back until logout() has ended the session that asked for it.
    slow.delayMs = 200;
    f->server.overrideRoute("GET", "/api/chats", slow, 1);
    QCoro::Task<void> load = f->state->refreshChats();
    await(f->state->logout());
    await(std::move(load));
    QVERIFY(f->state->chats().isEmpty());
    // The single 0 comes from the logout. If the late reply were applied, its four unread messages
    // would add a second badge.
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
}

void TestAppStateChats::subscribeFailureStillCompletesTheLoad()
{
    // Confirms that the chat's channel was subscribed at sign-in, so that the failures below are
    // about a path that is really in use.
    QVERIFY(f->realtime.subscriptions.contains(QStringLiteral("private-chat.401")));
    f->realtime.failSubscribe = true;
    // Each channel fails on its own: the board's, the user's and the one chat's.
    const auto expectFailures = [] {
        // Each expectation is used up by one warning, so the three have to be set again before
        // every load.
        for (int i = 0; i < 3; ++i) {
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral(
                    "^Unable to subscribe a realtime channel: Unable to authorize .+")));
        }
    };
    expectFailures();
    // The list has to be stored although every subscription for it fails.
    loadChats(R"({"data": [{"id": 8, "unread_count": 3}]})");
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{8});

    expectFailures();
    QSignalSpy changed(f->state.get(), &AppState::changed);
    await(f->state->refreshChats());
    QCOMPARE(f->desktop.badges, QList<qint64>{1});
    // Three failed subscriptions add no notifications of their own: the load makes one, as it
    // would without them.
    QCOMPARE(notificationsOf(changed), 1);
}

void TestAppStateChats::selectingAChatMarksItRead()
{
    QCOMPARE(f->state->chats().first().unreadCount, 1);
    QCOMPARE(f->state->activeChat(), std::nullopt);
    QSignalSpy changed(f->state.get(), &AppState::changed);
    f->state->selectChat(kChat);
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(kChat));
    QCOMPARE(f->state->activeChat()->id, kChat);
    // Checked right after the call, before the event loop runs: the count and the badge are
    // cleared locally, without waiting for the server's answer.
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    // Opening the chat and clearing its count reach the screens as one notification, and the reply
    // to the read mark adds none.
    QCOMPARE(notificationsOf(changed), 1);
    // The server counts it read too.
    await(f->state->refreshChats());
    QCOMPARE(f->state->chats().first().unreadCount, 0);

    f->state->clearActiveChat();
    QCOMPARE(f->state->activeChatId(), std::nullopt);
    // With no open chat there is no id to look up, so both accessors are empty.
    QCOMPARE(f->state->activeChat(), std::nullopt);

    // An open chat that is not listed is no active chat.
    f->server.overrideRoute("POST", "/api/chats/999/read", DevReply::noContent());
    f->state->selectChat(999);
    QCOMPARE(f->state->activeChat(), std::nullopt);
    QTRY_COMPARE(f->count("POST", "/chats/999/read"), 1);
}

void TestAppStateChats::markReadLocalStepAndFailure()
{
    // Nothing to clear: no notification, the request still goes.
    await(f->state->markRead(kChat));
    // The first mark has cleared the one unread message of the demo data, so the second finds a
    // count of 0 already.
    f->clearLogs();
    f->desktop.badges.clear();
    QSignalSpy changed(f->state.get(), &AppState::changed);
    await(f->state->markRead(kChat));
    QCOMPARE(f->count("POST", "/chats/401/read"), 1);
    QCOMPARE(notificationsOf(changed), 0);
    QVERIFY(f->desktop.badges.isEmpty());

    // The local count stays cleared when the request fails.
    loadChats(R"({"data": [{"id": 401, "unread_count": 5}]})");
    // Scripted after loadChats(), which would have removed it.
    f->server.overrideRoute("POST", "/api/chats/401/read",
                            DevReply::error(503, QStringLiteral("Down")));
    QCOMPARE(failureOf(f->state->markRead(kChat)), QStringLiteral("Down"));
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    QCOMPARE(f->desktop.badges, QList<qint64>{0});

    // An unlisted chat: only the request.
    const quint64 revision = f->state->chatsRevision();
    QCOMPARE(failureOf(f->state->markRead(999)), QStringLiteral("Chat not found."));
    // The error reaches the caller, but with no stored chat to change the revision stays the same.
    QCOMPARE(f->state->chatsRevision(), revision);
}

void TestAppStateChats::actionsEndingInAListLoad()
{
    // The flag is checked on the list that the action loads at its end, so it also shows that the
    // server stored the change.
    await(f->state->muteChat(kChat, true));
    QVERIFY(f->state->chats().first().isMuted);
    QVERIFY(f->state->chats().first().mutedUntil.has_value());
    await(f->state->muteChat(kChat, false));
    QVERIFY(!f->state->chats().first().isMuted);

    // The demo chat starts pinned, which is why this part begins by unpinning it.
    QVERIFY(f->state->chats().first().isPinned);
    await(f->state->pinChat(kChat, false));
    QVERIFY(!f->state->chats().first().isPinned);
    await(f->state->pinChat(kChat, true));
    QVERIFY(f->state->chats().first().isPinned);

    // Read first, so that the count of 1 afterwards can come from the unread mark and not from the
    // message that was unread at the start.
    await(f->state->markRead(kChat));
    await(f->state->markUnread(kChat));
    QCOMPARE(f->state->chats().first().unreadCount, 1);
    QCOMPARE(f->desktop.badges.last(), 1);

    // The list load after the action fails: the action is done on the server, the error
    // still reaches the caller.
    f->server.overrideRoute("GET", "/api/chats", DevReply::error(500, QStringLiteral("List down")));
    QCOMPARE(failureOf(f->state->pinChat(kChat, false)), QStringLiteral("List down"));
    f->server.clearOverrides();
    // The stored chat still shows the old pin until a load succeeds. This one shows the chat
    // unpinned, so the server had taken the action in spite of the error.
    await(f->state->refreshChats());
    QVERIFY(!f->state->chats().first().isPinned);
}

// Chat 403 is archived and thus listed in the archived view alone, so the unarchive row has to
// switch to that view before it can see the chat leave.
void TestAppStateChats::archivingUnarchivingAndDeletingDropTheChat_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("archivedView");
    QTest::addColumn<qint64>("chatId");
    QTest::newRow("archive") << Action([](AppState &s) { return s.closeChat(kChat); }) << false
                             << kChat;
    QTest::newRow("unarchive") << Action([](AppState &s) { return s.unarchiveChat(403); }) << true
                               << qint64(403);
    QTest::newRow("delete") << Action([](AppState &s) { return s.deleteChat(kChat); }) << false
                            << kChat;
}

void TestAppStateChats::archivingUnarchivingAndDeletingDropTheChat()
{
    QFETCH(Action, action);
    QFETCH(bool, archivedView);
    QFETCH(qint64, chatId);
    if (archivedView) {
        await(f->state->setArchivedChatsVisible(true));
    }
    // A second chat, so that the list does not simply become empty.
    loadChats(archivedView
                  ? R"({"data": [{"id": 403, "unread_count": 2}, {"id": 9, "unread_count": 1}]})"
                  : R"({"data": [{"id": 401, "unread_count": 2}, {"id": 9, "unread_count": 1}]})");
    f->server.overrideRoute("POST", "/api/chats/9/read", DevReply::noContent());
    f->state->selectChat(9);
    QTRY_COMPARE(f->count("POST", "/chats/9/read"), 1);
    // Opening chat 9 has cleared its own unread message and written a badge for it. That one goes,
    // so the next badge is the action's.
    f->desktop.badges.clear();

    // Another chat is open: it stays open.
    await(action(*f->state));
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{9});
    // Dropping a chat closes the open one just when they are the same.
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(9));
    // The dropped chat's unread messages leave the badge with it.
    QCOMPARE(f->desktop.badges, QList<qint64>{0});

    // The open chat itself: it is closed.
    loadChats(archivedView ? R"({"data": [{"id": 403}, {"id": 9}]})"
                           : R"({"data": [{"id": 401}, {"id": 9}]})");
    // The scripted list has brought the dropped chat back, so it can be opened and dropped a
    // second time, now as the open chat.
    f->state->selectChat(chatId);
    await(action(*f->state));
    QCOMPARE(f->state->activeChatId(), std::nullopt);
}

void TestAppStateChats::clearChat()
{
    f->state->selectChat(kChat);
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    // The chat is read and then marked unread again, so that clearing finds both messages and a
    // count to reset.
    await(f->state->markUnread(kChat));
    f->desktop.badges.clear();
    await(f->state->clearChat(kChat));
    const ChatRoom chat = f->state->chats().first();
    QVERIFY(chat.messages.isEmpty());
    QCOMPARE(chat.unreadCount, 0);
    // The chat keeps a time although it has no messages left. Chats without a time are sorted to
    // the end of the list, so losing it would move the cleared chat there.
    QVERIFY(chat.lastMessageAt.has_value());
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    // The server keeps them cleared for this user.
    await(f->state->refreshChats());
    QVERIFY(f->state->chats().first().messages.isEmpty());

    // A chat that is not listed: the request and nothing else.
    loadChats(R"({"data": [{"id": 9}]})");
    // The revision is taken after the list without chat 401 has been loaded; the request below
    // still succeeds on the server, which knows the chat.
    const quint64 before = f->state->chatsRevision();
    await(f->state->clearChat(kChat));
    QCOMPARE(f->count("POST", "/chats/401/clear"), 1);
    QCOMPARE(f->state->chatsRevision(), before);
    QVERIFY(f->desktop.badges.isEmpty());
}

void TestAppStateChats::drafts()
{
    // The quotes of the text are escaped in the stored JSON; once the server holds the draft,
    // the local copy says so.
    const QString kSavedDraft = QStringLiteral(
        "{\"body\":\"Half a \\\"thought\\\"\",\"reply_to_message_id\":9002,\"pending\":false}");
    await(f->state->saveChatDraft(kChat, QStringLiteral("Half a \"thought\""), 9002));
    // The stored text is compared as it is, so the order of the keys and the "pending" flag are
    // part of what is checked.
    QCOMPARE(f->local.values.value(kDraftKey), kSavedDraft);
    // The server keeps it for the user and shows it with the chat.
    await(f->state->refreshChats());
    QCOMPARE(f->state->chats().first().draft->body,
             std::optional<QString>(QStringLiteral("Half a \"thought\"")));

    // A refused save keeps the newer text on this device, not to be sent again.
    f->server.overrideRoute("PUT", "/api/chats/401/draft",
                            DevReply::error(422, QStringLiteral("Too long")), 1);
    QCOMPARE(failureOf(f->state->saveChatDraft(kChat, QStringLiteral("Newer"))),
             QStringLiteral("Too long"));
    // "pending" tells whether the change still has to be sent. A 422 is a final answer about this
    // text, so it is false here, while the deletion below fails with a 500 and stays pending.
    QCOMPARE(f->local.values.value(kDraftKey),
             QStringLiteral(R"({"body":"Newer","pending":false})"));

    // A deletion the server could not do yet is kept as one still to send; a successful one
    // removes the local copy.
    f->server.overrideRoute("DELETE", "/api/chats/401/draft",
                            DevReply::error(500, QStringLiteral("Later")), 1);
    QCOMPARE(failureOf(f->state->deleteChatDraft(kChat)), QStringLiteral("Later"));
    QCOMPARE(f->local.values.value(kDraftKey),
             QStringLiteral(R"({"deleted":true,"pending":true})"));
    // The pending deletion decides what the composer shows: an empty text, although the server
    // still holds the draft saved first.
    QCOMPARE(f->state->chatComposerText(kChat), std::optional<QString>(QString()));
    await(f->state->deleteChatDraft(kChat));
    QVERIFY(!f->local.values.contains(kDraftKey));
    await(f->state->refreshChats());
    QVERIFY(!f->state->chats().first().draft.has_value());
}

void TestAppStateChats::deliverMessage(const json::value &message, const QString &event)
{
    // The event is handled within this call, which lets the tests check the stored chats on the
    // next line. What follows from it, such as marks and list loads, comes later and has to be
    // waited for.
    f->realtime.deliver(event, json::object{{"message", message}});
}

void TestAppStateChats::syncChat(qint64 chatId)
{
    const QString page = QStringLiteral("/chats/%1").arg(chatId);
    // Earlier syncs may still be in the log, so the wait is for one request more than there were
    // and not for a fixed number.
    const int asked = f->count("GET", page);
    // The event names its chat but carries no message, so there is nothing to merge and the newer
    // messages have to be fetched.
    f->realtime.deliver(QStringLiteral("message.sent"), json::object{{"conversation_id", chatId}});
    QTRY_COMPARE(f->count("GET", page), asked + 1);
    // The wait above ends when the request has been logged; settling gives its reply time to be
    // merged.
    settle(*f);
}

void TestAppStateChats::sendMessageMergesTheOwnMessage()
{
    // A debounce long enough for a send's reply to come back within half of it.
    f = std::make_unique<Fixture>();
    // Has to be set before makeState(), so that the state works with the longer debounce from the
    // start.
    f->timings.chatRefreshDebounce = std::chrono::milliseconds(300);
    f->makeState();
    f->startSignedIn(kArben);
    const qint64 unread = f->state->chats().first().unreadCount;
    await(f->state->sendMessage(kChat, QStringLiteral("Loading at 08:00 works.")));
    const ChatRoom chat = f->state->chats().first();
    // A reference into the copy above, so it stays valid while the later sends change the stored
    // chat.
    const ChatMessage &sent = chat.messages.last();
    QCOMPARE(sent.body, std::optional<QString>(QStringLiteral("Loading at 08:00 works.")));
    QCOMPARE(sent.sender->id, kArben);
    QVERIFY(std::is_sorted(chat.messages.cbegin(), chat.messages.cend(),
                           [](const auto &a, const auto &b) { return a.id < b.id; }));
    QCOMPARE(chat.lastMessageAt, sent.createdAt);
    // One's own message never adds to the unread count, and it makes no sound and shows no toast.
    QCOMPARE(chat.unreadCount, unread);
    QVERIFY(f->sounds.played.isEmpty());
    QVERIFY(f->desktop.toasts.isEmpty());

    // The reply and then the list: the list comes a debounce after the last send. The
    // second send, halfway through, restarts it.
    QCOMPARE(f->count("GET", "/chats"), 0);
    const std::chrono::milliseconds debounce = f->timings.chatRefreshDebounce;
    std::optional<QCoro::Task<void>> second;
    // Started as the second send starts: the debounce restarts when its reply arrives, so
    // the list comes at least a debounce later (without the restart, half a debounce).
    QElapsedTimer sinceSecond;
    // Runs 150 ms into the 300 ms debounce. A precise timer is used because Qt's default timers
    // may be off by a few percent.
    QTimer::singleShot(debounce / 2, Qt::PreciseTimer, [&] {
        sinceSecond.start();
        second = f->state->sendMessage(kChat, QStringLiteral("And the address?"));
    });
    // The task is kept outside the lambda so that it can be waited for here. The check for a value
    // comes first because the timer may not have fired yet.
    QTRY_VERIFY(second && second->isReady());
    await(std::move(*second));
    // The second reply is in, and the list has not been asked for by either send so far.
    QCOMPARE(f->count("GET", "/chats"), 0);
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
    // The limit is 270 of the 300 ms, a tenth less to allow for timer inaccuracy. Without the
    // restart the load would come about 150 ms after the second send and fail this.
    QVERIFY2(sinceSecond.elapsed() >= debounce.count() * 9 / 10,
             qPrintable(QString::number(sinceSecond.elapsed())));
    settle(*f);
    // Two sends within the debounce share a single list load.
    QCOMPARE(f->count("GET", "/chats"), 1);
    QCOMPARE(f->count("POST", "/chats/401/delivered"), 0);
    // The four messages of the demo data and the two sent here; the list load has not doubled
    // either of them.
    QCOMPARE(f->state->chats().first().messages.size(), 6);

    // The same message again, as the realtime event brings it: nothing changes.
    QSignalSpy changed(f->state.get(), &AppState::changed);
    const quint64 revision = f->state->chatsRevision();
    json::object shown = f->server.collection("messages").back().as_object();
    shown.erase("sender_id");
    shown["sender"] = json::object{{"id", kArben}};
    f->realtime.deliver(QStringLiteral("message.sent"), json::object{{"message", shown}});
    QCOMPARE(f->state->chatsRevision(), revision);
    QCOMPARE(notificationsOf(changed), 0);
    // Merged, so nothing is loaded in its place.
    settle(*f);
    // Still the one load from the sends: an event that could not be merged would have caused
    // another.
    QCOMPARE(f->count("GET", "/chats"), 1);
}

// The caption is trimmed, so "  The order  " goes out as "The order", and a blank one is left out
// like a caption that was never given. sendMessage() differs: it sends its text with the blanks.
void TestAppStateChats::sendAttachment_data()
{
    QTest::addColumn<std::optional<QString>>("caption");
    QTest::addColumn<std::optional<qint64>>("replyTo");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("body");
    QTest::newRow("blank caption")
        << std::optional<QString>(QStringLiteral("   ")) << std::optional<qint64>()
        << QStringList{"message_type"} << QString();
    QTest::newRow("no caption") << std::optional<QString>() << std::optional<qint64>()
                                << QStringList{"message_type"} << QString();
    QTest::newRow("caption and reply")
        << std::optional<QString>(QStringLiteral("  The order  ")) << std::optional<qint64>(9002)
        << QStringList{"message_type", "body", "reply_to_message_id"}
        << QStringLiteral("The order");
}

void TestAppStateChats::sendAttachment()
{
    QFETCH(std::optional<QString>, caption);
    QFETCH(std::optional<qint64>, replyTo);
    QFETCH(QStringList, fields);
    QFETCH(QString, body);
    // The 24 bytes are the 23 characters of the literal and its closing zero. Zero, control and
    // non-ASCII bytes are all in there, so treating the file as text anywhere would change it.
    const QByteArray bytes("%PDF-1.4 order form\n\x01\x02\xff", 24);
    await(f->state->sendAttachment(
        kChat, ApiUpload{QStringLiteral("attachment"), QStringLiteral("order.pdf"), bytes}, caption,
        QStringLiteral("document"), replyTo));

    const DevRequest sent = f->server.requestsTo("POST", "/api/chats/401/messages").last();
    // The file part has to come last, after the text fields; the checks on the last part below
    // depend on it.
    QCOMPARE(partNames(sent), fields + QStringList{"attachment"});
    QCOMPARE(sent.field("message_type"), std::optional<QString>(QStringLiteral("document")));
    // This cannot tell an absent body from an empty one. The list of part names above is what
    // shows that no body was sent.
    QCOMPARE(sent.field("body").value_or(QString()), body);
    if (replyTo) {
        QCOMPARE(sent.field("reply_to_message_id"), std::optional<QString>(QStringLiteral("9002")));
    }
    QCOMPARE(sent.parts.last().filename, std::optional<QByteArray>("order.pdf"));
    QCOMPARE(sent.parts.last().data, bytes);

    const ChatMessage merged = f->state->chats().first().messages.last();
    QCOMPARE(merged.messageType, QStringLiteral("document"));
    QCOMPARE(merged.attachmentName, std::optional<QString>(QStringLiteral("order.pdf")));
    QCOMPARE(merged.attachmentSize, std::optional<qint64>(bytes.size()));
    // The stored message carries the quoted one exactly when the request named it.
    QCOMPARE(merged.replyTo != nullptr, replyTo.has_value());
    // The stand-in serves the file back to the chat's participants.
    QCOMPARE(await(f->api->getBytes(*merged.attachmentUrl)), bytes);
    // Sending an attachment is followed by the debounced list load too, hence the wait.
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
}

void TestAppStateChats::editReactAndDeleteReplaceInPlace()
{
    // Taken before the changes, so that each step can be compared with the order and the time the
    // chat started with.
    const QList<qint64> order = messageIds(f->state->chats().first());
    const std::optional<QString> time = f->state->chats().first().lastMessageAt;
    f->desktop.badges.clear();

    await(f->state->editMessage(9003, QStringLiteral("Confirmed for 09:00.")));
    ChatRoom chat = f->state->chats().first();
    QCOMPARE(messageIds(chat), order);
    // The messages are 9001 to 9004 in order of id, so 9003 is at index 2 and 9002 at index 1.
    QCOMPARE(chat.messages.at(2).body,
             std::optional<QString>(QStringLiteral("Confirmed for 09:00.")));
    QVERIFY(chat.messages.at(2).wasEdited());

    await(f->state->reactToMessage(9002, QStringLiteral("👍")));
    chat = f->state->chats().first();
    QCOMPARE(chat.messages.at(1).reactions.size(), 1);
    QCOMPARE(chat.messages.at(1).reactions.first().reaction, QStringLiteral("👍"));

    await(f->state->deleteMessageForEveryone(9003));
    chat = f->state->chats().first();
    // The deleted message keeps its place and loses its body, so the list of ids does not change.
    QCOMPARE(messageIds(chat), order);
    QVERIFY(chat.messages.at(2).isDeletedForEveryone);
    QCOMPARE(chat.messages.at(2).body, std::nullopt);
    // None of the three replacements counts as a new message: the unread count, the chat's time
    // and the badge stay as they were.
    QCOMPARE(chat.unreadCount, 1);
    QCOMPARE(chat.lastMessageAt, time);
    QVERIFY(f->desktop.badges.isEmpty());

    await(f->state->deleteMessage(9002));
    // The plain deletion takes the message out of the stored chat, and the load after it shows
    // that the server leaves it out for this user too.
    QCOMPARE(messageIds(f->state->chats().first()), QList<qint64>({9001, 9003, 9004}));
    QVERIFY(f->desktop.badges.isEmpty());
    await(f->state->refreshChats());
    QCOMPARE(messageIds(f->state->chats().first()), QList<qint64>({9001, 9003, 9004}));
}

// Combines five actions with five unreadable replies to 25 rows, and adds one for a refused send.
// The replies break at different points: a field of the wrong type, "data" that is no object, text
// that is not JSON, and JSON that is no object.
void TestAppStateChats::unreadableMessageRepliesFail_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");

    struct Member
    {
        const char *name;
        Action action;
        const char *method;
        const char *path;
        bool sent; // a new message the server accepted: it counts as sent
    };
    const QList<Member> members{
        {"send", [](AppState &s) { return s.sendMessage(kChat, "Hi"); }, "POST",
         "/chats/401/messages", true},
        {"attachment",
         [](AppState &s) {
             return s.sendAttachment(kChat, ApiUpload{"attachment", "a.pdf", "PDF"}, std::nullopt,
                                     "document");
         },
         "POST", "/chats/401/messages", true},
        {"edit", [](AppState &s) { return s.editMessage(9003, "Changed"); }, "PUT",
         "/messages/9003", false},
        {"react", [](AppState &s) { return s.reactToMessage(9002, "👍"); }, "POST",
         "/messages/9002/reactions", false},
        {"delete for everyone", [](AppState &s) { return s.deleteMessageForEveryone(9003); },
         "DELETE", "/messages/9003/everyone", false},
    };
    const QList<std::pair<const char *, const char *>> replies{
        {"text id", R"({"data": {"id": "9003", "chat_room_id": 401}})"},
        {"sender not an object", R"({"id": 9003, "chat_room_id": 401, "sender": 2})"},
        {"data not an object", R"({"data": [9003]})"},
        {"not JSON", "<html>saved</html>"},
        {"not an object", "[9003]"},
    };
    for (const Member &m : members) {
        for (const auto &[label, reply] : replies) {
            // Every reply comes with status 201, so the request itself succeeds and the body alone
            // is at fault. Method, path and reply are C strings; streaming them into a row turns
            // them into the QString the columns ask for.
            QTest::addRow("%s, %s", m.name, label)
                << m.action << m.method << m.path << reply << 201 << m.sent;
        }
    }
    // Refused: not sent, whatever the body.
    QTest::addRow("send, refused, not JSON")
        << members.at(0).action << members.at(0).method << members.at(0).path
        << QStringLiteral("<html>Bad gateway</html>") << 502 << false;
}

void TestAppStateChats::unreadableMessageRepliesFail()
{
    QFETCH(Action, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(bool, sent);
    const quint64 revision = f->state->chatsRevision();
    DevReply scripted;
    scripted.status = status;
    scripted.body = reply.toUtf8();
    f->server.overrideRoute(method, QStringLiteral("/api") + path, scripted);

    const QString failure = failureOf(action(*f->state));
    // Nothing is merged from an unreadable reply, whether or not the action counts as done.
    QCOMPARE(f->state->chatsRevision(), revision);
    if (!sent) {
        QVERIFY(!failure.isEmpty());
        settle(*f);
        // Checked after settling, so a read started in the background would be seen as well.
        QCOMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats/401")), 0);
        return;
    }
    // The server holds the message: done, and the chat is read again to show it.
    QCOMPARE(failure, QString());
    // The chat's page is fetched to pick up the message whose reply could not be read. An error
    // here would tell the caller that nothing was sent, and sending again would double the
    // message.
    QTRY_COMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats/401")), 1);
    QTRY_COMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats")), 1);
}

void TestAppStateChats::incomingMergeRejects_data()
{
    QTest::addColumn<QString>("raw");
    QTest::newRow("not an object") << R"([1, 2])";
    QTest::newRow("no id") << R"({"chat_room_id": 401, "sender": {"id": 2}})";
    QTest::newRow("no chat") << R"({"id": 9500, "sender": {"id": 2}})";
    QTest::newRow("chat not listed") << R"({"id": 9500, "chat_room_id": 12, "sender": {"id": 2}})";
    QTest::newRow("unreadable") << R"({"id": "9500", "chat_room_id": 401})";
}

void TestAppStateChats::incomingMergeRejects()
{
    QFETCH(QString, raw);
    const quint64 revision = f->state->chatsRevision();
    QSignalSpy changed(f->state.get(), &AppState::changed);
    // An expected log message that does not come fails the test, so it is announced for the one
    // row that logs it.
    if (QTest::currentDataTag() == QLatin1String("unreadable")) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Unable to parse a message: .+"));
    }
    const json::value value = TestSupport::value(raw.toStdString());
    f->realtime.deliver(QStringLiteral("message.sent"), json::object{{"message", value}});
    // The same value goes through both kinds of event, so each row covers a new message and a
    // changed one.
    f->realtime.deliver(QStringLiteral("message.updated"), json::object{{"message", value}});
    QCOMPARE(f->state->chatsRevision(), revision);
    QCOMPARE(notificationsOf(changed), 0);
    QVERIFY(f->sounds.played.isEmpty());
    // Neither merged: the chat list is loaded once instead.
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
    settle(*f);
    QCOMPARE(f->count("GET", "/chats"), 1);
}

void TestAppStateChats::incomingFromSomebodyElse()
{
    QSignalSpy changed(f->state.get(), &AppState::changed);
    deliverMessage(messageJson(9500, kChat, kMiriam, QStringLiteral("2026-12-15T08:00:00Z")));
    const ChatRoom chat = f->state->chats().first();
    QCOMPARE(messageIds(chat).last(), 9500);
    // The demo chat starts with one unread message, and this one makes two. The badge shows the
    // same sum.
    QCOMPARE(chat.unreadCount, 2);
    QCOMPARE(chat.lastMessageAt, std::optional<QString>(QStringLiteral("2026-12-15T08:00:00Z")));
    QCOMPARE(f->desktop.badges, QList<qint64>{2});
    QCOMPARE(f->sounds.played.size(), 1);
    QCOMPARE(f->desktop.toasts.size(), 1);
    // The toast is titled with the sender's company and not with the person's name.
    QCOMPARE(f->desktop.toasts.first().title, QStringLiteral("Donau Freight GmbH"));
    QCOMPARE(notificationsOf(changed), 1);
    QTRY_COMPARE(f->count("POST", "/chats/401/delivered"), 1);
    QCOMPARE(bodyText(f->server.requestsTo("POST", "/api/chats/401/delivered").first()),
             QStringLiteral(R"({"last_message_id":9500})"));
    settle(*f);
    // The chat is not open, so the message is reported as delivered but not as read.
    QCOMPARE(f->count("POST", "/chats/401/read"), 0);

    // Merged again: no second alert, no second count.
    deliverMessage(messageJson(9500, kChat, kMiriam));
    // The id is already held, so the second delivery replaces the message and counts nothing. It
    // also carries no time this time.
    QCOMPARE(f->state->chats().first().unreadCount, 2);
    QCOMPARE(f->sounds.played.size(), 1);
}

void TestAppStateChats::incomingIntoTheOpenChat()
{
    f->state->selectChat(kChat);
    // The tests that expect a new message to be read at once do both steps: they select the chat
    // and report it as being on screen.
    f->state->setChatOnScreen(this, kChat);
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    f->clearLogs();
    f->desktop.badges.clear();
    deliverMessage(messageJson(9500, kChat, kMiriam));
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    // Never counted, not even until the read mark clears it.
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    // The open chat still alerts.
    QCOMPARE(f->desktop.toasts.size(), 1);
    // The open chat sends both marks: the message is delivered and also read.
    QTRY_COMPARE(f->count("POST", "/chats/401/delivered"), 1);
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);

    // Own messages: no count, no alert, no marks.
    f->clearLogs();
    deliverMessage(messageJson(9501, kChat, kArben));
    // The chat is closed between the two deliveries, so one's own messages are checked with the
    // chat open and with it closed.
    f->state->clearActiveChat();
    deliverMessage(messageJson(9502, kChat, kArben));
    // Skips the first five ids, the four of the demo data and 9500.
    QCOMPARE(messageIds(f->state->chats().first()).mid(5), QList<qint64>({9501, 9502}));
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    QCOMPARE(f->desktop.toasts.size(), 1);
    settle(*f);
    // Only what settle asked itself.
    QCOMPARE(f->server.requests().size(), 1);
}

void TestAppStateChats::openChatReadsAMessageItsListBroughtFirst()
{
    f->state->selectChat(kChat);
    f->state->setChatOnScreen(this, kChat);
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    // The first read mark has to be finished before the new message is stored, or it could cover
    // that message as well.
    settle(*f);
    // Miriam's message is stored, and a chat list answered after that comes before its event.
    serverMessage(f->server, 9500, kChat, kMiriam, "2026-12-15T08:00:00Z");
    f->server.findById("chat_rooms", kChat)->at("unread_counts").as_object()["1"] = 1;
    f->clearLogs();
    await(f->state->refreshChats());
    QCOMPARE(messageIds(f->state->chats().first()).last(), 9500);
    // The conversation on screen shows it: never counted, read at once.
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    // Here the list load alone leads to the read mark, as no event has been delivered yet.
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    settle(*f);
    f->clearLogs();

    // Its event, when it comes, marks nothing more.
    deliverMessage(messageJson(9500, kChat, kMiriam, QStringLiteral("2026-12-15T08:00:00Z")));
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    settle(*f);
    QCOMPARE(f->count("POST", "/chats/401/read"), 0);

    // Once read, the same event again marks nothing more.
    settle(*f);
    f->clearLogs();
    deliverMessage(messageJson(9500, kChat, kMiriam, QStringLiteral("2026-12-15T08:00:00Z")));
    settle(*f);
    QCOMPARE(f->count("POST", "/chats/401/read"), 0);
}

void TestAppStateChats::mergeOrdersMessagesAndChats()
{
    // The server's order: neither messages by id nor chats by time.
    loadChats(R"({"data": [
        {"id": 1, "last_message_at": "2026-12-10T10:00:00Z", "messages": [
            {"id": 30, "chat_room_id": 1, "sender": {"id": 1}},
            {"id": 10, "chat_room_id": 1, "sender": {"id": 1}}]},
        {"id": 2, "last_message_at": "2026-12-12T10:00:00Z"},
        {"id": 3},
        {"id": 4, "last_message_at": "2026-12-11T10:00:00Z"}]})");

    deliverMessage(messageJson(20, 1, kArben));
    // The stored order was 30, 10. The merge sorts the messages and puts 20 between them instead
    // of just adding it at the end.
    QCOMPARE(messageIds(*chatOf(*f->state, 1)), QList<qint64>({10, 20, 30}));
    // A merge without a time keeps the chat's time, and the list is put in order.
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>({2, 4, 1, 3}));

    deliverMessage(messageJson(5, 3, kArben, QStringLiteral("2026-12-11T12:00:00Z")));
    // Chat 3 had no time and was last. Its message dates it to noon on the 11th, after chat 2 on
    // the 12th and before chat 4 at ten on the 11th.
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>({2, 3, 4, 1}));
    // Goes between 20 and 30, and since it brings no time the order of the chats is not affected.
    deliverMessage(messageJson(25, 1, kArben));
    QCOMPARE(messageIds(*chatOf(*f->state, 1)), QList<qint64>({10, 20, 25, 30}));
    deliverMessage(messageJson(40, 1, kArben, QStringLiteral("2026-12-13T00:00:00Z")));
    // The 13th is newer than any other chat's time, so chat 1 moves from the last place to the
    // first.
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>({1, 2, 3, 4}));
    QCOMPARE(messageIds(*chatOf(*f->state, 1)), QList<qint64>({10, 20, 25, 30, 40}));
}

void TestAppStateChats::mergeKeepsEveryOrderUnderManyMerges()
{
    // Random chats and messages: after every merge the chats are ordered by time (newest
    // first, undated last), no chat is lost or doubled, and each chat's messages are ordered
    // by id without duplicates.
    std::mt19937 random(20261215);
    // Day and hour are padded to two digits, for example 2026-12-03T07:00:00Z, so comparing the
    // texts gives the order in time. The generator is captured by reference and its seed is fixed,
    // so each run goes through the same rounds.
    auto time = [&random](int day) {
        return QStringLiteral("2026-12-%1T%2:00:00Z")
            .arg(day, 2, 10, QLatin1Char('0'))
            .arg(int(random() % 24), 2, 10, QLatin1Char('0'));
    };
    json::array chats;
    for (int id = 1; id <= 30; ++id) {
        json::object chat;
        chat["id"] = id;
        // Leaves chats 7, 14, 21 and 28 without a time, so that the undated end of the list is
        // tested too.
        if (id % 7 != 0) {
            chat["last_message_at"] = Json::fromQString(time(1 + int(random() % 20)));
        }
        chats.push_back(chat);
    }
    f->server.overrideRoute("GET", "/api/chats", DevReply::json(json::object{{"data", chats}}));
    await(f->state->refreshChats());
    f->server.clearOverrides();

    for (int round = 0; round < 400; ++round) {
        const qint64 chatId = 1 + qint64(random() % 30);
        // Ids go up to 200 and start again at random for each chat, so a message may arrive that
        // the chat already holds, or one older than those it has.
        const qint64 messageId = 1 + qint64(random() % 200);
        // About one round in five brings no time. The others reach day 28, past the 20 days used
        // above, so chats also move to the front.
        const QString at = random() % 5 == 0 ? QString() : time(1 + int(random() % 28));
        deliverMessage(messageJson(messageId, chatId, kArben, at));
        const ChatRooms &list = f->state->chats();
        // An undated chat counts as an empty text, which sorts below every date. The comparison
        // therefore also requires undated chats to be last.
        for (qsizetype i = 1; i < list.size(); ++i) {
            QVERIFY2(list.at(i - 1).lastMessageAt.value_or(QString()) >=
                         list.at(i).lastMessageAt.value_or(QString()),
                     qPrintable(QStringLiteral("round %1, position %2").arg(round).arg(i)));
        }
        QList<qint64> ids = chatIds(list);
        // Sorted so that equal ids would be neighbours. Thirty ids and no equal neighbours mean
        // that no chat was lost or doubled.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids.size(), 30);
        QCOMPARE(std::adjacent_find(ids.cbegin(), ids.cend()), ids.cend());
        const QList<qint64> messages = messageIds(*chatOf(*f->state, chatId));
        // The comparison is strict, so it rules out duplicates as well as a wrong order.
        for (qsizetype i = 1; i < messages.size(); ++i) {
            QVERIFY(messages.at(i - 1) < messages.at(i));
        }
        QVERIFY(messages.contains(messageId));
    }
}

void TestAppStateChats::updatedMergeAndRemove()
{
    // Message 11 is in both chats on purpose, for the deletion further down. The list is also not
    // in order of time, which shows whether a change sorts it.
    loadChats(R"({"data": [
        {"id": 1, "last_message_at": "2026-12-10T10:00:00Z", "unread_count": 2, "messages": [
            {"id": 10, "chat_room_id": 1, "sender": {"id": 2}, "body": "old"},
            {"id": 11, "chat_room_id": 1, "sender": {"id": 2}, "body": "other"}]},
        {"id": 2, "last_message_at": "2026-12-12T10:00:00Z", "messages": [
            {"id": 11, "chat_room_id": 2, "sender": {"id": 2}}]}]})");
    // The stand-in holds none of these messages; deleting them is scripted.
    for (const char *path : {"/api/messages/11", "/api/messages/4711"}) {
        f->server.overrideRoute("DELETE", path, jsonReply(QStringLiteral("{}")));
    }

    QSignalSpy changed(f->state.get(), &AppState::changed);
    deliverMessage(messageJson(10, 1, kMiriam, QStringLiteral("2026-12-20T00:00:00Z"), "new"),
                   QStringLiteral("message.updated"));
    const ChatRoom chat = *chatOf(*f->state, 1);
    QCOMPARE(chat.messages.first().body, std::optional<QString>(QStringLiteral("new")));
    QCOMPARE(messageIds(chat), QList<qint64>({10, 11}));
    QCOMPARE(chat.unreadCount, 2);
    // The changed message carries the 20th, yet the chat keeps the 10th: replacing a message does
    // not renew the chat.
    QCOMPARE(chat.lastMessageAt, std::optional<QString>(QStringLiteral("2026-12-10T10:00:00Z")));
    // Chat 2 is newer and would come first after a sort, so this order shows that an update leaves
    // the list as it is.
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>({1, 2}));
    QVERIFY(f->desktop.badges.isEmpty());
    QCOMPARE(notificationsOf(changed), 1);
    QVERIFY(f->sounds.played.isEmpty());

    // The first chat that holds the id loses it, the other keeps its own.
    await(f->state->deleteMessage(11));
    QCOMPARE(messageIds(*chatOf(*f->state, 1)), QList<qint64>{10});
    QCOMPARE(messageIds(*chatOf(*f->state, 2)), QList<qint64>{11});
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>({1, 2}));
    QVERIFY(f->desktop.badges.isEmpty());
    const quint64 revision = f->state->chatsRevision();
    await(f->state->deleteMessage(4711));
    // No chat holds 4711. The server takes the deletion, and nothing stored changes.
    QCOMPARE(f->state->chatsRevision(), revision);

    // Not held by its chat: nothing to replace, so the list is loaded instead.
    const QList<qint64> held = messageIds(*chatOf(*f->state, 1));
    // An update for a message the chat does not hold is not added as a new one.
    deliverMessage(messageJson(12, 1, kMiriam), QStringLiteral("message.updated"));
    QCOMPARE(messageIds(*chatOf(*f->state, 1)), held);
    QCOMPARE(f->state->chatsRevision(), revision);
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
}

void TestAppStateChats::heldListsKeepTheirContent()
{
    // What a screen kept of the list, or of the open chat, stays as it was through every
    // kind of change.
    f->state->selectChat(kChat);
    // Gives the chat an unread count, which the "read" step needs in order to change anything.
    await(f->state->markUnread(kChat));
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    // Stored without an event, so the "sync" step has a message to find.
    serverMessage(f->server, 9600, kChat, kMiriam, "2026-12-15T09:00:00Z");
    f->state->clearActiveChat();
    struct Step
    {
        const char *name;
        std::function<void()> change;
    };
    // The order matters because every step has to change something: 9001 must still be held when
    // it is removed, messages must be left to clear, and archiving comes last because it empties
    // the list.
    const QList<Step> steps{
        {"incoming", [this] { deliverMessage(messageJson(9500, kChat, kMiriam)); }},
        {"updated",
         [this] {
             deliverMessage(messageJson(9002, kChat, kMiriam, {}, "x"),
                            QStringLiteral("message.updated"));
         }},
        {"removed", [this] { await(f->state->deleteMessage(9001)); }},
        {"sync", [this] { syncChat(kChat); }},
        {"read", [this] { await(f->state->markRead(kChat)); }},
        {"cleared", [this] { await(f->state->clearChat(kChat)); }},
        {"archived", [this] { await(f->state->closeChat(kChat)); }},
    };
    for (const Step &step : steps) {
        // Both the whole list and a single chat are held, since a change could leave one copy
        // alone and still alter the other.
        const ChatRooms held = f->state->chats();
        const ChatRoom heldChat = f->state->chats().first();
        const QList<qint64> ids = messageIds(heldChat);
        const QList<qint64> heldIds = messageIds(held.first());
        const qint64 unread = held.first().unreadCount;
        // At first this is message 9002, whose body the "updated" step changes. After clearing
        // there are no messages, hence the check on the size.
        const QString body = held.first().messages.size() > 1
                                 ? held.first().messages.at(1).body.value_or(QString())
                                 : QString();
        const quint64 revision = f->state->chatsRevision();
        step.change();
        // A step that changed nothing would prove nothing about the copies, so the revision has to
        // rise. The step's name is shown when it does not.
        QVERIFY2(f->state->chatsRevision() > revision, step.name);
        QCOMPARE(messageIds(heldChat), ids);
        QCOMPARE(messageIds(held.first()), heldIds);
        QCOMPARE(held.first().unreadCount, unread);
        QCOMPARE(held.size(), 1);
        if (held.first().messages.size() > 1) {
            QCOMPARE(held.first().messages.at(1).body.value_or(QString()), body);
        }
    }
    QVERIFY(f->state->chats().isEmpty());
}

void TestAppStateChats::syncFetchesNewerMessages()
{
    serverMessage(f->server, 9100, kChat, kMiriam, "2026-12-15T09:00:00Z");
    serverMessage(f->server, 9101, kChat, kMiriam, "2026-12-15T09:01:00Z");
    serverMessage(f->server, 9102, kChat, kArben, "2026-12-15T09:02:00Z");
    f->desktop.badges.clear();

    syncChat(kChat);
    const DevRequest sent = f->server.requestsTo("GET", "/api/chats/401").first();
    // The page starts after the newest message held, 9004, and is limited to 100 messages.
    QCOMPARE(sent.rawQuery, QStringLiteral("last_message_id=9004&limit=100"));
    const ChatRoom chat = f->state->chats().first();
    QCOMPARE(messageIds(chat), QList<qint64>({9001, 9002, 9003, 9004, 9100, 9101, 9102}));
    // One unread message from the start and two new ones from Miriam. Arben's own 9102 is merged
    // but not counted.
    QCOMPARE(chat.unreadCount, 3);
    // The time is that of 9102: one's own message dates the chat even though it does not count as
    // unread.
    QCOMPARE(chat.lastMessageAt, std::optional<QString>(QStringLiteral("2026-12-15T09:02:00Z")));
    QCOMPARE(f->desktop.badges, QList<qint64>{3});
    // Delivered up to the newest message of somebody else; the chat is not open.
    QTRY_COMPARE(f->count("POST", "/chats/401/delivered"), 1);
    QCOMPARE(bodyText(f->server.requestsTo("POST", "/api/chats/401/delivered").first()),
             QStringLiteral(R"({"last_message_id":9101})"));
    QCOMPARE(f->count("POST", "/chats/401/read"), 0);
    // Messages fetched by a sync arrive without a sound, unlike one that an event brings.
    QVERIFY(f->sounds.played.isEmpty());

    // The open chat: no count, and marked read.
    f->state->selectChat(kChat);
    f->state->setChatOnScreen(this, kChat);
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);
    serverMessage(f->server, 9103, kChat, kMiriam, "2026-12-15T09:03:00Z");
    f->clearLogs();
    f->desktop.badges.clear();
    syncChat(kChat);
    QCOMPARE(f->state->chats().first().unreadCount, 0);
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    QTRY_COMPARE(f->count("POST", "/chats/401/read"), 1);

    // Nothing newer: no change at all.
    const quint64 revision = f->state->chatsRevision();
    QSignalSpy changed(f->state.get(), &AppState::changed);
    syncChat(kChat);
    // An empty page leaves even the revision alone, so no screen is told to redraw.
    QCOMPARE(f->state->chatsRevision(), revision);
    QCOMPARE(notificationsOf(changed), 0);
}

void TestAppStateChats::syncCountsOnlyMessagesNotHeldBefore()
{
    // The page holds a message the chat has already (changed meanwhile) and a new one.
    f->server.overrideRoute("GET", "/api/chats/401",
                            DevReply::json(TestSupport::value(R"({"data": {"id": 401, "messages": [
            {"id": 9200, "chat_room_id": 401, "sender": {"id": 2}, "created_at": "2026-12-15T09:00:00Z"},
            {"id": 9004, "chat_room_id": 401, "sender": {"id": 2}, "body": "edited"},
            {"id": 9200, "chat_room_id": 401, "sender": {"id": 2}, "created_at": "2026-12-15T09:00:00Z"}]}})")));
    // The page lists 9200 twice and before 9004, so its order and its duplicates both have to be
    // dealt with by the merge.
    syncChat(kChat);
    const ChatRoom chat = f->state->chats().first();
    QCOMPARE(messageIds(chat), QList<qint64>({9001, 9002, 9003, 9004, 9200}));
    QCOMPARE(chat.messages.at(3).body, std::optional<QString>(QStringLiteral("edited")));
    // One unread at the start and one for 9200. The second copy of 9200 and the changed 9004 add
    // nothing.
    QCOMPARE(chat.unreadCount, 2);
}

void TestAppStateChats::syncEdgeCases()
{
    // A chat without messages asks only for a page.
    loadChats(R"({"data": [{"id": 401, "unread_count": 0}]})");
    // The stored chat has no messages, so there is no last id to send.
    syncChat(kChat);
    QCOMPARE(f->server.requestsTo("GET", "/api/chats/401").last().rawQuery,
             QStringLiteral("limit=100"));
    QCOMPARE(messageIds(f->state->chats().first()), QList<qint64>({9001, 9002, 9003, 9004}));
    // All four messages are new to the stored chat, but two count as unread: one's own are left
    // out.
    QCOMPARE(f->state->chats().first().unreadCount, 2);

    // A chat that is not listed: the list is loaded instead.
    f->clearLogs();
    f->realtime.deliver(QStringLiteral("message.sent"), json::object{{"conversation_id", 4711}});
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
    settle(*f);
    QCOMPARE(f->count("GET", "/chats/4711"), 0);

    // The chat leaves the list while the page is on its way: the page is dropped.
    serverMessage(f->server, 9300, kChat, kMiriam, "2026-12-15T09:00:00Z");
    DevReply slowPage = DevReply::json(TestSupport::value(R"({"data": {"id": 401, "messages": [
        {"id": 9300, "chat_room_id": 401, "sender": {"id": 2}}]}})"));
    slowPage.delayMs = 250;
    f->server.overrideRoute("GET", "/api/chats/401", slowPage, 1);
    // After a reconnection every listed chat is synced, and the task tells when that ends.
    QCoro::Task<void> sync = f->realtime.reconnect();
    // The list is replaced only once the page has been asked for, so its reply, 250 ms late, finds
    // the chat gone.
    QTRY_COMPARE(f->count("GET", "/chats/401"), 1);
    loadChats(R"({"data": [{"id": 9}]})");
    await(std::move(sync));
    QCOMPARE(chatIds(f->state->chats()), QList<qint64>{9});
    // loadChats() cleared the badges, so a badge here could come just from the dropped page.
    QVERIFY(f->desktop.badges.isEmpty());

    // A failing page: the error, nothing changed.
    await(f->state->refreshChats());
    const quint64 revision = f->state->chatsRevision();
    f->server.overrideRoute("GET", "/api/chats/401",
                            DevReply::error(502, QStringLiteral("Gateway")));
    // The task of the reconnection passes on the error of a sync, which the syncs started by
    // single events cannot do, as nobody awaits them.
    QCOMPARE(failureOf(f->realtime.reconnect()), QStringLiteral("Gateway"));
    QCOMPARE(f->state->chatsRevision(), revision);
}

void TestAppStateChats::contactOpensTheChat()
{
    // Sets a search first, so that the contact can be seen to reset it. Under the old search the
    // new chat might not be listed and could not be shown as the open one.
    await(f->state->refreshChats(QStringLiteral("Munich")));
    await(f->state->contactLoad(loadWithId(102)));
    QCOMPARE(f->state->chatSearch(), QString());
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").last().rawQuery, QString());
    const std::optional<ChatRoom> opened = f->state->activeChat();
    QVERIFY(opened.has_value());
    QCOMPARE(opened->load->id, 102);
    QCOMPARE(opened->participants.size(), 2);
    // Chat 401 and the one just opened.
    QCOMPARE(chatIds(f->state->chats()).size(), 2);

    // Contacting about the same post again opens the same chat.
    const qint64 id = opened->id;
    // Closed first, so that the second contact itself has to open the chat again.
    f->state->clearActiveChat();
    await(f->state->contactLoad(loadWithId(102)));
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(id));
    QCOMPARE(chatIds(f->state->chats()).size(), 2);

    // The existing chat about load 101.
    await(f->state->contactLoad(loadWithId(101)));
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(kChat));

    // A banner's chat starts with the advertisement as its context.
    await(f->state->contactAdvertisement(bannerWithId(503)));
    QCOMPARE(f->state->activeChat()->contextType, QStringLiteral("advertisement"));
    QCOMPARE(f->state->activeChat()->messages.first().messageType, QStringLiteral("ad_context"));
}

void TestAppStateChats::contactLeavesTheArchivedView()
{
    // Chat 403 about load 103 is archived; contacting about the post brings it back.
    await(f->state->setArchivedChatsVisible(true));
    await(f->state->contactLoad(loadWithId(103)));
    // The list loaded after the contact is the normal one, as the chat is no longer archived on
    // the server and the archived view would not show it.
    QVERIFY(!f->state->showArchivedChats());
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(403));
    QCOMPARE(f->state->activeChat()->id, 403);

    // And with a post that has no chat yet.
    await(f->state->setArchivedChatsVisible(true));
    // A new chat is not archived, so here too the view has to change before the chat can be listed
    // and active.
    await(f->state->contactVehicle(vehicleWithId(202)));
    QVERIFY(!f->state->showArchivedChats());
    QVERIFY(f->state->activeChat().has_value());
    QCOMPARE(f->state->activeChat()->vehicle->id, 202);
}

void TestAppStateChats::contactRefusedChangesNothing()
{
    // A search and an open chat are set up as the state to keep. A successful contact resets the
    // search and opens another chat, so neither may happen before the server has agreed.
    await(f->state->refreshChats(QStringLiteral("Munich")));
    f->state->selectChat(kChat);
    f->clearLogs();
    const quint64 revision = f->state->chatsRevision();
    // Load 104 is Alpentrans' own.
    QCOMPARE(failureOf(f->state->contactLoad(loadWithId(104))),
             QStringLiteral("You cannot start a chat about your own post."));
    QCOMPARE(f->state->chatSearch(), QStringLiteral("Munich"));
    QCOMPARE(f->state->activeChatId(), std::optional<qint64>(kChat));
    QCOMPARE(f->state->chatsRevision(), revision);
    QCOMPARE(f->count("GET", "/chats"), 0);
}

void TestAppStateChats::blockUser()
{
    const qsizetype blocked = f->state->blockedUsers().size();
    await(f->state->blockUser(kMiriam));
    // The action loads the chat list but not the list of blocked users, which is still the old one
    // here. It is refreshAll() further down that brings the new entry.
    QCOMPARE(f->state->blockedUsers().size(), blocked);
    QCOMPARE(f->count("GET", "/chats"), 1);
    // The stand-in refuses messages between them from now on, and lists the block.
    QCOMPARE(failureOf(f->state->sendMessage(kChat, QStringLiteral("Still there?"))),
             QStringLiteral("You cannot send messages to this user."));
    await(f->state->refreshAll());
    QCOMPARE(f->state->blockedUsers().size(), blocked + 1);
    QCOMPARE(f->state->blockedUsers().last().id, kMiriam);
}

VARNEL_TEST_MAIN(TestAppStateChats)

} // namespace tst_app_state_chats

#include "tst_app_state_chats.moc"
