// The REST client against the in-process stand-in server.
#include "core/api/api_client.h"
#include "devserver/dev_server.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QCoro/QCoroSignal>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <limits>

namespace tst_api_client {

using TestSupport::await;

namespace {

// A secure store that answers only once the test opens it, as a keyring answers later.
class HeldSecureStore : public QObject, public MemorySecureStore
{
    Q_OBJECT
public:
    // Notes the value at the time of the call, waits for opened(), and then answers with either
    // that value or a fresh look at the store. The other operations are not held back.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // A keyring that answered before a later change, its answer arriving after it.
        const std::optional<QString> before =
            values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
        // The signal releases only reads that are already waiting; one that starts after it was
        // emitted waits for the next.
        auto opening = qCoro(this, &HeldSecureStore::opened);
        co_await std::move(opening);
        // The flag is looked at after the wait, so a test may still set it while a read is
        // pending.
        if (answersFromBefore) {
            co_return before;
        }
        QCoro::Task<std::optional<QString>> reading = MemorySecureStore::read(key);
        co_return co_await std::move(reading);
    }

    // When false, the answer reflects changes made while the read waited; when true, it is the
    // value from before them.
    bool answersFromBefore = false;

Q_SIGNALS:
    void opened();
};

// Drops the result so that tasks of different types fit into one Task<void> variable. An exception
// still passes through to whoever awaits it.
template <class T> QCoro::Task<void> withoutValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// How the work ended: "done", the name of the error type or "other: " and the error text.
QCoro::Task<void> recordOutcome(QCoro::Task<void> work, std::shared_ptr<QString> outcome)
{
    // Handlers are tried in order, so the named types stand before std::exception, which would
    // otherwise take those derived from it. The outcome is held by a shared pointer in the
    // coroutine's own frame and can be written even after the caller let go of it.
    try {
        co_await std::move(work);
        *outcome = QStringLiteral("done");
    } catch (const ClientClosedError &) {
        *outcome = QStringLiteral("ClientClosedError");
    } catch (const TransportError &) {
        *outcome = QStringLiteral("TransportError");
    } catch (const std::exception &error) {
        *outcome = QStringLiteral("other: ") + errorText(error);
    }
}

// A server that reads each request whole and answers a GET, but carries out any other
// request and then closes the connection without a word, as a server whose link broke
// after it acted. It counts what reaches it.
class ActsThenHangsUp : public QTcpServer
{
public:
    ActsThenHangsUp()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                // The socket is the context object, so this connection ends together with it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Lets a test tell whether a later request reused a connection or opened another.
    int connections = 0;
    QList<QByteArray> changes; // the request lines of the requests that were not GETs
    // Filled together with changes, so the body at an index belongs to the request line at the
    // same index.
    QList<QByteArray> bodies;

private:
    // Gathers the bytes of one connection and handles each complete request in them. A signal may
    // bring half a request or several at once, which is why bytes are buffered and the handling
    // loops.
    void read(QTcpSocket *socket)
    {
        // This refers to the entry inside the hash, which is created empty at a connection's first
        // bytes. It is no longer valid once the entry is removed below.
        QByteArray &buffer = _buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            // Without the blank line the head is incomplete; the bytes stay in the buffer and the
            // next signal continues from there.
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                return;
            }
            // A request without a Content-Length header, as a plain GET, is taken to have no body.
            qsizetype length = 0;
            // Splitting at the line feed leaves a carriage return at the end of each line, which
            // trimmed() removes. Header names are compared in lower case because HTTP ignores
            // their case.
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // 15 is the length of "content-length:".
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // The 4 counts the blank line's "\r\n\r\n". With the head ending at 100 and a body of
            // 16 bytes, the request is whole at 120.
            if (buffer.size() < headEnd + 4 + length) {
                return;
            }
            // Request line and body are copied out before the buffer is cut.
            const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
            const QByteArray body = buffer.mid(headEnd + 4, length);
            // What remains is the start of the next request on this connection.
            buffer.remove(0, headEnd + 4 + length);
            // The announced length matches the two bytes of "{}", and the connection stays open so
            // that the client can use it for the next request.
            if (requestLine.startsWith("GET ")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 2\r\nConnection: keep-alive\r\n\r\n{}");
                continue;
            }
            // The change is recorded before the connection closes, so a request sent twice appears
            // as two entries.
            changes.append(requestLine);
            bodies.append(body);
            // The buffer reference ends here, so the function returns without another turn of the
            // loop.
            _buffers.remove(socket);
            // Nothing is written first: the client sees its request taken and the connection
            // closed without an answer.
            socket->disconnectFromHost();
            return;
        }
    }

    // The bytes received on each connection that do not yet make a complete request.
    QHash<QTcpSocket *, QByteArray> _buffers;
};

} // namespace

// QtTest calls init() and cleanup() around each row of each test, so server, store and client are
// new every time and recorded requests start from none. A slot ending in _data fills the table for
// the slot of the same name.
class TestApiClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void answersCompleteInArrivalOrder();
    void largeAnswerArrivesWhole();
    void readerFailureIsKeptForTake();
    void transportFailureIsNotAnApiException();
    void transportErrorsNameNoQuery_data();
    void transportErrorsNameNoQuery();
    void announcedLengthSetsAsideABoundedBuffer();
    void headersOfEachOperation();
    void headersTellNothingAboutTheDesktop();
    void bodiesAreJsonInOrder();
    void queryRules();
    void resolveUri_data();
    void resolveUri();
    void getBytes();
    void getBytesKeepsTheTokenToTheApiOrigin();
    void getBytesFollowsRedirectsWithoutTheToken();
    void tokenOperations();
    void signOutDuringASwapLeavesNoToken_data();
    void signOutDuringASwapLeavesNoToken();
    void tokenWritesFailLikeTheStore();
    void signInAndSignOutForgetTheAdminToken();
    void sessionInMemoryWritesNoToken();
    void multipartLayout();
    void pathSegments();
    void pathSegmentsReachTheirRoute_data();
    void pathSegmentsReachTheirRoute();
    void errorTextForms();
    void destroyedWhileWorkRuns_data();
    void destroyedWhileWorkRuns();
    void aChangeIsSentOnceWhenTheAnswerIsLost_data();
    void aChangeIsSentOnceWhenTheAnswerIsLost();

