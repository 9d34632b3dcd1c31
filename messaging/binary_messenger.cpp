/*
 * Implements the shared answer handle and the process-wide choice of messenger. Copies of a
 * responder point to one state, so the first reply given through any of them goes to the sink, and
 * the state's destructor covers the case that none came.
 */
#include "messaging/binary_messenger.h"

#include "messaging/detached_messenger.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChannelMessenger, "varnel.messenger")

struct BinaryResponder::State
{
    QString channel;
    Sink sink;
    bool answered = false;

    ~State()
    {
        if (!answered && sink) {
            sink(QByteArray());
        }
    }
};

BinaryResponder::BinaryResponder(QString channel, Sink sink) : _state(std::make_shared<State>())
{
    _state->channel = std::move(channel);
    _state->sink = std::move(sink);
}

void BinaryResponder::respond(const QByteArray &reply) const
{
    if (!_state) {
        return;
    }
    if (_state->answered) {
        qCWarning(lcChannelMessenger).noquote()
            << "A second reply on channel" << _state->channel << "was dropped";
        return;
    }
    // Set before the sink runs, so a reply made from inside it counts as a second one, and the
    // destructor sends nothing.
    _state->answered = true;
    if (_state->sink) {
        // The sink may release the last other copy; keep the state alive until it returns.
        std::shared_ptr<State> keep = _state;
        keep->sink(reply);
    }
}

bool BinaryResponder::answered() const
{
    return _state && _state->answered;
}

namespace {

BinaryMessenger *installedMessenger = nullptr;

} // namespace

BinaryMessenger *BinaryMessenger::defaultMessenger()
{
    if (installedMessenger) {
        return installedMessenger;
    }
    // Built on first use and kept until the program ends, so callers never get null.
    static DetachedMessenger detached;
    return &detached;
}

void BinaryMessenger::setDefaultMessenger(BinaryMessenger *messenger)
{
    installedMessenger = messenger;
}
