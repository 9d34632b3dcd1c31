// The console against the in-process stand-in server: the frame's three loads and their
// failures, overlapping loads, the tabs built when first shown, every action's request and
// failure, the list tabs' queries and debounce, the staff check, and screenshots.

#include "core/app_state_fixture.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_dashboard_tab.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_screen.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/tab_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/text_view.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"

#include "support/animations.h"
#include "support/widget_lookup.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace tst_admin_screen {

using namespace StoreTest;

namespace {

using TestSupport::pump;
using TestSupport::shownChild;

const QString kUsers = QStringLiteral("/api/admin/users");
const QString kReports = QStringLiteral("/api/admin/reports");
const QString kAudit = QStringLiteral("/api/admin/audit-logs");

} // namespace

// Holds one fixture and one screen per test; init() makes the fixture and cleanup() drops both, so
// request counts and overrides do not carry over from one test to the next.
class TestAdminScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void frameLoadsThreeLists();
    void refusedListShowsItsError_data();
    void refusedListShowsItsError();
    void malformedListFailsTheConsole();
    void overlappingLoadsApplyTheLatest();
    void refreshKeepsTheTabAndReloadsIt();
    void reloadKeepsTheUsersTabAsItWas();
    void reloadKeepsTheCompaniesFilterAndPlace();
    void listRefreshStaysEnabled_data();
    void listRefreshStaysEnabled();
    void staffOnly();
    void usersMenuOwnRow();
    void banSendsTheEndFromTheClock();
    void actionFailuresShowTheirText_data();
    void actionFailuresShowTheirText();
    void reasonedActionMessage_data();
    void reasonedActionMessage();
    void usersSearchFiltersAfterDebounce();
    void reportStatusFromMenu();
    void companiesQueriesAndDebounce();
    void companyVerificationDialog();
    void verificationTabFilterAndApprove();
    void documentPreviewKinds_data();
    void documentPreviewKinds();
    void documentationTab();
    void overviewNeedsBothReplies();

    void screenshots();
    void screenshotsUsersAfterReload();

private:
    // Signs in as the given account and returns the screen once its first load has ended, whether
    // that load succeeded or failed. The default account 3 is staff; its own row in the users list
    // is the one usersMenuOwnRow() looks up.
    AdminScreen *open(int width = 1500, qint64 staffId = 3);
    template <class T> T *tab(int index)
    {
        // Pages are built on first showing, so selecting the tab is what brings the page into
        // being. The result is null when no page appears within 5 seconds or when the page is not
        // a T; callers check it or ask for plain QWidget.
        screen->selectTab(index);
        QTRY_LOOP_IMPL_PUBLIC(screen->tabPage(index), 5000);
        pump();
        return qobject_cast<T *>(screen->tabPage(index));
    }
    // Asks the overlay host anew on each call, because menus and dialogs come and go between steps
    // and a kept entry could belong to one already closed.
    OverlayEntry *topEntry() const { return OverlayHost::of(screen.get())->topEntry(); }
    bool pressButton(const QString &label);
    bool chooseMenu(QWidget *card, const QString &id);
    // Opens the drop-down's menu and chooses the value, as a user would.
    bool chooseDropdown(DropdownField *field, const QString &value)
    {
        field->openMenu();
        // Waits for an entry that holds a PopupMenu, not just for any entry: when the field sits
        // in a dialog, the dialog is itself an entry and would satisfy a weaker condition at once.
        QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
        auto *menu = topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
        const bool chosen = menu && menu->trigger(value);
        pump();
        // A triggered item alone is not enough; the field must also have taken the value, so a
        // menu that closes without passing on its choice counts as a failure.
        return chosen && field->value() == value;
    }
    QString snackText() const
    {
        // With no snack bar up the text is empty, so a QTRY_COMPARE on it simply keeps polling
        // until the bar appears.
        SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->text() : QString();
    }
    // Finds a row's card by a dynamic property such as userId, reportId or companyId, and leaves
    // the list scrolled to that row.
    QWidget *cardOf(AdminListTab *list, const QString &property, const QVariant &value);

    // Declared before the screen because the screen is built on the fixture's state: members are
    // destroyed in reverse order, so the screen goes first here too, as it does in cleanup().
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<AdminScreen> screen;
};

void TestAdminScreen::initTestCase()
{
    // Runs once, before the first test function and so before a widget of the console is built.
    Kit::initialise();
}

void TestAdminScreen::init()
{
    // Theme and language are process-wide singletons that outlive a test. Setting both here undoes
    // what an earlier test left behind, for instance when screenshots() stops halfway in dark mode
    // or in another language; the texts compared below are English.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
}

void TestAdminScreen::cleanup()
{
    // The screen holds on to the fixture's state, so it has to be gone before the fixture is.
    screen.reset();
    fx.reset();
}

AdminScreen *TestAdminScreen::open(int width, qint64 staffId)
{
    // The session must exist before the screen is built, since the screen starts from the
    // fixture's state and the requests counted by the tests are made under this account.
    fx->startSignedIn(staffId);
    screen = std::make_unique<AdminScreen>(*fx->state);
    screen->resize(width, 900);
    screen->show();
    (void)QTest::qWaitForWindowExposed(screen.get(), 2000);
    // Loading also ends when a list is refused or malformed, so tests of failures can use open()
    // as well. They tell the outcome from error() or from the state of a page.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    pump();
    return screen.get();
}

bool TestAdminScreen::pressButton(const QString &label)
{
    // A dialog may still be on its way after the menu choice that opens it. The wait does not end
    // the function when it runs out, hence the separate check for a missing entry.
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && topEntry()->content(), 3000);
    if (!topEntry()) {
        return false;
    }
    for (Button *button : topEntry()->content()->findChildren<Button *>()) {
        // A disabled button with the right label is passed over and the result is then false.
        // Tests rely on that to show that input is not accepted yet, as with a reason of blanks in
        // the ban dialog.
        if (button->text() == label && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            pump();
            return true;
        }
    }
    return false;
}

bool TestAdminScreen::chooseMenu(QWidget *card, const QString &id)
{
    // A null card is accepted and gives false, so the result of cardOf() can be passed straight
    // in: a row that was not found then fails the caller's QVERIFY instead of crashing.
    auto *button = card ? shownChild<IconButton>(card, "admin-card-menu") : nullptr;
    if (!button) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The click only asks for the menu. Its entry is awaited and then used by item id, which does
    // not depend on the language or on the wording of the labels.
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
    auto *menu = topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
    const bool chosen = menu && menu->trigger(id);
    pump();
    return chosen;
}

QWidget *TestAdminScreen::cardOf(AdminListTab *list, const QString &property, const QVariant &value)
{
    // The list keeps widgets only for rows near the visible part, so rowWidget() has nothing to
    // give for a distant row. Each row is scrolled to and laid out by pump() before its property
    // is read. The search stops on the match, which leaves the list at that place; the reload
    // tests take their scroll offset from there.
    for (int row = 0; list && row < list->list()->rowCount(); ++row) {
        list->list()->scrollToRow(row);
        pump();
        QWidget *w = list->list()->rowWidget(row);
        if (w && w->property(property.toUtf8()) == value) {
            return w;
        }
    }
    // Reached for a null list, an empty one, or when no row carries the value.
    return nullptr;
}

