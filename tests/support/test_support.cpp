#include "support/test_support.h"

#include "core/errors.h"
#include "core/json.h"

#include <QDir>

namespace TestSupport {

boost::json::value value(std::string_view json)
{
    return Json::parse(json);
}

boost::json::object object(std::string_view json)
{
    return Json::parse(json).as_object();
}

void await(QCoro::Task<void> &&task, int timeoutMs)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto t = runner();
    QTRY_LOOP_IMPL_PUBLIC(done, timeoutMs);
    if (error) {
        std::rethrow_exception(error);
    }
    if (!done) {
        throw std::runtime_error("task did not finish in time");
    }
}

QString failureOf(QCoro::Task<void> &&task, int timeoutMs)
{
    try {
        await(std::move(task), timeoutMs);
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VARNEL_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = QDir::temp().filePath(QStringLiteral("varnel-screenshots"));
    }
    QDir().mkpath(dir);
    return dir;
}

} // namespace TestSupport
