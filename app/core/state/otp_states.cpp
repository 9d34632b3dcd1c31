/*
 * Reads the resend timing and the security-check status out of JSON replies, bringing times into
 * the caller's zone through parseIsoDateTime.
 */
#include "core/state/otp_states.h"

std::optional<QDateTime> parseIsoDateTime(const QString &text, const QTimeZone &localZone)
{
    QString iso = text.trimmed();
    // "2024-05-01 10:00:00" is ISO-8601 as well; Qt only reads the "T" form.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) {
        iso[10] = QLatin1Char('T');
    }
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    if (parsed.timeSpec() == Qt::LocalTime) {
        // A text without an offset keeps its clock time and only gets the zone: with a zone two
        // hours ahead of UTC, "10:00:00" stays 10:00, while "10:00:00Z" becomes 12:00 below.
        parsed = QDateTime(parsed.date(), parsed.time(), localZone);
    }
    return parsed.toTimeZone(localZone);
}

OtpRequestState OtpRequestState::fromJson(const Json::Object &json, const QTimeZone &localZone)
{
    OtpRequestState state;
    if (const Json::Value *at = Json::find(json, "resend_available_at")) {
        state.resendAvailableAt = parseIsoDateTime(Json::textFormOf(*at), localZone);
    }
    if (const Json::Value *retry = Json::find(json, "retry_after_seconds")) {
        // A number that is not held as int64 goes through its text form, as a string does.
        if (retry->is_int64()) {
            state.retryAfterSeconds = retry->get_int64();
        } else {
            state.retryAfterSeconds = Json::parseInteger(Json::textFormUtf8(*retry));
        }
    }
    return state;
}

OtpRiskChallengeState OtpRiskChallengeState::fromJson(const Json::Object &json)
{
    // Without a "status" the default "pending" stays.
    OtpRiskChallengeState state;
    if (const Json::Value *status = Json::find(json, "status")) {
        state.status = Json::textFormOf(*status);
    }
    return state;
}
