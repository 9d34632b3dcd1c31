// The timing rules of the code requests: the countdown's bounds, the wait a successful
// request sets, and the forms of a refusal's wait and security check.

#include "features/auth/otp_refusal.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_otp_refusal {

namespace {

// An hour ahead of UTC, so kNow is 09:00:00Z. A server time of 09:00:20Z in the rows below is
// therefore 20 seconds ahead, and mixing up the zones would be off by 3600.
const QTimeZone kZone(3600);
const QDateTime kNow(QDate(2031, 5, 4), QTime(10, 0), kZone);

} // namespace

// Tests pure rules without a screen or a server. The current time is passed in as kNow, so each
// expected number is exact. Where a rule produces a time, the rows give it as seconds from kNow
// and the test converts it back with secsTo.
class TestOtpRefusal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cooldownSeconds_data();
    void cooldownSeconds();
    void afterRequest_data();
    void afterRequest();
    void refusal_data();
    void refusal();
};

void TestOtpRefusal::cooldownSeconds_data()
{
    QTest::addColumn<qint64>("msLeft"); // -1000000000: no resend time
    QTest::addColumn<int>("seconds");
    QTest::newRow("no resend time") << qint64(-1000000000) << 0;
    QTest::newRow("in the past") << qint64(-5000) << 0;
    // Less than a second in the past gives 0, never a negative count.
    QTest::newRow("half a second ago") << qint64(-500) << 0;
    QTest::newRow("now") << qint64(0) << 0;
    // 1999 ms are 1 whole second; the remaining 999 ms are dropped, not rounded up to 2.
    QTest::newRow("truncated toward zero") << qint64(1999) << 1;
    QTest::newRow("thirty seconds") << qint64(30000) << 30;
    QTest::newRow("the largest shown") << qint64(99999000) << 99999;
    // 200000000 ms would be 200000 seconds, which is held at the upper bound of 99999.
    QTest::newRow("more than the largest") << qint64(200000000) << 99999;
}

void TestOtpRefusal::cooldownSeconds()
{
    QFETCH(qint64, msLeft);
    QFETCH(int, seconds);
    std::optional<QDateTime> resendAt;
    // Other negative values are real times in the past, as in the rows with -5000 and -500, so "no
    // resend time" needs a value far outside them.
    if (msLeft != -1000000000) {
        resendAt = kNow.addMSecs(msLeft);
    }
    QCOMPARE(OtpTiming::cooldownSeconds(resendAt, kNow), seconds);
}

void TestOtpRefusal::afterRequest_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("secondsFromNow"); // -1: no resend time
    // When both keys are present the time wins: 20 seconds, not 99.
    QTest::newRow("the server's time first")
        << R"({"resend_available_at": "2031-05-04T09:00:20Z", "retry_after_seconds": 99})"
        << qint64(20);
    QTest::newRow("a wait without a time") << R"({"retry_after_seconds": 30})" << qint64(30);
    QTest::newRow("a wait as text") << R"({"retry_after_seconds": "45"})" << qint64(45);
    QTest::newRow("a wait of 0") << R"({"retry_after_seconds": 0})" << qint64(-1);
    QTest::newRow("a negative wait") << R"({"retry_after_seconds": -3})" << qint64(-1);
    QTest::newRow("nothing") << R"({})" << qint64(-1);
    // An empty answer leaves the optional state unset, which is a different input from the row
    // before, where a state exists but holds no wait.
    QTest::newRow("no request state") << "" << qint64(-1);
}

void TestOtpRefusal::afterRequest()
{
    QFETCH(QString, answer);
    QFETCH(qint64, secondsFromNow);
    std::optional<OtpRequestState> state;
    if (!answer.isEmpty()) {
        state = OtpRequestState::fromJson(TestSupport::object(answer.toStdString()), kZone);
    }
    const std::optional<QDateTime> at = OtpTiming::resendAtAfterRequest(state, kNow);
    // This table has no resend time in the past, so a sign test is enough to tell -1 from a real
    // value. refusal has such a row and compares with -1 itself.
    QCOMPARE(at.has_value(), secondsFromNow >= 0);
    if (at) {
        QCOMPARE(kNow.secsTo(*at), secondsFromNow);
    }
}

