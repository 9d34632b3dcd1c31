/*
 * Fills a table of C function pointers whose context is this object, and turns each C call back
 * into a call on the wrapped messenger. Pairs of function pointer and context become closures; a
 * message for the app goes the other way, with a heap-allocated responder as its opaque handle.
 */
#include "messaging/exported_messenger.h"

#include "messaging/abi_bytes.h"

ExportedMessenger::ExportedMessenger(BinaryMessenger &messenger) : _messenger(messenger)
{
    _abi.version = VARNEL_MESSENGER_ABI_VERSION;
    _abi.context = this;
    _abi.send = &ExportedMessenger::send;
    _abi.setMessageHandler = &ExportedMessenger::setMessageHandler;
    _abi.respond = &ExportedMessenger::respond;
}

void ExportedMessenger::send(void *context, const char *channel, const uint8_t *message,
                             size_t size, VarnelReplyCallback reply, void *replyContext)
{
    auto *self = static_cast<ExportedMessenger *>(context);
    BinaryReplyHandler onReply;
    if (reply) {
        onReply = [reply, replyContext](const QByteArray &answer) {
            reply(replyContext, MessengerAbi::dataOf(answer), size_t(answer.size()));
        };
    }
    self->_messenger.send(QString::fromUtf8(channel), MessengerAbi::bytesOf(message, size),
                          std::move(onReply));
}

void ExportedMessenger::setMessageHandler(void *context, const char *channel,
                                          VarnelMessageCallback handler, void *handlerContext)
{
    auto *self = static_cast<ExportedMessenger *>(context);
    // Passed on as an empty handler, which removes the entry; inside the closure below, a null
    // pointer would count as a handler and be called.
    if (!handler) {
        self->_messenger.setMessageHandler(QString::fromUtf8(channel), {});
        return;
    }
    self->_messenger.setMessageHandler(
        QString::fromUtf8(channel),
        [handler, handlerContext](const QByteArray &message, const BinaryResponder &responder) {
            // Released by respond(); until then it holds the answer open.
            auto *pending = new BinaryResponder(responder);
            handler(handlerContext, MessengerAbi::dataOf(message), size_t(message.size()),
                    reinterpret_cast<VarnelResponse *>(pending));
        });
}

void ExportedMessenger::respond(void *, VarnelResponse *response, const uint8_t *reply, size_t size)
{
    auto *pending = reinterpret_cast<BinaryResponder *>(response);
    if (!pending) {
        return;
    }
    // Answer before delete: if this is the last copy, deleting it first would send the empty reply
    // instead. The handle is invalid afterwards and must not be used again.
    pending->respond(MessengerAbi::bytesOf(reply, size));
    delete pending;
}
