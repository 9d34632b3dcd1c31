// The kit's scroll area with the keyboard: whatever Tab gives the focus to is scrolled wholly
// into view first, clear of a floating bar laid over the area's bottom, also when the focus
// comes from outside the area (Tab going round to a field scrolled out of view); a click
// scrolls nothing.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/floating_nav_bar.h"
#include "ui/kit.h"
#include "ui/scroll_area.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScrollBar>

namespace tst_scroll_area {

namespace {

struct Window
{
    QWidget window;
    Button *before;
    ScrollArea *area;
    Button *after;
    FloatingNavBar *bar = nullptr;
    QList<Button *> controls;

    Window(bool withBar, Qt::Orientation orientation)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        before = new Button(QStringLiteral("Before"));
        before->setObjectName(QStringLiteral("before"));
        area = new ScrollArea;
        auto *content = new QWidget;
        QBoxLayout *line = orientation == Qt::Vertical
                               ? static_cast<QBoxLayout *>(new QVBoxLayout(content))
                               : new QHBoxLayout(content);
        line->setSpacing(24);
        for (int i = 0; i < 16; ++i) {
            auto *control = new Button(QStringLiteral("Control %1").arg(i));
            control->setObjectName(QString::number(i));
            line->addWidget(control);
            controls << control;
        }
        if (orientation == Qt::Horizontal) {
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setFixedHeight(80);
        }
        area->setContent(content);
        after = new Button(QStringLiteral("After"));
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(before);
        column->addWidget(area, 1);
        column->addStretch(orientation == Qt::Horizontal ? 1 : 0);
        column->addWidget(after);
        if (withBar) {
            bar = new FloatingNavBar(&window);
            bar->addItem(QStringLiteral("one"), QStringLiteral("home"), QStringLiteral("One"));
            bar->raise();
        }
        window.resize(480, 640);
        window.show();
    }

    // Empty when the control shows whole in the area's view, above the bar.
    QString whereItIs(QWidget *w) const
    {
        QWidget *view = area->viewport();
        const QRect r(w->mapTo(view, QPoint()), w->size());
        QRect shown = view->rect();
        if (bar && bar->isVisible()) {
            shown.setBottom(
                std::min(shown.bottom(), bar->y() - view->mapTo(&window, QPoint()).y() - 1));
        }
        if (shown.contains(r)) {
            return {};
        }
        return QStringLiteral("%1 at (%2, %3)..(%4, %5) of a view showing (%6, %7)..(%8, %9)")
            .arg(w->objectName())
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom())
            .arg(shown.left())
            .arg(shown.top())
            .arg(shown.right())
            .arg(shown.bottom());
    }
    void scrollTo(bool end)
    {
        for (QScrollBar *s : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            s->setValue(end ? s->maximum() : s->minimum());
        }
    }
};

} // namespace

class TstScrollArea : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void tabShowsEachControlWhole_data();
    void tabShowsEachControlWhole();
    void aClickScrollsNothing();
};

void TstScrollArea::tabShowsEachControlWhole_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("withBar");
    QTest::addColumn<int>("orientation");
    for (bool withBar : {false, true}) {
        for (bool forward : {true, false}) {
            const QString name = QStringLiteral("%1%2").arg(
                forward ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab"),
                withBar ? QStringLiteral(", a bar over the area") : QString());
            QTest::newRow(qPrintable(name)) << forward << withBar << int(Qt::Vertical);
        }
    }
    QTest::newRow("Tab along a strip") << true << false << int(Qt::Horizontal);
    QTest::newRow("Shift+Tab along a strip") << false << false << int(Qt::Horizontal);
}

void TstScrollArea::tabShowsEachControlWhole()
{
    QFETCH(bool, forward);
    QFETCH(bool, withBar);
    QFETCH(int, orientation);
    Window w(withBar, Qt::Orientation(orientation));
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // The area scrolled away from where the keyboard comes in: its first control is out of
    // view when Tab comes from before it, its last one when Shift+Tab comes from after it.
    w.scrollTo(forward);
    (forward ? w.before : w.after)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);

    QStringList hidden;
    QStringList visited;
    for (int i = 0; i < w.controls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        if (w.area->isAncestorOf(focus)) {
            if (const QString where = w.whereItIs(focus); !where.isEmpty()) {
                hidden << where;
            }
        }
    }
    QStringList expected;
    for (int i = 0; i < w.controls.size(); ++i) {
        expected << QString::number(forward ? i : int(w.controls.size()) - 1 - i);
    }
    QCOMPARE(visited, expected);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
}

// A control the user clicks is where they see it: half shown, it stays as it is.
void TstScrollArea::aClickScrollsNothing()
{
    Window w(true, Qt::Vertical);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    Button *half = nullptr;
    for (Button *control : std::as_const(w.controls)) {
        const int top = control->mapTo(w.area->viewport(), QPoint()).y();
        if (top < w.area->viewport()->height() && top + control->height() > w.bar->y() - 40) {
            half = control;
            break;
        }
    }
    QVERIFY(half);
    const int before = w.area->verticalScrollBar()->value();
    QTest::mouseClick(half, Qt::LeftButton, {}, QPoint(half->width() / 2, 4));
    QVERIFY(half->hasFocus());
    QCOMPARE(w.area->verticalScrollBar()->value(), before);
}

VARNEL_TEST_MAIN(TstScrollArea)

} // namespace tst_scroll_area

#include "tst_scroll_area.moc"
