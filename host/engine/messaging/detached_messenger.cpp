/*
 * Answers each send that wants a reply with an empty one, and ignores handlers.
 */
#include "host/engine/messaging/detached_messenger.h"

#include <QTimer>

void DetachedMessenger::send(const QString &, const QByteArray &, BinaryReplyHandler onReply)
{
    if (onReply) {
        // Deferred, so onReply runs after send() returns.
        QTimer::singleShot(0, [onReply = std::move(onReply)] { onReply(QByteArray()); });
    }
}

void DetachedMessenger::setMessageHandler(const QString &, BinaryMessageHandler)
{
    // Nobody can send to this side.
}
