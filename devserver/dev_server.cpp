/*
 * Answers REST requests over Qt's HTTP server base class from one in-memory JSON object, which
 * seed files fill and route handlers change in place. A request is turned into a DevRequest, tied
 * to a user by its bearer token, logged, and passed to dispatch, which tries scripted replies
 * first and then the route table. The DevReply that comes back may be delayed or dropped before
 * respond writes it to the socket as raw HTTP. WebSocket upgrades leave this path early and go to
 * the realtime endpoint. Seeds should be loaded before requests are expected to find users, since
 * a token whose user record is missing counts as signed out.
 */
#include "devserver/dev_server.h"
#include "devserver/admin_plan_routes.h"
#include "devserver/board_seed.h"
#include "devserver/message_seed.h"

#include "devserver/dev_routes.h"
#include "devserver/realtime_endpoint.h"
#include "devserver/seed_folder.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Clients act on the number and not on the phrase, so a status that is not listed still gives a
// valid status line, e.g. "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The text becomes the first half of the "METHOD path" keys and is compared with each route's
// method exactly, so routes and overrides have to be registered in the same capitals.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Names match without regard to case and the first match wins. A missing header and one sent empty
// both give an empty value; DevRequest::hasHeader tells them apart.
QByteArray headerOf(const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Splits a multipart/form-data body into its parts.
QList<DevPart> parseMultipart(const QByteArray &body, const QByteArray &contentType)
{
    QList<DevPart> parts;
    QByteArray boundary;
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        // The value may be quoted, so boundary=abc and boundary="abc" both give abc.
        if (p.startsWith("boundary=")) {
            boundary = p.mid(9);
            if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2) {
                boundary = boundary.mid(1, boundary.size() - 2);
            }
        }
    }
    // Without a boundary the body cannot be split, and the request simply has no parts.
    if (boundary.isEmpty()) {
        return parts;
    }
    // In the body each boundary is written with two more dashes in front: boundary abc appears as
    // --abc, and as --abc-- after the last part.
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            break;
        }
        if (body.mid(pos, 2) == "\r\n") {
            pos += 2;
        }
        // A blank line ends the part's headers. If it is missing the body is cut short, and the
        // parts read so far are returned.
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0) {
            break;
        }
        // The line break before the next delimiter belongs to the delimiter. Searching for both
        // together keeps it out of the data and keeps a "--abc" in the middle of a line from
        // ending the part. A last part with no closing delimiter is left out.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0) {
            break;
        }
        DevPart part;
        // Splitting on the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes.
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon > 0) {
                part.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
            }
        }
        const QByteArray disposition = part.header("Content-Disposition");
        for (const QByteArray &param : disposition.split(';')) {
            const QByteArray p = param.trimmed();
            auto unquote = [](QByteArray v) {
                // The size check keeps a lone quote character, which both starts and ends with a
                // quote, from being cut to a negative length.
                if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2) {
                    v = v.mid(1, v.size() - 2);
                }
                return v;
            };
            if (p.startsWith("name=")) {
                part.name = unquote(p.mid(5));
            } else if (p.startsWith("filename=")) {
                // Setting the optional at all marks the part as a file, even for filename="", and
                // DevRequest::field then passes it over.
                part.filename = unquote(p.mid(9));
            }
        }
        // The four bytes of the blank line are skipped: with headerEnd at 50 and next at 59, the
        // data is the 5 bytes from 54 to 58.
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Stepping over the line break puts pos right on the delimiter, so the search below finds
        // it at once and the loop goes on from there.
        pos = next + 2;
        pos = body.indexOf(delimiter, pos);
    }
    return parts;
}

} // namespace

QByteArray DevPart::header(const QByteArray &name) const
{
    return headerOf(headers, name);
}

QByteArray DevRequest::header(const QByteArray &name) const
{
    return headerOf(headers, name);
}

// Tells a header that was sent empty from one that was not sent, which header() cannot do.
bool DevRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString DevRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

boost::json::object DevRequest::json() const
{
    // A request without a body counts as one with no fields, so handlers can read optional fields
    // without checking for a body first.
    if (body.trimmed().isEmpty()) {
        return {};
    }
    boost::system::error_code ec;
    boost::json::value value =
        boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
    // Valid JSON that is not an object, such as [] or 5, is refused too. The exception type
    // matters: dispatch turns invalid_argument into 400 and other standard exceptions into 500.
    if (ec || !value.is_object()) {
        throw std::invalid_argument("The request body is not a JSON object.");
    }
    return std::move(value.get_object());
}

