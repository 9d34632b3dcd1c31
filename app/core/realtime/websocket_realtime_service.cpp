#include "core/realtime/websocket_realtime_service.h"

#include "base/bounded_steps.h"
#include "base/lifetime.h"
#include "base/tasks.h"
#include "core/api/client_headers.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <coroutine>
#include <functional>
#include <vector>

Q_LOGGING_CATEGORY(lcRealtime, "varnel.realtime")

// The shared result of one open. The greeting moves it from pending to greeted; the opener
// then replays the channels and marks it opened. A failure at any stage settles it for
// every waiter. (A QObject only as the context of the waiters' timers.)
class RealtimeReadyResult : public QObject
{
public:
    enum class Stage { pending, greeted, opened, failed };

    Stage stage() const { return _stage; }
    bool settled() const { return _stage == Stage::opened || _stage == Stage::failed; }
    std::exception_ptr failure() const { return _failure; }

    void greet()
    {
        if (_stage == Stage::pending) {
            change(Stage::greeted);
        }
    }
    void open()
    {
        if (!settled()) {
            change(Stage::opened);
        }
    }
    void fail(std::exception_ptr failure)
    {
        if (!settled()) {
            _failure = std::move(failure);
            change(Stage::failed);
        }
    }

    // Called once on the next change.
    void onNextChange(std::function<void()> waiter) { _waiters.push_back(std::move(waiter)); }

private:
    void change(Stage stage)
    {
        _stage = stage;
        const auto waiters = std::exchange(_waiters, {});
        for (const auto &waiter : waiters) {
            waiter();
        }
    }

    Stage _stage = Stage::pending;
    std::exception_ptr _failure;
    std::vector<std::function<void()>> _waiters;
};

namespace {

constexpr auto kTimedOut = "Realtime connection timed out before it was ready";

std::exception_ptr appError(const QString &text)
{
    return std::make_exception_ptr(AppException(text));
}

// Resumes the awaiting coroutine once: on the result's next change (true) or when the
// time-out passes (false). The resumption is posted, so that whoever changed the result
// finishes first, however many changes one turn makes.
class NextChange
{
public:
    NextChange(std::shared_ptr<RealtimeReadyResult> ready, std::chrono::milliseconds timeout)
        : _ready(std::move(ready)), _timeout(timeout), _state(std::make_shared<State>())
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _state->handle = handle;
        const std::shared_ptr<State> state = _state;
        _ready->onNextChange([state] { state->wake(true); });
        QTimer::singleShot(_timeout, _ready.get(), [state] { state->wake(false); });
    }
    bool await_resume() const { return _state->changed; }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        bool woken = false;
        bool changed = false;

        void wake(bool byChange)
        {
            if (woken) {
                return;
            }
            woken = true;
            changed = byChange;
            resumeLater(handle);
        }
    };

    std::shared_ptr<RealtimeReadyResult> _ready;
    std::chrono::milliseconds _timeout;
    std::shared_ptr<State> _state;
};

// Waits until `done` holds for the result or the deadline passes; false on time-out.
template <class Done>
QCoro::Task<bool> waitFor(std::shared_ptr<RealtimeReadyResult> ready, QDeadlineTimer deadline,
                          Done done)
{
    while (!done(*ready)) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            co_return false;
        }
        const bool changed =
            co_await NextChange(ready, std::chrono::milliseconds(std::max<qint64>(left, 1)));
        if (!changed && !done(*ready)) {
            co_return false;
        }
    }
    co_return true;
}

} // namespace

WebSocketRealtimeService::WebSocketRealtimeService(RealtimeSettings settings, QObject *parent)
    : QObject(parent), _settings(std::move(settings)), _network(new QNetworkAccessManager(this)),
      _reconnectTimer(new QTimer(this))
{
    _network->setTransferTimeout(kAuthTransferTimeoutMs);
    // As in the REST client: the bearer token must not follow a redirect to another origin.
    _network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    _reconnectTimer->setSingleShot(true);
    QObject::connect(_reconnectTimer, &QTimer::timeout, this, [this] {
        // Runs on its own; it catches its failures and schedules the next attempt.
        auto attempt = _reconnect();
        Q_UNUSED(attempt);
    });
}

