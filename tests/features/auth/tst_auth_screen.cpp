// The sign-in screen's QR card against the in-process stand-in server: the session's
// creation, polling, outcomes and redeem, the failures, the layouts and screenshots.

#include "core/app_state_fixture.h"
#include "devserver/qr_sessions.h"
#include "features/auth/auth_screen.h"
#include "features/auth/qr_code_box.h"
#include "features/auth/qr_status_line.h"
#include "l10n/localization_scope.h"
#include "ui/checkbox.h"
#include "ui/circular_progress.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <QTimer>

namespace tst_auth_screen {

using namespace StoreTest;

namespace {

// Runs the sign-in screen against a server in the same process and checks both what the user sees
// and which requests went out. Qt Test wraps each test and each data row in init and cleanup, so
// each starts with a fresh fixture and a bootstrapped, signed-out state. A test first scripts the
// routes it needs, then makes the screen, which asks for a session by itself, and waits in QTRY
// macros, whose event loop lets the answers arrive. Scripted sessions are named "s1" and "s2";
// otherwise the server picks the id and the test reads it back from the screen.
const QString kSessions = QStringLiteral("/auth/qr-sessions");

// A creation answer with fixed ids, so that the session's routes can be scripted.
DevReply sessionReply(const QString &id, const char *expiresAt = "2031-05-04T10:07:00Z")
{
    boost::json::object reply;
    reply["session_id"] = Json::fromQString(id);
    reply["poll_token"] = "poll-" + std::string(id.toStdString());
    reply["qr_payload"] = "varnel://qr-login?session=" + std::string(id.toStdString());
    // A null pointer leaves the key out of the answer altogether, which is how outcomes() scripts
    // a session without an expiry.
    if (expiresAt) {
        reply["expires_at"] = expiresAt;
    }
    reply["status"] = "pending";
    return DevReply::json(reply, 201);
}

// A poll answer that carries the status and nothing else. Expiry texts expected after such a poll
// therefore rest on the expiry the screen kept from the creation answer.
DevReply statusReply(const char *status)
{
    boost::json::object reply;
    reply["status"] = status;
    return DevReply::json(reply);
}

// Route overrides, requestsTo and the fixture's log are given the full path, while count and
// lastBody are given the path without "/api". So "/auth/qr-sessions" goes to count as it is and to
// overrideRoute as "/api/auth/qr-sessions".
QString apiPath(const QString &path)
{
    return QStringLiteral("/api") + path;
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data is no test of its own:
// it fills the table for the slot it is named after, which then runs once for each row, with init
// before and cleanup after. A column read with QFETCH must have the same name and type as in that
// table.
class TestAuthScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstFrameThenOneSession();
    void signsInThroughTheWholeFlow_data();
    void signsInThroughTheWholeFlow();
    void outcomes_data();
    void outcomes();
    void refreshReplacesTheSession();
    void pollErrorThenGoodPoll();
    void pollsDoNotOverlap();
    void stalePollOfReplacedSessionIsDropped();
    void failuresOfferRefresh_data();
    void failuresOfferRefresh();
    void closedScreenDropsAnswers();
    void demoServerSignsInByItself();
    void layoutSwitch_data();
    void layoutSwitch();
    void countryList_data();
    void countryList();
    void deviceRegion_data();
    void deviceRegion();
    void screenshots();

private:
    // The default width lies above the 760 pixels at which the layout turns wide, so tests that
    // give no size run in the wide layout.
    AuthScreen *makeScreen(int width = 1000, int height = 760);
    TextLabel *statusText() const;
    IconButton *refreshButton() const;
    Icon *statusIcon() const;
    // Waits until the screen's session is pending with a payload.
    void waitForSession();

    // The screen is built on a reference to the state inside fx, so fx has to outlive it. The
    // order of these two members ensures that too, since members are destroyed in reverse order of
    // declaration.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<AuthScreen> screen;
};

// Runs once before the first test, unlike init, which runs again for each test and each data row.
void TestAuthScreen::initTestCase()
{
    Kit::initialise();
}

void TestAuthScreen::init()
{
    fx = std::make_unique<Fixture>();
    TestSupport::await(fx->state->bootstrap());
    // Drops what bootstrap has logged, so that the request counts in the tests start from zero.
    fx->clearLogs();
    // Theme and language belong to singletons that outlive the fixture, and screenshots() changes
    // both. The expected texts are English, so they are set again before each test.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

void TestAuthScreen::cleanup()
{
    // The screen goes first, while the state it refers to still exists.
    screen.reset();
    fx.reset();
}

AuthScreen *TestAuthScreen::makeScreen(int width, int height)
{
    // A second call in the same test, as in screenshots(), replaces the screen and deletes the one
    // before. Child widgets looked up earlier die with it and must be looked up again.
    screen = std::make_unique<AuthScreen>(*fx->state);
    screen->resize(width, height);
    screen->show();
    return screen.get();
}

TextLabel *TestAuthScreen::statusText() const
{
    // Looked up by object name at each call, so the result belongs to the current screen. A
    // renamed object gives a null pointer here, and the callers use the result without a check.
    return screen->findChild<TextLabel *>(QStringLiteral("qrStatusText"));
}

IconButton *TestAuthScreen::refreshButton() const
{
    return screen->findChild<IconButton *>(QStringLiteral("qrRefreshButton"));
}

Icon *TestAuthScreen::statusIcon() const
{
    return screen->findChild<Icon *>(QStringLiteral("qrStatusIcon"));
}

void TestAuthScreen::waitForSession()
{
    // The macro keeps the event loop running while it retries. Without that the creation's answer
    // would never be delivered to the screen.
    QTRY_VERIFY(screen->qrPayload().has_value());
    QTRY_VERIFY(!screen->qrStarting());
}

void TestAuthScreen::firstFrameThenOneSession()
{
    makeScreen();
    auto *spinner = screen->findChild<CircularProgress *>(QStringLiteral("qrCodeSpinner"));
    QVERIFY(spinner && spinner->isVisible());
    QCOMPARE(statusText()->fullText(), QStringLiteral("Waiting for your phone..."));
    // No waiting macro has run since the screen was made, so this is the state of the first frame:
    // spinner and general text are there before a session has been asked for.
    QCOMPARE(fx->count("POST", kSessions), 0);

    waitForSession();
    QVERIFY(!spinner->isVisible());
    QCOMPARE(fx->count("POST", kSessions), 1);
    const boost::json::object body = fx->lastBody("POST", kSessions);
    // Whole lists are compared, so an additional field fails this check just as a missing one
    // does.
    QCOMPARE(Fixture::keys(body), QStringList({"device_name", "platform", "client_type"}));
    QCOMPARE(Json::textFormOf(body.at("device_name")), QStringLiteral("Varnel Desktop"));
    QCOMPARE(Json::textFormOf(body.at("platform")), QStringLiteral("windows"));
    QCOMPARE(Json::textFormOf(body.at("client_type")), QStringLiteral("native"));
    QCOMPARE(fx->count("GET", "/locations/countries"), 1);

    // The expiry the server gave, in local time.
    const QDateTime expiry = *screen->qrExpiresAt();
    // The server's own route chose this expiry, so the expected text is built from the value the
    // screen holds. outcomes() checks the text against a fixed time instead.
    QCOMPARE(statusText()->fullText(), QStringLiteral("Waiting for your phone until ") +
                                           expiry.toLocalTime().toString(QStringLiteral("HH:mm")));
    QCOMPARE(statusIcon()->name(), QStringLiteral("hourglass_empty"));
    QVERIFY(!refreshButton()->isVisible());
    QVERIFY(screen->qrPollTimer());
    // The store's interval: the user's two seconds, the fixture's shorter one.
    QCOMPARE(Timings().qrPollInterval, std::chrono::milliseconds(2000));
    // Compares with the fixture's timings rather than a number, so the fixture's interval can
    // change without touching this test.
    QCOMPARE(screen->qrPollTimer()->intervalAsDuration(), fx->timings.qrPollInterval);

    // Showing the screen again starts nothing new: two polls later, anything the show had
    // asked for at once would have been asked for.
    screen->hide();
    screen->show();
    const QString polls = kSessions + "/" + *screen->qrSessionId();
    const int pollsBefore = fx->count("GET", polls);
    QTRY_VERIFY(fx->count("GET", polls) >= pollsBefore + 2);
    QCOMPARE(fx->count("POST", kSessions), 1);
    QCOMPARE(fx->count("GET", "/locations/countries"), 1);
}

void TestAuthScreen::signsInThroughTheWholeFlow_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("stay logged in") << true;
    QTest::newRow("this session only") << false;
}

void TestAuthScreen::signsInThroughTheWholeFlow()
{
    QFETCH(bool, remember);
    makeScreen();
    waitForSession();
    auto *checkbox = screen->findChild<Checkbox *>(QStringLiteral("rememberDeviceCheckbox"));
    QVERIFY(checkbox->isChecked());
    if (!remember) {
        QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(10, checkbox->height() / 2));
        QVERIFY(!screen->rememberDevice());
    }
    // Id and token are copied before the approval, so that the later checks compare against the
    // session that was on show when the polling began.
    const QString id = *screen->qrSessionId();
    const QString pollToken = *screen->qrPollToken();
    QTRY_VERIFY(fx->count("GET", kSessions + "/" + id) >= 2);
    const QList<DevRequest> polls = fx->server.requestsTo("GET", apiPath(kSessions + "/" + id));
    QCOMPARE(polls.first().queryValue("poll_token"), pollToken);
    // At least two polls have been sent by now, and none of them may have signed anyone in while
    // the session is pending.
    QCOMPARE(fx->state->user(), std::nullopt);

