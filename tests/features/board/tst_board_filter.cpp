// The board's matching and sorting rules as one table over a small fixture board, the
// cache that keeps unrelated changes from re-filtering, and the saved-filter rules.

#include "devserver/board_seed.h"
#include "devserver/dev_server.h"
#include "features/board/board_filter.h"
#include "support/test_support.h"

namespace tst_board_filter {

namespace {

// The server's order is the order of these arrays.
const char *kLoads = R"([
  {"id": 1, "reference_number": "VL-1", "origin_city": "Berlin", "origin_country": "DE",
   "destination_city": "Hamburg", "destination_country": "DE", "pickup_date": "2026-03-05",
   "equipment_type": "Reefer", "weight": 24000, "rate": 1200, "urgent": true,
   "company": {"id": 10, "company_name": "Nordfracht"}},
  {"id": 2, "reference_number": "VL-2", "origin_city": "Birmingham", "origin_country": "GB",
   "destination_city": "Paris", "destination_country": "FR", "pickup_date": "2026-03-04",
   "equipment_type": "Van", "weight": 24001, "company": {"id": 11, "company_name": "Albion"}},
  {"id": 3, "reference_number": "VL-3", "origin_city": "Munich", "origin_country": "DE",
   "destination_city": "Vienna", "destination_country": "AT", "pickup_date": "2026-03",
   "equipment_type": "Curtain side", "rate": 900,
   "company": {"id": 12, "company_name": "Alpentrans"}},
  {"id": 5, "reference_number": "VL-5", "origin_city": "Köln", "origin_country": "DE",
   "destination_city": "Lyon", "destination_country": "FR", "pickup_date": "2026-03-06",
   "equipment_type": "Reefer", "weight": 12000, "rate": 1200,
   "company": {"id": 12, "company_name": "Alpentrans"}},
  {"id": 4, "reference_number": "VL-4", "origin_city": "Prishtina", "origin_country": "XK",
   "destination_city": "Hamburg", "destination_country": "DE", "pickup_date": "2026-04-01",
   "equipment_type": "Flatbed", "weight": 8000, "rate": 2500.5, "urgent": true,
   "company": {"id": 13, "company_name": "Kosova Cargo"}}
])";

// The order 21, 23, 22 is neither rising nor falling, so a sort that falls back on server order
// can be told from one by id. Vehicle 23 has no destination preference and vehicle 22 no capacity,
// which gives the table its missing values.
const char *kVehicles = R"([
  {"id": 21, "truck_type": "Reefer", "current_city": "Hamburg", "destination_preference": "Italy",
   "capacity": 20000, "available_date": "2026-03-01", "company": {"id": 10, "company_name": "Nordfracht"}},
  {"id": 23, "truck_type": "Van", "current_city": "Zagreb", "capacity": 3500,
   "available_date": "2026-03-02", "company": {"id": 11, "company_name": "Albion"}},
  {"id": 22, "truck_type": "Flatbed", "current_city": "Berlin", "destination_preference": "Hamburg",
   "available_date": "2026-03-02", "company": {"id": 12, "company_name": "Alpentrans"}}
])";

// Works for loads and vehicles alike, as both have a static fromJson(), and keeps the order of the
// array. The parsed value has a name of its own because the loop holds a reference into it;
// looping over a temporary would leave that reference dangling.
template <class Post> QList<Post> parse(const char *json)
{
    QList<Post> out;
    const boost::json::value parsed = TestSupport::value(json);
    for (const auto &v : parsed.as_array()) {
        out.append(Post::fromJson(v.as_object()));
    }
    return out;
}

// The filter returns row numbers into the list it was given, not posts, so they must be translated
// with that same list. In the loads fixture rows 3 and 4 are ids 5 and 4, as the array is not
// sorted by id.
template <class Post> QList<qint64> idsOf(const QList<Post> &posts, const std::vector<int> &rows)
{
    QList<qint64> out;
    for (int row : rows) {
        out.append(posts[row].id);
    }
    return out;
}

} // namespace

// Tables of small cases over the fixture posts, with the expected result written as ids in display
// order, so that a row checks both which posts remain and how they are sorted. The class has no
// fields: each test makes its own filter and values, which matters because a filter remembers
// earlier results. The saved-filter tests cover both directions, from current values to a stored
// map and back, and the last test ties the fixed equipment list to the seeded server data.
class TstBoardFilter : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void filterRunsOncePerChange();
    void savedFilterMap_data();
    void savedFilterMap();
    void applyingSavedFilter_data();
    void applyingSavedFilter();
    void menuValues_data();
    void menuValues();
    void shownSort();
    void seedEquipmentIsTheFiltersList();
};

