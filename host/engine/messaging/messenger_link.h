#pragma once

#include "host/engine/messaging/binary_messenger.h"

#include <QObject>
#include <memory>

// The two ends of the channel connection between the host and the app code: what one
// side sends reaches the handlers of the other. Messages are delivered on a later turn of
// the event loop, in the order they were sent; whatever is still queued, and any answer
// given after the link is gone, is dropped with it.
class MessengerLink
{
public:
    MessengerLink();
    ~MessengerLink();
    MessengerLink(const MessengerLink &) = delete;
    MessengerLink &operator=(const MessengerLink &) = delete;

    BinaryMessenger &hostSide();
    BinaryMessenger &appSide();

private:
    class End;
    std::unique_ptr<QObject> _context;
    std::unique_ptr<End> _host;
    std::unique_ptr<End> _app;
};