private:
    // The client is given the store as a plain pointer, so the store has to outlive it. Members
    // are destroyed in reverse order, which fits this order of declaration.
    std::unique_ptr<DevServer> server;
    std::unique_ptr<MemorySecureStore> store;
    std::unique_ptr<ApiClient> api;
};

// The server must be started before the client is made, since the client takes its address at
// construction.
void TestApiClient::init()
{
    server = std::make_unique<DevServer>();
    QVERIFY(server->start(0) != 0);
    store = std::make_unique<MemorySecureStore>();
    api = std::make_unique<ApiClient>(server->baseUrl(), store.get());
}

// The client goes first because it uses the store and may still have requests open at the server.
void TestApiClient::cleanup()
{
    api.reset();
    store.reset();
    server.reset();
}

void TestApiClient::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // "ok:<json>" or "<ErrorType>:<text form>"

    // After the error type come the text to show, a bar and the answer's body as the exception
    // keeps it.
    QTest::newRow("422 with field errors")
        << 422 << QByteArray("application/json")
        << QByteArray(R"({"message":"The rate is invalid.","errors":{"rate":["Too low"]}})")
        << R"(ApiException:The rate is invalid.|{"message":"The rate is invalid.","errors":{"rate":["Too low"]}})";
    // A body that is no JSON is a FormatError even with an error status, so the caller gets no
    // ApiException here.
    QTest::newRow("500 html page") << 500 << QByteArray("text/html")
                                   << QByteArray("<html><body>Oops</body></html>") << "FormatError";
    // An empty body reads as an empty object. The 404 row below shows the same for an error, with
    // "Request failed" as its text.
    QTest::newRow("204 no body") << 204 << QByteArray() << QByteArray() << "ok:{}";
    // This is valid JSON but no object, which is told apart from text that is no JSON at all.
    QTest::newRow("200 array") << 200 << QByteArray("application/json") << QByteArray("[1,2]")
                               << "TypeError";
    QTest::newRow("200 number") << 200 << QByteArray("application/json") << QByteArray("5")
                                << "TypeError";
    QTest::newRow("404 empty") << 404 << QByteArray("application/json") << QByteArray()
                               << "ApiException:Request failed|{}";
    QTest::newRow("400 message not text")
        << 400 << QByteArray("application/json") << QByteArray(R"({"message":5})")
        << R"(ApiException:Request failed|{"message":5})";
    // A message of blanks counts as none and the general text is shown instead, while the body is
    // kept as it came.
    QTest::newRow("400 blank message")
        << 400 << QByteArray("application/json") << QByteArray(R"({"message":" "})")
        << R"(ApiException:Request failed|{"message":" "})";
    QTest::newRow("201 object") << 201 << QByteArray("application/json")
                                << QByteArray(R"({"b":1,"a":2})") << R"(ok:{"b":1,"a":2})";
    QTest::newRow("json without charset is utf-8")
        << 200 << QByteArray("application/json") << QByteArray("{\"n\":\"Zür\xc3\xbc\"}")
        << "ok:{\"n\":\"Zür\xc3\xbc\"}";
    QTest::newRow("no content type is utf-8")
        << 200 << QByteArray() << QByteArray("{\"n\":\"\xc3\xa9\"}") << "ok:{\"n\":\"\xc3\xa9\"}";
    QTest::newRow("problem+json is utf-8")
        << 200 << QByteArray("application/problem+json") << QByteArray("{\"n\":\"\xc3\xa9\"}")
        << "ok:{\"n\":\"\xc3\xa9\"}";
    // The single byte e9 is é in Latin-1 and must come out as the UTF-8 pair c3 a9. Read as UTF-8
    // it would be invalid.
    QTest::newRow("text/plain without charset is latin-1")
        << 200 << QByteArray("text/plain") << QByteArray("{\"n\":\"\xe9\"}")
        << "ok:{\"n\":\"\xc3\xa9\"}";
    // The byte ff cannot occur in UTF-8. The answer fails rather than having the byte replaced.
    QTest::newRow("invalid utf-8") << 200 << QByteArray("application/json; charset=utf-8")
                                   << QByteArray("{\"n\":\"\xff\"}") << "FormatError";
    // Only a truly empty body stands for an empty object; blanks go to the parser and fail there.
    QTest::newRow("whitespace only is no JSON")
        << 200 << QByteArray("application/json") << QByteArray("  ") << "FormatError";
}

// Each row is run four times, on arrival and on a worker, with and without a reader, and must have
// the same outcome each time.
void TestApiClient::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    DevReply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    server->overrideRoute("GET", "/api/probe", reply);

    // The same rules whether the answer is returned or given to a reader, and whether it is
    // read when it arrives or on a worker.
    for (const bool onWorker : {false, true}) {
        // The limit decides by size where an answer is read. At 0 even these short ones go to a
        // worker; at the default they are read as they arrive.
        api->setWorkerAnswerBytes(onWorker ? 0 : ApiClient::kWorkerAnswerBytes);
        for (const bool decoded : {false, true}) {
            QString actual;
            try {
                Json::Object map;
                if (decoded) {
                    // take() stands inside the try because an error met while decoding may surface
                    // there and not in the request.
                    map = await(api->getDecoded("/probe", std::nullopt, Json::detachedCopy)).take();
                } else {
                    map = await(api->get("/probe"));
                }
                // Comparing serialized text also checks the order of the keys, as in
                // {"b":1,"a":2}.
                actual = "ok:" + QString::fromStdString(Json::serialize(map));
            } catch (const ApiException &e) {
                actual = "ApiException:" + errorText(e) + "|" +
                         QString::fromStdString(Json::serialize(e.body));
            } catch (const FormatError &) {
                actual = "FormatError";
            } catch (const TypeError &) {
                actual = "TypeError";
            }
            // The message names the pass that differed, since four of them share one row.
            QVERIFY2(actual == outcome,
                     qPrintable(QStringLiteral("%1, %2: %3")
                                    .arg(onWorker ? "worker" : "on arrival",
                                         decoded ? "reader" : "returned", actual)));
        }
    }
}

