// The pure rules of the billing and advertising screens: the plan grid, plan labels and
// colours, what a subscription and each campaign status allow, and the new-campaign
// request built from the form.

#include "core/models/billing_models.h"
#include "core/models/campaign_models.h"
#include "core/models/plan_models.h"
#include "features/billing/billing_rules.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_billing_rules {

using namespace Billing;

namespace {

// The parsed object comes back by value, so a test that needs it beyond one expression keeps it in
// a local.
Json::Object obj(std::string_view json)
{
    return TestSupport::object(json);
}

// Joins the request fields as key=value pairs with '&', in the order the container yields them, so
// a whole request can be compared as one string and a change of order fails too. Nothing is
// escaped: a value holding '&' or '=' would read like further fields, so test values should avoid
// both.
QString fieldsText(const ApiFields &fields)
{
    QStringList out;
    for (const auto &[key, value] : fields) {
        out.append(key + QLatin1Char('=') + value);
    }
    return out.join(QLatin1Char('&'));
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus "_data" and runs it once per row, so
// a renamed test needs its data slot renamed with it. Slots without a data partner run once.
// Because Q_OBJECT stands in a source file, the generated .moc file has to be included at the end.
class TestBillingRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void planColumns_data();
    void planColumns();
    void cardHeight_data();
    void cardHeight();
    void entitlements_data();
    void entitlements();
    void price_data();
    void price();
    void highlight_data();
    void highlight();
    void cancelAllowed_data();
    void cancelAllowed();
    void invoiceAddress_data();
    void invoiceAddress();
    void keyLabels_data();
    void keyLabels();
    void historyDate_data();
    void historyDate();
    void campaignActions_data();
    void campaignActions();
    void campaignLines();
    void wholeNumberIds_data();
    void wholeNumberIds();
    void draftChecks_data();
    void draftChecks();
    void campaignRequest_data();
    void campaignRequest();
    void chartFigures();
};

// Both limits are inclusive: 980 already gives three columns and 620 two, while 979 and 619 fall
// to the next lower count. The rows sit right at the edges, so an off-by-one comparison shows up.
void TestBillingRules::planColumns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("979") << 979.0 << 2;
    QTest::newRow("980") << 980.0 << 3;
    QTest::newRow("620") << 620.0 << 2;
    QTest::newRow("619") << 619.0 << 1;
}

void TestBillingRules::planColumns()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QCOMPARE(Billing::planColumns(width), columns);
    // The card width does not depend on the row, so tying it to one row makes it run once. The
    // exact comparison holds because 980.0 reaches this point unchanged from the table. For a
    // width of 1000 and three columns, 24 is taken off first and the rest split: 976 / 3, about
    // 325.33.
    if (width == 980.0) {
        QCOMPARE(planCardWidth(1000, 3), (1000.0 - 24) / 3);
    }
}

// One height serves the whole list of plans. The rows pin single points, 310 with no lines, 340
// with five and 520 with twelve, and not the formula between them.
void TestBillingRules::cardHeight_data()
{
    QTest::addColumn<QString>("plans");
    QTest::addColumn<int>("height");
    QTest::newRow("none") << R"([{"name":"A"}])" << 310;
    // The second plan decides with 2 + 3 = 5 lines; the first, with a single limit, has no effect
    // on the result.
    QTest::newRow("richest has 2 limits and 3 entitlements")
        << R"([{"limits":{"a":1}},{"limits":{"a":1,"b":2},"entitlements":["x","y","z"]}])" << 340;
    // Three limits plus the two entitlements set to true make five lines, hence the same 340 as
    // the row above. Counting the false one would make six.
    QTest::newRow("object entitlements count the true ones")
        << R"([{"limits":{"a":1,"b":2,"c":3},"entitlements":{"x":true,"y":false,"z":true}}])"
        << 340;
    QTest::newRow("twelve lines")
        << R"([{"entitlements":["1","2","3","4","5","6","7","8","9","10","11","12"]}])" << 520;
}

void TestBillingRules::cardHeight()
{
    QFETCH(QString, plans);
    QFETCH(int, height);
    // Kept in a local because recordsOf takes its address; the value has to live until the height
    // has been computed.
    const Json::Value value = TestSupport::value(plans.toStdString());
    QCOMPARE(availablePlanCardHeight(recordsOf<SubscriptionPlan>(&value)), height);
}