std::optional<QString> DevRequest::field(const QByteArray &name) const
{
    for (const DevPart &part : parts) {
        // File parts are skipped even when the name fits, and the first text part of that name
        // wins. No such part gives nullopt, while an empty field gives an empty string.
        if (part.name == name && !part.filename) {
            return QString::fromUtf8(part.data);
        }
    }
    return std::nullopt;
}

DevReply DevReply::json(const boost::json::value &value, int status)
{
    DevReply reply;
    reply.status = status;
    const std::string text = boost::json::serialize(value);
    reply.body = QByteArray(text.data(), qsizetype(text.size()));
    return reply;
}

// The text goes out as it is, without being parsed or checked, so the caller answers for its being
// valid JSON.
DevReply DevReply::jsonText(QByteArray text, int status)
{
    DevReply reply;
    reply.status = status;
    reply.body = std::move(text);
    return reply;
}

// Errors share one shape, {"message": "..."}, whether they come from dispatch or from
// missingHandler.
DevReply DevReply::error(int status, const QString &message)
{
    boost::json::object body;
    const QByteArray utf8 = message.toUtf8();
    body["message"] = std::string_view(utf8.constData(), size_t(utf8.size()));
    return json(body, status);
}

DevReply DevReply::noContent()
{
    DevReply reply;
    reply.status = 204;
    // An empty content type makes respond leave the Content-Type line out, as there is no body to
    // describe.
    reply.contentType.clear();
    return reply;
}

DevServer::DevServer(QObject *parent)
    : QAbstractHttpServer(parent), _realtime(new RealtimeEndpoint(*this))
{
    registerBuiltInRoutes();
}

DevServer::~DevServer() = default;

quint16 DevServer::start(quint16 port)
{
    // With port 0 the system picks the port, so the one really bound is kept: origin() builds its
    // address from it and comeBack() listens on it again.
    _port = listen(QHostAddress::LocalHost, port);
    return _port;
}

void DevServer::goAway()
{
    for (QTcpServer *listener : servers()) {
        listener->close();
        // Accepted sockets are the listener's children, kept-alive ones included.
        for (QTcpSocket *socket : listener->findChildren<QTcpSocket *>()) {
            // abort() closes at once and throws away unsent data, so a client sees a broken
            // connection and not an orderly end.
            socket->abort();
        }
    }
    _realtime->dropAll();
}

bool DevServer::comeBack()
{
    // Closed listeners stay in the server's list and can be reused. The list is empty when start()
    // never succeeded, and then there is no port to come back to.
    const QList<QTcpServer *> listeners = servers();
    if (listeners.isEmpty()) {
        return false;
    }
    for (QTcpServer *listener : listeners) {
        // A listener that is still open is left alone, so calling this without goAway() before it
        // does no harm.
        if (!listener->isListening() && !listener->listen(QHostAddress::LocalHost, _port)) {
            return false;
        }
    }
    return true;
}

void DevServer::loadDemo(bool large)
{
    // This one replaces the data, so it comes first; the merges below add to it.
    loadSeed(QStringLiteral("demo"));
    if (!large) {
        for (const char *seed : {"demo_chats", "billing", "demo_support", "demo_documents",
                                 "demo_admin_support", "admin_catalogue", "admin_payments"}) {
            mergeSeed(QString::fromLatin1(seed));
        }
        // Runs after the merges so that it works on the complete seeded data.
        applySeededDocuments(*this);
    }
    // The demo's board and the large seed are made at start rather than stored.
    BoardSeed::addGenerated(_data, large ? BoardSeed::largeSizes() : BoardSeed::demoSizes());
    // The long conversations: the demo's with real files, the large seed's decorated.
    if (large) {
        // The chat is chosen from the data as it stands, so the generated records have to be in
        // place by now.
        MessageSeed::decorateChat(_data, MessageSeed::lastChatId(_data));
    } else {
        MessageSeed::addHistoryChat(_data);
    }
    // Set last: a seed file that throws leaves demo mode as it was.
    demoMode = true;
}

QString DevServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString DevServer::baseUrl() const
{
    return origin() + QStringLiteral("/api");
}

