// My posts against the in-process stand-in server: tabs and counts, the status filter and
// the scope, the search on Enter, every card action's request and its failure, the expiry
// picker and the delete confirmation, overlapping refreshes, the empty and error panels,
// the narrow layout with its status wheel, and screenshots.

#include "core/app_state_fixture.h"
#include "features/posts/my_posts_page.h"
#include "features/posts/my_posts_screen.h"
#include "features/posts/my_posts_widgets.h"
#include "features/posts/post_card.h"
#include "features/posts/post_dialog_driver.h"
#include "features/posts/post_load_dialog.h"
#include "features/posts/status_wheel.h"
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "ui/button.h"
#include "ui/clock_animation.h"
#include "ui/dialog_card.h"
#include "ui/kit.h"
#include "ui/kit_accessibility.h"
#include "ui/tab_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

namespace tst_my_posts_screen {

using namespace StoreTest;
using namespace PostDialogDriver;

namespace {

const QString kMyLoads = QStringLiteral("/api/my/loads");
const QString kMyVehicles = QStringLiteral("/api/my/vehicles");

QString queryOf(const DevRequest &request, const QString &key)
{
    // An absent key reads as "-", so a test can tell a parameter that was left out from one sent
    // with an empty value.
    return request.query.hasQueryItem(key) ? request.queryValue(key) : QStringLiteral("-");
}

// Adds posts of the signed-in user's company in the given statuses.
void seedPosts(DevServer &server, const QString &collection, const QStringList &statuses,
               bool deleted = false)
{
    for (const QString &status : statuses) {
        // Tests that need the id of a post read nextId themselves just before seeding and rely on
        // getting the same id here. Nothing may be added to the collection between the two calls.
        const qint64 id = server.nextId(collection.toStdString());
        boost::json::object post;
        post["id"] = id;
        post["company_id"] = 10;
        // User 1 is the one init() signs in, so the seeded posts show under the default scope
        // "mine".
        post["user_id"] = 1;
        post["status"] = Json::fromQString(status);
        post["expires_at"] = "2027-04-01 23:59:00";
        // Deletion is kept apart from the status: a deleted post still has its old one, as in the
        // restore rows, where a cancelled load and an expired vehicle are seeded as deleted.
        post["deleted_at"] =
            deleted ? boost::json::value("2026-12-01T10:00:00Z") : boost::json::value(nullptr);
        if (collection == QLatin1String("loads")) {
            post["reference_number"] = Json::fromQString(QStringLiteral("VL-T%1").arg(id));
            post["origin_city"] = "Prishtina";
            post["origin_country"] = "Kosovo";
            post["destination_city"] = "Munich";
            post["destination_country"] = "Germany";
            post["pickup_at"] = "2027-03-20 08:00:00";
            post["equipment_type"] = "Curtainsider";
            post["equipment_type_id"] = 1;
        } else {
            post["truck_type"] = "Reefer";
            post["equipment_type_id"] = 3;
            post["current_city"] = "Skopje";
            post["available_date"] = "2027-03-20";
        }
        server.collection(collection.toStdString()).push_back(std::move(post));
    }
}

} // namespace

// Each test starts on a new fixture with user 1 signed in and no screen. The test seeds or
// overrides what it needs and then calls makeScreen(), which returns after the first refresh.
// Posts seeded later would show only after another refresh. Most checks compare the server's log
// of requests with what the screen and the store hold.
class TestMyPostsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tabsShowTheCountsOfTheLastRefresh();
    void scopeAndStatus_data();
    void scopeAndStatus();
    void withoutPermissionNoScopeEntries();
    void searchIsSentOnEnterOnly();
    void cardActions_data();
    void cardActions();
    void statusIsNamed_data();
    void statusIsNamed();
    void reopenDismissedSendsNothingButRefreshes();
    void deleteCancelledSendsNothing();
    void actionFailureIsShown();
    void editOpensTheDialogThenRefreshes();
    void overlappingRefreshesOnlyLatestApplies();
    void loadingUntilTheFirstRefresh();
    void failedRefresh_data();
    void failedRefresh();
    void narrowWheelCommitsAtTheFirstChange_data();
    void narrowWheelCommitsAtTheFirstChange();
    void narrowWheelPanel();
    void narrowWheelIsReadAsAList_data();
    void narrowWheelIsReadAsAList();
    void narrowKeepsStateAcrossResize();
    void narrowSearchAndCompactTitle();
    void narrowSwitchComesFirstAndSaysWhichIsCurrent();
    void duplicateComesFirstForAScreenReaderToo();
    void screenshots();

private:
    MyPostsScreen *makeScreen(int width = 1500, int height = 900);
    PostCard *card(int tab, qint64 id);
    // The card of one post seeded in that status, on a new screen (under the deleted filter
    // for a deleted one).
    PostCard *shownPost(const QString &collection, const QString &status, bool deleted);
    // Only GETs are returned, so the size of this list for one of the two paths counts the
    // refreshes since the log was last cleared.
    QList<DevRequest> requests(const QString &path) const
    {
        return fx->server.requestsTo(QStringLiteral("GET"), path);
    }
    void waitIdle() { QTRY_VERIFY(!screen->isLoading()); }
    // A status applies to the tab that is showing, so select the tab first; a value starting with
    // "scope:" applies to both tabs. The drop-down belongs to the wide layout, and narrow tests go
    // through the wheel or setFilter() instead.
    void chooseFilter(const QString &value)
    {
        QVERIFY(
            chooseOption(screen.get(), screen->findChild<DropdownField *>("statusFilter"), value));
        waitIdle();
    }

    // Declared before the screen so that it is destroyed after it: the screen is built on a
    // reference to the fixture's state.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<MyPostsScreen> screen;
};

void TestMyPostsScreen::initTestCase()
{
    Kit::initialise();
}

void TestMyPostsScreen::init()
{
    // Language and theme are singletons that outlive a test. Setting both here keeps a test that
    // switches to German, Albanian or the dark theme from changing the next one, even when it
    // stopped halfway.
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    Theme::instance().setBrightness(Brightness::light, false);
    fx = std::make_unique<Fixture>();
    fx->startSignedIn(1);
}

void TestMyPostsScreen::cleanup()
{
    // The order matters. The screen goes first because it works on the fixture's state, then the
    // deletions it left pending are carried out while that state still exists, and the fixture
    // goes last.
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
}

MyPostsScreen *TestMyPostsScreen::makeScreen(int width, int height)
{
    screen = std::make_unique<MyPostsScreen>(*fx->state, [] {});
    screen->resize(width, height);
    screen->show();
    // QVERIFY returns without a value when it fails, which does not compile in a function that
    // returns a pointer. The lambda gives it a void function to leave.
    [&] { QVERIFY(QTest::qWaitForWindowExposed(screen.get())); }();
    screen->activateWindow();
    // The tests that send keys or follow the focus need an active window. The wait below gives up
    // after 3000 ms without failing, so a platform that does not activate the window still runs
    // the rest.
    QApplication::setActiveWindow(screen.get());
    QTRY_LOOP_IMPL_PUBLIC(QApplication::activeWindow() == screen.get(), 3000);
    // By the time a test gets the screen, its first refresh has been answered. Request counts
    // taken from here on are a steady base to compare with.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    return screen.get();
}

