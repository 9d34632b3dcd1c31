// The store's start-up, the sign-in flows, sign-out, impersonation and the device id,
// against the in-process stand-in server.

#include "core/app_state_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_app_state_session {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

// Keys under which the tests look up the session token and the set-aside administrator token in
// the secure store. They are spelled out here, so renaming a key in the store's code makes these
// tests fail instead of quietly signing existing installations out.
const QString kJwt = QStringLiteral("jwt");
const QString kAdminJwt = QStringLiteral("admin_jwt");

// The phone numbers of the demo users.
const QString kArbenPhone = QStringLiteral("+383 44 123 456");
const QString kBesnikPhone = QStringLiteral("+383 49 222 333"); // two-step verification on
const QString kKatrinPhone = QStringLiteral("+49 89 555 0201"); // must reset the password

// Reads a member of a JSON body as text. A missing key gives a null QString, which QCOMPARE treats
// as equal to an empty one, so a test that must tell "absent" from "empty" compares the list of
// keys as well.
QString text(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v ? Json::textFormOf(*v) : QString();
}

} // namespace

// Qt Test runs the slots in the order they are declared here and feeds a slot from its namesake
// ending in _data. With init() and cleanup() around every run, including every data row, no test
// can lean on what an earlier one left behind. The class lives in a .cpp file, so the moc output
// has to be included at the end of it.
class TestAppStateSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void bootstrapWithoutToken();
    void bootstrapRestoresSessionInOrder();
    void bootstrapFailure_data();
    void bootstrapFailure();
    void startupRetryDelays_data();
    void startupRetryDelays();
    void failedStartKeepsTheAppliedPreferences();
    void signOutOfAFailingStartup_data();
    void signOutOfAFailingStartup();
    void approvedQrSignInRetriesItsStart_data();
    void approvedQrSignInRetriesItsStart();
    void localFilesThatCannotBeWritten_data();
    void localFilesThatCannotBeWritten();
    void refusedSessionSignsOut();
    void refusedImpersonationUndoesOnlyTheSwitch();
    void bootstrapWithResetDue();

    void codeRequestBodies_data();
    void codeRequestBodies();
    void refusedCodeRequestKeepsFields();
    void verifyOtpWithoutChallenge();
    void verifyOtpSignsIn();
    void verifyOtpTwoFactor();
    void verifyOtpWithResetDueThenPassword();
    void registerSendsCallerFieldsFirst();
    void passkeyUnavailableOnDesktop();
    void passkeySignIn();
    void signInFailureClearsBusy();

    void logoutResetsAndKeeps();
    void logoutNeverFails();
    void workStartedDuringLogoutWritesNothing();

    void impersonationSwapsTokens();
    void nestedImpersonationKeepsAdminToken();
    void signInForgetsAnEarlierSessionsAdminToken();
    void sessionInMemoryStaysInMemoryThroughImpersonation();
    void impersonationErrors();
    void signOutDuringReturnToAdmin();
    void returnToAdminWhoseRefreshFails_data();
    void returnToAdminWhoseRefreshFails();

    void deviceIdFormAndPersistence();
    void otpRequestStateReading_data();
    void otpRequestStateReading();

private:
    // The console's answer to impersonating user 2, asked with the current token.
    Json::Object impersonationAnswer();

    // Owns the test server, the stores and the state under test. It is set between init() and
    // cleanup(), and is null outside a running test.
    std::unique_ptr<Fixture> f;
};

// Builds a new fixture for each test and each data row, so overridden routes, issued tokens,
// stored values and logs start afresh.
void TestAppStateSession::init()
{
    f = std::make_unique<Fixture>();
}

// Qt Test calls this after a failed test too. Dropping the fixture here also ends a retry timer or
// a request that a test left pending, before the next row begins.
void TestAppStateSession::cleanup()
{
    f.reset();
}

// A start without a stored token ends at the sign-in screen: the guest's cached preferences are
// applied and no request is made. Dark and German both differ from the defaults, so the checks
// fail if the cache is not read.
void TestAppStateSession::bootstrapWithoutToken()
{
    AppPreferences guest;
    guest.themeMode = QStringLiteral("dark");
    guest.language = QStringLiteral("de");
    f->local.values.insert(QStringLiteral("preferences:guest"),
                           QString::fromUtf8(Json::serializeBytes(guest.toJson())));
    QSignalSpy changed(f->state.get(), &AppState::changed);

    await(f->state->bootstrap());

    QVERIFY(f->state->bootstrapped());
    QVERIFY(!f->state->user());
    QCOMPARE(f->state->themeMode(), ThemeMode::dark);
    QCOMPARE(f->state->locale().language(), QLocale::German);
    QVERIFY(f->server.requests().isEmpty());
    // The notification may arrive on a later turn of the event loop, so it is waited for and not
    // counted at once.
    QTRY_VERIFY(changed.count() > 0);
}

// Server, local store, realtime and push write into one shared log, so the order of the start-up
// steps can be checked by comparing positions in it.
void TestAppStateSession::bootstrapRestoresSessionInOrder()
{
    const QString token = f->server.issueToken(1);
    f->secure.values.insert(kJwt, token);

    await(f->state->bootstrap());

    QVERIFY(f->state->bootstrapped());
    QVERIFY(f->state->user());
    QCOMPARE(f->state->user()->id, 1);
    // User, the user's own preferences, the full refresh, realtime, then push.
    const qsizetype me = f->log.indexOf(QStringLiteral("GET /api/me"));
    const qsizetype ownPrefs = f->log.indexOf(QStringLiteral("read preferences:user:1"));
    const qsizetype realtime = f->log.indexOf(QStringLiteral("realtime connect"));
    const qsizetype push = f->log.indexOf(QStringLiteral("push"));
    QVERIFY(f->log.indexOf(QStringLiteral("read preferences:guest")) < me);
    // A missing entry has the index -1. Because me must be at least 0 and both ownPrefs and
    // refreshStart must be greater than the one before, these comparisons also prove that the
    // three entries exist.
    QVERIFY(me >= 0 && me < ownPrefs);
    const qsizetype refreshStart = f->log.indexOf(QStringLiteral("GET /api/dashboard"));
    const qsizetype refreshEnd = f->log.lastIndexOf(QRegularExpression(QStringLiteral("^GET ")));
    QVERIFY(ownPrefs < refreshStart);
    QVERIFY(refreshEnd < realtime);
    QVERIFY(realtime < push);
    // A start reads /me twice in total. The exact count makes an added or a dropped read visible.
    QCOMPARE(f->count("GET", "/me"), 2);
    QCOMPARE(f->realtime.lastToken, token);
    // The channels of the board, the user and every listed chat.
    QCOMPARE(f->realtime.subscriptions,
             QStringList({"public-exchange-board", "private-user.1", "private-chat.401"}));
    QVERIFY(!f->state->loads().isEmpty());
}

// tokensKept separates the two endings of a failed start: false for a refused session, which is
// signed out, and true for a failure that may pass, which is tried again. The row with the dropped
// connection has no status to give, hence its 0.
void TestAppStateSession::bootstrapFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("tokensKept");

    QTest::newRow("/me refused with 401") << "/api/me" << 401 << false << false;
    QTest::newRow("/me refused with 403") << "/api/me" << 403 << false << false;
    QTest::newRow("/me answers 500") << "/api/me" << 500 << false << true;
    QTest::newRow("/me connection dropped") << "/api/me" << 0 << true << true;
    QTest::newRow("one refresh request fails") << "/api/equipment-types" << 500 << false << true;
    // The same 401 as in the first row, but from another route. During the start a refusal counts
    // as the end of the session when /me gives it; here the tokens must survive.
    QTest::newRow("refresh /chats refused") << "/api/chats" << 401 << false << true;
}