void TestAdminScreen::frameLoadsThreeLists()
{
    open();
    // Once open() has returned, each of the three lists has been asked for exactly once; a second
    // request here would mean that building a tab loads its list again.
    QCOMPARE(fx->server.requestsTo("GET", kReports).size(), 1);
    QCOMPARE(fx->server.requestsTo("GET", kUsers).size(), 1);
    QCOMPARE(fx->server.requestsTo("GET", kAudit).size(), 1);
    // More than 300 users are needed for the check on live row widgets further down to mean
    // something: a list that built a card for each row would go far past 40.
    QVERIFY(screen->users().size() > 300);
    QVERIFY(!screen->reports().isEmpty());
    QCOMPARE(screen->currentTab(), int(AdminScreen::overviewTab));
    // Only the selected tab is built, and it loads its data.
    QVERIFY(screen->tabPage(AdminScreen::overviewTab));
    // The users have been loaded by the frame, yet their page does not exist until the tab is
    // first selected.
    QVERIFY(!screen->tabPage(AdminScreen::usersTab));
    // The tasks belong to the overview tab, which sends its own requests after the frame's load,
    // so the count is awaited and not read at once.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/tasks").size(), 1);
    auto *users = tab<AdminListTab>(AdminScreen::usersTab);
    QVERIFY(users);
    QCOMPARE(users->page()->state(), AdminLoadablePage::State::content);
    QVERIFY(users->list()->liveRowWidgetCount() < 40);
    QCOMPARE(screen->tabBar()->count(), 15);
}

void TestAdminScreen::refusedListShowsItsError_data()
{
    // Each row pairs a list's route with the tab that shows it, so the test can check that the
    // refusal stays within that tab.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tabIndex");
    QTest::newRow("users") << kUsers << int(AdminScreen::usersTab);
    QTest::newRow("reports") << kReports << int(AdminScreen::reportsTab);
    QTest::newRow("audit") << kAudit << int(AdminScreen::auditTab);
}

