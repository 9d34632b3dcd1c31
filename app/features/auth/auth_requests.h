#pragma once

// What the sign-in screen asks of the server itself (the store carries the code sign-in,
// registration and passkeys): the QR sign-in session and the country list.

#include "base/json.h"
#include "features/auth/dial_country.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

class ApiClient;

// A new QR sign-in session as the server describes it.
struct QrSignInSession
{
    // None when the answer has none or an empty one: such a session cannot be polled.
    std::optional<QString> sessionId;
    std::optional<QString> pollToken;
    std::optional<QString> payload;
    std::optional<QDateTime> expiresAt;
    // "pending" when the answer names none.
    QString status;
};

namespace AuthRequests {
// device: the device's name, platform and client type.
QCoro::Task<QrSignInSession> startQrSession(ApiClient &api, Json::Object device);
// The session's status; "pending" when the answer names none.
QCoro::Task<QString> qrSessionStatus(ApiClient &api, QString sessionId, QString pollToken);
// Redeems an approved session: the session token it gives, none when it gives none.
QCoro::Task<std::optional<QString>> redeemQrSession(ApiClient &api, QString sessionId,
                                                    Json::Object body);
// The server's country list for the device's region, when it is known.
QCoro::Task<DialCountries::ServerList> countries(ApiClient &api,
                                                 std::optional<QString> deviceRegion);
} // namespace AuthRequests