WebSocketRealtimeService::~WebSocketRealtimeService()
{
    _manuallyDisconnected = true;
    _reconnectTimer->stop();
    _closeCurrentConnection();
    // Authorisations still in flight end now, while this object exists: the manager deletes
    // its replies without finishing them, and whoever waits for one would wait for ever. Their
    // subscribes find the socket gone and send nothing.
    const QList<QNetworkReply *> replies = _network->findChildren<QNetworkReply *>();
    for (const QPointer<QNetworkReply> reply : replies) {
        if (reply && reply->isRunning()) {
            reply->abort();
        }
    }
}

bool WebSocketRealtimeService::reconnectPending() const
{
    return _reconnectTimer->isActive();
}

QStringList WebSocketRealtimeService::desiredChannels() const
{
    QStringList names;
    for (const auto &[name, isPrivate] : _desiredChannels) {
        names.append(name);
    }
    return names;
}

QStringList WebSocketRealtimeService::subscribedChannels() const
{
    QStringList names(_subscribedChannels.begin(), _subscribedChannels.end());
    names.sort();
    return names;
}

QString WebSocketRealtimeService::socketScheme(const QString &configured)
{
    const QString lower = configured.toLower();
    return (lower == QLatin1String("https") || lower == QLatin1String("wss"))
               ? QStringLiteral("wss")
               : QStringLiteral("ws");
}

int WebSocketRealtimeService::reconnectDelayUnits(int attempts)
{
    return std::min(1 << std::clamp(attempts, 0, 5), 30);
}

QUrl WebSocketRealtimeService::connectionUrl() const
{
    QUrl url;
    url.setScheme(socketScheme(_settings.scheme));
    url.setHost(_settings.host);
    url.setPort(_settings.port);
    url.setPath(QStringLiteral("/app/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(_settings.appKey)),
                QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), QString::fromLatin1(kClientName));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1.0.0"));
    query.addQueryItem(QStringLiteral("flash"), QStringLiteral("false"));
    url.setQuery(query);
    return url;
}

QUrl WebSocketRealtimeService::authorizationUrl() const
{
    const QUrl base(_settings.apiBaseUrl);
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(QStringLiteral("/broadcasting/auth"));
    return url;
}

QCoro::Task<void> WebSocketRealtimeService::connect(EventHandler onEvent,
                                                    ReconnectHandler onReconnect, QString token)
{
    _manuallyDisconnected = false;
    _reconnectTimer->stop();
    _token = std::move(token);
    _onEvent = std::move(onEvent);
    _onReconnect = std::move(onReconnect);
    if (!_connected) {
        co_await _openConnection();
    }
}

QCoro::Task<void> WebSocketRealtimeService::subscribeDiruzadaBoard()
{
    co_await _subscribe(QString::fromLatin1(kBoardChannel), false);
}

QCoro::Task<void> WebSocketRealtimeService::subscribeUser(qint64 userId)
{
    co_await _subscribe(QStringLiteral("private-user.%1").arg(userId), true);
}

QCoro::Task<void> WebSocketRealtimeService::subscribeChat(qint64 chatId)
{
    co_await _subscribe(QStringLiteral("private-chat.%1").arg(chatId), true);
}

QCoro::Task<void> WebSocketRealtimeService::disconnect()
{
    _manuallyDisconnected = true;
    _reconnectTimer->stop();
    _desiredChannels.clear();
    _subscribedChannels.clear();
    // Fails a pending open at once rather than after its time-out.
    _closeCurrentConnection();
    co_return;
}

