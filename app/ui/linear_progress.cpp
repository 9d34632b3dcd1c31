#include "ui/linear_progress.h"

#include "ui/paint.h"

#include <QPainter>
#include <cmath>

LinearProgress::LinearProgress(QWidget *parent) : ThemedWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    _clock.start();
}

void LinearProgress::setValue(double value)
{
    _value = std::clamp(value, 0.0, 1.0);
    _timer.stop();
    update();
}

void LinearProgress::clearValue()
{
    _value.reset();
    if (isVisible()) {
        _timer.start();
    }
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
    if (!_value) {
        _timer.start();
    }
    ThemedWidget::showEvent(event);
}

void LinearProgress::hideEvent(QHideEvent *event)
{
    _timer.stop();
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
    const double t = double(_clock.elapsed() % 1600) / 1600.0;
    const double barWidth = track.width() * 0.4;
    const double left = -barWidth + (track.width() + barWidth) * t;
    const QRectF bar = QRectF(left, track.top(), barWidth, track.height()).intersected(track);
    p.drawPath(Paint::roundedRect(bar, r));
}

#include "moc_linear_progress.cpp"
