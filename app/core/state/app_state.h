#pragma once

// The one store of session and server data. Screens read its fields through the const
// accessors, call its operations, and rebuild on changed(); only the store's own
// operations write the fields. The members are split by concern over app_state*.cpp.

#include "base/errors.h"
#include "base/json.h"
#include "base/tasks.h"
#include "base/timings.h"
#include "core/api/api_client.h"
#include "core/models/account_models.h"
#include "core/models/board_models.h"
#include "core/models/chat_models.h"
#include "core/models/user_models.h"
#include "core/perf/list_reading.h"
#include "core/state/local_drafts.h"
#include "core/state/otp_states.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

class Clock;
class DesktopIntegrationService;
class KeyValueStore;
class NotificationService;
class NotificationSoundService;
class PasskeyClient;
class QTimer;
class RealtimeService;

enum class ThemeMode { system, light, dark };

// The platform layers the store uses besides its three constructor arguments. A layer
// left null gets the desktop's own, owned by the store.
struct AppStatePlatform
{
    KeyValueStore *localStore = nullptr;
    DesktopIntegrationService *desktop = nullptr;
    PasskeyClient *passkeys = nullptr;
    Clock *clock = nullptr;
    NotificationSoundService *sounds = nullptr;
    // Also sets the client's request time-out.
    Timings timings;
};

// A create whose answer never came and whose outcome the own posts could not tell either:
// the post may or may not be on the board. The screen says so in the user's language.
class PostOutcomeUnknownError : public TransportError
{
public:
    PostOutcomeUnknownError();
};

// A create sent after one whose outcome was unknown, with a form that changed meanwhile,
// found the earlier post on the board: the changed form was not sent.
class EarlierPostPublishedError : public VarnelError
{
public:
    EarlierPostPublishedError();
};

// The optional filters of the own-posts lists; an empty text is not sent.
struct MyPostsQuery
{
    QString loadStatus;
    QString scope;
    QString search;
    QString vehicleStatus;
};

// A list field with a counter that moves on every assignment, so a screen can skip work
// when the part it shows did not change. Lists are replaced whole, never changed in place.
template <class T, class List = QList<T>> struct StoreList
{
    List items;
    quint64 revision = 0;

    void assign(List next)
    {
        List previous = std::exchange(items, std::move(next));
        ++revision;
        releaseInBackground(std::move(previous));
    }
};

// One step of the serialised preference saves; the next step waits until it has ended.
class PreferenceSaveLink
{
public:
    bool ended() const { return _ended; }
    void end();

