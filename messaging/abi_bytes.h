#pragma once

// Byte buffers across the messenger's C interface: what crosses it as pointer and size, and
// back as a QByteArray.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace MessengerAbi {

// A copy of the bytes; none for a null pointer or a size of 0.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    if (!data || size == 0) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline const uint8_t *dataOf(const QByteArray &bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.constData());
}

} // namespace MessengerAbi
