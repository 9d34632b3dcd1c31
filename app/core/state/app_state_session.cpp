// Start-up, the restoring of a saved session, the sign-in flows, the forced password
// change, impersonation and sign-out.

#include "core/state/app_state.h"

#include "base/bounded_steps.h"
#include "base/clock.h"
#include "core/realtime/realtime_service.h"
#include "core/services/notification_service.h"
#include "platform/key_value_store.h"
#include "platform/passkey_client.h"
#include "platform/secure_store.h"

#include <QPointer>

namespace {

// GET "/me" of the session restore refused the stored token: only then is it deleted.
class SessionRefused : public ApiException
{
public:
    explicit SessionRefused(const ApiException &refusal)
        : ApiException(refusal.message, refusal.body, refusal.statusCode)
    {
    }
};

QString requiredTokenText(const Json::Object &answer)
{
    const Json::Value *token = Json::find(answer, "token");
    if (!token || !token->is_string()) {
        throw TypeError(QStringLiteral("The sign-in answer holds no token."));
    }
    return Json::toQString(token->get_string());
}

Json::Object clientFields()
{
    Json::Object out;
    out["device_name"] = Json::fromQString(AppState::deviceLabel());
    out["platform"] = "windows";
    out["client_type"] = "native";
    return out;
}

} // namespace

QCoro::Task<void> AppState::_run(std::function<QCoro::Task<void>()> action)
{
    const Epoch alive = _epochNow();
    _busy = true;
    notify();
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        if (_gone(alive)) {
            co_return;
        }
        _busy = false;
        notify();
        throw;
    }
    if (_gone(alive)) {
        co_return;
    }
    _busy = false;
    notify();
}

QCoro::Task<void> AppState::bootstrap()
{
    Epoch epoch = _epochNow();
    std::exception_ptr failure;
    bool refused = false;
    try {
        // A retry keeps what the failed try applied (the user's language and theme once
        // "/me" had answered): the launch screen must not switch back and forth.
        if (!_startupFailure) {
            _loadLocalPreferences(std::nullopt);
        }
        QCoro::Task<void> loading = _api->tokens().loadToken();
        co_await std::move(loading);
        if (!_stale(epoch) && _api->tokens().token()) {
            QCoro::Task<void> restoring = _restoreSavedSession(epoch);
            co_await std::move(restoring);
        }
    } catch (const SessionRefused &) {
        refused = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (_gone(epoch)) {
        co_return;
    }
    // A failure that belongs to a session already replaced must not end the new one.
    if (failure && !_stale(epoch)) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Start-up failed, signing out: ") + errorText(failure);
        // Only a refused token is deleted; after any other failure (server down, a
        // failing refresh) the session is tried again from it, from the launch screen,
        // also when the start followed a sign-in the server had just approved.
        const SignOut kind = refused ? SignOut::full : SignOut::failedStart;
        if (refused) {
            // The server ended that session: what its user typed stays theirs.
            _startupUserId.reset();
        } else if (_user) {
            _startupUserId = _user->id;
        } else {
            // "/me" never answered: the stored session says whose it is, when an earlier
            // start learnt it.
            _startupUserId = _api->tokens().storedOwner();
        }
        QCoro::Task<void> signingOut = _signOut(kind);
        co_await std::move(signingOut);
        if (_gone(epoch)) {
            co_return;
        }
        if (!refused) {
            _bootstrapped = false;
            _startupFailed(errorText(failure));
            co_return;
        }
    }
    _startupDone();
    _startupUserId.reset();
    _bootstrapped = true;
    notify();
}

QCoro::Task<void> AppState::acceptQrSignIn(QString token, bool rememberDevice)
{
    const Epoch alive = _epochNow();
    QCoro::Task<void> saving = _api->tokens().saveToken(token);
    co_await std::move(saving);
    if (_gone(alive)) {
        co_return;
    }
    // bootstrap reads the token back from the secure store, so it is stored first and, for
    // a device not to be remembered, removed afterwards: the session goes on with the token
    // in memory and the next start asks again. That holds too when the session did not
    // start (a failed start otherwise keeps the stored token for a retry).
    QCoro::Task<void> starting = bootstrap();
    const Outcome<void> started = co_await attempt(this, std::move(starting));
    if (_gone(alive)) {
        co_return;
    }
    if (!rememberDevice) {
        try {
            QCoro::Task<void> removing = _api->tokens().keepSessionInMemory();
            co_await std::move(removing);
        } catch (...) {
            qCWarning(lcStore).noquote()
                << QStringLiteral("Unable to remove the stored session: ") +
                       errorText(std::current_exception());
        }
        if (_gone(alive)) {
            co_return;
        }
    }
    started.rethrow();
    // A start that failed otherwise than by a refusal is tried again from the launch screen,
    // as a stored session's start is.
    if (!_user && _bootstrapped) {
        throw AppException(
            QStringLiteral("The session could not be started. Refresh the QR code."));
    }
}

