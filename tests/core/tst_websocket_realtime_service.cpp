// The realtime client against the in-process stand-in server's Pusher endpoint.
#include "core/realtime/websocket_realtime_service.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "support/live_client.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace tst_websocket_realtime_service {

namespace json = boost::json;

namespace {

// Runs WebSocketRealtimeService against a DevServer in the same process and watches it from both
// ends: through the service's getters and signals, and through the requests and frames the server
// recorded. init() gives each run a fresh server, a token for user 1 and empty records;
// connectService() opens the socket with handlers that fill events and reconnects. Frames travel
// asynchronously, so arrivals are awaited with the QTRY_ macros, while clientFramesArrived() is
// called before checking that nothing more was sent.
struct ReceivedEvent
{
    QString name;
    Json::Object payload;
};

// A port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, so the number has to be read while the probe is
    // still listening.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Qt Test calls init() and cleanup() around each slot and around each row of a table, so
// connections, requests and route overrides of one run are not seen by the next.
class TestWebSocketRealtimeService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void addresses_data();
    void addresses();
    void connectsWithTheProtocolQueryAndTakesTheSocketId();
    void subscribesPublicAndPrivateChannelsOnce();
    void authorisationOutcomes_data();
    void authorisationOutcomes();
    void greetingWithoutSocketIdRefusesPrivateChannels();
    void authorisationKeepsTheTokenToItsOrigin();
    void subscribeEndsWhenTheServiceGoesDuringItsAuthorisation();
    void answersPings();
    void framesReachTheHandler_data();
    void framesReachTheHandler();
    void channelsAskedForBeforeConnectAreSentOnOpen();
    void replaysAfterADroppedSocketAndDropsARefusedChannel();
    void readyTimeOutClosesTheSocketAndRetries();
    void backOffGrowsToThirtyUnits();
    void overlappingOpensShareOneSocket();
    void disconnectFailsAPendingOpenAtOnce();
    void aFailedOpenLeavesTheNextOpensSocketAlone();
    void afterDisconnectNothingIsRememberedOrScheduled();

private:
    RealtimeSettings settingsFor(const DevServer &server) const;
    std::unique_ptr<WebSocketRealtimeService> makeService(RealtimeSettings settings);
    QCoro::Task<void> connectService(WebSocketRealtimeService &service);
    QStringList subscribeFramesOf(const QString &socketId) const;
    bool clientFramesArrived(const QString &socketId);
    QString onlySocketId() const;

    std::unique_ptr<DevServer> server;
    QString token;
    // Holds what the service handed to its handler, in order of arrival. A slot may clear it to
    // look only at what follows.
    QList<ReceivedEvent> events;
    // Counts runs of the reconnect handler. A first open that succeeds and attempts that fail both
    // leave it at 0.
    int reconnects = 0;
};

void TestWebSocketRealtimeService::init()
{
    server = std::make_unique<DevServer>();
    server->collection("users").push_back(json::object{{"id", 1}, {"name", "Ana"}});
    server->collection("users").push_back(json::object{{"id", 2}, {"name", "Besa"}});
    // User 1 takes part in room 5 but not in room 6. The authorisation tests rest on this
    // difference: chat 5 is granted to the token below and chat 6 is refused.
    server->collection("chat_rooms")
        .push_back(json::object{{"id", 5}, {"participant_ids", json::array{1, 2}}});
    server->collection("chat_rooms")
        .push_back(json::object{{"id", 6}, {"participant_ids", json::array{2}}});
    // The result is the port in use, and 0 means that the server did not start.
    QVERIFY(server->start(0) != 0);
    // Issued for user 1, so the server judges each channel authorisation by what that user may
    // see.
    token = server->issueToken(1);
    events.clear();
    reconnects = 0;
}

void TestWebSocketRealtimeService::cleanup()
{
    // The services are local to the slots and therefore already destroyed here, so no client
    // outlives the server it talks to.
    server.reset();
}

RealtimeSettings TestWebSocketRealtimeService::settingsFor(const DevServer &s) const
{
    RealtimeSettings settings = TestSupport::liveRealtimeSettings(s);
    settings.appKey = QStringLiteral(VARNEL_REALTIME_KEY);
    // Long enough for a local greeting, yet short enough that a hanging open ends the test soon.
    // Slots about timing set their own values.
    settings.readyTimeout = std::chrono::milliseconds(2000);
    // Waits between attempts are multiples of this unit, so with 20 ms the first retry comes after
    // 20 ms and the longest wait, thirty units, is 600 ms.
    settings.reconnectUnit = std::chrono::milliseconds(20);
    return settings;
}

std::unique_ptr<WebSocketRealtimeService>
TestWebSocketRealtimeService::makeService(RealtimeSettings settings)
{
    return std::make_unique<WebSocketRealtimeService>(std::move(settings));
}

