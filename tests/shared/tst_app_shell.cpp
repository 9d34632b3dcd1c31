// The navigation shell driven through its rail, bar, banner and sheet against the
// stand-in server: section switches and their slide, the breakpoint, the admin entry,
// impersonation, badges, deep links and the create-post sheet.

#include "core/app_state_fixture.h"
#include "l10n/localization_scope.h"
#include "shared/app_shell.h"
#include "shared/impersonation_banner.h"
#include "shared/mobile_page_transition.h"
#include "support/accessible_tree.h"
#include "support/section_stand_in.h"
#include "ui/badge.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/clock_animation.h"
#include "ui/dialog_card.h"
#include "ui/floating_nav_bar.h"
#include "ui/kit_accessibility.h"
#include "ui/list_tile.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

// Lets the section travel through QVariant, which the data columns and QFETCH use. The macro has
// to stand outside the namespaces.
Q_DECLARE_METATYPE(ShellSection)

namespace tst_app_shell {

using namespace StoreTest;

namespace {

// What the sections' screens were given, and a screen with a text field so that kept
// state can be seen.
struct ScreenLog
{
    // In order of building; the last entry tells which screen the latest switch made.
    QList<ShellSection> built;
    // The callbacks are those of the screen built last that was given them. A test calls them as
    // that screen would, so it needs no real screen; they are empty until their section has been
    // built.
    std::function<void(const QString &)> openLink;
    std::function<void()> createPost;
    std::function<void()> openProfile;
    std::function<void()> openAdmin;
    int postLoads = 0;
    int postVehicles = 0;
    std::function<void()> onOpenBilling;
};

// The lambdas hold `log` by reference, so it must outlive the shell. The test class keeps it as a
// member, while shells are locals of the tests.
ShellScreens recordingScreens(ScreenLog &log)
{
    ShellScreens screens;
    screens.build = [&log](ShellSection section, const ShellSectionContext &context) {
        log.built.append(section);
        if (section == ShellSection::notifications) {
            log.openLink = context.onOpenLink;
        }
        if (section == ShellSection::diruzada || section == ShellSection::myPosts) {
            log.createPost = context.onCreatePost;
        }
        if (section == ShellSection::settings) {
            log.openProfile = context.onOpenProfile;
            log.openAdmin = context.onOpenAdmin;
        }
        QWidget *page = TestSupport::sectionStandIn(section);
        // A rebuilt screen has an empty field and a kept one still has its text, which tells the
        // two apart.
        auto *field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("screen-field"));
        page->layout()->addWidget(field);
        return page;
    };
    // No dialog opens: the request is counted, and the way to billing is kept for the test to
    // call.
    screens.showPostLoadDialog = [&log](QWidget *, std::function<void()> onOpenBilling) {
        ++log.postLoads;
        log.onOpenBilling = std::move(onOpenBilling);
    };
    screens.showPostVehicleDialog = [&log](QWidget *, std::function<void()> onOpenBilling) {
        ++log.postVehicles;
        log.onOpenBilling = std::move(onOpenBilling);
    };
    return screens;
}

// Finds a descendant by object name and type. Null comes back with a warning in the output, so a
// crash that follows can be traced to the missing name.
template <class T> T *child(QWidget *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found) {
        qWarning() << "missing" << name;
    }
    return found;
}

} // namespace

// The tests share one pattern: init() makes a fresh fixture, makeShell() signs a user in and shows
// the shell, and a test then presses items by object name, moves the manual clock and reads the
// shell's state. Widths of 820 and more give the rail, smaller ones the bar; 1500 and 700 are the
// usual choices.
class TestAppShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void railSwitchesAndDirection_data();
    void railSwitchesAndDirection();
    void repeatedChoiceDoesNothing();
    void narrowTransitionMidway_data();
    void narrowTransitionMidway();
    void switchDuringSwitch();
    void breakpointKeepsScreen_data();
    void breakpointKeepsScreen();
    void wideScreenDoesNotBlockNarrowing();
    void adminEntry_data();
    void adminEntry();
    void settingsItemStandsForOtherSections();
    void impersonationLeavesAdmin();
    void barHiddenInOpenChat();
    void accessibleTreeHoldsOnlyWhatShows();
    void badgeTexts_data();
    void badgeTexts();
    void deepLinks_data();
    void deepLinks();
    void bannerTexts_data();
    void bannerTexts();
    void returnToAdmin();
    void returnToAdminFailure();
    void returnToAdminWhoseRefreshFails();
    void createPostSheet();
    void railPostingButtons();
    void screenshots();

private:
    std::unique_ptr<AppShell> makeShell(qint64 userId, int width, int height = 900);
    void impersonate(qint64 targetId);
    void click(const QString &name);

    std::unique_ptr<Fixture> fx;
    ScreenLog log;
    // Lives longer than a shell, since it is a member. A shell on this clock moves just by what a
    // test advances, so positions part-way can be calculated exactly.
    ManualKitClock clock;
    // Lent by makeShell(), whose result owns it; click() and the accessibility checks start from
    // here.
    AppShell *shell = nullptr;
};

