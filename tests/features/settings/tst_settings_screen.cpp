// The settings screen against the in-process stand-in server: the wide list and detail
// area, the narrow pushed pages, the search, and the preference, business tools, help and
// activity pages reached through the widgets, with what the server received.

#include "features/settings/activity_log_screen.h"
#include "features/settings/business_help_sections.h"
#include "features/settings/chat_wallpaper_settings.h"
#include "features/settings/company_team_settings.h"
#include "features/settings/preference_sections.h"
#include "features/settings/settings_views.h"
#include "focus_ring_probe.h"
#include "l10n/localization_scope.h"
#include "settings_test_helpers.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/checkbox.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/scroll_area.h"
#include "ui/segmented_button.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace tst_settings_screen {

using namespace StoreTest;
using namespace SettingsTest;

namespace {

// Doubles as the full list of tiles an unfiltered settings list must show and as the order in
// which the screenshot test opens the sections. A new section needs its key here, or
// visibleSectionTiles cannot report its tile.
const QStringList kSectionKeys = {"business-tools", "general",       "account", "privacy",
                                  "chats",          "notifications", "help"};

// Asks for the tile of each known key, so the result comes in the order of kSectionKeys and not in
// screen order. Comparing it with an expected list checks which tiles are shown, never how they
// are arranged. A search for "priv", for example, leaves just {"privacy"}.
QStringList visibleSectionTiles(QWidget *screen)
{
    QStringList keys;
    for (const QString &key : kSectionKeys) {
        if (shown(screen, "settings-tile-" + key)) {
            keys.append(key);
        }
    }
    return keys;
}

// Chooses a value in a dropdown as the user does: open the menu, pick the row.
void choose(DropdownField *field, const QString &value)
{
    // A QVERIFY that fails here returns from this helper and not from the test that called it. The
    // failure is recorded, but the caller goes on to its next line, so later failures in the same
    // test may only follow from this one.
    QVERIFY(field);
    field->openMenu();
    QCoreApplication::processEvents();
    // The menu is reached through the overlay host and not through the field, so it has to be the
    // topmost overlay at this moment. With anything else on top the cast below gives null and the
    // check after it stops the choice.
    OverlayEntry *entry = OverlayHost::of(field)->topEntry();
    QVERIFY(entry);
    auto *menu = qobject_cast<PopupMenu *>(entry->content());
    QVERIFY(menu);
    // The value is the stored one, such as "110" or "nobody", not the text the row displays, so
    // the callers do not depend on the language.
    QVERIFY(menu->trigger(value));
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around every test
// function and around every row of a data-driven one. Each run therefore gets its own server,
// store and screen, and request counts start afresh. The tests mostly go one way: act on a widget
// found by its object name, check the store, then poll until the server has the request.
class TestSettingsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void wideListAndDetail();
    void breakpoint_data();
    void breakpoint();
    void adminEntry_data();
    void adminEntry();
    void wideSearchFiltersTilesOnly();
    void wideSubpageKeepsSelection();
    void profileSummary();
    void narrowPagesFollowTheWidth();
    void narrowSearchOpensAndClears();
    void narrowHeaderCollapses();
    void focusShowsAsARing_data();
    void focusShowsAsARing();
    void narrowingGivesTheKeyboardToThePage_data();
    void narrowingGivesTheKeyboardToThePage();
    void logOut();

    void generalSavesThroughTheStore();
    void desktopGetsStartupPreferences();
    void refusedSaveSnapsBack();
    void twoQuickThemeChangesLatestWins();
    void privacyVisibilityAndUnblock();
    void privacyWithoutBlockedUsers();
    void chatSwitchesAndWallpaper();
    void unknownWallpaperKey();
    void notificationSwitches();
    void notificationRefusedAndLatestWins();
    void savedFilters();
    void savedFilterFailuresChangeNothing();
    void helpRowsAndLinks();
    void linkOpenedByKeyStartsOnBack_data();
    void linkOpenedByKeyStartsOnBack();
    void activityLog();

    void screenshots();
    void screenshotsSubpages();

private:
    // Declared before the screen because the screen is built on fx->state. Members are destroyed
    // in reverse order, so the screen goes first even when cleanup has not run.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<SettingsScreen> screen;
};

// The kit is set up once for the whole run, before any test makes a widget.
void TestSettingsScreen::initTestCase()
{
    Kit::initialise();
}

// The theme and the language are process-wide instances that outlive a test, so both are set back
// before the fixture is made. Tests that compare English texts or light colours rely on this, also
// after a test that stopped early in the dark theme.
void TestSettingsScreen::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    // User 1 is the signed-in account; adminEntry changes that same record on the server.
    fx->startSignedIn(1);
}

// Runs after a failed test too. The screen has to go before the fixture, since it works on the
// store the fixture owns; the other order would leave it with a destroyed store for a moment.
void TestSettingsScreen::cleanup()
{
    screen.reset();
    fx.reset();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

// Walks through the wide layout from nothing chosen to a section chosen by its tile, then to one
// chosen by the prompt. Layout and selection are compared at once, while parts that may appear a
// little later are polled with QTRY_VERIFY.
void TestSettingsScreen::wideListAndDetail()
{
    screen = makeScreen(*fx->state, 1500);
    QVERIFY(screen->isWideLayout());
    // The list has a width of its own at 1500 pixels; what is left of the window goes to the
    // detail area.
    QCOMPARE(find(screen.get(), "settings-list")->width(), 392);
    QTRY_VERIFY(shown(screen.get(), "settings-empty-state"));
    QCOMPARE(visibleSectionTiles(screen.get()), kSectionKeys);
    QTRY_VERIFY(shown(screen.get(), "settings-notification-prompt"));
    QTRY_VERIFY(shown(screen.get(), "settings-logout-tile"));

    clickOn(screen.get(), "settings-tile-privacy");
    QCOMPARE(screen->selectedSection(), Settings::Section::privacy);
    QTRY_VERIFY(shown(screen.get(), "settings-detail-privacy"));
    QVERIFY(find<SettingsRow>(screen.get(), "settings-tile-privacy")->rowSelected());
    // Selection is exclusive, so a tile other than the clicked one is checked as well.
    QVERIFY(!find<SettingsRow>(screen.get(), "settings-tile-general")->rowSelected());

    // The prompt's button opens the notification switches.
    clickOn(screen.get(), "settings-choose-now");
    QTRY_VERIFY(shown(screen.get(), "settings-detail-notifications"));
    // In the wide layout sections open beside the list and nothing is pushed: after two sections
    // the stack still holds its single page. The narrow layout would have 2 here.
    QCOMPARE(screen->pages()->count(), 1);
    // Showing the list, the privacy section and the notification section left no request in the
    // server's log. A section that starts to load something on opening breaks this line.
    QCOMPARE(fx->server.requests().size(), 0);
}

// The two widths on either side of the switch: 820 is the first wide one and 819 the last narrow
// one. Moving the limit means changing both rows, and the 819 and 820 widths of the keyboard test
// further down.
void TestSettingsScreen::breakpoint_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("820 is wide") << 820 << true;
    QTest::newRow("819 is narrow") << 819 << false;
}

