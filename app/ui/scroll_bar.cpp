/*
 * Paints a slim rounded handle in place of the style's scroll bar and leaves ranges, keys and
 * dragging to QScrollBar. Hover events keep _hover, which paintEvent() combines with the slider's
 * pressed state to pick the handle's opacity. A theme change only asks for a repaint, as the
 * colours are read at each paint.
 */
#include "ui/scroll_bar.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize ScrollBar::sizeHint() const
{
    const QSize s = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(10, s.height()) : QSize(s.width(), 10);
}

bool ScrollBar::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        _hover = event->type() == QEvent::HoverEnter;
        update();
    }
    return QScrollBar::event(event);
}

void ScrollBar::paintEvent(QPaintEvent *)
{
    // An empty range leaves nowhere to scroll to, so no handle is shown.
    if (maximum() <= minimum()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QRectF handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    // The style's arrows (if any) are not drawn; the handle keeps the style's geometry so
    // that pressing and dragging match what is shown.
    if (orientation() == Qt::Vertical) {
        // 2 px stay clear on either side: a bar 10 px wide gets a handle 6 px wide.
        handle = QRectF(2, handle.top() + 1, width() - 4, handle.height() - 2);
    } else {
        handle = QRectF(handle.left() + 1, 2, handle.width() - 2, height() - 4);
    }
    const ColorScheme &c = Theme::instance().colors();
    // A drag outranks hover, since the pointer may leave the bar while it holds the handle.
    const double opacity = isSliderDown() ? 0.6 : _hover ? 0.45 : 0.28;
    p.fillPath(Paint::roundedRect(handle, Radius::full), withOpacity(c.onSurfaceVariant, opacity));
}

#include "moc_scroll_bar.cpp"
