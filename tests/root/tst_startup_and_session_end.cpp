// The whole app when the server is away at start and when it stops accepting the session:
// the launch screen's failure line and its retries, and the sign-in screen after a refusal.
#include "core/api/api_client.h"
#include "core/realtime/realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "core/state/local_drafts.h"
#include "devserver/dev_server.h"
#include "features/auth/auth_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/desktop_integration_service.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/system_theme.h"
#include "root/varnel_app.h"
#include "support/replies_settled.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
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

// The keys this device holds of the user's drafts and unanswered sends.
QStringList localCopiesOf(const MemoryKeyValueStore &local, qint64 userId)
{
    QStringList keys;
    const QString id = QString::number(userId);
    for (auto it = local.values.cbegin(); it != local.values.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("draft:user:") + id + QLatin1Char(':')) ||
            it.key() == QStringLiteral("drafts:user:") + id) {
            keys.append(it.key());
        }
    }
    return keys;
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
    void retriesKeepTheUsersLanguageAndTheme();
    void signOutLeavesAStartThatKeepsFailing();
    void signOutOfAFailingStartRemovesTheUsersCopies_data();
    void signOutOfAFailingStartRemovesTheUsersCopies();
    void approvedSignInWhoseStartFailsRetries();
    void screenshotsFailingStart();
    void qrSignInLeavesTheKeyboardOnTheShell_data();
    void qrSignInLeavesTheKeyboardOnTheShell();

private:
    void makeApp(const QString &baseUrl, Timings timings);
    // The app with a stored session of the demo user, in the shell after its first refresh;
    // gives the session's token (empty when that did not happen).
    QString startSignedIn();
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

QString TestStartupAndSessionEnd::startSignedIn()
{
    if (server->start(0) == 0) {
        return {};
    }
    const QString token = server->issueToken(1);
    secure.values.insert("jwt", token);
    makeApp(server->baseUrl(), Timings());
    QTRY_LOOP_IMPL_PUBLIC(app->home() == VarnelApp::Home::shell && !app->state().refreshing(),
                          15000);
    return app->home() == VarnelApp::Home::shell && !app->state().refreshing() ? token : QString();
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
    const QString token = startSignedIn();
    QVERIFY(!token.isEmpty());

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
    const QString token = startSignedIn();
    QVERIFY(!token.isEmpty());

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
    QVERIFY(!app->state().api().tokens().token());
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

void TestStartupAndSessionEnd::retriesKeepTheUsersLanguageAndTheme()
{
    QVERIFY(server->start(0) != 0);
    secure.values.insert("jwt", server->issueToken(1));
    AppPreferences own;
    own.themeMode = QStringLiteral("dark");
    own.language = QStringLiteral("de");
    local.values.insert(QStringLiteral("preferences:user:1"),
                        QString::fromUtf8(Json::serializeBytes(own.toJson())));
    // "/me" answers; a read of the full refresh fails on the first three tries.
    server->overrideRoute("GET", "/api/equipment-types", DevReply::error(500, "Bad gateway"), 3);
    Timings timings;
    timings.startupRetryFirst = std::chrono::milliseconds(20);
    timings.startupRetryLongest = std::chrono::milliseconds(80);
    for (int i = 0; i < 3; ++i) {
        QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Bad gateway");
    }
    QStringList languages;
    QList<Brightness> brightness;
    QObject watching;
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, &watching,
            [&languages] { languages.append(AppLocalizations::current().signOut()); });
    connect(&Theme::instance(), &Theme::changed, &watching, [&brightness] {
        if (brightness.isEmpty() || brightness.last() != Theme::instance().brightness()) {
            brightness.append(Theme::instance().brightness());
        }
    });
    makeApp(server->baseUrl(), timings);

    QTRY_VERIFY(failureLine());
    QTRY_COMPARE(failureLine()->fullText(),
                 QStringLiteral("Varnel konnte nicht starten: Bad gateway"));
    QCOMPARE(Theme::instance().brightness(), Brightness::dark);
    QCOMPARE(shownChild<Button>(app.get(), "startupRetryButton")->accessibleName(),
             QStringLiteral("Erneut versuchen"));
    QCOMPARE(shownChild<Button>(app.get(), "startupSignOutButton")->accessibleName(),
             QStringLiteral("Abmelden"));

    // Every try after that, until one succeeds: German and dark all along.
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QCOMPARE(server->requestsTo("GET", "/api/equipment-types").size(), 4);
    const qsizetype german = languages.indexOf(QStringLiteral("Abmelden"));
    QVERIFY2(german >= 0, qPrintable(languages.join(", ")));
    // Then only the server's copy of the preferences (Albanian in the demo data).
    QVERIFY2(!languages.mid(german).contains(QStringLiteral("Sign out")),
             qPrintable(languages.join(", ")));
    const qsizetype dark = brightness.indexOf(Brightness::dark);
    QVERIFY(dark >= 0);
    QCOMPARE(brightness.size(), dark + (brightness.last() == Brightness::dark ? 1 : 2));
}