// The two search controls exclude each other, so exactly one of them is shown at either width.
void TestSettingsScreen::breakpoint()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    screen = makeScreen(*fx->state, width);
    QCOMPARE(screen->isWideLayout(), wide);
    QCOMPARE(shown(screen.get(), "settings-search"), wide);
    QCOMPARE(shown(screen.get(), "settings-mobile-search"), !wide);
}

// The comparison with "admin" minds upper and lower case: "Admin" gets no entry, just like an
// ordinary type such as "carrier".
void TestSettingsScreen::adminEntry_data()
{
    QTest::addColumn<QString>("userType");
    QTest::addColumn<bool>("offered");
    QTest::newRow("admin") << "admin" << true;
    QTest::newRow("other case") << "Admin" << false;
    QTest::newRow("carrier") << "carrier" << false;
}

// The user type is changed in the server's record and then fetched with refreshAll, so it takes
// the same way into the store as real data. This has to happen before the screen is made, because
// the entry is checked straight after.
void TestSettingsScreen::adminEntry()
{
    QFETCH(QString, userType);
    QFETCH(bool, offered);
    (*fx->server.user(1))["user_type"] = Json::fromQString(userType);
    TestSupport::await(fx->state->refreshAll());
    int opened = 0;
    // The empty fourth argument is the profile callback, which this test does not need; the fifth
    // is called when the admin tile is clicked. The counter shows that one click calls it once.
    screen = makeScreen(*fx->state, 1500, 900, {}, [&opened] { ++opened; });
    QCOMPARE(shown(screen.get(), "settings-admin-tile"), offered);
    if (offered) {
        clickOn(screen.get(), "settings-admin-tile");
        QCOMPARE(opened, 1);
    }
}

// Goes from queries typed or set in English to the same query in another language. After each one
// the complete set of visible tiles is compared, so a tile too many fails as well as one too few.
void TestSettingsScreen::wideSearchFiltersTilesOnly()
{
    screen = makeScreen(*fx->state, 1500);
    auto *search = find<TextField>(screen.get(), "settings-search");
    // Blanks around the query and its case do not count: " PRIV " finds the privacy tile just as
    // "priv" would.
    QTest::keyClicks(search->lineEdit(), " PRIV ");
    QCOMPARE(visibleSectionTiles(screen.get()), QStringList{"privacy"});
    for (const char *always : {"settings-notification-prompt", "settings-profile-summary",
                               "settings-activity-tile", "settings-logout-tile"}) {
        QVERIFY2(shown(screen.get(), always), always);
    }
    // The key "account" does not contain this word, so the search looks at more than the keys of
    // the sections.
    search->setText("security");
    QCOMPARE(visibleSectionTiles(screen.get()), QStringList{"account"});
    search->setText("no section has this");
    QCOMPARE(visibleSectionTiles(screen.get()), QStringList{});
    // In the current language.
    search->setText("sfondi");
    // The Albanian word finds nothing while the language is English. The same text, left untouched
    // in the field, must find the chats section after the switch below, which shows that the
    // filter is worked out again when the language changes.
    QCOMPARE(visibleSectionTiles(screen.get()), QStringList{});
    LocalizationScope::instance().setLanguage("sq");
    QCoreApplication::processEvents();
    // Both the screen's own copy of the query and the text in the field have to survive the
    // language change. If one were lost, the list and the field would disagree.
    QCOMPARE(screen->searchText(), QStringLiteral("sfondi"));
    QCOMPARE(find<TextField>(screen.get(), "settings-search")->text(), QStringLiteral("sfondi"));
    QCOMPARE(visibleSectionTiles(screen.get()), QStringList{"chats"});
}

// Beside the list a sub-page takes over the detail area while the section under it stays selected.
// There are two ways out, both tried here: choosing a section tile, and the back button of the
// sub-page, which returns to the selected section.
void TestSettingsScreen::wideSubpageKeepsSelection()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-general");
    clickOn(screen.get(), "settings-activity-tile");
    QCOMPARE(screen->openSubpage(), Settings::Subpage::activity);
    QTRY_VERIFY(shown(screen.get(), "activity-log-screen"));
    QVERIFY(find<SettingsRow>(screen.get(), "settings-tile-general")->rowSelected());
    // The activity log has no back button in the wide layout, since any tile of the list leads
    // away from it. The documents page further down does have one.
    QVERIFY(!shown(screen.get(), "subpage-back"));
    clickOn(screen.get(), "settings-tile-chats");
    QVERIFY(find<SettingsRow>(screen.get(), "settings-tile-chats")->rowSelected());
    QVERIFY(!find<SettingsRow>(screen.get(), "settings-tile-general")->rowSelected());
    QVERIFY(!screen->openSubpage());
    // The open sub-page is cleared at once, but its widget may stay in the tree a little longer,
    // so its removal is polled for.
    QTRY_VERIFY(find(screen.get(), "activity-log-screen") == nullptr);
    QTRY_VERIFY(shown(screen.get(), "settings-detail-chats"));

    // A sub-page with a back button goes back to the selected section.
    clickOn(screen.get(), "settings-tile-business-tools");
    clickOn(screen.get(), "settings-link-documents");
    QTRY_VERIFY(shown(screen.get(), "verification-documents"));
    clickOn(screen.get(), "subpage-back");
    QVERIFY(!screen->openSubpage());
    QTRY_VERIFY(shown(screen.get(), "settings-detail-business-tools"));

    // The plans and advertising links open those screens, with their own way back.
    clickOn(screen.get(), "settings-link-billing");
    QCOMPARE(screen->openSubpage(), Settings::Subpage::billing);
    QTRY_VERIFY(shown(screen.get(), "billing-screen"));
    clickOn(screen.get(), "billing-back");
    QVERIFY(!screen->openSubpage());
    QTRY_VERIFY(shown(screen.get(), "settings-detail-business-tools"));
    clickOn(screen.get(), "settings-link-advertisements");
    QCOMPARE(screen->openSubpage(), Settings::Subpage::advertisements);
    QTRY_VERIFY(shown(screen.get(), "advertisements-screen"));
    clickOn(screen.get(), "advertisements-back");
    QVERIFY(!screen->openSubpage());
}

