// PageStack: push and pop with their slide, the edge drag back, and what the user sees
// half-way through a transition. Time comes from a ManualKitClock: nothing sleeps.

#include "support/animations.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/kit_clock.h"
#include "ui/page_stack.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <functional>

namespace tst_page_stack {

namespace {

// Returns an unparented page, which each caller hands to PageStack::push. The tonal button sits
// first in the layout, so it is the first control in the page that can take the keyboard. The
// focus tests build on that when they expect "secondButton" or "rootButton".
QWidget *makePage(const QString &name, ColorRole role = ColorRole::surface)
{
    auto *page = new Surface(role);
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    // The left margin stays 0 so that the button touches the page's left edge. The drag tests need
    // their press to land on a button and inside the edge strip at the same time, and edgeDrag()
    // checks this before it starts.
    layout->setContentsMargins(0, 16, 16, 16);
    auto *button = new Button(QStringLiteral("Edge button"), Button::Kind::tonal);
    // Tests find the button by this name, so a page called "second" holds "secondButton". Renaming
    // the scheme breaks the findChild() calls and the names in the "lands" column.
    button->setObjectName(name + QStringLiteral("Button"));
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(new TextLabel(QStringLiteral("Page ") + name, TextRole::headlineSmall));
    layout->addStretch(1);
    return page;
}

// A page that acts on its own resize, as a page does whose layout follows the width (one
// that moves a part of itself onto a page of its own in a narrow window, or back).
class ResizeHookPage : public Surface
{
public:
    explicit ResizeHookPage(std::function<void(int width)> onResize)
        : Surface(ColorRole::surface), _onResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class handles the event first, so the hook acts on a page that has already
        // taken its new size.
        Surface::resizeEvent(event);
        if (_onResize) {
            // This stays the last statement. The hook may pop this very page from the stack, so
            // nothing here touches a member once it has returned.
            _onResize(width());
        }
    }

private:
    std::function<void(int)> _onResize;
};

// Sends one mouse event to a widget at a point given in the stack's coordinates. The event goes
// straight to the target even when the point lies outside it, just as Qt keeps sending moves to
// the widget that took the press. The "buttons" argument is the state after the event: the left
// button for a press or a move, none for a release. sendEvent() returns after delivery, so a test
// can check the page's position on the next line.
void send(QWidget *target, QEvent::Type type, QPoint stackPos, QWidget *stack,
          Qt::MouseButtons buttons)
{
    const QPointF global = stack->mapToGlobal(QPointF(stackPos));
    // Worked out anew for each event, because the target moves with its page during a drag. With
    // the page slid 100 px to the right and the button at its left edge, stack x 152 becomes local
    // x 52, while the global point does not depend on the slide.
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Each test function, and each row of a data-driven one, gets its own clock and a shown 600 by 400
// stack with "root" on it. A test starts a transition, moves the clock by hand and checks the
// state between the steps. A slide therefore stands still until advance() is called, and a check
// half-way through does not depend on the speed of the machine.
class TstPageStack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        // Replacing the clock destroys the previous one. That is in order here because cleanup()
        // has already destroyed the stack that was using it.
        _clock = std::make_unique<ManualKitClock>();
        _stack = std::make_unique<PageStack>();
        // The clock is set before the first push, so that no transition starts on another one.
        _stack->setClock(_clock.get());
        _stack->resize(600, 400);
        _stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(_stack.get()));
        _stack->push(makePage(QStringLiteral("root")));
    }
    void cleanup() { _stack.reset(); }

    void firstPageShowsAtOnce();
    void pushSlidesInFromTheRight();
    void popSlidesOutAndDeletesThePage();
    void rootPageIsNeverPopped();
    void pushDuringTransitionEndsTheRunningOne();
    void popToRootDropsThePagesBetween();
    void zeroDurationIsImmediate();
    void popGivesTheKeyboardBack_data();
    void popGivesTheKeyboardBack();
    void pageChangedByItsOwnResize_data();
    void pageChangedByItsOwnResize();
    void edgeDrag_data();
    void edgeDrag();
    void pressAwayFromTheEdgeStillClicks();
    void slideCountsAsARunningAnimation_data();
    void slideCountsAsARunningAnimation();
    void gallery_data();
    void gallery();

