#pragma once

// The billing and advertising pages' requests to the server, each giving what its page
// shows. The pages decide what a failure means; the reading rules of the replies live here.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class ApiClient;

namespace BillingRequests {

// One campaign with its daily figures, as its statistics page shows them.
struct CampaignStats
{
    Json::Object campaign;
    QList<Json::Object> metrics;
};

// A campaign whose "data" is no object, or whose "metrics" are no list, fails (TypeError).
QCoro::Task<CampaignStats> campaignStats(ApiClient &api, qint64 id);
// "pause", "resume" or "complete".
QCoro::Task<void> campaignAction(ApiClient &api, qint64 id, QString action);

} // namespace BillingRequests
