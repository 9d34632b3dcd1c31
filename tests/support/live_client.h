#pragma once

// One signed-in app's store on the real WebSocket client against an in-process stand-in
// server: its REST client, realtime connection and store over in-memory platform stores,
// for tests in which what one user does reaches another live.

#include "base/timings.h"
#include "core/realtime/websocket_realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "platform/key_value_store.h"
#include "platform/notification_sound_service.h"
#include "platform/passkey_client.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <chrono>
#include <memory>
#include <optional>

namespace TestSupport {

// The real WebSocket client's settings for the stand-in's realtime endpoint (its own
// timeouts).
inline RealtimeSettings liveRealtimeSettings(const DevServer &server)
{
    RealtimeSettings settings;
    settings.apiBaseUrl = server.baseUrl();
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.scheme = QStringLiteral("ws");
    return settings;
}

// Registers no push token.
class SilentPush : public NotificationService
{
public:
    QCoro::Task<void> registerToken(ApiClient &) override { co_return; }
};

class LiveClient
{
public:
    struct Options
    {
        // Signed in by the constructor; otherwise signIn() does it.
        bool signIn = true;
        // The store's delays (the app's own without).
        std::optional<Timings> timings;
        // The realtime client's reconnection unit (its own without).
        std::optional<std::chrono::milliseconds> reconnectUnit;
    };

    LiveClient(DevServer &server, qint64 userId) : LiveClient(server, userId, Options()) {}
    LiveClient(DevServer &server, qint64 userId, const Options &options)
        : _server(server), _userId(userId)
    {
        RealtimeSettings settings = liveRealtimeSettings(server);
        settings.readyTimeout = std::chrono::milliseconds(3000);
        if (options.reconnectUnit) {
            settings.reconnectUnit = *options.reconnectUnit;
        }
        realtime = std::make_unique<WebSocketRealtimeService>(settings);
        api = std::make_unique<ApiClient>(server.baseUrl(), &secure);
        AppStatePlatform platform;
        platform.localStore = &local;
        platform.passkeys = &passkeys;
        platform.sounds = &sounds;
        if (options.timings) {
            platform.timings = *options.timings;
        }
        state = std::make_unique<AppState>(api.get(), &push, realtime.get(), platform);
        if (options.signIn) {
            signIn();
        }
    }
    LiveClient(const LiveClient &) = delete;
    LiveClient &operator=(const LiveClient &) = delete;

    // Starts the store with a stored token of the user, as after an earlier sign-in.
    void signIn()
    {
        secure.values.insert(QStringLiteral("jwt"), _server.issueToken(_userId));
        await(state->bootstrap());
    }

    MemorySecureStore secure;
    MemoryKeyValueStore local;
    FakePasskeyClient passkeys;
    RecordingNotificationSoundService sounds;
    SilentPush push;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<WebSocketRealtimeService> realtime;
    std::unique_ptr<AppState> state;

private:
    DevServer &_server;
    qint64 _userId;
};

} // namespace TestSupport