// Entitlements may arrive as an object of flags or as a list of keys, and both shapes must end in
// the same labels.
void TestBillingRules::entitlements_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("labels");
    // A key set to false is dropped, so team_access gives no label at all.
    QTest::newRow("object") << R"({"e":{"analytics":true,"team_access":false}})"
                            << QStringList{"Campaign analytics"};
    QTest::newRow("list") << R"({"e":["analytics","sponsored_posts"]})"
                          << QStringList{"Campaign analytics",
                                         "Sponsored campaigns, paid from ad balance"};
    // A key without wording of its own is turned into a title from its words instead of being
    // hidden.
    QTest::newRow("unknown key") << R"({"e":["priority_support"]})"
                                 << QStringList{"Priority Support"};
    // A bare string is neither of the two accepted shapes and yields no keys, even though its text
    // is a known one.
    QTest::newRow("text") << R"({"e":"analytics"})" << QStringList{};
}

void TestBillingRules::entitlements()
{
    QFETCH(QString, json);
    QFETCH(QStringList, labels);
    // Held in a local so that it outlives the loop, whatever the lookup hands back from it.
    const Json::Object o = obj(json.toStdString());
    QStringList shown;
    for (const QString &key : SubscriptionPlan::entitlementKeys(Json::find(o, "e"))) {
        shown.append(planEntitlementLabel(key));
    }
    QCOMPARE(shown, labels);
}

void TestBillingRules::price_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("text");
    // Zero, a missing price and text that is no number all read as "Free", so a plan with a broken
    // price looks the same as a free one.
    QTest::newRow("zero") << R"({"price_cents":0})"
                          << "Free";
    QTest::newRow("absent") << R"({})"
                            << "Free";
    QTest::newRow("not a number") << R"({"price_cents":"abc"})"
                                  << "Free";
    // With only a price given, the currency falls back to EUR and the interval to month; 4900
    // cents become 49.00.
    QTest::newRow("defaults") << R"({"price_cents":4900})"
                              << "49.00 EUR / month";
    // Digits sent as text count as a number: "1999" gives 19.99, here with the plan's own currency
    // and interval.
    QTest::newRow("as text")
        << R"({"price_cents":"1999","currency":"CHF","billing_interval":"year"})"
        << "19.99 CHF / year";
}

void TestBillingRules::price()
{
    QFETCH(QString, plan);
    QFETCH(QString, text);
    QCOMPARE(planPriceText(SubscriptionPlan::fromJson(obj(plan.toStdString()))), text);
}

void TestBillingRules::highlight_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("color"); // empty: the theme's primary colour
    // Blanks around the colour are trimmed. The expected text is in lower case because
    // QColor::name() writes its hex digits that way.
    QTest::newRow("own colour") << R"({"highlight_color":" #12ab9C "})"
                                << "#12ab9c";
    // Five hex digits are no valid colour, so the fallback passed by the test is used.
    QTest::newRow("five digits, not sponsored") << R"({"highlight_color":"#12ab9"})"
                                                << "#64748b";
    QTest::newRow("five digits, sponsored")
        << R"({"highlight_color":"#12ab9","entitlements":["sponsored_posts"]})"
        << "";
    // A limit on active campaigns makes a plan sponsored even without the sponsored_posts
    // entitlement, and the limit may be text. The colour is unusable here, so the empty fallback
    // shows that the plan was recognised.
    QTest::newRow("sponsored by campaigns limit")
        << R"({"highlight_color":"zzzzzz","limits":{"active_campaigns":"2"}})"
        << "";
}

void TestBillingRules::highlight()
{
    QFETCH(QString, plan);
    QFETCH(QString, color);
    const SubscriptionPlan p = SubscriptionPlan::fromJson(obj(plan.toStdString()));
    // A sponsored plan passes an empty fallback. With no usable colour of its own it then gets no
    // colour back, which stands for the theme's primary one; other plans get the grey.
    const std::optional<QColor> shown =
        highlightColor(p.highlightColor.value_or(QString()),
                       planIsSponsored(p) ? QString() : QStringLiteral("#64748B"));
    QCOMPARE(shown ? shown->name() : QString(), color);
}

