// The console's plans tab: the plan body Save makes of the form (as a table), the limits
// text, the card and the dialog's first values, and the tab against the stand-in server:
// the list, creating and editing a plan, input that never reaches the server, a refused save
// that keeps the dialog open, a double press, a failed load, the staff check, screenshots.

#include "admin_console_fixture.h"
#include "features/admin/admin_plan_rules.h"
#include "features/admin/admin_plans_tab.h"
#include "l10n/localization_scope.h"
#include "ui/icon.h"
#include "ui/kit.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QTest>

namespace tst_admin_plans {

using namespace Admin;
using namespace AdminConsoleTest;
using StoreTest::jsonReply;

namespace {

// Boost.JSON keeps an object's members in the order they were inserted, so comparing this text
// checks the order of the keys as well as their values.
QString compact(const Json::Value &value)
{
    return QString::fromStdString(boost::json::serialize(value));
}

// Takes its strings and body by value because a coroutine can outlive the caller's temporaries;
// its frame then owns the copies. The client is a plain pointer and must live until the task ends.
// The reply is dropped, as the callers care only whether the request throws. The body is not used
// for GET, and a method other than GET or POST is sent as PUT.
QCoro::Task<void> send(ApiClient *api, QString method, QString path, Json::Object body)
{
    QCoro::Task<Json::Object> request = method == "GET"    ? api->get(path)
                                        : method == "POST" ? api->post(path, body)
                                                           : api->put(path, body);
    co_await std::move(request);
}

// The plan the server sent as this JSON.
SubscriptionPlan planOf(std::string_view json)
{
    return SubscriptionPlan::fromJson(TestSupport::object(json));
}

// A form that saves: what a staff member types for a new plan.
PlanForm validForm()
{
    // Starts from the defaults of a new plan, so what is not set below keeps them: currency EUR,
    // interval month, colour #14B8A6, sort order 0, active. The blanks around the code,
    // description and Stripe price are there to show the trimming in the body that planBody()
    // compares.
    PlanForm f = planForm(std::nullopt);
    f.code = QStringLiteral(" gold ");
    f.name = QStringLiteral("Gold");
    f.description = QStringLiteral(" For busy fleets ");
    f.price = QStringLiteral("49");
    f.stripePrice = QStringLiteral(" price_gold ");
    f.limits = QStringLiteral("members=5");
    f.entitlements = QStringLiteral("analytics");
    return f;
}

} // namespace

// The rule tests feed forms and JSON straight to the Admin functions. The tab tests go through
// openPlans() and openDialog(), fill the fields by object name, press Save and then check both the
// dialog and the requests the server recorded. They share one Console per test, which holds the
// fixture, its server and the screen. A test that changes a route has to do so at the right point
// between opening the tab and pressing Save, because loads and reloads use the same address.
class TestAdminPlans : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void planBody_data();
    void planBody();
    void planLimitsText_data();
    void planLimitsText();
    void planCardTexts_data();
    void planCardTexts();
    void dialogFirstValues();
    void planRequestPath();

    void listsPlansAndCreatesOne();
    void editSendsPutAndKeepsTheDialogOnRefusal();
    void refusedInputSendsNothing();
    void doublePressSendsOnce();
    void failedLoadShowsItsText();
    void staffOnlyRoutes();

    void screenshots();

private:
    AdminListTab *openPlans(int width = 1500);
    // An invalid planId, the default, opens the dialog for a new plan; a valid one opens that
    // plan's dialog from its card.
    AdminPlanDialog *openDialog(AdminListTab *tab, const QVariant &planId = {});
    // Needs an open dialog, as the lookup starts from it. The fields belong to that dialog, so do
    // not keep a pointer past a save that closes it.
    TextField *field(const char *name) const
    {
        return console->dialog()->findChild<TextField *>(QString::fromLatin1(name));
    }
    std::unique_ptr<Console> console;
};

void TestAdminPlans::initTestCase()
{
    Kit::initialise();
}

void TestAdminPlans::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    // A new Console for every test and table row, so request counts start again and a plan created
    // in one test does not show in the next.
    console = std::make_unique<Console>();
}

