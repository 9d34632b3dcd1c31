#pragma once

// Animated values on the kit's clock (KitClock). An animation reads elapsed() and repaints
// on tick(); the system clock ticks about every 16 ms while at least one animation runs, a
// ManualKitClock only when a test advances it, so a test can look at the middle of a
// transition without waiting.
//
//   ClockAnimation fade(clock, 220, Easing::easeOutCubic);
//   connect(&fade, &ClockAnimation::valueChanged, this, [this] { update(); });
//   fade.start();            // value() runs 0 → 1, eased
//   fade.reverse(260);       // from where it stands back to 0

#include "ui/kit_clock.h"

#include <QObject>

namespace Easing {
double linear(double t);
double easeOutCubic(double t);
double easeInCubic(double t);
} // namespace Easing

// One animated value on a clock: a linear progress between 0 and 1 moved forwards or
// backwards over a duration, read through an easing curve (one for each direction).
class ClockAnimation : public QObject
{
    Q_OBJECT
    // For code that only knows it as a QObject (the tests wait on it before a screenshot).
    Q_PROPERTY(bool running READ isRunning)
public:
    using Curve = double (*)(double);

    ClockAnimation(KitClock *clock, int durationMs, Curve curve = Easing::linear,
                   QObject *parent = nullptr);
    ~ClockAnimation() override;

    void setClock(KitClock *clock);
    void setDuration(int ms) { _durationMs = ms; }
    int duration() const { return _durationMs; }
    void setCurves(Curve forward, Curve backward);

    // Runs the progress from 0 to 1.
    void start();
    // Runs the progress from where it stands to `target` (0 or 1) at the pace of
    // durationMs for the whole way (a shorter way takes less time).
    void animateTo(double target, int durationMs = -1);
    // Jumps to the target without animation.
    void jumpTo(double target);

    bool isRunning() const { return _running; }
    bool isForward() const { return _target >= _from; }
    // Linear progress 0 … 1 and its eased value.
    double progress() const;
    double value() const;

signals:
    void valueChanged();
    void finished();

private:
    void _tick();
    void _setRunning(bool running);

    KitClock *_clock;
    int _durationMs;
    Curve _forward;
    Curve _backward;
    double _from = 0;
    double _target = 0;
    qint64 _startMs = 0;
    int _runMs = 0;
    bool _running = false;
};