PostCard *TestMyPostsScreen::card(int tab, qint64 id)
{
    // Leaves this tab selected, which later calls of chooseFilter() then act on.
    screen->selectTab(tab);
    VirtualList *list = screen->page(tab)->list();
    const int row = list->indexOfId(QString::number(id));
    if (row < 0) {
        return nullptr;
    }
    // The list is virtual: a row far from the viewport may have no widget, so the row is scrolled
    // into view and its widget awaited. The result is null if the id is not in the list or no card
    // turned up in time.
    list->scrollToRow(row);
    QTRY_LOOP_IMPL_PUBLIC(list->rowWidget(row) != nullptr, 3000);
    return qobject_cast<PostCard *>(list->rowWidget(row));
}

PostCard *TestMyPostsScreen::shownPost(const QString &collection, const QString &status,
                                       bool deleted)
{
    // Read before seeding, because this is the id the new post will get.
    const qint64 id = fx->server.nextId(collection.toStdString());
    seedPosts(fx->server, collection, {status}, deleted);
    makeScreen();
    const int tab = collection == QLatin1String("loads") ? 0 : 1;
    if (deleted) {
        // The filter acts on the tab in front, so for a deleted vehicle the vehicles tab has to be
        // selected before the filter is chosen. Without the filter the card would not be listed.
        screen->selectTab(tab);
        chooseFilter(QStringLiteral("deleted"));
    }
    return card(tab, id);
}

void TestMyPostsScreen::tabsShowTheCountsOfTheLastRefresh()
{
    makeScreen();
    QVERIFY(screen->isWideLayout());
    auto *tabs = screen->findChild<TabBar *>(QStringLiteral("myPostsTabs"));
    QVERIFY(tabs);
    const QList<DevRequest> first = requests(kMyLoads);
    // Signing in and building the screen together make one request for the loads.
    QCOMPARE(first.size(), 1);
    QCOMPARE(queryOf(first.first(), QStringLiteral("scope")), QStringLiteral("mine"));
    const int loads = int(fx->state->myLoads().size());
    QVERIFY(loads > 0);
    QVERIFY(screen->page(0)->postCount() == loads);
    // Filtered to reserved, the count is that of the answer, not of all posts.
    chooseFilter(QStringLiteral("reserved"));
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("status")),
             QStringLiteral("reserved"));
    // The filter belongs to the tab it was chosen on, so the latest request for the vehicles
    // carries no status.
    QCOMPARE(queryOf(requests(kMyVehicles).last(), QStringLiteral("status")), QStringLiteral("-"));
    int reserved = 0;
    for (const FreightLoad &l : fx->state->myLoads()) {
        QCOMPARE(l.status, QStringLiteral("reserved"));
        ++reserved;
    }
    // The filtered answer has to be smaller than the first one. Together with the use of first()
    // below, this needs the server's own data to hold at least one reserved load and at least one
    // of another status.
    QVERIFY(reserved < loads);
    PostCard *first0 = card(0, fx->state->myLoads().first().id);
    QVERIFY(first0);
    QCOMPARE(first0->title(), MyPostsRules::loadTitle(fx->state->myLoads().first()));
}

void TestMyPostsScreen::scopeAndStatus_data()
{
    QTest::addColumn<QString>("setup"); // statuses set first: loads|vehicles
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<QString>("scope");
    // The setup column is split at the bar: "expired|reserved" sets expired on the loads and
    // reserved on the vehicles. Choosing another scope then has to clear both in one refresh, not
    // in one per tab.
    QTest::newRow("company clears both statuses, once") << "expired|reserved"
                                                        << "scope:company" << 1 << "company";
    // A lone bar splits into two empty strings, so both statuses stay unset and choosing the
    // current scope has nothing to change.
    QTest::newRow("the same scope without statuses sends nothing") << "|"
                                                                   << "scope:mine" << 0 << "mine";
    QTest::newRow("the same scope with a status clears it") << "open|"
                                                            << "scope:mine" << 1 << "mine";
}

void TestMyPostsScreen::scopeAndStatus()
{
    QFETCH(QString, setup);
    QFETCH(QString, choice);
    QFETCH(int, refreshes);
    QFETCH(QString, scope);
    makeScreen();
    // split() keeps empty parts, so there are two entries for every row: "open|" gives "open" and
    // "", and at(1) is valid without a check.
    const QStringList statuses = setup.split(QLatin1Char('|'));
    if (!statuses.at(0).isEmpty()) {
        chooseFilter(statuses.at(0));
    }
    if (!statuses.at(1).isEmpty()) {
        screen->selectTab(1);
        chooseFilter(statuses.at(1));
    }
    QCOMPARE(screen->loadStatus(), statuses.at(0));
    QCOMPARE(screen->vehicleStatus(), statuses.at(1));
    // Setting up the statuses has already caused refreshes of its own, so only the difference from
    // this count is compared.
    const int before = int(requests(kMyLoads).size());
    chooseFilter(choice);
    // Counted only after settling, so that a request arriving late is caught in the row that
    // expects none.
    settle(*fx);
    QCOMPARE(int(requests(kMyLoads).size()) - before, refreshes);
    QCOMPARE(screen->scope(), scope);
    QVERIFY(screen->loadStatus().isEmpty());
    QVERIFY(screen->vehicleStatus().isEmpty());
    // In the row with no refresh, the last request in the log comes from building the screen and
    // says nothing about the choice.
    if (refreshes > 0) {
        for (const QString &path : {kMyLoads, kMyVehicles}) {
            QCOMPARE(queryOf(requests(path).last(), QStringLiteral("scope")), scope);
            QCOMPARE(queryOf(requests(path).last(), QStringLiteral("status")), QStringLiteral("-"));
        }
    }
    // With no status set, the drop-down falls back to the entry of the current scope rather than
    // to an empty value.
    QCOMPARE(screen->findChild<DropdownField *>("statusFilter")->value(),
             QStringLiteral("scope:") + scope);
}

void TestMyPostsScreen::withoutPermissionNoScopeEntries()
{
    // The user is changed before the screen is built, so the screen sees the permissions of user 4
    // from its first refresh on.
    TestSupport::await(fx->state->logout());
    fx->startSignedIn(4);
    makeScreen();
    QVERIFY(!screen->hasCompanyPermission());
    QStringList values;
    for (const auto &option : screen->findChild<DropdownField *>("statusFilter")->options()) {
        values << option.value;
    }
    // With the scope entries gone, the list starts with an entry whose value is empty. The
    // requests still name the scope "mine", although the user is offered no choice of it.
    QCOMPARE(values.first(), QString());
    QVERIFY(!values.contains(QStringLiteral("scope:mine")));
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("scope")), QStringLiteral("mine"));
}

