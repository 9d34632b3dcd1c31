// Records of the exchange board: defaults, the values that fail a record, the pickup and
// delivery fallbacks, number parsing, and the nested values of banners, cities and filters.
#include "core/models/board_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_board_models {

using TestSupport::object;

namespace {

// Parses json as the named record; gives "fails" when the record refuses it, else "ok".
QString parseAs(const QString &record, const QString &json)
{
    // The names listed here are the ones the "record" column of failures_data() uses, so rows for
    // a further record need an entry here first.
    return TestSupport::parseAs({TestSupport::reader<FreightLoad>("load"),
                                 TestSupport::reader<VehiclePost>("vehicle"),
                                 TestSupport::reader<AdvertisementBanner>("banner"),
                                 TestSupport::reader<EquipmentOption>("equipment"),
                                 TestSupport::reader<LocationOption>("city"),
                                 TestSupport::reader<SavedLoadFilter>("filter")},
                                record, json);
}

QString show(const std::optional<QString> &v)
{
    // The quotes keep an empty text apart from a missing one: a set but empty value shows as two
    // quotes, an unset one as the bare word none.
    return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("none");
}

QString show(const std::optional<double> &v)
{
    // Turning the value into text lets one column hold both numbers and none. The decimal form
    // keeps its point, so 24000 shows as 24000.0.
    return v ? Json::decimalText(*v) : QStringLiteral("none");
}

QString show(const std::optional<qint64> &v)
{
    // A whole number shows without a point, so 24000 stays 24000. The overload is chosen by the
    // field's type, so a field changed from qint64 to double would show differently and fail its
    // rows in numbers().
    return v ? QString::number(*v) : QStringLiteral("none");
}

} // namespace

class TestBoardModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyLoadHasDefaults();
    void failures_data();
    void failures();
    void loadTimes_data();
    void loadTimes();
    void numbers_data();
    void numbers();
    void vehicleDefaultsAndDate();
    void bannerTexts_data();
    void bannerTexts();
    void cityCountry();
    void savedFilterIsACopy();
    void postsShareTheirCompany();
};

void TestBoardModels::emptyLoadHasDefaults()
{
    // An empty object is a valid load: no key is required, not even the id, which becomes 0.
    const FreightLoad l = FreightLoad::fromJson(object("{}"));
    QCOMPARE(l.id, 0);
    for (const QString &text :
         {l.referenceNumber, l.originCountry, l.originCity, l.destinationCountry, l.destinationCity,
          l.pickupDate, l.pickupAt, l.equipmentType}) {
        QVERIFY(text.isEmpty());
    }
    // The delivery fields are optional where the pickup ones are plain texts, so a missing
    // delivery is unset and a missing pickup is merely empty.
    QVERIFY(!l.deliveryDate && !l.deliveryAt);
    QVERIFY(!l.weight && !l.loadingMeters && !l.rate && !l.notes && !l.expiresAt);
    QCOMPARE(l.currency, QStringLiteral("EUR"));
    QCOMPARE(l.status, QStringLiteral("open"));
    QVERIFY(!l.urgent && !l.featured);
    // company() can be called on a load that came without one; it then gives a placeholder with id
    // 0 instead of nothing.
    QCOMPARE(l.company().companyName, QStringLiteral("Unknown company"));
    QCOMPARE(l.company().id, 0);
}

