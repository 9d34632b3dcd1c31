#pragma once

// Work the chat screens start without waiting for it: a failure is logged under the chat
// category, never shown.

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcChat)

namespace ChatTasks {
void runUnwatched(QCoro::Task<void> task, QString label);
} // namespace ChatTasks
