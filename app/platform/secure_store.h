#pragma once

// The secure credential store the REST client keeps its tokens in. The desktop store is
// the Secret Service (through QtKeychain); where none runs, a file only the user can
// read. Values are never logged.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

// One key's new value in a change of several; none removes the key.
struct SecureStoreChange
{
    QString key;
    std::optional<QString> value;
};

class SecureStore
{
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Several keys as one operation, in order. Here one after the other; a store with a
    // choice of places makes it once for all of them.
    virtual QCoro::Task<void> change(QList<SecureStoreChange> changes);
};

// In memory, for tests; can be told to fail to exercise the callers' error paths.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
    bool failing = false;
    int writes = 0;
};

// One JSON object mapping each key to its text value, written atomically with mode 0600.
// A key can also be held as removed (JSON null): the keychain store's mark for a removal
// that the keyring did not take.
class FileSecureStore : public SecureStore
{
public:
    explicit FileSecureStore(QString path);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> change(QList<SecureStoreChange> changes) override;

    const QString &path() const { return _path; }
    // secure_storage.json in the per-user app data folder.
    static QString defaultPath();

    // Each key the file mentions: its value, or none for a key held as removed.
    using Entries = QHash<QString, std::optional<QString>>;
    Entries load() const;
    // Writes the entries; with none left the file is deleted.
    void save(const Entries &entries) const;

private:
    QString _path;
};

// The Secret Service under the service name "Varnel", with the private file for what the
// keyring does not take: none runs, it cannot store (no default collection), or it is
// locked and its unlock prompt cannot show or was dismissed. The file speaks for every key
// it mentions: a value written there, or a removal the keyring did not take, counts over
// the keyring's copy; a write or removal the keyring took clears the key from the file.
// So whatever the keyring does, a read gives back the last write. Each operation decides
// once whether the keyring takes it; the next one tries the keyring again (at an early
// autostart it may come up only after the first read).
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Varnel"),
                                 QString fallbackPath = FileSecureStore::defaultPath());
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // Fails only when neither the keyring nor the file took a change.
    QCoro::Task<void> change(QList<SecureStoreChange> changes) override;

    // Whether the last operation went to the file.
    bool usingFallback() const { return _usedFallback; }

    // One keyring call, as the store sees its outcome.
    struct KeyringAnswer
    {
        enum class Outcome { done, notFound, unavailable, failed };
        Outcome outcome = Outcome::done;
        QString value; // the entry read
        QString error; // the keyring's message when failed
    };

protected:
    virtual QCoro::Task<KeyringAnswer> keyringRead(QString key);
    virtual QCoro::Task<KeyringAnswer> keyringWrite(QString key, QString value);
    virtual QCoro::Task<KeyringAnswer> keyringRemove(QString key);

private:
    QString _service;
    FileSecureStore _fallback;
    bool _usedFallback = false;
};

std::unique_ptr<SecureStore> makeDesktopSecureStore();
