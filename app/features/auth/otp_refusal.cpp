/*
 * Reads the timing and security-check details of a one-time code request and turns them into a
 * resend time and a countdown. OtpRefusal::fromBody extracts the fields of a refused request's
 * JSON body, with intValue accepting numbers in several forms, and resendAt then picks the next
 * allowed moment. A successful request goes through resendAtAfterRequest instead, and
 * cooldownSeconds turns either result into seconds. The current time is always passed in, so
 * nothing here reads a clock or keeps state.
 */
#include "features/auth/otp_refusal.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace OtpTiming {

int cooldownSeconds(const std::optional<QDateTime> &resendAt, const QDateTime &now)
{
    if (!resendAt) {
        return 0;
    }
    // Milliseconds divided toward zero, so 1.9 s left shows 1 and -0.5 s shows 0.
    const qint64 seconds = now.msecsTo(*resendAt) / 1000;
    // The clamp works on 64 bits before the cast, so a date years ahead gives 99999 instead of
    // overflowing int, and a past one gives 0.
    return int(std::clamp<qint64>(seconds, 0, kMaxCooldownSeconds));
}

std::optional<qint64> intValue(const Json::Value *value)
{
    if (!value) {
        return std::nullopt;
    }
    if (value->is_int64()) {
        return value->get_int64();
    }
    if (value->is_uint64()) {
        const std::uint64_t big = value->get_uint64();
        // An unsigned value above the signed maximum is capped there, because a plain cast would
        // turn it negative.
        return big > std::uint64_t(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(big);
    }
    return Json::parseInteger(Json::textFormUtf8(*value));
}

std::optional<QDateTime> resendAtAfterRequest(const std::optional<OtpRequestState> &state,
                                              const QDateTime &now)
{
    if (!state) {
        return std::nullopt;
    }
    if (state->resendAvailableAt) {
        return state->resendAvailableAt;
    }
    if (state->retryAfterSeconds && *state->retryAfterSeconds > 0) {
        return now.addSecs(*state->retryAfterSeconds);
    }
    return std::nullopt;
}

} // namespace OtpTiming

OtpRefusal OtpRefusal::fromBody(const Json::Object &body, const QTimeZone &localZone)
{
    OtpRefusal refusal;
    if (const Json::Value *antiSpam = Json::find(body, "anti_spam");
        antiSpam && antiSpam->is_object()) {
        const Json::Object &check = antiSpam->get_object();
        // A missing key and a JSON null both give an empty string, so needsSecurityCheck() is then
        // false.
        const auto textOf = [&check](std::string_view key) {
            const Json::Value *value = Json::find(check, key);
            return value && !value->is_null() ? Json::textFormOf(*value) : QString();
        };
        refusal.action = textOf("action");
        refusal.riskChallengeId = textOf("risk_challenge_id");
        refusal.riskChallengePageUrl = textOf("risk_challenge_page_url");
    }
    refusal.retryAfterSeconds = OtpTiming::intValue(Json::find(body, "retry_after_seconds"));
    if (const Json::Value *at = Json::find(body, "resend_available_at"); at && !at->is_null()) {
        refusal.resendAvailableAt = parseIsoDateTime(Json::textFormOf(*at), localZone);
    }
    return refusal;
}

std::optional<QDateTime> OtpRefusal::resendAt(const QDateTime &now,
                                              const std::optional<QDateTime> &current) const
{
    if (resendAvailableAt) {
        return resendAvailableAt;
    }
    // A wait of zero or less counts as no wait, so the countdown already running is kept.
    if (retryAfterSeconds && *retryAfterSeconds > 0) {
        return now.addSecs(*retryAfterSeconds);
    }
    return current;
}