    // Plays the phone's part for user 2. The screen isn't told: it has to learn of the approval
    // from its next poll and then redeem the session by itself.
    QVERIFY(DevQrSessions::approve(fx->server, id, 2));
    QTRY_VERIFY(fx->state->user().has_value());
    QCOMPARE(fx->state->user()->id, 2);
    QTRY_VERIFY(!fx->state->refreshing());

    const QString redeemPath = kSessions + "/" + id + "/redeem";
    QTRY_COMPARE(fx->count("POST", redeemPath), 1);
    const boost::json::object body = fx->lastBody("POST", redeemPath);
    // The redeem repeats the three device fields of the creation and adds the poll token and the
    // choice of the checkbox.
    QCOMPARE(Fixture::keys(body), QStringList({"poll_token", "device_name", "platform",
                                               "client_type", "remember_device"}));
    QCOMPARE(Json::textFormOf(body.at("poll_token")), pollToken);
    QCOMPARE(body.at("remember_device"), boost::json::value(remember));
    QCOMPARE(screen->qrStatus(), QStringLiteral("approved"));
    // After a successful redeem the screen stays in the redeeming state, with the checkbox
    // disabled and the poll timer gone. That keeps a second redeem from starting while the app
    // moves on.
    QVERIFY(screen->qrRedeeming());
    QVERIFY(!checkbox->isEnabled());
    QVERIFY(!screen->qrPollTimer());