void TestAppShell::init()
{
    fx = std::make_unique<Fixture>();
    log = ScreenLog();
    // Theme and language are shared by the whole process, so a test that ended early in another
    // brightness or language does not affect the next one.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

void TestAppShell::cleanup()
{
    shell = nullptr;
    // Runs after the test's own shell is gone. Qt holds back deletions asked for by deleteLater(),
    // and processEvents() at this level would not carry them out, so they are sent explicitly,
    // before the state that such widgets may still refer to goes with the fixture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
}

// The caller owns the shell and must keep the result for the whole test; `shell` just points at it
// for click(). Signing in comes first, so the shell is built on a state that already has its user,
// and the manual clock is in place before the first showing.
std::unique_ptr<AppShell> TestAppShell::makeShell(qint64 userId, int width, int height)
{
    fx->startSignedIn(userId);
    auto s = std::make_unique<AppShell>(*fx->state, recordingScreens(log));
    s->setAnimationClock(&clock);
    s->resize(width, height);
    s->show();
    QCoreApplication::processEvents();
    shell = s.get();
    return s;
}

// A failed check here returns from this helper alone: the test is marked as failed but its body
// goes on. The visibility check matters because an event sent straight to a hidden widget would
// not show that a user could reach it.
void TestAppShell::click(const QString &name)
{
    auto *target = child<QWidget>(shell, name);
    QVERIFY2(target, qPrintable(name));
    QVERIFY2(target->isVisible(), qPrintable(name + " is hidden"));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

// The administrator (user 3) acts as user `targetId` through the console's route.
void TestAppShell::impersonate(qint64 targetId)
{
    DevReply answer;
    // A coroutine lambda reads its captures from the lambda object, so the lambda has a name and
    // lives until the await below is over.
    auto request = [this, targetId]() -> QCoro::Task<Json::Object> {
        Json::Object body;
        // The banner shows this reason, and the tests below compare it word for word.
        body["reason"] = "Support ticket 4471";
        body["two_factor_code"] = "482913";
        co_return co_await fx->state->api().post(
            QStringLiteral("/admin/users/%1/impersonate").arg(targetId), body);
    };
    const Json::Object reply = TestSupport::await(request());
    // The reply is handed to the state in a second step, which carries out the switch; the events
    // processed after it let the shell catch up.
    TestSupport::await(fx->state->beginImpersonation(reply));
    QCoreApplication::processEvents();
}

void TestAppShell::railSwitchesAndDirection_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<ShellSection>("section");
    // 1 for a slide forwards, -1 for one backwards, seen from the section that `first` opens.
    QTest::addColumn<int>("direction");
    QTest::newRow("settings to profile slides forwards")
        << "rail-settings"
        << "rail-profile" << ShellSection::profile << 1;
    QTest::newRow("billing to notifications slides backwards")
        << "rail-billing"
        << "rail-notifications" << ShellSection::notifications << -1;
    // The shell starts on the exchange, so the first press here chooses what is already open and
    // the direction comes from the second alone.
    QTest::newRow("exchange to chats") << "rail-diruzada"
                                       << "rail-chats" << ShellSection::chats << 1;
    QTest::newRow("feedback to my posts") << "rail-feedback"
                                          << "rail-my-posts" << ShellSection::myPosts << -1;
    QTest::newRow("advertisements to billing") << "rail-advertisements"
                                               << "rail-billing" << ShellSection::billing << 1;
}

void TestAppShell::railSwitchesAndDirection()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(ShellSection, section);
    QFETCH(int, direction);
    auto s = makeShell(1, 1500);
    QVERIFY(s->isWide());
    QCOMPARE(s->section(), ShellSection::diruzada);
    QCOMPARE(s->direction(), 1);
    click(first);
    // Taken after the first press, so it is the screen that the second press has to replace. Its
    // deletion may wait for the event loop, hence the QTRY below.
    QPointer<QWidget> before = s->sectionScreen();
    click(second);
    QCOMPARE(s->section(), section);
    QCOMPARE(s->direction(), direction);
    // A fresh screen of the new section replaced the old one, without animation.
    QTRY_VERIFY(before.isNull());
    QCOMPARE(s->sectionScreen()->property("shellSection").toString(), ShellSections::key(section));
    QCOMPARE(log.built.last(), section);
    // The avatar stands for the profile and has no selected look.
    if (section != ShellSection::profile) {
        QVERIFY(s->rail()->button("rail-" + ShellSections::key(section))->isSelected());
    }
    QVERIFY(!s->rail()->button(first)->isSelected());
    QVERIFY(!s->transition()->isAnimating());
}