QCoro::Task<void> AppState::_restoreSavedSession(Epoch &epoch)
{
    std::optional<UserProfile> user;
    try {
        QCoro::Task<UserProfile> reading = _readUser();
        user = co_await std::move(reading);
    } catch (const ApiException &error) {
        if (error.statusCode == 401 || error.statusCode == 403) {
            throw SessionRefused(error);
        }
        throw;
    }
    if (_stale(epoch)) {
        co_return;
    }
    // Whose the stored session is, for a later start that never reaches the server: written
    // once per token, before the session goes on.
    QCoro::Task<void> noting = _api->tokens().rememberOwner(user->id);
    co_await std::move(noting);
    if (_stale(epoch)) {
        co_return;
    }
    _startEpoch();
    epoch = _epochNow();
    _user = std::move(user);
    _awaitingFirstRefresh = true;
    _loadLocalPreferences(_user->id);
    if (_user->mustResetPassword) {
        notify();
        co_return;
    }
    QCoro::Task<bool> starting = _startSession(epoch);
    co_await std::move(starting);
}

QCoro::Task<UserProfile> AppState::_readUser()
{
    QCoro::Task<Json::Object> request = _api->get(QStringLiteral("/me"));
    const Json::Object me = co_await std::move(request);
    co_return UserProfile::fromJson(dataOrBody(me));
}

QCoro::Task<bool> AppState::_startSession(Epoch epoch)
{
    // The full refresh, the realtime connection and the push registration, in this order;
    // false as soon as the session this was started for has ended. The session does not wait
    // for realtime (the greeting, then an authorisation per chat): it connects behind, and
    // what happens before a channel is subscribed the reconnect catch-up and the refreshes
    // bring.
    QCoro::Task<void> refresh = refreshAll();
    co_await std::move(refresh);
    if (_stale(epoch)) {
        co_return false;
    }
    _connectRealtimeBehind();
    QCoro::Task<void> registering = _pushService->registerToken(*_api);
    co_await std::move(registering);
    co_return !_stale(epoch);
}

QCoro::Task<void> AppState::logout()
{
    QCoro::Task<void> signingOut = _signOut(SignOut::full);
    co_await std::move(signingOut);
}

// What the signed-in user's session loaded, emptied (the user and the preferences stay).
void AppState::_clearUserLists()
{
    _loads.assign({});
    _savedLoadFilters.assign({});
    _blockedUsers.assign({});
    _vehicles.assign({});
    _chats.assign({});
    _myLoads.assign({});
    _myVehicles.assign({});
    _banners.assign({});
    _notifications.assign({});
    _inboxMarks.clear();
    _liveNotifications.clear();
    _sessions.assign({});
    _activity.assign({});
    _notificationPreferences = NotificationPreferences();
}

