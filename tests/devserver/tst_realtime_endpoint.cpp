// The stand-in server's Pusher endpoint and its channel-authorisation route, driven by a
// bare WebSocket client.
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QWebSocket>

namespace tst_realtime_endpoint {

namespace json = boost::json;

namespace {

// A raw client socket that keeps every frame it got, decoded.
class Client
{
public:
    // The handler is connected before the socket opens, so the greeting cannot be missed. Opening
    // only starts the connection: frames arrive while the event loop runs, which is why the tests
    // wait before they read them. The handler holds this object's address, so a client has to stay
    // where it was built.
    explicit Client(const QUrl &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            frames.append(TestSupport::object(text.toStdString()));
        });
        socket.open(url);
    }

    // The "data" of a frame, which the protocol sends as JSON text.
    static json::object dataOf(const json::object &frame)
    {
        const json::value &data = frame.at("data");
        // A string is parsed first and an object is taken as it is. Any other kind makes as_object
        // throw.
        return data.is_string() ? TestSupport::object(std::string(data.get_string()))
                                : data.as_object();
    }
    // The index is not checked here, so callers first wait until that many frames have come in.
    // Frame 0 is the greeting.
    QString event(qsizetype i) const
    {
        return QString::fromStdString(std::string(frames.at(i).at("event").as_string()));
    }
    void send(const json::object &frame)
    {
        socket.sendTextMessage(QString::fromStdString(json::serialize(frame)));
    }

    QWebSocket socket;
    QList<json::object> frames;
};

} // namespace

// Each test runs a real server on the local machine and looks at it from both ends: the frames a
// Client collected, and what server->realtime() recorded about the same connection. Sockets and
// HTTP replies both need the event loop, so every exchange is followed by a wait before its result
// is checked.
class TestRealtimeEndpoint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void greetsOnlyOnItsOwnPath();
    void authorisationRoute_data();
    void authorisationRoute();
    void subscriptionsCheckTheSignature_data();
    void subscriptionsCheckTheSignature();
    void pingsArePongedAndEventsReachOnlySubscribers();
    void dropClosesTheConnection();

private:
    QUrl socketUrl(const QString &path) const;
    QString greetedSocketId(Client &client) const;
    std::pair<int, QByteArray> authorize(const QByteArray &body, const QString &token);

    std::unique_ptr<DevServer> server;
    QNetworkAccessManager nam;
    QString token;
};

// User 1, whose token is kept, takes part in room 5 but not in room 6. The rows of the
// authorisation test rest on that difference. A failure in here keeps the test function from
// running.
void TestRealtimeEndpoint::init()
{
    server = std::make_unique<DevServer>();
    server->collection("users").push_back(json::object{{"id", 1}});
    server->collection("users").push_back(json::object{{"id", 2}});
    server->collection("chat_rooms")
        .push_back(json::object{{"id", 5}, {"participant_ids", json::array{1, 2}}});
    server->collection("chat_rooms")
        .push_back(json::object{{"id", 6}, {"participant_ids", json::array{2}}});
    // Port 0 leaves the choice of a free port to the system, and socketUrl asks the server which
    // one it got. A result of 0 counts as a failed start.
    QVERIFY(server->start(0) != 0);
    token = server->issueToken(1);
}

void TestRealtimeEndpoint::cleanup()
{
    server.reset();
}

QUrl TestRealtimeEndpoint::socketUrl(const QString &path) const
{
    // The query is part of what greetsOnlyOnItsOwnPath checks, since the server records the
    // address each connection asked for.
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2?protocol=7").arg(server->port()).arg(path));
}

// Gives the socket id from the greeting, or an empty string when nothing came within five seconds
// or the first frame was something else. It returns a value, so it cannot use QVERIFY, which
// returns nothing from the function it stands in; callers check for the empty string instead.
QString TestRealtimeEndpoint::greetedSocketId(Client &client) const
{
    QTRY_LOOP_IMPL_PUBLIC(!client.frames.isEmpty(), 5000);
    if (client.frames.isEmpty() ||
        client.event(0) != QLatin1String("pusher:connection_established")) {
        return {};
    }
    const json::object data = Client::dataOf(client.frames.first());
    return QString::fromStdString(std::string(data.at("socket_id").as_string()));
}