// A bare name is looked up in the seed folder, so "demo" becomes <seed folder>/demo.json. Anything
// with a slash or ending in .json is used as a path. The data is replaced only once the file has
// parsed as an object.
void DevServer::loadSeed(const QString &nameOrPath)
{
    QString path = nameOrPath;
    if (!path.contains(QLatin1Char('/')) && !path.endsWith(QLatin1String(".json"))) {
        path = seedFolder() + QStringLiteral("/%1.json").arg(nameOrPath);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Unable to open the seed file " + path.toStdString());
    }
    const QByteArray bytes = file.readAll();
    boost::system::error_code ec;
    boost::json::value value =
        boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), ec);
    if (ec || !value.is_object()) {
        throw std::runtime_error("The seed file " + path.toStdString() + " is not a JSON object");
    }
    _data = std::move(value.get_object());
    // Tokens are added to those already known and not swapped for them, so tokens from an earlier
    // seed keep working after a merge. Entries whose value is not an integer user id are skipped.
    if (auto *tokens = _data.if_contains("tokens"); tokens && tokens->is_object()) {
        for (const auto &entry : tokens->get_object()) {
            if (entry.value().is_int64()) {
                _tokens.insert(QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())),
                               entry.value().get_int64());
            }
        }
    }
}

void DevServer::mergeSeed(const QString &nameOrPath)
{
    // loadSeed overwrites _data, so the current data is set aside, the new file is read into the
    // empty place and taken out again, and the old data is put back before merging.
    boost::json::object base = std::move(_data);
    loadSeed(nameOrPath);
    boost::json::object extra = std::move(_data);
    _data = std::move(base);
    for (auto &entry : extra) {
        if (entry.value().is_array()) {
            // Lists grow at the end and ids are not compared: [1, 2] merged with [2, 3] becomes
            // [1, 2, 2, 3], and findById then gives the first 2.
            boost::json::array &list = collection(entry.key());
            for (boost::json::value &item : entry.value().get_array()) {
                list.push_back(std::move(item));
            }
        } else {
            // Values that are not lists replace the one of the same name.
            _data[entry.key()] = std::move(entry.value());
        }
    }
}

// A value of another type under the key is replaced by an empty array. The reference points into
// _data, so it must not be kept across a reload or the adding of new top-level keys, which may
// move the values.
boost::json::array &DevServer::collection(std::string_view key)
{
    boost::json::value &slot = _data[key];
    if (!slot.is_array()) {
        slot = boost::json::array();
    }
    return slot.get_array();
}

// The pointer leads into the collection's array and is good only until that array grows, shrinks
// or is replaced; look the record up again after such a change.
boost::json::object *DevServer::findById(std::string_view key, qint64 id)
{
    boost::json::array &list = collection(key);
    // Checks the range, the type and the id, so a kept position that has gone stale is noticed and
    // not followed. If the record before id 9 is erased, 9 moves from position 4 to 3, the check
    // at 4 fails, and the scan below finds it and rebuilds the positions.
    const auto holds = [&list, id](qsizetype position) -> boost::json::object * {
        if (position < 0 || position >= qsizetype(list.size()) || !list[position].is_object()) {
            return nullptr;
        }
        boost::json::object &item = list[position].get_object();
        const auto *v = item.if_contains("id");
        return v && v->is_int64() && v->get_int64() == id ? &item : nullptr;
    };
    // At scale a list reply looks several records up for each of its items: positions are
    // kept per collection, checked on use, and worked out again when they no longer hold
    // (the routes change the collections in place).
    QHash<qint64, qsizetype> &positions = _idPositions[std::string(key)];
    if (const auto it = positions.constFind(id); it != positions.cend()) {
        if (boost::json::object *item = holds(*it)) {
            return item;
        }
    }
    // Not where it was kept: looked for as before, and where it is found the positions are
    // worked out again (an id that is not there costs no more than it did).
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
        if (boost::json::object *item = holds(i)) {
            positions.clear();
            for (qsizetype j = qsizetype(list.size()) - 1; j >= 0; --j) {
                if (list[j].is_object()) {
                    const auto *v = list[j].get_object().if_contains("id");
                    if (v && v->is_int64()) {
                        // From the end, so that the first of equal ids is the one kept.
                        positions.insert(v->get_int64(), j);
                    }
                }
            }
            return item;
        }
    }
    return nullptr;
}

// One more than the highest id: ids 3 and 7 give 8, an empty collection gives 1. Nothing is
// reserved, so two calls give the same id unless a record is added between them.
qint64 DevServer::nextId(std::string_view key)
{
    qint64 max = 0;
    for (const boost::json::value &item : collection(key)) {
        if (item.is_object()) {
            const auto *v = item.get_object().if_contains("id");
            if (v && v->is_int64()) {
                max = std::max<qint64>(max, v->get_int64());
            }
        }
    }
    return max + 1;
}

boost::json::object *DevServer::user(qint64 id)
{
    return findById("users", id);
}

void DevServer::route(const QString &method, const QString &pattern, Handler handler, bool auth)
{
    // The pattern is cut into segments once, here: "/api/loads/{id}" becomes api, loads, {id}.
    // Empty segments are dropped on both sides, so a trailing slash makes no difference to
    // matching.
    _routes.append(
        {method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler), auth});
}

