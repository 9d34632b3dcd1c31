/*
 * Draws a check box with an optional wrapping label and flips its state on activation. The box
 * sits in a fixed square at the left, and the sizes and the label's place are computed from that
 * square. The label therefore decides the width and, once it wraps, the height through
 * heightForWidth().
 */
#include "ui/checkbox.h"

#include "ui/paint.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kTarget = 40;
constexpr int kBox = 18;
} // namespace

Checkbox::Checkbox(const QString &label, QWidget *parent) : Control(parent), _label(label)
{
    setSizePolicy(label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  QSizePolicy::Fixed);
}

// Emits nothing, so a slot may call it to bring the box in line with other state without setting
// off toggled().
void Checkbox::setChecked(bool checked)
{
    _checked = checked;
    update();
}

void Checkbox::setLabel(const QString &label)
{
    _label = label;
    setSizePolicy(label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    updateGeometry();
    update();
}

void Checkbox::setError(bool error)
{
    _error = error;
    update();
}

QRectF Checkbox::_labelRect(int width) const
{
    return QRectF(kTarget + 4, 0, std::max(0, width - kTarget - 4), height());
}

QSize Checkbox::sizeHint() const
{
    if (_label.isEmpty()) {
        return {kTarget, kTarget};
    }
    const QFontMetrics fm(theme().font(TextRole::bodyMedium));
    // A 100 px label gives 40 + 4 + 100 + 4 = 148; the last 4 px are slack that helps the label
    // stay on one line.
    return {kTarget + 4 + fm.horizontalAdvance(_label) + 4, kTarget};
}

int Checkbox::heightForWidth(int width) const
{
    if (_label.isEmpty()) {
        return kTarget;
    }
    const QFontMetrics fm(theme().font(TextRole::bodyMedium));
    // The width matches _labelRect(): 200 px leaves 156 for the text. The 10000 is just a height
    // no label should reach, and a 60 px high text gives 76.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width - kTarget - 4), 10000),
                                    Qt::TextWordWrap, _label);
    return std::max(kTarget, r.height() + 16);
}

void Checkbox::activate()
{
    // Flipped before the signal, so slots already read the new value from isChecked().
    _checked = !_checked;
    update();
    emit toggled(_checked);
}

void Checkbox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ColorScheme &c = colors();
    const bool enabled = isEnabled();
    // Capping the height at 40 keeps the box near the top when a wrapped label makes the widget
    // taller.
    const QPointF centre(kTarget / 2.0, std::min(height(), kTarget) / 2.0);
    const QRectF box(centre.x() - kBox / 2.0, centre.y() - kBox / 2.0, kBox, kBox);

    const QColor accent = _error ? c.error : c.primary;
    if (stateOpacity() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(_checked ? accent : c.onSurface, stateOpacity()));
        p.drawEllipse(centre, 20, 20);
    }
    const QColor disabled = withOpacity(c.onSurface, StateLayer::disabledContent);
    if (_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? accent : disabled);
        p.drawPath(Paint::roundedRect(box, 2));
        QPen tick(enabled ? (_error ? c.onError : c.onPrimary) : c.surface, 2, Qt::SolidLine,
                  Qt::SquareCap, Qt::MiterJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        // With the box at 11 to 29 both ways, the tick runs from (15, 20.5) down to (18.5, 24) and
        // up to (25.5, 16).
        path.moveTo(box.left() + 4, box.center().y() + 0.5);
        path.lineTo(box.left() + 7.5, box.bottom() - 5);
        path.lineTo(box.right() - 3.5, box.top() + 5);
        p.drawPath(path);
    } else {
        p.setPen(QPen(enabled ? (_error ? c.error : c.onSurfaceVariant) : disabled, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by half of the 2 px pen, so the outline's outer edge matches the filled box.
        p.drawPath(Paint::roundedRect(box.adjusted(1, 1, -1, -1), 2));
    }
    if (hasVisibleFocus()) {
        Paint::focusRing(p, box, 2);
    }
    if (!_label.isEmpty()) {
        p.setFont(theme().font(TextRole::bodyMedium));
        p.setPen(enabled ? c.onSurface : disabled);
        const QRectF r = _labelRect(width());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _label);
    }
}

#include "moc_checkbox.cpp"
