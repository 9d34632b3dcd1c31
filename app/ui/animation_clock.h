#pragma once

// The time source of the kit's clock-driven animations. Animations read elapsedMs() and
// repaint on tick(); the system clock ticks about every 16 ms while at least one
// animation runs, a ManualAnimationClock only when a test advances it, so a test can look
// at the middle of a transition without waiting.
//
//   ClockAnimation fade(clock, 220, Easing::easeOutCubic);
//   connect(&fade, &ClockAnimation::valueChanged, this, [this] { update(); });
//   fade.start();            // value() runs 0 → 1, eased
//   fade.reverse(260);       // from where it stands back to 0

#include <QElapsedTimer>
#include <QObject>

class QTimer;

namespace Easing {
double linear(double t);
double easeOutCubic(double t);
double easeInCubic(double t);
} // namespace Easing

class AnimationClock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Milliseconds since an arbitrary start; never goes backwards.
    virtual qint64 elapsedMs() const = 0;
    // An animation that runs asks for ticks; each acquire() is matched by one release().
    void acquire();
    void release();
    int runningCount() const { return _running; }

    // The process-wide clock of the system.
    static AnimationClock *system();

signals:
    void tick();

protected:
    virtual void runningChanged(bool running) { Q_UNUSED(running); }

private:
    int _running = 0;
};

class SystemAnimationClock : public AnimationClock
{
    Q_OBJECT
public:
    explicit SystemAnimationClock(QObject *parent = nullptr);
    qint64 elapsedMs() const override { return _elapsed.elapsed(); }

protected:
    void runningChanged(bool running) override;

private:
    QElapsedTimer _elapsed;
    QTimer *_timer;
};

// Stands still until advance() moves it; every advance ticks once.
class ManualAnimationClock : public AnimationClock
{
    Q_OBJECT
public:
    using AnimationClock::AnimationClock;
    qint64 elapsedMs() const override { return _now; }
    void advance(qint64 ms);

private:
    qint64 _now = 0;
};

// One animated value on a clock: a linear progress between 0 and 1 moved forwards or
// backwards over a duration, read through an easing curve (one for each direction).
class ClockAnimation : public QObject
{
    Q_OBJECT
    // For code that only knows it as a QObject (the tests wait on it before a screenshot).
    Q_PROPERTY(bool running READ isRunning)
public:
    using Curve = double (*)(double);

    ClockAnimation(AnimationClock *clock, int durationMs, Curve curve = Easing::linear,
                   QObject *parent = nullptr);
    ~ClockAnimation() override;

    void setClock(AnimationClock *clock);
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

    AnimationClock *_clock;
    int _durationMs;
    Curve _forward;
    Curve _backward;
    double _from = 0;
    double _target = 0;
    qint64 _startMs = 0;
    int _runMs = 0;
    bool _running = false;
};
