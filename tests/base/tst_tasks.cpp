// The task helpers: a detached task's failure is logged once under its caller's category, an
// abandoned one not at all; an attempt gives the value or the failure and says when its owner
// went away during the wait.

#include "base/tasks.h"
#include "support/test_support.h"

#include <QTest>

// Drives runDetached and attempt with tasks that stop at a gate, so that a test can look at the
// state, or destroy the owner, while the task waits. endAfter finishes with a value, a failure or
// a closed client as Ending says, and voidAfter carries the same ending through a task without a
// value. For detached tasks, Lines collects what is logged in this category. For attempts, an
// optional stays empty until the gate opens and is then checked for success, failure and a gone
// owner.
Q_LOGGING_CATEGORY(lcTasksTest, "varnel.tasks-test")

namespace tst_tasks {

namespace {

struct Line
{
    QtMsgType type;
    QString text;
};
// A Qt message handler is a plain function without captures, so it reaches the current list
// through this pointer. It is null while no Lines object lives.
QList<Line> *kept = nullptr;
void keepLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Messages of other categories are dropped, not passed on, so they cannot disturb the expected
    // lines.
    if (kept && context.category == QLatin1String("varnel.tasks-test")) {
        kept->append({type, text});
    }
}

// Keeps the lines of the test's category while it lives.
class Lines
{
public:
    // Only one Lines may live at a time: the pointer is shared, and the destructor sets it to null
    // without restoring an earlier one.
    Lines() : _previous(qInstallMessageHandler(keepLines)) { kept = &lines; }
    ~Lines()
    {
        qInstallMessageHandler(_previous);
        kept = nullptr;
    }
    // A copy would restore the handler a second time, and the shared pointer would still refer to
    // the first object's list.
    Lines(const Lines &) = delete;
    Lines &operator=(const Lines &) = delete;
    QList<Line> lines;

private:
    QtMessageHandler _previous;
};

enum class Ending { value, failure, closed };

// The gate is held by reference across the wait, so it must outlive the task.
QCoro::Task<int> endAfter(TestSupport::Gate &gate, Ending ending)
{
    co_await gate.wait();
    if (ending == Ending::failure) {
        throw AppException(QStringLiteral("boom"));
    }
    if (ending == Ending::closed) {
        throw ClientClosedError(QStringLiteral("closed"));
    }
    co_return 7;
}

QCoro::Task<void> voidAfter(TestSupport::Gate &gate, Ending ending)
{
    // An exception from the inner task comes out of this co_await and ends the outer task in the
    // same way.
    const int value = co_await endAfter(gate, ending);
    Q_UNUSED(value);
}

} // namespace

class TestTasks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void detachedLogsItsFailureOnce_data();
    void detachedLogsItsFailureOnce();
    void attemptGivesTheOutcome_data();
    void attemptGivesTheOutcome();
    void attemptSeesTheOwnerGo_data();
    void attemptSeesTheOwnerGo();
};

void TestTasks::detachedLogsItsFailureOnce_data()
{
    // The enum travels as an int, which needs no metatype declaration, and is cast back in the
    // test.
    QTest::addColumn<int>("endingValue");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("finishes") << int(Ending::value) << int(QtWarningMsg) << QStringList();
    QTest::newRow("fails, warning")
        << int(Ending::failure) << int(QtWarningMsg) << QStringList{"W Save: Exception: boom"};
    QTest::newRow("fails, debug") << int(Ending::failure) << int(QtDebugMsg)
                                  << QStringList{"D Save: Exception: boom"};
    QTest::newRow("abandoned as the app closes")
        << int(Ending::closed) << int(QtWarningMsg) << QStringList();
}

void TestTasks::detachedLogsItsFailureOnce()
{
    QFETCH(int, endingValue);
    const auto ending = Ending(endingValue);
    QFETCH(int, level);
    QFETCH(QStringList, lines);
    Lines log;
    TestSupport::Gate gate;
    runDetached(voidAfter(gate, ending), QStringLiteral("Save"), lcTasksTest(), QtMsgType(level));
    // Nothing is logged while the task waits.
    QVERIFY(log.lines.isEmpty());
    // Shows that the task really reached the gate; without this, the empty log above could also
    // mean that it never started.
    QCOMPARE(gate.waiting(), 1);
    gate.open();
    // The log may be read only after the resumed task has run to its end, so pending events are
    // worked off first.
    QVERIFY(TestSupport::drainPostedEvents());
    QStringList seen;
    for (const Line &line : log.lines) {
        seen << (line.type == QtWarningMsg ? QStringLiteral("W ") : QStringLiteral("D ")) +
                    line.text;
    }
    QCOMPARE(seen, lines);
}

