#pragma once

// Shared helpers for the Qt Test executables.

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QCoro/QCoroTask>
#include <boost/json.hpp>
#include <exception>
#include <functional>
#include <optional>
#include <QDeadlineTimer>

// Waits on the event loop until cond holds or the timeout passes.
#define QTRY_LOOP_IMPL_PUBLIC(cond, timeoutMs)                                                     \
    do {                                                                                           \
        QDeadlineTimer _deadline(timeoutMs);                                                       \
        while (!(cond) && !_deadline.hasExpired()) {                                               \
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);                            \
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);                   \
        }                                                                                          \
    } while (false)

namespace TestSupport {

// Parses JSON text for fixtures; fails the test binary loudly on a typo.
boost::json::object object(std::string_view json);
boost::json::value value(std::string_view json);

// Runs the event loop until the task finishes (or the timeout passes) and returns its
// value; an exception of the task is rethrown here.
template <class T> T await(QCoro::Task<T> &&task, int timeoutMs = 15000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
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
    return std::move(*result);
}

void await(QCoro::Task<void> &&task, int timeoutMs = 15000);

// Runs the task and returns the text form of the error it fails with (empty when it
// succeeds), for failure tables.
QString failureOf(QCoro::Task<void> &&task, int timeoutMs = 15000);

// Where screenshots go (build/screenshots), created on demand.
QString screenshotDir();

} // namespace TestSupport

// QTEST_MAIN with QStandardPaths in test mode, so tests never touch the user's files.
#define VARNEL_TEST_MAIN(TestObject)                                                               \
    QTEST_MAIN_WRAPPER(TestObject, QStandardPaths::setTestModeEnabled(true);                       \
                       QCoreApplication::setOrganizationName(QStringLiteral("Varnel"));            \
                       QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));        \
                       QTEST_MAIN_SETUP())
