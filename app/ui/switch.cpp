/*
 * Keeps the logical state in _checked and the drawn state in _position, which the animation moves
 * between _from and _to. A user press goes through activate, which flips the state, starts the
 * slide and emits toggled; setChecked jumps to the end without sliding. Painting blends colours,
 * thumb size and thumb place from _position, so they change together.
 */
#include "ui/switch.h"

#include "ui/clock_animation.h"
#include "ui/icon.h"
#include "ui/paint.h"

#include <QPainter>

Switch::Switch(QWidget *parent)
    : Control(parent), _animation(new ClockAnimation(nullptr, 150, Easing::easeOutCubic, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_animation, &ClockAnimation::valueChanged, this, [this] {
        _position = _from + (_to - _from) * _animation->value();
        update();
    });
}

void Switch::setChecked(bool checked)
{
    if (checked == _checked) {
        return;
    }
    _checked = checked;
    // With both ends equal, the handler connected in the constructor yields the final position
    // whatever value the animation reports.
    _from = _to = checked ? 1 : 0;
    _animation->jumpTo(1);
    _position = _to;
    update();
}

void Switch::setThumbIcons(bool icons)
{
    _icons = icons;
    update();
}

QSize Switch::sizeHint() const
{
    // The 4 px on each side hold the state circle: its radius is 20 and its centre comes within 16
    // px of the track's ends.
    return {52 + 8, 32 + 8};
}

void Switch::activate()
{
    _checked = !_checked;
    _animateTo(_checked);
    emit toggled(_checked);
}

void Switch::_animateTo(bool checked)
{
    // Starting from the drawn position keeps a reversal smooth: switched off at 0.6, the thumb
    // runs from 0.6 to 0 instead of jumping to 1 first.
    _from = _position;
    _to = checked ? 1.0 : 0.0;
    _animation->start();
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    const QRectF track((width() - 52) / 2.0, (height() - 32) / 2.0, 52, 32);
    const bool enabled = isEnabled();
    const double t = _position;

    QColor trackFill = lerpColor(c.surfaceContainerHighest, c.primary, t);
    QColor thumb = lerpColor(c.outline, c.onPrimary, t);
    QColor border = withOpacity(c.outline, 1 - t);
    // Disabled colours depend on _checked alone and are not blended along the way.
    if (!enabled) {
        trackFill = _checked
                        ? withOpacity(c.onSurface, StateLayer::disabledContainer)
                        : withOpacity(c.surfaceContainerHighest, StateLayer::disabledContainer);
        thumb = _checked ? c.surface : withOpacity(c.onSurface, StateLayer::disabledContent);
        border = _checked ? QColor(Qt::transparent)
                          : withOpacity(c.onSurface, StateLayer::disabledContainer);
    }
    p.setBrush(trackFill);
    p.setPen(border.alpha() > 0 ? QPen(border, 2) : Qt::NoPen);
    // Inset by half the 2 px border, so that the border stays within the 52 × 32 track.
    p.drawPath(Paint::roundedRect(track.adjusted(1, 1, -1, -1), 15));

    const double pressedGrow = isPressed() ? 4 : 0;
    // Without icons the diameter goes from 16 off to 24 on; with icons it stays 24 to hold the 16
    // px icon. A press adds 4.
    const double d = (_icons ? 24 : 16 + 8 * t) + pressedGrow;
    const double cx = track.left() + 16 + (52 - 32) * t;
    const QPointF centre(cx, track.center().y());
    if (stateOpacity() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(_checked ? c.primary : c.onSurface, stateOpacity()));
        p.drawEllipse(centre, 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(centre, d / 2, d / 2);
    if (_icons) {
        const QColor iconColor = lerpColor(c.surfaceContainerHighest, c.onPrimaryContainer, t);
        Icon::paint(p, QRectF(cx - 8, centre.y() - 8, 16, 16),
                    t > 0.5 ? QStringLiteral("check") : QStringLiteral("close"), iconColor);
    }
    if (hasVisibleFocus()) {
        Paint::focusRing(p, track, 16);
    }
}

#include "moc_switch.cpp"