QCoro::Task<void> TestWebSocketRealtimeService::connectService(WebSocketRealtimeService &service)
{
    // The task is handed back without being awaited, so a caller can hold several opens at once or
    // disconnect in between. The handlers capture the test object, which outlives the services
    // made in its slots.
    return service.connect(
        [this](const QString &name, const Json::Object &payload) {
            events.append({name, payload});
        },
        [this]() -> QCoro::Task<void> {
            ++reconnects;
            co_return;
        },
        token);
}

QStringList TestWebSocketRealtimeService::subscribeFramesOf(const QString &socketId) const
{
    QStringList frames;
    // The server's list keeps closed sockets too, so frames are picked by socket id and a dropped
    // connection can still be told from its successor.
    for (const RealtimeConnectionInfo &info : server->realtime().connections()) {
        if (info.socketId == socketId) {
            for (const QString &frame : info.received) {
                if (frame.contains(QLatin1String("pusher:subscribe"))) {
                    frames.append(frame);
                }
            }
        }
    }
    return frames;
}

// Waits until everything the client sent on the socket so far has reached the server: the
// answer to a ping sent now arrives behind it. False when the answer does not come.
bool TestWebSocketRealtimeService::clientFramesArrived(const QString &socketId)
{
    // Pongs are counted over all sockets of the server, which is why the wait below looks for an
    // increase and not for a fixed number.
    const auto pongs = [this] {
        return server->realtime().framesReceived(QStringLiteral("pusher:pong")).size();
    };
    // Must be read before the ping goes out, or the answer could already be included and the wait
    // would run to its end.
    const qsizetype before = pongs();
    server->realtime().sendPing(socketId);
    // The loop only waits, for at most 5000 ms; the condition is evaluated again afterwards to
    // give the caller a result it can verify.
    QTRY_LOOP_IMPL_PUBLIC(pongs() > before, 5000);
    return pongs() > before;
}

QString TestWebSocketRealtimeService::onlySocketId() const
{
    const QStringList open = server->realtime().openSocketIds();
    // Gives an empty string for no open socket as well as for several, so a comparison with a real
    // id fails instead of silently using the first one.
    return open.size() == 1 ? open.first() : QString();
}

void TestWebSocketRealtimeService::addresses_data()
{
    QTest::addColumn<QString>("apiBaseUrl");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("socketUrl");
    QTest::addColumn<QString>("authUrl");

    // The authorisation address is the base URL with its path replaced: /api goes and
    // /broadcasting/auth takes its place.
    QTest::newRow("local stand-in")
        << "http://127.0.0.1:8787/api"
        << "ws" << 8787
        << "ws://127.0.0.1:8787/app/k?protocol=7&client=varnel&version=1.0.0&flash=false"
        << "http://127.0.0.1:8787/broadcasting/auth";
    // The socket address always spells out its port, even 443, while the authorisation address has
    // one only if the base URL does.
    QTest::newRow("https gives wss")
        << "https://api.varnel.example/api"
        << "https" << 443
        << "wss://api.varnel.example:443/app/k?protocol=7&client=varnel&version=1.0.0&flash=false"
        << "https://api.varnel.example/broadcasting/auth";
    // The scheme setting is compared without regard to case, so "WsS" gives wss.
    QTest::newRow("letter case")
        << "https://api.varnel.example/api"
        << "WsS" << 443
        << "wss://api.varnel.example:443/app/k?protocol=7&client=varnel&version=1.0.0&flash=false"
        << "https://api.varnel.example/broadcasting/auth";
    // The socket scheme comes from the setting and not from the base URL: "http" gives ws, with
    // port 6001 from the settings.
    QTest::newRow("other scheme gives ws")
        << "http://api.varnel.example/api"
        << "http" << 6001
        << "ws://api.varnel.example:6001/app/k?protocol=7&client=varnel&version=1.0.0&flash=false"
        << "http://api.varnel.example/broadcasting/auth";
    // The base URL's port stays; its own path and query go.
    QTest::newRow("port kept")
        << "https://api.varnel.example:8443/v2/api?x=1"
        << "wss" << 443
        << "wss://api.varnel.example:443/app/k?protocol=7&client=varnel&version=1.0.0&flash=false"
        << "https://api.varnel.example:8443/broadcasting/auth";
}

void TestWebSocketRealtimeService::addresses()
{
    QFETCH(QString, apiBaseUrl);
    QFETCH(QString, scheme);
    QFETCH(int, port);
    RealtimeSettings settings;
    settings.apiBaseUrl = apiBaseUrl;
    settings.scheme = scheme;
    settings.port = port;
    settings.host = QUrl(apiBaseUrl).host();
    settings.appKey = QStringLiteral("k");
    QFETCH(QString, socketUrl);
    QFETCH(QString, authUrl);
    // No connection is opened here; both addresses follow from the settings alone.
    WebSocketRealtimeService service(settings);
    QCOMPARE(service.connectionUrl().toString(QUrl::FullyEncoded), socketUrl);
    QCOMPARE(service.authorizationUrl().toString(QUrl::FullyEncoded), authUrl);
}

