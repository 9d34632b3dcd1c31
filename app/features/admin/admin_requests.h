#pragma once

// The console's requests to the server. The tabs decide what a failure means; the reading
// rules of the replies live here.

#include "base/errors.h"
#include "base/json.h"
#include "base/timings.h"
#include "core/api/api_client.h"
#include "core/models/campaign_models.h"
#include "core/models/support_models.h"
#include "core/models/user_models.h"
#include "features/admin/admin_plan_rules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// A reply's answer was lost and the tickets could not be read either: whether it was sent is
// not known.
class TicketReplyUnknownError : public TransportError
{
public:
    TicketReplyUnknownError();
};

// A reply whose outcome was unknown did arrive, and what is to be sent now is not what it
// sent: nothing more is sent.
class EarlierTicketReplyError : public VarnelError
{
public:
    EarlierTicketReplyError();
};

namespace AdminRequests {

// The console's paths. One with an id in it fails, as ApiClient::pathSegment does, when the
// id cannot be one path segment.
QString overviewPath();
QString tasksPath();
QString statisticsPath();
QString notificationsOverviewPath();
QString systemHealthPath();
QString reportsPath();
QString auditLogsPath();
QString usersPath();
QString userPath(const UserProfile &user);
QString companiesPath();
QString companyPath(const QString &companyId);
QString companyVerifyPath(const QString &companyId);
QString companyTransferPath(const QString &companyId);
QString companyMemberPath(const QString &companyId, const QString &userId);
// memberPath: as companyMemberPath gives it.
QString memberRemovalPath(const QString &memberPath);
QString verificationDocumentsPath();
QString advertisementsPath();
QString advertisementReviewPath(const QString &campaignId);
QString plansPath();
QString planPath(const QString &planId);
QString paymentsPath();
QString paymentRefundPath(const QString &paymentId);
QString supportTicketsPath();
QString supportTicketPath(qint64 ticketId);
QString feedbackPath();
QString feedbackReviewPath(qint64 entryId);

// The campaigns under "campaigns" and the advertisement rates under "rates", both asked for
// together; the first failure fails the whole, and so does a "data" that is no object. The
// console's list reads its rows from this reply (AdminCampaign) and the rates from "rates"
// (AdvertisementRates).
QCoro::Task<Json::Object> advertisements(ApiClient &api, std::optional<ApiQuery> query);
// path: the campaign's review path.
QCoro::Task<void> reviewAdvertisement(ApiClient &api, QString path, QString status,
                                      std::optional<QString> reason);
// The rates as the server saved them.
QCoro::Task<AdvertisementRates> saveAdvertisementRates(ApiClient &api, Json::Object rates);

// Creates (POST) or changes (PUT) a plan, as the plan's request says.
QCoro::Task<void> savePlan(ApiClient &api, Admin::PlanRequest request, Json::Object plan);
QCoro::Task<void> reviewFeedback(ApiClient &api, FeedbackEntry entry, QString status);
// The ticket's row as the server gives it back.
QCoro::Task<SupportTicket> updateTicket(ApiClient &api, SupportTicket ticket, Json::Object changes);
// The first page of the tickets (as the support tab reads them).
QCoro::Task<QList<SupportTicket>> supportTickets(ApiClient &api);
// A reply or an internal note, as an update of the ticket. When its answer is lost, the tickets
// tell whether it arrived: there, its ticket as they hold it; not there, the send's failure;
// unreadable, TicketReplyUnknownError.
QCoro::Task<SupportTicket> replyToTicket(ApiClient &api, SupportTicket ticket, QString text,
                                         bool internal, Timings timings = {});

// The report's new status.
QCoro::Task<void> setReportStatus(ApiClient &api, qint64 reportId, QString status);
// until: the end of the ban as the server reads it.
QCoro::Task<void> banUser(ApiClient &api, UserProfile user, QString until, QString reason);
QCoro::Task<void> unbanUser(ApiClient &api, UserProfile user);
QCoro::Task<void> verifyCompany(ApiClient &api, qint64 companyId, QString level, QString status);
// An action under the user's path ("<segment>") with its audit reason; the text form of the
// answer's "message", which says what was done, when it has one.
QCoro::Task<std::optional<QString>> userAction(ApiClient &api, UserProfile user, QString segment,
                                               QString reason);

// A change under the user's path ("<segment>"), sent as PUT when verb is "PUT", else as POST;
// the text form of the answer's "message", when it has one.
QCoro::Task<std::optional<QString>> changeUser(ApiClient &api, UserProfile user, QString segment,
                                               QString verb, Json::Object body);
// The session the server opens for acting as the user, as it came: the store reads it
// (AppState::beginImpersonation) when it switches to that session.
QCoro::Task<Json::Object> impersonate(ApiClient &api, UserProfile user, Json::Object body);

// The companies tab's changes go to paths it made before asking (a company id that cannot
// be one path segment fails there, before any dialog).
// A reason is sent only when one was given.
QCoro::Task<void> verifyCompanyAt(ApiClient &api, QString verifyPath, QString level, QString status,
                                  QString reason);
QCoro::Task<void> changeMemberRoleAt(ApiClient &api, QString memberPath, QString role,
                                     QString reason);
// A removal or an ownership transfer (with the member's user id) under path.
QCoro::Task<void> changeMembershipAt(ApiClient &api, QString path,
                                     std::optional<Json::Value> userId, QString reason);
QCoro::Task<void> reviewDocument(ApiClient &api, qint64 documentId, QString status,
                                 std::optional<QString> reason);
QCoro::Task<QByteArray> downloadDocument(ApiClient &api, qint64 documentId);
// The server's own documentation page.
QCoro::Task<QByteArray> backendDocumentation(ApiClient &api);
// Refunds cents of the payment through its payment intent; fails for an id that cannot be one
// path segment.
QCoro::Task<void> refundPayment(ApiClient &api, QString paymentId, qint64 cents, QString reason);
// The reply of one of the console's lists or figures: the GET of a path named above (a tab's
// set-up names it), with its query.
QCoro::Task<Json::Object> fetchPage(ApiClient &api, QString path,
                                    std::optional<ApiQuery> query = std::nullopt);

} // namespace AdminRequests
