/*
 * Composes the paths and JSON bodies of the admin endpoints and sends them through the ApiClient
 * as coroutines. Path builders extend one another, and ids pass through ApiClient::pathSegment
 * before they are joined in. Request functions take their data by value, because the coroutine may
 * resume after the caller's variables are gone; only the ApiClient is held by reference and must
 * outlive the request. Failures travel as exceptions to whoever awaits the task. Replying to a
 * ticket is the exception: a lost answer is first checked against the stored tickets, so that a
 * repeated Send does not post the text twice.
 */
#include "features/admin/admin_requests.h"

#include "core/api/await_replies.h"
#include "features/admin/admin_payment_rules.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_support_rules.h"
#include "shared/ticket_lookup.h"

// Thrown by replyToTicket() when the answer was lost and the tickets could not be read afterwards
// either. As a TransportError it is also caught by handlers of that type.
TicketReplyUnknownError::TicketReplyUnknownError()
    : TransportError(QStringLiteral("The server did not answer, so it is not known whether the "
                                    "reply was sent. Send looks for it before it sends again."),
                     true)
{
}

EarlierTicketReplyError::EarlierTicketReplyError()
    : VarnelError(QStringLiteral("The earlier reply was sent: it is in the conversation. Send "
                                 "again only to add this one as well."))
{
}

