// The stand-in's console routes as a real server answers them: "Log in as user" for every
// member the console lists and only with the staff member's own two-step code, the
// overview's figures counted from the data the other tabs show, refused verification
// statuses and member roles, and refunds only of settled payments.

#include "devserver/dev_server.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace tst_admin_routes {

namespace json = boost::json;

// The user id behind each token that asAdmin issues. The code below has to be this same user's:
// impersonation_data pairs the two in the rows that expect 200.
constexpr qint64 kAdmin = 3;
const QString kAdminCode = QStringLiteral("482913");

// Qt Test runs init before and cleanup after each test function and each data row, so a test may
// change the server's data freely without the next one seeing it. Requests go through call, or
// through asAdmin when staff makes them, and come back as a plain Answer; some tests then look
// into the server's collections to see what was really stored.
class TestAdminRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void impersonation_data();
    void impersonation();
    void generatedMemberSessionWorks();
    void overviewCountsTheData();
    void verificationAndRoleRefusals_data();
    void verificationAndRoleRefusals();
    void refundsOnlySettledPayments_data();
    void refundsOnlySettledPayments();

private:
    // What a finished request left behind. status stays 0 when no HTTP status arrived, and body
    // stays a JSON null when the answer had no text, so reading a key of it with at() throws.
    struct Answer
    {
        int status = 0;
        json::value body;
    };
    Answer call(const QByteArray &verb, const QString &path, const QString &token,
                const QByteArray &body = {});
    // Asks for a fresh token on each call, so the server from init must exist. Requests made as
    // somebody else have to use call with that user's token.
    Answer asAdmin(const QByteArray &verb, const QString &path, const QByteArray &body = {})
    {
        return call(verb, path, server->issueToken(kAdmin), body);
    }
    static QString firstError(const Answer &a, std::string_view field);

    // Replaced for each test, while the network manager below lives as long as the test object and
    // sends to whichever server is current.
    std::unique_ptr<DevServer> server;
    QNetworkAccessManager nam;
};

void TestAdminRoutes::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed(QStringLiteral("demo"));
    // Merged on top of "demo" and before start, so the first request already meets the complete
    // data.
    for (const char *seed : {"demo_admin_support", "admin_catalogue", "admin_payments"}) {
        server->mergeSeed(QString::fromLatin1(seed));
    }
    // A return of 0 counts as a failed start. A failure inside init makes Qt Test skip the test
    // function, so no request is sent to a server that isn't listening.
    QVERIFY(server->start(0) != 0);
}

void TestAdminRoutes::cleanup()
{
    server.reset();
}

// Turns Qt's asynchronous reply into a plain return value by waiting, within a limit, until it has
// finished. HTTP refusals are not treated as errors: a 422 comes back with its status and parsed
// body, for the test to judge.
TestAdminRoutes::Answer TestAdminRoutes::call(const QByteArray &verb, const QString &path,
                                              const QString &token, const QByteArray &body)
{
    QNetworkRequest request{QUrl(server->baseUrl() + path)};
    request.setRawHeader("Content-Type", "application/json");
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 10000);
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    // Empty text is not valid JSON, so it must not reach the parser; the body then keeps its null.
    if (!text.isEmpty()) {
        a.body = TestSupport::value(std::string_view(text.constData(), size_t(text.size())));
    }
    // The manager owns its replies and would otherwise hold each one until it is destroyed itself,
    // after the last test.
    reply->deleteLater();
    return a;
}

// Walks errors, then the field, then the first list entry. With {"errors":{"role":["Bad"]}} and
// "role" it gives "Bad"; a missing or differently typed step gives an empty string instead of
// throwing, so it can also be used on answers that succeeded.
QString TestAdminRoutes::firstError(const Answer &a, std::string_view field)
{
    const json::object *body = a.body.if_object();
    const json::value *errors = body ? body->if_contains("errors") : nullptr;
    const json::value *list =
        errors && errors->is_object() ? errors->as_object().if_contains(field) : nullptr;
    if (!list || !list->is_array() || list->as_array().empty() ||
        !list->as_array().front().is_string()) {
        return {};
    }
    return QString::fromUtf8(list->as_array().front().as_string().c_str());
}

