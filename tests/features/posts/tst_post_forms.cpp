// The rules of the post forms and of My posts without widgets: typed numbers, stored and
// shown times, the bodies and drafts of both forms, the refusals that offer the plans page,
// the filter entries and the card menus.

#include "base/english_dates.h"
#include "core/app_state_fixture.h"
#include "features/posts/my_posts_rules.h"
#include "features/posts/post_forms.h"
#include "l10n/localization_scope.h"

#include <QTest>

namespace tst_post_forms {

using StoreTest::compact;

namespace {

// The load that the edit rows and the card texts start from. Its pickup is stored with a blank
// between date and time and its expiry with T and Z, so both spellings pass through the edit path
// and must come out alike, as 2027-03-05 14:30:00 and 2027-03-09 18:00:00. Rate, loading meters,
// notes and urgency have no key here, which is why the edit bodies expect null, null, an empty
// text and false.
FreightLoad editedLoad()
{
    return FreightLoad::fromJson(TestSupport::object(R"({
        "id": 41, "reference_number": "VL-41", "origin_country": "Germany",
        "origin_city": "Munich", "origin_city_id": 2001, "destination_country": "Austria",
        "destination_city": "Vienna", "destination_city_id": 2201,
        "pickup_at": "2027-03-05 14:30:00", "expires_at": "2027-03-09T18:00:00Z",
        "equipment_type": "Reefer", "equipment_type_id": 3, "weight": 12000,
        "status": "open"})"));
}

// The stored vehicle behind the edit rows, the restore check and the card subtitles. Its capacity
// is the JSON number 24000, which the form must show as the text 24000.0.
VehiclePost editedVehicle()
{
    return VehiclePost::fromJson(TestSupport::object(R"({
        "id": 7, "truck_type": "Reefer", "equipment_type_id": 3, "current_city": "Munich",
        "current_city_id": 2001, "destination_preference": "Vienna",
        "destination_city_id": 2201, "capacity": 24000, "available_date": "2027-03-01",
        "expires_at": "2027-03-03 23:59:00", "status": "available"})"));
}

// A new load as typed by a user. The blanks around the reference and the weight are deliberate:
// the request body keeps them in the reference but reads the weight as 12000.0, while the draft
// keeps both texts untouched. Delivery, loading meters, notes and urgency stay at their defaults,
// so the rows also show how unset fields are written.
LoadFormValues filledLoad()
{
    LoadFormValues form;
    form.reference = QStringLiteral(" R-1 ");
    form.originCity = QStringLiteral("Munich");
    form.originCountry = QStringLiteral("Germany");
    form.destinationCity = QStringLiteral("Vienna");
    form.destinationCountry = QStringLiteral("Austria");
    // The choices copy the city and country texts, so those must be assigned first. Moved above
    // them, the choices would carry empty names.
    form.originChoice = LocationOption{2001, form.originCity, form.originCountry};
    form.destinationChoice = LocationOption{2201, form.destinationCity, form.destinationCountry};
    form.pickup = {QDate(2027, 3, 5), QTime(14, 30)};
    form.expiry = {QDate(2027, 3, 9), QTime(18, 0)};
    form.equipment = EquipmentOption{3, QStringLiteral("Reefer")};
    form.weight = QStringLiteral(" 12000 ");
    form.rate = QStringLiteral("950.5");
    return form;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot ending in _data to
// fill the rows for the test of the same name. Each test builds its own values, so apart from the
// language set at the start no test depends on another.
class TestPostForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all the tests. The expected labels are English texts, so the language has
    // to be fixed before the first comparison.
    void initTestCase() { LocalizationScope::instance().setLanguage(QStringLiteral("en")); }
    void numbers_data();
    void numbers();
    void storedTimes_data();
    void storedTimes();
    void loadBodies_data();
    void loadBodies();
    void loadDrafts_data();
    void loadDrafts();
    void loadFromDraft();
    void vehicleBodies_data();
    void vehicleBodies();
    void vehicleRestore();
    void deniedOffersBilling_data();
    void deniedOffersBilling();
    void filterEntries_data();
    void filterEntries();
    void menus_data();
    void menus();
    void cardTexts();
    void oneEnglishDateForm();
};

// Two results are expected per text because no number can mean two things. An empty or blank field
// reads as none and is not bad, while 12,5 also reads as none but is bad. A change that merged the
// two cases would fail here.
void TestPostForms::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed"); // "none" when it does not read
    QTest::addColumn<bool>("bad");
    // The parsed column holds the decimal text, in which a whole number still has a fraction part:
    // 12000 becomes 12000.0.
    QTest::newRow("whole") << "12000"
                           << "12000.0" << false;
    QTest::newRow("blanks around") << "  12.5 "
                                   << "12.5" << false;
    QTest::newRow("comma") << "12,5"
                           << "none" << true;
    QTest::newRow("empty") << ""
                           << "none" << false;
    QTest::newRow("only blanks") << "   "
                                 << "none" << false;
    QTest::newRow("letters") << "12t"
                             << "none" << true;
    // Blanks are accepted around a number but not inside it, so a typed thousands gap is refused
    // instead of being read as 12 or 12000.
    QTest::newRow("inner blank") << "12 000"
                                 << "none" << true;
}

void TestPostForms::numbers()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QFETCH(bool, bad);
    const std::optional<double> number = PostForms::parseNumber(text);
    // The number is turned into text so that a single column can hold both a value and the word
    // none for an empty optional.
    QCOMPARE(number ? Json::decimalText(*number) : QStringLiteral("none"), parsed);
    QCOMPARE(PostForms::isBadNumber(text), bad);
}

