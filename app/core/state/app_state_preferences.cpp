// The user's preferences: the local cache per user, the ordered optimistic saves with a
// revision counter and rollback, and the notification switches.

#include "core/state/app_state.h"

#include "platform/desktop_integration_service.h"
#include "platform/key_value_store.h"

// Gives each account its own cache entry: user 7 reads and writes "preferences:user:7", and
// everyone signed out shares "preferences:guest".
QString AppState::_preferenceStorageKey(std::optional<qint64> userId)
{
    if (!userId) {
        return QStringLiteral("preferences:guest");
    }
    return QStringLiteral("preferences:user:%1").arg(*userId);
}

// Any text but the two known modes, an empty one included, ends as the system theme, so an odd
// cached or server value cannot fail here.
void AppState::_applyThemeMode(const QString &mode)
{
    if (mode == QLatin1String("light")) {
        _themeMode = ThemeMode::light;
    } else if (mode == QLatin1String("dark")) {
        _themeMode = ThemeMode::dark;
    } else {
        _themeMode = ThemeMode::system;
    }
}

// Neither raises the revision nor notifies: callers do both where needed. The desktop part runs
// detached, so its failure is only logged and never rolls a preference back.
void AppState::_applyPreferences(const AppPreferences &preferences)
{
    _preferences = preferences;
    _applyThemeMode(preferences.themeMode);
    runDetached(_desktop->applyPreferences(preferences),
                QStringLiteral("Unable to apply desktop settings"), lcStore(), QtWarningMsg);
}

void AppState::_loadLocalPreferences(std::optional<qint64> userId)
{
    // A failing store fails the caller (start-up then signs out); an unreadable entry
    // only falls back to the defaults.
    const std::optional<QString> text = _localStore->getString(_preferenceStorageKey(userId));
    AppPreferences preferences;
    if (text && !text->isEmpty()) {
        try {
            const QByteArray utf8 = text->toUtf8();
            // The view points into utf8, which therefore has to stay a named local until parsing
            // is done.
            const Json::Value value =
                Json::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
            if (!value.is_object()) {
                // Thrown for the handler just below, so that valid JSON of the wrong shape ends
                // like unreadable text.
                throw TypeError(QStringLiteral("The cached preferences are not a JSON object."));
            }
            preferences = AppPreferences::fromJson(value.get_object());
        } catch (const std::exception &error) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("Unable to restore cached preferences: ") + errorText(error);
            preferences = AppPreferences();
        }
    }
    // Disowns every save and refresh begun earlier: a late answer or rollback finds another
    // revision and leaves the loaded preferences alone.
    ++_preferencesRevision;
    _applyPreferences(preferences);
    notify();
}

void AppState::_saveLocalPreferences(const QString &key, const AppPreferences &preferences)
{
    _writeLocal(key, QString::fromUtf8(Json::serializeBytes(preferences.toJson())));
}

// Shows the change before its first suspension, then queues the save behind the earlier ones. With
// two quick changes at revisions 5 and 6, both show at once and the second save waits for the
// first to end; the first answer then finds revision 6 and is not applied, and the second one is.
QCoro::Task<void> AppState::updatePreferences(AppPreferences next)
{
    const AppPreferences previous = _preferences;
    const qint64 revision = ++_preferencesRevision;
    const std::optional<qint64> userId = _currentUserId();
    // The entry is the one current when the change was made, even if a user signs in or
    // out before the save step starts.
    const QString key = _preferenceStorageKey(userId);
    // Counted before the wait, so that refreshAll also sees saves still queued and does not lay
    // the server's older copy over them. _savePreferences lowers the count.
    ++_pendingPreferenceSaves;
    _applyPreferences(next);
    notify();

    const Epoch alive = _epochNow();
    // Reading the tail and replacing it happen with no suspension between them, which makes the
    // order of calls the order of saves. The tail must never be null, as it is awaited unchecked.
    const std::shared_ptr<PreferenceSaveLink> before = _preferencesSaveChain;
    const auto link = std::make_shared<PreferenceSaveLink>();
    _preferencesSaveChain = link;
    co_await before->wait();

    // The failure is held as a value, so the link is ended before it is thrown to the caller.
    Outcome<void> saved;
    if (!_gone(alive)) {
        QCoro::Task<void> saving = _savePreferences(next, previous, revision, userId, key);
        saved = co_await attempt(this, std::move(saving));
    }
    // The chain goes on after a failed step, and after the store has gone, so that no
    // later step waits for ever; only this caller sees the failure.
    link->end();
    saved.rethrow();
}