// The same click has two outcomes. In the wide layout it calls the callback given to the screen
// and opens nothing itself; in the narrow layout it pushes the profile page and leaves the
// callback alone.
void TestSettingsScreen::profileSummary()
{
    int profiles = 0;
    screen = makeScreen(*fx->state, 1500, 900, [&profiles] { ++profiles; });
    auto *summary = find<ProfileSummary>(screen.get(), "settings-profile-summary");
    QCOMPARE(summary->nameText(), QStringLiteral("Alpentrans Logistics"));
    QCOMPARE(summary->detailText(), QStringLiteral("+383 44 123 456"));
    click(summary);
    QCOMPARE(profiles, 1);
    QVERIFY(!screen->openSubpage());

    screen->resize(700, 900);
    pump();
    clickOn(screen.get(), "settings-profile-summary");
    // Still 1 from the click in the wide layout: the narrow click went to the page stack, which
    // now holds the list and the profile page.
    QCOMPARE(profiles, 1);
    QCOMPARE(screen->pages()->count(), 2);
    QTRY_VERIFY(shown(screen.get(), "profile-screen"));

    // Signed out, the summary stands for no company.
    summary = find<ProfileSummary>(screen.get(), "settings-profile-summary");
    // Given to the widget directly, without signing out, so only its fallback is tested: a general
    // name and an empty detail line.
    summary->setUser(std::nullopt);
    QCOMPARE(summary->nameText(), QStringLiteral("Company"));
    QCOMPARE(summary->detailText(), QString());
}

// Follows one page through several changes of width. The stack counts tell the story: the list
// alone is 1, a section over it 2, the team page opened from that section 3. The selected section
// and open sub-page have values while the window is wide; narrow, the pages take their place.
void TestSettingsScreen::narrowPagesFollowTheWidth()
{
    screen = makeScreen(*fx->state, 700);
    QVERIFY(!screen->isWideLayout());
    clickOn(screen.get(), "settings-tile-business-tools");
    QCOMPARE(screen->pages()->count(), 2);
    // A narrow list marks no tile as selected, although the business tools page is open; the
    // pushed page itself says where the user is.
    QVERIFY(!screen->selectedSection());
    auto *page = qobject_cast<MobileDetail *>(screen->pages()->currentPage());
    QVERIFY(page);
    QCOMPARE(page->header()->title(), QStringLiteral("Business tools"));
    auto *detail = find<SettingsDetail>(page, "settings-detail-business-tools");
    QVERIFY(detail->isCompact());

    clickOn(page, "settings-link-team");
    QCOMPARE(screen->pages()->count(), 3);
    auto *team = find<CompanyTeamSettings>(screen->pages()->currentPage(), "company-team-settings");
    QVERIFY(team);
    QTRY_VERIFY(!team->isLoading());
    // The pushed page brings its own back button in its header, so the team settings hide theirs.
    // In the wide layout there is no such header and the button has to come back.
    QVERIFY(!shown(team, "team-back"));

    // Widening moves the top page beside the list in its wide form, not built again, with
    // the section it was opened from chosen; narrowing pushes it again, compact.
    screen->resize(1500, 900);
    pump();
    // Widening takes the stack from 3 pages to 1. The section page in between is not kept as a
    // page; it lives on as the selected section.
    QCOMPARE(screen->pages()->count(), 1);
    QCOMPARE(screen->selectedSection(), Settings::Section::businessTools);
    QCOMPARE(screen->openSubpage(), Settings::Subpage::companyTeam);
    // A comparison of pointers: the very widget that was on the pushed page now sits in the detail
    // area. Building it again would lose its state and load the team a second time.
    QCOMPARE(screen->detailContent(), team);
    QVERIFY(find<SettingsRow>(screen.get(), "settings-tile-business-tools")->rowSelected());
    QTRY_VERIFY(shown(team, "team-back"));
    screen->resize(700, 900);
    pump();
    // Now 2 and not the earlier 3: narrowing pushes just the content that was showing beside the
    // list, without the section page it had first been opened from.
    QCOMPARE(screen->pages()->count(), 2);
    QCOMPARE(find<CompanyTeamSettings>(screen->pages()->currentPage(), "company-team-settings"),
             team);
    QVERIFY(!shown(team, "team-back"));
    screen->resize(1500, 900);
    pump();

    // Its back goes to the section beside the list.
    click(find<IconButton>(team, "team-back"));
    QTRY_VERIFY(!screen->openSubpage());
    QCOMPARE(screen->selectedSection(), Settings::Section::businessTools);
    QTRY_VERIFY(shown(screen.get(), "settings-detail-business-tools"));
    screen->resize(700, 900);
    pump();
    // With the sub-page closed the selected section is what shows beside the list, so this time
    // narrowing pushes the section page, in its compact form.
    QCOMPARE(screen->pages()->count(), 2);
    detail = find<SettingsDetail>(screen->pages()->currentPage(), "settings-detail-business-tools");
    QVERIFY(detail && detail->isCompact());
    click(qobject_cast<MobileDetail *>(screen->pages()->currentPage())->backButton());
    QTRY_COMPARE(screen->pages()->count(), 1);
}

// Opens and closes the search through the screen's own methods instead of clicks. Closing has to
// do more than hide the field: the query is dropped in the screen and in the field, and the list
// shows all its tiles again.
void TestSettingsScreen::narrowSearchOpensAndClears()
{
    screen = makeScreen(*fx->state, 700);
    ExpandingSearchAction *search = screen->mobileSearch();
    screen->_toggleMobileSearch();
    QVERIFY(screen->mobileSearchOpen());
    QVERIFY(screen->mobileHeader()->isSearchActive());
    // Focus may arrive after the opening has begun, so it is polled for before anything is typed.
    QTRY_VERIFY(search->field()->hasFocus());
    QTest::keyClicks(search->field(), "notif");
    QCOMPARE(visibleSectionTiles(screen.get()), QStringList{"notifications"});
    screen->_closeMobileSearch();
    QVERIFY(!screen->mobileSearchOpen());
    QCOMPARE(screen->searchText(), QString());
    QCOMPARE(search->text(), QString());
    QCOMPARE(visibleSectionTiles(screen.get()), kSectionKeys);
}

// The title changes its form at a scroll position of 35: at 34 the header is still expanded, one
// pixel further it is collapsed. The screen's flag and the header's state have to change together.
void TestSettingsScreen::narrowHeaderCollapses()
{
    screen = makeScreen(*fx->state, 700, 500);
    QScrollBar *bar = screen->listScrollArea()->verticalScrollBar();
    // A scroll bar limits setValue to its maximum. If the list were too short to scroll that far,
    // 35 would be cut to a smaller value and the checks below would test the wrong position; the
    // low window of 500 pixels makes room for it.
    QVERIFY(bar->maximum() > 40);
    bar->setValue(34);
    QVERIFY(!screen->compactTitle());
    QVERIFY(!screen->mobileHeader()->isCollapsed());
    bar->setValue(35);
    QVERIFY(screen->compactTitle());
    QVERIFY(screen->mobileHeader()->isCollapsed());
}

