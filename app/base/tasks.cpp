#include "base/tasks.h"

namespace {

QCoro::Task<void> logged(QCoro::Task<void> task, QString label, const QLoggingCategory *category,
                         QtMsgType level)
{
    try {
        co_await std::move(task);
    } catch (const ClientClosedError &) {
        // The app closes: the work was abandoned, it did not fail.
    } catch (...) {
        if (!category->isEnabled(level)) {
            co_return;
        }
        const QString line = label + QStringLiteral(": ") + errorText(std::current_exception());
        QMessageLogger logger(nullptr, 0, nullptr, category->categoryName());
        switch (level) {
        case QtWarningMsg:
        case QtCriticalMsg:
        case QtFatalMsg:
            logger.warning().noquote() << line;
            break;
        case QtInfoMsg:
            logger.info().noquote() << line;
            break;
        case QtDebugMsg:
            logger.debug().noquote() << line;
            break;
        }
    }
}

} // namespace

void runDetached(QCoro::Task<void> task, QString label, const QLoggingCategory &category,
                 QtMsgType level)
{
    // The wrapper runs on after its Task object is dropped here.
    logged(std::move(task), std::move(label), &category, level);
}
