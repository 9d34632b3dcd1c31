// Two signed-in stores on the real WebSocket client against one stand-in server: what one
// user does in a shared chat reaches the other live, without a reload.

#include "core/realtime/websocket_realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "platform/key_value_store.h"
#include "platform/notification_sound_service.h"
#include "platform/passkey_client.h"
#include "platform/secure_store.h"
#include "support/live_client.h"
#include "support/test_support.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <memory>

namespace tst_live_chat {

namespace {

constexpr qint64 kChat = 401; // between user 1 (Alpentrans) and user 2 (Donau Freight)

// One signed-in app: its client, realtime connection and store.
struct Client : TestSupport::LiveClient
{
    // Signed in at once unless `start` is false (then signIn() signs in).
    Client(DevServer &server, qint64 userId, bool start = true)
        : LiveClient(server, userId,
                     {.signIn = start, .reconnectUnit = std::chrono::milliseconds(20)})
    {
    }

    const ChatRoom *chat(qint64 id) const
    {
        for (const ChatRoom &room : state->chats()) {
            if (room.id == id) {
                return &room;
            }
        }
        return nullptr;
    }

    bool holds(qint64 chatId, const QString &body) const
    {
        const ChatRoom *room = chat(chatId);
        return room && std::any_of(room->messages.begin(), room->messages.end(),
                                   [&](const ChatMessage &m) { return m.body == body; });
    }

    // The channel authorisations the realtime client has not had answered yet.
    int authorisationsOpen() const
    {
        int open = 0;
        for (const QNetworkReply *reply : realtime->findChildren<QNetworkReply *>()) {
            open += reply->isFinished() ? 0 : 1;
        }
        return open;
    }
};

// Forty more chats between users 1 and 2 (ids 900 to 939): a long pass of authorisations.
void addChatsOfUsers1And2(DevServer &server)
{
    for (qint64 id = 900; id < 940; ++id) {
        server.collection("chat_rooms")
            .push_back(
                boost::json::object{{"id", id}, {"participant_ids", boost::json::array{1, 2}}});
    }
}

DevReply delayedAuth(int ms)
{
    DevReply reply = DevReply::json(boost::json::object{{"auth", "stalled"}});
    reply.delayMs = ms;
    return reply;
}

} // namespace

class TstLiveChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageAndTypingReachTheOtherSide()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        server.start(0);
        Client arben(server, 1);
        Client miriam(server, 2);
        // The sessions subscribe their channels behind the start: both listen to the chat.
        const QString channel = QStringLiteral("private-chat.%1").arg(kChat);
        QTRY_COMPARE(server.realtime().subscribers(channel).size(), 2);
        QVERIFY(arben.chat(kChat) && miriam.chat(kChat));
        const qint64 unreadBefore = arben.chat(kChat)->unreadCount;

        TestSupport::await(miriam.state->sendTyping(kChat, true));
        QTRY_COMPARE(arben.state->typingNamesForChat(kChat).size(), 1);
        QVERIFY(miriam.state->typingNamesForChat(kChat).isEmpty());

        const QString body = QStringLiteral("Truck is loaded, leaving Munich now.");
        TestSupport::await(miriam.state->sendMessage(kChat, body));
        QVERIFY(miriam.holds(kChat, body));
        QTRY_VERIFY(arben.holds(kChat, body));
        QCOMPARE(arben.chat(kChat)->unreadCount, unreadBefore + 1);
        QCOMPARE(arben.sounds.played, QList({NotificationSoundService::Sound::alert}));
        // Own messages are not announced to the sender.
        QVERIFY(miriam.sounds.played.isEmpty());

