// The company team page against the in-process stand-in server: its two reads and their
// merge, the failure states, the member menu's enable table, every action's request and
// failure, the invitation dialog, and screenshots.

#include "features/settings/company_team_settings.h"
#include "features/settings/settings_views.h"
#include "l10n/localization_scope.h"
#include "settings_test_helpers.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QTest>

namespace tst_company_team {

using namespace StoreTest;
using namespace SettingsTest;

namespace {

// Routes are overridden and request paths compared with the /api prefix, while fx->count and
// fx->lastBody are given the same paths without it, as in "/company/invitations/pending".
const QString kPending = QStringLiteral("/api/company/invitations/pending");
const QString kTeam = QStringLiteral("/api/company/members");

// Gives the visible invitation rows under root as "id:title", in the order findChildren meets
// them, so one list comparison checks the merge, the order and the titles together. Tiles that
// exist but are hidden are left out.
QStringList shownInvitations(QWidget *root)
{
    QStringList out;
    for (ListTile *tile : root->findChildren<ListTile *>()) {
        if (tile->objectName().startsWith("team-invitation-") &&
            tile->isVisibleTo(root->window())) {
            // The prefix "team-invitation-" is 16 characters long, so "team-invitation-501" titled
            // "Agon, mine" becomes "501:Agon, mine". Renaming the tiles means changing this number
            // too.
            out.append(tile->objectName().mid(16) + ":" + tile->title());
        }
    }
    return out;
}

} // namespace

// Qt Test runs init before and cleanup after each test function and each of its data rows, so a
// test may freely change the server's data. Changes to that data or to routes must come before
// openTeam when the first read is to see them, because opening the page starts both reads.
class TestCompanyTeam : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loadsAndMerges();
    void memberCountWithoutLimit();
    void teamFailure_data();
    void teamFailure();
    void memberMenu_data();
    void memberMenu();
    void withoutManagePermission();
    void changeRole_data();
    void changeRole();
    void invite();
    void inviteRefused();
    void returnSendsTheInvitation_data();
    void returnSendsTheInvitation();
    void transferOwnership();
    void transferRefused();
    void removeMember_data();
    void removeMember();

    void screenshots();

private:
    // The settings screen with the team page open in its detail area (or pushed).
    CompanyTeamSettings *openTeam(int width = 1500);
    // Null when no menu came up, so callers have to check it before use.
    PopupMenu *openMenu(qint64 userId);
    // Opens the member's menu and chooses the entry; false when either is missing.
    bool chooseInMenu(qint64 userId, const QString &id);
    // Null while nothing lies over the screen, which is why the waits test topEntry() before they
    // look at its content.
    OverlayEntry *topEntry() const;
    void pressDialogButton(const QString &label);
    QString snackText() const;

    // The screen is built on this fixture's state and must not outlive it. Declared in this order,
    // the members are also destroyed screen first.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<SettingsScreen> screen;
};

void TestCompanyTeam::initTestCase()
{
    Kit::initialise();
}

void TestCompanyTeam::init()
{
    // Theme and language are process-wide, and screenshots() changes both. A failed check there
    // returns before its own restoring lines run, so they are set again here. The English texts
    // that the tests compare depend on it.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    // User 1 is the owner in the demo company, so the tests start with full rights unless they
    // change the roles or sign in as somebody else.
    fx->startSignedIn(1);
}

void TestCompanyTeam::cleanup()
{
    // The screen goes first because it uses the state that the fixture owns.
    screen.reset();
    fx.reset();
}

// Reaches the page as a user would, through the business tools tile and the team link, then waits
// for the first load to end. Returns null when the page is not found. A load that failed still
// returns the page, which is what teamFailure() relies on.
CompanyTeamSettings *TestCompanyTeam::openTeam(int width)
{
    screen = makeScreen(*fx->state, width);
    clickOn(screen.get(), "settings-tile-business-tools");
    clickOn(screen.get(), "settings-link-team");
    auto *team = find<CompanyTeamSettings>(screen.get(), "company-team-settings");
    if (team) {
        // QTRY_VERIFY would not do here: on failure it returns without a value, which a function
        // that returns a pointer cannot do. The same holds in openMenu().
        QTRY_LOOP_IMPL_PUBLIC(!team->isLoading(), 5000);
        // The rows of the page appear on the next turn of the event loop.
        pump();
    }
    return team;
}

