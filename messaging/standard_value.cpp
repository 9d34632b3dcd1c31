/*
 * Implements a variant value whose kind is the index of the alternative it holds, together with
 * the ordered map it can contain. Lists and maps sit behind shared pointers to const data, so a
 * value can hold its own type and copies share one container. Accessors look at the held
 * alternative and give none or null for another kind. Equality and the debug text switch on the
 * kind and recurse into containers.
 */
#include "messaging/standard_value.h"

#include <QStringList>
#include <bit>
#include <cmath>

// An empty list still gets its own shared block, so list() returns null for other kinds but not
// for an empty list.
StandardValue::StandardValue(StandardList values)
    : _data(std::make_shared<const StandardList>(std::move(values)))
{
}

// StandardMap is only declared, not defined, where the class body stands in the header, so taking
// one by value has to be defined here.
StandardValue::StandardValue(StandardMap values)
    : _data(std::make_shared<const StandardMap>(std::move(values)))
{
}

namespace {

// Matches the exact type without converting: a stored qint32 gives none when a qint64 is asked
// for. The result is a copy.
template <class T, class Variant> std::optional<T> optionalOf(const Variant &data)
{
    if (const T *value = std::get_if<T>(&data)) {
        return *value;
    }
    return std::nullopt;
}

// Two NaNs are equal here only if their payload bits match as well.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

bool sameBits(float a, float b)
{
    return std::bit_cast<quint32>(a) == std::bit_cast<quint32>(b);
}

// Stands in for QList's own comparison, which compares numbers and would find a list holding NaN
// unequal to its copy.
template <class T> bool sameBitsList(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Seventeen significant digits tell any two doubles apart, at the price of longer text: 0.1 shows
// as 0.10000000000000001. Floats are widened first, so 0.1f shows as 0.10000000149011612.
QString numberText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    return QString::number(value, 'g', 17);
}

// An empty list gives empty text, so the callers print just their brackets, as in int32[].
template <class T, class F> QString joined(const QList<T> &values, F text)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const T &value : values) {
        parts.append(text(value));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

std::optional<bool> StandardValue::toBool() const
{
    return optionalOf<bool>(_data);
}

std::optional<qint32> StandardValue::toInt32() const
{
    return optionalOf<qint32>(_data);
}

std::optional<qint64> StandardValue::toInt64() const
{
    return optionalOf<qint64>(_data);
}

// Widens a 32-bit number, which toInt64 alone would answer with none.
std::optional<qint64> StandardValue::toInteger() const
{
    if (const qint32 *value = std::get_if<qint32>(&_data)) {
        return *value;
    }
    return toInt64();
}

std::optional<double> StandardValue::toDouble() const
{
    return optionalOf<double>(_data);
}

std::optional<QString> StandardValue::toString() const
{
    return optionalOf<QString>(_data);
}

std::optional<QByteArray> StandardValue::toBytes() const
{
    return optionalOf<QByteArray>(_data);
}

std::optional<QList<qint32>> StandardValue::toInt32List() const
{
    return optionalOf<QList<qint32>>(_data);
}

std::optional<QList<qint64>> StandardValue::toInt64List() const
{
    return optionalOf<QList<qint64>>(_data);
}

std::optional<QList<float>> StandardValue::toFloat32List() const
{
    return optionalOf<QList<float>>(_data);
}

std::optional<QList<double>> StandardValue::toFloat64List() const
{
    return optionalOf<QList<double>>(_data);
}

// The pointer refers to the shared list and stays valid as long as some value still holds that
// list.
const StandardList *StandardValue::list() const
{
    const auto *shared = std::get_if<std::shared_ptr<const StandardList>>(&_data);
    return shared ? shared->get() : nullptr;
}

const StandardMap *StandardValue::map() const
{
    const auto *shared = std::get_if<std::shared_ptr<const StandardMap>>(&_data);
    return shared ? shared->get() : nullptr;
}

bool StandardValue::operator==(const StandardValue &other) const
{
    // Int32 5 and Int64 5 differ here. Past this point both sides hold the same alternative, so
    // the std::get calls below cannot throw.
    if (kind() != other.kind()) {
        return false;
    }
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Double:
        return sameBits(std::get<double>(_data), std::get<double>(other._data));
    case Kind::Float32List:
        return sameBitsList(std::get<QList<float>>(_data), std::get<QList<float>>(other._data));
    case Kind::Float64List:
        return sameBitsList(std::get<QList<double>>(_data), std::get<QList<double>>(other._data));
    case Kind::List:
        // Follows the pointers to compare contents; the default branch would compare the pointers
        // themselves and find two equal lists that were built separately different.
        return *list() == *other.list();
    case Kind::Map:
        // Entries are compared in order, so the same pairs inserted in another order make an
        // unequal map.
        return *map() == *other.map();
    default:
        return _data == other._data;
    }
}

QString StandardValue::debugText() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return *toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int32:
        return QString::number(*toInt32());
    case Kind::Int64:
        // The suffix keeps the two integer widths apart: 5 is an Int32, 5L an Int64.
        return QString::number(*toInt64()) + QLatin1Char('L');
    case Kind::Double:
        return numberText(*toDouble());
    case Kind::String:
        return QLatin1Char('"') + *toString() + QLatin1Char('"');
    case Kind::Bytes:
        // The bytes 0A and FF show as bytes[0a ff].
        return QStringLiteral("bytes[") + QString::fromLatin1(toBytes()->toHex(' ')) +
               QLatin1Char(']');
    case Kind::Int32List:
        return QStringLiteral("int32[") +
               joined(*toInt32List(), [](qint32 v) { return QString::number(v); }) +
               QLatin1Char(']');
    case Kind::Int64List:
        return QStringLiteral("int64[") +
               joined(*toInt64List(), [](qint64 v) { return QString::number(v); }) +
               QLatin1Char(']');
    case Kind::Float32List:
        return QStringLiteral("float32[") +
               joined(*toFloat32List(), [](float v) { return numberText(v); }) + QLatin1Char(']');
    case Kind::Float64List:
        return QStringLiteral("float64[") +
               joined(*toFloat64List(), [](double v) { return numberText(v); }) + QLatin1Char(']');
    case Kind::List:
        return QLatin1Char('[') +
               joined(*list(), [](const StandardValue &v) { return v.debugText(); }) +
               QLatin1Char(']');
    case Kind::Map: {
        QStringList parts;
        for (const auto &[key, value] : *map()) {
            parts.append(key.debugText() + QStringLiteral(": ") + value.debugText());
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

StandardMap::StandardMap(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries) {
        // Goes through insert, so a repeated key keeps its first place and takes the last value:
        // {{"a", 1}, {"a", 2}} leaves one entry with 2.
        insert(entry.first, entry.second);
    }
}

// Looks through all entries until a key matches, so filling a map this way takes quadratic time.
// Keys compare with their kind, so Int32 1 and Int64 1 are two keys. A replaced value keeps its
// place in the order.
void StandardMap::insert(const StandardValue &key, const StandardValue &value)
{
    for (Entry &entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

void StandardMap::append(const StandardValue &key, const StandardValue &value)
{
    _entries.append({key, value});
}

// Returns the first match. The pointer leads into the map's own storage, so do not keep it across
// an insert or append.
const StandardValue *StandardMap::find(const StandardValue &key) const
{
    for (const Entry &entry : _entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}