        TestSupport::await(miriam.state->sendTyping(kChat, false));
        QTRY_VERIFY(arben.state->typingNamesForChat(kChat).isEmpty());
    }

    void startUpDoesNotWaitForRealtime()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        server.start(0);
        // The channel authorisations stall: the session starts all the same.
        int authAnswered = 0;
        QObject::connect(&server, &DevServer::delayedReplySent,
                         [&](const QString &, const QString &path) {
                             authAnswered += path == QLatin1String("/broadcasting/auth") ? 1 : 0;
                         });
        server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"),
                             delayedAuth(60000));
        Client arben(server, 1);
        QVERIFY(arben.state->bootstrapped());
        QVERIFY(arben.state->user());
        QVERIFY(!arben.state->loads().isEmpty());
        QVERIFY(!arben.state->chats().isEmpty());
        QVERIFY(!arben.state->awaitingFirstRefresh());
        QCOMPARE(authAnswered, 0);
        // Realtime connects behind the session and asks for its channels.
        QTRY_VERIFY(!server.requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"))
                         .isEmpty());
    }

    void channelsAreAuthorisedAFewAtATime()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        addChatsOfUsers1And2(server);
        server.start(0);
        server.replyDelay = [](const DevRequest &r) {
            return r.path == QLatin1String("/broadcasting/auth") ? 10 : 0;
        };
        Client arben(server, 1, false);
        int most = 0;
        QObject::connect(&server, &DevServer::requestLogged,
                         [&](const QString &, const QString &path) {
                             if (path == QLatin1String("/broadcasting/auth")) {
                                 most = std::max(most, arben.authorisationsOpen());
                             }
                         });
        arben.signIn();
        QVERIFY(arben.state->chats().size() >= 40);
        // The board's, the user's and one per chat.
        const qsizetype channels = arben.state->chats().size() + 2;
        QTRY_COMPARE(arben.realtime->subscribedChannels().size(), channels);
        QVERIFY2(most > 1 && most <= 8, qPrintable(QString::number(most)));

        // The replay on the socket that replaces a dropped one, too.
        most = 0;
        const QString first = *arben.realtime->socketId();
        server.realtime().drop(first);
        QTRY_VERIFY(arben.realtime->connected() && arben.realtime->socketId() != first);
        QCOMPARE(arben.realtime->subscribedChannels().size(), channels);
        QVERIFY2(most > 1 && most <= 8, qPrintable(QString::number(most)));
    }

    void aRefusedChannelDoesNotCutTheLaterChatsOff()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        server.mergeSeed(QStringLiteral("demo_chats"));
        server.start(0);
        // User 1's list holds, in its middle, a chat the server will not let user 1 listen to
        // (as when the user was taken out of it after the list was read).
        MemorySecureStore readerStore;
        ApiClient reader(server.baseUrl(), &readerStore);
        TestSupport::await(reader.tokens().saveToken(server.issueToken(1)));
        Json::Object list = TestSupport::await(reader.get(QStringLiteral("/chats")));
        TestSupport::await(reader.tokens().saveToken(server.issueToken(2)));
        const Json::Object others = TestSupport::await(reader.get(QStringLiteral("/chats")));
        boost::json::array &rooms = list.at("data").as_array();
        const std::size_t middle = rooms.size() / 2;
        QVERIFY(middle >= 1);
        for (const boost::json::value &room : others.at("data").as_array()) {
            if (room.as_object().at("id").as_int64() == 402) {
                rooms.insert(rooms.begin() + std::ptrdiff_t(middle), room);
            }
        }
        QCOMPARE(rooms.at(middle).as_object().at("id").as_int64(), 402);
        const qint64 later = rooms.at(middle + 1).as_object().at("id").as_int64();
        qint64 peerId = 0;
        for (const boost::json::value &id :
             server.findById("chat_rooms", later)->at("participant_ids").as_array()) {
            peerId = id.as_int64() != 1 ? id.as_int64() : peerId;
        }
        server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                             DevReply::json(list));
        // Authorisations user 1 asked for.
        const auto authAsked = [&](qint64 chatId) {
            const QByteArray channel = "channel_name=private-chat." + QByteArray::number(chatId);
            int n = 0;
            for (const DevRequest &r :
                 server.requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"))) {
                n += r.userId == 1 && r.body.contains(channel) ? 1 : 0;
            }
            return n;
        };
        // Each pass over the list logs the refusal; how many passes the realtime events cause
        // is theirs to decide, so this test does not count the lines (the store's tests do).
        QLoggingCategory::setFilterRules(QStringLiteral("varnel.store.warning=false"));
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

        Client arben(server, 1);
        const QString laterChannel = QStringLiteral("private-chat.%1").arg(later);
        QTRY_VERIFY(arben.realtime->subscribedChannels().contains(laterChannel));
        QVERIFY(!arben.realtime->subscribedChannels().contains(QStringLiteral("private-chat.402")));
        QVERIFY(authAsked(402) >= 1);

        // A message in the chat after the refused one arrives live.
        Client peer(server, peerId);
        const QString body = QStringLiteral("Customs papers are ready.");
        TestSupport::await(peer.state->sendMessage(later, body));
        QTRY_VERIFY(arben.holds(later, body));

        // A refresh asks for the refused channel again, not for the ones already subscribed.
        const int refusedBefore = authAsked(402);
        TestSupport::await(arben.state->refreshAll());
        QTRY_VERIFY(authAsked(402) > refusedBefore);
        QCOMPARE(authAsked(later), 1);
    }

    void returningToTheAdministratorKeepsOnlyTheirChannels_data()
    {
        QTest::addColumn<bool>("whileLoading");
        // The impersonated user's channels are being authorised when the return starts.
        QTest::newRow("channels on their way") << false;
        // The impersonated session's first refresh is still loading: it ends while the
        // server is asked to end the impersonation, and its realtime connection would follow.
        QTest::newRow("first refresh on its way") << true;
    }
    void returningToTheAdministratorKeepsOnlyTheirChannels()
    {
        QFETCH(bool, whileLoading);
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        // Enough chats of the impersonated user's that their authorisations are still on their
        // way when the administrator returns.
        addChatsOfUsers1And2(server);
        server.start(0);
        server.replyDelay = [whileLoading](const DevRequest &r) {
            if (r.path == QLatin1String("/broadcasting/auth")) {
                return 15;
            }
            if (whileLoading && r.path == QLatin1String("/api/chats") && r.userId == 1) {
                return 60;
            }
            if (whileLoading && r.path == QLatin1String("/api/auth/impersonation/end")) {
                return 250;
            }
            return 0;
        };
        const auto authAskedBy = [&](qint64 userId) {
            int n = 0;
            for (const DevRequest &r :
                 server.requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"))) {
                n += r.userId == userId ? 1 : 0;
            }
            return n;
        };
        Client staff(server, 3);
        QTRY_VERIFY(
            staff.realtime->subscribedChannels().contains(QStringLiteral("private-user.3")));
        QTRY_COMPARE(staff.authorisationsOpen(), 0);
        const Json::Object answer = TestSupport::await(staff.api->post(
            QStringLiteral("/admin/users/1/impersonate"),
            TestSupport::object(
                R"({"reason": "Checking a board report", "two_factor_code": "482913"})")));

        QCoro::Task<void> beginning = staff.state->beginImpersonation(answer);
        if (whileLoading) {
            QTRY_VERIFY(
                !server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")).isEmpty() &&
                server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats"))
                        .last()
                        .userId == 1);
        } else {
            QTRY_VERIFY(authAskedBy(1) > 0 && staff.authorisationsOpen() > 0);
        }
        QCOMPARE(staff.state->user()->id, 1);
        const qsizetype asked =
            server.requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth")).size();
        TestSupport::await(staff.state->endImpersonation());
        TestSupport::await(std::move(beginning));
        QCOMPARE(staff.state->user()->id, 3);

        // The administrator's board, own channel and chats, authorised with their token; what
        // the impersonated session still had on its way is neither applied nor a refusal
        // (a warning would fail this test).
        QStringList expected{QString::fromLatin1(WebSocketRealtimeService::kBoardChannel),
                             QStringLiteral("private-user.3")};
        for (const ChatRoom &chat : staff.state->chats()) {
            expected.append(QStringLiteral("private-chat.%1").arg(chat.id));
        }
        expected.sort();
        QTRY_COMPARE(staff.realtime->subscribedChannels(), expected);
        QTRY_COMPARE(staff.authorisationsOpen(), 0);
        QCOMPARE(staff.realtime->subscribedChannels(), expected);
        QCOMPARE(staff.realtime->desiredChannels().size(), expected.size());
        // The server reads the socket's frames on turns of its own: what the client has sent
        // reaches it a little later.
        QTRY_COMPARE(server.realtime().subscribers(QStringLiteral("private-user.3")).size(), 1);
        QTRY_VERIFY(server.realtime().subscribers(QStringLiteral("private-user.1")).isEmpty());
        QTRY_VERIFY(server.realtime().subscribers(QStringLiteral("private-chat.900")).isEmpty());
        // Every authorisation the administrator's connection asked for carried their token, once
        // per channel.
        const QList<DevRequest> auths =
            server.requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"));
        int administrators = 0;
        for (qsizetype i = asked; i < auths.size(); ++i) {
            if (auths[i].body.contains(staff.realtime->socketId()->toUtf8())) {
                QCOMPARE(auths[i].userId, std::optional<qint64>(3));
                ++administrators;
            }
        }
        QCOMPARE(administrators, expected.size() - 1);
    }

    // A refresh the impersonated session's realtime events asked for comes due while the
    // server is ending the impersonation: the server refuses that token from the moment it
    // ends it, and the refusal belongs to a session that is going (a warning fails this test).
    void refreshDueWhileTheImpersonationEnds()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        server.start(0);
        Timings timings;
        timings.fullRefreshDebounce = std::chrono::milliseconds(300);
        TestSupport::LiveClient admin(server, 3, {.timings = timings});
        QTRY_VERIFY(
            admin.realtime->subscribedChannels().contains(QStringLiteral("private-user.3")));
        const Json::Object answer = TestSupport::await(admin.api->post(
            QStringLiteral("/admin/users/1/impersonate"),
            TestSupport::object(
                R"({"reason": "Checking a board report", "two_factor_code": "482913"})")));
        TestSupport::await(admin.state->beginImpersonation(answer));
        // The impersonated user's channel is confirmed: its confirmation asked for a refresh,
        // due a debounce later.
        QTRY_VERIFY(
            admin.realtime->subscribedChannels().contains(QStringLiteral("private-user.1")));
        server.replyDelay = [](const DevRequest &r) {
            return r.path == QLatin1String("/api/auth/impersonation/end") ? 1500 : 0;
        };
        const qsizetype asked =
            server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/me")).size();
        TestSupport::await(admin.state->endImpersonation());
        QCOMPARE(admin.state->user()->id, 3);
        // The refresh did come due during the end, with the token the server had just ended.
        const QList<DevRequest> mes =
            server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/me"));
        QVERIFY(std::any_of(mes.begin() + asked, mes.end(),
                            [](const DevRequest &r) { return !r.userId.has_value(); }));
    }
};

VARNEL_TEST_MAIN(TstLiveChat)

} // namespace tst_live_chat

#include "tst_live_chat.moc"
