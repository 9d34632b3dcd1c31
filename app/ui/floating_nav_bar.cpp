/*
 * Draws a bottom navigation bar on a blurred picture of the page under it and renders that picture
 * again only when it has to. Items announce their own repaints through ownRepaint, the bar gathers
 * those rectangles in _ownDirty, and paintEvent() takes any painted region beyond them as a change
 * of the page. The announcement therefore has to come before the paint it belongs to. The bar
 * places itself from its parent's size, and its shadow, a sibling widget, follows each placement,
 * show, hide and change of stacking order.
 */
#include "ui/floating_nav_bar.h"

#include "ui/backdrop_blur.h"
#include "ui/badge.h"
#include "ui/clock_animation.h"
#include "ui/focus_traversal.h"
#include "ui/icon.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QColor selectedContent()
{
    const Theme &t = Theme::instance();
    return t.isDark() ? QColor(Qt::white) : t.data().appBarForeground;
}

QColor unselectedContent()
{
    const Theme &t = Theme::instance();
    return withOpacity(t.colors().onSurface, t.isDark() ? 0.64 : 0.58);
}

} // namespace

FloatingNavItem::FloatingNavItem(const QString &icon, const QString &label, KitClock *clock,
                                 QWidget *parent)
    : Control(parent), _icon(icon), _label(label),
      _pill(new ClockAnimation(clock, kPillMs, Easing::easeOutCubic, this)),
      _labelStyle(new ClockAnimation(clock, kLabelMs, Easing::easeOutCubic, this))
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Each step changes the pill's width and the badge hangs on the pill's right edge, so the
    // badge moves along. The label animation changes only colour and weight and needs no such
    // step.
    connect(_pill, &ClockAnimation::valueChanged, this, [this] {
        _placeBadge();
        _repaint();
    });
    connect(_labelStyle, &ClockAnimation::valueChanged, this, &FloatingNavItem::_repaint);
}

void FloatingNavItem::setLabel(const QString &label)
{
    _label = label;
    setToolTip(label);
    setAccessibleName(label);
    _repaint();
}

void FloatingNavItem::setSelected(bool selected)
{
    if (selected == _selected) {
        return;
    }
    _selected = selected;
    KitAccessibility::selectionChanged(this);
    const double target = selected ? 1 : 0;
    // An item that is not on screen takes its end state at once, so a selection made before the
    // first show appears without an animation.
    if (isVisible()) {
        _pill->animateTo(target);
        _labelStyle->animateTo(target);
    } else {
        _pill->jumpTo(target);
        _labelStyle->jumpTo(target);
    }
}

void FloatingNavItem::setTimings(int pillMs, int labelMs)
{
    _pill->setDuration(pillMs);
    _labelStyle->setDuration(labelMs);
}

void FloatingNavItem::setAnimationClock(KitClock *clock)
{
    _pill->setClock(clock);
    _labelStyle->setClock(clock);
}

void FloatingNavItem::setBadgeCount(int count)
{
    _badgeCount = std::max(0, count);
    // The badge is created with the first count above 0; items that never get one carry no extra
    // widget.
    if (!_badge) {
        if (_badgeCount == 0) {
            return;
        }
        _badge = new Badge(this);
    }
    // Announced before the badge changes, so that the repaint this causes counts as the bar's own.
    // The badge is a child of the item and cannot paint outside the announced rectangle.
    emit ownRepaint(geometry());
    _badge->setCount(_badgeCount);
    _placeBadge();
}

double FloatingNavItem::pillValue() const
{
    return _pill->value();
}

double FloatingNavItem::labelValue() const
{
    return _labelStyle->value();
}

// Pill and label are centred together as one block. With an item height of 68 and a scaled label
// of 11, the block is 30 + 3 + 11 = 44 high and starts at 12; when larger text leaves too little
// room, the top stops at kPadV. The width runs from 34 to 44, so it is 39 halfway through the
// animation.
QRectF FloatingNavItem::pillRect() const
{
    const double w = lerp(kPillWidth, kPillSelectedWidth, _pill->value());
    const double contentH = kPillHeight + kLabelGap + theme().scaled(kLabelPx);
    const double top = std::max<double>(kPadV, (height() - contentH) / 2);
    return {width() / 2.0 - w / 2, top, w, double(kPillHeight)};
}

QColor FloatingNavItem::labelColor() const
{
    return lerpColor(unselectedContent(), selectedContent(), _labelStyle->value());
}

