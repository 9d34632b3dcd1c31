// What the user typed survives a server that stalls or goes away, a restart of the app and a
// session the server ends, and nothing is sent twice: the store's local drafts, its unsent
// chat texts and the check of a send whose answer never came.

#include "core/app_state_fixture.h"

#include <QTest>

namespace tst_app_state_unsent {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;
using TestSupport::object;
namespace json = boost::json;

namespace {

// The demo data: Arben and Miriam talk in chat 401.
constexpr qint64 kArben = 1;
constexpr qint64 kMiriam = 2;
constexpr qint64 kChat = 401;
const QString kMessages = QStringLiteral("/api/chats/401/messages");
const QString kDraft = QStringLiteral("/api/chats/401/draft");

int messagesWithFile(const AppState &state, const QString &name, const QString &caption)
{
    int count = 0;
    for (const ChatRoom &chat : state.chats()) {
        for (const ChatMessage &message : chat.messages) {
            count += chat.id == kChat && message.attachmentName == name &&
                             message.body.value_or(QString()) == caption
                         ? 1
                         : 0;
        }
    }
    return count;
}

int messagesWithBody(const AppState &state, const QString &body)
{
    int count = 0;
    for (const ChatRoom &chat : state.chats()) {
        for (const ChatMessage &message : chat.messages) {
            count += chat.id == kChat && message.body == body ? 1 : 0;
        }
    }
    return count;
}

// What a composer opened on the chat starts with: what this device holds that the server may
// not have, else the chat's draft as the store last had it.
QString composerStart(const AppState &state)
{
    if (const std::optional<QString> held = state.chatComposerText(kChat)) {
        return *held;
    }
    for (const ChatRoom &chat : state.chats()) {
        if (chat.id == kChat && chat.draft) {
            return chat.draft->body.value_or(QString());
        }
    }
    return QString();
}

// The server's own copy of the chat's draft for the signed-in user, read through the store.
QString serverChatDraft(Fixture &f)
{
    await(f.state->refreshChats());
    for (const ChatRoom &chat : f.state->chats()) {
        if (chat.id == kChat) {
            return chat.draft ? chat.draft->body.value_or(QString()) : QStringLiteral("none");
        }
    }
    return QStringLiteral("not listed");
}

QString serverPostDraft(Fixture &f)
{
    const Json::Object reply = await(f.api->get(QStringLiteral("/drafts/load/default")));
    const Json::Object *data = Json::nestedObject(reply, "data");
    const Json::Value *payload = data ? Json::find(*data, "payload") : nullptr;
    return payload ? compact(*payload) : QStringLiteral("none");
}

QStringList localKeysOf(const Fixture &f, qint64 userId)
{
    QStringList keys;
    const QString id = QString::number(userId);
    for (auto it = f.local.values.cbegin(); it != f.local.values.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("draft:user:") + id + QLatin1Char(':')) ||
            it.key() == QStringLiteral("drafts:user:") + id) {
            keys.append(it.key());
        }
    }
    return keys;
}

// Ends the session the way the server does: its token no longer counts, and the next request
// of the session's own is answered 401.
void serverEndsTheSession(Fixture &f)
{
    f.server.revokeToken(*f.state->api().tokens().token());
    const auto me = [](ApiClient &api) -> QCoro::Task<void> {
        co_await api.get(QStringLiteral("/me"));
    };
    QCOMPARE(failureOf(me(f.state->api())), QStringLiteral("Unauthenticated."));
    QTRY_VERIFY(!f.state->user());
    QVERIFY(f.state->sessionEnded());
}

// Requests the given user's session sent.
int requestsBy(const Fixture &f, qint64 userId, const QString &method, const QString &path)
{
    int count = 0;
    for (const DevRequest &request : f.server.requestsTo(method, path)) {
        count += request.userId == userId ? 1 : 0;
    }
    return count;
}

// The server takes the chat's messages at once and answers only after the client gave up.
void answerSendsLate(Fixture &f)
{
    f.server.replyDelay = [](const DevRequest &request) {
        return request.method == QLatin1String("POST") && request.path == kMessages ? 5000 : 0;
    };
}

// The connection of every send is cut before the server takes it.
void cutEverySend(Fixture &f)
{
    DevReply cut;
    cut.drop = true;
    f.server.overrideRoute(QStringLiteral("POST"), kMessages, cut);
}

} // namespace

