/*
 * Implements a round button that shows one glyph, in four colour styles, with optional toggle and
 * busy states. Setters store a value and ask for a repaint; those that change the size also call
 * updateGeometry(). paintEvent() takes its colours from _colors() and its sizes from _boxPx() and
 * _iconPx(), then paints from the container up to the glyph. While busy, a child spinner stands in
 * for the glyph.
 */
#include "ui/icon_button.h"

#include "ui/circular_progress.h"
#include "ui/icon.h"
#include "ui/paint.h"

#include <QPainter>

IconButton::IconButton(const QString &icon, Kind kind, QWidget *parent)
    : Control(parent), _icon(icon), _kind(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIcon(const QString &name)
{
    _icon = name;
    update();
}

void IconButton::setSelectedIcon(const QString &name)
{
    _selectedIcon = name;
    update();
}

void IconButton::setKind(Kind kind)
{
    _kind = kind;
    update();
}

void IconButton::setButtonSize(Size size)
{
    _size = size;
    // A custom icon size would otherwise keep overriding the named size.
    _customIcon.reset();
    updateGeometry();
    update();
}

void IconButton::setIconSize(int px)
{
    _customIcon = px;
    updateGeometry();
    update();
}

void IconButton::setCheckable(bool checkable)
{
    _checkable = checkable;
    update();
}

void IconButton::setSelected(bool selected)
{
    if (selected != _selected) {
        _selected = selected;
        update();
    }
}

void IconButton::setColorRole(ColorRole role)
{
    _role = role;
    _color.reset();
    update();
}

void IconButton::setColor(const QColor &color)
{
    _color = color;
    update();
}

void IconButton::setBusy(bool busy)
{
    // A repeated setBusy(true) must stop here, or it would save the disabled state and leave the
    // button disabled after the work.
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    if (busy) {
        _enabledBeforeBusy = isEnabled();
        setEnabled(false);
        if (!_spinner) {
            _spinner = new CircularProgress(_iconPx() - 4, 2, this);
        }
        // Called after setEnabled(false), so the spinner gets the disabled content colour.
        themeChanged();
        _spinner->show();
        // Showing the spinner does not resize the button, so it is placed by hand; the null event
        // skips the base class.
        resizeEvent(nullptr);
    } else {
        if (_spinner) {
            _spinner->hide();
        }
        setEnabled(_enabledBeforeBusy);
    }
    update();
}

void IconButton::activate()
{
    if (_checkable) {
        // This path emits toggled(); setSelected() changes the same state without the signal.
        _selected = !_selected;
        update();
        emit toggled(_selected);
    }
}

int IconButton::_iconPx() const
{
    if (_customIcon) {
        return *_customIcon;
    }
    return _size == Size::small ? 18 : 24;
}

int IconButton::_boxPx() const
{
    if (_customIcon) {
        // Leaves 8 px on each side of the glyph: a 20 px icon sits in a 36 px box.
        return *_customIcon + 16;
    }
    switch (_size) {
    case Size::small:
        return 32;
    case Size::medium:
        return 40;
    case Size::large:
        return 48;
    }
    return 40;
}

QSize IconButton::sizeHint() const
{
    return {_boxPx(), _boxPx()};
}

IconButton::Colors IconButton::_colors() const
{
    const ColorScheme &c = colors();
    Colors out;
    const bool selected = _checkable && _selected;
    switch (_kind) {
    case Kind::standard:
        out.content = selected ? c.primary : c.onSurfaceVariant;
        // Later assignments win: a fixed colour beats a role, and both beat the selected colour.
        if (_role) {
            out.content = theme().color(*_role);
        }
        if (_color) {
            out.content = *_color;
        }
        break;
    case Kind::filled:
        // A button that is not checkable keeps the emphasised colours; only an unselected toggle
        // gets the muted pair.
        if (_checkable && !_selected) {
            out = {c.surfaceContainerHighest, c.primary, {}};
        } else {
            out = {c.primary, c.onPrimary, {}};
        }
        break;
    case Kind::tonal:
        if (_checkable && !_selected) {
            out = {c.surfaceContainerHighest, c.onSurfaceVariant, {}};
        } else {
            out = {c.secondaryContainer, c.onSecondaryContainer, {}};
        }
        break;
    case Kind::outlined:
        if (selected) {
            out = {c.inverseSurface, c.onInverseSurface, {}};
        } else {
            out = {{}, c.onSurfaceVariant, c.outline};
        }
        break;
    }
    if (!isEnabled()) {
        out.content = withOpacity(c.onSurface, StateLayer::disabledContent);
        // An invalid colour means the part is not drawn, so only valid ones are dimmed and a
        // disabled outlined button gains no container.
        if (out.container.isValid()) {
            out.container = withOpacity(c.onSurface, StateLayer::disabledContainer);
        }
        if (out.border.isValid()) {
            out.border = withOpacity(c.onSurface, StateLayer::disabledContainer);
        }
    }
    return out;
}

void IconButton::themeChanged()
{
    if (_spinner) {
        _spinner->setColor(_colors().content);
    }
}

void IconButton::resizeEvent(QResizeEvent *event)
{
    if (event) {
        Control::resizeEvent(event);
    }
    if (_spinner) {
        // A 24 px icon gives a 20 px spinner, at offset 10 in a 40 px button.
        const int s = _iconPx() - 4;
        _spinner->setGeometry((width() - s) / 2, (height() - s) / 2, s, s);
    }
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colors col = _colors();
    // The box keeps its nominal size in a larger widget and shrinks in a smaller one: 60 by 40 at
    // medium size gives a 40 px box at x = 10.
    const double box = std::min({width(), height(), _boxPx()});
    const QRectF r((width() - box) / 2.0, (height() - box) / 2.0, box, box);
    // An idle standard button is its glyph alone (most of those in a list are): the circle
    // is only built when something fills it.
    const double state = stateOpacity();
    QPainterPath circle;
    if (col.container.isValid() || state > 0) {
        circle.addEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (col.container.isValid()) {
        p.fillPath(circle, col.container);
    }
    if (col.border.isValid()) {
        p.setPen(QPen(col.border, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 so that the 1 px stroke stays inside the box.
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    }
    Paint::stateLayer(p, circle, col.content, state);
    if (hasVisibleFocus()) {
        Paint::focusRing(p, r, box / 2);
    }
    if (!_busy) {
        const QString name = (_selected && !_selectedIcon.isEmpty()) ? _selectedIcon : _icon;
        const int ip = _iconPx();
        Icon::paint(p, QRectF(r.center().x() - ip / 2.0, r.center().y() - ip / 2.0, ip, ip), name,
                    col.content);
    }
}

#include "moc_icon_button.cpp"