void TestAdminScreen::refusedListShowsItsError()
{
    QFETCH(QString, path);
    QFETCH(int, tabIndex);
    // The last argument limits the override to one request. The first load gets the 403 and the
    // retry further down reaches the normal route. It is set before open(), which already sends
    // the request.
    fx->server.overrideRoute("GET", path, DevReply::error(403, "Staff only."), 1);
    open();
    auto *list = tab<AdminListTab>(tabIndex);
    QVERIFY(list);
    // A refused list does not fail the console: the screen still builds its tabs, and the server's
    // own text ends up on the page of that list.
    QCOMPARE(list->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(list->page()->errorText(), QString("Staff only."));
    // The other lists are shown.
    const int other =
        tabIndex == AdminScreen::usersTab ? AdminScreen::reportsTab : AdminScreen::usersTab;
    QCOMPARE(tab<AdminListTab>(other)->page()->state(), AdminLoadablePage::State::content);
    // Retry reloads the console; the list is back.
    list = tab<AdminListTab>(tabIndex);
    // The button is looked up on the page that has just been brought to the front again, since the
    // check of the other list had switched away from it.
    auto *retry = shownChild<Button>(list, "admin-error-button");
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    // Two in all: the refused request of open() and the one sent by the retry.
    QTRY_COMPARE(fx->server.requestsTo("GET", path).size(), 2);
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    pump();
    QCOMPARE(tab<AdminListTab>(tabIndex)->page()->state(), AdminLoadablePage::State::content);
}

void TestAdminScreen::malformedListFailsTheConsole()
{
    // The answer is a success, but data holds an object where the list of users belongs. Unlike a
    // refusal, which stays on its own tab, this puts the whole console in error.
    fx->server.overrideRoute("GET", kUsers, jsonReply(R"({"data":{"data":[]}})"), 1);
    open();
    QVERIFY(screen->error().has_value());
    // With the console in error no page is built, not even for the selected tab; the tab bar
    // itself stays up beside the retry button.
    QVERIFY(!screen->tabPage(AdminScreen::overviewTab));
    QVERIFY(shownChild<Button>(screen.get(), "admin-retry"));
    QVERIFY(shownChild<TabBar>(screen.get(), "admin-tabs"));
    QTest::mouseClick(shownChild<Button>(screen.get(), "admin-retry"), Qt::LeftButton);
    // Both conditions are needed. Loading could read as finished just before the retry takes hold,
    // while the old error is still set.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading() && !screen->error(), 5000);
    QVERIFY(!screen->error());
    QTRY_VERIFY(screen->tabPage(AdminScreen::overviewTab));
}

void TestAdminScreen::overlappingLoadsApplyTheLatest()
{
    open();
    // The first reload answers late with one user; the second at once with everybody.
    fx->server.overrideRoute(
        "GET", kUsers,
        delayed(jsonReply(R"({"data":[{"id":99,"name":"Late answer","user_type":"carrier"}]})"),
                400),
        1);
    // Listening from the start: on a crowded machine the late answer can be written while the
    // second load is still being awaited.
    QSignalSpy late(&fx->server, &DevServer::delayedReplySent);
    // A task starts running when it is created, so the request is sent without awaiting it. The
    // count of 2, one from open() and one from here, shows that this load has used up the single
    // late answer; only then may the second load start, or it could receive that answer itself.
    QCoro::Task<void> first = screen->load();
    QTRY_COMPARE(fx->server.requestsTo("GET", kUsers).size(), 2);
    QCoro::Task<void> second = screen->load();
    TestSupport::await(std::move(second));
    // Stored so that the check after the late answer compares with the real list; the late answer
    // carries one user, so applying it would bring the count down to 1.
    const int everybody = int(screen->users().size());
    QVERIFY(everybody > 300);
    // The late answer, come after the latest (or, on a crowded machine, while it was still
    // being read), is dropped: the first load ends on it.
    TestSupport::await(std::move(first));
    // Proves that the server did send the late answer. Without it the last check would pass just
    // as well if that answer had never come.
    QCOMPARE(late.size(), 1);
    // Lets anything still queued in the event loop run first, so that a late change of the list
    // would show in the count.
    QVERIFY(TestSupport::drainPostedEvents());
    QCOMPARE(screen->users().size(), everybody);
}

void TestAdminScreen::refreshKeepsTheTabAndReloadsIt()
{
    open();
    // Sets the starting point for the overview: one load now, still one after the refresh, and two
    // once the tab is shown again.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/overview").size(), 1);
    tab<AdminDashboardTab>(AdminScreen::statisticsTab);
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/statistics").size(), 1);
    // The address is kept to prove that the refresh fills the existing page and does not build a
    // new one.
    QWidget *before = screen->tabPage(AdminScreen::statisticsTab);
    auto *refresh = shownChild<IconButton>(screen.get(), "admin-refresh");
    QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
    // Checked right after the click, with no event processing in between, because the button is
    // off only while the console reloads.
    QVERIFY(!refresh->isEnabled());
    // The figures stay on screen while the console reloads, under a thin running bar.
    QVERIFY(shownChild<QWidget>(screen.get(), "admin-reloading"));
    QVERIFY(before->isVisible());
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    QCOMPARE(screen->currentTab(), int(AdminScreen::statisticsTab));
    // The shown tab reloads its own figures after the frame's three lists, so its second request
    // is awaited separately.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/statistics").size(), 2);
    // The page is the same; its figures were loaded again in place.
    QCOMPARE(screen->tabPage(AdminScreen::statisticsTab), before);
    // Both signs of loading must go: the thin bar of the console first, then the spinner inside
    // the page, which ends with the page's own request.
    QVERIFY(!shownChild<QWidget>(screen.get(), "admin-reloading"));
    QTRY_VERIFY(!shownChild<QWidget>(before, "admin-spinner"));
    // The overview, kept from before, loads again only once it is shown again.
    QVERIFY(TestSupport::drainPostedEvents());
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/overview").size(), 1);
    // The page is still there although its figures are out of date. Its pointer is compared after
    // the tab is selected, to show that it was loaded again and not rebuilt.
    QWidget *overview = screen->tabPage(AdminScreen::overviewTab);
    tab<AdminDashboardTab>(AdminScreen::overviewTab);
    QCOMPARE(screen->tabPage(AdminScreen::overviewTab), overview);
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/overview").size(), 2);
}

// A ban reloads the console; the Users tab keeps its search, its scroll position and the
// keyboard focus, and its rows show the new state in place.
void TestAdminScreen::reloadKeepsTheUsersTabAsItWas()
{
    // Key presses and focus checks depend on an active window, so the test stops here if the
    // window system does not grant that.
    open();
    screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto *users = tab<AdminListTab>(AdminScreen::usersTab);
    QTRY_COMPARE(users->page()->state(), AdminLoadablePage::State::content);
    // The unfiltered count is what the wait below compares with; the search acts only after a
    // pause in typing.
    const int all = users->shownCount();
    users->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(users->searchField()->lineEdit(), "member100");
    QTRY_VERIFY(users->shownCount() < all);
    const int filtered = users->shownCount();
    // The search for a target starts at row 20, so the filtered list has to be clearly longer than
    // that, and long enough to scroll.
    QVERIFY(filtered > 30);
    // A user well down the filtered list, who is not banned yet.
    qint64 target = 0;
    // Taken in the order of the rows shown, which lets a row number serve as an index into the
    // records.
    const QList<UserProfile> shown = users->shownRecords<UserProfile>();
    for (int row = 20; row < filtered && !target; ++row) {
        const UserProfile &user = shown.at(row);
        if (!user.isBanned()) {
            target = user.id;
        }
    }
    // Still 0 if every row from 20 on is already banned; the test stops here instead of going on
    // with a user that does not exist.
    QVERIFY(target);
    QWidget *card = cardOf(users, "userId", target);
    QVERIFY(card);
    // Finding the card has scrolled the list to it. The offset must be above 0, or a reload that
    // jumps back to the top would go unnoticed.
    const qint64 offset = users->list()->scrollOffset();
    QVERIFY(offset > 0);
    auto *menuButton = shownChild<IconButton>(card, "admin-card-menu");
    QVERIFY(menuButton);
    // With the keyboard: the card's menu opens on Space and its choice is made by Enter.
    menuButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menuButton, Qt::Key_Space);
    QTRY_VERIFY(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()));
    auto *menu = qobject_cast<PopupMenu *>(topEntry()->content());
    // Typing in an open menu moves the highlight to the entry with that label. The highlight is
    // checked before Return so that a wrong match is not carried out.
    QTest::keyClicks(menu, "Ban");
    QCOMPARE(menu->highlightedId(), QString("ban"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-reason-dialog");
    auto *reason = topEntry()->content()->findChild<TextField *>("admin-reason-text");
    QVERIFY(reason);
    // The duration comes first; Tab moves on to the reason.
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("admin-reason-choice"));
    // Goes through whatever widget has the focus, so the typed text reaches the reason only if Tab
    // really led there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Fake offers");
    QCOMPARE(reason->text(), QString("Fake offers"));
    QVERIFY(pressButton("Ban"));
    QTRY_COMPARE(
        fx->server.requestsTo("POST", "/api/admin/users/" + QString::number(target) + "/ban")
            .size(),
        1);
    // The first request came from open(), the second from the reload that follows the ban. Waiting
    // for it comes first, because loading may not have begun yet and would read as finished.
    QTRY_COMPARE(fx->server.requestsTo("GET", kUsers).size(), 2);
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    pump();

    // The same page, with the same search, rows and place.
    QCOMPARE(screen->tabPage(AdminScreen::usersTab), users);
    // The ban does not change what the search matches, so the same text has to give the same
    // number of rows at the same offset.
    QCOMPARE(users->searchText(), QString("member100"));
    QCOMPARE(users->shownCount(), filtered);
    QCOMPARE(users->list()->scrollOffset(), offset);
    // The reloaded row shows the ban, on the card the focus went back to.
    QWidget *after = users->list()->rowWidget(users->list()->indexOfId(QString::number(target)));
    QVERIFY(after);
    // The row is looked up again by id, and its property confirms that the card is showing the
    // banned user; the card found before the reload is not relied on.
    QCOMPARE(after->property("userId").toLongLong(), target);
    QVERIFY(after->findChild<AdminChipRow *>()->labels().join(' ').contains("Banned until"));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus, static_cast<QWidget *>(shownChild<IconButton>(after, "admin-card-menu")));
}