void TestAppShell::repeatedChoiceDoesNothing()
{
    auto s = makeShell(1, 700);
    click("mobile-nav-my-posts");
    // A second of manual time ends the slide of the first press; an animation seen later could
    // just come from the repeated one.
    clock.advance(1000);
    QVERIFY(!s->transition()->isAnimating());
    QWidget *screen = s->sectionScreen();
    const int built = s->screensBuilt();
    QSignalSpy changes(s.get(), &AppShell::sectionChanged);
    click("mobile-nav-my-posts");
    QCOMPARE(s->sectionScreen(), screen);
    QCOMPARE(s->screensBuilt(), built);
    QVERIFY(!s->transition()->isAnimating());
    QCOMPARE(changes.count(), 0);
    s->_setSection(ShellSection::myPosts);
    QCOMPARE(s->screensBuilt(), built);
}

void TestAppShell::narrowTransitionMidway_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("direction");
    QTest::newRow("forwards to my posts") << "mobile-nav-my-posts" << 1;
    QTest::newRow("backwards to the exchange") << "mobile-nav-exchange" << -1;
}

void TestAppShell::narrowTransitionMidway()
{
    QFETCH(QString, item);
    QFETCH(int, direction);
    auto s = makeShell(1, 700);
    QVERIFY(!s->isWide());
    // The exchange is where the shell starts, so going backwards to it first needs another
    // section, with its slide finished.
    if (direction < 0) {
        click("mobile-nav-settings");
        clock.advance(1000);
    }
    click(item);
    MobilePageTransition *t = s->transition();
    QVERIFY(t->isAnimating());
    QCOMPARE(t->leavingCount(), 1);
    const int w = t->width();
    // The incoming page starts a whole width away on its side.
    QCOMPARE(t->page()->x(), direction * w);

    clock.advance(160); // half of 320 ms in, 160 of 260 ms out
    // Cubic ease-out: at half time 1 - 0.5^3 = 0.875 of the way is done, so 0.125 of the width is
    // left. A page 700 wide stands 87.5 px away, which lround makes 88 on either side.
    const double in = 1 - std::pow(1 - 0.5, 3);
    QCOMPARE(t->page()->x(), int(std::lround(direction * w * (1 - in))));
    // The share of its way that the old page still has ahead: (100 / 260)^3 = 0.057. It drifts
    // against the direction towards 0.22 of the width and fades towards 0.82, so at 700 px it
    // stands about 145 px off at an opacity of 0.83.
    const double out = std::pow(1 - 160.0 / 260, 3);
    QVERIFY(std::abs(t->leavingOffset(0) - (-0.22 * direction * w * (1 - out))) < 0.5);
    QVERIFY(std::abs(t->leavingOpacity(0) - (0.82 + 0.18 * out)) < 1e-6);

    // 160 + 100 = 260 ms ends the way out, while the way in has 60 ms to go. The two run for
    // different times, so the leaving count drops before the animation ends.
    clock.advance(100); // the old page has left
    QCOMPARE(t->leavingCount(), 0);
    QVERIFY(t->isAnimating());
    clock.advance(60);
    QVERIFY(!t->isAnimating());
    QCOMPARE(t->page()->x(), 0);
}

void TestAppShell::switchDuringSwitch()
{
    auto s = makeShell(1, 700);
    click("mobile-nav-chats");
    // Cuts into the first slide: after 100 ms the exchange page has 160 ms left to go, and the
    // chats page starts leaving with the next press.
    clock.advance(100);
    click("mobile-nav-alerts");
    MobilePageTransition *t = s->transition();
    // Both earlier pages are still on their way out; the newest slides in from the start.
    QCOMPARE(t->leavingCount(), 2);
    QCOMPARE(t->page()->x(), t->width());
    QCOMPARE(s->section(), ShellSection::notifications);
    clock.advance(400);
    QCOMPARE(t->leavingCount(), 0);
    QVERIFY(!t->isAnimating());
}

void TestAppShell::breakpointKeepsScreen_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("next");
    // The two widths on either side of the limit, crossed both ways: 820 is the first wide one.
    QTest::newRow("narrow 819 to wide 820") << 819 << 820;
    QTest::newRow("wide 820 to narrow 819") << 820 << 819;
}

void TestAppShell::breakpointKeepsScreen()
{
    QFETCH(int, start);
    QFETCH(int, next);
    auto s = makeShell(1, start);
    QCOMPARE(s->isWide(), start >= 820);
    QCOMPARE(s->rail()->isVisible(), start >= 820);
    QCOMPARE(s->bar()->isVisible(), start < 820);
    s->_setSection(ShellSection::myPosts);
    clock.advance(1000);
    QWidget *screen = s->sectionScreen();
    auto *field = child<QLineEdit>(screen, "screen-field");
    QVERIFY(field);
    // Typed text is state that lives in the widget alone, so it survives only if the same screen
    // is moved to the other layout.
    QTest::keyClicks(field, "Tirana");
    const int built = s->screensBuilt();

    s->resize(next, 900);
    QCoreApplication::processEvents();
    QCOMPARE(s->isWide(), next >= 820);
    QCOMPARE(s->rail()->isVisible(), next >= 820);
    QCOMPARE(s->bar()->isVisible(), next < 820);
    QCOMPARE(s->section(), ShellSection::myPosts);
    QCOMPARE(s->sectionScreen(), screen);
    QVERIFY(screen->isVisible());
    QCOMPARE(field->text(), QStringLiteral("Tirana"));
    QCOMPARE(s->screensBuilt(), built);
    // The wide layout gives 72 px to the rail: at 820 the screen is 820 - 72 = 748 wide, at 819
    // the full 819.
    QCOMPARE(screen->width(), next >= 820 ? next - 72 : next);

    // Entering a section again still starts it afresh.
    s->_setSection(ShellSection::diruzada);
    s->_setSection(ShellSection::myPosts);
    clock.advance(1000);
    QCOMPARE(child<QLineEdit>(s->sectionScreen(), "screen-field")->text(), QString());
}

