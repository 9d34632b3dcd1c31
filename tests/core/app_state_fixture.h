#pragma once

// A store wired to the in-process stand-in server with the demo data, fakes of the
// realtime, push and desktop services that write what they were asked into one shared
// log, and in-memory secure and key-value stores.

#include "core/realtime/realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "platform/desktop_integration_service.h"
#include "platform/key_value_store.h"
#include "platform/notification_sound_service.h"
#include "platform/passkey_client.h"
#include "platform/secure_store.h"
#include "support/replies_settled.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace StoreTest {

class RecordingRealtime : public RealtimeService
{
public:
    explicit RecordingRealtime(QStringList &log) : _log(log) {}

    QCoro::Task<void> connect(EventHandler onEvent, ReconnectHandler onReconnect,
                              QString token) override
    {
        _log.append(QStringLiteral("realtime connect"));
        // Kept whether the open succeeds or not, as the real client does.
        _onEvent = std::move(onEvent);
        _onReconnect = std::move(onReconnect);
        lastToken = token;
        if (failConnect) {
            throw TransportError(QStringLiteral("Realtime connection closed before it was ready"));
        }
        _connected = connects;
        co_return;
    }
    QCoro::Task<void> subscribeDiruzadaBoard() override
    {
        co_await subscribe(QStringLiteral("public-exchange-board"));
    }
    QCoro::Task<void> subscribeUser(qint64 userId) override
    {
        co_await subscribe(QStringLiteral("private-user.%1").arg(userId));
    }
    QCoro::Task<void> subscribeChat(qint64 chatId) override
    {
        co_await subscribe(QStringLiteral("private-chat.%1").arg(chatId));
    }
    QCoro::Task<void> disconnect() override
    {
        _log.append(QStringLiteral("realtime disconnect"));
        _connected = false;
        co_return;
    }
    bool connected() const override { return _connected; }

    // An application event as the socket would bring it, handed to the store's handler.
    void deliver(const QString &name, const Json::Object &payload = {})
    {
        QVERIFY2(_onEvent, "the store never connected the realtime client");
        _onEvent(name, payload);
    }
    // What the client runs after an automatic reconnection.
    QCoro::Task<void> reconnect()
    {
        if (!_onReconnect) {
            throw std::logic_error("the store never connected the realtime client");
        }
        return _onReconnect();
    }

    // Whether connect leaves the client connected (the inert one never is).
    bool connects = true;
    bool failConnect = false;
    bool failSubscribe = false;
    // Channels whose subscription fails as a lost connection would.
    QStringList failingChannels;
    QString lastToken;
    QStringList subscriptions;

private:
    QCoro::Task<void> subscribe(QString channel)
    {
        if (failSubscribe) {
            throw ApiException(QStringLiteral("Unable to authorize realtime channel ") + channel);
        }
        if (failingChannels.contains(channel)) {
            throw TransportError(QStringLiteral("Connection refused: ") + channel);
        }
        subscriptions.append(channel);
        co_return;
    }

    QStringList &_log;
    bool _connected = false;
    EventHandler _onEvent;
    ReconnectHandler _onReconnect;
};

// The store's delays at a tenth: tests wait on what follows them, never through them.
inline Timings fastTimings()
{
    using std::chrono::milliseconds;
    Timings timings;
    timings.chatRefreshDebounce = milliseconds(30);
    timings.boardRefreshDebounce = milliseconds(35);
    timings.fullRefreshDebounce = milliseconds(45);
    timings.typingExpiry = milliseconds(400);
    timings.qrPollInterval = milliseconds(40);
    timings.startupRetryFirst = milliseconds(20);
    timings.startupRetryLongest = milliseconds(300);
    timings.sentCheckRetryFirst = milliseconds(20);
    timings.sentCheckRetryLongest = milliseconds(300);
    // Half: work a screen repeats once a second or more often (a poll, an animation left
    // running) still falls into every window.
    timings.restWindow = milliseconds(1000);
    return timings;
}

class RecordingPush : public NotificationService
{
public:
    explicit RecordingPush(QStringList &log) : _log(log) {}
    QCoro::Task<void> registerToken(ApiClient &) override
    {
        _log.append(QStringLiteral("push"));
        co_return;
    }

private:
    QStringList &_log;
};

class RecordingDesktop : public DesktopIntegrationService
{
public:
    QCoro::Task<void> setUnreadBadge(qint64 count) override
    {
        badges.append(count);
        co_return;
    }
    QCoro::Task<void> showMessageNotification(QString title, QString body,
                                              std::optional<QString> imageUrl) override
    {
        toasts.append({title, body, imageUrl});
        co_return;
    }
    QCoro::Task<void> applyPreferences(AppPreferences preferences) override
    {
        applied.append(preferences);
        co_return;
    }

    struct Toast
    {
        QString title;
        QString body;
        std::optional<QString> imageUrl;
    };

    QList<qint64> badges;
    QList<AppPreferences> applied;
    QList<Toast> toasts;
};

// Logs each read into the shared log, so the order of start-up steps can be checked.
class LoggingKeyValueStore : public MemoryKeyValueStore
{
public:
    explicit LoggingKeyValueStore(QStringList &log) : _log(log) {}
    std::optional<QString> getString(const QString &key) override
    {
        _log.append(QStringLiteral("read ") + key);
        return MemoryKeyValueStore::getString(key);
    }

private:
    QStringList &_log;
};

