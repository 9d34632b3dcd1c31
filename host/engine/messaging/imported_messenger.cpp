/*
 * Wraps the host's C table of messenger functions as a C++ messenger. Outgoing reply handlers
 * travel as heap objects behind a context pointer and come back through onReply; incoming messages
 * reach onMessage with a pointer to the channel's slot. Without a usable table, sends go to the
 * detached messenger and handlers are ignored.
 */
#include "host/engine/messaging/imported_messenger.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMessenger)

ImportedMessenger::ImportedMessenger(const VarnelMessenger *abi) : _abi(abi)
{
    // The version is tested before the function pointers. A null table is accepted without a
    // warning.
    if (_abi && (_abi->version != VARNEL_MESSENGER_ABI_VERSION || !_abi->send ||
                 !_abi->setMessageHandler || !_abi->respond)) {
        qCWarning(lcMessenger, "The host's messenger has version %u, not %u: channels are off",
                  unsigned(_abi->version), unsigned(VARNEL_MESSENGER_ABI_VERSION));
        _abi = nullptr;
    }
}

ImportedMessenger::~ImportedMessenger()
{
    // The host holds raw slot pointers, so it must drop them before the slots are freed.
    if (_abi) {
        for (const std::shared_ptr<Slot> &slot : std::as_const(_slots)) {
            _abi->setMessageHandler(_abi->context, slot->channel.toUtf8().constData(), nullptr,
                                    nullptr);
        }
    }
}

void ImportedMessenger::send(const QString &channel, const QByteArray &message,
                             BinaryReplyHandler onReply)
{
    if (!_abi) {
        _detached.send(channel, message, std::move(onReply));
        return;
    }
    VarnelReplyCallback callback = nullptr;
    void *context = nullptr;
    if (onReply) {
        callback = &ImportedMessenger::onReply;
        // Ownership passes along with the pointer; onReply takes it back and deletes it, so a
        // reply must come exactly once.
        context = new BinaryReplyHandler(std::move(onReply));
    }
    _abi->send(_abi->context, channel.toUtf8().constData(),
               reinterpret_cast<const uint8_t *>(message.constData()), size_t(message.size()),
               callback, context);
}

void ImportedMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (!_abi) {
        return;
    }
    const QByteArray name = channel.toUtf8();
    if (!handler) {
        // Unregistered before the slot is removed, so that the host never points at a freed one.
        _abi->setMessageHandler(_abi->context, name.constData(), nullptr, nullptr);
        _slots.remove(channel);
        return;
    }
    auto slot = std::make_shared<Slot>(Slot{this, channel, std::move(handler)});
    _abi->setMessageHandler(_abi->context, name.constData(), &ImportedMessenger::onMessage,
                            slot.get());
    // Registered first: the old slot stays valid until the host has dropped it.
    _slots.insert(channel, std::move(slot));
}

void ImportedMessenger::onReply(void *replyContext, const uint8_t *reply, size_t size)
{
    std::unique_ptr<BinaryReplyHandler> handler(static_cast<BinaryReplyHandler *>(replyContext));
    // With size 0 the pointer is not read, so it may be null.
    const QByteArray bytes =
        size ? QByteArray(reinterpret_cast<const char *>(reply), qsizetype(size)) : QByteArray();
    (*handler)(bytes);
}

void ImportedMessenger::onMessage(void *handlerContext, const uint8_t *message, size_t size,
                                  VarnelResponse *response)
{
    auto *slot = static_cast<Slot *>(handlerContext);
    const VarnelMessenger *abi = slot->owner->_abi;
    const QByteArray bytes =
        size ? QByteArray(reinterpret_cast<const char *>(message), qsizetype(size)) : QByteArray();
    // The handle must be answered exactly once; the responder guarantees it, with the empty
    // reply if the handler drops it.
    BinaryResponder responder(slot->channel, [abi, response](const QByteArray &reply) {
        // Captures the table rather than this messenger, so a late reply doesn't go through the
        // slot or its owner.
        abi->respond(abi->context, response, reinterpret_cast<const uint8_t *>(reply.constData()),
                     size_t(reply.size()));
    });
    // A copy: the handler may replace itself, which frees the slot.
    const BinaryMessageHandler handler = slot->handler;
    handler(bytes, responder);
}
