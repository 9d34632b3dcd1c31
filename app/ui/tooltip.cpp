/*
 * Replaces Qt's tooltips with a label painted by the kit. An application-wide event filter catches
 * tooltip requests and calls showText(), which drops the previous tip, then creates, places and
 * shows a new one. The shared g_current pointer tracks the single tip on screen; it goes away on
 * input to its anchor, when the anchor is left or hidden, or after eight seconds.
 */
#include "ui/tooltip.h"

#include "ui/overlay_host.h"
#include "ui/paint.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kMaxWidth = 280;
// The tip is a child of its anchor's window and may be destroyed with it; QPointer then turns null
// by itself.
QPointer<Tooltip> g_current;

class TooltipFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            if (auto *w = qobject_cast<QWidget *>(watched); w && !w->toolTip().isEmpty()) {
                Tooltip::showText(w, w->toolTip());
                // Consuming the event keeps Qt from showing its own tooltip as well.
                return true;
            }
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            if (Tooltip *tip = Tooltip::current(); tip && tip->anchor() == watched) {
                Tooltip::hideText();
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void Tooltip::install()
{
    static TooltipFilter *filter = nullptr;
    if (!filter) {
        filter = new TooltipFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

Tooltip *Tooltip::current()
{
    return g_current;
}

void Tooltip::showText(QWidget *anchor, const QString &text)
{
    // Runs before the checks, so a call with empty text still removes the old tip.
    hideText();
    // A widget under an open overlay's scrim shows no tooltip over the overlay.
    if (!anchor || text.isEmpty() || OverlayHost::covers(anchor)) {
        return;
    }
    auto *tip = new Tooltip(anchor, text);
    g_current = tip;
    tip->_place();
    tip->show();
    tip->raise();
    // With the tip as context the timer dies with it, and the comparison keeps an old timer from
    // hiding a newer tip.
    QTimer::singleShot(8000, tip, [tip] {
        if (g_current == tip) {
            hideText();
        }
    });
}

void Tooltip::hideText()
{
    if (g_current) {
        Tooltip *tip = g_current;
        g_current = nullptr;
        tip->hide();
        tip->deleteLater();
    }
}

Tooltip::Tooltip(QWidget *anchor, const QString &text)
    : ThemedWidget(anchor->window()), _text(text), _anchor(anchor)
{
    setObjectName(QStringLiteral("tooltip"));
    // Without this, a tip under the pointer would take the mouse from its anchor.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Tooltip::sizeHint() const
{
    const QFontMetrics fm(theme().font(TextRole::bodySmall));
    // The 16 pixels are the 8 on each side that paintEvent() leaves free, so text wraps at 264.
    const QRect r = fm.boundingRect(QRect(0, 0, kMaxWidth - 16, 10000), Qt::TextWordWrap, _text);
    return {r.width() + 16 + 1, std::max(24, r.height() + 8)};
}

void Tooltip::_place()
{
    QWidget *window = parentWidget();
    const QSize s = sizeHint();
    const QRect a(_anchor->mapTo(window, QPoint(0, 0)), _anchor->size());
    int x = a.center().x() - s.width() / 2;
    int y = a.bottom() + 6;
    if (y + s.height() > window->height() - 4) {
        y = a.top() - 6 - s.height();
    }
    // The inner max keeps the upper bound from falling below 4, which std::clamp requires: a 280
    // pixel tip in a 200 pixel window would otherwise give -84.
    x = std::clamp(x, 4, std::max(4, window->width() - s.width() - 4));
    y = std::max(4, y);
    setGeometry(x, y, s.width(), s.height());
}

void Tooltip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillPath(Paint::roundedRect(QRectF(rect()), Radius::xs), colors().inverseSurface);
    p.setPen(colors().onInverseSurface);
    p.setFont(theme().font(TextRole::bodySmall));
    p.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, _text);
}

#include "moc_tooltip.cpp"
