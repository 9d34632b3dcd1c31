/*
 * Maps a number onto a horizontal track and back, and changes it by mouse and keyboard. User input
 * goes through _setFromUser, which clamps, snaps and emits valueChanged only for a real change;
 * the setters change the same _value without emitting. _xOf and _valueAt share one track inset, so
 * the thumb is painted where a press reads its value. _dragging lasts from press to release and
 * decides whether moves count and whether the bubble is painted.
 */
#include "ui/slider.h"

#include "ui/focus_visibility.h"
#include "ui/paint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {
// Space kept free at both track ends, enough for the thumb's 10 px radius at the minimum and the
// maximum.
constexpr int kTrackInset = 12;
} // namespace

Slider::Slider(QWidget *parent) : ThemedWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void Slider::setRange(double minimum, double maximum)
{
    _min = minimum;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds:
    // setRange(5, 2) gives 5 to 5.
    _max = std::max(minimum, maximum);
    _value = std::clamp(_value, _min, _max);
    update();
}

void Slider::setDivisions(int divisions)
{
    _divisions = std::max(0, divisions);
    _value = _snap(_value);
    update();
}

void Slider::setValue(double value)
{
    _value = _snap(std::clamp(value, _min, _max));
    update();
}

void Slider::setLabelFormatter(std::function<QString(double)> format)
{
    _format = std::move(format);
}

QSize Slider::sizeHint() const
{
    return {200, 48};
}

// Rounds to the nearest division counted from the minimum; a continuous slider or an empty range
// passes the value through, which also avoids dividing by a zero step. Over 0 to 10 with 4
// divisions the step is 2.5, so 6 is 2.4 steps, rounds to 2 and gives 5.
double Slider::_snap(double value) const
{
    if (_divisions <= 0 || _max <= _min) {
        return value;
    }
    const double step = (_max - _min) / _divisions;
    return _min + std::round((value - _min) / step) * step;
}

double Slider::_xOf(double value) const
{
    const double span = _max - _min;
    const double t = span > 0 ? (value - _min) / span : 0;
    return kTrackInset + t * (width() - 2 * kTrackInset);
}

// Clamping lets a drag run past either end, and the divisor of at least 1 covers a widget no wider
// than its insets. At a width of 200, x = 56 is 44 of 176 px, a quarter of the range.
double Slider::_valueAt(double x) const
{
    const double t =
        std::clamp((x - kTrackInset) / std::max(1, width() - 2 * kTrackInset), 0.0, 1.0);
    return _snap(_min + t * (_max - _min));
}

void Slider::_setFromUser(double value)
{
    value = _snap(std::clamp(value, _min, _max));
    if (value != _value) {
        _value = value;
        update();
        emit valueChanged(_value);
    }
}

void Slider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    const bool enabled = isEnabled();
    const double cy = height() - 24.0;
    const double x = _xOf(_value);
    const QColor active =
        enabled ? c.primary : withOpacity(c.onSurface, StateLayer::disabledContent);
    const QColor inactive = enabled ? c.surfaceContainerHighest
                                    : withOpacity(c.onSurface, StateLayer::disabledContainer);
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawPath(Paint::roundedRect(QRectF(kTrackInset, cy - 2, width() - 2 * kTrackInset, 4), 2));
    p.setBrush(active);
    p.drawPath(Paint::roundedRect(QRectF(kTrackInset, cy - 2, x - kTrackInset, 4), 2));
    if (_divisions > 0 && _divisions <= 50) {
        for (int i = 0; i <= _divisions; ++i) {
            const double tx = _xOf(_min + (_max - _min) * i / _divisions);
            // Marks up to the thumb lie on the filled part and take the colour that goes with it.
            p.setBrush(tx <= x ? withOpacity(c.onPrimary, 0.6)
                               : withOpacity(c.onSurfaceVariant, 0.6));
            p.drawEllipse(QPointF(tx, cy), 1, 1);
        }
    }
    if (enabled && (_dragging || FocusVisibility::shownOn(this))) {
        p.setBrush(withOpacity(c.primary, _dragging ? StateLayer::pressed : StateLayer::focus));
        p.drawEllipse(QPointF(x, cy), 20, 20);
    }
    p.setBrush(active);
    p.drawEllipse(QPointF(x, cy), 10, 10);

    if (_dragging) {
        const QString label = _format ? _format(_value) : QString::number(_value, 'g', 4);
        QFont f = theme().font(TextRole::labelMedium);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const double w = std::max(28.0, fm.horizontalAdvance(label) + 16);
        const QRectF bubble(x - w / 2, 0, w, 22);
        p.setBrush(c.inverseSurface);
        p.drawPath(Paint::roundedRect(bubble, 11));
        p.setPen(c.onInverseSurface);
        p.drawText(bubble, Qt::AlignCenter, label);
    }
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    _dragging = true;
    _setFromUser(_valueAt(event->position().x()));
    // Needed even when the value stays the same, as the halo and the bubble depend on _dragging.
    update();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging) {
        _setFromUser(_valueAt(event->position().x()));
    }
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_dragging) {
        return;
    }
    _dragging = false;
    update();
    emit changeCommitted(_value);
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    // A continuous slider moves by a twentieth of its range, 0.05 over 0 to 1; a step past an end
    // is clamped in _setFromUser.
    const double step = _divisions > 0 ? (_max - _min) / _divisions : (_max - _min) / 20;
    double next = _value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        next -= step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        next += step;
        break;
    case Qt::Key_Home:
        next = _min;
        break;
    case Qt::Key_End:
        next = _max;
        break;
    default:
        ThemedWidget::keyPressEvent(event);
        return;
    }
    _setFromUser(next);
    emit changeCommitted(_value);
}

#include "moc_slider.cpp"
