/*
 * Sends the QR sign-in and country list requests and turns their JSON replies into typed values.
 * Each request awaits one API call and then reads the reply, where a missing field becomes none or
 * a default instead of an error. startQrSession yields the session id and poll token that
 * qrSessionStatus asks with, and redeemQrSession uses a session id to obtain the sign-in token.
 */
#include "features/auth/auth_requests.h"

#include "core/api/api_client.h"

namespace {

// The reply's value as its text form; none when absent.
std::optional<QString> textOf(const Json::Object &reply, std::string_view key)
{
    const Json::Value *value = Json::find(reply, key);
    return value ? std::optional<QString>(Json::textFormOf(*value)) : std::nullopt;
}

std::optional<QString> nonEmpty(std::optional<QString> text)
{
    // An empty id or token is treated as absent, so callers need to test for one case only.
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::optional<QDateTime> parseExpiry(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    // The form with milliseconds is tried first, then plain ISO. Text that neither can read gives
    // none, just like a missing field.
    QDateTime time = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!time.isValid()) {
        time = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    }
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QString statusOf(const Json::Object &reply)
{
    // Only a missing status becomes "pending"; an empty one is passed on as it came.
    return textOf(reply, "status").value_or(QStringLiteral("pending"));
}

QString qrSessionPath(const QString &sessionId)
{
    return QStringLiteral("/auth/qr-sessions/") + ApiClient::pathSegment(sessionId);
}

} // namespace

namespace AuthRequests {

QCoro::Task<QrSignInSession> startQrSession(ApiClient &api, Json::Object device)
{
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/auth/qr-sessions"), std::move(device));
    const Json::Object reply = co_await std::move(request);
    QrSignInSession session;
    session.sessionId = nonEmpty(textOf(reply, "session_id"));
    session.pollToken = nonEmpty(textOf(reply, "poll_token"));
    // Unlike the id and token, an empty payload is kept.
    session.payload = textOf(reply, "qr_payload");
    session.expiresAt = parseExpiry(textOf(reply, "expires_at"));
    session.status = statusOf(reply);
    co_return session;
}

QCoro::Task<QString> qrSessionStatus(ApiClient &api, QString sessionId, QString pollToken)
{
    QCoro::Task<Json::Object> request =
        api.get(qrSessionPath(sessionId), ApiQuery{{QStringLiteral("poll_token"), pollToken}});
    const Json::Object reply = co_await std::move(request);
    co_return statusOf(reply);
}

QCoro::Task<std::optional<QString>> redeemQrSession(ApiClient &api, QString sessionId,
                                                    Json::Object body)
{
    QCoro::Task<Json::Object> request =
        api.post(qrSessionPath(sessionId) + QStringLiteral("/redeem"), std::move(body));
    const Json::Object reply = co_await std::move(request);
    co_return nonEmpty(textOf(reply, "token"));
}

QCoro::Task<DialCountries::ServerList> countries(ApiClient &api,
                                                 std::optional<QString> deviceRegion)
{
    std::optional<ApiQuery> query;
    // Without a region the request carries no query at all, not an empty parameter.
    if (deviceRegion) {
        query = ApiQuery{{QStringLiteral("device_region"), *deviceRegion}};
    }
    QCoro::Task<Json::Object> request = api.get(QStringLiteral("/locations/countries"), query);
    const Json::Object reply = co_await std::move(request);
    co_return DialCountries::readServerList(reply);
}

} // namespace AuthRequests
