/*
 * Stores secrets under text keys in the system keyring, with a private JSON file for what the
 * keyring does not take. KeychainSecureStore sends each write and removal through its change(),
 * which tries the keyring first and updates the file to match. Its read() goes the other way: an
 * entry in the file wins, and the keyring is asked only when the file has none. FileSecureStore
 * works on the whole file, loading it, altering the entries and saving them; an entry without a
 * value is a removal mark. The in-memory store can be made to fail.
 */
#include "platform/secure_store.h"

#include "platform/user_only_files.h"

#include "base/errors.h"
#include "base/json.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecureStore, "varnel.securestore")

QCoro::Task<void> SecureStore::change(QList<SecureStoreChange> changes)
{
    // Every key is tried, even after one failed: no token may outlive a sign-out.
    std::exception_ptr failure;
    // The changes run one at a time in list order. The first error is rethrown at the end; later
    // ones are dropped.
    for (const SecureStoreChange &change : std::as_const(changes)) {
        try {
            QCoro::Task<void> changing =
                change.value ? write(change.key, *change.value) : remove(change.key);
            co_await std::move(changing);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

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

// Reads the file afresh on each call, so nothing is cached between operations. A missing or blank
// file gives no entries, as does one that does not parse; a file that exists but cannot be opened
// throws, so that it is not mistaken for an empty store.
FileSecureStore::Entries FileSecureStore::load() const
{
    Entries entries;
    QFile file(_path);
    if (!file.exists()) {
        return entries;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw SecureStoreError(QStringLiteral("Unable to read the secure store file."));
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        return entries;
    }
    try {
        const Json::Value root = Json::parse(std::string_view(bytes.constData(), bytes.size()));
        if (root.is_object()) {
            for (const auto &entry : root.get_object()) {
                // Strings become values and null becomes a removal mark; other types are skipped.
                // {"a":"x","b":null,"c":3} gives a with "x", b without a value, and no c.
                if (entry.value().is_string()) {
                    entries.insert(Json::toQString(entry.key()),
                                   Json::toQString(entry.value().get_string()));
                } else if (entry.value().is_null()) {
                    entries.insert(Json::toQString(entry.key()), std::nullopt);
                }
            }
        }
    } catch (const FormatError &) {
        qCWarning(lcSecureStore) << "The secure store file is damaged; starting empty.";
    }
    return entries;
}

// Replaces the whole file with the given entries, so callers must pass everything that is to stay.
// With no entries the file is deleted, which load() reads as an empty store.
void FileSecureStore::save(const Entries &entries) const
{
    if (entries.isEmpty()) {
        if (QFile::exists(_path) && !QFile::remove(_path)) {
            throw SecureStoreError(QStringLiteral("Unable to write the secure store file."));
        }
        return;
    }
    UserOnlyFiles::makeFolder(QFileInfo(_path).absolutePath(), _path == defaultPath() ? 2 : 1);
    Json::Object root;
    QStringList keys = entries.keys();
    // Sorted, so that the same entries are added to the JSON object in the same order.
    keys.sort();
    for (const QString &key : keys) {
        const std::optional<QString> &value = entries.value(key);
        root[Json::fromQString(key)] = value ? Json::toValue(*value) : Json::Value(nullptr);
    }
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw SecureStoreError(QStringLiteral("Unable to write the secure store file."));
    }
    // Restrict the temporary file before the secret goes into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = Json::serializeBytes(root);
    // On a full disk the buffered bytes fail only when flushed, and QSaveFile then still
    // commits: the store would be replaced by an empty file, and the token read back as none.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SecureStoreError(
            QStringLiteral("Unable to write the secure store file: %1").arg(reason));
    }
    if (!file.commit()) {
        throw SecureStoreError(QStringLiteral("Unable to write the secure store file."));
    }
    QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    // A key that is absent and a key with a removal mark both read as none.
    co_return load().value(key);
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value)
{
    auto entries = load();
    entries.insert(key, value);
    save(entries);
    co_return;
}

QCoro::Task<void> FileSecureStore::remove(QString key)
{
    auto entries = load();
    if (entries.remove(key) > 0) {
        save(entries);
    }
    co_return;
}

// Applies the list in memory and saves once, so the file gets all of the changes or, if the save
// throws, none; a later change to a key wins over an earlier one. Removals here drop the entry and
// leave no mark, as this store has no second copy to hide.
QCoro::Task<void> FileSecureStore::change(QList<SecureStoreChange> changes)
{
    auto entries = load();
    for (const SecureStoreChange &change : std::as_const(changes)) {
        if (change.value) {
            entries.insert(change.key, change.value);
        } else {
            entries.remove(change.key);
        }
    }
    save(entries);
    co_return;
}

