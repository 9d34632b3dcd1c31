// TabBar: a scrollable strip keeps its current tab in view when it narrows.

#include "support/test_support.h"
#include "ui/kit.h"
#include "ui/tab_bar.h"

namespace tst_tab_bar {

// Narrows a scrollable TabBar and checks that its current tab still lies within the strip. Each
// row makes one of 15 tabs current, at index 0, 7 or 14, in a strip at least 1600 px wide, then
// shrinks that same bar to 420 px.
class TstTabBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void currentTabStaysInViewWhenNarrowed_data();
    void currentTabStaysInViewWhenNarrowed();
};

void TstTabBar::currentTabStaysInViewWhenNarrowed_data()
{
    QTest::addColumn<int>("current");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 7;
    QTest::newRow("last") << 14;
}

void TstTabBar::currentTabStaysInViewWhenNarrowed()
{
    QFETCH(int, current);
    TabBar bar;
    bar.setScrollable(true);
    for (int i = 0; i < 15; ++i) {
        bar.addTab(QStringLiteral("Section %1").arg(i + 1), QStringLiteral("dashboard"));
    }
    bar.resize(qMax(bar.sizeHint().width(), 1600), bar.sizeHint().height());
    bar.show();
    bar.setCurrentIndex(current);
    // The tab must be in view beforehand, so that a failure below can only come from the
    // narrowing.
    QVERIFY(bar.rect().contains(bar.tabRect(current)));

    // As a window narrowed from 1500 to 700 px would.
    bar.resize(420, bar.height());
    // Read again after the resize, since scrolling moves the tab's rectangle.
    const QRect tab = bar.tabRect(current);
    QVERIFY2(tab.left() >= 0 && tab.right() <= bar.width(),
             qPrintable(QStringLiteral("tab %1 at %2..%3 in a strip of %4")
                            .arg(current)
                            .arg(tab.left())
                            .arg(tab.right())
                            .arg(bar.width())));
}

VARNEL_TEST_MAIN(TstTabBar)

} // namespace tst_tab_bar

#include "tst_tab_bar.moc"