// A row sets at most one field and leaves the others at their defaults, so a wrong result points
// to a single rule. An empty field name means that nothing is set. Rows that do not set a sort
// also check the default order.
void TstBoardFilter::rules_data()
{
    QTest::addColumn<bool>("vehicles");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<qint64>>("expected");
    using L = QList<qint64>;
    // Newest first is the default order: ids descending.
    QTest::newRow("no filters, newest") << false << ""
                                        << "" << L{5, 4, 3, 2, 1};
    QTest::newRow("search berlin") << false << "search"
                                   << "berlin" << L{1};
    // Load 1 runs from Berlin to Hamburg and still does not match: the typed text is looked for as
    // one piece, not as separate words.
    QTest::newRow("search across the country stays apart") << false << "search"
                                                           << "berlin hamburg" << L{};
    QTest::newRow("search is case blind and trimmed") << false << "search"
                                                      << "  ALPENTRANS " << L{5, 3};
    QTest::newRow("search reference") << false << "search"
                                      << "vl-4" << L{4};
    // Lower-casing has to cover more than ASCII. Otherwise the capital Ö would stay as it is and
    // "Köln" would not be found.
    QTest::newRow("search non-ASCII lower-cased") << false << "search"
                                                  << "KÖLN" << L{5};
    // One post's texts end where the next one's begin: a search never joins them.
    QTest::newRow("search never spans two posts") << false << "search"
                                                  << "nordfracht vl-2" << L{};
    // Half of a UTF-16 pair is not valid text on its own. Such input must find nothing, not fall
    // back to the full list.
    QTest::newRow("search with a lone surrogate")
        << false << "search" << QString(QChar(0xD800)) << L{};
    // "ham" is found inside Birmingham. Loads 1 and 4 go to Hamburg, but a destination does not
    // count for the origin field.
    QTest::newRow("origin is a substring") << false << "origin"
                                           << "ham" << L{2};
    QTest::newRow("origin country") << false << "origin"
                                    << "xk" << L{4};
    QTest::newRow("destination") << false << "destination"
                                 << "hamburg" << L{4, 1};
    QTest::newRow("equipment exact") << false << "equipment"
                                     << "Reefer" << L{5, 1};
    QTest::newRow("equipment case matters") << false << "equipment"
                                            << "reefer" << L{};
    QTest::newRow("urgent only") << false << "urgent"
                                 << "1" << L{4, 1};
    // Dates are compared as text and the bound is inclusive: load 1 with the same date stays and
    // load 2, a day earlier, goes. Load 3 has just "2026-03", which sorts before the longer
    // "2026-03-05" and is dropped too.
    QTest::newRow("pickup after, text order") << false << "date"
                                              << "2026-03-05" << L{5, 4, 1};
    // The other way round, a bare month as the bound equals load 3's date and is a prefix of the
    // other March dates, which sort after it; April follows as well, so the whole list stays.
    QTest::newRow("pickup after, month prefix") << false << "date"
                                                << "2026-03" << L{5, 4, 3, 2, 1};
    // The limit is inclusive: 24000 keeps load 1 at exactly 24000 and drops load 2 at 24001. Load
    // 3 has no weight, and an unknown weight does not pass a limit that is set.
    QTest::newRow("max kg drops missing weights") << false << "weight"
                                                  << "24000" << L{5, 4, 1};
    // Text that is not a number as a whole is ignored instead of being read up to the comma as 24.
    // Load 3, which has no weight, is back in the result, which shows that no limit is in force.
    QTest::newRow("max kg with a comma sets no limit") << false << "weight"
                                                       << "24,000" << L{5, 4, 3, 2, 1};
    QTest::newRow("max kg with a unit sets no limit") << false << "weight"
                                                      << "12 kg" << L{5, 4, 3, 2, 1};
    // An exponent is a valid number: 1e4 is 10000, which leaves load 4 with 8000 and drops load 5
    // with 12000.
    QTest::newRow("max kg exponent") << false << "weight"
                                     << "1e4" << L{4};
    // This and the next two rows cover values that are not finite. Comparing with NaN is false for
    // any weight, so taking it as a limit would distort the whole list; 1e400 is beyond the range
    // of a double.
    QTest::newRow("max kg NaN sets no limit") << false << "weight"
                                              << "NaN" << L{5, 4, 3, 2, 1};
    QTest::newRow("max kg infinity sets no limit") << false << "weight"
                                                   << "Infinity" << L{5, 4, 3, 2, 1};
    QTest::newRow("max kg overflow sets no limit") << false << "weight"
                                                   << "1e400" << L{5, 4, 3, 2, 1};
    // The two loads at exactly 1200 stay, load 3 at 900 goes, and so does load 2, which has no
    // rate.
    QTest::newRow("min rate") << false << "rate"
                              << "1200" << L{5, 4, 1};
    // A negative minimum still counts as a limit. No rate lies below it, yet load 2 drops out
    // because it has none.
    QTest::newRow("min rate negative") << false << "rate"
                                       << "-4" << L{5, 4, 3, 1};
    QTest::newRow("min kg ignored on loads") << false << "capacity"
                                             << "99999" << L{5, 4, 3, 2, 1};
    // Load 4 leads with 2500.5. Loads 1 and 5 tie at 1200 and keep their array order, where
    // sorting ties by newest would put 5 first. Then comes 900, and the load without a rate is
    // last.
    QTest::newRow("highest rate, missing after, ties in server order")
        << false << "sort"
        << "highest_rate" << L{4, 1, 5, 3, 2};
    // Not the reverse of the row above: the load without a rate stays at the end, and the tied
    // loads 1 and 5 keep the same order.
    QTest::newRow("lowest rate, missing last") << false << "sort"
                                               << "lowest_rate" << L{3, 1, 5, 4, 2};
    // No distance is measured here. The order follows the country codes, origin first and then
    // destination: DE-AT, DE-DE, DE-FR, GB-FR, XK-DE.
    QTest::newRow("distance by countries") << false << "sort"
                                           << "distance" << L{3, 1, 5, 2, 4};
    QTest::newRow("unknown sort is newest") << false << "sort"
                                            << "cheapest" << L{5, 4, 3, 2, 1};

    QTest::newRow("vehicles, newest") << true << ""
                                      << "" << L{23, 22, 21};
    QTest::newRow("vehicles, search truck") << true << "search"
                                            << "flatbed" << L{22};
    QTest::newRow("vehicles, search preference") << true << "search"
                                                 << "italy" << L{21};
    QTest::newRow("vehicles, current city") << true << "origin"
                                            << "ber" << L{22};
    // Vehicle 21 stands in Hamburg but prefers Italy, so the destination field skips it and finds
    // vehicle 22, which prefers Hamburg.
    QTest::newRow("vehicles, preference") << true << "destination"
                                          << "HAM" << L{22};
    QTest::newRow("vehicles, truck type") << true << "equipment"
                                          << "Van" << L{23};
    QTest::newRow("vehicles, available after") << true << "date"
                                               << "2026-03-02" << L{23, 22};
    // The minimum is inclusive, so vehicle 23 with exactly 3500 stays. Vehicle 22 has no capacity
    // and drops out, as loads without a weight do under a maximum.
    QTest::newRow("vehicles, min kg drops missing") << true << "capacity"
                                                    << "3500" << L{23, 21};
    // The maximum weight belongs to loads. If vehicles obeyed it, a limit of 1 would empty this
    // list.
    QTest::newRow("vehicles ignore max kg") << true << "weight"
                                            << "1" << L{23, 22, 21};
    QTest::newRow("vehicles ignore urgent only") << true << "urgent"
                                                 << "1" << L{23, 22, 21};
    // For vehicles this sort value orders by availability: 21 is free on 1 March, then 23 and 22
    // on 2 March in the order of the array.
    QTest::newRow("vehicles, available soon, ties in server order")
        << true << "sort"
        << "lowest_rate" << L{21, 23, 22};
    // Again no distance, but the current city by name: Berlin, Hamburg, Zagreb.
    QTest::newRow("vehicles, city") << true << "sort"
                                    << "distance" << L{22, 21, 23};
    QTest::newRow("vehicles keep highest rate as newest") << true << "sort"
                                                          << "highest_rate" << L{23, 22, 21};
}

