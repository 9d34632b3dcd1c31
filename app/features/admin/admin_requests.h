#pragma once

// The console's requests to the server. The tabs decide what a failure means; the reading
// rules of the replies live here.

#include "core/api_client.h"
#include "core/json.h"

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

} // namespace AdminRequests
