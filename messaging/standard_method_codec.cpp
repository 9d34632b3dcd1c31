/*
 * Frames method calls and their replies as standard codec values laid end to end. A call has no
 * leading marker, while a reply that has bytes begins with one that tells a result from an error.
 * The decoders carry one offset from value to value and accept a message only when it ends exactly
 * at the message's size.
 */
#include "messaging/standard_method_codec.h"

#include "messaging/standard_message_codec.h"

namespace {

constexpr char kSuccess = 0x00;
constexpr char kError = 0x01;

} // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(QByteArrayView message)
{
    qsizetype offset = 0;
    std::optional<StandardValue> name = StandardMessageCodec::readValue(message, offset);
    // readValue accepts a value of any kind, so the kind is checked here; the toString() below
    // depends on it.
    if (!name || name->kind() != StandardValue::Kind::String) {
        return std::nullopt;
    }
    std::optional<StandardValue> arguments = StandardMessageCodec::readValue(message, offset);
    if (!arguments || offset != message.size()) {
        return std::nullopt;
    }
    return MethodCall{*name->toString(), std::move(*arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const StandardValue &value)
{
    QByteArray out(1, kSuccess);
    StandardMessageCodec::writeValue(out, value);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const StandardValue &details)
{
    QByteArray out(1, kError);
    StandardMessageCodec::writeValue(out, code);
    StandardMessageCodec::writeValue(out, message);
    StandardMessageCodec::writeValue(out, details);
    return out;
}

QByteArray StandardMethodCodec::encodeResult(const MethodResult &result)
{
    switch (result.kind) {
    case MethodResult::Kind::Success:
        return encodeSuccessEnvelope(result.value);
    case MethodResult::Kind::Error:
        return encodeErrorEnvelope(result.errorCode, result.errorMessage, result.errorDetails);
    case MethodResult::Kind::NotImplemented:
        break;
    }
    // No success can be mistaken for this, since even a null result takes two bytes, the marker
    // and the null tag.
    return {};
}

std::optional<MethodResult> StandardMethodCodec::decodeEnvelope(QByteArrayView reply)
{
    if (reply.isEmpty()) {
        return MethodResult::notImplemented();
    }
    // The values begin after the marker byte.
    qsizetype offset = 1;
    if (reply[0] == kSuccess) {
        std::optional<StandardValue> value = StandardMessageCodec::readValue(reply, offset);
        if (!value || offset != reply.size()) {
            return std::nullopt;
        }
        return MethodResult::success(std::move(*value));
    }
    if (reply[0] != kError) {
        return std::nullopt;
    }
    std::optional<StandardValue> code = StandardMessageCodec::readValue(reply, offset);
    std::optional<StandardValue> message;
    std::optional<StandardValue> details;
    // Each read waits for the one before it, because a failed read leaves the offset unspecified.
    // It also means that when details holds a value, code and message do too, so the check below
    // may dereference them.
    if (code) {
        message = StandardMessageCodec::readValue(reply, offset);
    }
    if (message) {
        details = StandardMessageCodec::readValue(reply, offset);
    }
    // The message may also arrive as null from a sender that has none.
    if (!details || offset != reply.size() || !code->toString() ||
        !(message->toString() || message->isNull())) {
        return std::nullopt;
    }
    // A null message becomes an empty string, so the result no longer shows which of the two was
    // sent.
    return MethodResult::error(*code->toString(), message->toString().value_or(QString()),
                               std::move(*details));
}