// Two coroutines note when they resume, which shows the order in which answers reach their callers
// whatever the time each takes to read.
void TestApiClient::answersCompleteInArrivalOrder()
{
    // The large answer arrives first and is read on a worker that is held up until the small
    // one has arrived too: the small one still completes second.
    server->overrideRoute(
        "GET", "/api/large",
        DevReply::json(Json::Object{{"n", 1}, {"padding", std::string(200, 'x')}}));
    DevReply small = DevReply::json(Json::Object{{"n", 2}});
    // The delay makes the small answer arrive after the large one, which the server sends at once.
    small.delayMs = 200;
    server->overrideRoute("GET", "/api/small", small);
    // The limit lies between the two answers: 200 characters of padding send the large one to a
    // worker, while {"n":2} has 7 bytes and needs none.
    api->setWorkerAnswerBytes(100);
    // It starts without permits, so the reader blocks its worker until release() is called below.
    QSemaphore release;
    QStringList order;
    auto reader = [&release](const Json::Object &answer) {
        release.acquire();
        return Json::detachedCopy(answer);
    };
    // A coroutine lambda reaches its captures through the lambda object, so the object is a named
    // local that outlives the running task.
    auto readLarge = [&]() -> QCoro::Task<void> {
        Decoded<Json::Object> read = co_await api->getDecoded("/large", std::nullopt, reader);
        order.append("large " + QString::number(read.take().at("n").as_int64()));
    };
    auto readSmall = [&]() -> QCoro::Task<void> {
        const Json::Object answer = co_await api->get("/small");
        order.append("small " + QString::number(answer.at("n").as_int64()));
    };
    // A QCoro task starts running when it is called, so the large request is sent before the small
    // one.
    QCoro::Task<void> large = readLarge();
    QCoro::Task<void> smallTask = readSmall();
    // This waits until the server has received the second request. The order must still be empty,
    // because the large answer's reader is held.
    QTRY_VERIFY_WITH_TIMEOUT(server->requestsTo("GET", "/api/small").size() == 1, 5000);
    QVERIFY(order.isEmpty());
    // Had the small answer been completed before the held large one, it would stand first.

    release.release();
    // Both names are compared in one list, so a missing, repeated or swapped completion fails
    // alike.
    QTRY_COMPARE_WITH_TIMEOUT(order, QStringList({"large 1", "small 2"}), 5000);
}

void TestApiClient::largeAnswerArrivesWhole()
{
    // Many times the slice a reply is read in, so that it arrives in many pieces and the last
    // one is taken when the reply ends.
    Json::Array items;
    // The ë takes two bytes in UTF-8, so a piece of the reply may end in the middle of a
    // character. The varying numbers would reveal pieces lost or put in the wrong order.
    for (int i = 0; i < 80000; ++i) {
        items.push_back(Json::Object{{"id", i}, {"city", "Durrës " + std::to_string(i * 7)}});
    }
    const Json::Object sent{{"data", std::move(items)}};
    const DevReply reply = DevReply::json(sent);
    // Guards the premise of the test: a body that became smaller might arrive in too few pieces to
    // prove anything.
    QVERIFY(reply.body.size() > 2 * 1024 * 1024);
    server->overrideRoute("GET", "/api/large", reply);
    const std::string expected = Json::serialize(sent);

    for (const bool onWorker : {false, true}) {
        // With the largest possible limit even this answer is read on arrival; with 0 it goes to a
        // worker.
        api->setWorkerAnswerBytes(onWorker ? 0 : std::numeric_limits<qsizetype>::max());
        for (const bool decoded : {false, true}) {
            const Json::Object map =
                decoded ? await(api->getDecoded("/large", std::nullopt, Json::detachedCopy)).take()
                        : await(api->get("/large"));
            // QVERIFY2 with a short label keeps several megabytes of text out of the output when
            // the texts differ.
            QVERIFY2(Json::serialize(map) == expected,
                     onWorker ? (decoded ? "worker, reader" : "worker, returned")
                              : (decoded ? "on arrival, reader" : "on arrival, returned"));
        }
    }
}

void TestApiClient::readerFailureIsKeptForTake()
{
    // The id is a text, so the answer itself is sound JSON and only the reader below can object to
    // it.
    server->overrideRoute("GET", "/api/probe", DevReply::json(Json::Object{{"id", "seven"}}));
    // The first limit has this short answer read on arrival, the second on a worker; the error
    // must be kept in both cases.
    for (const qsizetype workerBytes : {ApiClient::kWorkerAnswerBytes, qsizetype(0)}) {
        api->setWorkerAnswerBytes(workerBytes);
        // value_or(0) covers only an id that is absent. One of the wrong kind throws inside
        // exactInt.
        auto readId = [](const Json::Object &answer) {
            return Json::exactInt(answer, "id").value_or(0);
        };
        // The request itself succeeded; the reader's error comes with take().
        Decoded<qint64> read = await(api->getDecoded("/probe", std::nullopt, readId));
        // The error comes out with its own type, although it may have been raised on another
        // thread.
        QVERIFY_THROWS_EXCEPTION(TypeError, read.take());
    }
}

void TestApiClient::announcedLengthSetsAsideABoundedBuffer()
{
    // A server that announces a terabyte and sends a few bytes: the client must not set aside
    // (and warm) what the header claims, and the cut answer fails to read.
    QTcpServer liar;
    QVERIFY(liar.listen(QHostAddress::LocalHost));
    connect(&liar, &QTcpServer::newConnection, &liar, [&liar] {
        QTcpSocket *socket = liar.nextPendingConnection();
        // The reply goes out at the first bytes received; what the request says does not matter
        // here.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The header announces 2 to the power of 40 bytes, while the body sent has 10 and
            // stops inside an open list.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: 1099511627776\r\n\r\n{\"data\": [");
            socket->disconnectFromHost();
        });
    });
    ApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(liar.serverPort()), store.get());
    // What arrived is still given to the parser, so the cut answer is a FormatError and not a
    // TransportError.
    QVERIFY_THROWS_EXCEPTION(FormatError, await(client.get("/loads")));
}

void TestApiClient::transportFailureIsNotAnApiException()
{
    // A reply marked to be dropped leaves the request without an answer, so there is no status an
    // ApiException could be made from.
    DevReply drop;
    drop.drop = true;
    server->overrideRoute("GET", "/api/gone", drop);
    QVERIFY_THROWS_EXCEPTION(TransportError, await(api->get("/gone")));

    // Nothing is expected to listen on port 1 of the local machine, so here the connection itself
    // fails.
    ApiClient nowhere(QStringLiteral("http://127.0.0.1:1/api"), store.get());
    QVERIFY_THROWS_EXCEPTION(TransportError, await(nowhere.get("/me")));
}

