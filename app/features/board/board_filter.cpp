/*
 * Filters and sorts the posts of a board, loads or vehicles, and converts load filters to and from
 * their saved JSON form. BoardFilter::apply() is the centre: for each new revision it builds a
 * BoardIndex, which holds the posts, their lower-case search texts and the sort orders made so
 * far. The filter functions then walk an order and keep the rows that pass. Rows are positions in
 * the index's post list throughout, so they mean nothing once another index replaces it. Recent
 * results are kept to answer repeated filters without another run.
 */
#include "features/board/board_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
namespace {

// These texts are also written into saved filters. Changing one makes filters saved earlier fall
// back to the newest order.
const QString kNewest = QStringLiteral("newest");
const QString kHighestRate = QStringLiteral("highest_rate");
const QString kLowestRate = QStringLiteral("lowest_rate");
const QString kDistance = QStringLiteral("distance");

// Turns NaN and the infinities into a missing value. A NaN among sort keys would break the strict
// ordering std::stable_sort needs, and in a limit it would make every comparison false.
std::optional<double> finite(const std::optional<double> &value)
{
    if (value && std::isfinite(*value)) {
        return value;
    }
    return std::nullopt;
}

// Joins the parts with single spaces in lower case: "Lyon" and "FR" become "lyon fr". An empty
// part still adds its space. A search can match across neighbouring parts, so their order matters.
QString joined(std::initializer_list<const QString *> parts)
{
    QString out;
    qsizetype size = 0;
    for (const QString *p : parts) {
        size += p->size() + 1;
    }
    out.reserve(size);
    bool first = true;
    for (const QString *p : parts) {
        if (!first) {
            out += QLatin1Char(' ');
        }
        first = false;
        out += *p;
    }
    return out.toLower();
}

// The sort keys are normalised, so that every key a mode does not know shares the
// "newest" order (the vehicles keep "highest_rate" from the loads mode that way).
QString normalisedSort(BoardMode mode, const QString &sort)
{
    if (mode == BoardMode::loads &&
        (sort == kHighestRate || sort == kLowestRate || sort == kDistance)) {
        return sort;
    }
    if (mode == BoardMode::vehicles && (sort == kLowestRate || sort == kDistance)) {
        return sort;
    }
    return kNewest;
}

// Returns row numbers in key order; rows with equal keys keep their list order in both directions.
// Descending swaps the operands instead of reversing the result: keys 5, 9, 5 give rows 1, 0, 2,
// where a reversed ascending order would give 1, 2, 0.
template <class Key> std::vector<int> stableOrder(const std::vector<Key> &keys, bool descending)
{
    std::vector<int> order(keys.size());
    for (int i = 0; i < int(order.size()); ++i) {
        order[size_t(i)] = i;
    }
    if (descending) {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[size_t(b)] < keys[size_t(a)]; });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    return order;
}

std::vector<int> sortOrder(const QList<FreightLoad> &loads, const QString &key)
{
    if (key == kHighestRate || key == kLowestRate) {
        const bool highest = key == kHighestRate;
        std::vector<double> rates;
        rates.reserve(size_t(loads.size()));
        for (const FreightLoad &l : loads) {
            // A load without a finite rate counts as 0 when the highest comes first and as the
            // largest double when the lowest does, so it lands behind ordinary positive rates
            // either way.
            rates.push_back(
                finite(l.rate).value_or(highest ? 0.0 : std::numeric_limits<double>::max()));
        }
        return stableOrder(rates, highest);
    }
    // This order compares country texts, origin before destination, and measures no distance: "FR"
    // to "DE" sorts as "FRDE", ahead of "FRES".
    if (key == kDistance) {
        std::vector<QString> countries;
        countries.reserve(size_t(loads.size()));
        for (const FreightLoad &l : loads) {
            countries.push_back(l.originCountry + l.destinationCountry);
        }
        return stableOrder(countries, false);
    }
    // Any other key lands here and puts the highest id first.
    std::vector<qint64> ids;
    ids.reserve(size_t(loads.size()));
    for (const FreightLoad &l : loads) {
        ids.push_back(l.id);
    }
    return stableOrder(ids, true);
}