void TestAppShell::wideScreenDoesNotBlockNarrowing()
{
    fx->startSignedIn(1);
    ShellScreens screens;
    screens.build = [](ShellSection section, const ShellSectionContext &) {
        QWidget *page = TestSupport::sectionStandIn(section);
        // Wider than the window is to become. If the shell took over its screen's minimum width,
        // the window could not shrink to 700 and would not reach the narrow layout.
        page->setMinimumWidth(1200);
        return page;
    };
    // Built by hand for the wide screen; `shell` stays null, so click() cannot be used in this
    // test.
    AppShell s(*fx->state, screens);
    s.resize(1500, 900);
    s.show();
    QCoreApplication::processEvents();
    QVERIFY(s.isWide());
    s.resize(700, 900);
    QCoreApplication::processEvents();
    QCOMPARE(s.width(), 700);
    QVERIFY(!s.isWide());
}

void TestAppShell::adminEntry_data()
{
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<bool>("offered");
    QTest::newRow("admin") << qint64(3) << true;
    QTest::newRow("carrier") << qint64(1) << false;
    QTest::newRow("shipper") << qint64(2) << false;
}

void TestAppShell::adminEntry()
{
    QFETCH(qint64, userId);
    QFETCH(bool, offered);
    auto s = makeShell(userId, 1500);
    QCOMPARE(s->rail()->button("rail-admin")->isVisible(), offered);
    // Settings' way to the console works only for those it is offered to.
    s->_setSection(ShellSection::settings);
    // The callback is there for a carrier and a shipper too. Calling it must then leave the
    // section as it is, so the permission is checked behind the callback and not by the screen
    // that holds it.
    QVERIFY(log.openAdmin);
    log.openAdmin();
    QCOMPARE(s->section(), offered ? ShellSection::admin : ShellSection::settings);
    if (offered) {
        QVERIFY(s->rail()->button("rail-admin")->isSelected());
    }
}

void TestAppShell::settingsItemStandsForOtherSections()
{
    auto s = makeShell(3, 700);
    // Sections without a bar item of their own, and settings itself. User 3 is signed in because
    // the admin section is among them.
    const QList<ShellSection> others = {ShellSection::profile, ShellSection::advertisements,
                                        ShellSection::billing, ShellSection::feedback,
                                        ShellSection::admin,   ShellSection::settings};
    for (ShellSection section : others) {
        s->_setSection(section);
        clock.advance(1000);
        QCOMPARE(s->section(), section);
        for (FloatingNavItem *item : s->bar()->items()) {
            // Compared for both answers, so a second selected item fails as well as a missing one.
            QCOMPARE(item->isSelected(), item->objectName() == "mobile-nav-settings");
        }
    }
    // Settings' own way to the profile.
    s->_setSection(ShellSection::settings);
    log.openProfile();
    QCOMPARE(s->section(), ShellSection::profile);
    QCOMPARE(s->direction(), 1);
}

void TestAppShell::impersonationLeavesAdmin()
{
    auto s = makeShell(3, 1500);
    click("rail-admin");
    QCOMPARE(s->section(), ShellSection::admin);
    QVERIFY(!s->banner()->isVisible());

    impersonate(1);
    QCOMPARE(fx->state->user()->name, QStringLiteral("Arben Krasniqi"));
    // The user acted for has no admin section, so the shell must leave it, and the screen itself
    // has to change along with the section value.
    QCOMPARE(s->section(), ShellSection::diruzada);
    QVERIFY(s->sectionScreen()->property("shellSection").toString() == "diruzada");
    QVERIFY(!s->rail()->button("rail-admin")->isVisible());
    QVERIFY(s->banner()->isVisible());
    QCOMPARE(s->banner()->tile()->title(), QStringLiteral("Viewing as Arben Krasniqi"));
    QCOMPARE(s->banner()->tile()->subtitle(),
             QStringLiteral("Admin: Elira Hoxha · Support ticket 4471"));
    // The banner sits above the screen.
    QVERIFY(s->banner()->geometry().bottom() < s->sectionScreen()->geometry().top());
}

