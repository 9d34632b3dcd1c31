/*
 * Paints two small rounded labels whose size hints come from their measured text, so changes to
 * the text or icon also call updateGeometry(). StatusPill draws directly on each paint. TinyChip
 * first gathers everything its drawing depends on into a Look and lets paintDrawnOnce call _render
 * for it, then paints the focus ring on top. Mouse, keyboard and click() all emit the same
 * clicked(), and only while the chip is clickable.
 */
#include "ui/status_pill.h"

#include "ui/drawn_once.h"
#include "ui/focus_visibility.h"
#include "ui/icon.h"
#include "ui/paint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Label and icon colour in the light theme for a chip without a colour of its own; the dark theme
// uses onSurfaceVariant.
constexpr QRgb kMuted = AppColors::kBrandGrey;
}

StatusPill::StatusPill(const QString &text, const QColor &color, QWidget *parent)
    : ThemedWidget(parent), _text(text), _color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    update();
}

void StatusPill::setColor(const QColor &color)
{
    _color = color;
    update();
}

QFont StatusPill::_font() const
{
    return theme().font(12, QFont::ExtraBold);
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics fm(_font());
    // The text is painted centred, so this leaves 10 px at each side and 4 px above and below it.
    return {fm.horizontalAdvance(_text) + 20, fm.height() + 8};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pill without a valid colour takes the theme's primary, looked up at each paint so that it
    // follows the theme.
    const QColor color = _color.isValid() ? _color : colors().primary;
    QColor fill = color;
    fill.setAlphaF(0.12);
    const QRectF r = QRectF(rect());
    p.fillPath(Paint::roundedRect(r, r.height() / 2), fill);
    p.setPen(color);
    p.setFont(_font());
    p.drawText(r, Qt::AlignCenter, _text);
}

TinyChip::TinyChip(const QString &label, const QString &icon, QWidget *parent)
    : ThemedWidget(parent), _label(label), _icon(icon)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TinyChip::setLabel(const QString &label)
{
    // An unchanged label stops here, which spares the layout a new pass.
    if (_label == label) {
        return;
    }
    _label = label;
    updateGeometry();
    update();
}

void TinyChip::setIcon(const QString &icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

void TinyChip::setColor(const QColor &color)
{
    _color = color;
    update();
}

void TinyChip::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void TinyChip::click()
{
    if (_clickable) {
        emit clicked();
    }
}

QFont TinyChip::_font() const
{
    return theme().font(11);
}

QSize TinyChip::sizeHint() const
{
    const QFontMetrics fm(_font());
    // The icon's 13 px and a gap of 4, matching the 17 px by which _render moves the label.
    const int icon = _icon.isEmpty() ? 0 : 13 + 4;
    return {16 + icon + fm.horizontalAdvance(_label), std::max(22, fm.height() + 8)};
}

void TinyChip::paintEvent(QPaintEvent *)
{
    const QColor content = _color.isValid()   ? _color
                           : theme().isDark() ? colors().onSurfaceVariant
                                              : QColor::fromRgba(kMuted);
    const qreal dpr = devicePixelRatioF();
    // The values follow the order of Look's fields; the last three are all QRgb, so swapping them
    // would still compile. The pixel ratio is included so that a screen with another scale gets a
    // fresh drawing.
    Look look{_label,
              _icon,
              size(),
              dpr,
              _font(),
              colors().surfaceContainerHighest.rgba(),
              theme().color(ColorRole::divider).rgba(),
              content.rgba()};
    paintDrawnOnce(*this, _drawn, _drawnLook, std::move(look),
                   [this](QPainter &painter, const Look &l) { _render(painter, l); });
    // Painted over the kept drawing and not into it, so a change of focus does not make the chip
    // render again.
    if (FocusVisibility::shownOn(this)) {
        // The ring lies outside its shape: the shape leaves it room within the chip.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        Paint::focusRing(p, r, r.height() / 2);
    }
}

// Whatever is read here must also be in Look, or a change to it would leave the old drawing in
// place. width() and height() meet this through Look's size.
void TinyChip::_render(QPainter &p, const Look &look) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px outline on whole pixels and keeps it within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath pill = Paint::roundedRect(r, r.height() / 2);
    p.fillPath(pill, QColor::fromRgba(look.fill));
    p.setPen(QPen(QColor::fromRgba(look.outline), 1));
    p.drawPath(pill);
    const QColor content = QColor::fromRgba(look.content);
    double x = 8;
    if (!look.icon.isEmpty()) {
        Icon::paint(p, QRectF(x, (height() - 13) / 2.0, 13, 13), look.icon, content);
        x += 17;
    }
    p.setPen(content);
    p.setFont(look.font);
    // At the hinted width the label has 2 px to spare: without an icon the chip is 16 px wider
    // than the text, and 8 + 6 are taken off here. A narrower chip cuts the label with an
    // ellipsis.
    p.drawText(
        QRectF(x, 0, width() - x - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(look.font).elidedText(look.label, Qt::ElideRight, int(width() - x - 6)));
}

void TinyChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the chip does not count, so a press can be taken back by dragging off it.
    if (_clickable && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        emit clicked();
        return;
    }
    ThemedWidget::mouseReleaseEvent(event);
}

void TinyChip::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_clickable) {
            emit clicked();
            return;
        }
        break;
    default:
        break;
    }
    ThemedWidget::keyPressEvent(event);
}

void TinyChip::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    update();
}

void TinyChip::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    update();
}

#include "moc_status_pill.cpp"