void TestAdminPlans::cleanup()
{
    console.reset();
}

// --- Rules ----------------------------------------------------------------------------

void TestAdminPlans::planBody_data()
{
    // A row puts one text into one field of validForm() and names the problem expected. Where
    // there is none, "key" and "sent" give a member of the body and its JSON. To test a further
    // field, add it to the lookup in planBody() too.
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sent");       // the key's value in the body, as JSON
    QTest::addColumn<QString>("fieldError"); // the price's or sort order's field error

    using P = PlanSave::Problem;
    const int none = int(P::none);
    QTest::newRow("whole price") << "price"
                                 << "49" << none << "price_cents"
                                 << "4900"
                                 << "";
    QTest::newRow("cents") << "price"
                           << "19.99" << none << "price_cents"
                           << "1999"
                           << "";
    // A comma counts as the decimal separator here: 12,5 is 12.50, or 1250 cents. The refund
    // amount on the payments tab refuses the same text, so the two parsers cannot be swapped.
    QTest::newRow("comma") << "price"
                           << "12,5" << none << "price_cents"
                           << "1250"
                           << "";
    // 1.005 is 100.5 cents and goes up to 101. A binary double holds slightly less than 1.005 and
    // could end at 100, so the rounding must follow the decimal digits.
    QTest::newRow("half cent away from zero") << "price"
                                              << "1.005" << none << "price_cents"
                                              << "101"
                                              << "";
    // 100.49 cents give 100. Rounding in two steps, first to 1.005 and then to cents, would
    // wrongly give 101.
    QTest::newRow("below half a cent") << "price"
                                       << "1.0049" << none << "price_cents"
                                       << "100"
                                       << "";
    // The form does not refuse a negative price; it goes out as -500 and the server decides.
    // editSendsPutAndKeepsTheDialogOnRefusal depends on this to get a refusal.
    QTest::newRow("negative sent as typed") << "price"
                                            << "-5" << none << "price_cents"
                                            << "-500"
                                            << "";
    // Minus half a cent becomes -1, not 0: halves move away from zero on both sides.
    QTest::newRow("negative half away from zero") << "price"
                                                  << "-0.005" << none << "price_cents"
                                                  << "-1"
                                                  << "";
    QTest::newRow("empty price is free") << "price"
                                         << " " << none << "price_cents"
                                         << "0"
                                         << "";
    QTest::newRow("letters") << "price"
                             << "abc" << int(P::badNumber) << ""
                             << ""
                             << "Enter a price such as 49.90.";
    QTest::newRow("infinity") << "price"
                              << "Infinity" << int(P::badNumber) << ""
                              << ""
                              << "Enter a finite price.";
    // The sign does not keep the word from being recognised, so the message is the one about a
    // finite price and not the one for letters.
    QTest::newRow("not a number") << "price"
                                  << "-NaN" << int(P::badNumber) << ""
                                  << ""
                                  << "Enter a finite price.";
    // An ordinary conversion to double would accept 1e3 as 1000. Here exponents are refused as if
    // they were letters.
    QTest::newRow("exponent") << "price"
                              << "1e3" << int(P::badNumber) << ""
                              << ""
                              << "Enter a price such as 49.90.";
    // The figure itself fits into 64 bits, but its cents do not: 99999999999999999 times 100 is
    // about 10^19, above the signed limit of about 9.22 * 10^18. The bound has to be tested on the
    // cents.
    QTest::newRow("beyond 64-bit cents") << "price"
                                         << "99999999999999999" << int(P::badNumber) << ""
                                         << ""
                                         << "The price is too large.";
    QTest::newRow("two signs") << "price"
                               << "--5" << int(P::badNumber) << ""
                               << ""
                               << "Enter a price such as 49.90.";
    QTest::newRow("code of blanks") << "code"
                                    << "   " << int(P::missingCode) << ""
                                    << ""
                                    << "";
    QTest::newRow("name of blanks") << "name"
                                    << " " << int(P::missingName) << ""
                                    << ""
                                    << "";
    // The colour is brought to one form: the hash is added and the letters are upper-cased. The
    // next row shows that five digits are refused, not padded.
    QTest::newRow("colour without hash") << "color"
                                         << "14b8a6" << none << "highlight_color"
                                         << "\"#14B8A6\""
                                         << "";
    QTest::newRow("five-digit colour") << "color"
                                       << "#14B8A" << int(P::badColor) << ""
                                       << ""
                                       << "";
    QTest::newRow("currency upper-cased") << "currency"
                                          << " eur " << none << "currency"
                                          << "\"EUR\""
                                          << "";
    // A blank Stripe price is sent as null, so the key stays in the body.
    QTest::newRow("blank Stripe price") << "stripe"
                                        << "  " << none << "stripe_price_id"
                                        << "null"
                                        << "";
    // The text is cut at the commas, the parts are trimmed and blank ones dropped, which turns
    // five parts into two. Repeats are kept, as the next row shows.
    QTest::newRow("entitlements split") << "entitlements"
                                        << "analytics, ,team_access,," << none << "entitlements"
                                        << "[\"analytics\",\"team_access\"]"
                                        << "";
    QTest::newRow("entitlement repeats kept") << "entitlements"
                                              << "analytics,analytics" << none << "entitlements"
                                              << "[\"analytics\",\"analytics\"]"
                                              << "";
    // Lines may end in either style, and blanks around the key and value go. Whole numbers become
    // JSON numbers, while other text such as "gold tier" stays a string with its inner blank.
    QTest::newRow("limits") << "limits"
                            << "members=5\nloads = 20\r\nnote=gold tier" << none << "limits"
                            << "{\"members\":5,\"loads\":20,\"note\":\"gold tier\"}"
                            << "";
    QTest::newRow("sort order") << "sort"
                                << " 15 " << none << "sort_order"
                                << "15"
                                << "";
    QTest::newRow("empty sort order") << "sort"
                                      << "" << none << "sort_order"
                                      << "0"
                                      << "";
    QTest::newRow("sort order letters") << "sort"
                                        << "first" << int(P::badNumber) << ""
                                        << ""
                                        << "Enter a whole number, such as 10.";
    // "active" is a switch and not a text field, so planBody() handles it apart and does not read
    // the text "off".
    QTest::newRow("inactive") << "active"
                              << "off" << none << "is_active"
                              << "false"
                              << "";
}