// A screen reader finds neither the banner while nobody is impersonated nor the page under an
// open dialog, and finds both again once they show.
void TestAppShell::accessibleTreeHoldsOnlyWhatShows()
{
    using TestSupport::findAccessible;
    using TestSupport::inAccessibleTree;
    KitAccessibility::install(); // as Kit::initialise() does in the app
    auto s = makeShell(3, 1500);
    const QString returnLabel = QStringLiteral("Return to admin");
    const QString settings = s->rail()->button("rail-settings")->label();
    // The banner exists from the start and is merely hidden; being in the widget tree must not put
    // it into the accessible one.
    QVERIFY(!inAccessibleTree(shell, s->banner()));
    QVERIFY(!findAccessible(shell, returnLabel));
    QVERIFY(findAccessible(shell, settings, QAccessible::PageTab));

    impersonate(1);
    QVERIFY(s->banner()->isVisible());
    QVERIFY(inAccessibleTree(shell, s->banner()));
    QAccessibleInterface *back = findAccessible(shell, returnLabel, QAccessible::Button);
    QVERIFY(back);
    // Compares the object, not just the label, so another button of the same name would not do.
    QCOMPARE(back->object(), s->banner()->returnButton());

    auto *dialog = new DialogCard(QStringLiteral("Delete chat?"));
    OverlayEntry *entry = OverlayHost::of(shell)->showDialog(dialog);
    QCoreApplication::processEvents();
    QVERIFY(findAccessible(shell, QStringLiteral("Delete chat?"), QAccessible::Dialog));
    QVERIFY(!findAccessible(shell, settings));
    QVERIFY(!findAccessible(shell, returnLabel));
    // Asked for directly, since a search from the shell no longer finds it. The button still
    // exists under the dialog and is reported as invisible, and the same interface must turn
    // visible again after the close.
    QAccessibleInterface *covered =
        QAccessible::queryAccessibleInterface(s->rail()->button("rail-settings"));
    QVERIFY(covered->state().invisible);

    entry->close();
    QCoreApplication::processEvents();
    QVERIFY(!covered->state().invisible);
    QVERIFY(findAccessible(shell, settings, QAccessible::PageTab));
    QVERIFY(findAccessible(shell, returnLabel, QAccessible::Button));
    click("rail-settings");
    QCOMPARE(s->section(), ShellSection::settings);
}

void TestAppShell::barHiddenInOpenChat()
{
    auto s = makeShell(1, 700);
    QVERIFY(s->bar()->isVisible());
    fx->state->selectChat(401);
    QCoreApplication::processEvents();
    // An open chat hides the bar only in the chats section.
    QVERIFY(s->bar()->isVisible());
    click("mobile-nav-chats");
    // Read with no processEvents() after the press, so the section switch itself must hide the
    // bar.
    QVERIFY(!s->bar()->isVisible());
    QVERIFY(!s->barShown());
    fx->state->clearActiveChat();
    QCoreApplication::processEvents();
    QVERIFY(s->bar()->isVisible());
    // In the wide layout the rail stays whatever the chat.
    fx->state->selectChat(401);
    s->resize(1200, 900);
    QCoreApplication::processEvents();
    QVERIFY(s->rail()->isVisible());
    QVERIFY(!s->bar()->isVisible());
}

void TestAppShell::badgeTexts_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("railText");
    QTest::addColumn<QString>("barText");
    QTest::newRow("none") << 0 << ""
                          << "";
    QTest::newRow("one") << 1 << "1"
                         << "1";
    QTest::newRow("99") << 99 << "99"
                        << "99";
    // The rail writes the number out, while the bar stops at 99 and shows "99+" from 100 on; the
    // rows 99 and 100 test both sides of that limit.
    QTest::newRow("100") << 100 << "100"
                         << "99+";
    QTest::newRow("1234") << 1234 << "1234"
                          << "99+";
}

void TestAppShell::badgeTexts()
{
    QFETCH(int, unread);
    QFETCH(QString, railText);
    QFETCH(QString, barText);
    auto s = makeShell(1, 1500);
    // The count is planted in the server's answer and read by a real refresh, so it travels the
    // normal path to both badges.
    fx->server.overrideRoute(
        "GET", "/api/notifications",
        jsonReply(QStringLiteral(R"({"data":[],"meta":{"unread_count":%1}})").arg(unread)));
    TestSupport::await(fx->state->refreshInbox());
    QCoreApplication::processEvents();
    QCOMPARE(fx->state->unreadNotificationCount(), qint64(unread));

    Badge *rail = s->rail()->button("rail-notifications")->badge();
    // A missing badge and a hidden one both count as no text, so the row for 0 does not depend on
    // which of them the shell uses.
    QCOMPARE(rail && rail->isVisible() ? rail->text() : QString(), railText);
    s->resize(700, 900);
    QCoreApplication::processEvents();
    Badge *bar = s->bar()->item("mobile-nav-alerts")->badge();
    QCOMPARE(bar && bar->isVisible() ? bar->text() : QString(), barText);
    // No other item carries a badge.
    for (FloatingNavItem *item : s->bar()->items()) {
        if (item->objectName() != "mobile-nav-alerts") {
            QVERIFY(!item->badge() || !item->badge()->isVisible());
        }
    }
}

