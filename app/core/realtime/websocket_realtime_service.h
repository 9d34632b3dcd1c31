#pragma once

// The realtime client over one QWebSocket, speaking Pusher Channels protocol 7: the
// greeting gives the socket id, private channels are authorised by a form POST to the API
// server's "/broadcasting/auth", pings are answered, and every channel asked for is
// remembered and replayed on each new socket. A socket that fails or closes is reopened
// after 1, 2, 4, 8, 16, then 30 s; the store's reconnect handler runs after each
// automatic reconnection.

#include "base/errors.h"
#include "base/json.h"
#include "build_config.h"
#include "core/realtime/realtime_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcRealtime)

class QNetworkAccessManager;
class QTimer;
class RealtimeReadyResult;
class QWebSocket;

// Where the client connects and how long it waits. The defaults are the build-time
// settings; tests point them at the in-process server and shorten the waits.
struct RealtimeSettings
{
    QString apiBaseUrl = QStringLiteral(VARNEL_API_BASE_URL);
    QString appKey = QStringLiteral(VARNEL_REALTIME_KEY);
    QString host = QStringLiteral(VARNEL_REALTIME_HOST);
    int port = VARNEL_REALTIME_PORT;
    QString scheme = QStringLiteral(VARNEL_REALTIME_SCHEME);
    // How long an open waits for the server's greeting.
    std::chrono::milliseconds readyTimeout{10000};
    // One step of the reconnection back-off: the delays are 1, 2, 4, 8, 16 and 30 units.
    std::chrono::milliseconds reconnectUnit{1000};
};

// The server refused to authorise a private channel (an answer outside 200..299).
class RealtimeAuthorizationRefused : public AppException
{
public:
    explicit RealtimeAuthorizationRefused(QString channel)
        : AppException(QStringLiteral("Unable to authorize realtime channel ") + channel),
          channel(std::move(channel))
    {
    }
    QString channel;
};

class WebSocketRealtimeService : public QObject, public RealtimeService
{
    Q_OBJECT
public:
    explicit WebSocketRealtimeService(RealtimeSettings settings = {}, QObject *parent = nullptr);
    ~WebSocketRealtimeService() override;

    QCoro::Task<void> connect(EventHandler onEvent, ReconnectHandler onReconnect,
                              QString token) override;
    QCoro::Task<void> subscribeDiruzadaBoard() override;
    QCoro::Task<void> subscribeUser(qint64 userId) override;
    QCoro::Task<void> subscribeChat(qint64 chatId) override;
    QCoro::Task<void> disconnect() override;
    bool connected() const override { return _connected; }

    const RealtimeSettings &settings() const { return _settings; }
    bool connecting() const { return _connecting; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    bool reconnectPending() const;
    const std::optional<QString> &socketId() const { return _socketId; }
    // Remembered channels in the order they were first asked for.
    QStringList desiredChannels() const;
    QStringList subscribedChannels() const;

    // The socket address: scheme, host, port, "/app/" + key and the protocol query.
    QUrl connectionUrl() const;
    // The channel-authorisation address: the API base URL's origin (its port kept) with the
    // path "/broadcasting/auth".
    QUrl authorizationUrl() const;
    // "wss" when the configured scheme is "https" or "wss" in any letter case, else "ws".
    static QString socketScheme(const QString &configured);
    // The wait before the reconnection that follows `attempts` scheduled ones, in units.
    static int reconnectDelayUnits(int attempts);

    static constexpr const char *kBoardChannel = "public-exchange-board";
    static constexpr const char *kClientName = "varnel";
    static constexpr const char *kClosedBeforeReady =
        "Realtime connection closed before it was ready";
    static constexpr const char *kNotReady = "Realtime connection is not ready";
    static constexpr int kAuthTransferTimeoutMs = 60000;

Q_SIGNALS:
    // A reconnection was scheduled to run after delayMs.
    void reconnectScheduled(qint64 delayMs);

private:
    QCoro::Task<void> _openConnection();
    QCoro::Task<void> _awaitReady(std::shared_ptr<RealtimeReadyResult> ready);
    QCoro::Task<void> _subscribe(QString name, bool isPrivate, bool remember = true);
    QCoro::Task<Json::Object> _authorize(QString channelName);
    QCoro::Task<void> _resubscribeDesiredChannels();
    QCoro::Task<void> _reconnect();
    void _handleMessage(const QString &text);
    void _handleDisconnect(const QString &error);
    void _completeReadyError(const QString &error);
    void _scheduleReconnect();
    void _closeCurrentConnection();
    void _send(const Json::Object &frame);
    bool _socketOpen() const;

    RealtimeSettings _settings;
    QNetworkAccessManager *_network;
    QPointer<QWebSocket> _channel;
    QList<QMetaObject::Connection> _subscription;
    std::shared_ptr<RealtimeReadyResult> _readyCompleter;
    EventHandler _onEvent;
    ReconnectHandler _onReconnect;
    std::optional<QString> _socketId;
    std::optional<QString> _token;
    bool _connected = false;
    bool _connecting = false;
    // The current socket has been greeted; subscriptions may go out (during the replay too).
    bool _greeted = false;
    bool _manuallyDisconnected = false;
    int _reconnectAttempts = 0;
    QTimer *_reconnectTimer;
    QSet<QString> _subscribedChannels;
    // Private channels whose authorisation runs, with the socket it was asked for.
    QHash<QString, const QWebSocket *> _authorizing;
    QList<std::pair<QString, bool>> _desiredChannels;
};
