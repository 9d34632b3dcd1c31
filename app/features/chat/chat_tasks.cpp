#include "features/chat/chat_tasks.h"

#include "core/errors.h"

Q_LOGGING_CATEGORY(lcChat, "varnel.chat")

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCDebug(lcChat).noquote() << label << "failed:" << errorText(error);
    }
}

} // namespace

namespace ChatTasks {

void runUnwatched(QCoro::Task<void> task, QString label)
{
    // The wrapper runs on after its Task object is dropped here.
    guarded(std::move(task), std::move(label));
}

} // namespace ChatTasks
