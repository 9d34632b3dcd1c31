#pragma once

// The channel messenger as the host hands it to the app code: plain C, so that the two
// binaries share no C++ layout but Qt's. All calls happen on the UI thread; byte and text
// arguments are valid only during the call that passes them.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VARNEL_MESSENGER_ABI_VERSION 1u

// A message the host sent to the app, to be answered exactly once with respond().
typedef struct VarnelResponse VarnelResponse;

// The answer to a message the app sent; size 0 means nobody handled it. Called once.
typedef void (*VarnelReplyCallback)(void *replyContext, const uint8_t *reply, size_t size);

typedef void (*VarnelMessageCallback)(void *handlerContext, const uint8_t *message, size_t size,
                                      VarnelResponse *response);

typedef struct VarnelMessenger
{
    uint32_t version; // VARNEL_MESSENGER_ABI_VERSION
    void *context;    // passed back as the first argument of the functions below

    // Sends on the channel (UTF-8, NUL-terminated). reply may be null; otherwise it is
    // called later, never from inside send, unless the engine stops first.
    void (*send)(void *context, const char *channel, const uint8_t *message, size_t size,
                 VarnelReplyCallback reply, void *replyContext);
    // Sets the app's handler for messages the host sends on the channel; a null handler
    // removes it. handlerContext must stay valid until the handler is replaced or removed.
    void (*setMessageHandler)(void *context, const char *channel, VarnelMessageCallback handler,
                              void *handlerContext);
    // Answers a message given to a handler; the response handle is released by this call.
    void (*respond)(void *context, VarnelResponse *response, const uint8_t *reply, size_t size);
} VarnelMessenger;

#ifdef __cplusplus
}
#endif