void TestStartupAndSessionEnd::signOutLeavesAStartThatKeepsFailing()
{
    QVERIFY(server->start(0) != 0);
    const QString token = server->issueToken(1);
    secure.values.insert("jwt", token);
    // The account is gone: every try answers 404.
    server->overrideRoute("GET", "/api/me", DevReply::error(404, "No query results."));
    Timings timings;
    timings.startupRetryFirst = std::chrono::hours(1);
    QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: No query results.");
    makeApp(server->baseUrl(), timings);
    QTRY_VERIFY(failureLine());
    auto *signOut = shownChild<Button>(app.get(), "startupSignOutButton");
    QVERIFY(signOut);
    QCOMPARE(signOut->accessibleName(), QStringLiteral("Sign out"));
    QVERIFY(signOut->isEnabled());

    TestSupport::click(signOut);
    // The QR card, with the stored session ended as a sign-out ends it.
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);
    QTRY_VERIFY(shownChild<QWidget>(app.get(), QStringLiteral("qrLoginCard")));
    QVERIFY(!secure.values.contains("jwt"));
    QVERIFY(!app->state().api().tokens().token());
    QCOMPARE(server->requestsTo("POST", "/api/auth/logout").size(), 1);
    QCOMPARE(server->requestsTo("POST", "/api/auth/logout").first().header("Authorization"),
             "Bearer " + token.toUtf8());
    auto *retry = app->state().findChild<QTimer *>("startupRetryTimer");
    QVERIFY(!retry || !retry->isActive());
}

void TestStartupAndSessionEnd::signOutOfAFailingStartRemovesTheUsersCopies_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("removed");
    // "/me" answers, the full refresh fails.
    QTest::newRow("the refresh fails") << "refresh" << true;
    // The first try reached "/me"; the tries after it do not.
    QTest::newRow("the account answered an earlier try") << "earlier try" << true;
    // "/me" never answers in this run (the server away from the first start); an earlier run
    // of the same stored session learnt whose it is.
    QTest::newRow("the account answered an earlier run") << "earlier run" << true;
    // Nothing on the device says whose the session is: no user's copies are guessed at.
    QTest::newRow("no answer ever named the session") << "never" << false;
}