class TestAppStateUnsent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sendWithoutAnswer_data();
    void sendWithoutAnswer();
    void attachmentWithoutAnswer_data();
    void attachmentWithoutAnswer();
    void sendWithoutAnswerAcrossARestart_data();
    void sendWithoutAnswerAcrossARestart();
    void draftRequestsOfAChatKeepTheirOrder();
    void chatTextTypedWhileServerAwayOutlivesARestart();
    void postDraftTypedWhileServerAwayWins();
    void sessionEndClosesTheOpenChat_data();
    void sessionEndClosesTheOpenChat();
    void textsOfASessionTheServerEndedComeBackForTheSameUserOnly();
    void aSendThatFailsAfterTheSessionEndedIsKeptForItsUser();
    void anUploadCutAfterTheSessionEndedKeepsItsCaptionForItsUser_data();
    void anUploadCutAfterTheSessionEndedKeepsItsCaptionForItsUser();
    void impersonationHandsOverNothingOfTheAdministrators();

private:
    std::unique_ptr<Fixture> f;
};

void TestAppStateUnsent::init()
{
    f = std::make_unique<Fixture>();
}

void TestAppStateUnsent::cleanup()
{
    f->server.replyDelay = nullptr;
    settle(*f);
    f.reset();
}

void TestAppStateUnsent::sendWithoutAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("inChat");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("posts");
    // The server took it and its answer came after the client gave up: sent, once.
    QTest::newRow("answer after the time-out") << "late"
                                               << "done" << 1 << true << 1;
    // The connection was cut before the server took it: the chat says it is not there. The
    // send went once; nothing sends it again by itself.
    QTest::newRow("connection cut, not taken")
        << "cut"
        << "refused: ClientException: Connection closed, uri=" << 0 << true << 1;
    // The server answered with a refusal: it surely did not take it; no need to look.
    QTest::newRow("refused") << "refused"
                             << "refused: Server says no" << 0 << false << 1;
}

void TestAppStateUnsent::sendWithoutAnswer()
{
    QFETCH(QString, how);
    QFETCH(QString, outcome);
    QFETCH(int, inChat);
    QFETCH(bool, checked);
    QFETCH(int, posts);
    f->timings.requestTimeout = std::chrono::milliseconds(700);
    f->makeState();
    f->startSignedIn(kArben);
    const QString text = QStringLiteral("Can you load on Monday?");
    if (how == QLatin1String("late")) {
        answerSendsLate(*f);
    } else if (how == QLatin1String("cut")) {
        cutEverySend(*f);
    } else {
        f->server.overrideRoute(QStringLiteral("POST"), kMessages,
                                DevReply::error(500, QStringLiteral("Server says no")), 1);
    }

    QString result = outcomeOf(f->state->sendMessage(kChat, text));

    // The transport's text names the host, which differs per run.
    if (result.startsWith(QStringLiteral("refused: ClientException"))) {
        result = result.left(result.indexOf(QStringLiteral("uri=")) + 4);
    }
    QCOMPARE(result, outcome);
    QCOMPARE(messagesWithBody(*f->state, text), inChat);
    QCOMPARE(f->count(QStringLiteral("POST"), QStringLiteral("/chats/401/messages")), posts);
    QCOMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats/401")) > 0, checked);
}

void TestAppStateUnsent::attachmentWithoutAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("inChat");
    // The server stored the file and the connection broke before its answer: sent, once, and
    // nothing is given back for another send.
    QTest::newRow("stored, answer lost") << "stored"
                                         << "done" << 1;
    // Cut before the server took it: the chat says it is not there.
    QTest::newRow("connection cut, not taken")
        << "cut"
        << "refused: ClientException: Connection closed, uri=" << 0;
}

void TestAppStateUnsent::attachmentWithoutAnswer()
{
    QFETCH(QString, how);
    QFETCH(QString, outcome);
    QFETCH(int, inChat);
    f->makeState();
    f->startSignedIn(kArben);
    if (how == QLatin1String("stored")) {
        f->server.dropAnswerOf(QStringLiteral("POST"), kMessages);
    } else {
        cutEverySend(*f);
    }
    const QString caption = QStringLiteral("The signed delivery note");
    ApiUpload upload{QStringLiteral("attachment"), QStringLiteral("note.pdf"),
                     QByteArray(300 * 1024, 'p')};

    QString result =
        outcomeOf(f->state->sendAttachment(kChat, upload, caption, QStringLiteral("document")));

    if (result.startsWith(QStringLiteral("refused: ClientException"))) {
        result = result.left(result.indexOf(QStringLiteral("uri=")) + 4);
    }
    QCOMPARE(result, outcome);
    QCOMPARE(messagesWithFile(*f->state, QStringLiteral("note.pdf"), caption), inChat);
    QCOMPARE(f->count(QStringLiteral("POST"), QStringLiteral("/chats/401/messages")), 1);
    // Asked of the chat, not guessed.
    QVERIFY(f->count(QStringLiteral("GET"), QStringLiteral("/chats/401")) > 0);
}