    auto wait()
    {
        struct Awaiter
        {
            PreferenceSaveLink *link;
            bool await_ready() const noexcept { return link->_ended; }
            void await_suspend(std::coroutine_handle<> handle) { link->_waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool _ended = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

class AppState : public QObject
{
    Q_OBJECT
public:
    // Per chat id, who types there: user id and display name, in the order they started.
    using TypingUsers = QHash<qint64, QList<std::pair<qint64, QString>>>;

    // None of the pointers is owned; each must outlive the store.
    AppState(ApiClient *api, NotificationService *pushService, RealtimeService *realtime,
             AppStatePlatform platform = {}, QObject *parent = nullptr);
    ~AppState() override;

    // Fields, in declaration order.
    ApiClient &api() const { return *_api; }
    RealtimeService &realtime() const { return *_realtime; }
    NotificationService &pushService() const { return *_pushService; }
    bool busy() const { return _busy; }
    ThemeMode themeMode() const { return _themeMode; }
    const AppPreferences &preferences() const { return _preferences; }
    // None while signed out.
    const std::optional<UserProfile> &user() const { return _user; }
    const QList<FreightLoad> &loads() const { return _loads.items; }
    const QList<SavedLoadFilter> &savedLoadFilters() const { return _savedLoadFilters.items; }
    const NotificationPreferences &notificationPreferences() const
    {
        return _notificationPreferences;
    }
    const QList<UserProfile> &blockedUsers() const { return _blockedUsers.items; }
    const QList<VehiclePost> &vehicles() const { return _vehicles.items; }
    const ChatRooms &chats() const { return _chats.items; }
    const QList<FreightLoad> &myLoads() const { return _myLoads.items; }
    const QList<VehiclePost> &myVehicles() const { return _myVehicles.items; }
    const QList<AdvertisementBanner> &banners() const { return _banners.items; }
    const QList<AppNotification> &notifications() const { return _notifications.items; }
    const QList<DeviceSession> &sessions() const { return _sessions.items; }
    const QList<ActivityItem> &activity() const { return _activity.items; }
    const QList<EquipmentOption> &equipmentTypes() const { return _equipmentTypes.items; }
    qint64 unreadNotificationCount() const { return _unreadNotificationCount; }
    const std::optional<QString> &otpChallengeId() const { return _otpChallengeId; }
    const std::optional<QString> &otpDebugCode() const { return _otpDebugCode; }
    const std::optional<OtpRequestState> &otpRequestState() const { return _otpRequestState; }
    // The server's "impersonation" object ("admin_name", "reason") while an administrator
    // acts as another user.
    const std::optional<Json::Object> &impersonation() const { return _impersonation; }
    bool bootstrapped() const { return _bootstrapped; }
    // A session started and its first full refresh has not ended yet: the lists are not the
    // user's yet, so screens show their loading state rather than their empty text.
    bool awaitingFirstRefresh() const { return _awaitingFirstRefresh; }
    const TypingUsers &typingUsers() const { return _typingUsers; }
    const QString &chatSearch() const { return _chatSearch; }
    bool showArchivedChats() const { return _showArchivedChats; }
    std::optional<qint64> activeChatId() const { return _activeChatId; }
    bool refreshing() const { return _refreshing; }
    bool refreshQueued() const { return _refreshQueued; }
    qint64 preferencesRevision() const { return _preferencesRevision; }
    int pendingPreferenceSaves() const { return _pendingPreferenceSaves; }
    const std::optional<QString> &deviceId() const { return _deviceId; }
    // The delays the store waits on; screens take theirs from here too.
    const Timings &timings() const { return _timings; }
    // Why the last start-up try failed (the launch screen shows it with "Retry"), while
    // start-up has not finished; none otherwise.
    const std::optional<QString> &startupFailure() const { return _startupFailure; }
    // A start-up try is running.
    bool startingUp() const { return _startingUp; }
    // The last sign-out happened because the server no longer accepted the session.
    bool sessionEnded() const { return _sessionEnded; }

    // Revision counters of the list fields.
    quint64 loadsRevision() const { return _loads.revision; }
    quint64 savedLoadFiltersRevision() const { return _savedLoadFilters.revision; }
    quint64 blockedUsersRevision() const { return _blockedUsers.revision; }
    quint64 vehiclesRevision() const { return _vehicles.revision; }
    quint64 chatsRevision() const { return _chats.revision; }
    quint64 myLoadsRevision() const { return _myLoads.revision; }
    quint64 myVehiclesRevision() const { return _myVehicles.revision; }
    quint64 bannersRevision() const { return _banners.revision; }
    quint64 notificationsRevision() const { return _notifications.revision; }
    quint64 sessionsRevision() const { return _sessions.revision; }
    quint64 activityRevision() const { return _activity.revision; }
    quint64 equipmentTypesRevision() const { return _equipmentTypes.revision; }

    // Session and sign-in.
    QCoro::Task<void> bootstrap();
    // An approved QR sign-in: saves the token, runs the start-up, and when the device is not
    // to be remembered removes the token from the secure store again (the session goes on
    // with it in memory). Fails when nobody is signed in afterwards.
    QCoro::Task<void> acceptQrSignIn(QString token, bool rememberDevice);
    // Tries the failed start-up again now instead of at its next retry. Never fails.
    void retryStartup();
    // Leaves a failing start-up: signs out as logout does and shows the sign-in screen.
    QCoro::Task<void> signOutOfStartup();
    // The wait before the next try after `failures` failed start-up tries in a row:
    // the first delay, doubled each time, at most the longest.
    static std::chrono::milliseconds startupRetryDelay(int failures, const Timings &timings);
    // Never fails.
    QCoro::Task<void> logout();
    QCoro::Task<void> requestOtp(QString phone);
    QCoro::Task<void> requestRegistrationOtp(QString phone);
    // purpose is "login" or "registration".
    QCoro::Task<void> requestOtpWithRiskChallenge(QString phone, QString purpose,
                                                  QString riskChallengeId);
    QCoro::Task<OtpRiskChallengeState> getOtpRiskChallenge(QString challengeId);
    QCoro::Task<void> verifyOtp(QString code, QString twoFactorCode = {});
    // The registration ("register" is a C++ keyword): the caller's fields are sent
    // unchanged, followed by the client's own.
    QCoro::Task<void> registerAccount(Json::Object fields);
    QCoro::Task<void> loginWithPasskey();
    QCoro::Task<void> updatePassword(QString currentPassword, QString newPassword);
    // The console's impersonation answer ("token", "impersonation", "user").
    QCoro::Task<void> beginImpersonation(Json::Object answer);
    QCoro::Task<void> endImpersonation();

    // Preferences: applied at once and saved in the background, one save after the
    // other; each completes when its own save has ended and fails with its error.
    QCoro::Task<void> updatePreferences(AppPreferences next);
    QCoro::Task<void> setThemeMode(QString mode);
    QCoro::Task<void> setLanguage(QString language);
    QCoro::Task<void> setFontScale(qint64 percent);
    // Each visibility is "everyone", "contacts" or "nobody"; none keeps the current one.
    QCoro::Task<void> setPrivacy(std::optional<QString> about = std::nullopt,
                                 std::optional<QString> lastSeen = std::nullopt,
                                 std::optional<QString> profilePicture = std::nullopt);
    QCoro::Task<void> setReadReceiptsEnabled(bool enabled);
    QCoro::Task<void> setEnterIsSend(bool enabled);
    QCoro::Task<void> setChatWallpaperKey(QString key);
    // Sets both the wallpaper switch and its doodles.
    QCoro::Task<void> setChatWallpaperDoodles(bool enabled);
    QCoro::Task<void> setStartAtLogin(bool enabled);
    QCoro::Task<void> setMinimizeToSystemTray(bool enabled);
    // Applied at once, saved to the server, restored on failure.
    QCoro::Task<void> updateNotificationPreferences(NotificationPreferences next);
    // The preferences' language code alone.
    QLocale locale() const;

    // Data refresh: the twelve reads of the full refresh, coalesced while one runs.
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> refreshDiruzadaBoard();
    QCoro::Task<void> refreshInbox();
    QCoro::Task<void> refreshMyPosts(MyPostsQuery query = {});
    QCoro::Task<void> refreshSessions();
    QCoro::Task<void> refreshActivity();

    // Inbox read state: marked locally first, then sent.
    QCoro::Task<void> markNotificationRead(QString notificationId);
    QCoro::Task<void> markAllNotificationsRead();

    // Own posts. The form maps are sent unchanged.
    QCoro::Task<void> createLoad(Json::Object form);
    QCoro::Task<void> updateLoad(qint64 loadId, Json::Object form);
    QCoro::Task<void> deleteLoad(qint64 loadId);
    QCoro::Task<void> transitionLoad(qint64 loadId, QString status,
                                     std::optional<QString> expiresAt = std::nullopt);
    QCoro::Task<void> duplicateLoad(qint64 loadId);
    QCoro::Task<void> restoreLoad(qint64 loadId);
    QCoro::Task<void> createVehicle(Json::Object form);
    QCoro::Task<void> updateVehicle(qint64 vehicleId, Json::Object form);
    QCoro::Task<void> deleteVehicle(qint64 vehicleId);
    QCoro::Task<void> transitionVehicle(qint64 vehicleId, QString status,
                                        std::optional<QString> expiresAt = std::nullopt);
    QCoro::Task<void> duplicateVehicle(qint64 vehicleId);
    QCoro::Task<void> restoreVehicle(qint64 vehicleId);

    // Saved load filters, the city lookup and the post-form drafts ("load" or "vehicle").
    QCoro::Task<void> saveLoadFilter(Json::Object filters, QString name, bool pushEnabled);
    QCoro::Task<void> updateSavedLoadFilterPush(SavedLoadFilter filter, bool pushEnabled);
    QCoro::Task<void> deleteSavedLoadFilter(qint64 filterId);
    QCoro::Task<QList<LocationOption>> searchCities(QString query);
    QCoro::Task<std::optional<Json::Object>> loadDraft(QString kind);
    QCoro::Task<void> saveDraft(QString kind, Json::Object draft);
    // Never fails because of the request.
    QCoro::Task<void> deleteDraft(QString kind);

    // The company and its uploads.
    QCoro::Task<void> updateCompany(Json::Object form);
    QCoro::Task<void> uploadCompanyDocument(QString documentType, std::optional<QString> expiresAt,
                                            std::optional<qint64> replacesDocumentId,
                                            ApiUpload upload);
    QCoro::Task<void> uploadCoverPicture(ApiUpload upload);
    QCoro::Task<void> uploadProfilePicture(ApiUpload upload);

    // Device sessions, blocking, reporting, and opening a chat from a post or a banner.
    QCoro::Task<void> revokeSession(QString sessionId);
    QCoro::Task<void> revokeOtherSessions();
    QCoro::Task<void> blockUser(qint64 userId);
    QCoro::Task<void> unblockUser(qint64 userId);
    QCoro::Task<void> reportUser(qint64 chatId, QString details, QString reason,
                                 qint64 reportedUserId);
    QCoro::Task<void> contactLoad(FreightLoad load);
    QCoro::Task<void> contactVehicle(VehiclePost vehicle);
    QCoro::Task<void> contactAdvertisement(AdvertisementBanner banner);

    // The chat list: the server-side search (kept trimmed) and the archived view.
    QCoro::Task<void> refreshChats(std::optional<QString> search = std::nullopt);
    QCoro::Task<void> setArchivedChatsVisible(bool visible);
    void selectChat(qint64 chatId);
    void clearActiveChat();
    std::optional<ChatRoom> activeChat() const;
    // Which chat a conversation view shows on screen; none while it shows none, is hidden or
    // its window is minimised. The open chat counts as read only while a view shows it.
    void setChatOnScreen(const void *view, std::optional<qint64> chatId);
    bool chatOnScreen(qint64 chatId) const;

    // What a composer holds for a chat, kept here so that it outlives the composer: text
    // being written, a message that failed to send, a failed attachment's caption. None
    // when no composer wrote it since sign-in (the chat's saved draft applies).
    std::optional<QString> chatComposerText(qint64 chatId) const;
    void setChatComposerText(qint64 chatId, QString text);

    // Read state of a chat.
    QCoro::Task<void> markRead(qint64 chatId);
    QCoro::Task<void> markDelivered(qint64 chatId, qint64 messageId);
    QCoro::Task<void> markUnread(qint64 chatId);

    // Chat actions.
    QCoro::Task<void> muteChat(qint64 chatId, bool muted);
    QCoro::Task<void> pinChat(qint64 chatId, bool pinned);
    // Archives the chat.
    QCoro::Task<void> closeChat(qint64 chatId);
    QCoro::Task<void> unarchiveChat(qint64 chatId);
    QCoro::Task<void> clearChat(qint64 chatId);
    QCoro::Task<void> deleteChat(qint64 chatId);

    // Chat drafts and the outgoing typing signal.
    QCoro::Task<void> saveChatDraft(qint64 chatId, QString text,
                                    std::optional<qint64> replyToMessageId = std::nullopt);
    QCoro::Task<void> deleteChatDraft(qint64 chatId);
    QCoro::Task<void> sendTyping(qint64 chatId, bool typing);

    // Messages.
    QCoro::Task<void> sendMessage(qint64 chatId, QString text,
                                  std::optional<qint64> replyToMessageId = std::nullopt);
    QCoro::Task<void> sendAttachment(qint64 chatId, ApiUpload upload,
                                     std::optional<QString> caption, QString messageType,
                                     std::optional<qint64> replyToMessageId = std::nullopt);
    QCoro::Task<void> editMessage(qint64 messageId, QString body);
    QCoro::Task<void> deleteMessage(qint64 messageId);
    QCoro::Task<void> deleteMessageForEveryone(qint64 messageId);
    QCoro::Task<void> reactToMessage(qint64 messageId, QString reaction);

    // Who types in the chat, in the order they started.
    QStringList typingNamesForChat(qint64 chatId) const;

    // The text of "device_name" that the sign-in requests send.
    static QString deviceLabel();
    // The reply's "data" when present (it must then be an object), else the reply.
    static const Json::Object &dataOrBody(const Json::Object &reply);

Q_SIGNALS:
    // Emitted once per event-loop turn in which anything changed.
    void changed();

private:
    // refused: the server no longer accepts the token; it is deleted without telling it.
    // failedStart: a start-up that is tried again; the token and the preferences the launch
    // screen shows stay.
    enum class SignOut { full, failedStart, refused };

    // Coroutines of the store. Two rules hold for every one of them:
    //
    // Lifetime: the store can be destroyed while a coroutine waits (the app closes, a test
    // ends). Each coroutine takes an Epoch before its first wait and, after every wait,
    // returns when _stale(epoch) (or, where the session does not matter, _gone(epoch)) says
    // so, before it touches a member. A coroutine ended that way completes normally, so
    // whoever awaits it resumes too and checks its own guard.
    //
    // GCC 12 (and every coroutine of the app, not only the store's): a temporary made by
    // aggregate initialisation inside a co_await expression is destroyed twice. That is a
    // lambda's closure (its captures), an aggregate built with braces or, in C++20, with
    // parentheses (`Awaiter{...}`, `Agg(x, y)`, `{.field = x}`, a parameter's `= {}`
    // default of an aggregate type) and the class value of a `?:`. A constructor call, a
    // function's result and the by-value parameters made from them are destroyed once. So
    // the operand of a co_await holds no lambda, no braces and no `?:`, an awaiter class
    // has a constructor of its own, and whatever else is needed (or the whole task) is built
    // in a named local first: `QCoro::Task<T> task = ...; co_await std::move(task);`.
    struct Epoch
    {
        QPointer<AppState> store;
        quint64 value = 0;
    };
    Epoch _epochNow() { return {this, _epoch}; }
    // The store has gone, or the session the work belongs to has ended.
    static bool _stale(const Epoch &epoch)
    {
        return !epoch.store || epoch.store->_epoch != epoch.value;
    }
    static bool _gone(const Epoch &epoch) { return !epoch.store; }

    // Notification and session epochs.
    void notify();
    void _startEpoch();
    std::optional<qint64> _currentUserId() const;
    // Waits for every task, so none is left running, then rethrows the first failure.
    static QCoro::Task<void> _awaitAll(std::vector<QCoro::Task<void>> tasks);
    // The task's result put into slot, so that _awaitAll can wait for tasks of several kinds.
    template <class T> static QCoro::Task<void> _into(T &slot, QCoro::Task<T> task)
    {
        slot = co_await std::move(task);
    }
    // Waits for the refresh that follows an accepted action; its failure comes out as
    // RefreshAfterActionError, so that the caller can count the action as done.
    static QCoro::Task<void> _refreshAfterAction(QCoro::Task<void> refresh);

    // Session (app_state_session.cpp).
    QCoro::Task<void> _run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> _restoreSavedSession(Epoch &epoch);
    // The signed-in user as the server has it now ("/me").
    QCoro::Task<UserProfile> _readUser();
    QCoro::Task<void> _signOut(SignOut kind);
    void _clearUserLists();
    QCoro::Task<void> _requestCode(Json::Object body);
    QCoro::Task<void> _verifyOtp(QString code, QString twoFactorCode);
    QCoro::Task<void> _register(Json::Object fields);
    QCoro::Task<void> _loginWithPasskey();
    QCoro::Task<void> _acceptSignIn(QString token, const Json::Object &answer, Epoch &epoch);
    void _clearCodeFields();
    QString _ensureDeviceId();
    // A local cache or preference that cannot be written (a read-only or full folder) never
    // stops the session: it goes on from memory, and the first such failure is logged.
    void _writeLocal(const QString &key, const QString &value);
    QCoro::Task<void> _connectRealtime();
    // Connects realtime without anybody waiting for it.
    void _connectRealtimeBehind();
    // Marks the chat read without anybody waiting for it (a failure is logged).
    void _markReadBehind(qint64 chatId);
    QCoro::Task<bool> _startSession(Epoch epoch);
    QCoro::Task<void> _subscribeRealtimeChannels();
    // The same after a load that succeeded: a channel that cannot be joined now is joined again
    // by the next refresh, so the failure is logged and nobody waits for it.
    QCoro::Task<void> _subscribeRealtimeChannelsAfterLoad();
    void _cancelTimers();

    // Start-up retries and refused sessions (app_state_startup.cpp).
    QCoro::Task<void> _startUp();
    void _startupFailed(const QString &text);
    void _startupDone();
    void _onSessionRefused(const QString &token);
    // Held while an impersonation switches tokens.
    std::shared_ptr<void> _switchingTokens();
    // Held from an impersonation's disconnect until its new session has begun: realtime is
    // not connected meanwhile.
    std::shared_ptr<void> _holdingRealtimeBack();
    QCoro::Task<void> _endRefusedSession();

    // Preferences (app_state_preferences.cpp).
    void _loadLocalPreferences(std::optional<qint64> userId);
    void _saveLocalPreferences(const QString &key, const AppPreferences &preferences);
    static QString _preferenceStorageKey(std::optional<qint64> userId);
    void _applyPreferences(const AppPreferences &preferences);
    void _applyThemeMode(const QString &mode);
    QCoro::Task<void> _savePreferences(AppPreferences next, AppPreferences previous,
                                       qint64 revision, std::optional<qint64> userId, QString key);

    // Refresh (app_state_refresh.cpp).
    std::optional<ApiQuery> _chatQueryParams() const;
    void _keepActiveChatValid();
    void _syncWindowsUnreadBadge();
    qint64 _totalUnreadChatMessages() const;

    // Board, posts and account lists (app_state_board.cpp, app_state_account.cpp); the inbox
    // (app_state_inbox.cpp).
    bool _markLocalNotificationRead(const QString &notificationId);
    bool _markAllLocalNotificationsRead(QStringList &marked);
    // Read marks the server may not know yet (app_state_inbox.cpp). An inbox answer whose
    // request was sent before a mark's request was answered still shows the entry unread;
    // the mark is laid over it again, until an answer sent after the mark was confirmed.
    quint64 _inboxRequestSent() { return ++_inboxClock; }
    void _noteInboxMark(const QString &notificationId);
    void _confirmInboxMarks(const QStringList &notificationIds);
    void _dropInboxMarks(const QStringList &notificationIds);
    // An entry the realtime client brought, kept until an answer to a request sent after it
    // came: an answer read before it may not hold it yet.
    void _noteLiveNotification(const AppNotification &notification);
    void _applyInboxAnswer(const Json::Object &reply, QList<AppNotification> items, quint64 sentAt);
    void _replaceCompany(Company company);
    QCoro::Task<void> _contact(QString path);
    // What follows a successful change of an own post: the own-posts lists, then, when asked,
    // the full refresh; nothing once the session has ended.
    QCoro::Task<void> _refreshAfterPostChange(Epoch epoch, bool refreshEverything);
    // Creating a load or a vehicle: the request, the draft removal, the full refresh. A
    // create whose answer was lost counts as done when the own posts show it.
    QCoro::Task<void> _createPost(bool vehicles, Json::Object form);
    // A create whose answer never came: whether the own posts now hold a post newer than
    // `before` with what was sent. Reads them again a few times while the server does not
    // answer, then fails with PostOutcomeUnknownError.
    QCoro::Task<bool> _wasPublished(bool vehicles, Json::Object sent, qint64 before);
    // The newest load (or vehicle) id the board and the own posts hold here; 0 when none.
    qint64 _newestPostId(bool vehicles) const;
    // Waits for the change request of an own post, then refreshes after it.
    QCoro::Task<void> _changePost(QCoro::Task<Json::Object> request, bool refreshEverything);
    QCoro::Task<void> _sendCompanyUpload(QString path, QList<ApiUpload> uploads, ApiFields fields,
                                         bool documentReply);
    // Counts the own-posts loads; only the latest one started applies its answer.
    quint64 _myPostsLoads = 0;
    // The last create of a kind (loads, vehicles) whose outcome stayed unknown: what it sent
    // and the newest id known before it. The next create of that kind looks for it first,
    // against the same baseline: a copy it stored is newer than what was known before it,
    // not necessarily than what is known now.
    struct UnknownCreate
    {
        Json::Object sent;
        qint64 before = 0;
        quint64 epoch = 0;
    };
    std::optional<UnknownCreate> _unknownCreates[2];

    // Chats and messages (app_state_chats.cpp): merging single messages and pages of newer
    // messages into the stored chats.
    bool _mergeIncomingMessage(const Json::Value &raw);
    bool _mergeUpdatedMessage(const Json::Value &raw);
    void _removeMessage(qint64 messageId);
    QCoro::Task<void> _syncChatMessages(qint64 chatId);
    qsizetype _chatIndex(qint64 chatId) const;
    // The merges of a message already read; the replies of the message actions come here,
    // so that a reply that cannot be read fails the action.
    bool _mergeIncoming(const ChatMessage &message);
    bool _mergeUpdated(const ChatMessage &message);
    // A message the server accepted: merged from the answer, or the chat read again when
    // the answer (none: not even JSON) cannot be read.
    void _mergeSentMessage(qint64 chatId, const std::optional<Json::Object> &reply);
    void _setChatDraft(qint64 chatId, std::optional<ChatDraft> draft);
    // A chat draft written locally first, then sent once the chat's earlier draft requests
    // have ended, so that the server applies them in the order they were made; a change a
    // later one has overtaken is not sent at all.
    QCoro::Task<void> _changeChatDraft(qint64 chatId, LocalDraft draft);
    // Sends what the server does not hold yet of the user's local drafts.
    void _sendPendingDrafts();
    // Sends a post-form draft the server does not hold yet.
    QCoro::Task<void> _resendPostDraft(QString kind);
    // A send whose answer never came: whether the chat now holds the user's message with
    // this text (and, for an attachment, this file name), newer than `before`. Reads the chat
    // until the server answers; false when it answered without the message or the session
    // ended.
    QCoro::Task<bool> _wasSent(qint64 chatId, QString text, qint64 before,
                               std::optional<QString> file = std::nullopt);
    bool _holdsOwnMessage(qint64 chatId, const QString &text, qint64 before,
                          const std::optional<QString> &file = std::nullopt) const;
    // The newest message id the chat holds here; 0 when none or the chat is unknown.
    qint64 _newestMessageId(qint64 chatId) const;
    // A failed send or caption: the user's text again. Into the composer texts while the
    // session that sent it runs; kept on this device for the user when the server ended that
    // session; dropped after a sign-out the user chose.
    void _keepUnsentAfterSession(std::optional<qint64> userId, qint64 chatId, const QString &text);
    // The text as the chat's local draft still to send, before what that held.
    void _keepTextLocally(qint64 userId, qint64 chatId, const QString &text);
    // Messages an earlier run sent without an answer: looked for in the chat; those not
    // there are the chat's text again.
    QCoro::Task<void> _resolveUnconfirmed(qint64 chatId);
    // Per chat, how many looks for unanswered messages run.
    QHash<qint64, int> _confirmingSends;
    // At the end of a session: the texts the composers held, kept for the user (the server
    // ended it), or every local copy of the user removed (the user signed out).
    void _endSessionDrafts(SignOut kind);
    // A sign-out the user chose: every local copy of the user (when known) and the post
    // drafts kept before drafts were kept per user.
    void _removeLocalCopies(std::optional<qint64> userId);
    // Another user takes over (an impersonation begins or ends): what the composers held is
    // kept on this device for the user who leaves, and nothing of it, nor the open chat, is
    // left for the one who comes.
    void _putAwayUserTexts();
    struct ChatDraftLine
    {
        quint64 made = 0;
        std::shared_ptr<PreferenceSaveLink> tail;
    };
    QHash<qint64, ChatDraftLine> _chatDraftLines;
    // Takes an archived, unarchived or deleted chat out of the list.
    void _dropChat(qint64 chatId);
    // Counts the chat-list loads, so that only the latest one's answer is applied.
    quint64 _chatListLoads = 0;

    // Realtime events, typing and alerts (app_state_realtime.cpp, app_state_alerts.cpp).
    // The two handlers the realtime client is connected with.
    void _handleRealtimeEvent(const QString &name, const Json::Object &payload);
    QCoro::Task<void> _syncAfterRealtimeReconnect();
    // Cancels the pending timer and starts a new one that runs fire once.
    void _restartDebounce(QTimer *&timer, std::chrono::milliseconds interval,
                          std::function<void()> fire);
    void _scheduleFullRefresh();
    // The refresh a realtime event asks for. Its failure is dropped when the session it was
    // asked for has ended or is being switched by then (an impersonation beginning or
    // ending: the server refuses the old token from the moment it takes the switch).
    QCoro::Task<void> _eventRefresh();
    void _scheduleDiruzadaRefresh();
    void _scheduleChatRefresh();
    void _handleTypingEvent(const Json::Object &payload);
    void _removeTypingUser(qint64 chatId, qint64 userId, bool notify = true);
    // The sound and toast of a merged message from somebody else.
    void _alertIncomingMessage(const ChatMessage &message);
    bool _reserveWindowsNotification(qint64 messageId);
    void _showWindowsMessageNotification(const ChatMessage &message);
    void _showWindowsRealtimeMessageNotification(qint64 chatId, const QString &preview,
                                                 qint64 senderId);
    static QString _windowsSenderTitle(const UserProfile &sender);
    std::optional<QString> _windowsSenderImageUrl(const UserProfile &sender) const;
    static QString _windowsMessagePreview(const ChatMessage &message);

    // The tolerant list parse (core/perf/list_reading.h), with its debug lines written here.
    template <class T> static QList<T> _parseList(const Json::Object &reply, const QString &label)
    {
        return _takeList(parseListTolerantly<T>(reply, label));
    }
    // A list read elsewhere (on a worker), applied now: its debug lines are written here.
    template <class T> static QList<T> _takeList(ParsedList<T> list)
    {
        for (const QString &line : std::as_const(list.problems)) {
            qCDebug(lcStore).noquote() << line;
        }
        return std::move(list.items);
    }

    // Fields of the store, in declaration order.
    ApiClient *_api;
    RealtimeService *_realtime;
    NotificationService *_pushService;
    bool _busy = false;
    ThemeMode _themeMode = ThemeMode::system;
    AppPreferences _preferences;
    std::optional<UserProfile> _user;
    StoreList<FreightLoad> _loads;
    StoreList<SavedLoadFilter> _savedLoadFilters;
    NotificationPreferences _notificationPreferences;
    StoreList<UserProfile> _blockedUsers;
    StoreList<VehiclePost> _vehicles;
    StoreList<ChatRoom, ChatRooms> _chats;
    // The revision of _chats that a merge left in time order (newest first).
    quint64 _chatsInTimeOrder = ~quint64(0);
    StoreList<FreightLoad> _myLoads;
    StoreList<VehiclePost> _myVehicles;
    StoreList<AdvertisementBanner> _banners;
    StoreList<AppNotification> _notifications;
    StoreList<DeviceSession> _sessions;
    StoreList<ActivityItem> _activity;
    StoreList<EquipmentOption> _equipmentTypes;
    qint64 _unreadNotificationCount = 0;
    struct InboxMark
    {
        quint64 madeAt = 0;
        std::optional<quint64> confirmedAt;
    };
    QHash<QString, InboxMark> _inboxMarks;
    struct LiveNotification
    {
        quint64 arrivedAt = 0;
        AppNotification notification;
    };
    // Oldest first.
    QList<LiveNotification> _liveNotifications;
    quint64 _inboxClock = 0;
    std::optional<QString> _otpChallengeId;
    std::optional<QString> _otpDebugCode;
    std::optional<OtpRequestState> _otpRequestState;
    std::optional<Json::Object> _impersonation;
    // During an impersonation: the administrator's user, as it was when it began.
    std::optional<UserProfile> _administrator;
    bool _bootstrapped = false;
    bool _awaitingFirstRefresh = false;
    TypingUsers _typingUsers;
    QString _chatSearch;
    bool _showArchivedChats = false;
    std::optional<qint64> _activeChatId;
    QHash<const void *, qint64> _chatsOnScreen;
    QHash<qint64, QString> _chatComposerTexts;
    bool _refreshing = false;
    bool _refreshQueued = false;
    std::shared_ptr<PreferenceSaveLink> _preferencesSaveChain;
    qint64 _preferencesRevision = 0;
    int _pendingPreferenceSaves = 0;
    QTimer *_fullRefreshTimer = nullptr;
    QTimer *_diruzadaRefreshTimer = nullptr;
    QTimer *_chatRefreshTimer = nullptr;
    QHash<QString, QTimer *> _typingTimers;
    QList<qint64> _notifiedMessageIds;
    std::optional<QString> _deviceId;
    bool _localWriteFailureLogged = false;
    std::optional<QString> _startupFailure;
    // Whose stored session the failing start-up tries, once a "/me" of it answered: the
    // failed start has let the user go, and a sign-out from the launch screen still removes
    // that user's local copies.
    std::optional<qint64> _startupUserId;
    bool _startingUp = false;
    int _startupFailures = 0;
    QTimer *_startupRetryTimer = nullptr;
    bool _sessionEnded = false;
    // An impersonation is switching tokens: a refusal then is the switch's to handle.
    int _tokenSwitches = 0;
    int _realtimeHolds = 0;

    // Not fields of the store's data: the session epoch, the counter of local
    // notification-switch changes, and the platform layers.
    quint64 _epoch = 0;
    Timings _timings;
    qint64 _notificationPreferencesRevision = 0;
    bool _notifyPending = false;
    KeyValueStore *_localStore;
    DesktopIntegrationService *_desktop;
    PasskeyClient *_passkeys;
    Clock *_clock;
    NotificationSoundService *_sounds;
    std::unique_ptr<KeyValueStore> _ownedLocalStore;
    std::unique_ptr<DesktopIntegrationService> _ownedDesktop;
    std::unique_ptr<PasskeyClient> _ownedPasskeys;
    std::unique_ptr<NotificationSoundService> _ownedSounds;
};
