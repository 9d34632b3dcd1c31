// The chat list and the open chat, read marks, chat actions, drafts, the typing signal,
// sending and changing messages, and the merging of single messages and of pages of newer
// messages into the stored chats. Blocking and the contact actions end in a chat-list load,
// so they live here too.

#include "core/perf/chat_list_reading.h"
#include "core/state/app_state.h"

#include "platform/key_value_store.h"

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace {

constexpr std::int64_t kMuteMinutes = 480;
constexpr auto kSyncPageSize = "100";

QString chatPath(qint64 chatId)
{
    return QStringLiteral("/chats/") + ApiClient::pathSegment(chatId);
}

QString messagePath(qint64 messageId)
{
    return QStringLiteral("/messages/") + ApiClient::pathSegment(messageId);
}

// A chat without a last message time sorts as the empty text, after every dated one.
const QString &timeKey(const ChatRoom &chat)
{
    static const QString none;
    return chat.lastMessageAt ? *chat.lastMessageAt : none;
}

bool newerFirst(const ChatRoom &a, const ChatRoom &b)
{
    return timeKey(a) > timeKey(b);
}

bool byId(const ChatMessage &a, const ChatMessage &b)
{
    return a.id < b.id;
}

bool idBelow(const ChatMessage &message, qint64 id)
{
    return message.id < id;
}

// The chat at index has a new time: the list becomes ordered by time, newest first. When the
// other chats are already in order (the usual case once the first merge has sorted the
// server's order), the chat is moved to its place instead of sorting the whole list; the
// result is the one a stable sort gives. `othersInOrder`: the list was in order before the
// chat's time changed, so the others are, and are not read for it.
void placeByTime(ChatRooms &chats, qsizetype index, bool othersInOrder)
{
    const QString &key = timeKey(chats.at(index));
    if (othersInOrder) {
        // The others, newest first: those newer than the chat, then those as old, then older.
        const auto other = [&](qsizetype j) -> const QString & {
            return timeKey(chats.at(j < index ? j : j + 1));
        };
        const auto count = [&](auto holds) {
            qsizetype low = 0;
            qsizetype high = chats.size() - 1;
            while (low < high) {
                const qsizetype middle = low + (high - low) / 2;
                if (holds(other(middle))) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            return low;
        };
        const qsizetype newer = count([&key](const QString &o) { return o > key; });
        const qsizetype notOlder = count([&key](const QString &o) { return !(o < key); });
        const qsizetype target = std::clamp(index, newer, notOlder);
        if (target != index) {
            chats.move(index, target);
        }
        return;
    }
    qsizetype newer = 0;
    qsizetype notOlder = 0;
    const QString *previous = nullptr;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (i == index) {
            continue;
        }
        const QString &other = timeKey(chats.at(i));
        if (previous && *previous < other) {
            chats.stableSort(newerFirst);
            return;
        }
        previous = &other;
        newer += other > key ? 1 : 0;
        notOlder += other < key ? 0 : 1;
    }
    const qsizetype target = std::clamp(index, newer, notOlder);
    if (target != index) {
        chats.move(index, target);
    }
}

// Where a message with this id goes in a list ordered by id, and whether it is there
// already. A list that is not in order (as the server sent it) gives no position.
struct Slot
{
    bool present = false;
    std::optional<qsizetype> at;
};

Slot slotFor(const ChatMessages &messages, qint64 id)
{
    // Messages known to be in order (the usual case) are not read for it; a new message
    // mostly comes after all of them.
    if (messages.isOrdered() || std::is_sorted(messages.cbegin(), messages.cend(), byId)) {
        if (messages.isEmpty() || messages.last().id < id) {
            return {false, messages.size()};
        }
        const auto it = std::lower_bound(messages.cbegin(), messages.cend(), id, idBelow);
        return {it != messages.cend() && it->id == id, qsizetype(it - messages.cbegin())};
    }
    const bool present = std::any_of(messages.cbegin(), messages.cend(),
                                     [id](const ChatMessage &m) { return m.id == id; });
    return {present, std::nullopt};
}

qsizetype indexOfMessage(const ChatMessages &messages, qint64 id)
{
    // Changes mostly concern recent messages, at the end.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

// The chat list taken out of the store for one change, to be put back with assign. The
// lists share their records: a screen that holds the list, a chat or its messages keeps
// seeing them unchanged, and the change copies only the pointers of the lists it changes
// and the one chat it edits, never the other chats or the messages.
ChatRooms takeChats(StoreList<ChatRoom, ChatRooms> &list)
{
    return std::exchange(list.items, {});
}

// The messages of a chat's reply; the whole chat is read, so that it fails as a chat would.
ChatMessages messagesOfChat(const Json::Object &reply)
{
    return ChatRoom::fromJson(AppState::dataOrBody(reply)).messages;
}

std::optional<ChatMessage> readMessage(const Json::Value &raw)
{
    if (!raw.is_object()) {
        return std::nullopt;
    }
    try {
        return ChatMessage::fromJson(raw.get_object());
    } catch (const std::exception &error) {
        qCDebug(lcStore).noquote()
            << QStringLiteral("Unable to parse a message: ") + errorText(error);
        return std::nullopt;
    }
}

} // namespace

qsizetype AppState::_chatIndex(qint64 chatId) const
{
    const ChatRooms &chats = _chats.items;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (chats.at(i).id == chatId) {
            return i;
        }
    }
    return -1;
}

