#pragma once

// What the board asks of the server itself (the store carries the lists and the contacts):
// the advertisers' event counts.

#include <QCoro/QCoroTask>
#include <QString>

class ApiClient;

namespace BoardRequests {
// Counts an event ("impression", "click", "chat-started") of an advertisement.
QCoro::Task<void> recordAdEvent(ApiClient &api, qint64 advertisementId, QString event);
} // namespace BoardRequests
