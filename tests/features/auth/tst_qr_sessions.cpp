// The stand-in server's QR sign-in sessions: creation, the poll token, the phone's
// approval and denial, expiry, the single redeem and the demo mode's own approval.

#include "core/app_state_fixture.h"
#include "devserver/qr_sessions.h"

#include <QTest>

namespace tst_qr_sessions {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

// A missing key gives an empty string rather than an exception, so a field the server leaves out
// shows up as a failed comparison. Absent and empty look the same here, so a test that needs a
// value must check that it is not empty.
QString text(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v ? Json::textFormOf(*v) : QString();
}

} // namespace

// Requests go through the API client of the fixture, while the phone's part is played by calling
// DevQrSessions directly on the same fixture's server. Each test therefore changes a session from
// one side and reads the effect from the other.
class TestQrSessions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so a switch such as
    // demoMode set on one fixture's server does not reach the next test.
    void init() { fx = std::make_unique<Fixture>(); }
    void cleanup() { fx.reset(); }

    void createPollRedeem();
    void pollTokenIsChecked();
    void phoneDecisions_data();
    void phoneDecisions();
    void demoModeApprovesByItself();

private:
    boost::json::object create();
    QCoro::Task<boost::json::object> poll(QString id, QString pollToken);
    QCoro::Task<boost::json::object> redeem(QString id, QString pollToken);

    std::unique_ptr<Fixture> fx;
};

// Waits for the answer itself, unlike poll() and redeem(), which return tasks so that a caller can
// either await the result or hand the call to failureOf().
boost::json::object TestQrSessions::create()
{
    boost::json::object body{
        {"device_name", "Varnel Desktop"}, {"platform", "windows"}, {"client_type", "native"}};
    return await(fx->api->post("/auth/qr-sessions", body));
}

// The strings are taken by value because a coroutine keeps its parameters in its own frame;
// references to a caller's temporaries could dangle once it suspends.
QCoro::Task<boost::json::object> TestQrSessions::poll(QString id, QString pollToken)
{
    const QString path = QStringLiteral("/auth/qr-sessions/") + id;
    const ApiQuery query = {{QStringLiteral("poll_token"), pollToken}};
    co_return co_await fx->api->get(path, query);
}

QCoro::Task<boost::json::object> TestQrSessions::redeem(QString id, QString pollToken)
{
    boost::json::object body;
    body["poll_token"] = Json::fromQString(pollToken);
    body["remember_device"] = true;
    const QString path = QStringLiteral("/auth/qr-sessions/") + id + QStringLiteral("/redeem");
    co_return co_await fx->api->post(path, body);
}

// Walks one session through pending, approved and consumed, trying redeem() in each state: only
// the approved one accepts it.
void TestQrSessions::createPollRedeem()
{
    const boost::json::object session = create();
    const QString id = text(session, "session_id");
    const QString pollToken = text(session, "poll_token");
    QVERIFY(!id.isEmpty() && !pollToken.isEmpty());
    // The picture carries the session id but not the poll token, so seeing the code is not enough
    // to poll or redeem.
    QVERIFY(text(session, "qr_payload").contains(id));
    QVERIFY(!text(session, "qr_payload").contains(pollToken));
    QCOMPARE(text(session, "status"), QStringLiteral("pending"));
    // Up to 4 whole seconds of difference either way pass. Unreadable text gives an invalid date,
    // for which secsTo() returns 0, far from the lifetime.
    const QDateTime expiry = QDateTime::fromString(text(session, "expires_at"), Qt::ISODate);
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(expiry) - DevQrSessions::kLifetimeSeconds) <
            5);
    QCOMPARE(text(await(poll(id, pollToken)), "status"), QStringLiteral("pending"));

    // Not before the phone has approved.
    QCOMPARE(failureOf([&]() -> QCoro::Task<void> { co_await redeem(id, pollToken); }()),
             QStringLiteral("This QR code has not been approved on a phone."));

    // User 3 is an arbitrary pick that must come back below as the owner of the redeemed token.
    QVERIFY(DevQrSessions::approve(fx->server, id, 3));
    QCOMPARE(text(await(poll(id, pollToken)), "status"), QStringLiteral("approved"));
    const boost::json::object answer = await(redeem(id, pollToken));
    QCOMPARE(fx->server.userForToken(text(answer, "token")), std::optional<qint64>(3));
    QCOMPARE(text(await(poll(id, pollToken)), "status"), QStringLiteral("consumed"));
    QCOMPARE(failureOf([&]() -> QCoro::Task<void> { co_await redeem(id, pollToken); }()),
             QStringLiteral("This QR code has already been used."));
    // A consumed session cannot be approved again.
    QVERIFY(!DevQrSessions::approve(fx->server, id, 3));
}