QCoro::Task<void> WebSocketRealtimeService::_openConnection()
{
    QPointer<WebSocketRealtimeService> self(this);
    if (_connecting && _readyCompleter) {
        // Overlapping opens share one result.
        std::shared_ptr<RealtimeReadyResult> shared = _readyCompleter;
        const auto settled = [](const RealtimeReadyResult &r) { return r.settled(); };
        QCoro::Task<bool> waiting =
            waitFor(shared, QDeadlineTimer(_settings.readyTimeout), settled);
        const bool done = co_await std::move(waiting);
        if (!done) {
            throw AppException(QString::fromLatin1(kTimedOut));
        }
        if (shared->failure()) {
            std::rethrow_exception(shared->failure());
        }
        co_return;
    }

    // A socket left behind by an error goes before the new one comes.
    _closeCurrentConnection();
    auto ready = std::make_shared<RealtimeReadyResult>();
    _readyCompleter = ready;
    _connecting = true;

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _channel = socket;
    _subscription = {
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { _handleMessage(text); }),
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                         [this, socket](QAbstractSocket::SocketError) {
                             _handleDisconnect(socket->errorString());
                         }),
        QObject::connect(socket, &QWebSocket::disconnected, this,
                         [this] { _handleDisconnect(QString::fromLatin1(kClosedBeforeReady)); }),
    };
    socket->open(connectionUrl());

    std::exception_ptr failure;
    try {
        const auto answered = [](const RealtimeReadyResult &r) {
            return r.stage() != RealtimeReadyResult::Stage::pending;
        };
        QCoro::Task<bool> waiting =
            waitFor(ready, QDeadlineTimer(_settings.readyTimeout), answered);
        const bool greeted = co_await std::move(waiting);
        if (!self) {
            throw AppException(QString::fromLatin1(kClosedBeforeReady));
        }
        if (!greeted) {
            throw AppException(QString::fromLatin1(kTimedOut));
        }
        if (ready->failure()) {
            std::rethrow_exception(ready->failure());
        }
        if (_readyCompleter != ready) {
            throw AppException(QString::fromLatin1(kClosedBeforeReady));
        }
        co_await _resubscribeDesiredChannels();
        if (!self) {
            throw AppException(QString::fromLatin1(kClosedBeforeReady));
        }
        if (_readyCompleter != ready || ready->failure() || !_greeted || !_socketOpen()) {
            throw AppException(QString::fromLatin1(kClosedBeforeReady));
        }
        _connected = true;
        _connecting = false;
        // Only a complete open resets the back-off.
        _reconnectAttempts = 0;
        ready->open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (self) {
        ready->fail(failure);
        // Another open (or a disconnect) may have taken over meanwhile: then its socket
        // and its scheduling are not ours to touch.
        if (_readyCompleter == ready) {
            _connecting = false;
            _connected = false;
            _closeCurrentConnection();
            _scheduleReconnect();
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> WebSocketRealtimeService::_subscribe(QString name, bool isPrivate, bool remember)
{
    // Asked for after a disconnect and before the next connect: by a pass of the session that
    // ended, whose channels the next session must not inherit.
    if (_manuallyDisconnected) {
        co_return;
    }
    if (remember) {
        const bool known = std::any_of(_desiredChannels.begin(), _desiredChannels.end(),
                                       [&](const auto &entry) { return entry.first == name; });
        if (!known) {
            _desiredChannels.append({name, isPrivate});
        }
    }
    if (!_greeted || !_socketOpen() || _subscribedChannels.contains(name)) {
        co_return;
    }
    // Asked for again while its authorisation runs (a refresh's pass over the chats meets
    // the replay's, or the previous pass's): one request is enough.
    if (_authorizing.value(name) == _channel.data()) {
        co_return;
    }
    Json::Object data;
    data["channel"] = Json::fromQString(name);
    if (isPrivate) {
        QPointer<QWebSocket> socket = _channel;
        _authorizing.insert(name, socket.data());
        QCoro::Task<Json::Object> authorizing = _authorize(name);
        const Outcome<Json::Object> auth = co_await attempt(this, std::move(authorizing));
        if (auth.gone()) {
            co_return;
        }
        if (const auto it = _authorizing.constFind(name);
            it != _authorizing.cend() && it.value() == socket.data()) {
            _authorizing.erase(it);
        }
        // The socket went or was replaced while the server was asked: the answer, a
        // signature or a refusal, was for that socket (and perhaps a session and token that
        // have ended since); the replay of the new one asks for the channel itself.
        if (!socket || _channel != socket || !_greeted || !_socketOpen()) {
            co_return;
        }
        auth.rethrow();
        if (_subscribedChannels.contains(name)) {
            co_return;
        }
        for (const auto &entry : *auth) {
            data[entry.key()] = entry.value();
        }
    }
    Json::Object frame;
    frame["event"] = "pusher:subscribe";
    frame["data"] = std::move(data);
    _send(frame);
    _subscribedChannels.insert(name);
}

QCoro::Task<Json::Object> WebSocketRealtimeService::_authorize(QString channelName)
{
    if (!_socketId || !_token) {
        throw AppException(QString::fromLatin1(kNotReady));
    }
    QNetworkRequest request(authorizationUrl());
    setClientHeaders(request);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + _token->toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kAuthTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const QByteArray body = "socket_id=" + QUrl::toPercentEncoding(*_socketId) +
                            "&channel_name=" + QUrl::toPercentEncoding(channelName);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        _network->post(request, body), [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw TransportError(reply->errorString());
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        throw RealtimeAuthorizationRefused(channelName);
    }
    const QByteArray bytes = reply->readAll();
    Json::Value value = Json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!value.is_object()) {
        throw TypeError(QStringLiteral("The channel authorisation is not a JSON object."));
    }
    co_return std::move(value.get_object());
}

QCoro::Task<void> WebSocketRealtimeService::_resubscribeDesiredChannels()
{
    QPointer<WebSocketRealtimeService> self(this);
    QPointer<QWebSocket> socket = _channel;
    auto channels = std::make_shared<QList<std::pair<QString, bool>>>(_desiredChannels);
    _subscribedChannels.clear();
    // A few authorisations at a time: a thousand chats replayed one after the other would
    // keep the socket from being ready for a thousand round trips.
    BoundedSteps steps;
    steps.count = std::size_t(channels->size());
    steps.start = [this, channels](std::size_t i) {
        const auto &[name, isPrivate] = channels->at(qsizetype(i));
        return _subscribe(name, isPrivate, false);
    };
    // A replay for a socket that has been replaced (or closed by a disconnect) starts nothing
    // on its successor.
    steps.stop = [self, socket] { return !self || !socket || self->_channel != socket; };
    std::exception_ptr failure;
    steps.failed = [self, channels, &failure](std::size_t i, std::exception_ptr error) {
        const QString &name = channels->at(qsizetype(i)).first;
        try {
            std::rethrow_exception(error);
        } catch (const RealtimeAuthorizationRefused &refusal) {
            // One channel the server no longer grants must not keep the whole socket down.
            qCWarning(lcRealtime).noquote()
                << "Dropping realtime channel" << name
                << "after a refused authorisation:" << errorText(refusal);
            if (self) {
                self->_desiredChannels.removeIf(
                    [&](const auto &entry) { return entry.first == name; });
            }
            return true;
        } catch (...) {
            // Any other failure fails the open, which is tried again after the back-off.
            if (!failure) {
                failure = error;
            }
            return false;
        }
    };
    QCoro::Task<void> replaying = runBounded(std::move(steps), kChannelRequestsInFlight);
    co_await std::move(replaying);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> WebSocketRealtimeService::_reconnect()
{
    if (_manuallyDisconnected || _connected || _connecting) {
        co_return;
    }
    QCoro::Task<void> opening = _openConnection();
    Outcome<void> reconnected = co_await attempt(this, std::move(opening));
    if (reconnected && _onReconnect) {
        ReconnectHandler handler = _onReconnect;
        QCoro::Task<void> catchingUp = handler();
        reconnected = co_await attempt(this, std::move(catchingUp));
    }
    if (reconnected.gone()) {
        co_return;
    }
    if (const QString failure = reconnected.error(); !failure.isEmpty()) {
        qCDebug(lcRealtime).noquote() << "Realtime reconnection failed:" << failure;
        _scheduleReconnect();
    }
}

void WebSocketRealtimeService::_handleMessage(const QString &text)
{
    try {
        const QByteArray utf8 = text.toUtf8();
        Json::Value decoded = Json::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (!decoded.is_object()) {
            throw TypeError(QStringLiteral("The realtime frame is not a JSON object."));
        }
        const Json::Object &frame = decoded.get_object();

        QString name;
        if (const Json::Value *event = Json::find(frame, "event")) {
            name = Json::textFormOf(*event);
        }

        Json::Object payload;
        if (const Json::Value *data = frame.if_contains("data")) {
            if (data->is_object()) {
                payload = data->get_object();
            } else if (data->is_string() && !data->get_string().empty()) {
                const auto &text = data->get_string();
                Json::Value inner = Json::parse(std::string_view(text.data(), text.size()));
                if (inner.is_object()) {
                    payload = std::move(inner.get_object());
                }
            }
        }

        if (name == QLatin1String("pusher:connection_established")) {
            if (const Json::Value *id = Json::find(payload, "socket_id")) {
                _socketId = Json::textFormOf(*id);
            } else {
                _socketId.reset();
            }
            _greeted = true;
            if (_readyCompleter) {
                _readyCompleter->greet();
            }
        } else if (name == QLatin1String("pusher:ping")) {
            if (_socketOpen()) {
                Json::Object pong;
                pong["event"] = "pusher:pong";
                _send(pong);
            }
        } else if (name.startsWith(QLatin1String("pusher:"))) {
            // Protocol events of no interest to the app (errors included).
        } else if (_onEvent) {
            EventHandler handler = _onEvent;
            handler(name, payload);
        }
    } catch (const std::exception &error) {
        qCWarning(lcRealtime).noquote()
            << "Unhandled error in a realtime frame:" << errorText(error);
    }
}

void WebSocketRealtimeService::_handleDisconnect(const QString &error)
{
    _completeReadyError(error);
    _socketId.reset();
    _connected = false;
    _connecting = false;
    _greeted = false;
    _subscribedChannels.clear();
    if (!_manuallyDisconnected && _token && _onEvent) {
        _scheduleReconnect();
    }
}

void WebSocketRealtimeService::_completeReadyError(const QString &error)
{
    if (_readyCompleter && !_readyCompleter->settled()) {
        _readyCompleter->fail(appError(error));
    }
}

void WebSocketRealtimeService::_scheduleReconnect()
{
    if (_manuallyDisconnected || !_token || !_onEvent || _reconnectTimer->isActive()) {
        return;
    }
    const auto delay = _settings.reconnectUnit * reconnectDelayUnits(_reconnectAttempts);
    ++_reconnectAttempts;
    _reconnectTimer->start(delay);
    Q_EMIT reconnectScheduled(delay.count());
}

void WebSocketRealtimeService::_closeCurrentConnection()
{
    const auto subscription = std::exchange(_subscription, {});
    QPointer<QWebSocket> socket = std::exchange(_channel, nullptr);
    const auto ready = std::exchange(_readyCompleter, nullptr);
    _socketId.reset();
    _connected = false;
    _connecting = false;
    _greeted = false;
    _subscribedChannels.clear();
    _authorizing.clear();
    for (const QMetaObject::Connection &connection : subscription) {
        QObject::disconnect(connection);
    }
    if (ready) {
        ready->fail(appError(QString::fromLatin1(kClosedBeforeReady)));
    }
    if (socket) {
        // A socket still in its handshake has no sending side to close.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
        } else {
            socket->abort();
        }
        socket->deleteLater();
    }
}

void WebSocketRealtimeService::_send(const Json::Object &frame)
{
    if (_channel) {
        _channel->sendTextMessage(QString::fromUtf8(Json::serializeBytes(frame)));
    }
}

bool WebSocketRealtimeService::_socketOpen() const
{
    return _channel && _channel->state() == QAbstractSocket::ConnectedState;
}

#include "moc_websocket_realtime_service.cpp"
