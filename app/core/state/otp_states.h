#pragma once

// The two small records of the one-time-code sign-in: the resend timing of the last code
// request and the state of the server's browser security check.

#include "base/json.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

struct OtpRequestState
{
    // In the given local time zone; none when absent or not an ISO-8601 time.
    std::optional<QDateTime> resendAvailableAt;
    std::optional<qint64> retryAfterSeconds;

    static OtpRequestState fromJson(const Json::Object &json, const QTimeZone &localZone);
};

struct OtpRiskChallengeState
{
    // "pending", "passed" or "expired" are the values the sign-in screen acts on.
    QString status = QStringLiteral("pending");

    static OtpRiskChallengeState fromJson(const Json::Object &json);
};

// An ISO-8601 date-time text (a time without offset is local), in the given zone.
std::optional<QDateTime> parseIsoDateTime(const QString &text, const QTimeZone &localZone);