void TestAppShell::deepLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<ShellSection>("section"); // notifications: ignored
    QTest::newRow("chats") << "/chats" << ShellSection::chats;
    QTest::newRow("a chat by id") << "/chats/401" << ShellSection::chats;
    QTest::newRow("my posts") << "/my-posts" << ShellSection::myPosts;
    QTest::newRow("my posts with a query") << "/my-posts?tab=vehicles" << ShellSection::myPosts;
    QTest::newRow("profile") << "/profile" << ShellSection::profile;
    QTest::newRow("billing") << "/billing/invoices" << ShellSection::billing;
    QTest::newRow("advertisements") << "/advertisements" << ShellSection::advertisements;
    // Links outside the known paths leave the inbox open. /admin is among them even for user 3,
    // who may open the console.
    QTest::newRow("a board load") << "/loads/9001" << ShellSection::notifications;
    QTest::newRow("admin") << "/admin" << ShellSection::notifications;
    QTest::newRow("settings") << "/settings" << ShellSection::notifications;
    QTest::newRow("no leading slash") << "chats" << ShellSection::notifications;
    QTest::newRow("empty") << "" << ShellSection::notifications;
    QTest::newRow("inbox itself") << "/notifications" << ShellSection::notifications;
}

void TestAppShell::deepLinks()
{
    QFETCH(QString, link);
    QFETCH(ShellSection, section);
    auto s = makeShell(3, 1500);
    click("rail-notifications");
    QVERIFY(log.openLink);
    const int built = s->screensBuilt();
    log.openLink(link);
    QCOMPARE(s->section(), section);
    // A followed link builds exactly one screen and an ignored one none, so the inbox is not
    // rebuilt either.
    QCOMPARE(s->screensBuilt(), section == ShellSection::notifications ? built : built + 1);
}

void TestAppShell::bannerTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("impersonation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("button");
    const QString full = R"({"admin_name":"Elira Hoxha","reason":"Ticket 7"})";
    QTest::newRow("en") << "en"
                        << "Arben Krasniqi" << full << "Viewing as Arben Krasniqi"
                        << "Admin: Elira Hoxha · Ticket 7"
                        << "Return to admin";
    QTest::newRow("de") << "de"
                        << "Arben Krasniqi" << full << "Ansicht als Arben Krasniqi"
                        << "Admin: Elira Hoxha · Ticket 7"
                        << "Zurück zur Verwaltung";
    QTest::newRow("sq") << "sq"
                        << "Arben Krasniqi" << full << "Duke parë si Arben Krasniqi"
                        << "Admin: Elira Hoxha · Ticket 7"
                        << "Kthehu te administrimi";
    QTest::newRow("en without a name") << "en"
                                       << "" << full << "Viewing as another user"
                                       << "Admin: Elira Hoxha · Ticket 7"
                                       << "Return to admin";
    QTest::newRow("de without a name") << "de"
                                       << "" << full << "Ansicht als anderer Benutzer"
                                       << "Admin: Elira Hoxha · Ticket 7"
                                       << "Zurück zur Verwaltung";
    QTest::newRow("sq without a name") << "sq"
                                       << "" << full << "Duke parë si një përdorues tjetër"
                                       << "Admin: Elira Hoxha · Ticket 7"
                                       << "Kthehu te administrimi";
    // A missing name and reason become empty texts; the fixed parts around them stay, which leaves
    // two spaces after the colon.
    QTest::newRow("without an impersonation object") << "en"
                                                     << "Arben Krasniqi"
                                                     << "{}"
                                                     << "Viewing as Arben Krasniqi"
                                                     << "Admin:  · "
                                                     << "Return to admin";
    // A reason that is not a string is shown in its text form, 42 here, and does not break the
    // banner.
    QTest::newRow("a number as reason") << "en"
                                        << "Arben Krasniqi"
                                        << R"({"admin_name":"Elira","reason":42})"
                                        << "Viewing as Arben Krasniqi"
                                        << "Admin: Elira · 42"
                                        << "Return to admin";
}

void TestAppShell::bannerTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(QString, impersonation);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, button);
    auto s = makeShell(3, 1500);
    // The server's answer, with the user and the impersonation object as the row gives.
    Json::Object answer;
    // The token belongs to user 1, so the refresh that follows asks for that user and not for the
    // administrator.
    answer["token"] = Json::Value(fx->server.issueToken(1).toStdString());
    answer["impersonation"] = TestSupport::object(impersonation.toStdString());
    Json::Object user = TestSupport::object(R"({"id":1,"user_type":"carrier"})");
    user["name"] = Json::Value(name.toStdString());
    answer["user"] = user;
    // The refresh after the switch reads the user again from "/me".
    (*fx->server.user(1))["name"] = Json::Value(name.toStdString());
    TestSupport::await(fx->state->beginImpersonation(answer));
    // Changed after the banner has appeared, so its texts must follow a new language while it is
    // up.
    LocalizationScope::instance().setLanguage(language);
    QCoreApplication::processEvents();
    ImpersonationBanner *banner = s->banner();
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->tile()->title(), title);
    QCOMPARE(banner->tile()->subtitle(), subtitle);
    QCOMPARE(banner->returnButton()->text(), button);
    QCOMPARE(banner->tile()->titleLabel()->font().weight(), QFont::Black);
    // Texts are plain: a name with markup shows as typed.
    QCOMPARE(banner->tile()->titleLabel()->textFormat(), Qt::PlainText);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

