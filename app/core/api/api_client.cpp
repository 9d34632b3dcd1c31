#include "core/api/api_client.h"

#include "core/api/client_headers.h"

#include "core/perf/json_arena.h"
#include "core/perf/page_warmer.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The client keeps no cookies: every request is authorised by its bearer token only.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray value = p.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return value.toLower();
        }
    }
    return {};
}

bool isJsonLike(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime.isEmpty() || mime == "application/json" || mime.endsWith("+json");
}

// Builds a QUrl whose query values are fully percent-encoded ("C++" arrives as "C++").
QString encodeQuery(const ApiQuery &query)
{
    QString out;
    for (const auto &[key, value] : query) {
        if (!out.isEmpty()) {
            out += QLatin1Char('&');
        }
        out += QString::fromLatin1(QUrl::toPercentEncoding(key));
        out += QLatin1Char('=');
        out += QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return out;
}

// Takes an answer off its reply while it arrives. Copying a large answer out of the reply in
// one piece once it has ended stalls the UI thread far longer than a frame; many small copies
// as the data comes in do not. The reply's read buffer is bounded, so that the network thread
// holds back what the UI thread has not taken yet instead of piling it up for one long copy
// (a server on the same machine sends faster than the UI thread turns), and what is left
// when the reply ends is at most one slice. The answer buffer is reserved from the reply's
// length, and the pages of a buffer longer than a slice are touched by a warmer on a pooled
// thread ahead of the copies, which otherwise spend most of their time faulting them in.
constexpr auto kArrivingAnswer = "arrivingAnswer";

class ArrivingAnswer : public QObject
{
public:
    // The most bytes taken in one turn of the event loop.
    static constexpr qint64 kSliceBytes = 512 * 1024;
    // A large buffer is warmed in parts of at least this size, by at most so many warmers.
    static constexpr qsizetype kWarmPartBytes = 2 * 1024 * 1024;
    static constexpr qsizetype kMostWarmers = 3;
    static constexpr qint64 kMostReservedBytes = 64 * 1024 * 1024;

    explicit ArrivingAnswer(QNetworkReply *reply) : QObject(reply)
    {
        setObjectName(QString::fromLatin1(kArrivingAnswer));
        reply->setReadBufferSize(kSliceBytes);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            // The length is the server's word: no more than kMostReservedBytes is set aside
            // (and warmed) on it; a longer answer grows as it arrives.
            const qint64 length =
                std::min(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(),
                         kMostReservedBytes);
            if (length > _bytes.capacity()) {
                stopWarming();
                _bytes.reserve(length);
                if (length - _bytes.size() > kSliceBytes) {
                    char *const data = _bytes.data();
                    startWarming(data + _bytes.size(), data + _bytes.capacity());
                }
            }
        });
        connect(reply, &QIODevice::readyRead, this, [this, reply] { take(reply); });
        _retry.setSingleShot(true);
        _retry.setInterval(0);
        connect(&_retry, &QTimer::timeout, this, [this, reply] { take(reply); });
    }

    ~ArrivingAnswer() override { stopWarming(); }

    // The whole answer: what arrived so far and what is still buffered.
    static QByteArray takeFrom(QNetworkReply *reply)
    {
        auto *answer = static_cast<ArrivingAnswer *>(reply->findChild<QObject *>(
            QString::fromLatin1(kArrivingAnswer), Qt::FindDirectChildrenOnly));
        if (!answer) {
            return reply->readAll();
        }
        answer->stopWarming();
        answer->take(reply);
        return std::exchange(answer->_bytes, {});
    }