void TestMyPostsScreen::searchIsSentOnEnterOnly()
{
    makeScreen();
    auto *search = screen->findChild<TextField *>(QStringLiteral("searchPosts"));
    const int before = int(requests(kMyLoads).size());
    // The spaces are there on purpose: the box keeps them, while the request sent on Enter has to
    // carry the trimmed "Munich".
    type(search, QStringLiteral("  Munich "));
    settle(*fx);
    QCOMPARE(int(requests(kMyLoads).size()), before);
    auto *clear = screen->findChild<IconButton *>(QStringLiteral("clearSearch"));
    // The clear button follows the text in the box, not the search that was sent, so it shows
    // before Enter is pressed.
    QVERIFY(clear->isVisible());
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    waitIdle();
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("search")),
             QStringLiteral("Munich"));
    clear->click();
    waitIdle();
    // Clearing refreshes at once, without Enter, and leaves the parameter out instead of sending
    // it empty.
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("search")), QStringLiteral("-"));
    QVERIFY(!clear->isVisible());
}

void TestMyPostsScreen::cardActions_data()
{
    QTest::addColumn<QString>("collection");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path"); // after /api/my/<collection>/<id> or /api/<collection>/<id>
    QTest::addColumn<QString>("body");
    // The picker is accepted as it opens, so this is its preselected day, a week from today, at
    // the end of that day. On 10 March 2027 it would be "2027-03-17 23:59:00".
    const QString reopenExpiry =
        QDate::currentDate().addDays(7).toString(QStringLiteral("yyyy-MM-dd")) +
        QStringLiteral(" 23:59:00");
    QTest::newRow("load duplicate") << "loads"
                                    << "open" << false << "duplicate"
                                    << "POST"
                                    << "my:/duplicate"
                                    << "{}";
    QTest::newRow("load reserve") << "loads"
                                  << "open" << false << "reserve"
                                  << "POST"
                                  << "my:/status"
                                  << R"({"status":"reserved"})";
    // The same action sends a different status for each kind: "unreserve" sets a load to "open"
    // and a vehicle to "available". The same holds for "reopen", which adds the new expiry.
    QTest::newRow("load set open") << "loads"
                                   << "reserved" << false << "unreserve"
                                   << "POST"
                                   << "my:/status"
                                   << R"({"status":"open"})";
    QTest::newRow("load complete") << "loads"
                                   << "open" << false << "complete"
                                   << "POST"
                                   << "my:/status"
                                   << R"({"status":"completed"})";
    QTest::newRow("load expire") << "loads"
                                 << "reserved" << false << "expire"
                                 << "POST"
                                 << "my:/status"
                                 << R"({"status":"expired"})";
    QTest::newRow("load cancel") << "loads"
                                 << "open" << false << "cancel"
                                 << "POST"
                                 << "my:/status"
                                 << R"({"status":"cancelled"})";
    QTest::newRow("load reopen")
        << "loads"
        << "expired" << false << "reopen"
        << "POST"
        << "my:/status"
        << QStringLiteral(R"({"status":"open","expires_at":"%1"})").arg(reopenExpiry);
    // An empty body column means that the body is not compared. That differs from "{}", which
    // demands an empty JSON object.
    QTest::newRow("load delete") << "loads"
                                 << "open" << false << "delete"
                                 << "DELETE"
                                 << ":"
                                 << "";
    QTest::newRow("load restore") << "loads"
                                  << "cancelled" << true << "restore"
                                  << "POST"
                                  << "my:/restore"
                                  << "{}";
    QTest::newRow("vehicle set unavailable") << "vehicles"
                                             << "available" << false << "unavailable"
                                             << "POST"
                                             << "my:/status"
                                             << R"({"status":"unavailable"})";
    QTest::newRow("vehicle set available") << "vehicles"
                                           << "reserved" << false << "unreserve"
                                           << "POST"
                                           << "my:/status"
                                           << R"({"status":"available"})";
    QTest::newRow("vehicle reopen")
        << "vehicles"
        << "expired" << false << "reopen"
        << "POST"
        << "my:/status"
        << QStringLiteral(R"({"status":"available","expires_at":"%1"})").arg(reopenExpiry);
    QTest::newRow("vehicle delete") << "vehicles"
                                    << "available" << false << "delete"
                                    << "DELETE"
                                    << ":"
                                    << "";
    QTest::newRow("vehicle duplicate") << "vehicles"
                                       << "unavailable" << false << "duplicate"
                                       << "POST"
                                       << "my:/duplicate"
                                       << "{}";
    QTest::newRow("vehicle restore") << "vehicles"
                                     << "expired" << true << "restore"
                                     << "POST"
                                     << "my:/restore"
                                     << "{}";
}

void TestMyPostsScreen::cardActions()
{
    QFETCH(QString, collection);
    QFETCH(QString, status);
    QFETCH(bool, deleted);
    QFETCH(QString, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    PostCard *target = shownPost(collection, status, deleted);
    QVERIFY(target);
    const qint64 id = target->postId();
    QStringList offered;
    // Checked before the menu is opened, so that an action missing for this status fails with the
    // list of what was offered instead of with a failed trigger.
    for (const PostAction &entry : target->menuActions()) {
        offered << entry.value;
    }
    QVERIFY2(offered.contains(action), qPrintable(offered.join(QLatin1Char(' '))));
    // Going through the card's own menu button covers the whole way from the click to the request;
    // other tests call runAction() and skip the menu.
    target->menuButton()->click();
    PopupMenu *menu = nullptr;
    QTRY_VERIFY((menu = screen->findChild<PopupMenu *>()));
    // Cleared after the screen has loaded and before the action is triggered, so every request in
    // the log from here on was caused by the action.
    fx->clearLogs();
    QVERIFY(menu->trigger(action));
    if (action == QLatin1String("reopen")) {
        auto *picker = openPicker<DatePickerDialog>(screen.get());
        QVERIFY(picker);
        // A post cannot be reopened to expire today: the first day on offer is tomorrow. Accepting
        // without picking a day sends the preselected one, which the body column expects.
        QCOMPARE(picker->firstDate(), QDate::currentDate().addDays(1));
        picker->accept();
    } else if (action == QLatin1String("delete")) {
        DialogCard *confirm = nullptr;
        QTRY_VERIFY((confirm = screen->findChild<DialogCard *>()));
        const QList<Button *> buttons = confirm->findChildren<Button *>();
        // The confirming button is found by its label, taken from the current localization, so the
        // search does not depend on the language or on the order of the buttons.
        const auto yes = std::find_if(buttons.begin(), buttons.end(), [](Button *b) {
            return b->text() == LocalizationScope::instance().localizations().delete_();
        });
        QVERIFY(yes != buttons.end());
        (*yes)->click();
    }
    // The part before the colon picks the base and the part after it is appended. For a load with
    // id 57, "my:/status" becomes /api/my/loads/57/status, and ":" becomes /api/loads/57.
    const QString base = path.startsWith(QLatin1String("my:"))
                             ? QStringLiteral("/api/my/%1/%2").arg(collection).arg(id)
                             : QStringLiteral("/api/%1/%2").arg(collection).arg(id);
    const QString full = base + path.mid(path.indexOf(QLatin1Char(':')) + 1);
    QTRY_COMPARE(fx->server.requestsTo(method, full).size(), 1);
    if (!body.isEmpty()) {
        // The bodies are compared as text, so the order of the keys counts: "status" comes before
        // "expires_at".
        QCOMPARE(compact(fx->server.requestsTo(method, full).first().json()), body);
    }
    // The screen's own refresh, with its filters, follows the store's.
    QTRY_VERIFY(!requests(kMyLoads).isEmpty() && !screen->isLoading());
    settle(*fx);
    // Settled first, so that the last request in the log really is the last one. It has to carry
    // the screen's scope, or the list would end up showing an answer to a different question.
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("scope")), QStringLiteral("mine"));
    // Success is silent; a snack bar here would mean that the action or a refresh reported an
    // error.
    QVERIFY(OverlayHost::of(screen.get())->currentSnackBar() == nullptr);
}

