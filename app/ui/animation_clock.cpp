/*
 * Drives eased values from a shared time source. A running ClockAnimation acquires its clock, and
 * the first acquire and the last release switch the clock's ticking on and off. Each tick only
 * prompts the animation to compare the elapsed time with its start, so a late or skipped tick
 * changes the smoothness and not the duration.
 */
#include "ui/animation_clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace Easing {
double linear(double t)
{
    return t;
}
// Fast at first, slow at the end: half way through, the value is already 0.875, where easeInCubic
// gives 0.125.
double easeOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}
double easeInCubic(double t)
{
    return t * t * t;
}
} // namespace Easing

void AnimationClock::acquire()
{
    if (_running++ == 0) {
        runningChanged(true);
    }
}

void AnimationClock::release()
{
    // The first test keeps a surplus release from taking the count below zero.
    if (_running > 0 && --_running == 0) {
        runningChanged(false);
    }
}

AnimationClock *AnimationClock::system()
{
    // Owned by the application object, so the first call has to come after that object exists.
    static SystemAnimationClock *clock = new SystemAnimationClock(QCoreApplication::instance());
    return clock;
}

SystemAnimationClock::SystemAnimationClock(QObject *parent)
    : AnimationClock(parent), _timer(new QTimer(this))
{
    // Keeps counting while the timer is stopped; animations use differences, so the idle time does
    // not matter.
    _elapsed.start();
    _timer->setInterval(16);
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &AnimationClock::tick);
}

void SystemAnimationClock::runningChanged(bool running)
{
    if (running) {
        _timer->start();
    } else {
        _timer->stop();
    }
}

void ManualAnimationClock::advance(qint64 ms)
{
    // A negative step counts as 0, which keeps the time from going back; the tick is still sent.
    _now += std::max<qint64>(0, ms);
    emit tick();
}

ClockAnimation::ClockAnimation(AnimationClock *clock, int durationMs, Curve curve, QObject *parent)
    : QObject(parent), _clock(clock ? clock : AnimationClock::system()), _durationMs(durationMs),
      _forward(curve), _backward(curve)
{
    connect(_clock, &AnimationClock::tick, this, &ClockAnimation::_tick);
}

ClockAnimation::~ClockAnimation()
{
    _setRunning(false);
}

void ClockAnimation::setClock(AnimationClock *clock)
{
    clock = clock ? clock : AnimationClock::system();
    if (clock == _clock) {
        return;
    }
    const bool running = _running;
    // Must be read before the run is stopped, because progress() returns the target once nothing
    // is running.
    const double now = progress();
    _setRunning(false);
    disconnect(_clock, nullptr, this, nullptr);
    _clock = clock;
    connect(_clock, &AnimationClock::tick, this, &ClockAnimation::_tick);
    if (running) {
        const double target = _target;
        // Setting both ends to the current progress makes animateTo, which asks progress() for its
        // start, go on from here.
        _from = now;
        _target = now;
        animateTo(target);
    }
}

void ClockAnimation::setCurves(Curve forward, Curve backward)
{
    _forward = forward;
    _backward = backward;
}

void ClockAnimation::start()
{
    jumpTo(0);
    animateTo(1);
}

void ClockAnimation::animateTo(double target, int durationMs)
{
    const double now = progress();
    _from = now;
    _target = target;
    const int full = durationMs >= 0 ? durationMs : _durationMs;
    // The duration shrinks with the distance: from 0.25 to 1 at 200 ms for the whole way takes 150
    // ms.
    _runMs = int(std::lround(std::abs(target - now) * full));
    _startMs = _clock->elapsedMs();
    // With no way left to go, listeners still get valueChanged and finished, here before the call
    // returns.
    if (_runMs <= 0) {
        _from = target;
        _setRunning(false);
        emit valueChanged();
        emit finished();
        return;
    }
    _setRunning(true);
    emit valueChanged();
}

void ClockAnimation::jumpTo(double target)
{
    // Remembered before stopping, so finished is sent only when a run was cut short. start() in
    // mid-run therefore sends it too.
    const bool was = _running;
    _from = _target = target;
    _setRunning(false);
    emit valueChanged();
    if (was) {
        emit finished();
    }
}

double ClockAnimation::progress() const
{
    if (!_running || _runMs <= 0) {
        return _target;
    }
    const double t = std::clamp(double(_clock->elapsedMs() - _startMs) / _runMs, 0.0, 1.0);
    return _from + (_target - _from) * t;
}

double ClockAnimation::value() const
{
    const double p = progress();
    // At rest both ends are equal and the forward curve applies; the easings defined here agree at
    // 0 and 1, so the switch causes no jump there.
    return (isForward() ? _forward : _backward)(p);
}

void ClockAnimation::_tick()
{
    if (!_running) {
        return;
    }
    if (_clock->elapsedMs() - _startMs >= _runMs) {
        // The state is settled before the signals, so a slot sees the final value and may start
        // the next run.
        _from = _target;
        _setRunning(false);
        emit valueChanged();
        emit finished();
        return;
    }
    emit valueChanged();
}

void ClockAnimation::_setRunning(bool running)
{
    // Acting only on a change keeps acquire and release in pairs.
    if (running == _running) {
        return;
    }
    _running = running;
    if (running) {
        _clock->acquire();
    } else {
        _clock->release();
    }
}

#include "moc_animation_clock.cpp"