void DevServer::overrideRoute(const QString &method, const QString &path, DevReply reply, int times)
{
    _overrides.insert(method + QLatin1Char(' ') + path, {std::move(reply), times});
}

void DevServer::clearOverrides()
{
    _overrides.clear();
    _droppedAnswers.clear();
}

void DevServer::dropAnswerOf(const QString &method, const QString &path, int times)
{
    _droppedAnswers.insert(method + QLatin1Char(' ') + path, times);
}

QString DevServer::issueToken(qint64 userId)
{
    // The counter keeps tokens of one run apart even for the same user, and the random part, in
    // hexadecimal, makes those of another run differ. User 7's first token looks like
    // dev.7.1.9f3c.
    const QString token = QStringLiteral("dev.%1.%2.%3")
                              .arg(userId)
                              .arg(++_tokenCounter)
                              .arg(QRandomGenerator::global()->generate64(), 0, 16);
    _tokens.insert(token, userId);
    return token;
}

void DevServer::revokeToken(const QString &token)
{
    _tokens.remove(token);
}

std::optional<qint64> DevServer::userForToken(const QString &token) const
{
    auto it = _tokens.constFind(token);
    if (it == _tokens.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// Gives copies in order of arrival, which stay good after clearLog(). The path is the decoded one,
// without the query.
QList<DevRequest> DevServer::requestsTo(const QString &method, const QString &path) const
{
    QList<DevRequest> out;
    for (const DevRequest &r : _log) {
        if (r.method == method && r.path == path) {
            out.append(r);
        }
    }
    return out;
}

DevReply DevServer::dispatch(DevRequest &request)
{
    // Overrides are looked up by the decoded path and come before the body, route and sign-in
    // checks, so a scripted reply is given even for an unknown path or without a token.
    const QString key = request.method + QLatin1Char(' ') + request.path;
    if (auto it = _overrides.find(key); it != _overrides.end()) {
        DevReply reply = it->reply;
        // The reply was copied above because erase destroys the entry. With times 2 the count goes
        // to 1, then to 0 and the entry is removed; -1 is not positive, so it is not counted down.
        if (it->times > 0 && --it->times == 0) {
            _overrides.erase(it);
        }
        return reply;
    }

    if (request.header("Content-Type").startsWith("application/json") &&
        !request.body.trimmed().isEmpty()) {
        try {
            // Only checks the body; the result is thrown away. A malformed body is thus answered
            // with 400 before routing, even if the handler would not have read it.
            request.json();
        } catch (const std::invalid_argument &) {
            return DevReply::error(400, QStringLiteral("The request body is not a JSON object."));
        }
    }

    // Split before decoding: "%2F" inside a segment stays part of that segment.
    QStringList segments = request.rawPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString &segment : segments) {
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    }
    // Remembers that some pattern fitted the path, so that a wrong method gets 405 and only an
    // unknown path gets 404.
    bool pathKnown = false;
    // Routes are tried in the order they were registered and the first fit on path and method
    // answers. A {name} segment fits any text, so a fixed path it would also fit has to be
    // registered before it.
    for (const Route &route : std::as_const(_routes)) {
        if (route.segments.size() != segments.size()) {
            continue;
        }
        QHash<QString, QString> params;
        bool match = true;
        for (qsizetype i = 0; i < segments.size() && match; ++i) {
            const QString &want = route.segments.at(i);
            if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) {
                params.insert(want.mid(1, want.size() - 2), segments.at(i));
            } else if (want != segments.at(i)) {
                match = false;
            }
        }
        if (!match) {
            continue;
        }
        pathKnown = true;
        if (route.method != request.method) {
            continue;
        }
        // Set before the sign-in check, so the log shows the path parameters of a request refused
        // with 401 as well.
        request.params = params;
        if (route.auth && !request.userId) {
            return DevReply::error(401, QStringLiteral("Unauthenticated."));
        }
        try {
            // The more specific invalid_argument has to be caught first, since it is a
            // std::exception too and would otherwise end as 500.
            return route.handler(request);
        } catch (const std::invalid_argument &e) {
            return DevReply::error(400, QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            return DevReply::error(500, QString::fromUtf8(e.what()));
        }
    }
    if (pathKnown) {
        return DevReply::error(405, QStringLiteral("The method is not supported for this route."));
    }
    return DevReply::error(404, QStringLiteral("Not found."));
}

bool DevServer::handleRequest(const QHttpServerRequest &http, QTcpSocket *socket)
{
    // Returning true without an answer hands the socket to Qt's WebSocket server; false
    // gets the 404 of missingHandler.
    if (RealtimeEndpoint::isUpgrade(http)) {
        return _realtime->acceptsUpgrade(http);
    }
    DevRequest request;
    request.method = methodName(http.method());
    const QUrl url = http.url();
    request.path = url.path(QUrl::FullyDecoded);
    request.rawPath = url.path(QUrl::FullyEncoded);
    request.rawQuery = url.query(QUrl::FullyEncoded);
    // Parsed from the encoded form, so an encoded "&" stays inside its value: a=x%26y is one item
    // and not two. queryValue decodes it on reading.
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (const auto &h : http.headers()) {
        request.headers.append({h.first, h.second});
    }
    request.body = http.body();
    const QByteArray contentType = request.header("Content-Type");
    if (contentType.startsWith("multipart/form-data")) {
        request.parts = parseMultipart(request.body, contentType);
    }
    const QByteArray authorization = request.header("Authorization");
    if (authorization.startsWith("Bearer ")) {
        request.userId = userForToken(QString::fromUtf8(authorization.mid(7)));
    }
    // A token can outlive its user, for example when the record is deleted or other data is
    // loaded. Such a request counts as not signed in and gets 401 on routes that need a user.
    if (request.userId && !user(*request.userId)) {
        request.userId.reset();
    }

    // Logged before the handler runs, so a handler that looks at the log finds its own request
    // there. The path parameters are not known yet and are filled in after dispatch.
    _log.append(request);
    DevReply reply = dispatch(request);
    if (const auto dropped = _droppedAnswers.find(request.method + QLatin1Char(' ') + request.path);
        dropped != _droppedAnswers.end()) {
        // Marked only after dispatch, so what the route changed stays changed although the client
        // gets no answer.
        reply.drop = true;
        if (--dropped.value() <= 0) {
            _droppedAnswers.erase(dropped);
        }
    }
    if (replyDelay) {
        // Added to the reply's own delay: a scripted 50 ms and 200 ms from here make 250 ms.
        reply.delayMs += replyDelay(request);
    }
    _log.last().params = request.params;
    Q_EMIT requestLogged(request.method, request.path);

    // The client may hang up while the reply waits, and the socket may be deleted; the guarded
    // pointer then turns null and nothing is written. The signal is still sent, so whoever waits
    // for it is not left hanging.
    QPointer<QTcpSocket> guard(socket);
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this,
                           [this, guard, reply, method = request.method, path = request.path] {
                               if (guard) {
                                   respond(guard, reply);
                               }
                               Q_EMIT delayedReplySent(method, path);
                           });
    } else {
        respond(socket, reply);
    }
    return true;
}