// A missing status still allows cancelling. What forbids it in these rows is an inactive or
// cancelled status, or a cancellation that is already scheduled, whether cancel_at holds a date or
// just true.
void TestBillingRules::cancelAllowed_data()
{
    QTest::addColumn<QString>("subscription");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("active") << R"({"status":"active"})" << true;
    QTest::newRow("no status") << R"({})" << true;
    QTest::newRow("inactive") << R"({"status":"inactive"})" << false;
    QTest::newRow("cancelled") << R"({"status":"cancelled"})" << false;
    QTest::newRow("scheduled") << R"({"status":"active","cancel_at":"2027-01-08"})" << false;
    QTest::newRow("scheduled as true") << R"({"status":"active","cancel_at":true})" << false;
}

void TestBillingRules::cancelAllowed()
{
    QFETCH(QString, subscription);
    QFETCH(bool, allowed);
    const BillingSubscription s = BillingSubscription::fromJson(obj(subscription.toStdString()));
    QCOMPARE(canCancel(&s), allowed);
    // This check and the next ignore the row. Having no subscription means there is nothing to
    // cancel.
    QVERIFY(!canCancel(nullptr));
    // A cancel_at of true carries no date, so its text form is replaced by a phrase instead of
    // being shown as a date.
    QCOMPARE(cancelDate(QStringLiteral("true")), QStringLiteral("the billing period end"));
}

// The hosted page wins over the PDF. What counts is whether the field has a value, not whether
// that value is usable, as the empty and null rows show.
void TestBillingRules::invoiceAddress_data()
{
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<QString>("url");
    QTest::newRow("hosted first")
        << R"({"hosted_invoice_url":"https://h/1","invoice_pdf_url":"https://p/1"})"
        << "https://h/1";
    QTest::newRow("pdf only") << R"({"invoice_pdf_url":"https://p/1"})"
                              << "https://p/1";
    // An empty string is a value and stops the search, so the result is empty although a PDF
    // address exists.
    QTest::newRow("hosted empty hides the pdf")
        << R"({"hosted_invoice_url":"","invoice_pdf_url":"https://p/1"})"
        << "";
    QTest::newRow("none") << R"({})"
                          << "";
    // Null counts as absent, unlike the empty string, so the PDF address is used.
    QTest::newRow("hosted null falls to the pdf")
        << R"({"hosted_invoice_url":null,"invoice_pdf_url":"https://p/1"})"
        << "https://p/1";
    QTest::newRow("both null") << R"({"hosted_invoice_url":null,"invoice_pdf_url":null})"
                               << "";
}

void TestBillingRules::invoiceAddress()
{
    QFETCH(QString, invoice);
    QFETCH(QString, url);
    QCOMPARE(BillingInvoice::fromJson(obj(invoice.toStdString())).url(), url);
}

void TestBillingRules::keyLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("two words") << "pending_payment"
                               << "Pending Payment";
    QTest::newRow("one word") << "active"
                              << "Active";
    // Only the first letter of each piece is raised; "URL" keeps its capitals instead of becoming
    // "Url".
    QTest::newRow("rest unchanged") << "api_URL"
                                    << "Api URL";
    // Empty pieces stay, each giving its blank.
    QTest::newRow("double underscore") << "active__campaigns"
                                       << "Active  Campaigns";
    QTest::newRow("leading") << "_seats"
                             << " Seats";
    QTest::newRow("trailing") << "seats_"
                              << "Seats ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestBillingRules::keyLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(codeAsTitle(key), label);
}

// Payments and invoices share these rows, so both must choose their date alike: paid_at first,
// then created_at.
void TestBillingRules::historyDate_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("date");
    QTest::newRow("paid") << R"({"paid_at":"2026-03-02","created_at":"2026-03-01"})"
                          << "2026-03-02";
    QTest::newRow("no paid") << R"({"created_at":"2026-03-01"})"
                             << "2026-03-01";
    QTest::newRow("paid null") << R"({"paid_at":null,"created_at":"2026-03-01"})"
                               << "2026-03-01";
    // As with invoice addresses, an empty text counts as given and hides created_at, while null in
    // the row above does not.
    QTest::newRow("paid empty stays") << R"({"paid_at":"","created_at":"2026-03-01"})"
                                      << "";
    QTest::newRow("none") << R"({})"
                          << "";
}