private:
    // Leaves the stack at rest with "second" over "root", the starting point for the pop and drag
    // tests. The slide has fully run, so a transition seen later was started by the test itself. A
    // failed check in here marks the test as failed but returns from this helper only.
    void _pushSecond()
    {
        _stack->push(makePage(QStringLiteral("second"), ColorRole::surfaceContainerLow));
        _clock->advance(PageStack::kTransitionMs);
        QVERIFY(!_stack->isAnimating());
    }

    // Declared before the stack, so that it is destroyed after it: members go in reverse order,
    // and the stack holds a plain pointer to the clock.
    std::unique_ptr<ManualKitClock> _clock;
    std::unique_ptr<PageStack> _stack;
};

// init() pushed the root page and never moved the clock, so these checks prove that a first page
// skips the slide that a later push gets by default.
void TstPageStack::firstPageShowsAtOnce()
{
    QCOMPARE(_stack->count(), 1);
    QVERIFY(!_stack->isAnimating());
    QWidget *root = _stack->currentPage();
    QVERIFY(root->isVisible());
    QCOMPARE(root->geometry(), _stack->rect());
}

void TstPageStack::pushSlidesInFromTheRight()
{
    QSignalSpy current(_stack.get(), &PageStack::currentChanged);
    QWidget *root = _stack->currentPage();
    QWidget *second = makePage(QStringLiteral("second"));
    _stack->push(second);
    // The signal comes when the push starts, not when the slide ends: the clock has not moved yet.
    QCOMPARE(current.count(), 1);
    QCOMPARE(_stack->currentPage(), second);
    QVERIFY(_stack->isAnimating());
    // Before the first tick the page waits just beyond the right edge, at x 600 in a stack 600 px
    // wide.
    QCOMPARE(second->x(), _stack->width());

    _clock->advance(PageStack::kTransitionMs / 2);
    QVERIFY(second->x() > 0);
    QVERIFY(second->x() < _stack->width());
    // The page below is still in view, shifted to the left.
    QVERIFY(root->isVisible());
    QVERIFY(root->x() < 0);

    // The two integer halves add up to the whole slide only while kTransitionMs is even; an odd
    // value would leave the slide 1 ms short here.
    _clock->advance(PageStack::kTransitionMs / 2);
    QVERIFY(!_stack->isAnimating());
    QCOMPARE(second->geometry(), _stack->rect());
    QVERIFY(!root->isVisible());
    // A finished slide must leave nothing scheduled on the clock.
    QCOMPARE(_clock->pendingCount(), 0);
}

void TstPageStack::popSlidesOutAndDeletesThePage()
{
    _pushSecond();
    // A QPointer, because the page is deleted in the course of this test and the last check waits
    // for the pointer to turn null.
    QPointer<QWidget> second = _stack->currentPage();
    QSignalSpy popped(_stack.get(), &PageStack::popped);
    QVERIFY(_stack->pop());
    QVERIFY(_stack->isAnimating());
    _clock->advance(PageStack::kTransitionMs / 2);
    // popped is held back until the slide is over, since the page is still in view until then.
    QCOMPARE(popped.count(), 0);
    QVERIFY(second->x() > 0);
    _clock->advance(PageStack::kTransitionMs / 2);
    QCOMPARE(popped.count(), 1);
    // This also shows that the page is still alive just after the signal: had it been deleted,
    // data() would be null and would not match the argument.
    QCOMPARE(popped.at(0).at(0).value<QWidget *>(), second.data());
    QCOMPARE(_stack->count(), 1);
    QVERIFY(_stack->currentPage()->isVisible());
    QCOMPARE(_stack->currentPage()->geometry(), _stack->rect());
    // The deletion is left to the event loop, so this polls and lets events run instead of
    // checking once.
    QTRY_VERIFY(second.isNull());
}

void TstPageStack::rootPageIsNeverPopped()
{
    QSignalSpy popped(_stack.get(), &PageStack::popped);
    QVERIFY(!_stack->pop());
    // Runs the clock for a whole slide, so that a pop which was refused but still got scheduled
    // would show up in the counts below.
    _clock->advance(PageStack::kTransitionMs);
    QCOMPARE(_stack->count(), 1);
    QCOMPARE(popped.count(), 0);
}