    // The redeemed token runs the session; without "stay logged in" it is not kept.
    const QString token = *fx->api->tokens().token();
    QCOMPARE(fx->server.userForToken(token), std::optional<qint64>(2));
    // Retried because the token may reach the secure storage later than the user reaches the
    // state. In the "this session only" row the key must be absent.
    QTRY_COMPARE(fx->secure.values.contains("jwt"), remember);
    if (remember) {
        QCOMPARE(fx->secure.values.value("jwt"), token);
    }
    // The store's session start from the saved token follows the redeem.
    const qsizetype redeemAt = fx->log.indexOf("POST " + apiPath(redeemPath));
    QVERIFY(redeemAt >= 0);
    // The search starts at the redeem and gives -1 when it finds nothing, so this one check fails
    // both when the request is missing and when it came before the redeem but not after.
    QVERIFY(fx->log.indexOf("GET /api/me", redeemAt) > redeemAt);
    QVERIFY(fx->log.contains("realtime connect"));
    QVERIFY(!screen->qrError());

    // Polling has ended and the session was redeemed once.
    const int pollsSoFar = fx->count("GET", kSessions + "/" + id);
    // Gives a stray poll or a second redeem time to show up before the counts are compared.
    settle(*fx);
    QCOMPARE(fx->count("GET", kSessions + "/" + id), pollsSoFar);
    QCOMPARE(fx->count("POST", redeemPath), 1);