// Every row of the list and of the section pages shows the kit's focus ring when the
// keyboard is on it, standing out by at least 3 : 1 from what surrounds it: on the page, in
// a panel, on a selected row's tint, in both themes.
void TestSettingsScreen::focusShowsAsARing_data()
{
    // The section column names the tile to click before the probe, and an empty one leaves the
    // list as it opens. Where section and control name the same tile, the ring is measured on the
    // tint of a selected row. The width picks the layout: 1500 is wide, 700 narrow.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("control");
    QTest::newRow("section tile") << 1500 << false << ""
                                  << "settings-tile-general";
    QTest::newRow("selected section tile") << 1500 << false << "privacy"
                                           << "settings-tile-privacy";
    QTest::newRow("activity log tile, narrow") << 700 << false << ""
                                               << "settings-activity-tile";
    QTest::newRow("profile summary, narrow") << 700 << false << ""
                                             << "settings-profile-summary";
    QTest::newRow("profile summary, narrow, dark") << 700 << true << ""
                                                   << "settings-profile-summary";
    QTest::newRow("link in a panel") << 1500 << false << "help"
                                     << "settings-link-support";
    QTest::newRow("link in a panel, dark") << 1500 << true << "help"
                                           << "settings-link-feedback";
    QTest::newRow("selected section tile, dark") << 1500 << true << "help"
                                                 << "settings-tile-help";
    QTest::newRow("wallpaper swatch") << 1500 << false << "chats"
                                      << "settings-wallpaper-swatch-blue";
    QTest::newRow("wallpaper swatch, dark") << 1500 << true << "chats"
                                            << "settings-wallpaper-swatch-default";
}

void TestSettingsScreen::focusShowsAsARing()
{
    QFETCH(int, width);
    QFETCH(bool, dark);
    QFETCH(QString, section);
    QFETCH(QString, control);
    // Set before the screen is made, so the row is measured in a screen that has had this theme
    // from the start.
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    screen = makeScreen(*fx->state, width);
    if (!section.isEmpty()) {
        clickOn(screen.get(), "settings-tile-" + section);
    }
    // The swatches sit in a part of the wallpaper settings that starts collapsed, so it has to be
    // opened before one of them can be visible.
    if (control.startsWith(QLatin1String("settings-wallpaper-swatch"))) {
        clickOn(screen.get(), "settings-wallpaper-row");
    }
    QWidget *target = nullptr;
    // The assignment inside the condition is intended: the control is looked up again on every
    // poll, so target ends as the widget that did appear, and is never dereferenced while it is
    // null.
    QTRY_VERIFY((target = find(screen.get(), control)) && target->isVisible());
    const FocusRingProbe::Result ring = FocusRingProbe::probe(target);
    QVERIFY2(ring.contrast >= 3.0, qPrintable(ring.failure));
}

// A page open beside the list moves onto a page of its own when the window narrows; it
// covers the narrow list and its search, so the keyboard goes to the page, wherever it was
// before (the wide search, with or without a query), and the search under the page keeps
// its query without taking keys.
void TestSettingsScreen::narrowingGivesTheKeyboardToThePage_data()
{
    // The first width is the one the screen is made with; the others are applied in turn as
    // resizes. The typed text goes into the wide search, and an empty one still leaves that field
    // with the focus, because it is clicked first.
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("billing, query typed, 1500 to 700") << "billing"
                                                       << "ac" << QList<int>{1500, 700};
    QTest::newRow("billing, search clicked, 1500 to 700") << "billing"
                                                          << "" << QList<int>{1500, 700};
    // Starts narrow, goes wide by one pixel and back again, so the page moves off the stack and
    // onto it once more. The search is not touched in this row, as there is no wide search at the
    // start.
    QTest::newRow("activity log, 819, 820, 819") << "activity"
                                                 << "" << QList<int>{819, 820, 819};
    QTest::newRow("activity log, query typed, 1500 to 700") << "activity"
                                                            << "acc" << QList<int>{1500, 700};
}

void TestSettingsScreen::narrowingGivesTheKeyboardToThePage()
{
    QFETCH(QString, opened);
    QFETCH(QString, typed);
    QFETCH(QList<int>, widths);
    screen = makeScreen(*fx->state, widths.first());
    const bool billing = opened == QLatin1String("billing");
    if (billing) {
        clickOn(screen.get(), "settings-tile-business-tools");
        clickOn(screen.get(), "settings-link-billing");
        QTRY_VERIFY(shown(screen.get(), "billing-screen"));
    } else {
        clickOn(screen.get(), "settings-activity-tile");
        QTRY_VERIFY(shown(screen.get(), "activity-log-screen"));
    }
    // Skipped by the row that starts at 819. That row types nothing, so the comparison of the
    // query after this block holds for it as well.
    if (screen->isWideLayout()) {
        auto *search = find<TextField>(screen.get(), "settings-search");
        click(search);
        QTRY_VERIFY(search->editor()->hasFocus());
        QTest::keyClicks(search->editor(), typed);
    }
    QCOMPARE(screen->searchText(), typed);

    for (int width : widths.mid(1)) {
        screen->resize(width, 900);
        pump();
        // Lets a page change finish before the next width or the checks, so focus and page count
        // are not read in the middle of an animation.
        QTRY_VERIFY(!screen->pages()->isAnimating());
    }
    QVERIFY(!screen->isWideLayout());
    QCOMPARE(screen->pages()->count(), 2);
    auto *page = qobject_cast<MobileDetail *>(screen->pages()->currentPage());
    QVERIFY(page);
    QVERIFY(find<QWidget>(page, billing ? "billing-screen" : "activity-log-screen"));
    // The page that shows has the keyboard, on a control Tab would also stop at.
    QTRY_VERIFY(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()));
    QWidget *focused = QApplication::focusWidget();
    // Focus on a hidden widget, or on one Tab would pass over, would leave keyboard users lost;
    // the object name is printed to show which one had it.
    QVERIFY2(focused->isVisible() && (focused->focusPolicy() & Qt::TabFocus),
             qPrintable(focused->objectName()));
    QCOMPARE(focused, page->backButton());
    // The covered search keeps its query, and a key typed now does not reach it.
    QTest::keyClick(focused, Qt::Key_X);
    pump();
    QCOMPARE(screen->searchText(), typed);
    QCOMPARE(screen->mobileSearch()->text(), typed);
    // Whether the narrow search is open follows from the query: with "ac" it is open under the
    // page, with no text it stays closed.
    QCOMPARE(screen->mobileSearchOpen(), !typed.isEmpty());

    // Back on the list, the search shows what it held.
    click(page->backButton());
    QTRY_COMPARE(screen->pages()->count(), 1);
    QCOMPARE(screen->searchText(), typed);
    QCOMPARE(screen->mobileSearch()->text(), typed);
    // Compares two yes-or-no answers. With "ac" typed fewer than the seven tiles may show, so both
    // sides are true; with nothing typed all seven show and both are false.
    QCOMPARE(visibleSectionTiles(screen.get()).size() < kSectionKeys.size(), !typed.isEmpty());
}

