/*
 * Serves the chat routes of the dev server, from chat lists and messages to drafts, blocks and the
 * contact routes that start a chat. State lives in the server's JSON collections: messages name
 * their chat by chat_room_id, and a chat carries what each participant has read, cleared or muted.
 * Handlers for one chat or message resolve it through participantChat or participantMessage,
 * return the refusal if there is one, then change the stored object in place. Messages are stored
 * before they are published, so events show the saved state. Handlers hold the server by
 * reference, so it must outlive them.
 */
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <QMimeDatabase>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace json = boost::json;

// What a chat keeps per participant lives in objects keyed by the user id: "unread_counts",
// "muted_until", "pinned_at", "archived_at", "cleared_through" (the highest message id the
// participant cleared), "read_through", "delivered_through" and "drafts". "deleted_by"
// lists those who deleted the chat; it comes back to them with the next message.
namespace ChatRoutes {

using namespace DevData;

namespace {

// Written into each message as can_edit_until when addMessage stores it, so another value here
// affects new messages only.
constexpr int kEditWindowSeconds = 15 * 60;
// 26,214,400 bytes, compared with the raw file before it is turned into base64; a file of exactly
// this size is accepted.
constexpr qint64 kMaxAttachmentBytes = 25 * 1024 * 1024;
constexpr qint64 kDefaultPageSize = 50;
constexpr qint64 kMaxPageSize = 100;

// JSON object keys are text, so user 42 is stored under "42". A per-user lookup has to use the
// same form to find its entry.
std::string key(qint64 userId)
{
    return std::to_string(userId);
}

QString isoIn(int seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
}

// Accepts integers only: 5 passes, 5.0 and "5" do not, nor does an unsigned value above INT64_MAX,
// which a qint64 can't hold. A missing value gives the same nullopt as a wrong one, so callers
// that allow it to be missing check for that first.
std::optional<qint64> wholeNumber(const json::value *v)
{
    if (!v) {
        return std::nullopt;
    }
    if (v->is_int64()) {
        return v->get_int64();
    }
    if (v->is_uint64() && v->get_uint64() <= std::uint64_t(INT64_MAX)) {
        return qint64(v->get_uint64());
    }
    return std::nullopt;
}

// operator[] adds a null entry when the key is missing, and anything that isn't an object is
// replaced by an empty one. So chats stored without the field work, and even a read through this
// function creates it.
json::object &perUser(json::object &chat, std::string_view name)
{
    json::value &slot = chat[name];
    if (!slot.is_object()) {
        slot = json::object();
    }
    return slot.get_object();
}

json::array &idList(json::object &chat, std::string_view name)
{
    json::value &slot = chat[name];
    if (!slot.is_array()) {
        slot = json::array();
    }
    return slot.get_array();
}

// Keeps the list free of duplicates, so repeating a request adds nothing. idList runs first
// because at() throws when the key is missing.
void addId(json::object &chat, std::string_view name, qint64 id)
{
    json::array &ids = idList(chat, name);
    if (!listed(&chat.at(name), id)) {
        ids.push_back(id);
    }
}

void removeId(json::object &chat, std::string_view name, qint64 id)
{
    json::array &ids = idList(chat, name);
    for (auto it = ids.begin(); it != ids.end();) {
        // erase returns the position after the removed element, so the loop goes on from a valid
        // iterator and all copies of the id go, not just the first.
        it = (it->is_int64() && it->get_int64() == id) ? ids.erase(it) : it + 1;
    }
}

QList<qint64> participantsOf(const json::object &chat)
{
    // A copy of the ids and not a view, so callers may change the chat while they loop over it. A
    // missing or malformed list gives an empty result.
    QList<qint64> out;
    if (const auto *ids = chat.if_contains("participant_ids"); ids && ids->is_array()) {
        for (const json::value &id : ids->get_array()) {
            if (id.is_int64()) {
                out.append(id.get_int64());
            }
        }
    }
    return out;
}

// Looks through all messages and takes the largest id, so their order doesn't matter. A chat
// without messages gives 0. The result serves as a mark: messages up to it count as read or
// cleared.
qint64 lastMessageId(DevServer &server, qint64 chatId)
{
    qint64 last = 0;
    for (const json::value &m : server.collection("messages")) {
        if (integer(m.as_object(), "chat_room_id") == chatId) {
            last = std::max(last, integer(m.as_object(), "id").value_or(0));
        }
    }
    return last;
}

// A block works in both directions: with one stored entry for 1 blocking 100, both (1, 100) and
// (100, 1) give true. The entry itself stays one-sided, see the block route.
bool blockedBetween(DevServer &server, qint64 a, qint64 b)
{
    for (const json::value &entry : server.collection("blocked_users")) {
        const auto user = integer(entry.as_object(), "user_id");
        const auto blocked = integer(entry.as_object(), "blocked_user_id");
        if ((user == a && blocked == b) || (user == b && blocked == a)) {
            return true;
        }
    }
    return false;
}

// Who answers for a post: the user who published it when the post names one, else the
// company's first user.
std::optional<qint64> publisherOf(DevServer &server, const json::object &post)
{
    if (const auto userId = integer(post, "user_id"); userId && server.user(*userId)) {
        return userId;
    }
    const std::optional<qint64> companyId = integer(post, "company_id");
    if (!companyId) {
        return std::nullopt;
    }
    for (const json::value &u : server.collection("users")) {
        const json::object &user = u.as_object();
        const json::value *company = user.if_contains("company");
        // companyId is known to be set here, so a company without an id can't match by both sides
        // being empty. The first user in stored order wins.
        if (company && company->is_object() && integer(company->get_object(), "id") == companyId) {
            return integer(user, "id");
        }
    }
    return std::nullopt;
}

// The chat of the request's {id} when the signed-in user takes part in it; otherwise the
// refusal to answer with.
struct ChatAccess
{
    // Points into the stored collection, so a handler's changes are kept. It is null whenever
    // refusal is set, which is why callers test refusal before using it.
    json::object *chat = nullptr;
    std::optional<DevReply> refusal;
};

// The id is a parameter rather than read from the path because participantMessage passes the chat
// of its message. No id and an unknown id both give 404, a chat the user isn't part of gives 403.
// Needs r.userId to be set.
ChatAccess participantChat(DevServer &server, const DevRequest &r, std::optional<qint64> chatId)
{
    json::object *chat = chatId ? server.findById("chat_rooms", *chatId) : nullptr;
    if (!chat) {
        return {nullptr, DevReply::error(404, QStringLiteral("Chat not found."))};
    }
    if (!listed(chat->if_contains("participant_ids"), *r.userId)) {
        return {nullptr,
                DevReply::error(403, QStringLiteral("You are not a participant of this chat."))};
    }
    return {chat, std::nullopt};
}

// The message of the request's {id} and its chat, for a participant of that chat.
struct MessageAccess
{
    json::object *message = nullptr;
    json::object *chat = nullptr;
    std::optional<DevReply> refusal;
};

// Checks in three steps: the message exists, the user takes part in its chat, and messageVisible
// lets them see it. A message hidden from the user gets the same 404 as one that doesn't exist. On
// success both pointers are set, on refusal neither.
MessageAccess participantMessage(DevServer &server, const DevRequest &r)
{
    const std::optional<qint64> id = pathId(r);
    json::object *message = id ? server.findById("messages", *id) : nullptr;
    if (!message) {
        return {nullptr, nullptr, DevReply::error(404, QStringLiteral("Message not found."))};
    }
    ChatAccess access = participantChat(server, r, integer(*message, "chat_room_id"));
    if (access.refusal) {
        return {nullptr, nullptr, access.refusal};
    }
    if (!messageVisible(*access.chat, *message, *r.userId)) {
        return {nullptr, nullptr, DevReply::error(404, QStringLiteral("Message not found."))};
    }
    return {message, access.chat, std::nullopt};
}

bool deletedForEveryone(const json::object &message)
{
    const json::value *v = message.if_contains("is_deleted_for_everyone");
    return v && v->is_bool() && v->get_bool();
}

// Must keep the form that mayListen in broadcast_routes.cpp accepts, private-chat. followed by the
// digits of the id; otherwise clients could not be authorised for the channel.
QString chatChannel(qint64 chatId)
{
    return QStringLiteral("private-chat.%1").arg(chatId);
}

// The other participants' chat lists changed (a new message, a changed one, a new chat).
void inboxChanged(DevServer &server, const json::object &chat, qint64 actorId)
{
    json::object data;
    data["chat_room_id"] = integer(chat, "id").value_or(0);
    for (const qint64 participant : participantsOf(chat)) {
        if (participant != actorId) {
            server.publish(QStringLiteral("private-user.%1").arg(participant),
                           QStringLiteral("user.inbox.updated"), data);
        }
    }
}

// Reaches two audiences: the chat's channel gets the whole message, while the other participants'
// own channels get a short note that names the chat. Call it after the change is made, as the
// payload is built from the message as it is at that moment.
void publishMessage(DevServer &server, const json::object &chat, const QString &event,
                    const json::object &message, qint64 actorId)
{
    json::object data;
    data["message"] = messageOut(server, message);
    server.publish(chatChannel(integer(chat, "id").value_or(0)), event, data);
    inboxChanged(server, chat, actorId);
}

// Replies with the chat as seen by userId. The result of chatOut is dereferenced directly, so
// userId must be one it returns a view for.
DevReply chatReply(DevServer &server, const json::object &chat, qint64 userId, int status = 200)
{
    return DevReply::json(wrap(*chatOut(server, chat, userId)), status);
}

// A new message in the chat: the other participants' unread counts rise and a chat they
// deleted comes back to them.
json::object &addMessage(DevServer &server, json::object &chat, json::object message)
{
    // The id, chat and times are set here, so callers supply the sender, type, body and attachment
    // fields. sender_id must be in the message before the call, because it decides whose counts
    // rise.
    const qint64 chatId = integer(chat, "id").value_or(0);
    const qint64 senderId = integer(message, "sender_id").value_or(0);
    const qint64 id = server.nextId("messages");
    message["id"] = id;
    message["chat_room_id"] = chatId;
    const QString now = nowIso();
    message["created_at"] = str(now);
    message["can_edit_until"] = str(isoIn(kEditWindowSeconds));
    json::object &unread = perUser(chat, "unread_counts");
    for (const qint64 participant : participantsOf(chat)) {
        if (participant == senderId) {
            // Sending counts as having read the chat up to the new message; continue then leaves
            // the sender's own unread count as it is.
            perUser(chat, "read_through")[key(participant)] = id;
            continue;
        }
        const json::value *n = unread.if_contains(key(participant));
        unread[key(participant)] = (n && n->is_int64() ? n->get_int64() : 0) + 1;
        removeId(chat, "deleted_by", participant);
    }
    json::array &messages = server.collection("messages");
    messages.push_back(std::move(message));
    // The reference is into the messages array, so use it before anything else is added there.
    return messages.back().as_object();
}

// The message fields of a JSON or multipart send; an error text when they do not hold.
struct Outgoing
{
    QString type;
    // Unset means the field was absent or null, and the message then stores null; an empty text is
    // kept as text.
    std::optional<QString> body;
    std::optional<qint64> replyTo;
    // Points into the parts of the request, so the DevRequest must live as long as this object.
    const DevPart *file = nullptr;
    // Empty when the fields could be read. It covers their form only; whether they fit the chat is
    // checked in sendMessage.
    QString error;
};

Outgoing readOutgoing(const DevRequest &r)
{
    Outgoing out;
    if (!r.parts.isEmpty() || r.header("Content-Type").startsWith("multipart/")) {
        out.type = r.field("message_type").value_or(QStringLiteral("text"));
        out.body = r.field("body");
        if (const auto reply = r.field("reply_to_message_id")) {
            bool ok = false;
            // Text such as "12a" clears ok. The 0 left in replyTo is then not used, since
            // sendMessage stops at the error.
            out.replyTo = reply->toLongLong(&ok);
            if (!ok) {
                out.error = QStringLiteral("The replied message id must be a whole number.");
            }
        }
        for (const DevPart &part : r.parts) {
            // Needs a file name as well as the field name. If several parts qualify, the last one
            // is taken.
            if (part.filename && part.name == "attachment") {
                out.file = &part;
            }
        }
        return out;
    }
    const json::object body = r.json();
    out.type = body.contains("message_type") ? text(body, "message_type") : QStringLiteral("text");
    // Null is treated like a missing body, while a number or an object is an error. The JSON form
    // has no way to set file, so image, document and voice messages have to be sent as multipart.
    if (const json::value *given = body.if_contains("body"); given && !given->is_null()) {
        if (!given->is_string()) {
            out.error = QStringLiteral("The message body must be text.");
            return out;
        }
        out.body = DevData::text(body, "body");
    }
    if (const json::value *reply = body.if_contains("reply_to_message_id");
        reply && !reply->is_null()) {
        out.replyTo = wholeNumber(reply);
        if (!out.replyTo) {
            out.error = QStringLiteral("The replied message id must be a whole number.");
        }
    }
    return out;
}

// Checks everything first and stores afterwards, so a refused send leaves no attachment or message
// behind and raises no unread count. The effects then follow in the order attachment, message,
// event, reply.
DevReply sendMessage(DevServer &server, DevRequest &r)
{
    const qint64 uid = *r.userId;
    ChatAccess access = participantChat(server, r, pathId(r));
    if (access.refusal) {
        return *access.refusal;
    }
    json::object &chat = *access.chat;
    const qint64 chatId = integer(chat, "id").value_or(0);
    for (const qint64 participant : participantsOf(chat)) {
        if (participant != uid && blockedBetween(server, uid, participant)) {
            return DevReply::error(403, QStringLiteral("You cannot send messages to this user."));
        }
    }
    const Outgoing out = readOutgoing(r);
    if (!out.error.isEmpty()) {
        return DevReply::error(422, out.error);
    }
    static const QStringList kTypes{QStringLiteral("text"), QStringLiteral("image"),
                                    QStringLiteral("document"), QStringLiteral("voice")};
    if (!kTypes.contains(out.type)) {
        return DevReply::error(422, QStringLiteral("The message type is not supported."));
    }
    const QString body = out.body.value_or(QString());
    if (out.type == QLatin1String("text") && body.trimmed().isEmpty()) {
        return DevReply::error(422, QStringLiteral("The message body is required."));
    }
    if (out.type != QLatin1String("text") && !out.file) {
        return DevReply::error(422, QStringLiteral("An attachment is required."));
    }
    if (out.file && out.file->data.size() > kMaxAttachmentBytes) {
        return DevReply::error(422, QStringLiteral("The attachment is too large."));
    }
    if (out.replyTo) {
        const json::object *replied = server.findById("messages", *out.replyTo);
        if (!replied || integer(*replied, "chat_room_id") != chatId) {
            return DevReply::error(422, QStringLiteral("The replied message is not in this chat."));
        }
    }

    json::object message;
    message["sender_id"] = uid;
    message["message_type"] = str(out.type);
    message["body"] = out.body ? json::value(str(body)) : json::value(nullptr);
    if (out.replyTo) {
        message["reply_to_message_id"] = *out.replyTo;
    }
    if (out.file) {
        const QString name = QString::fromUtf8(*out.file->filename);
        const qint64 attachmentId = server.nextId("chat_attachments");
        // The type comes from the file name and content; a type declared by the sender isn't
        // looked at.
        const QString mime =
            QMimeDatabase().mimeTypeForFileNameAndData(name, out.file->data).name();
        json::object stored;
        stored["id"] = attachmentId;
        stored["chat_room_id"] = chatId;
        stored["name"] = str(name);
        stored["mime"] = str(mime);
        // JSON strings can't hold raw bytes, hence base64, at four characters for every three
        // bytes. The attachment route decodes it again.
        stored["data"] = str(QString::fromLatin1(out.file->data.toBase64()));
        server.collection("chat_attachments").push_back(std::move(stored));
        message["attachment_name"] = str(name);
        message["attachment_mime"] = str(mime);
        message["attachment_size"] = qint64(out.file->data.size());
        // The attachment route below must serve this same path, and deleting for everyone finds
        // the file by rebuilding this text, so change all three together. Chat 7 with attachment 3
        // gives /api/chats/7/attachments/3.
        message["attachment_url"] =
            str(QStringLiteral("/api/chats/%1/attachments/%2").arg(chatId).arg(attachmentId));
    }
    const json::object &added = addMessage(server, chat, std::move(message));
    publishMessage(server, chat, QStringLiteral("message.sent"), added, uid);
    return DevReply::json(wrap(messageOut(server, added)), 201);
}

// Finds or starts the chat between the user and the post's publisher about the post.
DevReply contact(DevServer &server, DevRequest &r, std::string_view postKey,
                 std::string_view collection, const QString &contextType)
{
    // postKey is the chat field that holds the post's id, collection the place where the post is
    // looked up. The same number can occur among loads and vehicles, so the two arguments must
    // belong together.
    const qint64 uid = *r.userId;
    const auto [post, missing] =
        pathRecord(server, r, collection, QStringLiteral("Post not found."),
                   [](const json::object &found) { return !postDeleted(found); });
    if (missing) {
        return *missing;
    }
    const qint64 postId = integer(*post, "id").value_or(0);
    // Compares companies and not users, so a post by a colleague counts as the user's own.
    if (integer(*post, "company_id") == companyIdOf(server, uid)) {
        return DevReply::error(422, QStringLiteral("You cannot start a chat about your own post."));
    }
    const std::optional<qint64> publisher = publisherOf(server, *post);
    if (!publisher || *publisher == uid) {
        return DevReply::error(422,
                               QStringLiteral("The publisher of this post cannot be reached."));
    }
    if (blockedBetween(server, uid, *publisher)) {
        return DevReply::error(403, QStringLiteral("You cannot contact this user."));
    }
    for (json::value &c : server.collection("chat_rooms")) {
        json::object &chat = c.as_object();
        // A chat is reused only if the post and both users match; another user asking about the
        // same load gets a chat of their own. The status is then 200, against 201 for a new one.
        if (integer(chat, postKey) == postId && listed(chat.if_contains("participant_ids"), uid) &&
            listed(chat.if_contains("participant_ids"), *publisher)) {
            // Contacting again brings an archived or deleted chat back into the list.
            removeId(chat, "archived_by", uid);
            removeId(chat, "deleted_by", uid);
            return chatReply(server, chat, uid);
        }
    }

    json::object chat;
    chat["id"] = server.nextId("chat_rooms");
    chat["context_type"] = str(contextType);
    chat[postKey] = postId;
    chat["started_by_id"] = uid;
    chat["participant_ids"] = json::array{uid, *publisher};
    json::object unread;
    unread[key(uid)] = 0;
    unread[key(*publisher)] = 0;
    chat["unread_counts"] = std::move(unread);
    chat["pinned_by"] = json::array();
    chat["muted_by"] = json::array();
    chat["archived_by"] = json::array();
    // The label is built once and stored, so later changes to the post don't alter it. A load from
    // Munich to Milan for a reefer reads "Munich → Milan, Reefer".
    QString reference;
    if (contextType == QLatin1String("load")) {
        reference = text(*post, "origin_city") + QStringLiteral(" → ") +
                    text(*post, "destination_city") + QStringLiteral(", ") +
                    text(*post, "equipment_type");
    } else if (contextType == QLatin1String("vehicle")) {
        reference =
            text(*post, "truck_type") + QStringLiteral(" from ") + text(*post, "current_city");
    } else {
        reference = text(*post, "title");
    }
    chat["reference"] = str(reference);
    json::array &rooms = server.collection("chat_rooms");
    rooms.push_back(std::move(chat));
    // Taken from the array after the push, because chat has been moved from and later changes must
    // reach the stored copy.
    json::object &stored = rooms.back().as_object();
    // Chats about an advertisement open with a message, so the publisher starts with one unread;
    // the other kinds start without messages.
    if (contextType == QLatin1String("advertisement")) {
        json::object context;
        context["sender_id"] = uid;
        context["message_type"] = "ad_context";
        context["body"] = str(QStringLiteral("Advertisement: ") + reference);
        addMessage(server, stored, std::move(context));
    }
    // Comes after the opening message, so a client that reloads its list on this event finds that
    // message there.
    inboxChanged(server, stored, uid);
    return chatReply(server, stored, uid, 201);
}

} // namespace

} // namespace ChatRoutes

