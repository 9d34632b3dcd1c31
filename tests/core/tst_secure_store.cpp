// The secure store layers: the private file, the keyring and its fallback.
#include "core/errors.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tst_secure_store {

using TestSupport::await;

namespace {

// The keyring as a map that can be taken away, as before the Secret Service has started.
class ScriptedKeyringStore : public KeychainSecureStore
{
public:
    using KeychainSecureStore::KeychainSecureStore;

    bool running = true;
    bool refusing = false; // running, but the user dismissed the unlock prompt
    QHash<QString, QString> keyring;

protected:
    QCoro::Task<KeyringAnswer> keyringRead(QString key) override
    {
        if (const auto blocked = unusable()) {
            co_return *blocked;
        }
        if (!keyring.contains(key)) {
            co_return KeyringAnswer{KeyringAnswer::Outcome::notFound, {}, {}};
        }
        co_return KeyringAnswer{KeyringAnswer::Outcome::done, keyring.value(key), {}};
    }
    QCoro::Task<KeyringAnswer> keyringWrite(QString key, QString value) override
    {
        if (const auto blocked = unusable()) {
            co_return *blocked;
        }
        keyring.insert(key, value);
        co_return KeyringAnswer{};
    }
    QCoro::Task<KeyringAnswer> keyringRemove(QString key) override
    {
        if (const auto blocked = unusable()) {
            co_return *blocked;
        }
        co_return KeyringAnswer{keyring.remove(key) ? KeyringAnswer::Outcome::done
                                                    : KeyringAnswer::Outcome::notFound,
                                {},
                                {}};
    }

private:
    std::optional<KeyringAnswer> unusable() const
    {
        if (!running) {
            return KeyringAnswer{KeyringAnswer::Outcome::unavailable, {}, "No keyring"};
        }
        if (refusing) {
            return KeyringAnswer{KeyringAnswer::Outcome::failed, {}, "Access denied"};
        }
        return std::nullopt;
    }
};

} // namespace

class TestSecureStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileStoreRoundTripIsPrivate();
    void damagedFileStartsEmpty();
    void keychainFallsBackWithoutSecretService();
    void keychainUsesSecretService();
    void keyringDownOnceDoesNotSwitchForGood();
    void removalClearsKeyringAndFile();
    void aRefusingKeyringIsAnError();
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

void TestSecureStore::keyringDownOnceDoesNotSwitchForGood()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    ScriptedKeyringStore store(QStringLiteral("VarnelTest"), path);
    // An early autostart: the Secret Service is not up at the first read.
    store.running = false;
    QVERIFY(!await(store.read("jwt")));
    QVERIFY(store.usingFallback());

    store.running = true;
    await(store.write("jwt", "fresh"));
    QVERIFY(!store.usingFallback());
    QCOMPARE(store.keyring.value("jwt"), QStringLiteral("fresh"));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("fresh"));

    // A copy in the file counts only while no keyring runs.
    await(FileSecureStore(path).write("admin_jwt", "from-the-file"));
    QVERIFY(!await(store.read("admin_jwt")));
    store.running = false;
    QCOMPARE(*await(store.read("admin_jwt")), QStringLiteral("from-the-file"));
}

void TestSecureStore::removalClearsKeyringAndFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    // A run without a keyring left a token in the file; this run's sign-in went to the
    // keyring.
    await(FileSecureStore(path).write("jwt", "old-session"));
    ScriptedKeyringStore store(QStringLiteral("VarnelTest"), path);
    store.keyring.insert("jwt", "current-session");

    await(store.remove("jwt"));
    QVERIFY(store.keyring.isEmpty());
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
    // The next early autostart finds nothing to restore.
    store.running = false;
    QVERIFY(!await(store.read("jwt")));

    // Without a keyring the file still gets cleared, and so does a keyring that is back.
    await(store.write("jwt", "offline"));
    QCOMPARE(*await(FileSecureStore(path).read("jwt")), QStringLiteral("offline"));
    await(store.remove("jwt"));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));

    // A keyring write drops the file's older copy of that key.
    await(store.write("jwt", "offline-again"));
    store.running = true;
    await(store.write("jwt", "online"));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
}

void TestSecureStore::aRefusingKeyringIsAnError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    await(FileSecureStore(path).write("jwt", "from-the-file"));
    ScriptedKeyringStore store(QStringLiteral("VarnelTest"), path);
    store.refusing = true;
    // A running keyring that refuses is no reason to read or write the file.
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(store.read("jwt")));
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(store.write("jwt", "new")));
    QCOMPARE(*await(FileSecureStore(path).read("jwt")), QStringLiteral("from-the-file"));
    // A removal still clears the file before it reports the refusal.
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(store.remove("jwt")));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
}

VARNEL_TEST_MAIN(TestSecureStore)

} // namespace tst_secure_store

#include "tst_secure_store.moc"
