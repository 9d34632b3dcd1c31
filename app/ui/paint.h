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

// The keyboard focus ring around a shape: 2 px wide, 1 px outside it where the paint device
// leaves room, otherwise along its edge inside it, so that it shows whole. Paint it only
// where FocusVisibility::shownOn() says the focus shows.
void focusRing(QPainter &painter, const QRectF &rect, double radius);
// The same in other colours, for a control on a background of its own (the navigation rail):
// `parting` is the line between the ring and the shape when the ring lies inside it (none
// when invalid).
void focusRing(QPainter &painter, const QRectF &rect, double radius, const QColor &ring,
               const QColor &parting);
// The colour the ring is drawn in.
QColor focusRingColor();
// The ring's colour where it lies on a fill of the control's own (a tinted item), standing
// out from that fill as from the surfaces.
QColor focusRingColorOn(const QColor &fill);

// Fills the path with `content` at `opacity` (hover, press, focus layers).
void stateLayer(QPainter &painter, const QPainterPath &path, const QColor &content, double opacity);

// Draws text elided to one line inside rect with the given alignment.
void elidedText(QPainter &painter, const QRectF &rect, int alignment, const QString &text);

} // namespace Paint
