#pragma once

// The four sections that edit the user's own preferences: general, privacy, chats and
// notifications. Each reads the store on every change and calls its setters without
// waiting; the store applies a change at once and puts it back when the server refuses
// it, so a control simply follows the store.

#include "base/tasks.h"
#include "features/settings/settings_views.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

class AppState;
class ChatWallpaperSettings;
class DropdownField;
class SegmentedButton;

// A section page that builds its rows from the store and the current language.
class StoreSectionPage : public SettingsDetail
{
    Q_OBJECT
public:
    StoreSectionPage(AppState &state, Settings::Section section, bool compact,
                     QWidget *parent = nullptr);

protected:
    // Builds every row again (at start and when the language changes).
    virtual void build() = 0;
    // Shows the store's current values in the rows.
    virtual void sync() {}
    void rebuild();

    AppState &_state;
    Settings::Section _section;
};

class GeneralSettings : public StoreSectionPage
{
    Q_OBJECT
public:
    explicit GeneralSettings(AppState &state, bool compact, QWidget *parent = nullptr);

protected:
    void build() override;
    void sync() override;

private:
    SegmentedButton *_theme = nullptr;
    DropdownField *_language = nullptr;
    DropdownField *_fontSize = nullptr;
    Switch *_startAtLogin = nullptr;
    Switch *_tray = nullptr;
};

class PrivacySettings : public StoreSectionPage
{
    Q_OBJECT
public:
    explicit PrivacySettings(AppState &state, bool compact, QWidget *parent = nullptr);

protected:
    void build() override;
    void sync() override;

private:
    void _buildBlocked();

    DropdownField *_lastSeen = nullptr;
    DropdownField *_profilePicture = nullptr;
    DropdownField *_about = nullptr;
    QVBoxLayout *_blocked = nullptr;
    quint64 _blockedRevision = 0;
};

class ChatSettings : public StoreSectionPage
{
    Q_OBJECT
public:
    explicit ChatSettings(AppState &state, bool compact, QWidget *parent = nullptr);
    ChatWallpaperSettings *wallpaper() const { return _wallpaper; }

protected:
    void build() override;
    void sync() override;

private:
    Switch *_enterIsSend = nullptr;
    Switch *_readReceipts = nullptr;
    ChatWallpaperSettings *_wallpaper = nullptr;
};

class NotificationSettings : public StoreSectionPage
{
    Q_OBJECT
public:
    explicit NotificationSettings(AppState &state, bool compact, QWidget *parent = nullptr);

    // The fourteen switches' keys, in page order ("newMessages", ...).
    static QStringList flagKeys();

protected:
    void build() override;
    void sync() override;

private:
    QList<std::pair<bool NotificationPreferences::*, Switch *>> _switches;
};