void TestBillingRules::historyDate()
{
    QFETCH(QString, entry);
    QFETCH(QString, date);
    QCOMPARE(BillingPayment::fromJson(obj(entry.toStdString())).date(), date);
    QCOMPARE(BillingInvoice::fromJson(obj(entry.toStdString())).date(), date);
}

// The list and the detail view have separate expectations because they differ for pending_payment:
// paying is offered in the list only. The last column tells whether the campaign still holds
// reserved money.
void TestBillingRules::campaignActions_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("pending_payment") << "pending_payment"
                                     << "pay"
                                     << "" << false;
    QTest::newRow("pending_review") << "pending_review"
                                    << "pause end"
                                    << "pause end" << true;
    QTest::newRow("approved") << "approved"
                              << "pause end"
                              << "pause end" << true;
    QTest::newRow("active") << "active"
                            << "pause end"
                            << "pause end" << true;
    QTest::newRow("paused") << "paused"
                            << "resume end"
                            << "resume end" << true;
    QTest::newRow("rejected") << "rejected"
                              << ""
                              << "" << false;
    QTest::newRow("completed") << "completed"
                               << ""
                               << "" << false;
    // Statuses are matched with their exact case, so "Active" is treated as unknown: no actions
    // and no reservation.
    QTest::newRow("other case") << "Active"
                                << ""
                                << "" << false;
}

void TestBillingRules::campaignActions()
{
    QFETCH(QString, status);
    QFETCH(QString, list);
    QFETCH(QString, detail);
    QFETCH(bool, reserved);
    // Names the allowed actions in a fixed order: pay, pause, resume, end. Expected strings in the
    // table must follow that order, and an empty string means no action.
    const auto names = [](const CampaignActions &a) {
        QStringList out;
        if (a.pay)
            out.append("pay");
        if (a.pause)
            out.append("pause");
        if (a.resume)
            out.append("resume");
        if (a.end)
            out.append("end");
        return out.join(' ');
    };
    QCOMPARE(names(listActions(status)), list);
    QCOMPARE(names(detailActions(status)), detail);
    QCOMPARE(holdsReservation(status), reserved);
}