struct Fixture
{
    QStringList log;
    DevServer server;
    MemorySecureStore secure;
    LoggingKeyValueStore local{log};
    RecordingRealtime realtime{log};
    RecordingPush push{log};
    RecordingDesktop desktop;
    RecordingNotificationSoundService sounds;
    FakePasskeyClient passkeys;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
    // What the next makeState() passes to the store.
    Timings timings = fastTimings();

    Fixture()
    {
        server.loadSeed(QStringLiteral("demo"));
        server.start(0);
        QObject::connect(&server, &DevServer::requestLogged,
                         [this](const QString &method, const QString &path) {
                             log.append(method + QLatin1Char(' ') + path);
                         });
        api = std::make_unique<ApiClient>(server.baseUrl(), &secure);
        makeState();
    }

    // Every request the client sent has been answered and its answer handled.
    bool requestsSettled() const { return TestSupport::repliesSettled(api->client()); }

    // A fresh store over the same stores and services (a restart of the app).
    void makeState(bool withFakePasskeys = true)
    {
        state.reset();
        AppStatePlatform platform;
        platform.localStore = &local;
        platform.desktop = &desktop;
        platform.sounds = &sounds;
        platform.passkeys = withFakePasskeys ? &passkeys : nullptr;
        platform.timings = timings;
        state = std::make_unique<AppState>(api.get(), &push, &realtime, platform);
    }

    // Starts the app with a stored token of the user, as after an earlier sign-in.
    void startSignedIn(qint64 userId)
    {
        secure.values.insert(QStringLiteral("jwt"), server.issueToken(userId));
        TestSupport::await(state->bootstrap());
        clearLogs();
    }

    void clearLogs()
    {
        // Let the server answer what is still queued before forgetting it.
        QCoreApplication::processEvents();
        log.clear();
        server.clearLog();
    }

    int count(const QString &method, const QString &path) const
    {
        return int(server.requestsTo(method, QStringLiteral("/api") + path).size());
    }

    boost::json::object lastBody(const QString &method, const QString &path) const
    {
        const QList<DevRequest> requests = server.requestsTo(method, QStringLiteral("/api") + path);
        return requests.isEmpty() ? boost::json::object() : requests.last().json();
    }

    // The keys of a JSON object in their order.
    static QStringList keys(const boost::json::object &object)
    {
        QStringList out;
        for (const auto &entry : object) {
            out.append(Json::toQString(entry.key()));
        }
        return out;
    }
};

// Scripted replies for DevServer::overrideRoute.
inline DevReply jsonReply(const QString &json, int status = 200)
{
    return DevReply::json(TestSupport::value(json.toStdString()), status);
}

inline DevReply delayed(DevReply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

// Whether the client still has a request open. The client holds only a few connections to a
// host, so the later requests of a full refresh wait in its queue, and a marker sent after them
// may reach the server first on another connection.
inline bool clientBusy(Fixture &f)
{
    const QList<QNetworkReply *> replies = f.api->client()->findChildren<QNetworkReply *>();
    return std::any_of(replies.begin(), replies.end(),
                       [](const QNetworkReply *reply) { return !reply->isFinished(); });
}

// Sends a request the server has no route for and waits for its 404 (logged like any other).
inline void roundTrip(Fixture &f)
{
    const auto marker = [](ApiClient *api) -> QCoro::Task<void> {
        co_await api->get(QStringLiteral("/settled"));
    };
    TestSupport::failureOf(marker(f.api.get()));
}

// For checks that something did not happen: runs the event loop until a debounce or a QR
// poll started now would have fired (timers fire in the order of their deadlines), then
// until every request sent by then has been answered and a request sent after that has been
// answered too, so that whatever the store or a screen had sent has reached the server.
inline void settle(Fixture &f)
{
    const std::chrono::milliseconds longest =
        std::max({f.timings.chatRefreshDebounce, f.timings.boardRefreshDebounce,
                  f.timings.fullRefreshDebounce, f.timings.qrPollInterval});
    bool due = false;
    QTimer::singleShot(longest + std::chrono::milliseconds(1), Qt::PreciseTimer,
                       [&due] { due = true; });
    QTRY_VERIFY(due);
    QTRY_VERIFY(!clientBusy(f));
    roundTrip(f);
    QTRY_VERIFY(!clientBusy(f));
}

// A JSON value as compact text, for comparing request bodies.
inline QString compact(const Json::Value &value)
{
    return QString::fromStdString(Json::serialize(value));
}

// How an action ended: "done"; "refused: " and the text when it failed; "accepted, refresh
// failed: " and the text when the server took it and only the refresh after it failed.
inline QString outcomeOf(QCoro::Task<void> &&task)
{
    try {
        TestSupport::await(std::move(task));
    } catch (const RefreshAfterActionError &error) {
        return QStringLiteral("accepted, refresh failed: ") + errorText(error);
    } catch (const std::exception &error) {
        return QStringLiteral("refused: ") + errorText(error);
    }
    return QStringLiteral("done");
}

} // namespace StoreTest
