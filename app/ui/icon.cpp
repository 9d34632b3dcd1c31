/*
 * Draws icons by laying out their ligature name as text in the icon font. The widget, pixmap() and
 * icon() all end in the static paint(), which takes the shaped text for a name and size from a
 * shared cache. The widget picks its colour at each paint, from a fixed colour or its theme role;
 * a pixmap or QIcon has the colour baked in and must be made again after a theme change.
 */
#include "ui/icon.h"

#include "ui/fonts.h"
#include "ui/shaped_text.h"

#include <QHash>
#include <QPainter>
#include <memory>

Icon::Icon(const QString &name, int size, ColorRole role, QWidget *parent)
    : ThemedWidget(parent), _name(name), _size(size), _role(role)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks go to the widget beneath, such as a parent that holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Icon::setName(const QString &name)
{
    if (name != _name) {
        _name = name;
        update();
    }
}

void Icon::setIconSize(int size)
{
    _size = size;
    updateGeometry();
    update();
}

void Icon::setColorRole(ColorRole role)
{
    _role = role;
    _color.reset();
    update();
}

void Icon::setColor(const QColor &color)
{
    _color = color;
    update();
}

QSize Icon::sizeHint() const
{
    return {_size, _size};
}

QFont Icon::font(int pixelSize)
{
    QFont f(Fonts::iconFamily());
    // QFont rejects pixel sizes of zero or less, hence the floor of 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setKerning(false);
    return f;
}

namespace {

// Each icon's shaped ligature by name and size: every toolbar, card and tab paints its
// icons again, and the set of names and sizes in use is small. Emptied when it grows past
// what any screen uses.
ShapedText &shapedIcon(const QString &name, int size)
{
    static QHash<QPair<QString, int>, std::shared_ptr<ShapedText>> icons;
    std::shared_ptr<ShapedText> &shaped = icons[qMakePair(name, size)];
    if (!shaped) {
        // The lookup above has already inserted an empty entry, so the 513th one empties the
        // cache. clear() destroys the entry that shaped refers to, so the lookup starts over; it
        // then finds a size of 1 and does not recurse again.
        if (icons.size() > 512) {
            icons.clear();
            return shapedIcon(name, size);
        }
        shaped = std::make_shared<ShapedText>();
    }
    return *shaped;
}

} // namespace

void Icon::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    if (name.isEmpty()) {
        return;
    }
    // A 40 by 24 rect gives size 24 and a box that starts at (8, 0).
    const int size = int(std::min(rect.width(), rect.height()));
    painter.save();
    painter.setFont(font(size));
    painter.setPen(color);
    // The ligature turns the whole name into one glyph of the font's em size.
    const QRectF box(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size);
    shapedIcon(name, size)
        .draw(painter, box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, name);
    painter.restore();
}

QPixmap Icon::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // At ratio 2.0 a 24 px icon gets 48 by 48 device pixels, while painting stays in 24 px units.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, size, size), name, color);
    return pm;
}

QIcon Icon::icon(const QString &name, const QColor &color, int size)
{
    QIcon result;
    result.addPixmap(pixmap(name, size, color, 1.0));
    result.addPixmap(pixmap(name, size, color, 2.0));
    return result;
}

void Icon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor c = _color.value_or(theme().color(_role));
    if (!isEnabled()) {
        c = withOpacity(theme().colors().onSurface, StateLayer::disabledContent);
    }
    paint(p, QRectF(rect()), _name, c);
}

#include "moc_icon.cpp"