// Each row gives the stored text, the label shown to the user and the text sent back. Both outputs
// stop at the minute, and an empty pair means that the stored text is not taken as a time at all.
void TestPostForms::storedTimes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("payload");
    QTest::newRow("blank") << "2027-03-05 14:30:00"
                           << "5 Mar 2027, 14:30"
                           << "2027-03-05 14:30:00";
    // The Z is read past and not applied: 14:30 stays 14:30 whatever the zone of the machine.
    QTest::newRow("T and Z, no zone change") << "2027-03-05T14:30:00Z"
                                             << "5 Mar 2027, 14:30"
                                             << "2027-03-05 14:30:00";
    // The offset is dropped without shifting the time. Converted to UTC, this would read 21:45;
    // the expected label keeps 23:45. The ten seconds are written back as 00.
    QTest::newRow("offset kept as written") << "2027-12-31T23:45:10+02:00"
                                            << "31 Dec 2027, 23:45"
                                            << "2027-12-31 23:45:00";
    // Seconds are cut, not rounded: 08:05:59.123 gives 08:05 and not 08:06.
    QTest::newRow("fraction") << "2027-03-05T08:05:59.123Z"
                              << "5 Mar 2027, 08:05"
                              << "2027-03-05 08:05:00";
    QTest::newRow("date only is midnight") << "2027-03-05"
                                           << "5 Mar 2027, 00:00"
                                           << "2027-03-05 00:00:00";
    QTest::newRow("September") << "2027-09-14 06:00:00"
                               << "14 Sep 2027, 06:00"
                               << "2027-09-14 06:00:00";
    // A missing time counts as midnight, but a half-written one makes the whole value unset. The
    // date part is not rescued.
    QTest::newRow("date and hour only is no time") << "2027-03-05T14"
                                                   << ""
                                                   << "";
    QTest::newRow("garbage") << "soon"
                             << ""
                             << "";
    // 30 February does not exist, so the value is unset and does not roll over into March.
    QTest::newRow("bad day") << "2027-02-30 10:00:00"
                             << ""
                             << "";
}

