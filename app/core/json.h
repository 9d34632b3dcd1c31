#pragma once

// The reading rules every record's fromJson uses, written once. Each rule takes the
// object and the key; a value of the wrong kind throws TypeError, which fails the
// record (and whatever record holds it).

#include "core/errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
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
inline boost::json::string fromQString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}
inline Value toValue(const QString &s) { return Value(fromQString(s)); }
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
QString textFormOf(const Value &value);
// The same, as UTF-8 bytes without converting to QString (for number parsing).
std::string textFormUtf8(const Value &value);

// Decimal integer with optional sign and surrounding blanks; nothing else reads.
std::optional<qint64> parseInteger(std::string_view text);
// Decimal number with optional sign, fraction and exponent, surrounding blanks ignored.
std::optional<double> parseDecimal(std::string_view text);
// A number or text typed into a form (point as decimal separator, blanks ignored).
std::optional<double> parseDecimal(const QString &text);

// The shortest decimal text of a double that reads back to it, with a fraction part.
QString decimalText(double value);

[[noreturn]] void failKind(std::string_view key, const char *expected);

std::optional<qint64> exactInt(const Object &object, std::string_view key);
std::optional<QString> exactText(const Object &object, std::string_view key);
std::optional<QString> textForm(const Object &object, std::string_view key);
std::optional<qint64> parsedInt(const Object &object, std::string_view key);
std::optional<double> parsedDecimal(const Object &object, std::string_view key);
bool trueOnly(const Object &object, std::string_view key);
bool falseOnly(const Object &object, std::string_view key);
bool presentFlag(const Object &object, std::string_view key);
// Absent or null gives an empty list; an array gives the text form of each element.
QStringList textFormList(const Object &object, std::string_view key);

const Object &emptyObject();

// Nested value: the object under key, or nullptr when the key is absent, null or holds
// another kind; never fails.
const Object *nestedObject(const Object &object, std::string_view key);
// Absent or null gives the empty object; an object gives itself; another kind fails.
const Object &objectOrEmpty(const Object &object, std::string_view key);
// Integer if integer: a JSON integer gives its value; anything else gives none.
std::optional<qint64> integerIfInteger(const Object &object, std::string_view key);
// Absent or null gives an empty map; an object gives a deep copy on the default heap (never
// in the parse's arena); another kind fails.
Object objectCopy(const Object &object, std::string_view key);
// A deep copy of a map on the default heap.
Object detachedCopy(const Object &object);

// Absent or null: the record built from an empty object; an object: its record.
template <class T> T record(const Object &object, std::string_view key)
{
    const Value *v = find(object, key);
    if (!v) {
        return T::fromJson(emptyObject());
    }
    if (!v->is_object()) {
        failKind(key, "an object");
    }
    return T::fromJson(v->get_object());
}

template <class T> std::optional<T> optionalRecord(const Object &object, std::string_view key)
{
    const Value *v = find(object, key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_object()) {
        failKind(key, "an object");
    }
    return T::fromJson(v->get_object());
}

// An object with at least one key gives the person; anything else gives none.
template <class T> std::optional<T> personOrNone(const Object &object, std::string_view key)
{
    const Value *v = find(object, key);
    if (!v || !v->is_object() || v->get_object().empty()) {
        return std::nullopt;
    }
    return T::fromJson(v->get_object());
}

// Absent or null: empty; an array: one record per element, each must be an object.
template <class T> QList<T> recordList(const Object &object, std::string_view key)
{
    QList<T> out;
    const Value *v = find(object, key);
    if (!v) {
        return out;
    }
    if (!v->is_array()) {
        failKind(key, "an array");
    }
    const Array &array = v->get_array();
    out.reserve(qsizetype(array.size()));
    for (const Value &element : array) {
        if (!element.is_object()) {
            failKind(key, "an array of objects");
        }
        out.append(T::fromJson(element.get_object()));
    }
    return out;
}

// Absent or null: empty; an array: one record per element that is an object, every other
// element skipped; any other kind fails.
template <class T> QList<T> objectElementList(const Object &object, std::string_view key)
{
    QList<T> out;
    const Value *v = find(object, key);
    if (!v) {
        return out;
    }
    if (!v->is_array()) {
        failKind(key, "an array");
    }
    const Array &array = v->get_array();
    out.reserve(qsizetype(array.size()));
    for (const Value &element : array) {
        if (element.is_object()) {
            out.append(T::fromJson(element.get_object()));
        }
    }
    return out;
}

// Parses UTF-8 JSON text into a value; throws FormatError when it is no JSON.
Value parse(std::string_view text);
std::string serialize(const Value &value);
QByteArray serializeBytes(const Value &value);

} // namespace Json