// An action of a tab that loads its own list (a company's verification) reloads that list
// in place: the chosen filter, the scroll position and the focus stay, the row shows its
// new state. The filter itself is chosen with the keyboard, and the focus comes back to it.
void TestAdminScreen::reloadKeepsTheCompaniesFilterAndPlace()
{
    // Filter, scroll position and focus are checked together because the reload replaces the rows
    // that hold two of them.
    open();
    screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto *companies = tab<AdminListTab>(AdminScreen::companiesTab);
    QTRY_COMPARE(companies->page()->state(), AdminLoadablePage::State::content);
    // The status most companies have, so that the filtered list still scrolls.
    QHash<QString, int> statuses;
    for (const AdminCompany &company : companies->records<AdminCompany>()) {
        ++statuses[company.verificationStatus];
    }
    QString status;
    // Picks the most frequent status. On a tie the one met first stays, as the comparison is
    // strict: with counts 12, 30 and 30 the first of the two thirties is kept.
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
        if (status.isEmpty() || it.value() > statuses.value(status)) {
            status = it.key();
        }
    }
    auto *filter = companies->findChild<DropdownField *>("admin-companies-filter");
    QVERIFY(filter);
    filter->setFocus(Qt::TabFocusReason);
    QTest::keyClick(filter, Qt::Key_Space);
    QTRY_VERIFY(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()));
    auto *menu = qobject_cast<PopupMenu *>(topEntry()->content());
    // The menu is searched by the label the user sees, while the highlighted id and the filter's
    // value are the server's code for it.
    QTest::keyClicks(menu, Admin::codeAsSentence(status));
    QCOMPARE(menu->highlightedId(), status);
    QTest::keyClick(menu, Qt::Key_Return);
    // The focus goes back to the field only when the menu is closed, so the overlay must be empty
    // before the focus is checked.
    QTRY_VERIFY(!topEntry());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(filter));
    QCOMPARE(companies->filterValue(), status);
    QTRY_LOOP_IMPL_PUBLIC(companies->page()->state() == AdminLoadablePage::State::content, 5000);
    // Kept as a starting point and not written as a number, because the filter has already caused
    // loads of its own; the verification below must add exactly one.
    const int loads = int(fx->server.requestsTo("GET", "/api/admin/companies").size());
    const int shown = companies->shownCount();
    // The row chosen next is the last but one. With 9 rows that is row 7, far enough down to make
    // the list scroll; the count goes into the message if there are too few.
    QVERIFY2(shown > 8, qPrintable(QString::number(shown)));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(filter));

    // A company down the list: its verification level changes, its status stays.
    const AdminCompany company = companies->shownRecords<AdminCompany>().at(shown - 2);
    const QString id = company.id;
    // Gold becomes silver and anything else becomes gold, so the saved level differs from the old
    // one whatever the data holds. If it stayed the same, the wait for the new level could end
    // before the reload.
    const QString level = company.verificationLevel == "gold" ? "silver" : "gold";
    QWidget *card = cardOf(companies, "companyId", id);
    QVERIFY(card);
    const qint64 offset = companies->list()->scrollOffset();
    QVERIFY(offset > 0);
    auto *menuButton = shownChild<IconButton>(card, "admin-card-menu");
    menuButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menuButton, Qt::Key_Return);
    QTRY_VERIFY(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()));
    // The item is triggered by id; the keyboard way through a card's menu is covered by the users
    // test.
    QVERIFY(qobject_cast<PopupMenu *>(topEntry()->content())->trigger("verify"));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-company-verify-dialog");
    // Level and status are separate fields. Only the level is touched, which keeps the company
    // inside the chosen filter and therefore in the list.
    QVERIFY(chooseDropdown(topEntry()->content()->findChild<DropdownField *>("admin-verify-level"),
                           level));
    QVERIFY(pressButton("Save"));
    QTRY_COMPARE(fx->server.requestsTo("POST", "/api/admin/companies/" + id + "/verify").size(), 1);
    QTRY_COMPARE(int(fx->server.requestsTo("GET", "/api/admin/companies").size()), loads + 1);
    // The reload keeps the rows on screen until its answer replaces them: wait for the new level.
    const auto shownLevel = [&] {
        // Null at any step gives an empty text, so the wait goes on while the row or its chips are
        // missing. The row is fetched on each call, as the reload may have replaced its widget.
        QWidget *row = companies->list()->rowWidget(companies->list()->indexOfId(id));
        auto *chips = row ? row->findChild<AdminChipRow *>() : nullptr;
        return chips ? chips->labels().join(' ') : QString();
    };
    QTRY_VERIFY2(shownLevel().contains(Admin::codeAsSentence(level)), qPrintable(shownLevel()));
    pump();

    QCOMPARE(screen->tabPage(AdminScreen::companiesTab), companies);
    QCOMPARE(companies->filterValue(), status);
    QCOMPARE(filter->value(), status);
    // The reload must ask with the filter still applied. Without it the server would answer with
    // companies of other statuses while the field still showed the old choice.
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/companies")
                 .last()
                 .queryValue("verification_status"),
             status);
    QCOMPARE(companies->shownCount(), shown);
    QCOMPARE(companies->list()->scrollOffset(), offset);
    QWidget *after = companies->list()->rowWidget(companies->list()->indexOfId(id));
    QVERIFY(after);
    QVERIFY(after->findChild<AdminChipRow *>()->labels().join(' ').contains(
        Admin::codeAsSentence(level)));
    // The focus has to be on the menu button of the card that now shows the company, found again
    // through the row and not through the earlier pointer.
    QCOMPARE(QApplication::focusWidget(),
             static_cast<QWidget *>(shownChild<IconButton>(after, "admin-card-menu")));
}

void TestAdminScreen::staffOnly()
{
    // The server refuses a member's token on the console's routes.
    const QString member = fx->server.issueToken(1);
    // A client of its own, so that the refusal comes from the server and not from a screen that
    // hides the way there. The token must be saved before the request is made. Client paths leave
    // out the /api prefix that the server's recorded paths carry.
    ApiClient client(fx->server.baseUrl(), &fx->secure);
    TestSupport::await(client.tokens().saveToken(member));
    // The coroutine reads its captures from the lambda object, a temporary that lives until the
    // end of the full expression. The task therefore has to be finished inside failureOf() and not
    // kept for later.
    const QString failure = TestSupport::failureOf(
        [&]() -> QCoro::Task<void> { co_await client.get(QStringLiteral("/admin/users")); }());
    QCOMPARE(failure, QString("This action is unauthorized."));

    // The shell offers the console to staff only.
    fx->startSignedIn(1);
    auto shell = std::make_unique<AppShell>(*fx->state, varnelShellScreens());
    shell->resize(1500, 900);
    shell->show();
    pump();
    QWidget *rail = shell->findChild<QWidget *>("rail-admin");
    QVERIFY(rail);
    // The entry exists but is hidden. isVisibleTo() asks about the entry in relation to the shell,
    // so the answer does not depend on the shell's window being on screen.
    QVERIFY(!rail->isVisibleTo(shell.get()));
    // Hiding the entry is not all: no console is built for a member either, which also means that
    // none of its requests are sent.
    QVERIFY(!shell->findChild<AdminScreen *>());
}

void TestAdminScreen::usersMenuOwnRow()
{
    open();
    auto *users = tab<AdminListTab>(AdminScreen::usersTab);
    // Account 3 is the one open() signs in with, so this row is the staff member's own.
    QWidget *own = cardOf(users, "userId", qint64(3));
    QVERIFY(own);
    QTest::mouseClick(shownChild<IconButton>(own, "admin-card-menu"), Qt::LeftButton);
    QTRY_VERIFY(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()));
    QStringList state;
    for (const PopupMenu::Item &item : qobject_cast<PopupMenu *>(topEntry()->content())->items()) {
        // Each entry becomes its id with a plus when enabled and a minus when disabled, so one
        // comparison covers order, ids and state. On the own row only the company verification
        // stays available.
        state.append(item.id + (item.enabled ? "+" : "-"));
    }
    QCOMPARE(state.join(' '), QString("verify+ ban- sessions- password- 2fa- admin_role- "
                                      "user_type- impersonate-"));
}

