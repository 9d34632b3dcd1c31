#include "host/engine/messaging/messenger_link.h"

#include <QHash>
#include <QPointer>

class MessengerLink::End : public BinaryMessenger
{
public:
    explicit End(QObject *context) : _context(context) {}

    void connectTo(End *peer) { _peer = peer; }

    void send(const QString &channel, const QByteArray &message,
              BinaryReplyHandler onReply = {}) override
    {
        End *peer = _peer;
        QPointer<QObject> context = _context;
        QMetaObject::invokeMethod(
            _context,
            [peer, context, channel, message, onReply = std::move(onReply)] {
                BinaryResponder responder(channel, [context, onReply](const QByteArray &reply) {
                    if (context && onReply) {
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
    End *_peer = nullptr;
    QHash<QString, BinaryMessageHandler> _handlers;
};

MessengerLink::MessengerLink()
    : _context(std::make_unique<QObject>()), _host(std::make_unique<End>(_context.get())),
      _app(std::make_unique<End>(_context.get()))
{
    _host->connectTo(_app.get());
    _app->connectTo(_host.get());
}

MessengerLink::~MessengerLink()
{
    // The context goes first, so that no queued delivery can reach a destroyed end.
    _context.reset();
}

BinaryMessenger &MessengerLink::hostSide()
{
    return *_host;
}

BinaryMessenger &MessengerLink::appSide()
{
    return *_app;
}
