// The console's dialogs that send a request: each is refused once by the stand-in server and
// stays open with what was typed, the refusal's text in the dialog and in the snack bar, and
// cannot be cancelled while its request runs; the second try is taken and closes it. Every
// console dialog that has a width of its own takes it where the window has room for it.

#include "admin_console_fixture.h"
#include "features/admin/admin_user_actions.h"
#include "l10n/localization_scope.h"
#include "support/animations.h"
#include "ui/card.h"
#include "ui/form_dialog.h"
#include "ui/list_tile.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QScrollArea>
#include <QTextEdit>

namespace tst_admin_dialogs {

using namespace AdminConsoleTest;

// Opens the console's dialogs by a short flow name and follows them through refusal, waiting and
// closing. startFlow() turns the name into the clicks that lead to the dialog, and openDialog()
// then waits until a FormDialog is on top. Tests put a one-time reply on the server before they
// press the confirming button, and read the result from the request log, the snack bar and the
// dialog. A dialog whose closing is awaited is held in a QPointer, which turns null once it is
// deleted.
const QString kRefusal = QStringLiteral("Refused by the server.");

// The flow names are shared by the data tables and startFlow(), so a new row needs a branch there
// unless its flow exists already.
class TestAdminDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedDialogKeepsWhatWasTyped_data();
    void refusedDialogKeepsWhatWasTyped();
    void runningRequestCannotBeCancelled();
    void returnSendsAOneLineReason();
    void dialogTakesItsWidth_data();
    void dialogTakesItsWidth();
    void screenshots();

private:
    // Takes the step that opens the dialog of the flow; whether it could.
    bool startFlow(const QString &flow);
    // Opens the dialog of the flow; the dialog, or null.
    FormDialog *openDialog(const QString &flow);
    // Null while something else is on top, such as a menu or a choice dialog that comes before the
    // form. That makes it usable as the condition to wait for.
    FormDialog *topForm() const { return qobject_cast<FormDialog *>(console->dialog()); }
    // Picks a tile in the choice dialog that stands between a member's chip and the form. False
    // when the tile is not shown or is disabled.
    bool chooseTile(const QString &id)
    {
        QTRY_LOOP_IMPL_PUBLIC(console->dialog() && console->dialog()->objectName() ==
                                                       QLatin1String("admin-choice-dialog"),
                              3000);
        QWidget *d = console->dialog();
        auto *tile = d ? shownChild<ListTile>(d, QStringLiteral("admin-choice-") + id) : nullptr;
        return console->click(tile);
    }

    std::unique_ptr<Console> console;
};

void TestAdminDialogs::init()
{
    // Both settings are process-wide and outlast the console. The last pass of screenshots()
    // leaves dark colours and Albanian behind, while the texts compared here are English.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    console = std::make_unique<Console>();
}

void TestAdminDialogs::cleanup()
{
    // Besides Qt Test, dialogTakesItsWidth() and screenshots() call this and init() themselves to
    // get a fresh console for each pass of their loops.
    console.reset();
}

