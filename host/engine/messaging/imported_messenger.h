#pragma once

// The app's side of the C messenger: a BinaryMessenger over the VarnelMessenger that the
// host handed to the entry point. A missing or incompatible messenger behaves like one
// without a peer (every message is answered empty).

#include "host/engine/messaging/binary_messenger.h"
#include "host/engine/messaging/detached_messenger.h"
#include "host/engine/messaging/messenger_abi.h"

#include <QHash>
#include <memory>

class ImportedMessenger : public BinaryMessenger
{
public:
    explicit ImportedMessenger(const VarnelMessenger *abi);
    ~ImportedMessenger() override;
    ImportedMessenger(const ImportedMessenger &) = delete;
    ImportedMessenger &operator=(const ImportedMessenger &) = delete;

    // False when the host's messenger was missing or of another version.
    bool isConnected() const { return _abi != nullptr; }

    void send(const QString &channel, const QByteArray &message,
              BinaryReplyHandler onReply = {}) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;

private:
    struct Slot
    {
        ImportedMessenger *owner;
        QString channel;
        BinaryMessageHandler handler;
    };

    static void onReply(void *replyContext, const uint8_t *reply, size_t size);
    static void onMessage(void *handlerContext, const uint8_t *message, size_t size,
                          VarnelResponse *response);

    const VarnelMessenger *_abi;
    DetachedMessenger _detached;
    QHash<QString, std::shared_ptr<Slot>> _slots;
};
