#pragma once

// The stand-in for the real server: an in-memory implementation of the REST API and the
// realtime endpoint on 127.0.0.1. Tests start it in-process with port 0, seed it, script
// replies per route and read the log of every request.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

class QTcpSocket;
class RealtimeEndpoint;

struct DevPart
{
    QByteArray name;
    std::optional<QByteArray> filename;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray data;
    QByteArray header(const QByteArray &name) const;
};

struct DevRequest
{
    QString method;
    QString path;     // decoded path, e.g. "/api/me"
    QString rawPath;  // as sent, percent-encoded; routes split this before decoding
    QString rawQuery; // as sent, percent-encoded
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order they arrived
    QByteArray body;
    QList<DevPart> parts;           // multipart/form-data bodies
    QHash<QString, QString> params; // {name} segments of the matched route
    std::optional<qint64> userId;   // the signed-in user, when the token was valid

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    // The body as a JSON object; throws when it is not one (answered with 400).
    boost::json::object json() const;
    // Multipart text field by name.
    std::optional<QString> field(const QByteArray &name) const;
};

struct DevReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool drop = false; // close the connection without an answer
    QList<std::pair<QByteArray, QByteArray>> headers;

    static DevReply json(const boost::json::value &value, int status = 200);
    // JSON already written as text.
    static DevReply jsonText(QByteArray text, int status = 200);
    static DevReply error(int status, const QString &message);
    static DevReply noContent();
};

class DevServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<DevReply(DevRequest &)>;

    explicit DevServer(QObject *parent = nullptr);
    ~DevServer() override;

    // Listens on 127.0.0.1; port 0 picks a free port. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    // The server goes away as a crashed or unplugged one does: it stops listening and cuts
    // every open connection, REST and realtime alike; the data and the tokens stay.
    // comeBack() listens on the same port again (false when it cannot).
    void goAway();
    bool comeBack();
    quint16 port() const { return _port; }
    // http://127.0.0.1:<port>/api
    QString baseUrl() const;
    QString origin() const;

    // Loads devserver/seed/<name>.json (or a path) into the data; throws on a bad file.
    void loadSeed(const QString &nameOrPath);
    // Adds a seed file's records to what is loaded: its lists are appended to the lists of
    // the same name (the demo's lively chats, devserver/seed/demo_chats.json, come on top
    // of the small demo data the tests rely on).
    void mergeSeed(const QString &nameOrPath);
    // What `varnel-devserver --seed demo` (large: `--seed large`) serves: the demo data with
    // its chats, billing, support, documents and console data, the generated board and the
    // long conversations, in demo mode. Throws on a bad seed file.
    void loadDemo(bool large = false);
    boost::json::object &data() { return _data; }
    // The array under the data's key, created when missing.
    boost::json::array &collection(std::string_view key);
    // The object with "id" == id in the collection, or nullptr.
    boost::json::object *findById(std::string_view collection, qint64 id);
    qint64 nextId(std::string_view collection);
    // The user record (from "users") by id, or nullptr.
    boost::json::object *user(qint64 id);

    // Registers a route. Patterns are paths under the origin with {name} segments,
    // e.g. "/api/loads/{id}". Routes with auth answer 401 without a valid bearer token.
    void route(const QString &method, const QString &pattern, Handler handler, bool auth = true);

    // A scripted reply for method + exact path (no query), used `times` times (-1: until
    // cleared), instead of the route's own answer.
    void overrideRoute(const QString &method, const QString &path, DevReply reply, int times = -1);
    void clearOverrides();
    // The next `times` requests to method + exact path (no query) are carried out by their
    // route as usual, and then the connection is cut instead of answering: a server that
    // acted and lost its link.
    void dropAnswerOf(const QString &method, const QString &path, int times = 1);

    // A new bearer token for the user.
    QString issueToken(qint64 userId);
    void revokeToken(const QString &token);
    std::optional<qint64> userForToken(const QString &token) const;

    const QList<DevRequest> &requests() const { return _log; }
    QList<DevRequest> requestsTo(const QString &method, const QString &path) const;
    void clearLog() { _log.clear(); }

    // The Pusher protocol endpoint on the same port, and a shortcut to publish an event to
    // a channel's subscribers (returns how many sockets got it).
    RealtimeEndpoint &realtime() { return *_realtime; }
    int publish(const QString &channel, const QString &event, const boost::json::object &data);

    // When set, every answer waits this many more milliseconds (answers that overlap).
    std::function<int(const DevRequest &)> replyDelay;

    // Demo mode: automatic behaviour that makes the demo self-running (e.g. QR approval).
    bool demoMode = false;
    // The user a demo-mode QR sign-in is approved as.
    qint64 demoApprovalUserId = 1;

Q_SIGNALS:
    void requestLogged(const QString &method, const QString &path);
    // A reply that waited (a scripted delay, replyDelay) has been written.
    void delayedReplySent(const QString &method, const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QString method;
        QStringList segments;
        Handler handler;
        bool auth;
    };
    struct Override
    {
        DevReply reply;
        int times;
    };

    DevReply dispatch(DevRequest &request);
    void respond(QTcpSocket *socket, const DevReply &reply);
    void registerBuiltInRoutes();

    quint16 _port = 0;
    RealtimeEndpoint *_realtime;
    boost::json::object _data;
    QList<Route> _routes;
    QHash<QString, Override> _overrides;
    QHash<QString, int> _droppedAnswers;
    QHash<QString, qint64> _tokens;
    QList<DevRequest> _log;
    quint64 _tokenCounter = 0;
    // Where each id sits in its collection, for findById (see there).
    std::unordered_map<std::string, QHash<qint64, qsizetype>> _idPositions;
};