OverlayEntry *TestCompanyTeam::topEntry() const
{
    return OverlayHost::of(screen.get())->topEntry();
}

// Clicks the member's menu button and waits until the top overlay is a popup menu. If the wait
// runs out, the cast on the last line turns a missing or different overlay into null instead of a
// wrong pointer.
PopupMenu *TestCompanyTeam::openMenu(qint64 userId)
{
    clickOn(screen.get(), QStringLiteral("team-member-menu-%1").arg(userId));
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 5000);
    return topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
}

bool TestCompanyTeam::chooseInMenu(qint64 userId, const QString &id)
{
    PopupMenu *menu = openMenu(userId);
    return menu && menu->trigger(id);
}

// Finds the button by its exact visible text, so the label must match the language in use. A
// failed check in here leaves only this helper, and the calling test goes on to its own next
// check.
void TestCompanyTeam::pressDialogButton(const QString &label)
{
    QTRY_VERIFY(topEntry() && qobject_cast<DialogCard *>(topEntry()->content()));
    for (Button *button : topEntry()->content()->findChildren<Button *>()) {
        if (button->text() == label) {
            click(button);
            // Leaves at once, because the click may close the dialog and destroy the buttons that
            // the loop's list still points to.
            return;
        }
    }
    QFAIL(qPrintable("no dialog button " + label));
}

// An empty string stands for no snack bar, so QTRY_COMPARE can poll this until the expected text
// appears.
QString TestCompanyTeam::snackText() const
{
    SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
    return bar ? bar->text() : QString();
}

void TestCompanyTeam::loadsAndMerges()
{
    // Invitation 501 gets a name here that differs from the one in the team's read, so the title
    // shows which copy won the merge. Invitation 900 has no name and must fall back to its phone
    // number as the title.
    fx->server.overrideRoute(
        "GET", kPending,
        jsonReply(R"({"data":[{"id":501,"phone":"+383 49 555 871","name":"Agon, mine",)"
                  R"("role":"dispatcher"},{"id":900,"phone":"+49 1","role":"viewer"}]})"));
    CompanyTeamSettings *team = openTeam();
    QVERIFY(team);
    QCOMPARE(fx->count("GET", "/company/invitations/pending"), 1);
    QCOMPARE(fx->count("GET", "/company/members"), 1);
    QVERIFY(!team->error());
    QCOMPARE(team->members().size(), 4);
    QCOMPARE(team->memberLimit(), 5);
    QCOMPARE(team->currentUserRole(), QStringLiteral("owner"));
    // 501 comes in both reads; it is listed once, where the user's own read put it.
    QCOMPARE(shownInvitations(team), (QStringList{"501:Agon, mine", "900:+49 1"}));
    QCOMPARE(find<StatusChip>(team, "team-members-chip")->label(), QStringLiteral("4 / 5 members"));
    QCOMPARE(find<StatusChip>(team, "team-role-chip")->label(), QStringLiteral("Owner"));
    auto *owner = find<ListTile>(team, "team-member-1");
    QCOMPARE(owner->title(), QStringLiteral("Arben Krasniqi"));
    // Only the start is compared, since what follows "last active" is left open. The viewer below
    // has no such part, so there the whole subtitle is checked.
    QVERIFY(owner->subtitle().startsWith(QStringLiteral("Owner · +383 44 123 456 · last active ")));
    auto *viewer = find<ListTile>(team, "team-member-8");
    QCOMPARE(viewer->subtitle(), QStringLiteral("Viewer · +383 45 310 220"));
    QTRY_VERIFY(shown(team, "team-invite"));
}

