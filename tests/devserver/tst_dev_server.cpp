// The stand-in server's own behaviour: bearer checks, malformed requests, scripted replies.
#include "devserver/dev_server.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>

namespace tst_dev_server {

namespace {

// Keeps the network error beside the status, because a connection that breaks off has no status to
// look at, just 0.
struct Answer
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Takes a complete URL, so the same helper reaches the API below baseUrl(), paths below origin()
// and the separate program started further down.
Answer send(QNetworkAccessManager &nam, const QByteArray &verb, const QString &url,
            const QByteArray &body = {}, const QByteArray &token = {},
            const QByteArray &contentType = "application/json")
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", contentType);
    // An empty token leaves the header out altogether, which is how the tests send a request
    // without a login.
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 10000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->error()};
    reply->deleteLater();
    return a;
}

} // namespace

// There is no cleanup(): each init() replaces the server of the test before, so overrides, tokens
// and request counts do not carry over.
class TestDevServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void meNeedsAValidToken();
    void malformedRequests_data();
    void malformedRequests();
    void overridesAreCountedAndDelayed();
    void droppedConnection();
    void goesAwayAndComesBack();
    void programPrintsItsBaseUrl();

private:
    std::unique_ptr<DevServer> server;
    QNetworkAccessManager nam;
};

// The assignment destroys the old server before the new one starts listening. Port 0 picks a free
// port, and a result of 0 means that the start failed.
void TestDevServer::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed("demo");
    QVERIFY(server->start(0) != 0);
}

// A missing, an unknown and a revoked token all give 401. The last check uses the very token that
// worked before, so the revocation alone makes the difference.
void TestDevServer::meNeedsAValidToken()
{
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me").status, 401);
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me", {}, "forged").status, 401);
    const QByteArray token = server->issueToken(2).toUtf8();
    const Answer ok = send(nam, "GET", server->baseUrl() + "/me", {}, token);
    QCOMPARE(ok.status, 200);
    const auto me = TestSupport::object(ok.body.toStdString());
    QCOMPARE(me.at("data").at("id").as_int64(), 2);
    QVERIFY(!me.at("data").as_object().contains("password"));
    server->revokeToken(QString::fromUtf8(token));
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me", {}, token).status, 401);
}

// Paths include /api because they are joined to origin(). A known path with another method is 405,
// an unknown path 404.
void TestDevServer::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown route") << QByteArray("GET") << "/api/nowhere" << QByteArray() << 404;
    QTest::newRow("wrong method") << QByteArray("DELETE") << "/api/me" << QByteArray() << 405;
    QTest::newRow("bad json body") << QByteArray("POST") << "/api/me" << QByteArray("{oops") << 400;
    // Valid JSON is not enough: the body has to be an object at the top level, so an array is
    // refused like broken text.
    QTest::newRow("json array body") << QByteArray("POST") << "/api/me" << QByteArray("[]") << 400;
}

void TestDevServer::malformedRequests()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Sent with a valid token, so that a 401 cannot hide the status the row is about.
    const Answer a = send(nam, verb, server->origin() + path, body, server->issueToken(1).toUtf8());
    QCOMPARE(a.status, status);
    const auto error = TestSupport::object(a.body.toStdString());
    // Clients show this text, so each of these refusals must carry a message whatever its status.
    QVERIFY(error.at("message").is_string());
}

void TestDevServer::overridesAreCountedAndDelayed()
{
    DevReply slow = DevReply::error(503, "Busy");
    slow.delayMs = 300;
    // The last argument limits the override to one request: the first call gets the 503, the
    // second falls through to the real route and gets 200.
    server->overrideRoute("GET", "/api/me", slow, 1);
    const QByteArray token = server->issueToken(1).toUtf8();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me", {}, token).status, 503);
    // The reply is held back for 300 ms; asking for 250 leaves room for coarse timers.
    QVERIFY(timer.elapsed() >= 250);
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me", {}, token).status, 200);
    // Requests answered by an override are recorded like the others, hence 2.
    QCOMPARE(server->requestsTo("GET", "/api/me").size(), 2);
}

void TestDevServer::droppedConnection()
{
    DevReply drop;
    drop.drop = true;
    server->overrideRoute("GET", "/api/me", drop);
    const Answer a = send(nam, "GET", server->baseUrl() + "/me");
    // The connection closes before any status line, so the failure shows up in the network error
    // alone.
    QCOMPARE(a.status, 0);
    QVERIFY(a.error != QNetworkReply::NoError);
}

// A kept-alive connection is cut as well, so a client cannot go on talking to a server that
// went away; tokens stay good once it is back on the same port.
void TestDevServer::goesAwayAndComesBack()
{
    const QByteArray token = server->issueToken(1).toUtf8();
    // Leaves an open connection in nam that the next request would like to reuse, which is the
    // case goAway() has to cut.
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me", {}, token).status, 200);
    const quint16 port = server->port();

    server->goAway();
    const Answer away = send(nam, "GET", server->baseUrl() + "/me", {}, token);
    QCOMPARE(away.status, 0);
    // A refused connection shows that nobody listens on the port; a connection merely dropped
    // would report another error.
    QCOMPARE(away.error, QNetworkReply::ConnectionRefusedError);

    QVERIFY(server->comeBack());
    QCOMPARE(server->port(), port);
    QCOMPARE(send(nam, "GET", server->baseUrl() + "/me", {}, token).status, 200);
}

// Runs the real program in a process of its own and treats the first line it prints as its
// interface: the line must be the base URL and nothing else.
void TestDevServer::programPrintsItsBaseUrl()
{
    const QString program = qEnvironmentVariable("VARNEL_BUILD_DIR") + "/varnel-devserver";
    // Without the program the whole test is skipped, including the check of a bad option at the
    // end.
    if (!QFile::exists(program)) {
        QSKIP("varnel-devserver is not built in this build directory");
    }
    QProcess process;
    // Port 0 lets the program choose, so its output is the one place to learn the address.
    process.start(program, {"--port", "0", "--seed", "demo"});
    QVERIFY(process.waitForStarted());
    // canReadLine() waits for the line break, so a half-written address is not taken for the
    // whole.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(QRegularExpression("^http://127\\.0\\.0\\.1:[0-9]+/api$").match(line).hasMatch(),
             qPrintable(line));
    const Answer a = send(nam, "GET", line + "/me");
    // 401 without a token shows that the API answers behind the printed address.
    QCOMPARE(a.status, 401);
    process.kill();
    // Waits for the end after kill(), since destroying a QProcess that still runs makes Qt
    // complain and block.
    process.waitForFinished();

    QProcess bad;
    bad.start(program, {"--port", "abc"});
    QVERIFY(bad.waitForFinished());
    // A port that is not a number must end the program with code 2 instead of starting it on some
    // default.
    QCOMPARE(bad.exitCode(), 2);
}

VARNEL_TEST_MAIN(TestDevServer)

} // namespace tst_dev_server

#include "tst_dev_server.moc"
