#pragma once

// The one clock of the kit: time, one-shot delays and animation frames. Widgets that wait
// or animate take a KitClock (the system one by default), so that tests drive them with a
// ManualKitClock instead of sleeping:
//
//   ManualKitClock clock;
//   stack.setClock(&clock);
//   stack.push(page);
//   clock.advance(PageStack::kTransitionMs);   // the slide has finished
//
// An animation either chains delays of one frame that read elapsed() on every step, or
// repaints on tick() (ClockAnimation): the system clock ticks every frame while at least
// one animation runs, a ManualKitClock once for every advance().

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QTimer;

class KitClock : public QObject
{
    Q_OBJECT
public:
    using Handle = quint64;
    // The length of one animation frame.
    static constexpr int kFrameMs = 16;

    using QObject::QObject;

    // Milliseconds since an arbitrary start; never goes back.
    virtual qint64 elapsed() const = 0;
    // Runs `callback` once after `ms`, unless cancelled or `context` is gone by then.
    virtual Handle schedule(int ms, QObject *context, std::function<void()> callback) = 0;
    // Cancelling a handle that already ran or was cancelled, or 0, does nothing.
    virtual void cancel(Handle handle) = 0;

    // An animation that runs asks for ticks; each acquire() is matched by one release().
    void acquire();
    void release();
    int runningCount() const { return _running; }

    // The clock of the process: QElapsedTimer and QTimer.
    static KitClock *system();

signals:
    void tick();

protected:
    virtual void runningChanged(bool running) { Q_UNUSED(running); }

private:
    int _running = 0;
};

// A clock that stands still until a test moves it.
class ManualKitClock : public KitClock
{
    Q_OBJECT
public:
    using KitClock::KitClock;

    qint64 elapsed() const override { return _now; }
    Handle schedule(int ms, QObject *context, std::function<void()> callback) override;
    void cancel(Handle handle) override;

    // Moves the time on by `ms`, running every delay that falls due on the way, in order
    // of their due times (delays scheduled meanwhile included), then ticks once.
    void advance(qint64 ms);
    // Delays that have neither run nor been cancelled.
    int pendingCount() const { return int(_pending.size()); }

private:
    struct Pending
    {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    qint64 _now = 0;
    Handle _next = 1;
    // By (due time, handle): equal due times run in the order they were scheduled.
    std::map<std::pair<qint64, Handle>, Pending> _pending;
};

// One pending delay on a clock, restarted or stopped as a whole (a debounce).
class KitTimer
{
public:
    explicit KitTimer(QObject *context) : _context(context) {}
    ~KitTimer() { stop(); }
    KitTimer(const KitTimer &) = delete;
    KitTimer &operator=(const KitTimer &) = delete;

    void setClock(KitClock *clock);
    KitClock *clock() const { return _clock; }
    // Replaces any pending delay.
    void start(int ms, std::function<void()> callback);
    void stop();
    bool isActive() const { return _handle != 0; }

private:
    QObject *_context;
    KitClock *_clock = KitClock::system();
    KitClock::Handle _handle = 0;
};
