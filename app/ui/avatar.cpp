/*
 * Paints a circle showing a picture, initials or an icon, and sizes itself from the radius. The
 * setters store their value and schedule a repaint, so what is shown gets decided in paintEvent. A
 * picture is drawn directly through a circular clip. Otherwise colours, text and size are gathered
 * into a key, and the cached rendering is rebuilt when that key differs from the last one.
 */
#include "ui/avatar.h"

#include "ui/icon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

Avatar::Avatar(int radius, QWidget *parent) : ThemedWidget(parent), _radius(radius)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// sizeHint depends on the radius, so the layout must be told as well; the other setters need a
// repaint alone.
void Avatar::setRadius(int radius)
{
    _radius = radius;
    updateGeometry();
    update();
}

void Avatar::setInitials(const QString &initials)
{
    if (initials == _initials) {
        return;
    }
    _initials = initials;
    update();
}

void Avatar::setIcon(const QString &name)
{
    if (name == _icon) {
        return;
    }
    _icon = name;
    update();
}

void Avatar::setImage(const QPixmap &image)
{
    _image = image;
    update();
}

void Avatar::setBackground(const QColor &color)
{
    _background = color;
    update();
}

void Avatar::setForeground(const QColor &color)
{
    _foreground = color;
    update();
}

void Avatar::setInitialsStyle(double sizeOfRadius, int weight)
{
    _initialsScale = sizeOfRadius;
    _initialsWeight = weight;
    update();
}

QSize Avatar::sizeHint() const
{
    return {_radius * 2, _radius * 2};
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The diameter comes from the widget's real size, not from _radius: a 60x40 widget gets a
    // circle of 40 starting at x = 10.
    const double d = std::min(width(), height());
    const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (!_image.isNull()) {
        // Cover: scale to fill the circle and crop the overflow.
        const QSizeF src = _image.size() / _image.devicePixelRatio();
        // The larger ratio wins, so both sides reach the edge. A 200x100 picture in a circle of 40
        // gets max(0.2, 0.4) = 0.4 and is drawn 80x40, losing 20 at each side.
        const double scale = std::max(d / src.width(), d / src.height());
        const QSizeF drawn = src * scale;
        const QRectF target(circle.center().x() - drawn.width() / 2,
                            circle.center().y() - drawn.height() / 2, drawn.width(),
                            drawn.height());
        p.setClipPath(clip);
        p.drawPixmap(target, _image, QRectF(QPointF(0, 0), _image.size()));
        return;
    }
    // Initials and icons are drawn once into a picture of their own and reused until what
    // they show changes: fixed colours (company avatars) then cost one copy per repaint,
    // also through a brightness animation.
    const QColor bg = _background.value_or(colors().primaryContainer);
    const QColor fg = _foreground.value_or(colors().onPrimaryContainer);
    const qreal dpr = devicePixelRatioF();
    // Colours are resolved before they enter the key, so a theme change that alters them also
    // renews the picture. Any new input to the drawing below must join the key, or a stale picture
    // stays on screen.
    const RenderedKey key{d,         dpr,   bg.rgba(),      fg.rgba(),
                          _initials, _icon, _initialsScale, _initialsWeight};
    if (key != _renderedKey) {
        _renderedKey = key;
        _rendered = QPixmap(QSize(int(std::ceil(d)), int(std::ceil(d))) * dpr);
        _rendered.setDevicePixelRatio(dpr);
        _rendered.fill(Qt::transparent);
        QPainter r(&_rendered);
        r.setRenderHint(QPainter::Antialiasing);
        r.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(0, 0, d, d);
        QPainterPath circlePath;
        circlePath.addEllipse(box);
        r.fillPath(circlePath, bg);
        if (!_initials.isEmpty()) {
            // Initials follow the avatar's size, not the text scale.
            QFont f = theme().font(1);
            // With d = 40 and the default scale this gives 16 px. The floor of 1 is needed because
            // Qt rejects a pixel size of 0.
            f.setPixelSize(std::max(1, int(d / 2 * _initialsScale)));
            f.setWeight(QFont::Weight(_initialsWeight));
            r.setFont(f);
            r.setPen(fg);
            r.drawText(box, Qt::AlignCenter, _initials);
        } else if (!_icon.isEmpty()) {
            const double s = d * 0.6;
            Icon::paint(r, QRectF((d - s) / 2, (d - s) / 2, s, s), _icon, fg);
        }
    }
    // The position is applied only here, so moving the circle inside the widget does not
    // invalidate the cached picture.
    p.drawPixmap(circle.topLeft(), _rendered);
}

#include "moc_avatar.cpp"
