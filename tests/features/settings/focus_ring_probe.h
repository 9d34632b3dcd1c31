#pragma once

// Finds the keyboard focus ring of a control on screen and how far it stands out from what
// surrounds it: the control is grabbed (with a few pixels of the window around it) without
// the focus and with it, reached by Tab as a keyboard user reaches it, and along the middle
// of each side, from outside inwards, the pixels that the focus changed are the ring.

#include "ui/tonal_palette.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>

namespace FocusRingProbe {

struct Result
{
    // The lowest contrast of the ring against the pixels just outside and just inside it,
    // over the four sides; 0 when a side shows no ring.
    double contrast = 0;
    QString failure;
};

namespace Detail {

inline double contrast(QRgb a, QRgb b)
{
    return TonalPalette::contrast(QColor(a), QColor(b));
}

// One side: `from` just outside the control, stepping by `step` into it.
inline double side(const QImage &before, const QImage &after, QPoint from, QPoint step, int length)
{
    const auto at = [&](const QImage &image, int i) {
        const QPoint p = from + step * i;
        return image.rect().contains(p) ? image.pixel(p) : QRgb(0);
    };
    int start = -1;
    for (int i = 1; i < length; ++i) {
        if (contrast(at(after, i), at(before, i)) >= 1.5) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        return 0;
    }
    int end = start;
    while (end + 1 < length && contrast(at(after, end + 1), at(before, end + 1)) >= 1.5) {
        ++end;
    }
    // Where the control meets the edge of the window, only the inside is there.
    const bool hasOutside = after.rect().contains(from + step * (start - 1));
    const QRgb outside = at(after, start - 1);
    const QRgb inside = at(after, end + 1);
    double best = 0;
    for (int i = start; i <= end; ++i) {
        const double in = contrast(at(after, i), inside);
        best = std::max(best, hasOutside ? std::min(in, contrast(at(after, i), outside)) : in);
    }
    return best;
}

} // namespace Detail

inline Result probe(QWidget *control)
{
    Result result;
    // The window draws what lies behind the control (its parent alone may draw nothing).
    QWidget *window = control ? control->window() : nullptr;
    if (!window || !control->isVisible()) {
        result.failure = QStringLiteral("no control shown");
        return result;
    }
    // To the next control by Tab, and back by Shift+Tab: the focus comes from the keyboard.
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    if (next == control) {
        result.failure = QStringLiteral("Tab stays on the control");
        return result;
    }
    constexpr int margin = 4;
    const QRect shape(control->mapTo(window, QPoint(0, 0)), control->size());
    const QRect area = shape.adjusted(-margin, -margin, margin, margin) & window->rect();
    const QImage before = window->grab(area).toImage();
    QTest::keyClick(next, Qt::Key_Backtab);
    if (QApplication::focusWidget() != control) {
        result.failure = QStringLiteral("Shift+Tab does not come back to the control");
        return result;
    }
    const QImage after = window->grab(area).toImage();

    const int w = control->width();
    const int h = control->height();
    const int across = std::min(w, h) / 2 + margin;
    const QPoint origin = shape.topLeft() - area.topLeft(); // in the images
    const double sides[] = {
        Detail::side(before, after, origin + QPoint(w / 2, -1), {0, 1}, across),
        Detail::side(before, after, origin + QPoint(w / 2, h), {0, -1}, across),
        Detail::side(before, after, origin + QPoint(-1, h / 2), {1, 0}, across),
        Detail::side(before, after, origin + QPoint(w, h / 2), {-1, 0}, across),
    };
    result.contrast = *std::min_element(std::begin(sides), std::end(sides));
    if (result.contrast < 3.0) {
        result.failure = QStringLiteral("ring contrast top %1, bottom %2, left %3, right %4")
                             .arg(sides[0], 0, 'f', 2)
                             .arg(sides[1], 0, 'f', 2)
                             .arg(sides[2], 0, 'f', 2)
                             .arg(sides[3], 0, 'f', 2);
    }
    return result;
}

} // namespace FocusRingProbe