void TestCompanyTeam::memberCountWithoutLimit()
{
    // With no limit on record the chip drops the "/ 5" part and shows the bare count. Both changes
    // are made before the page opens so that its first read already sees them.
    fx->server.data()["company_member_limits"] = boost::json::object();
    fx->server.collection("company_invitations").clear();
    CompanyTeamSettings *team = openTeam();
    QCOMPARE(find<StatusChip>(team, "team-members-chip")->label(), QStringLiteral("4 members"));
    QTRY_VERIFY(shown(team, "team-no-invitations"));
    // The app bar's refresh reads both again.
    clickOn(team, "team-refresh");
    // One read from opening the page and one from the refresh.
    QTRY_COMPARE(fx->count("GET", "/company/members"), 2);
    QTRY_VERIFY(!team->isLoading());
    QCOMPARE(fx->count("GET", "/company/invitations/pending"), 2);
}

// The pending column is the body of the invitations reply and the team column the body of the
// team's reply. An empty team text selects a successful reply whose data is an array, the case of
// the last row.
void TestCompanyTeam::teamFailure_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("team");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("invitations");
    QTest::newRow("team refused, no invitations") << R"({"data":[]})"
                                                  << R"({"message":"Team unavailable."})"
                                                  << "Team unavailable." << QStringList{};
    QTest::newRow("team refused, invitations read")
        << R"({"data":[{"id":77,"phone":"+41 5","name":"Nora"}]})"
        << R"({"message":"Team unavailable."})"
        << "Team unavailable." << QStringList{"77:Nora"};
    // A refusal without a message text must still show something, here the general "Request
    // failed".
    QTest::newRow("refused without message") << R"({"data":[]})"
                                             << R"({"error":true})"
                                             << "Request failed" << QStringList{};
    QTest::newRow("team not an object") << R"({"data":[]})"
                                        << ""
                                        << "The company team is not an object." << QStringList{};
}

// A failed team read must show its error and a retry button without losing the invitations that
// could be read, and a retry must bring the page back to normal.
void TestCompanyTeam::teamFailure()
{
    QFETCH(QString, pending);
    QFETCH(QString, team);
    QFETCH(QString, error);
    QFETCH(QStringList, invitations);
    fx->server.overrideRoute("GET", kPending, jsonReply(pending));
    // Two kinds of failure meet here: a 503 with the row's body, and a reply that succeeds but
    // carries a list where an object is expected. Both have to end in the page's error state.
    fx->server.overrideRoute(
        "GET", kTeam, team.isEmpty() ? jsonReply(R"({"data":[1,2]})") : jsonReply(team, 503));
    CompanyTeamSettings *page = openTeam();
    QVERIFY(page->error());
    QCOMPARE(find<TextLabel>(page, "team-error")->fullText(), error);
    QTRY_VERIFY(shown(page, "team-retry"));
    QCOMPARE(shownInvitations(page), invitations);
    // The invitations were asked for once more after the failure.
    QCOMPARE(fx->count("GET", "/company/invitations/pending"), 2);

    // Without the overrides the server answers from its own demo data again, so the retry finds
    // the four members.
    fx->server.clearOverrides();
    clickOn(page, "team-retry");
    QTRY_VERIFY(!page->isLoading() && !page->error());
    QCOMPARE(page->members().size(), 4);
    QTRY_VERIFY(shown(page, "team-member-4"));
}

// Each expected text has one place per menu entry: the letter when it is enabled, a dash when it
// is not. Taken together the rows say that only the owner may transfer, that nobody changes the
// owner's row, and that an admin may change their own role but not remove themselves.
void TestCompanyTeam::memberMenu_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QString>("expected"); // change role, transfer, remove
    QTest::newRow("owner's own row") << true << qint64(1) << "---";
    QTest::newRow("owner on a dispatcher") << true << qint64(4) << "RTD";
    QTest::newRow("admin's own row") << false << qint64(1) << "R--";
    QTest::newRow("admin on the owner") << false << qint64(4) << "---";
    QTest::newRow("admin on a billing manager") << false << qint64(7) << "R-D";
}

