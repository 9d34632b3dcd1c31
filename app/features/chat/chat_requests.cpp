/*
 * Fetches an attachment's bytes through the API client's getBytes.
 */
#include "features/chat/chat_requests.h"

#include "core/api/api_client.h"

namespace ChatRequests {

QCoro::Task<QByteArray> attachment(ApiClient &api, QString url)
{
    return api.getBytes(std::move(url));
}

} // namespace ChatRequests
