#pragma once

// The timing rules of the phone card's code requests: the resend countdown, the wait that
// a successful request sets, and what a refused request's error body says (its wait and
// the browser security check it may ask for).

#include "base/json.h"
#include "core/state/otp_states.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace OtpTiming {

// The countdown never shows more than this many seconds.
constexpr qint64 kMaxCooldownSeconds = 99999;

// Whole seconds from now to resendAt (truncated toward zero), 0 … kMaxCooldownSeconds;
// 0 without a resend time.
int cooldownSeconds(const std::optional<QDateTime> &resendAt, const QDateTime &now);
// An integer as it is; any other value read from its text form; none when that is no
// whole number.
std::optional<qint64> intValue(const Json::Value *value);
// The earliest next request after a successful one: the server's time, else now plus its
// wait when that is above 0, else none.
std::optional<QDateTime> resendAtAfterRequest(const std::optional<OtpRequestState> &state,
                                              const QDateTime &now);

} // namespace OtpTiming

// The error body of a refused code request, as the phone card reads it.
struct OtpRefusal
{
    static inline const QString kSecurityCheckAction = QStringLiteral("turnstile_required");

    // Of "anti_spam" (an absent or malformed one counts as empty).
    QString action;
    QString riskChallengeId;
    QString riskChallengePageUrl;
    std::optional<qint64> retryAfterSeconds;
    std::optional<QDateTime> resendAvailableAt;

    static OtpRefusal fromBody(const Json::Object &body, const QTimeZone &localZone);

    bool needsSecurityCheck() const { return action == kSecurityCheckAction; }
    // The next resend time: the server's time, else now plus the wait when that is above
    // 0, else the current one unchanged.
    std::optional<QDateTime> resendAt(const QDateTime &now,
                                      const std::optional<QDateTime> &current) const;
};
