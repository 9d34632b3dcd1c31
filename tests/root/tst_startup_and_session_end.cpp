// The whole app when the server is away at start and when it stops accepting the session:
// the launch screen's failure line and its retries, and the sign-in screen after a refusal.
#include "core/api_client.h"
#include "core/app_state.h"
#include "core/desktop_integration_service.h"
#include "core/notification_service.h"
#include "core/realtime_service.h"
#include "devserver/dev_server.h"
#include "features/auth/auth_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/system_theme.h"
#include "root/varnel_app.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"

#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace tst_startup_and_session_end {

using TestSupport::shownChild;

namespace {

// A port nobody listens on (yet): connections to it are refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QWidget *shownByAccessibleName(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->accessibleName() == name && w->isVisibleTo(root->window())) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

class TestStartupAndSessionEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void serverAwayAtStartKeepsTheLaunchScreen();
    void retryTriesAtOnce();
    void refusedSessionEndsOnSignIn();
    void dialogsGoWithTheirSessionAndTheApp();

private:
    void makeApp(const QString &baseUrl, Timings timings);
    TextLabel *failureLine() const;

    std::unique_ptr<DevServer> server;
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    InertDesktopIntegrationService desktop;
    std::unique_ptr<VarnelApp> app;
};

void TestStartupAndSessionEnd::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed("demo");
    secure.values.clear();
    local.values.clear();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

void TestStartupAndSessionEnd::cleanup()
{
    app.reset();
    server.reset();
}

void TestStartupAndSessionEnd::makeApp(const QString &baseUrl, Timings timings)
{
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.desktop = &desktop;
    platform.timings = timings;
    auto *systemTheme = new FixedSystemTheme(false);
    app = std::make_unique<VarnelApp>(
        std::make_unique<ApiClient>(baseUrl, &secure), std::make_unique<InertRealtimeService>(),
        std::make_unique<InertNotificationService>(), platform, systemTheme);
    systemTheme->setParent(app.get());
    app->resize(1500, 900);
    app->show();
}

TextLabel *TestStartupAndSessionEnd::failureLine() const
{
    return shownChild<TextLabel>(app.get(), QStringLiteral("startupFailureText"));
}

void TestStartupAndSessionEnd::serverAwayAtStartKeepsTheLaunchScreen()
{
    const quint16 port = closedPort();
    const QString token = server->issueToken(1);
    secure.values.insert("jwt", token);
    Timings timings;
    // Long enough that the server is up before the first retry, on a busy machine too.
    timings.startupRetryFirst = std::chrono::milliseconds(1500);
    timings.startupRetryLongest = std::chrono::milliseconds(3000);
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(port);

    // The connection is refused: the launch screen says so in one line, without the query
    // or the token, and offers "Retry".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: "));
    makeApp(baseUrl, timings);
    QTRY_VERIFY(failureLine());
    QCOMPARE(app->home(), VarnelApp::Home::launch);
    QVERIFY(failureLine()->fullText().startsWith("Varnel could not start: "));
    QVERIFY(failureLine()->fullText().contains("Connection refused"));
    QVERIFY(!failureLine()->fullText().contains('\n'));
    QVERIFY(shownChild<Button>(app.get(), "startupRetryButton"));
    QCOMPARE(shownChild<Button>(app.get(), "startupRetryButton")->accessibleName(),
             QStringLiteral("Retry"));
    QVERIFY(!shownChild<CircularProgress>(app.get(), "launchSpinner"));
    QCOMPARE(secure.values.value("jwt"), token);
    auto *retry = app->state().findChild<QTimer *>("startupRetryTimer");
    QVERIFY(retry && retry->isActive());
    QCOMPARE(retry->intervalAsDuration(), timings.startupRetryFirst);

    // The server comes up, failing once with a 502: the next try by itself shows that.
    QVERIFY(server->start(port) == port);
    server->overrideRoute("GET", "/api/me", DevReply::error(502, "Bad gateway"), 1);
    QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Bad gateway");
    QTRY_COMPARE(server->requestsTo("GET", "/api/me").size(), 1);
    QTRY_COMPARE(failureLine()->fullText(), QStringLiteral("Varnel could not start: Bad gateway"));
    QCOMPARE(app->home(), VarnelApp::Home::launch);
    QCOMPARE(retry->intervalAsDuration(), timings.startupRetryLongest);

    // The try after that succeeds, and the shell opens on the stored session.
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QVERIFY(server->requestsTo("GET", "/api/me").size() >= 2);
    QCOMPARE(server->requestsTo("GET", "/api/me").at(1).header("Authorization"),
             "Bearer " + token.toUtf8());
    QVERIFY(server->requestsTo("POST", "/api/auth/qr-sessions").isEmpty());
    QVERIFY(server->requestsTo("POST", "/api/auth/logout").isEmpty());
    QVERIFY(!app->state().startupFailure());
    QVERIFY(!retry->isActive());
}