void TestAdminPlans::planBody()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    QFETCH(int, problem);
    QFETCH(QString, key);
    QFETCH(QString, sent);
    QFETCH(QString, fieldError);

    PlanForm f = validForm();
    // Maps a row's field name to the string inside f that it changes, so f must stay in place
    // while the map is in use. QHash::value gives a null pointer for an unknown name and the
    // assignment below writes through it: a new field name in the table needs an entry here.
    QHash<QString, QString *> fields{{"price", &f.price},
                                     {"code", &f.code},
                                     {"name", &f.name},
                                     {"color", &f.highlightColor},
                                     {"currency", &f.currency},
                                     {"stripe", &f.stripePrice},
                                     {"entitlements", &f.entitlements},
                                     {"limits", &f.limits},
                                     {"sort", &f.sortOrder}};
    if (fieldName == "active") {
        f.active = false;
    } else {
        *fields.value(fieldName) = text;
    }
    const PlanSave save = planSave(f);
    QCOMPARE(int(save.problem), problem);
    // Rows about the sort order are compared with its own error, the others with the price's. A
    // row about the code or the colour thus also checks that the price is not blamed.
    QCOMPARE(fieldName == "sort" ? save.sortOrderError : save.priceError, fieldError);
    if (!save.ok()) {
        // A refused form leaves no partial body behind that could be sent by mistake.
        QVERIFY(save.body.empty());
        return;
    }
    // The body has these twelve keys in this order whichever field was changed; blank fields do
    // not drop out.
    QCOMPARE(StoreTest::Fixture::keys(save.body),
             (QStringList{"code", "name", "description", "price_cents", "currency",
                          "billing_interval", "stripe_price_id", "limits", "entitlements",
                          "highlight_color", "is_active", "sort_order"}));
    QCOMPARE(compact(save.body.at(key.toStdString())), sent);
    // One kind of row is enough for this check, since the price rows leave the other fields as
    // validForm() set them.
    if (fieldName == "price") {
        // The rest of the body is what the form held.
        Json::Object rest;
        // Copies everything except the price, which differs from row to row, and keeps the order
        // so that the text below can be compared.
        for (const auto &entry : save.body) {
            if (entry.key() != "price_cents") {
                rest[entry.key()] = entry.value();
            }
        }
        QCOMPARE(compact(rest),
                 QString(R"({"code":"gold","name":"Gold","description":"For busy fleets",)"
                         R"("currency":"EUR","billing_interval":"month","stripe_price_id":)"
                         R"("price_gold","limits":{"members":5},"entitlements":["analytics"],)"
                         R"("highlight_color":"#14B8A6","is_active":true,"sort_order":0})"));
    }
}

void TestAdminPlans::planLimitsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("limits");
    // The second "loads" replaces 20 with 30 but keeps the key's first place, between members and
    // note. The line without a key and the one without an equals sign are skipped without an
    // error.
    QTest::newRow("skips, trims and replaces in place")
        << "members=5\nloads = 20\nnote=gold tier\n=3\nno equals sign\nloads=30"
        << R"({"members":5,"loads":30,"note":"gold tier"})";
    QTest::newRow("further equals signs belong to the value") << "formula=a=b"
                                                              << R"({"formula":"a=b"})";
    QTest::newRow("blank key") << "  =4"
                               << "{}";
    // Signed and hexadecimal whole numbers are read: +4 is 4 and 0x1F is 31. "0x" has no digits
    // and 1.5 is not whole, so both stay text and nothing typed is lost or rounded.
    QTest::newRow("signs and hexadecimal") << "a=-3\nb=+4\nc=0x1F\nd=0x\ne=1.5"
                                           << R"({"a":-3,"b":4,"c":31,"d":"0x","e":"1.5"})";
    // This is 2^63, one more than a signed 64-bit integer can hold. It is kept as text and does
    // not wrap to a negative limit.
    QTest::newRow("beyond 64 bits stays text") << "big=9223372036854775808"
                                               << R"({"big":"9223372036854775808"})";
    QTest::newRow("empty value") << "members="
                                 << R"({"members":""})";
}

