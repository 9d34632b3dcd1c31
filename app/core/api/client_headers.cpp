/*
 * Sets both raw headers unconditionally, replacing any value the request already carries for them.
 */
#include "core/api/client_headers.h"

#include <QNetworkRequest>

namespace {
constexpr auto kUserAgent = "Varnel/1.0.0";
} // namespace

void setClientHeaders(QNetworkRequest &request)
{
    request.setRawHeader("Accept-Language", "*");
    request.setRawHeader("User-Agent", kUserAgent);
}