void TestAppStateUnsent::sendWithoutAnswerAcrossARestart_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("the server took it") << true;
    QTest::newRow("the server did not take it") << false;
}

void TestAppStateUnsent::sendWithoutAnswerAcrossARestart()
{
    QFETCH(bool, taken);
    f->timings.requestTimeout = std::chrono::milliseconds(700);
    f->makeState();
    f->startSignedIn(kArben);
    const QString text = QStringLiteral("Confirm the slot");
    if (taken) {
        answerSendsLate(*f);
    } else {
        cutEverySend(*f);
    }
    // The chat cannot be read to find out.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats/401"),
                            DevReply::error(503, QStringLiteral("Busy")));
    const QString kept = LocalDrafts::unconfirmedKey(kArben, kChat);

    // The app quits while it waits to ask again.
    f->state->sendMessage(kChat, text);
    QTRY_VERIFY(f->local.values.contains(kept));
    QTRY_VERIFY(
        f->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/401")).size() >= 1);
    f->makeState();
    f->server.clearOverrides();
    f->server.replyDelay = nullptr;
    f->startSignedIn(kArben);

    // The next start asks the chat: a message it holds is not given back.
    QTRY_VERIFY(!f->local.values.contains(kept));
    QCOMPARE(composerStart(*f->state), taken ? QString() : text);
    QCOMPARE(messagesWithBody(*f->state, text), taken ? 1 : 0);
}

void TestAppStateUnsent::draftRequestsOfAChatKeepTheirOrder()
{
    f->startSignedIn(kArben);
    QStringList events;
    // Listens only while this test runs.
    QObject listening;
    QObject::connect(&f->server, &DevServer::requestLogged, &listening,
                     [&events](const QString &method, const QString &path) {
                         events.append(method + QLatin1Char(' ') + path);
                     });
    QObject::connect(&f->server, &DevServer::delayedReplySent, &listening,
                     [&events](const QString &method, const QString &path) {
                         events.append(QStringLiteral("answered ") + method + QLatin1Char(' ') +
                                       path);
                     });
    bool held = true;
    f->server.replyDelay = [&held](const DevRequest &request) {
        return held && request.method == QLatin1String("DELETE") && request.path == kDraft ? 400
                                                                                           : 0;
    };

    // The send's draft deletion is slow; the text that came back is saved after it.
    QCoro::Task<void> deleting = f->state->deleteChatDraft(kChat);
    QCoro::Task<void> saving = f->state->saveChatDraft(kChat, QStringLiteral("Back again"));
    await(std::move(deleting));
    await(std::move(saving));
    held = false;

    QCOMPARE(events,
             (QStringList{"DELETE " + kDraft, "answered DELETE " + kDraft, "PUT " + kDraft}));
    QCOMPARE(serverChatDraft(*f), QStringLiteral("Back again"));

    // Changes made while one is on its way: only the latest follows it.
    f->clearLogs();
    held = true;
    QCoro::Task<void> first = f->state->deleteChatDraft(kChat);
    QCoro::Task<void> second = f->state->saveChatDraft(kChat, QStringLiteral("Back"));
    QCoro::Task<void> third = f->state->saveChatDraft(kChat, QStringLiteral("Back again, later"));
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    held = false;
    QCOMPARE(f->count(QStringLiteral("DELETE"), QStringLiteral("/chats/401/draft")), 1);
    QCOMPARE(f->server.requestsTo(QStringLiteral("PUT"), kDraft).size(), 1);
    QCOMPARE(f->lastBody(QStringLiteral("PUT"), QStringLiteral("/chats/401/draft")).at("body"),
             json::value("Back again, later"));
}

void TestAppStateUnsent::chatTextTypedWhileServerAwayOutlivesARestart()
{
    f->startSignedIn(kArben);
    f->server.goAway();
    QVERIFY(!failureOf(f->state->saveChatDraft(kChat, QStringLiteral("Typed offline"))).isEmpty());

    // The app quits and starts again once the server is back.
    f->makeState();
    QVERIFY(f->server.comeBack());
    f->startSignedIn(kArben);

    QCOMPARE(composerStart(*f->state), QStringLiteral("Typed offline"));
    settle(*f);
    // It went to the server when the server answered.
    QCOMPARE(serverChatDraft(*f), QStringLiteral("Typed offline"));
}

