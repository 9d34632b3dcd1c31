// A start-up that failed for any reason but a refusal keeps the launch screen and is tried
// again by itself; a session the server stops accepting ends as a sign-out does.

#include "core/state/app_state.h"

#include <QTimer>

std::chrono::milliseconds AppState::startupRetryDelay(int failures, const Timings &timings)
{
    std::chrono::milliseconds delay = timings.startupRetryFirst;
    for (int i = 1; i < failures && delay < timings.startupRetryLongest; ++i) {
        delay *= 2;
    }
    return std::min(delay, timings.startupRetryLongest);
}

void AppState::_startupFailed(const QString &text)
{
    // The server down, a time-out, a 5xx or an answer that is not JSON: nobody was told to
    // sign in again, so the stored session is tried again rather than the sign-in shown.
    _startingUp = false;
    _startupFailure = text;
    ++_startupFailures;
    if (!_startupRetryTimer) {
        _startupRetryTimer = new QTimer(this);
        _startupRetryTimer->setObjectName(QStringLiteral("startupRetryTimer"));
        _startupRetryTimer->setSingleShot(true);
        connect(_startupRetryTimer, &QTimer::timeout, this, &AppState::retryStartup);
    }
    const std::chrono::milliseconds delay = startupRetryDelay(_startupFailures, _timings);
    qCInfo(lcStore).noquote()
        << QStringLiteral("Start-up is tried again in %1 ms.").arg(qint64(delay.count()));
    _startupRetryTimer->start(delay);
    notify();
}

void AppState::_startupDone()
{
    _startupFailure.reset();
    _startingUp = false;
    _startupFailures = 0;
    if (_startupRetryTimer) {
        _startupRetryTimer->stop();
    }
}

void AppState::retryStartup()
{
    if (_bootstrapped || _startingUp || !_startupFailure) {
        return;
    }
    if (_startupRetryTimer) {
        _startupRetryTimer->stop();
    }
    _startingUp = true;
    notify();
    runDetached(_startUp(), QStringLiteral("Start-up failed"), lcStore(), QtWarningMsg);
}

QCoro::Task<void> AppState::signOutOfStartup()
{
    if (_bootstrapped || _startingUp || !_startupFailure) {
        co_return;
    }
    // No retry may restore the session while it ends; the launch screen shows its spinner
    // meanwhile.
    _startupDone();
    notify();
    // The failed start has let the user go already: the local copies of whose session this
    // was are removed here, as a sign-out from the shell removes them.
    _removeLocalCopies(_startupUserId);
    _startupUserId.reset();
    const Epoch alive = _epochNow();
    QCoro::Task<void> signingOut = _signOut(SignOut::full);
    co_await std::move(signingOut);
    if (_gone(alive)) {
        co_return;
    }
    _bootstrapped = true;
    notify();
}

QCoro::Task<void> AppState::_startUp()
{
    QCoro::Task<void> starting = bootstrap();
    co_await std::move(starting);
}

void AppState::_onSessionRefused(const QString &token)
{
    // Only the running session's own token: the sign-in flows send none, the start-up
    // handles its own refusal, and an impersonation's switch undoes itself.
    if (!_bootstrapped || !_user || _tokenSwitches > 0 || _api->tokens().token() != token) {
        return;
    }
    QPointer<AppState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, token] {
            if (self && self->_user && self->_api->tokens().token() == token) {
                runDetached(self->_endRefusedSession(), QStringLiteral("Unable to end the session"),
                            lcStore(), QtWarningMsg);
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> AppState::_endRefusedSession()
{
    qCInfo(lcStore) << "The server no longer accepts the session; signing out.";
    QCoro::Task<void> signingOut = _signOut(SignOut::refused);
    co_await std::move(signingOut);
}

namespace {
// Counts one holder of the store's counter until the returned handle goes.
std::shared_ptr<void> holding(AppState *state, int AppState::*counter)
{
    ++(state->*counter);
    QPointer<AppState> self(state);
    return std::shared_ptr<void>(nullptr, [self, counter](void *) {
        if (self) {
            --(self.data()->*counter);
        }
    });
}
} // namespace

std::shared_ptr<void> AppState::_switchingTokens()
{
    return holding(this, &AppState::_tokenSwitches);
}

std::shared_ptr<void> AppState::_holdingRealtimeBack()
{
    return holding(this, &AppState::_realtimeHolds);
}
