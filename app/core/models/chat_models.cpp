#include "core/models/chat_models.h"

using namespace Json;

MessageReaction MessageReaction::fromJson(const Object &json)
{
    // Neither id is kept, but a malformed one still fails the reaction.
    exactInt(json, "id");
    exactInt(json, "user_id");
    MessageReaction r;
    r.reaction = textForm(json, "reaction").value_or(QString());
    return r;
}

namespace {
// The keys each record reads, in one place for the one-pass read.
// clang-format off
constexpr auto kMessageKeys = std::to_array<std::string_view>({
    "id", "chat_room_id", "sender", "message_type", "reactions", "reply_to", "body",
    "attachment_name", "attachment_mime", "attachment_url", "attachment_size",
    "voice_duration_seconds", "is_deleted_for_everyone", "edited_at", "can_edit_until",
    "created_at"});

constexpr auto kChatKeys = std::to_array<std::string_view>({
    "id", "context_type", "started_by", "participants", "messages", "unread_count", "is_muted",
    "muted_until", "is_pinned", "pinned_at", "is_archived", "archived_at", "load", "vehicle",
    "latest_reference", "last_message_at", "draft"});
// clang-format on
} // namespace

ChatMessage ChatMessage::fromJson(const Object &json)
{
    const Fields<kMessageKeys> f(json);
    ChatMessage m;
    m.id = exactInt(f["id"]).value_or(0);
    m.chatRoomId = exactInt(f["chat_room_id"]).value_or(0);
    m.sender = record<UserProfile>(f["sender"]);
    if (auto type = exactText(f["message_type"])) {
        m.messageType = std::move(*type);
    }
    m.reactions = recordList<MessageReaction>(f["reactions"]);
    if (auto reply = optionalRecord<ChatMessage>(f["reply_to"])) {
        m.replyTo = std::make_shared<const ChatMessage>(std::move(*reply));
    }
    m.body = exactText(f["body"]);
    m.attachmentName = textForm(f["attachment_name"]);
    m.attachmentMime = textForm(f["attachment_mime"]);
    m.attachmentUrl = textForm(f["attachment_url"]);
    m.attachmentSize = parsedInt(f["attachment_size"]);
    m.voiceDurationSeconds = parsedInt(f["voice_duration_seconds"]);
    m.isDeletedForEveryone = trueOnly(f["is_deleted_for_everyone"]);
    m.editedAt = textForm(f["edited_at"]);
    m.canEditUntil = textForm(f["can_edit_until"]);
    m.createdAt = textForm(f["created_at"]);
    return m;
}

ChatReference ChatReference::fromJson(const Object &json)
{
    exactInt(json, "id");
    ChatReference r;
    r.summary = textForm(json, "summary").value_or(QString());
    return r;
}

ChatDraft ChatDraft::fromJson(const Object &json)
{
    ChatDraft d;
    d.body = textForm(json, "body");
    return d;
}

ChatRoom ChatRoom::fromJson(const Object &json)
{
    const Fields<kChatKeys> f(json);
    ChatRoom c;
    c.id = exactInt(f["id"]).value_or(0);
    if (auto context = exactText(f["context_type"])) {
        c.contextType = std::move(*context);
    }
    c.startedBy = record<UserProfile>(f["started_by"]);
    c.participants = recordList<UserProfile>(f["participants"]);
    c.messages = recordList<ChatMessage>(f["messages"]);
    c.unreadCount = exactInt(f["unread_count"]).value_or(0);
    c.isMuted = trueOnly(f["is_muted"]);
    c.mutedUntil = textForm(f["muted_until"]);
    c.isPinned = trueOnly(f["is_pinned"]);
    c.pinnedAt = textForm(f["pinned_at"]);
    c.isArchived = trueOnly(f["is_archived"]);
    c.archivedAt = textForm(f["archived_at"]);
    c.load = optionalRecord<FreightLoad>(f["load"]);
    c.vehicle = optionalRecord<VehiclePost>(f["vehicle"]);
    c.latestReference = optionalRecord<ChatReference>(f["latest_reference"]);
    c.lastMessageAt = textForm(f["last_message_at"]);
    c.draft = optionalRecord<ChatDraft>(f["draft"]);
    return c;
}

ChatRoom ChatRoom::copyWith(const Changes &changes) const
{
    ChatRoom c = *this;
    if (changes.lastMessageAt) {
        c.lastMessageAt = changes.lastMessageAt;
    }
    if (changes.messages) {
        c.messages = *changes.messages;
    }
    if (changes.unreadCount) {
        c.unreadCount = *changes.unreadCount;
    }
    return c;
}
