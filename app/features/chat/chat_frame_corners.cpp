/*
 * Makes a square frame look rounded by painting over its corners from a child widget on top. An
 * event filter on the frame keeps the layer at the frame's size and above its other children. The
 * mask limits which pixels the layer covers, and paintEvent() fills them from a cached path, so
 * both depend on the current size and radius.
 */
#include "features/chat/chat_frame_corners.h"

#include "ui/paint.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ChatFrameCorners::ChatFrameCorners(QWidget *frame, int radius, bool outlined)
    : ThemedWidget(frame), _radius(radius), _outlined(outlined)
{
    setObjectName(QStringLiteral("chat-frame-corners"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    frame->installEventFilter(this);
    setGeometry(frame->rect());
    _applyMask();
    raise();
}

void ChatFrameCorners::_applyMask()
{
    // Only the corners and, when outlined, the edges are painted: the rest of the frame
    // repaints without this layer.
    const QRect r = rect();
    // One pixel more than the radius, so each square holds the whole curve.
    const int c = _radius + 1;
    QRegion region;
    if (_outlined) {
        // The full rectangle minus itself shrunk by 1 px leaves a ring 1 px wide for the border.
        region = QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -1, -1)));
    }
    region += QRegion(r.left(), r.top(), c, c);
    // QRect::right() is the last column inside, hence the + 1: with a width of 100 and c = 17, the
    // square covers columns 83 to 99.
    region += QRegion(r.right() - c + 1, r.top(), c, c);
    region += QRegion(r.left(), r.bottom() - c + 1, c, c);
    region += QRegion(r.right() - c + 1, r.bottom() - c + 1, c, c);
    setMask(region);
}

void ChatFrameCorners::setOutlined(bool outlined)
{
    _outlined = outlined;
    _applyMask();
    update();
}

bool ChatFrameCorners::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // The mask is built from rect(), so the geometry has to be set first.
            _applyMask();
        } else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show) {
            // A new child is stacked above its siblings and would cover the corners.
            raise();
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void ChatFrameCorners::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The area outside the outline is worked out once per size: subtracting paths costs.
    if (_outsideSize != size()) {
        QPainterPath outside;
        outside.addRect(box);
        _outside = outside.subtracted(Paint::roundedRect(box, _radius));
        _outsideSize = size();
    }
    p.fillPath(_outside, theme().data().scaffoldBackground);
    if (_outlined) {
        p.setPen(QPen(theme().data().cardBorder, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px line is centred on its path, so moving in by half a pixel keeps it wholly inside
        // the widget; the radius shrinks by the same half to stay concentric.
        p.drawPath(Paint::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), _radius - 0.5));
    }
}

#include "moc_chat_frame_corners.cpp"