private:
    // Appends what the reply holds, read straight into the answer (one copy). Where the copy
    // would catch up with a warmer at work, it stops short, and the rest follows in the next
    // turn.
    void take(QNetworkReply *reply)
    {
        qint64 available = reply->bytesAvailable();
        if (available <= 0) {
            return;
        }
        const qsizetype before = _bytes.size();
        if (!_warmers.empty() && before + available > _bytes.capacity()) {
            // Longer than announced: the buffer moves, so the warmers end first.
            stopWarming();
        }
        if (!_warmers.empty()) {
            // The bytes and the terminator written after them.
            const char *const upTo = _bytes.constData() + before + available + 1;
            const char *limit = upTo;
            for (const std::shared_ptr<PageWarmer> &warmer : _warmers) {
                limit = std::min(limit, warmer->claim(upTo));
            }
            if (limit < upTo) {
                available = std::max<qint64>(limit - (_bytes.constData() + before) - 1, 0);
                if (!_retry.isActive()) {
                    _retry.start();
                }
                if (available == 0) {
                    return;
                }
            }
        }
        _bytes.resize(before + qsizetype(available));
        const qint64 got = reply->read(_bytes.data() + before, available);
        _bytes.resize(before + qsizetype(std::max<qint64>(got, 0)));
    }

    // Warmers for the pages of [from, end), each serving a part of its own so that the far
    // parts are warm by the time the copies get there.
    void startWarming(char *from, char *end)
    {
        const auto parts = std::clamp<qsizetype>((end - from) / kWarmPartBytes, 1, kMostWarmers);
        for (qsizetype part = 0; part < parts; ++part) {
            char *const to = part + 1 == parts ? end : from + (end - from) / (parts - part);
            _warmers.push_back(PageWarmer::start(from, to));
            from = to;
        }
    }

    void stopWarming()
    {
        for (const std::shared_ptr<PageWarmer> &warmer : std::exchange(_warmers, {})) {
            warmer->stop();
        }
    }

    QByteArray _bytes;
    std::vector<std::shared_ptr<PageWarmer>> _warmers;
    // Takes, in the next turn, what had to wait for a warmer.
    QTimer _retry;
};

// The body of a request that changes something, read once. Qt's HTTP layer sends a request
// again by itself when its connection closes before any answer, though the server may have
// read it, carried it out and lost only its link. A body that cannot be read a second time
// makes that resend fail instead (QNetworkReply::ContentReSendError): the request has gone
// once and its outcome is unknown, which the caller finds out from the server.
class OnceReadBody : public QIODevice
{
public:
    OnceReadBody(QByteArray bytes, QObject *parent) : QIODevice(parent), _bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return _bytes.size() - _offset + QIODevice::bytesAvailable();
    }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        const qint64 count = std::min<qint64>(most, _bytes.size() - _offset);
        if (count <= 0) {
            return -1;
        }
        std::memcpy(data, _bytes.constData() + _offset, size_t(count));
        _offset += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _offset = 0;
};

// Qt takes a sequential body as it comes only when told its length; otherwise it copies the
// body first into a buffer of its own, which it would read again.
void sendOnce(QNetworkRequest &request, qsizetype length)
{
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(length));
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
}

// A multipart form laid out as QHttpMultiPart lays it out, written here so that its body is
// read once (QHttpMultiPart's own device can be read again).
QByteArray multipartBoundary()
{
    QByteArray boundary = "boundary_.oOo._";
    for (int i = 0; i < 3; ++i) {
        boundary += QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    }
    return boundary;
}

// The URL as an error text names it: scheme, host, port and path. The query can hold a
// secret (the QR poll token) and error texts are shown and logged.
QString urlForErrors(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

TransportError transportError(QNetworkReply *reply)
{
    // Qt's own text may name the whole URL too. A resend refused (see OnceReadBody) follows
    // a connection that closed before any answer, for which Qt has no text of its own.
    QString reason = reply->error() == QNetworkReply::ContentReSendError
                         ? QStringLiteral("Connection closed")
                         : reply->errorString();
    const QString shown = urlForErrors(reply->url());
    for (const QString &full : {reply->url().toString(), reply->url().toDisplayString(),
                                QString::fromUtf8(reply->url().toEncoded())}) {
        if (!full.isEmpty()) {
            reason.replace(full, shown);
        }
    }
    const QString text = QStringLiteral("ClientException: %1, uri=%2").arg(reason, shown);
    // Only a connection that was never made surely carried nothing to the server.
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
        return TransportError(text);
    default:
        return TransportError(text, true);
    }
}

// The answer's text as UTF-8 for the parser: the bytes themselves when they are UTF-8 (the
// parser rejects invalid UTF-8 itself), else converted by their charset into `converted`.
// None when the bytes decode to no text at all: that answer reads as an empty object whatever
// its status.
std::optional<std::string_view> jsonText(const QByteArray &bytes, const QByteArray &contentType,
                                         QByteArray &converted)
{
    if (bytes.isEmpty()) {
        return std::string_view();
    }
    const QByteArray charset = charsetOf(contentType);
    if (charset == "utf-8" || charset == "utf8" || (charset.isEmpty() && isJsonLike(contentType))) {
        return std::string_view(bytes.constData(), size_t(bytes.size()));
    }
    auto encoding = QStringConverter::encodingForName(charset.constData());
    QStringDecoder decoder(encoding.value_or(QStringConverter::Latin1),
                           QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw FormatError(
            QStringLiteral("FormatException: Invalid %1 bytes.").arg(QString::fromLatin1(charset)));
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    converted = text.toUtf8();
    return std::string_view(converted.constData(), size_t(converted.size()));
}

const Json::Object &answerObject(const Json::Value &value)
{
    if (!value.is_object()) {
        throw TypeError(QStringLiteral("The answer is not a JSON object."));
    }
    return value.get_object();
}

bool succeeded(int status)
{
    return status >= 200 && status <= 299;
}

QByteArray downloadedBytes(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw transportError(reply);
    }
    if (!succeeded(status.toInt())) {
        throw ApiException(QStringLiteral("Unable to download this file."));
    }
    return ArrivingAnswer::takeFrom(reply);
}

