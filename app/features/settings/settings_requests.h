#pragma once

// The settings pages' requests to the server, each giving the records its page shows. The
// pages decide what a failure means; the reading rules of the replies live here.

#include "base/json.h"
#include "core/models/account_models.h"
#include "core/models/user_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ApiClient;

namespace SettingsRequests {

// The document's file.
QCoro::Task<QByteArray> companyDocument(ApiClient &api, CompanyDocument document);

// The company's team as its page shows it.
struct CompanyTeam
{
    QList<CompanyMember> members;
    // The invitations the company sent that are not answered yet.
    QList<CompanyInvitation> pendingInvitations;
    std::optional<qint64> memberLimit;
    std::optional<QString> currentUserRole;
};

// What the server gives to set up two-step verification; empty texts when it gave none.
struct TwoFactorSetup
{
    QString secret;
    QString otpauthUrl;
};

QCoro::Task<TwoFactorSetup> twoFactorSetup(ApiClient &api);
// The recovery codes the server gives once verification is switched on.
QCoro::Task<QStringList> verifyTwoFactor(ApiClient &api, QString code);
// entry: an authenticator code or a recovery code.
QCoro::Task<void> disableTwoFactor(ApiClient &api, QString entry);
// The new recovery codes.
QCoro::Task<QStringList> newRecoveryCodes(ApiClient &api, QString code);

// What the server gives to start a passkey's registration.
struct PasskeyChallenge
{
    Json::Object options;
    Json::Value challengeId; // null when the server gave none
};

// The user's passkeys; elements that are no objects are left out.
QCoro::Task<QList<Passkey>> passkeys(ApiClient &api);
// Options that are missing or no object fail (AppException).
QCoro::Task<PasskeyChallenge> passkeyChallenge(ApiClient &api);
QCoro::Task<void> registerPasskey(ApiClient &api, Json::Value challengeId, QString name,
                                  Json::Object credential);
QCoro::Task<void> deletePasskey(ApiClient &api, QString id);

// The invitations waiting for an answer, the user's own among them.
QCoro::Task<QList<CompanyInvitation>> pendingInvitations(ApiClient &api);
// A team whose "data" is no object fails (TypeError).
QCoro::Task<CompanyTeam> companyTeam(ApiClient &api);
QCoro::Task<void> inviteMember(ApiClient &api, QString phone, QString name, QString role);
QCoro::Task<void> changeMemberRole(ApiClient &api, qint64 userId, QString role);
QCoro::Task<void> transferOwnership(ApiClient &api, qint64 userId);
QCoro::Task<void> removeMember(ApiClient &api, qint64 userId);

} // namespace SettingsRequests
