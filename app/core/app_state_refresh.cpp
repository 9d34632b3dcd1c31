// The full refresh that fills the store after sign-in, and the helpers it shares with the
// chat list: the chat query, the active-chat check and the badge total.

#include "core/app_state.h"

#include "core/desktop_integration_service.h"

#include <vector>

// Runs one refresh at a time. A call that arrives during a run only sets a flag and returns at
// once, so its caller cannot count on fresh data when the await ends. Three such calls still cause
// a single extra run, because the flag holds no count.
QCoro::Task<void> AppState::refreshAll()
{
    if (_refreshing) {
        _refreshQueued = true;
        co_return;
    }
    // Taken before the first suspension, so that _stale(epoch) can tell after a wait whether the
    // session is still the one that asked.
    const Epoch epoch = _epochNow();
    _refreshing = true;
    // If this reads 5 and a local change makes it 6 while the requests run, the comparison below
    // fails and the server's older copy is ignored.
    const qint64 revisionAtStart = _preferencesRevision;
    // Remembered because a save running now may finish before the replies arrive: the counter
    // would then read 0 although the server may have answered with the values from before that
    // save.
    const bool saveInFlightAtStart = _pendingPreferenceSaves != 0;

    // Indexes into the replies, so a new request needs its entry at the same position as its
    // push_back; kReplies must stay last to equal the number of requests.
    enum Reply {
        me,
        dashboard,
        loads,
        savedFilters,
        notificationPrefs,
        prefs,
        notifications,
        equipment,
        blocked,
        vehicles,
        banners,
        chats,
        kReplies
    };
    try {
        // QCoro tasks start when they are made, so the twelve requests are in flight
        // together, pushed in the order of Reply.
        std::vector<QCoro::Task<Json::Object>> tasks;
        tasks.reserve(kReplies);
        tasks.push_back(_api->get(QStringLiteral("/me")));
        tasks.push_back(_api->get(QStringLiteral("/dashboard")));
        tasks.push_back(_api->get(QStringLiteral("/loads")));
        tasks.push_back(_api->get(QStringLiteral("/saved-load-filters")));
        tasks.push_back(_api->get(QStringLiteral("/notification-preferences")));
        tasks.push_back(_api->get(QStringLiteral("/preferences")));
        tasks.push_back(_api->get(QStringLiteral("/notifications"),
                                  ApiQuery{{QStringLiteral("per_page"), QStringLiteral("40")}}));
        tasks.push_back(_api->get(QStringLiteral("/equipment-types")));
        tasks.push_back(_api->get(QStringLiteral("/blocked-users")));
        tasks.push_back(_api->get(QStringLiteral("/vehicles")));
        tasks.push_back(_api->get(QStringLiteral("/advertisements/banners")));
        tasks.push_back(_api->get(QStringLiteral("/chats"), _chatQueryParams()));

        QCoro::Task<std::vector<Json::Object>> all = _awaitAll(std::move(tasks));
        std::vector<Json::Object> replies;
        try {
            replies = co_await std::move(all);
        } catch (...) {
            // A refresh of a session that has ended writes nothing, not even its failure.
            if (_stale(epoch)) {
                co_return;
            }
            throw;
        }
        if (_stale(epoch)) {
            co_return;
        }

        // Parsed into a local first: if the profile cannot be read, the exception leaves before
        // the user or any list has been replaced.
        UserProfile user = UserProfile::fromJson(dataOrBody(replies[me]));
        _user = std::move(user);
        _loads.assign(_parseList<FreightLoad>(replies[loads], QStringLiteral("loads")));
        _vehicles.assign(_parseList<VehiclePost>(replies[vehicles], QStringLiteral("vehicles")));
        _chats.assign(_parseList<ChatRoom>(replies[chats], QStringLiteral("chats")));
        _savedLoadFilters.assign(_parseList<SavedLoadFilter>(replies[savedFilters],
                                                             QStringLiteral("saved load filters")));
        _equipmentTypes.assign(
            _parseList<EquipmentOption>(replies[equipment], QStringLiteral("equipment types")));
        _blockedUsers.assign(
            _parseList<UserProfile>(replies[blocked], QStringLiteral("blocked users")));
        _banners.assign(_parseList<AdvertisementBanner>(replies[banners],
                                                        QStringLiteral("banner advertisements")));
        _notifications.assign(
            _parseList<AppNotification>(replies[notifications], QStringLiteral("notifications")));

        // A reply without a record resets the switches to their defaults, whereas one that fails
        // to parse leaves the previous switches in place and does not fail the refresh.
        try {
            const std::optional<NotificationPreferences> switches =
                Json::optionalRecord<NotificationPreferences>(replies[notificationPrefs], "data");
            _notificationPreferences = switches.value_or(NotificationPreferences());
        } catch (const std::exception &error) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("Unable to parse notification preferences: ") + errorText(error);
        }

        // Stays empty when parsing throws, which keeps the preferences already in use.
        std::optional<AppPreferences> serverPreferences;
        try {
            serverPreferences = AppPreferences::fromJson(dataOrBody(replies[prefs]));
        } catch (const std::exception &error) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("Unable to parse app preferences: ") + errorText(error);
        }
        // The server's copy is taken only when no local change happened and no save was
        // in flight during the whole refresh.
        if (serverPreferences && !saveInFlightAtStart && _pendingPreferenceSaves == 0 &&
            _preferencesRevision == revisionAtStart) {
            ++_preferencesRevision;
            _applyPreferences(*serverPreferences);
            _saveLocalPreferences(_preferenceStorageKey(_currentUserId()), *serverPreferences);
        }

        // Zero stands when the meta object or its count is missing or is no integer. The count is
        // read from the reply's meta, not from the list, which is requested 40 to a page.
        _unreadNotificationCount = 0;
        if (const Json::Object *meta = Json::nestedObject(replies[notifications], "meta")) {
            if (const Json::Value *count = Json::find(*meta, "unread_count")) {
                _unreadNotificationCount =
                    Json::parseInteger(Json::textFormUtf8(*count)).value_or(0);
            }
        }

        // Has to follow the assignment of the chats, since it checks the selection against the new
        // list.
        _keepActiveChatValid();

        try {
            co_await _subscribeRealtimeChannels();
        } catch (...) {
            // The refresh itself succeeded; a channel that cannot be joined now is joined
            // again by the next refresh.
            qCWarning(lcStore).noquote()
                << QStringLiteral("Unable to subscribe the realtime channels: ") +
                       errorText(std::current_exception());
        }
        // Joining the channels was another suspension, so the session is checked again before the
        // badge and the listeners are touched.
        if (_stale(epoch)) {
            co_return;
        }
        _syncWindowsUnreadBadge();
        notify();
    } catch (...) {
        // Without clearing the flag here, each later call would only queue itself behind a run
        // that has already failed.
        if (!_stale(epoch)) {
            // The owed run stays owed: the next refresh that completes runs once more.
            _refreshing = false;
            notify();
        }
        throw;
    }

    // Both flags are cleared before the repeat: with _refreshing still set, the nested call would
    // merely queue itself and return. The first caller waits for the repeat too, and receives its
    // exception if it fails.
    _refreshing = false;
    if (_refreshQueued) {
        _refreshQueued = false;
        co_await refreshAll();
    }
}