void TestMyPostsScreen::statusIsNamed_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("name");
    QTest::newRow("reserved load") << "en"
                                   << "loads"
                                   << "reserved" << false << "Reserved";
    QTest::newRow("open load, Albanian") << "sq"
                                         << "loads"
                                         << "open" << false << "E hapur";
    QTest::newRow("reserved vehicle, German") << "de"
                                              << "vehicles"
                                              << "reserved" << false << "Reserviert";
    // The post is open and deleted at once, and the name says "Deleted": deletion takes precedence
    // over the status.
    QTest::newRow("deleted load") << "en"
                                  << "loads"
                                  << "open" << true << "Deleted";
}

// The square shows the status by its icon; a screen reader reads the filter's label for it.
void TestMyPostsScreen::statusIsNamed()
{
    QFETCH(QString, language);
    QFETCH(QString, collection);
    QFETCH(QString, status);
    QFETCH(bool, deleted);
    QFETCH(QString, name);
    // Set after init() has chosen English and before the screen is built, so the card is created
    // in the language of the row.
    LocalizationScope::instance().setLanguage(language);
    PostCard *target = shownPost(collection, status, deleted);
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible()); // the tab's page shows once its switch has run
    QStringList graphics;
    // A std::function because the lambda calls itself. An invisible node ends its branch, so
    // nothing below it is collected.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node || node->state().invisible) {
            return;
        }
        if (node->role() == QAccessible::Graphic) {
            graphics << node->text(QAccessible::Name);
        }
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(QAccessible::queryAccessibleInterface(target));
    // The whole list is compared: a second graphic in the card, or one without a name, would fail
    // the test just as a wrong name would.
    QCOMPARE(graphics, QStringList{name});
}

// A duplicated post shows on top of the list; a screen reader reads the cards in the order
// they show, the new one first.
void TestMyPostsScreen::duplicateComesFirstForAScreenReaderToo()
{
    makeScreen();
    VirtualList *list = screen->page(0)->list();
    // A copy, not a reference: the refresh after the action replaces the list this load came from.
    const FreightLoad original = fx->state->myLoads().first();
    const qsizetype before = fx->state->myLoads().size();
    QTRY_VERIFY(list->rowWidget(0));
    fx->clearLogs();
    screen->runAction(PostKind::load, original.id, QStringLiteral("duplicate"));
    QTRY_COMPARE(fx->state->myLoads().size(), before + 1);
    // The log was cleared just before the action, so a request in it belongs to the refresh that
    // follows the duplicate. Only after that is the order of the list final.
    QTRY_VERIFY(!requests(kMyLoads).isEmpty() && !screen->isLoading());
    settle(*fx);
    const qint64 copy = fx->state->myLoads().first().id;
    QVERIFY(copy != original.id);

    QList<qint64> shown;
    for (int row = 0; row < list->rowCount(); ++row) {
        // Rows outside the viewport may have no widget. The cast then gives null and the row is
        // skipped, so the list holds just the visible cards from top to bottom.
        if (auto *card = qobject_cast<PostCard *>(list->rowWidget(row));
            card && card->isVisible()) {
            shown << card->postId();
        }
    }
    QVERIFY(shown.size() > 1);
    QCOMPARE(shown.first(), copy);
    QList<qint64> read;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        // The walk stops at a card, since only the order of the cards matters and not what is
        // inside them.
        if (auto *card = node ? qobject_cast<PostCard *>(node->object()) : nullptr) {
            read << card->postId();
            return;
        }
        for (int i = 0; node && i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(QAccessible::queryAccessibleInterface(list));
    // Qt's accessible children follow the order of the child widgets by default, which need not be
    // the order of the rows. A card created last but shown first is the case that tells the two
    // apart.
    QCOMPARE(read, shown);
}

void TestMyPostsScreen::reopenDismissedSendsNothingButRefreshes()
{
    // Taken before seeding, as the id the expired load is about to get.
    const qint64 id = fx->server.nextId("loads");
    seedPosts(fx->server, QStringLiteral("loads"), {QStringLiteral("expired")});
    makeScreen();
    fx->clearLogs();
    screen->runAction(PostKind::load, id, QStringLiteral("reopen"));
    auto *picker = openPicker<DatePickerDialog>(screen.get());
    QVERIFY(picker);
    // Dismissing closes the picker without a date, as opposed to accept(). The action then ends
    // without a status request, but the screen still refreshes once.
    OverlayEntry::of(picker)->dismiss();
    QTRY_COMPARE(requests(kMyLoads).size(), 1);
    waitIdle();
    QCOMPARE(
        fx->server
            .requestsTo(QStringLiteral("POST"), QStringLiteral("/api/my/loads/%1/status").arg(id))
            .size(),
        0);
}

void TestMyPostsScreen::deleteCancelledSendsNothing()
{
    makeScreen();
    const qint64 id = fx->state->myVehicles().first().id;
    fx->clearLogs();
    screen->runAction(PostKind::vehicle, id, QStringLiteral("delete"));
    DialogCard *confirm = nullptr;
    QTRY_VERIFY((confirm = screen->findChild<DialogCard *>()));
    QVERIFY(confirm->findChild<TextLabel *>() != nullptr);
    bool titled = false;
    for (const TextLabel *label : confirm->findChildren<TextLabel *>()) {
        // The title is compared in full and names the kind, so the text meant for a load would not
        // pass here.
        titled = titled || label->fullText() == QLatin1String("Delete vehicle?");
    }
    QVERIFY(titled);
    OverlayEntry::of(confirm)->dismiss();
    // The action was on a vehicle, yet the loads are asked for as well: one refresh covers both
    // lists.
    QTRY_COMPARE(requests(kMyLoads).size(), 1);
    waitIdle();
    QCOMPARE(
        fx->server.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/vehicles/%1").arg(id))
            .size(),
        0);
}

void TestMyPostsScreen::actionFailureIsShown()
{
    makeScreen();
    const FreightLoad load = fx->state->myLoads().first();
    // Set after the screen has loaded and before the action runs, for the path of this one load,
    // so nothing but its duplicate request is refused.
    fx->server.overrideRoute(QStringLiteral("POST"),
                             QStringLiteral("/api/my/loads/%1/duplicate").arg(load.id),
                             DevReply::error(422, QStringLiteral("Duplicates are paused.")), 1);
    fx->clearLogs();
    screen->runAction(PostKind::load, load.id, QStringLiteral("duplicate"));
    // The user sees the server's own message from the 422 answer, not a general text.
    QTRY_COMPARE(snackText(screen.get()), QStringLiteral("Duplicates are paused."));
    settle(*fx);
    // A failed action ends there: no refresh after it.
    QCOMPARE(requests(kMyLoads).size(), 0);
}

void TestMyPostsScreen::editOpensTheDialogThenRefreshes()
{
    makeScreen();
    const FreightLoad load = fx->state->myLoads().first();
    fx->clearLogs();
    screen->runAction(PostKind::load, load.id, QStringLiteral("edit"));
    PostLoadDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = screen->findChild<PostLoadDialog *>()));
    QVERIFY(dialog->isEditing());
    settle(*fx);
    // While the dialog is open nothing has changed yet. The refresh comes when it closes, and it
    // comes even though the dialog is cancelled.
    QCOMPARE(requests(kMyLoads).size(), 0);
    for (Button *button : dialog->findChildren<Button *>()) {
        if (button->objectName() == QLatin1String("cancel")) {
            button->click();
            // Stops right after the click, because it closes the dialog and the remaining buttons
            // may go with it.
            break;
        }
    }
    QTRY_COMPARE(requests(kMyLoads).size(), 1);
}

