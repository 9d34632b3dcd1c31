// The console's advertisements tab: the campaign card's texts, the rates Save and the rates
// card as tables, and the tab against the stand-in server: both loads together, the status
// filter, overlapping loads, approve, pause and reject, the rates dialog (refused input,
// a failed save that keeps it open), failed and malformed loads, the staff check, screenshots.

#include "admin_console_fixture.h"
#include "features/admin/admin_ads_tab.h"
#include "features/admin/admin_plan_rules.h"
#include "l10n/localization_scope.h"
#include "ui/icon.h"
#include "ui/kit.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QTest>

namespace tst_admin_ads {

using namespace Admin;
using namespace AdminConsoleTest;
using StoreTest::jsonReply;

namespace {

// Tests the advertisements tab at two levels. The first cases call the card and rates rules
// directly with small JSON objects and form values; the later ones drive a real AdminScreen
// against the in-process server, except the staff check, which goes straight to the API client. A
// screen test starts with openAds(), acts through menus, fields and buttons, and reads the outcome
// from the server's request log, the card texts and the snack bar. Opening the tab already costs
// one GET of the list and one of the rates, so the request counts in these tests start from one.
const QString kList = QStringLiteral("/admin/advertisements");
// Both paths leave out the /api prefix, because Console::requests() and fx->lastBody() take them
// that way. The server's own overrideRoute() and requestsTo() are given "/api" + path.
const QString kRates = QStringLiteral("/admin/advertisements/rates");

// Writes the value without spaces and with object keys in the order they were inserted, so a
// comparison with a raw literal fixes the order of the fields as well as their values.
QString compact(const Json::Value &value)
{
    return QString::fromStdString(boost::json::serialize(value));
}

// Method, path and body are taken by value so that the coroutine frame owns them across the
// co_await. The client is a bare pointer and has to outlive the task.
QCoro::Task<void> send(ApiClient *api, QString method, QString path, Json::Object body)
{
    // A method other than GET or POST goes out as PUT, and the body is ignored for a GET.
    QCoro::Task<Json::Object> request = method == "GET"    ? api->get(path)
                                        : method == "POST" ? api->post(path, body)
                                                           : api->put(path, body);
    // The reply is dropped. What counts is the failure, which passes through this co_await to
    // whoever awaits the task; staffOnlyRoutes() compares its text.
    co_await std::move(request);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each row of its data, so the
// tests do not depend on their order. The class is declared in a source file, which is why the
// generated moc file is included at the end.
class TestAdminAds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void campaignCardTexts_data();
    void campaignCardTexts();
    void statusIcons();
    void ratesBody_data();
    void ratesBody();
    void ratesCardBeforeAnyRates();

    void loadsCampaignsAndRatesTogether();
    void overlappingLoadsApplyTheLatest();
    void reviewActions();
    void reviewFailureAndMissingId();
    void ratesDialog();
    void failedLoadsKeepTheRates_data();
    void failedLoadsKeepTheRates();
    void staffOnlyRoutes();

    void screenshots();

private:
    // Opens the screen at the given width and returns its advertisements tab once the first load
    // is over. It may be called again within one test: the screen is then replaced, so tabs and
    // cards obtained before are gone, while the server, its data and the signed-in user stay.
    AdminListTab *openAds(int width = 1500);
    // The rates card is the tab's banner and not a row of its list, so cardOf() cannot find it.
    // Gives null for a null tab or a banner of another type.
    AdminRatesCard *ratesCard(AdminListTab *tab) const
    {
        return tab ? qobject_cast<AdminRatesCard *>(tab->banner()) : nullptr;
    }
    // Needs a dialog on top, since it searches whatever console->dialog() is at the time of the
    // call. The field belongs to that dialog, so look it up again after the dialog has been closed
    // and reopened.
    TextField *field(const char *name) const
    {
        return console->dialog()->findChild<TextField *>(QString::fromLatin1(name));
    }
    // Made anew by init(), so changed campaigns, route overrides, the request log and the
    // signed-in user do not carry over to the next test or data row.
    std::unique_ptr<Console> console;
};

void TestAdminAds::initTestCase()
{
    Kit::initialise();
}

void TestAdminAds::init()
{
    // Theme and language live in process-wide instances that outlast the console. screenshots()
    // changes both and ends in Albanian, while the texts compared in these tests are the English
    // ones, so both are set again here.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    console = std::make_unique<Console>();
}

void TestAdminAds::cleanup()
{
    // The screen was built on *fx->state and has to go before it. Console declares fx first and
    // screen second, and members are destroyed in reverse order, which gives that sequence.
    console.reset();
}

// --- Rules ----------------------------------------------------------------------------

void TestAdminAds::campaignCardTexts_data()
{
    // The campaign column holds the JSON of one advertisement. The lines are compared as a whole
    // list, so a row also fixes which lines are left out, such as the countries or the reason.
    QTest::addColumn<QString>("campaign");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    // Metrics are summed over their entries, and a number sent as text counts too: 10 and "5" give
    // 15 impressions. Cents are shown as euros with two decimals, so 1234 becomes 12.34.
    QTest::newRow("full")
        << R"({"id":9,"title":"Winter","type":"sponsored_load","status":"pending_review",)"
           R"("company":{"company_name":"Alpentrans"},"created_by":{"name":"Arben"},)"
           R"("metrics":[{"impressions":10,"clicks":2,"chats_started":1},{"impressions":"5"}],)"
           R"("budget_cents":5000,"spent_cents":1234,"starts_at":"2026-12-01","ends_at":"2026-12-31",)"
           R"("target_countries":["DE","AT"],"rejection_reason":"Blurry"})"
        << "Winter"
        << QStringList{"Alpentrans  - Arben",
                       "Sponsored load  - Pending review",
                       "Budget 50.00 EUR  - spent 12.34 EUR",
                       "15 impressions  - 2 clicks  - 1 chats started",
                       "2026-12-01 -> 2026-12-31",
                       "Countries: DE, AT",
                       "Reason: Blurry"};
    // An empty reason and an empty country list give no line, while the date line stays as a bare
    // arrow. A budget sent as the text "99" is read as 99 cents, shown as 0.99 EUR, and the absent
    // spent amount counts as zero.
    QTest::newRow("bare")
        << R"({"id":1,"rejection_reason":"","target_countries":[],"budget_cents":"99"})"
        << "Ad"
        << QStringList{"Unknown company  - ", "  - ", "Budget 0.99 EUR  - spent 0.00 EUR",
                       "0 impressions  - 0 clicks  - 0 chats started", " -> "};
    // Values of the wrong shape are treated as absent and do not fail the card: the metrics object
    // gives 0 impressions and not 4, and the country text adds no line. The budget of 12.0 is not
    // a whole-number value in the JSON and reads as 0, whereas the integer -50 is kept and shown
    // as -0.50 EUR.
    QTest::newRow("metrics and countries that are not lists, company not an object")
        << R"({"title":null,"metrics":{"impressions":4},"target_countries":"DE","company":"x",)"
           R"("created_by":null,"budget_cents":12.0,"spent_cents":-50})"
        << "Ad"
        << QStringList{"Unknown company  - ", "  - ", "Budget 0.00 EUR  - spent -0.50 EUR",
                       "0 impressions  - 0 clicks  - 0 chats started", " -> "};
    // The first four lines of a card without company, type, money or metrics. The rows below
    // differ from one another in their date line alone.
    const QStringList counters{"Unknown company  - ", "  - ", "Budget 0.00 EUR  - spent 0.00 EUR",
                               "0 impressions  - 0 clicks  - 0 chats started"};
    QTest::newRow("times as the server sent them")
        << R"({"starts_at":"2026-12-08T00:00:00.000","ends_at":"2026-12-22T00:00:00.000"})"
        << "Ad" << (counters + QStringList{"2026-12-08T00:00:00.000 -> 2026-12-22T00:00:00.000"});
    // A null end and, in the next row, an empty start both leave their side of the arrow blank, so
    // the arrow still tells which of the two dates is known.
    QTest::newRow("start only") << R"({"starts_at":"2026-12-08T00:00:00.000","ends_at":null})"
                                << "Ad" << (counters + QStringList{"2026-12-08T00:00:00.000 -> "});
    QTest::newRow("end only") << R"({"starts_at":"","ends_at":"2026-12-22"})"
                              << "Ad" << (counters + QStringList{" -> 2026-12-22"});
}

void TestAdminAds::campaignCardTexts()
{
    QFETCH(QString, campaign);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    // Passing through AdminCampaign::fromJson() makes a row cover both steps: how lenient the
    // reading of the JSON is and how the card words the result.
    const CampaignCardModel m =
        campaignCard(AdminCampaign::fromJson(TestSupport::object(campaign.toStdString())));
    QCOMPARE(m.title, title);
    QCOMPARE(m.lines, lines);
}

void TestAdminAds::statusIcons()
{
    // Statuses and icons are matched by position. Draft and the unrecognised status end up with
    // the same icon as active and approved.
    const QStringList statuses{"active",          "approved",       "paused", "rejected", "expired",
                               "pending_payment", "pending_review", "draft",  "unknown"};
    QStringList icons;
    for (const QString &s : statuses) {
        icons.append(advertisementStatusIcon(s));
    }
    QCOMPARE(icons, (QStringList{"campaign", "campaign", "pause_circle_outline", "highlight_off",
                                 "event_busy", "payments", "fact_check", "campaign", "campaign"}));
    // A campaign whose JSON carries no status at all gets that same icon.
    QCOMPARE(campaignCard(AdminCampaign::fromJson(TestSupport::object(R"({"id":1})"))).icon,
             QString("campaign"));
    QVERIFY(!advertisementStatusLive("draft"));
    // Every campaign offers the three actions, whatever its status.
    QStringList labels;
    // campaignMenu() takes no campaign as argument, so its entries cannot depend on one.
    for (const MenuEntry &e : campaignMenu()) {
        QVERIFY(e.enabled);
        labels.append(e.label);
    }
    QCOMPARE(labels, (QStringList{"Approve", "Pause", "Reject with reason"}));
}

void TestAdminAds::ratesBody_data()
{
    QTest::addColumn<QStringList>("form"); // impression, click, chat, colour
    QTest::addColumn<int>("problem");
    // One error text for each of the three rate fields, in form order, and empty where the field
    // is fine. The colour has no entry here; a bad colour shows in the problem column.
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("body");
    using P = RatesSave::Problem;
    const QStringList fine{"", "", ""};
    // Spaces around a number are dropped, so " 7 " is sent as 7, and zero is an accepted rate. The
    // colour may be typed without its hash and in lower case: 31c48d becomes #31C48D.
    QTest::newRow("trimmed and upper-cased")
        << QStringList{" 7 ", "25", "0", "31c48d"} << int(P::none) << fine
        << R"({"impression_cents":7,"click_cents":25,"chat_started_cents":0,"highlight_color":"#31C48D"})";
    QTest::newRow("letters") << QStringList{"abc", "1", "1", "#31C48D"} << int(P::badRate)
                             << QStringList{"Enter whole cents, such as 12.", "", ""} << "";
    QTest::newRow("negative") << QStringList{"1", "-1", "1", "#31C48D"} << int(P::badRate)
                              << QStringList{"", "Enter zero or more cents.", ""} << "";
    // A fraction is refused and not rounded, so 2.5 gives an error and neither 2 nor 3.
    QTest::newRow("a fraction") << QStringList{"1", "1", "2.5", "#31C48D"} << int(P::badRate)
                                << QStringList{"", "", "Enter whole cents, such as 12."} << "";
    // Five digits after the hash are one too few. The rates are fine here, so their error list
    // stays empty although the save is refused.
    QTest::newRow("bad colour") << QStringList{"1", "1", "1", "#31C48"} << int(P::badColor) << fine
                                << "";
    // Both the empty impression rate and the colour "green" are wrong, and the problem reported is
    // the rate. An empty rate is an error and is not read as zero.
    QTest::newRow("rate error before colour error")
        << QStringList{"", "1", "1", "green"} << int(P::badRate)
        << QStringList{"Enter whole cents, such as 12.", "", ""} << "";
}

void TestAdminAds::ratesBody()
{
    QFETCH(QStringList, form);
    QFETCH(int, problem);
    QFETCH(QStringList, errors);
    QFETCH(QString, body);
    const RatesSave save = ratesSave({form[0], form[1], form[2], form[3]});
    QCOMPARE(int(save.problem), problem);
    QCOMPARE(save.rateErrors, errors);
    // The body is looked at only when the save is ok. For refused input an empty text stands in
    // for it, so these rows say nothing about what save.body holds then.
    QCOMPARE(save.ok() ? compact(save.body) : QString(), body);
}

void TestAdminAds::ratesCardBeforeAnyRates()
{
    QCOMPARE(ratePillTexts({}), (QStringList{"Impression: 0 cents", "Click: 0 cents",
                                             "Chat started: 0 cents", "Highlight: #0F5F4C"}));
    // With no rates loaded the form starts from #31C48D, while the card above shows #0F5F4C. The
    // two fallbacks are separate values, so changing one does not change the other.
    const RatesForm form = ratesForm({});
    QCOMPARE((QStringList{form.impression, form.click, form.chatStarted, form.highlightColor}),
             (QStringList{"0", "0", "0", "#31C48D"}));
    // The number is read as alpha, red, green, blue. The alpha 80 is left out of the text, and the
    // remaining a1b2c3 comes back in upper case.
    QCOMPARE(hexString(QColor::fromRgba(0x80a1b2c3)), QString("#A1B2C3"));
}

// --- The tab ------------------------------------------------------------------------

AdminListTab *TestAdminAds::openAds(int width)
{
    console->open(width);
    AdminListTab *tab = console->tab(AdminScreen::adsTab);
    if (tab) {
        // The load must be over before a test counts requests or keeps a pointer to a card; a load
        // still running could add to the log or replace the rows.
        QTRY_LOOP_IMPL_PUBLIC(tab->page()->state() != AdminLoadablePage::State::loading, 5000);
    }
    return tab;
}

void TestAdminAds::loadsCampaignsAndRatesTogether()
{
    AdminListTab *tab = openAds();
    QVERIFY(tab);
    // The unfiltered list is asked for without a status parameter. Once a status is chosen below,
    // it is appended after per_page.
    QCOMPARE(console->fx->server.requestsTo("GET", "/api" + kList).first().rawQuery,
             QString("per_page=100"));
    QCOMPARE(console->requests("GET", kRates), 1);
    QCOMPARE(shownChild<TextLabel>(tab, "admin-ads-count")->fullText(),
             QString("7 advertisements"));
    QCOMPARE(ratesCard(tab)->texts(),
             (QStringList{"Impression: 2 cents", "Click: 25 cents", "Chat started: 150 cents",
                          "Highlight: #31C48D"}));
    QWidget *card = console->cardOf(tab, "campaignId", QString("503"));
    QVERIFY(card);
    // The card's lines share this one label, joined by newlines, so the whole text can be compared
    // at once.
    QCOMPARE(shownChild<TextLabel>(card, "admin-card-line0")->fullText(),
             QString("Adria Route S.r.l.  - Luca Bianchi\nBanner  - Active\n"
                     "Budget 80.00 EUR  - spent 21.40 EUR\n"
                     "1576 impressions  - 53 clicks  - 6 chats started\n"
                     "2026-12-01T00:00:00.000 -> 2026-12-31T00:00:00.000\n"
                     "Countries: AL, XK, MK"));

    // Choosing a status starts the second load by itself; no refresh is pressed.
    QVERIFY(console->chooseDropdown(shownChild<DropdownField>(tab, "admin-ads-filter"),
                                    "pending_review"));
    QTRY_COMPARE(console->requests("GET", kList), 2);
    QCOMPARE(console->fx->server.requestsTo("GET", "/api" + kList).last().rawQuery,
             QString("per_page=100&status=pending_review"));
    // Polled, because the request is in the log before its reply has reached the label.
    QTRY_COMPARE(shownChild<TextLabel>(tab, "admin-ads-count")->fullText(),
                 QString("1 advertisements"));
    // The rates were asked for again along with the filtered list: a filter change repeats the
    // pair and not just the list.
    QCOMPARE(console->requests("GET", kRates), 2);
}

void TestAdminAds::overlappingLoadsApplyTheLatest()
{
    AdminListTab *tab = openAds();
    // The load for "all" answers late, with other rates; the later load for "paused" first.
    console->fx->server.replyDelay = [](const DevRequest &r) {
        // Holds back the unfiltered list by 400 ms. The filtered one has a status in its query and
        // the rates path ends in /rates, so both are answered without delay.
        return r.path.endsWith("/advertisements") && !r.rawQuery.contains("status") ? 400 : 0;
    };
    // Serves a single request, which the older load takes because it is started first. The later
    // load then gets the seeded rate of 2 cents, so 99 on the card would betray the older result.
    console->fx->server.overrideRoute("GET", "/api" + kRates,
                                      jsonReply(R"({"data":{"impression_cents":99}})"), 1);
    // A QCoro task runs from the moment it is created, so this load is under way before the filter
    // changes. It is awaited only afterwards, which makes sure its late reply is in before the
    // checks.
    QCoro::Task<void> older = tab->reload();
    tab->setFilterValue("paused");
    TestSupport::await(std::move(older));
    // Three requests: the one from opening the tab, the older load and the one for "paused".
    QTRY_COMPARE(console->requests("GET", kList), 3);
    QTRY_VERIFY(!tab->page()->isLoading());
    // One campaign is paused out of the seven, so a count of 7 here would mean that the late reply
    // had replaced the newer list.
    QCOMPARE(shownChild<TextLabel>(tab, "admin-ads-count")->fullText(),
             QString("1 advertisements"));
    QCOMPARE(ratesCard(tab)->texts().first(), QString("Impression: 2 cents"));
}

void TestAdminAds::reviewActions()
{
    AdminListTab *tab = openAds();
    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("510")), "approved"));
    QTRY_COMPARE(console->requests("POST", "/admin/advertisements/510/review"), 1);
    QCOMPARE(compact(console->fx->lastBody("POST", "/admin/advertisements/510/review")),
             QString(R"({"status":"approved"})"));
    // A review that was taken reloads the list. The next card is looked up after that load has
    // ended, since a card found earlier may belong to rows that are no longer there.
    QTRY_COMPARE(console->requests("GET", kList), 2);
    QTRY_VERIFY(!tab->page()->isLoading());
    pump();

    // An active campaign can be paused, and a rejected one approved: the tab offers all three.
    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("501")), "paused"));
    QTRY_COMPARE(compact(console->fx->lastBody("POST", "/admin/advertisements/501/review")),
                 QString(R"({"status":"paused"})"));
    QTRY_COMPARE(console->requests("GET", kList), 3);
    QTRY_VERIFY(!tab->page()->isLoading());
    pump();

    // Unlike approve and pause, reject does not send at once: it opens a dialog that asks for the
    // reason.
    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("503")), "rejected"));
    QTRY_VERIFY(console->dialog() &&
                console->dialog()->objectName() == QLatin1String("admin-reason-dialog"));
    // A reason of spaces alone counts as none. Pressing Reject then closes the dialog, but no
    // review is posted and the list is not loaded again.
    console->dialog()->findChild<TextField *>("admin-reason-text")->setText("   ");
    QVERIFY(console->press("Reject"));
    QTRY_VERIFY(!console->dialog());
    QCOMPARE(console->requests("POST", "/admin/advertisements/503/review"), 0);

    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("503")), "rejected"));
    QTRY_VERIFY(console->dialog());
    console->dialog()->findChild<TextField *>("admin-reason-text")->setText(" Wrong country ");
    QVERIFY(console->press("Reject"));
    QTRY_COMPARE(console->requests("POST", "/admin/advertisements/503/review"), 1);
    // The spaces around the typed reason are removed before it is sent.
    QCOMPARE(compact(console->fx->lastBody("POST", "/admin/advertisements/503/review")),
             QString(R"({"status":"rejected","reason":"Wrong country"})"));
    // Four loads: the first one and one after each of the three reviews that were sent.
    QTRY_COMPARE(console->requests("GET", kList), 4);
    QTRY_VERIFY(!tab->page()->isLoading());
    pump();
    // Looked up afresh after the reload, so that the text and the icon come from what the server
    // now stores and not from the card that was clicked.
    QWidget *card = console->cardOf(tab, "campaignId", QString("503"));
    QVERIFY(card);
    QVERIFY(shownChild<TextLabel>(card, "admin-card-line0")
                ->fullText()
                .endsWith("Reason: Wrong country"));
    QCOMPARE(static_cast<AdminCampaignCard *>(card)->icon()->name(), QString("highlight_off"));
}