void TestAdminScreen::banSendsTheEndFromTheClock()
{
    open();
    // Replaced after the first load and before the ban, because the end of a ban is reckoned from
    // this clock. The values are chosen so that both the month and the time zone matter.
    screen->setNow(
        [] { return QDateTime(QDate(2026, 1, 31), QTime(23, 30), QTimeZone("Europe/Berlin")); });
    auto *users = tab<AdminListTab>(AdminScreen::usersTab);
    QVERIFY(chooseMenu(cardOf(users, "userId", qint64(2)), "ban"));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-reason-dialog");
    auto *reason = topEntry()->content()->findChild<TextField *>("admin-reason-text");
    auto *duration = topEntry()->content()->findChild<DropdownField *>("admin-reason-choice");
    // A tap outside before anything was typed closes the dialog without an answer.
    QVERIFY(topEntry()->dismiss());
    pump();
    QVERIFY(chooseMenu(cardOf(users, "userId", qint64(2)), "ban"));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-reason-dialog");
    // The first dialog has been dismissed, so its fields must not be used any more; both pointers
    // are taken again from the new one.
    reason = topEntry()->content()->findChild<TextField *>("admin-reason-text");
    duration = topEntry()->content()->findChild<DropdownField *>("admin-reason-choice");
    // Blanks do not enable Ban; once typed, a tap outside keeps the dialog.
    reason->textEdit()->setFocus();
    QTest::keyClicks(reason->textEdit(), "   ");
    // The button is there but disabled, which pressButton() reports as false. The dismissal that
    // follows is refused too: even blanks count as something typed.
    QVERIFY(!pressButton("Ban"));
    QVERIFY(!topEntry()->dismiss());
    duration->setValue("30");
    // Typed with blanks around it to show that they are cut off: the body checked below holds the
    // bare text.
    reason->setText("  Fake offers ");
    QVERIFY(pressButton("Ban"));
    QTRY_COMPARE(fx->server.requestsTo("POST", "/api/admin/users/2/ban").size(), 1);
    const auto body = fx->lastBody("POST", "/admin/users/2/ban");
    // The request carries these two keys in this order and nothing else.
    QCOMPARE(Fixture::keys(body), (QStringList{"until", "reason"}));
    // Worked through: 31 January plus 30 days is 2 March, as February 2026 has 28 days. Berlin is
    // one hour ahead of UTC in winter, so 23:30 there is sent as 22:30 with a Z.
    QCOMPARE(QString::fromStdString(std::string(body.at("until").as_string())),
             QString("2026-03-02T22:30:00.000Z"));
    QCOMPARE(QString::fromStdString(std::string(body.at("reason").as_string())),
             QString("Fake offers"));
    QTRY_COMPARE(snackText(), QString("Miriam Vogel banned."));
    QTRY_COMPARE(fx->server.requestsTo("GET", kUsers).size(), 2);
}

void TestAdminScreen::actionFailuresShowTheirText_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    // Each row names the way through the console, then the request expected from it. The three
    // differ in how they get there: a menu entry that sends at once, one that sets a status, and
    // one that opens a dialog first.
    QTest::newRow("unban") << "unban"
                           << "DELETE"
                           << "/api/admin/users/10000/ban";
    QTest::newRow("report status") << "report"
                                   << "POST"
                                   << "/api/admin/reports/700/resolve";
    // The path names company 20 although the action starts on the row of user 2: the entry in the
    // users list verifies the company that belongs to the user.
    QTest::newRow("verify") << "verify"
                            << "POST"
                            << "/api/admin/companies/20/verify";
}

void TestAdminScreen::actionFailuresShowTheirText()
{
    QFETCH(QString, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    open();
    // Set after open() and for one request only, so the three lists load normally and just the
    // action is refused.
    fx->server.overrideRoute(method, path, DevReply::error(422, "Refused by the server."), 1);
    if (action == "unban") {
        // Generated member 10000 is banned: the entry sends at once.
        QVERIFY(chooseMenu(
            cardOf(tab<AdminListTab>(AdminScreen::usersTab), "userId", qint64(10000)), "unban"));
    } else if (action == "report") {
        QVERIFY(
            chooseMenu(cardOf(tab<AdminListTab>(AdminScreen::reportsTab), "reportId", qint64(700)),
                       "resolved"));
    } else {
        QVERIFY(chooseMenu(cardOf(tab<AdminListTab>(AdminScreen::usersTab), "userId", qint64(2)),
                           "verify"));
        QVERIFY(pressButton("Save"));
    }
    QTRY_COMPARE(fx->server.requestsTo(method, path).size(), 1);
    QTRY_COMPARE(snackText(), QString("Refused by the server."));
    // A reload would start from the event loop after the failure, so that is emptied before the
    // requests are counted; the count would otherwise be too early to prove anything.
    QVERIFY(TestSupport::drainPostedEvents());
    // Nothing is reloaded after a failure.
    QCOMPARE(fx->server.requestsTo("GET", kUsers).size(), 1);
}

void TestAdminScreen::reasonedActionMessage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("snack");
    QTest::newRow("message shown") << "sessions"
                                   << "revoke-sessions"
                                   << R"({"message":"Signed out."})"
                                   << "Lost phone"
                                   << "Signed out.";
    // The reply has no message, so the snack bar falls back to the title of the action.
    QTest::newRow("title without message") << "2fa"
                                           << "reset-2fa"
                                           << R"({})"
                                           << "Asked by owner"
                                           << "Reset two-factor authentication";
    // An empty snack text marks the case in which no request may be sent at all.
    QTest::newRow("blank reason sends nothing") << "password"
                                                << "reset-password"
                                                << R"({})"
                                                << "   "
                                                << "";
}

void TestAdminScreen::reasonedActionMessage()
{
    QFETCH(QString, entry);
    QFETCH(QString, segment);
    QFETCH(QString, reply);
    QFETCH(QString, reason);
    QFETCH(QString, snack);
    open();
    const QString path = "/api/admin/users/2/" + segment;
    // Set for the blank reason too, where it stays unused because no request goes out.
    fx->server.overrideRoute("POST", path, jsonReply(reply), 1);
    QVERIFY(
        chooseMenu(cardOf(tab<AdminListTab>(AdminScreen::usersTab), "userId", qint64(2)), entry));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-reason-dialog");
    topEntry()->content()->findChild<TextField *>("admin-reason-text")->setText(reason);
    // Confirm can be pressed even with a blank reason, unlike Ban, which stays disabled. The blank
    // is dealt with after the press, and the third data row checks the result.
    QVERIFY(pressButton("Confirm"));
    if (snack.isEmpty()) {
        // Absence cannot be awaited, so the queued events are run first and the count of 0 is read
        // after them.
        QVERIFY(TestSupport::drainPostedEvents());
        QCOMPARE(fx->server.requestsTo("POST", path).size(), 0);
        return;
    }
    QTRY_COMPARE(fx->server.requestsTo("POST", path).size(), 1);
    QCOMPARE(fx->server.requestsTo("POST", path).first().json().at("reason").as_string(),
             reason.toStdString());
    QTRY_COMPARE(snackText(), snack);
}

void TestAdminScreen::usersSearchFiltersAfterDebounce()
{
    open();
    auto *users = tab<AdminListTab>(AdminScreen::usersTab);
    const int all = users->shownCount();
    users->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(users->searchField()->lineEdit(), "miriam");
    // Read straight after the last key: the count is still the full one, since the filter waits
    // for a pause in the typing.
    QCOMPARE(users->shownCount(), all);
    QTRY_COMPARE(users->shownCount(), 1);
    QCOMPARE(users->shownRecords<UserProfile>().first().id, 2);
    // Added to what is already in the field, so the search is now miriamzzz and matches nobody. A
    // list emptied by its search shows the same state as one without data.
    QTest::keyClicks(users->searchField()->lineEdit(), "zzz");
    QTRY_COMPARE(users->page()->state(), AdminLoadablePage::State::empty);
    QCOMPARE(users->page()->emptyText(), QString("No users"));
}

