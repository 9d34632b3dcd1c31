/*
 * Shows a dot or a short text in a pill, alone or pinned to another widget. Each content setter
 * stores its value and goes through _refresh, which updates visibility, size and, for an attached
 * badge, position. An attached badge is a child of its target and watches the target's resize
 * events to place itself again.
 */
#include "ui/badge.h"

#include "ui/paint.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

Badge::Badge(QWidget *parent) : ThemedWidget(parent)
{
    // Clicks pass through to the widget below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

QString Badge::countText(int count, int max)
{
    return count > max ? QString::number(max) + QLatin1Char('+') : QString::number(count);
}

void Badge::setCount(int count)
{
    _count = count;
    // The count replaces any text set before, while setText leaves _count as it is.
    _text = count > 0 ? countText(count) : QString();
    _refresh();
}

void Badge::setText(const QString &text)
{
    _text = text;
    _refresh();
}

void Badge::setDot(bool dot)
{
    _dot = dot;
    _refresh();
}

void Badge::_refresh()
{
    setVisible(_dot || !_text.isEmpty());
    updateGeometry();
    if (_target) {
        _reposition();
    } else {
        resize(sizeHint());
    }
    update();
}

QSize Badge::sizeHint() const
{
    // Text takes precedence over the dot: with both set, the badge gets pill size.
    if (_dot && _text.isEmpty()) {
        return {6, 6};
    }
    const QFontMetrics fm(theme().font(TextRole::labelSmall));
    const int h = std::max(16, fm.height());
    // The width is at least the height, so a single digit sits in a circle.
    return {std::max(h, fm.horizontalAdvance(_text) + 8), h};
}

Badge *Badge::attach(QWidget *target, QPoint offset)
{
    // Being the parent, the target deletes the badge with itself.
    auto *badge = new Badge(target);
    badge->_target = target;
    badge->_offset = offset;
    target->installEventFilter(badge);
    badge->_reposition();
    return badge;
}

void Badge::_reposition()
{
    const QSize s = sizeHint();
    resize(s);
    // The badge's left edge sits a little left of the corner, growing to the right.
    const int x =
        _target->width() - std::min(_target->width() / 2, 12) + _offset.x() - s.height() / 2;
    // With a 48 px target and a 28x16 badge, x starts at 48 - 12 - 8 = 28 and is pulled back to 20
    // so the right edge fits. A badge wider than its target starts at 0.
    move(std::max(0, std::min(x, _target->width() - s.width())), std::max(0, 2 + _offset.y()));
    raise();
}

bool Badge::eventFilter(QObject *watched, QEvent *event)
{
    // Moves need no handling, since a child travels with its parent. Returning false lets the
    // target process the event too.
    if (watched == _target && event->type() == QEvent::Resize) {
        _reposition();
    }
    return false;
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.fillPath(Paint::roundedRect(r, r.height() / 2), colors().error);
    if (!_text.isEmpty()) {
        p.setPen(colors().onError);
        p.setFont(theme().font(TextRole::labelSmall));
        p.drawText(r, Qt::AlignCenter, _text);
    }
}

#include "moc_badge.cpp"
