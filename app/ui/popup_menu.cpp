/*
 * Lays out, paints and drives a menu whose rows are drawn by one widget instead of being child
 * widgets. Row positions are worked out from the item list and the scroll offset whenever they are
 * needed, so painting, hit testing and scrolling share the same geometry. Mouse, wheel and keys
 * move a single highlight index. A click, Enter or Space ends in trigger(), which emits the signal
 * and then closes the overlay entry with the row's id; exec() receives that id as its awaited
 * result. Rows, checked id and minimum width belong before the popup call, because popupBelow()
 * places the menu from its size hint.
 */
#include "ui/popup_menu.h"

#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>
#include <qdrawutil.h>

namespace {
constexpr int kMargin = 6; // room for the shadow
constexpr int kRow = 48;
constexpr int kDivider = 17;
constexpr int kPadV = 8;
constexpr int kIcon = 24;
constexpr int kTypeAheadMs = 1000; // pause after which typing starts a new search
constexpr int kShadowLevel = 2;
constexpr int kShadowReach = 8; // how far the shadow of that level reaches past the surface

// The shadow in nine slices of one small picture: painting a shadow as tall as the window
// layer by layer costs more than the whole rest of the menu.
void paintShadow(QPainter &p, const QRectF &surface)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QColor shadow = Theme::instance().colors().shadow;
    // Colour, theme and pixel ratio all change the picture, so each combination gets its own
    // entry. A window on a screen with another scale does not reuse a tile drawn for the first.
    const QString key =
        QStringLiteral("%1/%2/%3").arg(shadow.rgba()).arg(Theme::instance().isDark()).arg(dpr);
    static QHash<QString, QPixmap> cache;
    QPixmap &tile = cache[key];
    // A corner slice has to hold the shadow's reach and the whole rounded corner, so that only
    // straight stretches are scaled. The extra pixel in side is the middle that gets stretched: if
    // the radius were 4, edge would be 14 and side 29.
    const int edge = kShadowReach + Radius::xs + 2;
    const int side = 2 * edge + 1;
    if (tile.isNull()) {
        tile = QPixmap(QSize(side, side) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter tp(&tile);
        tp.setRenderHint(QPainter::Antialiasing);
        Paint::shadow(
            tp,
            QRectF(kShadowReach, kShadowReach, side - 2 * kShadowReach, side - 2 * kShadowReach),
            Radius::xs, kShadowLevel);
    }
    // The target margins are in logical pixels but the source margins count the tile's own device
    // pixels. At a ratio of 1.5 an edge of 14 becomes 21.
    const int sourceEdge = int(std::lround(edge * dpr));
    qDrawBorderPixmap(
        &p,
        surface.toAlignedRect().adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach),
        QMargins(edge, edge, edge, edge), tile, tile.rect(),
        QMargins(sourceEdge, sourceEdge, sourceEdge, sourceEdge));
}
} // namespace

PopupMenu::PopupMenu(QWidget *parent) : ThemedWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the highlight would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("popupMenu"));
}

void PopupMenu::addItem(const QString &id, const QString &label, const QString &icon, bool enabled)
{
    Item item;
    item.id = id;
    item.label = label;
    item.icon = icon;
    item.enabled = enabled;
    _items.append(item);
    updateGeometry();
}

void PopupMenu::addTwoLineItem(const QString &id, const QString &label, const QString &subtitle,
                               const QString &icon)
{
    addItem(id, label, icon);
    // The row that addItem() has just appended is the last one. The geometry is announced again
    // because the subtitle may be the widest text.
    _items.last().subtitle = subtitle;
    updateGeometry();
}

void PopupMenu::addDivider()
{
    Item item;
    item.divider = true;
    _items.append(item);
    updateGeometry();
}

void PopupMenu::setItems(const QList<Item> &items)
{
    // Checked id, highlight and scroll offset are kept. A highlight index that is now past the end
    // counts as no row, because _selectable() checks the range.
    _items = items;
    updateGeometry();
    update();
}

void PopupMenu::setMinimumMenuWidth(int px)
{
    _minWidth = px;
    updateGeometry();
}

// Also puts the highlight on the checked row, so arrow keys start from the current choice and
// showEvent() can scroll to it. Only rows already in the list are searched, so add the items
// first. If several rows share the id, the last one gets the highlight; if none has it, the
// highlight stays where it was.
void PopupMenu::setCheckedId(const QString &id)
{
    _checked = id;
    for (int i = 0; i < _items.size(); ++i) {
        if (!_items[i].divider && _items[i].id == id) {
            _highlight = i;
        }
    }
    update();
}