    // A restart restores the session only when the device was remembered.
    fx->api->tokens().forgetToken();
    // With the token forgotten, the new state can start from nothing but the secure storage. The
    // remembered row finds "jwt" there and gets its user back; the other row finds none and stays
    // signed out.
    fx->makeState();
    TestSupport::await(fx->state->bootstrap());
    QCOMPARE(fx->state->user().has_value(), remember);
}

void TestAuthScreen::outcomes_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("withExpiry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("keepsPolling");
    // Has to agree with the QTime(10, 7) that outcomes() uses for the expiry.
    const QString until = QStringLiteral("Waiting for your phone until 10:07");
    QTest::newRow("pending") << "pending" << true << until << "hourglass_empty" << false << true;
    QTest::newRow("pending without expiry") << "pending" << false << "Waiting for your phone..."
                                            << "hourglass_empty" << false << true;
    QTest::newRow("denied") << "denied" << true << "The request was denied on your phone."
                            << "error_outline" << true << false;
    QTest::newRow("expired") << "expired" << true << "This QR code expired."
                             << "error_outline" << true << false;
    // Unlike "denied" and "expired", a used code ends the polling without offering a refresh.
    QTest::newRow("consumed") << "consumed" << true << "This QR code has already been used."
                              << "error_outline" << false << false;
    // A status the screen doesn't know is not an end: the waiting text and the polling go on, and
    // the icon alone shows that something is odd.
    QTest::newRow("unknown") << "scanned" << true << until << "error_outline" << false << true;
}

void TestAuthScreen::outcomes()
{
    QFETCH(QString, status);
    QFETCH(bool, withExpiry);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(bool, refresh);
    QFETCH(bool, keepsPolling);
    // A fixed expiry in local time, so that its text is known.
    const QDateTime expiry(QDate(2031, 5, 4), QTime(10, 7));
    // The local 10:07 is sent as UTC and turned back by the screen, so the text is the same in any
    // time zone: at two hours ahead of UTC the answer says 08:07Z and the screen shows 10:07. The
    // array must stay alive until sessionReply has read it, as constData points into it.
    const QByteArray expiryText = expiry.toUTC().toString(Qt::ISODate).toLatin1();
    fx->server.overrideRoute("POST", apiPath(kSessions),
                             sessionReply("s1", withExpiry ? expiryText.constData() : nullptr));
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"), statusReply(status.toLatin1()));
    makeScreen();
    // The creation answer already says "pending", so in those rows the status check alone would
    // pass before any poll had been made.
    QTRY_VERIFY(fx->count("GET", kSessions + "/s1") >= 1);
    QTRY_COMPARE(screen->qrStatus(), status);
    QCOMPARE(statusText()->fullText(), text);
    QCOMPARE(statusIcon()->name(), icon);
    QVERIFY(statusIcon()->isVisible());
    QCOMPARE(refreshButton()->isVisible(), refresh);
    QCOMPARE(screen->qrPollTimer() != nullptr, keepsPolling);

    const int polls = fx->count("GET", kSessions + "/s1");
    settle(*fx);
    // The comparison on the left gives a bool: the count must have grown where polling goes on and
    // must be unchanged where it has ended.
    QCOMPARE(fx->count("GET", kSessions + "/s1") > polls, keepsPolling);
    // No outcome makes the screen ask for a new session by itself, not even an expired code. That
    // is left to the refresh button.
    QCOMPARE(fx->count("POST", kSessions), 1);
}

void TestAuthScreen::refreshReplacesTheSession()
{
    fx->server.overrideRoute("POST", apiPath(kSessions), sessionReply("s1"));
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"), statusReply("expired"));
    makeScreen();
    QTRY_COMPARE(screen->qrStatus(), QStringLiteral("expired"));
    QVERIFY(refreshButton()->isVisible());

    DevReply second = sessionReply("s2");
    // Holds the second creation open for 300 ms, so the checks right after the click see the
    // screen between the two sessions.
    second.delayMs = 300;
    fx->server.overrideRoute("POST", apiPath(kSessions), second);
    QTest::mouseClick(refreshButton(), Qt::LeftButton);
    // While the new session is created: spinner in the box, no payload, no refresh.
    QVERIFY(screen->qrStarting());
    QVERIFY(!screen->qrPayload());
    QCOMPARE(statusText()->fullText(), QStringLiteral("Waiting for your phone..."));
    QVERIFY(!refreshButton()->isVisible());
    QVERIFY(screen->findChild<CircularProgress *>(QStringLiteral("qrStatusSpinner"))->isVisible());

    QTRY_COMPARE(screen->qrSessionId(), std::optional<QString>("s2"));
    QCOMPARE(screen->qrPayload(), std::optional<QString>("varnel://qr-login?session=s2"));
    QTRY_VERIFY(fx->count("GET", kSessions + "/s2") >= 2);
    QCOMPARE(fx->count("POST", kSessions), 2);
    QCOMPARE(screen->qrStatus(), QStringLiteral("pending"));
}

void TestAuthScreen::pollErrorThenGoodPoll()
{
    // Polls far enough apart for the test to script the next answer after the error.
    fx->timings.qrPollInterval = std::chrono::milliseconds(400);
    // The state is rebuilt after the interval was changed, so that it starts out with the new
    // timings instead of those init gave it.
    fx->makeState();
    TestSupport::await(fx->state->bootstrap());
    fx->server.overrideRoute("POST", apiPath(kSessions), sessionReply("s1"));
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"),
                             DevReply::error(503, "The sign-in service is busy."), 1);
    // The slow good poll leaves time to look at the error.
    DevReply pending = statusReply("pending");
    pending.delayMs = 300;
    makeScreen();
    QTRY_VERIFY(screen->qrError().has_value());
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"), pending);
    QCOMPARE(statusText()->fullText(), QStringLiteral("The sign-in service is busy."));
    QCOMPARE(statusText()->palette().color(QPalette::WindowText), Theme::instance().colors().error);
    // A failed poll is not final: refresh is offered, yet the timer stays and the next poll may
    // clear the error. The failures in failuresOfferRefresh differ in that they end the polling.
    QVERIFY(refreshButton()->isVisible());
    QVERIFY(screen->qrPollTimer());

