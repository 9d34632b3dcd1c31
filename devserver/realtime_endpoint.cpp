/*
 * Serves the Pusher-style WebSocket protocol on top of the server's HTTP upgrades. Each accepted
 * socket gets a Connection record with a generated socket id, and the socket's callbacks and the
 * public methods find the record again by that id. Incoming text passes through handleFrame, which
 * records it and answers pings, subscriptions and unsubscriptions; publish sends events out to the
 * subscribed sockets. When a socket closes, its record stays with a null socket, so received
 * frames can still be read, and code that sends must check the socket first.
 */
#include "devserver/realtime_endpoint.h"

#include "build_config.h"
#include "devserver/dev_server.h"

#include <QHttpServerRequest>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

namespace json = boost::json;

namespace {

// Uses the explicit length, as a string_view need not end in a null character.
QString qstr(json::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

json::string jstr(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString textOf(const json::object &object, std::string_view key)
{
    const json::value *v = object.if_contains(key);
    return v && v->is_string() ? qstr(v->get_string()) : QString();
}

// The protocol carries event data as JSON text inside the frame.
json::object eventFrame(const QString &event, const json::object &data, const QString &channel = {})
{
    // The data object is serialized into a string first, so a receiver has to parse twice: an
    // empty object travels as the text "{}".
    json::object frame;
    frame["event"] = jstr(event);
    if (!channel.isEmpty()) {
        frame["channel"] = jstr(channel);
    }
    frame["data"] = json::serialize(data);
    return frame;
}

// Goes over all bytes without stopping at the first difference, so the time taken does not tell
// where two signatures of equal length part.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= char(a.at(i) ^ b.at(i));
    }
    return diff == 0;
}

} // namespace

RealtimeEndpoint::RealtimeEndpoint(DevServer &server)
    : QObject(&server), _server(server), _appKey(QStringLiteral(VARNEL_REALTIME_KEY))
{
    // A new key for each endpoint: 32 random bytes, filled as eight 32-bit numbers. The 64 hex
    // characters made from them are the HMAC key itself, and signatures from another instance do
    // not verify.
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
                                          secret.size() / qsizetype(sizeof(quint32)));
    _appSecret = secret.toHex();
    connect(&server, &DevServer::newWebSocketConnection, this, &RealtimeEndpoint::acceptPending);
}

RealtimeEndpoint::~RealtimeEndpoint() = default;

bool RealtimeEndpoint::isUpgrade(const QHttpServerRequest &request)
{
    // The header value is compared without regard to case; a request without the header does not
    // match.
    return request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) ==
           0;
}

bool RealtimeEndpoint::acceptsUpgrade(const QHttpServerRequest &request) const
{
    // Only the path is compared, so query parameters on the URL make no difference.
    return isUpgrade(request) && request.url().path() == path();
}

QString RealtimeEndpoint::sign(const QString &socketId, const QString &channel) const
{
    // Signs the socket id and channel joined by a colon, then puts the app key in front, giving
    // "key:hex". Since the socket id is part of the text, a signature holds for one connection
    // only.
    const QByteArray signature = QMessageAuthenticationCode::hash(
        (socketId + QLatin1Char(':') + channel).toUtf8(), _appSecret, QCryptographicHash::Sha256);
    return _appKey + QLatin1Char(':') + QString::fromLatin1(signature.toHex());
}

bool RealtimeEndpoint::verify(const QString &socketId, const QString &channel,
                              const QString &auth) const
{
    // Computes the expected value anew and compares the whole text, so the app key in front has to
    // match as well.
    return sameText(sign(socketId, channel).toUtf8(), auth.toUtf8());
}

// Returns how many open connections were sent the event; 0 means nobody was subscribed. Closed
// connections keep their channel list, which is why the socket is tested too.
int RealtimeEndpoint::publish(const QString &channel, const QString &event,
                              const json::object &data)
{
    const json::object frame = eventFrame(event, data, channel);
    int sent = 0;
    for (const auto &connection : std::as_const(_connections)) {
        if (connection->socket && connection->info.channels.contains(channel)) {
            send(connection->socket, frame);
            ++sent;
        }
    }
    return sent;
}

// Includes closed connections, whose info has open set to false; openSocketIds() gives only the
// live ones.
QList<RealtimeConnectionInfo> RealtimeEndpoint::connections() const
{
    QList<RealtimeConnectionInfo> out;
    for (const auto &connection : _connections) {
        out.append(connection->info);
    }
    return out;
}