// Accepts any index, including the -1 that stands for no row, so callers can pass _highlight or
// the result of _rowAt() unchecked.
bool PopupMenu::_selectable(int index) const
{
    return index >= 0 && index < _items.size() && !_items[index].divider && _items[index].enabled;
}

QSize PopupMenu::sizeHint() const
{
    const QFontMetrics fm(theme().font(TextRole::bodyLarge));
    bool icons = false;
    int widest = 0;
    int h = 2 * kPadV;
    for (const Item &item : _items) {
        if (item.divider) {
            h += kDivider;
            continue;
        }
        h += kRow;
        // One icon or one checked row reserves the icon column for all rows. paintEvent() repeats
        // this condition, and the two must agree or labels get less room than was measured.
        icons = icons || !item.icon.isEmpty() || (!_checked.isEmpty() && item.id == _checked);
        widest = std::max(widest, fm.horizontalAdvance(item.label));
        if (!item.subtitle.isEmpty()) {
            const QFontMetrics small(theme().font(TextRole::bodySmall));
            widest = std::max(widest, small.horizontalAdvance(item.subtitle));
        }
    }
    int w = 12 + widest + 12 + (icons ? kIcon + 12 : 0);
    // The content width is capped at 280 or the minimum, whichever is larger, and then raised to
    // the minimum. With the default of 112, a content width of 90 gives 112 and one of 350 gives
    // 280; with a minimum of 320, 350 gives 320. The margin for the shadow comes on top.
    w = std::max(_minWidth, std::min(w, std::max(280, _minWidth)));
    return {w + 2 * kMargin, h + 2 * kMargin};
}

// Adds up the heights of the rows above, so the index must be a valid one. Unscrolled, the row
// after one normal row and a divider starts at 6 + 8 + 48 + 17 = 79. The result may lie partly or
// wholly outside the view.
QRect PopupMenu::_rowRect(int index) const
{
    int y = kMargin + kPadV - _scroll;
    for (int i = 0; i < index; ++i) {
        y += _items[i].divider ? kDivider : kRow;
    }
    return QRect(kMargin, y, width() - 2 * kMargin, _items[index].divider ? kDivider : kRow);
}

QRect PopupMenu::_viewRect() const
{
    // Leaves out the vertical padding as well as the shadow margin, so scrolled rows disappear at
    // the padding and not at the surface's edge.
    return rect().adjusted(kMargin, kMargin + kPadV, -kMargin, -kMargin - kPadV);
}

int PopupMenu::_contentHeight() const
{
    int h = 0;
    for (const Item &item : _items) {
        h += item.divider ? kDivider : kRow;
    }
    return h;
}

int PopupMenu::maximumScroll() const
{
    // Never negative, which setScrollOffset() relies on: std::clamp needs its lower bound not to
    // exceed the upper. Rows of 480 px in a view of 300 give 180; rows that fit give 0.
    return std::max(0, _contentHeight() - _viewRect().height());
}

void PopupMenu::setScrollOffset(int offset)
{
    const int clamped = std::clamp(offset, 0, maximumScroll());
    if (clamped != _scroll) {
        _scroll = clamped;
        update();
    }
}

// Scrolls by the smallest amount that brings the row in: a row reaching 40 px below the view
// raises the offset by 40, and a row already in view changes nothing.
void PopupMenu::_ensureVisible(int index)
{
    if (index < 0 || index >= _items.size()) {
        return;
    }
    const QRect row = _rowRect(index);
    const QRect view = _viewRect();
    if (row.top() < view.top()) {
        setScrollOffset(_scroll - (view.top() - row.top()));
    } else if (row.bottom() > view.bottom()) {
        setScrollOffset(_scroll + (row.bottom() - view.bottom()));
    }
}

QRect PopupMenu::itemRect(const QString &id) const
{
    for (int i = 0; i < _items.size(); ++i) {
        if (!_items[i].divider && _items[i].id == id) {
            return _rowRect(i);
        }
    }
    return {};
}

QRect PopupMenu::visibleItemRect(const QString &id) const
{
    // An unknown id gives a null rectangle, and a row scrolled out of view gives an empty one.
    return itemRect(id).intersected(_viewRect());
}

QString PopupMenu::highlightedId() const
{
    return _selectable(_highlight) ? _items[_highlight].id : QString();
}

