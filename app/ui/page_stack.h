#pragma once

// A stack of full-size pages (settings pages, the narrow conversation page, statistics):
// push() slides a page in from the right edge over the current one, pop() slides it out
// again. While more than one page is stacked, a drag that starts at the left edge pulls
// the top page to the right and, once let go past a third of the width (or flung), pops
// it; otherwise it springs back.
//
// A page closed with the keyboard in it hands the keyboard back to the control that opened
// it (or the one built in its place under its name), else to the first control of the page
// that shows again, never to the bare page.
//
// The stack owns its pages. A popped page is hidden, reported by popped() and deleted
// afterwards. Input reaches only the top page; a push or pop during a transition first
// ends the running one. A page may push or pop while the stack resizes it (its layout
// follows the width): the stack then shows the new top page.
//
//   auto *stack = new PageStack;
//   stack->push(new SettingsHome);
//   connect(back, &IconButton::clicked, stack, [stack] { stack->pop(); });

#include "ui/focus_keeper.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>

class ClockAnimation;

class PageStack : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 300;
    // Width of the strip at the left edge where a back drag may start.
    static constexpr int kEdgeWidth = 24;

    explicit PageStack(QWidget *parent = nullptr);
    ~PageStack() override;

    // Animation time source and length (tests use a ManualKitClock).
    void setClock(KitClock *clock);
    void setTransitionDuration(int ms);
    int transitionDuration() const { return _durationMs; }
    // Whether a drag from the left edge pops the top page (on by default).
    void setEdgeDragEnabled(bool enabled) { _edgeDragEnabled = enabled; }

    // The first page appears at once; later pages slide in unless `animated` is false.
    void push(QWidget *page, bool animated = true);
    // Pops the top page; the root page stays. False when there was nothing to pop.
    bool pop(bool animated = true);
    void popToRoot(bool animated = true);
    // The control the keyboard goes back to when `page` closes, for a page pushed without the
    // keyboard on it (moved onto a page of its own by a change of layout).
    void setOpener(QWidget *page, QWidget *opener);

    QWidget *currentPage() const { return _pages.isEmpty() ? nullptr : _pages.last(); }
    QWidget *page(int index) const { return _pages.value(index); }
    int count() const { return int(_pages.size()); }
    bool isAnimating() const { return _transition != Transition::none; }
    // How far the top page is moved out of view, 0 … 1 (for the transition and drags).
    double topPageOffset() const { return _offset; }

signals:
    void currentChanged(QWidget *page);
    // After a page has slid out, just before it is deleted.
    void popped(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Transition { none, pushing, popping, settling };

    void _place();
    void _animate(Transition transition, double from, double to, int ms);
    void _step();
    void _finishTransition();
    void _removeTop();
    void _adopt(QWidget *page);
    bool _dragPress(const QPointF &pos);
    void _dragMove(const QPointF &pos);
    void _dragRelease(const QPointF &pos);

    QList<QWidget *> _pages;
    // Per pushed page, where the keyboard was on the page below when it was pushed.
    QHash<const QWidget *, FocusKeeper> _openers;
    // Counts pushes and pops, so that a placement can tell one made while it ran.
    quint64 _changes = 0;
    KitClock *_clock = KitClock::system();
    int _durationMs = kTransitionMs;
    // The progress of the running transition, 0 … 1 before its easing.
    ClockAnimation *_slide;
    bool _edgeDragEnabled = true;

    Transition _transition = Transition::none;
    double _offset = 0; // of the top page, 0 in place … 1 off to the right
    double _from = 0;
    double _to = 0;

    bool _dragging = false;
    bool _dragArmed = false;
    bool _sendingCancel = false;
    QPointF _dragStart;
    double _dragStartX = 0; // where offset 0 is, after the slop
    double _dragLastX = 0;
    qint64 _dragLastTime = 0;
    double _dragVelocity = 0; // px per ms, to the right
};