void TestMyPostsScreen::overlappingRefreshesOnlyLatestApplies()
{
    seedPosts(fx->server, QStringLiteral("loads"),
              {QStringLiteral("expired"), QStringLiteral("completed")});
    makeScreen();
    // The earlier refresh answers last.
    int seen = 0;
    // Counts the delayed answers for the loads, so the test can tell when the outdated one has
    // really been sent and need not guess with a fixed wait.
    int slowAnswered = 0;
    connect(&fx->server, &DevServer::delayedReplySent, this,
            [&slowAnswered](const QString &, const QString &path) {
                slowAnswered += path == QLatin1String("/api/my/loads") ? 1 : 0;
            });
    // Installed after makeScreen(), so the first refresh is not counted. The refresh for "expired"
    // makes seen 1 and waits 400 ms; the one for "completed" makes it 2 and is answered at once.
    // The later question is thus answered first.
    fx->server.replyDelay = [&seen](const DevRequest &request) {
        if (request.path != QLatin1String("/api/my/loads")) {
            return 0;
        }
        return ++seen == 1 ? 400 : 0;
    };
    // Calls chooseOption() directly, because chooseFilter() would wait until the screen is idle
    // and the two refreshes would never overlap.
    chooseOption(screen.get(), screen->findChild<DropdownField *>("statusFilter"),
                 QStringLiteral("expired"));
    QVERIFY(screen->isLoading());
    chooseOption(screen.get(), screen->findChild<DropdownField *>("statusFilter"),
                 QStringLiteral("completed"));
    // Loading ends with the answer to the latest refresh, while the earlier one is still
    // outstanding.
    QTRY_VERIFY(!screen->isLoading());
    QCOMPARE(fx->state->myLoads().size(), 1);
    QCOMPARE(fx->state->myLoads().first().status, QStringLiteral("completed"));
    // The slow answer lands afterwards and changes nothing.
    QTRY_COMPARE(slowAnswered, 1);
    settle(*fx);
    QCOMPARE(fx->state->myLoads().first().status, QStringLiteral("completed"));
    QVERIFY(!screen->isLoading());
    // The function refers to a local variable, so it is removed before that variable goes out of
    // scope.
    fx->server.replyDelay = {};
}

void TestMyPostsScreen::loadingUntilTheFirstRefresh()
{
    // As after a QR sign-in of a user without posts: the screen's own lists are in, the
    // session's full refresh is still on its way.
    fx = std::make_unique<Fixture>();
    // Only the dashboard answer is held back. The screen's own two lists arrive without delay,
    // which opens the gap this test looks at.
    fx->server.replyDelay = [](const DevRequest &r) {
        return r.path == QLatin1String("/api/dashboard") ? 400 : 0;
    };
    fx->secure.values.insert(QStringLiteral("jwt"), fx->server.issueToken(3));
    // The task is kept and awaited further down: awaiting it here would finish the full refresh
    // before the screen exists.
    QCoro::Task<void> starting = fx->state->bootstrap();
    QTRY_VERIFY(fx->state->user());
    // Built by hand because makeScreen() waits for the window to be shown and active, which could
    // take longer than the 400 ms of delay.
    screen = std::make_unique<MyPostsScreen>(*fx->state, [] {});
    screen->resize(1500, 900);
    screen->show();
    QTRY_VERIFY(!screen->isLoading());
    QVERIFY(fx->state->awaitingFirstRefresh());
    auto *page = screen->findChild<QWidget *>(QStringLiteral("myLoadsPage"));
    auto *message = page->findChild<TextLabel *>(QStringLiteral("emptyMessage"));
    // The screen's own refresh is over, yet the progress bar still shows: an empty list does not
    // yet mean that the user has no posts.
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("wideProgress"))->isVisible());

    TestSupport::await(std::move(starting));
    QTRY_VERIFY(!screen->findChild<QWidget *>(QStringLiteral("wideProgress"))->isVisible());
    QVERIFY(fx->state->myLoads().isEmpty());
    QVERIFY(message->isVisible());
    QCOMPARE(message->fullText(), QStringLiteral("No posts match these filters."));
    fx->server.replyDelay = {};
}

void TestMyPostsScreen::failedRefresh_data()
{
    QTest::addColumn<bool>("emptyList");
    QTest::newRow("empty list shows the error") << true;
    QTest::newRow("a list with posts stays") << false;
}