// Built outside the coroutine: GCC 12 destroys the captures of a lambda written inside a
// co_await expression twice.
AnswerQueue::Work bytesWork(QNetworkReply *reply, QByteArray &into)
{
    return [reply, &into] { into = downloadedBytes(reply); };
}

// The same error, marked when the server had accepted the request.
template <class Error> [[noreturn]] void throwUnreadable(const Error &error, int status)
{
    if (succeeded(status)) {
        throw UnreadableAcceptedAnswer<Error>(error);
    }
    throw error;
}

ApiException refusal(Json::Object map, int status)
{
    // A blank message is none: a failure always has a text to show, and no screen takes a
    // refusal without one for success.
    QString message = QStringLiteral("Request failed");
    if (const Json::Value *m = map.if_contains("message"); m && m->is_string()) {
        if (QString text = Json::toQString(m->get_string()); !text.trimmed().isEmpty()) {
            message = std::move(text);
        }
    }
    return ApiException(message, std::move(map), status);
}

} // namespace

ApiClient::ApiClient(QString baseUrl, SecureStore *storage, QObject *parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _client(new QNetworkAccessManager(this)),
      _tokens(storage), _answers(new AnswerQueue(this))
{
    _client->setCookieJar(new NoCookieJar(_client));
    // The bearer token must not follow a redirect to another origin.
    _client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    _client->setTransferTimeout(_transferTimeoutMs);
}

ApiClient::~ApiClient()
{
    _life.end();
    // Requests in flight end now, while their replies still exist: their coroutines resume,
    // see that the client has gone and fail.
    const QList<QNetworkReply *> inFlight = _client->findChildren<QNetworkReply *>();
    const QList<QPointer<QNetworkReply>> replies(inFlight.begin(), inFlight.end());
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply) {
            reply->abort();
        }
    }
    // So do the answers still waiting in the queue, before the replies go.
    delete std::exchange(_answers, nullptr);
}

ClientClosedError ApiClient::closedError(const QUrl &url)
{
    return ClientClosedError(
        QStringLiteral("ClientException: The client was closed, uri=%1").arg(urlForErrors(url)));
}

void ApiClient::setTransferTimeout(std::chrono::milliseconds timeout)
{
    _transferTimeoutMs = int(timeout.count());
    _client->setTransferTimeout(_transferTimeoutMs);
}

QUrl ApiClient::urlFor(const QString &path) const
{
    return QUrl(_baseUrl + path);
}

QNetworkRequest ApiClient::plainRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    setClientHeaders(request);
    request.setTransferTimeout(_transferTimeoutMs);
    return request;
}