void TestAdminAds::reviewFailureAndMissingId()
{
    AdminListTab *tab = openAds();
    console->fx->server.overrideRoute("POST", "/api/admin/advertisements/510/review",
                                      DevReply::error(409, "Review already in progress."), 1);
    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("510")), "approved"));
    QTRY_COMPARE(console->snackText(), QString("Review already in progress."));
    // Still the load from opening the tab: a refused review shows the server's message and leaves
    // the list as it is.
    QCOMPARE(console->requests("GET", kList), 1);
    console->clearSnacks();

    // While a review is on its way, choosing again for the same campaign sends nothing more.
    console->fx->server.overrideRoute("POST", "/api/admin/advertisements/510/review",
                                      StoreTest::delayed(jsonReply(R"({"data":{}})"), 300), 1);
    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("510")), "approved"));
    // The menu entry still triggers, so chooseMenu() returns true here as well. The choice is
    // dropped later, in the tab.
    QVERIFY(console->chooseMenu(console->cardOf(tab, "campaignId", QString("510")), "paused"));
    QTRY_COMPARE(console->requests("GET", kList), 2);
    // One is the refused request from above and one the delayed review; a second send for "paused"
    // would make it three. The reload is awaited first, so the delayed review has been answered by
    // now.
    QCOMPARE(console->requests("POST", "/admin/advertisements/510/review"), 2);
    QTRY_VERIFY(!tab->page()->isLoading());
    pump();

    // A campaign without an id is refused before any request.
    console->fx->server.overrideRoute(
        "GET", "/api" + kList,
        jsonReply(R"({"data":{"data":[{"title":"No id","status":"draft"}]}})"), 1);
    TestSupport::await(tab->reload());
    // Emptied after the reload, so that the check for zero requests below covers just the choice
    // from the menu.
    console->fx->server.clearLog();
    tab->list()->scrollToRow(0);
    pump();
    // Without an id there is nothing for cardOf() to match, so the card is taken by its row.
    QVERIFY(console->chooseMenu(tab->list()->rowWidget(0), "approved"));
    QTRY_COMPARE(console->snackText(), QString("This advertisement has no id."));
    QCOMPARE(console->fx->server.requests().size(), 0);
}