void TestAdminPlans::planLimitsText()
{
    QFETCH(QString, text);
    QFETCH(QString, limits);
    QCOMPARE(compact(parsePlanLimits(text)), limits);
}

void TestAdminPlans::planCardTexts_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // The subtitle has four lines: description, limits, entitlements, Stripe price. Some keys have
    // a wording of their own, such as "Active loads" for loads, whereas api_calls reads as its key
    // with the underscore replaced.
    QTest::newRow("full")
        << R"({"name":"Standard","price_cents":4900,"currency":"EUR","billing_interval":"month",)"
           R"("description":"Most teams","limits":{"members":5,"loads":20,"active_vehicles":3,)"
           R"("active_campaigns":2,"api_calls":100},"entitlements":["sponsored_posts","browse_diruzada",)"
           R"("priority_support"],"stripe_price_id":"price_1","is_active":true})"
        << true << "Standard  - 49.00 EUR/month"
        << "Most teams\nMembers: 5  - Active loads: 20  - Active vehicles: 3  - Active campaigns: 2"
           "  - Api calls: 100\nSponsored campaigns, paid from ad balance  - Browse exchange  - "
           "Priority support\nStripe: price_1";
    // Entitlements may also come as an object, and then a key counts when its value is the boolean
    // true; the text "true" does not. The price is accepted as text. Without is_active the card
    // shows the plan as inactive, while planForm() turns the switch on for such a plan, so the two
    // defaults must not be merged unnoticed.
    QTest::newRow("entitlements as an object, no is_active")
        << R"({"name":"Pro","price_cents":"1999","currency":"EUR","billing_interval":"year",)"
           R"("entitlements":{"analytics":true,"team_access":false,"post_diruzada":"true"}})"
        << false << "Pro  - 19.99 EUR/year"
        << "Campaign analytics";
    // 12.0 is a JSON double, not an integer, so the price reads as 0 cents. Null limits and
    // entitlements that are neither a list nor an object are tolerated.
    QTest::newRow("limits null, no Stripe price, inactive")
        << R"({"name":"Old","price_cents":12.0,"currency":"EUR","billing_interval":"month",)"
           R"("limits":null,"stripe_price_id":"","is_active":false,"entitlements":"all"})"
        << false << "Old  - 0.00 EUR/month"
        << "";
}