void TestAppShell::returnToAdmin()
{
    auto s = makeShell(3, 700);
    impersonate(2);
    QVERIFY(s->banner()->isVisible());
    // Drops the requests that the impersonation made, so the count below belongs to the return.
    fx->server.clearLog();
    click("return-to-admin");
    QTRY_VERIFY(!fx->state->impersonation());
    QTRY_VERIFY(!s->banner()->isVisible());
    QCOMPARE(fx->state->user()->name, QStringLiteral("Elira Hoxha"));
    QCOMPARE(fx->server.requestsTo("POST", "/api/auth/impersonation/end").size(), 1);
    // The button has to be usable again, since the same banner serves the next impersonation.
    QVERIFY(s->banner()->returnButton()->isEnabled());
    QVERIFY(!s->banner()->returnButton()->isBusy());
}

void TestAppShell::returnToAdminFailure()
{
    auto s = makeShell(3, 1500);
    impersonate(1);
    DevReply refused =
        DevReply::error(500, QStringLiteral("The admin session could not be restored."));
    // Keeps the request open long enough for the busy state to be seen and for the second press to
    // fall into it.
    refused.delayMs = 300;
    fx->server.overrideRoute("POST", "/api/auth/impersonation/end", refused);
    fx->server.clearLog();
    Button *button = s->banner()->returnButton();
    click("return-to-admin");
    // Busy and disabled while it runs: a second press sends nothing more.
    QVERIFY(button->isBusy());
    QVERIFY(!button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!button->isBusy());
    QCOMPARE(fx->server.requestsTo("POST", "/api/auth/impersonation/end").size(), 1);
    QVERIFY(button->isEnabled());
    // A refused return changes nothing: the impersonation and its banner remain, and the server's
    // message is shown.
    QVERIFY(fx->state->impersonation().has_value());
    QVERIFY(s->banner()->isVisible());
    SnackBar *snack = OverlayHost::of(s.get())->currentSnackBar();
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("The admin session could not be restored."));
}

void TestAppShell::returnToAdminWhoseRefreshFails()
{
    auto s = makeShell(3, 1500);
    impersonate(2);
    // Set after impersonate(), so that it hits the refresh after the return and not the one after
    // the switch.
    fx->server.overrideRoute("GET", "/api/dashboard",
                             DevReply::error(503, QStringLiteral("Dashboard unavailable")));
    click("return-to-admin");
    // The return is done, the banner goes; the failed refresh shows on its own.
    QTRY_VERIFY(!fx->state->impersonation());
    QTRY_VERIFY(!s->banner()->isVisible());
    QCOMPARE(fx->state->user()->name, QStringLiteral("Elira Hoxha"));
    // The failed refresh leaves the list empty, with nothing over from the user acted for.
    QVERIFY(fx->state->chats().isEmpty());
    QTRY_VERIFY(OverlayHost::of(s.get())->currentSnackBar());
    QCOMPARE(OverlayHost::of(s.get())->currentSnackBar()->text(),
             QStringLiteral("Dashboard unavailable"));
    QVERIFY(s->banner()->returnButton()->isEnabled());
}

void TestAppShell::createPostSheet()
{
    auto s = makeShell(1, 700);
    QVERIFY(log.createPost);
    log.createPost();
    OverlayHost *host = OverlayHost::of(s.get());
    QVERIFY(host->topEntry());
    QCOMPARE(host->topEntry()->kind(), OverlayEntry::Kind::bottomSheet);
    auto *load = child<ListTile>(host->topEntry()->content(), "create-post-load");
    auto *vehicle = child<ListTile>(host->topEntry()->content(), "create-post-vehicle");
    QCOMPARE(load->title(), QStringLiteral("Post load"));
    QCOMPARE(vehicle->title(), QStringLiteral("Post vehicle"));
    QTest::mouseClick(vehicle, Qt::LeftButton);
    // The request counters are read once the sheet has closed; the choice not taken must stay at
    // 0.
    QTRY_VERIFY(!host->topEntry());
    QCOMPARE(log.postVehicles, 1);
    QCOMPARE(log.postLoads, 0);
    // The dialog's way to the plans switches the shell to billing.
    log.onOpenBilling();
    QCOMPARE(s->section(), ShellSection::billing);

    // The shell stands on billing by now: the sheet does not depend on the exchange being open.
    s->_showCreateSheet();
    QTest::mouseClick(child<ListTile>(host->topEntry()->content(), "create-post-load"),
                      Qt::LeftButton);
    QTRY_VERIFY(!host->topEntry());
    QCOMPARE(log.postLoads, 1);
}