// Makes one route fail during the start and checks which ending follows. The override has no limit
// on its uses, so retries would go on failing until clearOverrides() is called further down.
void TestAppStateSession::bootstrapFailure()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(bool, tokensKept);

    const QString token = f->server.issueToken(1);
    f->secure.values.insert(kJwt, token);
    // Both keys are filled, so that the refused rows show a sign-out removing the administrator
    // token along with the session token.
    f->secure.values.insert(kAdminJwt, QStringLiteral("admin-token"));
    DevReply reply = DevReply::error(status, QStringLiteral("Nope."));
    reply.drop = drop;
    f->server.overrideRoute(QStringLiteral("GET"), path, reply);

    // This is a check as well as a filter: Qt Test fails the test when an announced message does
    // not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Start-up failed, signing out: ")));
    await(f->state->bootstrap());

    // Only a refusal ends on the sign-in screen; anything else keeps the launch screen
    // with the failure, and tries again.
    QCOMPARE(f->state->bootstrapped(), !tokensKept);
    // Together with the line above, exactly one of the two holds: either the start is over, or a
    // failure is shown on the launch screen while a retry is due.
    QCOMPARE(f->state->startupFailure().has_value(), tokensKept);
    QVERIFY(!f->state->user());
    QVERIFY(f->state->loads().isEmpty());
    // A start that is tried again keeps the token for the retry and a sign-out.
    QCOMPARE(f->state->api().tokens().token(),
             tokensKept ? std::optional<QString>(token) : std::nullopt);
    QCOMPARE(f->secure.values.contains(kJwt), tokensKept);
    QCOMPARE(f->secure.values.contains(kAdminJwt), tokensKept);
    // Only a full sign-out tells the server; a kept token must stay valid there.
    QCOMPARE(f->count("POST", "/auth/logout"), tokensKept ? 0 : 1);
    QVERIFY(!f->log.contains(QStringLiteral("push")));

    if (tokensKept) {
        // The next try restores the session from the kept token by itself.
        f->server.clearOverrides();
        QTRY_VERIFY(f->state->bootstrapped());
        QVERIFY(f->state->user());
        QCOMPARE(f->state->user()->id, 1);
        QVERIFY(!f->state->startupFailure());
        QCOMPARE(f->count("POST", "/auth/logout"), 0);
    }
}

// The wait doubles with each failure, 2, 4, 8, 16 seconds, and is capped at 30. The fifth failure
// would give 32 and so is the first to meet the cap. The row with 40 failures checks that the
// result stays at the cap where plain doubling would have outgrown an int long before.
void TestAppStateSession::startupRetryDelays_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("seconds");
    QTest::newRow("first") << 1 << 2;
    QTest::newRow("second") << 2 << 4;
    QTest::newRow("third") << 3 << 8;
    QTest::newRow("fourth") << 4 << 16;
    QTest::newRow("fifth") << 5 << 30;
    QTest::newRow("from then on") << 40 << 30;
}

void TestAppStateSession::startupRetryDelays()
{
    QFETCH(int, failures);
    QFETCH(int, seconds);
    // The rows hold for a default Timings(), not for the timings the fixture gives to its own
    // state.
    QCOMPARE(AppState::startupRetryDelay(failures, Timings()),
             std::chrono::milliseconds(seconds * 1000));
}

// Follows what the launch screen shows through three failed starts and the one that succeeds. A
// retry must not fall back to the guest's preferences once the user's own have been applied, or
// the screen would flicker between two languages and themes.
void TestAppStateSession::failedStartKeepsTheAppliedPreferences()
{
    // The user's cached preferences are German and dark; the guest's are the defaults.
    AppPreferences own;
    own.themeMode = QStringLiteral("dark");
    own.language = QStringLiteral("de");
    f->local.values.insert(QStringLiteral("preferences:user:1"),
                           QString::fromUtf8(Json::serializeBytes(own.toJson())));
    f->secure.values.insert(kJwt, f->server.issueToken(1));
    // "/me" answers every time; a read of the full refresh fails three times.
    f->server.overrideRoute("GET", "/api/equipment-types", DevReply::error(500, "Nope."), 3);
    // Collects the distinct looks in the order they appear. A repeat of the last entry is skipped,
    // because changed is also emitted for reasons that leave language and theme alone. Any theme
    // mode other than dark counts as light here, so the defaults read "en light".
    QStringList seen;
    QObject::connect(f->state.get(), &AppState::changed, f->state.get(), [this, &seen] {
        const QString shown = f->state->preferences().language +
                              (f->state->themeMode() == ThemeMode::dark ? " dark" : " light");
        if (seen.isEmpty() || seen.last() != shown) {
            seen.append(shown);
        }
    });
    // An announced message covers a single warning, so it is announced three times, once for each
    // failing attempt.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: Nope."));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: Nope."));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: Nope."));

    // Returns after the first failed attempt. The remaining attempts come from the retry timer
    // while QTRY_VERIFY below runs the event loop.
    await(f->state->bootstrap());
    QVERIFY(f->state->startupFailure());
    QCOMPARE(f->state->preferences().language, QStringLiteral("de"));
    QCOMPARE(f->state->themeMode(), ThemeMode::dark);

    // Through every retry until one succeeds, the launch screen stays German and dark.
    QTRY_VERIFY(f->state->bootstrapped());
    QVERIFY(f->state->user());
    // Three failed reads and the successful one.
    QCOMPARE(f->count("GET", "/equipment-types"), 4);
    QCOMPARE(seen.first(), QStringLiteral("en light"));
    // With seen as "en light", "de dark" and then the server's copy, own1 is 1 and afterOwn holds
    // one entry, which passes. A retry that went back to the defaults would add "en light" and a
    // second "de dark", and both conditions below would fail.
    const qsizetype own1 = seen.indexOf(QStringLiteral("de dark"));
    QVERIFY2(own1 >= 0, qPrintable(seen.join(", ")));
    // After the user's own: only the server's copy (Albanian in the demo data), once started.
    const QStringList afterOwn = seen.mid(own1 + 1);
    QVERIFY2(!afterOwn.contains(QStringLiteral("en light")) && afterOwn.size() <= 1,
             qPrintable(seen.join(", ")));
}

// None of these answers is a refusal of the session, so the start keeps the token and goes on
// retrying. That includes 404, which would come back on every retry, so the user needs a way out.
void TestAppStateSession::signOutOfAFailingStartup_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("storedToken");
    QTest::newRow("the account answers 404") << 404 << true;
    QTest::newRow("the server keeps failing") << 500 << true;
    // A sign-in whose token could not be stored anywhere: the token lives in memory only.
    QTest::newRow("a token kept in memory only") << 503 << false;
}

