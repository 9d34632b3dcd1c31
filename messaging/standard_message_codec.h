#pragma once

// The byte form of a StandardValue. Each value is a kind byte followed by its payload;
// sizes and counts are unsigned LEB128 numbers, fixed-width numbers are little-endian.
// Decoding never trusts the input: every size is checked against the bytes that are left,
// nesting is bounded, and anything malformed or left over makes the decode fail.

#include "messaging/standard_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class StandardMessageCodec
{
public:
    // Deeper nesting than this does not decode (it would only exhaust the stack).
    static constexpr int kMaxDepth = 128;

    static QByteArray encode(const StandardValue &value);
    // Fails unless the bytes hold exactly one value.
    static std::optional<StandardValue> decode(QByteArrayView bytes);

    // Building blocks for codecs that put several values in one message.
    static void writeValue(QByteArray &out, const StandardValue &value);
    // Reads one value at offset and moves offset past it; on failure offset is unspecified.
    static std::optional<StandardValue> readValue(QByteArrayView bytes, qsizetype &offset);
};