void TestApiClient::transportErrorsNameNoQuery_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("refused") << "http://127.0.0.1:1/api";
    // The top-level domain .invalid is reserved and never resolves, so the row needs no network
    // and does not depend on one.
    QTest::newRow("no such host") << "http://varnel-nowhere.invalid/api";
}

// Error texts can end up on screen or in a log, so the address they name must leave out the query,
// which here carries a token.
void TestApiClient::transportErrorsNameNoQuery()
{
    QFETCH(QString, base);
    ApiClient nowhere(base, store.get());
    const auto poll = [](ApiClient &client) -> QCoro::Task<void> {
        ApiQuery query;
        query.append({QStringLiteral("poll_token"), QStringLiteral("secret-poll")});
        QCoro::Task<Json::Object> request =
            client.get(QStringLiteral("/auth/qr-sessions/qrs_1"), std::move(query));
        co_await std::move(request);
    };
    const QString text = TestSupport::failureOf(poll(nowhere));
    QVERIFY2(text.startsWith(QStringLiteral("ClientException: ")), qPrintable(text));
    // Checking the end of the text shows that the address stops at the path, with no question mark
    // after it.
    QVERIFY2(
        text.endsWith(QStringLiteral(", uri=") + base + QStringLiteral("/auth/qr-sessions/qrs_1")),
        qPrintable(text));
    // Neither the value nor the name of the parameter may appear anywhere in the text.
    QVERIFY2(!text.contains(QStringLiteral("secret-poll")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("poll_token")), qPrintable(text));
}

void TestApiClient::headersOfEachOperation()
{
    server->overrideRoute("GET", "/api/h", DevReply::json(Json::Object{}));
    server->overrideRoute("DELETE", "/api/h", DevReply::json(Json::Object{}));
    server->overrideRoute("POST", "/api/h", DevReply::json(Json::Object{}));
    server->overrideRoute("PUT", "/api/h", DevReply::json(Json::Object{}));

    // Sent before a token is saved, so this request must carry no Authorization header.
    await(api->get("/h"));
    DevRequest anonymous = server->requests().last();
    QCOMPARE(anonymous.header("Accept"), QByteArray("application/json"));
    QCOMPARE(anonymous.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!anonymous.hasHeader("Authorization"));
    QVERIFY(!anonymous.hasHeader("Cookie"));

    // The token counts from the next request on, without making a new client.
    await(api->tokens().saveToken("tok-1"));
    await(api->get("/h"));
    await(api->del("/h"));
    await(api->post("/h", Json::Object{}));
    await(api->put("/h", Json::Object{}));
    // Listed in the order of the calls above, because the loop pairs them with the recorded
    // requests by position.
    const QStringList methods = {"GET", "DELETE", "POST", "PUT"};
    for (int i = 0; i < 4; ++i) {
        // Index 0 is the request without a token, so the four with one are at 1 to 4.
        const DevRequest &r = server->requests().at(1 + i);
        QCOMPARE(r.method, methods[i]);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
    }
    // Index 2 is the DELETE: it announces JSON like the others but sends no body.
    QVERIFY(server->requests().at(2).body.isEmpty());
}

void TestApiClient::headersTellNothingAboutTheDesktop()
{
    // Left to itself Qt sends the desktop's locale ("de-DE,en,*" on a German desktop) and a
    // browser's name.
    server->overrideRoute("GET", "/api/h", DevReply::json(Json::Object{}));
    server->overrideRoute("POST", "/api/upload", DevReply::json(Json::Object{}));
    DevReply file;
    file.contentType = "application/octet-stream";
    file.body = "bytes";
    server->overrideRoute("GET", "/api/file", file);
    await(api->tokens().saveToken("tok-4"));

    await(api->get("/h"));
    await(api->multipartPost("/upload", {ApiUpload{"file", "a.txt", "A"}}, ApiFields{}));
    await(api->getBytes("/api/file"));
    // An ordinary request, an upload and a download are taken together, so that each way of
    // sending is checked for the same two headers.
    const QList<DevRequest> requests = server->requests();
    QCOMPARE(requests.size(), 3);
    for (const DevRequest &r : requests) {
        // The asterisk accepts any language and so tells nothing about the user's own.
        QCOMPARE(r.header("Accept-Language"), QByteArray("*"));
        QCOMPARE(r.header("User-Agent"), QByteArray("Varnel/1.0.0"));
    }
}

void TestApiClient::bodiesAreJsonInOrder()
{
    server->overrideRoute("POST", "/api/auth/login", DevReply::json(Json::Object{}));
    // The keys are deliberately not in alphabetical order, so a body that was sorted on its way
    // would differ.
    Json::Object body;
    body["phone"] = "+49 1";
    body["code"] = "123456";
    // A floating-point value has to keep its fraction as 12.0. Boost.JSON's own writer would put
    // 1.2E1.
    body["amount"] = 12.0;
    await(api->post("/auth/login", body));
    QCOMPARE(server->requests().last().body,
             QByteArray(R"({"phone":"+49 1","code":"123456","amount":12.0})"));
}

void TestApiClient::queryRules()
{
    server->overrideRoute("GET", "/api/q", DevReply::json(Json::Object{}));
    // A query written into the path goes out unchanged when no ApiQuery is given.
    await(api->get("/q?a=1&b=2"));
    QCOMPARE(server->requests().last().rawQuery, QStringLiteral("a=1&b=2"));

    // A given ApiQuery replaces the one in the path instead of adding to it, so a=1 is gone from
    // the request.
    await(api->get("/q?a=1", ApiQuery{{"search", "C++ & Co"}, {"per_page", "40"}}));
    const DevRequest r = server->requests().last();
    // The plus signs must become %2B, because many servers read a bare plus in a query as a blank.
    // The ampersand would otherwise start a new parameter.
    QCOMPARE(r.rawQuery, QStringLiteral("search=C%2B%2B%20%26%20Co&per_page=40"));
    QCOMPARE(r.queryValue("search"), QStringLiteral("C++ & Co"));
    QVERIFY(!r.query.hasQueryItem("a"));
}

