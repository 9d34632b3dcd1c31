/*
 * Carries messages over the host's C function table and turns its callbacks back into C++
 * handlers. Closures cross as raw context pointers: a reply handler as a heap object that its
 * callback frees, a message handler as a slot kept in _slots. The shared connection holds the
 * table and the host handles still unanswered; once its table pointer is null, sends go to the
 * detached messenger and late answers do nothing.
 */
#include "messaging/imported_messenger.h"

#include "messaging/abi_bytes.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcChannelMessenger)

ImportedMessenger::ImportedMessenger(const VarnelMessenger *abi)
    : _connection(std::make_shared<Connection>())
{
    // The version is compared first, so the function pointers of a table with another version are
    // not read.
    if (abi && (abi->version != VARNEL_MESSENGER_ABI_VERSION || !abi->send ||
                !abi->setMessageHandler || !abi->respond)) {
        qCWarning(lcChannelMessenger,
                  "The host's messenger has version %u, not %u: channels are off",
                  unsigned(abi->version), unsigned(VARNEL_MESSENGER_ABI_VERSION));
        abi = nullptr;
    }
    _connection->abi = abi;
}

ImportedMessenger *ImportedMessenger::installAsDefault(const VarnelMessenger *abi, QObject *owner)
{
    auto *messenger = new ImportedMessenger(abi);
    BinaryMessenger::setDefaultMessenger(messenger);
    QObject::connect(owner, &QObject::destroyed, [messenger] {
        // A messenger installed later stays the default; the entry is reset only while it still
        // names this one.
        if (BinaryMessenger::defaultMessenger() == messenger) {
            BinaryMessenger::setDefaultMessenger(nullptr);
        }
        messenger->disconnectFromHost();
    });
    return messenger;
}

ImportedMessenger::~ImportedMessenger()
{
    disconnectFromHost();
}

void ImportedMessenger::disconnectFromHost()
{
    // Cleared before anything else: dropping the slots may release responders, and their empty
    // replies must find no table, so that the loop at the end answers each open handle once. A
    // second call stops here.
    const VarnelMessenger *abi = std::exchange(_connection->abi, nullptr);
    if (!abi) {
        return;
    }
    for (const std::shared_ptr<Slot> &slot : std::as_const(_slots)) {
        abi->setMessageHandler(abi->context, slot->channel.toUtf8().constData(), nullptr, nullptr);
    }
    _slots.clear();
    const QSet<VarnelResponse *> open = std::exchange(_connection->open, {});
    for (VarnelResponse *response : open) {
        abi->respond(abi->context, response, nullptr, 0);
    }
}

void ImportedMessenger::send(const QString &channel, const QByteArray &message,
                             BinaryReplyHandler onReply)
{
    const VarnelMessenger *abi = _connection->abi;
    if (!abi) {
        _detached.send(channel, message, std::move(onReply));
        return;
    }
    VarnelReplyCallback callback = nullptr;
    void *context = nullptr;
    if (onReply) {
        callback = &ImportedMessenger::onReply;
        context = new BinaryReplyHandler(std::move(onReply));
    }
    abi->send(abi->context, channel.toUtf8().constData(), MessengerAbi::dataOf(message),
              size_t(message.size()), callback, context);
}

void ImportedMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    const VarnelMessenger *abi = _connection->abi;
    if (!abi) {
        return;
    }
    const QByteArray name = channel.toUtf8();
    if (!handler) {
        abi->setMessageHandler(abi->context, name.constData(), nullptr, nullptr);
        _slots.remove(channel);
        return;
    }
    auto slot = std::make_shared<Slot>(Slot{_connection, channel, std::move(handler)});
    // The host gets a bare pointer, so the slot must stay in _slots as long as the host may call
    // it.
    abi->setMessageHandler(abi->context, name.constData(), &ImportedMessenger::onMessage,
                           slot.get());
    // Registered first: the old slot stays valid until the host has dropped it.
    _slots.insert(channel, std::move(slot));
}

void ImportedMessenger::onReply(void *replyContext, const uint8_t *reply, size_t size)
{
    // Takes back the object allocated in send and frees it after the call.
    std::unique_ptr<BinaryReplyHandler> handler(static_cast<BinaryReplyHandler *>(replyContext));
    (*handler)(MessengerAbi::bytesOf(reply, size));
}

void ImportedMessenger::onMessage(void *handlerContext, const uint8_t *message, size_t size,
                                  VarnelResponse *response)
{
    auto *slot = static_cast<Slot *>(handlerContext);
    std::shared_ptr<Connection> connection = slot->connection;
    connection->open.insert(response);
    // The host's handle must be answered exactly once; the responder sends the empty reply
    // if the handler drops it, and a disconnect answers whatever is still open.
    BinaryResponder responder(slot->channel, [connection, response](const QByteArray &reply) {
        // After a disconnect the table is null and nothing is sent, as the handle has been
        // answered there.
        if (connection->abi && connection->open.remove(response)) {
            connection->abi->respond(connection->abi->context, response,
                                     MessengerAbi::dataOf(reply), size_t(reply.size()));
        }
    });
    // A copy: the handler may replace itself, which frees the slot.
    const BinaryMessageHandler handler = slot->handler;
    // If the handler gives no answer and keeps no copy of the responder, the empty reply goes out
    // as this function returns.
    handler(MessengerAbi::bytesOf(message, size), responder);
}