QNetworkRequest ApiClient::jsonRequest(const QUrl &url) const
{
    QNetworkRequest request = plainRequest(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    if (const std::optional<QString> &token = _tokens.token()) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    return request;
}

Json::Object ApiClient::decodeAnswer(const QByteArray &bytes, const QByteArray &contentType,
                                     int status)
{
    QByteArray converted;
    const std::optional<std::string_view> text = jsonText(bytes, contentType, converted);
    if (!text) {
        return {};
    }
    Json::Object map;
    if (!text->empty()) {
        Json::Value value;
        try {
            value = Json::parse(*text);
            answerObject(value);
        } catch (const FormatError &error) {
            throwUnreadable(error, status);
        } catch (const TypeError &error) {
            throwUnreadable(error, status);
        }
        map = std::move(value.get_object());
    }
    if (!succeeded(status)) {
        throw refusal(std::move(map), status);
    }
    return map;
}

void ApiClient::readAnswer(const QByteArray &bytes, const QByteArray &contentType, int status,
                           const AnswerReader &read)
{
    QByteArray converted;
    const std::optional<std::string_view> text = jsonText(bytes, contentType, converted);
    if (!text || text->empty()) {
        if (text && !succeeded(status)) {
            throw refusal({}, status);
        }
        read(Json::emptyObject());
        return;
    }
    Json::ParseArena arena;
    const Json::Object *parsed = nullptr;
    try {
        parsed = &answerObject(arena.parse(*text));
    } catch (const FormatError &error) {
        throwUnreadable(error, status);
    } catch (const TypeError &error) {
        throwUnreadable(error, status);
    }
    const Json::Object &map = *parsed;
    if (!succeeded(status)) {
        // The body outlives the arena.
        throw refusal(Json::detachedCopy(map), status);
    }
    read(map);
}

QCoro::Task<void> ApiClient::completeJson(QNetworkReply *reply, QByteArray contentType,
                                          Json::Object &into, AnswerReader read)
{
    AnswerWork answer = jsonAnswerWork(reply, contentType, into, std::move(read));
    co_await _answers->complete(std::move(answer.work), answer.offThread);
}

ApiClient::AnswerWork ApiClient::jsonAnswerWork(QNetworkReply *reply, const QByteArray &contentType,
                                                Json::Object &into, AnswerReader read) const
{
    // An HTTP status means the server answered, whatever Qt's own error code says.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return {[error = transportError(reply)] { throw error; }, false};
    }
    const QByteArray bytes = ArrivingAnswer::takeFrom(reply);
    const bool offThread = bytes.size() >= _workerAnswerBytes;
    const int code = status.toInt();
    if (read) {
        return {[bytes, contentType, code, read = std::move(read)] {
                    readAnswer(bytes, contentType, code, read);
                },
                offThread};
    }
    return {[bytes, contentType, code, &into] { into = decodeAnswer(bytes, contentType, code); },
            offThread};
}

QCoro::Task<Json::Object> ApiClient::sendJson(QByteArray verb, QUrl url, QByteArray body,
                                              AnswerReader read)
{
    const LifeWatch life = _life.watch();
    // Asked for by a caller that the closing client resumed: no reply on a manager that goes.
    if (life.gone()) {
        throw closedError(url);
    }
    QNetworkRequest request = jsonRequest(url);
    const std::optional<QString> sentToken = _tokens.token();
    QNetworkReply *raw = nullptr;
    if (verb == "GET") {
        raw = _client->get(request);
    } else {
        // Every other verb changes something on the server: sent once.
        sendOnce(request, body.size());
        auto *once = new OnceReadBody(std::move(body), nullptr);
        raw = _client->sendCustomRequest(request, verb, once);
        once->setParent(raw);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        raw, [](QNetworkReply *r) { r->deleteLater(); });
    new ArrivingAnswer(raw);
    co_await reply.get();
    if (life.gone()) {
        throw closedError(url);
    }
    noteRefusal(reply.get(), sentToken);
    Json::Object map;
    co_await completeJson(reply.get(), reply->rawHeader("Content-Type"), map, std::move(read));
    co_return map;
}

void ApiClient::noteRefusal(QNetworkReply *reply, const std::optional<QString> &sentToken)
{
    if (sentToken && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401) {
        Q_EMIT sessionRefused(*sentToken);
    }
}

QUrl ApiClient::urlFor(const QString &path, const std::optional<ApiQuery> &query) const
{
    QUrl url = urlFor(path);
    if (query) {
        url.setQuery(encodeQuery(*query), QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<Json::Object> ApiClient::get(QString path, std::optional<ApiQuery> query)
{
    co_return co_await sendJson("GET", urlFor(path, query), QByteArray());
}

QCoro::Task<Json::Object> ApiClient::post(QString path, Json::Object body)
{
    co_return co_await sendJson("POST", urlFor(path), Json::serializeBytes(body));
}

QCoro::Task<Json::Object> ApiClient::put(QString path, Json::Object body)
{
    co_return co_await sendJson("PUT", urlFor(path), Json::serializeBytes(body));
}

QCoro::Task<Json::Object> ApiClient::del(QString path)
{
    co_return co_await sendJson("DELETE", urlFor(path), QByteArray());
}

QByteArray ApiClient::escapeMultipartName(const QString &name)
{
    QByteArray out = name.toUtf8();
    out.replace("\r", "").replace("\n", "").replace("\"", "%22");
    return out;
}

QCoro::Task<Json::Object> ApiClient::multipartPost(QString path, QList<ApiUpload> uploads,
                                                   ApiFields fields)
{
    const LifeWatch life = _life.watch();
    if (life.gone()) {
        throw closedError(urlFor(path));
    }
    QNetworkRequest request = plainRequest(urlFor(path));
    const std::optional<QString> sentToken = _tokens.token();
    request.setRawHeader("Accept", "application/json");
    if (sentToken) {
        request.setRawHeader("Authorization", "Bearer " + sentToken->toUtf8());
    }

    const QByteArray boundary = multipartBoundary();
    QByteArray form;
    const auto addPart = [&form, &boundary](const QByteArray &disposition,
                                            const QByteArray &bytes) {
        form += "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n\r\n";
        form += bytes;
        form += "\r\n";
    };
    for (const auto &[name, value] : fields) {
        addPart("form-data; name=\"" + escapeMultipartName(name) + "\"", value.toUtf8());
    }
    for (const ApiUpload &upload : uploads) {
        addPart("form-data; name=\"" + escapeMultipartName(upload.field) + "\"; filename=\"" +
                    escapeMultipartName(upload.filename) + "\"",
                upload.bytes);
    }
    form += "--" + boundary + "--\r\n";
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=\"" + boundary + "\""));
    sendOnce(request, form.size());
    auto *once = new OnceReadBody(std::move(form), nullptr);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        _client->post(request, once), [](QNetworkReply *r) { r->deleteLater(); });
    once->setParent(reply.get());
    new ArrivingAnswer(reply.get());
    co_await reply.get();
    if (life.gone()) {
        throw closedError(request.url());
    }
    noteRefusal(reply.get(), sentToken);
    Json::Object map;
    // The streamed answer is read as UTF-8 whatever its type says.
    co_await completeJson(reply.get(), "application/json; charset=utf-8", map, {});
    co_return map;
}