void TstBoardFilter::rules()
{
    QFETCH(bool, vehicles);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QList<qint64>, expected);
    BoardFilterValues values;
    // Maps the table's field names to the members of the local values, so that one assignment
    // serves each text field. A name missing here would yield a null pointer to write through, so
    // a new field in the table needs an entry first. The urgent flag is a bool and is therefore
    // handled apart.
    QHash<QString, QString *> fields{{QStringLiteral("search"), &values.search},
                                     {QStringLiteral("origin"), &values.origin},
                                     {QStringLiteral("destination"), &values.destination},
                                     {QStringLiteral("date"), &values.date},
                                     {QStringLiteral("weight"), &values.weight},
                                     {QStringLiteral("rate"), &values.rate},
                                     {QStringLiteral("capacity"), &values.capacity},
                                     {QStringLiteral("equipment"), &values.equipment},
                                     {QStringLiteral("sort"), &values.sort}};
    if (field == QLatin1String("urgent")) {
        values.urgentOnly = true;
    } else if (!field.isEmpty()) {
        *fields.value(field) = value;
    }
    // The filter is made anew for each row; with a shared one, a remembered result of an earlier
    // row could hide a broken rule.
    if (vehicles) {
        VehicleFilter filter;
        const QList<VehiclePost> posts = parse<VehiclePost>(kVehicles);
        QCOMPARE(idsOf(posts, filter.apply(1, posts, values)), expected);
    } else {
        LoadFilter filter;
        const QList<FreightLoad> posts = parse<FreightLoad>(kLoads);
        QCOMPARE(idsOf(posts, filter.apply(1, posts, values)), expected);
    }
}