void TestStartupAndSessionEnd::signOutOfAFailingStartRemovesTheUsersCopies()
{
    QFETCH(QString, how);
    QFETCH(bool, removed);
    QVERIFY(server->start(0) != 0);
    secure.values.insert("jwt", server->issueToken(1));
    if (how == QLatin1String("earlier run")) {
        makeApp(server->baseUrl(), Timings());
        QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
        QTRY_VERIFY(!app->state().refreshing());
        QTRY_VERIFY(TestSupport::repliesSettled(app->state().api().client()));
        app.reset();
        // Only the token's owner is kept beside it, never the token itself a second time.
        QCOMPARE(
            std::count_if(secure.values.cbegin(), secure.values.cend(),
                          [&](const QString &v) { return v.contains(secure.values.value("jwt")); }),
            1);
    }
    // What an earlier run of Arben's left on this device: a chat draft the server does not
    // hold yet, a send without an answer, a post draft, and a post draft of the time before
    // drafts were kept per user. Miriam's draft is hers.
    LocalDrafts drafts(local);
    LocalDraft chat;
    chat.pending = true;
    chat.body = QStringLiteral("Half typed");
    drafts.putChat(1, 401, chat);
    drafts.addUnconfirmed(1, 401, {QStringLiteral("Sent without an answer"), 0});
    LocalDraft post;
    post.pending = true;
    post.payload["notes"] = "Fragile";
    drafts.putPost(1, QStringLiteral("load"), post);
    local.values.insert(QStringLiteral("draft:load"), QStringLiteral(R"({"notes":"old"})"));
    drafts.putChat(2, 401, chat);
    const QStringList miriams = localCopiesOf(local, 2);
    QVERIFY(!localCopiesOf(local, 1).isEmpty());

    Timings timings;
    timings.startupRetryFirst = std::chrono::hours(1);
    if (how == QLatin1String("refresh") || how == QLatin1String("earlier try")) {
        server->overrideRoute("GET", "/api/dashboard", DevReply::error(500, "Server error"));
        QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Server error");
    } else {
        server->overrideRoute("GET", "/api/me", DevReply::error(502, "Bad gateway"));
        QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Bad gateway");
    }
    makeApp(server->baseUrl(), timings);
    QTRY_VERIFY(failureLine());
    if (how == QLatin1String("earlier try")) {
        server->overrideRoute("GET", "/api/me", DevReply::error(502, "Bad gateway"));
        QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Bad gateway");
        TestSupport::click(shownChild<Button>(app.get(), "startupRetryButton"));
        QTRY_COMPARE(failureLine()->fullText(),
                     QStringLiteral("Varnel could not start: Bad gateway"));
    }
    QCOMPARE(app->home(), VarnelApp::Home::launch);
    QVERIFY(!app->state().user());

    const QStringList arbens = localCopiesOf(local, 1);
    TestSupport::click(shownChild<Button>(app.get(), "startupSignOutButton"));
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);
    QCOMPARE(localCopiesOf(local, 2), miriams);
    if (!removed) {
        QCOMPARE(localCopiesOf(local, 1), arbens);
        return;
    }
    // Nothing of Arben's stays on this device, as after the shell's Log out.
    QCOMPARE(localCopiesOf(local, 1), QStringList());
    QVERIFY(!local.values.contains(QStringLiteral("draft:load")));

    // His next sign-in sends none of it to the server again.
    server->clearOverrides();
    server->clearLog();
    std::optional<QCoro::Task<void>> signingIn;
    signingIn.emplace(app->state().acceptQrSignIn(server->issueToken(1), true));
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QTRY_VERIFY(!app->state().refreshing());
    QVERIFY(TestSupport::failureOf(std::move(*signingIn)).isEmpty());
    QTRY_VERIFY(TestSupport::repliesSettled(app->state().api().client()));
    QCOMPARE(server->requestsTo("PUT", "/api/chats/401/draft").size(), 0);
    QCOMPARE(server->requestsTo("PUT", "/api/drafts/load/default").size(), 0);
    QCOMPARE(server->requestsTo("POST", "/api/chats/401/messages").size(), 0);
    QCOMPARE(app->state().chatComposerText(401), std::nullopt);
}

void TestStartupAndSessionEnd::approvedSignInWhoseStartFailsRetries()
{
    QVERIFY(server->start(0) != 0);
    Timings timings;
    timings.startupRetryFirst = std::chrono::milliseconds(50);
    makeApp(server->baseUrl(), timings);
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);

    // The server approved the sign-in; the first "/me" after it comes back cut short.
    server->overrideRoute("GET", "/api/me", DevReply{200, "{\"data\": {\"id\"", "application/json"},
                          1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: "));
    std::optional<QCoro::Task<void>> signingIn;
    signingIn.emplace(app->state().acceptQrSignIn(server->issueToken(1), true));
    QTRY_COMPARE(app->home(), VarnelApp::Home::launch);
    QTRY_VERIFY(failureLine());
    QVERIFY(shownChild<Button>(app.get(), "startupRetryButton"));
    // And tries again by itself, into the shell.
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QVERIFY(TestSupport::failureOf(std::move(*signingIn)).isEmpty());
}