void TestCompanyTeam::memberMenu()
{
    QFETCH(bool, owner);
    QFETCH(qint64, row);
    QFETCH(QString, expected);
    if (!owner) {
        // The signed-in user keeps the permission to manage; user 4 owns the company.
        boost::json::array &members = fx->server.collection("company_members");
        // These are positions in the demo list, not user ids: the first entry is user 1 and the
        // second user 4. Reordering the demo members would break the two admin rows that rely on
        // this.
        members.at(0).as_object()["role"] = "company_admin";
        members.at(1).as_object()["role"] = "owner";
    }
    CompanyTeamSettings *team = openTeam();
    QCOMPARE(team->isOwner(), owner);
    PopupMenu *menu = openMenu(row);
    QVERIFY(menu);
    QCOMPARE(menu->items().size(), 3);
    QCOMPARE(menu->items().at(0).label, QStringLiteral("Change role"));
    QCOMPARE(menu->items().at(1).label, QStringLiteral("Transfer ownership"));
    QCOMPARE(menu->items().at(2).label, QStringLiteral("Remove member"));
    const QString marks = QStringLiteral("RTD");
    QString shownState;
    // Enabled, disabled, enabled gives "R-D", as for an admin on a billing manager. The count and
    // labels are checked above, so the letters are known to stand for the right entries.
    for (qsizetype i = 0; i < menu->items().size(); ++i) {
        shownState += menu->items().at(i).enabled ? marks.at(i) : QChar('-');
    }
    QCOMPARE(shownState, expected);
    topEntry()->close();
}

void TestCompanyTeam::withoutManagePermission()
{
    // Replaces the fixture from init() with one signed in as user 4, a dispatcher. No screen
    // exists yet, so nothing still refers to the old state.
    fx = std::make_unique<Fixture>();
    fx->startSignedIn(4);
    CompanyTeamSettings *team = openTeam();
    QVERIFY(!team->canManage());
    // Without the permission the invite button and the member menus are not created at all, rather
    // than shown disabled. The member rows themselves stay readable.
    QVERIFY(find(team, "team-invite") == nullptr);
    QVERIFY(team->findChildren<IconButton *>(QRegularExpression("^team-member-menu-")).isEmpty());
    QTRY_VERIFY(shown(team, "team-member-1"));
    QCOMPARE(find<StatusChip>(team, "team-role-chip")->label(), QStringLiteral("Dispatcher"));
}

// Member 4 starts as a dispatcher, so choosing "dispatcher" is the row where nothing may be sent.
void TestCompanyTeam::changeRole_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("new role") << "viewer" << 200 << "sent";
    QTest::newRow("same role") << "dispatcher" << 200 << "nothing";
    QTest::newRow("refused") << "company_admin" << 422 << "refused";
}

void TestCompanyTeam::changeRole()
{
    QFETCH(QString, choice);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    if (status != 200) {
        fx->server.overrideRoute("PUT", "/api/company/members/4/role",
                                 DevReply::error(status, "Roles are locked."), 1);
    }
    CompanyTeamSettings *team = openTeam();
    QVERIFY(chooseInMenu(4, "role"));
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "team-role-dialog");
    // Choosing a role in the dialog is the whole action; no further button confirms it.
    clickOn(topEntry()->content(), "team-role-" + choice);
    if (outcome == "nothing") {
        // A request that must not happen cannot be waited for, so the counts are read only after
        // things have settled.
        settle(*fx);
        QCOMPARE(fx->count("PUT", "/company/members/4/role"), 0);
        QCOMPARE(fx->count("GET", "/company/members"), 1);
        return;
    }
    QTRY_COMPARE(fx->count("PUT", "/company/members/4/role"), 1);
    QCOMPARE(compact(fx->lastBody("PUT", "/company/members/4/role")),
             QStringLiteral(R"({"role":")") + choice + "\"}");
    if (outcome == "sent") {
        // An accepted change makes the page read the team again, and the new subtitle comes after
        // that second read.
        QTRY_COMPARE(fx->count("GET", "/company/members"), 2);
        QTRY_VERIFY(!team->isLoading());
        // The rows may be missing for a moment while the page is rebuilt, so the tile is looked up
        // afresh on each try and tested for null first.
        QTRY_VERIFY(find<ListTile>(team, "team-member-4") &&
                    find<ListTile>(team, "team-member-4")->subtitle().startsWith("Viewer"));
    } else {
        QTRY_COMPARE(snackText(), QStringLiteral("Roles are locked."));
        // A refusal leaves the list as it was: no second read, and the member's menu button can be
        // used again for another try.
        settle(*fx);
        QCOMPARE(fx->count("GET", "/company/members"), 1);
        QVERIFY(find(team, "team-member-menu-4")->isEnabled());
    }
}

