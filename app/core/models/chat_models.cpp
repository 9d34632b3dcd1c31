/*
 * Reads chat rooms, their messages, post references and drafts from JSON objects, and makes
 * changed copies of rooms. ChatRoom::fromJson is the outermost reader: it gets its messages
 * through messageList, and each message in turn reads its reactions, its sender and the message it
 * answers. Senders pass through a pool kept per thread, so messages read on one thread can hold
 * the same profile. A room's starter and participants bypass that pool and are read as values of
 * their own.
 */
#include "core/models/chat_models.h"

#include <unordered_map>

MessageReaction MessageReaction::fromJson(const Json::Object &json)
{
    // Neither id is kept, but a malformed one still fails the reaction.
    Json::exactInt(json, "id");
    Json::exactInt(json, "user_id");
    MessageReaction r;
    r.reaction = Json::textForm(json, "reaction").value_or(QString());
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

// The senders read on this thread, by user id: a message whose sender object is the same as
// the one a profile still held by other messages was read from shares that profile, so the
// thousands of messages of one person hold one profile. Entries whose profile went are
// dropped as the table grows.
class SenderPool
{
public:
    // Finds the sender by id, then compares the whole object with the one read before. A person
    // whose name changed under the same id therefore gets a new profile, while older messages keep
    // the one they hold.
    SharedRecord<UserProfile> read(Json::Field field)
    {
        const Json::Value *v = present(field);
        const Json::Value *id = v && v->is_object() ? v->get_object().if_contains("id") : nullptr;
        // Without an integer id there is nothing to file the profile under, so it is read on its
        // own and shared with no other message. An absent sender takes this way too.
        if (!id || !id->is_int64()) {
            return SharedRecord<UserProfile>(Json::record<UserProfile>(field));
        }
        const Json::Object &json = v->get_object();
        const auto it = _entries.find(id->get_int64());
        if (it != _entries.end() && Json::equal(it->second.json, json)) {
            // The entry only watches the profile. Once the last holder has let it go, lock() gives
            // null, and the profile is read again below even though the JSON is equal.
            if (std::shared_ptr<const UserProfile> held = it->second.profile.lock()) {
                return SharedRecord<UserProfile>(std::move(held));
            }
        }
        // Allocated apart from its count, so that a lapsed entry keeps no profile alive.
        std::shared_ptr<const UserProfile> profile(new UserProfile(UserProfile::fromJson(json)));
        // The iterator from find() is still valid here because nothing was added or erased since.
        // The sweep belongs to the other branch alone: it could erase the very entry this iterator
        // points at.
        if (it != _entries.end()) {
            // The pool outlives the object being read, so the entry keeps its own copy for later
            // comparisons.
            it->second = Entry{Json::detachedCopy(json), profile};
        } else {
            _dropLapsed();
            _entries.emplace(id->get_int64(), Entry{Json::detachedCopy(json), profile});
        }
        return SharedRecord<UserProfile>(std::move(profile));
    }

private:
    struct Entry
    {
        Json::Object json;
        std::weak_ptr<const UserProfile> profile;
    };

    // Sweeps only once the table has reached _sweepAt, then sets the next mark to twice what
    // survived, so the cost of walking the table is spread over many insertions. With 256 entries
    // all still held the next sweep comes at 512; with 50 left it comes at 256, the lower bound.
    void _dropLapsed()
    {
        if (_entries.size() < _sweepAt) {
            return;
        }
        std::erase_if(_entries, [](const auto &entry) { return entry.second.profile.expired(); });
        _sweepAt = std::max<std::size_t>(256, 2 * _entries.size());
    }

    std::unordered_map<qint64, Entry> _entries;
    std::size_t _sweepAt = 256;
};

SenderPool &senders()
{
    // One pool per thread needs no lock. The price is that messages read on different threads do
    // not share a profile, even for the same person.
    thread_local SenderPool pool;
    return pool;
}

// As recordList, each message moved into its own shared node.
ChatMessages messageList(Json::Field field)
{
    // Building the shared list also checks once whether the ids ascend, so isOrdered() answers
    // correctly from the start.
    return ChatMessages(recordList<ChatMessage>(field));
}

} // namespace