void TestAdminPlans::planCardTexts()
{
    QFETCH(QString, plan);
    QFETCH(bool, active);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    const PlanCardModel m = planCard(planOf(plan.toStdString()));
    QCOMPARE(m.active, active);
    QCOMPARE(m.title, title);
    QCOMPARE(m.subtitle, subtitle);
}

void TestAdminPlans::dialogFirstValues()
{
    const PlanForm fresh = planForm(std::nullopt);
    QCOMPARE((QStringList{fresh.code, fresh.name, fresh.description, fresh.stripePrice,
                          fresh.limits, fresh.entitlements}),
             QStringList(6, QString()));
    QCOMPARE(fresh.price, QString("0.00"));
    QCOMPARE(fresh.currency, QString("EUR"));
    QCOMPARE(fresh.interval, QString("month"));
    QCOMPARE(fresh.highlightColor, QString("#14B8A6"));
    QCOMPARE(fresh.sortOrder, QString("0"));
    QVERIFY(fresh.active);

    // The way back from a stored plan to editable text, with parts of the plan missing from the
    // JSON.
    const PlanForm stored = planForm(
        planOf(R"({"id":7,"code":"pro","price_cents":-50,"limits":{"members":5,"note":"x"},)"
               R"("entitlements":{"analytics":true,"team_access":false},"sort_order":3})"));
    // -50 cents have a whole part of 0, so the sign has to be written separately; dividing by 100
    // and printing the two parts would lose it.
    QCOMPARE(stored.price, QString("-0.50"));
    // One key=value pair per line, the form parsePlanLimits() reads, so limits that are opened and
    // saved unchanged come back the same.
    QCOMPARE(stored.limits, QString("members=5\nnote=x"));
    QCOMPARE(stored.entitlements, QString("analytics"));
    QCOMPARE(stored.sortOrder, QString("3"));
    QVERIFY(stored.active); // no is_active: on
    QVERIFY(!planForm(planOf(R"({"is_active":false})")).active);
    // The text "false" is not the boolean false, so it does not switch the plan off.
    QVERIFY(planForm(planOf(R"({"is_active":"false"})")).active);
}

void TestAdminPlans::planRequestPath()
{
    QCOMPARE(planRequest(std::nullopt)->method, QString("POST"));
    // A plan without an id is treated like a new one and goes to the list's address.
    QCOMPARE(planRequest(planOf(R"({"code":"x"})"))->path, QString("/admin/plans"));
    const auto put = planRequest(planOf(R"({"id":"a/b?c"})"));
    QCOMPARE(put->method, QString("PUT"));
    // The slash and question mark are percent-encoded. Sent raw, "a/b?c" would become two path
    // segments and a query, and would address something else.
    QCOMPARE(put->path, QString("/admin/plans/a%2Fb%3Fc"));
    // A blank id is not the same as a missing one: there is no request at all, so a damaged id
    // cannot create a second plan.
    QVERIFY(!planRequest(planOf(R"({"id":" "})")));
}

// --- The tab ------------------------------------------------------------------------

AdminListTab *TestAdminPlans::openPlans(int width)
{
    // Returns once the first load is over, whether it ended in content or in error, so a test that
    // wants a failing load sets its override before this call. The tab can be null and is tested
    // before its page is read.
    console->open(width);
    AdminListTab *tab = console->tab(AdminScreen::plansTab);
    if (tab) {
        QTRY_LOOP_IMPL_PUBLIC(tab->page()->state() != AdminLoadablePage::State::loading, 5000);
    }
    return tab;
}

