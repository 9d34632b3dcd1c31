// The secure store layers: the private file, the keyring and its fallback.
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::await;

class TestSecureStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileStoreRoundTripIsPrivate();
    void damagedFileStartsEmpty();
    void keychainFallsBackWithoutSecretService();
    void keychainUsesSecretService();
};

void TestSecureStore::fileStoreRoundTripIsPrivate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/secure_storage.json");
    FileSecureStore store(path);
    QVERIFY(!await(store.read("jwt")));
    await(store.write("jwt", "token-a"));
    await(store.write("admin_jwt", "token-b"));
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("token-a"));
    QCOMPARE(QFile::permissions(path),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(R"({"admin_jwt":"token-b","jwt":"token-a"})"));
    file.close();

    await(store.remove("jwt"));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
    QCOMPARE(*await(FileSecureStore(path).read("admin_jwt")), QStringLiteral("token-b"));
}

void TestSecureStore::damagedFileStartsEmpty()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    for (int i = 0; i < 2; ++i) { // on the read and again on the write
        QTest::ignoreMessage(QtWarningMsg, "The secure store file is damaged; starting empty.");
    }
    FileSecureStore store(path);
    QVERIFY(!await(store.read("jwt")));
    await(store.write("jwt", "fresh"));
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("fresh"));
}

void TestSecureStore::keychainFallsBackWithoutSecretService()
{
    if (qEnvironmentVariableIsSet("VARNEL_KEYRING_TEST")) {
        QSKIP("a Secret Service runs for this run");
    }
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    KeychainSecureStore store(QStringLiteral("VarnelTest"), path);
    await(store.write("jwt", "fallback-token"));
    QVERIFY(store.usingFallback());
    QVERIFY(QFile::exists(path));
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("fallback-token"));
    await(store.remove("jwt"));
    QVERIFY(!await(store.read("jwt")));
}

void TestSecureStore::keychainUsesSecretService()
{
    if (!qEnvironmentVariableIsSet("VARNEL_KEYRING_TEST")) {
        QSKIP("needs a Secret Service (run by the keyring test under dbus-run-session)");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    KeychainSecureStore store(QStringLiteral("VarnelTest"), path);
    await(store.write("jwt", "keyring-token"));
    QVERIFY(!store.usingFallback());
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("keyring-token"));
    // A second store sees the same entry: it lives in the keyring, not in our file.
    KeychainSecureStore again(QStringLiteral("VarnelTest"), path);
    QCOMPARE(*await(again.read("jwt")), QStringLiteral("keyring-token"));
    QVERIFY(!QFile::exists(path));
    await(store.remove("jwt"));
    QVERIFY(!await(again.read("jwt")));
}

VARNEL_TEST_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
