#include "ui/paint.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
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

void focusRing(QPainter &painter, const QRectF &rect, double radius)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::instance().colors().secondary, 2));
    painter.drawPath(roundedRect(rect.adjusted(-2, -2, 2, 2), radius + 2));
    painter.restore();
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
