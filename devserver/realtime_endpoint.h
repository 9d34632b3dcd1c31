#pragma once

// The stand-in server's Pusher Channels protocol 7 endpoint at "/app/" + key, on the same
// port as the REST API: it greets every socket with a socket id, answers pings, and takes
// subscriptions (private ones only with the signature its "/broadcasting/auth" route
// gives). Routes and tests publish events to a channel's subscribers; tests also look at
// the frames each socket sent and drop sockets on demand.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <boost/json.hpp>
#include <memory>

class DevServer;
class QHttpServerRequest;
class QWebSocket;

struct RealtimeConnectionInfo
{
    QString socketId;
    QUrl requestUrl;
    QStringList channels; // in the order they were subscribed
    QStringList received; // every text frame the client sent, as sent
    bool open = true;
};

class RealtimeEndpoint : public QObject
{
    Q_OBJECT
public:
    explicit RealtimeEndpoint(DevServer &server);
    ~RealtimeEndpoint() override;

    // The application key in the socket path; the secret signs private-channel
    // authorisations. The secret is made afresh for every server unless one is set; the
    // app never needs it.
    QString appKey() const { return _appKey; }
    void setAppKey(const QString &key) { _appKey = key; }
    void setAppSecret(const QByteArray &secret) { _appSecret = secret; }
    QString path() const { return QStringLiteral("/app/") + _appKey; }

    // Whether the request asks for a WebSocket upgrade at all, and whether this endpoint
    // takes it (the path names our key).
    static bool isUpgrade(const QHttpServerRequest &request);
    bool acceptsUpgrade(const QHttpServerRequest &request) const;

    // The private-channel signature: key + ":" + hex HMAC-SHA256 of "socket_id:channel".
    QString sign(const QString &socketId, const QString &channel) const;
    bool verify(const QString &socketId, const QString &channel, const QString &auth) const;

    // Sends the event to every socket subscribed to the channel (data as JSON text, the
    // way the protocol carries it). Returns how many sockets got it.
    int publish(const QString &channel, const QString &event, const boost::json::object &data);

    // Every socket accepted so far, the closed ones included, oldest first.
    QList<RealtimeConnectionInfo> connections() const;
    // The socket ids of the open sockets.
    QStringList openSocketIds() const;
    // Open sockets subscribed to the channel, by socket id.
    QStringList subscribers(const QString &channel) const;
    // Every frame any socket sent whose "event" is the given name, oldest first.
    QList<boost::json::object> framesReceived(const QString &event) const;
    int openCount() const { return int(openSocketIds().size()); }

    // Test controls.
    bool greet = true;       // send the greeting at all
    int greetingDelayMs = 0; // wait before greeting
    bool includeSocketIdInGreeting = true;
    void sendPing(const QString &socketId);
    void sendFrame(const QString &socketId, const QString &text);
    // Closes the TCP connection without a close frame, as a network failure would.
    void drop(const QString &socketId);
    void dropAll();
    void closeAll();

Q_SIGNALS:
    void connectionOpened(const QString &socketId);
    void connectionClosed(const QString &socketId);
    void frameReceived(const QString &socketId, const QString &frame);
    void subscribed(const QString &socketId, const QString &channel);
    void subscriptionRejected(const QString &socketId, const QString &channel);

private:
    struct Connection
    {
        QPointer<QWebSocket> socket;
        RealtimeConnectionInfo info;
    };

    void acceptPending();
    void sendGreeting(const QString &socketId);
    void handleFrame(const QString &socketId, const QString &text);
    void handleSubscribe(Connection &connection, const boost::json::object &data);
    void send(QWebSocket *socket, const boost::json::object &frame);
    Connection *find(const QString &socketId);
    QString newSocketId() const;

    DevServer &_server;
    QString _appKey;
    QByteArray _appSecret;
    QList<std::shared_ptr<Connection>> _connections;
};