namespace AdminRequests {

namespace {

// Shared by the read in advertisements() and the write in saveAdvertisementRates(), which must
// address the same resource.
const QString kAdvertisementRatesPath = QStringLiteral("/admin/advertisements/rates");

// The reply's "data" object; absent or null gives an empty object, any other value fails.
Json::Object dataOrEmpty(const Json::Object &reply, const char *what)
{
    const Json::Value *data = Json::find(reply, "data");
    if (!data) {
        return {};
    }
    if (!data->is_object()) {
        // The argument completes the sentence: "advertisement rates" gives "The advertisement
        // rates are not an object."
        throw TypeError(QStringLiteral("The %1 are not an object.").arg(QLatin1String(what)));
    }
    return Json::detachedCopy(data->get_object());
}

} // namespace

QString overviewPath()
{
    return QStringLiteral("/admin/overview");
}
QString tasksPath()
{
    return QStringLiteral("/admin/tasks");
}
QString statisticsPath()
{
    return QStringLiteral("/admin/statistics");
}
QString notificationsOverviewPath()
{
    return QStringLiteral("/admin/notifications/overview");
}
QString systemHealthPath()
{
    return QStringLiteral("/admin/system/health");
}
QString reportsPath()
{
    return QStringLiteral("/admin/reports");
}
QString auditLogsPath()
{
    return QStringLiteral("/admin/audit-logs");
}
QString usersPath()
{
    return QStringLiteral("/admin/users");
}

QString userPath(const UserProfile &user)
{
    return usersPath() + QLatin1Char('/') + ApiClient::pathSegment(user.id);
}

QString companiesPath()
{
    return QStringLiteral("/admin/companies");
}

QString companyPath(const QString &companyId)
{
    return companiesPath() + QLatin1Char('/') + ApiClient::pathSegment(companyId);
}

QString companyVerifyPath(const QString &companyId)
{
    return companyPath(companyId) + QStringLiteral("/verify");
}

QString companyTransferPath(const QString &companyId)
{
    return companyPath(companyId) + QStringLiteral("/transfer-ownership");
}

// Company "12" and user "7" give "/admin/companies/12/members/7". Both ids are turned into path
// segments separately, so the slashes between them stay separators.
QString companyMemberPath(const QString &companyId, const QString &userId)
{
    return companyPath(companyId) + QStringLiteral("/members/") + ApiClient::pathSegment(userId);
}

// Expects a finished member path such as the one companyMemberPath() returns, not an id, and
// appends to it without any escaping.
QString memberRemovalPath(const QString &memberPath)
{
    return memberPath + QStringLiteral("/remove");
}

QString verificationDocumentsPath()
{
    return QStringLiteral("/admin/verification-documents");
}
QString advertisementsPath()
{
    return QStringLiteral("/admin/advertisements");
}

// Campaign "5" gives "/admin/advertisements/5/review".
QString advertisementReviewPath(const QString &campaignId)
{
    return advertisementsPath() + QLatin1Char('/') + ApiClient::pathSegment(campaignId) +
           QStringLiteral("/review");
}

QString plansPath()
{
    return QStringLiteral("/admin/plans");
}

QString planPath(const QString &planId)
{
    return plansPath() + QLatin1Char('/') + ApiClient::pathSegment(planId);
}

QString paymentsPath()
{
    return QStringLiteral("/admin/payments");
}

QString paymentRefundPath(const QString &paymentId)
{
    return paymentsPath() + QLatin1Char('/') + ApiClient::pathSegment(paymentId) +
           QStringLiteral("/refund");
}

QString supportTicketsPath()
{
    return QStringLiteral("/admin/support-tickets");
}

// Ticket ids are 64-bit numbers here, unlike the text ids of plans, payments and campaigns.
QString supportTicketPath(qint64 ticketId)
{
    return supportTicketsPath() + QLatin1Char('/') + ApiClient::pathSegment(ticketId);
}

QString feedbackPath()
{
    return QStringLiteral("/admin/feedback");
}

QString feedbackReviewPath(qint64 entryId)
{
    return feedbackPath() + QLatin1Char('/') + ApiClient::pathSegment(entryId) +
           QStringLiteral("/review");
}

// Loads campaigns and rates together and merges them into one object, so the caller gets both or
// an exception. The query applies to the campaigns only.
QCoro::Task<Json::Object> advertisements(ApiClient &api, std::optional<ApiQuery> query)
{
    std::vector<QCoro::Task<Json::Object>> requests;
    // Both requests are created before the wait, so they overlap instead of running one after the
    // other. Their order matters: values[0] and values[1] below are read by this position.
    requests.push_back(api.get(advertisementsPath(), std::move(query)));
    requests.push_back(api.get(kAdvertisementRatesPath));
    QCoro::Task<AwaitedReplies> waiting = awaitReplies(std::move(requests));
    const AwaitedReplies replies = co_await std::move(waiting);
    // Must come before the values are read, since a failed request has no usable reply at its
    // position.
    if (replies.failure) {
        std::rethrow_exception(replies.failure);
    }
    Json::Object out;
    // A reply without "data" still yields the key, with an empty object, so both keys are present
    // in any result.
    out["campaigns"] = dataOrEmpty(replies.values[0], "advertisements");
    out["rates"] = dataOrEmpty(replies.values[1], "advertisement rates");
    co_return out;
}

QCoro::Task<void> reviewAdvertisement(ApiClient &api, QString path, QString status,
                                      std::optional<QString> reason)
{
    Json::Object body;
    body["status"] = Json::toValue(status);
    // Decided by whether a reason was passed, not by its text: an empty string is still sent, and
    // only nullopt leaves the key out.
    if (reason) {
        body["reason"] = Json::toValue(*reason);
    }
    QCoro::Task<Json::Object> request = api.post(path, std::move(body));
    co_await std::move(request);
}

// Returns the rates as the server's reply states them, not those that were sent, so the caller can
// show what the server answered with.
QCoro::Task<AdvertisementRates> saveAdvertisementRates(ApiClient &api, Json::Object rates)
{
    QCoro::Task<Json::Object> request = api.put(kAdvertisementRatesPath, std::move(rates));
    const Json::Object reply = co_await std::move(request);
    co_return AdvertisementRates::fromJson(dataOrEmpty(reply, "advertisement rates"));
}

// Sends "POST" as POST and any other method as PUT, which suffices for the two methods
// planRequest() produces. The reply is dropped because the plans tab reloads its list after a
// save.
QCoro::Task<void> savePlan(ApiClient &api, Admin::PlanRequest request, Json::Object plan)
{
    if (request.method == QLatin1String("POST")) {
        QCoro::Task<Json::Object> sending = api.post(request.path, std::move(plan));
        co_await std::move(sending);
    } else {
        QCoro::Task<Json::Object> sending = api.put(request.path, std::move(plan));
        co_await std::move(sending);
    }
}

QCoro::Task<void> reviewFeedback(ApiClient &api, FeedbackEntry entry, QString status)
{
    Json::Object body;
    body["status"] = Json::fromQString(status);
    QCoro::Task<Json::Object> request = api.post(Admin::feedbackReviewPath(entry), body);
    co_await std::move(request);
}

// The result is read from the server's reply rather than by applying the changes to the ticket
// passed in, so it also carries whatever else the reply reports for that ticket.
QCoro::Task<SupportTicket> updateTicket(ApiClient &api, SupportTicket ticket, Json::Object changes)
{
    QCoro::Task<Json::Object> request = api.put(Admin::ticketPath(ticket), changes);
    const Json::Object reply = co_await std::move(request);
    co_return SupportTicket::fromJson(Admin::updatedTicketRow(reply));
}

// Asks for a single page of 100 and follows no further pages. replyToTicket() passes this
// function's address to the ticket lookup, so a changed signature must still fit there.
QCoro::Task<QList<SupportTicket>> supportTickets(ApiClient &api)
{
    QCoro::Task<Json::Object> request = fetchPage(
        api, supportTicketsPath(), ApiQuery{{QStringLiteral("per_page"), QStringLiteral("100")}});
    const Json::Object reply = co_await std::move(request);
    QList<SupportTicket> tickets;
    for (const Json::Object &row : Admin::pagedRows(reply)) {
        tickets.append(SupportTicket::fromJson(row));
    }
    co_return tickets;
}

// Sends a reply and settles the case where the connection broke after it left. The update's answer
// gives the ticket directly. If the answer was lost, the tickets are read again: reply found means
// success, reply not found rethrows the first error, and tickets unreadable throws
// TicketReplyUnknownError.
QCoro::Task<SupportTicket> replyToTicket(ApiClient &api, SupportTicket ticket, QString text,
                                         bool internal, Timings timings)
{
    // Built before sending, from the ticket as the caller knew it, so that the later search has
    // the state before this reply to go by.
    const SentReply sent = TicketLookup::sentReply(ticket, text, std::nullopt, internal);
    // Taken before the wait: it tells afterwards whether the client is still there.
    TicketLookup::Reader read = TicketLookup::reader(api, &supportTickets);
    QCoro::Task<SupportTicket> request =
        updateTicket(api, ticket, Admin::ticketMessageBody(text, internal));
    // Carries the error out of the handler, because C++ does not allow co_await inside a catch
    // block and the lookup below has to wait.
    std::exception_ptr lost;
    try {
        co_return co_await std::move(request);
    } catch (const TransportError &error) {
        // The request cannot have reached the server, so there is nothing to look for and the
        // error goes on unchanged. Exceptions other than TransportError are not caught here at
        // all.
        if (!error.mayHaveArrived) {
            throw;
        }
        lost = std::current_exception();
    }
    // The reply went out and no answer came: the server may have stored it, and a second Send
    // would give it to the customer twice.
    QCoro::Task<TicketLookup::Look> looking =
        TicketLookup::findReply(std::move(read), sent, timings);
    const TicketLookup::Look look = co_await std::move(looking);
    // Tested before found: if the tickets could not be read, a missing reply proves nothing.
    if (!look.readable) {
        throw TicketReplyUnknownError();
    }
    // The tickets were read and the reply is not among them, so the caller gets the original
    // transport error, as for a plain failed send.
    if (!look.found) {
        std::rethrow_exception(lost);
    }
    // The lost answer is replaced by the ticket from the lookup, and the caller sees an ordinary
    // success.
    co_return look.found->ticket;
}

// The path ends in "/resolve" whatever the status is; the status itself travels only in the body.
QCoro::Task<void> setReportStatus(ApiClient &api, qint64 reportId, QString status)
{
    Json::Object body;
    body["status"] = Json::fromQString(status);
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/admin/reports/") + ApiClient::pathSegment(reportId) +
                     QStringLiteral("/resolve"),
                 body);
    co_await std::move(request);
}