void TestAppStateUnsent::postDraftTypedWhileServerAwayWins()
{
    f->startSignedIn(kArben);
    await(f->state->saveDraft(QStringLiteral("load"), object(R"({"notes":"older"})")));
    f->server.goAway();
    QVERIFY(!failureOf(f->state->saveDraft(QStringLiteral("load"), object(R"({"notes":"newer"})")))
                 .isEmpty());

    f->makeState();
    QVERIFY(f->server.comeBack());
    f->startSignedIn(kArben);

    const std::optional<Json::Object> draft = await(f->state->loadDraft(QStringLiteral("load")));
    QVERIFY(draft);
    QCOMPARE(compact(*draft), QStringLiteral(R"({"notes":"newer"})"));
    settle(*f);
    // The failed save was sent again once the server answered.
    QCOMPARE(serverPostDraft(*f), QStringLiteral(R"({"notes":"newer"})"));
    // And from then on the server's copy counts again.
    await(f->api->put(QStringLiteral("/drafts/load/default"),
                      object(R"({"payload":{"notes":"from the other device"}})")));
    const std::optional<Json::Object> later = await(f->state->loadDraft(QStringLiteral("load")));
    QCOMPARE(compact(*later), QStringLiteral(R"({"notes":"from the other device"})"));
}

void TestAppStateUnsent::sessionEndClosesTheOpenChat_data()
{
    QTest::addColumn<bool>("serverEnded");
    QTest::newRow("sign-out") << false;
    QTest::newRow("session ended by the server") << true;
}

void TestAppStateUnsent::sessionEndClosesTheOpenChat()
{
    QFETCH(bool, serverEnded);
    f->startSignedIn(kArben);
    f->state->selectChat(kChat);
    QTRY_COMPARE(f->count(QStringLiteral("POST"), QStringLiteral("/chats/401/read")), 1);
    if (serverEnded) {
        serverEndsTheSession(*f);
    } else {
        await(f->state->logout());
    }
    QCOMPARE(f->state->activeChatId(), std::nullopt);

    // Another account that takes part in the same chat does not find it open, nor marks it.
    f->startSignedIn(kMiriam);
    settle(*f);
    QCOMPARE(f->state->activeChatId(), std::nullopt);
    QCOMPARE(requestsBy(*f, kMiriam, QStringLiteral("POST"), QStringLiteral("/api/chats/401/read")),
             0);
    await(f->state->logout());

    // Nor does the same user's next session.
    f->startSignedIn(kArben);
    settle(*f);
    QCOMPARE(f->state->activeChatId(), std::nullopt);
    QCOMPARE(f->count(QStringLiteral("POST"), QStringLiteral("/chats/401/read")), 0);
}

void TestAppStateUnsent::textsOfASessionTheServerEndedComeBackForTheSameUserOnly()
{
    f->startSignedIn(kArben);
    // What a composer holds: typed while the server was away, never saved.
    f->state->setChatComposerText(kChat, QStringLiteral("Half typed"));
    serverEndsTheSession(*f);
    QCOMPARE(f->state->chatComposerText(kChat), std::nullopt);

    f->startSignedIn(kMiriam);
    QCOMPARE(composerStart(*f->state), QString());
    settle(*f);
    QCOMPARE(serverChatDraft(*f), QStringLiteral("none"));
    await(f->state->logout());

    f->startSignedIn(kArben);
    QCOMPARE(composerStart(*f->state), QStringLiteral("Half typed"));
    settle(*f);
    QCOMPARE(serverChatDraft(*f), QStringLiteral("Half typed"));

    // A sign-out the user chose leaves nothing of theirs on this device; the server keeps
    // what it accepted.
    f->local.values.insert(QStringLiteral("draft:load"), QStringLiteral(R"({"notes":"old"})"));
    await(f->state->logout());
    QCOMPARE(localKeysOf(*f, kArben), QStringList());
    // Nor does a post draft kept before drafts were kept per user.
    QVERIFY(!f->local.values.contains(QStringLiteral("draft:load")));
    f->makeState();
    f->startSignedIn(kArben);
    QCOMPARE(f->state->chatComposerText(kChat), std::nullopt);
    QCOMPARE(serverChatDraft(*f), QStringLiteral("Half typed"));
}

