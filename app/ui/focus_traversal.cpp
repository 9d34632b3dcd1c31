/*
 * Keeps Tab moving in on-screen order and scrolls whatever takes the keyboard focus into view. An
 * event filter on the application drives both halves. A Tab press first reaches orderWindow(),
 * which walks the widget tree in shown order and relinks the focus chain; the FocusIn that follows
 * reaches reveal(), which scrolls the lists and scroll areas around the control. For a scroll area
 * the distance comes from coveredMargins(), which reads the registered floating widgets, and
 * scrollToShow(). The floating list and the pause count are shared by the whole process.
 */
#include "ui/focus_traversal.h"

#include "ui/scroll_area.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <functional>

namespace {

// The QPointer turns null when the widget is deleted, so nobody has to unregister:
// coveredMargins() skips dead entries and the next setFloating() drops them.
struct Floating
{
    QPointer<QWidget> widget;
    std::function<QRect()> hiding; // in the widget's coordinates; none: all of it
};

QList<Floating> &floatingWidgets()
{
    static QList<Floating> widgets;
    return widgets;
}

// A count rather than a flag, so that nested Pause objects keep the following off until the last
// one is gone.
int pauses = 0;
constexpr int kMinRoom = 48;

// The part of w that its ancestors leave on screen, in the window's coordinates.
QRect shownInWindow(const QWidget *w)
{
    const QWidget *top = w->window();
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
    return r;
}

// The scroll that brings [start, end) inside [lo, hi], kGap clear of both where it fits; a
// span taller than the room starts at its top.
int deltaToShow(int start, int end, int lo, int hi)
{
    // A span already inside gives 0 even where it touches an edge; the gap is added only when a
    // scroll is needed anyway. With kGap 8, the span [190, 230) in [0, 200) gives 230 - 192 = 38
    // and ends up at [152, 192). The gap is dropped when the span plus a gap on both sides would
    // not fit.
    if (start >= lo && end <= hi) {
        return 0;
    }
    const int gap = end - start + 2 * FocusTraversal::kGap <= hi - lo ? FocusTraversal::kGap : 0;
    if (end - start > hi - lo || start < lo) {
        return start - (lo + gap);
    }
    return end - (hi - gap);
}

// True only when a scroll bar's value really changed. A bar clamps what it is given to its range,
// so a wanted scroll can come to nothing, and reveal() relies on the answer to decide on a second
// round.
bool revealInArea(QScrollArea *area, QWidget *w)
{
    QWidget *view = area->viewport();
    if (!view->isAncestorOf(w)) {
        return false;
    }
    if (auto *kitArea = qobject_cast<ScrollArea *>(area)) {
        kitArea->updateBottomRoom();
    }
    const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
    const QMargins covered = FocusTraversal::coveredMargins(view, r.left(), r.right());
    bool moved = false;
    QScrollBar *vertical = area->verticalScrollBar();
    if (const int dy = FocusTraversal::scrollToShow(r, view->height(), covered); dy != 0) {
        const int before = vertical->value();
        vertical->setValue(before + dy);
        moved = vertical->value() != before;
    }
    QScrollBar *horizontal = area->horizontalScrollBar();
    // QRect::right() is the last column inside, hence the + 1 for a half-open span. Floating
    // widgets are not counted sideways, and the vertical scroll above leaves these columns valid.
    if (const int dx = deltaToShow(r.left(), r.right() + 1, 0, view->width()); dx != 0) {
        const int before = horizontal->value();
        horizontal->setValue(before + dx);
        moved = moved || horizontal->value() != before;
    }
    return moved;
}

// The shown widgets under w in the order they show, w first.
void inShownOrder(QWidget *w, QList<QWidget *> &out)
{
    out.append(w);
    QList<QWidget *> laidOut;
    // Nested layouts are flattened in place, so their widgets come at the position of the inner
    // layout. Spacers are neither widget nor layout and drop out.
    const std::function<void(QLayout *)> collect = [&](QLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (QWidget *child = item->widget()) {
                laidOut.append(child);
            } else if (QLayout *inner = item->layout()) {
                collect(inner);
            }
        }
    };
    if (w->layout()) {
        collect(w->layout());
    }
    // The children placed by hand (the rows of a list, the controls of a header, or widgets
    // laid over the laid out ones), in reading order: line by line from the top, each line
    // from the left.
    QList<QWidget *> placed;
    for (QObject *o : w->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (child && !child->isWindow() && !child->isHidden() && !laidOut.contains(child)) {
            placed.append(child);
        }
    }
    // (Of two starting at one height, the shorter is laid over the top of the other.)
    std::stable_sort(placed.begin(), placed.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->height() < b->height();
    });
    // A line grows as widgets join it: children at rows 0-39, 30-59 and 50-79 form one line,
    // because its bottom is already 59 when the third is tested. One starting at 80 opens the next
    // line.
    for (qsizetype start = 0; start < placed.size();) {
        qsizetype end = start + 1;
        int lineBottom = placed[start]->geometry().bottom();
        while (end < placed.size() && placed[end]->y() <= lineBottom) {
            lineBottom = std::max(lineBottom, placed[end]->geometry().bottom());
            ++end;
        }
        std::stable_sort(placed.begin() + start, placed.begin() + end,
                         [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        start = end;
    }
    // Laid over laid out ones: before them at the top (a page header), after them at the
    // bottom (a floating bar), after them too when they span the middle.
    QList<QWidget *> above;
    QList<QWidget *> below;
    if (!laidOut.isEmpty()) {
        // In a parent 600 high, a child at rows 0-55 goes above, one starting at 540 goes below,
        // and one at 100-500 follows the laid out widgets. Clearing the hand-placed list
        // afterwards keeps them from being added twice.
        const int middle = w->height() / 2;
        for (QWidget *child : std::as_const(placed)) {
            const QRect r = child->geometry();
            (r.bottom() < middle ? above : r.top() >= middle ? below : laidOut).append(child);
        }
        placed.clear();
    }
    laidOut.append(placed);
    for (const QList<QWidget *> *group : {&above, &laidOut, &below}) {
        for (QWidget *child : *group) {
            if (child->parentWidget() == w && !child->isHidden() && !child->isWindow()) {
                inShownOrder(child, out);
            }
        }
    }
}

bool isTabKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto *key = static_cast<const QKeyEvent *>(event);
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Sits on the application, so it sees events before their widgets do. It returns false on every
// path: it only prepares for or reacts to an event and never consumes it.
class FocusFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isTabKey(event) && watched->isWidgetType()) {
            // Once per key press: the event comes by for the widget and its parents.
            if (watched == QApplication::focusWidget() || !QApplication::focusWidget()) {
                // The order has to be right before the key is delivered, since the widget's own
                // handling of Tab then moves the focus along the chain.
                FocusTraversal::orderWindow(static_cast<QWidget *>(watched)->window());
            }
            return false;
        }
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType() || pauses > 0) {
            return false;
        }
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            break;
        default:
            return false; // a click, a window or a popup coming back
        }
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == QApplication::focusWidget()) {
            FocusTraversal::reveal(widget);
        }
        return false;
    }
};

} // namespace

