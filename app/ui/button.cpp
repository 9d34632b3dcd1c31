/*
 * Draws a push button in one of five kinds and works out its size, colours and busy look from a
 * few stored fields. The setters store a value, then ask for a new layout where the size can
 * change, and for a repaint. _padStart(), _padEnd() and _hasLeading() feed sizeHint(), the
 * painting and the spinner's position, so these have to stay in step. _colors() serves both the
 * painting and the spinner, a child widget made on the first setBusy(true) and then reused.
 */
#include "ui/button.h"

#include "ui/circular_progress.h"
#include "ui/icon.h"
#include "ui/paint.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
} // namespace

Button::Button(const QString &text, Kind kind, QWidget *parent)
    : Control(parent), _text(text), _kind(kind)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Button::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    update();
}

void Button::setIcon(const QString &name)
{
    _icon = name;
    updateGeometry();
    update();
}

void Button::setKind(Kind kind)
{
    _kind = kind;
    updateGeometry();
    update();
}

void Button::setDestructive(bool destructive)
{
    // Only the colours depend on this, so a repaint is enough.
    _destructive = destructive;
    update();
}

void Button::setDense(bool dense)
{
    _dense = dense;
    updateGeometry();
    update();
}

void Button::setBusy(bool busy)
{
    // A second setBusy(true) has to stop here: the button is already disabled, so going on would
    // record false in _enabledBeforeBusy and the button would stay disabled afterwards.
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    if (busy) {
        _enabledBeforeBusy = isEnabled();
        setEnabled(false);
        if (!_spinner) {
            _spinner = new CircularProgress(kIconSize, 2, this);
        }
        _spinner->show();
        // Comes after setEnabled(false), as _colors() then gives the disabled content colour.
        // _placeSpinner() in turn needs _busy already set, since that opens the leading slot it
        // measures.
        themeChanged();
        _placeSpinner();
    } else {
        if (_spinner) {
            _spinner->hide();
        }
        setEnabled(_enabledBeforeBusy);
    }
    // Busy takes up the leading slot even without an icon: a filled button with a 50 px text grows
    // from 24 + 24 + 50 = 98 to 16 + 24 + 18 + 8 + 50 = 116 px.
    updateGeometry();
    update();
}

int Button::_padStart() const
{
    if (_kind == Kind::text) {
        return _hasLeading() ? 12 : 12;
    }
    return _hasLeading() ? 16 : 24;
}

int Button::_padEnd() const
{
    if (_kind == Kind::text) {
        return _hasLeading() ? 16 : 12;
    }
    return 24;
}

QSize Button::sizeHint() const
{
    const QFontMetrics fm(theme().font(TextRole::labelLarge));
    int w = _padStart() + _padEnd() + fm.horizontalAdvance(_text);
    if (_hasLeading()) {
        w += kIconSize + (_text.isEmpty() ? 0 : kIconGap);
    }
    // The fixed height gives way to a large font: a 24 px line needs 36 and stays at 40, a 32 px
    // line makes the button 44 px high.
    const int h = std::max(_dense ? 32 : 40, fm.height() + 12);
    return {std::max(w, _dense ? 48 : 64), h};
}

QSize Button::minimumSizeHint() const
{
    // Lets the text shrink, as paintEvent() elides it, but keeps the padding and the icon: a
    // filled button may go down to 16 + 24 + 18 = 58 px with an icon.
    const QSize s = sizeHint();
    return {std::min(s.width(), _padStart() + _padEnd() + (_hasLeading() ? kIconSize : 24)),
            s.height()};
}

void Button::setCustomColors(const QColor &container, const QColor &content)
{
    if (container == _customContainer && content == _customContent) {
        return;
    }
    _customContainer = container;
    _customContent = content;
    themeChanged();
    update();
}

