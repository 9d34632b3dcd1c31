/*
 * Turns a tree of StandardValue into tagged bytes and back. Writing walks the tree recursively and
 * appends to one buffer, so a container becomes its tag, its count and then its items in order.
 * Reading goes through a Reader, a cursor over bytes it does not own, whose reads report failure
 * in their return value; a failure at any depth ends the whole read. encode and decode handle one
 * complete value, while writeValue and readValue let a caller chain several in one buffer.
 */
#include "messaging/standard_message_codec.h"

#include <QtEndian>
#include <cstring>
#include <type_traits>

namespace {

// These numbers are the byte format itself, used by both writeValue and Reader::value. They do not
// line up with StandardValue::Kind, because a bool takes two tags, so a Kind cannot be cast to a
// Tag.
enum Tag : quint8 {
    kNull = 0x00,
    kFalse = 0x01,
    kTrue = 0x02,
    kInt32 = 0x03,
    kInt64 = 0x04,
    kDouble = 0x05,
    kString = 0x06,
    kBytes = 0x07,
    kInt32List = 0x08,
    kInt64List = 0x09,
    kFloat32List = 0x0A,
    kFloat64List = 0x0B,
    kList = 0x0C,
    kMap = 0x0D,
};

// Writes seven bits per byte, lowest group first, with the top bit set while more follow: 300
// becomes 0xAC 0x02. The loop tests at its end so that zero still writes one byte.
void writeSize(QByteArray &out, quint64 size)
{
    do {
        quint8 byte = size & 0x7F;
        size >>= 7;
        if (size != 0) {
            byte |= 0x80;
        }
        out.append(char(byte));
    } while (size != 0);
}

// Copies the bit pattern into an unsigned integer before ordering the bytes, so a NaN payload or
// the sign of -0.0 passes through unchanged.
template <class T> void writeFixed(QByteArray &out, T value)
{
    using Bits = std::conditional_t<sizeof(T) == 4, quint32, quint64>;
    // Any size but four falls through to quint64, so without this check a two-byte type would
    // compile and the copy would read past it.
    static_assert(sizeof(T) == sizeof(Bits));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&bits), sizeof bits);
}

template <class T> void writeFixedList(QByteArray &out, const QList<T> &values)
{
    writeSize(out, quint64(values.size()));
    for (T value : values) {
        writeFixed(out, value);
    }
}

class Reader
{
public:
    // The offset must lie between 0 and the size of the bytes, which readValue checks first;
    // remaining() relies on it.
    Reader(QByteArrayView bytes, qsizetype offset) : _bytes(bytes), _offset(offset) {}

    qsizetype offset() const { return _offset; }
    qsizetype remaining() const { return _bytes.size() - _offset; }

    bool byte(quint8 &out)
    {
        if (remaining() < 1) {
            return false;
        }
        out = quint8(_bytes[_offset++]);
        return true;
    }

    // A size or count; it can never exceed the bytes left, since every element takes at
    // least one byte, so a huge claim fails before anything is allocated.
    bool size(qsizetype &out, qsizetype elementBytes = 1)
    {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            quint8 part;
            // Shifts run from 0 to 63, which allows ten bytes. An eleventh would shift by 70,
            // which is undefined for a 64-bit number.
            if (shift > 63 || !byte(part)) {
                return false;
            }
            value |= quint64(part & 0x7F) << shift;
            if (!(part & 0x80)) {
                break;
            }
        }
        // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 10
        // bytes left and 4-byte elements the largest count accepted is 2. Passing this test also
        // means that the value fits the signed type below.
        if (value > quint64(remaining()) / quint64(elementBytes)) {
            return false;
        }
        out = qsizetype(value);
        return true;
    }

    // Leaves both out and the offset untouched when too few bytes remain.
    template <class T> bool fixed(T &out)
    {
        using Bits = std::conditional_t<sizeof(T) == 4, quint32, quint64>;
        if (remaining() < qsizetype(sizeof(Bits))) {
            return false;
        }
        Bits bits;
        // The number may start at any address, so it is copied out instead of being read through a
        // cast pointer.
        std::memcpy(&bits, _bytes.data() + _offset, sizeof bits);
        _offset += sizeof bits;
        bits = qFromLittleEndian(bits);
        std::memcpy(&out, &bits, sizeof bits);
        return true;
    }

    template <class T> std::optional<StandardValue> fixedList()
    {
        qsizetype count;
        if (!size(count, sizeof(T))) {
            return std::nullopt;
        }
        QList<T> values;
        values.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            T value{};
            // The result needs no check here, since size() has already made sure that count
            // elements of this width are present.
            fixed(value);
            values.append(value);
        }
        return StandardValue(values);
    }

    // Hands out a view into the input without copying. The length comes from size(), so it is not
    // negative.
    bool raw(qsizetype length, QByteArrayView &out)
    {
        if (length > remaining()) {
            return false;
        }
        out = _bytes.sliced(_offset, length);
        _offset += length;
        return true;
    }

    // Reads one tag and its payload, calling itself for the items of containers. depth is the
    // number of containers around this value, and only lists and maps check it: 128 nested lists
    // decode, a 129th fails, and a plain value inside the 128th is still read.
    std::optional<StandardValue> value(int depth)
    {
        quint8 tag;
        if (!byte(tag)) {
            return std::nullopt;
        }
        switch (tag) {
        case kNull:
            return StandardValue();
        case kFalse:
            return StandardValue(false);
        case kTrue:
            return StandardValue(true);
        case kInt32: {
            qint32 number;
            return fixed(number) ? std::optional(StandardValue(number)) : std::nullopt;
        }
        case kInt64: {
            qint64 number;
            return fixed(number) ? std::optional(StandardValue(number)) : std::nullopt;
        }
        case kDouble: {
            double number;
            return fixed(number) ? std::optional(StandardValue(number)) : std::nullopt;
        }
        case kString:
        case kBytes: {
            qsizetype length;
            QByteArrayView data;
            if (!size(length) || !raw(length, data)) {
                return std::nullopt;
            }
            // Both conversions copy the bytes, so the finished value does not depend on the input
            // buffer.
            if (tag == kString) {
                return StandardValue(QString::fromUtf8(data));
            }
            return StandardValue(data.toByteArray());
        }
        case kInt32List:
            return fixedList<qint32>();
        case kInt64List:
            return fixedList<qint64>();
        case kFloat32List:
            return fixedList<float>();
        case kFloat64List:
            return fixedList<double>();
        case kList: {
            qsizetype count;
            if (depth >= StandardMessageCodec::kMaxDepth || !size(count)) {
                return std::nullopt;
            }
            StandardList items;
            items.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                std::optional<StandardValue> item = value(depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                items.append(std::move(*item));
            }
            return StandardValue(std::move(items));
        }
        case kMap: {
            qsizetype count;
            // An entry takes at least two bytes, one tag for the key and one for the value, so 9
            // bytes left allow at most 4 entries.
            if (depth >= StandardMessageCodec::kMaxDepth || !size(count, 2)) {
                return std::nullopt;
            }
            StandardMap entries;
            for (qsizetype i = 0; i < count; ++i) {
                std::optional<StandardValue> key = value(depth + 1);
                if (!key) {
                    return std::nullopt;
                }
                std::optional<StandardValue> item = value(depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                // A key that was sent twice stays in the map twice, and StandardMap::find answers
                // with the first.
                entries.append(*key, *item);
            }
            return StandardValue(std::move(entries));
        }
        default:
            // An unknown tag says nothing about the length of its payload, so there is no way to
            // skip it and read on.
            return std::nullopt;
        }
    }

private:
    QByteArrayView _bytes;
    qsizetype _offset;
};

} // namespace

