/*
 * Paints a page title in two sizes, fades each in or out, places rows of controls at the top and
 * hands pointer events on its empty parts to whatever lies beneath. setCollapsed() and
 * setSearchActive() change the state from which two visibility rules pick the target of each fade;
 * the fades write the opacities that paintEvent() reads. The controls are held by guarded
 * pointers, and _layoutRows() places them again after a resize, a show, a layout request or a
 * change of a row. A press stores the widget it was handed to, so the moves and the release that
 * follow reach the same one.
 */
#include "shared/collapsing_mobile_header.h"

#include "ui/clock_animation.h"
#include "ui/focus_traversal.h"
#include "ui/paint.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// The large title uses the large headline's line height.
constexpr double kLargeTitleLineHeight = 40;
constexpr double kCompactTitleTop = 18;
constexpr double kLargeTitleTop = 66;

} // namespace

CollapsingMobileHeader::CollapsingMobileHeader(const QString &title, QWidget *parent)
    : ThemedWidget(parent), _title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // What scrolls beneath it is not in view: the focus is scrolled below it.
    FocusTraversal::setFloating(this, [this] { return hidingArea(); });
    _initFade(_compactFade, &_compactOpacity);
    _initFade(_largeFade, &_largeOpacity);
    // The opacities start at the values the rules give, so the first paint is right without a fade
    // having run.
    _compactOpacity = compactTitleVisible(_collapsed, _searchActive) ? 1 : 0;
    _largeOpacity = largeTitleVisible(_collapsed, _searchActive) ? 1 : 0;
}

// The connection keeps a reference to the fade and the bare value pointer, so both must be members
// that live as long as the header; a local Fade would be left dangling.
void CollapsingMobileHeader::_initFade(Fade &fade, double *value)
{
    fade.animation = new ClockAnimation(nullptr, kFadeMs, Easing::easeOutCubic, this);
    connect(fade.animation, &ClockAnimation::valueChanged, this, [this, &fade, value] {
        *value = fade.from + (fade.to - fade.from) * fade.animation->value();
        update();
    });
}

void CollapsingMobileHeader::setClock(KitClock *clock)
{
    _compactFade.animation->setClock(clock);
    _largeFade.animation->setClock(clock);
}

void CollapsingMobileHeader::setTitle(const QString &title)
{
    if (title != _title) {
        _title = title;
        update();
    }
}

// Goes by the state and not by the opacity, so the area takes its final height as soon as a fade
// begins. It is cut to the header's own height.
QRect CollapsingMobileHeader::hidingArea() const
{
    const int inset = topInsetFor(this);
    const double bottom = largeTitleVisible(_collapsed, _searchActive)
                              ? scrollContentTopPadding(inset)
                              : compactContentTopPadding(inset);
    return {0, 0, width(), std::min(height(), int(bottom))};
}

void CollapsingMobileHeader::setCollapsed(bool collapsed)
{
    if (collapsed != _collapsed) {
        _collapsed = collapsed;
        _fadeTitles();
    }
}

void CollapsingMobileHeader::setSearchActive(bool active)
{
    if (active != _searchActive) {
        _searchActive = active;
        _fadeTitles();
    }
}

// Each title has its own animation, so one can fade out while the other fades in. Both setters
// store their flag before calling this, because the targets are read from the flags.
void CollapsingMobileHeader::_fadeTitles()
{
    const auto run = [this](Fade &fade, double *value, bool visible) {
        const double target = visible ? 1.0 : 0.0;
        // Stops where the opacity stands.
        fade.from = fade.to = *value;
        // With both ends at the present opacity, any value reported while the fade is being ended
        // changes nothing.
        fade.animation->jumpTo(1);
        // A header that is not on screen takes the final opacity directly, so it does not fade
        // when it is shown later.
        if (!isVisible()) {
            *value = target;
            return;
        }
        // Checked after the stop: a fade that was running must end even when its opacity already
        // equals the new target.
        if (*value == target) {
            return;
        }
        // Beginning at the present opacity avoids a flash on reversal: a title caught at 0.3 on
        // its way out runs from 0.3 back to 1.
        fade.from = *value;
        fade.to = target;
        fade.animation->start();
    };
    run(_compactFade, &_compactOpacity, compactTitleVisible(_collapsed, _searchActive));
    run(_largeFade, &_largeOpacity, largeTitleVisible(_collapsed, _searchActive));
    update();
}

// Replaces a row. Controls that drop out are hidden, not deleted, and the call does not change
// their parent; null entries in the new list are skipped.
void CollapsingMobileHeader::_setRow(QList<QPointer<QWidget>> &row, const QList<QWidget *> &widgets)
{
    for (const QPointer<QWidget> &old : row) {
        if (old && !widgets.contains(old.data())) {
            old->hide();
        }
    }
    row.clear();
    for (QWidget *w : widgets) {
        if (!w) {
            continue;
        }
        // setParent() hides a widget, so it is called only when the parent really changes; a
        // control that stays in the row is not disturbed.
        if (w->parentWidget() != this) {
            w->setParent(this);
        }
        row.append(w);
        // Needed after a change of parent, and also for a control that an earlier call had dropped
        // and hidden.
        w->show();
    }
    _layoutRows();
}