// Both keys are sent even when their texts are empty, and the end of the ban goes out as given,
// without a check here.
QCoro::Task<void> banUser(ApiClient &api, UserProfile user, QString until, QString reason)
{
    Json::Object body;
    body["until"] = Json::fromQString(until);
    body["reason"] = Json::fromQString(reason);
    QCoro::Task<Json::Object> request = api.post(userPath(user) + QStringLiteral("/ban"), body);
    co_await std::move(request);
}

// Lifts the ban with DELETE on the same path that banUser() posts to.
QCoro::Task<void> unbanUser(ApiClient &api, UserProfile user)
{
    QCoro::Task<Json::Object> request = api.del(userPath(user) + QStringLiteral("/ban"));
    co_await std::move(request);
}

// Takes the numeric company id and sends no reason. verifyCompanyAt() does the same job for a path
// built beforehand and can add one.
QCoro::Task<void> verifyCompany(ApiClient &api, qint64 companyId, QString level, QString status)
{
    Json::Object body;
    body["verification_level"] = Json::fromQString(level);
    body["verification_status"] = Json::fromQString(status);
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/admin/companies/") + ApiClient::pathSegment(companyId) +
                     QStringLiteral("/verify"),
                 body);
    co_await std::move(request);
}

// The segment is joined to the path as it is, so it must be a fixed, URL-ready word and never
// typed text. The result is the reply's "message", if it has one.
QCoro::Task<std::optional<QString>> userAction(ApiClient &api, UserProfile user, QString segment,
                                               QString reason)
{
    Json::Object body;
    body["reason"] = Json::fromQString(reason);
    QCoro::Task<Json::Object> request = api.post(userPath(user) + QLatin1Char('/') + segment, body);
    const Json::Object reply = co_await std::move(request);
    co_return Json::textForm(reply, "message");
}

