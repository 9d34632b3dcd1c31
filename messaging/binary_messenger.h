#pragma once

// Byte messages on named channels between the host and the app code. Everything runs on
// the UI thread. A message reaches the handler that the other side set for its channel
// once, and is answered once; an empty answer means that nobody handled it.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The answer handle a message handler gets. Copies share one answer: the first respond()
// counts and later ones are ignored. When the last copy goes without an answer, the empty
// reply is sent, so that a sender never waits for ever.
class BinaryResponder
{
public:
    using Sink = std::function<void(const QByteArray &reply)>;

    BinaryResponder() = default;
    BinaryResponder(QString channel, Sink sink);

    void respond(const QByteArray &reply) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

using BinaryReplyHandler = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler =
    std::function<void(const QByteArray &message, const BinaryResponder &responder)>;

class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;

    // onReply, when given, is called once with the answer, never from inside send().
    virtual void send(const QString &channel, const QByteArray &message,
                      BinaryReplyHandler onReply = {}) = 0;
    // Replaces the channel's handler; an empty handler removes it.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;

    // What channels created without a messenger use: the host's messenger once the app
    // has installed it, otherwise one without a peer, which answers every message empty.
    static BinaryMessenger *defaultMessenger();
    // nullptr goes back to the messenger without a peer. The caller keeps ownership.
    static void setDefaultMessenger(BinaryMessenger *messenger);
};