// Follows a single filter through a series of edits. runs() counts how often the list was really
// searched, while the first argument of apply() is the list's revision, by which the filter
// recognises a new list. The steps build on each other, so their order and the running counts
// belong together.
void TstBoardFilter::filterRunsOncePerChange()
{
    const QList<FreightLoad> loads = parse<FreightLoad>(kLoads);
    LoadFilter filter;
    BoardFilterValues values;
    filter.apply(1, loads, values);
    QCOMPARE(filter.runs(), 1u);
    // Same list revision, same values: nothing runs.
    filter.apply(1, loads, values);
    // A field the loads do not read changes nothing either.
    values.capacity = QStringLiteral("100");
    // Capacity is a vehicle field. It differs from the previous call but must not cost the loads a
    // run.
    filter.apply(1, loads, values);
    QCOMPARE(filter.runs(), 1u);
    // A field the loads do read has changed while the revision has not, which is enough for a
    // second run.
    values.search = QStringLiteral("b");
    filter.apply(1, loads, values);
    QCOMPARE(filter.runs(), 2u);
    // A new list runs again, and shows the new list.
    QList<FreightLoad> fewer = loads;
    // Takes away load 1 and passes revision 2. Of the rest, load 2 matches "b" through Birmingham
    // and load 4 through Hamburg. Rows kept from the longer list would now point one place too
    // far.
    fewer.removeFirst();
    QCOMPARE(idsOf(fewer, filter.apply(2, fewer, values)), (QList<qint64>{4, 2}));
    QCOMPARE(filter.runs(), 3u);
    // A letter typed searches the last result; taken back, the earlier result comes back
    // without a run, as a change of the result.
    values.search = QStringLiteral("bu");
    // "bu" occurs in Hamburg but not in Birmingham or Albion, so load 4 is left. Narrowing counts
    // as a run too.
    QCOMPARE(idsOf(fewer, filter.apply(2, fewer, values)), (QList<qint64>{4}));
    QCOMPARE(filter.runs(), 4u);
    // Taken as a starting point, since the next step is about the difference and not the total.
    const quint64 changes = filter.changes();
    values.search = QStringLiteral("b");
    QCOMPARE(idsOf(fewer, filter.apply(2, fewer, values)), (QList<qint64>{4, 2}));
    QCOMPARE(filter.runs(), 4u);
    // runs() stands still while changes() goes up by one: a view that redraws on changes() must
    // notice that the rows differ again, even though nothing was searched.
    QCOMPARE(filter.changes(), changes + 1);
}

