// The advertising screen against the in-process stand-in: the balance and the campaigns in
// their states, each campaign action's request and busy state, End's confirmation, the
// top-up, the new-campaign dialog's request for every type, its refusals, the statistics
// page (refused for a campaign without a whole-number id), the board's advertising events
// in the statistics, and screenshots.

#include "billing_test_helpers.h"
#include "features/billing/advertisement_detail_page.h"
#include "features/billing/advertisement_dialog.h"
#include "features/billing/advertisements_screen.h"
#include "features/billing/billing_widgets.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "support/widget_lookup.h"
#include "ui/bar_chart.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/dropdown_field.h"
#include "ui/form_dialog.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/page_stack.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

namespace tst_advertisements_screen {

using namespace StoreTest;
using namespace BillingTest;

namespace {

// A campaign of the demo company in the given status.
void addCampaign(DevServer &server, qint64 id, const char *status, const char *title,
                 const char *extra = "")
{
    // extra is spliced in right after the last member, so it must be empty or begin with a comma,
    // as in ,"rejection_reason":"...". The three-argument arg() fills %2 to %4 in one pass, so a
    // percent sign and digit inside a title is not taken for a placeholder.
    boost::json::object ad = TestSupport::object(
        QStringLiteral(R"({"id":%1,"company_id":10,"kind":"banner","type":"banner","status":"%2",
            "title":"%3","budget_cents":3000,"spent_cents":500,"starts_at":"2026-12-01T00:00:00.000",
            "ends_at":"2026-12-31T00:00:00.000","target_countries":["DE"]%4})")
            .arg(id)
            .arg(status, title, extra)
            .toStdString());
    server.collection("advertisements").push_back(std::move(ad));
}

QString partsText(const DevRequest &request)
{
    QStringList out;
    for (const DevPart &part : request.parts) {
        out.append(QString::fromUtf8(part.name) +
                   (part.filename ? QStringLiteral("@") + QString::fromUtf8(*part.filename)
                                  : QStringLiteral("=") + QString::fromUtf8(part.data)));
    }
    return out.join(QLatin1Char('&'));
}

// Opens the field's menu and triggers the entry with that value. A null field gives false, so
// callers can pass the result of find() straight in and let their QVERIFY report a missing field.
// The menu is looked up in the whole window, which is why one still closing must be gone first: it
// would be found in place of the new one.
bool chooseOption(QWidget *root, DropdownField *field, const QString &value)
{
    if (!field) {
        return false;
    }
    // A menu chosen from before is on its way out first.
    QTRY_LOOP_IMPL_PUBLIC(!root->window()->findChild<PopupMenu *>(), 5000);
    field->openMenu();
    PopupMenu *menu = nullptr;
    QTRY_LOOP_IMPL_PUBLIC((menu = root->window()->findChild<PopupMenu *>()) != nullptr, 5000);
    return menu && menu->trigger(value);
}

} // namespace

class TestAdvertisementsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void showsBalanceAndCampaigns();
    void campaignActions_data();
    void campaignActions();
    void endAsksFirst();
    void topUp_data();
    void topUp();
    void topUpFailures_data();
    void topUpFailures();
    void runningRequestKeepsItsDialog_data();
    void runningRequestKeepsItsDialog();
    void newCampaignContentWidth_data();
    void newCampaignContentWidth();
    void newCampaign_data();
    void newCampaign();
    void newCampaignRefusals_data();
    void newCampaignRefusals();
    void budgetErrorShowsWholeAndRowStaysAligned();
    void newCampaignKeepsFormOnFailure();
    void pickedStartMovesTheEnd();
    void statisticsPage();
    void statisticsRefusedWithoutWholeNumberId();
    void boardEventsShowInStatistics();
    void compactLoadErrorsOfferRetry();

    void screenshots();

private:
    AdvertisementsScreen *open(QSize size = {1500, 900});
    AdvertisementDialog *openDialog();
    bool waitIdle();

    // Members are destroyed in reverse order, so the window, and the screen in it, goes before the
    // files, the launcher and the store that the screen was given by reference or pointer.
    std::unique_ptr<Fixture> fx;
    RecordingUrlLauncher launcher;
    MemoryFileDialogs files;
    std::unique_ptr<QWidget> window;
    // Owned by window through its layout, so it dangles once window is reset; open() replaces it
    // and cleanup() clears it.
    AdvertisementsScreen *screen = nullptr;
};

void TestAdvertisementsScreen::initTestCase()
{
    Kit::initialise();
}

// Theme and language are shared by the whole process and screenshots() changes both, so they are
// set again before each test; the expected texts are English. The launcher and the file dialogs
// outlive a test too and lose what the last one left in them. The three campaigns join the seeded
// 501, which makes the "4 total" of the list, and take the ids up to 603, so the first one a test
// creates gets 604.
void TestAdvertisementsScreen::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = signedInFixture();
    addCampaign(fx->server, 601, "paused", "Winter reefer lanes");
    addCampaign(fx->server, 602, "pending_payment", "Spring tenders", R"(,"spent_cents":0)");
    addCampaign(fx->server, 603, "rejected", "Night express",
                R"(,"rejection_reason":"The picture is blurry.")");
    launcher.opened.clear();
    launcher.failing = false;
    files = MemoryFileDialogs();
}

// The window goes first because it deletes the screen, which works on the state inside fx.
void TestAdvertisementsScreen::cleanup()
{
    window.reset();
    screen = nullptr;
    fx.reset();
}

// Waits for the screen's loading to end, then pumps events so that widgets released with
// deleteLater() are gone and find() cannot return one of them. The flag is read again after the
// pump, since handled events may have begun another load. A timeout gives false and fails nothing
// by itself, so the caller has to check.
bool TestAdvertisementsScreen::waitIdle()
{
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    pump();
    return !screen->isLoading();
}