// An empty codeError means that no message is expected under two_factor_code, which holds for the
// accepted rows and for the 404 alike.
void TestAdminRoutes::impersonation_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("codeError");
    const QString withCode =
        QStringLiteral(R"({"reason":"Support ticket 4471","two_factor_code":"%1"})");
    QTest::newRow("seed user") << qint64(1) << withCode.arg(kAdminCode) << 200 << "";
    QTest::newRow("generated member") << qint64(10005) << withCode.arg(kAdminCode) << 200 << "";
    QTest::newRow("wrong code") << qint64(1) << withCode.arg("000000") << 422
                                << "The two factor code is invalid.";
    // Well formed, yet answered with the same message as the wrong code above.
    QTest::newRow("another user's code")
        << qint64(1) << withCode.arg("246810") << 422 << "The two factor code is invalid.";
    // Two spaces count as no code at all: the message is the "required" one, not the "invalid"
    // one.
    QTest::newRow("blank code") << qint64(10005) << withCode.arg("  ") << 422
                                << "The two factor code field is required.";
    QTest::newRow("no code") << qint64(1) << R"({"reason":"Support ticket 4471"})" << 422
                             << "The two factor code field is required.";
    // Sent with the right code, so that the 404 can come from the target alone.
    QTest::newRow("nobody") << qint64(99999) << withCode.arg(kAdminCode) << 404 << "";
}

void TestAdminRoutes::impersonation()
{
    QFETCH(qint64, target);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, codeError);
    const Answer a =
        asAdmin("POST", QStringLiteral("/admin/users/%1/impersonate").arg(target), body.toUtf8());
    QCOMPARE(a.status, status);
    QCOMPARE(firstError(a, "two_factor_code"), codeError);
    // A refused answer need not have these keys, and at() throws on a missing one. The id must be
    // the target's and not the staff member's, because the new session belongs to the member.
    if (status == 200) {
        QCOMPARE(a.body.at("user").at("id").to_number<qint64>(), target);
        QVERIFY(!a.body.at("token").as_string().empty());
    }
}

void TestAdminRoutes::generatedMemberSessionWorks()
{
    // Counts the entries with this id rather than asking whether there is one, so that a duplicate
    // shows up as 2. The request sets no page size, so the member must be in the default answer.
    const auto listings = [this] {
        const Answer listed = asAdmin("GET", QStringLiteral("/admin/users"));
        int n = 0;
        for (const json::value &u : listed.body.at("data").as_array()) {
            n += u.at("id").to_number<qint64>() == 10007 ? 1 : 0;
        }
        return n;
    };
    // Listed by the console although it is no seed user.
    QCOMPARE(listings(), 1);
    const Answer a =
        asAdmin("POST", QStringLiteral("/admin/users/10007/impersonate"),
                QStringLiteral(R"({"reason":"Support ticket 4471","two_factor_code":"%1"})")
                    .arg(kAdminCode)
                    .toUtf8());
    QCOMPARE(a.status, 200);
    // The token from the answer itself, not one from issueToken: the reads below prove that it
    // opens a session.
    const QString token = QString::fromUtf8(a.body.at("token").as_string().c_str());
    // What the app's full refresh reads as that member.
    for (const char *path :
         {"/me", "/dashboard", "/loads", "/vehicles", "/saved-load-filters",
          "/notification-preferences", "/preferences", "/notifications", "/equipment-types",
          "/blocked-users", "/advertisements/banners", "/chats"}) {
        const Answer read = call("GET", QString::fromLatin1(path), token);
        QVERIFY2(read.status == 200, path);
    }
    // Kept in a variable because user below refers into its body. The profile is accepted either
    // inside "data" or bare.
    const Answer me = call("GET", QStringLiteral("/me"), token);
    const json::object &user =
        me.body.as_object().contains("data") ? me.body.at("data").as_object() : me.body.as_object();
    QCOMPARE(user.at("id").to_number<qint64>(), 10007);
    // Listed once, not twice, after the session made it a full user.
    QCOMPARE(listings(), 1);
}

