#pragma once

// The reading rules every record's fromJson uses, written once. Each rule takes the
// object and the key (or a Field found by a one-pass read); a value of the wrong kind
// throws TypeError, which fails the record (and whatever record holds it).

#include "base/errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <boost/json.hpp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace Json {

using Object = boost::json::object;
using Value = boost::json::value;
using Array = boost::json::array;

inline QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline QString toQString(boost::json::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline QString toQString(const boost::json::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
// The QString of a JSON text. Short texts repeat across the records of a reply (countries,
// cities, statuses, company names), so equal ones read recently share one QString instead of
// each allocating a copy; the value is the same as toQString's.
constexpr std::size_t kSharedTextMaxBytes = 32;
QString sharedText(std::string_view utf8);
// How a reader takes a text: looked up among the ones read recently (sharedText), or converted
// on its own. A text that is new in nearly every record (a reference number, a time) only pays
// for the look-up, and pushes a repeating one out of the table.
enum class TextSharing { shared, unique };
inline boost::json::string fromQString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}
inline Value toValue(const QString &s)
{
    return Value(fromQString(s));
}
inline Value toValue(const std::optional<QString> &s)
{
    return s ? toValue(*s) : Value(nullptr);
}

// The value under key, or nullptr when the key is absent or holds null.
inline const Value *find(const Object &object, std::string_view key)
{
    const Value *v = object.if_contains(key);
    return (v && !v->is_null()) ? v : nullptr;
}

// The text form of any JSON value: a text unchanged, an integer in decimal, a fraction
// as the shortest text that reads back to the same number and always with a fraction
// part (12.0 gives "12.0"), a boolean "true"/"false", null empty, and an object or array
// as its compact JSON text.
QString textFormOf(const Value &value, TextSharing sharing = TextSharing::shared);
// The text form of the value under key; empty when the key is absent or holds null. For a
// screen's line, where a missing value and an empty one read alike.
QString textOf(const Object &object, std::string_view key);
// The same, as UTF-8 bytes without converting to QString (for number parsing).
std::string textFormUtf8(const Value &value);

// Decimal integer with optional sign and surrounding blanks; nothing else reads.
std::optional<qint64> parseInteger(std::string_view text);
// Decimal number with optional sign, fraction and exponent, surrounding blanks ignored.
std::optional<double> parseDecimal(std::string_view text);
// A number or text typed into a form (point as decimal separator, blanks ignored).
std::optional<double> parseDecimal(const QString &text);

// The shortest decimal text of a double that reads back to it, with a fraction part:
// plain notation from 1e-6 up to below 1e21 ("1000000.0"), exponent notation outside
// ("1.0e-7", "1.0e+21"). Records, screens and request bodies all write decimals this way.
QString decimalText(double value);

[[noreturn]] void failKind(std::string_view key, const char *expected);

// Plain functions rather than lambdas inside sameBytes: with lambdas there, GCC 12 crashes
// compiling coroutines in files that include this header.
inline std::uint64_t loadWord(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline std::uint32_t loadHalfWord(const char *p)
{
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Equal bytes, for the short keys and texts of records: up to 16 bytes are compared as two
// (overlapping) words, without a call.
inline bool sameBytes(const char *a, const char *b, std::size_t n)
{
    if (n >= 8 && n <= 16) {
        return loadWord(a) == loadWord(b) && loadWord(a + n - 8) == loadWord(b + n - 8);
    }
    if (n >= 4 && n < 8) {
        return loadHalfWord(a) == loadHalfWord(b) &&
               loadHalfWord(a + n - 4) == loadHalfWord(b + n - 4);
    }
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

// A key as found in an object: value is nullptr when the key is absent, and points at the
// JSON null when the key is present with null (the flag rules tell the two apart). Every
// rule reads a Field; the (object, key) forms look the key up and call it.
struct Field
{
    const Value *value = nullptr;
    std::string_view key;
};
// Objects up to this size have no hash index in Boost.JSON.
constexpr std::size_t kLinearSearchLimit = 18;
inline Field field(const Object &object, std::string_view key)
{
    // Boost searches small objects linearly as well, with a call to compare each key of the
    // same length; comparing the bytes inline is cheaper.
    if (object.size() <= kLinearSearchLimit) {
        for (const auto &entry : object) {
            const auto k = entry.key();
            if (k.size() == key.size() && sameBytes(k.data(), key.data(), key.size())) {
                return {&entry.value(), key};
            }
        }
        return {nullptr, key};
    }
    return {object.if_contains(key), key};
}
// The value when the key is present and not null.
inline const Value *present(Field field)
{
    return (field.value && !field.value->is_null()) ? field.value : nullptr;
}

const Object &emptyObject();

std::optional<qint64> exactInt(Field field);
std::optional<QString> exactText(Field field, TextSharing sharing = TextSharing::shared);
std::optional<QString> textForm(Field field, TextSharing sharing = TextSharing::shared);
std::optional<qint64> parsedInt(Field field);
std::optional<double> parsedDecimal(Field field);
bool trueOnly(Field field);
bool falseOnly(Field field);
bool presentFlag(Field field);
// Absent or null gives an empty list; an array gives the text form of each element.
QStringList textFormList(Field field);
// Nested value: the object under the key, or nullptr when the key is absent, null or holds
// another kind; never fails.
const Object *nestedObject(Field field);
// Absent or null gives the empty object; an object gives itself; another kind fails.
const Object &objectOrEmpty(Field field);
// Integer if integer: a JSON integer gives its value; anything else gives none.
std::optional<qint64> integerIfInteger(Field field);
// Absent or null gives an empty map; an object gives a deep copy on the default heap (never
// in the parse's arena); another kind fails.
Object objectCopy(Field field);
// A deep copy of a map on the default heap.
Object detachedCopy(const Object &object);

// Whether two values are equal, as Boost's == says, but without copying either: Boost's
// object comparison copies the entries of one side into that side's memory, which for an
// answer being read is the parse arena, shared by the threads that read it.
bool equal(const Value &a, const Value &b);
bool equal(const Object &a, const Object &b);

// Converts to T::fromJson(object). A list that emplaces it builds the record in its own
// storage, without first building it elsewhere and moving the (large) record in.
template <class T> struct FromJson
{
    const Object &object;
    operator T() const { return T::fromJson(object); }
};

// Absent or null: the record built from an empty object; an object: its record.
template <class T> T record(Field field)
{
    const Value *v = present(field);
    if (!v) {
        return T::fromJson(emptyObject());
    }
    if (!v->is_object()) {
        failKind(field.key, "an object");
    }
    return T::fromJson(v->get_object());
}

template <class T> std::optional<T> optionalRecord(Field field)
{
    const Value *v = present(field);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_object()) {
        failKind(field.key, "an object");
    }
    return T::fromJson(v->get_object());
}

// An object with at least one key gives the person; anything else gives none.
template <class T> std::optional<T> personOrNone(Field field)
{
    const Value *v = present(field);
    if (!v || !v->is_object() || v->get_object().empty()) {
        return std::nullopt;
    }
    return T::fromJson(v->get_object());
}

// Absent or null: empty; an array: one record per element, each must be an object.
template <class T> QList<T> recordList(Field field)
{
    QList<T> out;
    const Value *v = present(field);
    if (!v) {
        return out;
    }
    if (!v->is_array()) {
        failKind(field.key, "an array");
    }
    const Array &array = v->get_array();
    out.reserve(qsizetype(array.size()));
    for (const Value &element : array) {
        if (!element.is_object()) {
            failKind(field.key, "an array of objects");
        }
        out.emplaceBack(FromJson<T>{element.get_object()});
    }
    return out;
}

// Absent or null: empty; an array: one record per element that is an object, every other
// element skipped; any other kind fails.
template <class T> QList<T> objectElementList(Field field)
{
    QList<T> out;
    const Value *v = present(field);
    if (!v) {
        return out;
    }
    if (!v->is_array()) {
        failKind(field.key, "an array");
    }
    const Array &array = v->get_array();
    out.reserve(qsizetype(array.size()));
    for (const Value &element : array) {
        if (element.is_object()) {
            out.emplaceBack(FromJson<T>{element.get_object()});
        }
    }
    return out;
}

inline std::optional<qint64> exactInt(const Object &o, std::string_view key)
{
    return exactInt(field(o, key));
}
inline std::optional<QString> exactText(const Object &o, std::string_view key)
{
    return exactText(field(o, key));
}
inline std::optional<QString> textForm(const Object &o, std::string_view key)
{
    return textForm(field(o, key));
}
inline std::optional<qint64> parsedInt(const Object &o, std::string_view key)
{
    return parsedInt(field(o, key));
}
inline std::optional<double> parsedDecimal(const Object &o, std::string_view key)
{
    return parsedDecimal(field(o, key));
}
inline bool trueOnly(const Object &o, std::string_view key)
{
    return trueOnly(field(o, key));
}
inline bool falseOnly(const Object &o, std::string_view key)
{
    return falseOnly(field(o, key));
}
inline bool presentFlag(const Object &o, std::string_view key)
{
    return presentFlag(field(o, key));
}
inline QStringList textFormList(const Object &o, std::string_view key)
{
    return textFormList(field(o, key));
}
inline const Object *nestedObject(const Object &o, std::string_view key)
{
    return nestedObject(field(o, key));
}
inline const Object &objectOrEmpty(const Object &o, std::string_view key)
{
    return objectOrEmpty(field(o, key));
}
inline std::optional<qint64> integerIfInteger(const Object &o, std::string_view key)
{
    return integerIfInteger(field(o, key));
}
inline Object objectCopy(const Object &o, std::string_view key)
{
    return objectCopy(field(o, key));
}
template <class T> T record(const Object &o, std::string_view key)
{
    return record<T>(field(o, key));
}
template <class T> std::optional<T> optionalRecord(const Object &o, std::string_view key)
{
    return optionalRecord<T>(field(o, key));
}
template <class T> std::optional<T> personOrNone(const Object &o, std::string_view key)
{
    return personOrNone<T>(field(o, key));
}
template <class T> QList<T> recordList(const Object &o, std::string_view key)
{
    return recordList<T>(field(o, key));
}
template <class T> QList<T> objectElementList(const Object &o, std::string_view key)
{
    return objectElementList<T>(field(o, key));
}

// The fields of a record read in one pass over its object, instead of one hashed lookup per
// key: the board reads thousands of posts per reply. Keys is a constexpr array of the
// record's keys; `fields["rate"]` names one of them (checked when compiling) and gives its
// Field.
//
//     constexpr auto kKeys = std::to_array<std::string_view>({"id", "name"});
//     Json::Fields<kKeys> f(json);
//     id = Json::exactInt(f["id"]).value_or(0);
template <const auto &Keys> class Fields
{
public:
    static constexpr std::size_t kCount = Keys.size();

    struct Key
    {
        std::size_t index;
        consteval Key(const char *name) : index(indexOf(name)) {}
    };

    explicit Fields(const Object &object)
    {
        for (const auto &entry : object) {
            const std::string_view key = entry.key();
            for (std::size_t at = home(key); const std::uint8_t slot = kTable[at];
                 at = (at + 1) & kMask) {
                const std::string_view known = Keys[slot - 1];
                if (known.size() == key.size() && sameBytes(known.data(), key.data(), key.size())) {
                    _values[slot - 1] = &entry.value();
                    break;
                }
            }
        }
    }

    Field operator[](Key key) const { return {_values[key.index], Keys[key.index]}; }

private:
    static_assert(kCount > 0 && kCount < 255);
    static constexpr unsigned kBits = [] {
        unsigned bits = 3;
        while ((std::size_t(1) << bits) < 2 * kCount) {
            ++bits;
        }
        return bits;
    }();
    static constexpr std::size_t kMask = (std::size_t(1) << kBits) - 1;

    // Length and three characters: cheap, and enough to spread a record's keys.
    static constexpr std::size_t home(std::string_view key)
    {
        std::uint32_t h = std::uint32_t(key.size());
        if (!key.empty()) {
            h = h * 31u + static_cast<unsigned char>(key.front());
            h = h * 31u + static_cast<unsigned char>(key[key.size() / 2]);
            h = h * 31u + static_cast<unsigned char>(key.back());
        }
        return (h * 0x9E3779B1u) >> (32 - kBits);
    }

    static consteval std::size_t indexOf(std::string_view name)
    {
        for (std::size_t i = 0; i < kCount; ++i) {
            if (Keys[i] == name) {
                return i;
            }
        }
        throw "not one of the record's keys";
    }

    // Open addressing; a slot holds a key's index + 1, 0 when empty.
    static constexpr std::array<std::uint8_t, kMask + 1> kTable = [] {
        std::array<std::uint8_t, kMask + 1> table{};
        for (std::size_t i = 0; i < kCount; ++i) {
            std::size_t at = home(Keys[i]);
            while (table[at] != 0) {
                at = (at + 1) & kMask;
            }
            table[at] = std::uint8_t(i + 1);
        }
        return table;
    }();

    const Value *_values[kCount] = {};
};

// Parses UTF-8 JSON text into a value; throws FormatError when it is no JSON.
Value parse(std::string_view text);
std::string serialize(const Value &value);
QByteArray serializeBytes(const Value &value);

} // namespace Json