// True means that the last step could be taken, not that the dialog is already up; callers wait
// for it. A name that matches no branch gives false.
bool TestAdminDialogs::startFlow(const QString &flow)
{
    // Opens the screen unless the test has done so, because dialogTakesItsWidth() brings one of
    // its own width. A second flow in the same test reuses the screen, and the user actions are
    // installed once for it.
    if (!console->screen) {
        console->open();
        installAdminUserActions(*console->screen);
    }
    // The user flows act on user 2, so the paths in the data tables contain that id.
    const auto userMenu = [this](const QString &entry) {
        AdminListTab *users = console->tab(AdminScreen::usersTab);
        // The id types differ between the tabs: users, documents and reports are matched by a
        // qint64, companies and campaigns by text.
        return console->chooseMenu(console->cardOf(users, "userId", qint64(2)), entry);
    };
    bool opened = false;
    if (flow == QLatin1String("ban") || flow == QLatin1String("sessions") ||
        flow == QLatin1String("password") || flow == QLatin1String("2fa") ||
        flow == QLatin1String("admin_role") || flow == QLatin1String("user_type") ||
        flow == QLatin1String("verify") || flow == QLatin1String("impersonate")) {
        // For these flows the name is the id of the menu entry itself and is passed on unchanged.
        opened = userMenu(flow);
    } else if (flow == QLatin1String("company")) {
        // This entry is called "verify" as well, but sits on a company's card. The flow is named
        // "company" to keep it apart from the entry in the user's menu.
        AdminListTab *companies = console->tab(AdminScreen::companiesTab);
        opened = console->chooseMenu(console->cardOf(companies, "companyId", QString("5000")),
                                     QStringLiteral("verify"));
    } else if (flow.startsWith(QLatin1String("member "))) {
        // A dispatcher of company 5000, put there for this test.
        for (boost::json::value &c : console->fx->server.collection("admin_companies")) {
            // A reference, so the assignment below changes the server's stored company and not a
            // copy. It replaces the company's whole member list with this one dispatcher.
            auto &company = c.as_object();
            if (Json::textOf(company, "id") == QLatin1String("5000")) {
                company["members"] = TestSupport::value(
                    R"([{"user_id": 77, "role": "dispatcher", "user": {"name": "Dea Marku"}}])");
            }
        }
        // Opened after the member has been stored, because the cards are made from what the tab's
        // first load brings.
        AdminListTab *companies = console->tab(AdminScreen::companiesTab);
        QWidget *card = console->cardOf(companies, "companyId", QString("5000"));
        TinyChip *chip = nullptr;
        for (TinyChip *c : card ? card->findChildren<TinyChip *>() : QList<TinyChip *>()) {
            // Hidden chips are passed over, so the one found is shown on the card. The label may
            // hold more than the name, hence the search within it.
            if (c->isVisibleTo(card) && c->label().contains(QStringLiteral("Dea Marku"))) {
                chip = c;
            }
        }
        if (!chip) {
            return false;
        }
        // The signal is emitted directly, so the chip need not be in a place where a mouse press
        // would reach it.
        emit chip->clicked();
        // Cuts off "member " with its seven characters: "member role" leaves "role", which is also
        // the id of the tile to choose.
        const QString step = flow.mid(7);
        // A change of role takes a second choice, here "viewer", before the reason is asked for.
        // Transfer and removal go on after the first one.
        opened = chooseTile(step) && (step != QLatin1String("role") || chooseTile("viewer"));
    } else if (flow == QLatin1String("document")) {
        AdminListTab *documents = console->tab(AdminScreen::verificationTab);
        opened = console->chooseMenu(console->cardOf(documents, "documentId", qint64(80000)),
                                     QStringLiteral("reject"));
    } else if (flow == QLatin1String("advertisement")) {
        AdminListTab *ads = console->tab(AdminScreen::adsTab);
        opened = console->chooseMenu(console->cardOf(ads, "campaignId", QString("503")),
                                     QStringLiteral("rejected"));
    } else if (flow == QLatin1String("report")) {
        AdminListTab *reports = console->tab(AdminScreen::reportsTab);
        // A report has no menu step: a click on the card itself opens the review.
        auto *card = qobject_cast<Card *>(console->cardOf(reports, "reportId", qint64(700)));
        if (card) {
            emit card->clicked();
            opened = true;
        }
    } else if (flow == QLatin1String("plan")) {
        AdminListTab *plans = console->tab(AdminScreen::plansTab);
        opened = console->click(plans ? shownChild<Button>(plans, "admin-plans-new") : nullptr);
    } else if (flow == QLatin1String("rates")) {
        AdminListTab *ads = console->tab(AdminScreen::adsTab);
        opened = console->click(ads ? shownChild<Button>(ads, "admin-rates-edit") : nullptr);
    } else if (flow == QLatin1String("refund")) {
        // Has to come before the tab is opened, so that its first load finds the payments.
        console->fx->server.mergeSeed(QStringLiteral("admin_payments"));
        AdminListTab *payments = console->tab(AdminScreen::paymentsTab);
        // Goes down the rows until a refund button could be pressed. click() gives false for a
        // button that is not shown or is disabled, so such payments are skipped and the loop ends
        // at the first that can be refunded.
        for (int row = 0; payments && !opened && row < payments->list()->rowCount(); ++row) {
            payments->list()->scrollToRow(row);
            pump();
            QWidget *card = payments->list()->rowWidget(row);
            opened = card && console->click(shownChild<Button>(card, "admin-payment-refund"));
        }
    } else if (flow == QLatin1String("audit")) {
        AdminListTab *audit = console->tab(AdminScreen::auditTab);
        audit->list()->scrollToRow(0);
        pump();
        // The cast gives null for an empty log or a row that is not a card, and the flow then
        // counts as not opened.
        if (auto *card = qobject_cast<Card *>(audit->list()->rowWidget(0))) {
            emit card->clicked();
            opened = true;
        }
    }
    return opened;
}