void TestBoardModels::failures_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");

    // Ids are strict: the text "7" is not converted, though the same spelling is accepted for
    // fields such as weight and origin_city_id.
    QTest::newRow("load id as text") << "load"
                                     << R"({"id":"7"})"
                                     << "fails";
    // Boost.JSON parses 7.0 as a double, so it fails as an id even though its value is whole.
    QTest::newRow("load id as fraction") << "load"
                                         << R"({"id":7.0})"
                                         << "fails";
    QTest::newRow("load reference as number") << "load"
                                              << R"({"reference_number":1042})"
                                              << "fails";
    QTest::newRow("load city as boolean") << "load"
                                          << R"({"origin_city":true})"
                                          << "fails";
    QTest::newRow("load equipment as number") << "load"
                                              << R"({"equipment_type":3})"
                                              << "fails";
    QTest::newRow("load currency as number") << "load"
                                             << R"({"currency":978})"
                                             << "fails";
    QTest::newRow("load status as number") << "load"
                                           << R"({"status":1})"
                                           << "fails";
    // Being optional does not make a field lenient: notes may be absent or null, but a list in its
    // place fails the load.
    QTest::newRow("load notes as list") << "load"
                                        << R"({"notes":[]})"
                                        << "fails";
    QTest::newRow("load company as text") << "load"
                                          << R"({"company":"Acme"})"
                                          << "fails";
    // The company inside is held to the strict id rule too, and its failure fails the whole load
    // rather than leaving the default company.
    QTest::newRow("load company fails its own parse") << "load"
                                                      << R"({"company":{"id":"9"}})"
                                                      << "fails";
    // The check reaches two levels down: one entry of the documents list that is not an object is
    // enough to refuse the load.
    QTest::newRow("load company document not an object") << "load"
                                                         << R"({"company":{"documents":[3]}})"
                                                         << "fails";
    // Null counts as an absent key here, even for the fields that refuse a value of the wrong
    // kind.
    QTest::newRow("load nulls are defaults")
        << "load"
        << R"({"id":null,"reference_number":null,"notes":null,"status":null,"company":null})"
        << "ok";
    // These fields take whatever text a value turns into, so a number, a boolean or an object is
    // accepted where notes or status would fail.
    QTest::newRow("load texts by text form never fail")
        << "load"
        << R"({"expires_at":5,"deleted_at":true,"advertisement_label":{"a":1}})"
        << "ok";
    // A number that cannot be read is dropped and the load is kept. The result for such fields is
    // none, as the rows of numbers() show.
    QTest::newRow("load unreadable numbers never fail")
        << "load"
        << R"({"weight":"heavy","rate":[1],"origin_city_id":"x"})"
        << "ok";

    QTest::newRow("vehicle id as text") << "vehicle"
                                        << R"({"id":"3"})"
                                        << "fails";
    QTest::newRow("vehicle truck type as number") << "vehicle"
                                                  << R"({"truck_type":1})"
                                                  << "fails";
    QTest::newRow("vehicle city as number") << "vehicle"
                                            << R"({"current_city":1})"
                                            << "fails";
    QTest::newRow("vehicle destination as number") << "vehicle"
                                                   << R"({"destination_preference":1})"
                                                   << "fails";
    QTest::newRow("vehicle status as boolean") << "vehicle"
                                               << R"({"status":false})"
                                               << "fails";
    QTest::newRow("vehicle company as list") << "vehicle"
                                             << R"({"company":[]})"
                                             << "fails";
    // The date is read by its text form, so the number passes, unlike truck_type or current_city
    // in the rows above.
    QTest::newRow("vehicle date as number is text form") << "vehicle"
                                                         << R"({"available_date":20250304})"
                                                         << "ok";

    QTest::newRow("banner id as text") << "banner"
                                       << R"({"id":"1"})"
                                       << "fails";
    // Only the id can fail a banner. What the wrong kinds turn into for the title and the company
    // is checked in bannerTexts().
    QTest::newRow("banner anything else never fails")
        << "banner"
        << R"({"title":7,"company":"x","preview_only":"yes","creative_url":1})"
        << "ok";
    QTest::newRow("equipment id as text") << "equipment"
                                          << R"({"id":"1"})"
                                          << "fails";
    // Here the name may be of another kind, and the id alone decides whether the option is
    // refused.
    QTest::newRow("equipment name as number") << "equipment"
                                              << R"({"name":5})"
                                              << "ok";
    QTest::newRow("city id as text") << "city"
                                     << R"({"id":"1"})"
                                     << "fails";
    // The country has to be an object; a bare name is refused rather than taken as countryName.
    QTest::newRow("city country as text") << "city"
                                          << R"({"country":"Albania"})"
                                          << "fails";
    // The country's id follows the same rule as the city's own: text fails, while null passes, as
    // the next row shows.
    QTest::newRow("city country id as text") << "city"
                                             << R"({"country":{"id":"4"}})"
                                             << "fails";
    QTest::newRow("city country id null") << "city"
                                          << R"({"country":{"id":null}})"
                                          << "ok";
    QTest::newRow("filter id as text") << "filter"
                                       << R"({"id":"1"})"
                                       << "fails";
    // Filters must be a JSON object or null. Even an empty list is refused and not treated as an
    // empty set of filters.
    QTest::newRow("filter filters as list") << "filter"
                                            << R"({"filters":[]})"
                                            << "fails";
    QTest::newRow("filter filters as text") << "filter"
                                            << R"({"filters":"x"})"
                                            << "fails";
    QTest::newRow("filter filters null") << "filter"
                                         << R"({"filters":null})"
                                         << "ok";
}

