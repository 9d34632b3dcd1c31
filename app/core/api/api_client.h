#pragma once

// The one transport to the server's JSON REST API. The bearer token its requests carry is
// the session's (SessionTokens), which the client holds.

#include "base/errors.h"
#include "base/json.h"
#include "base/lifetime.h"
#include "base/timings.h"
#include "core/api/session_tokens.h"
#include "core/perf/answer_queue.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class SecureStore;

// One file of a multipart upload.
struct ApiUpload
{
    QString field;
    QString filename;
    QByteArray bytes;
};

// Query values and multipart text fields keep the caller's order.
using ApiQuery = QList<std::pair<QString, QString>>;
using ApiFields = QList<std::pair<QString, QString>>;

// What a reader made of an answer: its value, or the error reading failed with, kept so that
// the caller raises it where it would have read the answer itself.
template <class T> class Decoded
{
public:
    // The value; rethrows the reader's error.
    T take()
    {
        if (_error) {
            std::rethrow_exception(_error);
        }
        return std::move(*_value);
    }

    template <class Read> void readFrom(Read &read, const Json::Object &answer)
    {
        try {
            _value.emplace(read(answer));
        } catch (...) {
            _error = std::current_exception();
        }
    }

private:
    std::optional<T> _value;
    std::exception_ptr _error;
};

class ApiClient : public QObject
{
    Q_OBJECT
public:
    // The store of the session's tokens is not owned; it must outlive the client.
    ApiClient(QString baseUrl, SecureStore *storage, QObject *parent = nullptr);
    ~ApiClient() override;

    const QString &baseUrl() const { return _baseUrl; }
    QNetworkAccessManager *client() const { return _client; }
    // The session's tokens; requests carry the current one.
    SessionTokens &tokens() { return _tokens; }
    const SessionTokens &tokens() const { return _tokens; }

    // The query, when given, replaces the URL's query; without it the path is used as is.
    QCoro::Task<Json::Object> get(QString path, std::optional<ApiQuery> query = std::nullopt);
    QCoro::Task<Json::Object> post(QString path, Json::Object body);
    QCoro::Task<Json::Object> put(QString path, Json::Object body);
    // DELETE ("delete" is a C++ keyword).
    QCoro::Task<Json::Object> del(QString path);
    QCoro::Task<Json::Object> multipartPost(QString path, QList<ApiUpload> uploads,
                                            ApiFields fields = {});
    QCoro::Task<QByteArray> getBytes(QString pathOrUrl);

    // GET whose answer object goes to read instead of being returned. read runs on a worker
    // thread for a large answer, so it must touch no QObject and copy out of the answer what
    // it keeps (records do). The request fails as get's does; a failure of read is kept in
    // the result and raised by its take().
    template <class Read>
    auto getDecoded(QString path, std::optional<ApiQuery> query, Read read)
        -> QCoro::Task<Decoded<std::decay_t<std::invoke_result_t<Read &, const Json::Object &>>>>;

    // Answers of at least this many bytes are parsed and read on a worker thread; smaller
    // ones when they arrive. Every answer completes in the order of arrival either way.
    static constexpr qsizetype kWorkerAnswerBytes = 64 * 1024;
    qsizetype workerAnswerBytes() const { return _workerAnswerBytes; }
    void setWorkerAnswerBytes(qsizetype bytes) { _workerAnswerBytes = bytes; }
    // Answers that have arrived but whose callers have not had them yet: being read on a
    // worker, or waiting for one read there to complete first.
    int answersInReading() const { return _answers->pending(); }
    QUrl resolveUri(const QString &pathOrUrl) const;

