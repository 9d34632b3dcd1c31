// Who is typing, and how the user hears and sees new messages: the sound, the desktop toast
// and the once-per-message reservation that keeps one message from being announced twice.

#include "core/state/app_state.h"

#include "base/preview_line.h"
#include "platform/desktop_integration_service.h"
#include "platform/notification_sound_service.h"

#include <QTimer>
#include <algorithm>

namespace {

// How many announced message ids are remembered. It bounds both the memory and the linear search
// in _reserveWindowsNotification; a message older than that many announcements could be announced
// again.
constexpr qsizetype kNotifiedIdsLimit = 200;

// The separator keeps pairs apart that would otherwise read the same: chat 1 with user 23 gives
// "1:23", chat 12 with user 3 gives "12:3".
QString typingKey(qint64 chatId, qint64 userId)
{
    return QString::number(chatId) + QLatin1Char(':') + QString::number(userId);
}

// Accepts the flag as a boolean, as the whole number 1, or as the text "1" or "true". Anything
// else, including a missing value, null, a decimal or "TRUE", counts as not typing.
bool saysTyping(const Json::Value *value)
{
    if (!value) {
        return false;
    }
    if (value->is_bool()) {
        return value->get_bool();
    }
    if (value->is_int64()) {
        return value->get_int64() == 1;
    }
    if (value->is_uint64()) {
        return value->get_uint64() == 1;
    }
    if (value->is_string()) {
        const auto &text = value->get_string();
        return text == "1" || text == "true";
    }
    return false;
}

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

// Starts the wait over on each call, so a burst of calls ends in one call of fire, an interval
// after the last of them. The timer is passed by reference and its address is kept until the
// timeout, so it must be a member that lives as long as this object, not a local variable.
void AppState::_restartDebounce(QTimer *&timer, std::chrono::milliseconds interval,
                                std::function<void()> fire)
{
    if (timer) {
        // Stopped before the deferred deletion, since until the event loop deletes it a running
        // timer could still time out and fire a second time.
        timer->stop();
        timer->deleteLater();
    }
    auto *next = new QTimer(this);
    next->setSingleShot(true);
    next->setInterval(interval);
    QTimer **slot = &timer;
    connect(next, &QTimer::timeout, this, [this, next, slot, fire = std::move(fire)] {
        // The slot is cleared only while it still holds this timer, so that a newer one put there
        // is not lost.
        if (*slot == next) {
            *slot = nullptr;
        }
        // The deletion waits for the event loop, so the lambda and the fire it holds are still
        // alive on the next line. The slot is already empty by then, which lets fire start a new
        // wait through the same slot.
        next->deleteLater();
        fire();
    });
    timer = next;
    next->start();
}

// Returns the names in the order in which the users began typing, or an empty list for a chat
// without an entry.
QStringList AppState::typingNamesForChat(qint64 chatId) const
{
    QStringList names;
    const auto found = _typingUsers.constFind(chatId);
    if (found == _typingUsers.cend()) {
        return names;
    }
    names.reserve(found->size());
    for (const auto &[userId, name] : *found) {
        names.append(name);
    }
    return names;
}

// Keeps one entry and one expiry timer for each pair of chat and user. A "typing" event adds or
// renews both, and a "not typing" event removes them. If no further event comes, the timer removes
// the entry, so a lost stop event cannot leave a name standing.
void AppState::_handleTypingEvent(const Json::Object &payload)
{
    const qint64 chatId = Json::parsedInt(payload, "chat_room_id").value_or(0);
    const qint64 userId = Json::parsedInt(payload, "user_id").value_or(0);
    // A missing or unreadable id has become 0 and cannot name a chat or user. The user's own
    // typing is ignored too.
    if (chatId == 0 || userId == 0 || userId == _currentUserId()) {
        return;
    }
    const QString key = typingKey(chatId, userId);
    // The old timer goes first in both cases. If it stayed, a renewed entry would be removed at
    // the time set by the earlier event.
    if (QTimer *timer = _typingTimers.take(key)) {
        timer->stop();
        timer->deleteLater();
    }
    if (!saysTyping(payload.if_contains("typing"))) {
        // Passes false because the next line notifies in any case; true would notify twice.
        _removeTypingUser(chatId, userId, false);
        notify();
        return;
    }
    const Json::Value *nameValue = payload.if_contains("name");
    const QString name = nameValue ? Json::textFormOf(*nameValue) : QStringLiteral("User");
    QList<std::pair<qint64, QString>> users = _typingUsers.value(chatId);
    const auto existing = std::find_if(
        users.begin(), users.end(), [userId](const auto &entry) { return entry.first == userId; });
    // A user already listed keeps the place in the list and only gets the new name, so the names
    // do not change order with each event.
    if (existing != users.end()) {
        existing->second = name;
    } else {
        users.append({userId, name});
    }
    _typingUsers.insert(chatId, std::move(users));

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(_timings.typingExpiry);
    connect(timer, &QTimer::timeout, this,
            [this, chatId, userId] { _removeTypingUser(chatId, userId, true); });
    _typingTimers.insert(key, timer);
    timer->start();
    notify();
}

// Removes the entry together with its timer, and the chat's list once it is empty, so a chat
// listed in _typingUsers has at least one typing user. When the user is not listed it returns
// early and does not notify, even if notifyChange is set.
void AppState::_removeTypingUser(qint64 chatId, qint64 userId, bool notifyChange)
{
    QList<std::pair<qint64, QString>> users = _typingUsers.value(chatId);
    const qsizetype removed = users.removeIf([userId](const auto &e) { return e.first == userId; });
    if (removed == 0) {
        return;
    }
    if (users.isEmpty()) {
        _typingUsers.remove(chatId);
    } else {
        _typingUsers.insert(chatId, std::move(users));
    }
    // This can be the very timer whose timeout is calling this method, so it must be deleted later
    // and not at once.
    if (QTimer *timer = _typingTimers.take(typingKey(chatId, userId))) {
        timer->stop();
        timer->deleteLater();
    }
    if (notifyChange) {
        notify();
    }
}

// Plays the sound and shows the toast for one message, provided that new-message notifications are
// on and the id has not been announced yet.
void AppState::_alertIncomingMessage(const ChatMessage &message)
{
    // The preference is tested first, so a message that arrives while notifications are off does
    // not use up its reservation.
    if (!_notificationPreferences.newMessages || !_reserveWindowsNotification(message.id)) {
        return;
    }
    _sounds->playMessage(_notificationPreferences.soundEnabled);
    _showWindowsMessageNotification(message);
}

// Returns true for the first caller with a given id and false for later ones, and records the id
// in the same step. Callers must therefore ask only when they are about to announce.
bool AppState::_reserveWindowsNotification(qint64 messageId)
{
    // Without a real id two messages cannot be told apart, so each one passes and nothing is
    // recorded.
    if (messageId <= 0) {
        return true;
    }
    if (_notifiedMessageIds.contains(messageId)) {
        return false;
    }
    _notifiedMessageIds.append(messageId);
    // Ids are appended at the end, so the front is the oldest. With 200 held, adding one makes 201
    // and the first is dropped.
    while (_notifiedMessageIds.size() > kNotifiedIdsLimit) {
        _notifiedMessageIds.removeFirst();
    }
    return true;
}

void AppState::_showWindowsMessageNotification(const ChatMessage &message)
{
    runDetached(_desktop->showMessageNotification(_windowsSenderTitle(message.sender),
                                                  _windowsMessagePreview(message),
                                                  _windowsSenderImageUrl(message.sender)),
                QStringLiteral("Unable to show the message notification"), lcStore(), QtWarningMsg);
}

// Used when there is only a chat id, a preview text and a sender id instead of a whole message.
// The sender is looked up among the participants of the held chat; if the chat or the participant
// is not found, the toast has a general title and no picture. It makes no reservation itself.
void AppState::_showWindowsRealtimeMessageNotification(qint64 chatId, const QString &preview,
                                                       qint64 senderId)
{
    const UserProfile *sender = nullptr;
    for (const ChatRoom &chat : _chats.items) {
        if (chat.id != chatId) {
            continue;
        }
        for (const UserProfile &participant : chat.participants) {
            if (participant.id == senderId) {
                // Points into _chats.items, so the list must not change before the last use of
                // sender below. Nothing here suspends in between.
                sender = &participant;
                break;
            }
        }
        break;
    }
    const QString body = PreviewLine::of(preview);
    runDetached(_desktop->showMessageNotification(
                    sender ? _windowsSenderTitle(*sender) : QStringLiteral("New message"),
                    body.isEmpty() ? QStringLiteral("New message") : body,
                    sender ? _windowsSenderImageUrl(*sender) : std::nullopt),
                QStringLiteral("Unable to show the message notification"), lcStore(), QtWarningMsg);
}

// Prefers the company name to the person's name. Both are trimmed first, so a name of blanks
// counts as missing and the next choice is used.
QString AppState::_windowsSenderTitle(const UserProfile &sender)
{
    const QString company = sender.company.companyName.trimmed();
    if (!company.isEmpty()) {
        return company;
    }
    const QString name = sender.name.trimmed();
    return name.isEmpty() ? QStringLiteral("New message") : name;
}

// Gives no value for a missing or blank picture, so that resolveUri is not asked to make an
// address out of an empty text.
std::optional<QString> AppState::_windowsSenderImageUrl(const UserProfile &sender) const
{
    const QString picture = trimmedOrEmpty(sender.company.profilePictureUrl);
    if (picture.isEmpty()) {
        return std::nullopt;
    }
    return _api->resolveUri(picture).toString();
}

QString AppState::_windowsMessagePreview(const ChatMessage &message)
{
    // One line, as the chat list shows it, however long the message.
    if (const QString body = PreviewLine::of(trimmedOrEmpty(message.body)); !body.isEmpty()) {
        return body;
    }
    // Reached only when the body gives an empty line. The order from here is the attachment's file
    // name, then a word for its type, then a general word: a voice message whose attachment is
    // named "a.ogg" reads "Attachment: a.ogg", and "Voice note" only without a name.
    if (!message.hasAttachment()) {
        return QStringLiteral("New message");
    }
    const QString attachment = trimmedOrEmpty(message.attachmentName);
    if (!attachment.isEmpty()) {
        return QStringLiteral("Attachment: ") + attachment;
    }
    if (message.messageType == QLatin1String("voice")) {
        return QStringLiteral("Voice note");
    }
    if (message.messageType == QLatin1String("image")) {
        return QStringLiteral("Image");
    }
    if (message.messageType == QLatin1String("document")) {
        return QStringLiteral("Document");
    }
    return QStringLiteral("Attachment");
}
