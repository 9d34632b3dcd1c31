/*
 * Places a widget over an area's bottom-right corner and marks it as floating.
 */
#include "ui/corner_placement.h"

#include "ui/focus_traversal.h"

#include <QWidget>

void placeInCorner(QWidget *widget, const QSize &area, int right, int bottom)
{
    if (!widget) {
        return;
    }
    const QSize size = widget->sizeHint();
    // With margins of 16, a 56 x 56 widget in an 800 x 600 area lands at 728, 528.
    widget->setGeometry(area.width() - size.width() - right, area.height() - size.height() - bottom,
                        size.width(), size.height());
    widget->raise();
    FocusTraversal::setFloating(widget);
}
