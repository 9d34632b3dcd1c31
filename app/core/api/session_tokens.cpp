#include "core/api/session_tokens.h"

#include "base/errors.h"
#include "platform/secure_store.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <coroutine>
#include <vector>

namespace {

// Logged among the API client's lines.
Q_LOGGING_CATEGORY(lcSessionTokens, "varnel.api")

constexpr auto kJwtKey = "jwt";
constexpr auto kAdminJwtKey = "admin_jwt";
// "<user id> <SHA-256 of the token, hex>": whose the token under "jwt" is.
constexpr auto kJwtOwnerKey = "jwt_owner";

QString tokenDigest(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<qint64> ownerOf(const std::optional<QString> &entry, const QString &token)
{
    if (!entry) {
        return std::nullopt;
    }
    const QStringList parts = entry->split(QLatin1Char(' '));
    bool ok = false;
    const qint64 id = parts.size() == 2 ? parts.first().toLongLong(&ok) : 0;
    if (!ok || id <= 0 || parts.last() != tokenDigest(token)) {
        return std::nullopt;
    }
    return id;
}

} // namespace

SessionTokens::SessionTokens(SecureStore *storage) : _storage(storage) {}

SessionTokens::~SessionTokens() = default;

QCoro::Task<void> SessionTokens::loadToken()
{
    // A session whose token could not be stored lives in memory: the store has nothing
    // newer to give.
    if (_inMemoryOnly && _token) {
        co_return;
    }
    const LifeWatch life = _life.watch();
    QCoro::Task<std::optional<QString>> reading = _storage->read(QString::fromLatin1(kJwtKey));
    std::optional<QString> token = co_await std::move(reading);
    if (life.gone()) {
        co_return;
    }
    std::optional<qint64> owner;
    if (token) {
        // Who it belongs to only helps a later sign-out: a store that cannot say is no
        // reason for the start to fail.
        std::optional<QString> entry;
        try {
            QCoro::Task<std::optional<QString>> asking =
                _storage->read(QString::fromLatin1(kJwtOwnerKey));
            entry = co_await std::move(asking);
        } catch (const SecureStoreError &error) {
            qCInfo(lcSessionTokens).noquote()
                << QStringLiteral("Whose the stored session is could not be read (%1).")
                       .arg(error.description());
        }
        if (life.gone()) {
            co_return;
        }
        owner = ownerOf(entry, *token);
    }
    _token = std::move(token);
    _owner = owner;
}

// One token operation's turn at the secure store.
class TokenStepLink
{
public:
    bool ended() const { return _ended; }
    void end()
    {
        _ended = true;
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(_waiters, {});
        for (std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    class Awaiter
    {
    public:
        explicit Awaiter(TokenStepLink *link) : _link(link) {}
        bool await_ready() const noexcept { return _link->_ended; }
        void await_suspend(std::coroutine_handle<> handle) { _link->_waiters.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        TokenStepLink *_link;
    };
    Awaiter wait() { return Awaiter(this); }

private:
    bool _ended = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

namespace {

// Ends a token operation's turn however the operation leaves.
class TokenStepTurn
{
public:
    explicit TokenStepTurn(std::shared_ptr<TokenStepLink> link) : _link(std::move(link)) {}
    TokenStepTurn(const TokenStepTurn &) = delete;
    TokenStepTurn &operator=(const TokenStepTurn &) = delete;
    ~TokenStepTurn() { _link->end(); }

private:
    std::shared_ptr<TokenStepLink> _link;
};

} // namespace

std::pair<std::shared_ptr<TokenStepLink>, std::shared_ptr<TokenStepLink>>
SessionTokens::queueTokenStep()
{
    if (!_tokenSteps) {
        _tokenSteps = std::make_shared<TokenStepLink>();
        _tokenSteps->end();
    }
    auto mine = std::make_shared<TokenStepLink>();
    std::shared_ptr<TokenStepLink> previous = std::exchange(_tokenSteps, mine);
    return {std::move(previous), std::move(mine)};
}

QCoro::Task<void> SessionTokens::saveToken(QString token)
{
    // A sign-in: an administrator's token kept by an earlier session belongs to that
    // session, and trusting it would end a later impersonation in another account.
    _token = token;
    _owner.reset();
    _inMemoryOnly = false;
    _memoryAdminToken.reset();
    ++_session;
    const LifeWatch life = _life.watch();
    const quint64 session = _session;
    // The store outlives the tokens: the sign-in is stored whole even if the tokens go.
    SecureStore *storage = _storage;
    auto [previous, mine] = queueTokenStep();
    const TokenStepTurn turn(std::move(mine));
    co_await previous->wait();
    QList<SecureStoreChange> changes{SecureStoreChange{QString::fromLatin1(kJwtKey), token},
                                     SecureStoreChange{QString::fromLatin1(kAdminJwtKey), {}},
                                     SecureStoreChange{QString::fromLatin1(kJwtOwnerKey), {}}};
    try {
        QCoro::Task<void> storing = storage->change(std::move(changes));
        co_await std::move(storing);
    } catch (const SecureStoreError &error) {
        // The server approved the sign-in: the session goes on, as if the device was not
        // to be remembered.
        qCWarning(lcSessionTokens).noquote()
            << QStringLiteral("The session could not be stored (%1); it is kept in memory "
                              "until the app closes.")
                   .arg(error.description());
        if (!life.gone() && _session == session) {
            _inMemoryOnly = true;
        }
    }
}

QCoro::Task<void> SessionTokens::rememberOwner(qint64 userId)
{
    if (!_token || _owner == userId) {
        co_return;
    }
    _owner = userId;
    if (_inMemoryOnly) {
        co_return;
    }
    const LifeWatch life = _life.watch();
    const quint64 session = _session;
    const QString token = *_token;
    SecureStore *storage = _storage; // outlives the tokens
    auto [previous, mine] = queueTokenStep();
    const TokenStepTurn turn(std::move(mine));
    co_await previous->wait();
    // A sign-out or another sign-in came first: this token is no longer the stored one.
    if (life.gone() || _session != session || _inMemoryOnly || _token != token) {
        co_return;
    }
    try {
        QCoro::Task<void> storing =
            storage->write(QString::fromLatin1(kJwtOwnerKey),
                           QString::number(userId) + QLatin1Char(' ') + tokenDigest(token));
        co_await std::move(storing);
    } catch (const SecureStoreError &error) {
        // The next start still works; only a sign-out before its "/me" answers cannot tell
        // whose local copies to remove.
        qCInfo(lcSessionTokens).noquote()
            << QStringLiteral("Whose the stored session is could not be stored (%1).")
                   .arg(error.description());
    }
}

QCoro::Task<void> SessionTokens::keepSessionInMemory()
{
    // Already in memory: the sign-in could not be stored, and a store that took no write
    // takes no removal either (its failure was logged once already).
    if (_inMemoryOnly) {
        co_return;
    }
    _inMemoryOnly = true;
    SecureStore *storage = _storage; // outlives the tokens
    auto [previous, mine] = queueTokenStep();
    const TokenStepTurn turn(std::move(mine));
    co_await previous->wait();
    co_await removeStoredTokens(storage);
}

QCoro::Task<void> SessionTokens::clearToken()
{
    _token.reset();
    _owner.reset();
    _inMemoryOnly = false;
    _memoryAdminToken.reset();
    ++_session;
    // After a swap still in flight: what it wrote is removed, and it writes nothing more.
    SecureStore *storage = _storage; // outlives the tokens
    auto [previous, mine] = queueTokenStep();
    const TokenStepTurn turn(std::move(mine));
    co_await previous->wait();
    co_await removeStoredTokens(storage);
}

QCoro::Task<void> SessionTokens::removeStoredTokens(SecureStore *storage)
{
    // Both keys in one change, whatever the first removal met: no token may outlive a
    // sign-out.
    QList<SecureStoreChange> changes{SecureStoreChange{QString::fromLatin1(kJwtKey), {}},
                                     SecureStoreChange{QString::fromLatin1(kAdminJwtKey), {}},
                                     SecureStoreChange{QString::fromLatin1(kJwtOwnerKey), {}}};
    co_await storage->change(std::move(changes));
}

void SessionTokens::forgetToken()
{
    _token.reset();
    _owner.reset();
    _inMemoryOnly = false;
    _memoryAdminToken.reset();
    ++_session;
}

QCoro::Task<void> SessionTokens::beginImpersonation(QString token)
{
    const LifeWatch life = _life.watch();
    const quint64 session = _session;
    const auto moved = [this, &life, session] { return life.gone() || _session != session; };
    auto [previous, mine] = queueTokenStep();
    const TokenStepTurn turn(std::move(mine));
    co_await previous->wait();
    if (moved()) {
        co_return;
    }
    // A nested impersonation keeps the administrator's own token, not that of the user
    // impersonated so far.
    if (_inMemoryOnly) {
        if (!_memoryAdminToken || _memoryAdminToken->isEmpty()) {
            _memoryAdminToken = _token;
        }
        _token = token;
        _owner.reset();
        co_return;
    }
    QList<SecureStoreChange> changes;
    if (_token) {
        SecureStore *storage = _storage; // outlives the tokens
        const QString current = *_token;
        const std::optional<QString> admin =
            co_await storage->read(QString::fromLatin1(kAdminJwtKey));
        if (moved()) {
            co_return;
        }
        if (!admin || admin->isEmpty()) {
            changes.append(SecureStoreChange{QString::fromLatin1(kAdminJwtKey), current});
        }
    }
    // The administrator's token and the new one in one change: a sign-out queued behind it
    // removes both.
    changes.append(SecureStoreChange{QString::fromLatin1(kJwtKey), token});
    QCoro::Task<void> storing = _storage->change(std::move(changes));
    co_await std::move(storing);
    if (!moved()) {
        _token = token;
        _owner.reset();
    }
}

QCoro::Task<bool> SessionTokens::endImpersonation()
{
    const LifeWatch life = _life.watch();
    const quint64 session = _session;
    const auto moved = [this, &life, session] { return life.gone() || _session != session; };
    auto [previous, mine] = queueTokenStep();
    const TokenStepTurn turn(std::move(mine));
    co_await previous->wait();
    if (moved()) {
        co_return false;
    }
    std::optional<QString> admin;
    if (_inMemoryOnly) {
        admin = _memoryAdminToken;
    } else {
        admin = co_await _storage->read(QString::fromLatin1(kAdminJwtKey));
        if (moved()) {
            co_return false;
        }
    }
    if (!admin || admin->isEmpty()) {
        co_return false;
    }
    if (_inMemoryOnly) {
        _memoryAdminToken.reset();
        _token = *admin;
        _owner.reset();
        co_return true;
    }
    QList<SecureStoreChange> changes{SecureStoreChange{QString::fromLatin1(kAdminJwtKey), {}},
                                     SecureStoreChange{QString::fromLatin1(kJwtKey), *admin}};
    QCoro::Task<void> storing = _storage->change(std::move(changes));
    co_await std::move(storing);
    if (moved()) {
        co_return false;
    }
    _token = *admin;
    _owner.reset();
    co_return true;
}
