/*
 * Turns mouse, keyboard and hover events into one click path and one state-layer opacity. A left
 * press arms the control; a release inside it, like Space or Enter, calls click(), which runs
 * activate() before emitting clicked(), so listeners see the subclass's new state.
 */
#include "ui/control.h"

#include "ui/focus_visibility.h"

#include <QKeyEvent>
#include <QMouseEvent>

Control::Control(QWidget *parent) : ThemedWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

bool Control::hasVisibleFocus() const
{
    return FocusVisibility::shownOn(this);
}

void Control::click()
{
    if (!isEnabled()) {
        return;
    }
    activate();
    emit clicked();
}

double Control::stateOpacity() const
{
    // The strongest state wins: press hides focus, focus hides hover, and a disabled control shows
    // none.
    if (!isEnabled()) {
        return 0;
    }
    if (_pressed) {
        return StateLayer::pressed;
    }
    if (hasVisibleFocus()) {
        return StateLayer::focus;
    }
    if (_hovered) {
        return StateLayer::hover;
    }
    return 0;
}

void Control::cancelPress()
{
    _pressed = false;
    update();
}

bool Control::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        _hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        _hovered = false;
        update();
        break;
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // A press begun before disabling must not click if the control is enabled again before
            // the release.
            _pressed = false;
        }
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
        break;
    default:
        break;
    }
    return ThemedWidget::event(event);
}

void Control::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    _pressed = true;
    update();
}

void Control::mouseMoveEvent(QMouseEvent *event)
{
    if (_pressed && !rect().contains(event->position().toPoint())) {
        // Leaving the rectangle drops the press for good; coming back with the button held does
        // not restore it.
        _pressed = false;
        update();
    }
}

void Control::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool wasPressed = _pressed;
    // Cleared before click(), so its handlers already find the control released.
    _pressed = false;
    update();
    if (wasPressed && isEnabled() && rect().contains(event->position().toPoint())) {
        click();
    }
}

void Control::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat()) {
            click();
        }
        // Repeats of a held key end here too, without a click and without reaching the base class.
        return;
    default:
        ThemedWidget::keyPressEvent(event);
    }
}

void Control::focusInEvent(QFocusEvent *event)
{
    update();
    ThemedWidget::focusInEvent(event);
}

void Control::focusOutEvent(QFocusEvent *event)
{
    update();
    ThemedWidget::focusOutEvent(event);
}

#include "moc_control.cpp"
