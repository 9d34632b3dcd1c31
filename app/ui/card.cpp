/*
 * Paints a rounded surface behind a group of content and, when clickable, turns a press and
 * release on it into clicked(). The mouse and hover handlers only keep flags and ask for a
 * repaint; paintEvent() turns these and the colour settings into a Frame. Outlined and filled
 * cards first try paintFrameFast(), which fills plain rectangles and copies antialiased corners
 * from a cache shared by all cards. Elevated cards, and boxes the fast way refuses, go through
 * paintFrame(), which also draws the cached corners, so both ways give the same arcs.
 */
#include "ui/card.h"

#include "ui/paint.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

Card::Card(Kind kind, QWidget *parent) : ThemedWidget(parent), _kind(kind)
{
    // Qt sends HoverEnter and HoverLeave, which event() relies on, only to widgets with this
    // attribute.
    setAttribute(Qt::WA_Hover);
}

void Card::setKind(Kind kind)
{
    _kind = kind;
    update();
}

void Card::setRadius(int radius)
{
    _radius = radius;
    update();
}

int Card::radius() const
{
    return _radius.value_or(theme().radius());
}

void Card::setColorRole(ColorRole role)
{
    _role = role;
    // A plain colour outranks the role in paintEvent(), so it has to go for the new role to show.
    _color.reset();
    update();
}

void Card::setColor(const QColor &color)
{
    _color = color;
    update();
}

void Card::setBorderColor(const QColor &color)
{
    _border = color;
    update();
}

void Card::setBorderVisible(bool visible)
{
    _borderVisible = visible;
    update();
}

void Card::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool Card::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        // Tracked even while the card is not clickable, so that setClickable(true) under the
        // pointer shows the hover layer at once.
        _hover = event->type() == QEvent::HoverEnter;
        if (_clickable) {
            update();
        }
    }
    return ThemedWidget::event(event);
}

void Card::mousePressEvent(QMouseEvent *event)
{
    if (!_clickable || event->button() != Qt::LeftButton) {
        // An ignored press travels on to the parent widget, so a plain card does not swallow
        // clicks meant for what contains it.
        event->ignore();
        return;
    }
    _pressed = true;
    update();
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_clickable) {
        event->ignore();
        return;
    }
    // The flag is cleared before the signal, and whether or not the click counts, so a release
    // outside the card ends the press without emitting anything.
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && isEnabled() && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

namespace {

// How a card's surface is drawn: its fill, the state layer over it and its border.
struct Frame
{
    QColor fill;
    QColor layer;  // invalid: none
    QColor border; // invalid: none
    double radius = 0;
};

// Paints the frame on box the plain way: the rounded shape antialiased.
void paintFrame(QPainter &p, const QRectF &box, const Frame &f)
{
    const QPainterPath shape = Paint::roundedRect(box, f.radius);
    p.fillPath(shape, f.fill);
    if (f.layer.isValid()) {
        p.fillPath(shape, f.layer);
    }
    if (f.border.isValid()) {
        p.setPen(QPen(f.border, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so moving the path in by half a pixel keeps the whole
        // stroke inside the box; the radius shrinks by the same half to stay concentric with the
        // fill.
        p.drawPath(Paint::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), f.radius - 0.5));
    }
}

// Everything the corner picture depends on. The size of the card is left out, so cards of
// different sizes share one entry.
struct CornerKey
{
    int corner;
    int dpr;
    QRgb fill;
    QRgb layer;
    QRgb border;
    // An invalid colour is stored as 0, the same as a transparent black one; the two flags tell
    // them apart.
    bool hasLayer;
    bool hasBorder;
    bool operator==(const CornerKey &) const = default;
};

// Should cover the fields operator== compares: a field missing here still gives right lookups, but
// keys differing only in it would collide.
size_t qHash(const CornerKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.corner, k.dpr, k.fill, k.layer, k.border, k.hasLayer, k.hasBorder);
}