AdminPlanDialog *TestAdminPlans::openDialog(AdminListTab *tab, const QVariant &planId)
{
    if (planId.isValid()) {
        // The card's menu button leads straight to that plan's dialog. The function itself reports
        // nothing: null means that no plan dialog was on top within three seconds.
        QWidget *card = console->cardOf(tab, "planId", planId);
        console->click(card ? shownChild<IconButton>(card, "admin-card-menu") : nullptr);
    } else {
        console->click(shownChild<Button>(tab, "admin-plans-new"));
    }
    QTRY_LOOP_IMPL_PUBLIC(qobject_cast<AdminPlanDialog *>(console->dialog()), 3000);
    return qobject_cast<AdminPlanDialog *>(console->dialog());
}

void TestAdminPlans::listsPlansAndCreatesOne()
{
    AdminListTab *tab = openPlans();
    QVERIFY(tab);
    QCOMPARE(shownChild<TextLabel>(tab, "admin-plans-count")->fullText(),
             QString("4 subscription plans"));
    QWidget *legacy = console->cardOf(tab, "planId", QString("4"));
    QVERIFY(legacy);
    QCOMPARE(shownChild<TextLabel>(legacy, "admin-card-title")->fullText(),
             QString("Legacy Basic  - 19.00 EUR/month"));
    // The static cast is unchecked and rests on this list holding plan cards. The pause icon marks
    // the plan as inactive, which is why it is missing from the names offered to companies further
    // down.
    QCOMPARE(static_cast<AdminPlanCard *>(legacy)->icon()->name(), QString("pause_circle_outline"));

    AdminPlanDialog *dialog = openDialog(tab);
    QVERIFY(dialog);
    QCOMPARE(field("admin-plan-price")->text(), QString("0.00"));
    QCOMPARE(field("admin-plan-color")->text(), QString("#14B8A6"));
    QVERIFY(dialog->findChild<Switch *>("admin-plan-active")->isChecked());
    field("admin-plan-code")->setText("gold");
    field("admin-plan-name")->setText("Gold");
    field("admin-plan-price")->setText("59.5");
    field("admin-plan-limits")->setText("members=8\nloads=80");
    QVERIFY(console->press("Save"));
    // The request is awaited before its body is read. The later waits follow the order of a save:
    // the dialog closes, the list is fetched again, and the count goes from 4 to 5.
    QTRY_COMPARE(console->requests("POST", "/admin/plans"), 1);
    const Json::Object body = console->fx->lastBody("POST", "/admin/plans");
    // 59.5 becomes 5950. as_int64 throws for a double, so this also proves that the price is sent
    // as an integer.
    QCOMPARE(body.at("price_cents").as_int64(), 5950);
    QCOMPARE(compact(body.at("limits")), QString(R"({"members":8,"loads":80})"));
    QTRY_VERIFY(!console->dialog());
    QTRY_COMPARE(console->requests("GET", "/admin/plans"), 2);
    QTRY_COMPARE(shownChild<TextLabel>(tab, "admin-plans-count")->fullText(),
                 QString("5 subscription plans"));
    // The company's plan page offers the new plan, not the inactive one.
    const Json::Object offered =
        TestSupport::await(console->fx->state->api().get("/billing/plans"));
    QStringList names;
    for (const Json::Value &p : offered.at("data").as_array()) {
        names.append(Json::toQString(p.as_object().at("name").as_string()));
    }
    QCOMPARE(names, (QStringList{"Starter", "Business", "Fleet Pro", "Gold"}));
}