    // The good poll clears the error, and the waiting text returns with the expiry known from the
    // creation, as the poll answer carries none.
    QTRY_VERIFY(!screen->qrError().has_value());
    QVERIFY(statusText()->fullText().startsWith("Waiting for your phone until "));
    QVERIFY(!refreshButton()->isVisible());
    QVERIFY(screen->qrPollTimer());
}

void TestAuthScreen::pollsDoNotOverlap()
{
    fx->server.overrideRoute("POST", apiPath(kSessions), sessionReply("s1"));
    DevReply slow = statusReply("pending");
    slow.delayMs = 300;
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"), slow);
    makeScreen(); // polls every 40 ms
    // The third poll comes after two slow answers; overlapping polls would have sent about
    // fifteen by then.
    QTRY_VERIFY(fx->count("GET", kSessions + "/s1") >= 3);
    // An exact count is possible because the third answer is itself 300 ms away, so a fourth poll
    // can't have been sent when the wait ends.
    QCOMPARE(fx->count("GET", kSessions + "/s1"), 3);
}

void TestAuthScreen::stalePollOfReplacedSessionIsDropped()
{
    fx->server.overrideRoute("POST", apiPath(kSessions), sessionReply("s1"));
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"),
                             DevReply::error(500, "Server error"), 1);
    makeScreen();
    QTRY_VERIFY(screen->qrError().has_value());
    // The next poll of s1 is slow and would say "approved".
    DevReply late = statusReply("approved");
    late.delayMs = 400;
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"), late);
    const int before = fx->count("GET", kSessions + "/s1");
    // Makes sure that the slow "approved" poll is under way before refresh is clicked. Clicked
    // earlier, the timer might be stopped before that poll was sent and nothing stale would
    // arrive.
    QTRY_VERIFY(fx->count("GET", kSessions + "/s1") > before);

    // The new session comes after the late answer: the stand-in answers by its delays.
    DevReply second = sessionReply("s2");
    // With the poll sent at 0 ms, its answer is due at 400 ms. The click comes later than the
    // poll, so "s2" can't arrive before 500 ms, and the late answer falls into the gap between the
    // sessions.
    second.delayMs = 500;
    fx->server.overrideRoute("POST", apiPath(kSessions), second);
    fx->server.overrideRoute("GET", apiPath(kSessions + "/s2"), statusReply("pending"));
    QTest::mouseClick(refreshButton(), Qt::LeftButton);
    QTRY_COMPARE(screen->qrSessionId(), std::optional<QString>("s2"));
    QCOMPARE(screen->qrStatus(), QStringLiteral("pending"));
    QVERIFY(!screen->qrRedeeming());
    QTRY_VERIFY(fx->count("GET", kSessions + "/s2") >= 2);
    // Had the late "approved" been taken as valid, it would have led to a redeem of the replaced
    // session.
    QCOMPARE(fx->count("POST", kSessions + "/s1/redeem"), 0);
}

void TestAuthScreen::failuresOfferRefresh_data()
{
    // The name picks the branch in failuresOfferRefresh(). A name that none of the comparisons
    // there knows lands in the last branch, the refused session start.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("error");
    // Also stands for the redeem: each row that polls gets "approved" and so is expected to send
    // one redeem.
    QTest::addColumn<bool>("polled");
    QTest::addColumn<bool>("tokenStored");
    // A message worded by the server is expected unchanged, as in the two "refused" rows for
    // creation and redeem. Failures the app words itself carry the "Exception: " prefix.
    const QString notStarted =
        QStringLiteral("Exception: The session could not be started. Refresh the QR code.");
    QTest::newRow("creation refused")
        << "creation" << true << "Too many sign-in attempts." << false << false;
    QTest::newRow("session without ids")
        << "no ids" << true
        << "Exception: The sign-in session could not be started. Refresh the QR code." << false
        << false;
    QTest::newRow("redeem without token")
        << "no token" << true
        << "Exception: The sign-in was approved, but no session was returned. Refresh the QR code."
        << true << false;
    QTest::newRow("redeem refused")
        << "redeem refused" << true << "This QR code has already been used." << true << false;
    // A start the server refuses ends signed out (one that fails otherwise is tried again
    // from the launch screen).
    QTest::newRow("session start refused") << "signed out" << true << notStarted << true << false;
    QTest::newRow("session start refused, not remembered")
        << "signed out" << false << notStarted << true << false;
}