// Returns no query instead of an empty one when nothing is filtered, so the path is requested as
// it is. With the search " steel " and archived chats shown, the result is search=steel followed
// by archived=1; a search of blanks only counts as none.
std::optional<ApiQuery> AppState::_chatQueryParams() const
{
    ApiQuery query;
    const QString search = _chatSearch.trimmed();
    if (!search.isEmpty()) {
        query.append({QStringLiteral("search"), search});
    }
    if (_showArchivedChats) {
        query.append({QStringLiteral("archived"), QStringLiteral("1")});
    }
    if (query.isEmpty()) {
        return std::nullopt;
    }
    return query;
}

// Drops the selection when its chat is not in the loaded list. That list follows the search and
// archive filters, so a narrower filter can clear the selection although the chat still exists. It
// does not notify; refreshAll does so later.
void AppState::_keepActiveChatValid()
{
    if (_chats.items.isEmpty()) {
        _activeChatId.reset();
        return;
    }
    if (!_activeChatId) {
        return;
    }
    for (const ChatRoom &chat : std::as_const(_chats.items)) {
        if (chat.id == *_activeChatId) {
            return;
        }
    }
    _activeChatId.reset();
}

// Counts only the chats now loaded, so those left out by the current filter add nothing: unread
// counts of 2, 0 and 5 give 7, and an empty list gives 0.
qint64 AppState::_totalUnreadChatMessages() const
{
    qint64 total = 0;
    for (const ChatRoom &chat : std::as_const(_chats.items)) {
        total += chat.unreadCount;
    }
    return total;
}

// The total is computed at the time of the call and the badge update is handed to _detach, so the
// caller does not wait for the desktop.
void AppState::_syncWindowsUnreadBadge()
{
    _detach(_desktop->setUnreadBadge(_totalUnreadChatMessages()),
            QStringLiteral("Unable to update desktop unread badge"));
}