void TestMyPostsScreen::failedRefresh()
{
    QFETCH(bool, emptyList);
    makeScreen();
    if (emptyList) {
        // There are no cancelled loads among the server's data, so this filter gives the empty
        // list the row needs.
        chooseFilter(QStringLiteral("cancelled"));
        QCOMPARE(screen->page(0)->postCount(), 0);
    }
    // Both rows get the same failure; only what the list held before decides how it is shown.
    fx->server.overrideRoute(QStringLiteral("GET"), kMyLoads,
                             DevReply::error(503, QStringLiteral("Posts are resting.")));
    screen->findChild<Button *>(QStringLiteral("refresh"))->click();
    waitIdle();
    QCOMPARE(screen->error().value_or(QString()), QStringLiteral("Posts are resting."));
    QTRY_COMPARE(snackText(screen.get()), QStringLiteral("Posts are resting."));
    MyPostsPage *page = screen->page(0);
    // The panel and the list exclude each other. With posts at hand the old list stays and the
    // snack bar alone reports the failure; without any, the panel carries the message too.
    QCOMPARE(page->emptyPanel()->isVisible(), emptyList);
    QCOMPARE(page->list()->isVisible(), !emptyList);
    if (emptyList) {
        QCOMPARE(page->emptyMessage()->fullText(), QStringLiteral("Posts are resting."));
        QVERIFY(page->emptyRefreshButton()->isVisible());
        // With the route working again, the panel's own button has to be enough to recover. The
        // refresh clears the stored error, and the panel goes back to the text about the filters.
        fx->server.clearOverrides();
        page->emptyRefreshButton()->click();
        waitIdle();
        QVERIFY(!screen->error());
        QCOMPARE(page->emptyMessage()->fullText(),
                 LocalizationScope::instance().localizations().noPostsMatchFilters());
    }
}

void TestMyPostsScreen::narrowWheelCommitsAtTheFirstChange_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("a wheel notch") << "notch"
                                   << "scope:company";
    QTest::newRow("an arrow key") << "key"
                                  << "scope:company";
    QTest::newRow("a drag past half a row up") << "drag"
                                               << "scope:company";
    // The wheel starts at "scope:mine", with "scope:company" one row below and "open" two below.
    // One step therefore gives the company scope, and a click on the third row gives the first
    // status.
    QTest::newRow("a click on the third row") << "click"
                                              << "open";
}

void TestMyPostsScreen::narrowWheelCommitsAtTheFirstChange()
{
    QFETCH(QString, how);
    QFETCH(QString, chosen);
    makeScreen(700, 900);
    QVERIFY(!screen->isWideLayout());
    waitIdle();
    const int before = int(requests(kMyLoads).size());
    screen->findChild<IconButton *>(QStringLiteral("statusFilterButton"))->click();
    StatusWheel *wheel = nullptr;
    QTRY_VERIFY((wheel = screen->findChild<StatusWheel *>()));
    QCOMPARE(wheel->centredValue(), QStringLiteral("scope:mine"));
    // Becomes null when the wheel is deleted, which is how the test sees that the wheel has
    // closed.
    QPointer<StatusWheel> open(wheel);
    const QPoint centre(wheel->width() / 2, wheel->height() / 2);
    if (how == QLatin1String("notch")) {
        // An angle of -120 is one notch of a common mouse wheel, turned towards the user, so it
        // moves to the next entry.
        QWheelEvent notch(centre, wheel->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(wheel, &notch);
    } else if (how == QLatin1String("key")) {
        QTest::keyClick(wheel, Qt::Key_Down);
    } else if (how == QLatin1String("drag")) {
        // The button is never released in this case: the change has to be sent while the drag is
        // still going on. Half a row has to lie between the two moves of 19 and 30 px, so a new
        // row height means new distances here.
        QTest::mousePress(wheel, Qt::LeftButton, {}, centre);
        // A third of a row: still the same entry, nothing sent.
        QMouseEvent a(QEvent::MouseMove, centre - QPoint(0, 19), wheel->mapToGlobal(centre),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wheel, &a);
        QVERIFY(open);
        QVERIFY(OverlayEntry::of(wheel)->isOpen());
        // Past half a row the next entry is centred: committed while still held.
        QMouseEvent b(QEvent::MouseMove, centre - QPoint(0, 30), wheel->mapToGlobal(centre),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wheel, &b);
    } else {
        // Two rows below the centre is the third entry, since the wheel opens with the first one
        // centred.
        QTest::mouseClick(wheel, Qt::LeftButton, {},
                          centre + QPoint(0, 2 * StatusWheel::kRowHeight));
    }
    QTRY_VERIFY(!open);
    waitIdle();
    settle(*fx);
    // One change, one request.
    QCOMPARE(int(requests(kMyLoads).size()), before + 1);
    if (chosen.startsWith(QLatin1String("scope:"))) {
        // Cuts off the six characters of "scope:", so "scope:company" is compared as "company".
        QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("scope")), chosen.mid(6));
    } else {
        QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("status")), chosen);
        QCOMPARE(screen->loadStatus(), chosen);
    }
    QCOMPARE(screen->findChild<IconButton *>(QStringLiteral("statusFilterButton"))->icon(),
             QStringLiteral("filter_alt"));
}

// The panel: a barrier of black at 34 % over the window, the wheel on a rounded panel 28 px
// from the sides that fades in while growing from 96 %; a press outside closes it with no
// change.
void TestMyPostsScreen::narrowWheelPanel()
{
    makeScreen(700, 900);
    waitIdle();
    const int before = int(requests(kMyLoads).size());
    // The animation runs on this clock and stands still until it is advanced, so the opening can
    // be looked at in its first, middle and last state. It has to be set before the wheel is
    // opened.
    ManualKitClock frames;
    screen->setAnimationClock(&frames);
    // A plain widget supplies the window colour of the palette, which is what lies under the
    // barrier.
    QWidget probe;
    const QColor pageColor = probe.palette().color(QPalette::Window);
    screen->findChild<IconButton *>(QStringLiteral("statusFilterButton"))->click();
    StatusWheelPanel *panel = nullptr;
    QTRY_VERIFY((panel = screen->window()->findChild<StatusWheelPanel *>()));
    QCOMPARE(panel->geometry(), screen->window()->rect());
    QCOMPARE(panel->panelRect().left(), 28);
    // QRect::right() is the last pixel inside, one less than left plus width: 700 - 28 - 1 = 671.
    QCOMPARE(panel->panelRect().right(), 700 - 28 - 1);
    // The window's rows run from 0 to 899, and QRect::center() rounds the middle down to 449.
    QCOMPARE(panel->panelRect().center().y(), 900 / 2 - 1);
    QVERIFY(panel->isOpening());
    // No time has passed on the manual clock, so the panel is at its start values: small and fully
    // transparent.
    QCOMPARE(panel->scale(), StatusWheelPanel::kStartScale);
    QCOMPARE(panel->opacity(), 0.0);
    frames.advance(StatusWheelPanel::kOpenMs / 2);
    QVERIFY(panel->scale() > StatusWheelPanel::kStartScale && panel->scale() < 1.0);
    QVERIFY(panel->opacity() > 0.0 && panel->opacity() < 1.0);
    // With the half already passed, this is one and a half times the opening time. Scale and
    // opacity have to stop at 1 and not run past it.
    frames.advance(StatusWheelPanel::kOpenMs);
    QVERIFY(!panel->isOpening());
    QCOMPARE(panel->scale(), 1.0);
    QCOMPARE(panel->opacity(), 1.0);
    QVERIFY(panel->panelRect().contains(panel->wheel()->geometry()));
    // Away from the panel, the page under black at 34 %.
    const QColor barred = panel->grab().toImage().pixelColor(4, 4);
    const QColor page = pageColor;
    for (auto [got, under] :
         {std::pair{barred.red(), page.red()}, std::pair{barred.green(), page.green()},
          std::pair{barred.blue(), page.blue()}}) {
        // Black adds nothing of its own, so each channel is the page's value times 1 - 0.34. A
        // channel of 240 becomes about 158, and the tolerance of 2 allows for rounding.
        QVERIFY2(std::abs(got - under * (1 - StatusWheelPanel::kBarrierOpacity)) <= 2,
                 qPrintable(barred.name() + QLatin1Char(' ') + page.name()));
    }
    QPointer<StatusWheelPanel> open(panel);
    // The point (10, 10) is on the barrier and not on the panel.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY(!open);
    settle(*fx);
    QCOMPARE(int(requests(kMyLoads).size()), before);
    QCOMPARE(screen->loadStatus(), QString());
}