void TestBillingRules::campaignLines()
{
    // A rejected campaign holds no reservation, so its budget line speaks of unspent money
    // returned. The 4850.0 is written as a decimal and is not taken as a whole number, which is
    // why 0.00 appears and not 48.50, while the text "150" reads as 1.50.
    const QString rejected = Billing::campaignLines(AdvertiserCampaign::fromJson(obj(
        R"({"type":"sponsored_load","status":"rejected","budget_cents":5000,"spent_cents":"150",
            "unspent_cents":4850.0,"target_countries":[],"rejection_reason":"Blurry picture"})")));
    // All lines are compared, so this also proves what is left out: an empty country list gives no
    // countries line. Missing dates leave just " to ", and missing counters read as 0.
    QCOMPARE(rejected.split('\n'),
             QStringList({"Sponsored Load",
                          "Budget 50.00 EUR - spent 1.50 EUR - unspent returned 0.00 EUR", " to ",
                          "0 impressions - 0 clicks - 0 chats started", "Reason: Blurry picture"}));
    // A paused campaign holds its reservation, so remaining_cents is shown as reserved. A negative
    // amount keeps its sign: -250 becomes -2.50.
    const QString paused = Billing::campaignLines(AdvertiserCampaign::fromJson(
        obj(R"({"type":"banner","status":"paused","budget_cents":1000,"remaining_cents":-250,
                "impressions":12,"clicks":"3","target_countries":["DE","AT"]})")));
    QVERIFY2(paused.contains("reserved -2.50 EUR"), qPrintable(paused));
    QVERIFY2(paused.contains("12 impressions - 3 clicks - 0 chats started"), qPrintable(paused));
    // Checking the end of the text also proves that no reason line follows when the campaign has
    // none.
    QVERIFY2(paused.endsWith("Countries: DE, AT"), qPrintable(paused));
}

// An id is accepted as a whole number or as digits in text. The decimal 5.0 is refused although it
// equals 5.
void TestBillingRules::wholeNumberIds_data()
{
    QTest::addColumn<QString>("campaign");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::newRow("number") << R"({"id":501})" << qint64(501);
    QTest::newRow("text") << R"({"id":"77"})" << qint64(77);
    QTest::newRow("decimal") << R"({"id":5.0})" << qint64(-1);
    QTest::newRow("word") << R"({"id":"abc"})" << qint64(-1);
    QTest::newRow("absent") << R"({})" << qint64(-1);
}

void TestBillingRules::wholeNumberIds()
{
    QFETCH(QString, campaign);
    QFETCH(qint64, id);
    const std::optional<qint64> read =
        AdvertiserCampaign::fromJson(obj(campaign.toStdString())).wholeId;
    // -1 stands for "no id" in the table, so a row could not tell a real id of -1 from a missing
    // one.
    QCOMPARE(read.value_or(-1), id);
}

// Each row changes little from a valid draft, so the expected problem can be traced to one cause.
// The available balance is in cents, while the budget is the text typed into the form, in euros.
void TestBillingRules::draftChecks_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("chosen"); // load, vehicle or picture
    QTest::addColumn<int>("endDays");
    QTest::addColumn<int>("problem");
    // The enum values are carried as int, which Qt Test can store in a column and print on failure
    // without further registration.
    const int none = int(DraftProblem::none);
    const int balance = int(DraftProblem::balance);
    const int required = int(DraftProblem::required);
    QTest::newRow("valid load") << "sponsored_load"
                                << "T"
                                << "50.00" << qint64(5000) << true << 7 << none;
    // The one-euro minimum applies to the typed amount and not to rounded cents: 0.999 would round
    // to 100 cents and slip through.
    QTest::newRow("0.999 is below one euro") << "sponsored_load"
                                             << "T"
                                             << "0.999" << qint64(5000) << true << 7 << required;
    // One euro is 100 cents, one more than the 99 available, so the minimum is met but the balance
    // is not.
    QTest::newRow("1 with 99 cents") << "banner"
                                     << "T"
                                     << "1" << qint64(99) << true << 7 << balance;
    // Two things are wrong here, and the balance is reported first: 80 euros are 8000 cents
    // against 5000, ahead of the missing title.
    QTest::newRow("empty title over the balance") << "banner"
                                                  << ""
                                                  << "80" << qint64(5000) << true << 7 << balance;
    QTest::newRow("no load chosen") << "sponsored_load"
                                    << "T"
                                    << "5" << qint64(5000) << false << 7 << required;
    QTest::newRow("no vehicle chosen") << "sponsored_vehicle"
                                       << "T"
                                       << "5" << qint64(5000) << false << 7 << required;
    QTest::newRow("no picture") << "banner"
                                << "T"
                                << "5" << qint64(5000) << false << 7 << required;
    QTest::newRow("end before start") << "banner"
                                      << "T"
                                      << "5" << qint64(5000) << true << -1 << required;
    // A comma works as the decimal separator. The 12,5 gives 1250 cents, exactly the balance, and
    // spending all of it is allowed.
    QTest::newRow("comma budget") << "banner"
                                  << "T"
                                  << "12,5" << qint64(1250) << true << 7 << none;
    // Infinity parses as a floating-point number and would exceed any balance, yet the answer is
    // required and not balance: it has to be refused as an amount before the balance is compared.
    QTest::newRow("infinity") << "banner"
                              << "T"
                              << "Infinity" << qint64(5000) << true << 7 << required;
    QTest::newRow("negative") << "banner"
                              << "T"
                              << "-5" << qint64(5000) << true << 7 << required;
}

void TestBillingRules::draftChecks()
{
    QFETCH(QString, type);
    QFETCH(QString, title);
    QFETCH(QString, budget);
    QFETCH(qint64, available);
    QFETCH(bool, chosen);
    QFETCH(int, endDays);
    QFETCH(int, problem);
    CampaignDraft draft;
    draft.type = type;
    draft.title = title;
    draft.budgetText = budget;
    draft.startsAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    draft.endsAt = draft.startsAt.addDays(endDays);
    // Only the item that belongs to the type is set, so each valid row also shows that the other
    // two are not demanded. Without this block all three stay empty.
    if (chosen) {
        draft.loadId = type == "sponsored_load" ? std::optional<qint64>(104) : std::nullopt;
        draft.vehicleId = type == "sponsored_vehicle" ? std::optional<qint64>(201) : std::nullopt;
        if (type == "banner") {
            draft.creative = ApiUpload{"creative", "b.png", "png"};
        }
    }
    QCOMPARE(int(draftProblem(draft, available)), problem);
}

// The fields column holds the full request text, so the order of fields, the formats and the
// absence of optional ones are all checked together.
void TestBillingRules::campaignRequest_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("countries");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("picture");
    // 12.345 euros are 1234.5 cents, rounded up to 1235. Of the countries, only two-letter codes
    // survive, trimmed and in upper case: the empty piece, "hun" and "x" are dropped, and the
    // indexes still run 0, 1 without gaps.
    QTest::newRow("sponsored load, picture left out")
        << "sponsored_load"
        << "12.345"
        << " de, at,,hun, x "
        << "type=sponsored_load&title=Title&budget_cents=1235&starts_at=2026-03-10T00:00:00.000&"
           "ends_at=2026-03-17T00:00:00.000&load_id=104&destination_url=https://a.example&"
           "target_countries[0]=DE&target_countries[1]=AT"
        << false;
    // An empty country text sends no target_countries field at all, not an empty one.
    QTest::newRow("banner with picture")
        << "banner"
        << "50.00"
        << ""
        << "type=banner&title=Title&budget_cents=5000&starts_at=2026-03-10T00:00:00.000&"
           "ends_at=2026-03-17T00:00:00.000&destination_url=https://a.example"
        << true;
    // The vehicle id takes the place that load_id has for a load, and 7,5 becomes 750 cents.
    QTest::newRow("vehicle")
        << "sponsored_vehicle"
        << "7,5"
        << "XK"
        << "type=sponsored_vehicle&title=Title&budget_cents=750&starts_at=2026-03-10T00:00:00.000&"
           "ends_at=2026-03-17T00:00:00.000&vehicle_id=201&destination_url=https://a.example&"
           "target_countries[0]=XK"
        << false;
}

