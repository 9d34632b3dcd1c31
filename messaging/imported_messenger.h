#pragma once

// The app's side of the C messenger: a BinaryMessenger over the VarnelMessenger that the
// host handed to the entry point. A missing or incompatible messenger behaves like one
// without a peer (every message is answered empty).

#include "messaging/binary_messenger.h"
#include "messaging/detached_messenger.h"
#include "messaging/messenger_abi.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

class ImportedMessenger : public BinaryMessenger
{
public:
    explicit ImportedMessenger(const VarnelMessenger *abi);
    ~ImportedMessenger() override;
    ImportedMessenger(const ImportedMessenger &) = delete;
    ImportedMessenger &operator=(const ImportedMessenger &) = delete;

    // What the app's entry point calls: makes the host's messenger the default one while
    // owner (the root view) lives. The host destroys the root view before it stops the
    // engine; from then on the messenger is disconnected. It is never freed, so that
    // channels that outlive the root view still hold a valid (detached) messenger.
    static ImportedMessenger *installAsDefault(const VarnelMessenger *abi, QObject *owner);

    // False when the host's messenger was missing, of another version, or disconnected.
    bool isConnected() const { return _connection->abi != nullptr; }
    // Removes the app's handlers from the host, answers the host's messages that are still
    // open with the empty reply, and treats everything later as having no peer.
    void disconnectFromHost();

    void send(const QString &channel, const QByteArray &message,
              BinaryReplyHandler onReply = {}) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;

private:
    // Shared with the answer handles of the host's messages, which may outlive this object.
    struct Connection
    {
        const VarnelMessenger *abi = nullptr;
        QSet<VarnelResponse *> open;
    };
    struct Slot
    {
        std::shared_ptr<Connection> connection;
        QString channel;
        BinaryMessageHandler handler;
    };

    static void onReply(void *replyContext, const uint8_t *reply, size_t size);
    static void onMessage(void *handlerContext, const uint8_t *message, size_t size,
                          VarnelResponse *response);

    std::shared_ptr<Connection> _connection;
    DetachedMessenger _detached;
    QHash<QString, std::shared_ptr<Slot>> _slots;
};