QCoro::Task<void> AppState::refreshChats(std::optional<QString> search)
{
    const Epoch epoch = _epochNow();
    if (search) {
        _chatSearch = search->trimmed();
    }
    const quint64 load = ++_chatListLoads;
    // Read off the UI thread when large.
    QCoro::Task<Decoded<ParsedChats>> task =
        _api->getDecoded(QStringLiteral("/chats"), _chatQueryParams(),
                         TolerantChatListReader{QStringLiteral("chats")});
    Decoded<ParsedChats> reply;
    try {
        reply = co_await std::move(task);
    } catch (...) {
        if (search && !_stale(epoch)) {
            notify();
        }
        throw;
    }
    // Loads overlap while the user types a search: only the latest one's answer counts.
    if (_stale(epoch) || load != _chatListLoads) {
        co_return;
    }
    _chats.assign(takeChatList(reply.take()));
    _keepActiveChatValid();
    _sendPendingDrafts();
    QCoro::Task<void> subscribing = _subscribeRealtimeChannelsAfterLoad();
    co_await std::move(subscribing);
    if (_stale(epoch)) {
        co_return;
    }
    _syncWindowsUnreadBadge();
    notify();
}

QCoro::Task<void> AppState::setArchivedChatsVisible(bool visible)
{
    if (visible == _showArchivedChats) {
        co_return;
    }
    _showArchivedChats = visible;
    _activeChatId.reset();
    notify();
    QCoro::Task<void> task = refreshChats();
    co_await std::move(task);
}

void AppState::selectChat(qint64 chatId)
{
    _activeChatId = chatId;
    _markReadBehind(chatId);
    notify();
}

void AppState::clearActiveChat()
{
    _activeChatId.reset();
    notify();
}

void AppState::setChatOnScreen(const void *view, std::optional<qint64> chatId)
{
    const bool before = _activeChatId && chatOnScreen(*_activeChatId);
    if (chatId) {
        _chatsOnScreen.insert(view, *chatId);
    } else {
        _chatsOnScreen.remove(view);
    }
    if (before || !_activeChatId || !chatOnScreen(*_activeChatId)) {
        return;
    }
    // What arrived while nobody looked is read now.
    const qsizetype index = _chatIndex(*_activeChatId);
    if (index >= 0 && _chats.items.at(index).unreadCount != 0) {
        _markReadBehind(*_activeChatId);
    }
}

bool AppState::chatOnScreen(qint64 chatId) const
{
    for (auto it = _chatsOnScreen.cbegin(); it != _chatsOnScreen.cend(); ++it) {
        if (it.value() == chatId) {
            return true;
        }
    }
    return false;
}

std::optional<QString> AppState::chatComposerText(qint64 chatId) const
{
    const auto it = _chatComposerTexts.constFind(chatId);
    if (it != _chatComposerTexts.cend()) {
        return *it;
    }
    // What this device holds and the server does not yet is newer than the server's draft.
    const std::optional<qint64> userId = _currentUserId();
    if (!userId) {
        return std::nullopt;
    }
    try {
        const std::optional<LocalDraft> local = LocalDrafts(*_localStore).chat(*userId, chatId);
        if (local && local->pending) {
            return local->deleted ? QString() : local->body;
        }
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to read a local chat draft: ") + errorText(error);
    }
    return std::nullopt;
}

void AppState::setChatComposerText(qint64 chatId, QString text)
{
    // No notification: only composers read it, when they start on a chat.
    _chatComposerTexts.insert(chatId, std::move(text));
}

std::optional<ChatRoom> AppState::activeChat() const
{
    if (!_activeChatId) {
        return std::nullopt;
    }
    const qsizetype index = _chatIndex(*_activeChatId);
    if (index < 0) {
        return std::nullopt;
    }
    return _chats.items.at(index);
}

void AppState::_markReadBehind(qint64 chatId)
{
    runDetached(markRead(chatId), QStringLiteral("Unable to mark the chat read"), lcStore(),
                QtWarningMsg);
}

QCoro::Task<void> AppState::markRead(qint64 chatId)
{
    // The local count is cleared before the request and stays cleared when it fails.
    const qsizetype index = _chatIndex(chatId);
    if (index >= 0 && _chats.items.at(index).unreadCount != 0) {
        ChatRooms chats = takeChats(_chats);
        chats.edit(index).unreadCount = 0;
        _chats.assign(std::move(chats));
        _syncWindowsUnreadBadge();
        notify();
    }
    QCoro::Task<Json::Object> task = _api->post(chatPath(chatId) + QStringLiteral("/read"), {});
    co_await std::move(task);
}

QCoro::Task<void> AppState::markDelivered(qint64 chatId, qint64 messageId)
{
    Json::Object body;
    body["last_message_id"] = messageId;
    QCoro::Task<Json::Object> task =
        _api->post(chatPath(chatId) + QStringLiteral("/delivered"), std::move(body));
    co_await std::move(task);
}