void TestBillingRules::campaignRequest()
{
    QFETCH(QString, type);
    QFETCH(QString, budget);
    QFETCH(QString, countries);
    QFETCH(QString, fields);
    QFETCH(bool, picture);
    CampaignDraft draft;
    draft.type = type;
    // The blanks around the title and the address are there to be trimmed; the expected fields
    // contain neither.
    draft.title = QStringLiteral("  Title ");
    draft.destinationUrl = QStringLiteral(" https://a.example ");
    draft.budgetText = budget;
    draft.countriesText = countries;
    draft.startsAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    draft.endsAt = draft.startsAt.addDays(7);
    draft.loadId = type == "sponsored_load" ? std::optional<qint64>(104) : std::nullopt;
    draft.vehicleId = type == "sponsored_vehicle" ? std::optional<qint64>(201) : std::nullopt;
    // A picture is set for every type on purpose: the load and vehicle rows then prove that it is
    // left out of their uploads.
    draft.creative = ApiUpload{"creative", "b.png", "png"};
    QCOMPARE(fieldsText(campaignFields(draft)), fields);
    const QList<ApiUpload> uploads = campaignUploads(draft);
    // The size is checked first because QCOMPARE leaves the function on failure, so first() below
    // is not called on an empty list.
    QCOMPARE(uploads.size(), picture ? 1 : 0);
    if (picture) {
        QCOMPARE(uploads.first().field, QStringLiteral("creative"));
        QCOMPARE(uploads.first().filename, QStringLiteral("b.png"));
    }
}

// The series run in parallel: each has one entry per day, so the same index means the same day in
// all of them. A missing figure must therefore become 0 and not be skipped, or later days would
// shift.
void TestBillingRules::chartFigures()
{
    const Json::Value rows = TestSupport::value(
        R"([{"metric_date":"2026-12-08","impressions":"40","clicks":3},
            {"metric_date":"2026-12-09","impressions":12.5,"chats_started":2}])");
    const DailySeries series = dailySeries(campaignDays(&rows));
    QCOMPARE(series.days, QStringList({"2026-12-08", "2026-12-09"}));
    // The text "40" is read as a number, but 12.5 is no whole count and becomes 0 instead of being
    // rounded.
    QCOMPARE(series.impressions, QList<qint64>({40, 0}));
    QCOMPARE(series.clicks, QList<qint64>({3, 0}));
    QCOMPARE(series.chats, QList<qint64>({0, 2}));
}

VARNEL_TEST_MAIN(TestBillingRules)

} // namespace tst_billing_rules

#include "tst_billing_rules.moc"