QStringList RealtimeEndpoint::openSocketIds() const
{
    QStringList out;
    for (const auto &connection : _connections) {
        if (connection->socket) {
            out.append(connection->info.socketId);
        }
    }
    return out;
}

QStringList RealtimeEndpoint::subscribers(const QString &channel) const
{
    QStringList out;
    for (const auto &connection : _connections) {
        if (connection->socket && connection->info.channels.contains(channel)) {
            out.append(connection->info.socketId);
        }
    }
    return out;
}

// Parses the recorded raw texts again on each call and skips those that are not JSON objects.
// Results are grouped by connection, in order of arrival within each, and cover closed connections
// too.
QList<json::object> RealtimeEndpoint::framesReceived(const QString &event) const
{
    QList<json::object> out;
    for (const auto &connection : _connections) {
        for (const QString &text : connection->info.received) {
            const QByteArray utf8 = text.toUtf8();
            boost::system::error_code ec;
            json::value value =
                json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
            if (!ec && value.is_object() && textOf(value.get_object(), "event") == event) {
                out.append(value.get_object());
            }
        }
    }
    return out;
}

void RealtimeEndpoint::sendPing(const QString &socketId)
{
    if (Connection *connection = find(socketId); connection && connection->socket) {
        send(connection->socket, eventFrame(QStringLiteral("pusher:ping"), {}));
    }
}

// Sends the text exactly as given, without building or checking a frame, so malformed input for
// the client can be produced as well.
void RealtimeEndpoint::sendFrame(const QString &socketId, const QString &text)
{
    if (Connection *connection = find(socketId); connection && connection->socket) {
        connection->socket->sendTextMessage(text);
    }
}

void RealtimeEndpoint::drop(const QString &socketId)
{
    if (Connection *connection = find(socketId); connection && connection->socket) {
        // Cuts the connection without a closing handshake, unlike closeAll().
        connection->socket->abort();
    }
}

void RealtimeEndpoint::dropAll()
{
    // The disconnect handler may run during this loop, but it only clears the socket in the record
    // and leaves the list alone, so the iteration stays valid.
    for (const auto &connection : std::as_const(_connections)) {
        if (connection->socket) {
            connection->socket->abort();
        }
    }
}

void RealtimeEndpoint::closeAll()
{
    for (const auto &connection : std::as_const(_connections)) {
        if (connection->socket) {
            connection->socket->close();
        }
    }
}

void RealtimeEndpoint::acceptPending()
{
    // One signal may stand for several waiting sockets, so the queue is emptied.
    while (_server.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = _server.nextPendingWebSocketConnection();
        if (!owned) {
            continue;
        }
        // Ownership passes from the unique_ptr to this object as QObject parent; the record holds
        // a plain pointer that the disconnect handler clears.
        QWebSocket *socket = owned.release();
        socket->setParent(this);

        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->info.socketId = newSocketId();
        connection->info.requestUrl = socket->requestUrl();
        _connections.append(connection);
        // The callbacks capture this copy of the id and look the record up when they run.
        const QString socketId = connection->info.socketId;

        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socketId](const QString &text) { handleFrame(socketId, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socketId, socket] {
            if (Connection *closed = find(socketId)) {
                closed->socket = nullptr;
                closed->info.open = false;
            }
            // Deletion is deferred because the socket is still emitting its own signal at this
            // point.
            socket->deleteLater();
            Q_EMIT connectionClosed(socketId);
        });
        // Emitted before the greeting, so directly connected slots run before greet and
        // greetingDelayMs are read.
        Q_EMIT connectionOpened(socketId);

        if (!greet) {
            continue;
        }
        if (greetingDelayMs > 0) {
            QTimer::singleShot(greetingDelayMs, this, [this, socketId] { sendGreeting(socketId); });
        } else {
            sendGreeting(socketId);
        }
    }
}

void RealtimeEndpoint::sendGreeting(const QString &socketId)
{
    // Looked up again because the socket may have closed during the greeting delay.
    Connection *connection = find(socketId);
    if (!connection || !connection->socket) {
        return;
    }
    json::object data;
    // A client needs the socket id to have private channels signed; leaving it out produces a
    // greeting without it.
    if (includeSocketIdInGreeting) {
        data["socket_id"] = jstr(socketId);
    }
    data["activity_timeout"] = 120;
    send(connection->socket, eventFrame(QStringLiteral("pusher:connection_established"), data));
}