// The expected map is JSON text, so the order of the keys is checked along with their values.
void TstBoardFilter::savedFilterMap_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("equipment");
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("expectedMap");
    QTest::addColumn<QString>("expectedName");
    // Values that filter nothing are left out of the map: empty text, text of blanks alone, an
    // urgent flag that is off, and the default sort.
    QTest::newRow("nothing set") << ""
                                 << "  "
                                 << "" << false << "newest"
                                 << "{}"
                                 << "Saved load filter";
    QTest::newRow("urgent only") << ""
                                 << ""
                                 << "" << true << "newest"
                                 << R"({"urgent_only":true})"
                                 << "Saved load filter";
    QTest::newRow("both cities, trimmed") << " Berlin "
                                          << "Hamburg"
                                          << "" << false << "newest"
                                          << R"({"origin":"Berlin","destination":"Hamburg"})"
                                          << "Berlin to Hamburg";
    // The name is formed from the cities alone; equipment, urgent flag and sort are stored but do
    // not show in it.
    QTest::newRow("origin only, key order")
        << "Berlin"
        << ""
        << "Van" << true << "lowest_rate"
        << R"({"origin":"Berlin","equipment":"Van","urgent_only":true,"sort":"lowest_rate"})"
        << "Loads from Berlin";
    QTest::newRow("destination only") << ""
                                      << "Lyon"
                                      << "" << false << "newest"
                                      << R"({"destination":"Lyon"})"
                                      << "Loads to Lyon";
}

void TstBoardFilter::savedFilterMap()
{
    QFETCH(QString, origin);
    QFETCH(QString, destination);
    QFETCH(QString, equipment);
    QFETCH(bool, urgent);
    QFETCH(QString, sort);
    QFETCH(QString, expectedMap);
    QFETCH(QString, expectedName);
    BoardFilterValues values;
    values.origin = origin;
    values.destination = destination;
    values.equipment = equipment;
    values.urgentOnly = urgent;
    values.sort = sort;
    // Search and capacity are set in each row and missing from each expected map, so storing
    // either by mistake would fail the whole table.
    values.search = QStringLiteral("never saved");
    values.capacity = QStringLiteral("1000");
    const Json::Object map = SavedFilterRules::currentLoadFilters(values);
    QCOMPARE(QString::fromStdString(Json::serialize(map)), expectedMap);
    // The quick test for whether there is anything to save has to agree with the map: it is true
    // exactly when the map is not empty.
    QCOMPARE(SavedFilterRules::anyLoadFilter(values), expectedMap != QLatin1String("{}"));
    // The default name is made from the finished map and not from the raw input, so " Berlin " has
    // already lost its blanks and gives "Berlin to Hamburg".
    QCOMPARE(SavedFilterRules::defaultFilterName(map), expectedName);
}

// A stored filter may hold its values in several JSON types. The flag is on for the number 1 and
// for the texts "1" and "true"; the text "yes" leaves it off.
void TstBoardFilter::applyingSavedFilter_data()
{
    QTest::addColumn<QString>("filters");
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("weight");
    QTest::newRow("urgent as text 1") << R"({"urgent_only":"1"})" << true << "newest"
                                      << "";
    QTest::newRow("urgent as number 1") << R"({"urgent_only":1})" << true << "newest"
                                        << "";
    QTest::newRow("urgent as text true") << R"({"urgent_only":"true"})" << true << "newest"
                                         << "";
    QTest::newRow("urgent false") << R"({"urgent_only":false})" << false << "newest"
                                  << "";
    QTest::newRow("urgent as text yes") << R"({"urgent_only":"yes"})" << false << "newest"
                                        << "";
    // The number becomes the text of the weight field and keeps its fraction, "24000.0". The
    // unknown key x is passed over without harm to the others.
    QTest::newRow("numbers as text forms")
        << R"({"weight":24000.0,"sort":"distance","x":1})" << false << "distance"
        << "24000.0";
    QTest::newRow("null sort is newest") << R"({"sort":null})" << false << "newest"
                                         << "";
}

// Applying replaces the stored fields as a set instead of merging them: origin and equipment are
// absent from the stored maps, so the values set here must come out empty. Search and capacity are
// not part of a saved filter and pass through unchanged.
void TstBoardFilter::applyingSavedFilter()
{
    QFETCH(QString, filters);
    QFETCH(bool, urgent);
    QFETCH(QString, sort);
    QFETCH(QString, weight);
    BoardFilterValues current;
    current.search = QStringLiteral("kept");
    current.capacity = QStringLiteral("900");
    current.origin = QStringLiteral("replaced");
    current.equipment = QStringLiteral("Van");
    const BoardFilterValues next =
        SavedFilterRules::applied(current, TestSupport::object(filters.toStdString()));
    QCOMPARE(next.urgentOnly, urgent);
    QCOMPARE(next.sort, sort);
    QCOMPARE(next.weight, weight);
    QCOMPARE(next.origin, QString());
    QCOMPARE(next.equipment, QString());
    QCOMPARE(next.search, QStringLiteral("kept"));
    QCOMPARE(next.capacity, QStringLiteral("900"));
}

