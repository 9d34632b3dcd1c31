#include "platform/secure_store.h"

#include "core/errors.h"
#include "core/json.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecureStore, "varnel.securestore")

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (failing) {
        throw SecureStoreError(QStringLiteral("The secure store is not available."));
    }
    auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    if (failing) {
        throw SecureStoreError(QStringLiteral("The secure store is not available."));
    }
    ++writes;
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    if (failing) {
        throw SecureStoreError(QStringLiteral("The secure store is not available."));
    }
    values.remove(key);
    co_return;
}

FileSecureStore::FileSecureStore(QString path) : _path(std::move(path)) {}

QString FileSecureStore::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("secure_storage.json"));
}

QHash<QString, QString> FileSecureStore::load() const
{
    QHash<QString, QString> values;
    QFile file(_path);
    if (!file.exists()) {
        return values;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw SecureStoreError(QStringLiteral("Unable to read the secure store file."));
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        return values;
    }
    try {
        const Json::Value root = Json::parse(std::string_view(bytes.constData(), bytes.size()));
        if (root.is_object()) {
            for (const auto &entry : root.get_object()) {
                if (entry.value().is_string()) {
                    values.insert(Json::toQString(entry.key()),
                                  Json::toQString(entry.value().get_string()));
                }
            }
        }
    } catch (const FormatError &) {
        qCWarning(lcSecureStore) << "The secure store file is damaged; starting empty.";
    }
    return values;
}

void FileSecureStore::save(const QHash<QString, QString> &values) const
{
    QDir().mkpath(QFileInfo(_path).absolutePath());
    Json::Object root;
    QStringList keys = values.keys();
    keys.sort();
    for (const QString &key : keys) {
        root[Json::fromQString(key)] = Json::toValue(values.value(key));
    }
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw SecureStoreError(QStringLiteral("Unable to write the secure store file."));
    }
    // Restrict the temporary file before the secret goes into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(Json::serializeBytes(root));
    if (!file.commit()) {
        throw SecureStoreError(QStringLiteral("Unable to write the secure store file."));
    }
    QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    const auto values = load();
    auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value)
{
    auto values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<void> FileSecureStore::remove(QString key)
{
    auto values = load();
    if (values.remove(key) > 0) {
        save(values);
    }
    co_return;
}

KeychainSecureStore::KeychainSecureStore(QString service, QString fallbackPath)
    : _service(std::move(service)), _fallback(std::move(fallbackPath))
{
}

namespace {

bool backendMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

using KeyringAnswer = KeychainSecureStore::KeyringAnswer;

// Runs the job and tells what its outcome means for the store.
template <class JobT> QCoro::Task<KeyringAnswer> runJob(JobT *job)
{
    job->setAutoDelete(false);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    switch (job->error()) {
    case QKeychain::NoError:
        co_return KeyringAnswer{};
    case QKeychain::EntryNotFound:
        co_return KeyringAnswer{KeyringAnswer::Outcome::notFound, {}, {}};
    default:
        co_return KeyringAnswer{backendMissing(job->error()) ? KeyringAnswer::Outcome::unavailable
                                                             : KeyringAnswer::Outcome::failed,
                                {},
                                job->errorString()};
    }
}

} // namespace

QCoro::Task<KeyringAnswer> KeychainSecureStore::keyringRead(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_service));
    job->setKey(key);
    KeyringAnswer answer = co_await runJob(job.get());
    if (answer.outcome == KeyringAnswer::Outcome::done) {
        answer.value = job->textData();
    }
    co_return answer;
}

QCoro::Task<KeyringAnswer> KeychainSecureStore::keyringWrite(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
    job->setKey(key);
    job->setTextData(value);
    co_return co_await runJob(job.get());
}

QCoro::Task<KeyringAnswer> KeychainSecureStore::keyringRemove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
    job->setKey(key);
    co_return co_await runJob(job.get());
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    const KeyringAnswer answer = co_await keyringRead(key);
    _usedFallback = answer.outcome == KeyringAnswer::Outcome::unavailable;
    switch (answer.outcome) {
    case KeyringAnswer::Outcome::done:
        co_return answer.value;
    case KeyringAnswer::Outcome::notFound:
        // A running keyring is the one source: an old copy in the file does not count.
        co_return std::nullopt;
    case KeyringAnswer::Outcome::failed:
        throw SecureStoreError(answer.error);
    case KeyringAnswer::Outcome::unavailable:
        break;
    }
    qCInfo(lcSecureStore) << "No Secret Service available; using the private file store.";
    co_return co_await _fallback.read(key);
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    const KeyringAnswer answer = co_await keyringWrite(key, value);
    _usedFallback = answer.outcome == KeyringAnswer::Outcome::unavailable;
    if (answer.outcome == KeyringAnswer::Outcome::failed) {
        throw SecureStoreError(answer.error);
    }
    if (answer.outcome == KeyringAnswer::Outcome::unavailable) {
        qCInfo(lcSecureStore) << "No Secret Service available; using the private file store.";
        co_await _fallback.write(key, value);
        co_return;
    }
    // The keyring holds the value now; a copy left in the file from a run without it
    // would be read back whenever the keyring is not up yet.
    try {
        co_await _fallback.remove(key);
    } catch (const SecureStoreError &) {
        qCWarning(lcSecureStore) << "Unable to clear the private file store.";
    }
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    const KeyringAnswer answer = co_await keyringRemove(key);
    _usedFallback = answer.outcome == KeyringAnswer::Outcome::unavailable;
    // The file is cleared whatever the keyring said: it may hold a copy from a run
    // without the keyring.
    co_await _fallback.remove(key);
    if (answer.outcome == KeyringAnswer::Outcome::failed) {
        throw SecureStoreError(answer.error);
    }
}

std::unique_ptr<SecureStore> makeDesktopSecureStore()
{
    return std::make_unique<KeychainSecureStore>();
}
