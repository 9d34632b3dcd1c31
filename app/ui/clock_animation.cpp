/*
 * Moves a progress value between 0 and 1 on a shared clock and reads it through an easing curve. A
 * run is kept as start value, target, start time and length; progress is worked out from the clock
 * on demand, so a tick merely announces a change or ends the run. While a run lasts, the animation
 * holds one acquire on the clock.
 */
#include "ui/clock_animation.h"

#include <algorithm>
#include <cmath>

namespace Easing {
double linear(double t)
{
    return t;
}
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

ClockAnimation::ClockAnimation(KitClock *clock, int durationMs, Curve curve, QObject *parent)
    : QObject(parent), _clock(clock ? clock : KitClock::system()), _durationMs(durationMs),
      _forward(curve), _backward(curve)
{
    connect(_clock, &KitClock::tick, this, &ClockAnimation::_tick);
}

ClockAnimation::~ClockAnimation()
{
    _setRunning(false);
}

void ClockAnimation::setClock(KitClock *clock)
{
    clock = clock ? clock : KitClock::system();
    if (clock == _clock) {
        return;
    }
    const bool running = _running;
    // Read before the switch, because a running progress depends on the old clock's elapsed time.
    const double now = progress();
    _setRunning(false);
    disconnect(_clock, nullptr, this, nullptr);
    _clock = clock;
    connect(_clock, &KitClock::tick, this, &ClockAnimation::_tick);
    if (running) {
        const double target = _target;
        // With from and target equal, progress() gives the kept position, and animateTo() measures
        // the remaining way from it.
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
    // Going from 0.25 to 1 with a full duration of 220 ms takes 0.75 * 220 = 165 ms.
    _runMs = int(std::lround(std::abs(target - now) * full));
    _startMs = _clock->elapsed();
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
    const bool was = _running;
    _from = _target = target;
    _setRunning(false);
    emit valueChanged();
    // A run cut short still reports finished(); a jump at rest emits only valueChanged().
    if (was) {
        emit finished();
    }
}

double ClockAnimation::progress() const
{
    if (!_running || _runMs <= 0) {
        return _target;
    }
    const double t = std::clamp(double(_clock->elapsed() - _startMs) / _runMs, 0.0, 1.0);
    return _from + (_target - _from) * t;
}

double ClockAnimation::value() const
{
    const double p = progress();
    // At rest from and target are equal, so the forward curve is the one read.
    return (isForward() ? _forward : _backward)(p);
}

void ClockAnimation::_tick()
{
    if (!_running) {
        return;
    }
    if (_clock->elapsed() - _startMs >= _runMs) {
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
    // Keeps acquire and release paired: retargeting a running animation takes no second hold.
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

#include "moc_clock_animation.cpp"
