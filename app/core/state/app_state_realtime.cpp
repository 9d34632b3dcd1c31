// The store's side of the realtime connection: every event is dispatched by the end of its
// name to a merge, a sync, the typing list, the inbox or a debounced refresh; after an
// automatic reconnection the store catches up with what it missed.

#include "core/state/app_state.h"

#include "base/bounded_steps.h"
#include "platform/notification_sound_service.h"

#include <QTimer>

namespace {

bool endsWith(const QString &name, QLatin1StringView ending)
{
    return name.endsWith(ending);
}

qint64 payloadId(const Json::Object &payload, std::string_view key)
{
    return Json::parsedInt(payload, key).value_or(0);
}

const Json::Value *objectMember(const Json::Object &payload, std::string_view key)
{
    const Json::Value *value = payload.if_contains(key);
    return value && value->is_object() ? value : nullptr;
}

// A chat the server no longer has (its sync answers 404) is left to the chat list's next
// load; the catch-up goes on without it.
QCoro::Task<void> skippingGoneChat(QCoro::Task<void> sync, qint64 chatId)
{
    try {
        co_await std::move(sync);
    } catch (const ApiException &error) {
        if (error.statusCode != 404) {
            throw;
        }
        qCInfo(lcStore).noquote()
            << QStringLiteral("Chat %1 is gone from the server; its catch-up is skipped.")
                   .arg(chatId);
    }
}

} // namespace

void AppState::_handleRealtimeEvent(const QString &name, const Json::Object &payload)
{
    if (endsWith(name, QLatin1StringView("message.sent"))) {
        const Json::Value *message = objectMember(payload, "message");
        if (message && _mergeIncomingMessage(*message)) {
            return;
        }
        const qint64 chatId = payloadId(payload, "conversation_id");
        const qint64 messageId = payloadId(payload, "message_id");
        const qint64 senderId = payloadId(payload, "sender_id");
        if (chatId != 0 && messageId != 0 && senderId != 0 && senderId != _currentUserId() &&
            _notificationPreferences.newMessages && _reserveWindowsNotification(messageId)) {
            const Json::Value *preview = payload.if_contains("preview");
            _sounds->playMessage(_notificationPreferences.soundEnabled);
            _showWindowsRealtimeMessageNotification(
                chatId, preview ? Json::textFormOf(*preview) : QStringLiteral("New message"),
                senderId);
        }
        if (chatId != 0) {
            runDetached(_syncChatMessages(chatId), QStringLiteral("Unable to sync chat messages"),
                        lcStore(), QtWarningMsg);
        } else {
            _scheduleChatRefresh();
        }
        return;
    }
    if (endsWith(name, QLatin1StringView("message.reaction.updated")) ||
        endsWith(name, QLatin1StringView("message.updated"))) {
        const Json::Value *message = objectMember(payload, "message");
        if (message && _mergeUpdatedMessage(*message)) {
            return;
        }
        if (const qint64 chatId = payloadId(payload, "conversation_id"); chatId != 0) {
            runDetached(_syncChatMessages(chatId), QStringLiteral("Unable to sync chat messages"),
                        lcStore(), QtWarningMsg);
        } else {
            _scheduleChatRefresh();
        }
        return;
    }
    if (endsWith(name, QLatin1StringView("typing"))) {
        _handleTypingEvent(payload);
        return;
    }
    if (endsWith(name, QLatin1StringView("user.inbox.updated")) ||
        endsWith(name, QLatin1StringView("message.read")) ||
        endsWith(name, QLatin1StringView("message.delivered"))) {
        _scheduleChatRefresh();
        return;
    }
    if (endsWith(name, QLatin1StringView("notification.created"))) {
        _sounds->playNotification(_notificationPreferences.soundEnabled);
        if (const Json::Value *raw = objectMember(payload, "notification")) {
            try {
                AppNotification notification =
                    AppNotification::fromJson(Json::detachedCopy(raw->get_object()));
                _noteLiveNotification(notification);
                QList<AppNotification> next = _notifications.items;
                const auto listed = std::find_if(next.begin(), next.end(), [&](const auto &n) {
                    return n.id == notification.id;
                });
                // A notification that is already listed is replaced where it stands and
                // is not counted twice.
                if (listed != next.end()) {
                    *listed = std::move(notification);
                } else {
                    next.prepend(std::move(notification));
                    ++_unreadNotificationCount;
                }
                _notifications.assign(std::move(next));
                notify();
                return;
            } catch (const std::exception &error) {
                qCDebug(lcStore).noquote()
                    << QStringLiteral("Unable to parse a realtime notification: ") +
                           errorText(error);
            }
        }
        runDetached(refreshInbox(), QStringLiteral("Unable to refresh the inbox"), lcStore(),
                    QtWarningMsg);
        return;
    }
    if (endsWith(name, QLatin1StringView("diruzada.board.updated")) ||
        endsWith(name, QLatin1StringView("load.updated"))) {
        _scheduleDiruzadaRefresh();
        return;
    }
    // Everything else, the subscription confirmations included.
    _scheduleFullRefresh();
}

void AppState::_scheduleFullRefresh()
{
    _restartDebounce(_fullRefreshTimer, _timings.fullRefreshDebounce, [this] {
        runDetached(_eventRefresh(), QStringLiteral("Unable to refresh"), lcStore(), QtWarningMsg);
    });
}

QCoro::Task<void> AppState::_eventRefresh()
{
    const Epoch epoch = _epochNow();
    try {
        co_await refreshAll();
    } catch (...) {
        if (_stale(epoch) || _tokenSwitches > 0) {
            co_return;
        }
        throw;
    }
}

QCoro::Task<void> AppState::_syncAfterRealtimeReconnect()
{
    const Epoch epoch = _epochNow();
    co_await _subscribeRealtimeChannels();
    if (_stale(epoch)) {
        co_return;
    }
    // Every listed chat, a few at a time (a thousand chats must not mean a thousand requests
    // per network blip). A chat whose sync fails does not stop the others; once all have
    // ended the first failure is raised, and the board and the inbox are not refreshed. A
    // chat the server no longer has is no failure of the catch-up.
    auto chatIds = std::make_shared<std::vector<qint64>>();
    chatIds->reserve(std::size_t(_chats.items.size()));
    for (const ChatRoom &chat : _chats.items) {
        chatIds->push_back(chat.id);
    }
    BoundedSteps syncs;
    syncs.count = chatIds->size();
    syncs.start = [this, chatIds](std::size_t i) {
        const qint64 chatId = (*chatIds)[i];
        return skippingGoneChat(_syncChatMessages(chatId), chatId);
    };
    syncs.stop = [epoch] { return _stale(epoch); };
    QCoro::Task<void> all = runBounded(std::move(syncs), kChannelRequestsInFlight);
    co_await std::move(all);
    if (_stale(epoch)) {
        co_return;
    }
    co_await refreshDiruzadaBoard();
    if (_stale(epoch)) {
        co_return;
    }
    co_await refreshInbox();
}
