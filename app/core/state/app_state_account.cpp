// The account lists and actions: device sessions, the activity log, the company profile and
// its uploads, unblocking and reporting users.

#include "core/state/app_state.h"

namespace {

// The company in a document upload's reply: "company"."data", else "company", else "data",
// else the whole reply.
const Json::Object &documentReplyCompany(const Json::Object &reply)
{
    // The result points into the reply passed in, so the reply must outlive every use of it. For
    // {"company":{"data":{...}}} the inner object is returned; for {"company":{...}} without
    // "data" it is the company itself.
    if (const Json::Object *company = Json::nestedObject(reply, "company")) {
        if (const Json::Object *inner = Json::nestedObject(*company, "data")) {
            return *inner;
        }
        return *company;
    }
    if (const Json::Object *data = Json::nestedObject(reply, "data")) {
        return *data;
    }
    return reply;
}

} // namespace

// Reads the session list from the server and replaces the held one as a whole. The epoch is taken
// before the request and compared after it, so an answer that belongs to an earlier epoch is
// dropped without touching the state. A failed request throws out of here and leaves the old list
// in place.
QCoro::Task<void> AppState::refreshSessions()
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> request = _api->get(QStringLiteral("/sessions"));
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    QList<DeviceSession> sessions = Json::recordList<DeviceSession>(reply, "data");
    _sessions.assign(std::move(sessions));
    notify();
}

// Works like refreshSessions, but asks for up to 100 entries in one request. No further page is
// asked for, so what the server holds beyond the first answer does not show up here.
QCoro::Task<void> AppState::refreshActivity()
{
    const Epoch epoch = _epochNow();
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("100")}};
    QCoro::Task<Json::Object> request = _api->get(QStringLiteral("/activity"), query);
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    QList<ActivityItem> items = Json::recordList<ActivityItem>(reply, "data");
    _activity.assign(std::move(items));
    notify();
}

// Puts a new company into the current user's profile by way of a copy, leaving the other profile
// fields as they were. Without a user there is nothing to hold the company and it is dropped. It
// does not notify, so the caller must do that afterwards.
void AppState::_replaceCompany(Company company)
{
    if (!_user) {
        return;
    }
    UserProfile next = *_user;
    next.company = std::move(company);
    _user = std::move(next);
}

// Sends the form and takes the company from the server's reply, not from the form, so the profile
// shows what the server reports after the change.
QCoro::Task<void> AppState::updateCompany(Json::Object form)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> request = _api->put(QStringLiteral("/company"), std::move(form));
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    Company company = Company::fromJson(dataOrBody(reply));
    _replaceCompany(std::move(company));
    notify();
}

// The shared path of the three uploads below: send, check the epoch, read the company from the
// reply, store it and notify. The parameters are taken by value because the coroutine still owns
// them after it has suspended, when the caller's own variables may be gone.
QCoro::Task<void> AppState::_sendCompanyUpload(QString path, QList<ApiUpload> uploads,
                                               ApiFields fields, bool documentReply)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> request =
        _api->multipartPost(path, std::move(uploads), std::move(fields));
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    // Document uploads are answered in more shapes than the two picture uploads, so documentReply
    // chooses the reader that also looks for a nested company.
    Company company =
        Company::fromJson(documentReply ? documentReplyCompany(reply) : dataOrBody(reply));
    _replaceCompany(std::move(company));
    notify();
}

// Builds the form fields for _sendCompanyUpload. The two optional fields are left out of the form
// when not given, instead of being sent empty.
QCoro::Task<void> AppState::uploadCompanyDocument(QString documentType,
                                                  std::optional<QString> expiresAt,
                                                  std::optional<qint64> replacesDocumentId,
                                                  ApiUpload upload)
{
    ApiFields fields;
    fields.append({QStringLiteral("document_type"), documentType});
    if (expiresAt) {
        fields.append({QStringLiteral("expires_at"), *expiresAt});
    }
    // With an id such as 15 the field is sent as the text "15"; without one the request names no
    // document to replace.
    if (replacesDocumentId) {
        fields.append(
            {QStringLiteral("replaces_document_id"), QString::number(*replacesDocumentId)});
    }
    QList<ApiUpload> uploads{std::move(upload)};
    QCoro::Task<void> send = _sendCompanyUpload(QStringLiteral("/company/documents"),
                                                std::move(uploads), std::move(fields), true);
    co_await std::move(send);
}

// Needs no extra form fields, and its reply is read in the plain way, hence the empty fields and
// the false.
QCoro::Task<void> AppState::uploadCoverPicture(ApiUpload upload)
{
    QList<ApiUpload> uploads{std::move(upload)};
    QCoro::Task<void> send =
        _sendCompanyUpload(QStringLiteral("/company/cover-picture"), std::move(uploads), {}, false);
    co_await std::move(send);
}

QCoro::Task<void> AppState::uploadProfilePicture(ApiUpload upload)
{
    QList<ApiUpload> uploads{std::move(upload)};
    QCoro::Task<void> send = _sendCompanyUpload(QStringLiteral("/company/profile-picture"),
                                                std::move(uploads), {}, false);
    co_await std::move(send);
}

// Deletes one session and then reloads the list, so the held sessions come from the server and are
// not edited here. If the delete fails, the exception leaves before the reload starts.
QCoro::Task<void> AppState::revokeSession(QString sessionId)
{
    const Epoch epoch = _epochNow();
    // The id goes through pathSegment because it becomes a part of the request path.
    QCoro::Task<Json::Object> request =
        _api->del(QStringLiteral("/sessions/") + ApiClient::pathSegment(sessionId));
    co_await std::move(request);
    // Without this check the reload would run for a state that has moved on since the delete was
    // sent.
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> refresh = _refreshAfterAction(refreshSessions());
    co_await std::move(refresh);
}

QCoro::Task<void> AppState::revokeOtherSessions()
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> request = _api->del(QStringLiteral("/sessions/others"));
    co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> refresh = _refreshAfterAction(refreshSessions());
    co_await std::move(refresh);
}

// Removes the block on the server first and only then drops the user from the held list, so a
// failed request leaves the list unchanged. Unlike revokeSession it does not reload: the one entry
// to remove is known.
QCoro::Task<void> AppState::unblockUser(qint64 userId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> request = _api->del(
        QStringLiteral("/users/") + ApiClient::pathSegment(userId) + QStringLiteral("/block"));
    co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    QList<UserProfile> next;
    // as_const keeps the loop from detaching the shared Qt list, which would copy it just for
    // reading. An id that is not listed gives back the same entries.
    for (const UserProfile &blocked : std::as_const(_blockedUsers.items)) {
        if (blocked.id != userId) {
            next.append(blocked);
        }
    }
    _blockedUsers.assign(std::move(next));
    notify();
}

// Changes no local state, so it takes no epoch and does not notify. Its only outcome for the
// caller is that it finishes or throws.
QCoro::Task<void> AppState::reportUser(qint64 chatId, QString details, QString reason,
                                       qint64 reportedUserId)
{
    Json::Object body;
    body["reported_user_id"] = reportedUserId;
    body["chat_room_id"] = chatId;
    body["reason"] = Json::fromQString(reason);
    body["details"] = Json::fromQString(details);
    QCoro::Task<Json::Object> request = _api->post(QStringLiteral("/reports"), std::move(body));
    co_await std::move(request);
}