void CollapsingMobileHeader::setLeading(const QList<QWidget *> &leading)
{
    _setRow(_leading, leading);
}

void CollapsingMobileHeader::setActions(const QList<QWidget *> &actions)
{
    _setRow(_actions, actions);
    update(); // the large title's right edge depends on the number of actions
}

QList<QWidget *> CollapsingMobileHeader::leading() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : _leading) {
        if (w) {
            list.append(w);
        }
    }
    return list;
}

// Leaves out controls that have been deleted meanwhile, so the count that sets the large title's
// right edge covers only living ones.
QList<QWidget *> CollapsingMobileHeader::actions() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : _actions) {
        if (w) {
            list.append(w);
        }
    }
    return list;
}

void CollapsingMobileHeader::setLeadingWidth(std::optional<double> width)
{
    if (width != _leadingWidth) {
        _leadingWidth = width;
        _layoutRows();
    }
}

// The one source of the top inset, 0 for every context. Rows, titles, size hints and content
// paddings all take it from here, so they move together if it changes.
int CollapsingMobileHeader::topInsetFor(const QWidget *context)
{
    Q_UNUSED(context);
    return 0;
}

int CollapsingMobileHeader::compactContentTopPaddingFor(const QWidget *context)
{
    return int(compactContentTopPadding(topInsetFor(context)));
}

int CollapsingMobileHeader::scrollContentTopPaddingFor(const QWidget *context)
{
    return int(scrollContentTopPadding(topInsetFor(context)));
}

// The same inset on both sides keeps the centred title in the middle of the header, whatever
// controls the rows hold. A header narrower than both insets gives width 0.
QRectF CollapsingMobileHeader::compactTitleRect(double width, double inset, double lineHeight)
{
    return {kTitleSideInset, inset + kCompactTitleTop, std::max(0.0, width - 2 * kTitleSideInset),
            lineHeight};
}

QRectF CollapsingMobileHeader::largeTitleRect(double width, double inset, int actionCount,
                                              double lineHeight)
{
    const double right = largeTitleRightInset(actionCount);
    return {kLargeTitleLeft, inset + kLargeTitleTop, std::max(0.0, width - kLargeTitleLeft - right),
            lineHeight};
}

// Without a wanted width the row is as wide as its controls ask for; otherwise the wanted width is
// limited to the header less its two side insets.
double CollapsingMobileHeader::leadingRowWidth(std::optional<double> leadingWidth,
                                               double availableWidth, double controlsWidth)
{
    if (!leadingWidth) {
        return controlsWidth;
    }
    // Lower bound first: a header narrower than 64 still gets a 48 px row.
    return std::max(kMinLeadingWidth, std::min(*leadingWidth, availableWidth - 2 * kRowSideInset));
}

QSize CollapsingMobileHeader::sizeHint() const
{
    return {390, int(heightFor(topInsetFor(this)))};
}

QSize CollapsingMobileHeader::minimumSizeHint() const
{
    // The minimum width of 0 keeps the header from stopping its window from narrowing; the height
    // is the same as in sizeHint().
    return {0, int(heightFor(topInsetFor(this)))};
}

void CollapsingMobileHeader::_layoutRows()
{
    // Placing controls can set off events that lead back here; the flag makes such a nested call
    // return at once.
    if (_layingOut) {
        return;
    }
    _layingOut = true;
    const double inset = topInsetFor(this);
    const double top = inset + kRowTop;

    const QList<QWidget *> lead = leading();
    if (!lead.isEmpty()) {
        double natural = 0;
        int rowHeight = 0;
        for (QWidget *w : lead) {
            natural += w->sizeHint().width();
            rowHeight = std::max(rowHeight, w->sizeHint().height());
        }
        // Controls asking for 300 px in a 240 px row get the scale 0.8, so one of 100 px becomes
        // 80. Rounding down below keeps their sum within the row.
        const double rowWidth = leadingRowWidth(_leadingWidth, width(), natural);
        // The controls share the row; they shrink together when it is narrower than they.
        const double scale = natural > rowWidth && natural > 0 ? rowWidth / natural : 1.0;
        double x = kRowSideInset;
        for (QWidget *w : lead) {
            const QSize hint = w->sizeHint();
            const int wWidth = int(std::floor(hint.width() * scale));
            w->setGeometry(int(x), int(top + (rowHeight - hint.height()) / 2.0), wWidth,
                           hint.height());
            x += wWidth;
        }
    }

    const QList<QWidget *> acts = actions();
    if (!acts.isEmpty()) {
        int rowHeight = 0;
        for (QWidget *w : acts) {
            rowHeight = std::max(rowHeight, w->sizeHint().height());
        }
        double x = width() - kRowSideInset;
        // Placed from the right edge inwards, so the last action in the list stands rightmost.
        // Unlike the leading controls, actions keep their full width.
        for (auto it = acts.crbegin(); it != acts.crend(); ++it) {
            const QSize hint = (*it)->sizeHint();
            x -= hint.width();
            (*it)->setGeometry(int(x), int(top + (rowHeight - hint.height()) / 2.0), hint.width(),
                               hint.height());
        }
    }
    _layingOut = false;
}

