#pragma once

// Method calls and their replies over the standard message codec.
//   call:     text method name, argument value
//   success:  0x00, result value
//   error:    0x01, text code, text message, details value
//   no bytes: not implemented

#include "messaging/method_call.h"
#include "messaging/method_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class StandardMethodCodec
{
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    // Fails for anything but a text name followed by exactly one value.
    static std::optional<MethodCall> decodeMethodCall(QByteArrayView message);

    static QByteArray encodeSuccessEnvelope(const StandardValue &value);
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message,
                                          const StandardValue &details = {});
    // Not implemented encodes as no bytes.
    static QByteArray encodeResult(const MethodResult &result);
    // An empty reply is "not implemented"; a reply that is no envelope fails.
    static std::optional<MethodResult> decodeEnvelope(QByteArrayView reply);
};
