#pragma once

#include "messaging/binary_messenger.h"

// A messenger with nobody on the other side: every message gets the empty reply (on the
// next turn of the event loop), so a method call fails as not implemented. This is what
// the app code talks to when no host runs it, as in tests.
class DetachedMessenger : public BinaryMessenger
{
public:
    void send(const QString &channel, const QByteArray &message,
              BinaryReplyHandler onReply = {}) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;
};