bool CollapsingMobileHeader::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A control changed its size (the search field animating open).
        _layoutRows();
        return true;
    }
    if (event->type() == QEvent::Show) {
        _layoutRows();
    }
    return ThemedWidget::event(event);
}

void CollapsingMobileHeader::resizeEvent(QResizeEvent *)
{
    _layoutRows();
}

void CollapsingMobileHeader::paintEvent(QPaintEvent *)
{
    if (_title.isEmpty() || (_compactOpacity <= 0 && _largeOpacity <= 0)) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(colors().onSurface);
    const double inset = topInsetFor(this);
    // During a crossfade both this branch and the next one paint, each with its own opacity.
    if (_compactOpacity > 0) {
        const QFont f = theme().font(kCompactTitlePx, QFont::Black);
        p.setFont(f);
        p.setOpacity(_compactOpacity);
        Paint::elidedText(p, compactTitleRect(width(), inset, QFontMetricsF(f).height()),
                          Qt::AlignHCenter | Qt::AlignVCenter, _title);
    }
    if (_largeOpacity > 0) {
        QFont f = theme().font(kLargeTitlePx, QFont::Black);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        p.setFont(f);
        p.setOpacity(_largeOpacity);
        Paint::elidedText(p,
                          largeTitleRect(width(), inset, int(actions().size()),
                                         theme().scaled(kLargeTitleLineHeight)),
                          Qt::AlignLeft | Qt::AlignVCenter, _title);
    }
}

// --- Pointer pass-through ---

QWidget *CollapsingMobileHeader::_widgetBelow(const QPointF &globalPos)
{
    QWidget *top = window();
    // A header that is itself the window has nothing beneath it to pass events to.
    if (!top || top == this) {
        return nullptr;
    }
    // Hidden from hit testing for a moment, the header reveals what lies under the point.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget *below = top->childAt(top->mapFromGlobal(globalPos.toPoint()));
    // Put back straight after the lookup; otherwise the header and its controls would stay deaf to
    // the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // childAt() gives null where no child covers the point; the window itself then takes the
    // event.
    return below ? below : top;
}

// Returns whether there was a widget to send to, not whether it accepted the event. A press or
// double click looks the target up; other events reuse the stored one.
bool CollapsingMobileHeader::_forwardMouse(QMouseEvent *event)
{
    QWidget *target = _pressTarget;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        target = _widgetBelow(event->globalPosition());
        _pressTarget = target;
        // A real click gives focus to the widget it lands on; do the same for ours.
        for (QWidget *w = target; w; w = w->parentWidget()) {
            // The search climbs from the target to the first enabled widget that takes focus on
            // click, and ends at the window so that focus is not given beyond it.
            if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                w->setFocus(Qt::MouseFocusReason);
                break;
            }
            if (w->isWindow()) {
                break;
            }
        }
    }
    if (!target) {
        return false;
    }
    // Only the local position is converted to the target's coordinates. The copy can live on the
    // stack because sendEvent() delivers it before returning.
    QMouseEvent copy(event->type(), target->mapFromGlobal(event->globalPosition()),
                     event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(target, &copy);
    // With two buttons held, letting go of one keeps the target, so the rest of the drag still
    // reaches it.
    if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
        _pressTarget = nullptr;
    }
    return true;
}

void CollapsingMobileHeader::mousePressEvent(QMouseEvent *event)
{
    if (!_forwardMouse(event)) {
        event->ignore();
    }
}

void CollapsingMobileHeader::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a forwarded press have no target; they are ignored and so left to the parent.
    if (!_pressTarget || !_forwardMouse(event)) {
        event->ignore();
    }
}

void CollapsingMobileHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressTarget || !_forwardMouse(event)) {
        event->ignore();
    }
}

void CollapsingMobileHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!_forwardMouse(event)) {
        event->ignore();
    }
}

void CollapsingMobileHeader::wheelEvent(QWheelEvent *event)
{
    // Looked up anew for each wheel event, independent of any press, so scrolling goes to what is
    // under the pointer now.
    QWidget *target = _widgetBelow(event->globalPosition());
    if (!target) {
        event->ignore();
        return;
    }
    QWheelEvent copy(target->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                     event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                     event->phase(), event->inverted(), event->source(), event->pointingDevice());
    QApplication::sendEvent(target, &copy);
}

#include "moc_collapsing_mobile_header.cpp"