// The store drops its user once the log-out has gone through, and the server must have seen
// exactly one request for it.
void TestSettingsScreen::logOut()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-logout-tile");
    QTRY_VERIFY(!fx->state->user());
    QCOMPARE(fx->count("POST", "/auth/logout"), 1);
}

// --- Preference sections ---

void TestSettingsScreen::generalSavesThroughTheStore()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-general");
    auto *theme = find<SegmentedButton>(screen.get(), "settings-theme-mode");
    QCOMPARE(theme->value(), fx->state->preferences().themeMode);
    // A condition for the rest: if dark were already chosen, the click below would change nothing
    // and no save would follow.
    QVERIFY(theme->value() != QStringLiteral("dark"));
    // Five sixths of the width is the middle of the last third: in a button 300 pixels wide that
    // is x = 250. It picks the last segment, dark, without needing the segments as widgets.
    QTest::mouseClick(theme, Qt::LeftButton, {},
                      QPoint(theme->width() * 5 / 6, theme->height() / 2));
    QCOMPARE(fx->state->preferences().themeMode, QStringLiteral("dark"));
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 1);
    QCOMPARE(Json::toQString(fx->lastBody("PUT", "/preferences").at("theme_mode").as_string()),
             QStringLiteral("dark"));

    choose(find<DropdownField>(screen.get(), "settings-font-size"), "110");
    QCOMPARE(fx->state->preferences().fontScale, 110);
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 2);
    QCOMPARE(fx->lastBody("PUT", "/preferences").at("font_scale").as_int64(), 110);

    choose(find<DropdownField>(screen.get(), "settings-language"), "de");
    QCOMPARE(fx->state->preferences().language, QStringLiteral("de"));
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 3);
    Theme::instance().setBrightness(Brightness::light, false);
}

void TestSettingsScreen::desktopGetsStartupPreferences()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-general");
    // Forgets what was applied before this point, so the entries read below come from the clicks
    // in this test.
    fx->desktop.applied.clear();
    auto *login = find<Switch>(screen.get(), "settings-start-at-login");
    QVERIFY(login->isChecked());
    click(login);
    QTRY_VERIFY(!fx->desktop.applied.isEmpty());
    QCOMPARE(fx->desktop.applied.last().startAtLogin, false);
    // The whole set of startup settings is passed on, so the one that was not touched has to
    // arrive with its old value.
    QCOMPARE(fx->desktop.applied.last().minimizeToSystemTray, true);
    // A click anywhere on the row turns the switch too.
    clickOn(screen.get(), "settings-minimize-to-tray-row");
    QTRY_VERIFY(!fx->desktop.applied.last().minimizeToSystemTray);
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 2);
    QCOMPARE(fx->lastBody("PUT", "/preferences").at("minimize_to_system_tray").as_bool(), false);
    // The second save still carries the first change. A body built from an older copy of the
    // preferences would switch the start at login back on.
    QCOMPARE(fx->lastBody("PUT", "/preferences").at("start_at_login").as_bool(), false);
}

// A change shows at once and is taken back when the server refuses it. Both the store and the
// switch are checked before and after the refusal, since either could be left behind.
void TestSettingsScreen::refusedSaveSnapsBack()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-chats");
    fx->server.overrideRoute("PUT", "/api/preferences",
                             delayed(DevReply::error(422, "Not now."), 150), 1);
    auto *enter = find<Switch>(screen.get(), "settings-enter-is-send");
    QVERIFY(enter->isChecked());
    click(enter);
    QVERIFY(!fx->state->preferences().enterIsSend);
    QVERIFY(!enter->isChecked());
    QTRY_VERIFY(fx->state->preferences().enterIsSend);
    QTRY_VERIFY(enter->isChecked());
}

// Two saves overlap, and the older one fails after the newer one was made. Undoing the failed save
// must not bring back the theme from before it, because the user has chosen again since.
void TestSettingsScreen::twoQuickThemeChangesLatestWins()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-general");
    // The first save fails, late; the second is made meanwhile and goes through.
    fx->server.overrideRoute("PUT", "/api/preferences", delayed(DevReply::error(500, "Busy."), 200),
                             1);
    auto *theme = find<SegmentedButton>(screen.get(), "settings-theme-mode");
    QVERIFY(fx->state->preferences().themeMode != QStringLiteral("system"));
    // One sixth of the width is the middle of the first third, the system segment. The check
    // before it makes sure that this click is a real change.
    QTest::mouseClick(theme, Qt::LeftButton, {}, QPoint(theme->width() / 6, theme->height() / 2));
    QCOMPARE(fx->state->preferences().themeMode, QStringLiteral("system"));
    QTest::mouseClick(theme, Qt::LeftButton, {},
                      QPoint(theme->width() * 5 / 6, theme->height() / 2));
    QCOMPARE(fx->state->preferences().themeMode, QStringLiteral("dark"));
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 2);
    // Waits until no save is open, so the late failure has been dealt with. Compared any earlier,
    // the theme could still be dark simply because the failure had not arrived yet.
    QTRY_COMPARE(fx->state->pendingPreferenceSaves(), 0);
    QCOMPARE(fx->state->preferences().themeMode, QStringLiteral("dark"));
    QCOMPARE(theme->value(), QStringLiteral("dark"));
    Theme::instance().setBrightness(Brightness::light, false);
}

