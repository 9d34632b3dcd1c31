// The stand-in server's rationing of sign-in codes (the wait between codes, the browser
// security check and its page) and its country list, through the app's REST client.
#include "core/api/api_client.h"
#include "devserver/dev_server.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace tst_session_routes {

using TestSupport::await;

namespace {

// The device id is the same in every request, so the requests of a test differ only in phone
// number and challenge id.
Json::Object codeRequest(const char *phone, const char *riskId = nullptr)
{
    Json::Object body;
    body["phone"] = phone;
    body["device_id"] = "dvk_test";
    // Without an id the field is left out, not sent as null.
    if (riskId) {
        body["risk_challenge_id"] = riskId;
    }
    return body;
}

// The refusal of a request, or none when it went through.
std::optional<ApiException> refusalOf(QCoro::Task<Json::Object> &&task)
{
    // Only an ApiException counts as a refusal. Any other exception goes through to the test and
    // fails it.
    try {
        await(std::move(task));
    } catch (const ApiException &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// ApiClient turns refusals into exceptions, so the tests read status and body from an
// ApiException. The rationing is steered from inside, by replacing "otp_policy" in the data of the
// running server between requests.
class TestSessionRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void codesAreRationed();
    void securityCheckPage();
    void countries_data();
    void countries();

private:
    std::unique_ptr<DevServer> server;
    MemorySecureStore store;
    // Holds a pointer to store, so it is declared after it and destroyed first.
    std::unique_ptr<ApiClient> api;
};

// Server and client are made anew for each test and each row, so a changed policy or a used number
// does not carry over. The store is the same one throughout.
void TestSessionRoutes::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed("demo");
    QVERIFY(server->start(0) != 0);
    api = std::make_unique<ApiClient>(server->baseUrl(), &store);
}

void TestSessionRoutes::codesAreRationed()
{
    // Without rationing (the tests' default) codes go out one after the other.
    QVERIFY(!refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456"))));
    QVERIFY(!refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456"))));

    server->data()["otp_policy"] =
        TestSupport::value(R"({"enforce": true, "resend_seconds": 30, "security_check_after": 3})");
    // Forgets the two codes sent above. Otherwise they would count towards the wait and towards
    // the three codes that bring on the check.
    server->collection("otp_requests").clear();
    QVERIFY(!refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456"))));
    // Too soon: the wait in both forms.
    const std::optional<ApiException> wait =
        refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456")));
    QVERIFY(wait);
    QCOMPARE(wait->statusCode, 429);
    // Both refusals are a 429; the "anti_spam" object is what tells a security check from a plain
    // wait.
    QVERIFY(!wait->body.contains("anti_spam"));
    const qint64 seconds = wait->body.at("retry_after_seconds").as_int64();
    QVERIFY(seconds > 0 && seconds <= 30);
    const QDateTime at = QDateTime::fromString(
        QString::fromStdString(std::string(wait->body.at("resend_available_at").as_string())),
        Qt::ISODate);
    QVERIFY(at > QDateTime::currentDateTimeUtc());
    // Another number is not held up by it.
    QVERIFY(!refusalOf(api->post("/auth/otp/request", codeRequest("+49 89 555 0200"))));

    // After three codes for one number a security check is asked for.
    server->data()["otp_policy"] =
        TestSupport::value(R"({"enforce": true, "resend_seconds": 0, "security_check_after": 3})");
    // With the wait set to 0 only the check can refuse. One code went out after the list was
    // cleared, so these two make three and the next request is stopped. The attempt refused for
    // being too soon was not counted, nor was the code for the other number.
    QVERIFY(!refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456"))));
    QVERIFY(!refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456"))));
    const std::optional<ApiException> check =
        refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456")));
    QVERIFY(check);
    QCOMPARE(check->statusCode, 429);
    const Json::Object &antiSpam = check->body.at("anti_spam").as_object();
    QCOMPARE(Json::textFormOf(antiSpam.at("action")), QStringLiteral("turnstile_required"));
    const QString id = Json::textFormOf(antiSpam.at("risk_challenge_id"));
    // The page hangs off the server's origin, not off the base address the API client uses.
    QCOMPARE(Json::textFormOf(antiSpam.at("risk_challenge_page_url")),
             server->origin() + "/security-check/" + id);
    // The check is not passed yet, so its id does not help.
    const QByteArray riskId = id.toUtf8();
    QVERIFY(refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456", riskId))));
    const Json::Object status = await(api->get("/auth/otp/risk-challenges/" + id));
    QCOMPARE(Json::textFormOf(status.at("status")), QStringLiteral("pending"));
}

// Follows one check from refusal to page, pass and use, then a second one that runs out. A
// threshold of 0 makes the very first request ask for a check.
void TestSessionRoutes::securityCheckPage()
{
    server->data()["otp_policy"] =
        TestSupport::value(R"({"enforce": true, "security_check_after": 0})");
    const std::optional<ApiException> check =
        refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456")));
    QVERIFY(check);
    const QUrl page(
        Json::textFormOf(check->body.at("anti_spam").as_object().at("risk_challenge_page_url")));
    const QString id = page.path().section('/', -1);

    // Stands in for the browser: a plain client with no token and no ApiClient behind it.
    QNetworkAccessManager browser;
    std::unique_ptr<QNetworkReply> shown(browser.get(QNetworkRequest(page)));
    QTRY_VERIFY(shown->isFinished());
    QCOMPARE(shown->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("text/html; charset=utf-8"));
    // The form names no action, so a browser posts it back to the page's own address, as the next
    // request does.
    QVERIFY(shown->readAll().contains("<form method=\"post\">"));

    // The post itself passes the check; its body is empty.
    std::unique_ptr<QNetworkReply> passed(browser.post(QNetworkRequest(page), QByteArray()));
    QTRY_VERIFY(passed->isFinished());
    QCOMPARE(passed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const Json::Object status = await(api->get("/auth/otp/risk-challenges/" + id));
    QCOMPARE(Json::textFormOf(status.at("status")), QStringLiteral("passed"));

    // A passed check is good for one code.
    const QByteArray riskId = id.toUtf8();
    const Json::Object sent =
        await(api->post("/auth/otp/request", codeRequest("+383 44 123 456", riskId)));
    QVERIFY(sent.contains("debug_code"));
    // The same id again is refused, because the code above used it up.
    QVERIFY(refusalOf(api->post("/auth/otp/request", codeRequest("+383 44 123 456", riskId))));

    // A check whose time is up reads "expired", and its page says so.
    server->data()["otp_policy"] = TestSupport::value(
        R"({"enforce": true, "security_check_after": 0, "security_check_seconds": 0})");
    // With a lifetime of 0 seconds the check has run out as soon as it is made. A number not used
    // before in this test keeps it apart from the passed one.
    const std::optional<ApiException> late =
        refusalOf(api->post("/auth/otp/request", codeRequest("+49 89 555 0200")));
    QVERIFY(late);
    const QString lateId =
        Json::textFormOf(late->body.at("anti_spam").as_object().at("risk_challenge_id"));
    // An expired check can still be asked about; the route answers with a status instead of an
    // error.
    const Json::Object expired = await(api->get("/auth/otp/risk-challenges/" + lateId));
    QCOMPARE(Json::textFormOf(expired.at("status")), QStringLiteral("expired"));
    std::unique_ptr<QNetworkReply> refused(browser.post(
        QNetworkRequest(QUrl(server->origin() + "/security-check/" + lateId)), QByteArray()));
    QTRY_VERIFY(refused->isFinished());
    QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 410);
}

void TestSessionRoutes::countries_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("defaultIso2");
    // Lower case on purpose: the region is matched whatever its case, and the answer is in
    // capitals.
    QTest::newRow("a listed region") << "at"
                                     << "AT";
    QTest::newRow("a region not listed") << "ZZ"
                                         << "XK";
    QTest::newRow("no region") << ""
                               << "XK";
}

void TestSessionRoutes::countries()
{
    QFETCH(QString, region);
    QFETCH(QString, defaultIso2);
    std::optional<ApiQuery> query;
    // For the "no region" row the parameter is left out of the request, not sent empty.
    if (!region.isEmpty()) {
        query = ApiQuery{{QStringLiteral("device_region"), region}};
    }
    const Json::Object reply = await(api->get("/locations/countries", query));
    QCOMPARE(Json::textFormOf(reply.at("default_country_iso2")), defaultIso2);
    const Json::Array &data = reply.at("data").as_array();
    QVERIFY(data.size() > 50);
    QStringList plusOne;
    for (const Json::Value &item : data) {
        const Json::Object &country = item.as_object();
        QVERIFY(Json::textFormOf(country.at("dial_code")).startsWith('+'));
        QCOMPARE(Json::textFormOf(country.at("iso2")).size(), 2);
        if (Json::textFormOf(country.at("dial_code")) == QLatin1String("+1")) {
            plusOne.append(Json::textFormOf(country.at("iso2")));
        }
    }
    // The United States and Canada share +1.
    QCOMPARE(plusOne, QStringList({"US", "CA"}));
}

VARNEL_TEST_MAIN(TestSessionRoutes)

} // namespace tst_session_routes

#include "tst_session_routes.moc"
