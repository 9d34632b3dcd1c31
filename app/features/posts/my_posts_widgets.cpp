/*
 * Two swipeable pages and a two-part switch that shows which page is current, both drawn from a
 * fraction between 0 and 1 that a clock animation moves. The pager watches mouse and wheel events
 * through an application-wide filter, turns them into swipes or pulls and reports these by signal.
 * The switch only reports clicks: its highlight moves when its owner calls setCurrent. Neither
 * class knows the other, so the owner has to pass each one's changes on to the other.
 */
#include "features/posts/my_posts_widgets.h"

#include "l10n/app_localizations.h"
#include "ui/clock_animation.h"
#include "ui/icon.h"
#include "ui/kit_accessibility.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <utility>

// The slide runs from 0 to 1 and is mapped onto the stretch between _slideFrom and _slideTo, so
// one animation serves both directions and can start from a half-swiped position.
PostsPager::PostsPager(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("postsPager"));
    _slide = new ClockAnimation(nullptr, kSlideMs, Easing::easeOutCubic, this);
    connect(_slide, &ClockAnimation::valueChanged, this, [this] {
        _offset = _slideFrom + (_slideTo - _slideFrom) * _slide->value();
        _place();
    });
    // Presses anywhere over the pages may become a swipe or a pull; the pager watches them
    // on their way to the card below.
    qApp->installEventFilter(this);
}

PostsPager::~PostsPager()
{
    qApp->removeEventFilter(this);
}

void PostsPager::setPages(QWidget *first, QWidget *second, VirtualList *firstList,
                          VirtualList *secondList)
{
    _pages[0] = first;
    _pages[1] = second;
    _lists[0] = firstList;
    _lists[1] = secondList;
    // Reparenting makes the pager the pages' owner and also hides them, hence the show calls;
    // _place then hides whichever page is out of view.
    first->setParent(this);
    second->setParent(this);
    first->show();
    second->show();
    _place();
}

bool PostsPager::isSliding() const
{
    return _slide->isRunning();
}

// Moves to a page without emitting pageChanged, so an owner can call it in answer to a tab change
// without getting a signal back. An index out of range is clamped to 0 or 1.
void PostsPager::selectPage(int index, bool animated)
{
    index = std::clamp(index, 0, 1);
    _current = index;
    // Stops where the offset stands.
    _slideFrom = _slideTo = _offset;
    // With both ends equal, any value the animation reports during this jump gives the same
    // offset, so an interrupted slide does not skip.
    _slide->jumpTo(1);
    if (!animated || !isVisible()) {
        _offset = index;
        _place();
        return;
    }
    _slideFrom = _offset;
    _slideTo = double(index);
    _slide->start();
}

void PostsPager::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _place();
}

// Page i lies (i - _offset) widths from the left edge. At offset 0.25 and width 400 the first page
// is at -100 and the second at 300, and both are visible. The null check matters because a resize
// can arrive before setPages.
void PostsPager::_place()
{
    for (int i = 0; i < 2; ++i) {
        if (_pages[i]) {
            const QRect place(int(std::lround((i - _offset) * width())), 0, width(), height());
            _pages[i]->setGeometry(place);
            // A page out of view is hidden, so that nothing of it takes input or focus.
            _pages[i]->setVisible(place.intersects(rect()));
        }
    }
}

VirtualList *PostsPager::_currentList() const
{
    return _lists[_current];
}