void FocusTraversal::install()
{
    // Called before the application object exists, this does nothing and leaves the flag unset, so
    // a later call can still install the filter.
    static bool installed = false;
    if (!installed && qApp) {
        installed = true;
        qApp->installEventFilter(new FocusFollower(qApp));
    }
}

void FocusTraversal::setFloating(QWidget *widget, std::function<QRect()> hiding)
{
    QList<Floating> &widgets = floatingWidgets();
    // Registering a widget again replaces its entry, so its hiding function can be changed. A null
    // widget only clears out dead entries.
    widgets.removeIf([widget](const Floating &f) { return !f.widget || f.widget == widget; });
    if (widget) {
        widgets.append({widget, std::move(hiding)});
    }
}

QMargins FocusTraversal::coveredMargins(const QWidget *view)
{
    return coveredMargins(view, 0, view->width() - 1);
}

QMargins FocusTraversal::coveredMargins(const QWidget *view, int left, int right)
{
    QMargins covered;
    if (!view->isVisible()) {
        return covered;
    }
    const QWidget *top = view->window();
    const QPoint origin = view->mapTo(top, QPoint(0, 0));
    const QRect viewRect(origin, view->size());
    for (const Floating &entry : std::as_const(floatingWidgets())) {
        const QWidget *floating = entry.widget;
        if (!floating || !floating->isVisible() || floating->window() != top || floating == view ||
            view->isAncestorOf(floating) || floating->isAncestorOf(view)) {
            continue;
        }
        // Only what is really on screen counts, cut to the view. The hiding function runs after
        // the widget was found alive, so it may use the widget it belongs to.
        QRect over = shownInWindow(floating) & viewRect;
        if (entry.hiding) {
            over &= entry.hiding().translated(floating->mapTo(top, QPoint(0, 0)));
        }
        if (over.isEmpty() || over.right() < origin.x() + left ||
            over.left() > origin.x() + right) {
            continue;
        }
        const int from = over.top() - origin.y();
        const int to = over.bottom() + 1 - origin.y();
        // Compares the middle of the overlap with the middle of the view to choose the edge it
        // covers. In a view 600 high, rows 0 to 56 add up to 56 and give a top margin of 56; rows
        // 540 to 600 add up to 1140 and give a bottom margin of 60.
        if (from + to < view->height()) {
            covered.setTop(std::max(covered.top(), to));
        } else {
            covered.setBottom(std::max(covered.bottom(), view->height() - from));
        }
    }
    return covered;
}