// The old window is destroyed before the new screen is built, so the old screen cannot add
// requests of its own to the counts. Page transitions take no time, so a test that goes to the
// statistics and back need not sit out an animation.
AdvertisementsScreen *TestAdvertisementsScreen::open(QSize size)
{
    window.reset();
    screen = new AdvertisementsScreen(*fx->state, {}, false, &launcher, &files);
    screen->pages()->setTransitionDuration(0);
    window = windowWith(screen, size);
    waitIdle();
    return screen;
}

// Returns null when the button never showed or something other than the campaign dialog is on top.
// The pointer is good only until the dialog closes, which is why some tests hold it in a QPointer.
AdvertisementDialog *TestAdvertisementsScreen::openDialog()
{
    if (!clickOn(screen, "advertisements-new")) {
        return nullptr;
    }
    QTRY_LOOP_IMPL_PUBLIC(
        topEntry(screen) && qobject_cast<AdvertisementDialog *>(topEntry(screen)->content()), 5000);
    return topEntry(screen) ? qobject_cast<AdvertisementDialog *>(topEntry(screen)->content())
                            : nullptr;
}

void TestAdvertisementsScreen::showsBalanceAndCampaigns()
{
    open();
    // count() takes the path without the /api prefix that requestsTo() needs. Opening the screen
    // must load each of the three lists once.
    QCOMPARE(fx->count("GET", "/advertisements"), 1);
    QCOMPARE(fx->count("GET", "/my/loads"), 1);
    QCOMPARE(fx->count("GET", "/my/vehicles"), 1);
    QCOMPARE(fx->server.requestsTo("GET", "/api/advertisements").first().queryValue("per_page"),
             QString("100"));
    QCOMPARE(find<BalanceTile>(screen, "advertisements-available")->value(), QString("142.50 EUR"));
    QCOMPARE(find<TextLabel>(screen, "advertisements-total")->text(), QString("4 total"));
    // The demo banner: its seeded week of figures summed on the card.
    const QString banner = find<TextLabel>(screen, "campaign-lines-501")->text();
    // The reserved sum is what is left of the budget: 60.00 less 18.50 spent is 41.50.
    QVERIFY2(banner.startsWith("Banner\nBudget 60.00 EUR - spent 18.50 EUR - reserved 41.50 EUR\n"
                               "8 Dec 2026 to 29 Dec 2026\n"),
             qPrintable(banner));
    QVERIFY2(banner.endsWith("Countries: XK, DE, AT"), qPrintable(banner));
    const QString rejected = find<TextLabel>(screen, "campaign-lines-603")->text();
    QVERIFY(rejected.endsWith("Reason: The picture is blurry."));
    // init() gave it a budget of 3000 cents with 500 spent, so a rejected campaign returns 2500.
    QVERIFY(rejected.contains("unspent returned 25.00 EUR"));
    // Each status with its buttons.
    const auto buttons = [this](const QString &id) {
        // find() also returns hidden widgets, so this lists the buttons a card has at all, shown
        // or not. The result follows the order of the loop and not that of the card.
        QStringList out;
        for (const QString a : {"pay", "pause", "resume", "end"}) {
            if (find(screen, QStringLiteral("campaign-%1-%2").arg(a, id))) {
                out.append(a);
            }
        }
        return out.join(' ');
    };
    QCOMPARE(buttons("501"), QString("pause end"));
    QCOMPARE(buttons("601"), QString("resume end"));
    QCOMPARE(buttons("602"), QString("pay"));
    QCOMPARE(buttons("603"), QString());
}

// Pausing, resuming and ending change the campaign, so the list is loaded again; paying only opens
// the checkout and leaves the list as it is. The button called end posts to the path complete.
void TestAdvertisementsScreen::campaignActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("others"); // buttons of the same card that rest meanwhile
    QTest::addColumn<bool>("reloads");
    QTest::newRow("pause") << "campaign-pause-501"
                           << "/advertisements/501/pause"
                           << "campaign-end-501" << true;
    QTest::newRow("resume") << "campaign-resume-601"
                            << "/advertisements/601/resume"
                            << "campaign-end-601" << true;
    QTest::newRow("end") << "campaign-end-601"
                         << "/advertisements/601/complete"
                         << "campaign-resume-601" << true;
    QTest::newRow("pay") << "campaign-pay-602"
                         << "/advertisements/602/checkout"
                         << "" << false;
}

void TestAdvertisementsScreen::campaignActions()
{
    QFETCH(QString, button);
    QFETCH(QString, path);
    QFETCH(QString, others);
    QFETCH(bool, reloads);
    open();
    // Only the tested action is held back, long enough to see its button busy; the list loads
    // without delay. path is captured by value because a failed check leaves the function at once
    // while the server still holds the lambda.
    fx->server.replyDelay = [path](const DevRequest &r) {
        return r.path == QStringLiteral("/api") + path ? 400 : 0;
    };
    QVERIFY(clickOn(screen, button));
    if (button.startsWith("campaign-end")) {
        QVERIFY(pressDialogButton(screen, "End campaign"));
    }
    QTRY_VERIFY(find<Button>(screen, button)->isBusy());
    // A second press while the request runs sends nothing more.
    QTest::mouseClick(find<Button>(screen, button), Qt::LeftButton);
    // The other action of the same card is disabled meanwhile, so a campaign cannot be sent a
    // pause and an end together.
    if (!others.isEmpty()) {
        QVERIFY(!find<Button>(screen, others)->isEnabled());
    }
    QTRY_COMPARE(fx->count("POST", path), 1);
    QCOMPARE(compact(fx->lastBody("POST", path)), QString("{}"));
    if (reloads) {
        QTRY_COMPARE(fx->count("GET", "/advertisements"), 2);
        QVERIFY(waitIdle());
    } else {
        QTRY_COMPARE(snackText(screen), QString("Stripe Checkout opened."));
        QCOMPARE(launcher.opened.size(), 1);
        QVERIFY(!find<Button>(screen, button)->isBusy());
        QCOMPARE(fx->count("GET", "/advertisements"), 1);
    }
    fx->server.replyDelay = nullptr;
    // A second request from the extra press could arrive late, so the count is taken again once
    // everything has come to rest.
    settle(*fx);
    QCOMPARE(fx->count("POST", path), 1);
}

