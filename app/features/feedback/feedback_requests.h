#pragma once

// What the feedback screen asks of the server: the user's feedback, read strictly, and a new
// entry.

#include "core/models/support_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class ApiClient;

// What "Send feedback" sends.
struct FeedbackResult
{
    QString category;
    int rating = 5;
    QString subject;
    QString message;
};

namespace FeedbackRequests {
// The first page of the user's feedback; a list or an entry of the wrong kind fails.
QCoro::Task<QList<FeedbackEntry>> entries(ApiClient &api);
QCoro::Task<void> send(ApiClient &api, FeedbackResult result);
} // namespace FeedbackRequests
