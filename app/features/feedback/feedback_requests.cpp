/*
 * Turns the feedback screen's two needs into calls on the "/feedback" path: a strictly checked
 * read and a post of one new entry.
 */
#include "features/feedback/feedback_requests.h"

#include "core/api/api_client.h"
#include "core/perf/strict_list.h"

namespace FeedbackRequests {

QCoro::Task<QList<FeedbackEntry>> entries(ApiClient &api)
{
    return getListStrictly<FeedbackEntry>(api, QStringLiteral("/feedback"),
                                          QStringLiteral("The feedback list is not a list."),
                                          QStringLiteral("A feedback entry is not an object."));
}

// The result is taken by value so that the coroutine owns it while suspended; the client is a
// reference and must outlive the task.
QCoro::Task<void> send(ApiClient &api, FeedbackResult result)
{
    Json::Object body;
    body["category"] = Json::fromQString(result.category);
    body["rating"] = result.rating;
    body["subject"] = Json::fromQString(result.subject);
    body["message"] = Json::fromQString(result.message);
    QCoro::Task<Json::Object> request = api.post(QStringLiteral("/feedback"), std::move(body));
    co_await std::move(request);
}

} // namespace FeedbackRequests
