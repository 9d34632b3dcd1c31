// The users tab's staff role, business type and "Log in as user": the dialogs' first
// choices and enable rules as tables, the role and type requests with their messages and
// failures, and impersonation end to end in the app's shell against the stand-in server
// (the banner over the impersonated user's board, "Return to admin"), with the store
// putting the staff session back when the switch fails half-way.

#include "core/app_state_fixture.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_user_actions.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "shared/impersonation_banner.h"
#include "shared/mobile_page_transition.h"
#include "support/animations.h"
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
#include "ui/virtual_list.h"

#include "support/widget_lookup.h"

#include <QTest>

namespace tst_admin_impersonation {

using namespace StoreTest;

namespace {

using TestSupport::pump;
using TestSupport::shownChild;

// Key in the secure store for the token of the session in use. During impersonation it holds the
// user's token, while kAdminJwt keeps the staff token until the return, so a test can tell from
// the two slots whose session a restart would find.
const QString kJwt = QStringLiteral("jwt");
const QString kAdminJwt = QStringLiteral("admin_jwt");
// The user id is part of the path, so this matches just the requests started from the card of user
// 1, the one startImpersonation opens.
const QString kImpersonate = QStringLiteral("/api/admin/users/1/impersonate");

UserProfile userOf(const char *json)
{
    return UserProfile::fromJson(TestSupport::object(json));
}

} // namespace

class TestAdminImpersonation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogFirstChoices_data();
    void dialogFirstChoices();
    void startSessionNeeds_data();
    void startSessionNeeds();

    void roleAndTypeRequests_data();
    void roleAndTypeRequests();
    void impersonationEndToEnd();
    void failedSwitchKeepsTheStaffSession_data();
    void failedSwitchKeepsTheStaffSession();
    void returnToAdminFailureKeepsTheSession();
    void failedNestedSwitchKeepsTheFirstUser();

    void screenshots();

private:
    // The shell of staff member 3 with the console open on the users tab.
    AdminListTab *openConsole(int width = 1500);
    // Needs a shell, so it may be called only after openConsole has built one.
    OverlayEntry *topEntry() const { return OverlayHost::of(shell.get())->topEntry(); }
    // Gives an empty string while no snack bar is up, so a QTRY_COMPARE can poll it until the
    // expected message appears.
    QString snackText() const
    {
        SnackBar *bar = OverlayHost::of(shell.get())->currentSnackBar();
        return bar ? bar->text() : QString();
    }
    bool chooseMenu(AdminListTab *users, qint64 userId, const QString &id);
    // Null when nothing is open and also when the top entry is something else, such as a popup
    // menu. With a drop-down open over a dialog this gives null although the dialog is still
    // there, so tests that open one keep the dialog's pointer from before.
    DialogCard *dialog() const
    {
        return topEntry() ? qobject_cast<DialogCard *>(topEntry()->content()) : nullptr;
    }
    // Empties the field first, as the key clicks add to what is there; a second call therefore
    // replaces the first text. Real key events are sent to the inner editor so that the field's
    // own input handling runs, and the pump lets the dialog update its buttons before the next
    // check.
    static void type(TextField *field, const QString &text)
    {
        field->setText(QString());
        QTest::keyClicks(field->editor(), text);
        pump();
    }
    // Clicks the middle of the widget through Qt's event delivery, so a disabled button does not
    // react, just as for a user. The widget must exist, since its rectangle is read here.
    static void press(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        pump();
    }
    // Opens "Log in as user" for Arben Krasniqi and starts the session.
    void startImpersonation(AdminListTab *users, const QString &reason = "Support ticket 4471");

    // Declared before the shell because the shell is built on the fixture's state. Members are
    // destroyed in reverse order, so the shell goes first even without cleanup.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<AppShell> shell;
};

void TestAdminImpersonation::initTestCase()
{
    Kit::initialise();
}

// Theme and language live in process-wide instances and outlast a test, so they are put back to
// light and English here; screenshots changes both. The fixture is new for each test, which leaves
// no scripted route or token from the test before.
void TestAdminImpersonation::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
}