int FocusTraversal::scrollToShow(const QRect &rect, int viewHeight, const QMargins &covered)
{
    int lo = covered.top();
    int hi = viewHeight - covered.bottom();
    // A low control needs only its own height, a tall one at least kMinRoom. With 30 rows left
    // free, a control 20 high still uses them, while one 40 high is placed in the whole view.
    if (hi - lo < std::min(rect.height(), kMinRoom)) {
        // What floats over the view leaves next to nothing of it: the whole view, then.
        lo = 0;
        hi = viewHeight;
    }
    return deltaToShow(rect.top(), rect.bottom() + 1, lo, hi);
}

QWidget *FocusTraversal::controlOf(QWidget *focused)
{
    QWidget *control = focused;
    // Climbs while the parent's chain of focus proxies ends at the focused widget, and stops at
    // the first parent that does not hand its focus there. The result is the outermost such
    // parent, or the widget itself; it must not be null.
    for (QWidget *p = focused->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        QWidget *proxy = p->focusProxy();
        while (proxy && proxy->focusProxy()) {
            proxy = proxy->focusProxy();
        }
        if (proxy != focused) {
            break;
        }
        control = p;
    }
    return control;
}

bool FocusTraversal::reveal(QWidget *widget)
{
    if (!widget || !widget->isVisible()) {
        return false;
    }
    QWidget *control = controlOf(widget);
    bool moved = false;
    // Inner views first; an outer one moving can put an inner one under the bar, hence a
    // second round.
    for (int round = 0; round < 2; ++round) {
        bool movedNow = false;
        for (QWidget *p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
            if (auto *list = qobject_cast<VirtualList *>(p)) {
                // The call stands before the ||, here and below: the other way round, one view
                // that moved would keep the views outside it from being scrolled at all.
                movedNow = list->reveal(control) || movedNow;
            } else if (auto *area = qobject_cast<QScrollArea *>(p)) {
                movedNow = revealInArea(area, control) || movedNow;
            }
        }
        moved = moved || movedNow;
        if (!movedNow) {
            break;
        }
    }
    return moved;
}

void FocusTraversal::orderWindow(QWidget *window)
{
    if (!window || !window->isVisible()) {
        return;
    }
    QList<QWidget *> shown;
    shown.reserve(1024);
    inShownOrder(window, shown);
    QWidget *previous = nullptr;
    for (QWidget *w : std::as_const(shown)) {
        if (w == window || w->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous) {
            // Each call puts one widget right after the one before it, so going through the list
            // in order links the whole chain. Disabled widgets are linked too and have their place
            // once enabled.
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

bool FocusTraversal::takesTabFocus(const QWidget *w)
{
    // A widget with a focus proxy is left out because the proxy is the stop. Visibility is taken
    // relative to the window, so the answer holds while the window itself is not shown.
    return !w->isWindow() && !w->focusProxy() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(w->window());
}

QList<QWidget *> FocusTraversal::tabStops(QWidget *region)
{
    // Reads the shown order without touching the window's Tab order. The region itself is in the
    // result when it takes Tab focus. FocusKeeper::remember() depends on this order to find the
    // controls that come after the focused one.
    QList<QWidget *> shown;
    inShownOrder(region, shown);
    shown.removeIf([](const QWidget *w) { return !takesTabFocus(w); });
    return shown;
}

FocusTraversal::Pause::Pause()
{
    ++pauses;
}

FocusTraversal::Pause::~Pause()
{
    --pauses;
}

bool FocusTraversal::isPaused()
{
    return pauses > 0;
}