void TestPostForms::storedTimes()
{
    QFETCH(QString, stored);
    QFETCH(QString, label);
    QFETCH(QString, payload);
    const PostDateTime at = PostForms::parseStoredDateTime(stored);
    // The label is asked for even when the time is unset and must then be empty. The payload is
    // only asked for when the time is set, so its result for an unset time is not pinned here.
    QCOMPARE(PostForms::dateTimeLabel(at), label);
    QCOMPARE(at.isSet() ? PostForms::dateTimePayload(at) : QString(), payload);
}

// The bodies are compared as whole compact texts, so the order of the keys, the number format and
// the choice between null and a left-out key all count, not just the values.
void TestPostForms::loadBodies_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("body");
    // An unset delivery leaves its key out altogether, whereas empty loading meters are sent as
    // null.
    QTest::newRow("new")
        << "new"
        << R"({"reference_number":" R-1 ","origin_country":"Germany","origin_city":"Munich","origin_city_id":2001,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","expires_at":"2027-03-09 18:00:00","equipment_type":"Reefer","equipment_type_id":3,"weight":12000.0,"loading_meters":null,"rate":950.5,"currency":"EUR","notes":"","urgent":false})";
    // The empty fields differ: a weight without a number is sent as 0.0, a rate without one as
    // null.
    QTest::newRow("new with delivery, empty weight")
        << "delivery"
        << R"({"reference_number":" R-1 ","origin_country":"Germany","origin_city":"Munich","origin_city_id":2001,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","delivery_at":"2027-03-06 09:00:00","expires_at":"2027-03-09 18:00:00","equipment_type":"Reefer","equipment_type_id":3,"weight":0.0,"loading_meters":13.6,"rate":null,"currency":"EUR","notes":"Fragile","urgent":true})";
    QTest::newRow("edit keeps the load's ids")
        << "edit"
        << R"({"reference_number":"VL-41","origin_country":"Germany","origin_city":"Munich","origin_city_id":2001,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","expires_at":"2027-03-09 18:00:00","equipment_type":"Reefer","equipment_type_id":3,"weight":12000.0,"loading_meters":null,"rate":null,"currency":"EUR","notes":"","urgent":false})";
    QTest::newRow("edit with a new city")
        << "edit new city"
        << R"({"reference_number":"VL-41","origin_country":"Italy","origin_city":"Verona","origin_city_id":2102,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","expires_at":"2027-03-09 18:00:00","equipment_type":"Box trailer","equipment_type_id":2,"weight":12000.0,"loading_meters":null,"rate":null,"currency":"EUR","notes":"","urgent":false})";
    // Only the origin loses its id, as null. The origin country and the untouched destination with
    // id 2201 stay as they were in the load.
    QTest::newRow("edit with a typed-over city drops its id")
        << "edit typed"
        << R"({"reference_number":"VL-41","origin_country":"Germany","origin_city":"Munich Ost","origin_city_id":null,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","expires_at":"2027-03-09 18:00:00","equipment_type":"Reefer","equipment_type_id":3,"weight":12000.0,"loading_meters":null,"rate":null,"currency":"EUR","notes":"","urgent":false})";
}