void TestAdminImpersonation::cleanup()
{
    // The shell refers to the fixture's state and must be gone before the fixture is.
    shell.reset();
    // Runs the deletions that deleteLater has put off, while the fixture still exists. Without
    // this they would wait for a later event loop, when the state those objects were built on is
    // already destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
}

// Returns null when the rail button, the screen or the tab page is not found, and the callers
// check for that. QVERIFY cannot be used here because it leaves with a plain return, which a
// function with a result does not allow.
AdminListTab *TestAdminImpersonation::openConsole(int width)
{
    // User 3 is the staff member; the tests compare the store's user id with 3 to see that the
    // administrator is back.
    fx->startSignedIn(3);
    shell = std::make_unique<AppShell>(*fx->state, varnelShellScreens());
    shell->resize(width, 900);
    shell->show();
    (void)QTest::qWaitForWindowExposed(shell.get(), 2000);
    pump();
    auto *rail = shell->findChild<QWidget *>("rail-admin");
    if (!rail) {
        return nullptr;
    }
    press(rail);
    auto *screen = shell->findChild<AdminScreen *>();
    if (!screen) {
        return nullptr;
    }
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    // In narrow windows the console slides in over the board.
    QTRY_LOOP_IMPL_PUBLIC(!shell->transition()->isAnimating(), 5000);
    screen->selectTab(AdminScreen::usersTab);
    // Waits for the page to exist after the tab is selected. If it never does, the cast below
    // turns the missing page into a null result.
    QTRY_LOOP_IMPL_PUBLIC(screen->tabPage(AdminScreen::usersTab), 5000);
    pump();
    return qobject_cast<AdminListTab *>(screen->tabPage(AdminScreen::usersTab));
}

// Finds the user's card, opens its menu, triggers the entry and waits for the dialog. True means
// both that the menu accepted the entry and that a dialog is on top, so callers may use dialog()
// straight away.
bool TestAdminImpersonation::chooseMenu(AdminListTab *users, qint64 userId, const QString &id)
{
    QWidget *card = nullptr;
    for (int row = 0; users && row < users->list()->rowCount() && !card; ++row) {
        // The list is virtual, so a row may have no widget until it is scrolled into view. Each
        // row is brought in and pumped before its widget is asked for, and the loop ends at the
        // first card with the wanted id.
        users->list()->scrollToRow(row);
        pump();
        QWidget *w = users->list()->rowWidget(row);
        if (w && w->property("userId").toLongLong() == userId) {
            card = w;
        }
    }
    auto *button = card ? shownChild<IconButton>(card, "admin-card-menu") : nullptr;
    if (!button) {
        return false;
    }
    press(button);
    // Waits for the menu to be the top entry, and does not fail by itself on a timeout; the null
    // check on the next line turns that into a false result.
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
    auto *menu = topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
    const bool chosen = menu && menu->trigger(id);
    pump();
    QTRY_LOOP_IMPL_PUBLIC(dialog(), 3000);
    return chosen && dialog();
}

// The default reason has 19 characters and the code is not blank, so the start button is enabled.
// The press does not wait for the server's answer: callers wait for the banner or the snack bar
// themselves.
void TestAdminImpersonation::startImpersonation(AdminListTab *users, const QString &reason)
{
    QVERIFY(chooseMenu(users, 1, "impersonate"));
    DialogCard *d = dialog();
    type(shownChild<TextField>(d, "admin-impersonation-reason"), reason);
    type(shownChild<TextField>(d, "admin-impersonation-code"), QStringLiteral("482913"));
    press(shownChild<Button>(d, "admin-impersonation-start"));
}