void TestOtpRefusal::refusal_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<qint64>("current");        // seconds from now of the wait before; -1: none
    QTest::addColumn<qint64>("secondsFromNow"); // of the wait after; -1: none
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("challenge");
    QTest::newRow("a whole number of seconds")
        << R"({"message": "Wait.", "retry_after_seconds": 45})" << qint64(-1) << qint64(45) << false
        << "";
    // Blanks around the digits are accepted: " 12 " is read as 12.
    QTest::newRow("seconds as text")
        << R"({"retry_after_seconds": " 12 "})" << qint64(-1) << qint64(12) << false << "";
    QTest::newRow("text that is no number keeps the wait")
        << R"({"retry_after_seconds": "soon"})" << qint64(8) << qint64(8) << false << "";
    // 4.5 is not cut down to 4; it counts as no wait at all.
    QTest::newRow("a fraction is no whole number")
        << R"({"retry_after_seconds": 4.5})" << qint64(-1) << qint64(-1) << false << "";
    // An unusable wait does not cancel a running one: the 7 seconds from before are still there
    // afterwards.
    QTest::newRow("0 keeps the wait")
        << R"({"retry_after_seconds": 0})" << qint64(7) << qint64(7) << false << "";
    QTest::newRow("a negative wait is ignored")
        << R"({"retry_after_seconds": -20})" << qint64(-1) << qint64(-1) << false << "";
    QTest::newRow("the server's time first")
        << R"({"resend_available_at": "2031-05-04T09:01:00Z", "retry_after_seconds": 5})"
        << qint64(-1) << qint64(60) << false << "";
    // A resend time, unlike an unusable number of seconds, replaces the earlier wait even when it
    // is over. 08:00Z is one hour before kNow, so the 30 seconds become -3600.
    QTest::newRow("a time in the past ends the wait")
        << R"({"resend_available_at": "2031-05-04T08:00:00Z"})" << qint64(30) << qint64(-3600)
        << false << "";
    QTest::newRow("a security check")
        << R"({"message": "Too many.", "anti_spam": {"action": "turnstile_required",
              "risk_challenge_id": "rc_9", "risk_challenge_page_url": "https://check.example/rc_9"}})"
        << qint64(-1) << qint64(-1) << true << "rc_9";
    // The challenge id is still read from the body; only the action decides whether a check is
    // needed.
    QTest::newRow("another action is no security check")
        << R"({"anti_spam": {"action": "blocked", "risk_challenge_id": "rc_9"}})" << qint64(-1)
        << qint64(-1) << false << "rc_9";
    QTest::newRow("anti_spam that is no map counts as empty")
        << R"({"anti_spam": "turnstile_required"})" << qint64(-1) << qint64(-1) << false << "";
}

void TestOtpRefusal::refusal()
{
    QFETCH(QString, body);
    QFETCH(qint64, current);
    QFETCH(qint64, secondsFromNow);
    QFETCH(bool, check);
    QFETCH(QString, challenge);
    const OtpRefusal refusal = OtpRefusal::fromBody(TestSupport::object(body.toStdString()), kZone);
    QCOMPARE(refusal.needsSecurityCheck(), check);
    QCOMPARE(refusal.riskChallengeId, challenge);
    // The page address is compared only in the row that asks for a check.
    if (check) {
        QCOMPARE(refusal.riskChallengePageUrl, QStringLiteral("https://check.example/rc_9"));
    }
    std::optional<QDateTime> before;
    if (current >= 0) {
        before = kNow.addSecs(current);
    }
    const std::optional<QDateTime> after = refusal.resendAt(kNow, before);
    QCOMPARE(after.has_value(), secondsFromNow != -1);
    if (after) {
        QCOMPARE(kNow.secsTo(*after), secondsFromNow);
        // The time is given in the caller's zone even when the body wrote it in UTC with a "Z".
        QCOMPARE(after->timeZone(), kZone);
    }
}

VARNEL_TEST_MAIN(TestOtpRefusal)

} // namespace tst_otp_refusal

#include "tst_otp_refusal.moc"
