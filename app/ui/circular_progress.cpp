/*
 * Draws a ring that shows either a set value or an endless turning arc. The arc is driven by a
 * clock whose ticks only request repaints; paintEvent() derives the angles from the elapsed time.
 * _setSpinning() is the one place that acquires and releases the clock, so the clock is held only
 * while a ring without a value is on show.
 */
#include "ui/circular_progress.h"

#include <QPainter>
#include <cmath>

CircularProgress::CircularProgress(int size, double strokeWidth, QWidget *parent)
    : ThemedWidget(parent), _size(size), _stroke(strokeWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setClock(nullptr);
}

CircularProgress::~CircularProgress()
{
    _setSpinning(false);
}

void CircularProgress::_setSpinning(bool spinning)
{
    // Pairs each acquire() with one release(), however often show, hide and value changes ask for
    // the same state.
    if (spinning == _spinning) {
        return;
    }
    _spinning = spinning;
    if (!_clock) {
        return;
    }
    if (spinning) {
        _clock->acquire();
    } else {
        _clock->release();
    }
}

void CircularProgress::setDiameter(int size)
{
    _size = size;
    updateGeometry();
    update();
}

void CircularProgress::setStrokeWidth(double width)
{
    _stroke = width;
    update();
}

void CircularProgress::setValue(double value)
{
    _value = std::clamp(value, 0.0, 1.0);
    _setSpinning(false);
    update();
}

void CircularProgress::setClock(KitClock *clock)
{
    const bool spinning = _spinning;
    // Must run while _clock is still the old one, so that the old clock gets its release; the spin
    // is then taken up again on the new one.
    _setSpinning(false);
    if (_clock) {
        disconnect(_clock, nullptr, this, nullptr);
    }
    _clock = clock ? clock : KitClock::system();
    connect(_clock, &KitClock::tick, this, [this] {
        if (_spinning) {
            update();
        }
    });
    // Elapsed times of two clocks are not comparable, so the animation restarts from zero.
    _startMs = _clock->elapsed();
    _setSpinning(spinning);
    update();
}

void CircularProgress::clearValue()
{
    _value.reset();
    // A hidden ring does not take the clock; showEvent() does so later.
    _setSpinning(isVisible());
    update();
}

void CircularProgress::setColorRole(ColorRole role)
{
    _role = role;
    _color.reset();
    update();
}

void CircularProgress::setColor(const QColor &color)
{
    _color = color;
    update();
}

void CircularProgress::setTrackVisible(bool visible)
{
    _track = visible;
    update();
}

QSize CircularProgress::sizeHint() const
{
    return {_size, _size};
}

void CircularProgress::showEvent(QShowEvent *event)
{
    _setSpinning(!_value);
    ThemedWidget::showEvent(event);
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    _setSpinning(false);
    ThemedWidget::hideEvent(event);
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(width(), height());
    // Inset by half the stroke to keep the ring inside: size 18 with stroke 2 gives a 16 px box at
    // (1, 1).
    const QRectF box((width() - d) / 2 + _stroke / 2, (height() - d) / 2 + _stroke / 2, d - _stroke,
                     d - _stroke);
    QColor color = _color.value_or(theme().color(_role));
    if (!isEnabled()) {
        color = withOpacity(colors().onSurface, StateLayer::disabledContent);
    }
    QPen pen(color, _stroke, Qt::SolidLine, Qt::RoundCap);
    if (_value) {
        if (_track) {
            QPen track(colors().surfaceContainerHighest, _stroke);
            p.setPen(track);
            p.drawEllipse(box);
        }
        p.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. This
        // starts at the top and runs clockwise: 0.25 gives -1440.
        p.drawArc(box, 90 * 16, -int(std::lround(*_value * 360 * 16)));
        return;
    }
    // One cycle: the arc grows from 10° to 270° and shrinks again while the whole turns.
    const qint64 elapsed = (_clock ? _clock->elapsed() : _startMs) - _startMs;
    const double t = double(elapsed % 1333) / 1333.0;
    const double turn = std::fmod(elapsed / 1333.0 * 216.0, 360.0);
    // Rises to 1 at half time and falls back; the next line smooths it. At t = 0.25 both are 0.5,
    // so the sweep is 140°.
    const double grow = t < 0.5 ? t * 2 : (1 - t) * 2;
    const double eased = grow * grow * (3 - 2 * grow);
    const double sweep = 10 + 260 * eased;
    // While shrinking, the arc's start moves on and its end holds still relative to the turn: at t
    // = 0.75, 130 + 140 = 270.
    const double head = t < 0.5 ? 0 : 260 * (1 - eased) - 0;
    p.setPen(pen);
    p.drawArc(box, int(std::lround((90 - turn - head) * 16)), -int(std::lround(sweep * 16)));
}

#include "moc_circular_progress.cpp"
