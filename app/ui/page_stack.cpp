#include "ui/page_stack.h"

#include "ui/clock_animation.h"
#include "ui/focus_keeper.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

// How far the page below moves to the left while the top page covers it (parallax).
constexpr double kBelowShift = 0.3;
// The page below is dimmed by up to this much while covered.
constexpr double kScrimOpacity = 0.18;
constexpr int kShadowWidth = 12;
// A drag starts once it moved this far, more sideways than up or down.
constexpr int kDragSlop = 8;
// A release faster than this (px per ms, to the right) pops whatever the distance.
constexpr double kFlingVelocity = 0.6;

// Lies between the page below and the top page: dims the one below and draws the top
// page's shadow along its left edge.
class PageShade : public ThemedWidget
{
public:
    using ThemedWidget::ThemedWidget;
    void setOffset(double offset)
    {
        _offset = offset;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor scrim = colors().scrim;
        p.fillRect(rect(), withOpacity(scrim, kScrimOpacity * (1.0 - _offset)));
        const int edge = int(_offset * width());
        QLinearGradient shadow(edge - kShadowWidth, 0, edge, 0);
        shadow.setColorAt(0, withOpacity(colors().shadow, 0));
        shadow.setColorAt(1, withOpacity(colors().shadow, 0.22));
        p.fillRect(QRect(edge - kShadowWidth, 0, kShadowWidth, height()), shadow);
    }

private:
    double _offset = 0;
};

} // namespace

PageStack::PageStack(QWidget *parent)
    : ThemedWidget(parent), _slide(new ClockAnimation(_clock, _durationMs, Easing::linear, this))
{
    // The slide runs as the kit's other animations do, so whatever waits for those to settle
    // waits for it too.
    connect(_slide, &ClockAnimation::valueChanged, this, &PageStack::_step);
    auto *shade = new PageShade(this);
    shade->setObjectName(QStringLiteral("pageShade"));
    // The shade takes the presses meant for the page below while that one is in view.
    shade->hide();
    // Presses go to the deepest widget under the pointer; the edge drag watches them on
    // their way there without taking them from the page.
    qApp->installEventFilter(this);
}

PageStack::~PageStack()
{
    qApp->removeEventFilter(this);
}

void PageStack::setClock(KitClock *clock)
{
    _finishTransition();
    _clock = clock ? clock : KitClock::system();
    _slide->setClock(_clock);
}

void PageStack::setTransitionDuration(int ms)
{
    _durationMs = qMax(0, ms);
}

void PageStack::_adopt(QWidget *page)
{
    page->setParent(this);
    page->setGeometry(rect());
}

void PageStack::push(QWidget *page, bool animated)
{
    if (!page || _pages.contains(page)) {
        return;
    }
    _finishTransition();
    _adopt(page);
    QWidget *previous = currentPage();
    const bool hadFocus = previous && previous->isAncestorOf(QApplication::focusWidget());
    if (hadFocus) {
        _openers[page].remember();
    }
    _pages.append(page);
    ++_changes;
    page->show();
    page->raise();
    if (previous && animated && _durationMs > 0) {
        _animate(Transition::pushing, 1.0, 0.0, _durationMs);
    } else {
        _offset = 0;
        _place();
    }
    if (hadFocus) {
        // A page opened from the keyboard starts on its first control, once it has one.
        focusFirstControlOnceBuilt(page);
    } else if (!previous) {
        page->setFocus(Qt::OtherFocusReason);
    }
    emit currentChanged(page);
}

bool PageStack::pop(bool animated)
{
    _finishTransition();
    if (_pages.size() < 2) {
        return false;
    }
    if (animated && _durationMs > 0) {
        _animate(Transition::popping, _offset, 1.0, _durationMs);
    } else {
        _removeTop();
    }
    return true;
}

void PageStack::popToRoot(bool animated)
{
    _finishTransition();
    // The pages between the root and the top go without being shown again.
    while (_pages.size() > 2) {
        QWidget *page = _pages.takeAt(_pages.size() - 2);
        ++_changes;
        // The way back from the top page becomes the way back from the one it covered.
        _openers.insert(currentPage(), _openers.take(page));
        page->hide();
        emit popped(page);
        page->deleteLater();
    }
    pop(animated);
}

void PageStack::setOpener(QWidget *page, QWidget *opener)
{
    if (page && opener && _pages.contains(page)) {
        _openers[page].remember(opener);
    }
}

void PageStack::_removeTop()
{
    QWidget *top = _pages.takeLast();
    ++_changes;
    FocusKeeper opener = _openers.take(top);
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = top->isAncestorOf(focused);
    if (hadFocus) {
        // Given up before the page hides, so that Qt does not hand it on to whatever comes
        // next in the window.
        focused->clearFocus();
    }
    top->hide();
    _offset = 0;
    _place();
    if (hadFocus && currentPage()) {
        // Never the bare page: nothing would show where the keys are, and the next Tab
        // would start again at the window's first control.
        const QPointer<QWidget> below = currentPage();
        opener.restore([below] {
            if (below) {
                focusFirstControlOnceBuilt(below);
            }
        });
    }
    emit popped(top);
    top->deleteLater();
    emit currentChanged(currentPage());
}