void TestMyPostsScreen::narrowWheelIsReadAsAList_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("centred");
    QTest::addColumn<QString>("centredName");
    QTest::newRow("no status: the scope entry") << QString() << 0 << "All posts - Mine";
    // Counting from 0, "expired" is the sixth entry, after the two scopes and three other
    // statuses.
    QTest::newRow("a status set: its entry") << "expired" << 5 << "Abgelaufen";
}

// The open wheel, as a screen reader hears it (German, as the wheel is walked): a list named
// for what it chooses, an entry per option named by its label, the centred one selected and
// followed as it moves; an entry pressed through its action is chosen.
void TestMyPostsScreen::narrowWheelIsReadAsAList()
{
    QFETCH(QString, status);
    QFETCH(int, centred);
    QFETCH(QString, centredName);
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    makeScreen(700, 900);
    waitIdle();
    if (!status.isEmpty()) {
        screen->setFilter(status);
        waitIdle();
    }
    // What a screen reader is told.
    QStringList announced;
    // Set before the wheel is opened, so that the event sent on opening is recorded too. Other
    // event types are left out, which keeps the exact comparisons below possible.
    KitAccessibility::setObserver([&announced](QAccessibleEvent *event) {
        if (event->type() == QAccessible::Focus || event->type() == QAccessible::Selection) {
            QAccessibleInterface *node = event->accessibleInterface();
            announced << QStringLiteral("%1 %2").arg(
                event->type() == QAccessible::Focus ? "focus" : "selection",
                node ? node->text(QAccessible::Name) : QStringLiteral("-"));
        }
    });
    // The observer writes to a local list. The guard is declared after that list and so runs
    // before it is destroyed, also when a check fails and leaves the test early.
    const auto noObserver = qScopeGuard([] { KitAccessibility::setObserver({}); });
    screen->findChild<IconButton *>(QStringLiteral("statusFilterButton"))->click();
    StatusWheel *wheel = nullptr;
    QTRY_VERIFY((wheel = screen->findChild<StatusWheel *>()));
    QTRY_VERIFY(wheel->hasFocus());
    // Opened, the wheel tells which entry is centred.
    QTRY_COMPARE(announced, QStringList{QStringLiteral("focus ") + centredName});
    announced.clear();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(wheel);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Status"));
    const QList<StatusFilterOption> options = screen->filterOptions();
    QCOMPARE(list->childCount(), int(options.size()));
    for (int i = 0; i < options.size(); ++i) {
        QAccessibleInterface *entry = list->child(i);
        QVERIFY(entry);
        QCOMPARE(entry->role(), QAccessible::ListItem);
        QCOMPARE(entry->text(QAccessible::Name), options[i].label);
        QCOMPARE(entry->parent(), list);
        QCOMPARE(list->indexOfChild(entry), i);
        QVERIFY(entry->state().selectable);
        // The state flags are bit fields; the cast gives QCOMPARE two values of the same type.
        QCOMPARE(bool(entry->state().selected), i == centred);
        QVERIFY(!entry->state().invisible);
    }
    // Checks one name against a fixed German word, because the loop above compares the entries
    // only with the options' own labels.
    QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("Offen"));
    QCOMPARE(list->child(centred)->text(QAccessible::Name), centredName);
    QCOMPARE(list->focusChild(), list->child(centred));
    QVERIFY(list->child(centred)->state().focused);
    // The centred entry lies on the band in the middle.
    QVERIFY(list->child(centred)->rect().contains(wheel->mapToGlobal(wheel->rect().center())));

    // The centre moves: the entry it moves to is announced as the focused and selected one.
    QPointer<StatusWheel> open(wheel);
    const int before = int(requests(kMyLoads).size());
    // One step up. From 5 the centre moves to 4, which is a change and so commits and closes the
    // wheel; from 0 there is nowhere to go.
    QTest::keyClick(wheel, Qt::Key_Up);
    const int moved = centred == 0 ? 0 : centred - 1;
    if (centred == 0) {
        // At the top already: nothing moves, nothing is announced, the wheel stays.
        QVERIFY(announced.isEmpty());
        QVERIFY(open);
        // Pressed by its action, an entry is chosen as a click on its row chooses it.
        auto *action = list->child(3)->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(announced, (QStringList{QStringLiteral("selection ") + options[3].label,
                                         QStringLiteral("focus ") + options[3].label}));
        QTRY_VERIFY(!open);
        waitIdle();
        QCOMPARE(screen->loadStatus(), options[3].value);
    } else {
        // The order is part of the check: the selection is announced before the focus.
        QCOMPARE(announced, (QStringList{QStringLiteral("selection ") + options[moved].label,
                                         QStringLiteral("focus ") + options[moved].label}));
        QTRY_VERIFY(!open);
        waitIdle();
        QCOMPARE(screen->loadStatus(), options[moved].value);
    }
    // Both ways through the test end with exactly one choice, and therefore one refresh.
    QCOMPARE(int(requests(kMyLoads).size()), before + 1);
}

void TestMyPostsScreen::narrowKeepsStateAcrossResize()
{
    makeScreen();
    screen->selectTab(1);
    // Chosen on the vehicles tab, so it is the vehicles' status that has to survive the change of
    // layout.
    chooseFilter(QStringLiteral("expired"));
    // Typed but not sent with Enter: text that has not been searched for yet has to be carried
    // over as well.
    type(screen->findChild<TextField *>(QStringLiteral("searchPosts")), QStringLiteral("Re"));
    screen->resize(700, 900);
    QTRY_VERIFY(!screen->isWideLayout());
    QCOMPARE(screen->tabIndex(), 1);
    QCOMPARE(screen->vehicleStatus(), QStringLiteral("expired"));
    QCOMPARE(screen->searchText(), QStringLiteral("Re"));
    auto *pill = screen->findChild<PostsKindPill *>();
    QVERIFY(pill->isVisible());
    QCOMPARE(pill->current(), 1);
    // The tab chosen in the narrow layout must still be current after the window grows again,
    // since both layouts show the same index.
    pill->item(0)->click();
    QCOMPARE(screen->tabIndex(), 0);
    screen->resize(1500, 900);
    QTRY_VERIFY(screen->isWideLayout());
    QCOMPARE(screen->findChild<TabBar *>(QStringLiteral("myPostsTabs"))->currentIndex(), 0);
}