// Brings the start into its failing state by one of two ways, then leaves it with
// signOutOfStartup(). The result must equal an ordinary sign-out, with no later retry bringing the
// session back.
void TestAppStateSession::signOutOfAFailingStartup()
{
    QFETCH(int, status);
    QFETCH(bool, storedToken);
    const QString token = f->server.issueToken(1);
    f->server.overrideRoute("GET", "/api/me", DevReply::error(status, "Nope."));
    QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Nope.");
    if (storedToken) {
        f->secure.values.insert(kJwt, token);
        await(f->state->bootstrap());
    } else {
        // The store refuses to write while the sign-in is accepted, which leaves the token in
        // memory, and works again afterwards. The sign-out below must therefore find the token in
        // memory to be able to tell the server.
        f->secure.failing = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The session could not be stored"));
        await(f->state->acceptQrSignIn(token, true));
        f->secure.failing = false;
    }
    QVERIFY(f->state->startupFailure());
    QVERIFY(!f->state->bootstrapped());
    // Found by its object name among the children of the state, so both the name and the parent of
    // the timer matter to this test. The check that it is active gives the later check that it is
    // stopped its meaning.
    auto *retry = f->state->findChild<QTimer *>(QStringLiteral("startupRetryTimer"));
    QVERIFY(retry && retry->isActive());

    await(f->state->signOutOfStartup());

    // Ended as a sign-out ends a session: the server is told, nothing is kept, and the
    // sign-in screen follows.
    QVERIFY(f->state->bootstrapped());
    QVERIFY(!f->state->user());
    QVERIFY(!f->state->startupFailure());
    QVERIFY(!f->state->api().tokens().token());
    QVERIFY(!f->secure.values.contains(kJwt));
    const QList<DevRequest> logouts = f->server.requestsTo("POST", "/api/auth/logout");
    QCOMPARE(logouts.size(), 1);
    // The header shows that the logout request went out before the token was dropped. Without the
    // token the server could not tell which session to end.
    QCOMPARE(logouts.first().header("Authorization"), "Bearer " + token.toUtf8());
    // And no retry comes after it.
    QVERIFY(!retry->isActive());
    const int asked = f->count("GET", "/me");
    // Even an explicit retry must do nothing once the start has been signed out of. The number of
    // /me requests is taken before and compared after settle(), so a request sent a little later
    // is counted too.
    f->state->retryStartup();
    settle(*f);
    QCOMPARE(f->count("GET", "/me"), asked);
    QVERIFY(f->state->bootstrapped());
}

// The damage hits either the first read of the start or one of the full refresh, and each is tried
// with the token stored and with the token kept in memory.
void TestAppStateSession::approvedQrSignInRetriesItsStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("remember");
    QTest::newRow("a corrupted /me, remembered") << "/api/me" << true;
    QTest::newRow("a corrupted /me, not remembered") << "/api/me" << false;
    QTest::newRow("a corrupted refresh read, remembered") << "/api/dashboard" << true;
    QTest::newRow("a corrupted refresh read, not remembered") << "/api/dashboard" << false;
}

// An approved sign-in must outlive a damaged answer. The state has already finished a start
// without a token, so the test also shows bootstrapped() going back to false when the new session
// fails to start.
void TestAppStateSession::approvedQrSignInRetriesItsStart()
{
    QFETCH(QString, path);
    QFETCH(bool, remember);
    await(f->state->bootstrap());
    QVERIFY(f->state->bootstrapped());
    const QString token = f->server.issueToken(1);
    // The status is 200 but the JSON is cut off in the middle, so the failure comes from reading
    // the body and not from the status. The override is used up after one request, which lets the
    // retry succeed.
    f->server.overrideRoute("GET", path, DevReply{200, "{\"data\": {\"id\"", "application/json"},
                            1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Start-up failed, signing out: "));

    // The sign-in itself does not fail: its start is tried again from the launch screen.
    await(f->state->acceptQrSignIn(token, remember));
    QVERIFY(!f->state->bootstrapped());
    QVERIFY(f->state->startupFailure());
    // remember decides whether the token reaches the secure store. It is checked again after the
    // retry, because a retry must neither store a token the user did not want remembered nor lose
    // one that was.
    QCOMPARE(f->secure.values.contains(kJwt), remember);

    QTRY_VERIFY(f->state->bootstrapped());
    QVERIFY(f->state->user());
    QCOMPARE(f->state->user()->id, 1);
    // In the rows that are not remembered the store holds no token, so the retry can restore the
    // session from the copy in memory alone.
    QCOMPARE(f->state->api().tokens().token(), std::optional<QString>(token));
    QCOMPARE(f->secure.values.contains(kJwt), remember);
    QVERIFY(!f->state->startupFailure());
    QCOMPARE(f->count("POST", "/auth/logout"), 0);
}

// The config folder holds the preferences file and the data folder holds the secure storage, so
// the rows take away one, the other, and both.
void TestAppStateSession::localFilesThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("configWritable");
    QTest::addColumn<bool>("dataWritable");
    QTest::newRow("config folder") << false << true;
    QTest::newRow("data folder") << true << false;
    QTest::newRow("both") << false << false;
}

// Runs a whole session on the file-backed stores, not on the fixture's own, with one or both
// folders impossible to create. Signing in, asking for a code and changing a preference must all
// work from memory.
void TestAppStateSession::localFilesThatCannotBeWritten()
{
    QFETCH(bool, configWritable);
    QFETCH(bool, dataWritable);
    // A folder that cannot be made: its parent is a file (root writes any folder).
    QTemporaryDir home;
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    // Opening for writing creates the file. A path such as blocked/Varnel/preferences.ini then
    // runs through a regular file, so creating its folder fails whatever rights the test has.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString config = (configWritable ? home.path() : blocker.fileName()) +
                           QStringLiteral("/Varnel/preferences.ini");
    const QString data = (dataWritable ? home.path() : blocker.fileName()) +
                         QStringLiteral("/Varnel/secure_storage.json");
    SettingsKeyValueStore local(config);
    FileSecureStore secure(data);
    ApiClient api(f->server.baseUrl(), &secure);
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.desktop = &f->desktop;
    platform.timings = f->timings;
    // Declared after the stores and the client, and so destroyed before them. The state is given
    // plain pointers to these locals, and another order would leave it pointing at destroyed
    // objects.
    auto state = std::make_unique<AppState>(&api, &f->push, &f->realtime, platform);
    if (!configWritable) {
        // Once, however many writes fail.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Unable to write the preferences file .* The "
                                                "app goes on with what it holds in memory.$"));
    }
    if (!dataWritable) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The session could not be stored"));
    }

    await(state->bootstrap());
    // With remember set to true the sign-in tries to write the token. In the rows without a data
    // folder this is the write that leads to the warning announced above.
    await(state->acceptQrSignIn(f->server.issueToken(1), true));
    QVERIFY(state->user());
    QCOMPARE(state->user()->id, 1);
    QVERIFY(!state->loads().isEmpty());

    // A code request draws a device id, a preference change reaches the server.
    await(state->requestOtp(kArbenPhone));
    QVERIFY(state->deviceId());
    // The id sent to the server is the one the state holds, even when the config folder could not
    // take it.
    QCOMPARE(text(f->lastBody("POST", "/auth/otp/request"), "device_id"), *state->deviceId());
    AppPreferences next = state->preferences();
    next.language = QStringLiteral("de");
    await(state->updatePreferences(next));
    QCOMPARE(state->preferences().language, QStringLiteral("de"));
    QCOMPARE(text(f->lastBody("PUT", "/preferences"), "language"), QStringLiteral("de"));
}

// The server withdraws the token behind the state's back. The next request to be refused must end
// the session locally, whichever part of the program sent it.
void TestAppStateSession::refusedSessionSignsOut()
{
    f->startSignedIn(1);
    const QString token = *f->state->api().tokens().token();
    f->server.revokeToken(token);
    QSignalSpy changed(f->state.get(), &AppState::changed);

    // Any request of the session's: here a screen's own.
    const auto me = [](ApiClient &api) -> QCoro::Task<void> {
        co_await api.get(QStringLiteral("/me"));
    };
    // The caller still receives the refusal as its own failure. The sign-out runs beside it, which
    // is why the next line waits for the user to disappear.
    QCOMPARE(failureOf(me(f->state->api())), QStringLiteral("Unauthenticated."));
    QTRY_VERIFY(!f->state->user());
    QVERIFY(f->state->sessionEnded());
    QVERIFY(!f->state->api().tokens().token());
    QVERIFY(!f->secure.values.contains(kJwt));
    QVERIFY(f->state->loads().isEmpty());
    // No logout request is sent: the server has just refused the token, so there is no session
    // left there to end.
    QCOMPARE(f->count("POST", "/auth/logout"), 0);
    QVERIFY(f->log.contains(QStringLiteral("realtime disconnect")));

    // A later sign-out of the user's own is an ordinary one again.
    f->startSignedIn(1);
    // The flag outlasts the new sign-in. It is the user's own logout() below that clears it.
    QVERIFY(f->state->sessionEnded());
    await(f->state->logout());
    QVERIFY(!f->state->sessionEnded());
}