// Signed in with the QR code from the keyboard: the shell that comes has it on its first
// control, one a screen reader names, not on a bare container the size of the window.
void TestStartupAndSessionEnd::qrSignInLeavesTheKeyboardOnTheShell_data()
{
    QTest::addColumn<int>("width");
    // Where the keyboard is while the code waits to be scanned: "control", the sign-in
    // screen's first one; "window", on the app as a whole (the host's frame hands it there);
    // "later", nowhere, the window in the background until the shell is there, then
    // activated and the keyboard handed to the app as the host's frame does.
    QTest::addColumn<QString>("keyboard");
    QTest::newRow("wide") << 1500 << "control";
    QTest::newRow("narrow") << 700 << "control";
    QTest::newRow("wide, on the window") << 1500 << "window";
    QTest::newRow("narrow, on the window") << 700 << "window";
    QTest::newRow("wide, window activated after") << 1500 << "later";
    QTest::newRow("narrow, window activated after") << 700 << "later";
}

void TestStartupAndSessionEnd::qrSignInLeavesTheKeyboardOnTheShell()
{
    QFETCH(int, width);
    QFETCH(QString, keyboard);
    QVERIFY(server->start(0) != 0);
    makeApp(server->baseUrl(), Timings());
    app->resize(width, 900);
    app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app.get()));
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);
    QWidget *card = nullptr;
    QTRY_VERIFY((card = shownChild<QWidget>(app.get(), QStringLiteral("qrLoginCard"))));
    QTRY_VERIFY(QApplication::focusWidget());
    if (keyboard == QLatin1String("window")) {
        app->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget other;
    if (keyboard == QLatin1String("later")) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!QApplication::focusWidget() ||
                    QApplication::focusWidget()->window() != app.get());
    }

    std::optional<QCoro::Task<void>> signingIn;
    signingIn.emplace(app->state().acceptQrSignIn(server->issueToken(1), true));
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    QTRY_VERIFY(!app->state().refreshing());
    QVERIFY(TestSupport::failureOf(std::move(*signingIn)).isEmpty());
    if (keyboard == QLatin1String("later")) {
        other.hide();
        app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        app->setFocus(Qt::ActiveWindowFocusReason);
    }
    const auto spoken = [] {
        QWidget *w = QApplication::focusWidget();
        QAccessibleInterface *node = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        if (!node || !node->state().focused) {
            return QStringLiteral("(nothing) ") + (w ? w->objectName() : QString());
        }
        const QString name = node->text(QAccessible::Name);
        return name.isEmpty()
                   ? QStringLiteral("(unnamed) ") +
                         QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                         w->objectName() + QLatin1Char(' ') +
                         (w->parentWidget() ? w->parentWidget()->objectName() : QString())
                   : name;
    };
    QTRY_VERIFY2(QApplication::focusWidget() && !spoken().startsWith(QLatin1Char('(')),
                 qPrintable(spoken()));
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused->isVisible());
    QVERIFY2((focused->focusPolicy() & Qt::TabFocus) && app->homeWidget()->isAncestorOf(focused),
             focused->metaObject()->className());
}

void TestStartupAndSessionEnd::screenshotsFailingStart()
{
    QVERIFY(server->start(0) != 0);
    secure.values.insert("jwt", server->issueToken(1));
    server->overrideRoute("GET", "/api/me", DevReply::error(502, "Bad gateway"));
    Timings timings;
    timings.startupRetryFirst = std::chrono::hours(1);
    QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Bad gateway");
    makeApp(server->baseUrl(), timings);
    QTRY_VERIFY(failureLine());
    for (const QSize size : {QSize(1500, 900), QSize(700, 900)}) {
        app->resize(size);
        QTRY_COMPARE(app->size(), size);
        // Laid out with the failure's text.
        QTRY_COMPARE(failureLine()->shownText(), failureLine()->fullText());
        VARNEL_SCREENSHOT(*app, QStringLiteral("root_failing_start_%1.png").arg(size.width()));
    }
}

VARNEL_TEST_MAIN(TestStartupAndSessionEnd)

} // namespace tst_startup_and_session_end

#include "tst_startup_and_session_end.moc"
