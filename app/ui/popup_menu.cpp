#include "ui/popup_menu.h"

#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kMargin = 6; // room for the shadow
constexpr int kRow = 48;
constexpr int kDivider = 17;
constexpr int kPadV = 8;
constexpr int kIcon = 24;
} // namespace

PopupMenu::PopupMenu(QWidget *parent) : ThemedWidget(parent)
{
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

void PopupMenu::addDivider()
{
    Item item;
    item.divider = true;
    _items.append(item);
    updateGeometry();
}

void PopupMenu::setItems(const QList<Item> &items)
{
    _items = items;
    updateGeometry();
    update();
}

void PopupMenu::setMinimumMenuWidth(int px)
{
    _minWidth = px;
    updateGeometry();
}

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
        icons = icons || !item.icon.isEmpty() || (!_checked.isEmpty() && item.id == _checked);
        widest = std::max(widest, fm.horizontalAdvance(item.label));
    }
    int w = 12 + widest + 12 + (icons ? kIcon + 12 : 0);
    w = std::max(_minWidth, std::min(w, std::max(280, _minWidth)));
    return {w + 2 * kMargin, h + 2 * kMargin};
}

QRect PopupMenu::_rowRect(int index) const
{
    int y = kMargin + kPadV;
    for (int i = 0; i < index; ++i) {
        y += _items[i].divider ? kDivider : kRow;
    }
    return QRect(kMargin, y, width() - 2 * kMargin, _items[index].divider ? kDivider : kRow);
}

int PopupMenu::_rowAt(const QPoint &pos) const
{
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
    Paint::shadow(p, surface, Radius::xs, 2);
    p.fillPath(Paint::roundedRect(surface, Radius::xs), c.surfaceContainer);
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
        const bool checked = !_checked.isEmpty() && item.id == _checked;
        if (checked) {
            p.fillRect(r, c.secondaryContainer);
        }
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
            x += kIcon + 12;
        }
        p.setPen(content);
        Paint::elidedText(p, QRectF(x, r.top(), r.right() - 12 - x, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, item.label);
    }
}

void PopupMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int at = _rowAt(event->position().toPoint());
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

bool PopupMenu::trigger(const QString &id)
{
    for (int i = 0; i < _items.size(); ++i) {
        if (!_items[i].divider && _items[i].id == id) {
            if (!_items[i].enabled) {
                return false;
            }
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
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_selectable(_highlight)) {
            trigger(_items[_highlight].id);
        }
        return;
    default:
        event->ignore(); // Escape reaches the overlay layer
    }
}

OverlayEntry *PopupMenu::popupAt(QWidget *context, QPoint windowPos)
{
    return OverlayHost::of(context)->showPopup(this, windowPos - QPoint(kMargin, kMargin));
}

OverlayEntry *PopupMenu::popup(QWidget *anchor)
{
    QWidget *window = anchor->window();
    const QRect a(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    const QSize s = sizeHint();
    QPoint pos(a.left(), a.bottom() + 1);
    if (pos.y() + s.height() - kMargin > window->height() && a.top() - s.height() + kMargin >= 0) {
        pos.setY(a.top() - s.height() + 2 * kMargin);
    }
    return popupAt(anchor, pos);
}

QCoro::Task<QString> PopupMenu::exec(QWidget *anchor)
{
    OverlayEntry *entry = popup(anchor);
    const QVariant answer = co_await entry->result();
    co_return answer.toString();
}