void RealtimeEndpoint::handleFrame(const QString &socketId, const QString &text)
{
    Connection *connection = find(socketId);
    if (!connection || !connection->socket) {
        return;
    }
    // Recorded before parsing, so malformed frames are kept as well.
    connection->info.received.append(text);
    Q_EMIT frameReceived(socketId, text);

    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code ec;
    json::value value = json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
    if (ec || !value.is_object()) {
        // Here the error data is a nested object, not JSON text as in eventFrame. The connection
        // stays open after the error.
        json::object error;
        error["code"] = 4200;
        error["message"] = "The frame is not a JSON object.";
        json::object frame;
        frame["event"] = "pusher:error";
        frame["data"] = std::move(error);
        send(connection->socket, frame);
        return;
    }
    const json::object &frame = value.get_object();
    const QString event = textOf(frame, "event");

    // "data" may be an object or the JSON text of one.
    json::object data;
    if (const json::value *d = frame.if_contains("data")) {
        if (d->is_object()) {
            data = d->get_object();
        } else if (d->is_string()) {
            // If the inner text is not a JSON object, data stays empty and the event is still
            // handled; a subscription then fails for want of a channel name.
            json::value inner = json::parse(d->get_string(), ec);
            if (!ec && inner.is_object()) {
                data = std::move(inner.get_object());
            }
        }
    }

    // Events other than these three get no reply, though they have been recorded above.
    // Unsubscribing is not answered either, and an unknown channel has no effect.
    if (event == QLatin1String("pusher:ping")) {
        send(connection->socket, eventFrame(QStringLiteral("pusher:pong"), {}));
    } else if (event == QLatin1String("pusher:subscribe")) {
        handleSubscribe(*connection, data);
    } else if (event == QLatin1String("pusher:unsubscribe")) {
        connection->info.channels.removeAll(textOf(data, "channel"));
    }
}

void RealtimeEndpoint::handleSubscribe(Connection &connection, const json::object &data)
{
    const QString channel = textOf(data, "channel");
    const QString socketId = connection.info.socketId;
    // Sends the error and emits the signal but does not end the function, so each use is followed
    // by a return.
    auto reject = [&](const QString &message) {
        json::object error;
        error["code"] = nullptr;
        error["message"] = jstr(message);
        json::object frame;
        frame["event"] = "pusher:error";
        frame["data"] = std::move(error);
        send(connection.socket, frame);
        Q_EMIT subscriptionRejected(socketId, channel);
    };
    if (channel.isEmpty()) {
        reject(QStringLiteral("A channel name is required."));
        return;
    }
    // Only these two prefixes need a signature; any other non-empty channel name is accepted as it
    // is.
    if (channel.startsWith(QLatin1String("private-")) ||
        channel.startsWith(QLatin1String("presence-"))) {
        const QString auth = textOf(data, "auth");
        if (auth.isEmpty()) {
            reject(QStringLiteral("Auth info required to subscribe to ") + channel);
            return;
        }
        if (!verify(socketId, channel, auth)) {
            reject(QStringLiteral("Invalid signature: Expected HMAC SHA256 hex digest of ") +
                   socketId + QLatin1Char(':') + channel + QStringLiteral(", but got ") + auth);
            return;
        }
    }
    // A repeated subscription is confirmed again, but the channel is listed once.
    if (!connection.info.channels.contains(channel)) {
        connection.info.channels.append(channel);
    }
    send(connection.socket,
         eventFrame(QStringLiteral("pusher_internal:subscription_succeeded"), {}, channel));
    Q_EMIT subscribed(socketId, channel);
}

// The socket must not be null; callers test it beforehand.
void RealtimeEndpoint::send(QWebSocket *socket, const json::object &frame)
{
    socket->sendTextMessage(QString::fromStdString(json::serialize(frame)));
}

// Returns null for an unknown id. The record is held by a shared_ptr, so the pointer stays valid
// when the list grows, and it may belong to a closed connection.
RealtimeEndpoint::Connection *RealtimeEndpoint::find(const QString &socketId)
{
    for (const auto &connection : std::as_const(_connections)) {
        if (connection->info.socketId == socketId) {
            return connection.get();
        }
    }
    return nullptr;
}

QString RealtimeEndpoint::newSocketId() const
{
    auto *random = QRandomGenerator::global();
    // Six digits, a dot and seven digits; the upper bound of bounded() is exclusive, so the first
    // part runs from 100000 to 999998.
    return QStringLiteral("%1.%2")
        .arg(random->bounded(100000, 999999))
        .arg(random->bounded(1000000, 9999999));
}

#include "moc_realtime_endpoint.cpp"
