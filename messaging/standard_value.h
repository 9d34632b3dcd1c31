#pragma once

// One value of the standard message codec: null, bool, 32- and 64-bit integers, double,
// UTF-8 text, byte and number arrays, lists and maps. Values are immutable and cheap to
// copy (lists and maps are shared).

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class StandardValue;
class StandardMap;
using StandardList = QList<StandardValue>;

class StandardValue
{
public:
    enum class Kind {
        Null,
        Bool,
        Int32,
        Int64,
        Double,
        String,
        Bytes,
        Int32List,
        Int64List,
        Float32List,
        Float64List,
        List,
        Map,
    };

    StandardValue() = default;
    StandardValue(std::nullptr_t) {}
    StandardValue(bool value) : _data(value) {}
    StandardValue(qint32 value) : _data(value) {}
    StandardValue(qint64 value) : _data(value) {}
    StandardValue(double value) : _data(value) {}
    StandardValue(const QString &value) : _data(value) {}
    StandardValue(const char *utf8) : _data(QString::fromUtf8(utf8)) {}
    StandardValue(const QByteArray &bytes) : _data(bytes) {}
    StandardValue(const QList<qint32> &values) : _data(values) {}
    StandardValue(const QList<qint64> &values) : _data(values) {}
    StandardValue(const QList<float> &values) : _data(values) {}
    StandardValue(const QList<double> &values) : _data(values) {}
    StandardValue(StandardList values);
    StandardValue(StandardMap values);
    // A pointer would otherwise become a bool.
    template <class T> StandardValue(T *) = delete;

    Kind kind() const { return static_cast<Kind>(_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Each accessor answers only for its own kind; toInteger takes both integer widths.
    std::optional<bool> toBool() const;
    std::optional<qint32> toInt32() const;
    std::optional<qint64> toInt64() const;
    std::optional<qint64> toInteger() const;
    std::optional<double> toDouble() const;
    std::optional<QString> toString() const;
    std::optional<QByteArray> toBytes() const;
    std::optional<QList<qint32>> toInt32List() const;
    std::optional<QList<qint64>> toInt64List() const;
    std::optional<QList<float>> toFloat32List() const;
    std::optional<QList<double>> toFloat64List() const;
    const StandardList *list() const;
    const StandardMap *map() const;

    // Same kind and same content; floating-point numbers compare by their bits, so NaN
    // equals itself and 0.0 differs from -0.0, as a faithful round trip requires.
    bool operator==(const StandardValue &other) const;

    // A readable form for logs and test failures.
    QString debugText() const;

private:
    std::variant<std::monostate, bool, qint32, qint64, double, QString, QByteArray, QList<qint32>,
                 QList<qint64>, QList<float>, QList<double>, std::shared_ptr<const StandardList>,
                 std::shared_ptr<const StandardMap>>
        _data;
};

// Entries in insertion order (a decoded map keeps the sender's order). Keys may be of any
// kind; insert replaces the value of an equal key.
class StandardMap
{
public:
    using Entry = std::pair<StandardValue, StandardValue>;

    StandardMap() = default;
    StandardMap(std::initializer_list<Entry> entries);

    void insert(const StandardValue &key, const StandardValue &value);
    // Adds without looking for an equal key; the decoder uses it to stay linear.
    void append(const StandardValue &key, const StandardValue &value);
    const StandardValue *find(const StandardValue &key) const;
    bool contains(const StandardValue &key) const { return find(key) != nullptr; }

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    const QList<Entry> &entries() const { return _entries; }
    QList<Entry>::const_iterator begin() const { return _entries.begin(); }
    QList<Entry>::const_iterator end() const { return _entries.end(); }

    bool operator==(const StandardMap &other) const { return _entries == other._entries; }

private:
    QList<Entry> _entries;
};