void TestAdminAds::ratesDialog()
{
    AdminListTab *tab = openAds();
    QVERIFY(console->click(shownChild<Button>(tab, "admin-rates-edit")));
    QTRY_VERIFY(qobject_cast<AdminRatesDialog *>(console->dialog()));
    // The fields start from the rates the card shows, not from the fallback values of an empty
    // form.
    QCOMPARE(field("admin-rates-impression")->text(), QString("2"));
    QCOMPARE(field("admin-rates-color")->text(), QString("#31C48D"));
    auto *color = qobject_cast<AdminColorField *>(field("admin-rates-color"));
    field("admin-rates-color")->setText("#abcdef");
    // The swatch follows the text as it changes, before anything is saved, and accepts lower case.
    QCOMPARE(color->swatch(), QColor::fromRgba(0xFFABCDEF));

    // Both inputs are wrong, and the snack bar names the rates first. The rate has to be mended
    // before the colour gets its turn in the second press.
    field("admin-rates-click")->setText("-1");
    field("admin-rates-color")->setText("nope");
    QVERIFY(console->press("Save"));
    QTRY_COMPARE(console->snackText(), QString("Rates must be zero or positive cents."));
    QCOMPARE(field("admin-rates-click")->errorText(), QString("Enter zero or more cents."));
    field("admin-rates-click")->setText("30");
    console->clearSnacks();
    QVERIFY(console->press("Save"));
    QTRY_COMPARE(console->snackText(), QString("Enter a valid hex color, for example #31C48D."));
    QCOMPARE(console->requests("PUT", kRates), 0);

    // The snack bar is cleared before each new press so that a message left from the last one
    // cannot satisfy the next check. This colour has no hash; it is sent as #F59E0B further down.
    field("admin-rates-color")->setText("f59e0b");
    console->clearSnacks();
    console->fx->server.overrideRoute("PUT", "/api" + kRates,
                                      DevReply::error(503, "Billing is read-only now."), 1);
    QVERIFY(console->press("Save"));
    QTRY_COMPARE(console->snackText(), QString("Billing is read-only now."));
    // A refused save keeps the dialog and the 30 typed into it, while the card goes on showing the
    // stored 25 cents.
    QVERIFY(qobject_cast<AdminRatesDialog *>(console->dialog()));
    QCOMPARE(field("admin-rates-click")->text(), QString("30"));
    QCOMPARE(ratesCard(tab)->texts()[1], QString("Click: 25 cents"));

    console->clearSnacks();
    // The override was good for one request, so the same press now reaches the server's ordinary
    // route and is taken.
    QVERIFY(console->press("Save"));
    QTRY_VERIFY(!console->dialog());
    QCOMPARE(compact(console->fx->lastBody("PUT", kRates)),
             QString(R"({"impression_cents":2,"click_cents":30,"chat_started_cents":150,)"
                     R"("highlight_color":"#F59E0B"})"));
    QTRY_COMPARE(console->snackText(), QString("Advertisement rates updated."));
    QCOMPARE(ratesCard(tab)->texts()[1], QString("Click: 30 cents"));
    QCOMPARE(ratesCard(tab)->texts()[3], QString("Highlight: #F59E0B"));
    QCOMPARE(console->requests("GET", kList), 1); // the list is not reloaded
}

void TestAdminAds::failedLoadsKeepTheRates_data()
{
    // Says which half of the load is made to fail; the other half is answered as usual.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("list refused") << kList << R"({"message":"List is down"})" << 500
                                  << "List is down";
    QTest::newRow("rates refused")
        << kRates << R"({"message":"Rates are down"})" << 500 << "Rates are down";
    // From here on the status is 200 and the shape is wrong. The campaigns are expected as a list
    // under "data" inside the object "data", and the error text tells which of these levels did
    // not fit.
    QTest::newRow("list data is a list")
        << kList << R"({"data":[]})" << 200 << "The advertisements are not an object.";
    QTest::newRow("inner data is an object")
        << kList << R"({"data":{"data":{}}})" << 200 << "The list \"data\" is not a list.";
    QTest::newRow("an item is not an object")
        << kList << R"({"data":{"data":[3]}})" << 200 << "An element of \"data\" is not an object.";
    QTest::newRow("rates data is text")
        << kRates << R"({"data":"free"})" << 200 << "The advertisement rates are not an object.";
}

void TestAdminAds::failedLoadsKeepTheRates()
{
    QFETCH(QString, path);
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(QString, error);
    AdminListTab *tab = openAds();
    // Set after the tab has loaded once, so there are rates on the card that the failing reload
    // could lose.
    console->fx->server.overrideRoute("GET", "/api" + path, jsonReply(reply, status), 1);
    TestSupport::await(tab->reload());
    // One failed half is enough to put the whole page into its error state, even when the other
    // half was answered.
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(tab->page()->errorText(), error);
    QVERIFY(ratesCard(tab)->isVisibleTo(tab));
    QCOMPARE(ratesCard(tab)->texts()[0], QString("Impression: 2 cents"));
    // Refresh has to become usable again after a failure, or the user could not retry.
    QTRY_VERIFY(shownChild<IconButton>(tab, "admin-ads-refresh")->isEnabled());
}

void TestAdminAds::staffOnlyRoutes()
{
    // Signs in as user 1 in place of the staff member and opens no screen, so the refusals come
    // from the server and not from anything the console hides.
    console->fx->startSignedIn(1);
    ApiClient *api = &console->fx->state->api();
    // Both bodies are complete and well formed, which leaves the user as the reason for a refusal
    // and not the input.
    Json::Object rates = TestSupport::object(
        R"({"impression_cents":0,"click_cents":0,"chat_started_cents":0,"highlight_color":"#000000"})");
    Json::Object review = TestSupport::object(R"({"status":"approved"})");
    for (const auto &[method, path, body] :
         {std::tuple<QString, QString, Json::Object>{"GET", kList, {}},
          {"GET", kRates, {}},
          {"PUT", kRates, rates},
          {"POST", "/admin/advertisements/510/review", review}}) {
        QCOMPARE(TestSupport::failureOf(send(api, method, path, body)),
                 QString("This action is unauthorized."));
    }
    // The refused review must not have reached the stored campaign either.
    QVERIFY(console->fx->server.findById("advertisements", 510)->at("status").as_string() ==
            "pending_review");
}

void TestAdminAds::screenshots()
{
    console->fx->startSignedIn(3);
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        for (const int width : {1500, 700}) {
            AdminListTab *tab = openAds(width);
            QVERIFY(tab);
            // 820 lies between the two widths used, so 1500 is named wide and 700 narrow.
            const QString suffix =
                QString("%1_%2").arg(width > 820 ? "wide" : "narrow", dark ? "dark" : "light");
            VARNEL_SCREENSHOT(*console->screen, "admin_ads_" + suffix + ".png");
            if (width > 820) {
                QVERIFY(console->click(shownChild<Button>(tab, "admin-rates-edit")));
                QTRY_VERIFY(console->dialog());
                pump();
                VARNEL_SCREENSHOT(*console->screen, "admin_rates_dialog_" + suffix + ".png");
                // Closed without saving, so the menu opened next is the top entry and the rates
                // stay the same for the later pictures.
                console->topEntry()->close();
                pump();
                QVERIFY(console->openMenuOf(console->cardOf(tab, "campaignId", QString("510"))));
                pump();
                VARNEL_SCREENSHOT(*console->screen, "admin_ads_menu_" + suffix + ".png");
                // The menu opened above is still the top entry, so console->dialog() returns it
                // here; triggering its entry replaces it with the reason dialog.
                QVERIFY(qobject_cast<PopupMenu *>(console->dialog())->trigger("rejected"));
                QTRY_VERIFY(console->dialog() && console->dialog()->objectName() ==
                                                     QLatin1String("admin-reason-dialog"));
                pump();
                VARNEL_SCREENSHOT(*console->screen, "admin_ads_reject_dialog_" + suffix + ".png");
                console->topEntry()->close();
                pump();
            }
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    // Set before the screen is built again by openAds(), so the new one is made in Albanian from
    // the start.
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    AdminListTab *tab = openAds(700);
    console->fx->server.overrideRoute("GET", "/api" + kList, jsonReply(R"({"data":{"data":[]}})"),
                                      1);
    TestSupport::await(tab->reload());
    VARNEL_SCREENSHOT(*console->screen, "admin_ads_empty_sq.png");
    console->fx->server.overrideRoute("GET", "/api" + kList,
                                      DevReply::error(500, "Advertisements are offline."), 1);
    TestSupport::await(tab->reload());
    VARNEL_SCREENSHOT(*console->screen, "admin_ads_error_sq.png");
    // The rates card stays when the list fails to load, so its dialog can still be opened from the
    // error state.
    QVERIFY(console->click(shownChild<Button>(tab, "admin-rates-edit")));
    QTRY_VERIFY(console->dialog());
    field("admin-rates-impression")->setText("abc");
    QVERIFY(console->press("Save"));
    pump();
    VARNEL_SCREENSHOT(*console->screen, "admin_rates_dialog_error_sq.png");
}

VARNEL_TEST_MAIN(TestAdminAds)

} // namespace tst_admin_ads

#include "tst_admin_ads.moc"