// Reached when handleRequest returns false, which it does for an upgrade the realtime endpoint
// does not accept.
void DevServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    respond(socket, DevReply::error(404, QStringLiteral("Not found.")));
}

void DevServer::respond(QTcpSocket *socket, const DevReply &reply)
{
    if (reply.drop) {
        socket->abort();
        return;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) {
        out += "Content-Type: " + reply.contentType + "\r\n";
    }
    for (const auto &[key, value] : reply.headers) {
        out += key + ": " + value + "\r\n";
    }
    // The connection is kept open, so the length is how the client knows where this answer ends
    // and the next begins. HTTP does not allow the header on a 204, which has no body.
    if (reply.status != 204) {
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    out += "Connection: keep-alive\r\n\r\n";
    socket->write(out);
    if (reply.status != 204) {
        // Apart from the head: a list of megabytes is not copied once more.
        socket->write(reply.body);
    }
}

// The order counts where patterns overlap, because dispatch takes the first route that fits.
void DevServer::registerBuiltInRoutes()
{
    registerAccountRoutes(*this);
    registerSessionRoutes(*this);
    registerBroadcastRoutes(*this);
    registerBoardRoutes(*this);
    registerChatRoutes(*this);
    registerQrRoutes(*this);
    registerCompanyRoutes(*this);
    registerAdRoutes(*this);
    registerCountryRoutes(*this);
    registerTeamRoutes(*this);
    registerBillingRoutes(*this);
    registerAdminRoutes(*this);
    registerSupportRoutes(*this);
    registerAdminPaymentRoutes(*this);
    registerSecurityRoutes(*this);
    registerAdminSupportRoutes(*this);
    registerAdminPlanRoutes(*this);
}

int DevServer::publish(const QString &channel, const QString &event,
                       const boost::json::object &data)
{
    return _realtime->publish(channel, event, data);
}

#include "moc_dev_server.cpp"
