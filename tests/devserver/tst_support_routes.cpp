// The stand-in's tickets and feedback: who may see what, refusals, staff notes kept from
// customers, attachments served back, and a staff reply announced in the owner's inbox.

#include "devserver/dev_server.h"
#include "devserver/support_store.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace tst_support_routes {

namespace json = boost::json;

// Customers act over HTTP through call, while staff messages are written straight into the
// server's data with SupportStore. The tests can then check both what is stored and what a given
// user gets to see of it.
class TestSupportRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void access_data();
    void access();
    void customersDoNotSeeStaffNotes();
    void staffReplyReachesTheInbox();
    void feedbackIsChecked_data();
    void feedbackIsChecked();

private:
    // What is left of a reply once it has been deleted. A status of 0 means that no HTTP answer
    // came.
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QByteArray type;
    };
    Answer call(const QByteArray &verb, const QString &path, std::optional<qint64> userId,
                const QByteArray &body = {});

    std::unique_ptr<DevServer> server;
    QNetworkAccessManager nam;
};

void TestSupportRoutes::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed(QStringLiteral("demo"));
    // Adds the support data on top of the demo seed, so it has to come second. The ticket, message
    // and user numbers in the tests are those of the two seeds.
    server->mergeSeed(QStringLiteral("demo_support"));
    QVERIFY(server->start(0) != 0);
}

void TestSupportRoutes::cleanup()
{
    server.reset();
}

// Sends one request as the given user and waits up to ten seconds for the answer. A new token is
// issued for every call, and without a user no Authorization header is sent.
TestSupportRoutes::Answer TestSupportRoutes::call(const QByteArray &verb, const QString &path,
                                                  std::optional<qint64> userId,
                                                  const QByteArray &body)
{
    QNetworkRequest request{QUrl(server->baseUrl() + path)};
    request.setRawHeader("Content-Type", "application/json");
    if (userId) {
        request.setRawHeader("Authorization", "Bearer " + server->issueToken(*userId).toUtf8());
    }
    // Takes the verb as data, so GET and POST rows can share this one function.
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 10000);
    // Everything is copied out of the reply here, before it is handed over for deletion.
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return a;
}

void TestSupportRoutes::access_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    // 0 stands for nobody; access turns it into a call without a token.
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("status");
    QTest::newRow("list without a token") << QByteArray("GET") << "/support/tickets" << 0 << 401;
    QTest::newRow("own attachment")
        << QByteArray("GET") << "/support/messages/1/attachment" << 1 << 200;
    // Answered like a message that does not exist: 404, not 403, so the reply does not tell that
    // the file is there.
    QTest::newRow("someone else's attachment")
        << QByteArray("GET") << "/support/messages/1/attachment" << 2 << 404;
    QTest::newRow("message without a file")
        << QByteArray("GET") << "/support/messages/3/attachment" << 1 << 404;
    QTest::newRow("reply to someone else's ticket")
        << QByteArray("POST") << "/support/tickets/2/messages" << 5 << 404;
    QTest::newRow("reply to a closed ticket")
        << QByteArray("POST") << "/support/tickets/3/messages" << 1 << 422;
    QTest::newRow("feedback without a token") << QByteArray("GET") << "/feedback" << 0 << 401;
}

void TestSupportRoutes::access()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, user);
    QFETCH(int, status);
    const Answer a = call(verb, path, user ? std::optional<qint64>(user) : std::nullopt);
    QCOMPARE(a.status, status);
    if (status == 200) {
        QCOMPARE(a.type, QByteArray("image/png"));
        // The first four bytes of any PNG file. The hex escape ends at the P, which is not a hex
        // digit.
        QVERIFY(a.body.startsWith("\x89PNG"));
    }
}