// Covers two separate things on the privacy page: a visibility choice, which must leave its
// neighbours alone, and the list of blocked users, where a row goes away only after the server has
// agreed.
void TestSettingsScreen::privacyVisibilityAndUnblock()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-privacy");
    choose(find<DropdownField>(screen.get(), "settings-visibility-lastSeen"), "nobody");
    QCOMPARE(fx->state->preferences().lastSeenVisibility, QStringLiteral("nobody"));
    QCOMPARE(fx->state->preferences().aboutVisibility, QStringLiteral("everyone"));
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 1);
    QCOMPARE(
        Json::toQString(fx->lastBody("PUT", "/preferences").at("last_seen_visibility").as_string()),
        QStringLiteral("nobody"));

    QTRY_VERIFY(shown(screen.get(), "settings-blocked-6"));
    // A refused unblock leaves the row.
    fx->server.overrideRoute("DELETE", "/api/users/6/block", DevReply::error(500, "No."), 1);
    clickOn(screen.get(), "settings-unblock-6");
    QTRY_COMPARE(fx->count("DELETE", "/users/6/block"), 1);
    // The count shows that the request arrived, not that the refusal was handled. Without this
    // step the row might be found merely because nothing had happened yet.
    settle(*fx);
    QTRY_VERIFY(shown(screen.get(), "settings-blocked-6"));
    clickOn(screen.get(), "settings-unblock-6");
    QTRY_COMPARE(fx->count("DELETE", "/users/6/block"), 2);
    QTRY_VERIFY(shown(screen.get(), "settings-no-blocked-users"));
    // The old row may already be deleted or just hidden; both are accepted.
    QVERIFY(find(screen.get(), "settings-blocked-6") == nullptr ||
            !shown(screen.get(), "settings-blocked-6"));
}

// The list is emptied on the server and fetched again before the screen is made, so the page opens
// in its empty state. The language is set first too, and the full text of the label is compared
// with the German sentence.
void TestSettingsScreen::privacyWithoutBlockedUsers()
{
    LocalizationScope::instance().setLanguage("de");
    fx->server.collection("blocked_users").clear();
    TestSupport::await(fx->state->refreshAll());
    screen = makeScreen(*fx->state, 700);
    clickOn(screen.get(), "settings-tile-privacy");
    auto *empty = find<TextLabel>(screen.get(), "settings-no-blocked-users");
    QVERIFY(empty);
    QCOMPARE(empty->fullText(), QStringLiteral("Keine blockierten Benutzer."));
}

// Starts with the picker collapsed and goes through its swatches, its check box, a plain chat
// switch and the dark theme. Most steps save once, so the request counts run on through the test.
void TestSettingsScreen::chatSwitchesAndWallpaper()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-chats");
    auto *picker = find<ChatWallpaperSettings>(screen.get(), "settings-wallpaper");
    QVERIFY(!picker->isExpanded());
    QVERIFY(!shown(screen.get(), "settings-wallpaper-preview"));
    QCOMPARE(picker->headerRow()->subtitle(),
             QStringLiteral("Default color, optional Varnel doodles"));
    click(picker->headerRow());
    QVERIFY(picker->isExpanded());
    QCOMPARE(picker->swatches().size(), 24);

    clickOn(screen.get(), "settings-wallpaper-swatch-ocean");
    QCOMPARE(fx->state->preferences().chatWallpaperKey, QStringLiteral("ocean"));
    QVERIFY(find<WallpaperSwatch>(screen.get(), "settings-wallpaper-swatch-ocean")->isSelected());
    QVERIFY(
        !find<WallpaperSwatch>(screen.get(), "settings-wallpaper-swatch-default")->isSelected());
    // The preview takes the light colour of the option here and the dark one at the end of the
    // test: one stored key stands for a pair of colours.
    QCOMPARE(picker->preview()->color(), chatWallpaperByKey(QStringLiteral("ocean")).lightColor);
    QCOMPARE(picker->headerRow()->subtitle(),
             QStringLiteral("Ocean color, optional Varnel doodles"));
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 1);

    // The doodles check box sets the wallpaper switch and its doodles together.
    click(picker->doodles());
    QCOMPARE(fx->state->preferences().chatWallpaperDoodles, false);
    QCOMPARE(fx->state->preferences().chatWallpaperEnabled, false);
    QVERIFY(!picker->preview()->doodles());
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 2);
    const auto body = fx->lastBody("PUT", "/preferences");
    QCOMPARE(body.at("chat_wallpaper_doodles").as_bool(), false);
    QCOMPARE(body.at("chat_wallpaper_enabled").as_bool(), false);
    QCOMPARE(Json::toQString(body.at("chat_wallpaper_key").as_string()), QStringLiteral("ocean"));
    // This save is the third and is not waited for here, which is why the check after the read
    // receipts click expects 4 requests.
    click(picker->doodles());
    QVERIFY(fx->state->preferences().chatWallpaperDoodles);
    QVERIFY(fx->state->preferences().chatWallpaperEnabled);

    clickOn(screen.get(), "settings-read-receipts");
    QVERIFY(!fx->state->preferences().readReceiptsEnabled);
    QTRY_COMPARE(fx->count("PUT", "/preferences"), 4);
    QCOMPARE(fx->lastBody("PUT", "/preferences").at("read_receipts_enabled").as_bool(), false);

    // The dark theme paints the dark colour.
    Theme::instance().setBrightness(Brightness::dark, false);
    QCoreApplication::processEvents();
    QCOMPARE(picker->preview()->color(), chatWallpaperByKey(QStringLiteral("ocean")).darkColor);
    Theme::instance().setBrightness(Brightness::light, false);
}

// A stored key that matches no option must not break the page. The subtitle and the preview fall
// back to the default option, while the stored key itself is shown as no choice at all.
void TestSettingsScreen::unknownWallpaperKey()
{
    AppPreferences p = fx->state->preferences();
    p.chatWallpaperKey = "purple";
    // Saved through the store and awaited, so the screen is made with the unknown key already in
    // place.
    TestSupport::await(fx->state->updatePreferences(p));
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-chats");
    auto *picker = find<ChatWallpaperSettings>(screen.get(), "settings-wallpaper");
    QCOMPARE(picker->headerRow()->subtitle(),
             QStringLiteral("Default color, optional Varnel doodles"));
    QCOMPARE(picker->preview()->color(), chatWallpaperByKey(QStringLiteral("default")).lightColor);
    // Not even the default swatch may be marked, although its colour is the one in use; otherwise
    // the page would claim a choice the user had not made.
    for (WallpaperSwatch *swatch : picker->swatches()) {
        QVERIFY2(!swatch->isSelected(), qPrintable(swatch->option().key));
    }
}