// The counterpart of refusedSessionSignsOut(): the same 401 arrives while beginImpersonation() is
// switching users. It must undo the switch and leave the administrator's session as it was.
void TestAppStateSession::refusedImpersonationUndoesOnlyTheSwitch()
{
    f->startSignedIn(3);
    const QString adminToken = *f->state->api().tokens().token();
    const Json::Object answer = await(f->state->api().post(
        QStringLiteral("/admin/users/2/impersonate"),
        TestSupport::object(R"({"reason": "Support ticket 118", "two_factor_code": "482913"})")));
    // Set after the impersonation was granted and limited to one use, so it hits the refresh made
    // for user 2. Reads made later with the restored administrator token are answered normally.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/dashboard"),
                            DevReply::error(401, QStringLiteral("Unauthenticated.")), 1);

    QCOMPARE(failureOf(f->state->beginImpersonation(answer)), QStringLiteral("Unauthenticated."));
    settle(*f);
    // The staff member's own session goes on: the refusal was the switch's.
    QCOMPARE(f->state->user()->id, 3);
    QCOMPARE(*f->state->api().tokens().token(), adminToken);
    // Memory and store must agree again. If the store still held the impersonated token, the next
    // start of the program would come up as the wrong user.
    QCOMPARE(f->secure.values.value(kJwt), adminToken);
    QVERIFY(!f->state->sessionEnded());
}

// User 6 has to set a new password first. The start stops once the user is known: no full refresh,
// no realtime connection and no push registration until that is done.
void TestAppStateSession::bootstrapWithResetDue()
{
    f->secure.values.insert(kJwt, f->server.issueToken(6));
    await(f->state->bootstrap());

    QVERIFY(f->state->user() && f->state->user()->mustResetPassword);
    QCOMPARE(f->count("GET", "/dashboard"), 0);
    QVERIFY(!f->log.contains(QStringLiteral("realtime connect")));
    QVERIFY(!f->log.contains(QStringLiteral("push")));
}

// The keys are compared as ordered lists, so the order in which the body is built matters too. A
// plain sign-in sends no purpose, which text() reads as the empty value in that row.
void TestAppStateSession::codeRequestBodies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("purpose");

    QTest::newRow("sign-in") << "login" << QStringList{"phone", "device_id"} << QString();
    QTest::newRow("registration") << "registration" << QStringList{"phone", "purpose", "device_id"}
                                  << "registration";
    QTest::newRow("after a security check")
        << "risk" << QStringList{"phone", "purpose", "device_id", "risk_challenge_id"} << "login";
}

// The three ways to ask for a code share one route and one set of results, and differ in the
// fields they send. The body is checked field by field, then the state that the code screen reads.
void TestAppStateSession::codeRequestBodies()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, keys);
    QFETCH(QString, purpose);

    // Puts a passed challenge into the server's data, under the id that the third row sends along.
    f->server.collection("risk_challenges")
        .push_back(TestSupport::value(R"({"id": "rc_1", "status": "passed"})"));
    QCoro::Task<void> task =
        kind == QLatin1String("login") ? f->state->requestOtp(kArbenPhone)
        : kind == QLatin1String("registration")
            ? f->state->requestRegistrationOtp(QStringLiteral("+355 69 000 1111"))
            : f->state->requestOtpWithRiskChallenge(kArbenPhone, QStringLiteral("login"),
                                                    QStringLiteral("rc_1"));
    // A QCoro task starts running when it is called, so busy must already be set here, before
    // anything waits for the task. A screen can then lock its buttons in the same turn.
    QVERIFY(f->state->busy());
    await(std::move(task));
    QVERIFY(!f->state->busy());

    const boost::json::object body = f->lastBody("POST", "/auth/otp/request");
    QCOMPARE(Fixture::keys(body), keys);
    QCOMPARE(text(body, "purpose"), purpose);
    QCOMPARE(text(body, "device_id"), *f->state->deviceId());
    if (kind == QLatin1String("risk")) {
        QCOMPARE(text(body, "risk_challenge_id"), QStringLiteral("rc_1"));
    }
    // The test server's code, its challenge and the resend timing are kept.
    QVERIFY(f->state->otpChallengeId() && f->state->otpChallengeId()->startsWith("otp_"));
    QVERIFY(f->state->otpDebugCode() && f->state->otpDebugCode()->size() == 6);
    QVERIFY(f->state->otpRequestState());
    QCOMPARE(f->state->otpRequestState()->retryAfterSeconds, std::optional<qint64>(30));
    QVERIFY(f->state->otpRequestState()->resendAvailableAt);
    QVERIFY(*f->state->otpRequestState()->resendAvailableAt > QDateTime::currentDateTime());
}

// A refused second request must leave the first challenge usable, since the code already sent to
// the user belongs to it.
void TestAppStateSession::refusedCodeRequestKeepsFields()
{
    await(f->state->requestOtp(kArbenPhone));
    const std::optional<QString> challenge = f->state->otpChallengeId();
    f->server.overrideRoute(
        QStringLiteral("POST"), QStringLiteral("/api/auth/otp/request"),
        DevReply::json(TestSupport::value(
                           R"({"message": "Security check required.", "retry_after_seconds": "45",
                               "anti_spam": {"action": "turnstile_required"}})"),
                       429));
    // Caught by hand and not through failureOf(), because the status and the body matter here as
    // well as the message. The body carries the anti_spam details that tell the caller what to do
    // next.
    try {
        await(f->state->requestOtp(kArbenPhone));
        QFAIL("the refusal did not reach the caller");
    } catch (const ApiException &refusal) {
        QCOMPARE(refusal.message, QStringLiteral("Security check required."));
        QCOMPARE(refusal.statusCode, 429);
        QVERIFY(refusal.body.contains("anti_spam"));
    }
    QVERIFY(!f->state->busy());
    QCOMPARE(f->state->otpChallengeId(), challenge);
}