int PopupMenu::_rowAt(const QPoint &pos) const
{
    // Rows scrolled away still have rectangles that can reach into the padding, so the view is
    // tested first. Dividers and disabled rows are returned too; callers filter them with
    // _selectable().
    if (!_viewRect().contains(pos)) {
        return -1;
    }
    for (int i = 0; i < _items.size(); ++i) {
        if (_rowRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void PopupMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    const QRectF surface = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    paintShadow(p, surface);
    p.fillPath(Paint::roundedRect(surface, Radius::xs), menuSurfaceColor());
    if (theme().isDark()) {
        // A shadow hardly shows on a dark page: the outline keeps the menu apart from it.
        p.setPen(QPen(c.outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Paint::roundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), Radius::xs));
    }
    // Set only after the surface and its outline are drawn, since both extend beyond the view.
    // From here on, half-scrolled rows are cut at the padding.
    p.setClipRect(_viewRect());
    p.setFont(theme().font(TextRole::bodyLarge));
    bool icons = false;
    for (const Item &item : _items) {
        icons = icons || !item.icon.isEmpty() || (!_checked.isEmpty() && item.id == _checked);
    }
    for (int i = 0; i < _items.size(); ++i) {
        const Item &item = _items[i];
        const QRect r = _rowRect(i);
        if (item.divider) {
            p.fillRect(QRect(r.left(), r.center().y(), r.width(), 1), c.outlineVariant);
            continue;
        }
        // The test for an empty checked id matters: without it, a row with an empty id would look
        // chosen when nothing is checked.
        const bool checked = !_checked.isEmpty() && item.id == _checked;
        if (checked) {
            p.fillRect(r, c.secondaryContainer);
        }
        // The destructive colour wins over the checked one, and the disabled colour below replaces
        // either.
        QColor content =
            item.destructive ? c.error : (checked ? c.onSecondaryContainer : c.onSurface);
        if (!item.enabled) {
            content = withOpacity(c.onSurface, StateLayer::disabledContent);
        } else if (i == _highlight) {
            p.fillRect(r, withOpacity(c.onSurface, StateLayer::hover));
        }
        int x = r.left() + 12;
        if (icons) {
            const QString icon =
                item.icon.isEmpty() && checked ? QStringLiteral("check") : item.icon;
            Icon::paint(p, QRectF(x, r.center().y() - kIcon / 2.0, kIcon, kIcon), icon,
                        item.enabled ? (item.destructive ? c.error : c.onSurfaceVariant) : content);
            // Rows without an icon are indented too, so that all labels line up.
            x += kIcon + 12;
        }
        p.setPen(content);
        const double textWidth = r.right() - 12 - x;
        if (item.subtitle.isEmpty()) {
            Paint::elidedText(p, QRectF(x, r.top(), textWidth, r.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, item.label);
        } else {
            // The row is split at its middle: the label sits at the bottom of the upper half and
            // the subtitle at the top of the lower half, with the font restored afterwards for the
            // next row.
            const double middle = r.center().y();
            Paint::elidedText(p, QRectF(x, r.top(), textWidth, middle - r.top() + 2),
                              Qt::AlignLeft | Qt::AlignBottom, item.label);
            p.save();
            p.setFont(theme().font(TextRole::bodySmall));
            p.setPen(item.enabled ? c.onSurfaceVariant : content);
            Paint::elidedText(p, QRectF(x, middle + 2, textWidth, r.bottom() - middle - 2),
                              Qt::AlignLeft | Qt::AlignTop, item.subtitle);
            p.restore();
        }
    }
    const int maxScroll = maximumScroll();
    if (maxScroll > 0) {
        // A thin thumb on the right edge tells that the menu scrolls.
        const QRect view = _viewRect();
        // View height plus maximum scroll is the content height. With a view of 300 and 180 to
        // scroll, the share is 0.625 and the thumb 187.5 high; at offset 90 it has moved half of
        // the remaining 112.5. The minimum of 24 keeps it visible in very long menus.
        const double share = double(view.height()) / (view.height() + maxScroll);
        const double thumb = std::max(24.0, view.height() * share);
        const double top = view.top() + (view.height() - thumb) * _scroll / maxScroll;
        p.setClipping(false);
        p.fillPath(Paint::roundedRect(QRectF(view.right() - 5, top, 4, thumb), 2),
                   withOpacity(c.onSurfaceVariant, 0.5));
    }
}

QColor PopupMenu::menuSurfaceColor()
{
    const ColorScheme &c = Theme::instance().colors();
    // On the dark page the menu sits one tone higher than the containers around it.
    return Theme::instance().isDark() ? c.surfaceContainerHigh : c.surfaceContainer;
}

void PopupMenu::wheelEvent(QWheelEvent *event)
{
    const int before = _scroll;
    // A usual wheel notch is 120 units, so one notch moves the menu by one row of 48 px. Turning
    // the wheel up gives a positive delta and lowers the offset.
    setScrollOffset(_scroll - event->angleDelta().y() * kRow / 120);
    if (_scroll != before) {
        // The rows have moved under a pointer that stands still, so no move event will come. The
        // null event makes the handler look up the cursor itself.
        mouseMoveEvent(nullptr);
    }
    // Accepted even at either end of the scroll range, so that the wheel does not travel on to the
    // parent widget.
    event->accept();
}

void PopupMenu::resizeEvent(QResizeEvent *)
{
    // A taller widget has less to scroll, so the old offset is clamped again before the
    // highlighted row is brought into view.
    setScrollOffset(_scroll);
    _ensureVisible(_highlight);
}

void PopupMenu::showEvent(QShowEvent *)
{
    _ensureVisible(_highlight);
}

void PopupMenu::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event ? event->position().toPoint() : mapFromGlobal(QCursor::pos());
    // After a wheel turn with the pointer outside, a highlight set by the keys is left alone. A
    // real move event outside the rows clears it instead.
    if (!event && !rect().contains(pos)) {
        return;
    }
    // Dividers and disabled rows clear the highlight, so Enter cannot choose a row the pointer has
    // already left.
    const int at = _rowAt(pos);
    const int next = _selectable(at) ? at : -1;
    if (next != _highlight) {
        _highlight = next;
        update();
    }
}

void PopupMenu::leaveEvent(QEvent *)
{
    _highlight = -1;
    update();
}

void PopupMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int at = _rowAt(event->position().toPoint());
    if (_selectable(at)) {
        trigger(_items[at].id);
    }
}