void TestPostForms::loadBodies()
{
    QFETCH(QString, variant);
    QFETCH(QString, body);
    const FreightLoad load = editedLoad();
    // The variant's prefix decides both where the form comes from and whether a load is handed
    // over below, so a new edit row must have a name that begins with edit.
    LoadFormValues form =
        variant.startsWith(QLatin1String("edit")) ? LoadForm::fromLoad(load) : filledLoad();
    // A null pointer stands for a new post. Otherwise it points at the local load above, which
    // outlives the call that builds the body.
    const FreightLoad *edited = variant.startsWith(QLatin1String("edit")) ? &load : nullptr;
    if (variant == QLatin1String("delivery")) {
        form.delivery = {QDate(2027, 3, 6), QTime(9, 0)};
        form.weight.clear();
        form.loadingMeters = QStringLiteral("13.6");
        // The comma makes this text unreadable as a number, so the body carries null for the rate,
        // where the plain new row sends 950.5.
        form.rate = QStringLiteral("950,5");
        form.notes = QStringLiteral("Fragile");
        form.urgent = true;
    } else if (variant == QLatin1String("edit new city")) {
        // Choice and texts change together, as when a city is picked from a list. The body must
        // then carry 2102 from the choice and not 2001 from the edited load.
        form.originChoice = LocationOption{2102, QStringLiteral("Verona"), QStringLiteral("Italy")};
        form.originCity = QStringLiteral("Verona");
        form.originCountry = QStringLiteral("Italy");
        form.equipment = EquipmentOption{2, QStringLiteral("Box trailer")};
    } else if (variant == QLatin1String("edit typed")) {
        form.originCity = QStringLiteral("Munich Ost");
        // The text alone does not drop the stored id in this test; the flag states that the id no
        // longer belongs to the typed city, and the body then sends null.
        form.editedOriginIdStands = false;
    }
    QCOMPARE(compact(LoadForm::requestBody(form, edited)), body);
}

// A draft keeps what was typed, not what it means: the weight stays the text " 12000 " with its
// blanks. Unset times have no key, while unset ids are written as null. The equipment is kept by
// id alone, without its name.
void TestPostForms::loadDrafts_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("draft");
    QTest::newRow("empty form")
        << false
        << R"({"reference_number":"","origin_country":"","origin_city":"","origin_city_id":null,"destination_country":"","destination_city":"","destination_city_id":null,"equipment_type_id":null,"weight":"","loading_meters":"","rate":"","notes":"","urgent":false})";
    QTest::newRow("filled")
        << true
        << R"({"reference_number":" R-1 ","origin_country":"Germany","origin_city":"Munich","origin_city_id":2001,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","expires_at":"2027-03-09 18:00:00","equipment_type_id":3,"weight":" 12000 ","loading_meters":"","rate":"950.5","notes":"","urgent":false})";
}

void TestPostForms::loadDrafts()
{
    QFETCH(bool, full);
    QFETCH(QString, draft);
    QCOMPARE(compact(LoadForm::draftPayload(full ? filledLoad() : LoadFormValues())), draft);
}

// Saving, loading and saving again must give the same draft. Since the draft holds only the
// equipment id, the list has to be passed in to find the option for id 3 again.
void TestPostForms::loadFromDraft()
{
    const QList<EquipmentOption> equipment{{3, QStringLiteral("Reefer")}};
    const LoadFormValues back =
        LoadForm::fromDraft(LoadForm::draftPayload(filledLoad()), equipment);
    // Comparing the two drafts covers every field a draft holds, in one step. A field that the
    // draft does not hold would go unnoticed here.
    QCOMPARE(compact(LoadForm::draftPayload(back)), compact(LoadForm::draftPayload(filledLoad())));
    // An equipment id the store does not list leaves the choice empty.
    const LoadFormValues unknown = LoadForm::fromDraft(
        TestSupport::object(R"({"equipment_type_id": 99, "origin_city_id": "12"})"), equipment);
    QVERIFY(!unknown.equipment);
    // An id stored as the text "12" is read as the number 12, and the choice exists even though
    // this draft names no city. The fallback -1 turns a missing choice into a failed comparison
    // instead of a read from an empty optional.
    QCOMPARE(unknown.originChoice ? unknown.originChoice->id : -1, 12);
}