// Without a challenge there is nothing to verify, so the call fails before it sets busy, sends a
// request or announces a change.
void TestAppStateSession::verifyOtpWithoutChallenge()
{
    QSignalSpy changed(f->state.get(), &AppState::changed);
    // The task has already run to its failure when the call returns. It keeps the exception until
    // failureOf() waits for it, so busy can be checked in between.
    QCoro::Task<void> task = f->state->verifyOtp(QStringLiteral("123456"), {});
    QVERIFY(!f->state->busy());
    QCOMPARE(failureOf(std::move(task)), QStringLiteral("Request a verification code first."));
    QVERIFY(f->server.requests().isEmpty());
    // Delivers a notification that may have been queued. Without this the count of zero could just
    // mean that the signal had not arrived yet.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

// The full path from a code to a running session. The two-step code given here is blank, as from
// an untouched input field, and must be treated as not given.
void TestAppStateSession::verifyOtpSignsIn()
{
    await(f->state->requestOtp(kArbenPhone));
    const QString challenge = *f->state->otpChallengeId();
    // Clears the traces of the code request, so the counts and positions below belong to the
    // verification.
    f->clearLogs();

    QCoro::Task<void> task = f->state->verifyOtp(*f->state->otpDebugCode(), QStringLiteral("   "));
    QVERIFY(f->state->busy());
    await(std::move(task));
    QVERIFY(!f->state->busy());

    const boost::json::object body = f->lastBody("POST", "/auth/otp/verify");
    // A blank two-step code is not sent at all.
    QCOMPARE(Fixture::keys(body), QStringList({"challenge_id", "code", "device_name", "platform",
                                               "client_type", "device_id"}));
    QCOMPARE(text(body, "challenge_id"), challenge);
    QCOMPARE(text(body, "device_name"), AppState::deviceLabel());
    QCOMPARE(text(body, "platform"), QStringLiteral("windows"));
    QCOMPARE(text(body, "client_type"), QStringLiteral("native"));

    QCOMPARE(f->state->user()->id, 1);
    QVERIFY(f->secure.values.value(kJwt).startsWith("dev.1."));
    QCOMPARE(f->count("GET", "/dashboard"), 1);
    QVERIFY(f->log.indexOf(QStringLiteral("realtime connect")) <
            f->log.indexOf(QStringLiteral("push")));
    // A used code is of no further use, so a successful sign-in clears everything about it. A
    // failed one must keep it, as verifyOtpTwoFactor() shows.
    QVERIFY(!f->state->otpChallengeId());
    QVERIFY(!f->state->otpDebugCode());
    QVERIFY(!f->state->otpRequestState());
}

// The first try without a two-step code is refused, and the second sends the same code again. The
// refusal must therefore leave both the challenge and the code in place, or the user would have to
// ask for a new one.
void TestAppStateSession::verifyOtpTwoFactor()
{
    await(f->state->requestOtp(kBesnikPhone));
    const QString code = *f->state->otpDebugCode();
    QCOMPARE(failureOf(f->state->verifyOtp(code, {})), QStringLiteral("Two-factor code required."));
    QVERIFY(!f->state->busy());
    QVERIFY(!f->state->user());

    // The spaces around the code are removed before it is sent: " 246810 " arrives as "246810".
    await(f->state->verifyOtp(code, QStringLiteral(" 246810 ")));
    QCOMPARE(text(f->lastBody("POST", "/auth/otp/verify"), "two_factor_code"),
             QStringLiteral("246810"));
    QCOMPARE(f->state->user()->id, 4);
}

// Signs in a user who must choose a new password, then does so. The sign-in leaves out the
// refresh, realtime and push, and updatePassword() has to catch up on them.
void TestAppStateSession::verifyOtpWithResetDueThenPassword()
{
    await(f->state->requestOtp(kKatrinPhone));
    f->clearLogs();
    await(f->state->verifyOtp(*f->state->otpDebugCode()));

    QVERIFY(f->state->user()->mustResetPassword);
    QVERIFY(!f->state->otpChallengeId());
    QCOMPARE(f->count("GET", "/dashboard"), 0);
    QVERIFY(!f->log.contains(QStringLiteral("realtime connect")));
    QVERIFY(!f->log.contains(QStringLiteral("push")));

    // A refusal changes nothing.
    QCOMPARE(failureOf(f->state->updatePassword({}, QStringLiteral("short"))),
             QStringLiteral("The password must be at least 8 characters."));
    QVERIFY(f->state->user()->mustResetPassword);

    // The caller gives two values but three are sent: the confirmation is added on the way, and
    // the current password is present as a key although it was left empty.
    await(f->state->updatePassword({}, QStringLiteral("a-new-password")));
    QCOMPARE(Fixture::keys(f->lastBody("PUT", "/account/password")),
             QStringList({"current_password", "password", "password_confirmation"}));
    QVERIFY(!f->state->user()->mustResetPassword);
    // The sign-in above made no such request, so the single one counted here comes from the
    // password change.
    QCOMPARE(f->count("GET", "/dashboard"), 1);
    QVERIFY(f->log.indexOf(QStringLiteral("realtime connect")) <
            f->log.indexOf(QStringLiteral("push")));
}

// The caller's fields go out first and in their own order, followed by the three that the state
// adds: client_type, platform and device_id.
void TestAppStateSession::registerSendsCallerFieldsFirst()
{
    await(f->state->requestRegistrationOtp(QStringLiteral("+355 69 000 1111")));
    f->clearLogs();
    Json::Object fields = TestSupport::object(R"({"name": "Drita Leka",
        "phone": "+355 69 000 1111", "otp_challenge_id": "", "otp_code": "",
        "user_type": "transport_company",
        "company": {"company_name": "Leka Trans", "country": "Albania", "city": "Vlorë"}})");
    // Both keys already exist in the object with empty values. Assigning to an existing key keeps
    // its position, so the order compared below is that of the literal above.
    fields["otp_challenge_id"] = Json::fromQString(*f->state->otpChallengeId());
    fields["otp_code"] = Json::fromQString(*f->state->otpDebugCode());

    QCoro::Task<void> task = f->state->registerAccount(fields);
    QVERIFY(f->state->busy());
    await(std::move(task));

    QCOMPARE(Fixture::keys(f->lastBody("POST", "/auth/register")),
             QStringList({"name", "phone", "otp_challenge_id", "otp_code", "user_type", "company",
                          "client_type", "platform", "device_id"}));
    QCOMPARE(f->state->user()->name, QStringLiteral("Drita Leka"));
    QCOMPARE(f->state->user()->company.companyName, QStringLiteral("Leka Trans"));
    QCOMPARE(f->count("GET", "/dashboard"), 1);
    QVERIFY(f->log.contains(QStringLiteral("realtime connect")));
    // A new account registers no push token.
    QVERIFY(!f->log.contains(QStringLiteral("push")));
    QVERIFY(!f->state->otpChallengeId());
}

// Where passkeys are not available the attempt must fail with the client's own text, clear busy
// again and stop before the server is asked to verify anything.
void TestAppStateSession::passkeyUnavailableOnDesktop()
{
    f->makeState(false);
    QCoro::Task<void> task = f->state->loginWithPasskey();
    QVERIFY(f->state->busy());
    QCOMPARE(failureOf(std::move(task)), DesktopPasskeyClient::unavailableText());
    QVERIFY(!f->state->busy());
    QVERIFY(!f->state->user());
    QCOMPARE(f->count("POST", "/auth/passkeys/verify"), 0);
}

// Follows a passkey sign-in through its two halves: the options handed to the passkey client, and
// the credential built from the assertion that it returns.
void TestAppStateSession::passkeySignIn()
{
    // The last value, an empty string, is the user handle. It is the one that must be missing from
    // the response checked below.
    f->passkeys.assertion = {
        "demo-passkey-arben",     "ZGVtby1wYXNza2V5", "eyJ0eXBlIjoid2ViYXV0aG4uZ2V0In0",
        "SZYN5YgOjGh0NBcPZHZgW4", "MEUCIQDsig",       QString()};
    await(f->state->loginWithPasskey());

    QVERIFY(f->passkeys.lastRequest);
    QCOMPARE(Fixture::keys(*f->passkeys.lastRequest),
             QStringList({"challenge", "rpId", "timeout", "userVerification", "allowCredentials"}));
    const boost::json::object body = f->lastBody("POST", "/auth/passkeys/verify");
    // Unlike the body of a code verification, this one has no device_id.
    QCOMPARE(Fixture::keys(body),
             QStringList({"challenge_id", "credential", "device_name", "platform", "client_type"}));
    const boost::json::object &credential = body.at("credential").as_object();
    QCOMPARE(Fixture::keys(credential),
             QStringList({"id", "rawId", "type", "response", "clientExtensionResults"}));
    QCOMPARE(text(credential, "type"), QStringLiteral("public-key"));
    // An empty user handle is left out.
    QCOMPARE(Fixture::keys(credential.at("response").as_object()),
             QStringList({"clientDataJSON", "authenticatorData", "signature"}));
    QCOMPARE(f->state->user()->id, 1);
    QVERIFY(f->log.contains(QStringLiteral("push")));
}

