#pragma once

// The console's requests to the server. The tabs decide what a failure means; the reading
// rules of the replies live here.

#include "core/api_client.h"
#include "core/json.h"
#include "core/models/support_models.h"
#include "features/admin/admin_plan_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace AdminRequests {

// The campaigns under "campaigns" and the advertisement rates under "rates", both asked for
// together; the first failure fails the whole, and so does a "data" that is no object.
QCoro::Task<Json::Object> advertisements(ApiClient &api, std::optional<ApiQuery> query);
// path: the campaign's review path.
QCoro::Task<void> reviewAdvertisement(ApiClient &api, QString path, QString status,
                                      std::optional<QString> reason);
// The rates as the server saved them.
QCoro::Task<Json::Object> saveAdvertisementRates(ApiClient &api, Json::Object rates);

// Creates (POST) or changes (PUT) a plan, as the plan's request says.
QCoro::Task<void> savePlan(ApiClient &api, Admin::PlanRequest request, Json::Object plan);
QCoro::Task<void> reviewFeedback(ApiClient &api, FeedbackEntry entry, QString status);
// The ticket's row as the server gives it back.
QCoro::Task<Json::Object> updateTicket(ApiClient &api, SupportTicket ticket, Json::Object changes);

} // namespace AdminRequests