// The draft column is filled only for the new vehicle. An empty text there means that the draft is
// not compared for that row.
void TestPostForms::vehicleBodies_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("draft");
    // A destination without a chosen city has no id key in the body but a null id in the draft.
    // The empty capacity is likewise 0.0 in the body and an empty text in the draft. The form
    // holds only a day for the expiry, and both texts write it as 23:59:00 on that day.
    QTest::newRow("new, destination typed")
        << "new"
        << R"({"truck_type":"Reefer","equipment_type_id":3,"current_city":"Munich","current_city_id":2001,"destination_preference":"Anywhere south","capacity":0.0,"available_date":"2027-03-03","expires_at":"2027-03-03 23:59:00"})"
        << R"({"equipment_type_id":3,"current_city":"Munich","current_city_id":2001,"destination_preference":"Anywhere south","destination_city_id":null,"capacity":"","available_date":"2027-03-03","expires_at":"2027-03-03 23:59:00"})";
    QTest::newRow("edit keeps its ids")
        << "edit"
        << R"({"truck_type":"Reefer","equipment_type_id":3,"current_city":"Munich","current_city_id":2001,"destination_preference":"Vienna","destination_city_id":2201,"capacity":24000.0,"available_date":"2027-03-01","expires_at":"2027-03-03 23:59:00"})"
        << "";
    QTest::newRow("edit with a new city")
        << "edit new city"
        << R"({"truck_type":"Reefer","equipment_type_id":3,"current_city":"Graz","current_city_id":2202,"destination_preference":"Vienna","destination_city_id":2201,"capacity":24000.0,"available_date":"2027-03-01","expires_at":"2027-03-03 23:59:00"})"
        << "";
    // The typed-over destination loses its id key completely, unlike the load body, which keeps
    // the key with null.
    QTest::newRow("edit with the destination typed over")
        << "edit typed"
        << R"({"truck_type":"Reefer","equipment_type_id":3,"current_city":"Munich","current_city_id":2001,"destination_preference":"North","capacity":24000.0,"available_date":"2027-03-01","expires_at":"2027-03-03 23:59:00"})"
        << "";
}

void TestPostForms::vehicleBodies()
{
    QFETCH(QString, variant);
    QFETCH(QString, body);
    QFETCH(QString, draft);
    const QList<EquipmentOption> equipment{{3, QStringLiteral("Reefer")}};
    const VehiclePost vehicle = editedVehicle();
    const bool editing = variant.startsWith(QLatin1String("edit"));
    // Every variant starts from restore with an empty draft, so an edit takes its values from the
    // vehicle and a new post starts with neither source.
    VehicleFormValues form =
        VehicleForm::restore(editing ? &vehicle : nullptr, Json::Object(), equipment);
    if (!editing) {
        form.equipment = equipment.first();
        form.currentCity = QStringLiteral("Munich");
        form.currentChoice = LocationOption{2001, form.currentCity, QStringLiteral("Germany")};
        form.destinationPreference = QStringLiteral("Anywhere south");
        // Both dates are set here, so the expected texts do not depend on which dates restore
        // gives a new form.
        form.availableDate = QDate(2027, 3, 3);
        form.expiryDate = QDate(2027, 3, 3);
    } else if (variant == QLatin1String("edit new city")) {
        form.currentCity = QStringLiteral("Graz");
        form.currentChoice = LocationOption{2202, form.currentCity, QStringLiteral("Austria")};
    } else if (variant == QLatin1String("edit typed")) {
        form.destinationPreference = QStringLiteral("North");
        // The id can come from the choice or from the edited vehicle, so both the choice and the
        // flag are cleared before the body is built without it.
        form.destinationChoice.reset();
        form.editedDestinationIdStands = false;
    }
    QCOMPARE(compact(VehicleForm::requestBody(form, editing ? &vehicle : nullptr)), body);
    if (!draft.isEmpty()) {
        QCOMPARE(compact(VehicleForm::draftPayload(form)), draft);
    }
}

