/*
 * Turns each settings action into one call on ApiClient, and the reply into the records the pages
 * use. The functions are coroutines without shared mutable state. Texts and JSON are taken by
 * value so that they survive the wait, while the client is a reference and must outlive the task.
 * Nothing is caught here: what the client throws reaches the caller, and passkeyChallenge and
 * companyTeam add failures of their own for replies they can't use. A passkey takes two calls,
 * with the id from passkeyChallenge handed on to registerPasskey.
 */
#include "features/settings/settings_requests.h"

#include "core/api/api_client.h"
#include "features/settings/account_rules.h"
#include "features/settings/settings_rules.h"

namespace SettingsRequests {

namespace {

const QString kPendingInvitationsPath = QStringLiteral("/company/invitations/pending");
const QString kTeamPath = QStringLiteral("/company/members");

// User 42 gives "/company/members/42"; changeMemberRole adds "/role" to it.
QString memberPath(qint64 userId)
{
    return kTeamPath + QLatin1Char('/') + QString::number(userId);
}

} // namespace

QCoro::Task<TwoFactorSetup> twoFactorSetup(ApiClient &api)
{
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/auth/2fa/enable"), Json::Object());
    const Json::Object reply = co_await std::move(request);
    co_return TwoFactorSetup{Account::replyText(reply, "secret"),
                             Account::replyText(reply, "otpauth_url")};
}

QCoro::Task<QStringList> verifyTwoFactor(ApiClient &api, QString code)
{
    Json::Object body;
    body["code"] = Json::fromQString(code);
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/auth/2fa/verify"), std::move(body));
    const Json::Object reply = co_await std::move(request);
    co_return Account::recoveryCodesOf(reply);
}

QCoro::Task<void> disableTwoFactor(ApiClient &api, QString entry)
{
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/auth/2fa/disable"), Account::disableBody(entry));
    co_await std::move(request);
}

QCoro::Task<QStringList> newRecoveryCodes(ApiClient &api, QString code)
{
    Json::Object body;
    body["code"] = Json::fromQString(code);
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/auth/2fa/recovery-codes"), std::move(body));
    const Json::Object reply = co_await std::move(request);
    co_return Account::recoveryCodesOf(reply);
}

QCoro::Task<QList<Passkey>> passkeys(ApiClient &api)
{
    QCoro::Task<Json::Object> request = api.get(QStringLiteral("/passkeys"));
    const Json::Object reply = co_await std::move(request);
    QList<Passkey> list;
    // A reply whose "data" is missing or no array counts as no passkeys, not as a failure.
    if (const Json::Value *data = Json::find(reply, "data"); data && data->is_array()) {
        for (const Json::Value &item : data->get_array()) {
            if (item.is_object()) {
                list.append(Passkey::fromJson(item.get_object()));
            }
        }
    }
    co_return list;
}

QCoro::Task<PasskeyChallenge> passkeyChallenge(ApiClient &api)
{
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/passkeys/register/options"), Json::Object());
    const Json::Object reply = co_await std::move(request);
    const Json::Value *options = Json::find(reply, "options");
    // Without options the authenticator has nothing to answer, so the creation stops here, before
    // the user is asked to confirm anything.
    if (!options || !options->is_object()) {
        throw AppException(QStringLiteral("The passkey options are missing."));
    }
    PasskeyChallenge challenge;
    // The reply ends with this coroutine while the options go on to the passkey client, so they
    // are copied out of it.
    challenge.options = Json::detachedCopy(options->get_object());
    const Json::Value *id = Json::find(reply, "challenge_id");
    // Kept as the JSON value it came as and not turned into text, so a number goes back to the
    // server as a number and a string as a string.
    challenge.challengeId = id ? *id : Json::Value(nullptr);
    co_return challenge;
}

QCoro::Task<void> registerPasskey(ApiClient &api, Json::Value challengeId, QString name,
                                  Json::Object credential)
{
    Json::Object body;
    // An id the server left out is sent as JSON null; the key is always there.
    body["challenge_id"] = std::move(challengeId);
    body["name"] = Json::fromQString(name);
    body["credential"] = std::move(credential);
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/passkeys/register"), std::move(body));
    co_await std::move(request);
}

QCoro::Task<void> deletePasskey(ApiClient &api, QString id)
{
    QCoro::Task<Json::Object> request =
        api.del(QStringLiteral("/passkeys/") + ApiClient::pathSegment(id));
    co_await std::move(request);
}

QCoro::Task<QByteArray> companyDocument(ApiClient &api, CompanyDocument document)
{
    QCoro::Task<QByteArray> request = api.getBytes(Account::downloadPathOf(document));
    co_return co_await std::move(request);
}

QCoro::Task<QList<CompanyInvitation>> pendingInvitations(ApiClient &api)
{
    QCoro::Task<Json::Object> request = api.get(kPendingInvitationsPath);
    const Json::Object reply = co_await std::move(request);
    co_return Json::recordList<CompanyInvitation>(reply, "data");
}

QCoro::Task<CompanyTeam> companyTeam(ApiClient &api)
{
    QCoro::Task<Json::Object> request = api.get(kTeamPath);
    const Json::Object reply = co_await std::move(request);
    const Json::Value *data = Json::find(reply, "data");
    // Only a "data" that is there can fail. A missing one is read below as an empty object and
    // gives a team without members, while a "data" of null is no object and throws.
    if (data && !data->is_object()) {
        throw TypeError(QStringLiteral("The company team is not an object."));
    }
    const Json::Object &body = data ? data->get_object() : Json::emptyObject();
    CompanyTeam team;
    team.pendingInvitations = Json::recordList<CompanyInvitation>(body, "pending_invitations");
    team.members = Json::recordList<CompanyMember>(body, "members");
    // No usage in the reply gives no limit, which memberCountText then leaves out of its text.
    team.memberLimit = Settings::memberLimitOf(Json::find(body, "usage"));
    team.currentUserRole = Json::textForm(body, "current_user_role");
    co_return team;
}

QCoro::Task<void> inviteMember(ApiClient &api, QString phone, QString name, QString role)
{
    Json::Object payload;
    payload["phone"] = Json::fromQString(phone);
    payload["name"] = Json::fromQString(name);
    payload["role"] = Json::fromQString(role);
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/company/invitations"), std::move(payload));
    co_await std::move(request);
}

QCoro::Task<void> changeMemberRole(ApiClient &api, qint64 userId, QString role)
{
    Json::Object payload;
    payload["role"] = Json::fromQString(role);
    QCoro::Task<Json::Object> request =
        api.put(memberPath(userId) + QStringLiteral("/role"), std::move(payload));
    co_await std::move(request);
}

QCoro::Task<void> transferOwnership(ApiClient &api, qint64 userId)
{
    Json::Object payload;
    payload["user_id"] = userId;
    // The confirming word goes out with every call, so asking the user first is up to the caller.
    payload["confirmation"] = "TRANSFER";
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/company/transfer-ownership"), std::move(payload));
    co_await std::move(request);
}

QCoro::Task<void> removeMember(ApiClient &api, qint64 userId)
{
    // Uses the same path as changeMemberRole without "/role", so the method alone makes this a
    // removal of the whole member.
    QCoro::Task<Json::Object> request = api.del(memberPath(userId));
    co_await std::move(request);
}

} // namespace SettingsRequests