std::vector<int> sortOrder(const QList<VehiclePost> &vehicles, const QString &key)
{
    // For vehicles the two keys stand for other fields: "lowest_rate" sorts by the available date
    // and "distance" by the current city, both ascending as text. Empty texts come first.
    if (key == kLowestRate || key == kDistance) {
        std::vector<QString> texts;
        texts.reserve(size_t(vehicles.size()));
        for (const VehiclePost &v : vehicles) {
            texts.push_back(key == kLowestRate ? v.availableDate : v.currentCity);
        }
        return stableOrder(texts, false);
    }
    std::vector<qint64> ids;
    ids.reserve(size_t(vehicles.size()));
    for (const VehiclePost &v : vehicles) {
        ids.push_back(v.id);
    }
    return stableOrder(ids, true);
}

// Appends exactly one text to each column per post. This keeps row n of every column in step with
// post n, on which the filter functions rely.
void appendKeys(const FreightLoad &l, LoadIndex::KeyColumn &search, LoadIndex::KeyColumn &origin,
                LoadIndex::KeyColumn &destination)
{
    const Company &company = l.company();
    search.append(joined({&l.referenceNumber, &l.originCity, &l.originCountry, &l.destinationCity,
                          &l.destinationCountry, &l.equipmentType, &company.companyName}));
    origin.append(joined({&l.originCity, &l.originCountry}));
    destination.append(joined({&l.destinationCity, &l.destinationCountry}));
}

void appendKeys(const VehiclePost &v, VehicleIndex::KeyColumn &search,
                VehicleIndex::KeyColumn &origin, VehicleIndex::KeyColumn &destination)
{
    // A missing preference becomes an empty text, so the row still has its entry and no
    // destination search matches it.
    const QString preference = v.destinationPreference.value_or(QString());
    search.append(joined({&v.truckType, &v.currentCity, &preference, &v.company().companyName}));
    origin.append(v.currentCity.toLower());
    destination.append(preference.toLower());
}

// Whether a text holds a surrogate without its partner. Texts read from the server never
// do (they are decoded from UTF-8), so such a search matches no post.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Steps over the low half of a valid pair, which the next turn would otherwise report
            // as lone.
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

// One key's test of the filter: whether a row's lower-case text contains the lower-case
// search text. The UTF-8 of a text contains the UTF-8 of another exactly when the text
// contains the other, so the bytes are compared. A test of every row scans the column once;
// a test of the rows a narrower search kept looks at each of them.
template <class Post> class KeyTest
{
public:
    // Picks the cheapest way to answer before any row is asked about. The column is held by
    // reference, so the index must outlive the test.
    KeyTest(const typename BoardIndex<Post>::KeyColumn &column, const QString &needle,
            bool everyRow)
        : _column(column)
    {
        if (needle.isEmpty()) {
            _kind = Kind::any;
            return;
        }
        if (hasLoneSurrogate(needle)) {
            _kind = Kind::none;
            return;
        }
        _needle = needle.toUtf8();
        const std::string_view bytes(_needle.constData(), size_t(_needle.size()));
        // A NUL would match across the texts' separators.
        if (everyRow && bytes.find('\0') == std::string_view::npos) {
            _column.markContaining(bytes, _marks);
            _kind = Kind::marked;
        } else {
            _kind = Kind::each;
        }
    }

    bool operator()(int row) const
    {
        switch (_kind) {
        case Kind::any:
            return true;
        case Kind::none:
            return false;
        case Kind::marked:
            return _marks[size_t(row)] != 0;
        case Kind::each:
            break;
        }
        return _column.at(row).find(std::string_view(
                   _needle.constData(), size_t(_needle.size()))) != std::string_view::npos;
    }

private:
    // "any" accepts all rows for an empty search and "none" rejects all. "marked" looks up an
    // answer found in advance, while "each" searches the row's text when asked.
    enum class Kind { any, none, marked, each };
    const typename BoardIndex<Post>::KeyColumn &_column;
    Kind _kind = Kind::any;
    QByteArray _needle;
    std::vector<char> _marks;
};

struct Prepared
{
    QString search;
    QString origin;
    QString destination;
    QString date;
};