void TestWebSocketRealtimeService::connectsWithTheProtocolQueryAndTakesTheSocketId()
{
    auto service = makeService(settingsFor(*server));
    QVERIFY(!service->connected());
    // The open completes once the server's greeting is in, so connected() can be checked at once,
    // without waiting.
    TestSupport::await(connectService(*service));
    QVERIFY(service->connected());
    QVERIFY(!service->connecting());

    const QList<RealtimeConnectionInfo> connections = server->realtime().connections();
    QCOMPARE(connections.size(), 1);
    QCOMPARE(connections.first().requestUrl.path(), QStringLiteral("/app/" VARNEL_REALTIME_KEY));
    QCOMPARE(connections.first().requestUrl.query(QUrl::FullyEncoded),
             QStringLiteral("protocol=7&client=varnel&version=1.0.0&flash=false"));
    // The id is the one the server assigned to this socket; private channel signatures are made
    // over it.
    QCOMPARE(service->socketId(), std::optional<QString>(connections.first().socketId));
    // The client sends nothing of its own accord: no pings, no subscriptions. By the time
    // the answer to the server's ping arrives, anything sent before it would have too.
    QVERIFY(clientFramesArrived(connections.first().socketId));
    QCOMPARE(server->realtime().connections().first().received,
             QStringList{R"({"event":"pusher:pong"})"});
    // The greeting is the protocol's own and is not handed on.
    QVERIFY(events.isEmpty());

    // Connecting again while connected opens nothing new.
    TestSupport::await(connectService(*service));
    // The server's list also holds closed sockets, so a size of 1 shows that no second socket was
    // opened even briefly.
    QCOMPARE(server->realtime().connections().size(), 1);
}

void TestWebSocketRealtimeService::subscribesPublicAndPrivateChannelsOnce()
{
    auto service = makeService(settingsFor(*server));
    TestSupport::await(connectService(*service));
    const QString socketId = onlySocketId();
    QVERIFY(!socketId.isEmpty());

    TestSupport::await(service->subscribeDiruzadaBoard());
    TestSupport::await(service->subscribeUser(1));
    TestSupport::await(service->subscribeChat(5));
    // Frames keep their order on one socket, so once the last of the three subscriptions is known
    // to the server the other two have arrived as well.
    QTRY_COMPARE(server->realtime().subscribers(QStringLiteral("private-chat.5")),
                 QStringList{socketId});

    // A signature depends on the socket id and the channel, both different from run to run or call
    // to call, so the expected text is built with the server's own sign().
    const QString userAuth = server->realtime().sign(socketId, QStringLiteral("private-user.1"));
    const QString chatAuth = server->realtime().sign(socketId, QStringLiteral("private-chat.5"));
    // Exact text, in the order of asking. The public channel's frame carries no auth member.
    QCOMPARE(subscribeFramesOf(socketId),
             (QStringList{
                 R"({"event":"pusher:subscribe","data":{"channel":"public-exchange-board"}})",
                 R"({"event":"pusher:subscribe","data":{"channel":"private-user.1","auth":")" +
                     userAuth + R"("}})",
                 R"({"event":"pusher:subscribe","data":{"channel":"private-chat.5","auth":")" +
                     chatAuth + R"("}})",
             }));

    // The authorisation goes to the API's origin as a form with the bearer token.
    const QList<DevRequest> auths =
        server->requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"));
    // Three channels but two requests: the public one is subscribed without asking.
    QCOMPARE(auths.size(), 2);
    QCOMPARE(auths.first().body, "socket_id=" + socketId.toUtf8() + "&channel_name=private-user.1");
    QCOMPARE(auths.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(auths.first().header("Accept"), QByteArray("application/json"));
    QCOMPARE(auths.first().header("Authorization"), "Bearer " + token.toUtf8());
    // Nothing about the desktop: no language preference, the app's own name.
    QCOMPARE(auths.first().header("Accept-Language"), QByteArray("*"));
    QCOMPARE(auths.first().header("User-Agent"), QByteArray("Varnel/1.0.0"));

    // Asking again sends nothing more.
    TestSupport::await(service->subscribeUser(1));
    TestSupport::await(service->subscribeDiruzadaBoard());
    QVERIFY(clientFramesArrived(socketId));
    // Still the three frames from before. The flush above matters, since a repeated frame might
    // otherwise be on its way when this is checked.
    QCOMPARE(subscribeFramesOf(socketId).size(), 3);
    QCOMPARE(
        server->requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth")).size(), 2);

    // The confirmations reach the handler, with an empty payload.
    QTRY_COMPARE(events.size(), 3);
    for (const ReceivedEvent &event : std::as_const(events)) {
        QCOMPARE(event.name, QStringLiteral("pusher_internal:subscription_succeeded"));
        QVERIFY(event.payload.empty());
    }

    // Published events of a subscribed channel arrive with their data.
    events.clear();
    // The result is the number of sockets the event was sent to, here the one subscribed client.
    QCOMPARE(server->publish(QStringLiteral("private-chat.5"), QStringLiteral("message.sent"),
                             json::object{{"conversation_id", 5}, {"message_id", 77}}),
             1);
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events.first().name, QStringLiteral("message.sent"));
    QCOMPARE(json::serialize(events.first().payload), R"({"conversation_id":5,"message_id":77})");
}