void TestBoardModels::failures()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    // QTEST compares with the named cell of the current row, which is why "result" needs no
    // QFETCH.
    QTEST(parseAs(record, json), "result");
}

void TestBoardModels::loadTimes_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("pickupDate");
    QTest::addColumn<QString>("pickupAt");
    // The two delivery columns hold the output of show(), so their values carry quotes and none
    // means unset. The pickup columns hold the bare text.
    QTest::addColumn<QString>("deliveryDate");
    QTest::addColumn<QString>("deliveryAt");

    // The date is the first ten characters of the time: "2025-03-04T08:30:00Z" is cut to
    // "2025-03-04". Nothing is carried over from pickup to delivery.
    QTest::newRow("only the pickup time") << R"({"pickup_at":"2025-03-04T08:30:00Z"})"
                                          << "2025-03-04"
                                          << "2025-03-04T08:30:00Z"
                                          << "none"
                                          << "none";
    // In the other direction the date is taken over as it is, with no time of day added, so
    // pickupAt may hold a bare date.
    QTest::newRow("only the pickup date") << R"({"pickup_date":"2025-03-04"})"
                                          << "2025-03-04"
                                          << "2025-03-04"
                                          << "none"
                                          << "none";
    // The two literals join into one JSON object. Its four days differ, so each result tells which
    // key it came from: the pickup date is 2025-03-05 from its own key, not 2025-03-04 cut from
    // the time.
    QTest::newRow("each field prefers its own key")
        << R"({"pickup_at":"2025-03-04T08:30:00Z","pickup_date":"2025-03-05",)"
           R"("delivery_at":"2025-03-07T10:00:00Z","delivery_date":"2025-03-06"})"
        << "2025-03-05"
        << "2025-03-04T08:30:00Z"
        << R"("2025-03-06")"
        << R"("2025-03-07T10:00:00Z")";
    // Null triggers the fallback just as a missing key does, both from date to time and from time
    // to date.
    QTest::newRow("a null key falls back to the other")
        << R"({"pickup_date":null,"pickup_at":"2025-03-04T08:30:00Z","delivery_at":null,)"
           R"("delivery_date":"2025-03-06"})"
        << "2025-03-04"
        << "2025-03-04T08:30:00Z"
        << R"("2025-03-06")"
        << R"("2025-03-06")";
    // With only seven characters there is nothing to cut, and the text is neither padded nor
    // refused.
    QTest::newRow("a short date is taken whole") << R"({"pickup_date":"2025-03"})"
                                                 << "2025-03"
                                                 << "2025-03"
                                                 << "none"
                                                 << "none";
    // The date is dropped when empty, but the same empty text still serves as the fallback for the
    // time. deliveryAt is then set and empty, so having a value does not mean it holds a time.
    QTest::newRow("an empty delivery date is no date, but a time") << R"({"delivery_date":""})"
                                                                   << ""
                                                                   << ""
                                                                   << "none"
                                                                   << R"("")";
    // The cut applies to delivery as well, while deliveryAt keeps the text in full with its
    // fraction of a second.
    QTest::newRow("a delivery time gives its date")
        << R"({"delivery_at":"2025-03-06T16:00:00.000000Z"})"
        << ""
        << ""
        << R"("2025-03-06")"
        << R"("2025-03-06T16:00:00.000000Z")";
    // The text form has eleven digits, so the cut to ten drops the last one: 20250304123 gives
    // 2025030412. The cut does not look at whether the text is a date.
    QTest::newRow("a number is read by its text form") << R"({"pickup_date":20250304123})"
                                                       << "2025030412"
                                                       << "20250304123"
                                                       << "none"
                                                       << "none";
    // The text has twelve characters, and the ten letters before the dash take two bytes each in
    // UTF-8. A cut at ten bytes would leave just five of them.
    QTest::newRow("the cut counts characters, not bytes") << R"({"pickup_at":"ÄÖÜäöüßÉÈÊ-Z"})"
                                                          << "ÄÖÜäöüßÉÈÊ"
                                                          << "ÄÖÜäöüßÉÈÊ-Z"
                                                          << "none"
                                                          << "none";
}