void TestAuthScreen::failuresOfferRefresh()
{
    QFETCH(QString, failure);
    QFETCH(bool, remember);
    QFETCH(QString, error);
    QFETCH(bool, polled);
    QFETCH(bool, tokenStored);
    if (failure == "creation") {
        fx->server.overrideRoute("POST", apiPath(kSessions),
                                 DevReply::error(429, "Too many sign-in attempts."));
    } else if (failure == "no ids") {
        // There is a payload that could be drawn as a code, but without a session id and a poll
        // token the session can't be polled, so the screen has to treat the answer as a failure.
        boost::json::object reply;
        reply["qr_payload"] = "varnel://qr-login?session=x";
        reply["status"] = "pending";
        fx->server.overrideRoute("POST", apiPath(kSessions), DevReply::json(reply));
    } else {
        fx->server.overrideRoute("POST", apiPath(kSessions), sessionReply("s1"));
        // Approved at the first poll, so the redeem follows without any further step by the test.
        fx->server.overrideRoute("GET", apiPath(kSessions + "/s1"), statusReply("approved"));
        if (failure == "no token") {
            DevReply reply = DevReply::json(boost::json::object{{"user", nullptr}});
            // Keeps the redeem running long enough for the checks on the "Signing you in" state
            // further down.
            reply.delayMs = 300;
            fx->server.overrideRoute("POST", apiPath(kSessions + "/s1/redeem"), reply);
        } else if (failure == "redeem refused") {
            fx->server.overrideRoute("POST", apiPath(kSessions + "/s1/redeem"),
                                     DevReply::error(409, "This QR code has already been used."));
        } else {
            // The token is a real one, issued for user 2. The redeem thus succeeds, and what fails
            // is the session start after it, through the 401 from /api/me.
            boost::json::object reply{{"token", Json::fromQString(fx->server.issueToken(2))}};
            fx->server.overrideRoute("POST", apiPath(kSessions + "/s1/redeem"),
                                     DevReply::json(reply));
            fx->server.overrideRoute("GET", "/api/me", DevReply::error(401, "Unauthenticated."));
            // Announces the warning as expected. Qt Test fails the test if it never comes, so this
            // also checks that the start-up took the path that signs out.
            QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Unauthenticated.");
        }
    }
    makeScreen();
    // The box has to be cleared before the approval arrives, since it is disabled while the redeem
    // runs.
    if (!remember) {
        auto *checkbox = screen->findChild<Checkbox *>(QStringLiteral("rememberDeviceCheckbox"));
        QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(10, checkbox->height() / 2));
        QVERIFY(!screen->rememberDevice());
    }
    if (failure == "no token") {
        // While the redeem runs: the approval, a spinner and a disabled checkbox.
        QTRY_VERIFY(screen->qrRedeeming());
        QCOMPARE(statusText()->fullText(), QStringLiteral("Approved. Signing you in..."));
        QVERIFY(screen->findChild<CircularProgress *>("qrStatusSpinner")->isVisible());
        QVERIFY(!screen->findChild<Checkbox *>("rememberDeviceCheckbox")->isEnabled());
        QVERIFY(!refreshButton()->isVisible());
    }
    QTRY_VERIFY(screen->qrError().has_value());
    QCOMPARE(*screen->qrError(), error);
    QCOMPARE(statusText()->fullText(), error);
    QVERIFY(refreshButton()->isVisible());
    QVERIFY(refreshButton()->isEnabled());
    // Nothing runs any more: no spinner beside the error.
    QVERIFY(!screen->findChild<CircularProgress *>("qrStatusSpinner")->isVisible());
    QCOMPARE(fx->count("GET", kSessions + "/s1") > 0, polled);
    QVERIFY(!fx->state->user());
    // False in every row: even the redeem that returned a good token must leave none behind once
    // the session start was refused.
    QCOMPARE(fx->secure.values.contains("jwt"), tokenStored);
    QVERIFY(!screen->qrPollTimer());
    // One redeem and no more: a failed redeem is not tried again.
    QCOMPARE(fx->count("POST", kSessions + "/s1/redeem"), polled ? 1 : 0);

    // Refresh starts a new session with the real server's routes.
    fx->server.clearOverrides();
    QTest::mouseClick(refreshButton(), Qt::LeftButton);
    // Both parts are needed: the id may be missing while the creation runs, and the old "s1" must
    // not pass for the new session.
    QTRY_VERIFY(screen->qrSessionId() && screen->qrSessionId() != "s1");
    QTRY_VERIFY(!screen->qrError());
    QVERIFY(!screen->qrRedeeming());
    QVERIFY(screen->qrPollTimer());
    QVERIFY(screen->findChild<Checkbox *>("rememberDeviceCheckbox")->isEnabled());
}