ChatMessage ChatMessage::fromJson(const Json::Object &json)
{
    // Each name looked up below also stands in kMessageKeys; a new field has to be added in both
    // places.
    const Json::Fields<kMessageKeys> f(json);
    ChatMessage m;
    m.id = Json::exactInt(f["id"]).value_or(0);
    m.chatRoomId = exactInt(f["chat_room_id"]).value_or(0);
    m.sender = senders().read(f["sender"]);
    // When no text is given the type stays "text", the member's default.
    if (auto type = Json::exactText(f["message_type"])) {
        m.messageType = std::move(*type);
    }
    m.reactions = Json::recordList<MessageReaction>(f["reactions"]);
    // The reply is a full message read by this same method, so a reply to a reply nests one level
    // deeper, and its sender goes through the pool as well.
    if (auto reply = Json::optionalRecord<ChatMessage>(f["reply_to"])) {
        m.replyTo = std::make_shared<const ChatMessage>(std::move(*reply));
    }
    m.body = Json::exactText(f["body"]);
    m.attachmentName = Json::textForm(f["attachment_name"]);
    m.attachmentMime = textForm(f["attachment_mime"]);
    m.attachmentUrl = textForm(f["attachment_url"]);
    m.attachmentSize = Json::parsedInt(f["attachment_size"]);
    m.voiceDurationSeconds = parsedInt(f["voice_duration_seconds"]);
    m.isDeletedForEveryone = Json::trueOnly(f["is_deleted_for_everyone"]);
    m.editedAt = textForm(f["edited_at"]);
    m.canEditUntil = textForm(f["can_edit_until"]);
    m.createdAt = textForm(f["created_at"]);
    return m;
}

ChatReference ChatReference::fromJson(const Json::Object &json)
{
    // Read only for its check, as in MessageReaction: the id is not kept, but a malformed one
    // fails the reference.
    Json::exactInt(json, "id");
    ChatReference r;
    r.summary = Json::textForm(json, "summary").value_or(QString());
    return r;
}

ChatDraft ChatDraft::fromJson(const Json::Object &json)
{
    ChatDraft d;
    // Stays optional, unlike the summary above, so a draft without a body can be told from one
    // with an empty body.
    d.body = Json::textForm(json, "body");
    return d;
}

ChatRoom ChatRoom::fromJson(const Json::Object &json)
{
    const Json::Fields<kChatKeys> f(json);
    ChatRoom c;
    c.id = Json::exactInt(f["id"]).value_or(0);
    if (auto context = Json::exactText(f["context_type"])) {
        c.contextType = std::move(*context);
    }
    c.startedBy = Json::record<UserProfile>(f["started_by"]);
    c.participants = Json::recordList<UserProfile>(f["participants"]);
    c.messages = messageList(f["messages"]);
    c.unreadCount = exactInt(f["unread_count"]).value_or(0);
    c.isMuted = Json::trueOnly(f["is_muted"]);
    c.mutedUntil = Json::textForm(f["muted_until"]);
    c.isPinned = trueOnly(f["is_pinned"]);
    c.pinnedAt = textForm(f["pinned_at"]);
    c.isArchived = trueOnly(f["is_archived"]);
    c.archivedAt = textForm(f["archived_at"]);
    // Load and vehicle are read independently and neither is checked against contextType, so code
    // using a room has to test the one it wants.
    c.load = Json::optionalRecord<FreightLoad>(f["load"]);
    c.vehicle = optionalRecord<VehiclePost>(f["vehicle"]);
    c.latestReference = optionalRecord<ChatReference>(f["latest_reference"]);
    c.lastMessageAt = textForm(f["last_message_at"]);
    c.draft = optionalRecord<ChatDraft>(f["draft"]);
    return c;
}

ChatRoom ChatRoom::copyWith(const Changes &changes) const
{
    // Copying the room shares its messages instead of duplicating them, so this stays cheap for
    // long chats.
    ChatRoom c = *this;
    // None means "keep", so a time that is already set cannot be cleared through this method.
    if (changes.lastMessageAt) {
        c.lastMessageAt = changes.lastMessageAt;
    }
    if (changes.messages) {
        c.messages = *changes.messages;
    }
    // Tests whether a count was given, not its value: a change of 0 does reset the unread count,
    // just as an empty message list above replaces the old one.
    if (changes.unreadCount) {
        c.unreadCount = *changes.unreadCount;
    }
    return c;
}