void PageStack::_animate(Transition transition, double from, double to, int ms)
{
    _transition = transition;
    _from = from;
    _to = to;
    _offset = from;
    _slide->setDuration(qMax(1, ms));
    _slide->start();
}

void PageStack::_step()
{
    if (_transition == Transition::none) {
        return;
    }
    const double t = _slide->progress();
    const QEasingCurve curve(_transition == Transition::pushing ? QEasingCurve::OutCubic
                                                                : QEasingCurve::InOutCubic);
    _offset = _from + (_to - _from) * curve.valueForProgress(t);
    if (t >= 1.0) {
        _finishTransition();
        return;
    }
    _place();
}

void PageStack::_finishTransition()
{
    if (_transition == Transition::none) {
        return;
    }
    const Transition done = _transition;
    _transition = Transition::none;
    _slide->jumpTo(0);
    _offset = _to;
    if (done == Transition::popping) {
        _removeTop();
    } else {
        _offset = 0;
        _place();
    }
}

void PageStack::_place()
{
    auto *shade = findChild<PageShade *>(QStringLiteral("pageShade"), Qt::FindDirectChildrenOnly);
    const int w = width();
    QWidget *top = currentPage();
    QWidget *below = _pages.size() > 1 ? _pages.at(_pages.size() - 2) : nullptr;
    const bool moving = _offset > 0 || _transition != Transition::none || _dragging;
    for (QWidget *page : std::as_const(_pages)) {
        if (page != top && !(moving && page == below)) {
            page->hide();
        }
    }
    if (!top) {
        shade->hide();
        return;
    }
    // A page whose layout follows its width may push a page over itself, or pop itself,
    // while it is resized here: that change has placed the pages already, and the one
    // resized here may no longer be shown.
    const quint64 changes = _changes;
    top->setGeometry(QRect(QPoint(qRound(_offset * w), 0), size()));
    if (_changes != changes) {
        return;
    }
    top->show();
    if (below && moving) {
        below->setGeometry(QRect(QPoint(-qRound((1.0 - _offset) * kBelowShift * w), 0), size()));
        if (_changes != changes) {
            return;
        }
        below->show();
        shade->setGeometry(rect());
        shade->setOffset(_offset);
        shade->show();
        below->stackUnder(shade);
        shade->stackUnder(top);
    } else {
        shade->hide();
    }
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _place();
}

void PageStack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme().data().scaffoldBackground);
}

bool PageStack::_dragPress(const QPointF &pos)
{
    if (!_edgeDragEnabled || _pages.size() < 2 || _transition != Transition::none || pos.x() < 0 ||
        pos.x() > kEdgeWidth || pos.y() < 0 || pos.y() > height()) {
        return false;
    }
    _dragArmed = true;
    _dragStart = pos;
    _dragStartX = pos.x();
    _dragLastX = pos.x();
    _dragLastTime = _clock->elapsed();
    _dragVelocity = 0;
    return true;
}

void PageStack::_dragMove(const QPointF &pos)
{
    const qint64 now = _clock->elapsed();
    if (now > _dragLastTime) {
        _dragVelocity = (pos.x() - _dragLastX) / double(now - _dragLastTime);
    }
    _dragLastX = pos.x();
    _dragLastTime = now;
    _offset = qBound(0.0, (pos.x() - _dragStartX) / qMax(1, width()), 1.0);
    _place();
}

void PageStack::_dragRelease(const QPointF &pos)
{
    _dragMove(pos);
    _dragging = false;
    if (_offset > 1.0 / 3.0 || _dragVelocity > kFlingVelocity) {
        _animate(Transition::popping, _offset, 1.0, qMax(1, int(_durationMs * (1.0 - _offset))));
    } else if (_offset > 0) {
        _animate(Transition::settling, _offset, 0.0, qMax(1, int(_durationMs * _offset)));
    } else {
        _place();
    }
}

bool PageStack::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (!watched->isWidgetType() || _sendingCancel) {
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *top = currentPage();
    if (!top || (widget != top && !top->isAncestorOf(widget))) {
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF pos = mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton && !_dragArmed && !_dragging) {
            _dragPress(pos);
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (_dragging) {
            _dragMove(pos);
            return true;
        }
        if (_dragArmed && (mouse->buttons() & Qt::LeftButton)) {
            const double dx = pos.x() - _dragStart.x();
            if (dx > kDragSlop && dx > qAbs(pos.y() - _dragStart.y())) {
                _dragArmed = false;
                _dragging = true;
                // The widget that took the press must not click when the drag ends: it
                // gets a release outside itself now, and the real release is kept.
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6),
                                   QPointF(-1e6, -1e6), Qt::LeftButton, Qt::NoButton,
                                   Qt::NoModifier);
                _sendingCancel = true;
                QApplication::sendEvent(widget, &cancel);
                _sendingCancel = false;
                _dragStartX += kDragSlop;
                _dragMove(pos);
                return true;
            }
        }
        return false;
    }
    // Release.
    _dragArmed = false;
    if (_dragging) {
        _dragRelease(pos);
        return true;
    }
    return false;
}

#include "moc_page_stack.cpp"