QCoro::Task<void> AppState::markUnread(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task = _api->post(chatPath(chatId) + QStringLiteral("/unread"), {});
    co_await std::move(task);
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> refresh = _refreshAfterAction(refreshChats());
    co_await std::move(refresh);
}

QCoro::Task<void> AppState::muteChat(qint64 chatId, bool muted)
{
    const Epoch epoch = _epochNow();
    const QString path = chatPath(chatId) + QStringLiteral("/mute");
    std::optional<QCoro::Task<Json::Object>> task;
    if (muted) {
        Json::Object body;
        body["duration_minutes"] = kMuteMinutes;
        task.emplace(_api->post(path, std::move(body)));
    } else {
        task.emplace(_api->del(path));
    }
    co_await std::move(*task);
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> refresh = _refreshAfterAction(refreshChats());
    co_await std::move(refresh);
}

QCoro::Task<void> AppState::pinChat(qint64 chatId, bool pinned)
{
    const Epoch epoch = _epochNow();
    const QString path = chatPath(chatId) + QStringLiteral("/pin");
    std::optional<QCoro::Task<Json::Object>> task;
    if (pinned) {
        task.emplace(_api->post(path, Json::Object()));
    } else {
        task.emplace(_api->del(path));
    }
    co_await std::move(*task);
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> refresh = _refreshAfterAction(refreshChats());
    co_await std::move(refresh);
}

void AppState::_dropChat(qint64 chatId)
{
    bool changed = false;
    const qsizetype index = _chatIndex(chatId);
    if (index >= 0) {
        ChatRooms chats = takeChats(_chats);
        chats.removeAt(index);
        _chats.assign(std::move(chats));
        changed = true;
    }
    if (_activeChatId == chatId) {
        _activeChatId.reset();
        changed = true;
    }
    if (!changed) {
        return;
    }
    // The chat's unread messages leave the total with it.
    if (index >= 0) {
        _syncWindowsUnreadBadge();
    }
    notify();
}

QCoro::Task<void> AppState::closeChat(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task =
        _api->post(chatPath(chatId) + QStringLiteral("/archive"), Json::Object());
    co_await std::move(task);
    if (!_stale(epoch)) {
        _dropChat(chatId);
    }
}

QCoro::Task<void> AppState::unarchiveChat(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task = _api->del(chatPath(chatId) + QStringLiteral("/archive"));
    co_await std::move(task);
    if (!_stale(epoch)) {
        _dropChat(chatId);
    }
}

QCoro::Task<void> AppState::deleteChat(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task = _api->del(chatPath(chatId));
    co_await std::move(task);
    if (!_stale(epoch)) {
        _dropChat(chatId);
    }
}

QCoro::Task<void> AppState::clearChat(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task =
        _api->post(chatPath(chatId) + QStringLiteral("/clear"), Json::Object());
    co_await std::move(task);
    if (_stale(epoch)) {
        co_return;
    }
    const qsizetype index = _chatIndex(chatId);
    if (index < 0) {
        co_return;
    }
    ChatRooms chats = takeChats(_chats);
    ChatRoom &cleared = chats.edit(index);
    cleared.messages = ChatMessages();
    cleared.unreadCount = 0;
    _chats.assign(std::move(chats));
    _syncWindowsUnreadBadge();
    notify();
}

QCoro::Task<void> AppState::saveChatDraft(qint64 chatId, QString text,
                                          std::optional<qint64> replyToMessageId)
{
    LocalDraft draft;
    draft.pending = true;
    draft.body = std::move(text);
    draft.replyTo = replyToMessageId;
    QCoro::Task<void> task = _changeChatDraft(chatId, std::move(draft));
    co_await std::move(task);
}