QCoro::Task<std::optional<QString>> changeUser(ApiClient &api, UserProfile user, QString segment,
                                               QString verb, Json::Object body)
{
    const QString path = userPath(user) + QLatin1Char('/') + segment;
    // Only the exact text "PUT" selects PUT; anything else, "put" included, is sent as POST. Just
    // the chosen branch is evaluated, so one request goes out.
    QCoro::Task<Json::Object> request =
        verb == QLatin1String("PUT") ? api.put(path, body) : api.post(path, body);
    const Json::Object reply = co_await std::move(request);
    co_return Json::textForm(reply, "message");
}

// Hands back the whole reply unread; its interpretation is up to the caller.
QCoro::Task<Json::Object> impersonate(ApiClient &api, UserProfile user, Json::Object body)
{
    QCoro::Task<Json::Object> request =
        api.post(userPath(user) + QStringLiteral("/impersonate"), std::move(body));
    co_return co_await std::move(request);
}

QCoro::Task<void> verifyCompanyAt(ApiClient &api, QString verifyPath, QString level, QString status,
                                  QString reason)
{
    Json::Object body;
    body["verification_level"] = Json::fromQString(level);
    body["verification_status"] = Json::fromQString(status);
    // An empty reason is left out entirely, so the server sees no key rather than an empty text.
    if (!reason.isEmpty()) {
        body["reason"] = Json::fromQString(reason);
    }
    QCoro::Task<Json::Object> request = api.post(verifyPath, body);
    co_await std::move(request);
}

// Appends "/role" to a finished member path, the same kind that memberRemovalPath() takes.
QCoro::Task<void> changeMemberRoleAt(ApiClient &api, QString memberPath, QString role,
                                     QString reason)
{
    Json::Object body;
    body["role"] = Json::fromQString(role);
    if (!reason.isEmpty()) {
        body["reason"] = Json::fromQString(reason);
    }
    QCoro::Task<Json::Object> request = api.put(memberPath + QStringLiteral("/role"), body);
    co_await std::move(request);
}

// Serves requests with and without a user in the body. The id stays a JSON value, so a number is
// sent as a number and a string as a string. Unlike in the two functions above, the reason is sent
// even when empty.
QCoro::Task<void> changeMembershipAt(ApiClient &api, QString path,
                                     std::optional<Json::Value> userId, QString reason)
{
    Json::Object body;
    if (userId) {
        body["user_id"] = *userId;
    }
    body["reason"] = Json::fromQString(reason);
    QCoro::Task<Json::Object> request = api.post(path, body);
    co_await std::move(request);
}

QCoro::Task<void> reviewDocument(ApiClient &api, qint64 documentId, QString status,
                                 std::optional<QString> reason)
{
    Json::Object body;
    body["status"] = Json::fromQString(status);
    // As in reviewAdvertisement(), the presence of the reason counts and not its content.
    if (reason) {
        body["reason"] = Json::fromQString(*reason);
    }
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/admin/verification-documents/") +
                     ApiClient::pathSegment(documentId) + QStringLiteral("/review"),
                 body);
    co_await std::move(request);
}

// Reads from the "/company/documents" path, not from the "/admin/verification-documents" one used
// for the review, and returns the raw bytes without JSON parsing.
QCoro::Task<QByteArray> downloadDocument(ApiClient &api, qint64 documentId)
{
    QCoro::Task<QByteArray> request =
        api.getBytes(QStringLiteral("/company/documents/") + ApiClient::pathSegment(documentId) +
                     QStringLiteral("/download"));
    co_return co_await std::move(request);
}

QCoro::Task<QByteArray> backendDocumentation(ApiClient &api)
{
    QCoro::Task<QByteArray> request =
        api.getBytes(api.resolveUri(QStringLiteral("/admin/documentation/backend")).toString());
    co_return co_await std::move(request);
}

// The amount is in whole cents, so 1250 stands for 12.50 and no fraction is ever rounded here.
QCoro::Task<void> refundPayment(ApiClient &api, QString paymentId, qint64 cents, QString reason)
{
    QCoro::Task<Json::Object> request =
        api.post(paymentRefundPath(paymentId), Admin::refundBody(cents, reason));
    co_await std::move(request);
}

// Returns one page exactly as received; picking out the rows is left to the caller, as
// supportTickets() does with pagedRows().
QCoro::Task<Json::Object> fetchPage(ApiClient &api, QString path, std::optional<ApiQuery> query)
{
    QCoro::Task<Json::Object> request = api.get(std::move(path), std::move(query));
    co_return co_await std::move(request);
}

} // namespace AdminRequests
