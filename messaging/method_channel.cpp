/*
 * Puts method calls on top of a byte messenger: calls are encoded on the way out and their replies
 * decoded on the way back, and the reverse for calls served here. call() wraps the callback form
 * of invokeMethod in an awaiter and turns the kind of result into a value or an exception. The
 * closures given to the messenger hold copies of the channel name and no pointer to the channel.
 * The messenger is not owned and must outlive the channel's use of it.
 */
#include "messaging/method_channel.h"

#include "messaging/method_channel_exception.h"
#include "messaging/standard_method_codec.h"

#include <coroutine>
#include <cstdio>
#include <memory>
#include <optional>

void MethodReply::success(const StandardValue &value) const
{
    _responder.respond(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodReply::error(const QString &code, const QString &message,
                        const StandardValue &details) const
{
    _responder.respond(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodReply::notImplemented() const
{
    _responder.respond(QByteArray());
}

void MethodReply::send(const MethodResult &result) const
{
    _responder.respond(StandardMethodCodec::encodeResult(result));
}

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : _name(std::move(name)),
      _messenger(messenger ? messenger : BinaryMessenger::defaultMessenger())
{
}

MethodChannel::~MethodChannel()
{
    // A channel used only for sending leaves alone a handler that another channel object set under
    // the same name.
    if (_handlerSet) {
        _messenger->setMessageHandler(_name, {});
    }
}

void MethodChannel::invokeMethod(const QString &method, const StandardValue &arguments,
                                 ResultHandler onResult) const
{
    const QByteArray message = StandardMethodCodec::encodeMethodCall({method, arguments});
    if (!onResult) {
        _messenger->send(_name, message);
        return;
    }
    _messenger->send(
        _name, message, [name = _name, onResult = std::move(onResult)](const QByteArray &reply) {
            // Bytes that do not decode become an error result, so onResult still gets its answer.
            std::optional<MethodResult> result = StandardMethodCodec::decodeEnvelope(reply);
            if (!result) {
                result = MethodResult::error(QString::fromLatin1(kMalformedReply),
                                             QStringLiteral("The reply on channel ") + name +
                                                 QStringLiteral(" could not be decoded."));
            }
            onResult(*result);
        });
}

namespace {

// Suspends the awaiting coroutine until the reply arrives; copes with a reply that comes
// before the coroutine has suspended.
class ResultAwaiter
{
public:
    ResultAwaiter(const MethodChannel &channel, QString method, StandardValue arguments)
        : _channel(channel), _method(std::move(method)), _arguments(std::move(arguments)),
          _state(std::make_shared<State>())
    {
    }

    // Nothing has been sent at this point, so await_suspend must run every time.
    bool await_ready() const noexcept { return false; }

    // Sends the call, then decides: with a result already stored it returns false and the
    // coroutine goes on at once; otherwise it keeps the handle for the callback to resume.
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        std::shared_ptr<State> state = _state;
        _channel.invokeMethod(_method, _arguments, [state](const MethodResult &result) {
            state->result = result;
            // Null while await_suspend is still sending; the callback then just stores the result.
            if (state->waiting) {
                // The handle is cleared first, because the resumed coroutine may run to its end
                // and destroy the awaiter; the state survives through the callback's own copy.
                std::exchange(state->waiting, {}).resume();
            }
        });
        if (state->result) {
            return false;
        }
        state->waiting = waiting;
        return true;
    }

    MethodResult await_resume() { return std::move(*_state->result); }

private:
    struct State
    {
        std::optional<MethodResult> result;
        std::coroutine_handle<> waiting;
    };

    // Read only in await_suspend, not after the coroutine is resumed.
    const MethodChannel &_channel;
    QString _method;
    StandardValue _arguments;
    std::shared_ptr<State> _state;
};

} // namespace

QCoro::Task<StandardValue> MethodChannel::call(QString method, StandardValue arguments) const
{
    // Copied: the channel may be gone when the reply arrives.
    const QString name = _name;
    MethodResult result = co_await ResultAwaiter(*this, method, std::move(arguments));
    switch (result.kind) {
    case MethodResult::Kind::Success:
        co_return std::move(result.value);
    case MethodResult::Kind::Error:
        throw MethodCallException(result.errorCode, result.errorMessage, result.errorDetails);
    case MethodResult::Kind::NotImplemented:
        break;
    }
    // NotImplemented leaves the switch and ends here; a success has returned and an error has
    // thrown.
    throw MissingImplementationException(name, method);
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        _handlerSet = false;
        return;
    }
    _messenger->setMessageHandler(
        _name, [name = _name, handler = std::move(handler)](const QByteArray &message,
                                                            const BinaryResponder &responder) {
            std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
            if (!call) {
                std::fprintf(stderr, "Unable to construct method call from message on channel %s\n",
                             name.toUtf8().constData());
                std::fflush(stderr);
                responder.respond(QByteArray());
                return;
            }
            // If the handler drops every copy of the reply unanswered, the caller gets the empty
            // reply.
            handler(*call, MethodReply(responder));
        });
    _handlerSet = true;
}
