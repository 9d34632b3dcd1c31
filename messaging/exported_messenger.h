#pragma once

// The host's side of the C messenger: serves a VarnelMessenger for the app code on top of
// a BinaryMessenger (the app's end of the link).

#include "messaging/binary_messenger.h"
#include "messaging/messenger_abi.h"

class ExportedMessenger
{
public:
    explicit ExportedMessenger(BinaryMessenger &messenger);
    ExportedMessenger(const ExportedMessenger &) = delete;
    ExportedMessenger &operator=(const ExportedMessenger &) = delete;

    // Valid as long as this object.
    const VarnelMessenger *abi() const { return &_abi; }

private:
    static void send(void *context, const char *channel, const uint8_t *message, size_t size,
                     VarnelReplyCallback reply, void *replyContext);
    static void setMessageHandler(void *context, const char *channel, VarnelMessageCallback handler,
                                  void *handlerContext);
    static void respond(void *context, VarnelResponse *response, const uint8_t *reply, size_t size);

    BinaryMessenger &_messenger;
    VarnelMessenger _abi;
};
