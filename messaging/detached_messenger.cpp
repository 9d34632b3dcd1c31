/*
 * Answers each send that has a reply handler with empty bytes through runLater, and ignores
 * channels, messages and message handlers.
 */
#include "messaging/detached_messenger.h"

#include "messaging/run_later.h"

void DetachedMessenger::send(const QString &, const QByteArray &, BinaryReplyHandler onReply)
{
    if (onReply) {
        runLater([onReply = std::move(onReply)] { onReply(QByteArray()); });
    }
}

void DetachedMessenger::setMessageHandler(const QString &, BinaryMessageHandler)
{
    // Nobody can send to this side.
}
