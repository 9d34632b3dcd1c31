#pragma once

// Small widgets whose look rarely changes (a tag, a chip) draw it once into a pixmap and copy
// that while the look stays the same. The look holds everything the drawing reads, the size
// and the pixel density included, and compares with ==.

#include <QPainter>
#include <QPixmap>
#include <QWidget>

template <class Look, class Render>
void paintDrawnOnce(QWidget &widget, QPixmap &drawn, Look &drawnLook, Look look, Render render)
{
    if (drawn.isNull() || !(look == drawnLook)) {
        const qreal dpr = widget.devicePixelRatioF();
        drawn = QPixmap(widget.size() * dpr);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        render(painter, look);
        drawnLook = std::move(look);
    }
    QPainter p(&widget);
    p.drawPixmap(0, 0, drawn);
}