// Lower case has to match the index texts, which are lower-cased too. The date is only trimmed,
// because it is compared directly with the posts' dates.
Prepared prepare(const BoardFilterValues &values)
{
    return {values.search.trimmed().toLower(), values.origin.trimmed().toLower(),
            values.destination.trimmed().toLower(), values.date.trimmed()};
}

} // namespace

namespace BoardRules {

// The filters compare the chosen type with the post's letter for letter, so case and spacing count
// here.
const QStringList &equipmentTypes()
{
    static const QStringList types{QStringLiteral("Curtain side"), QStringLiteral("Box truck"),
                                   QStringLiteral("Flatbed"), QStringLiteral("Reefer"),
                                   QStringLiteral("Van")};
    return types;
}

// No value means no limit, so text that cannot be read switches the limit off instead of hiding
// every post. An inner space is refused too: "12 500" sets no limit.
std::optional<double> parseLimit(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7F || c.isSpace()) {
            return std::nullopt;
        }
    }
    // Only ASCII is left after the loop, so each character becomes exactly one byte and none is
    // replaced.
    const QByteArray latin = trimmed.toLatin1();
    return finite(Json::parseDecimal(std::string_view(latin.constData(), size_t(latin.size()))));
}

// Keep these lists in step with normalisedSort(), or the board could show one order as chosen
// while rows follow another.
QStringList sortKeys(BoardMode mode)
{
    if (mode == BoardMode::loads) {
        return {kNewest, kHighestRate, kLowestRate, kDistance};
    }
    return {kNewest, kLowestRate, kDistance};
}

QString shownSort(BoardMode mode, const QString &sort)
{
    return sortKeys(mode).contains(sort) ? sort : kNewest;
}

} // namespace BoardRules

// Texts lie end to end, each followed by a NUL, and _ends holds the position of that NUL. Rows
// "ab" and "c" give five bytes and the ends 2 and 4. Positions have 32 bits, so a column must stay
// below 4 GiB.
template <class Post> void BoardIndex<Post>::KeyColumn::append(const QString &lowerCaseText)
{
    const QByteArray utf8 = lowerCaseText.toUtf8();
    _bytes.append(utf8.constData(), size_t(utf8.size()));
    _ends.push_back(quint32(_bytes.size()));
    _bytes.push_back('\0');
}

template <class Post> void BoardIndex<Post>::KeyColumn::reserve(std::size_t rows, std::size_t bytes)
{
    _ends.reserve(rows);
    _bytes.reserve(bytes);
}

template <class Post> void BoardIndex<Post>::KeyColumn::shrinkToFit()
{
    _ends.shrink_to_fit();
    _bytes.shrink_to_fit();
}

template <class Post>
void BoardIndex<Post>::KeyColumn::markContaining(std::string_view needle,
                                                 std::vector<char> &marks) const
{
    // With rows "ab" and "c" the needle "c" is found at byte 3. The first end not below 3 is 4,
    // that of row 1, so the marks become 0, 1 and the search resumes at byte 5, the end of the
    // buffer. A needle must hold no NUL, since a hit could then span two rows and mark only the
    // first.
    marks.assign(_ends.size(), 0);
    const char *base = _bytes.data();
    const std::size_t size = _bytes.size();
    std::size_t from = 0;
    while (from < size) {
        const void *hit = ::memmem(base + from, size - from, needle.data(), needle.size());
        if (!hit) {
            break;
        }
        // The row of a hit is the one whose end comes first at or after it; the search goes
        // on after that row.
        const auto at = quint32(static_cast<const char *>(hit) - base);
        // An end is always found: the buffer's last byte is the final row's NUL, so no hit starts
        // beyond the last end.
        const auto end = std::lower_bound(_ends.begin(), _ends.end(), at);
        marks[size_t(end - _ends.begin())] = 1;
        from = std::size_t(*end) + 1;
    }
}

