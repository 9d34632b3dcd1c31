/*
 * Fills one rectangle along the chosen orientation, centred across it; the setters repaint, and a
 * new thickness also changes the size hint, so the layout is told.
 */
#include "ui/divider.h"

#include <QPainter>

Divider::Divider(Qt::Orientation orientation, QWidget *parent)
    : ThemedWidget(parent), _orientation(orientation)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal) {
        // Across the line the size hint's thickness is binding; along it the hint of 16 px is only
        // a start that the layout may stretch.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::setThickness(int px)
{
    _thickness = px;
    updateGeometry();
    update();
}

void Divider::setIndent(int start, int end)
{
    _start = start;
    _end = end;
    update();
}

void Divider::setOpacity(double opacity)
{
    _opacity = opacity;
    update();
}

void Divider::setColorRole(ColorRole role)
{
    _role = role;
    update();
}

QSize Divider::sizeHint() const
{
    return _orientation == Qt::Horizontal ? QSize(16, _thickness) : QSize(_thickness, 16);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor c = withOpacity(theme().color(_role), _opacity);
    if (_orientation == Qt::Horizontal) {
        // With height 9 and thickness 1 the line lies at y = 4; with width 200, indents of 16 and
        // 8 leave it 176 px long.
        p.fillRect(QRect(_start, (height() - _thickness) / 2, width() - _start - _end, _thickness),
                   c);
    } else {
        p.fillRect(QRect((width() - _thickness) / 2, _start, _thickness, height() - _start - _end),
                   c);
    }
}

#include "moc_divider.cpp"
