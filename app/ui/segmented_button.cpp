/*
 * Draws a row of equally wide segments inside one rounded outline and turns clicks and keys into a
 * selection. The selection is a list of values, not indexes, while hover, press and keyboard
 * position are indexes into the segments. Mouse release and the choosing keys both end in
 * _toggle(), which applies the single, multiple and empty-selection rules and emits the signals.
 * The setters change the same state without emitting. Painting and hit testing both divide the
 * width evenly, so they must stay in step.
 */
#include "ui/segmented_button.h"

#include "ui/focus_visibility.h"
#include "ui/icon.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 40;
constexpr int kSegmentIcon = 18;
} // namespace

SegmentedButton::SegmentedButton(QWidget *parent) : ThemedWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves would arrive only while a button is held and _hover would not follow
    // the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedButton::setSegments(const QList<Segment> &segments)
{
    _segments = segments;
    // Values that no new segment carries are dropped, and the rest keep the order they were chosen
    // in: {"a", "b"} with new segments b and c becomes {"b"}. No signal tells of the loss.
    QStringList kept;
    for (const QString &v : _selected) {
        for (const Segment &s : _segments) {
            if (s.value == v) {
                kept << v;
            }
        }
    }
    _selected = kept;
    updateGeometry();
    update();
}

void SegmentedButton::setMultiSelect(bool multi)
{
    _multi = multi;
}

void SegmentedButton::setEmptySelectionAllowed(bool allowed)
{
    _emptyAllowed = allowed;
}

void SegmentedButton::setShowSelectedIcon(bool show)
{
    _showSelectedIcon = show;
    updateGeometry();
    update();
}

void SegmentedButton::setValue(const QString &value)
{
    // An empty string stands for no choice, so it clears the selection even where empty selection
    // is not allowed to the user.
    setSelection(value.isEmpty() ? QStringList() : QStringList{value});
}

QString SegmentedButton::value() const
{
    return _selected.isEmpty() ? QString() : _selected.first();
}

void SegmentedButton::setSelection(const QStringList &values)
{
    // In single choice only the first value is kept, so setMultiSelect(true) has to come before a
    // selection of several. Values are not checked against the segments here; setSegments() does
    // that.
    _selected = _multi ? values : values.mid(0, 1);
    update();
}

QSize SegmentedButton::sizeHint() const
{
    const QFontMetrics fm(theme().font(TextRole::labelLarge));
    int widest = 0;
    for (const Segment &s : _segments) {
        int w = fm.horizontalAdvance(s.label) + 24;
        // Room for the check mark is counted even for a segment without an icon, so that choosing
        // it does not change the size. A label of 50 px needs 50 + 24 + 26 = 100 px, and three
        // segments with that as the widest ask for 300.
        if (!s.icon.isEmpty() || _showSelectedIcon) {
            w += kSegmentIcon + 8;
        }
        widest = std::max(widest, w);
    }
    return {std::max(48, widest) * int(std::max<qsizetype>(1, _segments.size())),
            std::max(kHeight, fm.height() + 12)};
}

QSize SegmentedButton::minimumSizeHint() const
{
    // Labels may be elided down to this width, but a segment still asks for 48 px.
    return {48 * int(std::max<qsizetype>(1, _segments.size())), sizeHint().height()};
}

QRectF SegmentedButton::_segmentRect(int index) const
{
    const double w = double(width()) / std::max<qsizetype>(1, _segments.size());
    return QRectF(index * w, 0, w, height());
}

int SegmentedButton::_segmentAt(const QPoint &pos) const
{
    if (_segments.isEmpty() || !rect().contains(pos)) {
        return -1;
    }
    // Multiplying before dividing keeps the integer result exact: with three segments in 300 px, x
    // = 99 gives 297 / 300 = 0 and x = 100 gives 1.
    const int i = int(pos.x() * _segments.size() / std::max(1, width()));
    return std::clamp(i, 0, int(_segments.size()) - 1);
}

void SegmentedButton::_toggle(int index)
{
    if (index < 0 || index >= _segments.size() || !_segments[index].enabled || !isEnabled()) {
        return;
    }
    const QString v = _segments[index].value;
    QStringList next = _selected;
    if (_multi) {
        if (next.contains(v)) {
            // The last chosen value stays, and no signal is sent as nothing changed.
            if (next.size() == 1 && !_emptyAllowed) {
                return;
            }
            next.removeAll(v);
        } else {
            next << v;
        }
    } else {
        if (next == QStringList{v}) {
            if (!_emptyAllowed) {
                return;
            }
            next.clear();
        } else {
            next = {v};
        }
    }
    // The new selection is stored before the signals go out, so a slot that calls value() or
    // selection() reads the new state. With several chosen, valueChanged() carries the one chosen
    // first, which may be the same as before.
    _selected = next;
    update();
    emit selectionChanged(_selected);
    emit valueChanged(value());
}

void SegmentedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    // The half pixel inset puts the 1 px outline on whole pixels, which keeps its straight edges
    // sharp.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = outer.height() / 2;
    const QPainterPath shape = Paint::roundedRect(outer, radius);
    const QFont f = theme().font(TextRole::labelLarge);
    p.setFont(f);
    const QFontMetrics fm(f);
    const bool ringShown = FocusVisibility::shownOn(this);

    p.save();
    // The fills below are plain rectangles; the clip gives the first and last segment their round
    // ends.
    p.setClipPath(shape);
    for (int i = 0; i < _segments.size(); ++i) {
        const Segment &s = _segments[i];
        const QRectF r = _segmentRect(i);
        const bool selected = _selected.contains(s.value);
        const bool enabled = s.enabled && isEnabled();
        QColor content = selected ? c.onSecondaryContainer : c.onSurface;
        if (!enabled) {
            content = withOpacity(c.onSurface, StateLayer::disabledContent);
        }
        if (selected) {
            p.fillRect(r, enabled ? c.secondaryContainer
                                  : withOpacity(c.onSurface, StateLayer::disabledContainer));
        }
        if (enabled) {
            // One state layer at most is laid over a segment: pressed wins over focus, and focus
            // over hover.
            const double opacity = i == _pressed                ? StateLayer::pressed
                                   : (ringShown && i == _focus) ? StateLayer::focus
                                   : i == _hover                ? StateLayer::hover
                                                                : 0.0;
            if (opacity > 0) {
                p.fillRect(r, withOpacity(content, opacity));
            }
        }
        const QString icon = (selected && _showSelectedIcon) ? QStringLiteral("check") : s.icon;
        const int textW = fm.horizontalAdvance(s.label);
        // Icon and label are centred together. In a 100 px segment, a 50 px label with an icon
        // takes 76 px and starts 12 px in; a longer label is held to 84 px and elided, 8 px from
        // either edge.
        const int contentW =
            std::min(int(r.width()) - 16, textW + (icon.isEmpty() ? 0 : kSegmentIcon + 8));
        double x = r.left() + (r.width() - contentW) / 2.0;
        if (!icon.isEmpty()) {
            Icon::paint(p, QRectF(x, (height() - kSegmentIcon) / 2.0, kSegmentIcon, kSegmentIcon),
                        icon, content);
            x += kSegmentIcon + 8;
        }
        p.setPen(content);
        Paint::elidedText(p, QRectF(x, 0, r.right() - 8 - x, height()),
                          Qt::AlignLeft | Qt::AlignVCenter, s.label);
    }
    // The clip has to go before the outline is stroked, or the outer half of the line would be cut
    // off.
    p.restore();

    const QColor border =
        isEnabled() ? c.outline : withOpacity(c.onSurface, StateLayer::disabledContainer);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    for (int i = 1; i < _segments.size(); ++i) {
        const double x = std::round(_segmentRect(i).left()) + 0.5;
        p.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
    }
    // _focus is not reset when the segments change, so it may lie past the end of a shorter row.
    if (ringShown && _focus >= 0 && _focus < _segments.size()) {
        const QRectF r = _segmentRect(_focus).adjusted(4, 4, -4, -4);
        Paint::focusRing(p, r, r.height() / 2);
    }
}

void SegmentedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = _segmentAt(event->position().toPoint());
        update();
    }
}

void SegmentedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int at = _segmentAt(event->position().toPoint());
    // The press is forgotten before _toggle() runs. Only a release on the segment that was pressed
    // chooses it, so dragging away cancels.
    const int pressed = _pressed;
    _pressed = -1;
    update();
    if (at >= 0 && at == pressed) {
        _focus = at;
        _toggle(at);
    }
}

void SegmentedButton::mouseMoveEvent(QMouseEvent *event)
{
    const int at = _segmentAt(event->position().toPoint());
    if (at != _hover) {
        _hover = at;
        update();
    }
}

void SegmentedButton::leaveEvent(QEvent *)
{
    _hover = -1;
    update();
}

void SegmentedButton::keyPressEvent(QKeyEvent *event)
{
    // With no segments, Right would otherwise set _focus to -1.
    if (_segments.isEmpty()) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        // The arrows stop at the ends and move only the focus, also onto disabled segments;
        // choosing is left to _toggle(), which refuses those.
        _focus = std::max(0, _focus - 1);
        update();
        KitAccessibility::partFocused(this, _focus);
        return;
    case Qt::Key_Right:
        _focus = std::min(int(_segments.size()) - 1, _focus + 1);
        update();
        KitAccessibility::partFocused(this, _focus);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _toggle(_focus);
        return;
    default:
        ThemedWidget::keyPressEvent(event);
    }
}

void SegmentedButton::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    // Other ways of gaining focus keep the segment, and a click sets it on release. With nothing
    // chosen, the last position stays.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        // The keyboard comes to the chosen segment.
        for (int i = 0; i < _segments.size(); ++i) {
            if (_selected.contains(_segments[i].value)) {
                _focus = i;
                break;
            }
        }
    }
    update();
    KitAccessibility::partFocused(this, _focus);
}

void SegmentedButton::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    update();
}

#include "moc_segmented_button.cpp"
