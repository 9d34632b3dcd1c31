#pragma once

// The one transport to the server's JSON REST API.

#include "core/errors.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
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

class ApiClient : public QObject
{
    Q_OBJECT
public:
    // The store is not owned; it must outlive the client.
    ApiClient(QString baseUrl, SecureStore *storage, QObject *parent = nullptr);
    ~ApiClient() override;

    const QString &baseUrl() const { return _baseUrl; }
    QNetworkAccessManager *client() const { return _client; }
    SecureStore *storage() const { return _storage; }
    // The current bearer token; none means signed out.
    const std::optional<QString> &token() const { return _token; }

    // The query, when given, replaces the URL's query; without it the path is used as is.
    QCoro::Task<Json::Object> get(QString path, std::optional<ApiQuery> query = std::nullopt);
    QCoro::Task<Json::Object> post(QString path, Json::Object body);
    QCoro::Task<Json::Object> put(QString path, Json::Object body);
    // DELETE ("delete" is a C++ keyword).
    QCoro::Task<Json::Object> del(QString path);
    QCoro::Task<Json::Object> multipartPost(QString path, QList<ApiUpload> uploads,
                                            ApiFields fields = {});
    QCoro::Task<QByteArray> getBytes(QString pathOrUrl);
    QUrl resolveUri(const QString &pathOrUrl) const;

    QCoro::Task<void> loadToken();
    // A sign-in: the token becomes current and is stored under "jwt"; a stored
    // "admin_jwt" of an earlier session is deleted.
    QCoro::Task<void> saveToken(QString token);
    // Removes both tokens from the secure store and memory.
    QCoro::Task<void> clearToken();
    // The current session stays in memory only ("Stay logged in" unchecked): the stored
    // tokens are removed, and until the next sign-in or sign-out the impersonation swaps
    // keep both tokens in memory and write nothing.
    QCoro::Task<void> keepSessionInMemory();
    bool sessionInMemoryOnly() const { return _inMemoryOnly; }
    // Drops the tokens from memory only; the secure store keeps them for the next start.
    void forgetToken();
    // Keeps the administrator's token ("admin_jwt", unless one is kept already: a nested
    // impersonation) and makes the given one current.
    QCoro::Task<void> beginImpersonation(QString token);
    QCoro::Task<bool> endImpersonation();

    // Header values for a multipart Content-Disposition: quotes escaped, CR and LF removed.
    static QByteArray escapeMultipartName(const QString &name);
    // Turns an answer's bytes into a JSON object by the rules every operation shares.
    static Json::Object decodeAnswer(const QByteArray &bytes, const QByteArray &contentType,
                                     int status);
    // Percent-encodes one path segment; an empty id, "." and ".." are refused.
    static QString pathSegment(const QString &id);

    static constexpr int kTransferTimeoutMs = 60000;
    static constexpr int kMaxDownloadRedirects = 10;

private:
    QNetworkRequest jsonRequest(const QUrl &url) const;
    QCoro::Task<Json::Object> sendJson(QByteArray verb, QUrl url, QByteArray body);
    QUrl urlFor(const QString &path) const;
    bool sameOriginAsApi(const QUrl &url) const;
    // Makes the token current without a sign-in's clean-up, stored unless in memory only.
    QCoro::Task<void> setCurrentToken(QString token);
    QCoro::Task<void> removeStoredTokens();

    QString _baseUrl;
    QNetworkAccessManager *_client;
    SecureStore *_storage;
    std::optional<QString> _token;
    bool _inMemoryOnly = false;
    // The administrator's token during an impersonation of a session kept in memory only.
    std::optional<QString> _memoryAdminToken;
};
