#pragma once

// The board's filtering and sorting, as plain code over the store's lists.
//
// The records are immutable, so everything a filter compares is worked out once per list
// (BoardIndex: lower-case search texts, sort orders) and a keystroke only walks the list
// in the chosen order and keeps what matches. BoardFilter caches its result on the list's
// revision and the filter values: asking again with the same inputs does no work, so an
// unrelated store notification (typing, a chat merge, the inbox) never re-filters.

#include "core/models/board_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class BoardMode { loads, vehicles };

// The screen's filter values; one set serves both modes, each mode reads its own fields.
struct BoardFilterValues
{
    QString search;
    QString origin;
    QString destination;
    QString date;
    QString weight;   // loads: Max kg
    QString rate;     // loads: Min rate
    QString capacity; // vehicles: Min kg
    QString equipment;
    QString sort = QStringLiteral("newest");
    bool urgentOnly = false;

    bool operator==(const BoardFilterValues &other) const = default;
};

namespace BoardRules {

// The five equipment and truck types of the filter's drop-down.
const QStringList &equipmentTypes();

// A typed number limit: plain decimal with a point ("12.5", "1e3", "-4"); anything else,
// and any number that is not finite, sets no limit.
std::optional<double> parseLimit(const QString &text);

// The sort keys a mode offers, in the drop-down's order.
QStringList sortKeys(BoardMode mode);
// The key the drop-down shows: the value when the mode offers it, else "newest".
QString shownSort(BoardMode mode, const QString &sort);

} // namespace BoardRules

// Everything the filter reads of one list, worked out once per list.
template <class Post> class BoardIndex
{
public:
    explicit BoardIndex(QList<Post> posts);

    const QList<Post> &posts() const { return _posts; }
    // Row positions in the order of a sort key (stable: equal keys keep the server's
    // order), computed on first use.
    const std::vector<int> &order(const QString &sortKey) const;

    // One lower-case text per post, as UTF-8, all in one buffer: a search scans the buffer
    // once instead of every post's text on its own.
    class KeyColumn
    {
    public:
        void append(const QString &lowerCaseText);
        std::string_view at(int row) const
        {
            const quint32 begin = row == 0 ? 0 : _ends[size_t(row) - 1] + 1;
            return std::string_view(_bytes).substr(begin, _ends[size_t(row)] - begin);
        }
        // Marks the rows whose text contains the needle (UTF-8 of a text without NULs).
        void markContaining(std::string_view needle, std::vector<char> &marks) const;
        void reserve(std::size_t rows, std::size_t bytes);
        // Gives back what the estimate in reserve() left unused (a column that outgrew it has
        // doubled its buffer).
        void shrinkToFit();

    private:
        // The texts, each followed by a NUL; _ends[r] is where row r's NUL is.
        std::string _bytes;
        std::vector<quint32> _ends;
    };
    const KeyColumn &searchKeys() const { return _search; }
    const KeyColumn &originKeys() const { return _origin; }
    const KeyColumn &destinationKeys() const { return _destination; }

private:
    QList<Post> _posts;
    KeyColumn _search;
    KeyColumn _origin;
    KeyColumn _destination;
    mutable std::vector<std::pair<QString, std::vector<int>>> _orders;
};

using LoadIndex = BoardIndex<FreightLoad>;
using VehicleIndex = BoardIndex<VehiclePost>;

// The matching rules: the rows of the index that pass, in the sort's order.
// With `candidates` (rows in the sort's order), only those are tested.
std::vector<int> filterLoads(const LoadIndex &index, const BoardFilterValues &values,
                             const std::vector<int> *candidates = nullptr);
std::vector<int> filterVehicles(const VehicleIndex &index, const BoardFilterValues &values,
                                const std::vector<int> *candidates = nullptr);

// One mode's filtered, sorted list, computed again only when the list's revision or the
// values that mode reads change.
template <class Post> class BoardFilter
{
public:
    // The rows of the current list that pass, in order (indices into posts()).
    const std::vector<int> &apply(quint64 revision, const QList<Post> &posts,
                                  const BoardFilterValues &values);
    const QList<Post> &posts() const;
    const std::vector<int> &rows() const { return _rows; }
    // How often the filter actually ran (for the benchmark and the tests).
    quint64 runs() const { return _runs; }
    // Moves whenever the result changes (a filter run or a result found again).
    quint64 changes() const { return _changes; }

private:
    std::unique_ptr<BoardIndex<Post>> _index;
    std::optional<quint64> _revision;
    std::optional<BoardFilterValues> _values;
    std::vector<int> _rows;
    quint64 _runs = 0;
    quint64 _changes = 0;
    // The last results of this list, so that taking a letter back finds its answer again.
    std::vector<std::pair<BoardFilterValues, std::vector<int>>> _recent;
};

using LoadFilter = BoardFilter<FreightLoad>;
using VehicleFilter = BoardFilter<VehiclePost>;

// The values each mode reads, the others cleared, so that a change of a field that a mode
// does not read does not re-filter it.
BoardFilterValues relevantValues(BoardMode mode, const BoardFilterValues &values);

// Saved load filters.
namespace SavedFilterRules {

// The set load filters, in the order origin, destination, date, equipment, weight, rate,
// urgent_only, sort (texts trimmed; a key only when its filter is set).
Json::Object currentLoadFilters(const BoardFilterValues &values);
// Whether any load filter is set (what enables "Save filter").
bool anyLoadFilter(const BoardFilterValues &values);
QString defaultFilterName(const Json::Object &filters);
// The values a saved filter sets; search and Min kg stay as they are.
BoardFilterValues applied(const BoardFilterValues &current, const Json::Object &filters);
// A menu value "apply:<id>" or "delete:<id>": the action and id, or none when malformed.
std::optional<std::pair<QString, qint64>> parseMenuValue(const QString &value);

} // namespace SavedFilterRules
