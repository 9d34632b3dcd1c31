// The full refresh that fills the store after sign-in, and the helpers it shares with the
// chat list: the chat query, the active-chat check and the badge total.

#include "core/state/app_state.h"

#include "core/perf/chat_list_reading.h"
#include "platform/desktop_integration_service.h"

#include <vector>

namespace {

// The replies of the full refresh; the lists come read.
struct FullRefreshReplies
{
    Json::Object me;
    Json::Object dashboard;
    Decoded<ParsedList<FreightLoad>> loads;
    Decoded<ParsedList<SavedLoadFilter>> savedFilters;
    Json::Object notificationPrefs;
    Json::Object prefs;
    Json::Object notifications;
    Decoded<ParsedList<EquipmentOption>> equipment;
    Decoded<ParsedList<UserProfile>> blocked;
    Decoded<ParsedList<VehiclePost>> vehicles;
    Decoded<ParsedList<AdvertisementBanner>> banners;
    Decoded<ParsedChats> chats;
};

} // namespace

QCoro::Task<void> AppState::refreshAll()
{
    if (_refreshing) {
        _refreshQueued = true;
        co_return;
    }
    const Epoch epoch = _epochNow();
    _refreshing = true;
    const qint64 revisionAtStart = _preferencesRevision;
    const bool saveInFlightAtStart = _pendingPreferenceSaves != 0;

    try {
        // QCoro tasks start when they are made, so the twelve requests are in flight
        // together, sent in this order. The lists are read off the UI thread when large.
        FullRefreshReplies r;
        const quint64 inboxSentAt = _inboxRequestSent();
        std::vector<QCoro::Task<void>> tasks;
        tasks.reserve(12);
        tasks.push_back(_into(r.me, _api->get(QStringLiteral("/me"))));
        tasks.push_back(_into(r.dashboard, _api->get(QStringLiteral("/dashboard"))));
        tasks.push_back(_into(
            r.loads, _api->getDecoded(QStringLiteral("/loads"), std::nullopt,
                                      TolerantListReader<FreightLoad>{QStringLiteral("loads")})));
        tasks.push_back(_into(r.savedFilters,
                              _api->getDecoded(QStringLiteral("/saved-load-filters"), std::nullopt,
                                               TolerantListReader<SavedLoadFilter>{
                                                   QStringLiteral("saved load filters")})));
        tasks.push_back(
            _into(r.notificationPrefs, _api->get(QStringLiteral("/notification-preferences"))));
        tasks.push_back(_into(r.prefs, _api->get(QStringLiteral("/preferences"))));
        tasks.push_back(_into(r.notifications, _api->get(QStringLiteral("/notifications"),
                                                         ApiQuery{{QStringLiteral("per_page"),
                                                                   QStringLiteral("40")}})));
        tasks.push_back(
            _into(r.equipment, _api->getDecoded(QStringLiteral("/equipment-types"), std::nullopt,
                                                TolerantListReader<EquipmentOption>{
                                                    QStringLiteral("equipment types")})));
        tasks.push_back(_into(
            r.blocked,
            _api->getDecoded(QStringLiteral("/blocked-users"), std::nullopt,
                             TolerantListReader<UserProfile>{QStringLiteral("blocked users")})));
        tasks.push_back(
            _into(r.vehicles,
                  _api->getDecoded(QStringLiteral("/vehicles"), std::nullopt,
                                   TolerantListReader<VehiclePost>{QStringLiteral("vehicles")})));
        tasks.push_back(_into(
            r.banners, _api->getDecoded(QStringLiteral("/advertisements/banners"), std::nullopt,
                                        TolerantListReader<AdvertisementBanner>{
                                            QStringLiteral("banner advertisements")})));
        tasks.push_back(
            _into(r.chats, _api->getDecoded(QStringLiteral("/chats"), _chatQueryParams(),
                                            TolerantChatListReader{QStringLiteral("chats")})));

        QCoro::Task<void> all = _awaitAll(std::move(tasks));
        try {
            co_await std::move(all);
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

        UserProfile user = UserProfile::fromJson(dataOrBody(r.me));
        _user = std::move(user);
        _loads.assign(_takeList(r.loads.take()));
        _vehicles.assign(_takeList(r.vehicles.take()));
        _chats.assign(takeChatList(r.chats.take()));
        _savedLoadFilters.assign(_takeList(r.savedFilters.take()));
        _equipmentTypes.assign(_takeList(r.equipment.take()));
        _blockedUsers.assign(_takeList(r.blocked.take()));
        _banners.assign(_takeList(r.banners.take()));
        _applyInboxAnswer(
            r.notifications,
            _parseList<AppNotification>(r.notifications, QStringLiteral("notifications")),
            inboxSentAt);

        try {
            const std::optional<NotificationPreferences> switches =
                Json::optionalRecord<NotificationPreferences>(r.notificationPrefs, "data");
            _notificationPreferences = switches.value_or(NotificationPreferences());
        } catch (const std::exception &error) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("Unable to parse notification preferences: ") + errorText(error);
        }

        std::optional<AppPreferences> serverPreferences;
        try {
            serverPreferences = AppPreferences::fromJson(dataOrBody(r.prefs));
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

        _keepActiveChatValid();
        _awaitingFirstRefresh = false;
        // The server answers again: what was typed while it did not goes to it now.
        _sendPendingDrafts();
        // The lists show while the channels of new chats are being subscribed.
        notify();

        // The refresh itself succeeded.
        QCoro::Task<void> subscribing = _subscribeRealtimeChannelsAfterLoad();
        co_await std::move(subscribing);
        if (_stale(epoch)) {
            co_return;
        }
        _syncWindowsUnreadBadge();
        notify();
    } catch (...) {
        if (!_stale(epoch)) {
            // The owed run stays owed: the next refresh that completes runs once more.
            _refreshing = false;
            notify();
        }
        throw;
    }

    _refreshing = false;
    if (_refreshQueued) {
        _refreshQueued = false;
        co_await refreshAll();
    }
}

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
            // A list answered after the server stored a message can bring it, counted unread,
            // before its event: the conversation on screen shows it, so it is read now (the
            // mark clears the count at once), never counted.
            if (chat.unreadCount != 0 && chatOnScreen(chat.id)) {
                _markReadBehind(chat.id);
            }
            return;
        }
    }
    _activeChatId.reset();
}

qint64 AppState::_totalUnreadChatMessages() const
{
    qint64 total = 0;
    for (const ChatRoom &chat : std::as_const(_chats.items)) {
        total += chat.unreadCount;
    }
    return total;
}

void AppState::_syncWindowsUnreadBadge()
{
    runDetached(_desktop->setUnreadBadge(_totalUnreadChatMessages()),
                QStringLiteral("Unable to update desktop unread badge"), lcStore(), QtWarningMsg);
}