void TestAdminPlans::editSendsPutAndKeepsTheDialogOnRefusal()
{
    AdminListTab *tab = openPlans();
    AdminPlanDialog *dialog = openDialog(tab, QString("2"));
    QVERIFY(dialog);
    QCOMPARE(dialog->form().code, QString("business"));
    // A tap outside no longer throws the change away.
    QTest::keyClicks(field("admin-plan-price")->lineEdit(), "0");
    QVERIFY(!console->topEntry()->isDismissible());

    // The form lets a negative price through, so this refusal comes from the server itself and
    // needs no overridden route.
    field("admin-plan-price")->setText("-5");
    QVERIFY(console->press("Save"));
    QTRY_COMPARE(console->requests("PUT", "/admin/plans/2"), 1);
    QTRY_COMPARE(console->snackText(), QString("The price cannot be negative."));
    // The same dialog object, not a new one with the same look, and its Save button must be usable
    // again for the second attempt.
    QCOMPARE(console->dialog(), dialog);
    QCOMPARE(field("admin-plan-price")->text(), QString("-5"));
    QVERIFY(console->dialog()->findChild<Button *>("admin-plan-save")->isEnabled());

    field("admin-plan-price")->setText("55");
    field("admin-plan-name")->setText("Business Plus");
    QVERIFY(console->press("Save"));
    QTRY_COMPARE(console->requests("PUT", "/admin/plans/2"), 2);
    QTRY_VERIFY(!console->dialog());
    QTRY_COMPARE(console->requests("GET", "/admin/plans"), 2);
    // The GET is counted before its reply is in the list. Without this wait and the pump, cardOf()
    // could still find the card with the old title.
    QTRY_VERIFY(!tab->page()->isLoading());
    pump();
    QWidget *card = console->cardOf(tab, "planId", QString("2"));
    QVERIFY(card);
    QCOMPARE(shownChild<TextLabel>(card, "admin-card-title")->fullText(),
             QString("Business Plus  - 55.00 EUR/month"));
    // Its entitlements were an object: the dialog sent the keys that were on.
    QCOMPARE(compact(console->fx->lastBody("PUT", "/admin/plans/2").at("entitlements")),
             QString(R"(["browse_diruzada","post_diruzada","team_access"])"));
}

void TestAdminPlans::refusedInputSendsNothing()
{
    AdminListTab *tab = openPlans();
    openDialog(tab);
    QVERIFY(console->press("Save")); // blank code: nothing happens
    QVERIFY(console->dialog());
    // Code and name are filled in so that the colour is the first thing left to refuse.
    field("admin-plan-code")->setText("gold");
    field("admin-plan-name")->setText("Gold");
    field("admin-plan-color")->setText("#14B8A");
    QVERIFY(console->press("Save"));
    QTRY_COMPARE(console->snackText(), QString("Enter a valid plan color, for example #F59E0B."));
    // Read after the message has appeared, when the press has been dealt with, so the zero is not
    // just a request that is still to come.
    QCOMPARE(console->requests("POST", "/admin/plans"), 0);
    // Lower case without a hash is a valid colour, which leaves the price as the one problem. A
    // bad price is reported at its field, whereas a bad colour goes to the snack bar.
    field("admin-plan-color")->setText("f59e0b");
    field("admin-plan-price")->setText("Infinity");
    QVERIFY(console->press("Save"));
    QCOMPARE(field("admin-plan-price")->errorText(), QString("Enter a finite price."));
    QVERIFY(console->dialog());
    QCOMPARE(console->requests("POST", "/admin/plans"), 0);
}