FormDialog *TestAdminDialogs::openDialog(const QString &flow)
{
    if (!startFlow(flow)) {
        return nullptr;
    }
    // The form can take a moment to appear after the last click. If it does not come within the
    // limit, the result is null and the caller's check fails.
    QTRY_LOOP_IMPL_PUBLIC(topForm(), 3000);
    pump();
    return topForm();
}

void TestAdminDialogs::refusedDialogKeepsWhatWasTyped_data()
{
    // One row for each dialog. The path includes /api, because it is handed to the server
    // directly; the text is also expected as the reason in the body of the accepted request.
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text"); // typed into the dialog's text field, if it has one
    QTest::addColumn<QString>("confirm");
    QTest::newRow("ban") << "ban"
                         << "POST"
                         << "/api/admin/users/2/ban"
                         << "Fake offers"
                         << "Ban";
    QTest::newRow("revoke sessions") << "sessions"
                                     << "POST"
                                     << "/api/admin/users/2/revoke-sessions"
                                     << "Lost phone"
                                     << "Confirm";
    QTest::newRow("reset password") << "password"
                                    << "POST"
                                    << "/api/admin/users/2/reset-password"
                                    << "Asked by the owner"
                                    << "Confirm";
    QTest::newRow("reset two-step") << "2fa"
                                    << "POST"
                                    << "/api/admin/users/2/reset-2fa"
                                    << "New phone"
                                    << "Confirm";
    QTest::newRow("staff role") << "admin_role"
                                << "POST"
                                << "/api/admin/users/2/admin-role"
                                << "Runs invoicing"
                                << "Confirm";
    QTest::newRow("business type") << "user_type"
                                   << "PUT"
                                   << "/api/admin/users/2/user-type"
                                   << "Registered as forwarder"
                                   << "Confirm";
    // Started from user 2, but the request goes to company 20. No reason is typed; the chosen
    // level is what has to survive the refusal.
    QTest::newRow("user's company verification") << "verify"
                                                 << "POST"
                                                 << "/api/admin/companies/20/verify"
                                                 << ""
                                                 << "Save";
    QTest::newRow("company rejection reason") << "company"
                                              << "POST"
                                              << "/api/admin/companies/5000/verify"
                                              << "Expired licence"
                                              << "Save";
    QTest::newRow("member role") << "member role"
                                 << "PUT"
                                 << "/api/admin/companies/5000/members/77/role"
                                 << "Moved to the office"
                                 << "Continue";
    // The transfer is posted to the company, whereas the change of role and the removal have the
    // member's id 77 in their path.
    QTest::newRow("member transfer") << "member transfer"
                                     << "POST"
                                     << "/api/admin/companies/5000/transfer-ownership"
                                     << "Owner retired"
                                     << "Continue";
    QTest::newRow("member removal") << "member remove"
                                    << "POST"
                                    << "/api/admin/companies/5000/members/77/remove"
                                    << "Left the company"
                                    << "Continue";
    QTest::newRow("reject document") << "document"
                                     << "POST"
                                     << "/api/admin/verification-documents/80000/review"
                                     << "Blurred scan"
                                     << "Reject";
    QTest::newRow("reject advertisement") << "advertisement"
                                          << "POST"
                                          << "/api/admin/advertisements/503/review"
                                          << "Wrong country"
                                          << "Reject";
    // No text is typed here, so the row checks the refusal, the second try and the reload without
    // a reason.
    QTest::newRow("report review") << "report"
                                   << "POST"
                                   << "/api/admin/reports/700/resolve"
                                   << ""
                                   << "Resolve valid";
}

