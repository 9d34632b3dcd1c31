#pragma once

// Gaussian-looking blurs for backdrops and soft shadows. Both work on a reduced copy of
// the picture (a quarter of the size for a large blur) with three box passes, which is
// close to a Gaussian and keeps a full-width backdrop well under a millisecond.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace BackdropBlur {

// The blur radius of a shadow ("blur 28 px") as the standard deviation of its Gaussian.
double sigmaForBlurRadius(double blurRadius);

// `source` blurred with the standard deviation `sigma` (in pixels of the source), same
// size; edges repeat their outermost pixels.
QImage blurred(const QImage &source, double sigma);

// A soft shadow of a rounded rectangle: the shape moved by `offset`, filled with `color`
// and blurred by `blurRadius`. The blurred shape is cached per size, radius and blur.
void paintShadow(QPainter &painter, const QRectF &rect, double radius, const QColor &color,
                 QPointF offset, double blurRadius);

} // namespace BackdropBlur
