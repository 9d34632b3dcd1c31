/*
 * Keeps the marks of a conversation consistent as chats are switched, cleared or lose messages.
 * The ChatMarks methods change the value in place, and ChatMarksHolder compares the result with
 * what it holds and signals a difference once. Equality therefore decides which changes listeners
 * hear about.
 */
#include "features/chat/chat_marks.h"

namespace {

bool sameMessage(const std::optional<ChatMessage> &a, const std::optional<ChatMessage> &b)
{
    // After this test both are set or both are empty, so the right side of the || below reads two
    // existing messages.
    if (bool(a) != bool(b)) {
        return false;
    }
    // A message is compared by id and by what a bar or the composer shows of it.
    return !a || (a->id == b->id && a->body == b->body &&
                  a->isDeletedForEveryone == b->isDeletedForEveryone &&
                  a->attachmentName == b->attachmentName);
}

bool holds(const ChatRoom &room, const std::optional<ChatMessage> &message)
{
    // No message counts as held, so keepValidFor neither resets an empty mark nor reports a change
    // for it.
    if (!message) {
        return true;
    }
    for (const ChatMessage &each : room.messages) {
        if (each.id == message->id) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ChatMarks::operator==(const ChatMarks &other) const
{
    return sameMessage(replyTo, other.replyTo) && sameMessage(pinnedMessage, other.pinnedMessage) &&
           starredIds == other.starredIds && selectedIds == other.selectedIds &&
           notes == other.notes && shownChatId == other.shownChatId;
}

bool ChatMarks::isEmpty() const
{
    // shownChatId is left out: it records which chat was checked and is no mark.
    return !replyTo && !pinnedMessage && starredIds.isEmpty() && selectedIds.isEmpty() &&
           notes.isEmpty();
}

bool ChatMarks::keepValidFor(const ChatRoom &room)
{
    bool changed = false;
    if (shownChatId != room.id) {
        // Worked out before the selection is cleared, or a dropped selection would go unreported.
        changed = !selectedIds.isEmpty() || shownChatId.has_value();
        selectedIds.clear();
        shownChatId = room.id;
    }
    if (!holds(room, replyTo)) {
        replyTo.reset();
        changed = true;
    }
    if (!holds(room, pinnedMessage)) {
        pinnedMessage.reset();
        changed = true;
    }
    return changed;
}

bool ChatMarks::keepValidForNone()
{
    const bool changed = shownChatId.has_value() || !selectedIds.isEmpty();
    shownChatId.reset();
    selectedIds.clear();
    return changed;
}

void ChatMarks::forgetChat(qint64 chatId, const QSet<qint64> &messageIds)
{
    for (qint64 id : messageIds) {
        starredIds.remove(id);
        selectedIds.remove(id);
        notes.remove(id);
    }
    // Matching by chat as well as by id catches a reply target or pinned message that is not among
    // the ids passed in.
    const auto ofChat = [&](const std::optional<ChatMessage> &m) {
        return m && (m->chatRoomId == chatId || messageIds.contains(m->id));
    };
    if (ofChat(replyTo)) {
        replyTo.reset();
    }
    if (ofChat(pinnedMessage)) {
        pinnedMessage.reset();
    }
}

void ChatMarks::forgetMessage(qint64 messageId)
{
    starredIds.remove(messageId);
    selectedIds.remove(messageId);
    notes.remove(messageId);
    if (replyTo && replyTo->id == messageId) {
        replyTo.reset();
    }
    if (pinnedMessage && pinnedMessage->id == messageId) {
        pinnedMessage.reset();
    }
}

void ChatMarks::toggle(QSet<qint64> &ids, qint64 id)
{
    // QSet::remove tells whether the id was there: toggling 7 in {7, 9} leaves {9}, and toggling
    // it again puts it back.
    if (!ids.remove(id)) {
        ids.insert(id);
    }
}

void ChatMarks::setNote(qint64 messageId, const QString &text)
{
    if (text.isEmpty()) {
        notes.remove(messageId);
    } else {
        notes.insert(messageId, text);
    }
}

void ChatMarksHolder::set(ChatMarks next)
{
    // An edit that changes nothing ends here, so a listener may call back into the holder without
    // starting a loop.
    if (next == _marks) {
        return;
    }
    // Stored before the signal, so listeners that read marks() get the new value.
    _marks = std::move(next);
    emit changed();
}

#include "moc_chat_marks.cpp"
