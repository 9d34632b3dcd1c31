// Controls that take the keyboard focus as a whole (a tab strip, a segmented button, a list):
// a screen reader hears what they are (their name) and which tab or segment is current, and
// the focus that Tab brings shows a ring that a click's focus does not.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/kit_accessibility.h"
#include "ui/segmented_button.h"
#include "ui/tab_bar.h"
#include "ui/virtual_list.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QScopeGuard>

namespace tst_composite_focus {

namespace {

// The data table holds these as int and the test casts them back with Kind(kind), so the three
// names must stay in step with the switch in Window.
enum class Kind { tabs, segments, list };

struct Window
{
    QWidget window;
    Button *before;
    QWidget *control = nullptr;
    VirtualListFunctions rows;

    // Builds a column with the button first and the control under test below it. That order
    // matters: the test presses Tab on the button and expects the very next stop to be the
    // control.
    explicit Window(Kind kind)
    {
        auto *column = new QVBoxLayout(&window);
        before = new Button(QStringLiteral("Before"));
        column->addWidget(before);
        switch (kind) {
        case Kind::tabs: {
            auto *tabs = new TabBar;
            tabs->setTabs({{QStringLiteral("Invoices"), {}}, {QStringLiteral("Payments"), {}}});
            // Index 1 is "Payments", the value and part number that the "tab strip" row expects;
            // the second of the three segments, "Light", is chosen below for the same reason.
            tabs->setCurrentIndex(1);
            control = tabs;
            break;
        }
        case Kind::segments: {
            auto *segments = new SegmentedButton;
            segments->setSegments({{QStringLiteral("system"), QStringLiteral("Automatic"), {}},
                                   {QStringLiteral("light"), QStringLiteral("Light"), {}},
                                   {QStringLiteral("dark"), QStringLiteral("Dark"), {}}});
            segments->setValue(QStringLiteral("light"));
            control = segments;
            break;
        }
        case Kind::list: {
            auto *list = new VirtualList;
            // The adapter lives in the struct and the list gets only its address, so it is filled
            // in before setAdapter. A created label is empty, and bind gives it the text of its
            // row.
            rows.count = [] { return 20; };
            rows.create = [](int, QWidget *parent) { return new QLabel(parent); };
            rows.bind = [](QWidget *w, int row) {
                static_cast<QLabel *>(w)->setText(QStringLiteral("Row %1").arg(row));
            };
            list->setAdapter(&rows);
            control = list;
            break;
        }
        }
        control->setAccessibleName(QStringLiteral("Billing history"));
        // The list takes all the spare height. For the strip and the segments the trailing stretch
        // takes it instead, so they are not pulled tall.
        column->addWidget(control, kind == Kind::list ? 1 : 0);
        column->addStretch(kind == Kind::list ? 0 : 1);
        window.resize(420, 360);
        window.show();
    }
};

} // namespace

class TstCompositeFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void namedCurrentAndRinged_data();
    void namedCurrentAndRinged();
};

void TstCompositeFocus::namedCurrentAndRinged_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("focusedPart");
    QTest::newRow("tab strip") << int(Kind::tabs) << QStringLiteral("Payments") << 1;
    QTest::newRow("segmented button") << int(Kind::segments) << QStringLiteral("Light") << 1;
    // A list has no current part to announce here: -1 skips both checks of the focused part, and
    // the expected value is empty.
    QTest::newRow("list") << int(Kind::list) << QString() << -1;
}

void TstCompositeFocus::namedCurrentAndRinged()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(int, focusedPart);
    Window w{Kind(kind)};
    // A widget reports hasFocus() only in the active window, so the focus checks below have to
    // wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));

    // Focus given by a click: no ring.
    w.control->setFocus(Qt::MouseFocusReason);
    QVERIFY(w.control->hasFocus());
    // This picture is taken with the focus already in the control, so what differs from the later
    // one is the reason the focus came with, not whether it is there.
    const QImage clicked = w.control->grab().toImage();

    QList<int> parts;
    // Installed only after the click's focus, so that parts collects just what the Tab focus
    // reports. The lambda refers to locals of this function; the guard below is declared after
    // them and so removes the observer before they go, also when a check returns early.
    KitAccessibility::setObserver([&](QAccessibleEvent *event) {
        if (event->type() == QAccessible::Focus && event->object() == w.control) {
            parts << event->child();
        }
    });
    const auto unobserve = qScopeGuard([] { KitAccessibility::setObserver({}); });
    // The focus has to leave the control first, or Tab would have nowhere to come from and no new
    // focus event would be sent.
    w.before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.control);

    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w.control);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Billing history"));
    QCOMPARE(a->text(QAccessible::Value), value);
    if (focusedPart >= 0) {
        // The part the focus is on is told, as it is when the arrows move the focus.
        QVERIFY2(parts.contains(focusedPart), qPrintable(QString::number(parts.size())));
        // The child that reports itself focused must be the one found by index, so both ways a
        // screen reader can reach the part agree.
        QCOMPARE(a->focusChild(), a->child(focusedPart));
    }
    const QImage tabbed = w.control->grab().toImage();
    QVERIFY2(tabbed != clicked, "the focus Tab brought shows no ring");
}

VARNEL_TEST_MAIN(TstCompositeFocus)

} // namespace tst_composite_focus

#include "tst_composite_focus.moc"