// Only appends, so whatever the buffer already holds stays in front. The accessors are
// dereferenced without a check because each one holds a value whenever the switch has matched its
// kind.
void StandardMessageCodec::writeValue(QByteArray &out, const StandardValue &value)
{
    using Kind = StandardValue::Kind;
    switch (value.kind()) {
    case Kind::Null:
        out.append(char(kNull));
        break;
    case Kind::Bool:
        out.append(char(*value.toBool() ? kTrue : kFalse));
        break;
    case Kind::Int32:
        out.append(char(kInt32));
        writeFixed(out, *value.toInt32());
        break;
    case Kind::Int64:
        out.append(char(kInt64));
        writeFixed(out, *value.toInt64());
        break;
    case Kind::Double:
        out.append(char(kDouble));
        writeFixed(out, *value.toDouble());
        break;
    case Kind::String: {
        // Converted before the size is written, because the size counts UTF-8 bytes and not
        // QString characters: "é" is one character but two bytes.
        const QByteArray utf8 = value.toString()->toUtf8();
        out.append(char(kString));
        writeSize(out, quint64(utf8.size()));
        out.append(utf8);
        break;
    }
    case Kind::Bytes: {
        const QByteArray bytes = *value.toBytes();
        out.append(char(kBytes));
        writeSize(out, quint64(bytes.size()));
        out.append(bytes);
        break;
    }
    case Kind::Int32List:
        out.append(char(kInt32List));
        writeFixedList(out, *value.toInt32List());
        break;
    case Kind::Int64List:
        out.append(char(kInt64List));
        writeFixedList(out, *value.toInt64List());
        break;
    case Kind::Float32List:
        out.append(char(kFloat32List));
        writeFixedList(out, *value.toFloat32List());
        break;
    case Kind::Float64List:
        out.append(char(kFloat64List));
        writeFixedList(out, *value.toFloat64List());
        break;
    case Kind::List:
        out.append(char(kList));
        writeSize(out, quint64(value.list()->size()));
        for (const StandardValue &item : *value.list()) {
            writeValue(out, item);
        }
        break;
    case Kind::Map:
        out.append(char(kMap));
        // The count is of entries, not of values: a map of 3 entries writes 3 and then six values,
        // key before item.
        writeSize(out, quint64(value.map()->size()));
        for (const auto &[key, item] : *value.map()) {
            writeValue(out, key);
            writeValue(out, item);
        }
        break;
    }
}

std::optional<StandardValue> StandardMessageCodec::readValue(QByteArrayView bytes,
                                                             qsizetype &offset)
{
    // An offset equal to the size passes this check and then fails when the tag is read.
    if (offset < 0 || offset > bytes.size()) {
        return std::nullopt;
    }
    Reader reader(bytes, offset);
    std::optional<StandardValue> value = reader.value(0);
    offset = reader.offset();
    return value;
}

QByteArray StandardMessageCodec::encode(const StandardValue &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

std::optional<StandardValue> StandardMessageCodec::decode(QByteArrayView bytes)
{
    qsizetype offset = 0;
    std::optional<StandardValue> value = readValue(bytes, offset);
    // The bytes 00 00 fail here: the first is a complete null, which leaves the offset at 1 while
    // the size is 2.
    if (!value || offset != bytes.size()) {
        return std::nullopt;
    }
    return value;
}