void TstPageStack::pushDuringTransitionEndsTheRunningOne()
{
    QWidget *second = makePage(QStringLiteral("second"));
    _stack->push(second);
    _clock->advance(50);
    QWidget *third = makePage(QStringLiteral("third"));
    _stack->push(third);
    QCOMPARE(_stack->count(), 3);
    QVERIFY(!second->isVisible() || second->x() <= 0);
    // Cut off at 50 ms, the second page's own slide would leave it somewhere between 0 and 600. A
    // position of 0 or less means that it was moved to its end place at once and now only shifts
    // left as the page below.
    QCOMPARE(second->x() <= 0, true);
    _clock->advance(PageStack::kTransitionMs);
    QCOMPARE(third->geometry(), _stack->rect());
    QVERIFY(!second->isVisible());

    // A pop during a push's slide removes the page that was being pushed.
    QWidget *fourth = makePage(QStringLiteral("fourth"));
    _stack->push(fourth);
    _clock->advance(50);
    // The pop comes 50 ms into the push, so it has to work on a page that has not yet arrived.
    QVERIFY(_stack->pop());
    _clock->advance(PageStack::kTransitionMs);
    QCOMPARE(_stack->currentPage(), third);
}

void TstPageStack::popToRootDropsThePagesBetween()
{
    _pushSecond();
    _stack->push(makePage(QStringLiteral("third")));
    _clock->advance(PageStack::kTransitionMs);
    QSignalSpy popped(_stack.get(), &PageStack::popped);
    _stack->popToRoot();
    _clock->advance(PageStack::kTransitionMs);
    // One signal for each page dropped, "third" and "second", although only one call was made.
    QCOMPARE(popped.count(), 2);
    QCOMPARE(_stack->count(), 1);
    QCOMPARE(_stack->currentPage()->objectName(), QStringLiteral("root"));
}

void TstPageStack::zeroDurationIsImmediate()
{
    _stack->setTransitionDuration(0);
    QWidget *second = makePage(QStringLiteral("second"));
    _stack->push(second);
    // The clock is never moved in this test, so both the push and the pop must be complete when
    // their calls return.
    QVERIFY(!_stack->isAnimating());
    QCOMPARE(second->geometry(), _stack->rect());
    QVERIFY(_stack->pop());
    QCOMPARE(_stack->count(), 1);
    QCOMPARE(_clock->pendingCount(), 0);
}

// A page closed from the keyboard hands it back to the control that opened it, as a screen
// reader announces it: that control while it is there and shows, the one built in its place
// under its name, else the first control of the page that shows again; never the bare page.
void TstPageStack::popGivesTheKeyboardBack_data()
{
    // "opener" says what happens to the button that had the keyboard while its page is covered.
    // "depth" gives the number of pages pushed by its size and the way back by its sign: positive
    // pops once, negative goes to the root. "lands" is the object name of the control that must
    // end up with the keyboard.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("lands");
    QTest::newRow("opener kept") << "kept" << true << 1 << "rootOpener";
    QTest::newRow("opener kept, no slide") << "kept" << false << 1 << "rootOpener";
    QTest::newRow("opener built anew") << "rebuilt" << true << 1 << "rootOpener";
    QTest::newRow("opener removed") << "removed" << true << 1 << "rootButton";
    QTest::newRow("opener hidden") << "hidden" << false << 1 << "rootButton";
    // Pushed without the keyboard on it, told whose page it is.
    QTest::newRow("opener given") << "given" << true << 1 << "rootOpener";
    // One pop uncovers the second page, not the root, so the keyboard goes to the button that had
    // it when "third" was pushed.
    QTest::newRow("two pages deep, back once") << "kept" << true << 2 << "secondButton";
    // A depth of -2: two pages pushed, then back to the first page at once.
    QTest::newRow("two pages deep, back to the first") << "kept" << true << -2 << "rootOpener";
}