void TestCompanyTeam::invite()
{
    // In the demo data the company is already full, as inviteRefused() shows, so the limit is
    // raised before an invitation can succeed.
    fx->server.data()["company_member_limits"].as_object()["10"] = 10;
    // The reply is held back so that the busy state of the invite button can be seen while the
    // request is under way. An immediate answer could end it before the check.
    fx->server.overrideRoute(
        "POST", "/api/company/invitations",
        delayed(jsonReply(R"({"data":{"id":600,"phone":"+383 44 000 111"}})", 201), 150), 1);
    CompanyTeamSettings *team = openTeam();
    clickOn(team, "team-invite");
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "team-invite-dialog");
    QWidget *dialog = topEntry()->content();
    QCOMPARE(find<DropdownField>(dialog, "team-invite-role")->value(),
             QStringLiteral("dispatcher"));
    // The empty form may be dismissed freely. Once something is typed it may not, so that a stray
    // click outside cannot throw the input away.
    QVERIFY(topEntry()->isDismissible());
    // The spaces around the phone number and the name are typed on purpose; the body compared
    // below must have them trimmed.
    QTest::keyClicks(find<TextField>(dialog, "team-invite-phone")->lineEdit(), " +383 44 000 111 ");
    QVERIFY(!topEntry()->isDismissible());
    QTest::keyClicks(find<TextField>(dialog, "team-invite-name")->lineEdit(), "  Ilir Hoti ");
    clickOn(dialog, "team-invite-send");
    QTRY_COMPARE(fx->count("POST", "/company/invitations"), 1);
    // The invite button rests while the invitation is on its way.
    QVERIFY(find<Button>(team, "team-invite")->isBusy());
    const auto body = fx->lastBody("POST", "/company/invitations");
    QCOMPARE(
        compact(body),
        QStringLiteral(R"({"phone":"+383 44 000 111","name":"Ilir Hoti","role":"dispatcher"})"));
    QTRY_COMPARE(snackText(), QStringLiteral("Invitation sent."));
    // Compared without waiting: by the time the snack bar reports success, the second read of the
    // team must already have been counted.
    QCOMPARE(fx->count("GET", "/company/members"), 2);
    QTRY_VERIFY(!team->isLoading());
}

void TestCompanyTeam::inviteRefused()
{
    // The demo company is at its limit: four members and one invitation of five.
    CompanyTeamSettings *team = openTeam();
    clickOn(team, "team-invite");
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "team-invite-dialog");
    QTest::keyClicks(find<TextField>(topEntry()->content(), "team-invite-phone")->lineEdit(),
                     "+383 44 000 222");
    clickOn(topEntry()->content(), "team-invite-send");
    // No route is overridden here, so the refusal comes from the server's own check of the limit.
    QTRY_COMPARE(snackText(),
                 QStringLiteral("Your plan allows 5 team members. Upgrade to invite more."));
    settle(*fx);
    QCOMPARE(fx->count("GET", "/company/members"), 1);
    QVERIFY(!find<Button>(team, "team-invite")->isBusy());
    // The form comes back with what was typed; Cancel there sends nothing more.
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "team-invite-dialog");
    // The dialog is taken from topEntry() again and not kept from before, as the form on screen
    // now is the one that came back after the refusal.
    QCOMPARE(find<TextField>(topEntry()->content(), "team-invite-phone")->text(),
             QStringLiteral("+383 44 000 222"));
    pressDialogButton("Cancel");
    settle(*fx);

    // Cancel sends nothing.
    clickOn(team, "team-invite");
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "team-invite-dialog");
    pressDialogButton("Cancel");
    settle(*fx);
    // The one request is the refused invitation from the start; neither Cancel added another.
    QCOMPARE(fx->count("POST", "/company/invitations"), 1);
}

