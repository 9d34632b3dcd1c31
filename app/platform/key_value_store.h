#pragma once

// The local key-value preferences store: plain text values under text keys, kept on
// this device only (preferences per user, drafts, the device id). Secrets never go here.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/errors.h"

class QSettings;

// A read or write the platform store could not do.
class KeyValueStoreError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    // None when the key holds nothing.
    virtual std::optional<QString> getString(const QString &key) = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// QSettings in INI form, in the per-user config folder Varnel/Varnel.
class SettingsKeyValueStore : public KeyValueStore
{
public:
    // Without a path: preferences.ini in the default folder.
    explicit SettingsKeyValueStore(QString path = defaultPath());
    ~SettingsKeyValueStore() override;

    std::optional<QString> getString(const QString &key) override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QString path() const;
    static QString defaultPath();

private:
    void flush();
    std::unique_ptr<QSettings> _settings;
};

// In memory, for tests: can be told to fail, and logs the keys it was asked for.
class MemoryKeyValueStore : public KeyValueStore
{
public:
    std::optional<QString> getString(const QString &key) override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QHash<QString, QString> values;
    QStringList reads;
    QStringList writes;
    bool failing = false;
};