void TestAdminRoutes::overviewCountsTheData()
{
    // Puts both console answers into one map: "open" and "ads" from the overview, and each task's
    // count under its label. A label that the console leaves out reads as 0 from the map, which
    // the check for non-zero counts further down turns into a failure.
    const auto figures = [this] {
        const Answer overview = asAdmin("GET", QStringLiteral("/admin/overview"));
        const Answer tasks = asAdmin("GET", QStringLiteral("/admin/tasks"));
        QMap<QString, qint64> out;
        out["open"] = overview.body.at("data").at("open_support_tickets").to_number<qint64>();
        out["ads"] = overview.body.at("data").at("pending_advertisements").to_number<qint64>();
        for (const json::value &t : tasks.body.at("data").at("tasks").as_array()) {
            out[QString::fromUtf8(t.at("label").as_string().c_str())] =
                t.at("count").to_number<qint64>();
        }
        return out;
    };
    // What the Support and Ads tabs list.
    qint64 open = 0;
    // A narrower count than open: with one ticket "open", one "waiting_for_user" and one "closed",
    // open becomes 2 and awaitingStaff 1.
    qint64 awaitingStaff = 0;
    // Ends as the last ticket that waits for staff. Closing that one must lower both figures; a
    // "waiting_for_user" ticket would lower only open.
    qint64 ticketToClose = 0;
    const Answer tickets = asAdmin("GET", QStringLiteral("/admin/support-tickets?per_page=100"));
    QCOMPARE(tickets.status, 200);
    // The list may come directly or one level deeper in a page object. Both references point into
    // tickets, which has to stay alive while they are used.
    const json::value &ticketData = tickets.body.at("data");
    const json::array &ticketList =
        ticketData.is_array() ? ticketData.as_array() : ticketData.at("data").as_array();
    for (const json::value &t : ticketList) {
        const std::string status(t.at("status").as_string());
        if (status != "resolved" && status != "closed") {
            ++open;
            if (status != "waiting_for_user") {
                ++awaitingStaff;
                ticketToClose = t.at("id").to_number<qint64>();
            }
        }
    }
    const Answer ads =
        asAdmin("GET", QStringLiteral("/admin/advertisements?per_page=100&status=pending_review"));
    QCOMPARE(ads.status, 200);
    const qint64 pendingAds = qint64(ads.body.at("data").at("data").as_array().size());
    // Without data the comparisons below would match 0 with 0 and prove nothing, and there would
    // be no ticket to close.
    QVERIFY(open > 0 && pendingAds > 0 && ticketToClose > 0);

    QMap<QString, qint64> shown = figures();
    QCOMPARE(shown["open"], open);
    QCOMPARE(shown["Answer support tickets"], awaitingStaff);
    QCOMPARE(shown["ads"], pendingAds);
    QCOMPARE(shown["Approve advertisements"], pendingAds);

    // A ticket closed on the Support tab leaves both figures.
    QCOMPARE(asAdmin("PUT", QStringLiteral("/admin/support-tickets/%1").arg(ticketToClose),
                     R"({"status":"closed"})")
                 .status,
             200);
    shown = figures();
    QCOMPARE(shown["open"], open - 1);
    QCOMPARE(shown["Answer support tickets"], awaitingStaff - 1);
}

// "ROLE" is a marker, not a path: the member's id is known only while the test runs, which then
// puts the real path in its place. An empty field means that the change is accepted.
void TestAdminRoutes::verificationAndRoleRefusals_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    const QString verify = QStringLiteral("/admin/companies/5000/verify");
    QTest::newRow("known status")
        << QByteArray("POST") << verify
        << R"({"verification_level":"gold","verification_status":"verified"})" << 200 << "";
    QTest::newRow("unknown status")
        << QByteArray("POST") << verify
        << R"({"verification_level":"gold","verification_status":"approved"})" << 422
        << "verification_status";
    QTest::newRow("no status") << QByteArray("POST") << verify << R"({"verification_level":"gold"})"
                               << 422 << "verification_status";
    QTest::newRow("known role") << QByteArray("PUT") << "ROLE"
                                << R"({"role":"viewer"})" << 200 << "";
    QTest::newRow("unknown role") << QByteArray("PUT") << "ROLE"
                                  << R"({"role":"boss"})" << 422 << "role";
    // Refused although company members do carry this role in the data; it just can't be handed out
    // by this route.
    QTest::newRow("owner is no role to give") << QByteArray("PUT") << "ROLE"
                                              << R"({"role":"owner"})" << 422 << "role";
}