// A staff role the user already has is kept, and a user without one starts at support_admin. For
// the type, freight_forwarder is kept, while both carrier and admin lead to transport_company.
void TestAdminImpersonation::dialogFirstChoices_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("type");
    QTest::newRow("no role, a carrier") << R"({"id": 1, "user_type": "carrier"})"
                                        << "support_admin"
                                        << "transport_company";
    QTest::newRow("finance admin, staff") << R"({"id": 2, "user_type": "admin",
                                               "admin_role": "finance_admin"})"
                                          << "finance_admin"
                                          << "transport_company";
    QTest::newRow("freight forwarder") << R"({"id": 3, "user_type": "freight_forwarder"})"
                                       << "support_admin"
                                       << "freight_forwarder";
}

void TestAdminImpersonation::dialogFirstChoices()
{
    QFETCH(QString, user);
    QFETCH(QString, role);
    QFETCH(QString, type);
    const UserProfile profile = userOf(user.toUtf8().constData());
    QCOMPARE(Admin::initialAdminRole(profile), role);
    QCOMPARE(Admin::initialUserType(profile), type);
}

// Both rules count the reason without the blanks around it: five characters are enough to confirm
// a role or type, ten to start a session, which also needs a code that is not blank. The rows sit
// on either side of those limits.
void TestAdminImpersonation::startSessionNeeds_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("roleConfirm");
    QTest::addColumn<bool>("start");
    // Eight characters as typed but four once trimmed, so even the lower limit of five is missed.
    QTest::newRow("four within blanks") << "  abcd  "
                                        << "1" << false << false;
    QTest::newRow("five") << "abcde"
                          << "1" << true << false;
    QTest::newRow("nine") << "123456789"
                          << "482913" << true << false;
    // The reason is just long enough for both rules, so the three blanks in the code are what
    // keeps the session from starting.
    QTest::newRow("ten, blank code") << "1234567890"
                                     << "   " << true << false;
    QTest::newRow("ten and a code") << " 1234567890 "
                                    << "482913" << true << true;
}

void TestAdminImpersonation::startSessionNeeds()
{
    QFETCH(QString, reason);
    QFETCH(QString, code);
    QFETCH(bool, roleConfirm);
    QFETCH(bool, start);
    QCOMPARE(Admin::roleReasonAccepted(reason), roleConfirm);
    QCOMPARE(Admin::impersonationReady(reason, code), start);
}

// User 2 has no staff role, so the role dialog starts at support_admin. The role request carries
// "confirmed":true and the type request does not, and the bodies are compared as whole strings, so
// an added or missing field fails the row.
void TestAdminImpersonation::roleAndTypeRequests_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusal"); // a scripted 422 message, or empty
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("snack");
    QTest::newRow("role, the server's message")
        << "admin_role"
        << "Set admin role for Miriam Vogel"
        << "support_admin"
        << "finance_admin"
        << "POST"
        << "/api/admin/users/2/admin-role"
        << ""
        << R"({"admin_role":"finance_admin","reason":"Runs invoicing","confirmed":true})"
        << "Miriam Vogel is now finance admin.";
    // The reply to this request brings no message, so the snack bar falls back to the app's own
    // text.
    QTest::newRow("type, no message")
        << "user_type"
        << "Set business type for Miriam Vogel"
        << "transport_company"
        << "freight_forwarder"
        << "PUT"
        << "/api/admin/users/2/user-type"
        << ""
        << R"({"user_type":"freight_forwarder","reason":"Runs invoicing"})"
        << "Business type updated.";
    // The request is sent in full and answered with 422; the snack bar must then show the server's
    // words and not the success text.
    QTest::newRow("role refused")
        << "admin_role"
        << "Set admin role for Miriam Vogel"
        << "support_admin"
        << "read_only_admin"
        << "POST"
        << "/api/admin/users/2/admin-role"
        << "Two super admins must agree."
        << R"({"admin_role":"read_only_admin","reason":"Runs invoicing","confirmed":true})"
        << "Two super admins must agree.";
}

