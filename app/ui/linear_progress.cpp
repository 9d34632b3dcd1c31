/*
 * Draws a track with a bar on it: a share of the width while a value is set, a sweeping piece
 * while none is. The sweep needs a running clock, so _setSweeping() pairs acquire() with
 * release(), and showing, hiding, setting or clearing the value and destruction all go through it.
 */
#include "ui/linear_progress.h"

#include "ui/paint.h"

#include <QPainter>
#include <cmath>

LinearProgress::LinearProgress(QWidget *parent) : ThemedWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setClock(nullptr);
}

LinearProgress::~LinearProgress()
{
    _setSweeping(false);
}

void LinearProgress::_setSweeping(bool sweeping)
{
    // Without this check a repeated call would take or release the clock twice and upset that
    // pairing.
    if (sweeping == _sweeping) {
        return;
    }
    _sweeping = sweeping;
    if (!_clock) {
        return;
    }
    if (sweeping) {
        _clock->acquire();
    } else {
        _clock->release();
    }
}

void LinearProgress::setClock(KitClock *clock)
{
    // The old clock is released before the pointer changes and the new one taken after, so that
    // neither keeps a tick that is never returned.
    const bool sweeping = _sweeping;
    _setSweeping(false);
    if (_clock) {
        disconnect(_clock, nullptr, this, nullptr);
    }
    _clock = clock ? clock : KitClock::system();
    connect(_clock, &KitClock::tick, this, [this] {
        if (_sweeping) {
            update();
        }
    });
    _startMs = _clock->elapsed();
    _setSweeping(sweeping);
    update();
}

void LinearProgress::setValue(double value)
{
    _value = std::clamp(value, 0.0, 1.0);
    _setSweeping(false);
    update();
}

void LinearProgress::clearValue()
{
    _value.reset();
    // A hidden bar takes no tick; showEvent() starts the sweep later.
    _setSweeping(isVisible());
    update();
}

void LinearProgress::setThickness(int px)
{
    _thickness = px;
    updateGeometry();
}

void LinearProgress::setColorRole(ColorRole role)
{
    _role = role;
    update();
}

QSize LinearProgress::sizeHint() const
{
    return {120, _thickness};
}

void LinearProgress::showEvent(QShowEvent *event)
{
    _setSweeping(!_value);
    ThemedWidget::showEvent(event);
}

void LinearProgress::hideEvent(QHideEvent *event)
{
    _setSweeping(false);
    ThemedWidget::hideEvent(event);
}

void LinearProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - _thickness) / 2.0, width(), _thickness);
    const double r = _thickness / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(colors().surfaceContainerHighest);
    p.drawPath(Paint::roundedRect(track, r));
    p.setBrush(theme().color(_role));
    if (_value) {
        p.drawPath(Paint::roundedRect(
            QRectF(track.left(), track.top(), track.width() * *_value, track.height()), r));
        return;
    }
    // A bar of 40 % width sweeping from left to right every 1.6 s.
    const qint64 elapsed = (_clock ? _clock->elapsed() : _startMs) - _startMs;
    const double t = double(elapsed % 1600) / 1600.0;
    const double barWidth = track.width() * 0.4;
    // Runs from just outside the left edge to the right edge. At width 200 and 2000 ms, t is 400 /
    // 1600 = 0.25, the bar is 80 wide and left is -80 + 280 * 0.25 = -10, so 0 to 70 is drawn.
    const double left = -barWidth + (track.width() + barWidth) * t;
    const QRectF bar = QRectF(left, track.top(), barWidth, track.height()).intersected(track);
    p.drawPath(Paint::roundedRect(bar, r));
}

#include "moc_linear_progress.cpp"
