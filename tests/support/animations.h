#pragma once

// Waiting for animations in tests.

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
