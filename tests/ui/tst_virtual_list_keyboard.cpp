// A virtual list with the keyboard alone: Tab reaches the controls of every row, the rows not
// built yet included, in the rows' order and before anything after the list; each control
// that takes the focus is scrolled wholly into view, clear of a floating bar over the list;
// and the list's end can be scrolled above that bar.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/floating_nav_bar.h"
#include "ui/kit.h"
#include "ui/virtual_list.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>

namespace tst_virtual_list_keyboard {

namespace {

constexpr int kRows = 60;

// Every tenth row is a heading without controls; the others have two buttons. Rows named in
// `gone` have left the data.
class Rows : public VirtualListAdapter
{
public:
    int created = 0;
    QList<int> gone;
    int rowCount() const override { return kRows - int(gone.size()); }
    QString rowId(int row) const override { return QString::number(numberOf(row)); }
    int rowKind(int row) const override { return numberOf(row) % 10 == 0 ? 1 : 0; }
    QWidget *createRow(int kind, QWidget *parent) override
    {
        ++created;
        auto *row = new QWidget(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->addWidget(new QLabel(row), 1);
        if (kind == 0) {
            for (const char *name : {"a", "b"}) {
                auto *button = new Button(QString::fromLatin1(name), Button::Kind::outlined, row);
                button->setObjectName(QString::fromLatin1(name));
                line->addWidget(button);
            }
        }
        return row;
    }
    void bindRow(QWidget *widget, int row) override
    {
        widget->setProperty("row", numberOf(row));
        widget->findChild<QLabel *>()->setText(QStringLiteral("Row %1").arg(numberOf(row)));
    }
    int estimatedRowHeight(int) const override { return 56; }

private:
    // The number the row at this place has, counting the rows that are gone.
    int numberOf(int row) const
    {
        for (int n = 0; n < kRows; ++n) {
            if (!gone.contains(n) && row-- == 0) {
                return n;
            }
        }
        return -1;
    }
};

// A window with a button before the list and one after it, the after one made before the
// list has built any row (Qt's own Tab order is the order widgets are made in).
struct Window
{
    QWidget window;
    Button *before;
    VirtualList *list;
    Button *after;
    FloatingNavBar *bar = nullptr;
    Rows rows;

    explicit Window(bool withBar)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        before = new Button(QStringLiteral("Before"));
        before->setObjectName(QStringLiteral("before"));
        list = new VirtualList;
        list->setSpacing(4);
        after = new Button(QStringLiteral("After"));
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(before);
        column->addWidget(list, 1);
        column->addWidget(after);
        if (withBar) {
            // As the narrow shell lays its bar over the page's bottom.
            bar = new FloatingNavBar(&window);
            bar->addItem(QStringLiteral("one"), QStringLiteral("home"), QStringLiteral("One"));
            bar->raise();
        }
        window.resize(480, 640);
        list->setAdapter(&rows);
        window.show();
    }

    // Where a widget is in the list's view, and what of the view shows it.
    QString whereItIs(QWidget *w) const
    {
        QWidget *view = list->findChild<QWidget *>(QStringLiteral("virtualListViewport"));
        if (!view->isAncestorOf(w)) {
            return QStringLiteral("%1, not in a row").arg(w->metaObject()->className());
        }
        const QRect r(w->mapTo(view, QPoint()), w->size());
        int bottom = view->height();
        if (bar && bar->isVisible()) {
            bottom = std::min(bottom, bar->y() - view->mapTo(&window, QPoint()).y());
        }
        if (r.top() >= 0 && r.bottom() < bottom) {
            return {};
        }
        return QStringLiteral("row %1 %2 at %3..%4 of a view showing 0..%5")
            .arg(rowOf(w))
            .arg(w->objectName())
            .arg(r.top())
            .arg(r.bottom())
            .arg(bottom - 1);
    }
    int rowOf(const QWidget *w) const
    {
        for (const QWidget *p = w; p; p = p->parentWidget()) {
            if (p->property("row").isValid()) {
                return p->property("row").toInt();
            }
        }
        return -1;
    }
};

QString stopName(const Window &w, const QWidget *focus)
{
    if (!focus) {
        return QStringLiteral("nothing");
    }
    const int row = w.rowOf(focus);
    return row >= 0 ? QStringLiteral("%1%2").arg(row).arg(focus->objectName())
                    : focus->objectName();
}

// The stops Tab should make from the first row on: each row's a and b, headings passed by.
QStringList rowStops()
{
    QStringList stops;
    for (int row = 0; row < kRows; ++row) {
        if (row % 10 != 0) {
            stops << QStringLiteral("%1a").arg(row) << QStringLiteral("%1b").arg(row);
        }
    }
    return stops;
}

} // namespace

class TstVirtualListKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void tabReachesEveryRowInView_data();
    void tabReachesEveryRowInView();
    void endScrollsAboveTheBar();
    void rowLeavingTheDataPassesTheKeyboardOn_data();
    void rowLeavingTheDataPassesTheKeyboardOn();
};