QCoro::Task<void> AppState::_changeChatDraft(qint64 chatId, LocalDraft draft)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    // What was typed is on this device before it goes anywhere.
    if (userId) {
        LocalDrafts(*_localStore).putChat(*userId, chatId, draft);
    }
    ChatDraftLine &line = _chatDraftLines[chatId];
    const quint64 turn = ++line.made;
    const std::shared_ptr<PreferenceSaveLink> before = line.tail;
    const auto link = std::make_shared<PreferenceSaveLink>();
    line.tail = link;
    if (before) {
        co_await before->wait();
    }
    const auto latest = [this, chatId, turn] { return _chatDraftLines.value(chatId).made == turn; };
    std::exception_ptr failure;
    if (!_stale(epoch) && latest()) {
        try {
            const QString path = chatPath(chatId) + QStringLiteral("/draft");
            std::optional<QCoro::Task<Json::Object>> task;
            if (draft.deleted) {
                task.emplace(_api->del(path));
            } else {
                Json::Object body;
                body["body"] = Json::fromQString(draft.body);
                if (draft.replyTo) {
                    body["reply_to_message_id"] = *draft.replyTo;
                }
                task.emplace(_api->put(path, std::move(body)));
            }
            co_await std::move(*task);
            if (!_stale(epoch)) {
                // The server holds it; a later change still waiting keeps its own entry.
                if (userId && latest()) {
                    LocalDrafts drafts(*_localStore);
                    if (draft.deleted) {
                        drafts.removeChat(*userId, chatId);
                    } else {
                        draft.pending = false;
                        drafts.putChat(*userId, chatId, draft);
                    }
                }
                // A composer built for the chat later starts from this, not the last list
                // load's draft.
                _setChatDraft(chatId, draft.deleted
                                          ? std::nullopt
                                          : std::optional<ChatDraft>(ChatDraft{draft.body}));
            }
        } catch (const ApiException &error) {
            // Refused: sending it again would be refused again. The text stays on this device.
            if (!_stale(epoch) && userId && latest() && error.statusCode >= 400 &&
                error.statusCode < 500) {
                draft.pending = false;
                LocalDrafts(*_localStore).putChat(*userId, chatId, draft);
            }
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The line goes on after a failed step and after the store has gone, so that no later
    // step waits for ever; only this caller sees the failure.
    link->end();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void AppState::_sendPendingDrafts()
{
    const std::optional<qint64> userId = _currentUserId();
    if (!userId || !_api->tokens().token()) {
        return;
    }
    try {
        LocalDrafts drafts(*_localStore);
        for (const qint64 chatId : drafts.pendingChats(*userId)) {
            const auto line = _chatDraftLines.constFind(chatId);
            // A change on its way sends the latest text itself.
            if (line != _chatDraftLines.cend() && line->tail && !line->tail->ended()) {
                continue;
            }
            if (std::optional<LocalDraft> draft = drafts.chat(*userId, chatId)) {
                runDetached(_changeChatDraft(chatId, std::move(*draft)),
                            QStringLiteral("Unable to save a chat draft"), lcStore(), QtWarningMsg);
            }
        }
        for (const qint64 chatId : drafts.chatsWithUnconfirmed(*userId)) {
            if (!_confirmingSends.contains(chatId)) {
                runDetached(_resolveUnconfirmed(chatId),
                            QStringLiteral("Unable to look for an unanswered message"), lcStore(),
                            QtWarningMsg);
            }
        }
        for (const QString &kind : drafts.pendingPosts(*userId)) {
            runDetached(_resendPostDraft(kind), QStringLiteral("Unable to save a draft"), lcStore(),
                        QtWarningMsg);
        }
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to read the local drafts: ") + errorText(error);
    }
}

void AppState::_setChatDraft(qint64 chatId, std::optional<ChatDraft> draft)
{
    const qsizetype index = _chatIndex(chatId);
    if (index < 0) {
        return;
    }
    const std::optional<ChatDraft> &held = _chats.items.at(index).draft;
    const auto body = [](const std::optional<ChatDraft> &d) {
        return d ? d->body.value_or(QString()) : QString();
    };
    if (bool(held) == bool(draft) && body(held) == body(draft)) {
        return;
    }
    ChatRooms chats = takeChats(_chats);
    chats.edit(index).draft = std::move(draft);
    _chats.assign(std::move(chats));
    notify();
}

QCoro::Task<void> AppState::deleteChatDraft(qint64 chatId)
{
    LocalDraft draft;
    draft.pending = true;
    draft.deleted = true;
    QCoro::Task<void> task = _changeChatDraft(chatId, std::move(draft));
    co_await std::move(task);
}

void AppState::_endSessionDrafts(SignOut kind)
{
    if (!_user) {
        return;
    }
    const qint64 userId = _user->id;
    if (kind == SignOut::full) {
        _removeLocalCopies(userId);
        return;
    }
    try {
        LocalDrafts drafts(*_localStore);
        // What the composers held that the server may not have; it comes back at the user's
        // next sign-in on this device.
        for (auto it = _chatComposerTexts.cbegin(); it != _chatComposerTexts.cend(); ++it) {
            const std::optional<LocalDraft> held = drafts.chat(userId, it.key());
            const bool empty = it.value().trimmed().isEmpty();
            if (held ? (held->deleted ? empty : held->body == it.value()) : empty) {
                continue;
            }
            LocalDraft kept;
            kept.pending = true;
            kept.deleted = empty;
            kept.body = it.value();
            drafts.putChat(userId, it.key(), kept);
        }
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to keep the unsent texts: ") + errorText(error);
    }
}

void AppState::_removeLocalCopies(std::optional<qint64> userId)
{
    // The user chose to leave: nothing of theirs stays on this device. What the server had
    // accepted it keeps.
    try {
        if (userId) {
            LocalDrafts(*_localStore).removeAll(*userId);
        }
        // The post drafts kept before they were kept per user.
        _localStore->remove(QStringLiteral("draft:load"));
        _localStore->remove(QStringLiteral("draft:vehicle"));
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to remove the local drafts: ") + errorText(error);
    }
}

void AppState::_putAwayUserTexts()
{
    // Kept as when the session ends without the user choosing it.
    _endSessionDrafts(SignOut::refused);
    _chatComposerTexts.clear();
    _chatDraftLines.clear();
    _activeChatId.reset();
}

QCoro::Task<void> AppState::sendTyping(qint64 chatId, bool typing)
{
    Json::Object body;
    body["typing"] = typing;
    QCoro::Task<Json::Object> task =
        _api->post(chatPath(chatId) + QStringLiteral("/typing"), std::move(body));
    co_await std::move(task);
}

QCoro::Task<void> AppState::sendMessage(qint64 chatId, QString text,
                                        std::optional<qint64> replyToMessageId)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    const qint64 before = _newestMessageId(chatId);
    Json::Object body;
    body["message_type"] = "text";
    body["body"] = Json::fromQString(text);
    if (replyToMessageId) {
        body["reply_to_message_id"] = *replyToMessageId;
    }
    QCoro::Task<Json::Object> task =
        _api->post(chatPath(chatId) + QStringLiteral("/messages"), std::move(body));
    QCoro::Task<ChangeOutcome<Json::Object>> sending = awaitChange(std::move(task));
    const auto [reply, failure, unknown] = co_await std::move(sending);
    if (_gone(epoch)) {
        co_return;
    }
    // The request went out and no answer came: the server may have taken it. The chat tells.
    if (unknown && !_stale(epoch)) {
        // Kept on this device while the chat is asked: an app that quits meanwhile asks at its
        // next start.
        if (userId) {
            try {
                LocalDrafts(*_localStore).addUnconfirmed(*userId, chatId, {text, before});
            } catch (const std::exception &error) {
                qCWarning(lcStore).noquote()
                    << QStringLiteral("Unable to keep an unsent message: ") + errorText(error);
            }
        }
        ++_confirmingSends[chatId];
        QCoro::Task<bool> checking = _wasSent(chatId, text, before);
        const bool sent = co_await std::move(checking);
        if (_gone(epoch)) {
            co_return;
        }
        if (--_confirmingSends[chatId] == 0) {
            _confirmingSends.remove(chatId);
        }
        // Found, or given back to the composer below.
        if (userId) {
            try {
                LocalDrafts(*_localStore).removeUnconfirmed(*userId, chatId, text);
            } catch (const std::exception &error) {
                qCWarning(lcStore).noquote()
                    << QStringLiteral("Unable to forget an unsent message: ") + errorText(error);
            }
        }
        if (sent) {
            co_return;
        }
    }
    if (failure && _stale(epoch)) {
        // The session that sent it has ended: the text must not reach whoever comes next.
        _keepUnsentAfterSession(userId, chatId, text);
        throw ClientClosedError(QStringLiteral("The session has ended."));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!_stale(epoch)) {
        _mergeSentMessage(chatId, reply);
    }
}

qint64 AppState::_newestMessageId(qint64 chatId) const
{
    qint64 newest = 0;
    if (const qsizetype index = _chatIndex(chatId); index >= 0) {
        for (const ChatMessage &message : _chats.items.at(index).messages) {
            newest = std::max(newest, message.id);
        }
    }
    return newest;
}

bool AppState::_holdsOwnMessage(qint64 chatId, const QString &text, qint64 before,
                                const std::optional<QString> &file) const
{
    const qsizetype index = _chatIndex(chatId);
    if (index < 0) {
        return false;
    }
    const std::optional<qint64> me = _currentUserId();
    const ChatMessages &messages = _chats.items.at(index).messages;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const ChatMessage &message = messages.at(i);
        if (message.id <= before) {
            continue;
        }
        if (message.sender->id != me) {
            continue;
        }
        if (file ? message.attachmentName == *file &&
                       message.body.value_or(QString()).trimmed() == text
                 : message.body == text) {
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> AppState::_wasSent(qint64 chatId, QString text, qint64 before,
                                     std::optional<QString> file)
{
    const Epoch epoch = _epochNow();
    std::chrono::milliseconds wait = _timings.sentCheckRetryFirst;
    for (;;) {
        // The realtime echo of the message may have brought it already.
        if (_holdsOwnMessage(chatId, text, before, file)) {
            co_return true;
        }
        bool answered = false;
        try {
            QCoro::Task<void> reading = _syncChatMessages(chatId);
            co_await std::move(reading);
            answered = true;
        } catch (const ClientClosedError &) {
            co_return false;
        } catch (const ApiException &) {
            // The server answered; what it holds of the chat is not known.
        } catch (...) {
        }
        if (_stale(epoch)) {
            co_return false;
        }
        if (answered) {
            co_return _holdsOwnMessage(chatId, text, before, file);
        }
        qCDebug(lcStore).noquote()
            << QStringLiteral("A sent message's chat cannot be read yet; asking again.");
        QCoro::Task<> sleeping = QCoro::sleepFor(wait);
        co_await std::move(sleeping);
        if (_stale(epoch)) {
            co_return false;
        }
        wait = std::min(wait * 2, _timings.sentCheckRetryLongest);
    }
}

void AppState::_keepUnsentAfterSession(std::optional<qint64> userId, qint64 chatId,
                                       const QString &text)
{
    if (!userId || text.trimmed().isEmpty()) {
        return;
    }
    // Still the user's (a sign-out under way, or their next session): the end of that
    // session decides about it with the composers' other texts.
    if (_user) {
        if (_user->id == *userId) {
            const QString typed = _chatComposerTexts.value(chatId);
            _chatComposerTexts.insert(
                chatId, typed.trimmed().isEmpty() ? text : text + QLatin1Char('\n') + typed);
        }
        return;
    }
    // Only a session the server ended keeps its texts on this device.
    if (_sessionEnded) {
        _keepTextLocally(*userId, chatId, text);
    }
}

void AppState::_keepTextLocally(qint64 userId, qint64 chatId, const QString &text)
{
    try {
        LocalDrafts drafts(*_localStore);
        const std::optional<LocalDraft> held = drafts.chat(userId, chatId);
        LocalDraft kept;
        kept.pending = true;
        kept.body = held && !held->deleted && !held->body.trimmed().isEmpty()
                        ? text + QLatin1Char('\n') + held->body
                        : text;
        drafts.putChat(userId, chatId, kept);
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("Unable to keep an unsent message: ") + errorText(error);
    }
}

QCoro::Task<void> AppState::_resolveUnconfirmed(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    if (!userId) {
        co_return;
    }
    ++_confirmingSends[chatId];
    QCoro::Task<void> reading = _syncChatMessages(chatId);
    const Outcome<void> read = co_await attempt(this, std::move(reading));
    if (_gone(epoch)) {
        co_return;
    }
    if (--_confirmingSends[chatId] == 0) {
        _confirmingSends.remove(chatId);
    }
    // Asked again when the server next answers.
    read.rethrow();
    if (_stale(epoch)) {
        co_return;
    }
    LocalDrafts drafts(*_localStore);
    for (const LocalDrafts::Unconfirmed &message : drafts.unconfirmed(*userId, chatId)) {
        if (!_holdsOwnMessage(chatId, message.body, message.after)) {
            // Not sent: the text is the chat's again, as a failed send's is.
            if (_chatComposerTexts.contains(chatId)) {
                _keepUnsentAfterSession(userId, chatId, message.body);
            } else {
                _keepTextLocally(*userId, chatId, message.body);
            }
        }
        drafts.removeUnconfirmed(*userId, chatId, message.body);
    }
}

void AppState::_mergeSentMessage(qint64 chatId, const std::optional<Json::Object> &reply)
{
    // The list reload is due even when the reply cannot be read: the message was sent. Then
    // the chat is read again for it, and the send counts as done, so that it is not repeated.
    _scheduleChatRefresh();
    std::optional<ChatMessage> message;
    if (reply) {
        try {
            message = ChatMessage::fromJson(dataOrBody(*reply));
        } catch (const std::exception &error) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("Unable to read a sent message: ") + errorText(error);
        }
    } else {
        qCDebug(lcStore).noquote() << QStringLiteral("Unable to read a sent message's answer");
    }
    if (message) {
        _mergeIncoming(*message);
        return;
    }
    runDetached(_syncChatMessages(chatId), QStringLiteral("Unable to reload the chat"), lcStore(),
                QtWarningMsg);
}

QCoro::Task<void> AppState::sendAttachment(qint64 chatId, ApiUpload upload,
                                           std::optional<QString> caption, QString messageType,
                                           std::optional<qint64> replyToMessageId)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    const qint64 before = _newestMessageId(chatId);
    ApiFields fields;
    fields.append({QStringLiteral("message_type"), messageType});
    const QString body = caption ? caption->trimmed() : QString();
    if (!body.isEmpty()) {
        fields.append({QStringLiteral("body"), body});
    }
    if (replyToMessageId) {
        fields.append({QStringLiteral("reply_to_message_id"), QString::number(*replyToMessageId)});
    }
    const QString fileName = upload.filename;
    QList<ApiUpload> uploads{std::move(upload)};
    QCoro::Task<Json::Object> task = _api->multipartPost(
        chatPath(chatId) + QStringLiteral("/messages"), std::move(uploads), std::move(fields));
    QCoro::Task<ChangeOutcome<Json::Object>> sending = awaitChange(std::move(task));
    const auto [reply, failure, unknown] = co_await std::move(sending);
    if (_gone(epoch)) {
        co_return;
    }
    // As for a text: the upload went out and no answer came, so the chat tells whether the
    // file arrived before the caller gives the caption back.
    if (unknown && !_stale(epoch)) {
        ++_confirmingSends[chatId];
        QCoro::Task<bool> checking = _wasSent(chatId, body, before, fileName);
        const bool sent = co_await std::move(checking);
        if (_gone(epoch)) {
            co_return;
        }
        if (--_confirmingSends[chatId] == 0) {
            _confirmingSends.remove(chatId);
        }
        if (sent) {
            co_return;
        }
    }
    if (failure && _stale(epoch)) {
        // The session that sent it has ended: the caption goes back to the same user only.
        _keepUnsentAfterSession(userId, chatId, body);
        throw ClientClosedError(QStringLiteral("The session has ended."));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!_stale(epoch)) {
        _mergeSentMessage(chatId, reply);
    }
}

QCoro::Task<void> AppState::editMessage(qint64 messageId, QString body)
{
    const Epoch epoch = _epochNow();
    Json::Object request;
    request["body"] = Json::fromQString(body);
    QCoro::Task<Json::Object> task = _api->put(messagePath(messageId), std::move(request));
    const Json::Object reply = co_await std::move(task);
    if (!_stale(epoch)) {
        _mergeUpdated(ChatMessage::fromJson(dataOrBody(reply)));
    }
}

QCoro::Task<void> AppState::deleteMessage(qint64 messageId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task = _api->del(messagePath(messageId));
    co_await std::move(task);
    if (!_stale(epoch)) {
        _removeMessage(messageId);
    }
}

QCoro::Task<void> AppState::deleteMessageForEveryone(qint64 messageId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task =
        _api->del(messagePath(messageId) + QStringLiteral("/everyone"));
    const Json::Object reply = co_await std::move(task);
    if (!_stale(epoch)) {
        _mergeUpdated(ChatMessage::fromJson(dataOrBody(reply)));
    }
}

QCoro::Task<void> AppState::reactToMessage(qint64 messageId, QString reaction)
{
    const Epoch epoch = _epochNow();
    Json::Object body;
    body["reaction"] = Json::fromQString(reaction);
    QCoro::Task<Json::Object> task =
        _api->post(messagePath(messageId) + QStringLiteral("/reactions"), std::move(body));
    const Json::Object reply = co_await std::move(task);
    if (!_stale(epoch)) {
        _mergeUpdated(ChatMessage::fromJson(dataOrBody(reply)));
    }
}

bool AppState::_mergeIncomingMessage(const Json::Value &raw)
{
    const std::optional<ChatMessage> read = readMessage(raw);
    return read && _mergeIncoming(*read);
}

bool AppState::_mergeIncoming(const ChatMessage &message)
{
    if (message.id == 0 || message.chatRoomId == 0) {
        return false;
    }
    const qsizetype index = _chatIndex(message.chatRoomId);
    if (index < 0) {
        return false;
    }
    const ChatRoom &chat = _chats.items.at(index);
    const Slot slot = slotFor(chat.messages, message.id);
    const bool own = message.sender->id == _currentUserId();
    // Read only while someone sees it.
    const bool open = _activeChatId == chat.id && chatOnScreen(chat.id);
    if (slot.present) {
        // A chat list answered after the server stored the message can bring it before its
        // event, counted unread; the open chat still reads it.
        if (open && !own && chat.unreadCount != 0) {
            _markReadBehind(message.chatRoomId);
        }
        return true;
    }

    const bool inTimeOrder = _chatsInTimeOrder == _chats.revision;
    ChatRooms chats = takeChats(_chats);
    ChatRoom &merged = chats.edit(index);
    if (slot.at) {
        merged.messages.insert(*slot.at, message);
    } else {
        merged.messages.append(message);
        merged.messages.stableSort(byId);
    }
    if (!own && !open) {
        ++merged.unreadCount;
    }
    if (message.createdAt) {
        merged.lastMessageAt = message.createdAt;
    }
    placeByTime(chats, index, inTimeOrder);
    _chats.assign(std::move(chats));
    _chatsInTimeOrder = _chats.revision;
    _syncWindowsUnreadBadge();
    if (!own) {
        _alertIncomingMessage(message);
    }
    notify();
    if (!own) {
        runDetached(markDelivered(message.chatRoomId, message.id),
                    QStringLiteral("Unable to mark the message delivered"), lcStore(),
                    QtWarningMsg);
        if (open) {
            _markReadBehind(message.chatRoomId);
        }
    }
    return true;
}

bool AppState::_mergeUpdatedMessage(const Json::Value &raw)
{
    const std::optional<ChatMessage> read = readMessage(raw);
    return read && _mergeUpdated(*read);
}

bool AppState::_mergeUpdated(const ChatMessage &message)
{
    if (message.id == 0 || message.chatRoomId == 0) {
        return false;
    }
    const qsizetype index = _chatIndex(message.chatRoomId);
    if (index < 0) {
        return false;
    }
    const ChatRoom &chat = _chats.items.at(index);
    const qsizetype at = indexOfMessage(chat.messages, message.id);
    if (at < 0) {
        return false;
    }
    ChatRooms chats = takeChats(_chats);
    ChatMessages &messages = chats.edit(index).messages;
    messages.replace(at, message);
    // The replies that quote it quote it as it is now (a message deleted for everyone is
    // quoted as deleted at once); replies come after what they quote.
    std::shared_ptr<const ChatMessage> quoted;
    for (qsizetype i = at + 1; i < messages.size(); ++i) {
        const ChatMessage &each = messages.at(i);
        if (!each.replyTo || each.replyTo->id != message.id) {
            continue;
        }
        if (!quoted) {
            quoted = std::make_shared<const ChatMessage>(message);
        }
        ChatMessage reply = each;
        reply.replyTo = quoted;
        messages.replace(i, std::move(reply));
    }
    _chats.assign(std::move(chats));
    notify();
    return true;
}

void AppState::_removeMessage(qint64 messageId)
{
    const ChatRooms &chats = _chats.items;
    for (qsizetype index = 0; index < chats.size(); ++index) {
        const qsizetype at = indexOfMessage(chats.at(index).messages, messageId);
        if (at < 0) {
            continue;
        }
        ChatRooms next = takeChats(_chats);
        next.edit(index).messages.removeAt(at);
        _chats.assign(std::move(next));
        notify();
        return;
    }
}

QCoro::Task<void> AppState::_syncChatMessages(qint64 chatId)
{
    const Epoch epoch = _epochNow();
    qsizetype index = _chatIndex(chatId);
    if (index < 0) {
        QCoro::Task<void> refresh = refreshChats();
        co_await std::move(refresh);
        co_return;
    }
    qint64 highest = 0;
    for (const ChatMessage &message : _chats.items.at(index).messages) {
        highest = std::max(highest, message.id);
    }
    ApiQuery query;
    if (highest > 0) {
        query.append({QStringLiteral("last_message_id"), QString::number(highest)});
    }
    query.append({QStringLiteral("limit"), QString::fromLatin1(kSyncPageSize)});
    // A long page is read off the UI thread.
    QCoro::Task<Decoded<ChatMessages>> task =
        _api->getDecoded(chatPath(chatId), std::move(query), messagesOfChat);
    Decoded<ChatMessages> reply = co_await std::move(task);
    if (_stale(epoch)) {
        co_return;
    }
    ChatMessages remote = reply.take();
    if (remote.isEmpty()) {
        co_return;
    }
    // Refreshes may have replaced and reordered the list during the request.
    index = _chatIndex(chatId);
    if (index < 0) {
        co_return;
    }
    const bool inTimeOrder = _chatsInTimeOrder == _chats.revision;
    ChatRooms chats = takeChats(_chats);
    ChatRoom &chat = chats.edit(index);
    ChatMessages stored = std::move(chat.messages);
    if (!stored.isOrdered() && !std::is_sorted(stored.cbegin(), stored.cend(), byId)) {
        stored.stableSort(byId);
    }
    remote.stableSort(byId);

    const std::optional<qint64> me = _currentUserId();
    ChatMessages merged;
    merged.reserve(stored.size() + remote.size());
    // One id, one message: a later copy of an id replaces the earlier one. The messages
    // are shared with the lists they come from, not copied.
    auto put = [&merged](const ChatMessages &from, qsizetype at) {
        if (!merged.isEmpty() && merged.last().id == from.at(at).id) {
            merged.replaceFrom(merged.size() - 1, from, at);
        } else {
            merged.appendFrom(from, at);
        }
    };
    qint64 added = 0;
    qint64 newest = 0;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < stored.size() || j < remote.size()) {
        if (j == remote.size() || (i < stored.size() && stored.at(i).id < remote.at(j).id)) {
            put(stored, i++);
            continue;
        }
        const qsizetype from = j++;
        const ChatMessage &incoming = remote.at(from);
        const bool own = incoming.sender->id == me;
        if (!own) {
            newest = std::max(newest, incoming.id);
        }
        bool known = !merged.isEmpty() && merged.last().id == incoming.id;
        while (i < stored.size() && stored.at(i).id == incoming.id) {
            known = true;
            ++i;
        }
        // Only messages not held before raise the count.
        if (!known && !own) {
            ++added;
        }
        put(remote, from);
    }

    const bool open = _activeChatId == chatId && chatOnScreen(chatId);
    if (!open) {
        chat.unreadCount += added;
    }
    if (merged.last().createdAt) {
        chat.lastMessageAt = merged.last().createdAt;
    }
    chat.messages = std::move(merged);
    placeByTime(chats, index, inTimeOrder);
    _chats.assign(std::move(chats));
    _chatsInTimeOrder = _chats.revision;
    _syncWindowsUnreadBadge();
    notify();
    if (newest > 0) {
        runDetached(markDelivered(chatId, newest),
                    QStringLiteral("Unable to mark the message delivered"), lcStore(),
                    QtWarningMsg);
        if (open) {
            _markReadBehind(chatId);
        }
    }
}