KeychainSecureStore::KeychainSecureStore(QString service, QString fallbackPath)
    : _service(std::move(service)), _fallback(std::move(fallbackPath))
{
}

namespace {

// OtherError counts as a missing backend too. read() and change() treat unavailable and failed
// alike, so the difference shows only in the answer's outcome.
bool backendMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

using KeyringAnswer = KeychainSecureStore::KeyringAnswer;

// Runs the job and tells what its outcome means for the store.
template <class JobT> QCoro::Task<KeyringAnswer> runJob(JobT *job)
{
    // By default a job deletes itself after finishing; here the caller owns it and still reads its
    // error and text.
    job->setAutoDelete(false);
    // The wait is set up before start(), so the finished signal cannot slip by.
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
    FileSecureStore::Entries entries;
    try {
        entries = _fallback.load();
    } catch (const SecureStoreError &error) {
        // An unreadable file is only logged; the keyring is still asked.
        qCWarning(lcSecureStore).noquote() << error.description();
    }
    // change() leaves an entry here when the keyring did not take the latest change, so the
    // keyring's copy may be old. After a refused removal the file holds the key without a value,
    // and the answer is none even if the keyring still has the former token.
    if (const auto it = entries.constFind(key); it != entries.constEnd()) {
        _usedFallback = true;
        co_return *it;
    }
    const KeyringAnswer answer = co_await keyringRead(key);
    _usedFallback = false;
    switch (answer.outcome) {
    case KeyringAnswer::Outcome::done:
        co_return answer.value;
    case KeyringAnswer::Outcome::notFound:
        co_return std::nullopt;
    case KeyringAnswer::Outcome::unavailable:
    case KeyringAnswer::Outcome::failed:
        break;
    }
    // Nothing written through this store can be in the keyring alone then: every write
    // the keyring did not take went to the file.
    qCInfo(lcSecureStore).noquote()
        << QStringLiteral("The keyring could not be read (%1).").arg(answer.error);
    co_return std::nullopt;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    // A single change takes the same path as many, so the rules for keyring and file live in
    // change() alone.
    QList<SecureStoreChange> changes{SecureStoreChange{std::move(key), std::move(value)}};
    co_await change(std::move(changes));
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    QList<SecureStoreChange> changes{SecureStoreChange{std::move(key), std::nullopt}};
    co_await change(std::move(changes));
}

// Offers the changes to the keyring in order and turns to the file at the first refusal, for the
// rest of the list. With changes a, b and c and a keyring that refuses b, a is stored in the
// keyring and dropped from the file, while b and c go into the file, c without asking.
QCoro::Task<void> KeychainSecureStore::change(QList<SecureStoreChange> changes)
{
    FileSecureStore::Entries entries;
    try {
        entries = _fallback.load();
    } catch (const SecureStoreError &error) {
        qCWarning(lcSecureStore).noquote() << error.description();
    }
    bool keyringTakes = true;
    bool fileChanged = false;
    for (const SecureStoreChange &change : std::as_const(changes)) {
        if (keyringTakes) {
            QCoro::Task<KeyringAnswer> asking =
                change.value ? keyringWrite(change.key, *change.value) : keyringRemove(change.key);
            // For a removal, "not found" is as good as done, since the key is already absent.
            const KeyringAnswer answer = co_await std::move(asking);
            // A keyring without a default collection answers a write with "not found".
            const bool taken =
                answer.outcome == KeyringAnswer::Outcome::done ||
                (!change.value && answer.outcome == KeyringAnswer::Outcome::notFound);
            if (!taken) {
                // The rest of this operation goes to the file without asking again: a
                // locked keyring would show its prompt once per key.
                keyringTakes = false;
                qCInfo(lcSecureStore).noquote()
                    << QStringLiteral("The keyring did not take the change (%1); using the "
                                      "private file store.")
                           .arg(answer.outcome == KeyringAnswer::Outcome::notFound
                                    ? QStringLiteral("no collection to store in")
                                    : answer.error);
            }
        }
        // In the first branch remove() stands before the || because it must run for each key;
        // placed after fileChanged, the short circuit would skip it.
        if (keyringTakes) {
            // The keyring holds the latest now; the file must not speak for the key.
            fileChanged = entries.remove(change.key) > 0 || fileChanged;
        } else {
            // A removal is kept as a mark, so that an older copy in the keyring stays dead.
            entries.insert(change.key, change.value);
            fileChanged = true;
        }
    }
    _usedFallback = !keyringTakes;
    // The file is written once, after the loop, and only if its entries changed. Taking out the
    // last entry makes save() delete the file. If save() throws, what the keyring took stays
    // there.
    if (fileChanged) {
        _fallback.save(entries);
    }
}

std::unique_ptr<SecureStore> makeDesktopSecureStore()
{
    return std::make_unique<KeychainSecureStore>();
}
