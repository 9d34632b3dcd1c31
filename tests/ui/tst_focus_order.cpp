// Tab goes through a window in the order it shows, whatever order its widgets were made in: a
// header laid over a page's top before the page, a bar laid over its bottom after it, a panel
// laid out beside the page after it, and Shift+Tab the other way round.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/kit.h"

#include <QApplication>
#include <QBoxLayout>

namespace tst_focus_order {

namespace {

// A region of two buttons, named "<name>1" and "<name>2".
QWidget *region(const QString &name, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    auto *line = new QHBoxLayout(w);
    for (int i = 1; i <= 2; ++i) {
        auto *button = new Button(name + QString::number(i), Button::Kind::outlined);
        button->setObjectName(name + QString::number(i));
        line->addWidget(button);
    }
    return w;
}

} // namespace

class TstFocusOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void tabGoesAsTheWindowShows_data();
    void tabGoesAsTheWindowShows();
};

void TstFocusOrder::tabGoesAsTheWindowShows_data()
{
    // (Three regions each: the order Tab goes round is a cycle.)
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<QString>("order");
    QTest::newRow("a header made after the page over its top, a bar made before it over its "
                  "bottom")
        << QStringLiteral("overlaid") << QStringLiteral("header1 header2 page1 page2 bar1 bar2");
    QTest::newRow("the same over a laid out page")
        << QStringLiteral("overlaid, laid out")
        << QStringLiteral("header1 header2 page1 page2 bar1 bar2");
    QTest::newRow("a panel in the window before the page, laid out after it")
        << QStringLiteral("panel") << QStringLiteral("rail1 rail2 page1 page2 panel1 panel2");
}

void TstFocusOrder::tabGoesAsTheWindowShows()
{
    QFETCH(QString, arrangement);
    QFETCH(QString, order);
    QWidget window;
    window.resize(600, 400);
    if (arrangement.startsWith(QLatin1String("overlaid"))) {
        QWidget *bar = region(QStringLiteral("bar"), &window);
        QWidget *page = region(QStringLiteral("page"));
        if (arrangement.endsWith(QLatin1String("laid out"))) {
            (new QVBoxLayout(&window))->addWidget(page);
        } else {
            page->setParent(&window);
            page->setGeometry(0, 0, 600, 400);
        }
        QWidget *header = region(QStringLiteral("header"), &window);
        header->setGeometry(0, 0, 600, 80);
        bar->setGeometry(0, 320, 600, 80);
        bar->raise();
    } else {
        // (Qt's order is the order widgets came into the window.)
        QWidget *rail = region(QStringLiteral("rail"), &window);
        QWidget *panel = region(QStringLiteral("panel"), &window);
        QWidget *page = region(QStringLiteral("page"));
        auto *row = new QHBoxLayout(&window);
        row->addWidget(rail);
        row->addWidget(page);
        row->addWidget(panel);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());

    const QStringList expected = order.split(QLatin1Char(' '));
    window.findChild<QWidget *>(expected.last())->setFocus(Qt::OtherFocusReason);
    QStringList forwards;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forwards << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forwards, expected);
    QStringList backwards;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backwards.prepend(QApplication::focusWidget()->objectName());
    }
    // Back from the last stop round to it: the one before it first, itself last.
    QStringList round = expected;
    round.prepend(round.takeLast());
    QCOMPARE(backwards, round);
}

VARNEL_TEST_MAIN(TstFocusOrder)

} // namespace tst_focus_order

#include "tst_focus_order.moc"
