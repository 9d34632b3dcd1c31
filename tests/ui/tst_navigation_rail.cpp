// The navigation rail: its buttons' size, selection and exact-count badge, the layout of
// dividers and the flexible space, and its gallery screenshot.

#include "support/test_support.h"
#include "ui/badge.h"
#include "ui/kit.h"
#include "ui/navigation_rail.h"
#include "ui/theme.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_navigation_rail {

class TestNavigationRail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Kit::initialise(); }
    void buttonsAndLayout();
    void badgeShowsTheExactCount_data();
    void badgeShowsTheExactCount();
    void gallery_data();
    void gallery();

private:
    static NavigationRail *makeRail(QWidget *parent);
};

// Builds the same rail for each test: five buttons from top to bottom in the order of the calls,
// with a divider after the third. The parent owns the rail, so a window on the test's stack
// deletes it.
NavigationRail *TestNavigationRail::makeRail(QWidget *parent)
{
    auto *rail = new NavigationRail(72, parent);
    rail->addSpacing(10);
    rail->addButton("list", "list", "Diruzada");
    rail->addButton("chats", "chat_bubble", "Chats");
    rail->addButton("alerts", "notifications", "Notifications");
    rail->addDivider();
    rail->addButton("posts", "checklist", "My posts");
    // Takes up the free height. In a rail 600 px high, "settings" then ends at y = 589, and the
    // spacing of 10 px fills the rows 590 to 599.
    rail->addStretch();
    rail->addButton("settings", "settings", "Settings");
    rail->addSpacing(10);
    return rail;
}

void TestNavigationRail::buttonsAndLayout()
{
    QWidget window;
    NavigationRail *rail = makeRail(&window);
    // The window has no layout, so the rail gets its geometry by hand.
    rail->setGeometry(0, 0, 72, 600);
    window.resize(72, 600);
    window.show();
    // Lets the pending layout work run; the positions read below depend on it.
    QCoreApplication::processEvents();
    QCOMPARE(rail->width(), 72);
    QCOMPARE(rail->buttons().size(), 5);
    NavigationRailButton *chats = rail->button("chats");
    // 44 x 36 with 2 px above and below, centred in the rail; the label is the tooltip.
    QCOMPARE(chats->size(), QSize(44, 40));
    // 14 px on either side.
    QCOMPARE(chats->x(), (72 - 44) / 2);
    QCOMPARE(chats->toolTip(), QStringLiteral("Chats"));
    // The flexible space pushes the last button to the bottom.
    QCOMPARE(rail->button("settings")->geometry().bottom(), 600 - 10 - 1);
    // The first spacing and three buttons of 40 px come to 130 px before the divider, so "posts"
    // belongs to the upper group and 300 leaves room for the gaps.
    QVERIFY(rail->button("posts")->y() < 300);

    QSignalSpy clicks(chats, &Control::clicked);
    QTest::mouseClick(chats, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    // Selection is the caller's: a press does not select.
    QVERIFY(!chats->isSelected());
    chats->setSelected(true);
    QVERIFY(chats->isSelected());
}

void TestNavigationRail::badgeShowsTheExactCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("3") << 3 << "3";
    // The count is not shortened to a form such as "99+".
    QTest::newRow("100 stays 100") << 100 << "100";
}

void TestNavigationRail::badgeShowsTheExactCount()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QWidget window;
    NavigationRail *rail = makeRail(&window);
    // isVisible() is true only for a widget whose window is shown, so without this the badge would
    // read as absent.
    window.show();
    NavigationRailButton *alerts = rail->button("alerts");
    alerts->setBadgeCount(count);
    // A missing badge and a hidden one both count as no text, which compares equal to the empty
    // string of the "none" row.
    QCOMPARE(alerts->badge() && alerts->badge()->isVisible() ? alerts->badge()->text() : QString(),
             text);
    // Going back to 0 must hide a badge that was shown before; the badge object may stay.
    alerts->setBadgeCount(0);
    QVERIFY(!alerts->badge() || !alerts->badge()->isVisible());
}

void TestNavigationRail::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestNavigationRail::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    QWidget window;
    NavigationRail *rail = makeRail(&window);
    rail->setGeometry(0, 0, 72, 420);
    window.resize(72, 420);
    rail->button("chats")->setSelected(true);
    // Three digits, so the picture shows the badge at a wide size next to a selected button.
    rail->button("alerts")->setBadgeCount(128);
    window.show();
    QCoreApplication::processEvents();
    QVERIFY(window.grab().save(
        TestSupport::screenshotDir() +
        QStringLiteral("/kit_navigation_rail_%1.png").arg(dark ? "dark" : "light")));
    // The theme is shared by the whole process, so the light one is put back for what runs next.
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TestNavigationRail)

} // namespace tst_navigation_rail

#include "tst_navigation_rail.moc"