void TestAdminImpersonation::roleAndTypeRequests()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(QString, initial);
    QFETCH(QString, choose);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, refusal);
    QFETCH(QString, body);
    QFETCH(QString, snack);
    AdminListTab *users = openConsole();
    QVERIFY(users);
    if (!refusal.isEmpty()) {
        // Scripted after the console has loaded and before the dialog is confirmed, so the refusal
        // meets the request under test.
        fx->server.overrideRoute(
            method, path, jsonReply(QStringLiteral(R"({"message": "%1"})").arg(refusal), 422));
    }
    auto *screen = shell->findChild<AdminScreen *>();
    // Taken before the dialog opens, as the baseline for the reload check at the end.
    const quint64 loads = screen->loadCount();
    QVERIFY(chooseMenu(users, 2, entry));
    DialogCard *d = dialog();
    QVERIFY(d->findChild<TextLabel *>() != nullptr);
    bool titled = false;
    // Looks through all labels of the dialog for the title text, since it is not tied to the
    // label's position or object name.
    for (TextLabel *label : d->findChildren<TextLabel *>()) {
        titled = titled || label->text() == title;
    }
    QVERIFY2(titled, qPrintable(title));
    auto *choice = shownChild<DropdownField>(d, "admin-reason-choice");
    QCOMPARE(choice->value(), initial);
    auto *reason = shownChild<TextField>(d, "admin-reason-text");
    auto *confirm = shownChild<Button>(d, "admin-reason-confirm");
    // Eight characters as typed, four when trimmed: below the limit of five, so the button must
    // stay disabled. "Runs invoicing" then passes.
    type(reason, QStringLiteral("  Runs  "));
    QVERIFY(!confirm->isEnabled());
    type(reason, QStringLiteral("Runs invoicing"));
    QVERIFY(confirm->isEnabled());
    choice->openMenu();
    // The choice menu is now the top entry, above the dialog, which is why the checks go through
    // topEntry() and the widgets found earlier.
    QTRY_VERIFY(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()));
    QVERIFY(qobject_cast<PopupMenu *>(topEntry()->content())->trigger(choose));
    pump();
    press(confirm);
    QTRY_COMPARE(snackText(), snack);
    const QList<DevRequest> sent = fx->server.requestsTo(method, path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(compact(sent.first().json()), body);
    // Accepted: the console reloads; refused: it does not.
    if (refusal.isEmpty()) {
        QTRY_VERIFY(screen->loadCount() == loads + 1 && !screen->isLoading());
    } else {
        // Lets events already queued run first, so that a reload started by mistake would show in
        // the count before it is compared.
        QVERIFY(TestSupport::drainPostedEvents());
        QCOMPARE(screen->loadCount(), loads);
    }
}