void TestAdminScreen::reportStatusFromMenu()
{
    open();
    auto *reports = tab<AdminListTab>(AdminScreen::reportsTab);
    QVERIFY(chooseMenu(cardOf(reports, "reportId", qint64(701)), "resolved"));
    QTRY_COMPARE(fx->server.requestsTo("POST", "/api/admin/reports/701/resolve").size(), 1);
    // lastBody() takes the path without /api, while requestsTo() wants it with the prefix, as the
    // line above shows.
    QCOMPARE(fx->lastBody("POST", "/admin/reports/701/resolve").at("status").as_string(),
             "resolved");
    QTRY_COMPARE(snackText(), QString("Report marked resolved."));
    QTRY_COMPARE(fx->server.requestsTo("GET", kReports).size(), 2);
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    // Read from the reloaded list, so it proves that the server stored the status and that the
    // screen took over the new answer, not only that a message was shown.
    const auto found = std::find_if(screen->reports().begin(), screen->reports().end(),
                                    [](const AdminReport &r) { return r.id == 701; });
    QVERIFY(found != screen->reports().end());
    QCOMPARE(found->status, QString("resolved"));
}

void TestAdminScreen::companiesQueriesAndDebounce()
{
    open();
    auto *companies = tab<AdminListTab>(AdminScreen::companiesTab);
    QTRY_COMPARE(companies->page()->state(), AdminLoadablePage::State::content);
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/companies").size(), 1);
    // At first only the page size is sent. A blank search and the filter value for all leave their
    // parameters out altogether.
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/companies").first().rawQuery,
             QString("per_page=100"));
    companies->searchField()->lineEdit()->setFocus();
    // Six keys, one request: the count goes from 1 to 2 after the pause in the typing. The blanks
    // at both ends are cut off before the search is sent.
    QTest::keyClicks(companies->searchField()->lineEdit(), " Drin ");
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/companies").size(), 2);
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/companies").last().queryValue("search"),
             QString("Drin"));
    companies->setFilterValue("documents_verified");
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/companies").size(), 3);
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/companies")
                 .last()
                 .queryValue("verification_status"),
             QString("documents_verified"));
    // The request has been counted but its answer may still be on the way, and until then the
    // records are those of the previous query.
    QTRY_LOOP_IMPL_PUBLIC(!companies->page()->isLoading(), 5000);
    for (const AdminCompany &company : companies->records<AdminCompany>()) {
        QCOMPARE(company.verificationStatus, QString("documents_verified"));
        // The search must still hold after the filter has changed, so each company has to satisfy
        // both. A missing name counts as empty and fails the check.
        QVERIFY(company.companyName.value_or(QString()).contains("Drin", Qt::CaseInsensitive));
    }
    // A failed load shows its text on the retry button.
    fx->server.overrideRoute("GET", "/api/admin/companies", DevReply::error(500, "Server error."),
                             1);
    // Changing the filter is what triggers the next load, and that load meets the refusal set just
    // before.
    companies->setFilterValue("all");
    QTRY_COMPARE(companies->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(shownChild<Button>(companies, "admin-error-button")->text(), QString("Server error."));
}

void TestAdminScreen::companyVerificationDialog()
{
    open();
    auto *companies = tab<AdminListTab>(AdminScreen::companiesTab);
    QTRY_COMPARE(companies->page()->state(), AdminLoadablePage::State::content);
    // Company ids are text, unlike those of users, reports and documents, so the value is passed
    // as a string.
    QVERIFY(chooseMenu(cardOf(companies, "companyId", QString("5000")), "verify"));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-company-verify-dialog");
    QWidget *dialog = topEntry()->content();
    auto *status = dialog->findChild<DropdownField *>("admin-verify-status");
    auto *reason = dialog->findChild<TextField *>("admin-verify-reason");
    QVERIFY(chooseDropdown(status, "rejected"));
    // The reason is asked for only with a rejection; its field is hidden for the other status used
    // here.
    QVERIFY(reason->isVisibleTo(dialog));
    // Four characters are too few for a rejection, so Save stays disabled.
    reason->setText("abcd");
    QVERIFY(!pressButton("Save"));
    reason->setText("Expired licence");
    QVERIFY(chooseDropdown(status, "verified"));
    QVERIFY(!reason->isVisibleTo(dialog));
    // Save works here whatever the reason field requires for a rejection, since the status is now
    // verified.
    QVERIFY(pressButton("Save"));
    QTRY_COMPARE(fx->server.requestsTo("POST", "/api/admin/companies/5000/verify").size(), 1);
    const auto body = fx->lastBody("POST", "/admin/companies/5000/verify");
    QCOMPARE(Fixture::keys(body),
             (QStringList{"verification_level", "verification_status", "reason"}));
    // The field is hidden by now, but the text typed while it was shown still goes out with the
    // request.
    QCOMPARE(body.at("reason").as_string(), "Expired licence");
    // The company list belongs to its own tab, so saving reloads that list and takes its count
    // from 1 to 2.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/companies").size(), 2);
}

void TestAdminScreen::verificationTabFilterAndApprove()
{
    open();
    auto *documents = tab<AdminListTab>(AdminScreen::verificationTab);
    QTRY_COMPARE(documents->page()->state(), AdminLoadablePage::State::content);
    // The tab opens on the pending documents, so the status is part of the very first query,
    // unlike the companies tab, which starts unfiltered.
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/verification-documents").first().rawQuery,
             QString("per_page=100&status=pending"));
    QCOMPARE(shownChild<TextLabel>(documents, "admin-verification-count")->fullText(),
             QString("18 verification documents"));
    QVERIFY(chooseMenu(cardOf(documents, "documentId", qint64(80000)), "approve"));
    QTRY_COMPARE(
        fx->server.requestsTo("POST", "/api/admin/verification-documents/80000/review").size(), 1);
    // An approval sends the status alone, with no key for a reason.
    QCOMPARE(Fixture::keys(fx->lastBody("POST", "/admin/verification-documents/80000/review")),
             QStringList{"status"});
    QTRY_COMPARE(snackText(), QString("Document Approved."));
    // The review reloads the list under the same filter. Waiting for it here keeps that request
    // apart from the one caused by the change of filter.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/verification-documents").size(), 2);
    documents->setFilterValue("all");
    // Choosing all drops the status parameter instead of sending a value for it.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/verification-documents").last().rawQuery,
                 QString("per_page=100"));
}

void TestAdminScreen::documentPreviewKinds_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("body");
    // Three neighbouring documents cover the three outcomes: shown as an image, shown as a PDF,
    // and not shown at all, with a widget that takes the place of the preview.
    QTest::newRow("png") << qint64(80000) << "admin-preview-image";
    QTest::newRow("pdf") << qint64(80001) << "admin-preview-pdf";
    QTest::newRow("word") << qint64(80002) << "admin-preview-none";
}