void AppState::_scheduleChatRefresh()
{
    _restartDebounce(_chatRefreshTimer, _timings.chatRefreshDebounce, [this] {
        runDetached(refreshChats(), QStringLiteral("Unable to refresh the chats"), lcStore(),
                    QtWarningMsg);
    });
}

QCoro::Task<void> AppState::blockUser(qint64 userId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task = _api->post(
        QStringLiteral("/users/") + ApiClient::pathSegment(userId) + QStringLiteral("/block"),
        Json::Object());
    co_await std::move(task);
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> refresh = _refreshAfterAction(refreshChats());
    co_await std::move(refresh);
}

QCoro::Task<void> AppState::contactLoad(FreightLoad load)
{
    QCoro::Task<void> task =
        _contact(QStringLiteral("/chats/contact-load/") + ApiClient::pathSegment(load.id));
    co_await std::move(task);
}

QCoro::Task<void> AppState::contactVehicle(VehiclePost vehicle)
{
    QCoro::Task<void> task =
        _contact(QStringLiteral("/chats/contact-vehicle/") + ApiClient::pathSegment(vehicle.id));
    co_await std::move(task);
}

QCoro::Task<void> AppState::contactAdvertisement(AdvertisementBanner banner)
{
    QCoro::Task<void> task =
        _contact(QStringLiteral("/advertisements/") + ApiClient::pathSegment(banner.id) +
                 QStringLiteral("/contact"));
    co_await std::move(task);
}

QCoro::Task<void> AppState::_contact(QString path)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> task = _api->post(path, Json::Object());
    const Json::Object reply = co_await std::move(task);
    if (_stale(epoch)) {
        co_return;
    }
    const ChatRoom chat = ChatRoom::fromJson(dataOrBody(reply));
    _chatSearch.clear();
    // The new chat is not among the archived ones: left in that view, the list load would
    // drop the chat that was just opened.
    _showArchivedChats = false;
    _activeChatId = chat.id;
    notify();
    QCoro::Task<void> refresh = _refreshAfterAction(refreshChats());
    co_await std::move(refresh);
    if (!_stale(epoch)) {
        notify();
    }
}