// Goes through the flag keys the section itself offers, so each one needs a switch named after it.
// The count of 14 is fixed on purpose: a new flag has to be added here and in the size of the body
// below.
void TestSettingsScreen::notificationSwitches()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-notifications");
    const QStringList keys = NotificationSettings::flagKeys();
    QCOMPARE(keys.size(), 14);
    for (const QString &key : keys) {
        auto *toggle = find<Switch>(screen.get(), "settings-notification-" + key);
        QVERIFY2(toggle, qPrintable(key));
        // In the fixture's data every flag is on except the one for e-mail, so the expected state
        // is worked out from the key.
        QCOMPARE(toggle->isChecked(), key != QStringLiteral("emailEnabled"));
    }
    clickOn(screen.get(), "settings-notification-emailEnabled");
    QVERIFY(fx->state->notificationPreferences().emailEnabled);
    QTRY_COMPARE(fx->count("PUT", "/notification-preferences"), 1);
    const auto body = fx->lastBody("PUT", "/notification-preferences");
    // The save sends all 14 flags, not just the changed one, under names such as email_enabled for
    // the key emailEnabled.
    QCOMPARE(body.size(), std::size_t(14));
    QCOMPARE(body.at("email_enabled").as_bool(), true);
    QCOMPARE(body.at("new_messages").as_bool(), true);
}

// First a single refused change, which has to snap back, then two overlapping ones. The first part
// must end with the sound on again, or the next click on it would turn it on instead of off.
void TestSettingsScreen::notificationRefusedAndLatestWins()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-notifications");
    auto *sound = find<Switch>(screen.get(), "settings-notification-soundEnabled");
    fx->server.overrideRoute("PUT", "/api/notification-preferences",
                             DevReply::error(422, "Refused."), 1);
    click(sound);
    QVERIFY(!sound->isChecked());
    QTRY_VERIFY(sound->isChecked());
    QVERIFY(fx->state->notificationPreferences().soundEnabled);

    // Two quick changes: the first fails after the second was answered; it must not undo it.
    fx->server.overrideRoute("PUT", "/api/notification-preferences",
                             delayed(DevReply::error(500, "Late."), 250), 1);
    click(sound);
    auto *push = find<Switch>(screen.get(), "settings-notification-pushEnabled");
    click(push);
    // One refused save from the first part and the two quick ones make 3.
    QTRY_COMPARE(fx->count("PUT", "/notification-preferences"), 3);
    // Longer than the 250 ms the failing answer is held back, so that answer has come in before
    // the flags are read.
    waitForRepliesWithin(*fx, 400);
    // The sound stays off although its own save failed: the later save carried the whole set of
    // flags, the sound among them, and was accepted.
    QVERIFY(!fx->state->notificationPreferences().soundEnabled);
    QVERIFY(!fx->state->notificationPreferences().pushEnabled);
    QVERIFY(!sound->isChecked());
    QVERIFY(!push->isChecked());
}

// Saved filters wait for the server, unlike the preferences, which change at once. The test
// follows one filter through its switch and then deletes both, which must end in the text for an
// empty list.
void TestSettingsScreen::savedFilters()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-business-tools");
    auto *team = find<SettingsRow>(screen.get(), "settings-link-team");
    QCOMPARE(team->subtitle(), QStringLiteral("Owner · invite operators and manage roles"));
    auto *filter = find<SettingsRow>(screen.get(), "settings-filter-301");
    QVERIFY(filter);
    QCOMPARE(filter->title(), QStringLiteral("Germany to Kosovo"));
    QCOMPARE(filter->subtitle(), QStringLiteral("origin: Germany - destination: Kosovo"));

    // The switch moves once the store has the server's answer.
    fx->server.overrideRoute(
        "PUT", "/api/saved-load-filters/302",
        delayed(jsonReply(R"({"data":{"id":302,"name":"Reefer only","push_enabled":true,)"
                          R"("filters":{"equipment":"Reefer"}}})"),
                150),
        1);
    clickOn(screen.get(), "settings-filter-push-302");
    QVERIFY(!find<Switch>(screen.get(), "settings-filter-push-302")->isChecked());
    // The switch is looked up on every poll and checked for null first, because the row may be
    // built again when the store changes.
    QTRY_VERIFY(find<Switch>(screen.get(), "settings-filter-push-302") &&
                find<Switch>(screen.get(), "settings-filter-push-302")->isChecked());
    const auto body = fx->lastBody("PUT", "/saved-load-filters/302");
    // The whole filter is sent for a change of one switch, so its name and its conditions must be
    // in the body. The lists are compared in order.
    QCOMPARE(Fixture::keys(body), (QStringList{"name", "push_enabled", "filters"}));
    QCOMPARE(body.at("push_enabled").as_bool(), true);

    clickOn(screen.get(), "settings-filter-delete-301");
    QTRY_VERIFY(find(screen.get(), "settings-filter-301") == nullptr);
    clickOn(screen.get(), "settings-filter-delete-302");
    QTRY_VERIFY(shown(screen.get(), "settings-no-filters"));
    QCOMPARE(fx->count("DELETE", "/saved-load-filters/301"), 1);
    QCOMPARE(fx->count("DELETE", "/saved-load-filters/302"), 1);
}

// Both kinds of change are refused once for the same filter. Its row has to stay, its switch has
// to stay on, and the store must still hold two filters.
void TestSettingsScreen::savedFilterFailuresChangeNothing()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-business-tools");
    fx->server.overrideRoute("PUT", "/api/saved-load-filters/301", DevReply::error(500, "No."), 1);
    fx->server.overrideRoute("DELETE", "/api/saved-load-filters/301", DevReply::error(500, "No."),
                             1);
    clickOn(screen.get(), "settings-filter-push-301");
    clickOn(screen.get(), "settings-filter-delete-301");
    QTRY_COMPARE(fx->count("DELETE", "/saved-load-filters/301"), 1);
    // The request has reached the server by now, but its refusal may still be on the way; the row
    // and the switch mean something only after that.
    settle(*fx);
    QTRY_VERIFY(shown(screen.get(), "settings-filter-301"));
    QVERIFY(find<Switch>(screen.get(), "settings-filter-push-301")->isChecked());
    QCOMPARE(fx->state->savedLoadFilters().size(), 2);
}

// Reads the texts of the two information rows, then follows the support and feedback links into
// their pages, using the page's own back button in between.
void TestSettingsScreen::helpRowsAndLinks()
{
    screen = makeScreen(*fx->state, 1500);
    clickOn(screen.get(), "settings-tile-help");
    auto *version = find<QWidget>(screen.get(), "settings-app-version");
    QVERIFY(version);
    // The object name belongs to a widget around the row, so the row is fetched as its child
    // before the subtitle is read.
    QCOMPARE(version->findChild<SettingsRow *>()->subtitle(), QStringLiteral("Varnel 1.0.0"));
    QCOMPARE(
        find<QWidget>(screen.get(), "settings-website")->findChild<SettingsRow *>()->subtitle(),
        HelpSettings::websiteAddress());
    clickOn(screen.get(), "settings-link-support");
    QCOMPARE(screen->openSubpage(), Settings::Subpage::support);
    QTRY_VERIFY(shown(screen.get(), "support-screen"));
    // The page's back button closes it.
    clickOn(screen.get(), "support-back");
    QTRY_VERIFY(!screen->openSubpage());
    clickOn(screen.get(), "settings-tile-help");
    clickOn(screen.get(), "settings-link-feedback");
    QTRY_VERIFY(shown(screen.get(), "feedback-screen"));
    QVERIFY(shown(screen.get(), "feedback-back"));
}