bool PostsPager::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees the events of the whole application; only those for the pager and the
    // widgets inside it count.
    if (!widget || !isVisible() || (widget != this && !isAncestorOf(widget))) {
        return ThemedWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press during a slide starts no gesture, so _pressOffset is never taken from a moving
        // page. The press itself goes on to the widget below.
        if (mouse->button() == Qt::LeftButton && !isSliding()) {
            _gesture = Gesture::pending;
            // Global coordinates, because the events may reach the filter through different child
            // widgets, each with its own origin.
            _pressGlobal = mouse->globalPosition();
            _pressOffset = _offset;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (_gesture == Gesture::none) {
            break;
        }
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF delta = mouse->globalPosition() - _pressGlobal;
        if (_gesture == Gesture::pending) {
            // More than 16 px of mainly horizontal travel makes a swipe, mainly downward travel at
            // the top of the list a pull. Until then the gesture stays pending and moves pass
            // through, so the list and cards still get them.
            if (std::abs(delta.x()) > 16 && std::abs(delta.x()) > std::abs(delta.y())) {
                _gesture = Gesture::swipe;
            } else if (delta.y() > 16 && delta.y() > std::abs(delta.x()) && _currentList() &&
                       _currentList()->isAtTop()) {
                _gesture = Gesture::pull;
            } else {
                break;
            }
        }
        if (_gesture == Gesture::swipe && width() > 0) {
            // Dragging left raises the offset. The clamp stops the first page from being dragged
            // right and the second from being dragged left.
            _offset = std::clamp(_pressOffset - delta.x() / width(), 0.0, 1.0);
            _place();
        }
        // Once the gesture is decided, the widget below gets no more of its moves.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Cleared before any signal goes out, so slots find no gesture in progress. A release that
        // was still pending passes through below and can end as an ordinary click.
        const Gesture gesture = std::exchange(_gesture, Gesture::none);
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF delta = mouse->globalPosition() - _pressGlobal;
        if (gesture == Gesture::swipe) {
            // Past a third of the width the swipe moves on; otherwise it springs back.
            int target = _current;
            // From page 0 at width 400, a drag of 150 px left gives offset 0.375 and moves on to
            // page 1; 120 px gives 0.3 and returns.
            if (_offset - _current > 1.0 / 3) {
                target = _current + 1;
            } else if (_current - _offset > 1.0 / 3) {
                target = _current - 1;
            }
            target = std::clamp(target, 0, 1);
            const bool changed = target != _current;
            // The page is switched before the signal, so slots already find the new page current.
            selectPage(target);
            if (changed) {
                emit pageChanged(target);
            }
            return true;
        }
        if (gesture == Gesture::pull) {
            if (delta.y() >= kPullDistance) {
                emit pullRefreshRequested();
            }
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        // Turning the wheel up at the top of a list pulls it, the desktop's way.
        auto *wheel = static_cast<QWheelEvent *>(event);
        VirtualList *list = _currentList();
        // Turning down or leaving the top of the list drops what has been gathered, so separate
        // upward turns with a scroll between them do not add up.
        if (!list || !list->isAtTop() || wheel->angleDelta().y() <= 0) {
            _wheelPull = 0;
            break;
        }
        _wheelPull += wheel->angleDelta().y();
        // One notch of a common wheel reports 120, so the request goes out at a sum of 360, and
        // counting then restarts.
        if (_wheelPull >= 3 * 120) {
            _wheelPull = 0;
            emit pullRefreshRequested();
        }
        break;
    }
    default:
        break;
    }
    return ThemedWidget::eventFilter(watched, event);
}

PostsKindPillItem::PostsKindPillItem(const QString &icon, QWidget *parent)
    : Control(parent), _icon(icon)
{
    setCursor(Qt::PointingHandCursor);
}

void PostsKindPillItem::setLabel(const QString &label)
{
    _label = label;
    setAccessibleName(label);
    update();
}

void PostsKindPillItem::setCurrent(bool current)
{
    // The early return keeps assistive technology from being told of a selection that did not
    // change.
    if (current == _current) {
        return;
    }
    _current = current;
    update();
    KitAccessibility::selectionChanged(this);
}

