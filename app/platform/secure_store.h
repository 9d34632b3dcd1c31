#pragma once

// The secure credential store the REST client keeps its tokens in. The desktop store is
// the Secret Service (through QtKeychain); where none runs, a file only the user can
// read. Values are never logged.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class SecureStore
{
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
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
class FileSecureStore : public SecureStore
{
public:
    explicit FileSecureStore(QString path);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString &path() const { return _path; }
    // secure_storage.json in the per-user app data folder.
    static QString defaultPath();

private:
    QHash<QString, QString> load() const;
    void save(const QHash<QString, QString> &values) const;
    QString _path;
};

// The Secret Service under the service name "Varnel". Each call that finds no Secret
// Service running goes to the file store instead; the next call tries the keyring again
// (at an early autostart the keyring may come up only after the first read). A removal
// clears the key from both, so no stale copy in the file can bring an old session back.
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Varnel"),
                                 QString fallbackPath = FileSecureStore::defaultPath());
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Whether the last call found no Secret Service and used the file.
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