// With no vehicle given, the values come from the draft. The draft names no destination and no
// equipment name, so the first must stay unchosen and the second must be found in the list through
// id 3.
void TestPostForms::vehicleRestore()
{
    const QList<EquipmentOption> equipment{{3, QStringLiteral("Reefer")}};
    const VehicleFormValues form = VehicleForm::restore(
        nullptr, TestSupport::object(R"({"equipment_type_id":3,"current_city":"Munich",
            "current_city_id":2001,"capacity":"12.5","available_date":"2027-03-01",
            "expires_at":"2027-03-03 23:59:00"})"),
        equipment);
    QCOMPARE(form.equipment ? form.equipment->name : QString(), QStringLiteral("Reefer"));
    QCOMPARE(form.currentChoice ? form.currentChoice->id : -1, 2001);
    QVERIFY(!form.destinationChoice);
    // The capacity is a text in the draft and returns exactly as typed.
    QCOMPARE(form.capacity, QStringLiteral("12.5"));
    QCOMPARE(form.availableDate, QDate(2027, 3, 1));
    // The form keeps only the day of the stored expiry; the 23:59 is put back when a body or draft
    // is written.
    QCOMPARE(form.expiryDate, QDate(2027, 3, 3));
    // The edited post's values win over nothing; a capacity shows with its fraction part.
    const VehiclePost vehicle = editedVehicle();
    QCOMPARE(VehicleForm::restore(&vehicle, Json::Object(), equipment).capacity,
             QStringLiteral("24000.0"));
}

// The first message has its key word in capitals and the second has plan only as the start of
// planner, yet both must offer the plans page. The last row guards against offering it for an
// ordinary refusal.
void TestPostForms::deniedOffersBilling_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offers");
    QTest::newRow("monthly limit") << "You reached your monthly posting LIMIT." << true;
    QTest::newRow("plan inside a word") << "Upgrade to the Business planner" << true;
    QTest::newRow("subscription") << "No active subscription." << true;
    QTest::newRow("unrelated") << "The pickup time is invalid." << false;
}

void TestPostForms::deniedOffersBilling()
{
    QFETCH(QString, message);
    QFETCH(bool, offers);
    QCOMPARE(PostForms::deniedMessageOffersBilling(message), offers);
}

// The values are joined with a bar in menu order. A leading bar therefore means that the first
// entry has an empty value, the one without a status filter. With the company permission, that
// entry gives way to the two scope entries.
void TestPostForms::filterEntries_data()
{
    QTest::addColumn<bool>("vehicles");
    QTest::addColumn<bool>("permission");
    QTest::addColumn<QString>("values");
    QTest::newRow("loads") << false << false
                           << "|open|reserved|completed|expired|cancelled|deleted";
    QTest::newRow("vehicles") << true << false << "|available|reserved|unavailable|expired|deleted";
    QTest::newRow("loads, company")
        << false << true
        << "scope:mine|scope:company|open|reserved|completed|expired|cancelled|deleted";
}

void TestPostForms::filterEntries()
{
    QFETCH(bool, vehicles);
    QFETCH(bool, permission);
    QFETCH(QString, values);
    QStringList got;
    for (const StatusFilterOption &option :
         MyPostsRules::filterOptions(vehicles ? PostKind::vehicle : PostKind::load, permission)) {
        got << option.value;
    }
    QCOMPARE(got.join(QLatin1Char('|')), values);
    // With no status chosen, the scope decides the selected entry. Without the permission the
    // company scope has no entry in the list, so the result falls back to the empty value, which
    // matches the first entry.
    QCOMPARE(MyPostsRules::selectedFilterValue({}, QStringLiteral("company"), permission),
             permission ? QStringLiteral("scope:company") : QString());
    // A chosen status wins over the scope, with or without the permission.
    QCOMPARE(MyPostsRules::selectedFilterValue(QStringLiteral("expired"), QStringLiteral("mine"),
                                               permission),
             QStringLiteral("expired"));
}