void TestWebSocketRealtimeService::authorisationOutcomes_data()
{
    QTest::addColumn<qint64>("chatId");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");

    // Status 0 leaves the server's own route in place, and an empty failure means that the
    // subscribe must succeed.
    QTest::newRow("participant") << qint64(5) << 0 << QByteArray() << QString();
    // Refused by the server's own check, because room 6 lists only user 2.
    QTest::newRow("not a participant")
        << qint64(6) << 0 << QByteArray()
        << "Exception: Unable to authorize realtime channel private-chat.6";
    // The reply's own message, "boom", does not show in the failure; the text is the same as for a
    // refusal.
    QTest::newRow("server error")
        << qint64(5) << 500 << QByteArray(R"({"message":"boom"})")
        << "Exception: Unable to authorize realtime channel private-chat.5";
    // The status is a success and the body is valid JSON, but an array holds no signature, so this
    // fails with a message of its own.
    QTest::newRow("reply not an object") << qint64(5) << 200 << QByteArray("[1]")
                                         << "The channel authorisation is not a JSON object.";
}

void TestWebSocketRealtimeService::authorisationOutcomes()
{
    QFETCH(qint64, chatId);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    if (status != 0) {
        DevReply reply;
        reply.status = status;
        reply.body = body;
        server->overrideRoute(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"), reply);
    }
    auto service = makeService(settingsFor(*server));
    TestSupport::await(connectService(*service));
    const QString socketId = onlySocketId();

    // failureOf() gives an empty text when the task succeeds, so one comparison serves both kinds
    // of row.
    QCOMPARE(TestSupport::failureOf(service->subscribeChat(chatId)), failure);
    const QString channel = QStringLiteral("private-chat.%1").arg(chatId);
    if (failure.isEmpty()) {
        QTRY_COMPARE(server->realtime().subscribers(channel), QStringList{socketId});
        QCOMPARE(service->subscribedChannels(), QStringList{channel});
    } else {
        // A refused subscribe fails only itself: nothing is sent and the socket stays.
        QVERIFY(clientFramesArrived(socketId));
        // Checked after the flush, so the empty list means that no subscribe frame was sent, not
        // that it is late.
        QVERIFY(subscribeFramesOf(socketId).isEmpty());
        QVERIFY(service->subscribedChannels().isEmpty());
        QVERIFY(service->connected());
        QCOMPARE(onlySocketId(), socketId);
    }
}

void TestWebSocketRealtimeService::greetingWithoutSocketIdRefusesPrivateChannels()
{
    server->realtime().includeSocketIdInGreeting = false;
    auto service = makeService(settingsFor(*server));
    // The greeting alone makes the connection ready; a missing socket id does not fail the open.
    TestSupport::await(connectService(*service));
    QVERIFY(service->connected());
    QVERIFY(!service->socketId());
    // The refusal comes before any request: without a socket id there is nothing the server could
    // sign, and the check below finds no authorisation call.
    QCOMPARE(TestSupport::failureOf(service->subscribeUser(1)),
             QStringLiteral("Exception: Realtime connection is not ready"));
    QVERIFY(
        server->requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth")).isEmpty());
    // A public channel needs no socket id.
    TestSupport::await(service->subscribeDiruzadaBoard());
    QTRY_COMPARE(server->realtime().subscribers(QStringLiteral("public-exchange-board")).size(), 1);
}

void TestWebSocketRealtimeService::authorisationKeepsTheTokenToItsOrigin()
{
    // A second server on another port is another origin. Its route would hand out a signature if
    // the client followed the redirect there.
    DevServer elsewhere;
    QVERIFY(elsewhere.start(0) != 0);
    elsewhere.overrideRoute(QStringLiteral("POST"), QStringLiteral("/auth"),
                            DevReply::json(json::object{{"auth", "varnel-local:forged"}}));
    DevReply moved;
    // Status 307 keeps the method and body, so a client that followed it would repeat the POST and
    // reach the route set up above.
    moved.status = 307;
    moved.contentType.clear();
    moved.headers.append({"Location", (elsewhere.origin() + QStringLiteral("/auth")).toUtf8()});
    server->overrideRoute(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"), moved);
    auto service = makeService(settingsFor(*server));
    TestSupport::await(connectService(*service));

    // The redirect ends as an ordinary refusal of the channel.
    QCOMPARE(TestSupport::failureOf(service->subscribeUser(1)),
             QStringLiteral("Exception: Unable to authorize realtime channel private-user.1"));
    // Looked at before the stricter check below, so that a token sent to the other origin is
    // reported as exactly that.
    for (const DevRequest &request : elsewhere.requests()) {
        QVERIFY(!request.hasHeader("Authorization"));
    }
    QVERIFY(elsewhere.requests().isEmpty());
}

namespace {
// Takes the task and the flag by value, so both live in the coroutine's own frame and stay valid
// after the caller has let go of the returned task.
QCoro::Task<void> runToEnd(QCoro::Task<void> work, std::shared_ptr<bool> ended)
{
    // How the work ends does not matter here. Success and any exception both lead to the flag
    // being set.
    try {
        co_await std::move(work);
    } catch (...) {
    }
    *ended = true;
}
} // namespace

// The app goes while a private channel's authorisation is asked for: the subscribe ends
// (whoever waits for it resumes) instead of waiting for ever on a reply deleted unanswered.
void TestWebSocketRealtimeService::subscribeEndsWhenTheServiceGoesDuringItsAuthorisation()
{
    DevReply slow = DevReply::json(json::object{{"auth", "x"}});
    // A minute is far longer than the waits in this test, so the reply cannot be what ends the
    // subscribe.
    slow.delayMs = 60000;
    server->overrideRoute(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"), slow);
    auto service = makeService(settingsFor(*server));
    TestSupport::await(connectService(*service));
    auto ended = std::make_shared<bool>(false);
    {
        // The handle is dropped at the end of the block while the coroutine runs on by itself.
        // Only the shared flag tells when it has ended.
        QCoro::Task<void> run = runToEnd(service->subscribeChat(5), ended);
    }
    // The service must go while the request is under way, so the test first waits until the server
    // has seen it.
    QTRY_COMPARE(
        server->requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth")).size(), 1);
    // Shows that the subscribe is really still waiting; otherwise the check after the reset would
    // prove nothing.
    QVERIFY(!*ended);
    service.reset();
    QTRY_VERIFY(*ended);
}

void TestWebSocketRealtimeService::answersPings()
{
    auto service = makeService(settingsFor(*server));
    TestSupport::await(connectService(*service));
    const QString socketId = onlySocketId();
    // Two pings in a row must give two answers, so none is merged or skipped.
    server->realtime().sendPing(socketId);
    server->realtime().sendPing(socketId);
    QTRY_COMPARE(server->realtime().framesReceived(QStringLiteral("pusher:pong")).size(), 2);
    const RealtimeConnectionInfo info = server->realtime().connections().first();
    QCOMPARE(info.received,
             (QStringList{R"({"event":"pusher:pong"})", R"({"event":"pusher:pong"})"}));
    // Pings are answered inside the service and do not reach the handler.
    QVERIFY(events.isEmpty());
}

void TestWebSocketRealtimeService::framesReachTheHandler_data()
{
    // Sent to the client exactly as written, so a row can hold text that is not a valid frame.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("delivered"); // name + " " + compact payload, per event

    QTest::newRow("protocol error ignored")
        << R"({"event":"pusher:error","data":{"code":4001,"message":"x"}})" << QStringList();
    QTest::newRow("confirmation with empty object text")
        << R"({"event":"pusher_internal:subscription_succeeded","channel":"public-exchange-board","data":"{}"})"
        << QStringList{"pusher_internal:subscription_succeeded {}"};
    // The data may be JSON text inside a JSON string. It is parsed a second time, so the handler
    // gets an object just as in the next row.
    QTest::newRow("data as object text")
        << R"({"event":"message.sent","data":"{\"message_id\":7,\"x\":\"y\"}"})"
        << QStringList{R"(message.sent {"message_id":7,"x":"y"})"};
    QTest::newRow("data as object") << R"({"event":"typing","data":{"typing":true}})"
                                    << QStringList{R"(typing {"typing":true})"};
    // Data that is readable but not an object is delivered as an empty payload, and the event
    // itself is not lost.
    QTest::newRow("data as array text")
        << R"({"event":"load.updated","data":"[1,2]"})" << QStringList{"load.updated {}"};
    QTest::newRow("data as number")
        << R"({"event":"load.updated","data":5})" << QStringList{"load.updated {}"};
    QTest::newRow("data as empty text")
        << R"({"event":"load.updated","data":""})" << QStringList{"load.updated {}"};
    QTest::newRow("no data") << R"({"event":"load.updated"})" << QStringList{"load.updated {}"};
    // A missing event name is delivered as an empty one, which is why the expected text starts
    // with the separating space.
    QTest::newRow("no event name") << R"({"data":{"a":1}})" << QStringList{R"( {"a":1})"};
    // The tag's beginning is more than a label: the test expects a warning for rows that start
    // with "bad", so a new row of this kind needs it too.
    QTest::newRow("bad: frame not JSON") << "not json" << QStringList();
    QTest::newRow("bad: frame an array") << "[1]" << QStringList();
    QTest::newRow("bad: data text not JSON")
        << R"({"event":"load.updated","data":"{oops"})" << QStringList();
}

void TestWebSocketRealtimeService::framesReachTheHandler()
{
    QFETCH(QString, frame);
    QFETCH(QStringList, delivered);
    auto service = makeService(settingsFor(*server));
    TestSupport::await(connectService(*service));
    const QString socketId = onlySocketId();
    // A frame that cannot be read is logged, never thrown.
    if (QByteArray(QTest::currentDataTag()).startsWith("bad")) {
        // Has to be set up before the frame is sent. Qt Test also fails the row if the announced
        // warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Unhandled error in a realtime frame"));
    }
    server->realtime().sendFrame(socketId, frame);
    // A frame that fails leaves the socket working: the next one still arrives.
    server->realtime().sendFrame(socketId, R"({"event":"end"})");
    // The frame named "end" is a marker. Frames arrive in order, so once it is last in the list
    // the frame under test has been dealt with.
    QTRY_VERIFY(!events.isEmpty() && events.last().name == QLatin1String("end"));
    QStringList got;
    // Leaves out the marker: with typing and end received, the size is 2 and only index 0 is
    // taken.
    for (qsizetype i = 0; i + 1 < events.size(); ++i) {
        got.append(events.at(i).name + QLatin1Char(' ') +
                   QString::fromStdString(json::serialize(events.at(i).payload)));
    }
    QCOMPARE(got, delivered);
    QVERIFY(service->connected());
}

void TestWebSocketRealtimeService::channelsAskedForBeforeConnectAreSentOnOpen()
{
    auto service = makeService(settingsFor(*server));
    // Without a connection the subscribe completes at once and only remembers the channel, as the
    // absence of connections and requests below shows.
    TestSupport::await(service->subscribeChat(5));
    TestSupport::await(service->subscribeDiruzadaBoard());
    TestSupport::await(service->subscribeChat(5));
    QVERIFY(server->realtime().connections().isEmpty());
    QVERIFY(server->requests().isEmpty());
    // Chat 5 was asked for twice but is remembered once, at its first place.
    QCOMPARE(service->desiredChannels(), (QStringList{"private-chat.5", "public-exchange-board"}));

    TestSupport::await(connectService(*service));
    const QString socketId = onlySocketId();
    // The replay is part of the open: it has been sent when connect completes.
    QCOMPARE(service->subscribedChannels(),
             (QStringList{"private-chat.5", "public-exchange-board"}));
    QVERIFY(clientFramesArrived(socketId));
    // The replay runs a few channels at once: a public channel needs no authorisation, so
    // its frame may go out before that of a private one asked for earlier.
    const QStringList frames = subscribeFramesOf(socketId);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.filter(QLatin1String("private-chat.5")).size(), 1);
    QCOMPARE(frames.filter(QLatin1String("public-exchange-board")).size(), 1);
    // The first open replays the channels too, but it does not count as a reconnection.
    QCOMPARE(reconnects, 0);
}

void TestWebSocketRealtimeService::replaysAfterADroppedSocketAndDropsARefusedChannel()
{
    auto service = makeService(settingsFor(*server));
    QSignalSpy scheduled(service.get(), &WebSocketRealtimeService::reconnectScheduled);
    // Starts at a value that no bool converts to, so a handler that never ran differs from one
    // that ran while disconnected.
    int connectedDuringHandler = -1;
    QStringList subscribedDuringHandler;
    // Uses its own handlers instead of connectService(), because the service's state has to be
    // captured at the moment the reconnect handler runs.
    TestSupport::await(service->connect(
        [this](const QString &name, const Json::Object &payload) {
            events.append({name, payload});
        },
        [&]() -> QCoro::Task<void> {
            ++reconnects;
            connectedDuringHandler = service->connected();
            subscribedDuringHandler = service->subscribedChannels();
            co_return;
        },
        token));
    TestSupport::await(service->subscribeChat(5));
    TestSupport::await(service->subscribeDiruzadaBoard());
    TestSupport::await(service->subscribeUser(1));
    const QString first = onlySocketId();
    // The last channel asked for is awaited, so all three subscriptions are in place before the
    // socket is dropped.
    QTRY_COMPARE(server->realtime().subscribers(QStringLiteral("private-user.1")),
                 QStringList{first});

    // The user leaves chat 5 while the socket is down: the replay is refused that channel.
    server->findById("chat_rooms", 5)->at("participant_ids") = json::array{2};
    // The refusal is logged as a warning during the replay, so it has to be announced before the
    // drop that sets everything off.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("Dropping realtime channel private-chat.5 after a refused"));
    server->realtime().drop(first);

    QTRY_COMPARE(reconnects, 1);
    QCOMPARE(scheduled.size(), 1);
    // The first retry waits one unit, which settingsFor() sets to 20 ms.
    QCOMPARE(scheduled.first().first().toLongLong(), 20);
    QVERIFY(service->connected());
    // The store's handler runs after the replay, on a connected service.
    QCOMPARE(connectedDuringHandler, 1);
    QCOMPARE(subscribedDuringHandler, (QStringList{"private-user.1", "public-exchange-board"}));

    const QString second = onlySocketId();
    QVERIFY(!second.isEmpty() && second != first);
    QVERIFY(clientFramesArrived(second));
    const QStringList frames = subscribeFramesOf(second);
    // Two frames for three earlier channels: chat 5 was refused its authorisation, so nothing was
    // sent for it, and the refusal did not stop the others.
    QCOMPARE(frames.size(), 2);
    QVERIFY(frames.at(0).contains(QLatin1String("public-exchange-board")));
    QVERIFY(frames.at(1).contains(QLatin1String("private-user.1")));
    // The refused channel is forgotten altogether, so a later reconnection will not ask for it
    // again. The rest keep the order in which they were asked for.
    QCOMPARE(service->desiredChannels(), (QStringList{"public-exchange-board", "private-user.1"}));
    // A successful reconnection sets the count back, so the next drop would start again with the
    // shortest wait.
    QCOMPARE(service->reconnectAttempts(), 0);
    QVERIFY(!service->reconnectPending());
}

void TestWebSocketRealtimeService::readyTimeOutClosesTheSocketAndRetries()
{
    // The socket opens but the greeting that makes it ready never comes, which leaves the time-out
    // as the only way out.
    server->realtime().greet = false;
    RealtimeSettings settings = settingsFor(*server);
    settings.readyTimeout = std::chrono::milliseconds(150);
    settings.reconnectUnit = std::chrono::milliseconds(100);
    auto service = makeService(settings);
    QSignalSpy scheduled(service.get(), &WebSocketRealtimeService::reconnectScheduled);
    // The next attempt comes one unit later; this time the server greets. It is told so when
    // the attempt is scheduled, before it can start.
    QObject::connect(service.get(), &WebSocketRealtimeService::reconnectScheduled, server.get(),
                     [this] { server->realtime().greet = true; });

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TestSupport::failureOf(connectService(*service)),
             QStringLiteral("Exception: Realtime connection timed out before it was ready"));
    // A little under the 150 ms set above, since timers may fire slightly early.
    QVERIFY(clock.elapsed() >= 140);
    QVERIFY(!service->connected());
    QVERIFY(!service->connecting());
    // The retry is already scheduled when the caller learns of the failure, so a failed first open
    // is retried like a dropped connection.
    QCOMPARE(scheduled.size(), 1);
    QCOMPARE(scheduled.first().first().toLongLong(), 100);
    // The timed-out socket was closed.
    QTRY_VERIFY(!server->realtime().connections().first().open);

    QTRY_VERIFY(service->connected());
    // The timed-out socket and the one of the retry.
    QCOMPARE(server->realtime().connections().size(), 2);
    // The handler runs although no earlier open had succeeded: what counts is that the service
    // reached this connection by its own retry.
    QCOMPARE(reconnects, 1);
    QCOMPARE(service->reconnectAttempts(), 0);
}

void TestWebSocketRealtimeService::backOffGrowsToThirtyUnits()
{
    RealtimeSettings settings = settingsFor(*server);
    // Nothing listens there, so each attempt fails and the waits can grow undisturbed.
    settings.port = closedPort();
    // Keeps the test short: the eight waits add up to 121 units, or 242 ms, well inside the 5000
    // ms allowed below.
    settings.reconnectUnit = std::chrono::milliseconds(2);
    auto service = makeService(settings);
    QSignalSpy scheduled(service.get(), &WebSocketRealtimeService::reconnectScheduled);
    QVERIFY(!TestSupport::failureOf(connectService(*service)).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 8, 5000);
    QList<qint64> delays;
    for (int i = 0; i < 8; ++i) {
        // Dividing by the unit of 2 ms turns the signalled wait back into units, so 60 ms becomes
        // 30.
        delays.append(scheduled.at(i).first().toLongLong() / 2);
    }
    // The wait doubles from one unit, and where 16 would become 32 it is held at 30 from then on.
    QCOMPARE(delays, (QList<qint64>{1, 2, 4, 8, 16, 30, 30, 30}));
    QCOMPARE(reconnects, 0);
    // Ends the cycle of retries, which would otherwise go on for as long as the service exists.
    TestSupport::await(service->disconnect());
    QVERIFY(!service->reconnectPending());
}

void TestWebSocketRealtimeService::overlappingOpensShareOneSocket()
{
    // Holds the first open in its waiting state long enough for the second call to fall into it.
    server->realtime().greetingDelayMs = 100;
    auto service = makeService(settingsFor(*server));
    TestSupport::await(service->subscribeDiruzadaBoard());
    // A QCoro task starts running when it is called, so both opens are under way before either is
    // awaited.
    auto first = connectService(*service);
    auto second = connectService(*service);
    // The later call is awaited first on purpose: it must not complete before the open it joined
    // has finished.
    TestSupport::await(std::move(second));
    // The second waits for the whole open, the replay included.
    QVERIFY(service->connected());
    TestSupport::await(std::move(first));
    QCOMPARE(server->realtime().connections().size(), 1);
    QVERIFY(clientFramesArrived(onlySocketId()));
    // One frame shows that the replay ran once and not once for each caller.
    QCOMPARE(subscribeFramesOf(onlySocketId()).size(), 1);
}

void TestWebSocketRealtimeService::disconnectFailsAPendingOpenAtOnce()
{
    server->realtime().greet = false;
    RealtimeSettings settings = settingsFor(*server);
    // Five times the limit given to failureOf() below, so the failure cannot come from the ready
    // time-out.
    settings.readyTimeout = std::chrono::milliseconds(10000);
    auto service = makeService(settings);
    QSignalSpy scheduled(service.get(), &WebSocketRealtimeService::reconnectScheduled);
    auto pending = connectService(*service);
    // Waits until the server has the socket, so the disconnect falls between the opened socket and
    // the greeting that is still missing.
    QTRY_COMPARE(server->realtime().openSocketIds().size(), 1);
    QVERIFY(service->connecting());

    QElapsedTimer clock;
    clock.start();
    TestSupport::await(service->disconnect());
    QCOMPARE(TestSupport::failureOf(std::move(pending), 2000),
             QStringLiteral("Exception: Realtime connection closed before it was ready"));
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!service->connecting());
    // A disconnect that was asked for schedules no retry, unlike the time-out, which ends the open
    // just as early.
    QVERIFY(scheduled.isEmpty());
    QVERIFY(!service->reconnectPending());
    QTRY_VERIFY(server->realtime().openSocketIds().isEmpty());
}

void TestWebSocketRealtimeService::aFailedOpenLeavesTheNextOpensSocketAlone()
{
    // Keeps both opens waiting for their greeting while the calls below overlap.
    server->realtime().greetingDelayMs = 200;
    auto service = makeService(settingsFor(*server));
    auto first = connectService(*service);
    // Ends the first open, but its task has not been awaited yet, so its failure may be handled
    // only after the second open has begun.
    TestSupport::await(service->disconnect());
    // Signed in again before the first open has even seen its failure.
    auto second = connectService(*service);
    // The clean-up after this failure must touch only the first open's own socket. If it closed
    // whichever socket is current, the second open would fail below.
    QCOMPARE(TestSupport::failureOf(std::move(first)),
             QStringLiteral("Exception: Realtime connection closed before it was ready"));
    TestSupport::await(std::move(second));
    QVERIFY(service->connected());
    // The first socket, aborted in its handshake, closes on the server too; the second stays.
    QTRY_COMPARE(server->realtime().openSocketIds(), QStringList{*service->socketId()});
}

void TestWebSocketRealtimeService::afterDisconnectNothingIsRememberedOrScheduled()
{
    auto service = makeService(settingsFor(*server));
    // Watches from the start, so a retry scheduled at any point of the test would be seen.
    QSignalSpy scheduled(service.get(), &WebSocketRealtimeService::reconnectScheduled);
    TestSupport::await(connectService(*service));
    TestSupport::await(service->subscribeDiruzadaBoard());
    TestSupport::await(service->subscribeUser(1));
    TestSupport::await(service->disconnect());
    QVERIFY(!service->connected());
    QTRY_VERIFY(server->realtime().openSocketIds().isEmpty());
    // The closed socket is gone: nothing is left that could schedule a reconnection.
    QTRY_VERIFY(service->findChildren<QWebSocket *>().isEmpty());
    QVERIFY(!service->reconnectPending());
    QVERIFY(scheduled.isEmpty());
    // Counts closed sockets as well, so it also rules out a reconnection that came and went.
    QCOMPARE(server->realtime().connections().size(), 1);
    QVERIFY(service->desiredChannels().isEmpty());

    // The same service is used again after the disconnect, as when someone signs in anew.
    TestSupport::await(connectService(*service));
    const QString socketId = onlySocketId();
    QVERIFY(clientFramesArrived(socketId));
    // Channels of the earlier connection must not be replayed on the new one.
    QVERIFY(subscribeFramesOf(socketId).isEmpty());
    TestSupport::await(service->subscribeChat(5));
    QTRY_COMPARE(subscribeFramesOf(socketId).size(), 1);
    // An open asked for after a disconnect is a first open again, so the reconnect handler stays
    // out of it.
    QCOMPARE(reconnects, 0);
}

VARNEL_TEST_MAIN(TestWebSocketRealtimeService)

} // namespace tst_websocket_realtime_service

#include "tst_websocket_realtime_service.moc"