void TestAdminDialogs::refusedDialogKeepsWhatWasTyped()
{
    QFETCH(QString, flow);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, confirm);
    // Good for one request: the first press is refused with 422 and the second reaches the
    // ordinary route.
    console->fx->server.overrideRoute(method, path, DevReply::error(422, kRefusal), 1);
    QPointer<FormDialog> dialog = openDialog(flow);
    QVERIFY(dialog);
    TextField *field = nullptr;
    // The reason field goes by one of two names, depending on the dialog. It stays null where
    // neither exists, which is accepted as long as the row has no text to type.
    for (TextField *f : dialog->findChildren<TextField *>()) {
        if (f->objectName() == QLatin1String("admin-reason-text") ||
            f->objectName() == QLatin1String("admin-verify-reason")) {
            field = f;
        }
    }
    DropdownField *choice = nullptr;
    if (flow == QLatin1String("company")) {
        // The reason typed below belongs to a rejection, so that status is chosen first.
        QVERIFY(console->chooseDropdown(dialog->findChild<DropdownField *>("admin-verify-status"),
                                        "rejected"));
    } else if (flow == QLatin1String("verify")) {
        // Kept for later: the chosen level must still read "gold" after the refusal, as a typed
        // text must.
        choice = dialog->findChild<DropdownField *>("admin-verify-level");
        QVERIFY(console->chooseDropdown(choice, "gold"));
    }
    if (!text.isEmpty()) {
        QVERIFY(field);
        // Real key presses go to the inner editor, so the dialog sees the text arrive as it would
        // from a user.
        field->textEdit()->setFocus();
        QTest::keyClicks(field->textEdit(), text);
        // Typed into: a press outside no longer throws it away.
        QVERIFY(!console->topEntry()->isDismissible());
    }
    // Counted once the dialog is open and its choices are made, so that later differences come
    // from pressing the button and not from loading the tab.
    const qint64 loads = console->fx->server.requests().size();
    QVERIFY(console->press(confirm));
    // requests() puts /api in front by itself, so these four characters are cut off:
    // "/api/admin/users/2/ban" becomes "/admin/users/2/ban".
    QTRY_COMPARE(console->requests(method, path.mid(4)), 1);
    QTRY_COMPARE(console->snackText(), kRefusal);
    QTRY_VERIFY(!dialog->isRunning());

    // Still open, with what was typed and why it failed; nothing was reloaded.
    QVERIFY(dialog && console->dialog() == dialog);
    QCOMPARE(dialog->failureText(), kRefusal);
    QVERIFY(dialog->errorLabel()->isVisibleTo(dialog));
    if (field) {
        QCOMPARE(field->text(), text);
    }
    if (choice) {
        QCOMPARE(choice->value(), QStringLiteral("gold"));
    }
    // Lets queued work run first; a reload set off by the refusal would otherwise be missed by the
    // count that follows.
    QVERIFY(TestSupport::drainPostedEvents());
    // The one extra request is the refused one.
    QCOMPARE(console->fx->server.requests().size(), loads + 1);

    // Taken the second time: the dialog closes and what it changed is loaded again.
    console->clearSnacks();
    QVERIFY(console->press(confirm));
    QTRY_COMPARE(console->requests(method, path.mid(4)), 2);
    QTRY_VERIFY(!dialog);
    // Two more are the refused and the accepted request, so going beyond that takes at least one
    // reload.
    QTRY_VERIFY(console->fx->server.requests().size() > loads + 2);
    if (!text.isEmpty()) {
        const boost::json::object body = console->fx->server.requestsTo(method, path).last().json();
        QCOMPARE(Json::toQString(body.at("reason").as_string()), text);
    }
}

