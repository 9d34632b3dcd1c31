#pragma once

#include "messaging/binary_messenger.h"

#include <QObject>
#include <memory>

// The two ends of the channel connection between the host and the app code: what one
// side sends reaches the handlers of the other. Messages are delivered on a later turn of
// the event loop, in the order they were sent. When the link goes, whatever is still queued
// is dropped, every answer still owed is given empty (so that no sender waits for ever), and
// an answer given after that is dropped.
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
    struct Wire;
    std::shared_ptr<Wire> _wire;
    std::unique_ptr<QObject> _context;
    std::unique_ptr<End> _host;
    std::unique_ptr<End> _app;
};