void TstPageStack::popGivesTheKeyboardBack()
{
    QFETCH(QString, opener);
    QFETCH(bool, animated);
    QFETCH(int, depth);
    QFETCH(QString, lands);
    _stack->activateWindow();
    // Without an active window, setFocus() only notes the widget and QApplication::focusWidget()
    // does not report it.
    QVERIFY(QTest::qWaitForWindowActive(_stack.get()));
    QWidget *root = _stack->currentPage();
    auto *open = new Button(QStringLiteral("Open"), Button::Kind::text);
    open->setObjectName(QStringLiteral("rootOpener"));
    root->layout()->addWidget(open);
    // A widget added to the layout of a visible page is shown from the event loop, and a hidden
    // widget cannot take the focus yet, so this waits before setFocus().
    QTRY_VERIFY(open->isVisible());
    open->setFocus(Qt::TabFocusReason);
    if (opener == QLatin1String("given")) {
        // With the focus cleared, the push cannot learn the opener from the keyboard. setOpener()
        // has to name it below.
        open->clearFocus();
    }
    QWidget *second = makePage(QStringLiteral("second"));
    _stack->push(second, animated);
    _clock->advance(PageStack::kTransitionMs);
    if (opener == QLatin1String("given")) {
        _stack->setOpener(second, open);
        second->findChild<QWidget *>(QStringLiteral("secondButton"))->setFocus(Qt::TabFocusReason);
    }
    // Except in the "given" row, the test has not focused anything on the new page, so the push
    // itself must have moved the keyboard there.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("secondButton"));
    if (qAbs(depth) > 1) {
        _stack->push(makePage(QStringLiteral("third")), animated);
        _clock->advance(PageStack::kTransitionMs);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("thirdButton"));
    }
    // What became of the opener while it was covered.
    if (opener == QLatin1String("rebuilt")) {
        delete open;
        auto *again = new Button(QStringLiteral("Open"), Button::Kind::text);
        // Only the object name ties this button to the deleted one; the pointer to the old opener
        // is of no use any more.
        again->setObjectName(QStringLiteral("rootOpener"));
        root->layout()->addWidget(again);
    } else if (opener == QLatin1String("removed")) {
        delete open;
    } else if (opener == QLatin1String("hidden")) {
        open->hide();
    }
    if (depth < 0) {
        _stack->popToRoot(animated);
    } else {
        QVERIFY(_stack->pop(animated));
    }
    _clock->advance(PageStack::kTransitionMs);
    // Polls because the focus may settle only once events have run. The null check comes first
    // since there may be no focus widget at all, and the message then says "nothing".
    QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == lands,
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                        : QStringLiteral("nothing")));
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused->isVisible());
    // The focus must be on the page now shown, not on a control of the page that is leaving.
    QVERIFY(_stack->currentPage()->isAncestorOf(focused));
    // A screen reader hears a named control that has the focus.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(focused);
    QVERIFY(spoken);
    QVERIFY(spoken->state().focused);
    QVERIFY(!spoken->text(QAccessible::Name).isEmpty());
}

// A page that pushes a page over itself, or pops itself, while the stack resizes it: the
// stack then shows the new top page alone, never the one it was resizing.
void TstPageStack::pageChangedByItsOwnResize_data()
{
    QTest::addColumn<bool>("pushes");
    QTest::newRow("narrowed, the page pushes one over itself") << true;
    QTest::newRow("widened, the pushed page pops itself") << false;
}

void TstPageStack::pageChangedByItsOwnResize()
{
    QFETCH(bool, pushes);
    // The stack from init() already has a plain root page, while this test needs its hooks in
    // place from the first page and its own starting width.
    _stack.reset();
    _stack = std::make_unique<PageStack>();
    _stack->setClock(_clock.get());
    // The start and end widths lie on either side of the hooks' limit of 500: 600 shrinks to 400
    // in one row, 400 grows to 600 in the other.
    _stack->resize(pushes ? 600 : 400, 400);
    PageStack *stack = _stack.get();
    QPointer<QWidget> pushed;
    auto *root = new ResizeHookPage([&, stack](int width) {
        // The check on "pushed" keeps a further resize below 500 from pushing a second page.
        if (pushes && width < 500 && !pushed) {
            pushed = makePage(QStringLiteral("pushed"));
            // Not animated, like the other pushes and pops here, so the result can be checked
            // straight after the resize without moving the clock.
            stack->push(pushed, false);
        }
    });
    stack->push(root, false);
    if (!pushes) {
        pushed = new ResizeHookPage([stack](int width) {
            if (width >= 500) {
                stack->pop(false);
            }
        });
        stack->push(pushed, false);
    }
    stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(stack));
    // Shows that neither hook fired during the pushes and the first showing, so the change in
    // count below comes from the resize alone.
    QCOMPARE(stack->count(), pushes ? 1 : 2);

    // The hook runs inside this call and changes the stack while it is still resizing its pages.
    stack->resize(pushes ? 400 : 600, 400);
    QCOMPARE(stack->count(), pushes ? 2 : 1);
    QWidget *top = stack->currentPage();
    QCOMPARE(top, pushes ? pushed.data() : root);
    QVERIFY(top->isVisible());
    QCOMPARE(top->geometry(), stack->rect());
    QWidget *other = pushes ? static_cast<QWidget *>(root) : pushed.data();
    // In the "pops itself" row this is the popped page. It has to outlive the resize event it is
    // still handling, so it is hidden by now but not yet deleted.
    QVERIFY(other);
    QVERIFY(!other->isVisible());
    // The shade belongs to a transition and must not be left lying over the page that now shows.
    QVERIFY(!stack->findChild<QWidget *>(QStringLiteral("pageShade"))->isVisible());
}

