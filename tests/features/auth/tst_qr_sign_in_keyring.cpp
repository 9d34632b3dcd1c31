// A QR sign-in against the stand-in server with the desktop's own secure store, in each
// state a desktop's keyring can be in. The keyring states need a Secret Service started for
// them (CTest runs this file under dbus-run-session with gnome-keyring-daemon, one entry per
// state, see tests/support/keyring_session.sh); the rows without a session bus run anywhere.

#include "core/app_state_fixture.h"
#include "devserver/qr_sessions.h"
#include "features/auth/auth_screen.h"
#include "support/full_disk.h"
#include "ui/kit.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_qr_sign_in_keyring {

using namespace StoreTest;

class TestQrSignInKeyring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signInInEveryKeyringState_data();
    void signInInEveryKeyringState();

private:
    // A start of the app over the desktop store kept at path.
    void start(Fixture &fx, const QString &path);
    std::unique_ptr<KeychainSecureStore> secure;
};

void TestQrSignInKeyring::initTestCase()
{
    Kit::initialise();
}

void TestQrSignInKeyring::start(Fixture &fx, const QString &path)
{
    fx.state.reset();
    fx.api.reset();
    secure = std::make_unique<KeychainSecureStore>(QStringLiteral("VarnelTest"), path);
    fx.api = std::make_unique<ApiClient>(fx.server.baseUrl(), secure.get());
    fx.makeState();
    TestSupport::await(fx.state->bootstrap());
}

void TestQrSignInKeyring::signInInEveryKeyringState_data()
{
    // Where the token goes: "keyring", "file" or "memory".
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("kept");
    QTest::newRow("working") << "working"
                             << "keyring";
    QTest::newRow("no collection it may create") << "noCollection"
                                                 << "file";
    QTest::newRow("locked, the unlock prompt cannot show") << "locked"
                                                           << "file";
    QTest::newRow("no session bus") << "noBus"
                                    << "file";
    QTest::newRow("no bus, home not writable") << "readOnlyHome"
                                               << "memory";
    QTest::newRow("no bus, data folder full") << "fullDisk"
                                              << "memory";
}

void TestQrSignInKeyring::signInInEveryKeyringState()
{
    QFETCH(QString, state);
    QFETCH(QString, kept);
    const QString running = qEnvironmentVariable("VARNEL_KEYRING_STATE");
    const bool needsKeyring = kept == QLatin1String("keyring") ||
                              state == QLatin1String("locked") ||
                              state == QLatin1String("noCollection");
    if (needsKeyring ? running != state : !running.isEmpty()) {
        QSKIP(needsKeyring ? "runs under its own keyring session"
                           : "runs without a Secret Service");
    }
    if (!needsKeyring) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("data/secure_storage.json"));
    if (state == QLatin1String("readOnlyHome")) {
        // The data folder cannot be made (the tests run as any user, root included, so a
        // file stands where the folder would be).
        QFile blocker(dir.filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }

    Fixture fx;
    start(fx, path);
    QVERIFY(!fx.state->user());

    auto screen = std::make_unique<AuthScreen>(*fx.state);
    screen->resize(1000, 760);
    screen->show();
    QTRY_VERIFY(screen->qrSessionId().has_value());
    if (kept == QLatin1String("memory")) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^The session could not be stored \\(.*\\); it is kept in memory "
                                 "until the app closes\\.$")));
    }
    std::optional<FullDisk> full;
    if (state == QLatin1String("fullDisk")) {
        full.emplace();
        QVERIFY(full->held());
    }
    QVERIFY(DevQrSessions::approve(fx.server, *screen->qrSessionId(), 2));
    QTRY_VERIFY_WITH_TIMEOUT(fx.state->user().has_value(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.state->refreshing(), 20000);
    full.reset();
    QVERIFY2(!screen->qrError(), qPrintable(screen->qrError().value_or(QString())));

    // The session runs on the redeemed token.
    const QString token = fx.api->tokens().token().value_or(QString());
    QCOMPARE(fx.server.userForToken(token), std::optional<qint64>(2));
    const QList<DevRequest> me = fx.server.requestsTo("GET", "/api/me");
    QVERIFY(!me.isEmpty());
    QCOMPARE(me.last().header("Authorization"), "Bearer " + token.toUtf8());
    QCOMPARE(fx.api->tokens().sessionInMemoryOnly(), kept == QLatin1String("memory"));
    QCOMPARE(secure->usingFallback(), kept != QLatin1String("keyring"));
    QCOMPARE(TestSupport::await(FileSecureStore(path).read("jwt")).value_or(QString()) == token,
             kept == QLatin1String("file"));
    screen.reset();

    // The next start restores the session wherever the token could be stored.
    start(fx, path);
    QCOMPARE(fx.state->user().has_value(), kept != QLatin1String("memory"));
    if (kept == QLatin1String("memory")) {
        return;
    }
    QCOMPARE(fx.api->tokens().token().value_or(QString()), token);

    // Signing out leaves nothing to restore, in the keyring or the file.
    TestSupport::await(fx.state->logout());
    start(fx, path);
    QVERIFY(!fx.state->user());
    QVERIFY(!fx.api->tokens().token());
}

VARNEL_TEST_MAIN(TestQrSignInKeyring)

} // namespace tst_qr_sign_in_keyring

#include "tst_qr_sign_in_keyring.moc"
