#include "messaging/messenger_link.h"

#include "messaging/run_later.h"

#include <QHash>

#include <algorithm>
#include <optional>

// What both ends and every answer handle share: the answers still owed to senders. It
// outlives the link, so that an answer given after the link is gone finds nothing to call.
struct MessengerLink::Wire
{
    bool closed = false;
    quint64 nextId = 0;
    QHash<quint64, BinaryReplyHandler> owed;
};

class MessengerLink::End : public BinaryMessenger
{
public:
    End(QObject *context, std::shared_ptr<Wire> wire) : _context(context), _wire(std::move(wire)) {}

    void connectTo(End *peer) { _peer = peer; }

    void send(const QString &channel, const QByteArray &message,
              BinaryReplyHandler onReply = {}) override
    {
        if (_wire->closed) {
            // Nobody is on the other side any more: the empty answer, on a later turn.
            if (onReply) {
                runLater([onReply] { onReply(QByteArray()); });
            }
            return;
        }
        std::optional<quint64> id;
        if (onReply) {
            id = _wire->nextId++;
            _wire->owed.insert(*id, std::move(onReply));
        }
        End *peer = _peer;
        std::shared_ptr<Wire> wire = _wire;
        QMetaObject::invokeMethod(
            _context,
            [peer, wire, channel, message, id] {
                BinaryResponder responder(channel, [wire, id](const QByteArray &reply) {
                    if (!id) {
                        return;
                    }
                    const BinaryReplyHandler onReply = wire->owed.take(*id);
                    if (onReply) {
                        onReply(reply);
                    }
                });
                peer->deliver(channel, message, responder);
            },
            Qt::QueuedConnection);
    }

    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        if (handler) {
            _handlers.insert(channel, std::move(handler));
        } else {
            _handlers.remove(channel);
        }
    }

private:
    void deliver(const QString &channel, const QByteArray &message,
                 const BinaryResponder &responder)
    {
        // A copy: the handler may replace or remove itself while it runs.
        const BinaryMessageHandler handler = _handlers.value(channel);
        if (handler) {
            handler(message, responder);
        }
        // Without a handler the responder goes unanswered and sends the empty reply.
    }

    QObject *_context;
    std::shared_ptr<Wire> _wire;
    End *_peer = nullptr;
    QHash<QString, BinaryMessageHandler> _handlers;
};

MessengerLink::MessengerLink()
    : _wire(std::make_shared<Wire>()), _context(std::make_unique<QObject>()),
      _host(std::make_unique<End>(_context.get(), _wire)),
      _app(std::make_unique<End>(_context.get(), _wire))
{
    _host->connectTo(_app.get());
    _app->connectTo(_host.get());
}

MessengerLink::~MessengerLink()
{
    // Closed first: whatever the answers below set off and sends again is answered empty
    // later. The context goes next, so that no queued delivery can reach a destroyed end.
    _wire->closed = true;
    const QHash<quint64, BinaryReplyHandler> owed = std::exchange(_wire->owed, {});
    _context.reset();
    // A sender never waits for ever: what the other side still owed is answered empty, in
    // the order it was sent.
    QList<quint64> ids = owed.keys();
    std::sort(ids.begin(), ids.end());
    for (quint64 id : std::as_const(ids)) {
        owed.value(id)(QByteArray());
    }
}

BinaryMessenger &MessengerLink::hostSide()
{
    return *_host;
}

BinaryMessenger &MessengerLink::appSide()
{
    return *_app;
}
