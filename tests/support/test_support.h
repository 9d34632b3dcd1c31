#pragma once

// Shared helpers for the Qt Test executables.
//
// This header is in the precompiled header of every test program, so it names the stand-in
// server's types without their definitions: a test that drives the server includes
// devserver/dev_server.h itself (core/app_state_fixture.h does for the store's tests).

#include "support/test_registry.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>
#include <QTest>
#include <boost/json.hpp>
#include <coroutine>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QWidget;
struct DevReply;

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

// Holds work open until the test lets it go, so that a test can check what is true while it
// runs however slow the machine is: a fake request awaits wait(), the test calls open().
// What waits resumes on a later turn of the event loop, never inside open().
class Gate
{
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    ~Gate() { open(); }

    QCoro::Task<void> wait();
    void open();
    bool isOpen() const { return _open; }
    // How many are waiting now.
    int waiting() const { return int(_waiters.size()); }

private:
    bool _open = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

// Runs the event loop until everything posted before the call has been delivered (a call
// queued now runs after it); false if that takes longer than the timeout. For checks that
// something posted did not happen: QVERIFY(TestSupport::drainPostedEvents()).
bool drainPostedEvents(int timeoutMs = 5000);

// Where screenshots go (build/screenshots), created on demand.
QString screenshotDir();

// Saves a grab of widget, once its animations have run to their end, as fileName under
// screenshotDir() and returns what is wrong with what it shows at its present size: every
// visible label, and every read-only line edit (a dropdown's value), whose text does not fit
// (cut, elided or clipped by a parent). Empty when all is well, or the reason it could not
// save.
// Use VARNEL_SCREENSHOT in a test.
QString saveScreenshot(QWidget &widget, const QString &fileName);

// One record type a failure table names, read by its fromJson.
struct RecordReader
{
    const char *name;
    std::function<void(const boost::json::object &)> read;
};
template <class Record> RecordReader reader(const char *name)
{
    return {name, [](const boost::json::object &o) { Record::fromJson(o); }};
}
// Parses json as the record called record among readers: "fails" when the record refuses
// it (a TypeError), else "ok". An unknown record name ends the test binary.
QString parseAs(std::initializer_list<RecordReader> readers, const QString &record,
                const QString &json);

// A PNG of one colour, for picture routes of the stand-in server.
QByteArray pngBytes(const QColor &color, QSize size = {6, 4});
DevReply pngReply(const QColor &color, QSize size = {6, 4}, int status = 200);
// One PNG chunk: its length, type, data and checksum.
QByteArray pngChunk(const char *type, const QByteArray &data);
// A whole black PNG of `size` at one bit a pixel, written without Qt's encoder: a picture
// far too large to decode stays a file of a few hundred kilobytes.
QByteArray blackPng(QSize size);

// Collects what goes to standard error (file descriptor 2) while it lives, including what
// other code writes there directly.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    QString finish();

private:
    QTemporaryFile _file;
    int _saved = -1;
};

// Runs the test object as QTest::qExec does, with two additions:
// - every warning the test did not announce with QTest::ignoreMessage fails the running test
//   function (a test that expects one says so with ignoreMessage);
// - VARNEL_TEST_SCOPE=screenshots runs only the functions named screenshots*, and
//   VARNEL_TEST_SCOPE=checks all the others (CTest runs the two sets as separate tests, see
//   tests/CMakeLists.txt); unset, everything runs.
int run(QObject &testObject, int argc, char **argv);

// QTest::setMainSourcePath for the test program's main file (what QTEST_MAIN does), with the
// tests' build folder, which only test_support.cpp is compiled with.
void setMainSourcePath(const char *file);

// Where the checkout and the build keep what tests read or run. Only test_support.cpp is
// compiled with these absolute paths, so every test file still comes from another checkout's
// compiler cache.
QString assetFolder();       // the source tree's assets
QString fixtureAppLibrary(); // the stand-in app library the host's tests load
QString hostProgram();       // the built host program

} // namespace TestSupport

// Saves the screenshot and fails the test when a label does not fit at this size.
#define VARNEL_SCREENSHOT(widget, fileName)                                                        \
    do {                                                                                           \
        const QString screenshotProblems_ = TestSupport::saveScreenshot(widget, fileName);         \
        QVERIFY2(screenshotProblems_.isEmpty(), qPrintable(screenshotProblems_));                  \
    } while (false)

// QTEST_MAIN with QStandardPaths in test mode, so tests never touch the user's files, run
// through TestSupport::run; registered under the file's name for the area's program to run
// (see test_registry.h).
#define VARNEL_TEST_MAIN(TestObject)                                                               \
    namespace {                                                                                    \
    int runTest_(int argc, char *argv[])                                                           \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        QCoreApplication::setOrganizationName(QStringLiteral("Varnel"));                           \
        QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));                       \
        QTEST_MAIN_SETUP()                                                                         \
        TestObject tc;                                                                             \
        TestSupport::setMainSourcePath(__FILE__);                                                  \
        return TestSupport::run(tc, argc, argv);                                                   \
    }                                                                                              \
    [[maybe_unused]] const bool registered_ = TestSupport::registerTest(__FILE__, &runTest_);      \
    }