// Follows one session from start to return. The staff token is noted at the beginning and the
// user's token after the switch, and later checks use them to tell whose session is active in the
// store, in storage and in the request headers.
void TestAdminImpersonation::impersonationEndToEnd()
{
    AdminListTab *users = openConsole();
    QVERIFY(users);
    const QString adminToken = *fx->state->api().tokens().token();
    QVERIFY(chooseMenu(users, 1, "impersonate"));
    DialogCard *d = dialog();
    auto *reason = shownChild<TextField>(d, "admin-impersonation-reason");
    auto *code = shownChild<TextField>(d, "admin-impersonation-code");
    auto *start = shownChild<Button>(d, "admin-impersonation-start");
    // Too short a reason, then a blank code: the press does nothing.
    type(reason, QStringLiteral("Ticket 44"));
    type(code, QStringLiteral("482913"));
    press(start);
    type(reason, QStringLiteral("Support ticket 4471"));
    type(code, QStringLiteral("   "));
    press(start);
    // Gives a request sent by mistake time to reach the server; without the wait, a count of zero
    // would prove little.
    roundTrip(*fx);
    QCOMPARE(fx->server.requestsTo("POST", kImpersonate).size(), 0);
    QVERIFY(dialog() == d);

    type(code, QStringLiteral("482913"));
    press(start);
    QTRY_VERIFY(fx->state->impersonation().has_value());
    QCOMPARE(compact(fx->server.requestsTo("POST", kImpersonate).first().json()),
             QStringLiteral(R"({"reason":"Support ticket 4471","two_factor_code":"482913"})"));
    const QString userToken = *fx->state->api().tokens().token();
    QVERIFY(userToken != adminToken);
    QCOMPARE(fx->secure.values.value(kAdminJwt), adminToken);

    // The shell leaves the console for the board, now the impersonated user's, under the banner.
    QTRY_COMPARE(shell->section(), ShellSection::diruzada);
    QCOMPARE(fx->state->user()->name, QStringLiteral("Arben Krasniqi"));
    QTRY_VERIFY(!shell->findChild<AdminScreen *>());
    // The board asks for its loads once it is shown; the request reaches the server later.
    QTRY_VERIFY(!fx->server.requestsTo("GET", "/api/loads").isEmpty());
    const QList<DevRequest> boards = fx->server.requestsTo("GET", "/api/loads");
    // The last request is compared because an earlier one may come from the staff member's own
    // board and carry the staff token.
    QCOMPARE(boards.last().header("Authorization"), "Bearer " + userToken.toUtf8());
    ImpersonationBanner *banner = shell->banner();
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->tile()->title(), QStringLiteral("Viewing as Arben Krasniqi"));
    QCOMPARE(banner->tile()->subtitle(),
             QStringLiteral("Admin: Elira Hoxha · Support ticket 4471"));
    // The shell now belongs to a user who is not staff, so the way into the console must be hidden
    // as long as the session lasts.
    QVERIFY(!shell->findChild<QWidget *>("rail-admin")->isVisible());

    press(banner->returnButton());
    QTRY_VERIFY(!fx->state->impersonation().has_value());
    QCOMPARE(fx->server.requestsTo("POST", "/api/auth/impersonation/end").size(), 1);
    // The staff token must already be back when the impersonation is cleared, because the refresh
    // that brings the administrator's profile is made with it. That is why the token is compared
    // at once and the user id is waited for.
    QCOMPARE(*fx->state->api().tokens().token(), adminToken);
    // The administrator comes back with the refresh that follows.
    QTRY_COMPARE(fx->state->user()->id, 3);
    QVERIFY(!fx->secure.values.contains(kAdminJwt));
    QTRY_VERIFY(!banner->isVisible());
    // The shell follows the store's notification, which may come a turn later.
    QTRY_VERIFY(shell->findChild<QWidget *>("rail-admin")->isVisible());
    QTRY_VERIFY(banner->returnButton()->isEnabled());
}

void TestAdminImpersonation::failedSwitchKeepsTheStaffSession_data()
{
    QTest::addColumn<QString>("route"); // what is scripted: "impersonate" or "me"
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("dialogStays");
    // Status 200 is not enough: a reply without a token, or with a user that is text and not an
    // object as in the next row, must be refused before the session changes.
    QTest::newRow("no token") << "impersonate"
                              << R"({"user": {"id": 1}})" << 200
                              << "The impersonation token was not returned." << false;
    QTest::newRow("no user") << "impersonate"
                             << R"({"token": "t-1", "user": "Arben"})" << 200
                             << "The impersonated user was not returned." << false;
    // A 422 is something the user can correct, so here the dialog has to stay.
    QTest::newRow("wrong code") << "impersonate"
                                << R"({"message": "The two factor code is invalid."})" << 422
                                << "The two factor code is invalid." << true;
    // The server handed out the session, but the refresh as the user fails: the staff token,
    // user and console come back.
    QTest::newRow("refresh after the switch fails")
        << "me"
        << R"({"message": "Server error"})" << 500 << "Server error" << false;
}