void TstPageStack::edgeDrag_data()
{
    QTest::addColumn<int>("startX");
    QTest::addColumn<int>("endX");
    QTest::addColumn<int>("lastStepMs"); // time of the last move before the release
    QTest::addColumn<bool>("pops");
    // The stack is 600 px wide: a third is 200 px.
    QTest::newRow("past a third") << 4 << 300 << 200 << true;
    QTest::newRow("short and slow springs back") << 4 << 120 << 200 << false;
    // Same path as the row above; only the speed differs. The middle is (4 + 120) / 2 = 62, so the
    // last step covers 58 px: in 200 ms that is about 0.3 px per ms, in 10 ms it is 5.8.
    QTest::newRow("short but flung") << 4 << 120 << 10 << true;
    // Travels 340 px, more than a third, so only the starting point can keep the page from being
    // popped.
    QTest::newRow("starts outside the edge strip") << 60 << 400 << 200 << false;
}

void TstPageStack::edgeDrag()
{
    QFETCH(int, startX);
    QFETCH(int, endX);
    QFETCH(int, lastStepMs);
    QFETCH(bool, pops);
    _pushSecond();
    QWidget *second = _stack->currentPage();
    auto *button = second->findChild<Button *>(QStringLiteral("secondButton"));
    QSignalSpy clicked(button, &Button::clicked);
    QSignalSpy popped(_stack.get(), &PageStack::popped);
    // The press lands on the page's own button, which sits at the left edge.
    const int y = button->mapTo(_stack.get(), button->rect().center()).y();
    // The drag is tested from a press on a child control, which must not swallow it. If the button
    // moved away from the edge, the rows would no longer cover that.
    QVERIFY(button->geometry().left() < PageStack::kEdgeWidth);

    send(button, QEvent::MouseButtonPress, {startX, y}, _stack.get(), Qt::LeftButton);
    const int middle = (startX + endX) / 2;
    // The first half of the drag is slow in all rows, so a fling can come only from the last step.
    _clock->advance(200);
    send(button, QEvent::MouseMove, {middle, y}, _stack.get(), Qt::LeftButton);
    if (startX < PageStack::kEdgeWidth) {
        // The page follows the pointer.
        QVERIFY(second->x() > 0);
    } else {
        QCOMPARE(second->x(), 0);
    }
    _clock->advance(lastStepMs);
    send(button, QEvent::MouseMove, {endX, y}, _stack.get(), Qt::LeftButton);
    // Released at the same point and clock time as the last move, so the release adds neither
    // distance nor time.
    send(button, QEvent::MouseButtonRelease, {endX, y}, _stack.get(), Qt::NoButton);
    // Lets either ending run out: the slide away after a pop, or the spring back to x 0.
    _clock->advance(PageStack::kTransitionMs);

    QVERIFY(!_stack->isAnimating());
    QCOMPARE(popped.count(), pops ? 1 : 0);
    QCOMPARE(_stack->count(), pops ? 1 : 2);
    QCOMPARE(_stack->currentPage()->geometry(), _stack->rect());
    // A drag never clicks what it started on.
    QCOMPARE(clicked.count(), 0);
}

void TstPageStack::pressAwayFromTheEdgeStillClicks()
{
    _pushSecond();
    auto *button = _stack->currentPage()->findChild<Button *>(QStringLiteral("secondButton"));
    QSignalSpy clicked(button, &Button::clicked);
    // A press in the edge strip that does not move is an ordinary click.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(_stack->count(), 2);
}