    // Header values for a multipart Content-Disposition: quotes escaped, CR and LF removed.
    static QByteArray escapeMultipartName(const QString &name);
    // Turns an answer's bytes into a JSON object by the rules every operation shares.
    static Json::Object decodeAnswer(const QByteArray &bytes, const QByteArray &contentType,
                                     int status);
    // The same rules, but the answer is parsed into a reused arena and its object given to
    // read; read must copy out what it keeps.
    using AnswerReader = std::function<void(const Json::Object &)>;
    static void readAnswer(const QByteArray &bytes, const QByteArray &contentType, int status,
                           const AnswerReader &read);
    // Percent-encodes one path segment; an empty id, "." and ".." are refused.
    static QString pathSegment(const QString &id);
    // A numeric id's segment.
    static QString pathSegment(qint64 id);

    // The inactivity time-out of every request from now on.
    void setTransferTimeout(std::chrono::milliseconds timeout);
    static constexpr int kMaxDownloadRedirects = 10;

Q_SIGNALS:
    // A request sent with this bearer token was answered 401: the server no longer accepts
    // it. Emitted before the request's caller sees its failure.
    void sessionRefused(const QString &token);

private:
    template <class T, class Read> struct DecodingReader
    {
        std::shared_ptr<Decoded<T>> out;
        Read read;
        void operator()(const Json::Object &answer) { out->readFrom(read, answer); }
    };
    template <class T>
    static QCoro::Task<Decoded<T>> decodedOf(QCoro::Task<Json::Object> request,
                                             std::shared_ptr<Decoded<T>> out)
    {
        co_await std::move(request);
        co_return std::move(*out);
    }

    QNetworkRequest jsonRequest(const QUrl &url) const;
    QNetworkRequest plainRequest(const QUrl &url) const;
    // Tells about a 401 to a request sent with a token.
    void noteRefusal(QNetworkReply *reply, const std::optional<QString> &sentToken);
    // With a reader, the answer goes to it and the result is empty.
    QCoro::Task<Json::Object> sendJson(QByteArray verb, QUrl url, QByteArray body,
                                       AnswerReader read = {});
    // Completes a JSON answer in its turn: decoded into `into`, or given to read.
    QCoro::Task<void> completeJson(QNetworkReply *reply, QByteArray contentType, Json::Object &into,
                                   AnswerReader read);
    // What completes it, and whether that runs on a worker. Built outside the coroutine:
    // GCC 12 destroys the captures of a lambda written inside a co_await expression twice.
    struct AnswerWork
    {
        AnswerQueue::Work work;
        bool offThread = false;
    };
    AnswerWork jsonAnswerWork(QNetworkReply *reply, const QByteArray &contentType,
                              Json::Object &into, AnswerReader read) const;
    QUrl urlFor(const QString &path) const;
    QUrl urlFor(const QString &path, const std::optional<ApiQuery> &query) const;
    bool sameOriginAsApi(const QUrl &url) const;

    // Lifetime: the client can be destroyed while one of its coroutines waits (the app
    // closes, a test ends). Each coroutine that touches a member after a wait takes a watch of
    // _life before its first wait and checks it after it: a request then fails with
    // closedError. The destructor ends the life, then aborts the requests in flight and fails
    // the queued answers, so that their coroutines resume while the replies still exist.
    static ClientClosedError closedError(const QUrl &url);

    QString _baseUrl;
    QNetworkAccessManager *_client;
    SessionTokens _tokens;
    AnswerQueue *_answers;
    qsizetype _workerAnswerBytes = kWorkerAnswerBytes;
    int _transferTimeoutMs = int(Timings().requestTimeout.count());
    Lifetime _life;
};

template <class Read>
auto ApiClient::getDecoded(QString path, std::optional<ApiQuery> query, Read read)
    -> QCoro::Task<Decoded<std::decay_t<std::invoke_result_t<Read &, const Json::Object &>>>>
{
    using T = std::decay_t<std::invoke_result_t<Read &, const Json::Object &>>;
    auto out = std::make_shared<Decoded<T>>();
    AnswerReader reader = DecodingReader<T, Read>{out, std::move(read)};
    return decodedOf(sendJson("GET", urlFor(path, query), {}, std::move(reader)), std::move(out));
}