void TestAdminImpersonation::failedSwitchKeepsTheStaffSession()
{
    QFETCH(QString, route);
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(QString, snack);
    QFETCH(bool, dialogStays);
    AdminListTab *users = openConsole();
    QVERIFY(users);
    const QString adminToken = *fx->state->api().tokens().token();
    // Scripted after the console is open, so signing in got the ordinary profile. The
    // impersonation route is left alone in this case and hands out a real session; the failure
    // comes one step later, at the refresh.
    if (route == "me") {
        fx->server.overrideRoute("GET", "/api/me", jsonReply(reply, status));
    } else {
        fx->server.overrideRoute("POST", kImpersonate, jsonReply(reply, status));
    }
    startImpersonation(users);
    QTRY_COMPARE(snackText(), snack);
    QCOMPARE(fx->server.requestsTo("POST", kImpersonate).size(), 1);
    // Whatever went wrong, the result must be the same: the staff token in memory and in the usual
    // slot, nothing left in the admin slot, user 3 in the store and no impersonation. A token left
    // in the admin slot would look like a session still to be returned from.
    QCOMPARE(*fx->state->api().tokens().token(), adminToken);
    QCOMPARE(fx->secure.values.value(kJwt), adminToken);
    QVERIFY(!fx->secure.values.contains(kAdminJwt));
    QCOMPARE(fx->state->user()->id, 3);
    QVERIFY(!fx->state->impersonation());
    // The shell follows the store on its next change notification.
    QTRY_VERIFY(!shell->banner()->isVisible());
    // Realtime must have been connected last with the staff token, also when the switch got far
    // enough to swap the session.
    QCOMPARE(fx->realtime.lastToken, adminToken);
    if (dialogStays) {
        // Open with what was typed, for another code.
        QVERIFY(dialog());
        QCOMPARE(shownChild<TextField>(dialog(), "admin-impersonation-reason")->text(),
                 QStringLiteral("Support ticket 4471"));
        QCOMPARE(shownChild<TextLabel>(dialog(), "admin-impersonation-failure")->text(), snack);
        QCOMPARE(shell->section(), ShellSection::admin);
    }
    QVERIFY(shell->findChild<QWidget *>("rail-admin")->isVisible());
}

// Ending the session fails on the server, so nothing may be given up locally: the user's token,
// the banner and a usable return button all have to remain, so that the return can be tried again.
void TestAdminImpersonation::returnToAdminFailureKeepsTheSession()
{
    AdminListTab *users = openConsole();
    QVERIFY(users);
    startImpersonation(users);
    QTRY_VERIFY(shell->banner()->isVisible());
    const QString userToken = *fx->state->api().tokens().token();
    // The switch has ended once realtime is back with the user's token.
    QTRY_COMPARE(fx->realtime.lastToken, userToken);
    QTRY_VERIFY(!fx->state->refreshing());
    fx->server.overrideRoute("POST", "/api/auth/impersonation/end",
                             jsonReply(R"({"message": "Service unavailable"})", 503));
    // Drops the connects and disconnects of signing in and of the switch, so the counts of one
    // below belong to the failed return alone. This is why the test first waits for the switch to
    // finish.
    fx->clearLogs();
    press(shell->banner()->returnButton());
    QTRY_COMPARE(snackText(), QStringLiteral("Service unavailable"));
    QTRY_VERIFY(shell->banner()->returnButton()->isEnabled());
    QVERIFY(shell->banner()->isVisible());
    QCOMPARE(*fx->state->api().tokens().token(), userToken);
    // Realtime went down for the swap and comes back for the session that goes on.
    QCOMPARE(fx->log.count(QStringLiteral("realtime disconnect")), 1);
    QTRY_COMPARE(fx->log.count(QStringLiteral("realtime connect")), 1);
    QCOMPARE(fx->realtime.lastToken, userToken);
}