void TestAdminDialogs::runningRequestCannotBeCancelled()
{
    DevReply slow = DevReply::json(TestSupport::object(R"({"message": "Signed out."})"));
    // Keeps the request running for 400 ms, long enough for the checks below to find the dialog
    // busy.
    slow.delayMs = 400;
    console->fx->server.overrideRoute("POST", "/api/admin/users/2/revoke-sessions", slow, 1);
    QPointer<FormDialog> dialog = openDialog("sessions");
    QVERIFY(dialog);
    dialog->findChild<TextField *>("admin-reason-text")->setText("Lost phone");
    auto *confirm = dialog->findChild<Button *>("admin-reason-confirm");
    auto *cancel = dialog->findChild<Button *>("admin-reason-cancel");
    QVERIFY(console->click(confirm));
    QVERIFY(dialog->isRunning());
    // Busy and out of reach: a second press, Cancel, Escape and a press outside do nothing.
    QVERIFY(confirm->isBusy() && !confirm->isEnabled());
    QVERIFY(!cancel->isEnabled());
    // dismiss() reports whether the entry could be closed, and has to say no while the request
    // runs.
    QVERIFY(!console->topEntry()->dismiss());
    QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape); // the entry's layer
    pump();
    QVERIFY(dialog && console->dialog() == dialog);
    // A disabled button takes no mouse press, so the signal is emitted by hand to reach the code
    // behind it. The count of one request after closing shows that this second confirmation was
    // ignored.
    emit confirm->clicked();
    QTRY_VERIFY(!dialog);
    QCOMPARE(console->requests("POST", "/admin/users/2/revoke-sessions"), 1);
    // The text comes from the message in the server's reply.
    QTRY_COMPARE(console->snackText(), QStringLiteral("Signed out."));
}

void TestAdminDialogs::returnSendsAOneLineReason()
{
    // The member dialogs ask for a reason of one line: Return sends it.
    QPointer<FormDialog> dialog = openDialog("member remove");
    QVERIFY(dialog);
    auto *field = dialog->findChild<TextField *>("admin-reason-text");
    field->textEdit()->setFocus();
    QTest::keyClicks(field->textEdit(), "Left");
    // No button is pressed in this half; the closed dialog and the single request come from the
    // Return key alone.
    QTest::keyClick(field->textEdit(), Qt::Key_Return);
    QTRY_VERIFY(!dialog);
    QCOMPARE(console->requests("POST", "/admin/companies/5000/members/77/remove"), 1);

    // An audit reason of several lines takes Return as a new line.
    dialog = openDialog("sessions");
    // The same screen is used for the second dialog, as the first has closed by now.
    QVERIFY(dialog);
    field = dialog->findChild<TextField *>("admin-reason-text");
    field->textEdit()->setFocus();
    QTest::keyClicks(field->textEdit(), "Lost");
    QTest::keyClick(field->textEdit(), Qt::Key_Return);
    QTest::keyClicks(field->textEdit(), "phone");
    QCOMPARE(field->text(), QStringLiteral("Lost\nphone"));
    // Gives a request that Return might have started the time to reach the log before the count is
    // taken.
    QVERIFY(TestSupport::drainPostedEvents());
    QCOMPARE(console->requests("POST", "/admin/users/2/revoke-sessions"), 0);
    QVERIFY(dialog && !dialog->isRunning());
}

