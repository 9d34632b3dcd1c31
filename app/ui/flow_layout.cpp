/*
 * Arranges items in rows and starts a new row when the next item no longer fits the width. One
 * routine, _doLayout(), does both the measuring and the placing: heightForWidth() and
 * rowCountForWidth() run it without moving anything, setGeometry() runs it to apply, so the
 * announced height matches the rows that appear. Empty items, such as hidden widgets, take no room
 * and no spacing.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), _hSpacing(horizontalSpacing), _vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, but deleting a widget's item leaves the widget itself to its
    // parent.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::setHorizontalSpacing(int px)
{
    _hSpacing = px;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int px)
{
    _vSpacing = px;
    invalidate();
}

void FlowLayout::setSpacing(int px)
{
    _hSpacing = px;
    _vSpacing = px;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    QLayoutItem *item = _items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    return _doLayout(QRect(0, 0, width, 0), false);
}

int FlowLayout::rowCountForWidth(int width) const
{
    int rows = 0;
    _doLayout(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

QSize FlowLayout::sizeHint() const
{
    // All items in one row.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
        ++visible;
    }
    // Three visible items have two gaps; qMax keeps an empty layout from counting minus one.
    width += qMax(0, visible - 1) * _hSpacing;
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

// As wide as the widest single minimum, since every item can have a row of its own.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : _items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _doLayout(rect, true);
}

int FlowLayout::_doLayout(const QRect &rect, bool apply, int *rows) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    const int available = qMax(0, area.width());

    struct Placed
    {
        QLayoutItem *item;
        QSize size;
        int x;
    };
    QList<Placed> row;
    int rowHeight = 0;
    int y = area.top();
    int x = 0;
    int rowCount = 0;

    // Ends a row. Items are placed only here because centring needs the final row height: in a row
    // of 40, an item 24 high sits 8 px down.
    auto flush = [&] {
        if (row.isEmpty()) {
            return;
        }
        if (apply) {
            for (const Placed &placed : std::as_const(row)) {
                // Mirrors the offset for right-to-left. QRect::right() is the last pixel inside,
                // hence the + 1: in an area from 0 with width 100, a first item of 30 starts at
                // 70.
                const int left = rtl ? area.right() + 1 - placed.x - placed.size.width()
                                     : area.left() + placed.x;
                // Centred in the row, unless the item asks for its top (form fields, whose
                // boxes line up whatever the messages under them).
                const int top = placed.item->alignment() & Qt::AlignTop
                                    ? y
                                    : y + (rowHeight - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(left, top), placed.size));
            }
        }
        y += rowHeight + _vSpacing;
        ++rowCount;
        row.clear();
        rowHeight = 0;
        x = 0;
    };

    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize size = item->sizeHint();
        // An item wider than the area is narrowed to it, and its height is then asked for that
        // width.
        size.setWidth(qMin(size.width(), available));
        if (item->hasHeightForWidth()) {
            size.setHeight(item->heightForWidth(size.width()));
        }
        // The first item of a row is taken whatever its width. With 100 available, spacing 8 and
        // items of 40, the second ends at 88 and the third would end at 136, so it wraps.
        if (!row.isEmpty() && x + _hSpacing + size.width() > available) {
            flush();
        }
        if (!row.isEmpty()) {
            x += _hSpacing;
        }
        row.append({item, size, x});
        x += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
    // The last row has no following item to end it.
    flush();
    if (rows) {
        *rows = rowCount;
    }
    // Each row adds a spacing below itself, so the last one is taken off: two rows of 20 with
    // spacing 8 use 48, not 56.
    const int used = rowCount == 0 ? 0 : y - _vSpacing - area.top();
    return used + m.top() + m.bottom();
}
