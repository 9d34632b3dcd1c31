/*
 * Implements delays and frame ticks twice: on Qt timers, and on a hand-moved time line held in an
 * ordered map. KitTimer sits on either one and keeps the handle of its single pending delay.
 * Handles count up from 1, so 0 can stand for no delay, and a handle means something only to the
 * clock that issued it.
 */
#include "ui/kit_clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

namespace {

class SystemKitClock : public KitClock
{
public:
    SystemKitClock() : _frames(new QTimer(this))
    {
        _started.start();
        _frames->setInterval(kFrameMs);
        _frames->setTimerType(Qt::PreciseTimer);
        connect(_frames, &QTimer::timeout, this, &KitClock::tick);
    }

    qint64 elapsed() const override { return _started.elapsed(); }

    Handle schedule(int ms, QObject *context, std::function<void()> callback) override
    {
        const Handle handle = _next++;
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this, handle, timer, callback = std::move(callback)] {
                             // The handle is forgotten before the callback runs, so cancelling it
                             // from inside finds nothing.
                             _timers.remove(handle);
                             timer->deleteLater();
                             callback();
                         });
        // Covers a context destroyed first: it deletes its child timer, and the entry must not
        // dangle.
        QObject::connect(timer, &QObject::destroyed, [this, handle] { _timers.remove(handle); });
        _timers.insert(handle, timer);
        timer->start(ms);
        return handle;
    }

    void cancel(Handle handle) override
    {
        if (QTimer *timer = _timers.take(handle)) {
            // Stopped at once, since deleteLater() leaves the timer alive until the event loop
            // gets to it.
            timer->stop();
            timer->deleteLater();
        }
    }

protected:
    void runningChanged(bool running) override
    {
        if (running) {
            _frames->start();
        } else {
            _frames->stop();
        }
    }

private:
    QElapsedTimer _started;
    QTimer *_frames;
    Handle _next = 1;
    QHash<Handle, QTimer *> _timers;
};

} // namespace

KitClock *KitClock::system()
{
    // Never deleted: widgets may cancel their delays on it until the very end.
    static KitClock *clock = new SystemKitClock;
    return clock;
}

void KitClock::acquire()
{
    if (_running++ == 0) {
        runningChanged(true);
    }
}

void KitClock::release()
{
    // A release at zero is ignored, so the count never goes negative.
    if (_running > 0 && --_running == 0) {
        runningChanged(false);
    }
}

KitClock::Handle ManualKitClock::schedule(int ms, QObject *context, std::function<void()> callback)
{
    const Handle handle = _next++;
    _pending.emplace(std::make_pair(_now + qMax(0, ms), handle),
                     Pending{_now + qMax(0, ms), context, std::move(callback)});
    return handle;
}

void ManualKitClock::cancel(Handle handle)
{
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        if (it->first.second == handle) {
            _pending.erase(it);
            return;
        }
    }
}

void ManualKitClock::advance(qint64 ms)
{
    const qint64 target = _now + qMax<qint64>(0, ms);
    while (!_pending.empty() && _pending.begin()->first.first <= target) {
        // Taken out before it runs, so the callback may schedule or cancel freely. With a 16 ms
        // delay that reschedules itself, advance(50) from 0 runs it at 16, 32 and 48, then leaves
        // the time at 50.
        auto node = _pending.extract(_pending.begin());
        _now = node.mapped().due;
        if (node.mapped().context) {
            node.mapped().callback();
        }
    }
    _now = target;
    emit tick();
}

void KitTimer::setClock(KitClock *clock)
{
    // Must precede the switch: the handle belongs to the old clock.
    stop();
    _clock = clock ? clock : KitClock::system();
}

void KitTimer::start(int ms, std::function<void()> callback)
{
    stop();
    _handle = _clock->schedule(ms, _context, [this, callback = std::move(callback)] {
        // Cleared first, so that a callback calling start() keeps its new handle.
        _handle = 0;
        callback();
    });
}

void KitTimer::stop()
{
    if (_handle != 0) {
        _clock->cancel(_handle);
        _handle = 0;
    }
}

#include "moc_kit_clock.cpp"