// Paints only icon, label and focus ring; the highlight behind them is the parent pill's, which
// can thus glide between the items.
void PostsKindPillItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = Theme::instance().colors();
    const QColor fg = _current ? c.onSecondaryContainer : c.onSurfaceVariant;
    p.setFont(theme().font(14, QFont::DemiBold));
    const int textWidth = p.fontMetrics().horizontalAdvance(_label);
    // Icon, gap and text are centred as one block: in a 120 px item with a 60 px label the block
    // is 84 wide and starts at 18, the text at 42.
    const int total = 18 + 6 + textWidth;
    const int x = (width() - total) / 2;
    Icon::paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), _icon, fg);
    p.setPen(fg);
    p.drawText(QRect(x + 24, 0, textWidth + 2, height()), Qt::AlignVCenter, _label);
    if (hasVisibleFocus()) {
        // The ring lies outside its shape: the shape leaves it room within the pill.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        Paint::focusRing(p, r, r.height() / 2);
    }
}

PostsKindPill::PostsKindPill(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("postsKindPill"));
    const char *names[2] = {"pillLoads", "pillVehicles"};
    const char *icons[2] = {"check_circle", "local_shipping"};
    for (int i = 0; i < 2; ++i) {
        auto *item = new PostsKindPillItem(QString::fromLatin1(icons[i]), this);
        item->setObjectName(QString::fromLatin1(names[i]));
        item->setCurrent(i == _current);
        _items[i] = item;
        // Only reports the click; _current stays as it is until setCurrent is called.
        connect(item, &Control::clicked, this, [this, i] { emit selected(i); });
    }
    _animation = new ClockAnimation(nullptr, kHighlightMs, Easing::easeOutCubic, this);
    connect(_animation, &ClockAnimation::valueChanged, this, [this] {
        _highlight = _from + (_to - _from) * _animation->value();
        update();
    });
}

void PostsKindPill::setLabels(const QString &loads, const QString &vehicles)
{
    _labels[0] = loads;
    _labels[1] = vehicles;
    setAccessibleName(AppLocalizations::current().loadsOrVehicles());
    for (int i = 0; i < 2; ++i) {
        _items[i]->setLabel(_labels[i]);
    }
    // The size hint depends on the labels. The items are also laid out directly, since new labels
    // need not lead to a resize.
    updateGeometry();
    _layoutItems();
}

// The index must be 0 or 1, as it is not clamped here. While the pill is hidden the highlight
// jumps to its place instead of gliding.
void PostsKindPill::setCurrent(int index)
{
    if (index == _current) {
        return;
    }
    _current = index;
    for (int i = 0; i < 2; ++i) {
        _items[i]->setCurrent(i == index);
    }
    // Stops where the highlight stands.
    _from = _to = _highlight;
    _animation->jumpTo(1);
    if (!isVisible()) {
        _highlight = index;
        update();
        return;
    }
    _from = _highlight;
    _to = double(index);
    _animation->start();
}

QSize PostsKindPill::sizeHint() const
{
    const QFontMetrics fm(theme().font(14, QFont::DemiBold));
    int itemWidth = 0;
    for (const QString &label : _labels) {
        // Both items get the width of the wider label plus 24 for icon and gap and 32 for padding.
        // Labels of 50 and 70 px give 126 each, and 260 in all with the 4 px margins.
        itemWidth = std::max(itemWidth, fm.horizontalAdvance(label) + 24 + 32);
    }
    return {2 * itemWidth + 8, kHeight};
}

void PostsKindPill::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _layoutItems();
}

void PostsKindPill::_layoutItems()
{
    const int w = (width() - 8) / 2;
    for (int i = 0; i < 2; ++i) {
        _items[i]->setGeometry(4 + i * w, 4, w, height() - 8);
    }
}

void PostsKindPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = Theme::instance().colors();
    // The half-pixel inset keeps the 1 px outline wholly inside the widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.surfaceContainerHigh);
    p.drawRoundedRect(outer, height() / 2.0, height() / 2.0);
    const double w = (width() - 8) / 2.0;
    // Uses the same 4 px margin as _layoutItems, so at rest the highlight lies under the current
    // item. At width 260 it starts at 4 or 130, and halfway through a glide at 67.
    const QRectF highlight(4 + _highlight * w, 4, w, height() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(c.secondaryContainer);
    p.drawRoundedRect(highlight, highlight.height() / 2, highlight.height() / 2);
}

#include "moc_my_posts_widgets.cpp"