void TestAppStateUnsent::aSendThatFailsAfterTheSessionEndedIsKeptForItsUser()
{
    f->startSignedIn(kArben);
    f->server.overrideRoute(QStringLiteral("POST"), kMessages,
                            delayed(DevReply::error(503, QStringLiteral("Busy")), 300), 1);
    QCoro::Task<void> sending = f->state->sendMessage(kChat, QStringLiteral("Sent too late"));
    serverEndsTheSession(*f);

    // Nothing for a composer to put back: whoever signs in next must not get it.
    QCOMPARE(outcomeOf(std::move(sending)), QStringLiteral("refused: The session has ended."));
    f->startSignedIn(kMiriam);
    QCOMPARE(composerStart(*f->state), QString());
    await(f->state->logout());

    f->startSignedIn(kArben);
    QCOMPARE(composerStart(*f->state), QStringLiteral("Sent too late"));
}

void TestAppStateUnsent::anUploadCutAfterTheSessionEndedKeepsItsCaptionForItsUser_data()
{
    QTest::addColumn<bool>("cut");
    // The server restarted under the upload: the session it knew is gone, and the upload's
    // connection breaks.
    QTest::newRow("connection cut") << true;
    QTest::newRow("refused") << false;
}

void TestAppStateUnsent::anUploadCutAfterTheSessionEndedKeepsItsCaptionForItsUser()
{
    QFETCH(bool, cut);
    f->startSignedIn(kArben);
    DevReply failing = DevReply::error(503, QStringLiteral("Busy"));
    failing.drop = cut;
    f->server.overrideRoute(QStringLiteral("POST"), kMessages, delayed(failing, 300), 1);
    ApiUpload upload{QStringLiteral("attachment"), QStringLiteral("cmr.pdf"),
                     QByteArray(8 * 1024 * 1024, 'c')};
    QCoro::Task<void> sending = f->state->sendAttachment(
        kChat, upload, QStringLiteral("The CMR for Monday"), QStringLiteral("document"));
    QTRY_COMPARE(f->count(QStringLiteral("POST"), QStringLiteral("/chats/401/messages")), 1);
    serverEndsTheSession(*f);

    QCOMPARE(outcomeOf(std::move(sending)), QStringLiteral("refused: The session has ended."));
    f->startSignedIn(kMiriam);
    QCOMPARE(composerStart(*f->state), QString());
    await(f->state->logout());

    f->startSignedIn(kArben);
    QCOMPARE(composerStart(*f->state), QStringLiteral("The CMR for Monday"));
    QCOMPARE(messagesWithFile(*f->state, QStringLiteral("cmr.pdf"),
                              QStringLiteral("The CMR for Monday")),
             0);
}

void TestAppStateUnsent::impersonationHandsOverNothingOfTheAdministrators()
{
    // The administrator takes no part in the chat: the server refuses what is sent for it.
    constexpr qint64 kAdministrator = 3;
    QTest::ignoreMessage(QtWarningMsg,
                         "Unable to mark the chat read: You are not a participant of this chat.");
    QTest::ignoreMessage(QtWarningMsg,
                         "Unable to save a chat draft: You are not a participant of this chat.");
    f->startSignedIn(kAdministrator);
    f->state->setChatComposerText(kChat, QStringLiteral("Note to self"));
    f->state->selectChat(kChat);
    const Json::Object answer = await(f->state->api().post(
        QStringLiteral("/admin/users/1/impersonate"),
        object(R"({"reason": "Support ticket 118", "two_factor_code": "482913"})")));

    // Arben takes part in the chat: he finds neither the text nor the chat open.
    await(f->state->beginImpersonation(answer));
    QCOMPARE(f->state->user()->id, kArben);
    QCOMPARE(f->state->chatComposerText(kChat), std::nullopt);
    QCOMPARE(f->state->activeChatId(), std::nullopt);

    // The text stays the administrator's, on this device.
    await(f->state->endImpersonation());
    QCOMPARE(f->state->user()->id, kAdministrator);
    settle(*f);
    QVERIFY(f->local.values.value(LocalDrafts::chatKey(kAdministrator, kChat))
                .contains(QStringLiteral(R"("body":"Note to self")")));
}

VARNEL_TEST_MAIN(TestAppStateUnsent)

} // namespace tst_app_state_unsent

#include "tst_app_state_unsent.moc"