QCoro::Task<void> AppState::_signOut(SignOut kind)
{
    const Epoch alive = _epochNow();
    // Work of the ending session drops its results from here on. This runs once more when
    // the requests below have ended: work started while they ran (a refresh a screen asked
    // for, a message sent) belongs to the ending session too and must not fill the store
    // again after the reset.
    auto endSessionWork = [this] {
        _startEpoch();
        _cancelTimers();
        _notifiedMessageIds.clear();
        _typingUsers.clear();
    };
    endSessionWork();

    // Signing out never fails towards its caller: whatever the realtime client or the
    // secure store report, the session ends in memory.
    try {
        QCoro::Task<void> disconnecting = _realtime->disconnect();
        co_await std::move(disconnecting);
    } catch (...) {
        qCWarning(lcStore).noquote() << QStringLiteral("Unable to disconnect realtime: ") +
                                            errorText(std::current_exception());
    }
    if (_gone(alive)) {
        co_return;
    }
    if (kind != SignOut::failedStart) {
        if (kind == SignOut::full && _api->tokens().token()) {
            try {
                QCoro::Task<Json::Object> request =
                    _api->post(QStringLiteral("/auth/logout"), Json::Object());
                co_await std::move(request);
            } catch (...) {
                // The server forgets the token on its own in time.
            }
            if (_gone(alive)) {
                co_return;
            }
        }
        try {
            QCoro::Task<void> clearing = _api->tokens().clearToken();
            co_await std::move(clearing);
        } catch (...) {
            qCWarning(lcStore).noquote() << QStringLiteral("Unable to delete the stored tokens: ") +
                                                errorText(std::current_exception());
        }
        if (_gone(alive)) {
            co_return;
        }
    }
    // clearToken drops the token from memory before it touches the store. A failed start
    // keeps it there: the retry needs it when it was never stored (kept in memory only, or
    // a device not to be remembered), and a sign-out from the launch screen still tells the
    // server.
    if (kind != SignOut::failedStart) {
        _api->tokens().forgetToken();
    }
    endSessionWork();

    _endSessionDrafts(kind);
    _user.reset();
    _clearUserLists();
    if (kind != SignOut::failedStart) {
        // In memory only: nothing is written locally and nothing goes to the desktop.
        _preferences = AppPreferences();
        _themeMode = ThemeMode::system;
    }
    _unreadNotificationCount = 0;
    _impersonation.reset();
    _administrator.reset();
    _awaitingFirstRefresh = false;
    _chatSearch.clear();
    _showArchivedChats = false;
    _sessionEnded = kind == SignOut::refused;
    // Unsent text is the signed-out user's, and so is what was open: the next sign-in, perhaps
    // of another user, starts with no chat open.
    _chatComposerTexts.clear();
    _chatDraftLines.clear();
    _activeChatId.reset();
    _syncWindowsUnreadBadge();
    notify();
}

QCoro::Task<void> AppState::requestOtp(QString phone)
{
    QCoro::Task<void> task = _run([this, phone] {
        Json::Object body;
        body["phone"] = Json::fromQString(phone);
        body["device_id"] = Json::fromQString(_ensureDeviceId());
        return _requestCode(std::move(body));
    });
    co_await std::move(task);
}

QCoro::Task<void> AppState::requestRegistrationOtp(QString phone)
{
    QCoro::Task<void> task = _run([this, phone] {
        Json::Object body;
        body["phone"] = Json::fromQString(phone);
        body["purpose"] = "registration";
        body["device_id"] = Json::fromQString(_ensureDeviceId());
        return _requestCode(std::move(body));
    });
    co_await std::move(task);
}

QCoro::Task<void> AppState::requestOtpWithRiskChallenge(QString phone, QString purpose,
                                                        QString riskChallengeId)
{
    QCoro::Task<void> task = _run([this, phone, purpose, riskChallengeId] {
        Json::Object body;
        body["phone"] = Json::fromQString(phone);
        body["purpose"] = Json::fromQString(purpose);
        body["device_id"] = Json::fromQString(_ensureDeviceId());
        body["risk_challenge_id"] = Json::fromQString(riskChallengeId);
        return _requestCode(std::move(body));
    });
    co_await std::move(task);
}

QCoro::Task<void> AppState::_requestCode(Json::Object body)
{
    const Epoch epoch = _epochNow();
    // A refusal (the anti-spam answer among others) leaves the three fields as they were;
    // the screen reads the exception's body.
    const Json::Object answer = co_await _api->post(QStringLiteral("/auth/otp/request"), body);
    if (_stale(epoch)) {
        co_return;
    }
    _otpChallengeId = Json::textForm(answer, "challenge_id");
    _otpDebugCode = Json::textForm(answer, "debug_code");
    _otpRequestState = OtpRequestState::fromJson(answer, _clock->timeZone());
    notify();
}

QCoro::Task<OtpRiskChallengeState> AppState::getOtpRiskChallenge(QString challengeId)
{
    const Json::Object answer = co_await _api->get(QStringLiteral("/auth/otp/risk-challenges/") +
                                                   ApiClient::pathSegment(challengeId));
    co_return OtpRiskChallengeState::fromJson(answer);
}

QCoro::Task<void> AppState::verifyOtp(QString code, QString twoFactorCode)
{
    if (!_otpChallengeId) {
        throw ApiException(QStringLiteral("Request a verification code first."));
    }
    QCoro::Task<void> task =
        _run([this, code, twoFactorCode] { return _verifyOtp(code, twoFactorCode); });
    co_await std::move(task);
}