// Starts a second impersonation from within a first one and lets its refresh fail. The store has
// to go back one step, to user 2, and not all the way to the administrator.
void TestAdminImpersonation::failedNestedSwitchKeepsTheFirstUser()
{
    fx->startSignedIn(3);
    const QString adminToken = *fx->state->api().tokens().token();
    Json::Object first = TestSupport::object(R"({"user": {"id": 2, "name": "Miriam Vogel"},
                                                 "impersonation": {"reason": "Ticket 118"}})");
    // The token is issued by the server for user 2, so the refresh that follows the switch is
    // answered for that user. A made-up token would not stand for anyone there.
    first["token"] = Json::fromQString(fx->server.issueToken(2));
    TestSupport::await(fx->state->beginImpersonation(first));
    const QString firstToken = *fx->state->api().tokens().token();

    // Scripted after the first switch is complete, so the failure hits just the second one.
    fx->server.overrideRoute("GET", "/api/me", jsonReply(R"({"message": "Server error"})", 500));
    Json::Object second = TestSupport::object(R"({"user": {"id": 5}, "impersonation": {}})");
    second["token"] = Json::fromQString(fx->server.issueToken(5));
    QCOMPARE(TestSupport::failureOf(fx->state->beginImpersonation(second)),
             QStringLiteral("Server error"));
    // Back to the first impersonation, with the administrator's token still kept.
    QCOMPARE(*fx->state->api().tokens().token(), firstToken);
    QCOMPARE(fx->secure.values.value(kJwt), firstToken);
    // The kept token must still be the administrator's. If the nested switch had stored the token
    // it was replacing, firstToken would be here and the way back to the staff session would be
    // lost.
    QCOMPARE(fx->secure.values.value(kAdminJwt), adminToken);
    QCOMPARE(fx->state->user()->id, 2);
    QCOMPARE(Json::textForm(*fx->state->impersonation(), "reason"), QStringLiteral("Ticket 118"));
}

void TestAdminImpersonation::screenshots()
{
    struct Shot
    {
        const char *name;
        int width;
        bool dark;
        const char *language;
    };
    for (const Shot &shot :
         {Shot{"wide_light", 1500, false, "en"}, Shot{"narrow_dark", 700, true, "sq"},
          Shot{"wide_dark", 1500, true, "de"}, Shot{"narrow_light", 700, false, "en"}}) {
        // QtTest runs init and cleanup around the whole test, not around a pass of this loop, so
        // they are called by hand to give each picture a new fixture and shell.
        cleanup();
        init();
        // Set after init, which goes back to light and English, and before openConsole, so the
        // shell is built in the wanted look and language.
        Theme::instance().setBrightness(shot.dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(QString::fromLatin1(shot.language));
        AdminListTab *users = openConsole(shot.width);
        QVERIFY(users);
        const QString prefix = QStringLiteral("admin_impersonation_") + shot.name;
        // The role and type dialogs are taken in the wide window only; the impersonation dialog
        // and the banner are taken at both widths.
        if (shot.width == 1500) {
            for (const char *entry : {"admin_role", "user_type"}) {
                QVERIFY(chooseMenu(users, 2, entry));
                type(shownChild<TextField>(dialog(), "admin-reason-text"),
                     QStringLiteral("Runs invoicing"));
                QTRY_VERIFY(TestSupport::animationsSettled(shell.get()));
                VARNEL_SCREENSHOT(*shell, prefix + "_" + entry + ".png");
                // Closes the dialog without confirming, so no request is sent and the card is free
                // for the next menu.
                topEntry()->close();
                pump();
            }
        }
        QVERIFY(chooseMenu(users, 1, "impersonate"));
        type(shownChild<TextField>(dialog(), "admin-impersonation-reason"),
             QStringLiteral("Support ticket 4471"));
        // Waits for animations to end so that the picture does not catch a half-open dialog and
        // comes out the same on the next run.
        QTRY_VERIFY(TestSupport::animationsSettled(shell.get()));
        VARNEL_SCREENSHOT(*shell, prefix + "_dialog.png");
        type(shownChild<TextField>(dialog(), "admin-impersonation-code"), QStringLiteral("482913"));
        press(shownChild<Button>(dialog(), "admin-impersonation-start"));
        QTRY_VERIFY(shell->banner()->isVisible());
        // The banner can be up before the refresh as the new user is done, so the picture waits
        // for both.
        QTRY_VERIFY(!fx->state->refreshing());
        QTRY_VERIFY(TestSupport::animationsSettled(shell.get()));
        VARNEL_SCREENSHOT(*shell, prefix + "_banner.png");
    }
}

VARNEL_TEST_MAIN(TestAdminImpersonation)

} // namespace tst_admin_impersonation

#include "tst_admin_impersonation.moc"