void TestAdminPlans::doublePressSendsOnce()
{
    AdminListTab *tab = openPlans();
    openDialog(tab);
    field("admin-plan-code")->setText("gold");
    field("admin-plan-name")->setText("Gold");
    // The reply is held back for 300 ms so that the second press falls while the first save is
    // still running.
    console->fx->server.overrideRoute("POST", "/api/admin/plans",
                                      StoreTest::delayed(jsonReply(R"({"data":{}})", 201), 300), 1);
    // The plan is stored but the reload after it fails: the save still counts as done.
    console->fx->server.overrideRoute("GET", "/api/admin/plans",
                                      DevReply::error(500, "Plans are offline."), 1);
    auto *save = console->dialog()->findChild<Button *>("admin-plan-save");
    QVERIFY(console->click(save));
    // Disabled directly after the first click, with no wait, so there is no moment in which a
    // second press could count.
    QVERIFY(!save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    // The dialog closes because the POST succeeded; the failed reload shows on the tab instead.
    // Keeping the dialog open would invite a second save of a plan that already exists.
    QTRY_VERIFY(!console->dialog());
    QCOMPARE(console->requests("POST", "/admin/plans"), 1);
    QTRY_COMPARE(tab->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(tab->page()->errorText(), QString("Plans are offline."));
}

void TestAdminPlans::failedLoadShowsItsText()
{
    // Set before the tab opens and used up by its first load, so the refresh below reaches the
    // real list.
    console->fx->server.overrideRoute("GET", "/api/admin/plans",
                                      DevReply::error(500, "Plans are offline."), 1);
    AdminListTab *tab = openPlans();
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(tab->page()->errorText(), QString("Plans are offline."));
    // This tab has no retry button of that name; the refresh button in its header is the way out
    // of the error.
    QVERIFY(!shownChild<Button>(tab, "admin-retry"));
    QVERIFY(console->click(shownChild<IconButton>(tab, "admin-plans-refresh")));
    QTRY_COMPARE(tab->page()->state(), AdminLoadablePage::State::content);

    // The reply succeeds, but its item is a number and not an object. The tab must report an error
    // here and not show a shorter list.
    console->fx->server.overrideRoute("GET", "/api/admin/plans", jsonReply(R"({"data":[1]})"), 1);
    TestSupport::await(tab->reload());
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::error);
    // An empty list is a state of its own with its own text, and it also shows that the tab
    // recovers from the error before it.
    console->fx->server.overrideRoute("GET", "/api/admin/plans", jsonReply(R"({"data":[]})"), 1);
    TestSupport::await(tab->reload());
    QCOMPARE(tab->page()->emptyText(), QString("No plans configured."));
}

void TestAdminPlans::staffOnlyRoutes()
{
    console->fx->startSignedIn(1);
    ApiClient *api = &console->fx->state->api();
    // A body that passes the form's rules, so a refusal can only be about who is asking and not
    // about what is sent.
    const Json::Object body = planSave(validForm()).body;
    for (const auto &[method, path] : {std::pair<QString, QString>{"GET", "/admin/plans"},
                                       {"POST", "/admin/plans"},
                                       {"PUT", "/admin/plans/1"}}) {
        // send() drops the reply and lets the failure through, which failureOf turns into the
        // message. The routes must refuse reading as well as writing.
        QCOMPARE(TestSupport::failureOf(send(api, method, path, body)),
                 QString("This action is unauthorized."));
    }
    // The refused POST must not have stored its plan either: the four the server started with are
    // still there.
    QCOMPARE(console->fx->server.collection("billing_plans").size(), size_t(4));
}

void TestAdminPlans::screenshots()
{
    // One Console serves every picture here, so what a pass leaves open has to be closed before
    // the next one.
    console->fx->startSignedIn(3);
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        for (const int width : {1500, 700}) {
            AdminListTab *tab = openPlans(width);
            QVERIFY(tab);
            const QString suffix =
                QString("%1_%2").arg(width > 820 ? "wide" : "narrow", dark ? "dark" : "light");
            VARNEL_SCREENSHOT(*console->screen, "admin_plans_" + suffix + ".png");
            if (width > 820) {
                QVERIFY(openDialog(tab, QString("3")));
                pump();
                VARNEL_SCREENSHOT(*console->screen, "admin_plan_dialog_" + suffix + ".png");
                // Closes the dialog and lets the events run, or it would lie over the list in the
                // next picture.
                console->topEntry()->close();
                pump();
            }
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    AdminListTab *tab = openPlans(700);
    openDialog(tab);
    field("admin-plan-code")->setText("gold");
    field("admin-plan-name")->setText("Gold");
    // Letters make Save stop at the price field, so the picture shows the field error in Albanian.
    field("admin-plan-price")->setText("abc");
    QVERIFY(console->press("Save"));
    pump();
    VARNEL_SCREENSHOT(*console->screen, "admin_plan_dialog_new_error_sq.png");
    console->topEntry()->close();
    // Set after the tab has loaded, so it is the awaited reload that fails and the picture shows
    // the finished error state.
    console->fx->server.overrideRoute("GET", "/api/admin/plans",
                                      DevReply::error(500, "Plans are offline."), 1);
    TestSupport::await(tab->reload());
    VARNEL_SCREENSHOT(*console->screen, "admin_plans_error_sq.png");
}

VARNEL_TEST_MAIN(TestAdminPlans)

} // namespace tst_admin_plans

#include "tst_admin_plans.moc"