void TestApiClient::resolveUri_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Base and path both contain /api, and the result has it once. Port and query stay as they
    // are.
    QTest::newRow("api path keeps one /api") << "https://x.example:8443/api"
                                             << "/api/files/7?v=2"
                                             << "https://x.example:8443/api/files/7?v=2";
    QTest::newRow("other path is appended") << "https://x.example/api"
                                            << "/files/7"
                                            << "https://x.example/api/files/7";
    // An address with its own scheme is used as it stands, and the base plays no part.
    QTest::newRow("absolute https unchanged") << "https://x.example/api"
                                              << "https://cdn.example/a.png"
                                              << "https://cdn.example/a.png";
    QTest::newRow("absolute http unchanged") << "https://x.example/api"
                                             << "http://cdn.example/a.png"
                                             << "http://cdn.example/a.png";
    // The prefix is shared only when the base ends in /api. Here it does not, so the path is
    // appended whole, giving /v1/api/files/7.
    QTest::newRow("base without /api appends") << "https://x.example/v1"
                                               << "/api/files/7"
                                               << "https://x.example/v1/api/files/7";
}

void TestApiClient::resolveUri()
{
    QFETCH(QString, base);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    ApiClient client(base, store.get());
    QCOMPARE(client.resolveUri(input).toString(), expected);
}