void TstVirtualListKeyboard::tabReachesEveryRowInView_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("withBar");
    QTest::newRow("Tab") << true << false;
    QTest::newRow("Shift+Tab") << false << false;
    QTest::newRow("Tab, a bar over the list") << true << true;
    QTest::newRow("Shift+Tab, a bar over the list") << false << true;
}

void TstVirtualListKeyboard::tabReachesEveryRowInView()
{
    QFETCH(bool, forward);
    QFETCH(bool, withBar);
    Window w(withBar);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));

    QStringList expected = rowStops();
    if (forward) {
        w.before->setFocus(Qt::TabFocusReason);
        expected.prepend(QStringLiteral("virtualList"));
        expected << QStringLiteral("after");
    } else {
        // From the end of the list back up to its first row, the list itself and before it.
        w.list->scrollToBottom();
        w.after->setFocus(Qt::BacktabFocusReason);
        std::reverse(expected.begin(), expected.end());
        expected << QStringLiteral("virtualList") << QStringLiteral("before");
    }
    w.list->setObjectName(QStringLiteral("virtualList"));

    QStringList visited;
    QStringList hidden;
    int mostWidgets = 0;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget *focus = QApplication::focusWidget();
        visited << stopName(w, focus);
        if (focus && focus != w.list && w.list->isAncestorOf(focus)) {
            if (const QString where = w.whereItIs(focus); !where.isEmpty()) {
                hidden << where;
            }
        }
        mostWidgets = std::max(mostWidgets, w.list->liveRowWidgetCount());
    }
    QCOMPARE(visited.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
    // The rows are built as the focus comes to them, a screenful at a time.
    QVERIFY2(mostWidgets < 30, qPrintable(QString::number(mostWidgets)));
}

// Scrolled to its end, the list's last row lies above a bar laid over its bottom, however
// little bottom padding the list has of its own.
void TstVirtualListKeyboard::endScrollsAboveTheBar()
{
    Window w(true);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.list->setPadding(0, 4);
    w.list->scrollToBottom();
    QWidget *last = w.list->rowWidget(kRows - 1);
    QVERIFY(last);
    const int lastBottom = last->mapTo(&w.window, QPoint(0, last->height())).y();
    QVERIFY2(lastBottom <= w.bar->y(), qPrintable(QStringLiteral("the last row ends at %1, the bar "
                                                                 "starts at %2")
                                                      .arg(lastBottom)
                                                      .arg(w.bar->y())));
}

// The row that holds the keyboard leaves the data (a post restored out of the deleted ones,
// a conversation archived): the keyboard goes on to the same control of the row after it,
// else to the list's first row, as a screen reader then announces; never to the list alone.
void TstVirtualListKeyboard::rowLeavingTheDataPassesTheKeyboardOn_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("lands");
    QTest::newRow("its second control") << "4b" << 4 << "5b";
    QTest::newRow("its first control") << "4a" << 4 << "5a";
    QTest::newRow("a heading after it") << "9b" << 9 << "11b";
    QTest::newRow("the last row") << "59a" << 59 << "1a";
    QTest::newRow("another row goes") << "4a" << 2 << "4a";
}

void TstVirtualListKeyboard::rowLeavingTheDataPassesTheKeyboardOn()
{
    QFETCH(QString, focused);
    QFETCH(int, removed);
    QFETCH(QString, lands);
    Window w(false);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const int row = focused.chopped(1).toInt();
    w.list->scrollToRow(row, VirtualList::Position::visible);
    QWidget *rowWidget = w.list->rowWidget(row);
    QVERIFY(rowWidget);
    auto *control = rowWidget->findChild<QWidget *>(focused.right(1));
    QVERIFY(control);
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(stopName(w, QApplication::focusWidget()), focused);

    w.rows.gone << removed;
    w.list->reload();
    QTRY_COMPARE(stopName(w, QApplication::focusWidget()), lands);
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now->isVisible());
    QCOMPARE(w.whereItIs(now), QString());
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(now);
    QVERIFY(spoken && spoken->state().focused);
    QCOMPARE(spoken->text(QAccessible::Name), focused.right(1));
}

VARNEL_TEST_MAIN(TstVirtualListKeyboard)

} // namespace tst_virtual_list_keyboard

#include "tst_virtual_list_keyboard.moc"