void TestMyPostsScreen::narrowSearchAndCompactTitle()
{
    // Twelve extra loads make the list long enough to scroll by the 60 px used at the end.
    seedPosts(fx->server, QStringLiteral("loads"), QStringList(12, QStringLiteral("open")));
    makeScreen(700, 900);
    auto *search = screen->findChild<ExpandingSearchAction *>(QStringLiteral("mobileSearch"));
    const int before = int(requests(kMyLoads).size());
    screen->toggleMobileSearch();
    QVERIFY(screen->isMobileSearchOpen());
    // The open search takes the place of the switch between loads and vehicles.
    QVERIFY(!screen->findChild<PostsKindPill *>()->isVisible());
    // As in the wide layout, typing sends nothing and Enter sends the text without its outer
    // spaces.
    QTest::keyClicks(search->field(), QStringLiteral(" Prishtina "));
    settle(*fx);
    QCOMPARE(int(requests(kMyLoads).size()), before);
    QTest::keyClick(search->field(), Qt::Key_Return);
    waitIdle();
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("search")),
             QStringLiteral("Prishtina"));
    // Closing does more than hide the field: it drops the search and refreshes without it.
    screen->closeMobileSearch();
    waitIdle();
    QVERIFY(!screen->isMobileSearchOpen());
    QCOMPARE(queryOf(requests(kMyLoads).last(), QStringLiteral("search")), QStringLiteral("-"));
    // Scrolling the list collapses the header past 34 px.
    VirtualList *list = screen->page(0)->list();
    list->setScrollOffset(30);
    QVERIFY(!screen->isCompactTitle());
    list->setScrollOffset(60);
    QVERIFY(screen->isCompactTitle());
}

void TestMyPostsScreen::narrowSwitchComesFirstAndSaysWhichIsCurrent()
{
    // Makes sure there are rows for the Tab key to reach after the switch.
    seedPosts(fx->server, QStringLiteral("loads"), QStringList(3, QStringLiteral("open")));
    makeScreen(700, 900);
    auto *pill = screen->findChild<PostsKindPill *>();
    QVERIFY(pill && pill->isVisible());
    // An item counts as current only if it is exposed as a radio button that can be checked and is
    // checked, so a wrong role fails like a wrong state.
    const auto checked = [pill](int i) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(pill->item(i));
        return node && node->role() == QAccessible::RadioButton && node->state().checkable &&
               node->state().checked;
    };
    QCOMPARE(QAccessible::queryAccessibleInterface(pill)->text(QAccessible::Name),
             QStringLiteral("Loads or vehicles"));
    QVERIFY(checked(0));
    QVERIFY(!checked(1));
    QCOMPARE(QAccessible::queryAccessibleInterface(pill->item(1))->text(QAccessible::Name),
             QStringLiteral("Vehicles"));

    // Tab goes as the page shows from the top: the header's last action, the switch, then
    // the rows.
    const QImage unfocused = pill->item(0)->grab().toImage();
    // Given as a Tab focus, so the walk starts the way it would for someone at the keyboard.
    screen->findChild<QWidget *>(QStringLiteral("mobileRefresh"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pill->item(0));
    // The kit's focus ring shows where the keyboard is.
    QVERIFY(pill->item(0)->grab().toImage() != unfocused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pill->item(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget());
    // Which widget in the page takes the focus is left open; it only has to belong to the page of
    // the loads.
    QVERIFY2(screen->page(0)->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget()->objectName()));

    // Chosen from the keyboard, the other item is the current one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), pill->item(1));
    // Reaching the second item by Tab did not choose it; the space bar does, and the tab changes
    // with it.
    QTest::keyClick(pill->item(1), Qt::Key_Space);
    QCOMPARE(screen->tabIndex(), 1);
    QVERIFY(checked(1));
    QVERIFY(!checked(0));
}

void TestMyPostsScreen::screenshots()
{
    // Further statuses among the loads and an unavailable vehicle give the pictures more kinds of
    // cards to show.
    seedPosts(fx->server, QStringLiteral("loads"),
              {QStringLiteral("expired"), QStringLiteral("completed"), QStringLiteral("open")});
    seedPosts(fx->server, QStringLiteral("vehicles"), {QStringLiteral("unavailable")});
    for (const char *mode : {"light", "dark"}) {
        // Set before the screen is built, so that it is created in the brightness of this pass.
        Theme::instance().setBrightness(
            QByteArray(mode) == "dark" ? Brightness::dark : Brightness::light, false);
        makeScreen();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("my_posts_wide_%1.png").arg(QLatin1String(mode)));
        screen->resize(700, 900);
        QTRY_VERIFY(!screen->isWideLayout());
        VARNEL_SCREENSHOT(*screen,
                          QStringLiteral("my_posts_narrow_%1.png").arg(QLatin1String(mode)));
        // No load is cancelled, so this brings up the empty panel, first in the narrow layout and
        // then, after resizing, in the wide one.
        screen->setFilter(QStringLiteral("cancelled"));
        waitIdle();
        VARNEL_SCREENSHOT(*screen,
                          QStringLiteral("my_posts_narrow_empty_%1.png").arg(QLatin1String(mode)));
        screen->resize(1500, 900);
        QTRY_VERIFY(screen->isWideLayout());
        VARNEL_SCREENSHOT(*screen,
                          QStringLiteral("my_posts_wide_empty_%1.png").arg(QLatin1String(mode)));
        // Takes the old screen away before the brightness changes for the next pass.
        screen.reset();
    }
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    makeScreen();
    PostCard *first = card(0, fx->state->myLoads().first().id);
    QVERIFY(first);
    first->menuButton()->click();
    QTRY_VERIFY(screen->findChild<PopupMenu *>());
    VARNEL_SCREENSHOT(*screen, QStringLiteral("my_posts_wide_menu_sq.png"));
    // The menu is closed before the layout changes, so that the wheel opened next is the top entry
    // when it is closed in its turn.
    OverlayHost::of(screen.get())->topEntry()->close();
    screen->resize(700, 900);
    QTRY_VERIFY(!screen->isWideLayout());
    screen->showStatusWheelPicker();
    QTRY_VERIFY(screen->findChild<StatusWheel *>());
    VARNEL_SCREENSHOT(*screen, QStringLiteral("my_posts_narrow_wheel_sq.png"));
    OverlayHost::of(screen.get())->topEntry()->close();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

VARNEL_TEST_MAIN(TestMyPostsScreen)

} // namespace tst_my_posts_screen

#include "tst_my_posts_screen.moc"
