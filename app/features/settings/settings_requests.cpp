#include "features/settings/settings_requests.h"

#include "core/api_client.h"
#include "features/settings/settings_rules.h"

namespace SettingsRequests {

namespace {

const QString kPendingInvitationsPath = QStringLiteral("/company/invitations/pending");
const QString kTeamPath = QStringLiteral("/company/members");

QString memberPath(qint64 userId)
{
    return kTeamPath + QLatin1Char('/') + QString::number(userId);
}

} // namespace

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
    if (data && !data->is_object()) {
        throw TypeError(QStringLiteral("The company team is not an object."));
    }
    const Json::Object &body = data ? data->get_object() : Json::emptyObject();
    CompanyTeam team;
    team.pendingInvitations = Json::recordList<CompanyInvitation>(body, "pending_invitations");
    team.members = Json::recordList<CompanyMember>(body, "members");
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
    payload["confirmation"] = "TRANSFER";
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/company/transfer-ownership"), std::move(payload));
    co_await std::move(request);
}

QCoro::Task<void> removeMember(ApiClient &api, qint64 userId)
{
    QCoro::Task<Json::Object> request = api.del(memberPath(userId));
    co_await std::move(request);
}

} // namespace SettingsRequests