void TestSupportRoutes::customersDoNotSeeStaffNotes()
{
    // The page size is well above the three tickets expected, so one page holds them all.
    const Answer a = call("GET", "/support/tickets?per_page=100", 1);
    QCOMPARE(a.status, 200);
    // Kept by value, because the parsed object it comes from is gone at the end of the statement.
    const json::array tickets = TestSupport::object(a.body.toStdString()).at("data").as_array();
    QCOMPARE(tickets.size(), std::size_t(3));
    QStringList seen;
    for (const json::value &t : tickets) {
        for (const json::value &m : t.at("messages").as_array()) {
            seen.append(QString::number(m.at("id").as_int64()));
            QVERIFY(!m.at("is_internal").as_bool());
        }
    }
    // Without this, empty message lists would pass the checks in the loop unseen.
    QVERIFY(!seen.isEmpty());
    // Message 2 has to be absent altogether; sending it with its flag set would not do.
    QVERIFY(!seen.contains("2"));
    // Other users see none of them.
    const json::array theirs =
        TestSupport::object(call("GET", "/support/tickets", 5).body.toStdString())
            .at("data")
            .as_array();
    QVERIFY(theirs.empty());
}

void TestSupportRoutes::staffReplyReachesTheInbox()
{
    // Reads the inbox over HTTP as its owner, so the test sees what the app would be given.
    const auto inboxOf = [this](qint64 user) {
        return TestSupport::object(
                   call("GET", "/notifications?per_page=50", user).body.toStdString())
            .at("data")
            .as_array();
    };
    const std::size_t before = inboxOf(1).size();
    SupportStore::addMessage(*server, 1, 3, "Elira Hoxha", "Internal: ask billing", true);
    // An internal note adds nothing to the owner's inbox.
    QCOMPARE(inboxOf(1).size(), before);
    QCOMPARE(SupportStore::ticket(*server, 1)->at("status").as_string(), "waiting_for_user");
    SupportStore::addMessage(*server, 2, 3, "Elira Hoxha", "Fixed the VAT number.", false);
    const json::array after = inboxOf(1);
    QCOMPARE(after.size(), before + 1);
    // The new notice is expected at the front of the list, and a null "read_at" marks it as
    // unread.
    QCOMPARE(after.front().at("category").as_string(), "support");
    QCOMPARE(after.front().at("read_at").is_null(), true);
    QCOMPARE(SupportStore::ticket(*server, 2)->at("status").as_string(), "waiting_for_user");
    // The owner's own reply puts the ticket back to support.
    SupportStore::addMessage(*server, 2, 1, "Arben Krasniqi", "Thanks!", false);
    QCOMPARE(SupportStore::ticket(*server, 2)->at("status").as_string(), "waiting_for_support");
    // Still just the one notice: owners are not told of their own replies.
    QCOMPARE(inboxOf(1).size(), before + 1);
}

void TestSupportRoutes::feedbackIsChecked_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("accepted")
        << QByteArray(R"({"category":"bug","rating":2,"subject":"Map","message":"Pin moves"})")
        << 201;
    QTest::newRow("rating out of range")
        << QByteArray(R"({"category":"bug","rating":6,"subject":"Map","message":"Pin moves"})")
        << 422;
    QTest::newRow("unknown category")
        << QByteArray(R"({"category":"rant","rating":2,"subject":"Map","message":"Pin"})") << 422;
    // Two spaces count as empty, so a subject needs more than blanks.
    QTest::newRow("empty subject")
        << QByteArray(R"({"category":"bug","rating":2,"subject":"  ","message":"Pin"})") << 422;
}

void TestSupportRoutes::feedbackIsChecked()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QCOMPARE(call("POST", "/feedback", 1, body).status, status);
    const json::array mine =
        TestSupport::object(call("GET", "/feedback", 1).body.toStdString()).at("data").as_array();
    // The seeds give user 1 two entries. An accepted one makes three, and a refused one must leave
    // nothing behind. The count holds for each row because init loads the seeds again.
    QCOMPARE(mine.size(), std::size_t(status == 201 ? 3 : 2));
}

VARNEL_TEST_MAIN(TestSupportRoutes)

} // namespace tst_support_routes

#include "tst_support_routes.moc"
