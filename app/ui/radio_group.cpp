/*
 * Draws a set of exclusive options in one widget and handles their selection. The option
 * rectangles are derived from the orientation and label widths, and painting and hit testing both
 * use them. Clicks and arrow keys meet in _choose(), the one place that emits valueChanged();
 * setValue() changes the selection silently.
 */
#include "ui/radio_group.h"

#include "ui/focus_visibility.h"
#include "ui/paint.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Height of an option and also the width of the square cell that holds its circle.
constexpr int kOptionRow = 40;
} // namespace

RadioGroup::RadioGroup(QWidget *parent) : ThemedWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    // Needed to tell which option is under the pointer while no button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RadioGroup::setOptions(const QList<Option> &options)
{
    _options = options;
    updateGeometry();
    update();
}

// Emits nothing, so it can be called from a valueChanged() slot without a loop. A value that
// matches no option leaves all circles empty.
void RadioGroup::setValue(const QString &value)
{
    _value = value;
    update();
}

void RadioGroup::setOrientation(Qt::Orientation orientation)
{
    _orientation = orientation;
    updateGeometry();
    update();
}

int RadioGroup::_optionWidth(int index) const
{
    const QFontMetrics fm(theme().font(TextRole::bodyMedium));
    // Circle cell, gap, label and trailing space: a label 60 px wide gives 40 + 4 + 60 + 16 = 120.
    return kOptionRow + 4 + fm.horizontalAdvance(_options[index].label) + 16;
}

QSize RadioGroup::sizeHint() const
{
    if (_orientation == Qt::Vertical) {
        int w = 0;
        for (int i = 0; i < _options.size(); ++i) {
            w = std::max(w, _optionWidth(i));
        }
        return {w, kOptionRow * int(_options.size())};
    }
    int w = 0;
    for (int i = 0; i < _options.size(); ++i) {
        w += _optionWidth(i);
    }
    return {w, kOptionRow};
}

QRectF RadioGroup::_optionRect(int index) const
{
    if (_orientation == Qt::Vertical) {
        // Vertical options span the whole width, so a click to the right of a short label still
        // counts.
        return QRectF(0, index * kOptionRow, width(), kOptionRow);
    }
    int x = 0;
    for (int i = 0; i < index; ++i) {
        x += _optionWidth(i);
    }
    return QRectF(x, 0, _optionWidth(index), kOptionRow);
}

int RadioGroup::_optionAt(const QPointF &pos) const
{
    for (int i = 0; i < _options.size(); ++i) {
        if (_optionRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void RadioGroup::_choose(int index)
{
    // Callers may pass -1 or a disabled option. Choosing the current value again stops at the next
    // test, so the signal means a real change.
    if (index < 0 || index >= _options.size() || !_options[index].enabled || !isEnabled()) {
        return;
    }
    if (_options[index].value == _value) {
        return;
    }
    _value = _options[index].value;
    update();
    emit valueChanged(_value);
}

void RadioGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    p.setFont(theme().font(TextRole::bodyMedium));
    for (int i = 0; i < _options.size(); ++i) {
        const Option &o = _options[i];
        const QRectF r = _optionRect(i);
        const bool enabled = o.enabled && isEnabled();
        const bool selected = o.value == _value;
        const QPointF centre(r.left() + kOptionRow / 2.0, r.center().y());
        const QColor disabled = withOpacity(c.onSurface, StateLayer::disabledContent);
        // Only one state layer is drawn: pressed comes before focus, and focus before hover.
        // Keyboard focus shows on the selected option alone, so with nothing selected no focus
        // layer appears.
        const double layer = !enabled                                       ? 0
                             : i == _pressed                                ? StateLayer::pressed
                             : (FocusVisibility::shownOn(this) && selected) ? StateLayer::focus
                             : i == _hover                                  ? StateLayer::hover
                                                                            : 0;
        if (layer > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(selected ? c.primary : c.onSurface, layer));
            // A radius of 20 fills the 40 px cell exactly. The ring below has radius 9 and a 2 px
            // pen, so its outer edge is at 10.
            p.drawEllipse(centre, 20, 20);
        }
        const QColor ring = !enabled ? disabled : selected ? c.primary : c.onSurfaceVariant;
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 9, 9);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            p.drawEllipse(centre, 5, 5);
        }
        p.setPen(enabled ? c.onSurface : disabled);
        Paint::elidedText(
            p, QRectF(r.left() + kOptionRow + 4, r.top(), r.width() - kOptionRow - 4, r.height()),
            Qt::AlignLeft | Qt::AlignVCenter, o.label);
    }
}

void RadioGroup::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = _optionAt(event->position());
        update();
    }
}

void RadioGroup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int at = _optionAt(event->position());
    const int pressed = _pressed;
    // Cleared whatever the release hits, so the pressed layer cannot stick. An option is chosen
    // only if press and release fall on the same one; sliding off before letting go cancels.
    _pressed = -1;
    update();
    if (at >= 0 && at == pressed) {
        _choose(at);
    }
}

void RadioGroup::mouseMoveEvent(QMouseEvent *event)
{
    const int at = _optionAt(event->position());
    if (at != _hover) {
        _hover = at;
        update();
    }
}

void RadioGroup::leaveEvent(QEvent *)
{
    _hover = -1;
    update();
}

void RadioGroup::keyPressEvent(QKeyEvent *event)
{
    // Stays -1 when the value matches no option, and the arrows then start from an end of the
    // list.
    int current = -1;
    for (int i = 0; i < _options.size(); ++i) {
        if (_options[i].value == _value) {
            current = i;
        }
    }
    const bool back = event->key() == Qt::Key_Up || event->key() == Qt::Key_Left;
    const bool forward = event->key() == Qt::Key_Down || event->key() == Qt::Key_Right;
    if (!back && !forward) {
        // Other keys go to the base class, so the group does not swallow them.
        ThemedWidget::keyPressEvent(event);
        return;
    }
    // Skip disabled options in the direction of travel.
    for (int step = 1; step <= _options.size(); ++step) {
        // With 4 options and none chosen, forward tries 0, 1, 2, 3 and back tries 3, 2, 1, 0. From
        // option 1, forward tries 2 and 3.
        const int i = current < 0 ? (forward ? step - 1 : int(_options.size()) - step)
                                  : current + (forward ? step : -step);
        // The selection does not wrap: past either end the search stops and the value stays.
        if (i < 0 || i >= _options.size()) {
            break;
        }
        if (_options[i].enabled) {
            // Moving with the arrows selects at once; there is no separate highlight to confirm.
            _choose(i);
            break;
        }
    }
}

#include "moc_radio_group.cpp"
