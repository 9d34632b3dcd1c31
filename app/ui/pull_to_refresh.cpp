/*
 * Recognises a pull at the top of a list by filtering the whole application's mouse and wheel
 * events. A left press at the top makes the gesture pending, movement turns it into a pull or
 * drops it, and the release decides whether a refresh is requested. Wheel turns are added up
 * separately and need no press.
 */
#include "ui/pull_to_refresh.h"

#include "ui/virtual_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <utility>

PullToRefresh::PullToRefresh(QWidget *area, std::function<bool()> atTop, QWidget *wheelTarget)
    : QObject(area), _area(area), _wheelTarget(wheelTarget ? wheelTarget : area),
      _atTop(std::move(atTop))
{
    // Presses land on the rows and cards inside the list; they are watched on their way.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh()
{
    qApp->removeEventFilter(this);
}

PullToRefresh *PullToRefresh::attach(QAbstractScrollArea *list)
{
    return new PullToRefresh(
        list,
        [list] {
            const QScrollBar *bar = list->verticalScrollBar();
            // A list too short to scroll stays at its minimum, so it can be pulled as well.
            return bar->value() <= bar->minimum();
        },
        list->viewport());
}

PullToRefresh *PullToRefresh::attach(VirtualList *list)
{
    return new PullToRefresh(list, [list] { return list->isAtTop(); });
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::Wheel) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees events of every widget in the application; only those of the visible area
    // and its descendants count.
    if (!widget || !_area || !_area->isVisible() ||
        (widget != _area && !_area->isAncestorOf(widget))) {
        return false;
    }
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The position is checked only at the press, so a drag that begins further down never
        // becomes a pull. The press is passed on, and clicks on rows keep working.
        if (mouse->button() == Qt::LeftButton && _atTop()) {
            _gesture = Gesture::pending;
            _pressGlobal = mouse->globalPosition();
        } else {
            _gesture = Gesture::none;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (_gesture == Gesture::none) {
            return false;
        }
        const QPointF delta = static_cast<QMouseEvent *>(event)->globalPosition() - _pressGlobal;
        if (_gesture == Gesture::pending) {
            // The drag must be mainly downwards: (10, 20) starts a pull, (20, 18) drops the
            // gesture and (5, 10) leaves it pending.
            if (delta.y() > kSlop && delta.y() > std::abs(delta.x())) {
                _gesture = Gesture::pull;
            } else if (std::abs(delta.x()) > kSlop || delta.y() < -kSlop) {
                _gesture = Gesture::none;
                return false;
            } else {
                return false;
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Reset before the signal, so a slot that asks isPulling() gets false.
        const Gesture gesture = std::exchange(_gesture, Gesture::none);
        if (gesture != Gesture::pull) {
            return false;
        }
        const QPointF delta = static_cast<QMouseEvent *>(event)->globalPosition() - _pressGlobal;
        // Measured from the press, slop included. Dragging back up before letting go cancels the
        // refresh.
        if (delta.y() >= kPullDistance) {
            emit refreshRequested();
        }
        // The press started no click: the release goes no further.
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // A wheel event that the rows leave unused travels on up to the list: it is counted
        // there, once.
        if (widget != _wheelTarget) {
            return false;
        }
        // Leaving the top or turning the wheel down starts the count again.
        if (!_atTop() || wheel->angleDelta().y() <= 0) {
            _wheelPull = 0;
            return false;
        }
        _wheelPull += wheel->angleDelta().y();
        // Three notches of 120 units make 360. Smaller steps, as from a touchpad, add up to the
        // same sum.
        if (_wheelPull >= kWheelNotches * 120) {
            _wheelPull = 0;
            emit refreshRequested();
        }
        return false;
    }
    default:
        return false;
    }
}

#include "moc_pull_to_refresh.cpp"