// The corners of a small card of the same radius and colours: the same arcs as on any card
// of that radius, drawn once. Kept per radius, colours and pixel ratio; emptied when it grows
// past what the themes use.
const QPixmap &corners(const Frame &f, int corner, int dpr)
{
    static QHash<CornerKey, QPixmap> cache;
    const CornerKey key{corner,
                        dpr,
                        f.fill.rgba(),
                        f.layer.isValid() ? f.layer.rgba() : 0u,
                        f.border.isValid() ? f.border.rgba() : 0u,
                        f.layer.isValid(),
                        f.border.isValid()};
    auto it = cache.find(key);
    if (it != cache.end()) {
        return *it;
    }
    // Clearing or inserting can end the life of a reference returned earlier, so a caller must
    // finish with its picture before asking for another, as paintFrameFast() does.
    if (cache.size() > 256) {
        cache.clear();
    }
    // Both arcs plus 2 px of straight edge between them: radius 8 gives 18 px, or 36 device pixels
    // at a ratio of 2.
    const int side = 2 * corner + 2;
    QPixmap pm(side * dpr, side * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paintFrame(p, QRectF(0, 0, side, side), f);
    p.end();
    return *cache.insert(key, pm);
}

// Paints the frame on a whole-pixel box: the flat middle and the straight borders as plain
// rectangles, only the four corners (where antialiasing matters) from the corner picture.
// False when the box does not allow it (fractional radius, pixel ratio or transform).
bool paintFrameFast(QPainter &p, const QRect &box, const Frame &f, qreal devicePixelRatio)
{
    const int dpr = int(devicePixelRatio);
    // Rectangles without antialiasing and copied pixels only line up on whole device pixels, so
    // scaling, rotation and fractional offsets are left to paintFrame().
    if (dpr != devicePixelRatio || dpr < 1 || p.transform().type() > QTransform::TxTranslate ||
        p.transform().dx() != std::floor(p.transform().dx()) ||
        p.transform().dy() != std::floor(p.transform().dy())) {
        return false;
    }
    const double r = std::max(0.0, std::min(f.radius, std::min(box.width(), box.height()) / 2.0));
    const int c = int(r);
    // The radius must be whole and not cut down by the clamp above. Radius 8 passes on a 100 x 60
    // box; on 12 x 12 it is clamped to 6 and refused.
    if (c != r || f.radius != r || box.width() < 2 * c + 2 || box.height() < 2 * c + 2) {
        return false;
    }
    const QPixmap &pm = corners(f, c, dpr);
    const int side = 2 * c + 2;
    const int w = box.width();
    const int h = box.height();
    const QPoint o = box.topLeft();
    const QPainter::RenderHints hints = p.renderHints();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // The middle, without the corner squares.
    const QRect middle[] = {QRect(o.x() + c, o.y(), w - 2 * c, h),
                            QRect(o.x(), o.y() + c, c, h - 2 * c),
                            QRect(o.x() + w - c, o.y() + c, c, h - 2 * c)};
    // For a 100 x 60 box with radius 8 these are 84 x 60, 8 x 44 and 8 x 44. They must not
    // overlap, or a translucent fill or layer would be blended twice there. With radius 0 the side
    // strips are empty.
    for (const QRect &m : middle) {
        if (m.isEmpty()) {
            continue;
        }
        p.fillRect(m, f.fill);
        if (f.layer.isValid()) {
            p.fillRect(m, f.layer);
        }
    }
    if (f.border.isValid()) {
        const QRect edges[] = {
            QRect(o.x() + c, o.y(), w - 2 * c, 1), QRect(o.x() + c, o.y() + h - 1, w - 2 * c, 1),
            QRect(o.x(), o.y() + c, 1, h - 2 * c), QRect(o.x() + w - 1, o.y() + c, 1, h - 2 * c)};
        for (const QRect &e : edges) {
            if (!e.isEmpty()) {
                p.fillRect(e, f.border);
            }
        }
    }
    if (c > 0) {
        // Where the right and bottom corners start in the picture: 18 - 8 = 10 for radius 8.
        // Source rectangles count device pixels, hence the factor dpr, while targets are in
        // logical ones.
        const int far = side - c;
        const struct
        {
            QPoint at;
            QPoint from;
        } pieces[] = {{o, {0, 0}},
                      {o + QPoint(w - c, 0), {far, 0}},
                      {o + QPoint(0, h - c), {0, far}},
                      {o + QPoint(w - c, h - c), {far, far}}};
        for (const auto &piece : pieces) {
            p.drawPixmap(QRect(piece.at, QSize(c, c)), pm,
                         QRect(piece.from * dpr, QSize(c, c) * dpr));
        }
    }
    p.setRenderHints(hints);
    return true;
}

} // namespace

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &d = theme().data();
    const double r = radius();
    QRectF box = QRectF(rect());
    if (_kind == Kind::elevated) {
        // The inset leaves room for the shadow inside the widget: a 100 x 60 card gets a 96 x 56
        // surface.
        box.adjust(2, 1, -2, -3);
        Paint::shadow(p, box, r, _clickable && _hover ? 2 : 1);
    }
    QColor fill;
    switch (_kind) {
    case Kind::outlined:
        fill = d.cardColor;
        break;
    case Kind::filled:
        fill = d.colors.surfaceContainerHighest;
        break;
    case Kind::elevated:
        fill = d.colors.surfaceContainerLow;
        break;
    }
    // The role replaces the kind's fill, and a plain colour replaces both.
    if (_role) {
        fill = theme().color(*_role);
    }
    if (_color) {
        fill = *_color;
    }
    Frame frame{fill, {}, {}, r};
    if (_clickable) {
        const double opacity = _pressed ? StateLayer::pressed : _hover ? StateLayer::hover : 0.0;
        if (opacity > 0) {
            frame.layer = withOpacity(d.colors.onSurface, opacity);
        }
    }
    if (_kind == Kind::outlined && _borderVisible) {
        frame.border = _border.value_or(d.cardBorder);
    }
    // The fast way is given rect(), which equals box only when the card is not elevated.
    if (_kind == Kind::elevated || !paintFrameFast(p, rect(), frame, devicePixelRatioF())) {
        paintFrame(p, box, frame);
    }
}

#include "moc_card.cpp"