// The entries are joined with blanks, so both the set of actions and their order are fixed. Where
// loads offer complete and cancel, vehicles offer unavailable and have no cancel.
void TestPostForms::menus_data()
{
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("entries");
    QTest::newRow("load open") << false << "open" << false
                               << "edit duplicate reserve complete expire cancel delete";
    QTest::newRow("load reserved")
        << false << "reserved" << false << "edit duplicate unreserve complete expire cancel delete";
    QTest::newRow("load completed") << false << "completed" << false << "edit duplicate delete";
    // Expiry is the one closed state of a load that can be undone from the menu: reopen appears
    // here but not for completed or cancelled.
    QTest::newRow("load expired") << false << "expired" << false << "edit duplicate reopen delete";
    QTest::newRow("load cancelled") << false << "cancelled" << false << "edit duplicate delete";
    // The deleted flag outranks the status. This load is still open, yet restore is its only
    // action.
    QTest::newRow("load deleted") << false << "open" << true << "restore";
    QTest::newRow("vehicle available")
        << true << "available" << false << "edit duplicate reserve unavailable expire delete";
    QTest::newRow("vehicle reserved")
        << true << "reserved" << false << "edit duplicate unreserve unavailable expire delete";
    QTest::newRow("vehicle unavailable")
        << true << "unavailable" << false << "edit duplicate unavailable expire delete";
    QTest::newRow("vehicle expired")
        << true << "expired" << false << "edit duplicate reopen delete";
    QTest::newRow("vehicle deleted") << true << "expired" << true << "restore";
}

void TestPostForms::menus()
{
    QFETCH(bool, vehicle);
    QFETCH(QString, status);
    QFETCH(bool, deleted);
    QFETCH(QString, entries);
    QStringList got;
    for (const PostAction &action :
         MyPostsRules::actions(vehicle ? PostKind::vehicle : PostKind::load, status, deleted)) {
        got << action.value;
    }
    QCOMPARE(got.join(QLatin1Char(' ')), entries);
}

// The vehicle is a changeable copy that is altered step by step, so each later check builds on the
// changes before it and the order of these lines matters.
void TestPostForms::cardTexts()
{
    const FreightLoad load = editedLoad();
    QCOMPARE(MyPostsRules::loadTitle(load), QStringLiteral("Munich to Vienna"));
    QCOMPARE(MyPostsRules::loadSubtitle(load),
             QStringLiteral("VL-41 | Reefer | Expires 9 Mar 2027"));
    VehiclePost vehicle = editedVehicle();
    QCOMPARE(MyPostsRules::vehicleSubtitle(vehicle), QStringLiteral("Vienna | Expires 3 Mar 2027"));
    vehicle.destinationPreference.reset();
    // An expiry that does not read as a date shows as not set, and the stored text itself never
    // reaches the card.
    vehicle.expiresAt = QStringLiteral("later");
    QCOMPARE(MyPostsRules::vehicleSubtitle(vehicle),
             QStringLiteral("Any destination | Expires not set"));
    // A preference that is present but empty is not the same as none: reset gives Any destination,
    // while an empty text is shown as it is and leaves the subtitle starting with the separator.
    vehicle.destinationPreference = QString();
    QCOMPARE(MyPostsRules::vehicleSubtitle(vehicle), QStringLiteral(" | Expires not set"));
    // A stored date without a time is enough for the expiry text.
    vehicle.expiresAt = QStringLiteral("2027-09-05");
    QCOMPARE(MyPostsRules::vehicleSubtitle(vehicle), QStringLiteral(" | Expires 5 Sep 2027"));
}

void TestPostForms::oneEnglishDateForm()
{
    // The post forms write September as the board cards do ("Sep", not "Sept").
    const QDate day(2027, 9, 5);
    // The day has no leading zero, so the fifth is written 5 and not 05.
    QCOMPARE(PostForms::dateLabel(day), QStringLiteral("5 Sep 2027"));
    QCOMPARE(PostForms::dateTimeLabel({day, QTime(7, 30)}), QStringLiteral("5 Sep 2027, 07:30"));
    // Ties the form's label to the shared formatter. If either changed its month names or its
    // pattern alone, this line would fail.
    QCOMPARE(EnglishDates::format(day, QStringLiteral("d MMM yyyy")), PostForms::dateLabel(day));
}

VARNEL_TEST_MAIN(TestPostForms)

} // namespace tst_post_forms

#include "tst_post_forms.moc"