QCoro::Task<void> AppState::_verifyOtp(QString code, QString twoFactorCode)
{
    Epoch epoch = _epochNow();
    Json::Object body;
    body["challenge_id"] = Json::toValue(_otpChallengeId);
    body["code"] = Json::fromQString(code);
    for (const auto &entry : clientFields()) {
        body[entry.key()] = entry.value();
    }
    body["device_id"] = Json::fromQString(_ensureDeviceId());
    const QString trimmedTwoFactor = twoFactorCode.trimmed();
    if (!trimmedTwoFactor.isEmpty()) {
        body["two_factor_code"] = Json::fromQString(trimmedTwoFactor);
    }
    const Json::Object answer = co_await _api->post(QStringLiteral("/auth/otp/verify"), body);
    if (_stale(epoch)) {
        co_return;
    }
    co_await _acceptSignIn(requiredTokenText(answer), answer, epoch);
    if (_stale(epoch)) {
        co_return;
    }
    if (_user->mustResetPassword) {
        _clearCodeFields();
        notify();
        co_return;
    }
    if (!co_await _startSession(epoch)) {
        co_return;
    }
    _clearCodeFields();
    notify();
}

QCoro::Task<void> AppState::registerAccount(Json::Object fields)
{
    QCoro::Task<void> task = _run([this, fields] { return _register(fields); });
    co_await std::move(task);
}

QCoro::Task<void> AppState::_register(Json::Object fields)
{
    Epoch epoch = _epochNow();
    Json::Object body = Json::detachedCopy(fields);
    body["client_type"] = "native";
    body["platform"] = "windows";
    body["device_id"] = Json::fromQString(_ensureDeviceId());
    const Json::Object answer = co_await _api->post(QStringLiteral("/auth/register"), body);
    if (_stale(epoch)) {
        co_return;
    }
    co_await _acceptSignIn(requiredTokenText(answer), answer, epoch);
    if (_stale(epoch)) {
        co_return;
    }
    // A new account starts its session without the reset check and without push.
    co_await refreshAll();
    if (_stale(epoch)) {
        co_return;
    }
    _connectRealtimeBehind();
    _clearCodeFields();
    notify();
}

QCoro::Task<void> AppState::loginWithPasskey()
{
    QCoro::Task<void> task = _run([this] { return _loginWithPasskey(); });
    co_await std::move(task);
}

QCoro::Task<void> AppState::_loginWithPasskey()
{
    Epoch epoch = _epochNow();
    const Json::Object options =
        co_await _api->post(QStringLiteral("/auth/passkeys/options"), Json::Object());
    if (_stale(epoch)) {
        co_return;
    }
    const PasskeyAssertion assertion =
        co_await _passkeys->getAssertion(Json::objectCopy(options, "options"));
    if (_stale(epoch)) {
        co_return;
    }

    Json::Object response;
    response["clientDataJSON"] = Json::fromQString(assertion.clientDataJson);
    response["authenticatorData"] = Json::fromQString(assertion.authenticatorData);
    response["signature"] = Json::fromQString(assertion.signature);
    if (!assertion.userHandle.isEmpty()) {
        response["userHandle"] = Json::fromQString(assertion.userHandle);
    }
    Json::Object credential;
    credential["id"] = Json::fromQString(assertion.id);
    credential["rawId"] = Json::fromQString(assertion.rawId);
    credential["type"] = "public-key";
    credential["response"] = std::move(response);
    credential["clientExtensionResults"] = Json::Object();

    Json::Object body;
    const Json::Value *challenge = options.if_contains("challenge_id");
    body["challenge_id"] = challenge ? *challenge : Json::Value(nullptr);
    body["credential"] = std::move(credential);
    for (const auto &entry : clientFields()) {
        body[entry.key()] = entry.value();
    }
    const Json::Object answer = co_await _api->post(QStringLiteral("/auth/passkeys/verify"), body);
    if (_stale(epoch)) {
        co_return;
    }
    const std::optional<QString> token = Json::textForm(answer, "token");
    if (!token || token->isEmpty()) {
        throw TypeError(QStringLiteral("The sign-in answer holds no token."));
    }
    co_await _acceptSignIn(*token, answer, epoch);
    if (_stale(epoch)) {
        co_return;
    }
    if (!_user->mustResetPassword) {
        if (!co_await _startSession(epoch)) {
            co_return;
        }
    }
    notify();
}

