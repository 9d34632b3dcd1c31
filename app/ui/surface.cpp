/*
 * Fills the widget with one colour, looked up at each paint so that it follows the theme. A fixed
 * light and dark pair wins over the role until setColorRole drops it.
 */
#include "ui/surface.h"

#include "ui/paint.h"

#include <QPainter>

Surface::Surface(ColorRole role, QWidget *parent) : ThemedWidget(parent), _role(role) {}

void Surface::setColorRole(ColorRole role)
{
    _role = role;
    _light.reset();
    _dark.reset();
    update();
}

void Surface::setColors(const QColor &light, const QColor &dark)
{
    _light = light;
    _dark = dark;
    update();
}

void Surface::setRadius(int radius)
{
    _radius = radius;
    update();
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor c = theme().color(_role);
    if (_light && _dark) {
        c = theme().isDark() ? *_dark : *_light;
    }
    if (_radius > 0) {
        // The corners outside the rounded path are left unpainted.
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Paint::roundedRect(QRectF(rect()), _radius), c);
    } else {
        p.fillRect(rect(), c);
    }
}

#include "moc_surface.cpp"