void TestAdminDialogs::dialogTakesItsWidth_data()
{
    // Besides flows used above, the rows here cover audit, impersonate, refund, plan and rates,
    // which have no row in the refusal table.
    QTest::addColumn<QString>("flow");
    QTest::addColumn<int>("width"); // of the dialog's content column
    QTest::newRow("report review") << "report" << 720;
    QTest::newRow("audit entry") << "audit" << 620;
    QTest::newRow("ban") << "ban" << 420;
    QTest::newRow("user's company verification") << "verify" << 420;
    QTest::newRow("audit reason") << "sessions" << 440;
    QTest::newRow("company verification") << "company" << 450;
    QTest::newRow("staff role") << "admin_role" << 460;
    QTest::newRow("business type") << "user_type" << 460;
    QTest::newRow("log in as user") << "impersonate" << 460;
    QTest::newRow("refund") << "refund" << 440;
    QTest::newRow("plan") << "plan" << 620;
    QTest::newRow("advertisement rates") << "rates" << 420;
}

void TestAdminDialogs::dialogTakesItsWidth()
{
    QFETCH(QString, flow);
    QFETCH(int, width);
    for (const int window : {1500, 700, 460}) {
        // Qt Test calls these two once for each data row and not for each window, so they are
        // repeated here. Otherwise a dialog from the last window would still be open.
        cleanup();
        init();
        // Opened before startFlow(), which would otherwise open the screen at the default width of
        // 1500.
        console->open(window);
        installAdminUserActions(*console->screen);
        QVERIFY(startFlow(flow));
        QTRY_VERIFY(console->dialog() && console->dialog()->isVisible());
        // The opening animation must be over, or the sizes and the position measured below could
        // be those of a step on the way.
        QTRY_VERIFY(TestSupport::animationsSettled(console->screen.get()));
        QWidget *dialog = console->dialog();
        const auto *column = dialog->findChild<QScrollArea *>(QStringLiteral("dialogBodyScroll"));
        QVERIFY(column && column->widget());
        // Its width on a window with room; on a narrower one all the window leaves it (the
        // overlay keeps 24 px either side of the card, the card 24 px inside its edges).
        const int room = window - 48 - 48;
        // A window of 1500 leaves 1404, so each dialog gets its own width. One of 700 leaves 604,
        // which narrows the 720 and 620 columns but not 460. One of 460 leaves 364, less than any
        // width in the table.
        QCOMPARE(column->width(), std::min(width, room));
        // What scrolls is as wide as what shows it: nothing is cut at the right.
        QCOMPARE(column->widget()->width(), column->viewport()->width());
        // The dialog's corner is translated into the screen's coordinates, so that the check
        // covers its position as well as its size: no edge may lie outside the window.
        const QRect card(dialog->mapTo(console->screen.get(), QPoint()), dialog->size());
        QVERIFY(console->screen->rect().contains(card));
    }
}

void TestAdminDialogs::screenshots()
{
    for (const bool dark : {false, true}) {
        cleanup();
        init();
        // Has to follow init(), which sets the light theme and English again. The dark pass is
        // also the Albanian one, so two pictures cover both themes and both languages.
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        if (dark) {
            LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
        }
        console->fx->server.overrideRoute("POST", "/api/admin/users/2/ban",
                                          DevReply::error(422, kRefusal), 1);
        QPointer<FormDialog> dialog = openDialog("ban");
        QVERIFY(dialog);
        dialog->findChild<TextField *>("admin-reason-text")->setText("Fake offers");
        QVERIFY(console->press("Ban"));
        // The refusal has to be in the dialog before the picture is taken, since its text is what
        // the picture is meant to show.
        QTRY_VERIFY(!dialog->failureText().isEmpty());
        QVERIFY(TestSupport::drainPostedEvents());
        // Waits for movement to end after the queued events have run, as those may start an
        // animation of their own.
        QTRY_VERIFY(TestSupport::animationsSettled(console->screen.get()));
        VARNEL_SCREENSHOT(*console->screen,
                          QStringLiteral("admin_ban_refused_%1.png").arg(dark ? "dark" : "light"));
    }
}

VARNEL_TEST_MAIN(TestAdminDialogs)

} // namespace tst_admin_dialogs

#include "tst_admin_dialogs.moc"