void TstBoardFilter::menuValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("action"); // empty: refused
    QTest::addColumn<qint64>("id");
    QTest::newRow("apply") << "apply:12"
                           << "apply" << qint64(12);
    QTest::newRow("delete") << "delete:7"
                            << "delete" << qint64(7);
    // The split at the first colon leaves "7:8" as the id, which is not an integer, so the value
    // is refused. Splitting at the last colon would have accepted 8.
    QTest::newRow("split at the first colon") << "apply:7:8"
                                              << "" << qint64(0);
    QTest::newRow("no colon") << "apply12"
                              << "" << qint64(0);
    QTest::newRow("not an integer") << "apply:x"
                                    << "" << qint64(0);
    // The parser checks the form, not the action's name, so a caller has to handle actions it does
    // not know.
    QTest::newRow("unknown action still parses") << "open:3"
                                                 << "open" << qint64(3);
}

void TstBoardFilter::menuValues()
{
    QFETCH(QString, value);
    QFETCH(QString, action);
    QFETCH(qint64, id);
    const auto parsed = SavedFilterRules::parseMenuValue(value);
    // An empty action in the table stands for a refusal. The id column is not compared in that
    // case; its 0 is just a filler.
    QCOMPARE(parsed.has_value(), !action.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->first, action);
        QCOMPARE(parsed->second, id);
    }
}

// One stored sort value can meet either mode. Vehicles have no highest rate, so the menu shows
// "newest" for it, in line with the filter table, where vehicles under that sort come newest
// first. The stored value is left to the loads, which show it as it is.
void TstBoardFilter::shownSort()
{
    QCOMPARE(BoardRules::shownSort(BoardMode::vehicles, QStringLiteral("highest_rate")),
             QStringLiteral("newest"));
    QCOMPARE(BoardRules::shownSort(BoardMode::loads, QStringLiteral("highest_rate")),
             QStringLiteral("highest_rate"));
    QCOMPARE(BoardRules::shownSort(BoardMode::vehicles, QStringLiteral("distance")),
             QStringLiteral("distance"));
}

void TstBoardFilter::seedEquipmentIsTheFiltersList()
{
    // The post dialogs offer the stand-in's "/equipment-types"; the board's filter its fixed
    // list. Both are one list, and every seeded post carries a name and id of it, so that a
    // post can be found by its own equipment.
    DevServer server;
    server.loadSeed(QStringLiteral("demo"));
    // The generated posts are added on top of the demo seed, so the loop below covers both kinds.
    BoardSeed::addGenerated(server.data(), BoardSeed::demoSizes());
    QHash<qint64, QString> byId;
    QStringList names;
    for (const boost::json::value &e : server.collection("equipment_types")) {
        const QString name = QString::fromUtf8(e.at("name").as_string().c_str());
        byId.insert(e.at("id").to_number<qint64>(), name);
        names << name;
    }
    // Both lists are sorted as copies, because the two sources have to agree on the names and not
    // on their order.
    QStringList sortedNames = names;
    QStringList filterNames = BoardRules::equipmentTypes();
    sortedNames.sort();
    filterNames.sort();
    QCOMPARE(sortedNames, filterNames);
    int checked = 0;
    // Loads and vehicles keep the equipment name under different keys but share the key of the id,
    // so the pair carries the collection and its name key.
    for (const auto &[collection, key] :
         {std::pair{"loads", "equipment_type"}, std::pair{"vehicles", "truck_type"}}) {
        for (const boost::json::value &post : server.collection(collection)) {
            const QString name = QString::fromUtf8(post.at(key).as_string().c_str());
            const qint64 id = post.at("equipment_type_id").to_number<qint64>();
            // Looks up the name by the post's id and compares it with the name in the post itself,
            // which catches a pair whose halves are both valid but do not belong together. The
            // message names the pair that failed.
            QVERIFY2(byId.value(id) == name, qPrintable(name + " " + QString::number(id)));
            ++checked;
        }
    }
    // Guards against a pass without work: with empty collections the loops would check nothing and
    // still succeed.
    QVERIFY(checked > 100);
}

VARNEL_TEST_MAIN(TstBoardFilter)

} // namespace tst_board_filter

#include "tst_board_filter.moc"