// Declining the confirmation must leave the campaign alone. The wait before counting gives a
// request sent by mistake the time to arrive, without which the zero would prove nothing.
void TestAdvertisementsScreen::endAsksFirst()
{
    open();
    QVERIFY(clickOn(screen, "campaign-end-501"));
    QVERIFY(pressDialogButton(screen, "Keep running"));
    settle(*fx);
    QCOMPARE(fx->count("POST", "/advertisements/501/complete"), 0);
    QVERIFY(find<Button>(screen, "campaign-end-501")->isEnabled());
}

void TestAdvertisementsScreen::topUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body"); // empty: nothing sent
    QTest::addColumn<bool>("fieldError");
    QTest::newRow("blanks around") << " 12.5 "
                                   << R"({"amount_cents":1250})" << false;
    QTest::newRow("rounds up") << "19.999"
                               << R"({"amount_cents":2000})" << false;
    QTest::newRow("comma") << "7,25"
                           << R"({"amount_cents":725})" << false;
    QTest::newRow("below one euro") << "0.99"
                                    << "" << false;
    QTest::newRow("letters") << "abc"
                             << "" << true;
    QTest::newRow("infinity") << "Infinity"
                              << "" << true;
    QTest::newRow("negative") << "-20"
                              << "" << true;
}

// A row with a body must send exactly that and close the dialog. One without must send nothing and
// keep the dialog open, so amount can still be asked for its error; Cancel must then send nothing
// either.
void TestAdvertisementsScreen::topUp()
{
    QFETCH(QString, text);
    QFETCH(QString, body);
    QFETCH(bool, fieldError);
    open();
    QVERIFY(clickOn(screen, "advertisements-add-balance"));
    QTRY_VERIFY(topEntry(screen));
    auto *amount = topEntry(screen)->content()->findChild<TextField *>("topup-amount");
    QCOMPARE(amount->text(), QString("50.00"));
    amount->setText(text);
    QVERIFY(pressDialogButton(screen, "Continue"));
    if (body.isEmpty()) {
        settle(*fx);
        QCOMPARE(fx->count("POST", "/advertisements/balance/checkout"), 0);
        QVERIFY(topEntry(screen));
        QCOMPARE(amount->hasError(), fieldError);
        QVERIFY(pressDialogButton(screen, "Cancel"));
        settle(*fx);
        QCOMPARE(fx->count("POST", "/advertisements/balance/checkout"), 0);
        return;
    }
    QTRY_COMPARE(snackText(screen), QString("Stripe Checkout opened."));
    QCOMPARE(compact(fx->lastBody("POST", "/advertisements/balance/checkout")), body);
    QTRY_VERIFY(!topEntry(screen));
    // Completing the checkout adds the amount to the balance.
    QCOMPARE(launcher.opened.size(), 1);
    QCOMPARE(fx->server.requestsTo("GET", launcher.opened.first().path()).size(), 0);
}

void TestAdvertisementsScreen::topUpFailures_data()
{
    QTest::addColumn<QString>("reply"); // of the checkout request; empty: the route's own
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("browserFails");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("dialogStays");
    QTest::newRow("refused") << R"({"message":"Top-ups are paused."})" << 503 << false
                             << "Top-ups are paused." << true;
    QTest::newRow("no checkout address")
        << "{}" << 200 << false << "Exception: Could not open Stripe Checkout." << false;
    QTest::newRow("no browser") << "" << 200 << true << "Exception: Could not open Stripe Checkout."
                                << false;
}

