#include "platform/key_value_store.h"

#include "platform/user_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings reads "/" and "\" as group separators; our keys ("preferences:user:7",
// "draft:chat:3") never contain them, but a key from elsewhere must not reach another
// group, so both are escaped.
QString settingsKey(const QString &key)
{
    QString out = key;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return out;
}

} // namespace

SettingsKeyValueStore::SettingsKeyValueStore(QString path)
{
    // Drafts and unsent texts are kept here: the file and the app's folders are the user's
    // alone. The file is made before QSettings writes it, which keeps the mode of a file that
    // exists and would otherwise give a new one the default mode.
    const int ownLevels = path == defaultPath() ? 2 : 1;
    if (UserOnlyFiles::makeFolder(QFileInfo(path).absolutePath(), ownLevels) &&
        !QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    UserOnlyFiles::restrictFile(path);
    _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

SettingsKeyValueStore::~SettingsKeyValueStore() = default;

QString SettingsKeyValueStore::defaultPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("Varnel/Varnel/preferences.ini"));
}

QString SettingsKeyValueStore::path() const
{
    return _settings->fileName();
}

std::optional<QString> SettingsKeyValueStore::getString(const QString &key)
{
    const QVariant value = _settings->value(settingsKey(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

void SettingsKeyValueStore::setString(const QString &key, const QString &value)
{
    _settings->setValue(settingsKey(key), value);
    flush();
}

void SettingsKeyValueStore::remove(const QString &key)
{
    _settings->remove(settingsKey(key));
    flush();
}

void SettingsKeyValueStore::flush()
{
    _settings->sync();
    UserOnlyFiles::restrictFile(path());
    if (_settings->status() != QSettings::NoError) {
        throw KeyValueStoreError(
            QStringLiteral("Unable to write the preferences file %1.").arg(path()));
    }
}

std::optional<QString> MemoryKeyValueStore::getString(const QString &key)
{
    reads.append(key);
    if (failing) {
        throw KeyValueStoreError(QStringLiteral("The preferences store is not available."));
    }
    auto it = values.constFind(key);
    if (it == values.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void MemoryKeyValueStore::setString(const QString &key, const QString &value)
{
    if (failing) {
        throw KeyValueStoreError(QStringLiteral("The preferences store is not available."));
    }
    writes.append(key);
    values.insert(key, value);
}

void MemoryKeyValueStore::remove(const QString &key)
{
    if (failing) {
        throw KeyValueStoreError(QStringLiteral("The preferences store is not available."));
    }
    values.remove(key);
}