// A sub-page opened from the keyboard beside the list starts on its back button, also one
// that shows only its spinner at first (support loads its tickets before it has a bar).
void TestSettingsScreen::linkOpenedByKeyStartsOnBack_data()
{
    // The key is held as an int in the table and turned back into a Qt::Key in the test. Tile,
    // link and back are parts of object names; the back button differs from page to page.
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("back");
    QTest::newRow("support, Space") << "help"
                                    << "support" << int(Qt::Key_Space) << "support-back";
    QTest::newRow("support, Return") << "help"
                                     << "support" << int(Qt::Key_Return) << "support-back";
    QTest::newRow("feedback, Space") << "help"
                                     << "feedback" << int(Qt::Key_Space) << "feedback-back";
    QTest::newRow("billing, Return") << "business-tools"
                                     << "billing" << int(Qt::Key_Return) << "billing-back";
}

void TestSettingsScreen::linkOpenedByKeyStartsOnBack()
{
    QFETCH(QString, tile);
    QFETCH(QString, link);
    QFETCH(int, key);
    QFETCH(QString, back);
    screen = makeScreen(*fx->state, 1400);
    clickOn(screen.get(), "settings-tile-" + tile);
    auto *row = find<SettingsRow>(screen.get(), "settings-link-" + link);
    QTRY_VERIFY(row && row->isVisible());
    // Focus is given with the reason Tab would give, so the row is in the state a keyboard user
    // leaves it in before the key is pressed.
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key(key));
    QTRY_VERIFY(shown(screen.get(), back));
    // Polled because focus can come later than the page: support shows a spinner first, and its
    // back button exists only once the tickets are there.
    QTRY_COMPARE(QApplication::focusWidget(), find(screen.get(), back));
    QVERIFY(screen->detailContent()->isAncestorOf(QApplication::focusWidget()));
}

// Opens the log twice in the narrow layout. The first visit fills the store with three entries;
// the second one fails to refresh and has to show the same three.
void TestSettingsScreen::activityLog()
{
    screen = makeScreen(*fx->state, 700);
    clickOn(screen.get(), "settings-activity-tile");
    auto *log = find<ActivityLogScreen>(screen->pages()->currentPage(), "activity-log-screen");
    QVERIFY(log);
    QTRY_COMPARE(fx->count("GET", "/activity"), 1);
    const DevRequest request = fx->server.requestsTo("GET", "/api/activity").first();
    // The log asks for up to 100 entries in one request.
    QCOMPARE(request.queryValue("per_page"), QStringLiteral("100"));
    QTRY_COMPARE(log->rowCount(), 3);
    auto *first = find<ListTile>(log, "activity-row-0");
    QVERIFY(first->subtitle().startsWith(QStringLiteral("Chrome on Windows | ")));
    QVERIFY(find<TextLabel>(first, "activity-time")->fullText().contains('\n'));
    // A failed refresh keeps what the store holds.
    click(qobject_cast<MobileDetail *>(screen->pages()->currentPage())->backButton());
    QTRY_COMPARE(screen->pages()->count(), 1);
    fx->server.overrideRoute("GET", "/api/activity", DevReply::error(500, "Down."), 1);
    clickOn(screen.get(), "settings-activity-tile");
    // Opening the page again asks the server again, even though the store has entries already.
    // Waiting for this second request makes sure that the failure was met at all.
    QTRY_COMPARE(fx->count("GET", "/activity"), 2);
    settle(*fx);
    // The first log went with its page, so the pointer from above must not be used any more; the
    // new page has a log of its own.
    log = find<ActivityLogScreen>(screen->pages()->currentPage(), "activity-log-screen");
    QCOMPARE(log->rowCount(), 3);
}

// --- Screenshots ---

void TestSettingsScreen::screenshots()
{
    struct Look
    {
        const char *name;
        bool dark;
        const char *language;
    };
    const Look looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"sq", false, "sq"}};
    for (const Look &look : looks) {
        Theme::instance().setBrightness(look.dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(look.language);
        for (const int width : {1500, 700}) {
            const QString size = width > 1000 ? "wide" : "narrow";
            screen = makeScreen(*fx->state, width);
            VARNEL_SCREENSHOT(*screen,
                              QStringLiteral("settings_list_%1_%2.png").arg(size, look.name));
            for (const QString &key : kSectionKeys) {
                clickOn(screen.get(), "settings-tile-" + key);
                // The wallpaper part starts collapsed, so it is opened to have the swatches in the
                // picture.
                if (key == "chats") {
                    auto *picker = find<ChatWallpaperSettings>(screen.get(), "settings-wallpaper");
                    click(picker->headerRow());
                }
                QCoreApplication::processEvents();
                VARNEL_SCREENSHOT(
                    *screen, QStringLiteral("settings_%1_%2_%3.png").arg(key, size, look.name));
                // A narrow section covers the list. It is taken off the stack so that the next
                // tile can be clicked; beside a wide list the next click just replaces the
                // section.
                if (width < 1000) {
                    screen->pages()->pop(false);
                    QCoreApplication::processEvents();
                }
            }
            // Destroyed before the theme and the language change for the next look, and before the
            // next screen is made, so there are never two screens on one store.
            screen.reset();
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage("en");
}

// Emptying the collection on the server first gives the activity page nothing to list, so the
// pictures show its empty state at both widths.
void TestSettingsScreen::screenshotsSubpages()
{
    fx->server.collection("activity").clear();
    for (const int width : {1500, 700}) {
        const QString size = width > 1000 ? "wide" : "narrow";
        screen = makeScreen(*fx->state, width);
        clickOn(screen.get(), "settings-activity-tile");
        // Both widths share one fixture, so the count runs on: 1 after the wide screen and 2 after
        // the narrow one.
        QTRY_COMPARE(fx->count("GET", "/activity"), width > 1000 ? 1 : 2);
        QTRY_VERIFY(fx->state->activity().isEmpty());
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*screen,
                          QStringLiteral("settings_activity_empty_%1_light.png").arg(size));
        screen.reset();
    }
}

VARNEL_TEST_MAIN(TestSettingsScreen)

} // namespace tst_settings_screen

#include "tst_settings_screen.moc"