void TestTasks::attemptGivesTheOutcome_data()
{
    QTest::addColumn<int>("endingValue");
    QTest::newRow("value") << int(Ending::value);
    QTest::newRow("failure") << int(Ending::failure);
}

void TestTasks::attemptGivesTheOutcome()
{
    QFETCH(int, endingValue);
    const auto ending = Ending(endingValue);
    QObject owner;
    TestSupport::Gate gate;
    std::optional<Outcome<int>> valued;
    std::optional<Outcome<void>> plain;
    // The captures live in the lambda object, not in the coroutine frame, so the lambda must stay
    // alive until the coroutine has finished.
    auto wait = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> task = endAfter(gate, ending);
        valued = co_await attempt(&owner, std::move(task));
        // This second task meets a gate that is already open and has to pass without another
        // open().
        QCoro::Task<void> second = voidAfter(gate, ending);
        plain = co_await attempt(&owner, std::move(second));
    };
    QCoro::Task<void> waiting = wait();
    QVERIFY(!valued);
    gate.open();
    // plain is assigned last, so once it is set valued is set too and both can be dereferenced
    // below.
    QTRY_VERIFY(plain.has_value());
    QVERIFY(!valued->gone());
    QVERIFY(!plain->gone());
    if (ending == Ending::value) {
        QVERIFY(bool(*valued));
        QCOMPARE(**valued, 7);
        QVERIFY(bool(*plain));
        QVERIFY(!valued->failed());
        QCOMPARE(valued->error(), QString());
    } else {
        QVERIFY(!bool(*valued));
        QVERIFY(valued->failed());
        QCOMPARE(valued->error(), QStringLiteral("Exception: boom"));
        QCOMPARE(plain->error(), QStringLiteral("Exception: boom"));
        // The outcome keeps the exception itself and not just its text, so the caller can still
        // throw it on with its type.
        QVERIFY_THROWS_EXCEPTION(AppException, valued->rethrow());
    }
}

void TestTasks::attemptSeesTheOwnerGo_data()
{
    QTest::addColumn<bool>("object");
    QTest::addColumn<int>("endingValue");
    // A Lifetime ended by its owner's destructor before the owner's members go.
    QTest::addColumn<bool>("endedEarly");
    QTest::newRow("object, value") << true << int(Ending::value) << false;
    QTest::newRow("object, failure") << true << int(Ending::failure) << false;
    QTest::newRow("lifetime, value") << false << int(Ending::value) << false;
    QTest::newRow("lifetime, failure") << false << int(Ending::failure) << false;
    QTest::newRow("lifetime ended, value") << false << int(Ending::value) << true;
    QTest::newRow("lifetime ended, failure") << false << int(Ending::failure) << true;
}

void TestTasks::attemptSeesTheOwnerGo()
{
    QFETCH(bool, object);
    QFETCH(int, endingValue);
    QFETCH(bool, endedEarly);
    const auto ending = Ending(endingValue);
    // Both owners are created in each row, but only the one chosen by the object column is handed
    // to attempt.
    auto qobjectOwner = std::make_unique<QObject>();
    auto lifetimeOwner = std::make_unique<Lifetime>();
    TestSupport::Gate gate;
    std::optional<Outcome<int>> outcome;
    auto wait = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> task = endAfter(gate, ending);
        if (object) {
            outcome = co_await attempt(qobjectOwner.get(), std::move(task));
        } else {
            outcome = co_await attempt(*lifetimeOwner, std::move(task));
        }
    };
    // This must run before the owners go: the coroutine dereferences the chosen owner on its way
    // to the gate, and the owner then disappears during the wait.
    QCoro::Task<void> waiting = wait();
    qobjectOwner.reset();
    if (endedEarly) {
        // Here the Lifetime object still exists when the gate opens, so gone must come from end()
        // and not from its destruction.
        lifetimeOwner->end();
        QVERIFY(lifetimeOwner->watch().gone());
    } else {
        lifetimeOwner.reset();
    }
    gate.open();
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(outcome->gone());
    // Gone is no success, whatever the task gave.
    QVERIFY(!bool(*outcome));
    // Gone and failed are independent: with a failure both are true, with a value only gone is,
    // and in neither case does the outcome convert to true.
    QCOMPARE(outcome->failed(), ending == Ending::failure);
}

VARNEL_TEST_MAIN(TestTasks)

} // namespace tst_tasks

#include "tst_tasks.moc"
