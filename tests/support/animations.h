#pragma once

// Qt's own animations (QVariantAnimation, QPropertyAnimation) in tests.

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QObject>

namespace TestSupport {
// True once no animation under root runs: neither Qt's own (a label float, a switch's knob)
// nor the kit's clock animations (a page sliding in, a tab's indicator). Wait on it with
// QTRY_VERIFY instead of sleeping; screenshots wait on it themselves.
inline bool animationsSettled(const QObject *root)
{
    const QList<QAbstractAnimation *> animations = root->findChildren<QAbstractAnimation *>();
    for (const QAbstractAnimation *animation : animations) {
        if (animation->state() == QAbstractAnimation::Running) {
            return false;
        }
    }
    // By name: the support library does not link the widget kit.
    const QList<QObject *> objects = root->findChildren<QObject *>();
    for (const QObject *object : objects) {
        if (object->inherits("ClockAnimation") && object->property("running").toBool()) {
            return false;
        }
    }
    return true;
}
} // namespace TestSupport

// Runs Qt's own animations (QVariantAnimation, QPropertyAnimation) on a time that stands
// still until the test moves it, so a test can look at the middle of a fade without
// sleeping. While it lives, every such animation of the process runs on it:
//
//   ManualAnimationDriver driver;
//   header->setCollapsed(true);
//   driver.advanceBy(60); // 60 ms into the fade
//
// Create it before the animations it drives start, and let it go when the test ends.

class ManualAnimationDriver : public QAnimationDriver
{
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }

    // Moves the animations on by ms. Animations started since the last call join first
    // (Qt starts them from a posted event).
    void advanceBy(qint64 ms)
    {
        // Qt starts an animation in two posted steps, and events posted while posted events
        // are delivered wait for the next delivery.
        for (int step = 0; step < 3; ++step) {
            QCoreApplication::sendPostedEvents();
        }
        _now += ms;
        advanceAnimation();
    }

    qint64 elapsed() const override { return _now - _startedAt; }
    // Only advanceBy moves the time.
    void advance() override {}

protected:
    void start() override
    {
        _startedAt = _now;
        QAnimationDriver::start();
    }

private:
    qint64 _now = 0;
    qint64 _startedAt = 0;
};