void TestAppShell::railPostingButtons()
{
    auto s = makeShell(1, 1500);
    const ShellSection before = s->section();
    click("rail-post-load");
    click("rail-post-vehicle");
    QCOMPARE(log.postLoads, 1);
    QCOMPARE(log.postVehicles, 1);
    // They open dialogs and select nothing.
    QCOMPARE(s->section(), before);
    QVERIFY(!s->rail()->button("rail-post-load")->isSelected());
    QCOMPARE(s->rail()->button("rail-post-load")->label(), QStringLiteral("Post load"));
    // The avatar's tooltip is the company's name, its tap the profile.
    QCOMPARE(child<QWidget>(s.get(), "rail-profile")->toolTip(),
             QStringLiteral("Alpentrans Logistics"));
    click("rail-profile");
    QCOMPARE(s->section(), ShellSection::profile);
}

namespace {
// A page with rows and cards, so that the bar's blur has something to show.
QWidget *contentPage(ShellSection section)
{
    auto *page = new Surface(ColorRole::scaffoldBackground);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new TextLabel(ShellSections::title(section, AppLocalizations::current()),
                                    TextRole::headlineSmall));
    const char *routes[] = {"Tirana → München", "Prishtinë → Wien", "Durrës → Milano",
                            "Skopje → Graz", "Shkodër → Zürich"};
    // Eleven cards from five routes: i % 5 starts over at the sixth, so cards 0, 5 and 10 share a
    // route, and the price runs from 1400 to 1400 + 90 x 10 = 2300.
    for (int i = 0; i < 11; ++i) {
        auto *card = new Card(Card::Kind::outlined);
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(4, 2, 4, 2);
        auto *tile =
            new ListTile(QString::fromUtf8(routes[i % 5]),
                         QStringLiteral("Curtainsider · 24 t · EUR %1").arg(1400 + 90 * i));
        tile->setLeadingIcon(i % 2 ? "local_shipping" : "inventory_2");
        tile->setClickable(false);
        cl->addWidget(tile);
        layout->addWidget(card);
    }
    layout->addStretch(1);
    return page;
}
} // namespace

void TestAppShell::screenshots()
{
    const QString dir = TestSupport::screenshotDir();
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString suffix = dark ? "dark" : "light";
        // Replaces the fixture from init(), so that the light and the dark pass start from the
        // same state. The shell of the pass before has been destroyed by then.
        fx = std::make_unique<Fixture>();
        // In place before signing in, so the first load already brings the badge of 7.
        fx->server.overrideRoute("GET", "/api/notifications",
                                 jsonReply(R"({"data":[],"meta":{"unread_count":7}})"));
        fx->startSignedIn(3);
        // The dialog functions stay empty, so nothing in this test may press a posting button or
        // choose in the sheet.
        auto s = std::make_unique<AppShell>(
            *fx->state, ShellScreens{[](ShellSection section, const ShellSectionContext &) {
                                         return contentPage(section);
                                     },
                                     {},
                                     {}});
        s->setAnimationClock(&clock);
        s->resize(1500, 900);
        s->show();
        QCoreApplication::processEvents();
        shell = s.get();
        click("rail-my-posts");
        QVERIFY(s->grab().save(dir + "/shell_rail_" + suffix + ".png"));
        s->resize(700, 900);
        QCoreApplication::processEvents();
        click("mobile-nav-alerts");
        clock.advance(1000);
        QVERIFY(s->window()->grab().save(dir + "/shell_bar_" + suffix + ".png"));
        click("mobile-nav-exchange");
        // 110 ms is within both the 260 ms out and the 320 ms in, so the picture shows the two
        // pages at once.
        clock.advance(110);
        QVERIFY(s->grab().save(dir + "/shell_transition_" + suffix + ".png"));
        clock.advance(1000);
        // These pictures change the signed-in user, the width and the language, so they come last
        // in the pass.
        if (!dark) {
            s->_showCreateSheet();
            // The sheet's layout has placed both choices.
            QWidget *sheet = OverlayHost::of(s.get())->topEntry()->content();
            QWidget *vehicle = child<ListTile>(sheet, "create-post-vehicle");
            QTRY_VERIFY(vehicle->isVisible() && vehicle->height() > 0 &&
                        sheet->rect().contains(vehicle->geometry()));
            QVERIFY(s->window()->grab().save(dir + "/shell_create_sheet_light.png"));
            OverlayHost::of(s.get())->topEntry()->close();
            impersonate(1);
            s->resize(1500, 900);
            QCoreApplication::processEvents();
            QVERIFY(s->grab().save(dir + "/shell_banner_wide_light.png"));
            LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
            s->resize(700, 900);
            QCoreApplication::processEvents();
            QVERIFY(s->window()->grab().save(dir + "/shell_banner_narrow_sq.png"));
            LocalizationScope::instance().setLanguage(QStringLiteral("en"));
        }
        // The shell refers to the fixture's state, and the next pass or cleanup() destroys that
        // fixture, so the shell goes first.
        s.reset();
    }
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TestAppShell)

} // namespace tst_app_shell

#include "tst_app_shell.moc"