bool ApiClient::sameOriginAsApi(const QUrl &url) const
{
    const QUrl base(_baseUrl);
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(url) == effectivePort(base);
}

QCoro::Task<QByteArray> ApiClient::getBytes(QString pathOrUrl)
{
    const LifeWatch life = _life.watch();
    QUrl url = resolveUri(pathOrUrl);
    if (life.gone()) {
        throw closedError(url);
    }
    // The token goes only to the API's own origin, never to a third-party file host. Files
    // are often served from such a host behind a redirect, so redirects are followed here,
    // one hop at a time, and once a hop has left the API's origin no later hop gets it.
    bool mayAuthorize = true;
    for (int hop = 0;; ++hop) {
        mayAuthorize = mayAuthorize && sameOriginAsApi(url);
        QNetworkRequest request = plainRequest(url);
        request.setRawHeader("Accept", "*/*");
        const std::optional<QString> &token = _tokens.token();
        if (token && mayAuthorize) {
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        }
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
            _client->get(request), [](QNetworkReply *r) { r->deleteLater(); });
        new ArrivingAnswer(reply.get());
        co_await reply.get();
        if (life.gone()) {
            throw closedError(url);
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (code >= 300 && code <= 399 && target.isValid() && hop < kMaxDownloadRedirects) {
            const QUrl next = url.resolved(target);
            // Never from https down to plain http, nor to anything but http and https.
            const bool downgrade =
                url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
            const bool web =
                next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https");
            if (!downgrade && web) {
                url = next;
                continue;
            }
        }
        // Not decoded, but still completed in its turn among the JSON answers; a refused or
        // failed download throws there.
        QByteArray bytes;
        AnswerQueue::Work work = bytesWork(reply.get(), bytes);
        co_await _answers->complete(std::move(work), false);
        co_return bytes;
    }
}

QUrl ApiClient::resolveUri(const QString &pathOrUrl) const
{
    if (pathOrUrl.startsWith(QLatin1String("http://")) ||
        pathOrUrl.startsWith(QLatin1String("https://"))) {
        return QUrl(pathOrUrl);
    }
    QUrl base(_baseUrl);
    if (pathOrUrl.startsWith(QLatin1String("/api/")) &&
        base.path().endsWith(QLatin1String("/api"))) {
        const QUrl relative(pathOrUrl);
        QUrl url = base;
        url.setPath(relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
        url.setFragment(relative.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
        return url;
    }
    return QUrl(_baseUrl + pathOrUrl);
}

QString ApiClient::pathSegment(const QString &id)
{
    if (id.isEmpty()) {
        throw AppException(QStringLiteral("Missing id."));
    }
    // Qt reads "%2E" as "." and normalises the path, so a "." or ".." segment would move
    // the request to another endpoint whatever its encoding.
    if (id == QLatin1String(".") || id == QLatin1String("..")) {
        throw AppException(QStringLiteral("Invalid id."));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString ApiClient::pathSegment(qint64 id)
{
    return pathSegment(QString::number(id));
}

#include "moc_api_client.cpp"
