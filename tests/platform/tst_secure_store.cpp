// The secure store layers: the private file, the keyring and its fallback.
#include "base/errors.h"
#include "platform/secure_store.h"
#include "support/full_disk.h"
#include "support/test_support.h"

#include <QDir>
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
    bool refusing = false;     // running, but the user dismissed the unlock prompt
    bool noCollection = false; // running, with nowhere to store: writes answer "not found"
    QHash<QString, QString> keyring;
    int calls = 0;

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
        if (noCollection) {
            co_return KeyringAnswer{KeyringAnswer::Outcome::notFound, {}, {}};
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
    std::optional<KeyringAnswer> unusable()
    {
        ++calls;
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
    void keyringStates_data();
    void keyringStates();
    void nowhereToStoreIsAnError();
    void aFullDiskIsAnErrorAndKeepsTheFile();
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
    QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Its folder too is the user's alone.
    QCOMPARE(QFile::permissions(dir.filePath("nested")),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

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

    store.running = true;
    await(store.write("jwt", "fresh"));
    QVERIFY(!store.usingFallback());
    QCOMPARE(store.keyring.value("jwt"), QStringLiteral("fresh"));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("fresh"));

    // What the file holds was written while the keyring could not take it: it is newer
    // than whatever the keyring has, running or not.
    store.keyring.insert("admin_jwt", "older");
    await(FileSecureStore(path).write("admin_jwt", "from-the-file"));
    QCOMPARE(*await(store.read("admin_jwt")), QStringLiteral("from-the-file"));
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

void TestSecureStore::keyringStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("inKeyring");
    QTest::newRow("working") << "working" << true;
    QTest::newRow("refusing, or locked with the prompt dismissed") << "refusing" << false;
    QTest::newRow("no collection it may create") << "noCollection" << false;
    QTest::newRow("absent") << "absent" << false;
}

void TestSecureStore::keyringStates()
{
    QFETCH(QString, state);
    QFETCH(bool, inKeyring);
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    auto storeIn = [&](ScriptedKeyringStore &store) {
        store.refusing = state == QLatin1String("refusing");
        store.noCollection = state == QLatin1String("noCollection");
        store.running = state != QLatin1String("absent");
    };
    ScriptedKeyringStore store(QStringLiteral("VarnelTest"), path);
    storeIn(store);
    // An old session's token that the keyring kept from a day it worked.
    store.keyring.insert("jwt", "old-session");

    const QList<SecureStoreChange> signIn{{"jwt", "new-session"}, {"admin_jwt", std::nullopt}};
    await(store.change(signIn));
    // One decision for the whole change: a keyring that did not take the first key is not
    // asked (nor its prompt shown) again for the second.
    QCOMPARE(store.calls, inKeyring ? 2 : 1);
    QCOMPARE(store.usingFallback(), !inKeyring);
    QCOMPARE(QFile::exists(path), !inKeyring);
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("new-session"));
    QVERIFY(!await(store.read("admin_jwt")));

    // The next start, and the next start once the keyring works again, read the same.
    ScriptedKeyringStore next(QStringLiteral("VarnelTest"), path);
    next.keyring = store.keyring;
    storeIn(next);
    QCOMPARE(*await(next.read("jwt")), QStringLiteral("new-session"));
    next.refusing = next.noCollection = false;
    next.running = true;
    QCOMPARE(*await(next.read("jwt")), QStringLiteral("new-session"));

    // A sign-out that the keyring does not take is kept as a mark: the old copy in the
    // keyring does not come back once it works again.
    storeIn(next);
    const QList<SecureStoreChange> signOut{{"jwt", std::nullopt}, {"admin_jwt", std::nullopt}};
    await(next.change(signOut));
    QVERIFY(!await(next.read("jwt")));
    next.refusing = next.noCollection = false;
    next.running = true;
    QVERIFY(!await(next.read("jwt")));
    // A sign-in the keyring takes clears the file's word on the key.
    await(next.write("jwt", "later"));
    QCOMPARE(next.keyring.value("jwt"), QStringLiteral("later"));
    QVERIFY(!await(FileSecureStore(path).read("jwt")));
    QCOMPARE(*await(next.read("jwt")), QStringLiteral("later"));
}

void TestSecureStore::nowhereToStoreIsAnError()
{
    QTemporaryDir dir;
    // The data folder cannot be made: a file stands where it would be.
    QFile blocker(dir.filePath("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("data/secure_storage.json");
    ScriptedKeyringStore store(QStringLiteral("VarnelTest"), path);
    store.running = false;
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(store.write("jwt", "t")));
    QVERIFY(!await(store.read("jwt")));
    // Where the keyring takes it, the file is not needed.
    store.running = true;
    await(store.write("jwt", "t"));
    QCOMPARE(*await(store.read("jwt")), QStringLiteral("t"));
}

// Qt's buffered write into the file fails only when it is flushed, and the file was then
// replaced by an empty one all the same: the new token was lost and the old one with it.
void TestSecureStore::aFullDiskIsAnErrorAndKeepsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/secure_storage.json");
    await(FileSecureStore(path).write("jwt", "earlier"));
    ScriptedKeyringStore store(QStringLiteral("VarnelTest"), path);
    store.running = false;
    {
        FullDisk full;
        QVERIFY(full.held());
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(store.write("jwt", "later")));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(FileSecureStore(path).write("a", "b")));
    }
    // The store, opened again on the same folder, still has what it had.
    QCOMPARE(await(FileSecureStore(path).read("jwt")), std::optional<QString>("earlier"));
    QVERIFY(!await(FileSecureStore(path).read("a")));
    QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"secure_storage.json"});
}

VARNEL_TEST_MAIN(TestSecureStore)

} // namespace tst_secure_store

#include "tst_secure_store.moc"