// Acts on the first row with this id and returns false when it is disabled or there is none. True
// means the signal was emitted, even if the menu is in no overlay entry to close.
bool PopupMenu::trigger(const QString &id)
{
    for (int i = 0; i < _items.size(); ++i) {
        if (!_items[i].divider && _items[i].id == id) {
            if (!_items[i].enabled) {
                return false;
            }
            // A slot connected to triggered() may delete the menu, so it is checked before being
            // used again.
            QPointer<PopupMenu> self(this);
            emit triggered(id);
            if (self) {
                if (OverlayEntry *entry = OverlayEntry::of(this)) {
                    entry->close(id);
                }
            }
            return true;
        }
    }
    return false;
}

// Steps in one direction, wrapping at the ends and skipping dividers and disabled rows. Adding the
// size keeps the remainder from going negative: of 5 rows, one step up from row 0 gives (0 - 1 +
// 5) % 5 = 4. Each row is tried at most once, so a menu without selectable rows ends the loop.
void PopupMenu::_moveHighlight(int direction)
{
    if (_items.isEmpty()) {
        return;
    }
    int i = _highlight;
    for (int n = 0; n < _items.size(); ++n) {
        i = (i + direction + int(_items.size())) % int(_items.size());
        if (_selectable(i)) {
            _highlight = i;
            _ensureVisible(i);
            update();
            return;
        }
    }
}

void PopupMenu::_typeAhead(const QString &text)
{
    if (!_typedAt.isValid() || _typedAt.elapsed() > kTypeAheadMs) {
        _typed.clear();
    }
    _typedAt.start();
    // Repeating one letter steps through the rows that start with it.
    const bool repeat = _typed.size() == 1 && text.compare(_typed, Qt::CaseInsensitive) == 0;
    // A repeated letter is not appended: the search text stays one letter long and the search
    // starts one row further on. Other text extends the word and starts at the current row, which
    // keeps the highlight while it still matches, as when "p" grows to "pi".
    if (!repeat) {
        _typed += text;
    }
    const int n = int(_items.size());
    const int start = repeat || _highlight < 0 ? _highlight + 1 : _highlight;
    for (int k = 0; k < n; ++k) {
        // Wraps past the last row, so rows above the start are searched as well. An empty menu
        // never gets here, which avoids a division by zero.
        const int i = ((start + k) % n + n) % n;
        if (_selectable(i) && _items[i].label.startsWith(_typed, Qt::CaseInsensitive)) {
            _highlight = i;
            _ensureVisible(i);
            update();
            return;
        }
    }
}