QCoro::Task<void> AppState::_acceptSignIn(QString token, const Json::Object &answer, Epoch &epoch)
{
    // The token is saved before the user is read: an answer with a token but no user
    // fails the action and leaves the token current for the next start.
    co_await _api->tokens().saveToken(token);
    if (_gone(epoch)) {
        co_return;
    }
    _startEpoch();
    epoch = _epochNow();
    const Json::Value *user = Json::find(answer, "user");
    if (!user || !user->is_object()) {
        throw TypeError(QStringLiteral("The sign-in answer holds no user."));
    }
    const UserProfile signedIn = UserProfile::fromJson(user->get_object());
    QCoro::Task<void> noting = _api->tokens().rememberOwner(signedIn.id);
    co_await std::move(noting);
    if (_gone(epoch)) {
        co_return;
    }
    _user = signedIn;
    _awaitingFirstRefresh = true;
    _loadLocalPreferences(_user->id);
}

void AppState::_clearCodeFields()
{
    _otpChallengeId.reset();
    _otpRequestState.reset();
    _otpDebugCode.reset();
}

QCoro::Task<void> AppState::updatePassword(QString currentPassword, QString newPassword)
{
    const Epoch epoch = _epochNow();
    const bool resetWasDue = _user && _user->mustResetPassword;
    Json::Object body;
    body["current_password"] = Json::fromQString(currentPassword);
    body["password"] = Json::fromQString(newPassword);
    body["password_confirmation"] = Json::fromQString(newPassword);
    co_await _api->put(QStringLiteral("/account/password"), body);
    if (_gone(epoch)) {
        co_return;
    }
    QCoro::Task<UserProfile> reading = _readUser();
    Outcome<UserProfile> reloaded = co_await attempt(this, std::move(reading));
    if (reloaded.gone() || _stale(epoch)) {
        co_return;
    }
    if (reloaded) {
        _user = std::move(*reloaded);
    } else {
        // The server took the new password, so the reset is done: sending it again would
        // go out with the empty current password once more.
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to reload the user after the password change: ") +
                   reloaded.error();
        if (_user) {
            UserProfile user = *_user;
            user.mustResetPassword = false;
            _user = std::move(user);
        }
    }
    if (resetWasDue) {
        // The session the restore held back starts now.
        if (!co_await _startSession(epoch)) {
            co_return;
        }
    }
    notify();
}