void TestQrSessions::pollTokenIsChecked()
{
    const boost::json::object session = create();
    const QString id = text(session, "session_id");
    QCOMPARE(failureOf([&]() -> QCoro::Task<void> { co_await poll(id, "guess"); }()),
             QStringLiteral("The poll token is invalid."));
    // An empty token gets the same refusal as a wrong one.
    QCOMPARE(failureOf([&]() -> QCoro::Task<void> { co_await poll(id, ""); }()),
             QStringLiteral("The poll token is invalid."));
    // Approved first, so that the refusal below comes from the token and not from a missing
    // approval.
    QVERIFY(DevQrSessions::approve(fx->server, id, 2));
    QCOMPARE(failureOf([&]() -> QCoro::Task<void> { co_await redeem(id, "guess"); }()),
             QStringLiteral("The poll token is invalid."));
    // Both the id and the token are wrong here, and the answer names the session.
    QCOMPARE(failureOf([&]() -> QCoro::Task<void> { co_await poll("qrs_unknown", "x"); }()),
             QStringLiteral("This QR sign-in session does not exist."));
}

// Each value serves twice: it picks the server call and is the status that poll() must then
// report.
void TestQrSessions::phoneDecisions_data()
{
    QTest::addColumn<QString>("decision");
    QTest::newRow("denied") << "denied";
    QTest::newRow("expired") << "expired";
}

void TestQrSessions::phoneDecisions()
{
    QFETCH(QString, decision);
    const boost::json::object session = create();
    const QString id = text(session, "session_id");
    const QString pollToken = text(session, "poll_token");
    // Anything but "denied" takes the expire() branch, so a new row needs its own case here.
    QVERIFY(decision == "denied" ? DevQrSessions::deny(fx->server, id)
                                 : DevQrSessions::expire(fx->server, id));
    QCOMPARE(text(await(poll(id, pollToken)), "status"), decision);
    // Over: neither approved later nor redeemed.
    QVERIFY(!DevQrSessions::approve(fx->server, id, 2));
    // Only some failure is required, as the wording is not compared.
    QVERIFY(!failureOf([&]() -> QCoro::Task<void> { co_await redeem(id, pollToken); }()).isEmpty());
    // Read again to show that the refused approval and redeem left the status alone.
    QCOMPARE(text(await(poll(id, pollToken)), "status"), decision);
}

void TestQrSessions::demoModeApprovesByItself()
{
    // Created before the switch is turned on, as the control for the last check.
    const boost::json::object plain = create();
    fx->server.demoMode = true;
    const boost::json::object demo = create();
    QCOMPARE(text(await(poll(text(demo, "session_id"), text(demo, "poll_token"))), "status"),
             QStringLiteral("pending"));
    // The macro evaluates the lookup repeatedly while running the event loop, until the status
    // matches or the approval delay plus 2 seconds has passed.
    QTRY_COMPARE_WITH_TIMEOUT(
        text(*DevQrSessions::find(fx->server, text(demo, "session_id")), "status"),
        QStringLiteral("approved"), DevQrSessions::kDemoApprovalMs + 2000);
    // The id is compared as text because text() returns the JSON value in that form.
    QCOMPARE(text(*DevQrSessions::find(fx->server, text(demo, "session_id")), "user_id"),
             QString::number(DevQrSessions::kDemoUserId));
    // Only sessions created in demo mode.
    QCOMPARE(text(*DevQrSessions::find(fx->server, text(plain, "session_id")), "status"),
             QStringLiteral("pending"));
}

VARNEL_TEST_MAIN(TestQrSessions)

} // namespace tst_qr_sessions

#include "tst_qr_sessions.moc"