void TestAppStateSession::signInFailureClearsBusy()
{
    // A token without a user: the action fails, the token stays saved and current.
    await(f->state->requestOtp(kArbenPhone));
    // The answer is a success that lacks the user. The code sent below does not matter, because
    // the override answers in place of the real check.
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/auth/otp/verify"),
                            DevReply::json(TestSupport::value(R"({"token": "dev-token-only"})")));
    QVERIFY(!failureOf(f->state->verifyOtp(QStringLiteral("000000"))).isEmpty());
    QVERIFY(!f->state->busy());
    QVERIFY(!f->state->user());
    // The token is saved before the user is read from the answer, so this failure comes too late
    // to stop the saving.
    QCOMPARE(f->secure.values.value(kJwt), QStringLiteral("dev-token-only"));
    QCOMPARE(f->state->api().tokens().token().value_or(QString()),
             QStringLiteral("dev-token-only"));
}

// Draws the line between what belongs to a session and what belongs to the device. The first part
// checks that the session's data is gone, the second that the rest is still there.
void TestAppStateSession::logoutResetsAndKeeps()
{
    // Asked for before the session starts, so that there is a challenge for the sign-out to keep.
    // Signing in with the code would have cleared it.
    await(f->state->requestOtp(kArbenPhone));
    const std::optional<QString> challenge = f->state->otpChallengeId();
    const QString deviceId = *f->state->deviceId();
    f->startSignedIn(1);
    QVERIFY(!f->state->equipmentTypes().isEmpty());
    QVERIFY(!f->state->chats().isEmpty());
    QVERIFY(f->state->unreadNotificationCount() > 0);
    QCOMPARE(f->state->themeMode(), ThemeMode::light); // the server's copy of user 1
    const QString token = *f->state->api().tokens().token();
    const QString cached = f->local.values.value(QStringLiteral("preferences:user:1"));
    QVERIFY(!cached.isEmpty());
    const int appliedBefore = int(f->desktop.applied.size());
    // Emptied so that the list compared later holds what the sign-out itself sets, which must be a
    // single 0.
    f->desktop.badges.clear();

    await(f->state->logout());

    QCOMPARE(f->count("POST", "/auth/logout"), 1);
    // The logout request still carries the old token, so it is sent before the token is deleted.
    // The next check shows that the server has dropped the token.
    QCOMPARE(f->server.requestsTo("POST", "/api/auth/logout").first().header("Authorization"),
             "Bearer " + token.toUtf8());
    QVERIFY(!f->server.userForToken(token));
    QVERIFY(f->secure.values.isEmpty());
    QVERIFY(!f->state->api().tokens().token());
    QVERIFY(f->log.contains(QStringLiteral("realtime disconnect")));
    QVERIFY(!f->state->user());
    QVERIFY(f->state->loads().isEmpty() && f->state->vehicles().isEmpty());
    QVERIFY(f->state->chats().isEmpty() && f->state->banners().isEmpty());
    QVERIFY(f->state->notifications().isEmpty() && f->state->savedLoadFilters().isEmpty());
    QVERIFY(f->state->blockedUsers().isEmpty());
    QCOMPARE(f->state->unreadNotificationCount(), 0);
    QCOMPARE(f->state->themeMode(), ThemeMode::system);
    QCOMPARE(f->state->preferences().toJson(), AppPreferences().toJson());
    QCOMPARE(f->state->notificationPreferences().toJson(), NotificationPreferences().toJson());
    QVERIFY(!f->state->impersonation());
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    // Kept: the equipment types, the code fields, the device id, start-up, the local cache;
    // the defaults are not pushed to the desktop.
    QVERIFY(!f->state->equipmentTypes().isEmpty());
    QCOMPARE(f->state->otpChallengeId(), challenge);
    QCOMPARE(*f->state->deviceId(), deviceId);
    QVERIFY(f->state->bootstrapped());
    QCOMPARE(f->local.values.value(QStringLiteral("preferences:user:1")), cached);
    QCOMPARE(int(f->desktop.applied.size()), appliedBefore);
}

// Both the server and the secure store fail at the same time. The user must still end up signed
// out locally, with the trouble reported as a warning and not as an exception.
void TestAppStateSession::logoutNeverFails()
{
    f->startSignedIn(1);
    f->secure.failing = true;
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"),
                            DevReply::error(500, QStringLiteral("Down.")));
    QSignalSpy changed(f->state.get(), &AppState::changed);
    f->desktop.badges.clear();

    QTest::ignoreMessage(QtWarningMsg,
                         "Unable to delete the stored tokens: The secure store is not available.");
    // failureOf() gives an empty text when the task ends without an exception.
    QCOMPARE(failureOf(f->state->logout()), QString());
    QVERIFY(!f->state->user());
    QVERIFY(!f->state->api().tokens().token());
    QVERIFY(f->state->loads().isEmpty());
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    QTRY_VERIFY(changed.count() > 0);
}

// The logout is answered after 200 and the board after 500, so the board's answer arrives when the
// session has already been reset. Load 777 must then be thrown away, or the sign-in screen would
// sit on data from the previous user.
void TestAppStateSession::workStartedDuringLogoutWritesNothing()
{
    f->startSignedIn(1);
    // The logout request takes a while; a board refresh started meanwhile (by a screen
    // still shown) answers only after the reset.
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"),
                            delayed(DevReply::json(boost::json::object()), 200));
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                            delayed(jsonReply(R"({"data": [{"id": 777}]})"), 500));
    QCoro::Task<void> signingOut = f->state->logout();
    // Waits until the logout request has reached the server. The refresh below then really starts
    // in the middle of the sign-out and not before it.
    QTRY_COMPARE(f->count("POST", "/auth/logout"), 1);
    QCoro::Task<void> refresh = f->state->refreshDiruzadaBoard();

    await(std::move(signingOut));
    QVERIFY(!f->state->user());
    QVERIFY(f->state->loads().isEmpty());
    // The outdated refresh must also end without an exception, since the screen that started it
    // did nothing wrong.
    await(std::move(refresh));
    QVERIFY(f->state->loads().isEmpty());
    QVERIFY(f->state->vehicles().isEmpty() && f->state->banners().isEmpty());
}

// A switch to user 2 and back. The administrator's token moves to its own key while the
// impersonated one takes the place of the session token, and the return reverses this.
void TestAppStateSession::impersonationSwapsTokens()
{
    f->startSignedIn(3);
    const QString adminToken = *f->state->api().tokens().token();
    const Json::Object answer = await(f->state->api().post(
        QStringLiteral("/admin/users/2/impersonate"),
        TestSupport::object(R"({"reason": "Support ticket 118", "two_factor_code": "482913"})")));
    f->clearLogs();

    await(f->state->beginImpersonation(answer));

    const QString impersonatedToken = Json::toQString(answer.at("token").as_string());
    QCOMPARE(f->secure.values.value(kJwt), impersonatedToken);
    QCOMPARE(f->secure.values.value(kAdminJwt), adminToken);
    QCOMPARE(f->state->user()->id, 2);
    QVERIFY(f->state->impersonation());
    QCOMPARE(text(*f->state->impersonation(), "admin_name"), QStringLiteral("Elira Hoxha"));
    QCOMPARE(text(*f->state->impersonation(), "reason"), QStringLiteral("Support ticket 118"));
    // Realtime goes down before the swap and comes back with the new token.
    QVERIFY(f->log.indexOf(QStringLiteral("realtime disconnect")) <
            f->log.indexOf(QStringLiteral("read preferences:user:2")));
    QCOMPARE(f->realtime.lastToken, impersonatedToken);
    // The impersonated user gets a refresh of their own, but no push registration. Otherwise the
    // administrator's device would receive that user's messages.
    QCOMPARE(f->count("GET", "/dashboard"), 1);
    QVERIFY(!f->log.contains(QStringLiteral("push")));
    QCOMPARE(f->state->themeMode(), ThemeMode::dark); // user 2's server copy

    await(f->state->endImpersonation());

    QCOMPARE(f->count("POST", "/auth/impersonation/end"), 1);
    // The end is requested with the impersonated token, because that is the session being closed.
    // The swap back to the administrator's token has to come after it.
    QCOMPARE(
        f->server.requestsTo("POST", "/api/auth/impersonation/end").first().header("Authorization"),
        "Bearer " + impersonatedToken.toUtf8());
    QCOMPARE(f->secure.values.value(kJwt), adminToken);
    QVERIFY(!f->secure.values.contains(kAdminJwt));
    QVERIFY(!f->state->impersonation());
    QCOMPARE(f->state->user()->id, 3);
    QCOMPARE(f->realtime.lastToken, adminToken);
}