template <class Post> BoardIndex<Post>::BoardIndex(QList<Post> posts) : _posts(std::move(posts))
{
    const auto rows = size_t(_posts.size());
    // The bytes per row are only estimates to save reallocations. Longer texts still fit, and
    // shrinkToFit() asks to give back the excess.
    _search.reserve(rows, rows * 80);
    _origin.reserve(rows, rows * 24);
    _destination.reserve(rows, rows * 24);
    // std::as_const keeps the loop from detaching the shared QList, which would copy all posts.
    for (const Post &p : std::as_const(_posts)) {
        appendKeys(p, _search, _origin, _destination);
    }
    _search.shrinkToFit();
    _origin.shrinkToFit();
    _destination.shrinkToFit();
}

// Each order is computed on first use and kept for the life of the index, which works because the
// posts do not change after construction. The filter functions pass normalised keys, so unknown
// ones do not each add an entry. The reference points into the index's cache and must not outlive
// it.
template <class Post> const std::vector<int> &BoardIndex<Post>::order(const QString &sortKey) const
{
    for (const auto &entry : _orders) {
        if (entry.first == sortKey) {
            return entry.second;
        }
    }
    _orders.emplace_back(sortKey, sortOrder(_posts, sortKey));
    return _orders.back().second;
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here. A new post type also needs its own appendKeys() and sortOrder().
template class BoardIndex<FreightLoad>;
template class BoardIndex<VehiclePost>;

// Returns the rows that pass every set filter, in sort order. When candidates are given only they
// are tested, in their own order, and values.sort is not consulted, so they must already be sorted
// that way.
std::vector<int> filterLoads(const LoadIndex &index, const BoardFilterValues &values,
                             const std::vector<int> *candidates)
{
    const Prepared p = prepare(values);
    const std::optional<double> maxWeight = BoardRules::parseLimit(values.weight);
    const std::optional<double> minRate = BoardRules::parseLimit(values.rate);
    const QList<FreightLoad> &loads = index.posts();
    const bool everyRow = candidates == nullptr;
    const KeyTest<FreightLoad> search(index.searchKeys(), p.search, everyRow);
    const KeyTest<FreightLoad> origin(index.originKeys(), p.origin, everyRow);
    const KeyTest<FreightLoad> destination(index.destinationKeys(), p.destination, everyRow);
    std::vector<int> out;
    const std::vector<int> &order =
        candidates ? *candidates : index.order(normalisedSort(BoardMode::loads, values.sort));
    for (const int row : order) {
        const FreightLoad &l = loads[row];
        if (!search(row) || !origin(row) || !destination(row)) {
            continue;
        }
        if (!values.equipment.isEmpty() && l.equipmentType != values.equipment) {
            continue;
        }
        if (values.urgentOnly && !l.urgent) {
            continue;
        }
        // Dates are compared as text, which follows the calendar only when year, month and day
        // stand in that order with fixed widths. A load without a date sorts before any date and
        // is dropped.
        if (!p.date.isEmpty() && l.pickupDate < p.date) {
            continue;
        }
        // Once a limit is set, a load of unknown weight fails it. The limit itself passes: with
        // 1000, a load of 1000 stays and one of 1000.5 goes.
        if (maxWeight) {
            const std::optional<double> weight = finite(l.weight);
            if (!weight || *weight > *maxWeight) {
                continue;
            }
        }
        // The rate works the other way round, as a minimum; loads without a finite rate are
        // dropped here too.
        if (minRate) {
            const std::optional<double> rate = finite(l.rate);
            if (!rate || *rate < *minRate) {
                continue;
            }
        }
        out.push_back(row);
    }
    return out;
}

// Works like filterLoads(), with the same rule for candidates, but tests the truck type, the
// available date and the capacity.
std::vector<int> filterVehicles(const VehicleIndex &index, const BoardFilterValues &values,
                                const std::vector<int> *candidates)
{
    const Prepared p = prepare(values);
    const std::optional<double> minCapacity = BoardRules::parseLimit(values.capacity);
    const QList<VehiclePost> &vehicles = index.posts();
    const bool everyRow = candidates == nullptr;
    const KeyTest<VehiclePost> search(index.searchKeys(), p.search, everyRow);
    const KeyTest<VehiclePost> origin(index.originKeys(), p.origin, everyRow);
    const KeyTest<VehiclePost> destination(index.destinationKeys(), p.destination, everyRow);
    std::vector<int> out;
    const std::vector<int> &order =
        candidates ? *candidates : index.order(normalisedSort(BoardMode::vehicles, values.sort));
    for (const int row : order) {
        const VehiclePost &v = vehicles[row];
        if (!search(row) || !origin(row) || !destination(row)) {
            continue;
        }
        if (!values.equipment.isEmpty() && v.truckType != values.equipment) {
            continue;
        }
        if (!p.date.isEmpty() && v.availableDate < p.date) {
            continue;
        }
        // Capacity is a lower bound: with 1000 typed, a vehicle of 1000 stays, while one of 900 or
        // of unknown capacity goes.
        if (minCapacity) {
            const std::optional<double> capacity = finite(v.capacity);
            if (!capacity || *capacity < *minCapacity) {
                continue;
            }
        }
        out.push_back(row);
    }
    return out;
}

// Clears the fields the mode does not use and normalises the sort, so that two sets of values with
// the same outcome compare equal. A weight left over from the loads board thus causes no new run
// for vehicles.
BoardFilterValues relevantValues(BoardMode mode, const BoardFilterValues &values)
{
    BoardFilterValues out = values;
    out.sort = normalisedSort(mode, values.sort);
    if (mode == BoardMode::loads) {
        out.capacity.clear();
    } else {
        out.weight.clear();
        out.rate.clear();
        out.urgentOnly = false;
    }
    return out;
}

// The posts are read only when the revision is new, so the caller must change the revision
// whenever they change. The returned reference is to the filter's own rows, which a later call may
// overwrite.
template <class Post>
const std::vector<int> &BoardFilter<Post>::apply(quint64 revision, const QList<Post> &posts,
                                                 const BoardFilterValues &values)
{
    constexpr BoardMode mode =
        std::is_same_v<Post, FreightLoad> ? BoardMode::loads : BoardMode::vehicles;
    BoardFilterValues relevant = relevantValues(mode, values);
    if (_revision == revision && _values == relevant) {
        return _rows;
    }
    if (_revision != revision || !_index) {
        _index = std::make_unique<BoardIndex<Post>>(posts);
        _revision = revision;
        // The old rows number the posts of the former index. Both the last values and the recent
        // results must go, or those rows would be reused against the new list.
        _values.reset();
        _recent.clear();
    }
    for (const auto &[values, rows] : _recent) {
        if (values == relevant) {
            _rows = rows;
            _values = std::move(relevant);
            // A result taken from the recent ones changes the rows without a run, so only _changes
            // is counted. An unchanged filter returned earlier and counts as neither.
            ++_changes;
            return _rows;
        }
    }
    // A longer search than the last one (a letter typed) can only keep rows that the last
    // one kept, already in the sort's order.
    const std::vector<int> *candidates = nullptr;
    if (_values) {
        BoardFilterValues others = *_values;
        others.search = relevant.search;
        // All other fields must be equal, the sort included. Going from "par" to "pari" tests only
        // the rows kept before; going back to "par" needs either a recent result or a full run.
        if (others == relevant &&
            relevant.search.trimmed().toLower().contains(_values->search.trimmed().toLower())) {
            candidates = &_rows;
        }
    }
    // The result is built apart from _rows because candidates may point at _rows, which must stay
    // intact while the filter reads it.
    std::vector<int> next;
    if constexpr (mode == BoardMode::loads) {
        next = filterLoads(*_index, relevant, candidates);
    } else {
        next = filterVehicles(*_index, relevant, candidates);
    }
    _rows = std::move(next);
    _recent.emplace_back(relevant, _rows);
    // At most 12 results are kept and the one computed longest ago leaves first. Reusing a result
    // does not renew its place.
    if (_recent.size() > 12) {
        _recent.erase(_recent.begin());
    }
    _values = std::move(relevant);
    ++_runs;
    ++_changes;
    return _rows;
}

template <class Post> const QList<Post> &BoardFilter<Post>::posts() const
{
    // Before the first apply() there is no index, so a shared empty list is returned to keep the
    // reference valid.
    static const QList<Post> empty;
    return _index ? _index->posts() : empty;
}

template class BoardFilter<FreightLoad>;
template class BoardFilter<VehiclePost>;

namespace SavedFilterRules {

namespace {

// Accepts true, the number 1 in any JSON number form, and the texts "1" and "true". Everything
// else counts as not urgent, including "TRUE" and other numbers.
bool urgentValue(const Json::Object &filters)
{
    const Json::Value *v = Json::find(filters, "urgent_only");
    if (!v) {
        return false;
    }
    if (v->is_bool()) {
        return v->get_bool();
    }
    if (v->is_int64()) {
        return v->get_int64() == 1;
    }
    if (v->is_uint64()) {
        return v->get_uint64() == 1;
    }
    if (v->is_double()) {
        return v->get_double() == 1.0;
    }
    if (v->is_string()) {
        const auto &s = v->get_string();
        return s == "1" || s == "true";
    }
    return false;
}

} // namespace

// Writes only the fields that are set, under the keys applied() reads back. The search text and
// the capacity are left out. Weight and rate are stored as typed, so text that parseLimit()
// refuses is stored as well.
Json::Object currentLoadFilters(const BoardFilterValues &values)
{
    Json::Object out;
    const auto putText = [&out](std::string_view key, const QString &text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            out[key] = Json::fromQString(trimmed);
        }
    };
    putText("origin", values.origin);
    putText("destination", values.destination);
    putText("date", values.date);
    if (!values.equipment.isEmpty()) {
        out["equipment"] = Json::fromQString(values.equipment);
    }
    putText("weight", values.weight);
    putText("rate", values.rate);
    if (values.urgentOnly) {
        out["urgent_only"] = true;
    }
    // The default order is omitted, so choosing it alone leaves the object empty and
    // anyLoadFilter() false.
    if (values.sort != kNewest) {
        out["sort"] = Json::fromQString(values.sort);
    }
    return out;
}

bool anyLoadFilter(const BoardFilterValues &values)
{
    return !currentLoadFilters(values).empty();
}

// Origin "Lyon" and destination "Turin" give "Lyon to Turin"; with one of them the name says from
// or to, and with neither it is a fixed text.
QString defaultFilterName(const Json::Object &filters)
{
    const QString origin = Json::textOf(filters, "origin");
    const QString destination = Json::textOf(filters, "destination");
    if (!origin.isEmpty() && !destination.isEmpty()) {
        return origin + QStringLiteral(" to ") + destination;
    }
    if (!origin.isEmpty()) {
        return QStringLiteral("Loads from ") + origin;
    }
    if (!destination.isEmpty()) {
        return QStringLiteral("Loads to ") + destination;
    }
    return QStringLiteral("Saved load filter");
}

// Overwrites every field a saved filter can hold, even those the object lacks, so nothing of the
// previous filter is mixed in. The search text and the capacity keep their current values.
BoardFilterValues applied(const BoardFilterValues &current, const Json::Object &filters)
{
    BoardFilterValues out = current;
    out.origin = Json::textOf(filters, "origin");
    out.destination = Json::textOf(filters, "destination");
    out.date = Json::textOf(filters, "date");
    out.weight = Json::textOf(filters, "weight");
    out.rate = Json::textOf(filters, "rate");
    out.equipment = Json::textOf(filters, "equipment");
    const Json::Value *sort = Json::find(filters, "sort");
    // A missing or null sort means newest. An unknown key is kept as it is and treated as newest
    // when the filter runs.
    out.sort = sort && !sort->is_null() ? Json::textFormOf(*sort) : kNewest;
    out.urgentOnly = urgentValue(filters);
    return out;
}

// Splits at the first colon: "delete:42" gives "delete" and 42. Without a colon, or when the rest
// does not parse as an integer, there is no result. The part before the colon is not checked and
// may be empty.
std::optional<std::pair<QString, qint64>> parseMenuValue(const QString &value)
{
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return std::nullopt;
    }
    const QByteArray id = value.mid(colon + 1).toUtf8();
    const std::optional<qint64> parsed =
        Json::parseInteger(std::string_view(id.constData(), size_t(id.size())));
    if (!parsed) {
        return std::nullopt;
    }
    return std::pair(value.left(colon), *parsed);
}

} // namespace SavedFilterRules