void TestApiClient::getBytes()
{
    DevReply file;
    file.contentType = "application/pdf";
    // The length is given because the content holds a zero byte at index 9; without it the bytes
    // would end there and the test would not cover binary data.
    file.body = QByteArray("%PDF-1.4 \x00\x01", 11);
    server->overrideRoute("GET", "/api/documents/3/download", file);
    await(api->tokens().saveToken("tok-2"));
    const QByteArray bytes = await(api->getBytes("/api/documents/3/download"));
    QCOMPARE(bytes, file.body);
    const DevRequest r = server->requests().last();
    // A download accepts any kind of file and, having no body, names no content type, unlike the
    // JSON requests in headersOfEachOperation().
    QCOMPARE(r.header("Accept"), QByteArray("*/*"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-2"));
    QVERIFY(!r.hasHeader("Content-Type"));

    DevReply missing = DevReply::error(404, "No such file");
    server->overrideRoute("GET", "/api/documents/4/download", missing);
    // The server's own "No such file" does not reach the user; a failed download has one fixed
    // text.
    QCOMPARE(TestSupport::failureOf([&]() -> QCoro::Task<void> {
                 co_await api->getBytes("/api/documents/4/download");
             }()),
             QStringLiteral("Unable to download this file."));
}

void TestApiClient::getBytesKeepsTheTokenToTheApiOrigin()
{
    // A second server on the same machine has another port, which is enough to make it a different
    // origin.
    DevServer other;
    QVERIFY(other.start(0) != 0);
    DevReply file;
    file.body = "png";
    other.overrideRoute("GET", "/pictures/a.png", file);
    await(api->tokens().saveToken("secret-token"));
    // The address is absolute and taken unchanged, and the file still arrives without a token.
    QCOMPARE(await(api->getBytes(other.origin() + "/pictures/a.png")), QByteArray("png"));
    QVERIFY(!other.requests().last().hasHeader("Authorization"));
}

void TestApiClient::getBytesFollowsRedirectsWithoutTheToken()
{
    // Builds a 302 answer without a content type. The target may be a path on the same server or a
    // full address.
    auto redirect = [](const QString &to) {
        DevReply reply;
        reply.status = 302;
        reply.contentType.clear();
        reply.headers.append({"Location", to.toUtf8()});
        return reply;
    };
    DevServer files;
    QVERIFY(files.start(0) != 0);
    DevReply file;
    file.contentType = "application/pdf";
    file.body = "%PDF-1.7";
    files.overrideRoute("GET", "/bucket/a.pdf", file);
    // The API hands the download on within its origin, then to the file host, which sends
    // one more hop back to the API.
    server->overrideRoute("GET", "/api/documents/3/download", redirect("/api/documents/3/file"));
    server->overrideRoute("GET", "/api/documents/3/file", redirect(files.origin() + "/bucket/x"));
    files.overrideRoute("GET", "/bucket/x", redirect(server->baseUrl() + "/documents/3/last"));
    server->overrideRoute("GET", "/api/documents/3/last",
                          redirect(files.origin() + "/bucket/a.pdf"));
    await(api->tokens().saveToken("secret-token"));

    // The chain has five requests: two on the API, one on the file host, one back on the API and
    // the last on the file host again.
    QCOMPARE(await(api->getBytes("/api/documents/3/download")), file.body);
    QStringList hops;
    for (const DevRequest &r : server->requests()) {
        // The mark behind the path lets one comparison check both the order of the hops and which
        // of them carried the token.
        hops.append(r.path + (r.hasHeader("Authorization") ? " token" : ""));
    }
    // The third hop is on the API's own origin and still gets no token: once a redirect has left
    // the origin, the token stays off for the rest of the chain.
    QCOMPARE(hops, (QStringList{"/api/documents/3/download token", "/api/documents/3/file token",
                                "/api/documents/3/last"}));
    for (const DevRequest &r : files.requests()) {
        QVERIFY2(!r.hasHeader("Authorization"), qPrintable(r.path));
    }
    // Without this count the loop above would also pass if no request had reached the file host.
    QCOMPARE(files.requests().size(), 2);

    // A redirect that never ends is no file.
    server->overrideRoute("GET", "/api/loop", redirect("/api/loop"));
    // The redirect leads to itself, so the client has to stop following at some point and report
    // the usual download failure.
    QCOMPARE(TestSupport::failureOf(
                 [&]() -> QCoro::Task<void> { co_await api->getBytes("/api/loop"); }()),
             QStringLiteral("Unable to download this file."));
}

void TestApiClient::tokenOperations()
{
    // An empty store is no error; it means that nobody is signed in.
    await(api->tokens().loadToken());
    QVERIFY(!api->tokens().token());

    await(api->tokens().saveToken("admin"));
    QCOMPARE(store->values.value("jwt"), QStringLiteral("admin"));

    // Nothing to return to yet.
    QVERIFY(!await(api->tokens().endImpersonation()));
    // An end without a beginning answers false and leaves the current token in place.
    QCOMPARE(*api->tokens().token(), QStringLiteral("admin"));

    // The administrator's token is put aside under its own key, and the user's takes the place
    // that requests and a restart read from.
    await(api->tokens().beginImpersonation("user"));
    QCOMPARE(store->values.value("admin_jwt"), QStringLiteral("admin"));
    QCOMPARE(store->values.value("jwt"), QStringLiteral("user"));
    QCOMPARE(*api->tokens().token(), QStringLiteral("user"));

    // A restart during an impersonation goes on as the impersonated user.
    ApiClient restarted(server->baseUrl(), store.get());
    // This second client shares only the store with the first, so whatever it knows was read from
    // there.
    await(restarted.tokens().loadToken());
    QCOMPARE(*restarted.tokens().token(), QStringLiteral("user"));

    // The token put aside becomes current again and its copy is removed, so the same return cannot
    // be made twice.
    QVERIFY(await(api->tokens().endImpersonation()));
    QCOMPARE(*api->tokens().token(), QStringLiteral("admin"));
    QVERIFY(!store->values.contains("admin_jwt"));

    await(api->tokens().beginImpersonation("user2"));
    // Signing out during an impersonation removes both keys; otherwise the administrator's token
    // would stay behind in the store.
    await(api->tokens().clearToken());
    QVERIFY(!api->tokens().token());
    QVERIFY(store->values.isEmpty());
}

void TestApiClient::signOutDuringASwapLeavesNoToken_data()
{
    QTest::addColumn<bool>("ending");
    QTest::newRow("return to the administrator") << true;
    QTest::newRow("impersonating") << false;
}

// A swap of tokens waits for the store while the user signs out. Whatever the swap learns
// afterwards must not bring a token back, neither in the store nor in memory.
void TestApiClient::signOutDuringASwapLeavesNoToken()
{
    QFETCH(bool, ending);
    HeldSecureStore held;
    // The store will answer with what it held before the sign-out, the case in which a swap could
    // write an old token back.
    held.answersFromBefore = true;
    ApiClient client(server->baseUrl(), &held);
    await(client.tokens().saveToken(ending ? "user" : "admin"));
    if (ending) {
        // Put in directly and after saveToken(), because a sign-in removes a stored administrator
        // token.
        held.values.insert("admin_jwt", "admin");
    }
    // The swap waits for the keyring's answer while the sign-out clears the tokens.
    QCoro::Task<void> swapping = ending ? withoutValue(client.tokens().endImpersonation())
                                        : client.tokens().beginImpersonation("user");
    // Started while the swap is still waiting, so the sign-out overtakes it.
    QCoro::Task<void> clearing = client.tokens().clearToken();
    // The waiting read now gets its outdated answer and the swap goes on.
    Q_EMIT held.opened();
    await(std::move(clearing));
    await(std::move(swapping));
    // On failure the message lists the keys left in the store, which tells which write came too
    // late.
    QVERIFY2(held.values.isEmpty(), qPrintable(QStringList(held.values.keys()).join(", ")));
    QVERIFY(!client.tokens().token());
}

void TestApiClient::tokenWritesFailLikeTheStore()
{
    store->failing = true;
    // Reading at start-up passes the store's error on, in contrast to the sign-in below, which
    // carries on without the store.
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(api->tokens().loadToken()));
    // A sign-in the server approved goes on with the token in memory, and says so once.
    QTest::ignoreMessage(QtWarningMsg, "The session could not be stored (The secure store is "
                                       "not available.); it is kept in memory until the app "
                                       "closes.");
    // No exception may come out of this call. The expected warning is part of the test, which also
    // fails when that message is not printed.
    await(api->tokens().saveToken("t"));
    QCOMPARE(*api->tokens().token(), QStringLiteral("t"));
    QVERIFY(api->tokens().sessionInMemoryOnly());
    // The start-up that follows a sign-in keeps it rather than reading the store again, and
    // "Stay logged in" unchecked asks the failing store for nothing more.
    await(api->tokens().loadToken());
    // The store still fails, so the token can only have come from memory.
    QCOMPARE(*api->tokens().token(), QStringLiteral("t"));
    await(api->tokens().keepSessionInMemory());
    QCOMPARE(*api->tokens().token(), QStringLiteral("t"));
}

namespace {
// Refuses to delete one key, to see that the others still go.
class StubbornStore : public MemorySecureStore
{
public:
    // As this is a coroutine, the error is kept in the task and thrown when the removal is
    // awaited, as with a store that fails later.
    QCoro::Task<void> remove(QString key) override
    {
        if (key == stubborn) {
            throw SecureStoreError("The keyring is locked.");
        }
        co_await MemorySecureStore::remove(key);
    }
    QString stubborn;
};
} // namespace

void TestApiClient::signInAndSignOutForgetTheAdminToken()
{
    StubbornStore stubborn;
    ApiClient client(server->baseUrl(), &stubborn);
    // Stands for what an earlier session on the same machine left behind.
    stubborn.values.insert("admin_jwt", "someone-elses-admin");
    await(client.tokens().saveToken("mine"));
    // The whole content is compared, so the old administrator's token must be gone as well as the
    // new one stored.
    QCOMPARE(stubborn.values, (QHash<QString, QString>{{"jwt", "mine"}}));

    // A nested impersonation keeps the first administrator's token.
    await(client.tokens().beginImpersonation("user-a"));
    // At this point the current token is user-a's. Putting that one aside would make the return
    // lead to the wrong account, so the key keeps "mine".
    await(client.tokens().beginImpersonation("user-b"));
    QCOMPARE(stubborn.values.value("admin_jwt"), QStringLiteral("mine"));
    QCOMPARE(stubborn.values.value("jwt"), QStringLiteral("user-b"));

    // A failing removal of one key does not keep the other.
    stubborn.stubborn = "jwt";
    // The failure is reported only after the rest is done: the token in memory and the
    // administrator's key are already gone.
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(client.tokens().clearToken()));
    QVERIFY(!client.tokens().token());
    QCOMPARE(stubborn.values, (QHash<QString, QString>{{"jwt", "user-b"}}));
    // With the administrator's token forgotten there is nobody to return to, although the user's
    // key is still stored.
    QVERIFY(!await(client.tokens().endImpersonation()));
}

void TestApiClient::sessionInMemoryWritesNoToken()
{
    await(api->tokens().saveToken("admin"));
    // The token already written is removed from the store and stays valid in memory.
    await(api->tokens().keepSessionInMemory());
    QVERIFY(store->values.isEmpty());
    // Taken after the set-up, so that only writes from here on count.
    const int writes = store->writes;

    await(api->tokens().beginImpersonation("user"));
    // The nested impersonation follows the same rule as with a store: the return leads to "admin"
    // and not to the first user.
    await(api->tokens().beginImpersonation("user2"));
    QCOMPARE(*api->tokens().token(), QStringLiteral("user2"));
    QVERIFY(await(api->tokens().endImpersonation()));
    QCOMPARE(*api->tokens().token(), QStringLiteral("admin"));
    QVERIFY(!await(api->tokens().endImpersonation()));
    // An empty store alone would not prove this, since a token written and then removed leaves it
    // empty too.
    QCOMPARE(store->writes, writes);
    QVERIFY(store->values.isEmpty());

    // The next sign-in is stored again.
    await(api->tokens().saveToken("next"));
    // Keeping the session in memory holds for that session only; saveToken() goes back to storing.
    QCOMPARE(store->values.value("jwt"), QStringLiteral("next"));
}