// A refused top-up keeps the dialog with the amount and the reason; a checkout the server
// gave but the browser could not open is told once the dialog has closed.
void TestAdvertisementsScreen::topUpFailures()
{
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(bool, browserFails);
    QFETCH(QString, snack);
    QFETCH(bool, dialogStays);
    if (!reply.isEmpty()) {
        fx->server.overrideRoute("POST", "/api/advertisements/balance/checkout",
                                 jsonReply(reply, status), 1);
    }
    launcher.failing = browserFails;
    open();
    QVERIFY(clickOn(screen, "advertisements-add-balance"));
    QTRY_VERIFY(topEntry(screen));
    // A QPointer turns null when the dialog is deleted, so the same variable can prove that it
    // stayed or that it went.
    QPointer<FormDialog> card = qobject_cast<FormDialog *>(topEntry(screen)->content());
    QVERIFY(card);
    auto *amount = card->findChild<TextField *>("topup-amount");
    amount->setText("25");
    QTest::keyClick(amount->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(snackText(screen), snack);
    QCOMPARE(fx->count("POST", "/advertisements/balance/checkout"), 1);
    QCOMPARE(compact(fx->lastBody("POST", "/advertisements/balance/checkout")),
             QString(R"({"amount_cents":2500})"));
    QVERIFY(launcher.opened.isEmpty());
    if (dialogStays) {
        QVERIFY(card && topEntry(screen) && topEntry(screen)->content() == card.data());
        QCOMPARE(amount->text(), QString("25"));
        QCOMPARE(card->failureText(), snack);
        QVERIFY(!card->isRunning());
        QVERIFY(find<Button>(card, "topup-continue")->isEnabled());
    } else {
        QTRY_VERIFY(!card);
    }
}

void TestAdvertisementsScreen::runningRequestKeepsItsDialog_data()
{
    QTest::addColumn<QString>("dialog"); // "topup" or "campaign"
    QTest::addColumn<QString>("how");    // the way the user tries to leave
    for (const char *dialog : {"topup", "campaign"}) {
        for (const char *how : {"cancel", "escape", "outside"}) {
            QTest::addRow("%s, %s", dialog, how) << dialog << how;
        }
    }
}

// While Continue or Create runs, neither Cancel, Escape nor a press outside closes the
// dialog: what the user started finishes in front of them, and nothing they left is done
// behind their back.
void TestAdvertisementsScreen::runningRequestKeepsItsDialog()
{
    QFETCH(QString, dialog);
    QFETCH(QString, how);
    const bool topUp = dialog == "topup";
    const QString path = topUp ? "/advertisements/balance/checkout" : "/advertisements";
    open();
    QPointer<QWidget> card;
    Button *send = nullptr;
    if (topUp) {
        QVERIFY(clickOn(screen, "advertisements-add-balance"));
        QTRY_VERIFY(topEntry(screen));
        card = topEntry(screen)->content();
        send = find<Button>(card, "topup-continue");
    } else {
        AdvertisementDialog *campaign = openDialog();
        QVERIFY(campaign);
        // Create sends only a complete form, so a load and a title are filled in; the budget keeps
        // the value the dialog opened with.
        QVERIFY(
            chooseOption(campaign, find<DropdownField>(campaign, "campaign-dialog-load"), "104"));
        find<TextField>(campaign, "campaign-dialog-title")->setText("Held");
        card = campaign;
        send = find<Button>(card, "campaign-dialog-create");
    }
    Button *cancel = nullptr;
    for (Button *b : card->findChildren<Button *>()) {
        if (b->text() == "Cancel") {
            cancel = b;
        }
    }
    QVERIFY(send && cancel);
    // The method is checked as well because creating and listing campaigns share one path; only
    // the POST is held, so the reload afterwards is not delayed.
    fx->server.replyDelay = [path](const DevRequest &r) {
        return r.method == "POST" && r.path == "/api" + path ? 600 : 0;
    };
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    // Leaving is tried only once the request is known to be under way, or the test might close a
    // dialog that is not sending yet.
    QTRY_COMPARE(fx->server.requestsTo("POST", "/api" + path).size(), 1);
    QVERIFY(send->isBusy());
    QVERIFY(!cancel->isEnabled());
    TestSupport::tryToLeave(card, how, cancel);
    QVERIFY(card);
    QCOMPARE(topEntry(screen)->content(), card.data());
    QVERIFY(!topEntry(screen)->dismiss());
    QVERIFY(launcher.opened.isEmpty());
    // The answer closes it, as a press of the button that was not left would.
    QTRY_VERIFY(!card);
    fx->server.replyDelay = nullptr;
    if (topUp) {
        QTRY_COMPARE(snackText(screen), QString("Stripe Checkout opened."));
        QCOMPARE(launcher.opened.size(), 1);
    } else {
        QTRY_COMPARE(fx->count("GET", "/advertisements"), 2);
        QVERIFY(waitIdle());
        QCOMPARE(find<TextLabel>(screen, "advertisements-total")->text(), QString("5 total"));
    }
    QCOMPARE(fx->server.requestsTo("POST", "/api" + path).size(), 1);
    // Afterwards the buttons are as they were for the next dialog.
    if (topUp) {
        QVERIFY(clickOn(screen, "advertisements-add-balance"));
        QTRY_VERIFY(topEntry(screen));
        QVERIFY(pressDialogButton(screen, "Cancel"));
        QTRY_VERIFY(!topEntry(screen));
    }
}

void TestAdvertisementsScreen::newCampaignContentWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("contentWidth");
    QTest::newRow("wide window") << 1500 << 580;
    // 700 less the same two times 48 leaves 604, still more than 580; in the next row 600 leaves
    // 504, so the content shrinks.
    QTest::newRow("narrow window, room enough") << 700 << 580;
    // Less room: the card keeps its margin to the window's edges.
    QTest::newRow("narrower than the card") << 600 << 600 - 48 - 48;
}

void TestAdvertisementsScreen::newCampaignContentWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, contentWidth);
    open({windowWidth, 900});
    AdvertisementDialog *dialog = openDialog();
    QVERIFY(dialog);
    pump();
    // The fields fill the content: the title field is as wide as the card inside its padding.
    auto *title = find<TextField>(dialog, "campaign-dialog-title");
    QCOMPARE(title->width(), contentWidth);
    QVERIFY(window->rect().contains(dialog->geometry()));
}

// The expected text has S and E for the two dates, which depend on the clock. The rest follows
// from what newCampaign() types: " de, at,,hun, x " gives DE and AT, since blanks and entries that
// are not two letters long are dropped and the rest is put in capitals; 12.345 is 1234.5 cents and
// is sent as 1235. Only the banner row ends with the picture.
void TestAdvertisementsScreen::newCampaign_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("status"); // of the created campaign
    const QString tail = "&destination_url=https://alpentrans.example/x&target_countries[0]=DE&"
                         "target_countries[1]=AT";
    QTest::newRow("sponsored load, picture not sent")
        << "sponsored_load"
        << "type=sponsored_load&title=Groupage Munich&budget_cents=1235&starts_at=S&ends_at=E&"
           "load_id=104" +
               tail
        << "pending_review";
    QTest::newRow("sponsored vehicle")
        << "sponsored_vehicle"
        << "type=sponsored_vehicle&title=Groupage Munich&budget_cents=1235&starts_at=S&"
           "ends_at=E&vehicle_id=201" +
               tail
        << "pending_review";
    QTest::newRow("banner with its picture")
        << "banner"
        << "type=banner&title=Groupage Munich&budget_cents=1235&starts_at=S&ends_at=E" + tail +
               "&creative@banner.png"
        << "pending_review";
}

