/*
 * Draws a small labelled chip whose kind decides what a click does. activate() holds the selection
 * rules, while mouseReleaseEvent() steps in first to catch clicks on an input chip's remove
 * button. sizeHint() and paintEvent() use the same 8, 16 and 18 px measures and must change
 * together, or labels would be elided at their preferred size.
 */
#include "ui/chip.h"

#include <QMetaMethod>

#include "ui/icon.h"
#include "ui/paint.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 32;
constexpr int kIcon = 18;
} // namespace

Chip::Chip(const QString &label, Kind kind, QWidget *parent)
    : Control(parent), _label(label), _kind(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setLabel(const QString &label)
{
    _label = label;
    updateGeometry();
    update();
}

void Chip::setIcon(const QString &name)
{
    _icon = name;
    updateGeometry();
    update();
}

void Chip::setSelected(bool selected)
{
    if (_selected != selected) {
        _selected = selected;
        // Selecting a filter chip without an icon adds the check mark, which changes the width.
        updateGeometry();
        update();
    }
}

void Chip::setRemovable(bool removable)
{
    _removable = removable;
    updateGeometry();
    update();
}

bool Chip::_showsLeading() const
{
    // A selected filter chip needs the slot for its check mark even when it has no icon.
    return !_icon.isEmpty() || (_kind == Kind::filter && _selected);
}

QSize Chip::sizeHint() const
{
    const QFontMetrics fm(theme().font(TextRole::labelLarge));
    // A 60 px label without icons gives 16 + 60 + 16 = 92; a leading icon turns the first 16 into
    // 34, making 110.
    const int start = _showsLeading() ? 8 + kIcon + 8 : 16;
    const int end = (_kind == Kind::input && _removable) ? 8 + kIcon + 8 : 16;
    const int w = start + fm.horizontalAdvance(_label) + end;
    return {w, std::max(kHeight, fm.height() + 10)};
}

// Used for both painting and hit testing, so the icon and its click area stay together.
QRectF Chip::_removeRect() const
{
    return QRectF(width() - 8 - kIcon, (height() - kIcon) / 2.0, kIcon, kIcon);
}

void Chip::activate()
{
    switch (_kind) {
    case Kind::filter:
        _selected = !_selected;
        updateGeometry();
        emit toggled(_selected);
        break;
    // Selects this chip only; deselecting the others of the set is left to whoever handles
    // toggled(). The width stays the same, as only filter chips show a check mark.
    case Kind::choice:
        if (!_selected) {
            _selected = true;
            emit toggled(true);
        }
        break;
    default:
        break;
    }
    update();
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // The 18 px icon is widened by 6 px on each side to a 30 px target. The position of the
    // release decides, and isPressed() requires a press to be under way.
    if (_kind == Kind::input && _removable && event->button() == Qt::LeftButton && isEnabled() &&
        isPressed() && _removeRect().adjusted(-6, -6, 6, 6).contains(event->position())) {
        // A press on the remove button removes the chip instead of clicking it.
        cancelPress();
        emit removed();
        return;
    }
    Control::mouseReleaseEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    // Half a pixel in, so the 1 px outline is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = Radius::sm;
    const QPainterPath shape = Paint::roundedRect(r, radius);
    const bool enabled = isEnabled();
    const bool filled = _selected && _kind != Kind::assist;

    QColor content = _kind == Kind::input ? c.onSurfaceVariant : c.onSurface;
    if (filled) {
        content = c.onSecondaryContainer;
        p.fillPath(shape, enabled ? c.secondaryContainer
                                  : withOpacity(c.onSurface, StateLayer::disabledContainer));
    } else {
        p.setPen(QPen(enabled ? c.outlineVariant
                              : withOpacity(c.onSurface, StateLayer::disabledContainer),
                      1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    if (!enabled) {
        content = withOpacity(c.onSurface, StateLayer::disabledContent);
    }
    Paint::stateLayer(p, shape, content, stateOpacity());
    if (hasVisibleFocus()) {
        Paint::focusRing(p, r, radius);
    }

    double x = _showsLeading() ? 8 : 16;
    if (_showsLeading()) {
        // The check mark takes the place of the chip's own icon while a filter is selected.
        const QString name = (_kind == Kind::filter && _selected) ? QStringLiteral("check") : _icon;
        QColor iconColor = _kind == Kind::assist ? c.primary : content;
        if (!enabled) {
            iconColor = content;
        }
        Icon::paint(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), name, iconColor);
        x += kIcon + 8;
    }
    double right = width() - 16;
    if (_kind == Kind::input && _removable) {
        Icon::paint(p, _removeRect(), QStringLiteral("close"), content);
        // Ends the label 34 px before the edge, the space sizeHint() reserves for the button.
        right = _removeRect().left() - 8;
    }
    p.setFont(theme().font(TextRole::labelLarge));
    p.setPen(content);
    Paint::elidedText(p, QRectF(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                      _label);
}

#include "moc_chip.cpp"

bool Chip::acts() const
{
    // Asked anew on each call, so connecting or disconnecting clicked() later changes the answer
    // for an assist chip.
    return _kind != Kind::assist || isSignalConnected(QMetaMethod::fromSignal(&Control::clicked));
}