void TestApiClient::multipartLayout()
{
    server->overrideRoute("POST", "/api/support/tickets/5/messages",
                          DevReply::json(Json::Object{{"ok", true}}));
    await(api->tokens().saveToken("tok-3"));
    // The file name holds quotes and a line break, the first file a line break and the second only
    // zero bytes: each could upset the form if it were copied or cut carelessly.
    const Json::Object answer = await(api->multipartPost(
        "/support/tickets/5/messages",
        {ApiUpload{"attachment", "report \"final\"\r\n.pdf", QByteArray("PDF\r\nDATA")},
         ApiUpload{"attachment", "b.png", QByteArray(3, '\0')}},
        ApiFields{{"body", "Hello\r\nthere"}, {"category", "billing"}}));
    QVERIFY(answer.at("ok").as_bool());

    const DevRequest r = server->requests().last();
    QCOMPARE(r.header("Accept"), QByteArray("application/json"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-3"));
    QVERIFY(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // The fields come first and the files after them, both in the order given, so two fields and
    // two files make four parts.
    QCOMPARE(r.parts.size(), 4);
    QCOMPARE(r.parts[0].name, QByteArray("body"));
    QCOMPARE(r.parts[0].data, QByteArray("Hello\r\nthere"));
    QCOMPARE(r.parts[1].name, QByteArray("category"));
    QCOMPARE(r.parts[2].name, QByteArray("attachment"));
    // A quote would end the quoted name and a line break would end the header line. The quotes
    // become %22 and the line break is dropped.
    QCOMPARE(*r.parts[2].filename, QByteArray("report %22final%22.pdf"));
    QCOMPARE(r.parts[2].data, QByteArray("PDF\r\nDATA"));
    // The zero bytes arrive as three bytes, so the content is not treated as text that ends at the
    // first zero.
    QCOMPARE(r.parts[3].data.size(), 3);
    // No part names a content type, neither the fields nor the files.
    for (const DevPart &part : r.parts) {
        QVERIFY2(part.header("Content-Type").isEmpty(), part.name.constData());
    }
}

void TestApiClient::pathSegments()
{
    // Slash and question mark are encoded because they would otherwise end the segment or the
    // path. The dots stay, as they are harmless beside other characters.
    QCOMPARE(ApiClient::pathSegment("a/../b?c"), QStringLiteral("a%2F..%2Fb%3Fc"));
    QCOMPARE(ApiClient::pathSegment("42"), QStringLiteral("42"));
    // An empty id would leave a path such as /things//read, so it is refused before a request is
    // made.
    QVERIFY_THROWS_EXCEPTION(AppException, ApiClient::pathSegment(""));
}

void TestApiClient::pathSegmentsReachTheirRoute_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("refused");
    // Qt normalises "." and ".." segments, encoded or not: they never leave the client.
    QTest::newRow("dot dot") << ".." << true;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("empty") << "" << true;
    // From here on the ids are odd but allowed, and each must come back from the server unchanged.
    QTest::newRow("slash") << "a/b" << false;
    // The percent sign itself has to be encoded, giving %252F. Decoded once by the server, that is
    // "%2F" again and not a slash.
    QTest::newRow("encoded slash") << "%2F" << false;
    QTest::newRow("dots around a slash") << "../x" << false;
    QTest::newRow("three dots") << "..." << false;
    QTest::newRow("query and fragment") << "?x#y" << false;
    QTest::newRow("blank and umlaut") << "a \u00e4" << false;
}

void TestApiClient::pathSegmentsReachTheirRoute()
{
    // Whatever the id holds, the request stays on its route and the server reads the id back.
    QFETCH(QString, id);
    QFETCH(bool, refused);
    // The route answers with the id it took from the path, so the test can compare what was sent
    // with what the server understood.
    server->route(
        "GET", "/api/things/{id}/read",
        [](DevRequest &request) {
            return DevReply::json(
                Json::Object{{"id", Json::fromQString(request.params.value("id"))}});
        },
        false);
    const QString failure = TestSupport::failureOf([&]() -> QCoro::Task<void> {
        const Json::Object answer =
            co_await api->get("/things/" + ApiClient::pathSegment(id) + "/read");
        // A difference is raised as an exception, so that a wrong id and a failed request both
        // show up in the one failure text. An empty text means success.
        if (Json::textForm(answer, "id") != id) {
            throw AppException("read back " + Json::textForm(answer, "id").value_or("none"));
        }
    }());
    if (refused) {
        QVERIFY(failure.startsWith("Exception: "));
        // Refused means that nothing was sent, not that the server turned the request down.
        QVERIFY(server->requests().isEmpty());
    } else {
        QCOMPARE(failure, QString());
        QCOMPARE(server->requests().size(), 1);
    }
}

void TestApiClient::errorTextForms()
{
    // An ApiException shows just the server's message, while an AppException in the next check
    // gets "Exception: " in front.
    QCOMPARE(errorText(ApiException("Plan limit reached.", Json::Object{{"code", 1}})),
             QStringLiteral("Plan limit reached."));
    QCOMPARE(errorText(AppException("The impersonation token was not returned.")),
             QStringLiteral("Exception: The impersonation token was not returned."));
    QCOMPARE(errorText(TypeError("The answer is not a JSON object.")),
             QStringLiteral("The answer is not a JSON object."));
    // A stored exception can be given as well as the object itself and leads to the text of what
    // it holds.
    QCOMPARE(errorText(std::make_exception_ptr(std::runtime_error("boom"))),
             QStringLiteral("boom"));
}

void TestApiClient::destroyedWhileWorkRuns_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("waiting for the answer") << "get"
                                            << "ClientClosedError";
    QTest::newRow("waiting for a download") << "getBytes"
                                            << "ClientClosedError";
    QTest::newRow("answer read on a worker") << "worker"
                                             << "ClientClosedError";
    // Loading the token ends normally because it has no caller to give an answer to; the three
    // requests have to report that the client is gone.
    QTest::newRow("waiting for the secure store") << "loadToken"
                                                  << "done";
}

// The client goes while a coroutine of it waits: the coroutine still ends, touches nothing of
// the client, and a request fails instead of answering.
void TestApiClient::destroyedWhileWorkRuns()
{
    QFETCH(QString, work);
    QFETCH(QString, outcome);
    DevReply slow = DevReply::json(Json::Object{{"n", 1}});
    slow.delayMs = 60000; // never within the test
    server->overrideRoute("GET", "/api/slow", slow);
    server->overrideRoute("GET", "/api/quick", DevReply::json(Json::Object{{"n", 2}}));
    // Holds each read until the signal, so loadToken() can be caught in the middle of its wait.
    HeldSecureStore held;
    // Held by pointer so that the test can destroy it while the work still runs.
    auto client = std::make_unique<ApiClient>(server->baseUrl(), &held);
    QSemaphore release;
    // Written on the worker and read by the test's thread, hence atomic.
    std::atomic<bool> reading = false;
    auto reader = [&](const Json::Object &answer) {
        reading = true;
        release.acquire();
        return Json::detachedCopy(answer);
    };

    auto result = std::make_shared<QString>();
    QCoro::Task<void> task;
    if (work == QLatin1String("get")) {
        task = recordOutcome(withoutValue(client->get("/slow")), result);
        // The request must have reached the server before the client goes; otherwise the test
        // would destroy a client that had not yet begun to wait.
        QTRY_COMPARE(server->requestsTo("GET", "/api/slow").size(), 1);
    } else if (work == QLatin1String("getBytes")) {
        task = recordOutcome(withoutValue(client->getBytes("/slow")), result);
        QTRY_COMPARE(server->requestsTo("GET", "/api/slow").size(), 1);
    } else if (work == QLatin1String("worker")) {
        client->setWorkerAnswerBytes(0);
        task =
            recordOutcome(withoutValue(client->getDecoded("/quick", std::nullopt, reader)), result);
        // Waits until the worker is inside the reader, which then blocks on the semaphore.
        QTRY_VERIFY(reading);
    } else {
        held.values.insert(QStringLiteral("jwt"), QStringLiteral("tok-1"));
        // This waits in HeldSecureStore::read() until the signal is emitted below.
        task = recordOutcome(client->tokens().loadToken(), result);
    }
    // Confirms that the work is really under way when the client is destroyed.
    QVERIFY(!task.isReady());

    // Released before the client goes, because its destruction waits for its workers and would
    // otherwise never return.
    release.release();
    client.reset();
    // The store answers only now, with the client already gone, so the coroutine resumes without
    // it.
    Q_EMIT held.opened();
    QTRY_VERIFY(task.isReady());
    QCOMPARE(*result, outcome);
}

void TestApiClient::aChangeIsSentOnceWhenTheAnswerIsLost_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("keptAlive");
    // Four ways of sending on two kinds of connection give eight rows.
    for (const char *verb : {"POST", "PUT", "DELETE", "multipart"}) {
        QTest::addRow("%s on a fresh connection", verb) << QString::fromLatin1(verb) << false;
        QTest::addRow("%s on a kept-alive connection", verb) << QString::fromLatin1(verb) << true;
    }
}

