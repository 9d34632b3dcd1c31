#pragma once

// Drawing helpers shared by the kit's widgets.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace Paint {

// A rounded rectangle whose radius is kept within half the shorter side (a stadium for
// Radius::full).
QPainterPath roundedRect(const QRectF &rect, double radius);

// A soft drop shadow under a rounded rectangle; level 1 … 5 as Material elevation.
void shadow(QPainter &painter, const QRectF &rect, double radius, int level);

// The keyboard focus ring, 2 px outside the shape.
void focusRing(QPainter &painter, const QRectF &rect, double radius);

// Fills the path with `content` at `opacity` (hover, press, focus layers).
void stateLayer(QPainter &painter, const QPainterPath &path, const QColor &content, double opacity);

// Draws text elided to one line inside rect with the given alignment.
void elidedText(QPainter &painter, const QRectF &rect, int alignment, const QString &text);

} // namespace Paint