void TestStartupAndSessionEnd::retryTriesAtOnce()
{
    QVERIFY(server->start(0) != 0);
    secure.values.insert("jwt", server->issueToken(1));
    server->overrideRoute("GET", "/api/me",
                          DevReply{500, "<html>Internal error</html>", "text/html"}, 1);
    Timings timings;
    timings.startupRetryFirst = std::chrono::hours(1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: "));
    makeApp(server->baseUrl(), timings);
    QTRY_VERIFY(failureLine());
    QCOMPARE(server->requestsTo("GET", "/api/me").size(), 1);
    TestSupport::click(shownChild<Button>(app.get(), "startupRetryButton"));
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
}

// What a session showed over the window goes with it: a dialog still open when the server
// ends the session, and one still open when the app goes from a window that outlives it (as
// the host's does), whose content must not run on after the store it talks to is gone.
void TestStartupAndSessionEnd::dialogsGoWithTheirSessionAndTheApp()
{
    QVERIFY(server->start(0) != 0);
    const QString token = server->issueToken(1);
    secure.values.insert("jwt", token);
    makeApp(server->baseUrl(), Timings());
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QTRY_VERIFY(!app->state().refreshing());

    QPointer<QWidget> sessionDialog = new QLabel(QStringLiteral("Editing"));
    OverlayHost::of(app.get())->showDialog(sessionDialog, false);
    QTRY_VERIFY(OverlayHost::covers(
        shownByAccessibleName(app.get(), AppLocalizations::current().myPosts())));
    server->revokeToken(token);
    TestSupport::await(app->state().refreshAll());
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);
    QTRY_VERIFY(!sessionDialog);
    QVERIFY(OverlayHost::of(app.get())->entries().isEmpty());

    QWidget frame;
    app->setParent(&frame);
    frame.show();
    QPointer<QWidget> lastDialog = new QLabel(QStringLiteral("Still open"));
    OverlayHost::of(app.get())->showDialog(lastDialog, false);
    QCOMPARE(OverlayHost::of(app.get())->window(), &frame);
    app.reset();
    QVERIFY(!lastDialog);
}

void TestStartupAndSessionEnd::refusedSessionEndsOnSignIn()
{
    QVERIFY(server->start(0) != 0);
    const QString token = server->issueToken(1);
    secure.values.insert("jwt", token);
    makeApp(server->baseUrl(), Timings());
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QTRY_VERIFY(!app->state().refreshing());

    // The server forgets the token (revoked, expired, restarted); the next action hears 401.
    server->revokeToken(token);
    server->clearLog();
    // In the user's own language (the demo user's preferences say Albanian).
    QWidget *myPosts = shownByAccessibleName(app.get(), AppLocalizations::current().myPosts());
    TestSupport::click(myPosts);
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);

    auto *notice = shownChild<TextLabel>(app.get(), QStringLiteral("sessionEndedNotice"));
    QVERIFY(notice);
    QCOMPARE(notice->fullText(), AppLocalizations::current().sessionEnded());
    QVERIFY(!secure.values.contains("jwt"));
    QVERIFY(!app->state().api().token());
    QVERIFY(!app->state().user());
    // Ended as a sign-out does, without telling the server that refused it.
    QVERIFY(server->requestsTo("POST", "/api/auth/logout").isEmpty());

    // In each language.
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    QTRY_COMPARE(notice->fullText(), QStringLiteral("Your session has ended. Sign in again."));
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    QTRY_COMPARE(notice->fullText(),
                 QStringLiteral("Ihre Sitzung wurde beendet. Melden Sie sich erneut an."));
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    QTRY_COMPARE(notice->fullText(), QStringLiteral("Seanca juaj ka përfunduar. Hyni përsëri."));
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));

    // A sign-out of the user's own leaves no such line.
    TestSupport::await(app->state().logout());
    QVERIFY(!app->state().sessionEnded());
}

VARNEL_TEST_MAIN(TestStartupAndSessionEnd)

} // namespace tst_startup_and_session_end

#include "tst_startup_and_session_end.moc"