// Rounds to the nearest hundred: an animation value of 0.2 gives 640 and so 600, 0.3 gives 660 and
// so 700.
int FloatingNavItem::labelWeight() const
{
    // Weights move in steps of 100, as a text style's weight does.
    return int(std::lround(lerp(600, 800, _labelStyle->value()) / 100.0)) * 100;
}

QSize FloatingNavItem::sizeHint() const
{
    const int h = int(std::ceil(2 * kPadV + kPillHeight + kLabelGap + theme().scaled(kLabelPx)));
    return {kPillSelectedWidth + 2 * kPadH, h};
}

QSize FloatingNavItem::minimumSizeHint() const
{
    return {kPillWidth + 2 * kPadH, sizeHint().height()};
}

void FloatingNavItem::_placeBadge()
{
    if (!_badge || _badge->isHidden()) {
        return;
    }
    const QRectF pill = pillRect();
    const QSize s = _badge->sizeHint();
    // The badge reaches 5 px past the pill's right edge and starts 4 px above its top. With the
    // pill's right edge at 47 and a badge 20 wide, it spans 32 to 52; a wider count grows to the
    // left.
    _badge->setGeometry(int(std::lround(pill.right() + 5 - s.width())),
                        int(std::lround(pill.top() - 4)), s.width(), s.height());
}

void FloatingNavItem::_repaint()
{
    // The signal goes first, so the bar knows the rectangle by the time it paints.
    emit ownRepaint(geometry());
    update();
}

void FloatingNavItem::resizeEvent(QResizeEvent *event)
{
    Control::resizeEvent(event);
    _placeBadge();
}

bool FloatingNavItem::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::EnabledChange:
        // Hover, press and focus repaint the item only: tell the bar first, so that it
        // keeps its backdrop picture.
        emit ownRepaint(geometry());
        break;
    default:
        break;
    }
    return Control::event(event);
}

void FloatingNavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = theme().isDark();
    const QRectF area = QRectF(rect()).adjusted(kPadH, 0, -kPadH, 0);
    Paint::stateLayer(p, Paint::roundedRect(area, kTapRadius), colors().onSurface, stateOpacity());
    if (hasVisibleFocus()) {
        Paint::focusRing(p, area.adjusted(2, 2, -2, -2), kTapRadius);
    }

    const double v = _pill->value();
    const QRectF pill = pillRect();
    const QPainterPath pillPath = Paint::roundedRect(pill, kPillRadius);
    if (v > 0) {
        // The opacities are scaled by the animation value, so the pill fades in while it widens:
        // halfway, the light theme fills with 0.07 instead of 0.14.
        p.fillPath(pillPath, withOpacity(colors().primary, (dark ? 0.42 : 0.14) * v));
        p.setPen(QPen(withOpacity(Qt::white, (dark ? 0.18 : 0.62) * v), 1));
        p.setBrush(Qt::NoBrush);
        // The inset of half a pixel puts the 1 px line inside the pill instead of across its edge.
        p.drawPath(Paint::roundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), kPillRadius));
    }
    // The icon's colour follows the pill animation and the label's its own, so with the default
    // durations the label settles first.
    const QColor iconColor = lerpColor(unselectedContent(), selectedContent(), v);
    Icon::paint(p,
                QRectF(pill.center().x() - kIconPx / 2.0, pill.center().y() - kIconPx / 2.0,
                       kIconPx, kIconPx),
                _icon, iconColor);

    const double labelH = theme().scaled(kLabelPx);
    QFont font = theme().font(kLabelPx, labelWeight());
    p.setFont(font);
    p.setPen(labelColor());
    const QRectF labelBox(area.left(), pill.bottom() + kLabelGap, area.width(),
                          std::ceil(labelH) + 2);
    Paint::elidedText(p, labelBox, Qt::AlignHCenter | Qt::AlignTop, _label);
}

// The bar's shadow around it, below it in the stacking order; takes no input.
class FloatingNavShadow : public QWidget
{
public:
    static int extent()
    {
        // A Gaussian blur has all but faded out three sigmas away, so a margin of that size shows
        // no cut edge.
        return int(std::ceil(3 * BackdropBlur::sigmaForBlurRadius(FloatingNavBar::kShadowBlur)));
    }