void TestAuthScreen::closedScreenDropsAnswers()
{
    DevReply slow = sessionReply("s1");
    slow.delayMs = 200;
    fx->server.overrideRoute("POST", apiPath(kSessions), slow);
    makeScreen();
    // The request has reached the server, and its answer is still 200 ms away when the screen is
    // deleted below.
    QTRY_COMPARE(fx->count("POST", kSessions), 1);
    QVERIFY(screen->qrStarting());
    screen.reset();
    // Answered after the creation: by then the screen would have started polling.
    fx->server.overrideRoute("GET", "/api/settled", delayed(jsonReply("{}"), 250));
    // The 250 ms answer is asked for after the creation, whose answer takes 200 ms, so the
    // creation's answer comes first, with no screen left to receive it. A poll of "s1" would show
    // that it was handled after all.
    settle(*fx);
    QCOMPARE(fx->count("GET", kSessions + "/s1"), 0);
}

void TestAuthScreen::demoServerSignsInByItself()
{
    // What the run script's stand-in server does: no phone, the demo user after a while.
    fx->server.demoMode = true;
    makeScreen();
    waitForSession();
    // Not at once: a few polls go by first.
    const QString polls = kSessions + "/" + *screen->qrSessionId();
    QTRY_VERIFY(fx->count("GET", polls) >= 3);
    QVERIFY(!fx->state->user());
    // The limit follows the server's own approval delay, with three seconds on top for the poll
    // that notices it, the redeem and the session start.
    QTRY_VERIFY_WITH_TIMEOUT(fx->state->user().has_value(), DevQrSessions::kDemoApprovalMs + 3000);
    QCOMPARE(fx->state->user()->id, DevQrSessions::kDemoUserId);
    QVERIFY(fx->secure.values.contains("jwt"));
}

void TestAuthScreen::layoutSwitch_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("side");
    // The threshold itself counts as wide, so 760 and 759 test both sides of it.
    QTest::newRow("760 is wide") << 760 << true << 230;
    QTest::newRow("759 is narrow") << 759 << false << 190;
}

void TestAuthScreen::layoutSwitch()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(int, side);
    makeScreen(width, 900);
    waitForSession();
    QCOMPARE(screen->isWide(), wide);
    auto *box = screen->findChild<QrCodeBox *>("qrCodeBox");
    QCOMPARE(box->side(), side);
    // The box is 24 pixels larger than the code each way: 230 gives 254 and 190 gives 214. Retried
    // because the layout may settle after the session has arrived.
    QTRY_COMPARE(box->size(), QSize(side + 24, side + 24));
    // The image is made in device pixels so that it stays sharp on scaled displays: at a ratio of
    // 2, a side of 230 needs an image of 460.
    QCOMPARE(box->codeImage().size(), QSize(side, side) * box->devicePixelRatioF());

    auto *instructions = screen->findChild<QWidget *>("qrInstructions");
    // Both rectangles are relative to the parent widget, so comparing them makes sense as long as
    // the steps and the box share one parent.
    const QRect steps = instructions->geometry();
    const QRect code = box->geometry();
    if (wide) {
        QVERIFY(code.left() >= steps.right()); // side by side, code at the right
        QVERIFY(code.top() <= steps.center().y());
    } else {
        QVERIFY(code.top() >= steps.bottom()); // stacked, code centred below
        QVERIFY(qAbs(code.center().x() - steps.center().x()) <= 2);
    }
    // The other side of the threshold switches the layout of the same screen.
    screen->resize(wide ? 759 : 760, 900);
    QTRY_COMPARE(screen->isWide(), !wide);
    // Read through the pointer found before the switch: the box has to survive the change of
    // layout, not be built anew.
    QCOMPARE(box->side(), wide ? 190 : 230);
}

void TestAuthScreen::countryList_data()
{
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("names");
    // The expected names are in alphabetical order, though the server sends them in another, and
    // "Nowhere" is left out because it has no dial code.
    QTest::newRow("server list with default")
        << true << "HU" << QStringList({"Albania", "Hungary", "Kosovo"});
    QTest::newRow("failed load keeps the built-ins")
        << false << ""
        << QStringList({"Hungary", "Austria", "Germany", "Switzerland", "United Kingdom",
                        "United States", "Kosovo"});
}