void TestAdminScreen::documentPreviewKinds()
{
    QFETCH(qint64, id);
    QFETCH(QString, body);
    open();
    auto *documents = tab<AdminListTab>(AdminScreen::verificationTab);
    QTRY_COMPARE(documents->page()->state(), AdminLoadablePage::State::content);
    auto *card = qobject_cast<Card *>(cardOf(documents, "documentId", id));
    QVERIFY(card);
    // The card's signal is emitted directly, so the test does not depend on which part of the card
    // a mouse click would hit.
    emit card->clicked();
    QTRY_COMPARE(
        fx->server.requestsTo("GET", QString("/api/company/documents/%1/download").arg(id)).size(),
        1);
    // Searched from the window down, because the preview opens above the console and not inside
    // the tab page. The review button is checked after it for each kind, including the file that
    // has no preview.
    QTRY_VERIFY(screen->window()->findChild<QWidget *>(body));
    QVERIFY(screen->window()->findChild<QWidget *>("admin-preview-approve"));
}

void TestAdminScreen::listRefreshStaysEnabled_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // The name is the prefix of the tab's widgets; with the suffix added below, the button is
    // found as admin-companies-refresh.
    QTest::newRow("companies") << int(AdminScreen::companiesTab) << "admin-companies"
                               << "/api/admin/companies";
    QTest::newRow("payments") << int(AdminScreen::paymentsTab) << "admin-payments"
                              << "/api/admin/payments";
}

void TestAdminScreen::listRefreshStaysEnabled()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, path);
    open();
    // Asked for as a plain QWidget because the page is not the same kind on both tabs: it may be
    // the list itself or a page that contains one.
    auto *page = tab<QWidget>(index);
    QVERIFY(page);
    auto *list = qobject_cast<AdminListTab *>(page);
    if (!list) {
        list = page->findChild<AdminListTab *>();
    }
    QVERIFY(list);
    QTRY_VERIFY(!fx->server.requestsTo("GET", path).isEmpty());
    // The first load has to be over, or its request would mix with those counted after the click.
    QTRY_VERIFY(!list->page()->isLoading());
    auto *refresh = shownChild<IconButton>(list, name + "-refresh");
    QVERIFY(refresh);
    // While a refresh is held open by the server, the button can be pressed again.
    const qsizetype before = fx->server.requestsTo("GET", path).size();
    fx->server.overrideRoute("GET", path, delayed(jsonReply("{\"data\": []}"), 20000), 1);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_COMPARE(fx->server.requestsTo("GET", path).size(), before + 1);
    QVERIFY(refresh->isEnabled());
    // The override was good for one request and the first click has used it, so the second goes to
    // the normal route. The first is still held for its 20 seconds, which shows that a new refresh
    // does not wait for the old one.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_COMPARE(fx->server.requestsTo("GET", path).size(), before + 2);
}

void TestAdminScreen::documentationTab()
{
    open();
    // The console's tab bar draws a 2 px indicator under the current tab.
    screen->repaint();
    QCOMPARE(screen->tabBar()->indicatorThickness(), 2);
    QCOMPARE(screen->tabBar()->indicatorRect().height(), 2.0);
    // The lower edge of the indicator meets the lower edge of the bar exactly, so the 2 px lie at
    // the very bottom.
    QCOMPARE(screen->tabBar()->indicatorRect().bottom(), double(screen->tabBar()->height()));
    auto *docs = tab<QWidget>(AdminScreen::documentationTab);
    QVERIFY(docs);
    QTRY_VERIFY(shownChild<TextView>(docs, "admin-documentation-text"));
    auto *view = shownChild<TextView>(docs, "admin-documentation-text");
    const QString text = view->toPlainText();
    // The two bytes C3 A9 are one letter in UTF-8. Read in a one-byte encoding the text would show
    // two characters there and the comparison would fail.
    QVERIFY(text.contains(QString::fromUtf8("Caf\xC3\xA9 owners")));
    QVERIFY(view->isReadOnly());
    QCOMPARE(shownChild<TextLabel>(docs, "admin-documentation-address")->fullText(),
             fx->server.origin() +
                 "/documentation\nEnter an administrator JWT to load the protected OpenAPI 3.1 "
                 "specification.");
    // Shown again after another tab: downloaded again; a refusal shows the client's text.
    fx->server.overrideRoute("GET", "/api/admin/documentation/backend",
                             DevReply::error(403, "Staff only."), 1);
    tab<QWidget>(AdminScreen::auditTab);
    // This page is dropped when its tab is left, unlike the overview and statistics pages, which
    // are kept. Coming back therefore builds a new page, and the pointer has to be taken again.
    QTRY_VERIFY(!screen->tabPage(AdminScreen::documentationTab));
    docs = tab<QWidget>(AdminScreen::documentationTab);
    QTRY_VERIFY(shownChild<TextLabel>(docs, "admin-error-text"));
    QCOMPARE(shownChild<TextLabel>(docs, "admin-error-text")->fullText(),
             QString("Unable to download this file."));
    // One download for the first showing and one for the second, which was refused.
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/documentation/backend").size(), 2);

    // The console's Refresh is the way back from a failed download while the tab is shown.
    QTest::mouseClick(screen->findChild<IconButton *>("admin-refresh"), Qt::LeftButton);
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/admin/documentation/backend").size(), 3);
    // The page is fetched inside the condition on each try, as the refresh may replace it, and it
    // is tested for null before it is searched.
    QTRY_VERIFY(screen->tabPage(AdminScreen::documentationTab) &&
                shownChild<TextView>(screen->tabPage(AdminScreen::documentationTab),
                                     "admin-documentation-text"));
    QCOMPARE(screen->currentTab(), int(AdminScreen::documentationTab));
}

