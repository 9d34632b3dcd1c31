/*
 * Paints a settings row's selection fill, then either the focus ring or, without visible focus,
 * the state layer of a clickable row.
 */
#include "features/settings/ringed_list_tile.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QPainter>

void RingedListTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ColorScheme &c = colors();
    const QRectF box(rect());
    const bool ring = hasVisibleFocus();
    if (isSelected()) {
        // With a ring the fill starts 8 px in, 4 px inside the ring's rectangle.
        p.fillRect(ring ? box.adjusted(8, 8, -8, -8) : box, c.secondaryContainer);
    }
    if (ring) {
        // 4 px in, off the border of the panel the tile may sit in.
        p.setRenderHint(QPainter::Antialiasing);
        Paint::focusRing(p, box.adjusted(4, 4, -4, -4), 4);
    } else if (isClickable()) {
        p.fillRect(box, withOpacity(c.onSurface, stateOpacity()));
    }
}

#include "moc_ringed_list_tile.cpp"