// A switch made while already impersonating must not set user 2's token aside as the
// administrator's. The token stored at the first switch stays, so a return leads to the
// administrator and not to the user in between.
void TestAppStateSession::nestedImpersonationKeepsAdminToken()
{
    f->startSignedIn(3);
    const QString adminToken = *f->state->api().tokens().token();
    Json::Object first = TestSupport::object(R"({"user": {"id": 2, "name": "Miriam Vogel"}})");
    first["token"] = Json::fromQString(f->server.issueToken(2));
    await(f->state->beginImpersonation(first));
    // The answer names no impersonation object: an empty one.
    QVERIFY(f->state->impersonation() && f->state->impersonation()->empty());

    Json::Object second = TestSupport::object(R"({"user": {"id": 5}})");
    const QString secondToken = f->server.issueToken(5);
    second["token"] = Json::fromQString(secondToken);
    await(f->state->beginImpersonation(second));
    QCOMPARE(f->secure.values.value(kJwt), secondToken);
    QCOMPARE(f->state->user()->id, 5);
    QCOMPARE(f->secure.values.value(kAdminJwt), adminToken);
}

// Uses whatever token the state holds at the moment, so it has to be called while the
// administrator is signed in and before beginImpersonation() swaps that token.
Json::Object TestAppStateSession::impersonationAnswer()
{
    return await(f->state->api().post(
        QStringLiteral("/admin/users/2/impersonate"),
        TestSupport::object(R"({"reason": "Support ticket 118", "two_factor_code": "482913"})")));
}

// An administrator token already in the store is kept on a switch, as
// nestedImpersonationKeepsAdminToken() shows. A leftover from another account would thus survive,
// and endImpersonation() would return to user 1 instead of user 3. The start of the new session
// has to remove it.
void TestAppStateSession::signInForgetsAnEarlierSessionsAdminToken()
{
    // Left behind by another account's session (user 1's token, as after a sign-out whose
    // clean-up failed).
    f->secure.values.insert(kAdminJwt, f->server.issueToken(1));
    // A QR sign-in of the administrator: the redeemed token is saved, then the session
    // starts from it.
    const QString adminToken = f->server.issueToken(3);
    await(f->state->api().tokens().saveToken(adminToken));
    await(f->state->bootstrap());
    QCOMPARE(f->state->user()->id, 3);
    QVERIFY(!f->secure.values.contains(kAdminJwt));

    await(f->state->beginImpersonation(impersonationAnswer()));
    QCOMPARE(f->secure.values.value(kAdminJwt), adminToken);
    await(f->state->endImpersonation());
    QCOMPARE(*f->state->api().tokens().token(), adminToken);
    QCOMPARE(f->state->user()->id, 3);
}

// A session that was not to be remembered must not reach the disk by way of an impersonation,
// which normally stores two tokens.
void TestAppStateSession::sessionInMemoryStaysInMemoryThroughImpersonation()
{
    const QString adminToken = f->server.issueToken(3);
    await(f->state->api().tokens().saveToken(adminToken));
    await(f->state->bootstrap());
    // saveToken() above has written the token to the store. This call takes it out again and
    // leaves the copy in memory, as the empty store on the next line shows.
    await(f->state->api().tokens().keepSessionInMemory());
    QVERIFY(f->secure.values.isEmpty());
    // Compared at the end of the return. An empty store alone would not reveal a token that was
    // written and then deleted again.
    const int writes = f->secure.writes;

    const Json::Object answer = impersonationAnswer();
    await(f->state->beginImpersonation(answer));
    const QString impersonatedToken = Json::toQString(answer.at("token").as_string());
    QCOMPARE(*f->state->api().tokens().token(), impersonatedToken);
    QCOMPARE(f->realtime.lastToken, impersonatedToken);
    QCOMPARE(f->state->user()->id, 2);
    QVERIFY(f->secure.values.isEmpty());

    await(f->state->endImpersonation());
    QCOMPARE(*f->state->api().tokens().token(), adminToken);
    QCOMPARE(f->state->user()->id, 3);
    QVERIFY(f->secure.values.isEmpty());
    QCOMPARE(f->secure.writes, writes);

    // A restart asks for a sign-in again.
    f->makeState();
    // A second client on the same secure store plays the part of the restarted program: it can
    // know nothing but what was stored.
    ApiClient restarted(f->server.baseUrl(), &f->secure);
    await(restarted.tokens().loadToken());
    QVERIFY(!restarted.tokens().token());
}

// Two failures at different points: an answer without a usable token, and a return with no
// administrator token to go back to.
void TestAppStateSession::impersonationErrors()
{
    f->startSignedIn(3);
    const QString adminToken = *f->state->api().tokens().token();
    f->clearLogs();

    // A missing token and an empty one are treated alike.
    for (const char *answer : {R"({"user": {"id": 2}})", R"({"token": ""})"}) {
        QCOMPARE(failureOf(f->state->beginImpersonation(TestSupport::object(answer))),
                 QStringLiteral("The impersonation token was not returned."));
    }
    // The token is checked before anything else happens. An empty log shows that realtime was not
    // disconnected and that no request was made for a switch that cannot work.
    QVERIFY(f->log.isEmpty());
    QCOMPARE(f->secure.values.value(kJwt), adminToken);
    QCOMPARE(f->state->user()->id, 3);

    // Not impersonating: no administrator token is stored.
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/auth/impersonation/end"),
                            DevReply::json(boost::json::object()));
    QCOMPARE(failureOf(f->state->endImpersonation()),
             QStringLiteral("The original administrator session is unavailable."));
    QVERIFY(f->log.contains(QStringLiteral("realtime disconnect")));
    QCOMPARE(f->secure.values.value(kJwt), adminToken);
    QCOMPARE(f->state->user()->id, 3);
}

// A sign-out overtakes a return to the administrator. The end request is answered after 100 and
// the logout after 400, so the return resumes while the sign-out is still waiting. It must not
// save the administrator's token or start that session.
void TestAppStateSession::signOutDuringReturnToAdmin()
{
    f->startSignedIn(3);
    await(f->state->beginImpersonation(impersonationAnswer()));
    // The end request is answered while the sign-out's own request still runs.
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/auth/impersonation/end"),
                            delayed(DevReply::json(boost::json::object()), 100));
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"),
                            delayed(DevReply::json(boost::json::object()), 400));
    f->clearLogs();

    QCoro::Task<void> returning = f->state->endImpersonation();
    // Waits until the return is under way at the server. Signing out earlier would test a
    // different order.
    QTRY_COMPARE(f->count("POST", "/auth/impersonation/end"), 1);
    QCoro::Task<void> signingOut = f->state->logout();
    await(std::move(signingOut));
    await(std::move(returning));
    settle(*f);

    // A token written back by the late return would sign the administrator in at the next start.
    // On failure the message names the keys that were left.
    QVERIFY2(f->secure.values.isEmpty(),
             qPrintable(QStringList(f->secure.values.keys()).join(", ")));
    QVERIFY(!f->state->api().tokens().token());
    QVERIFY(!f->state->user());
    QVERIFY(!f->state->impersonation());
    // Nothing of the administrator's session started after the sign-out began.
    QVERIFY(!f->realtime.connected());
    QVERIFY2(!f->log.contains(QStringLiteral("realtime connect")), qPrintable(f->log.join(", ")));
    QCOMPARE(f->count("GET", "/me"), 0);
}

