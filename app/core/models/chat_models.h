#pragma once

// Records of the chat: conversations, their messages, reactions, post reference and
// saved draft.

#include "base/json.h"
#include "core/models/board_models.h"
#include "core/models/user_models.h"
#include "core/perf/shared_list.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct MessageReaction
{
    QString reaction;

    static MessageReaction fromJson(const Json::Object &json);
};

struct ChatMessage
{
    qint64 id = 0;
    qint64 chatRoomId = 0;
    // One profile for all the messages of one person read together (see fromJson).
    SharedRecord<UserProfile> sender;
    QString messageType = QStringLiteral("text");
    QList<MessageReaction> reactions;
    // The message this one replies to, itself read to any depth; null when none. Shared
    // and const, so copying a message stays cheap and the chain cannot change.
    std::shared_ptr<const ChatMessage> replyTo;
    std::optional<QString> body;
    std::optional<QString> attachmentName;
    std::optional<QString> attachmentMime;
    std::optional<QString> attachmentUrl;
    std::optional<qint64> attachmentSize;
    std::optional<qint64> voiceDurationSeconds;
    bool isDeletedForEveryone = false;
    std::optional<QString> editedAt;
    std::optional<QString> canEditUntil;
    std::optional<QString> createdAt;

    static ChatMessage fromJson(const Json::Object &json);

    bool hasAttachment() const
    {
        if (isDeletedForEveryone) {
            return false;
        }
        return (attachmentName && !attachmentName->isEmpty()) ||
               (attachmentUrl && !attachmentUrl->isEmpty());
    }
    bool wasEdited() const { return editedAt && !editedAt->isEmpty(); }
};

// A chat's messages know whether they are in the order of their ids.
template <> struct SharedListOrder<ChatMessage>
{
    static constexpr bool kept = true;
    static qint64 key(const ChatMessage &message) { return message.id; }
};

// A chat's messages: copying them shares the messages (see SharedList).
using ChatMessages = SharedList<ChatMessage>;

struct ChatReference
{
    QString summary;

    static ChatReference fromJson(const Json::Object &json);
};

struct ChatDraft
{
    std::optional<QString> body;

    static ChatDraft fromJson(const Json::Object &json);
};

struct ChatRoom
{
    qint64 id = 0;
    QString contextType = QStringLiteral("load");
    UserProfile startedBy;
    QList<UserProfile> participants;
    ChatMessages messages;
    qint64 unreadCount = 0;
    bool isMuted = false;
    std::optional<QString> mutedUntil;
    bool isPinned = false;
    std::optional<QString> pinnedAt;
    bool isArchived = false;
    std::optional<QString> archivedAt;
    std::optional<FreightLoad> load;
    std::optional<VehiclePost> vehicle;
    std::optional<ChatReference> latestReference;
    std::optional<QString> lastMessageAt;
    std::optional<ChatDraft> draft;

    static ChatRoom fromJson(const Json::Object &json);

    struct Changes
    {
        std::optional<QString> lastMessageAt;
        std::optional<ChatMessages> messages;
        std::optional<qint64> unreadCount;
    };
    // Each change not given keeps the current value; every other field is copied.
    ChatRoom copyWith(const Changes &changes) const;
};

// The chat list: copying it shares the chats (see SharedList).
using ChatRooms = SharedList<ChatRoom>;
