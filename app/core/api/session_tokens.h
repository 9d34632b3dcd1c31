#pragma once

// The session's bearer tokens: the current one, which every request carries, its copy in the
// secure store ("jwt") for the next start, and the administrator's own token, kept aside
// ("admin_jwt") while a staff member acts as another user.

#include "base/lifetime.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class SecureStore;
class TokenStepLink;

class SessionTokens
{
public:
    // The store is not owned; it must outlive the tokens.
    explicit SessionTokens(SecureStore *storage);
    ~SessionTokens();
    SessionTokens(const SessionTokens &) = delete;
    SessionTokens &operator=(const SessionTokens &) = delete;

    SecureStore *storage() const { return _storage; }
    // The current bearer token; none means signed out.
    const std::optional<QString> &token() const { return _token; }

    // Reads the stored token and whose it is, when a start whose "/me" answered said so.
    QCoro::Task<void> loadToken();
    // The user whose session the stored token is, as far as this device knows: set once
    // "/me" answered for that very token (a start that never reaches the server still knows
    // whose local copies a sign-out removes); none for a token no answer has named yet.
    const std::optional<qint64> &storedOwner() const { return _owner; }
    // Stores the user's id beside the current token (with a digest of the token, never the
    // token itself, so that it names nobody once the token changes). Never fails: a store
    // that refuses leaves the owner known for this run only (one line is logged).
    QCoro::Task<void> rememberOwner(qint64 userId);
    // A sign-in: the token becomes current and is stored under "jwt"; a stored
    // "admin_jwt" of an earlier session is deleted. Never fails for the store: where the
    // token cannot be stored the session is kept in memory only (one line is logged).
    QCoro::Task<void> saveToken(QString token);
    // Removes both tokens from the secure store and memory.
    QCoro::Task<void> clearToken();
    // The current session stays in memory only ("Stay logged in" unchecked): the stored
    // tokens are removed, and until the next sign-in or sign-out the impersonation swaps
    // keep both tokens in memory and write nothing.
    QCoro::Task<void> keepSessionInMemory();
    bool sessionInMemoryOnly() const { return _inMemoryOnly; }
    // Drops the tokens from memory only; the secure store keeps them for the next start.
    void forgetToken();
    // Keeps the administrator's token ("admin_jwt", unless one is kept already: a nested
    // impersonation) and makes the given one current.
    QCoro::Task<void> beginImpersonation(QString token);
    QCoro::Task<bool> endImpersonation();

private:
    static QCoro::Task<void> removeStoredTokens(SecureStore *storage);
    // The secure-store steps of the token operations run one after the other: each waits for
    // the one before it to end (the pair's first), then ends its own (the second), so that an
    // impersonation's swap and a sign-out's clearing cannot interleave.
    std::pair<std::shared_ptr<TokenStepLink>, std::shared_ptr<TokenStepLink>> queueTokenStep();

    SecureStore *_storage;
    std::optional<QString> _token;
    std::optional<qint64> _owner;
    bool _inMemoryOnly = false;
    // The administrator's token during an impersonation of a session kept in memory only.
    std::optional<QString> _memoryAdminToken;
    std::shared_ptr<TokenStepLink> _tokenSteps;
    // Moved by every sign-in and sign-out: an impersonation's swap that sees it moved after
    // a wait does nothing more.
    quint64 _session = 0;
    // A token operation that finds the tokens gone after a wait ends without touching them.
    Lifetime _life;
};