void TestBoardModels::loadTimes()
{
    QFETCH(QString, json);
    const FreightLoad l = FreightLoad::fromJson(object(json.toStdString()));
    // Pickup texts are compared directly because they are not optional; the delivery ones below
    // need show() first.
    QTEST(l.pickupDate, "pickupDate");
    QTEST(l.pickupAt, "pickupAt");
    QTEST(show(l.deliveryDate), "deliveryDate");
    QTEST(show(l.deliveryAt), "deliveryAt");
}

void TestBoardModels::numbers_data()
{
    QTest::addColumn<QString>("value");
    // Each value is read twice, by fields that take decimals and by fields that take whole
    // numbers, and the two may disagree on the same input.
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("integer");

    QTest::newRow("number 24000") << "24000"
                                  << "24000.0"
                                  << "24000";
    QTest::newRow("text 24000") << R"("24000")"
                                << "24000.0"
                                << "24000";
    // An integer field gives none for 13.6 instead of cutting it to 13.
    QTest::newRow("fraction") << "13.6"
                              << "13.6"
                              << "none";
    // The spaces are ignored, but the point still rules out an integer: "12.0" is 12.0 as a
    // decimal and none as a whole number.
    QTest::newRow("text fraction") << R"(" 12.0 ")"
                                   << "12.0"
                                   << "none";
    // A text with grouping points and a decimal comma is not read in part, so it becomes neither
    // 1.25 nor 1250.
    QTest::newRow("decimal comma") << R"("1.250,00")"
                                   << "none"
                                   << "none";
    QTest::newRow("word") << R"("heavy")"
                          << "none"
                          << "none";
    // A boolean is not taken as 1 or 0.
    QTest::newRow("boolean") << "true"
                             << "none"
                             << "none";
    QTest::newRow("null") << "null"
                          << "none"
                          << "none";
}

void TestBoardModels::numbers()
{
    QFETCH(QString, value);
    // QString::arg replaces each occurrence of %1, so one call puts the same value under all five
    // keys. The value is raw JSON and brings its own quotes when it is a text.
    const std::string json = QStringLiteral(R"({"weight":%1,"rate":%1,"loading_meters":%1,)"
                                            R"("origin_city_id":%1,"active_advertisement_id":%1})")
                                 .arg(value)
                                 .toStdString();
    const FreightLoad l = FreightLoad::fromJson(object(json));
    QTEST(show(l.weight), "decimal");
    QTEST(show(l.rate), "decimal");
    QTEST(show(l.loadingMeters), "decimal");
    QTEST(show(l.originCityId), "integer");
    QTEST(show(l.activeAdvertisementId), "integer");

    // The vehicle's fields are held to the same two columns, so both kinds of post must read
    // numbers alike.
    const VehiclePost v = VehiclePost::fromJson(
        object(QStringLiteral(R"({"capacity":%1,"current_city_id":%1})").arg(value).toStdString()));
    QTEST(show(v.capacity), "decimal");
    QTEST(show(v.currentCityId), "integer");
}

void TestBoardModels::vehicleDefaultsAndDate()
{
    const VehiclePost empty = VehiclePost::fromJson(object("{}"));
    // A vehicle's default status is "available", where a load's is "open".
    QCOMPARE(empty.status, QStringLiteral("available"));
    QVERIFY(empty.truckType.isEmpty() && empty.currentCity.isEmpty() &&
            empty.availableDate.isEmpty());
    QVERIFY(!empty.destinationPreference && !empty.capacity && !empty.featured);
    QCOMPARE(empty.company().companyName, QStringLiteral("Unknown company"));

    const VehiclePost v = VehiclePost::fromJson(
        object(R"({"id":4,"available_date":"2025-03-04T00:00:00Z","status":"booked",)"
               R"("company":{"id":2,"company_name":"Adria"}})"));
    // The date is kept with its time part, unlike a load's pickupDate, which is cut to ten
    // characters.
    QCOMPARE(v.availableDate, QStringLiteral("2025-03-04T00:00:00Z"));
    QCOMPARE(v.status, QStringLiteral("booked"));
    QCOMPARE(v.company().companyName, QStringLiteral("Adria"));
}