QCoro::Task<void> AppState::_savePreferences(AppPreferences next, AppPreferences previous,
                                             qint64 revision, std::optional<qint64> userId,
                                             QString key)
{
    const Epoch alive = _epochNow();
    // Asked again after the await: true only while no later change was made and the same user is
    // signed in.
    const auto stillOwned = [this, revision, userId] {
        return _preferencesRevision == revision && _currentUserId() == userId;
    };
    try {
        // Cached before the request, so a change made signed out is kept too. A failure here takes
        // the same rollback as a failed request.
        _saveLocalPreferences(key, next);
        // Without a token or a user the local copy is the whole save. The last test covers a
        // change of user while the step was queued: one user's preferences must not be sent for
        // another.
        if (!_api->tokens().token() || !userId || _currentUserId() != userId) {
            --_pendingPreferenceSaves;
            co_return;
        }
        const Json::Object answer =
            co_await _api->put(QStringLiteral("/preferences"), next.toJson());
        // Checked before any member is touched, the counter included.
        if (_gone(alive)) {
            co_return;
        }
        if (stillOwned()) {
            // The server's version replaces the one sent, both on screen and in the cache.
            const AppPreferences saved = AppPreferences::fromJson(dataOrBody(answer));
            _applyPreferences(saved);
            _saveLocalPreferences(key, saved);
            notify();
        }
    } catch (...) {
        if (_gone(alive)) {
            co_return;
        }
        if (stillOwned()) {
            _applyPreferences(previous);
            // A second failure is only logged, so the rethrow below still carries the first one.
            try {
                _saveLocalPreferences(key, previous);
            } catch (const std::exception &error) {
                qCWarning(lcStore).noquote()
                    << QStringLiteral("Unable to restore cached preferences: ") + errorText(error);
            }
            notify();
        }
        --_pendingPreferenceSaves;
        throw;
    }
    --_pendingPreferenceSaves;
}

// The setters are no coroutines: each hands on the save's task, so no temporary lives across
// an await (the GCC 12 rule in app_state.h).
QCoro::Task<void> AppState::setThemeMode(QString mode)
{
    // Starts from the current preferences, unsaved changes included: setting the theme and then at
    // once the language sends both in the second save.
    return updatePreferences(_preferences.copyWith({.themeMode = mode}));
}

QCoro::Task<void> AppState::setLanguage(QString language)
{
    return updatePreferences(_preferences.copyWith({.language = language}));
}

QCoro::Task<void> AppState::setFontScale(qint64 percent)
{
    return updatePreferences(_preferences.copyWith({.fontScale = percent}));
}

QCoro::Task<void> AppState::setPrivacy(std::optional<QString> about,
                                       std::optional<QString> lastSeen,
                                       std::optional<QString> profilePicture)
{
    // One save for all three fields, so they are accepted or rolled back together.
    AppPreferences::Changes changes;
    changes.aboutVisibility = about;
    changes.lastSeenVisibility = lastSeen;
    changes.profilePictureVisibility = profilePicture;
    return updatePreferences(_preferences.copyWith(changes));
}

QCoro::Task<void> AppState::setReadReceiptsEnabled(bool enabled)
{
    return updatePreferences(_preferences.copyWith({.readReceiptsEnabled = enabled}));
}

QCoro::Task<void> AppState::setEnterIsSend(bool enabled)
{
    return updatePreferences(_preferences.copyWith({.enterIsSend = enabled}));
}

QCoro::Task<void> AppState::setChatWallpaperKey(QString key)
{
    return updatePreferences(_preferences.copyWith({.chatWallpaperKey = key}));
}

QCoro::Task<void> AppState::setChatWallpaperDoodles(bool enabled)
{
    // One switch drives both fields in a single save.
    AppPreferences::Changes changes;
    changes.chatWallpaperEnabled = enabled;
    changes.chatWallpaperDoodles = enabled;
    return updatePreferences(_preferences.copyWith(changes));
}

QCoro::Task<void> AppState::setStartAtLogin(bool enabled)
{
    return updatePreferences(_preferences.copyWith({.startAtLogin = enabled}));
}

QCoro::Task<void> AppState::setMinimizeToSystemTray(bool enabled)
{
    return updatePreferences(_preferences.copyWith({.minimizeToSystemTray = enabled}));
}

// Unlike updatePreferences, this neither queues nor caches, so requests can overlap and answers
// can come in any order. If changes 3 and 4 are both under way, the answer to 3 is ignored
// whenever it arrives.
QCoro::Task<void> AppState::updateNotificationPreferences(NotificationPreferences next)
{
    const NotificationPreferences previous = _notificationPreferences;
    // Like the preference saves: only the latest change of the same user may take the
    // server's answer or roll back, so an older reply never overwrites a newer change.
    const qint64 revision = ++_notificationPreferencesRevision;
    const std::optional<qint64> userId = _currentUserId();
    const auto stillOwned = [this, revision, userId] {
        return _notificationPreferencesRevision == revision && _currentUserId() == userId;
    };
    const Epoch alive = _epochNow();
    _notificationPreferences = next;
    notify();
    try {
        const Json::Object answer =
            co_await _api->put(QStringLiteral("/notification-preferences"), next.toJson());
        if (_gone(alive)) {
            co_return;
        }
        if (stillOwned()) {
            _notificationPreferences = NotificationPreferences::fromJson(dataOrBody(answer));
            notify();
        }
    } catch (...) {
        if (_gone(alive)) {
            co_return;
        }
        if (stillOwned()) {
            _notificationPreferences = previous;
            notify();
        }
        // Thrown even when a newer change kept the rollback from happening, so the caller learns
        // that its own change failed.
        throw;
    }
}