void TestCompanyTeam::returnSendsTheInvitation_data()
{
    QTest::addColumn<QString>("field"); // where Return is pressed
    QTest::newRow("in the phone field") << "team-invite-phone";
    QTest::newRow("in the name field") << "team-invite-name";
}

// Return in either text field sends, as Invite does; the dialog closes once it is taken.
void TestCompanyTeam::returnSendsTheInvitation()
{
    QFETCH(QString, field);
    fx->server.data()["company_member_limits"].as_object()["10"] = 10;
    CompanyTeamSettings *team = openTeam();
    clickOn(team, "team-invite");
    QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "team-invite-dialog");
    // A QPointer becomes null when its widget is destroyed, so the wait further down can tell that
    // the dialog is really gone. A plain pointer would be left dangling.
    QPointer<QWidget> dialog = topEntry()->content();
    QTest::keyClicks(find<TextField>(dialog, "team-invite-phone")->lineEdit(), "+383 44 000 333");
    QTest::keyClicks(find<TextField>(dialog, "team-invite-name")->lineEdit(), "Drita Berisha");
    QTest::keyClick(find<TextField>(dialog, field)->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(fx->count("POST", "/company/invitations"), 1);
    QCOMPARE(compact(fx->lastBody("POST", "/company/invitations")),
             QStringLiteral(
                 R"({"phone":"+383 44 000 333","name":"Drita Berisha","role":"dispatcher"})"));
    QTRY_VERIFY(!dialog);
    QTRY_COMPARE(snackText(), QStringLiteral("Invitation sent."));
    settle(*fx);
    // Counted a second time after settling, so that one press of Return that sent the invitation
    // twice would be noticed.
    QCOMPARE(fx->count("POST", "/company/invitations"), 1);
}

void TestCompanyTeam::transferOwnership()
{
    CompanyTeamSettings *team = openTeam();
    QVERIFY(chooseInMenu(4, "owner"));
    QTRY_VERIFY(topEntry() && qobject_cast<DialogCard *>(topEntry()->content()));
    bool sawText = false;
    // The dialog holds several labels in no order the test relies on, so it is enough that one of
    // them carries the exact warning.
    for (TextLabel *label : topEntry()->content()->findChildren<TextLabel *>()) {
        sawText |=
            label->fullText() ==
            "Besnik Gashi will become the only company owner. Your role becomes company admin.";
    }
    QVERIFY(sawText);
    pressDialogButton("Transfer");
    QTRY_COMPARE(fx->count("POST", "/company/transfer-ownership"), 1);
    // The request carries a fixed confirmation word besides the user id, and the page adds it
    // without the user typing it.
    QCOMPARE(compact(fx->lastBody("POST", "/company/transfer-ownership")),
             QStringLiteral(R"({"user_id":4,"confirmation":"TRANSFER"})"));
    QTRY_COMPARE(fx->count("GET", "/company/members"), 2);
    QVERIFY(fx->count("GET", "/me") >= 1);
    QTRY_VERIFY(!team->isLoading());
    // The former owner's new role has to show in two places, on the page and in the signed-in user
    // kept by the app's state.
    QCOMPARE(team->currentUserRole(), QStringLiteral("company_admin"));
    QCOMPARE(fx->state->user()->companyRoleLabel, QStringLiteral("Company admin"));
    // The store's refresh ran before the page read the team again.
    const QList<DevRequest> &requests = fx->server.requests();
    // Keeps the first read of /api/me but the last read of the team. With /api/me at index 4 and
    // team reads at 2 and 5, me is 4 and reread is 5, and the order holds. The test for me >= 0 is
    // needed because -1, meaning not found, would also be smaller than reread.
    qsizetype me = -1;
    qsizetype reread = -1;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (requests[i].path == "/api/me" && me < 0) {
            me = i;
        }
        if (requests[i].path == kTeam) {
            reread = i;
        }
    }
    QVERIFY(me >= 0 && me < reread);
}