// Left to itself Qt sends the request again on a new connection a few milliseconds later,
// and the server carries it out twice.
void TestApiClient::aChangeIsSentOnceWhenTheAnswerIsLost()
{
    QFETCH(QString, verb);
    QFETCH(bool, keptAlive);
    // This local hides the member of the same name, so the server started by init() takes no part
    // in the test.
    ActsThenHangsUp server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ApiClient client(QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort()),
                     store.get());
    if (keptAlive) {
        // The GET opens a connection that stays open, and the change that follows can go out on
        // it. Resending is a usual reaction when a reused connection turns out to be closed.
        await(client.get("/me"));
        QCOMPARE(server.connections, 1);
    }
    QCoro::Task<Json::Object> request;
    if (verb == QLatin1String("POST")) {
        request = client.post("/chats/7/messages", Json::Object{{"body", "Hello"}});
    } else if (verb == QLatin1String("PUT")) {
        request = client.put("/messages/3", Json::Object{{"body", "Hello"}});
    } else if (verb == QLatin1String("DELETE")) {
        request = client.del("/messages/3");
    } else {
        request = client.multipartPost("/chats/7/messages",
                                       {ApiUpload{"attachment", "a.pdf", QByteArray(70000, 'x')}},
                                       ApiFields{{"body", "Caption"}});
    }
    // These starting values fail the checks below, so a request that wrongly succeeds does not
    // pass unnoticed.
    bool unknown = false;
    QString text;
    try {
        await(std::move(request));
    } catch (const TransportError &error) {
        // Tells the caller that the change may have been carried out, so it must not simply be
        // sent again.
        unknown = error.mayHaveArrived;
        text = error.description();
    }
    // Qt's own resend happens inside the reply: the server has read every copy by the time
    // the reply has ended, and the request failed.
    QCOMPARE(server.changes.size(), 1);
    // The server did act, so the error has to say that the outcome is unknown.
    QVERIFY2(unknown, qPrintable(text));
    // The expected address is taken from the recorded request line: in "PUT /api/messages/3
    // HTTP/1.1" the part at index 1 is the path.
    QCOMPARE(text, QStringLiteral("ClientException: Connection closed, uri=http://127.0.0.1:%1%2")
                       .arg(server.serverPort())
                       .arg(QString::fromLatin1(server.changes.first().split(' ').at(1))));
    if (verb == QLatin1String("multipart")) {
        // The whole form went, laid out as before.
        QVERIFY(server.bodies.first().contains("Content-Disposition: form-data; name=\"body\""
                                               "\r\n\r\nCaption\r\n"));
        // The file's 70000 bytes must be followed at once by the next boundary, which Qt starts
        // with these characters. That shows the content was neither cut nor lengthened.
        QVERIFY(server.bodies.first().contains(QByteArray(70000, 'x') + "\r\n--boundary_.oOo._"));
    }
    // The client still works for the next request.
    await(client.get("/me"));
}

VARNEL_TEST_MAIN(TestApiClient)

} // namespace tst_api_client

#include "tst_api_client.moc"