void TestBoardModels::bannerTexts_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    // This column holds the output of show(), hence the inner quotes around Adria, while the title
    // column is bare text.
    QTest::addColumn<QString>("companyName");

    QTest::newRow("no title") << "{}"
                              << "Sponsored"
                              << "none";
    // The number becomes the title "7"; the default is used when there is no title at all.
    QTest::newRow("title as number") << R"({"title":7})"
                                     << "7"
                                     << "none";
    QTest::newRow("company object") << R"({"company":{"company_name":"Adria"}})"
                                    << "Sponsored"
                                    << R"("Adria")";
    // The banner reads the company leniently, so 12 becomes the name "12". A load is refused when
    // its company has a number as its city.
    QTest::newRow("company name as number") << R"({"company":{"company_name":12}})"
                                            << "Sponsored"
                                            << R"("12")";
    // A bare text is not used as the company's name, and the banner is still accepted.
    QTest::newRow("company as text") << R"({"company":"Adria"})"
                                     << "Sponsored"
                                     << "none";
    // The id given as text does no harm here, although a company with such an id fails a load.
    QTest::newRow("company without a name") << R"({"company":{"id":"x"}})"
                                            << "Sponsored"
                                            << "none";
}

void TestBoardModels::bannerTexts()
{
    QFETCH(QString, json);
    const AdvertisementBanner b = AdvertisementBanner::fromJson(object(json.toStdString()));
    QTEST(b.title, "title");
    QTEST(show(b.companyName), "companyName");
    // No row sends preview_only, so this holds the default: a banner is not a preview unless told
    // so.
    QVERIFY(!b.previewOnly);
}

void TestBoardModels::cityCountry()
{
    // A city without a country is accepted and has an empty country name.
    QCOMPARE(LocationOption::fromJson(object(R"({"id":5,"name":"Tirana"})")).countryName,
             QString());
    const LocationOption city = LocationOption::fromJson(
        object(R"({"id":5,"name":"Tirana","country":{"id":1,"name":"Albania"}})"));
    QCOMPARE(city.name, QStringLiteral("Tirana"));
    QCOMPARE(city.countryName, QStringLiteral("Albania"));

    // Designated initializers need LocationOption to stay an aggregate with id, name and
    // countryName declared in this order. A constructor added to it or a reordering of these
    // members would stop this from compiling.
    const LocationOption restored{
        .id = 9, .name = QStringLiteral("Durrës"), .countryName = QStringLiteral("Albania")};
    QCOMPARE(restored.id, 9);
    QCOMPARE(restored.name, QStringLiteral("Durrës"));
}

void TestBoardModels::savedFilterIsACopy()
{
    QCOMPARE(SavedLoadFilter::fromJson(object("{}")).name, QStringLiteral("Saved filter"));

    // Parsed into an arena that dies before the record is read, as the replies are.
    SavedLoadFilter filter;
    {
        // A monotonic_resource releases all its memory when it is destroyed at the end of this
        // block, and values parsed with its address do not keep it alive. The filter is declared
        // outside the block so that it outlives the arena.
        boost::json::monotonic_resource arena;
        const boost::json::value reply = boost::json::parse(
            R"({"id":3,"push_enabled":true,"filters":{"origin":"Tirana","max_weight":24000}})",
            &arena);
        filter = SavedLoadFilter::fromJson(reply.as_object());
    }
    QVERIFY(filter.pushEnabled);
    // A Boost.JSON object remembers the memory resource it was made with. Equal pointers mean the
    // filters live in the default one and not in the arena, which is gone by now.
    QCOMPARE(filter.filters.storage().get(), boost::json::storage_ptr().get());
    // Serializing walks the whole object, so its keys and nested values are read after the arena
    // has died. The text also shows that the keys kept their order.
    QCOMPARE(Json::serialize(filter.filters),
             std::string(R"({"origin":"Tirana","max_weight":24000})"));

    Json::Object json = object(R"({"filters":{"origin":"Tirana"}})");
    const SavedLoadFilter copied = SavedLoadFilter::fromJson(json);
    // The source is changed after the record was read. The copy still says Tirana, so the two
    // share no nested values.
    json["filters"].as_object()["origin"] = "Durrës";
    QCOMPARE(Json::serialize(copied.filters), std::string(R"({"origin":"Tirana"})"));
}

