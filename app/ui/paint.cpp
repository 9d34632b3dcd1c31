#include "ui/paint.h"

#include "ui/theme.h"
#include "ui/tonal_palette.h"

#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <algorithm>

namespace Paint {

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

void shadow(QPainter &painter, const QRectF &rect, double radius, int level)
{
    if (level <= 0) {
        return;
    }
    const QColor base = Theme::instance().colors().shadow;
    const int steps = 2 + level * 2;
    const double offsetY = level;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = i * 0.9;
        const double alpha =
            0.10 / steps * (steps - i + 1) * (Theme::instance().isDark() ? 2.0 : 1.0);
        QColor c = base;
        c.setAlphaF(float(std::min(alpha, 1.0) * 0.5));
        painter.setBrush(c);
        painter.drawPath(roundedRect(rect.adjusted(-grow, -grow + offsetY, grow, grow + offsetY),
                                     radius + grow));
    }
    painter.restore();
}

namespace {

// What the painter can draw on, in its own coordinates: a widget's rectangle, not beyond.
QRectF paintableRect(const QPainter &painter)
{
    QPaintDevice *device = painter.device();
    if (!device) {
        return {};
    }
    QRectF bounds;
    if (device->devType() == QInternal::Widget) {
        bounds = static_cast<QWidget *>(device)->rect();
    } else {
        const double dpr = std::max(1.0, device->devicePixelRatioF());
        bounds = QRectF(0, 0, device->width() / dpr, device->height() / dpr);
    }
    bool invertible = false;
    const QTransform back = painter.worldTransform().inverted(&invertible);
    if (invertible) {
        bounds = back.mapRect(bounds);
    }
    if (painter.hasClipping()) {
        bounds &= painter.clipBoundingRect();
    }
    return bounds;
}

} // namespace

namespace {

// The theme's secondary colour, moved in tone (same hue and chroma) away from the surfaces
// (and `fill`, when valid) just as far as it takes to stand out from each of them by 3 : 1.
QColor ringStandingOut(const QColor &fill)
{
    const ColorScheme &c = Theme::instance().colors();
    QList<QColor> around = {
        c.surface,          c.surfaceContainerLowest, c.surfaceContainerLow,
        c.surfaceContainer, c.surfaceContainerHigh,   c.surfaceContainerHighest};
    if (fill.isValid()) {
        around << fill;
    }
    auto standsOut = [&](const QColor &colour) {
        return std::all_of(around.cbegin(), around.cend(), [&](const QColor &s) {
            return TonalPalette::contrast(colour, s) >= 3.05;
        });
    };
    QColor ring = c.secondary;
    const TonalPalette palette = TonalPalette::of(c.secondary);
    const double step = TonalPalette::toLch(c.surface).l > 50 ? -1 : 1;
    double tone = TonalPalette::toLch(c.secondary).l;
    while (!standsOut(ring) && tone > 0 && tone < 100) {
        tone += step;
        ring = palette.tone(tone);
    }
    return ring;
}

} // namespace

QColor focusRingColor()
{
    // The brand's orange is a little too light for the dialogs' and the highest containers'
    // grey.
    const ColorScheme &c = Theme::instance().colors();
    static QRgb seenSecondary = 0;
    static QRgb seenSurface = 0;
    static QColor ring;
    if (ring.isValid() && seenSecondary == c.secondary.rgba() && seenSurface == c.surface.rgba()) {
        return ring;
    }
    seenSecondary = c.secondary.rgba();
    seenSurface = c.surface.rgba();
    ring = ringStandingOut(QColor());
    return ring;
}

QColor focusRingColorOn(const QColor &fill)
{
    return ringStandingOut(fill);
}

void focusRing(QPainter &painter, const QRectF &rect, double radius, const QColor &ring,
               const QColor &parting)
{
    // The ring's outer edge lies kRingReach outside the shape, with a pixel of the
    // background between the two, where the widget leaves that room. A shape that fills its
    // widget gets the ring along its own edge, inside it, where nothing clips it; a line of
    // the surface colour then parts it from the shape's fill, which a ring of this colour
    // would hardly stand out against (a filled button).
    constexpr double kRingReach = 3;
    constexpr double kPen = 2;
    double reach = kRingReach;
    if (const QRectF bounds = paintableRect(painter); !bounds.isEmpty()) {
        reach = std::min({reach, rect.left() - bounds.left(), rect.top() - bounds.top(),
                          bounds.right() - rect.right(), bounds.bottom() - rect.bottom()});
    }
    auto around = [&](double offset) {
        return roundedRect(rect.adjusted(-offset, -offset, offset, offset), radius + offset);
    };
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (reach < kRingReach && parting.isValid()) {
        painter.setPen(QPen(parting, 1));
        painter.drawPath(around(reach - kPen - 0.5));
    }
    painter.setPen(QPen(ring, kPen));
    painter.drawPath(around(reach - kPen / 2));
    painter.restore();
}

void focusRing(QPainter &painter, const QRectF &rect, double radius)
{
    focusRing(painter, rect, radius, focusRingColor(), Theme::instance().colors().surface);
}

void stateLayer(QPainter &painter, const QPainterPath &path, const QColor &content, double opacity)
{
    if (opacity <= 0) {
        return;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(content, opacity));
    painter.drawPath(path);
    painter.restore();
}

void elidedText(QPainter &painter, const QRectF &rect, int alignment, const QString &text)
{
    const QFontMetricsF fm(painter.font());
    // Sizes are whole pixels while advances are fractional: a text that overflows by less
    // than two pixels is drawn whole rather than losing its last letters.
    if (fm.horizontalAdvance(text) <= rect.width() + 2.0) {
        painter.drawText(rect.adjusted(0, 0, 2, 0),
                         alignment | Qt::TextSingleLine | Qt::TextDontClip, text);
        return;
    }
    const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, alignment | Qt::TextSingleLine, shown);
}

} // namespace Paint
