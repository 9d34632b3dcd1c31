#include "ui/card.h"

#include "ui/paint.h"

#include <QMouseEvent>
#include <QPainter>

Card::Card(Kind kind, QWidget *parent) : ThemedWidget(parent), _kind(kind)
{
    setAttribute(Qt::WA_Hover);
}

void Card::setKind(Kind kind)
{
    _kind = kind;
    update();
}

void Card::setRadius(int radius)
{
    _radius = radius;
    update();
}

int Card::radius() const
{
    return _radius.value_or(theme().radius());
}

void Card::setColorRole(ColorRole role)
{
    _role = role;
    _color.reset();
    update();
}

void Card::setColor(const QColor &color)
{
    _color = color;
    update();
}

void Card::setBorderColor(const QColor &color)
{
    _border = color;
    update();
}

void Card::setBorderVisible(bool visible)
{
    _borderVisible = visible;
    update();
}

void Card::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool Card::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        _hover = event->type() == QEvent::HoverEnter;
        if (_clickable) {
            update();
        }
    }
    return ThemedWidget::event(event);
}

void Card::mousePressEvent(QMouseEvent *event)
{
    if (!_clickable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    update();
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_clickable) {
        event->ignore();
        return;
    }
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && isEnabled() && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &d = theme().data();
    const double r = radius();
    QRectF box = QRectF(rect());
    if (_kind == Kind::elevated) {
        box.adjust(2, 1, -2, -3);
        Paint::shadow(p, box, r, _clickable && _hover ? 2 : 1);
    }
    QColor fill;
    switch (_kind) {
    case Kind::outlined:
        fill = d.cardColor;
        break;
    case Kind::filled:
        fill = d.colors.surfaceContainerHighest;
        break;
    case Kind::elevated:
        fill = d.colors.surfaceContainerLow;
        break;
    }
    if (_role) {
        fill = theme().color(*_role);
    }
    if (_color) {
        fill = *_color;
    }
    const QPainterPath shape = Paint::roundedRect(box, r);
    p.fillPath(shape, fill);
    if (_clickable) {
        Paint::stateLayer(p, shape, d.colors.onSurface,
                          _pressed ? StateLayer::pressed
                          : _hover ? StateLayer::hover
                                   : 0.0);
    }
    if (_kind == Kind::outlined && _borderVisible) {
        p.setPen(QPen(_border.value_or(d.cardBorder), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Paint::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5));
    }
}