void TestAdminRoutes::verificationAndRoleRefusals()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, field);
    // The console's list creates its data; a member who is not the owner.
    QCOMPARE(asAdmin("GET", QStringLiteral("/admin/companies?per_page=100")).status, 200);
    if (path == QLatin1String("ROLE")) {
        const json::object *company = server->findById("admin_companies", 5000);
        QVERIFY(company);
        qint64 memberId = 0;
        // Keeps the last member who isn't the owner; 0 stands for none found and fails the check
        // below.
        for (const json::value &m : company->at("members").as_array()) {
            if (m.at("role").as_string() != "owner") {
                memberId = m.at("user_id").to_number<qint64>();
            }
        }
        QVERIFY(memberId != 0);
        path = QStringLiteral("/admin/companies/5000/members/%1/role").arg(memberId);
    }
    // A copy, not a reference. findById points at the stored company, so a reference would compare
    // the company with itself after the request.
    const json::value before = *server->findById("admin_companies", 5000);
    const Answer a = asAdmin(verb, path, body.toUtf8());
    QCOMPARE(a.status, status);
    if (!field.isEmpty()) {
        QVERIFY(!firstError(a, field.toStdString()).isEmpty());
        // Nothing was changed.
        QCOMPARE(json::serialize(*server->findById("admin_companies", 5000)),
                 json::serialize(before));
    }
}

// Money must have arrived, in full or with part of it already given back; the two other states get
// a 422.
void TestAdminRoutes::refundsOnlySettledPayments_data()
{
    QTest::addColumn<QString>("paymentStatus");
    QTest::addColumn<int>("status");
    QTest::newRow("succeeded") << "succeeded" << 200;
    QTest::newRow("partially refunded") << "partially_refunded" << 200;
    QTest::newRow("processing") << "processing" << 422;
    QTest::newRow("failed") << "failed" << 422;
}

void TestAdminRoutes::refundsOnlySettledPayments()
{
    QFETCH(QString, paymentStatus);
    QFETCH(int, status);
    json::object *payment = nullptr;
    // Points into the server's own collection, so the intent id written below changes the stored
    // payment. With several of the same status the last one is used.
    for (json::value &p : server->collection("admin_payments")) {
        if (QString::fromUtf8(p.at("status").as_string().c_str()) == paymentStatus) {
            payment = &p.as_object();
        }
    }
    QVERIFY(payment);
    // An intent id of its own, so that only the status decides.
    (*payment)["stripe_payment_intent_id"] = "pi_test";
    const qint64 id = payment->at("id").to_number<qint64>();
    // Remembered because a partly refunded payment need not start at 0: with 250 refunded before,
    // 350 is expected after a success and 250 after a refusal.
    const qint64 refundedBefore = payment->at("refunded_cents").to_number<qint64>();
    const Answer a = asAdmin("POST", QStringLiteral("/admin/payments/%1/refund").arg(id),
                             R"({"amount_cents":100,"reason":"Charged twice"})");
    QCOMPARE(a.status, status);
    // Looked up again by id, so the check reads what is stored now and doesn't rely on the earlier
    // pointer after the route has run.
    payment = server->findById("admin_payments", id);
    QCOMPARE(payment->at("refunded_cents").to_number<qint64>(),
             refundedBefore + (status == 200 ? 100 : 0));
    if (status != 200) {
        QCOMPARE(QString::fromUtf8(a.body.at("message").as_string().c_str()),
                 QStringLiteral("Only settled payments can be refunded."));
        QCOMPARE(QString::fromUtf8(payment->at("status").as_string().c_str()), paymentStatus);
    }
}

VARNEL_TEST_MAIN(TestAdminRoutes)

} // namespace tst_admin_routes

#include "tst_admin_routes.moc"