void TestAdminScreen::overviewNeedsBothReplies()
{
    // Set before open(), because the overview is the first tab shown and asks for its tasks
    // straight away. Only the tasks are refused; the overview's other request gets its normal
    // answer.
    fx->server.overrideRoute("GET", "/api/admin/tasks", DevReply::error(403, "No tasks for you."),
                             1);
    open();
    auto *overview = tab<AdminDashboardTab>(AdminScreen::overviewTab);
    QTRY_COMPARE(overview->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(shownChild<Button>(overview, "admin-error-button")->text(),
             QString("No tasks for you."));
    // One good answer out of two is not shown in part: no figures appear until both are there.
    QVERIFY(!shownChild<QWidget>(overview, "admin-metric-grid"));
    QTest::mouseClick(shownChild<Button>(overview, "admin-error-button"), Qt::LeftButton);
    // The retry asks again and the single refusal is used up, so both replies arrive and the
    // figures are built.
    QTRY_COMPARE(overview->page()->state(), AdminLoadablePage::State::content);
    QVERIFY(shownChild<QWidget>(overview, "admin-metric-grid"));
}

void TestAdminScreen::screenshots()
{
    struct Shot
    {
        int tab;
        const char *name;
    };
    // Eight tabs at two widths in two brightness modes give 32 pictures from the loop below.
    const QList<Shot> shots{{AdminScreen::overviewTab, "overview"},
                            {AdminScreen::statisticsTab, "statistics"},
                            {AdminScreen::usersTab, "users"},
                            {AdminScreen::companiesTab, "companies"},
                            {AdminScreen::verificationTab, "verification"},
                            {AdminScreen::reportsTab, "reports"},
                            {AdminScreen::auditTab, "audit"},
                            {AdminScreen::documentationTab, "documentation"}};
    // Called directly instead of through open(), because several screens are built one after
    // another on the same session.
    fx->startSignedIn(3);
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        for (const int width : {1500, 700}) {
            // A new screen for each width and mode. It is built while the previous one still
            // exists; the assignment then destroys the old one.
            screen = std::make_unique<AdminScreen>(*fx->state);
            screen->resize(width, 900);
            screen->show();
            QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
            for (const Shot &shot : shots) {
                screen->selectTab(shot.tab);
                QTRY_VERIFY(screen->tabPage(shot.tab));
                QCoreApplication::processEvents();
                // The spinner may stay in the page as a hidden child, so it counts as gone when it
                // is either missing or not visible. The wait gives up after 5 seconds and the
                // picture is taken anyway.
                QTRY_LOOP_IMPL_PUBLIC(
                    !screen->tabPage(shot.tab)->findChild<QWidget *>("admin-spinner") ||
                        !screen->tabPage(shot.tab)
                             ->findChild<QWidget *>("admin-spinner")
                             ->isVisibleTo(screen.get()),
                    5000);
                pump();
                // The tab indicator slides to the tab first.
                QTRY_VERIFY(TestSupport::animationsSettled(screen.get()));
                // The wide name applies above 820 px, so 1500 gives a file such as
                // admin_overview_wide_light.png and 700 one with narrow in its place.
                VARNEL_SCREENSHOT(*screen, QString("admin_%1_%2_%3.png")
                                               .arg(shot.name)
                                               .arg(width > 820 ? "wide" : "narrow")
                                               .arg(dark ? "dark" : "light"));
            }
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    // Empty and error states, a dialog, and one other language.
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    // Without a count these two overrides answer each request until clearOverrides() is called.
    fx->server.overrideRoute("GET", kReports, jsonReply(R"({"data":[]})"));
    fx->server.overrideRoute("GET", kUsers, DevReply::error(403, "This action is unauthorized."));
    screen = std::make_unique<AdminScreen>(*fx->state);
    screen->resize(1500, 900);
    screen->show();
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    tab<QWidget>(AdminScreen::reportsTab);
    VARNEL_SCREENSHOT(*screen, "admin_reports_empty_sq.png");
    tab<QWidget>(AdminScreen::usersTab);
    VARNEL_SCREENSHOT(*screen, "admin_users_error_sq.png");
    fx->server.clearOverrides();
    // A number where the list belongs is malformed, so this shows the error of the whole console,
    // whereas the refused users above show that of a single tab.
    fx->server.overrideRoute("GET", kAudit, jsonReply(R"({"data":5})"));
    TestSupport::await(screen->load());
    VARNEL_SCREENSHOT(*screen, "admin_console_error_sq.png");
    fx->server.clearOverrides();
    // A good load is needed before the dialogs, since a console in error has no pages to open them
    // from.
    TestSupport::await(screen->load());
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    // The dialogs are long: a tall window shows them whole.
    screen->resize(1500, 1500);
    pump();
    auto *reports = tab<AdminListTab>(AdminScreen::reportsTab);
    auto *card = qobject_cast<Card *>(cardOf(reports, "reportId", qint64(701)));
    QVERIFY(card);
    emit card->clicked();
    QTRY_VERIFY(topEntry());
    pump();
    VARNEL_SCREENSHOT(*screen, "admin_report_dialog.png");
    // Nothing was changed in the dialog, so dismissing it closes it and leaves the list as it was
    // for the next picture.
    topEntry()->dismiss();
    pump();
    QVERIFY(
        chooseMenu(cardOf(tab<AdminListTab>(AdminScreen::usersTab), "userId", qint64(2)), "ban"));
    QTRY_VERIFY(topEntry());
    pump();
    VARNEL_SCREENSHOT(*screen, "admin_ban_dialog.png");
    topEntry()->dismiss();
    pump();
    auto *audit = tab<AdminListTab>(AdminScreen::auditTab);
    // The second row needs a widget before its card can be clicked, so it is brought into view and
    // laid out first.
    audit->list()->scrollToRow(1);
    pump();
    QVERIFY(qobject_cast<Card *>(audit->list()->rowWidget(1)));
    emit qobject_cast<Card *>(audit->list()->rowWidget(1))->clicked();
    QTRY_VERIFY(topEntry());
    pump();
    VARNEL_SCREENSHOT(*screen, "admin_audit_dialog.png");
    topEntry()->dismiss();
    pump();
    auto *companies = tab<AdminListTab>(AdminScreen::companiesTab);
    QTRY_COMPARE(companies->page()->state(), AdminLoadablePage::State::content);
    QVERIFY(chooseMenu(cardOf(companies, "companyId", QString("5000")), "verify"));
    QTRY_VERIFY(topEntry());
    // Choosing rejected brings up the field for the reason, so the picture shows the dialog at its
    // fullest.
    QVERIFY(chooseDropdown(topEntry()->content()->findChild<DropdownField *>("admin-verify-status"),
                           "rejected"));
    pump();
    VARNEL_SCREENSHOT(*screen, "admin_company_verify_dialog.png");
}

// The Users tab after a ban has reloaded the console: still searched and scrolled, the
// banned row marked in place.
void TestAdminScreen::screenshotsUsersAfterReload()
{
    open();
    auto *users = tab<AdminListTab>(AdminScreen::usersTab);
    users->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(users->searchField()->lineEdit(), "member100");
    // Waits for the search to act after its pause. The records are read only then, so that the row
    // number belongs to the filtered list.
    QTRY_LOOP_IMPL_PUBLIC(users->shownCount() < 200, 3000);
    const QList<UserProfile> shown = users->shownRecords<UserProfile>();
    QVERIFY(shown.size() > 12);
    // Row 12 is the thirteenth, so showing its card scrolls the list away from the top; the size
    // was checked above to make the index valid.
    const qint64 target = shown.at(12).id;
    QVERIFY(chooseMenu(cardOf(users, "userId", target), "ban"));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "admin-reason-dialog");
    topEntry()->content()->findChild<TextField *>("admin-reason-text")->setText("Fake offers");
    QVERIFY(pressButton("Ban"));
    // The request of the reload is awaited before the end of loading, since the screen would
    // otherwise still count as loaded from open().
    QTRY_COMPARE(fx->server.requestsTo("GET", kUsers).size(), 2);
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    // The message about the ban would otherwise lie over the lower rows in the picture.
    OverlayHost::of(screen.get())->clearSnackBars();
    pump();
    VARNEL_SCREENSHOT(*screen, QStringLiteral("admin_users_after_ban_reload.png"));
}

VARNEL_TEST_MAIN(TestAdminScreen)

} // namespace tst_admin_screen

#include "tst_admin_screen.moc"
