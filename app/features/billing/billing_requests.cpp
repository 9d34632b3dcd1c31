/*
 * Sends each billing and advertising operation through a borrowed ApiClient and turns the JSON
 * reply into typed records. The two page loads start three requests each, wait for them as a group
 * and then read the replies by position, while the other calls make one request and either read
 * something out of the reply or wait only for it to succeed. Wrongly shaped top-level values are
 * either read as absent or raised as TypeError, depending on the field. Every function is a
 * coroutine holding a reference to the client, so the client has to outlive the task. No state is
 * kept between calls.
 */
#include "features/billing/billing_requests.h"

#include "core/api/api_client.h"
#include "core/api/await_replies.h"

namespace BillingRequests {

namespace {

// Shared by the campaign, load and vehicle lists. No further page is asked for, so whatever these
// single replies hold is all that the advertising page receives.
const ApiQuery kAdvertisingPerPage{{QStringLiteral("per_page"), QStringLiteral("100")}};

// The id is text here, so it passes through pathSegment before it is joined to the path;
// campaignStats formats an integer and needs no such step.
QString advertisementPath(const QString &id)
{
    return QStringLiteral("/advertisements/") + ApiClient::pathSegment(id);
}

// Reading the subscription and cancelling it use this same path and differ only in the HTTP
// method, GET against DELETE.
const QString kSubscriptionPath = QStringLiteral("/billing/subscription");

// The record of an object; none for anything else.
template <class T> std::optional<T> recordOrNone(const Json::Value *value)
{
    return value && value->is_object() ? std::optional<T>(T::fromJson(value->get_object()))
                                       : std::nullopt;
}

} // namespace

QCoro::Task<BillingOverview> billingOverview(ApiClient &api)
{
    // All three start before the first is awaited, so they run together.
    std::vector<QCoro::Task<Json::Object>> requests;
    requests.push_back(api.get(QStringLiteral("/billing/plans")));
    requests.push_back(api.get(kSubscriptionPath));
    requests.push_back(api.get(QStringLiteral("/billing/history")));
    QCoro::Task<AwaitedReplies> waiting = awaitReplies(std::move(requests));
    const AwaitedReplies replies = co_await std::move(waiting);
    // This has to come before any reply is read: the values are indexed only once it is known that
    // none of the requests failed. The original exception is passed on, so the caller sees the
    // same type.
    if (replies.failure) {
        std::rethrow_exception(replies.failure);
    }
    // Replies are matched to requests by position alone: 0 is plans, 1 is subscription, 2 is
    // history. Reordering the push_back calls above means changing these indexes too.
    const Json::Object &subscriptionReply = replies.values[1];
    const Json::Object &historyReply = replies.values[2];
    BillingOverview out;
    out.plans = Billing::recordsOf<SubscriptionPlan>(Json::find(replies.values[0], "data"));
    out.payments = Billing::recordsOf<BillingPayment>(Json::find(historyReply, "payments"));
    out.invoices = Billing::recordsOf<BillingInvoice>(Json::find(historyReply, "invoices"));
    // One reply feeds both optionals. A missing or non-object value gives nullopt instead of a
    // default record, so the page can tell "no subscription" from a subscription with empty
    // fields.
    out.subscription = recordOrNone<BillingSubscription>(Json::find(subscriptionReply, "data"));
    out.teamUsage = recordOrNone<TeamUsage>(Json::find(subscriptionReply, "team_usage"));
    co_return out;
}

QCoro::Task<QString> planCheckout(ApiClient &api, qint64 planId)
{
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/billing/plans/%1/checkout").arg(planId), Json::Object());
    const Json::Object reply = co_await std::move(request);
    co_return Json::textOf(reply, "checkout_url");
}

QCoro::Task<void> cancelSubscription(ApiClient &api)
{
    QCoro::Task<Json::Object> request = api.del(kSubscriptionPath);
    co_await std::move(request);
}

QCoro::Task<Advertising> advertising(ApiClient &api)
{
    std::vector<QCoro::Task<Json::Object>> requests;
    // The order of these three calls fixes the indexes used below: campaigns and balance come from
    // reply 0, loads from 1 and vehicles from 2.
    requests.push_back(api.get(QStringLiteral("/advertisements"), kAdvertisingPerPage));
    requests.push_back(api.get(QStringLiteral("/my/loads"), kAdvertisingPerPage));
    requests.push_back(api.get(QStringLiteral("/my/vehicles"), kAdvertisingPerPage));
    QCoro::Task<AwaitedReplies> waiting = awaitReplies(std::move(requests));
    const AwaitedReplies replies = co_await std::move(waiting);
    if (replies.failure) {
        std::rethrow_exception(replies.failure);
    }
    const Json::Object &campaignsReply = replies.values[0];
    const Json::Value *data = Json::find(campaignsReply, "data");
    // A missing "data" gets through as a null pointer; only a value that is present and not an
    // array throws.
    if (data && !data->is_array()) {
        throw TypeError(QStringLiteral("The campaigns are not a list."));
    }
    Advertising out;
    out.campaigns = Billing::advertiserCampaigns(data);
    const Json::Value *balance = Json::find(campaignsReply, "balance");
    if (balance && !balance->is_object()) {
        throw TypeError(QStringLiteral("The balance is not an object."));
    }
    out.loads = Json::recordList<FreightLoad>(replies.values[1], "data");
    out.vehicles = Json::recordList<VehiclePost>(replies.values[2], "data");
    // A missing balance is read from an empty object, so the record is still built, with whatever
    // fromJson gives for absent fields.
    out.balance =
        AdvertisingBalance::fromJson(balance ? balance->get_object() : Json::emptyObject());
    co_return out;
}

QCoro::Task<CampaignStats> campaignStats(ApiClient &api, qint64 id)
{
    QCoro::Task<Json::Object> request = api.get(QStringLiteral("/advertisements/%1").arg(id));
    const Json::Object reply = co_await std::move(request);
    const Json::Value *data = Json::find(reply, "data");
    if (data && !data->is_object()) {
        throw TypeError(QStringLiteral("The campaign is not an object."));
    }
    CampaignStats stats;
    // As with the balance, an absent "data" is read as an empty object, while one of the wrong
    // kind has already thrown above.
    stats.campaign = AdvertiserCampaign::fromJson(data ? data->get_object() : Json::emptyObject());
    const Json::Value *rows = Json::find(reply, "metrics");
    if (rows && !rows->is_array()) {
        throw TypeError(QStringLiteral("The daily metrics are not a list."));
    }
    stats.metrics = Billing::campaignDays(rows);
    co_return stats;
}

// The strings are taken by value, so the coroutine owns them while it is suspended. The action
// becomes the last part of the path: id "12" with "pause" posts to /advertisements/12/pause.
QCoro::Task<void> campaignAction(ApiClient &api, QString id, QString action)
{
    QCoro::Task<Json::Object> request =
        api.post(advertisementPath(id) + QLatin1Char('/') + action, Json::Object());
    co_await std::move(request);
}

QCoro::Task<QString> campaignCheckout(ApiClient &api, QString id)
{
    QCoro::Task<Json::Object> request =
        api.post(advertisementPath(id) + QStringLiteral("/checkout"), Json::Object());
    const Json::Object reply = co_await std::move(request);
    co_return Json::textOf(reply, "checkout_url");
}

QCoro::Task<QString> balanceCheckout(ApiClient &api, qint64 cents)
{
    Json::Object payload;
    // The amount travels as whole cents, so a top-up of 25 EUR is sent as 2500. No range is
    // checked here.
    payload["amount_cents"] = cents;
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/advertisements/balance/checkout"), std::move(payload));
    const Json::Object reply = co_await std::move(request);
    co_return Json::textOf(reply, "checkout_url");
}

// The draft is taken by value, which keeps its texts and image alive in the coroutine across the
// wait. Its rules are not checked here; draftProblem does that, and has to be asked beforehand.
QCoro::Task<void> createCampaign(ApiClient &api, Billing::CampaignDraft draft)
{
    QCoro::Task<Json::Object> request =
        api.multipartPost(QStringLiteral("/advertisements"), Billing::campaignUploads(draft),
                          Billing::campaignFields(draft));
    co_await std::move(request);
}

} // namespace BillingRequests