    explicit FloatingNavShadow(FloatingNavBar *bar) : QWidget(bar->parentWidget()), _bar(bar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void follow()
    {
        const int e = extent();
        // Grown by the extent on each side, then moved down with the shadow's offset, so the room
        // is equal all round the shadow rather than round the bar.
        setGeometry(_bar->geometry().adjusted(-e, -e + FloatingNavBar::kShadowOffsetY, e,
                                              e + FloatingNavBar::kShadowOffsetY));
        // isHidden() stays false while only an ancestor is hidden, so the shadow is not hidden on
        // its own then and comes back together with the bar.
        setVisible(!_bar->isHidden());
        stackUnder(_bar);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The bar draws the shadow that falls under it itself.
        p.setClipRegion(QRegion(rect()) - QRegion(_bar->geometry().translated(-pos())));
        // Both positions are in the parent's coordinates; their difference is the bar's corner as
        // seen from this widget, (e, e - 10) for an extent of e.
        _bar->_paintShadow(p, _bar->pos() - pos());
    }

private:
    FloatingNavBar *_bar;
};

FloatingNavBar::FloatingNavBar(QWidget *parent)
    : ThemedWidget(parent), _row(new QHBoxLayout(this)), _shadow(nullptr)
{
    // Not marked opaque although it paints every pixel: Qt leaves an opaque widget out of
    // the repaints of the widgets below it, and those repaints are how the bar learns that
    // the page under it changed.
    _row->setSpacing(0);
    _row->setContentsMargins(6, 0, 6, 0);
    _shadow = new FloatingNavShadow(this);
    // The focus is scrolled clear of the bar, and lists leave room for it at their ends.
    FocusTraversal::setFloating(this);
    // No layout places the bar, so it has to watch its parent for resizes.
    if (parent) {
        parent->installEventFilter(this);
    }
    _place();
}

void FloatingNavBar::setBackdrop(QWidget *backdrop)
{
    // Held by a QPointer: once the page is destroyed, the picture falls back to the plain
    // background colour and the shadow.
    _backdrop = backdrop;
    invalidateBackdrop();
}

void FloatingNavBar::setAnimationClock(KitClock *clock)
{
    // Remembered as well as passed on, because addItem() hands the clock to items added later;
    // setTimings() does the same with the durations.
    _clock = clock;
    for (FloatingNavItem *item : items()) {
        item->setAnimationClock(clock);
    }
}

void FloatingNavBar::setTimings(int pillMs, int labelMs)
{
    _pillMs = pillMs;
    _labelMs = labelMs;
    for (FloatingNavItem *item : items()) {
        item->setTimings(pillMs, labelMs);
    }
}

FloatingNavItem *FloatingNavBar::addItem(const QString &key, const QString &icon,
                                         const QString &label)
{
    auto *item = new FloatingNavItem(icon, label, _clock, this);
    // The object name is the key that item() searches for; an unknown key gives null there.
    item->setObjectName(key);
    item->setTimings(_pillMs, _labelMs);
    // Without this connection each animation step of the item would look like a change of the page
    // and cost a new blur.
    connect(item, &FloatingNavItem::ownRepaint, this, &FloatingNavBar::_ownUpdate);
    _row->addWidget(item, 1);
    return item;
}

QList<FloatingNavItem *> FloatingNavBar::items() const
{
    return findChildren<FloatingNavItem *>(QString(), Qt::FindDirectChildrenOnly);
}

FloatingNavItem *FloatingNavBar::item(const QString &key) const
{
    return findChild<FloatingNavItem *>(key, Qt::FindDirectChildrenOnly);
}

QSize FloatingNavBar::sizeHint() const
{
    return {parentWidget() ? parentWidget()->width() - 2 * kSideMargin : 400, kHeight};
}

void FloatingNavBar::invalidateBackdrop()
{
    _backdropValid = false;
    update();
}

void FloatingNavBar::_ownUpdate(const QRect &rect)
{
    // Rectangles add up until the next paint, since several items may announce changes before it
    // comes.
    _ownDirty += rect;
}

void FloatingNavBar::_place()
{
    QWidget *p = parentWidget();
    if (!p) {
        return;
    }
    // In a parent of 400 by 800 the bar gets x 12, y 724 and a size of 376 by 68. The width stops
    // at 0 when the parent is narrower than both side margins.
    setGeometry(kSideMargin, p->height() - kBottomMargin - kHeight,
                std::max(0, p->width() - 2 * kSideMargin), kHeight);
    // Comes after setGeometry(), because the shadow takes its place from the bar's geometry.
    static_cast<FloatingNavShadow *>(_shadow)->follow();
}

bool FloatingNavBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (_shadow) {
            static_cast<FloatingNavShadow *>(_shadow)->follow();
        }
        if (event->type() == QEvent::Show) {
            // The page may have changed while the bar was hidden and got no paint events to tell
            // it so.
            invalidateBackdrop();
        }
        break;
    default:
        break;
    }
    return ThemedWidget::event(event);
}

bool FloatingNavBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _place();
    }
    return ThemedWidget::eventFilter(watched, event);
}

