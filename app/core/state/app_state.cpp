/*
 * Holds the ground the store's operations stand on: construction with its platform fallbacks, the
 * coalesced change signal, the session epoch, the helpers that gather task failures, and the
 * device id. A change travels from the fields through notify() to one queued changed().
 * _startEpoch() moves the counter that waiting coroutines compare with their own copy, which makes
 * their late results stale.
 */
#include "core/state/app_state.h"

#include "base/clock.h"
#include "platform/desktop_integration_service.h"
#include "platform/key_value_store.h"
#include "platform/notification_sound_service.h"
#include "platform/passkey_client.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStore, "varnel.store")

namespace {

constexpr auto kDeviceIdKey = "varnel_device_id";
constexpr int kDeviceIdBytes = 18;

} // namespace

void PreferenceSaveLink::end()
{
    _ended = true;
    // The waiters move to a local list first, since a resumed coroutine may release the last
    // reference to this link; the loop then touches no member.
    const std::vector<std::coroutine_handle<>> waiters = std::move(_waiters);
    _waiters.clear();
    for (std::coroutine_handle<> waiter : waiters) {
        waiter.resume();
    }
}

AppState::AppState(ApiClient *api, NotificationService *pushService, RealtimeService *realtime,
                   AppStatePlatform platform, QObject *parent)
    : QObject(parent), _api(api), _realtime(realtime), _pushService(pushService),
      _preferencesSaveChain(std::make_shared<PreferenceSaveLink>()), _timings(platform.timings),
      _localStore(platform.localStore), _desktop(platform.desktop), _passkeys(platform.passkeys),
      _clock(platform.clock ? platform.clock : Clock::system()), _sounds(platform.sounds)
{
    _api->setTransferTimeout(_timings.requestTimeout);
    connect(_api, &ApiClient::sessionRefused, this,
            [this](const QString &token) { _onSessionRefused(token); });
    // The chain starts with a link that has already ended, so the first save has nothing to wait
    // for.
    _preferencesSaveChain->end();
    if (!_localStore) {
        _ownedLocalStore = std::make_unique<SettingsKeyValueStore>();
        _localStore = _ownedLocalStore.get();
    }
    if (!_desktop) {
        _ownedDesktop = std::make_unique<InertDesktopIntegrationService>();
        _desktop = _ownedDesktop.get();
    }
    if (!_passkeys) {
        _ownedPasskeys = std::make_unique<DesktopPasskeyClient>();
        _passkeys = _ownedPasskeys.get();
    }
    if (!_sounds) {
        _ownedSounds = std::make_unique<DesktopNotificationSoundService>();
        _sounds = _ownedSounds.get();
    }
}

AppState::~AppState() = default;

void AppState::notify()
{
    // Many changes in one turn make one notification, the way a frame-based toolkit
    // rebuilds once per frame.
    if (_notifyPending) {
        return;
    }
    // The store is the context of the queued call, so Qt drops the call if the store is destroyed
    // first.
    _notifyPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made by a slot queues another
            // notification instead of being lost.
            _notifyPending = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void AppState::_startEpoch()
{
    // Work of the previous session drops its results when it completes, and a refresh it
    // left running must not hold back the new session's.
    ++_epoch;
    _refreshing = false;
    _refreshQueued = false;
}

std::optional<qint64> AppState::_currentUserId() const
{
    if (!_user) {
        return std::nullopt;
    }
    return _user->id;
}

QCoro::Task<void> AppState::_refreshAfterAction(QCoro::Task<void> refresh)
{
    std::exception_ptr failure;
    try {
        co_await std::move(refresh);
    } catch (const RefreshAfterActionError &) {
        // Already wrapped by an inner refresh: passed on as it is, not wrapped twice.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        throw RefreshAfterActionError(failure);
    }
}

QCoro::Task<void> AppState::_awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    std::exception_ptr failure;
    // QCoro tasks start when they are created, so this loop only collects them. The error kept is
    // the first in list order, not in time: if the third task fails before the first does, the
    // first one's error is rethrown.
    for (QCoro::Task<void> &task : tasks) {
        try {
            co_await std::move(task);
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

// The result refers into reply, so the caller must keep reply alive while using it.
const Json::Object &AppState::dataOrBody(const Json::Object &reply)
{
    const Json::Value *data = Json::find(reply, "data");
    if (!data) {
        return reply;
    }
    if (!data->is_object()) {
        Json::failKind("data", "an object");
    }
    return data->get_object();
}

QString AppState::deviceLabel()
{
    return QStringLiteral("Varnel Qt");
}

QLocale AppState::locale() const
{
    return QLocale(_preferences.language);
}

QString AppState::_ensureDeviceId()
{
    if (_deviceId) {
        return *_deviceId;
    }
    const QString key = QString::fromLatin1(kDeviceIdKey);
    // An empty stored text counts as no id and is replaced.
    if (const std::optional<QString> stored = _localStore->getString(key);
        stored && !stored->isEmpty()) {
        _deviceId = *stored;
        return *_deviceId;
    }
    QByteArray bytes(kDeviceIdBytes, Qt::Uninitialized);
    for (char &byte : bytes) {
        byte = char(QRandomGenerator::system()->bounded(256));
    }
    // 18 bytes make 24 Base64 characters without padding, so the id has 28 with its prefix.
    const QString id = QStringLiteral("dvk_") +
                       QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                          QByteArray::OmitTrailingEquals));
    _writeLocal(key, id);
    // Kept even when the write failed, so the id stays the same for as long as this store lives.
    _deviceId = id;
    return id;
}

void AppState::_writeLocal(const QString &key, const QString &value)
{
    try {
        _localStore->setString(key, value);
    } catch (const KeyValueStoreError &error) {
        // Only the first failure is a warning; later ones go to the debug log, so a folder that
        // stays read-only does not flood it.
        if (_localWriteFailureLogged) {
            qCDebug(lcStore).noquote() << error.description();
            return;
        }
        _localWriteFailureLogged = true;
        qCWarning(lcStore).noquote()
            << error.description() + QStringLiteral(" The app goes on with what it holds in "
                                                    "memory.");
    }
}

void AppState::_cancelTimers()
{
    // Pointers to the fields, so that each is reset to null and no deleted timer stays reachable.
    // The start-up retry timer is not among them.
    for (QTimer **timer : {&_fullRefreshTimer, &_diruzadaRefreshTimer, &_chatRefreshTimer}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    for (QTimer *timer : std::as_const(_typingTimers)) {
        // Stopped at once because deleteLater() waits for the event loop, and the timer could
        // still fire until then.
        timer->stop();
        timer->deleteLater();
    }
    _typingTimers.clear();
}

#include "moc_app_state.cpp"