QCoro::Task<void> AppState::beginImpersonation(Json::Object answer)
{
    const std::optional<QString> token = Json::textForm(answer, "token");
    if (!token || token->isEmpty()) {
        throw ApiException(QStringLiteral("The impersonation token was not returned."));
    }
    // The user is read before anything changes: an answer without a readable user is
    // refused, since it would leave the administrator's session switched to a token nobody
    // is shown for.
    const Json::Object *userObject = Json::nestedObject(answer, "user");
    if (!userObject) {
        throw ApiException(QStringLiteral("The impersonated user was not returned."));
    }
    const UserProfile user = UserProfile::fromJson(*userObject);
    const Json::Object *impersonationObject = Json::nestedObject(answer, "impersonation");
    const Json::Object impersonation =
        impersonationObject ? Json::detachedCopy(*impersonationObject) : Json::Object();

    // What a switch that fails half-way goes back to.
    const std::optional<QString> staffToken = _api->tokens().token();
    const std::optional<UserProfile> staffUser = _user;
    const std::optional<Json::Object> staffImpersonation = _impersonation;

    const Epoch alive = _epochNow();
    const auto switching = _switchingTokens();
    // Until the new session has begun, a late step of the staff member's (a start-up refresh
    // finishing) must not connect realtime with the token being put aside.
    auto realtimeHeld = _holdingRealtimeBack();
    co_await _realtime->disconnect();
    if (_stale(alive)) {
        co_return;
    }
    std::optional<Epoch> switched;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> switching = _api->tokens().beginImpersonation(*token);
        co_await std::move(switching);
        if (_stale(alive)) {
            co_return;
        }
        _startEpoch();
        switched = _epochNow();
        realtimeHeld.reset();
        _putAwayUserTexts();
        if (!staffImpersonation) {
            // The administrator's own user, for a return whose reads fail.
            _administrator = staffUser;
        }
        _impersonation = impersonation;
        _user = user;
        _awaitingFirstRefresh = true;
        _loadLocalPreferences(_user->id);
        QCoro::Task<void> refresh = refreshAll();
        co_await std::move(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    if (switched ? _stale(*switched) : _stale(alive)) {
        // Signed out or switched again meanwhile: that session is not this one to undo.
        co_return;
    }
    if (failure) {
        // The impersonated session did not start: the staff member's own session comes back
        // as it was, so that no screen shows one identity's data under the other's token,
        // and the failure is the caller's to show.
        try {
            if (staffImpersonation && staffToken) {
                // Nested: the user impersonated before becomes current again; the
                // administrator's own token stays kept.
                QCoro::Task<void> restoring =
                    _api->tokens().beginImpersonation(staffToken.value_or(QString()));
                co_await std::move(restoring);
            } else {
                QCoro::Task<bool> restoring = _api->tokens().endImpersonation();
                co_await std::move(restoring);
            }
        } catch (...) {
            qCWarning(lcStore).noquote()
                << QStringLiteral("Unable to store the restored session: ") +
                       errorText(std::current_exception());
        }
        if (switched ? _stale(*switched) : _stale(alive)) {
            co_return;
        }
        _startEpoch();
        const Epoch restored = _epochNow();
        realtimeHeld.reset();
        _user = staffUser;
        _impersonation = staffImpersonation;
        _awaitingFirstRefresh = false;
        if (!staffImpersonation) {
            _administrator.reset();
        }
        try {
            _loadLocalPreferences(_currentUserId());
        } catch (...) {
            qCWarning(lcStore).noquote()
                << QStringLiteral("Unable to read the restored preferences: ") +
                       errorText(std::current_exception());
        }
        co_await _connectRealtime();
        if (!_stale(restored)) {
            notify();
        }
        std::rethrow_exception(failure);
    }
    const Epoch epoch = *switched;
    co_await _connectRealtime();
    if (_stale(epoch)) {
        co_return;
    }
    notify();
}

QCoro::Task<void> AppState::endImpersonation()
{
    // After every wait: a sign-out (or another switch) that started meanwhile owns the
    // tokens and the store from then on, and this does nothing more.
    const Epoch alive = _epochNow();
    const auto switching = _switchingTokens();
    // Until the administrator's session has begun, a late step of the impersonated one (its
    // first refresh finishing) must not connect realtime with the token that is ending.
    auto realtimeHeld = _holdingRealtimeBack();
    co_await _realtime->disconnect();
    if (_stale(alive)) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await _api->post(QStringLiteral("/auth/impersonation/end"), Json::Object());
        if (_stale(alive)) {
            co_return;
        }
        const bool restored = co_await _api->tokens().endImpersonation();
        if (_stale(alive)) {
            co_return;
        }
        if (!restored) {
            throw ApiException(
                QStringLiteral("The original administrator session is unavailable."));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (_stale(alive)) {
        co_return;
    }
    if (failure) {
        // The impersonated session goes on: so does its realtime connection.
        realtimeHeld.reset();
        co_await _connectRealtime();
        std::rethrow_exception(failure);
    }
    _startEpoch();
    const Epoch epoch = _epochNow();
    realtimeHeld.reset();
    _putAwayUserTexts();
    _impersonation.reset();
    const std::optional<UserProfile> administrator = std::exchange(_administrator, std::nullopt);
    // The administrator is read first, on its own, before the full refresh: a refresh that
    // fails must not leave the impersonated user shown while the administrator's token is in
    // use, so no screen mixes the two identities. The refresh reads "/me" again; the
    // administrator's cached local preferences are not reloaded.
    bool administratorRead = false;
    std::exception_ptr refreshFailure;
    try {
        QCoro::Task<UserProfile> asking = _readUser();
        UserProfile administratorNow = co_await std::move(asking);
        if (_stale(epoch)) {
            co_return;
        }
        _user = std::move(administratorNow);
        administratorRead = true;
        QCoro::Task<void> refresh = refreshAll();
        co_await std::move(refresh);
    } catch (...) {
        refreshFailure = std::current_exception();
    }
    if (_stale(epoch)) {
        co_return;
    }
    if (refreshFailure) {
        // The return itself is done: what the impersonated user's session loaded goes.
        if (!administratorRead && administrator) {
            _user = administrator;
        }
        _clearUserLists();
        _unreadNotificationCount = 0;
        _typingUsers.clear();
        _notifiedMessageIds.clear();
        _keepActiveChatValid();
        _syncWindowsUnreadBadge();
        // No refresh is on its way: the lists are empty, not loading.
        _awaitingFirstRefresh = false;
    }
    co_await _connectRealtime();
    if (_stale(epoch)) {
        co_return;
    }
    notify();
    if (refreshFailure) {
        throw RefreshAfterActionError(refreshFailure);
    }
}

void AppState::_connectRealtimeBehind()
{
    // _connectRealtime logs its own failures.
    runDetached(_connectRealtime(), QStringLiteral("Unable to connect realtime"), lcStore(),
                QtWarningMsg);
}

QCoro::Task<void> AppState::_connectRealtime()
{
    const std::optional<QString> token = _api->tokens().token();
    if (!token || _realtimeHolds > 0) {
        co_return;
    }
    const Epoch epoch = _epochNow();
    QPointer<AppState> self(this);
    // Made before the wait: the lambdas capture (see the GCC 12 rule in app_state.h).
    QCoro::Task<void> connecting = _realtime->connect(
        [self](const QString &name, const Json::Object &payload) {
            if (self) {
                self->_handleRealtimeEvent(name, payload);
            }
        },
        [self]() -> QCoro::Task<void> {
            if (self) {
                co_await self->_syncAfterRealtimeReconnect();
            }
        },
        *token);
    Outcome<void> connected = co_await attempt(this, std::move(connecting));
    if (!connected.failed()) {
        if (_stale(epoch)) {
            co_return;
        }
        QCoro::Task<void> subscribing = _subscribeRealtimeChannels();
        connected = co_await attempt(this, std::move(subscribing));
    }
    // A store that is gone was quit while the socket opened: nobody is left to tell.
    if (!connected.failed() || connected.gone()) {
        co_return;
    }
    // Cut short by an impersonation's switch, which connects its own session itself.
    if (_stale(epoch) || _realtimeHolds > 0) {
        co_return;
    }
    // Without realtime the app still loads the board and chats by request.
    qCWarning(lcStore).noquote() << QStringLiteral("Unable to connect realtime: ") +
                                        connected.error();
}

QCoro::Task<void> AppState::_subscribeRealtimeChannelsAfterLoad()
{
    try {
        QCoro::Task<void> subscribing = _subscribeRealtimeChannels();
        co_await std::move(subscribing);
    } catch (...) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to subscribe the realtime channels: ") +
                   errorText(std::current_exception());
    }
}

QCoro::Task<void> AppState::_subscribeRealtimeChannels()
{
    if (!_realtime->connected() || !_user) {
        co_return;
    }
    const Epoch epoch = _epochNow();
    // The ids only: a copy of the list would keep the chats alive while the subscriptions
    // run, and a refresh that replaced them meanwhile would leave this copy to free them here.
    auto chatIds = std::make_shared<std::vector<qint64>>();
    chatIds->reserve(std::size_t(_chats.items.size()));
    for (const ChatRoom &chat : _chats.items) {
        chatIds->push_back(chat.id);
    }
    // The board, the user's channel, then every chat in list order, a few authorisations at
    // a time. A channel that fails or is refused is logged and skipped: it must not cut the
    // chats after it off, and the next pass that lists it (the next refresh) asks again.
    RealtimeService *realtime = _realtime;
    const qint64 userId = _user->id;
    BoundedSteps steps;
    steps.count = chatIds->size() + 2;
    steps.start = [realtime, userId, chatIds](std::size_t i) -> QCoro::Task<void> {
        if (i == 0) {
            return realtime->subscribeDiruzadaBoard();
        }
        if (i == 1) {
            return realtime->subscribeUser(userId);
        }
        return realtime->subscribeChat((*chatIds)[i - 2]);
    };
    steps.failed = [epoch](std::size_t, std::exception_ptr failure) {
        // Asked for by a session that has ended: not this session's refusal to report.
        if (_stale(epoch)) {
            return false;
        }
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to subscribe a realtime channel: ") + errorText(failure);
        return true;
    };
    // A session that ended (a sign-out, an impersonation) subscribes nothing more.
    steps.stop = [epoch] { return _stale(epoch); };
    QCoro::Task<void> subscribing = runBounded(std::move(steps), kChannelRequestsInFlight);
    co_await std::move(subscribing);
}