void FloatingNavBar::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    invalidateBackdrop();
}

void FloatingNavBar::moveEvent(QMoveEvent *event)
{
    ThemedWidget::moveEvent(event);
    invalidateBackdrop();
}

// Draws the shadow for a bar whose top left corner is at barOrigin in the painter's coordinates.
// The shadow widget uses it outside the bar and _renderBackdrop() under it; sharing the drawing
// keeps the two parts continuous at the bar's edge.
void FloatingNavBar::_paintShadow(QPainter &painter, QPoint barOrigin) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    BackdropBlur::paintShadow(painter, QRectF(QRect(barOrigin, size())), kRadius,
                              withOpacity(Qt::black, theme().isDark() ? 0.34 : 0.12),
                              QPointF(0, kShadowOffsetY), kShadowBlur);
}

// Makes two pictures of the bar's size in device pixels: _plain for the corners and _blurred for
// the rounded shape. For a bar of 376 by 68 the rendered area is 408 by 100; at a pixel ratio of 2
// the image is 816 by 200 and the part cut out starts at (32, 32) and measures 752 by 136.
void FloatingNavBar::_renderBackdrop()
{
    ++_renders;
    const qreal dpr = devicePixelRatioF();
    // Render a margin around the bar too, so that the blur near its edges takes in what
    // lies beyond them.
    const int margin = 16;
    const QRect area = rect().adjusted(-margin, -margin, margin, margin);
    const QSize px = (QSizeF(area.size()) * dpr).toSize();
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Gives the places that the backdrop does not paint the page's colour instead of undefined
    // pixels.
    image.fill(theme().data().scaffoldBackground);
    if (_backdrop && parentWidget()) {
        // mapFrom() requires the bar's parent to be an ancestor of the backdrop. The backdrop must
        // not contain the bar either, because render() draws its children too.
        const QPoint origin = _backdrop->mapFrom(parentWidget(), pos() + area.topLeft());
        _backdrop->render(&image, QPoint(), QRegion(QRect(origin, area.size())),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    {
        // The shadow lies on the page under the bar as well.
        QPainter p(&image);
        _paintShadow(p, QPoint(margin, margin));
    }
    const QRect inner((QPointF(margin, margin) * dpr).toPoint(), (QSizeF(size()) * dpr).toSize());
    _plain = image.copy(inner);
    _plain.setDevicePixelRatio(dpr);
    // From here on the image is treated as bare device pixels, so the sigma is scaled to match: 22
    // becomes 44 at a ratio of 2. The margin is cut off only after the blur has used it.
    image.setDevicePixelRatio(1);
    _blurred = BackdropBlur::blurred(image, kBlurSigma * dpr).copy(inner);
    _blurred.setDevicePixelRatio(dpr);
    _backdropValid = true;
}

void FloatingNavBar::paintEvent(QPaintEvent *event)
{
    // A region that is not all the bar's own repaints means the page under it changed.
    if (!(event->region() - _ownDirty).isEmpty()) {
        // If one item announced its rectangle and only that is painted, nothing is left after the
        // subtraction and the pictures are kept; a page scrolling below the whole bar leaves a
        // remainder.
        _backdropValid = false;
    }
    // Cleared with each paint, or old rectangles would hide later changes of the page.
    _ownDirty = QRegion();
    if (!_backdropValid) {
        _renderBackdrop();
    }

    QPainter p(this);
    // The corners outside the rounded shape show the page (and the shadow) unblurred.
    p.drawImage(QPoint(0, 0), _plain);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = theme().isDark();
    const QRectF bar = QRectF(rect());
    const QPainterPath shape = Paint::roundedRect(bar, kRadius);
    p.save();
    // The clip keeps the blurred picture and the tints out of the corners; restore() lifts it
    // again before the outline is drawn.
    p.setClipPath(shape);
    p.drawImage(QPoint(0, 0), _blurred);
    const QColor surface = colors().surface;
    // The tint lets part of the blur through, 28 percent at an opacity of 0.72, and the gradient
    // on top reduces that further towards the bottom.
    p.fillPath(shape, dark ? withOpacity(theme().data().scaffoldBackground, 0.74)
                           : withOpacity(surface, 0.72));
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, withOpacity(Qt::white, dark ? 0.09 : 0.46));
    gradient.setColorAt(1, withOpacity(surface, dark ? 0.48 : 0.66));
    p.fillPath(shape, gradient);
    p.restore();
    p.setPen(QPen(withOpacity(Qt::white, dark ? 0.12 : 0.72), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Paint::roundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
}

#include "moc_floating_nav_bar.cpp"