void TestAuthScreen::countryList()
{
    QFETCH(bool, loads);
    QFETCH(QString, selected);
    QFETCH(QStringList, names);
    if (loads) {
        // The default arrives as "hu" and has to match the entry "HU", so the case of the code
        // must not matter.
        fx->server.overrideRoute("GET", "/api/locations/countries",
                                 DevReply::json(TestSupport::value(R"({
            "data": [
                {"iso2": "XK", "name": "Kosovo", "dial_code": "+383"},
                {"iso2": "HU", "name": "Hungary", "dial_code": "+36"},
                {"iso2": "ZZ", "name": "Nowhere"},
                {"iso2": "AL", "name": "Albania", "dial_code": "+355"}
            ],
            "default_country_iso2": "hu"})")));
    } else {
        fx->server.overrideRoute("GET", "/api/locations/countries",
                                 DevReply::error(500, "Server error"));
    }
    makeScreen();
    // The count shows that the request was sent, not that its answer was handled, hence the settle
    // after it.
    QTRY_COMPARE(fx->count("GET", "/locations/countries"), 1);
    settle(*fx);
    QStringList shown;
    for (const DialCountry &country : screen->countries()) {
        shown.append(country.name);
    }
    QCOMPARE(shown, names);
    // The region of the machine running the test is beyond its control. Where the system reports
    // one, the screen may have chosen a country from it, so the check then lets either result
    // pass.
    if (selected.isEmpty()) {
        // No default and no region here: nothing chosen, the fields stay empty.
        QVERIFY(!screen->selectedCountry() || DialCountries::systemDeviceRegion());
    } else {
        QCOMPARE(screen->selectedCountry()->iso2, selected);
        QCOMPARE(screen->countryName(), QStringLiteral("Hungary"));
        // Choosing a country fills both phone fields with its dial code, here +36.
        QCOMPARE(screen->loginPhone(), QStringLiteral("+36"));
        QCOMPARE(screen->registerPhone(), QStringLiteral("+36"));
    }
}

void TestAuthScreen::deviceRegion_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("region");
    // "de" names no region and is passed over, "en-GB" gives GB, and neither "fr-FR" nor the
    // current locale gets a say.
    QTest::newRow("first preferred with a region")
        << QStringList({"de", "en-GB", "fr-FR"}) << "sq_AL"
        << "GB";
    QTest::newRow("legacy code mapped") << QStringList({"fr-ZR"}) << "C"
                                        << "CD";
    // The region isn't simply the second part: "Latn" names a script, so the search has to go on
    // to "XK".
    QTest::newRow("script skipped") << QStringList({"sr-Latn-XK"}) << "C"
                                    << "XK";
    // The current locale counts when no preferred language has a region. Its form differs, with an
    // underscore and an encoding after the dot, and both must be handled to get AT.
    QTest::newRow("current locale") << QStringList({"en"}) << "de_AT.UTF-8"
                                    << "AT";
    // "419" is a numeric area code for Latin America, not a country, and "C" has no region, so
    // there is no result.
    QTest::newRow("none") << QStringList({"en", "es-419"}) << "C"
                          << "";
}

void TestAuthScreen::deviceRegion()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, current);
    QFETCH(QString, region);
    // A missing region becomes an empty string here, which is what the "none" row expects.
    QCOMPARE(DialCountries::deviceRegion(preferred, current).value_or(QString()), region);
}

void TestAuthScreen::screenshots()
{
    struct Shot
    {
        const char *name;
        int width;
        int height;
        Brightness brightness;
        const char *language;
    };
    const Shot shots[] = {
        {"wide_light_en", 1100, 760, Brightness::light, "en"},
        {"wide_dark_de", 1100, 760, Brightness::dark, "de"},
        {"narrow_light_sq", 480, 900, Brightness::light, "sq"},
        {"narrow_dark_en", 480, 900, Brightness::dark, "en"},
    };
    // Theme and language are set before the screen is made, so each picture shows a screen built
    // under them.
    for (const Shot &shot : shots) {
        Theme::instance().setBrightness(shot.brightness, false);
        LocalizationScope::instance().setLanguage(QString::fromLatin1(shot.language));
        makeScreen(shot.width, shot.height);
        waitForSession();
        // Lets pending layout and paint events run, so that the picture shows the finished code.
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("auth_qr_%1.png").arg(shot.name));
    }
    // An error on the status line.
    fx->server.overrideRoute("GET", apiPath(kSessions + "/" + *screen->qrSessionId()),
                             DevReply::error(503, "The sign-in service is busy."));
    // This is still the last screen of the loop, the narrow dark one, which the file name below
    // relies on. Its session is live, so the next poll brings the error.
    QTRY_VERIFY(screen->qrError());
    VARNEL_SCREENSHOT(*screen, "auth_qr_narrow_dark_error.png");
}

VARNEL_TEST_MAIN(TestAuthScreen)

} // namespace tst_auth_screen

#include "tst_auth_screen.moc"