// Whatever waits for the kit's animations to settle (a screenshot, a journey before it looks
// at a page) waits for a slide too, however it started.
void TstPageStack::slideCountsAsARunningAnimation_data()
{
    // Either "push", "pop", or "drag" followed by the x at which the pointer lets go.
    QTest::addColumn<QString>("start");
    QTest::newRow("push") << QStringLiteral("push");
    QTest::newRow("pop") << QStringLiteral("pop");
    QTest::newRow("edge drag let go past a third") << QStringLiteral("drag 300");
    QTest::newRow("edge drag let go short, springing back") << QStringLiteral("drag 120");
}

void TstPageStack::slideCountsAsARunningAnimation()
{
    QFETCH(QString, start);
    if (start == QLatin1String("push")) {
        // Checked before the slide begins, so that the unsettled state found later can only come
        // from the slide.
        QVERIFY(TestSupport::animationsSettled(_stack.get()));
        _stack->push(makePage(QStringLiteral("second")));
    } else {
        _pushSecond();
        QVERIFY(TestSupport::animationsSettled(_stack.get()));
        if (start == QLatin1String("pop")) {
            QVERIFY(_stack->pop());
        } else {
            auto *button =
                _stack->currentPage()->findChild<Button *>(QStringLiteral("secondButton"));
            const int y = button->mapTo(_stack.get(), button->rect().center()).y();
            // Skips the five characters of "drag ", so "drag 300" gives 300 and "drag 120" gives
            // 120.
            const int endX = start.mid(5).toInt();
            send(button, QEvent::MouseButtonPress, {4, y}, _stack.get(), Qt::LeftButton);
            _clock->advance(200);
            send(button, QEvent::MouseMove, {endX, y}, _stack.get(), Qt::LeftButton);
            // The pointer rests for 200 ms before it lets go, so the rows differ in distance and
            // not in a flick at the end.
            _clock->advance(200);
            send(button, QEvent::MouseButtonRelease, {endX, y}, _stack.get(), Qt::NoButton);
        }
    }
    QVERIFY(_stack->isAnimating());
    QVERIFY(!TestSupport::animationsSettled(_stack.get()));
    // One frame further on, the slide must still count as running; reporting it only at its start
    // would not be enough.
    _clock->advance(KitClock::kFrameMs);
    QVERIFY(_stack->isAnimating());
    QVERIFY(!TestSupport::animationsSettled(_stack.get()));
    // A whole slide's time on top of the frame already spent is sure to reach the end.
    _clock->advance(PageStack::kTransitionMs);
    QVERIFY(!_stack->isAnimating());
    QVERIFY(TestSupport::animationsSettled(_stack.get()));
}

void TstPageStack::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstPageStack::gallery()
{
    QFETCH(bool, dark);
    // Set before the second page is built, so that both pages are painted in this row's
    // brightness.
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    _pushSecond();
    QWidget *second = _stack->currentPage();
    auto *button = second->findChild<Button *>(QStringLiteral("secondButton"));
    const int y = button->mapTo(_stack.get(), button->rect().center()).y();
    send(button, QEvent::MouseButtonPress, {4, y}, _stack.get(), Qt::LeftButton);
    // The clock does not move between press and picture: the page's position during a drag comes
    // from the pointer, so the picture shows the same moment on each run.
    send(button, QEvent::MouseMove, {250, y}, _stack.get(), Qt::LeftButton);
    QVERIFY(second->x() > 200);
    // The brightness is part of the file name, so the dark row does not overwrite the picture of
    // the light one.
    const QString path =
        QDir(TestSupport::screenshotDir())
            .filePath(QStringLiteral("kit_page_stack_drag_%1.png")
                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    QVERIFY(_stack->grab().save(path));
    // Let go at 250, past the 200 px that make a third, so the drag ends in a pop and one page is
    // left.
    send(button, QEvent::MouseButtonRelease, {250, y}, _stack.get(), Qt::NoButton);
    _clock->advance(PageStack::kTransitionMs);
    QCOMPARE(_stack->count(), 1);
    // The theme is shared by the whole program, so light is set again for whatever runs next.
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstPageStack)

} // namespace tst_page_stack

#include "tst_page_stack.moc"