// The chat list, the chats and their messages.
void registerChatRoutes(DevServer &server)
{
    using namespace ChatRoutes;

    server.route(QStringLiteral("GET"), QStringLiteral("/api/chats"), [&server](DevRequest &r) {
        const qint64 uid = *r.userId;
        // Only "1" asks for the archive. The two views exclude each other: a chat is listed in the
        // one that equals its archived mark.
        const bool archivedView = r.queryValue(QStringLiteral("archived")) == QLatin1String("1");
        const QString search = r.queryValue(QStringLiteral("search")).trimmed();
        struct Listed
        {
            json::object room;
            // Pointers to messages held by the server, filled by chatOut and read again for the
            // search and the output. They hold only while the messages collection isn't changed,
            // which is why this handler must not add or erase messages.
            std::vector<const json::object *> shown;
        };
        std::vector<Listed> out;
        const DevData::MessagesByChat byChat = DevData::messagesByChat(server);
        // Lent to chats that have no entry in byChat; declared outside the loop so that the
        // pointer to it stays valid.
        const std::vector<const json::object *> none;
        for (const json::value &c : server.collection("chat_rooms")) {
            const auto &chat = c.as_object();
            if (!listed(chat.if_contains("participant_ids"), uid) ||
                listed(chat.if_contains("deleted_by"), uid) ||
                listed(chat.if_contains("archived_by"), uid) != archivedView) {
                continue;
            }
            const auto own = byChat.find(DevData::integer(chat, "id").value_or(0));
            Listed entry;
            std::optional<json::object> room = chatOut(
                server, chat, uid, {}, own == byChat.end() ? &none : &own->second, &entry.shown);
            if (room && chatMatches(*room, entry.shown, search)) {
                entry.room = std::move(*room);
                out.push_back(std::move(entry));
            }
        }
        // Pinned chats first, then the latest conversation first.
        std::stable_sort(out.begin(), out.end(), [](const Listed &a, const Listed &b) {
            // at() and as_bool() throw when the key is missing or holds no bool, so this relies on
            // chatOut setting is_pinned for each room.
            const bool pa = a.room.at("is_pinned").as_bool();
            const bool pb = b.room.at("is_pinned").as_bool();
            if (pa != pb) {
                return pa;
            }
            // Compares times as text, which is time order for ISO texts of one form. Chats with
            // equal times keep their stored order, as the sort is stable.
            return DevData::text(a.room, "last_message_at") >
                   DevData::text(b.room, "last_message_at");
        });
        JsonText text;
        ChatTexts chats(server);
        text.raw(R"({"data":[)");
        for (size_t i = 0; i < out.size(); ++i) {
            if (i > 0) {
                text.raw(",");
            }
            chats.write(text, out[i].room, out[i].shown);
        }
        text.raw("]}");
        return DevReply::jsonText(text.take());
    });

    // One chat with the messages newer than "last_message_id" (the oldest of them first),
    // or its latest ones, at most "limit".
    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/chats/{id}"), [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            MessageWindow window;
            window.limit = kDefaultPageSize;
            bool ok = true;
            // Without the parameter window.after stays unset, which asks for the latest messages.
            // 0 is accepted and asks for those with an id above 0; -1 and "abc" give 422.
            if (const QString after = r.queryValue(QStringLiteral("last_message_id"));
                !after.isEmpty()) {
                window.after = after.toLongLong(&ok);
                if (!ok || *window.after < 0) {
                    return DevReply::error(
                        422, QStringLiteral("last_message_id must be a whole number."));
                }
            }
            if (const QString limit = r.queryValue(QStringLiteral("limit")); !limit.isEmpty()) {
                window.limit = limit.toLongLong(&ok);
                // ok is tested first, so text that is no number is refused before the range is
                // looked at: 1 and 100 pass, 0 and 101 do not.
                if (!ok || *window.limit < 1 || *window.limit > kMaxPageSize) {
                    return DevReply::error(422, QStringLiteral("limit must be from 1 to 100."));
                }
            }
            return DevReply::json(wrap(*chatOut(server, *access.chat, *r.userId, window)));
        });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/chats/{id}"),
                 [&server](DevRequest &r) {
                     ChatAccess access = participantChat(server, r, pathId(r));
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     json::object &chat = *access.chat;
                     const qint64 uid = *r.userId;
                     // Deletes the chat for this user only; the room and its messages stay for the
                     // others. The cleared mark keeps the old messages out when a new one brings
                     // the chat back: with 205 as the last id, the user starts again at 206.
                     addId(chat, "deleted_by", uid);
                     perUser(chat, "cleared_through")[key(uid)] =
                         lastMessageId(server, integer(chat, "id").value_or(0));
                     perUser(chat, "unread_counts")[key(uid)] = 0;
                     return DevReply::json(json::object{{"message", "Chat deleted."}});
                 });

    // Read, delivered and unread marks.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/read"),
                 [&server](DevRequest &r) {
                     ChatAccess access = participantChat(server, r, pathId(r));
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     json::object &chat = *access.chat;
                     const qint64 uid = *r.userId;
                     const qint64 chatId = integer(chat, "id").value_or(0);
                     // Everything present counts as read: the mark is the chat's last id on the
                     // server, not a number from the client. An empty chat gives 0.
                     const qint64 last = lastMessageId(server, chatId);
                     perUser(chat, "unread_counts")[key(uid)] = 0;
                     perUser(chat, "read_through")[key(uid)] = last;
                     json::object event;
                     event["chat_room_id"] = chatId;
                     event["user_id"] = uid;
                     event["last_message_id"] = last;
                     server.publish(chatChannel(chatId), QStringLiteral("message.read"), event);
                     return DevReply::json(json::object{{"unread_count", 0}});
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/delivered"),
        [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            const json::object body = r.json();
            const std::optional<qint64> last = wholeNumber(body.if_contains("last_message_id"));
            if (!last) {
                return DevReply::error(422,
                                       QStringLiteral("last_message_id must be a whole number."));
            }
            json::object &chat = *access.chat;
            const qint64 uid = *r.userId;
            const qint64 chatId = integer(chat, "id").value_or(0);
            json::object &delivered = perUser(chat, "delivered_through");
            const json::value *before = delivered.if_contains(key(uid));
            // The mark moves forward only, so a late report can't take it back: with 120 stored, a
            // report of 115 leaves 120, and both the event and the reply carry 120.
            const qint64 through =
                std::max<qint64>(*last, before && before->is_int64() ? before->get_int64() : 0);
            delivered[key(uid)] = through;
            json::object event;
            event["chat_room_id"] = chatId;
            event["user_id"] = uid;
            event["last_message_id"] = through;
            server.publish(chatChannel(chatId), QStringLiteral("message.delivered"), event);
            return DevReply::json(json::object{{"last_message_id", through}});
        });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/unread"), [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            json::object &unread = perUser(*access.chat, "unread_counts");
            const json::value *n = unread.if_contains(key(*r.userId));
            // Marking as unread gives at least 1 but keeps a larger count: 0 becomes 1, 4 stays 4.
            // read_through is left alone, so messages already reported as read stay so.
            const qint64 count = std::max<qint64>(1, n && n->is_int64() ? n->get_int64() : 0);
            unread[key(*r.userId)] = count;
            return DevReply::json(json::object{{"unread_count", count}});
        });

    // Mute, pin and archive: each a mark of the participant, set by POST and taken by DELETE.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/mute"),
                 [&server](DevRequest &r) {
                     ChatAccess access = participantChat(server, r, pathId(r));
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     const json::object body = r.json();
                     const json::value *minutes = body.if_contains("duration_minutes");
                     // Null stands for a mute without an end, used when the duration is absent or
                     // null.
                     json::value until = nullptr;
                     if (minutes && !minutes->is_null()) {
                         const std::optional<qint64> n = wholeNumber(minutes);
                         // 525600 minutes are 365 days. The limit is checked before the cast
                         // below; at most 31,536,000 seconds then fit an int.
                         if (!n || *n < 1 || *n > 525600) {
                             return DevReply::error(
                                 422, QStringLiteral("duration_minutes must be from 1 to 525600."));
                         }
                         until = str(isoIn(int(*n * 60)));
                     }
                     // The list says that the chat is muted, the object until when. Muting again
                     // adds no second id but replaces the end time.
                     addId(*access.chat, "muted_by", *r.userId);
                     perUser(*access.chat, "muted_until")[key(*r.userId)] = until;
                     return chatReply(server, *access.chat, *r.userId);
                 });
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/chats/{id}/mute"),
                 [&server](DevRequest &r) {
                     ChatAccess access = participantChat(server, r, pathId(r));
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     removeId(*access.chat, "muted_by", *r.userId);
                     perUser(*access.chat, "muted_until").erase(key(*r.userId));
                     return chatReply(server, *access.chat, *r.userId);
                 });

    for (const auto &[mark, byKey, atKey] : {std::tuple{"pin", "pinned_by", "pinned_at"},
                                             std::tuple{"archive", "archived_by", "archived_at"}}) {
        const QString path = QStringLiteral("/api/chats/{id}/") + QLatin1String(mark);
        // Held by value in the handlers, which run after the loop variables are gone.
        const std::string by = byKey;
        const std::string at = atKey;
        server.route(QStringLiteral("POST"), path, [&server, by, at](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            addId(*access.chat, by, *r.userId);
            perUser(*access.chat, at)[key(*r.userId)] = str(nowIso());
            return chatReply(server, *access.chat, *r.userId);
        });
        server.route(QStringLiteral("DELETE"), path, [&server, by, at](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            removeId(*access.chat, by, *r.userId);
            perUser(*access.chat, at).erase(key(*r.userId));
            return chatReply(server, *access.chat, *r.userId);
        });
    }

    server.route(QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/clear"),
                 [&server](DevRequest &r) {
                     ChatAccess access = participantChat(server, r, pathId(r));
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     json::object &chat = *access.chat;
                     // Works like deleting the chat, but without the deleted_by mark: the chat
                     // stays in the list, with its messages up to now cleared for this user alone.
                     perUser(chat, "cleared_through")[key(*r.userId)] =
                         lastMessageId(server, integer(chat, "id").value_or(0));
                     perUser(chat, "unread_counts")[key(*r.userId)] = 0;
                     return chatReply(server, chat, *r.userId);
                 });

    // The participant's unsent text of the chat.
    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/chats/{id}/draft"), [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            // A user without a draft gets null and not a 404, as having none is a normal state.
            const json::value *draft = perUser(*access.chat, "drafts").if_contains(key(*r.userId));
            return DevReply::json(wrap(draft ? *draft : json::value(nullptr)));
        });
    server.route(
        QStringLiteral("PUT"), QStringLiteral("/api/chats/{id}/draft"), [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            const json::object body = r.json();
            const json::value *given = body.if_contains("body");
            if (!given || !given->is_string()) {
                return DevReply::error(422, QStringLiteral("The draft body must be text."));
            }
            // Only the form of the id is checked here. Whether the message is in the chat is
            // checked by sendMessage once the text is sent.
            json::value replyTo = nullptr;
            if (const json::value *reply = body.if_contains("reply_to_message_id");
                reply && !reply->is_null()) {
                const std::optional<qint64> id = wholeNumber(reply);
                if (!id) {
                    return DevReply::error(
                        422, QStringLiteral("The replied message id must be a whole number."));
                }
                replyTo = *id;
            }
            json::object draft;
            draft["body"] = *given;
            draft["reply_to_message_id"] = replyTo;
            draft["updated_at"] = str(nowIso());
            // Replaces the whole draft, so a reply id left out of the request is reset to null.
            perUser(*access.chat, "drafts")[key(*r.userId)] = draft;
            return DevReply::json(wrap(draft));
        });
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/chats/{id}/draft"),
                 [&server](DevRequest &r) {
                     ChatAccess access = participantChat(server, r, pathId(r));
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     perUser(*access.chat, "drafts").erase(key(*r.userId));
                     return DevReply::json(json::object{{"message", "Draft deleted."}});
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/typing"), [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            const json::object body = r.json();
            const json::value *typing = body.if_contains("typing");
            if (!typing || !typing->is_bool()) {
                return DevReply::error(422, QStringLiteral("typing must be true or false."));
            }
            // Typing leaves nothing in the chat: the state only travels as an event. The name is
            // empty when the user isn't found.
            const json::object *me = server.user(*r.userId);
            json::object event;
            event["chat_room_id"] = integer(*access.chat, "id").value_or(0);
            event["user_id"] = *r.userId;
            event["typing"] = typing->get_bool();
            event["name"] = me ? str(text(*me, "name")) : json::string();
            server.publish(chatChannel(integer(*access.chat, "id").value_or(0)),
                           QStringLiteral("typing"), event);
            return DevReply::json(json::object{{"typing", typing->get_bool()}});
        });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/chats/{id}/messages"),
                 [&server](DevRequest &r) { return sendMessage(server, r); });

    // An attachment as it was uploaded, for the chat's participants.
    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/chats/{id}/attachments/{attachment}"),
        [&server](DevRequest &r) {
            ChatAccess access = participantChat(server, r, pathId(r));
            if (access.refusal) {
                return *access.refusal;
            }
            const std::optional<qint64> id = pathId(r, QStringLiteral("attachment"));
            const json::object *stored = id ? server.findById("chat_attachments", *id) : nullptr;
            // Being in the chat of the path isn't enough; the file must belong to that same chat.
            // Attachment 3 of chat 8, asked for through chat 7, answers 404 like an id that
            // doesn't exist.
            if (!stored || integer(*stored, "chat_room_id") != integer(*access.chat, "id")) {
                return DevReply::error(404, QStringLiteral("Attachment not found."));
            }
            DevReply reply;
            reply.body = QByteArray::fromBase64(text(*stored, "data").toLatin1());
            reply.contentType = text(*stored, "mime").toUtf8();
            return reply;
        });

    // Editing, deleting and reacting to one message.
    server.route(
        QStringLiteral("PUT"), QStringLiteral("/api/messages/{id}"), [&server](DevRequest &r) {
            MessageAccess access = participantMessage(server, r);
            if (access.refusal) {
                return *access.refusal;
            }
            json::object &message = *access.message;
            // Both sides are optionals; a message without sender_id is empty on the left and so
            // belongs to nobody.
            if (integer(message, "sender_id") != r.userId) {
                return DevReply::error(403, QStringLiteral("You can only edit your own messages."));
            }
            if (deletedForEveryone(message)) {
                return DevReply::error(422, QStringLiteral("The message was deleted."));
            }
            // Messages without an end time, like those from board_seed.cpp, can be edited at any
            // time. The comparison is on text, so can_edit_until and nowIso need the same form and
            // time zone.
            if (const QString until = text(message, "can_edit_until");
                !until.isEmpty() && until < nowIso()) {
                return DevReply::error(422, QStringLiteral("The message can no longer be edited."));
            }
            const json::object body = r.json();
            const json::value *next = body.if_contains("body");
            if (!next || !next->is_string() || text(body, "body").trimmed().isEmpty()) {
                return DevReply::error(422, QStringLiteral("The message body is required."));
            }
            message["body"] = *next;
            message["edited_at"] = str(nowIso());
            publishMessage(server, *access.chat, QStringLiteral("message.updated"), message,
                           *r.userId);
            return DevReply::json(wrap(messageOut(server, message)));
        });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/messages/{id}"),
                 [&server](DevRequest &r) {
                     MessageAccess access = participantMessage(server, r);
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     // Hides the message for this user alone: the record stays and gets their id
                     // in deleted_for. No event is published, since nothing changes for the
                     // others.
                     json::value &deletedFor = (*access.message)["deleted_for"];
                     if (!deletedFor.is_array()) {
                         deletedFor = json::array();
                     }
                     deletedFor.get_array().push_back(*r.userId);
                     return DevReply::json(json::object{{"message", "Message deleted."}});
                 });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/messages/{id}/everyone"),
                 [&server](DevRequest &r) {
                     MessageAccess access = participantMessage(server, r);
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     json::object &message = *access.message;
                     // Only the sender may do this, but unlike editing it has no time limit.
                     if (integer(message, "sender_id") != r.userId) {
                         return DevReply::error(
                             403,
                             QStringLiteral("You can only delete your own messages for everyone."));
                     }
                     // The message stays as an entry without text, so a reply that names its id
                     // can still find it.
                     message["is_deleted_for_everyone"] = true;
                     message["body"] = nullptr;
                     // The file goes with the message.
                     json::array &files = server.collection("chat_attachments");
                     const QString url = text(message, "attachment_url");
                     for (auto it = files.begin(); it != files.end();) {
                         // The message keeps no attachment id, only the path, so each file's path
                         // is rebuilt in the form sendMessage gave it and compared.
                         const QString served =
                             QStringLiteral("/api/chats/%1/attachments/%2")
                                 .arg(integer(it->as_object(), "chat_room_id").value_or(0))
                                 .arg(integer(it->as_object(), "id").value_or(0));
                         it = served == url ? files.erase(it) : it + 1;
                     }
                     publishMessage(server, *access.chat, QStringLiteral("message.updated"),
                                    message, *r.userId);
                     return DevReply::json(wrap(messageOut(server, message)));
                 });

    // One reaction per participant: the same one again takes it back, another replaces it.
    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/messages/{id}/reactions"),
        [&server](DevRequest &r) {
            MessageAccess access = participantMessage(server, r);
            if (access.refusal) {
                return *access.refusal;
            }
            json::object &message = *access.message;
            if (deletedForEveryone(message)) {
                return DevReply::error(422, QStringLiteral("The message was deleted."));
            }
            const json::object body = r.json();
            const json::value *reaction = body.if_contains("reaction");
            const QString chosen =
                reaction && reaction->is_string() ? text(body, "reaction").trimmed() : QString();
            // size() counts UTF-16 units, not visible characters: an emoji of four joined people
            // takes 4 * 2 + 3 = 11, so 16 leaves room for many joined ones.
            if (chosen.isEmpty() || chosen.size() > 16) {
                return DevReply::error(422, QStringLiteral("The reaction must be an emoji."));
            }
            json::value &slot = message["reactions"];
            if (!slot.is_array()) {
                slot = json::array();
            }
            json::array &reactions = slot.get_array();
            bool taken = false;
            // Ids are counted per message, one above the largest seen, including the entry removed
            // in this loop: with ids 1 and 2, replacing 2 gives 3.
            qint64 nextId = 1;
            for (auto it = reactions.begin(); it != reactions.end();) {
                const json::object &entry = it->as_object();
                nextId = std::max(nextId, integer(entry, "id").value_or(0) + 1);
                if (integer(entry, "user_id") == r.userId) {
                    // Must be read before the erase, as entry refers to the element that goes. The
                    // user's old reaction is removed in either case; taken only decides whether a
                    // new one is added.
                    taken = text(entry, "reaction") == chosen;
                    it = reactions.erase(it);
                } else {
                    ++it;
                }
            }
            if (!taken) {
                json::object entry;
                entry["id"] = nextId;
                entry["user_id"] = *r.userId;
                entry["reaction"] = str(chosen);
                reactions.push_back(std::move(entry));
            }
            publishMessage(server, *access.chat, QStringLiteral("message.reaction.updated"),
                           message, *r.userId);
            return DevReply::json(wrap(messageOut(server, message)));
        });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/users/{id}/block"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> id = pathId(r);
                     if (!id || !server.user(*id)) {
                         return DevReply::error(404, QStringLiteral("User not found."));
                     }
                     if (*id == *r.userId) {
                         return DevReply::error(422, QStringLiteral("You cannot block yourself."));
                     }
                     json::array &blocked = server.collection("blocked_users");
                     // Blocking twice leaves one entry and gives the same kind of reply. Only this
                     // direction is looked for, so two users who block each other have an entry
                     // each.
                     const bool already =
                         std::any_of(blocked.begin(), blocked.end(), [&](const json::value &b) {
                             return integer(b.as_object(), "user_id") == r.userId &&
                                    integer(b.as_object(), "blocked_user_id") == id;
                         });
                     if (!already) {
                         json::object entry;
                         entry["user_id"] = *r.userId;
                         entry["blocked_user_id"] = *id;
                         blocked.push_back(std::move(entry));
                     }
                     return DevReply::json(wrap(userById(server, *id)));
                 });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/chats/contact-load/{id}"),
                 [&server](DevRequest &r) {
                     return contact(server, r, "load_id", "loads", QStringLiteral("load"));
                 });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/chats/contact-vehicle/{id}"),
                 [&server](DevRequest &r) {
                     return contact(server, r, "vehicle_id", "vehicles", QStringLiteral("vehicle"));
                 });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/advertisements/{id}/contact"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> id = pathId(r);
                     const json::object *ad = id ? server.findById("advertisements", *id) : nullptr;
                     // An unknown id passes this test and gets its 404 from contact; only an ad
                     // that exists but isn't active is refused here.
                     if (ad && text(*ad, "status") != QLatin1String("active")) {
                         return DevReply::error(
                             422, QStringLiteral("This advertisement is not active."));
                     }
                     return contact(server, r, "advertisement_id", "advertisements",
                                    QStringLiteral("advertisement"));
                 });
}
