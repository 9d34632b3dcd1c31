#include "features/billing/billing_requests.h"

#include "core/api_client.h"
#include "features/billing/billing_rules.h"

namespace BillingRequests {

QCoro::Task<CampaignStats> campaignStats(ApiClient &api, qint64 id)
{
    QCoro::Task<Json::Object> request = api.get(QStringLiteral("/advertisements/%1").arg(id));
    const Json::Object reply = co_await std::move(request);
    const Json::Value *data = Json::find(reply, "data");
    if (data && !data->is_object()) {
        throw TypeError(QStringLiteral("The campaign is not an object."));
    }
    CampaignStats stats;
    stats.campaign = data ? Json::detachedCopy(data->get_object()) : Json::Object();
    const Json::Value *rows = Json::find(reply, "metrics");
    if (rows && !rows->is_array()) {
        throw TypeError(QStringLiteral("The daily metrics are not a list."));
    }
    stats.metrics = Billing::maps(rows);
    co_return stats;
}

QCoro::Task<void> campaignAction(ApiClient &api, qint64 id, QString action)
{
    QCoro::Task<Json::Object> request =
        api.post(QStringLiteral("/advertisements/%1/").arg(id) + action, Json::Object());
    co_await std::move(request);
}

} // namespace BillingRequests