// Posts the form to the authorisation route and waits for the answer. If none comes within five
// seconds there is no status attribute, and the code reads 0.
std::pair<int, QByteArray> TestRealtimeEndpoint::authorize(const QByteArray &body,
                                                           const QString &bearer)
{
    QNetworkRequest request(QUrl(server->origin() + QStringLiteral("/broadcasting/auth")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // An empty token sends no Authorization header at all, which is the "signed out" case.
    if (!bearer.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    }
    QNetworkReply *reply = nam.post(request, body);
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 5000);
    // Deletion waits for the event loop, so the reply can still be read on the next line.
    reply->deleteLater();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

void TestRealtimeEndpoint::greetsOnlyOnItsOwnPath()
{
    // Qt's server says so itself when the upgrade is declined.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("WebSocket received but"));
    Client stranger(socketUrl(QStringLiteral("/app/another-key")));
    // The client has already begun to connect, but the failure is only reported once the event
    // loop runs, so the spy is in time. The overload is named because QWebSocket also has a getter
    // called error.
    QSignalSpy failed(&stranger.socket,
                      qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    QTRY_VERIFY(!failed.isEmpty());
    // A declined upgrade leaves no trace in the connection list, not even a closed entry.
    QVERIFY(server->realtime().connections().isEmpty());

    Client client(socketUrl(server->realtime().path()));
    const QString socketId = greetedSocketId(client);
    // Two numbers joined by a dot, the form that the "bad socket id" row breaks.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(socketId).hasMatch());
    QCOMPARE(server->realtime().openSocketIds(), QStringList{socketId});
    QCOMPARE(server->realtime().connections().first().requestUrl.query(),
             QStringLiteral("protocol=7"));
}

void TestRealtimeEndpoint::authorisationRoute_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("socketId");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");

    QTest::newRow("own user channel") << "private-user.1"
                                      << "123.456" << true << 200;
    QTest::newRow("chat participant") << "private-chat.5"
                                      << "123.456" << true << 200;
    QTest::newRow("someone else's user channel") << "private-user.2"
                                                 << "123.456" << true << 403;
    QTest::newRow("chat of others") << "private-chat.6"
                                    << "123.456" << true << 403;
    // A room that does not exist gets the same 403 as a room of others, not a 404.
    QTest::newRow("unknown chat") << "private-chat.99"
                                  << "123.456" << true << 403;
    // Public channels are subscribed to without a signature, and the route refuses to sign one.
    QTest::newRow("public channel") << "public-exchange-board"
                                    << "123.456" << true << 403;
    QTest::newRow("bad socket id") << "private-user.1"
                                   << "123" << true << 422;
    // Channel and socket id are those of the first row, so the missing token alone makes the
    // difference.
    QTest::newRow("signed out") << "private-user.1"
                                << "123.456" << false << 401;
}

void TestRealtimeEndpoint::authorisationRoute()
{
    QFETCH(QString, channel);
    QFETCH(QString, socketId);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    // The form is put together without percent-encoding. That works because the rows use only
    // letters, digits, dots and hyphens; a value with "&" or "+" would have to be encoded first.
    const auto [code, body] =
        authorize("socket_id=" + socketId.toUtf8() + "&channel_name=" + channel.toUtf8(),
                  signedIn ? token : QString());
    QCOMPARE(code, status);
    if (status == 200) {
        // The whole body is compared with what the server's own sign gives for the same socket and
        // channel, so an extra field would fail too.
        QCOMPARE(
            QString::fromUtf8(body),
            QStringLiteral(R"({"auth":"%1"})").arg(server->realtime().sign(socketId, channel)));
        // The key, a colon and 64 hex digits of HMAC-SHA256.
        QVERIFY(
            QRegularExpression(QStringLiteral("^%1:[0-9a-f]{64}$").arg(server->realtime().appKey()))
                .match(server->realtime().sign(socketId, channel))
                .hasMatch());
    }
}

void TestRealtimeEndpoint::subscriptionsCheckTheSignature_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("auth"); // "sign" for the route's own signature
    QTest::addColumn<bool>("accepted");

    QTest::newRow("public without auth") << "public-exchange-board"
                                         << "" << true;
    QTest::newRow("private, signed by the route") << "private-chat.5"
                                                  << "sign" << true;
    QTest::newRow("private without auth") << "private-chat.5"
                                          << "" << false;
    // Sent as it stands: the right shape up to the colon, then 4 hex digits where a real signature
    // has 64.
    QTest::newRow("private, forged") << "private-chat.5"
                                     << "varnel-local:00ff" << false;
    // The route really signs this one, for the same user and channel, but for socket "1.2". It
    // shows that a signature is tied to its socket.
    QTest::newRow("private, another socket's signature") << "private-chat.5"
                                                         << "other" << false;
}

void TestRealtimeEndpoint::subscriptionsCheckTheSignature()
{
    QFETCH(QString, channel);
    QFETCH(QString, auth);
    QFETCH(bool, accepted);
    Client client(socketUrl(server->realtime().path()));
    const QString socketId = greetedSocketId(client);
    QVERIFY(!socketId.isEmpty());

    json::object data{{"channel", channel.toStdString()}};
    if (auth == QLatin1String("sign") || auth == QLatin1String("other")) {
        // "1.2" has the form of a socket id, so the route answers 200 and the refusal can only
        // come from the subscription.
        const QString forSocket = auth == QLatin1String("sign") ? socketId : QStringLiteral("1.2");
        const auto [code, body] = authorize(
            "socket_id=" + forSocket.toUtf8() + "&channel_name=" + channel.toUtf8(), token);
        QCOMPARE(code, 200);
        data["auth"] = TestSupport::object(body.toStdString()).at("auth");
    } else if (!auth.isEmpty()) {
        // An empty auth reaches neither branch, so the frame then carries no "auth" key.
        data["auth"] = auth.toStdString();
    }
    client.send(json::object{{"event", "pusher:subscribe"}, {"data", data}});
    // The greeting and one answer. Accepted or refused, a subscription gets exactly one frame
    // back.
    QTRY_COMPARE(client.frames.size(), 2);
    if (accepted) {
        QCOMPARE(client.event(1), QStringLiteral("pusher_internal:subscription_succeeded"));
        QCOMPARE(QString::fromStdString(std::string(client.frames.at(1).at("channel").as_string())),
                 channel);
        QCOMPARE(server->realtime().subscribers(channel), QStringList{socketId});
    } else {
        QCOMPARE(client.event(1), QStringLiteral("pusher:error"));
        QVERIFY(server->realtime().subscribers(channel).isEmpty());
    }
}

void TestRealtimeEndpoint::pingsArePongedAndEventsReachOnlySubscribers()
{
    Client listener(socketUrl(server->realtime().path()));
    Client other(socketUrl(server->realtime().path()));
    const QString socketId = greetedSocketId(listener);
    QVERIFY(!greetedSocketId(other).isEmpty());
    listener.send(json::object{{"event", "pusher:subscribe"},
                               {"data", json::object{{"channel", "public-exchange-board"}}}});
    listener.send(json::object{{"event", "pusher:ping"}, {"data", json::object{}}});
    // Greeting, subscription answer, pong. Waiting for all three also makes sure that the
    // subscription stands before the publish below.
    QTRY_COMPARE(listener.frames.size(), 3);
    QCOMPARE(listener.event(2), QStringLiteral("pusher:pong"));

    // The result is the number of sockets reached: one, though two clients are connected.
    QCOMPARE(server->publish(QStringLiteral("public-exchange-board"),
                             QStringLiteral("diruzada.board.updated"),
                             json::object{{"load_id", 9}}),
             1);
    QTRY_COMPARE(listener.frames.size(), 4);
    // The payload travels as JSON text inside the "data" string, hence the escaped quotes. The
    // frame is compared as text, so the order of its keys counts as well.
    QCOMPARE(
        json::serialize(listener.frames.at(3)),
        R"({"event":"diruzada.board.updated","channel":"public-exchange-board","data":"{\"load_id\":9}"})");
    // The other client is not subscribed to the board: the answer to a subscription it asks
    // for after the publish is the next frame it gets.
    other.send(json::object{{"event", "pusher:subscribe"},
                            {"data", json::object{{"channel", "public-other"}}}});
    QTRY_COMPARE(other.frames.size(), 2);
    QCOMPARE(other.event(1), QStringLiteral("pusher_internal:subscription_succeeded"));

    // The server's own ping.
    server->realtime().sendPing(socketId);
    QTRY_COMPARE(listener.frames.size(), 5);
    QCOMPARE(listener.event(4), QStringLiteral("pusher:ping"));
    // The one recorded ping is the listener's; the ping the server sent does not count as
    // received.
    QCOMPARE(server->realtime().framesReceived(QStringLiteral("pusher:ping")).size(), 1);
}

void TestRealtimeEndpoint::dropClosesTheConnection()
{
    Client client(socketUrl(server->realtime().path()));
    const QString socketId = greetedSocketId(client);
    // Set up before the drop so that the signal cannot slip past.
    QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
    server->realtime().drop(socketId);
    QTRY_COMPARE(closed.size(), 1);
    // The client's signal says nothing about how far the server has got with its own side, so this
    // is waited for separately.
    QTRY_VERIFY(server->realtime().openSocketIds().isEmpty());
    // The record outlives the connection: openSocketIds is empty, while connections still holds
    // the entry, marked as not open.
    QCOMPARE(server->realtime().connections().size(), 1);
    QVERIFY(!server->realtime().connections().first().open);
    QCOMPARE(server->publish(QStringLiteral("public-exchange-board"), QStringLiteral("x"), {}), 0);
}

VARNEL_TEST_MAIN(TestRealtimeEndpoint)

} // namespace tst_realtime_endpoint

#include "tst_realtime_endpoint.moc"