// Later steps override earlier ones: the kind's colours, then the caller's valid ones, then the
// disabled look. An invalid container or border means that part is not drawn, and disabling keeps
// it so.
Button::Colors Button::_colors() const
{
    const ColorScheme &c = colors();
    const QColor accent = _destructive ? c.error : c.primary;
    const QColor onAccent = _destructive ? c.onError : c.onPrimary;
    Colors out;
    switch (_kind) {
    case Kind::filled:
        out = {accent, onAccent, {}};
        break;
    case Kind::tonal:
        out = _destructive ? Colors{c.errorContainer, c.onErrorContainer, {}}
                           : Colors{c.secondaryContainer, c.onSecondaryContainer, {}};
        break;
    case Kind::outlined:
        out = {{}, accent, c.outline};
        break;
    case Kind::text:
        out = {{}, accent, {}};
        break;
    case Kind::elevated:
        // Lighter than the page in the light theme and a raised grey in the dark one, where
        // the shadow hardly shows: never the tinted fill of a tonal button.
        out = {Theme::instance().isDark() ? c.surfaceContainerHigh : c.surfaceContainerLowest,
               accent,
               {}};
        break;
    }
    if (_customContainer.isValid()) {
        out.container = _customContainer;
    }
    if (_customContent.isValid()) {
        out.content = _customContent;
    }
    if (!isEnabled()) {
        out.content = withOpacity(c.onSurface, StateLayer::disabledContent);
        if (out.container.isValid()) {
            out.container = withOpacity(c.onSurface, StateLayer::disabledContainer);
        }
        if (out.border.isValid()) {
            out.border = withOpacity(c.onSurface, StateLayer::disabledContainer);
        }
    }
    return out;
}

// The spinner holds its own copy of the colour, so setBusy() and setCustomColors() call this too.
void Button::themeChanged()
{
    if (_spinner) {
        _spinner->setColor(_colors().content);
    }
}

void Button::_placeSpinner()
{
    if (!_spinner) {
        return;
    }
    const QSize hint = sizeHint();
    const int contentWidth = hint.width() - _padStart() - _padEnd();
    const int available = width() - _padStart() - _padEnd();
    // With a 50 px text in a filled button 200 px wide, the content is 116 - 40 = 76 and 160 is
    // available, so left is 16 + 42 = 58, where paintEvent() would start an icon.
    const int left = _padStart() + std::max(0, (available - contentWidth) / 2);
    _spinner->setGeometry(left, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

void Button::resizeEvent(QResizeEvent *event)
{
    Control::resizeEvent(event);
    _placeSpinner();
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Colors col = _colors();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height gives fully round ends: 19 for a 40 px button, whose shape is 38 px high.
    const double radius = r.height() / 2;
    const QPainterPath shape = Paint::roundedRect(r, radius);

    if (_kind == Kind::elevated && isEnabled()) {
        Paint::shadow(p, r, radius, isHovered() ? 2 : 1);
    }
    if (col.container.isValid()) {
        p.fillPath(shape, col.container);
    }
    if (col.border.isValid()) {
        p.setPen(QPen(col.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Paint::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    }
    Paint::stateLayer(p, shape, col.content, stateOpacity());
    if (hasVisibleFocus()) {
        Paint::focusRing(p, r, radius);
    }

    const QFont f = theme().font(TextRole::labelLarge);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int textWidth = fm.horizontalAdvance(_text);
    int contentWidth =
        textWidth + (_hasLeading() ? kIconSize + (_text.isEmpty() ? 0 : kIconGap) : 0);
    const int available = width() - _padStart() - _padEnd();
    contentWidth = std::min(contentWidth, available);
    int x = _padStart() + std::max(0, (available - contentWidth) / 2);
    if (_hasLeading()) {
        if (!_busy) {
            Icon::paint(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), _icon,
                        col.content);
        }
        // Advances while busy as well, which keeps the text clear of the spinner.
        x += kIconSize + kIconGap;
    }
    if (!_text.isEmpty()) {
        p.setPen(col.content);
        const QRectF textRect(x, 0, width() - _padEnd() - x, height());
        Paint::elidedText(p, textRect, Qt::AlignLeft | Qt::AlignVCenter, _text);
    }
}

#include "moc_button.cpp"
