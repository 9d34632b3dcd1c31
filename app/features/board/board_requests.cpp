/*
 * Posts one advertisement event to the server with an empty JSON object, so id 12 and "click" go
 * to /ads/12/click.
 */
#include "features/board/board_requests.h"

#include "core/api/api_client.h"

namespace BoardRequests {

QCoro::Task<void> recordAdEvent(ApiClient &api, qint64 advertisementId, QString event)
{
    QCoro::Task<Json::Object> request = api.post(
        QStringLiteral("/ads/") + QString::number(advertisementId) + QLatin1Char('/') + event,
        Json::Object());
    co_await std::move(request);
}

} // namespace BoardRequests