void TestBoardModels::postsShareTheirCompany()
{
    const char *adria = R"({"id":7,"company_name":"Adria","city":"Durres","fleet_size":12,)"
                        R"("documents":[{"id":1,"document_type":"Licence"}]})";
    // Only the name differs from the first text; the id is 7 in both. Sharing by id alone would
    // give a post the wrong name.
    const char *renamed = R"({"id":7,"company_name":"Adria Trans","city":"Durres","fleet_size":12,)"
                          R"("documents":[{"id":1,"document_type":"Licence"}]})";
    // The company text is filled in last, so a percent sign inside it could not be mistaken for a
    // marker by a later arg call.
    const auto load = [](qint64 id, const char *company) {
        return FreightLoad::fromJson(
            object(QStringLiteral(R"({"id":%1,"company":%2})").arg(id).arg(company).toStdString()));
    };
    const FreightLoad first = load(1, adria);
    const FreightLoad second = load(2, adria);
    const VehiclePost vehicle = VehiclePost::fromJson(
        object(QStringLiteral(R"({"id":3,"company":%1})").arg(adria).toStdString()));
    // The addresses are compared, not the values: loads read from separate replies refer to one
    // Company object when its values are the same.
    QCOMPARE(&second.company(), &first.company());
    // The sharing crosses record types, so a vehicle refers to the same object as the loads.
    QCOMPARE(&vehicle.company(), &first.company());
    QCOMPARE(first.company().companyName, QStringLiteral("Adria"));
    // The shared company is complete, with its optional number and its list of documents, and not
    // just a name and an id.
    QCOMPARE(first.company().fleetSize, std::optional<qint64>(12));
    QCOMPARE(first.company().documents.size(), 1);

    // The same company with other values: the posts read from then on have them, those read
    // before keep theirs, and the earlier values read again give them again.
    const FreightLoad changed = load(4, renamed);
    QCOMPARE(changed.company().companyName, QStringLiteral("Adria Trans"));
    QCOMPARE(first.company().companyName, QStringLiteral("Adria"));
    const FreightLoad again = load(5, adria);
    QCOMPARE(again.company().companyName, QStringLiteral("Adria"));
    // The id is still 7 although the name differs, so two posts with equal company ids may hold
    // different values.
    QCOMPARE(changed.company().id, 7);

    // A value of the wrong kind inside a known company still fails the post.
    QCOMPARE(parseAs(QStringLiteral("load"),
                     QStringLiteral(R"({"company":{"id":7,"company_name":"Adria","city":5}})")),
             QStringLiteral("fails"));
    // The refused company leaves nothing behind: a later post with the good values is read in full
    // again.
    QCOMPARE(load(6, adria).company().city, QStringLiteral("Durres"));

    // Posts without a company share the default one.
    const FreightLoad none = FreightLoad::fromJson(object(R"({"id":8,"company":null})"));
    // A null company and a missing one lead to the same object. The unnamed load on the right
    // lives until the comparison is done, so its company is still valid there.
    QCOMPARE(&none.company(), &FreightLoad::fromJson(object("{}")).company());
    QCOMPARE(none.company().companyName, QStringLiteral("Unknown company"));

    // A company set on a post is its own.
    FreightLoad edited = first;
    // The new company is built apart from the shared one, which the copied post still refers to at
    // this point.
    Company other;
    other.id = 9;
    other.companyName = QStringLiteral("Besa");
    // This replaces the company of this post alone. Changing the shared object in place would
    // rename the company for each post that refers to it, such as first, second and vehicle.
    edited.setCompany(other);
    QCOMPARE(edited.company().companyName, QStringLiteral("Besa"));
    // The post the copy was made from still has its old company.
    QCOMPARE(first.company().companyName, QStringLiteral("Adria"));
}

VARNEL_TEST_MAIN(TestBoardModels)

} // namespace tst_board_models

#include "tst_board_models.moc"