void TestAdvertisementsScreen::newCampaign()
{
    QFETCH(QString, type);
    QFETCH(QString, fields);
    QFETCH(QString, status);
    open();
    AdvertisementDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(find<TextLabel>(dialog, "campaign-dialog-balance")->text(),
             QString("Available balance: 142.50 EUR"));
    // A picture is chosen first; it survives the type switches but goes only with banners.
    QVERIFY(chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-type"), "banner"));
    files.files.insert("/pictures/banner.png", TestSupport::pngBytes(Qt::blue, {40, 20}));
    files.nextOpenPath = "/pictures/banner.png";
    QVERIFY(clickOn(dialog, "campaign-dialog-creative"));
    QTRY_COMPARE(find<ListTile>(dialog, "campaign-dialog-creative")->title(),
                 QString("banner.png"));
    // With the picture already chosen, changing to a sponsored type must hide its tile and leave
    // the creative part out of the request.
    QVERIFY(chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-type"), type));
    QCOMPARE(shown(dialog, "campaign-dialog-load"), type == "sponsored_load");
    QCOMPARE(shown(dialog, "campaign-dialog-vehicle"), type == "sponsored_vehicle");
    QCOMPARE(shown(dialog, "campaign-dialog-creative"), type == "banner");
    if (type == "sponsored_load") {
        auto *load = find<DropdownField>(dialog, "campaign-dialog-load");
        QCOMPARE(load->options().size(), 2);
        QVERIFY(load->options().first().label.contains(" to "));
        QVERIFY(chooseOption(dialog, load, "104"));
    } else if (type == "sponsored_vehicle") {
        QVERIFY(
            chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-vehicle"), "201"));
    }
    find<TextField>(dialog, "campaign-dialog-title")->setText("  Groupage Munich ");
    find<TextField>(dialog, "campaign-dialog-url")->setText("https://alpentrans.example/x");
    find<TextField>(dialog, "campaign-dialog-budget")->setText("12.345");
    find<TextField>(dialog, "campaign-dialog-countries")->setText(" de, at,,hun, x ");
    QVERIFY(clickOn(dialog, "campaign-dialog-create"));
    QTRY_COMPARE(fx->server.requestsTo("POST", "/api/advertisements").size(), 1);
    const DevRequest sent = fx->server.requestsTo("POST", "/api/advertisements").first();
    QString text = partsText(sent);
    // The dates are those of the moment the dialog opened: checked for their form.
    const QString start = *sent.field("starts_at");
    const QString end = *sent.field("ends_at");
    // Date and time to the millisecond, with no zone or offset at the end.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                 .match(start)
                 .hasMatch(),
             qPrintable(start));
    // 604800 seconds are seven days, the running time a new campaign is offered with.
    QCOMPARE(QDateTime::fromString(start, Qt::ISODateWithMs)
                 .secsTo(QDateTime::fromString(end, Qt::ISODateWithMs)),
             qint64(604800));
    text.replace("starts_at=" + start, "starts_at=S").replace("ends_at=" + end, "ends_at=E");
    QCOMPARE(text, fields);
    QTRY_VERIFY(!topEntry(screen));
    QTRY_COMPARE(fx->count("GET", "/advertisements"), 2);
    QVERIFY(waitIdle());
    QCOMPARE(find<TextLabel>(screen, "advertisements-total")->text(), QString("5 total"));
    // 604 follows the highest id init() added.
    QCOMPARE(find<Chip>(screen, "campaign-status-604")->label(), codeAsTitle(status));
}

// 142.51 is one cent above the available 142.50. The row with an empty title breaks both rules and
// expects the balance message, so the balance is judged first. 0.999 would round to 100 cents, yet
// the row expects a refusal: rounding must not lift an amount to the minimum of one euro.
void TestAdvertisementsScreen::newCampaignRefusals_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<bool>("chooseLoad");
    QTest::addColumn<QString>("snack");
    const QString balance = "Add more balance before creating this campaign.";
    const QString required = "Complete the required fields and use a budget of at least 1 EUR.";
    QTest::newRow("over the balance") << "T"
                                      << "142.51" << true << balance;
    QTest::newRow("empty title over the balance") << ""
                                                  << "500" << true << balance;
    QTest::newRow("below one euro") << "T"
                                    << "0.999" << true << required;
    QTest::newRow("no load") << "T"
                             << "5" << false << required;
    QTest::newRow("budget not a number") << "T"
                                         << "five" << true << required;
}

// A refused form sends nothing and stays open with the reason in the snack bar. Only a budget that
// cannot be read as a number marks its field as well; one that is too high or too low does not.
void TestAdvertisementsScreen::newCampaignRefusals()
{
    QFETCH(QString, title);
    QFETCH(QString, budget);
    QFETCH(bool, chooseLoad);
    QFETCH(QString, snack);
    open();
    AdvertisementDialog *dialog = openDialog();
    QVERIFY(dialog);
    if (chooseLoad) {
        QVERIFY(chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-load"), "104"));
    }
    find<TextField>(dialog, "campaign-dialog-title")->setText(title);
    find<TextField>(dialog, "campaign-dialog-budget")->setText(budget);
    QVERIFY(clickOn(dialog, "campaign-dialog-create"));
    QTRY_COMPARE(snackText(screen), snack);
    QCOMPARE(find<TextField>(dialog, "campaign-dialog-budget")->hasError(), budget == "five");
    settle(*fx);
    QCOMPARE(fx->server.requestsTo("POST", "/api/advertisements").size(), 0);
    QCOMPARE(topEntry(screen)->content(), dialog);
    // Something was typed: a tap outside no longer throws the form away.
    QVERIFY(!topEntry(screen)->dismiss());
}

// The budget's message is longer than its half of the row: it wraps instead of being cut,
// and the field beside it keeps its top.
void TestAdvertisementsScreen::budgetErrorShowsWholeAndRowStaysAligned()
{
    open();
    AdvertisementDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-load"), "104"));
    find<TextField>(dialog, "campaign-dialog-title")->setText("T");
    auto *budget = find<TextField>(dialog, "campaign-dialog-budget");
    auto *countries = find<TextField>(dialog, "campaign-dialog-countries");
    QCOMPARE(countries->y(), budget->y());
    const int heightBefore = budget->height();
    budget->setText("five");
    QVERIFY(clickOn(dialog, "campaign-dialog-create"));
    QTRY_COMPARE(budget->errorText(),
                 QStringLiteral("Enter the amount as a number, such as 12.50."));
    QCOMPARE(budget->supportLineCount(), 2);
    // The dialog's layout follows the longer message in a later pass, so the height is waited for.
    QTRY_COMPARE(budget->height(), budget->sizeHint().height());
    QVERIFY(budget->height() > heightBefore);
    QCOMPARE(countries->y(), budget->y());
}

// The refusal is set after open() and for one POST only, so the list itself loads as usual. The
// dialog must keep the typed title, and isSending() must be off again so that Create can be
// pressed once more. The list is not loaded again because nothing was created.
void TestAdvertisementsScreen::newCampaignKeepsFormOnFailure()
{
    open();
    fx->server.overrideRoute("POST", "/api/advertisements",
                             jsonReply(R"({"message":"Campaigns are paused today."})", 503), 1);
    AdvertisementDialog *dialog = openDialog();
    QVERIFY(chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-load"), "104"));
    find<TextField>(dialog, "campaign-dialog-title")->setText("Kept");
    QVERIFY(clickOn(dialog, "campaign-dialog-create"));
    QTRY_COMPARE(snackText(screen), QString("Campaigns are paused today."));
    QCOMPARE(topEntry(screen)->content(), dialog);
    QCOMPARE(find<TextField>(dialog, "campaign-dialog-title")->text(), QString("Kept"));
    QVERIFY(!dialog->isSending());
    QCOMPARE(fx->count("GET", "/advertisements"), 1);
}

// The first argument of applyPickedDate() tells the start from the end. The start is put 20 days
// ahead, past the end the dialog opened with (seven days after its own start), so the end has to
// move, to one day after the new start. The end picked next lies three days before the start and
// is kept as picked.
void TestAdvertisementsScreen::pickedStartMovesTheEnd()
{
    open();
    AdvertisementDialog *dialog = openDialog();
    const QDate later = QDate::currentDate().addDays(20);
    dialog->applyPickedDate(true, later);
    QCOMPARE(dialog->draft().startsAt, later.startOfDay());
    QCOMPARE(dialog->draft().endsAt, later.addDays(1).startOfDay());
    QCOMPARE(find<Button>(dialog, "campaign-dialog-start")->text(),
             "Starts " + QLocale::c().toString(later, "d MMM yyyy"));
    // An end before the start is taken here and refused by Create.
    dialog->applyPickedDate(false, later.addDays(-3));
    QCOMPARE(dialog->draft().endsAt, later.addDays(-3).startOfDay());
    QCOMPARE(Billing::draftProblem(dialog->draft(), 100000), Billing::DraftProblem::required);
}

// Follows one campaign from its card to the statistics page and back, counting loads on the way:
// one when the page opens, a second from the refresh icon, a third after Resume. The list is
// loaded again only on leaving the page.
void TestAdvertisementsScreen::statisticsPage()
{
    open();
    QVERIFY(clickOn(screen, "campaign-card-601"));
    QTRY_VERIFY(screen->detailPage() && !screen->detailPage()->isLoading());
    AdvertisementDetailPage *page = screen->detailPage();
    QCOMPARE(fx->count("GET", "/advertisements/601"), 1);
    // Its refresh icon has no tooltip, yet a name for screen readers, and loads again.
    auto *refresh = find<IconButton>(page, "campaign-detail-refresh");
    QVERIFY(refresh);
    QVERIFY(refresh->toolTip().isEmpty());
    // Name, role and press go through the accessibility interface, as a screen reader would use
    // them, so the button is checked without a mouse.
    QAccessibleInterface *refreshNode = QAccessible::queryAccessibleInterface(refresh);
    QCOMPARE(int(refreshNode->role()), int(QAccessible::Button));
    QCOMPARE(refreshNode->text(QAccessible::Name), AppLocalizations::current().refresh());
    refreshNode->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(fx->count("GET", "/advertisements/601"), 2);
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(page->chartSlot());
    QVERIFY(shown(page, "campaign-daily-empty"));
    // No days, no chart.
    QVERIFY(!find(page, "campaign-chart"));
    QVERIFY(find(page, "campaign-resume-601") && find(page, "campaign-end-601"));
    QVERIFY(!find(page, "campaign-pay-601"));
    QStringList tiles;
    for (BalanceTile *tile : find(page, "campaign-figures")->findChildren<BalanceTile *>()) {
        tiles.append(tile->label() + "=" + tile->value());
    }
    // 3000 cents of budget less 500 spent leave the 25.00 EUR still reserved. The test recorded no
    // events for this campaign, so the counters are zero.
    QCOMPARE(tiles, QStringList({"Impressions=0", "Clicks=0", "Chats started=0", "Spent=5.00 EUR",
                                 "Remaining reserved=25.00 EUR"}));
    // Resuming from the page loads the page again; going back loads the list again.
    QVERIFY(clickOn(page, "campaign-resume-601"));
    QTRY_COMPARE(fx->count("GET", "/advertisements/601"), 3);
    QTRY_VERIFY(!page->isLoading() && find(page, "campaign-pause-601"));
    QCOMPARE(fx->count("GET", "/advertisements"), 1);
    QVERIFY(clickOn(page, "campaign-detail-back"));
    QTRY_COMPARE(fx->count("GET", "/advertisements"), 2);
    // The page is gone from here on, so page must not be used again; the next one is fetched from
    // the screen.
    QTRY_VERIFY(!screen->detailPage());

    // A completed campaign shows what was returned and no buttons.
    QVERIFY(waitIdle());
    // 603 was rejected, so its money is no longer reserved and the last tile reads Unspent
    // returned instead of Remaining reserved.
    QVERIFY(clickOn(screen, "campaign-card-603"));
    QTRY_VERIFY(screen->detailPage() && !screen->detailPage()->isLoading());
    QVERIFY(!find(screen->detailPage(), "campaign-end-603"));
    QStringList last;
    for (BalanceTile *tile :
         find(screen->detailPage(), "campaign-figures")->findChildren<BalanceTile *>()) {
        last.append(tile->label());
    }
    QCOMPARE(last.last(), QString("Unspent returned"));
}

// Neither id is a whole number in the JSON: one is text, and 4.0 is written as a decimal even
// though its value is whole. The first is tried through its card, whose name ends in none for want
// of an id, the second through openDetails(), which returns false. The list's own path has no
// slash after advertisements, so the loop at the end catches only requests for a single campaign.
void TestAdvertisementsScreen::statisticsRefusedWithoutWholeNumberId()
{
    fx->server.overrideRoute("GET", "/api/advertisements",
                             jsonReply(R"({"data":[{"id":"x-7","title":"Odd","status":"active"},
                              {"id":4.0,"title":"Decimal","status":"active"}],"balance":{}})"));
    open();
    QVERIFY(clickOn(screen, "campaign-card-none"));
    QTRY_COMPARE(snackText(screen), QString("This campaign has no statistics yet."));
    QVERIFY(!screen->detailPage());
    QVERIFY(!screen->openDetails(screen->campaigns().at(1)));
    settle(*fx);
    for (const DevRequest &r : fx->server.requests()) {
        QVERIFY2(!r.path.startsWith("/api/advertisements/"), qPrintable(r.path));
    }
}

void TestAdvertisementsScreen::boardEventsShowInStatistics()
{
    // The board records what it showed and what was opened, as the sponsored banner does.
    for (const char *event : {"impression", "impression", "impression", "click", "chat-started"}) {
        // Each post is awaited, so the counts are complete before the screen loads.
        TestSupport::await(fx->api->post(QStringLiteral("/ads/501/") + event, Json::Object()));
    }
    open();
    QVERIFY(find<TextLabel>(screen, "campaign-lines-501")->text().contains(" clicks - "));
    QVERIFY(clickOn(screen, "campaign-card-501"));
    QTRY_VERIFY(screen->detailPage() && !screen->detailPage()->isLoading());
    AdvertisementDetailPage *page = screen->detailPage();
    const QList<CampaignDay> &metrics = page->metrics();
    QCOMPARE(metrics.size(), 8); // the seeded week and today
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    QCOMPARE(metrics.last().date, today);
    // Rows are numbered from 0, so the eighth day is row 7; its figures are the three impressions,
    // one click and one chat posted above.
    QCOMPARE(find<ListTile>(page, "campaign-day-7")->title(), today);
    QCOMPARE(find<ListTile>(page, "campaign-day-7")->subtitle(),
             QString("3 impressions - 1 clicks - 1 chats started"));
    // The chart's figures follow the rows, and the counters sum them.
    const Billing::DailySeries &series = page->series();
    QCOMPARE(series.days.size(), 8);
    QCOMPARE(series.impressions.last(), qint64(3));
    QCOMPARE(series.clicks.last(), qint64(1));
    QCOMPARE(series.chats.last(), qint64(1));
    // The campaign's counter covers all eight days, so it must equal the sum of the daily figures
    // and not today's three alone.
    qint64 total = 0;
    for (qint64 n : series.impressions) {
        total += n;
    }
    QCOMPARE(page->campaign()->impressions.value, total);
    // The chart draws the same days and counts, today's bars last.
    auto *chart = find<BarChart>(page, "campaign-chart");
    QVERIFY(chart);
    QCOMPARE(chart->categories().size(), 8);
    QCOMPARE(chart->categories().last(), QDate::fromString(today, Qt::ISODate).toString("dd.MM"));
    QCOMPARE(chart->series().size(), 3);
    QCOMPARE(chart->series().at(0).values.last(), 3.0);
    QCOMPARE(chart->series().at(1).values.last(), 1.0);
    QCOMPARE(chart->series().at(2).values.last(), 1.0);
}

// open() passes false as the screen's third argument, so the screen is built here by hand with
// true. One failing request among the screen's loads is enough for the error label and the retry
// button. Both overrides last for one answer, so a single retry succeeds, on the screen as on the
// statistics page.
void TestAdvertisementsScreen::compactLoadErrorsOfferRetry()
{
    fx->server.overrideRoute("GET", "/api/my/vehicles",
                             jsonReply(R"({"message":"Vehicles are resting."})", 500), 1);
    window.reset();
    screen = new AdvertisementsScreen(*fx->state, {}, true, &launcher, &files);
    screen->pages()->setTransitionDuration(0);
    window = windowWith(screen, QSize(700, 900));
    QVERIFY(waitIdle());
    QCOMPARE(find<TextLabel>(screen, "advertisements-error")->text(),
             QString("Vehicles are resting."));
    // The floating button stays on screen at the bottom right.
    QWidget *fab = find(screen, "advertisements-new");
    QVERIFY(shown(screen, "advertisements-new"));
    QVERIFY(window->rect().contains(fab->mapTo(window.get(), fab->rect().bottomRight())));
    QVERIFY(fab->mapTo(window.get(), QPoint(0, 0)).y() > 700);
    QVERIFY(clickOn(screen, "advertisements-retry"));
    QTRY_COMPARE(fx->count("GET", "/my/vehicles"), 2);
    QVERIFY(waitIdle());
    QVERIFY(!screen->error());

    fx->server.overrideRoute("GET", "/api/advertisements/501",
                             jsonReply(R"({"message":"Figures are late."})", 500), 1);
    QVERIFY(clickOn(screen, "campaign-card-501"));
    QTRY_VERIFY(screen->detailPage() && screen->detailPage()->error());
    QCOMPARE(*screen->detailPage()->error(), QString("Figures are late."));
    QVERIFY(clickOn(screen->detailPage(), "campaign-detail-retry"));
    QTRY_VERIFY(!screen->detailPage()->isLoading() && !screen->detailPage()->error());
    QCOMPARE(fx->count("GET", "/advertisements/501"), 2);
    QVERIFY(clickOn(screen->detailPage(), "campaign-detail-back"));
    QTRY_VERIFY(!screen->detailPage());
}

void TestAdvertisementsScreen::screenshots()
{
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        Theme::instance().setBrightness(brightness, false);
        const QString mode = brightness == Brightness::light ? "light" : "dark";
        for (const QSize size : {QSize(1500, 900), QSize(700, 900)}) {
            const QString width = size.width() > 1000 ? "wide" : "narrow";
            open(size);
            VARNEL_SCREENSHOT(*window, QString("advertisements_%1_%2.png").arg(width, mode));
            QVERIFY(clickOn(screen, "campaign-card-501"));
            QTRY_VERIFY(screen->detailPage() && !screen->detailPage()->isLoading());
            pump();
            VARNEL_SCREENSHOT(*window, QString("campaign_stats_%1_%2.png").arg(width, mode));
        }
        for (const QString type : {"sponsored_load", "sponsored_vehicle", "banner"}) {
            if (brightness == Brightness::dark && type != "banner") {
                continue;
            }
            open();
            AdvertisementDialog *dialog = openDialog();
            QVERIFY(dialog);
            QVERIFY(
                chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-type"), type));
            find<TextField>(dialog, "campaign-dialog-title")
                ->setText("Groupage Prishtina - Munich");
            find<TextField>(dialog, "campaign-dialog-countries")->setText("XK, DE, AT");
            pump();
            VARNEL_SCREENSHOT(*window, QString("campaign_dialog_%1_%2.png").arg(type, mode));
        }
        // The top-up and the new campaign at rest and while their request runs.
        for (const int width : {1500, 700}) {
            // Light takes both widths and dark only the wide one, so three rounds run and reserve
            // three times 5.00 EUR.
            if (brightness == Brightness::dark && width == 700) {
                continue;
            }
            open({width, 900});
            QVERIFY(clickOn(screen, "advertisements-add-balance"));
            QTRY_VERIFY(topEntry(screen));
            QPointer<QWidget> topUp = topEntry(screen)->content();
            pump();
            VARNEL_SCREENSHOT(*window, QString("topup_dialog_%1_%2.png").arg(width).arg(mode));
            // The answer to a POST is held back so that the dialog can be pictured while it sends.
            fx->server.replyDelay = [](const DevRequest &r) {
                return r.method == "POST" ? 400 : 0;
            };
            const int topUps = fx->count("POST", "/advertisements/balance/checkout");
            QVERIFY(clickOn(topUp, "topup-continue"));
            QTRY_COMPARE(fx->count("POST", "/advertisements/balance/checkout"), topUps + 1);
            pump();
            VARNEL_SCREENSHOT(*window,
                              QString("topup_dialog_sending_%1_%2.png").arg(width).arg(mode));
            QTRY_VERIFY(!topUp);
            AdvertisementDialog *dialog = openDialog();
            QVERIFY(dialog);
            QVERIFY(
                chooseOption(dialog, find<DropdownField>(dialog, "campaign-dialog-load"), "104"));
            find<TextField>(dialog, "campaign-dialog-title")
                ->setText("Groupage Prishtina - Munich");
            // Each campaign reserves its budget: small enough for every round.
            find<TextField>(dialog, "campaign-dialog-budget")->setText("5.00");
            // Watches for the deletion of the dialog, which leaves the plain pointer dangling.
            QPointer<QWidget> held = dialog;
            const int created = fx->count("POST", "/advertisements");
            QVERIFY(clickOn(dialog, "campaign-dialog-create"));
            QTRY_COMPARE(fx->count("POST", "/advertisements"), created + 1);
            pump();
            VARNEL_SCREENSHOT(*window,
                              QString("campaign_dialog_sending_%1_%2.png").arg(width).arg(mode));
            QTRY_VERIFY(!held);
            fx->server.replyDelay = nullptr;
        }
        window.reset();
    }
    // Theme and language are process-wide: light is put back at once, English after the Albanian
    // picture is taken.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage("sq");
    open({700, 900});
    VARNEL_SCREENSHOT(*window, QString("advertisements_narrow_sq.png"));
    LocalizationScope::instance().setLanguage("en");
}

VARNEL_TEST_MAIN(TestAdvertisementsScreen)

} // namespace tst_advertisements_screen

#include "tst_advertisements_screen.moc"