void TestCompanyTeam::transferRefused()
{
    fx->server.overrideRoute("POST", "/api/company/transfer-ownership",
                             DevReply::error(403, "Only the company owner can transfer it."), 1);
    openTeam();
    QVERIFY(chooseInMenu(4, "owner"));
    pressDialogButton("Transfer");
    QTRY_COMPARE(snackText(), QStringLiteral("Only the company owner can transfer it."));
    settle(*fx);
    // A refused transfer changes nothing, so neither the signed-in user nor the team is read
    // again. This also shows that opening the page does not ask for /me by itself.
    QCOMPARE(fx->count("GET", "/me"), 0);
    QCOMPARE(fx->count("GET", "/company/members"), 1);
}

// The status matters only when the answer is "Remove"; the cancelled row must end before a request
// is sent.
void TestCompanyTeam::removeMember_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::newRow("removed") << "Remove" << 200;
    QTest::newRow("cancelled") << "Cancel" << 200;
    QTest::newRow("refused") << "Remove" << 500;
}

void TestCompanyTeam::removeMember()
{
    QFETCH(QString, answer);
    QFETCH(int, status);
    if (status != 200) {
        fx->server.overrideRoute("DELETE", "/api/company/members/7",
                                 DevReply::error(status, "Try again later."), 1);
    }
    CompanyTeamSettings *team = openTeam();
    QVERIFY(chooseInMenu(7, "remove"));
    pressDialogButton(answer);
    if (answer == "Cancel") {
        settle(*fx);
        QCOMPARE(fx->count("DELETE", "/company/members/7"), 0);
        return;
    }
    QTRY_COMPARE(fx->count("DELETE", "/company/members/7"), 1);
    if (status == 200) {
        QTRY_COMPARE(fx->count("GET", "/company/members"), 2);
        QTRY_VERIFY(!team->isLoading());
        QCOMPARE(team->members().size(), 3);
        // The row counts as gone whether its tile has been destroyed or is merely hidden.
        QVERIFY(find(team, "team-member-7") == nullptr || !shown(team, "team-member-7"));
    } else {
        QTRY_COMPARE(snackText(), QStringLiteral("Try again later."));
        QCOMPARE(fx->count("GET", "/company/members"), 1);
    }
}

// Takes the page in both themes and both widths, with the open menu and the invitation dialog only
// in the wide light look, and last the error state in Albanian. Files are named after size and
// look, for example settings_team_narrow_dark.png.
void TestCompanyTeam::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        for (const int width : {1500, 700}) {
            const QString size = width > 1000 ? "wide" : "narrow";
            openTeam(width);
            VARNEL_SCREENSHOT(*screen, QStringLiteral("settings_team_%1_%2.png").arg(size, look));
            if (width > 1000 && !dark) {
                openMenu(4);
                VARNEL_SCREENSHOT(*screen, QStringLiteral("settings_team_menu_light.png"));
                topEntry()->close();
                // Lets the closing menu finish on the event loop before the invite button beneath
                // it is clicked.
                pump();
                clickOn(screen.get(), "team-invite");
                QTRY_VERIFY(topEntry() &&
                            topEntry()->content()->objectName() == "team-invite-dialog");
                pump();
                VARNEL_SCREENSHOT(*screen, QStringLiteral("settings_team_invite_light.png"));
                topEntry()->close();
            }
            // The old screen is dropped before the next turn changes the theme and builds a new
            // one.
            screen.reset();
        }
    }
    LocalizationScope::instance().setLanguage("sq");
    // The error text comes from the server's reply, so it is given in Albanian to match the rest
    // of the picture. Opening the page still works in this language because openTeam() goes by
    // object names and not by visible texts.
    fx->server.overrideRoute("GET", kTeam, jsonReply(R"({"message":"Ekipi nuk u lexua."})", 500));
    openTeam(700);
    VARNEL_SCREENSHOT(*screen, QStringLiteral("settings_team_error_narrow_sq.png"));
    screen.reset();
    LocalizationScope::instance().setLanguage("en");
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TestCompanyTeam)

} // namespace tst_company_team

#include "tst_company_team.moc"
