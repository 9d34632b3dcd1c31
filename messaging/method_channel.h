#pragma once

// Method calls on a named channel over a BinaryMessenger with the standard method codec.

#include "messaging/binary_messenger.h"
#include "messaging/method_call.h"
#include "messaging/method_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// The answer handle a method call handler gets; copies share one answer (see
// BinaryResponder): the first answer counts, and a call left unanswered is answered as
// not implemented.
class MethodReply
{
public:
    explicit MethodReply(BinaryResponder responder) : _responder(std::move(responder)) {}

    void success(const StandardValue &value = {}) const;
    void error(const QString &code, const QString &message = {},
               const StandardValue &details = {}) const;
    void notImplemented() const;
    void send(const MethodResult &result) const;
    bool answered() const { return _responder.answered(); }

private:
    BinaryResponder _responder;
};

class MethodChannel
{
public:
    using ResultHandler = std::function<void(const MethodResult &result)>;
    using CallHandler = std::function<void(const MethodCall &call, const MethodReply &reply)>;

    // Without a messenger the channel uses BinaryMessenger::defaultMessenger() of the moment.
    explicit MethodChannel(QString name, BinaryMessenger *messenger = nullptr);
    // Removes the call handler if this channel set one.
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return _name; }
    BinaryMessenger *messenger() const { return _messenger; }

    // onResult is called once, later; the channel object need not outlive the call. A
    // reply that does not decode gives an error with the code "malformed_reply".
    void invokeMethod(const QString &method, const StandardValue &arguments = {},
                      ResultHandler onResult = {}) const;
    // The success value; an error reply throws MethodCallException, a method nobody
    // implements throws MissingImplementationException.
    QCoro::Task<StandardValue> call(QString method, StandardValue arguments = {}) const;

    // Serves calls from the other side; an empty handler removes it. A message that is no
    // method call gets the empty reply and a line on standard error.
    void setMethodCallHandler(CallHandler handler);

    static constexpr const char *kMalformedReply = "malformed_reply";

private:
    QString _name;
    BinaryMessenger *_messenger;
    bool _handlerSet = false;
};