// Both rows expect the same text, because it is the message of the overriding answer, whichever
// route gives it.
void TestAppStateSession::returnToAdminWhoseRefreshFails_data()
{
    QTest::addColumn<QString>("failing"); // the route that fails
    QTest::addColumn<QString>("expected");
    QTest::newRow("the full refresh") << "/api/dashboard"
                                      << "accepted, refresh failed: Dashboard unavailable";
    QTest::newRow("the administrator's user too")
        << "/api/me"
        << "accepted, refresh failed: Dashboard unavailable";
}

// The return has succeeded once the server has ended the impersonation, even if reading the
// administrator's data then fails. The outcome has to say both, and nothing of user 2 may stay on
// the screen under the administrator's name.
void TestAppStateSession::returnToAdminWhoseRefreshFails()
{
    QFETCH(QString, failing);
    QFETCH(QString, expected);
    f->startSignedIn(3);
    const QString adminToken = *f->state->api().tokens().token();
    await(f->state->beginImpersonation(impersonationAnswer()));
    QCOMPARE(f->state->user()->id, 2);
    // Shows that user 2 has chats and notifications to lose. Without this the checks for empty
    // lists further down would prove nothing.
    QVERIFY(!f->state->chats().isEmpty());
    QVERIFY(!f->state->notifications().isEmpty());
    f->server.overrideRoute(QStringLiteral("GET"), failing,
                            DevReply::error(503, QStringLiteral("Dashboard unavailable")));
    f->clearLogs();
    f->desktop.badges.clear();

    QCOMPARE(outcomeOf(f->state->endImpersonation()), expected);

    // Returned: the administrator's token, the administrator's user, nothing of user 2's.
    QCOMPARE(*f->state->api().tokens().token(), adminToken);
    QCOMPARE(f->secure.values.value(kJwt), adminToken);
    QVERIFY(!f->state->impersonation());
    // In the second row /me does not answer at all, so the administrator's id and name have to
    // come from somewhere other than that read.
    QCOMPARE(f->state->user()->id, 3);
    QCOMPARE(f->state->user()->name, QStringLiteral("Elira Hoxha"));
    QVERIFY(f->state->chats().isEmpty());
    QVERIFY(f->state->notifications().isEmpty());
    QCOMPARE(f->state->unreadNotificationCount(), 0);
    QVERIFY(f->state->loads().isEmpty() && f->state->vehicles().isEmpty());
    QVERIFY(f->state->savedLoadFilters().isEmpty() && f->state->blockedUsers().isEmpty());
    QCOMPARE(f->desktop.badges, QList<qint64>{0});
    // "/me" with the administrator's token came first, and realtime is back with it.
    const QList<DevRequest> reads = f->server.requestsTo("GET", "/api/me");
    QVERIFY(!reads.isEmpty());
    QCOMPARE(reads.first().header("Authorization"), "Bearer " + adminToken.toUtf8());
    const qsizetype ended = f->log.indexOf(QStringLiteral("POST /api/auth/impersonation/end"));
    // Needed for the next line too: with an index of -1, mid() would start at 0 and take in the
    // whole log.
    QVERIFY(ended >= 0);
    const QStringList after = f->log.mid(ended + 1).filter(QRegularExpression("^GET "));
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.first(), QStringLiteral("GET /api/me"));
    QVERIFY(f->realtime.connected());
    QCOMPARE(f->realtime.lastToken, adminToken);
}

// The device id belongs to the installation: it must outlive a sign-out and a restart, and differ
// between installations.
void TestAppStateSession::deviceIdFormAndPersistence()
{
    await(f->state->requestOtp(kArbenPhone));
    const QString id = *f->state->deviceId();
    // The prefix and 24 characters from a set of 64, which makes 28 in total. The anchors at both
    // ends reject anything longer.
    QVERIFY2(QRegularExpression(QStringLiteral("^dvk_[A-Za-z0-9_-]{24}$")).match(id).hasMatch(),
             qPrintable(id));
    QCOMPARE(f->local.values.value(QStringLiteral("varnel_device_id")), id);

    await(f->state->verifyOtp(*f->state->otpDebugCode()));
    await(f->state->logout());
    await(f->state->requestOtp(kArbenPhone));
    QCOMPARE(text(f->lastBody("POST", "/auth/otp/request"), "device_id"), id);

    // After a restart the stored id is read back, not drawn again.
    f->makeState();
    await(f->state->requestRegistrationOtp(QStringLiteral("+355 69 000 2222")));
    QCOMPARE(*f->state->deviceId(), id);

    // Another installation draws another id.
    f->local.values.clear();
    f->makeState();
    await(f->state->requestOtp(kArbenPhone));
    QVERIFY(*f->state->deviceId() != id);
}

// A time with an offset is converted: 10:00 UTC becomes 11:00 at UTC+01:00. One without an offset
// is taken as local and stays 10:00. Seconds count as a whole number or as text holding one, while
// 45.0 is a decimal in JSON and gives no value. An unreadable field is left empty and raises no
// error.
void TestAppStateSession::otpRequestStateReading_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("resendAt"); // local time in UTC+01:00, empty for none
    QTest::addColumn<qint64>("retry");     // -1 for none

    QTest::newRow("UTC time, whole seconds")
        << R"({"resend_available_at": "2026-12-15T10:00:00Z", "retry_after_seconds": 45})"
        << "2026-12-15T11:00:00" << qint64(45);
    QTest::newRow("time without offset is local, text seconds")
        << R"({"resend_available_at": "2026-12-15 10:00:00", "retry_after_seconds": "45"})"
        << "2026-12-15T10:00:00" << qint64(45);
    QTest::newRow("unparseable time, decimal seconds")
        << R"({"resend_available_at": "soon", "retry_after_seconds": 45.0})"
        << "" << qint64(-1);
    QTest::newRow("absent") << R"({})"
                            << "" << qint64(-1);
    QTest::newRow("seconds as words") << R"({"retry_after_seconds": "abc"})"
                                      << "" << qint64(-1);
}

void TestAppStateSession::otpRequestStateReading()
{
    QFETCH(QString, answer);
    QFETCH(QString, resendAt);
    QFETCH(qint64, retry);
    // The offset is given in seconds, 3600 for one hour east of UTC. Passing a fixed zone keeps
    // the expected times independent of the machine's own setting.
    const QTimeZone zone(3600);
    const OtpRequestState state =
        OtpRequestState::fromJson(TestSupport::object(answer.toStdString()), zone);
    if (resendAt.isEmpty()) {
        QVERIFY(!state.resendAvailableAt);
    } else {
        QVERIFY(state.resendAvailableAt);
        // Checked apart from the text below, since the formatted time carries no offset and could
        // match in the wrong zone.
        QCOMPARE(state.resendAvailableAt->timeZone(), zone);
        QCOMPARE(state.resendAvailableAt->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                 resendAt);
    }
    // Turns the -1 of the data rows, which stands for "none", into an empty optional before
    // comparing.
    QCOMPARE(state.retryAfterSeconds, retry < 0 ? std::nullopt : std::optional<qint64>(retry));
}

VARNEL_TEST_MAIN(TestAppStateSession)

} // namespace tst_app_state_session

#include "tst_app_state_session.moc"