void PopupMenu::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        _moveHighlight(1);
        return;
    case Qt::Key_Up:
        _moveHighlight(-1);
        return;
    case Qt::Key_Home:
        // Starting just before the first row lets the search skip leading dividers and disabled
        // rows. End does the same from row 0, where one step back wraps to the last row.
        _highlight = -1;
        _moveHighlight(1);
        return;
    case Qt::Key_End:
        _highlight = 0;
        _moveHighlight(-1);
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        // A page is one row less than fits, so a row of context remains: a view of 300 px fits 6
        // rows and moves by 5.
        const int rows = std::max(1, _viewRect().height() / kRow - 1);
        for (int k = 0; k < rows; ++k) {
            const int before = _highlight;
            _moveHighlight(event->key() == Qt::Key_PageDown ? 1 : -1);
            // A highlight that went against the key's direction has wrapped: Page Down on the last
            // of 10 rows gives 0, which is less than 9. The old row is restored and scrolled back
            // to, because the step has already scrolled to the other end.
            if ((event->key() == Qt::Key_PageDown) == (_highlight < before)) {
                _highlight = before; // stop at the end instead of wrapping round
                _ensureVisible(before);
                break;
            }
        }
        update();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_selectable(_highlight)) {
            trigger(_items[_highlight].id);
        }
        return;
    case Qt::Key_Space:
        // Inside a type-ahead word a space is part of it.
        if (!_typed.isEmpty()) {
            _typeAhead(QStringLiteral(" "));
        } else if (_selectable(_highlight)) {
            trigger(_items[_highlight].id);
        }
        return;
    default:
        if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            _typeAhead(event->text());
            return;
        }
        event->ignore(); // Escape reaches the overlay layer
    }
}

OverlayEntry *PopupMenu::popupAt(QWidget *context, QPoint windowPos)
{
    // The point is meant for the visible surface, so the widget starts one shadow margin earlier:
    // (100, 50) puts it at (94, 44).
    return OverlayHost::of(context)->showPopup(this, windowPos - QPoint(kMargin, kMargin));
}

// maxHeight counts the surface without the shadow margins. The floor of 48 + 16 + 12 = 76 px
// leaves room for one row, even when the room passed in is negative.
OverlayEntry *PopupMenu::popupAt(QWidget *context, QPoint windowPos, int maxHeight)
{
    // A menu taller than the room it has scrolls.
    setMaximumHeight(std::max(kRow + 2 * kPadV + 2 * kMargin, maxHeight + 2 * kMargin));
    return popupAt(context, windowPos);
}

OverlayEntry *PopupMenu::popupBelow(QWidget *context, const QRect &below)
{
    QWidget *window = context->window();
    const int h = sizeHint().height() - 2 * kMargin;
    const int roomBelow = window->height() - kScreenMargin - (below.bottom() + 1);
    const int roomAbove = below.top() - kScreenMargin;
    // Opens below if the menu fits there or if there is at least as much room as above. In a
    // window 800 high with an anchor from 600 to 639, there are 152 px below and 592 above, so a
    // menu of 300 opens above, its top at 300.
    if (h <= roomBelow || roomBelow >= roomAbove) {
        return popupAt(context, QPoint(below.left(), below.bottom() + 1), roomBelow);
    }
    // A menu that is cut short must still end at the anchor's top edge, so its top is computed
    // from the height it will really have.
    const int shown = std::min(h, roomAbove);
    return popupAt(context, QPoint(below.left(), below.top() - shown), roomAbove);
}

OverlayEntry *PopupMenu::popup(QWidget *anchor)
{
    QWidget *window = anchor->window();
    // popupBelow() works in window coordinates, so the anchor's corner is mapped to its window
    // first.
    OverlayEntry *entry =
        popupBelow(anchor, QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size()));
    // The control that opened the menu has the focus again after it, also when the focus
    // was elsewhere when it opened.
    if (anchor->focusPolicy() & Qt::TabFocus) {
        entry->setReturnFocus(anchor);
    }
    return entry;
}

QCoro::Task<QString> PopupMenu::exec(QWidget *anchor)
{
    OverlayEntry *entry = popup(anchor);
    // Nothing of the menu is touched after this wait, because the overlay deletes it on closing. A
    // dismissed menu gives an answer that converts to an empty string.
    const QVariant answer = co_await entry->result();
    co_return answer.toString();
}

#include "moc_popup_menu.cpp"
