// The helpers the route files share: how users, companies, posts and chats are shown.

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <algorithm>
#include <string>
#include <vector>

namespace json = boost::json;

namespace DevData {

// Works on a copy, so the stored record keeps its password for later logins or checks against it.
// All other keys pass through as stored.
json::object publicUser(const json::object &user)
{
    json::object out = user;
    out.erase("password");
    return out;
}

// Companies are read from the records embedded in users: the first user, in stored order, whose
// "company" object has the id supplies the result. The pointer leads into that user's record
// rather than to a copy, so it must not be kept across changes to the users.
const json::object *company(DevServer &server, qint64 id)
{
    for (const json::value &user : server.collection("users")) {
        // A user without a company may lack the key or hold null there; both are passed over.
        if (const auto *c = user.as_object().if_contains("company"); c && c->is_object()) {
            const auto *cid = c->as_object().if_contains("id");
            if (cid && cid->is_int64() && cid->get_int64() == id) {
                return &c->as_object();
            }
        }
    }
    return nullptr;
}

QString text(const json::object &object, std::string_view key)
{
    const json::value *v = object.if_contains(key);
    if (!v || !v->is_string()) {
        return {};
    }
    return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
}

// Only a value held as int64 counts. A number written as 5.0 is a double in Boost.JSON and gives
// none, as does the text "5".
std::optional<qint64> integer(const json::object &object, std::string_view key)
{
    const json::value *v = object.if_contains(key);
    if (v && v->is_int64()) {
        return v->get_int64();
    }
    return std::nullopt;
}

json::string str(const QString &text)
{
    // Kept in a named variable because the string_view below only borrows its bytes; json::string
    // then makes its own copy.
    const QByteArray utf8 = text.toUtf8();
    return json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

json::array &arrayAt(json::object &data, std::string_view key)
{
    // Indexing adds the key with null when it is absent, and null is not an array, so absent and
    // wrongly typed values take the same path. The returned reference lives inside data and lasts
    // only while that slot does.
    json::value &slot = data[key];
    if (!slot.is_array()) {
        slot = json::array();
    }
    return slot.get_array();
}

QString nowIso()
{
    // Gives whole seconds with a trailing Z, such as 2030-01-05T09:00:00Z. Text of this one form
    // sorts in time order, which chatOut relies on when it compares a mute's end with the current
    // time.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString bearer(const DevRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    // The prefix is seven characters including its space, hence mid(7). The match is
    // case-sensitive, and any other scheme gives an empty string.
    return authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7))
                                               : QString();
}

const DevPart *filePart(const DevRequest &request, const QByteArray &name)
{
    for (const DevPart &part : request.parts) {
        // The filename test keeps a plain form field of the same name from being taken for an
        // upload. The first matching part wins.
        if (part.name == name && part.filename) {
            return &part;
        }
    }
    return nullptr;
}

json::object wrap(json::value data)
{
    json::object body;
    body["data"] = std::move(data);
    return body;
}

namespace {

// A post as withCompany shows it, but with "company" still null.
json::object postFrame(const json::object &post, const json::storage_ptr &storage)
{
    // Copies into the given storage, so the stored post is untouched. Boost's erase moves the last
    // key into the gap: id, company_id, status, title becomes id, title, status, and a new
    // "company" goes last. withCompany and PostTexts::write both start from this frame, which
    // keeps their key order identical.
    json::object out(post, storage);
    out.erase("company_id");
    out["company"] = nullptr;
    return out;
}

} // namespace

json::object withCompany(DevServer &server, const json::object &post, json::storage_ptr storage)
{
    json::object out = postFrame(post, storage);
    const std::optional<qint64> companyId = integer(post, "company_id");
    if (const json::object *company = companyId ? DevData::company(server, *companyId) : nullptr) {
        // Built in the same storage as out, so the assignment can move the value; between
        // different storages it would be copied a second time. When the post has no company id or
        // no company matches, the frame's null stays.
        out["company"] = json::value(*company, storage);
    }
    return out;
}

bool postDeleted(const json::object &post)
{
    const json::value *at = post.if_contains("deleted_at");
    return at && !at->is_null();
}

bool onBoard(const json::object &post, std::initializer_list<std::string_view> statuses)
{
    if (postDeleted(post)) {
        return false;
    }
    const QString status = text(post, "status");
    return std::any_of(statuses.begin(), statuses.end(), [&](std::string_view s) {
        return status == QString::fromLatin1(s.data(), qsizetype(s.size()));
    });
}

// An absent, null or non-array value counts as an empty list, so callers can pass the result of
// if_contains directly.
bool listed(const json::value *array, qint64 id)
{
    if (!array || !array->is_array()) {
        return false;
    }
    for (const json::value &v : array->as_array()) {
        if (v.is_int64() && v.get_int64() == id) {
            return true;
        }
    }
    return false;
}

// An id that matches no user becomes JSON null rather than an error, so a chat or message still
// shows when its person cannot be found.
json::value userById(DevServer &server, qint64 id)
{
    const json::object *user = server.user(id);
    return user ? json::value(publicUser(*user)) : json::value(nullptr);
}

namespace {

// The per-participant value a chat keeps under key (an object keyed by user id), or null.
const json::value *perUserValue(const json::object &chat, std::string_view key, qint64 userId)
{
    const json::value *map = chat.if_contains(key);
    if (!map || !map->is_object()) {
        return nullptr;
    }
    // JSON object keys are text, so user 42 is looked up as "42".
    const json::value *v = map->get_object().if_contains(std::to_string(userId));
    // A stored null reads the same as no entry, which lets callers test only the pointer.
    return (v && !v->is_null()) ? v : nullptr;
}

// Depth is 0 for the message asked for and grows by one per reply. If A replies to B, B to C, C to
// D and D to E, then A shows B, C and D nested, while D, at depth 3, has a null "reply_to". The
// limit also ends the recursion when replies form a loop.
constexpr int kReplyDepth = 3;

// A stored message as the API shows it, but with "sender" and "reply_to" still null: the
// keys are where they will be, in the order they are shown.
json::object messageFrame(const json::object &message, const json::storage_ptr &storage = {})
{
    json::object out(message, storage);
    out.erase("sender_id");
    out.erase("deleted_for");
    out.erase("reply_to_message_id");
    out["sender"] = nullptr;
    json::array reactions(storage);
    if (const auto *stored = message.if_contains("reactions"); stored && stored->is_array()) {
        // Copy assignment keeps the array's own storage, so the move into out below stays within
        // one storage. A message without stored reactions shows an empty array, not null.
        reactions = stored->get_array();
    }
    out["reactions"] = std::move(reactions);
    out["reply_to"] = nullptr;
    if (const auto *deleted = message.if_contains("is_deleted_for_everyone");
        deleted && deleted->is_bool() && deleted->get_bool()) {
        out["body"] = nullptr;
        for (const char *key : {"attachment_name", "attachment_mime", "attachment_url",
                                "attachment_size", "voice_duration_seconds"}) {
            // Only keys the message already has are blanked, so a plain text message does not gain
            // attachment keys by being deleted. "body" is set to null in either case.
            if (out.contains(key)) {
                out[key] = nullptr;
            }
        }
    }
    return out;
}

// The stored message this one replies to, when it is shown with it.
const json::object *repliedMessage(DevServer &server, const json::object &message, int depth)
{
    // Both messageOut and ChatTexts::writeMessage ask here, so the two ways of showing a message
    // stop at the same depth. A reply to a message that is not found is shown with a null
    // "reply_to".
    const auto replyId = integer(message, "reply_to_message_id");
    return replyId && depth < kReplyDepth ? server.findById("messages", *replyId) : nullptr;
}

json::object messageOut(DevServer &server, const json::object &message, int depth)
{
    json::object out = messageFrame(message);
    if (const std::optional<qint64> sender = integer(message, "sender_id")) {
        out["sender"] = userById(server, *sender);
    }
    if (const json::object *replied = repliedMessage(server, message, depth)) {
        out["reply_to"] = messageOut(server, *replied, depth + 1);
    }
    return out;
}

} // namespace

json::object messageOut(DevServer &server, const json::object &message)
{
    return messageOut(server, message, 0);
}

bool messageVisible(const json::object &chat, const json::object &message, qint64 userId)
{
    const qint64 id = integer(message, "id").value_or(0);
    // "cleared_through" holds the highest message id the participant cleared: with 40, message 40
    // is hidden and 41 is shown. This depends on newer messages having higher ids. A message
    // without an id counts as 0.
    if (const json::value *cleared = perUserValue(chat, "cleared_through", userId);
        cleared && cleared->is_int64() && id <= cleared->get_int64()) {
        return false;
    }
    return !listed(message.if_contains("deleted_for"), userId);
}

// The map holds pointers into the messages collection, not copies, so it must be used before that
// collection is changed. Messages without a room id are grouped under 0.
MessagesByChat messagesByChat(DevServer &server)
{
    MessagesByChat byChat;
    for (const json::value &m : server.collection("messages")) {
        const json::object &message = m.as_object();
        byChat[integer(message, "chat_room_id").value_or(0)].push_back(&message);
    }
    return byChat;
}

std::optional<json::object> chatOut(DevServer &server, const json::object &chat, qint64 userId,
                                    const MessageWindow &window,
                                    const std::vector<const json::object *> *stored,
                                    std::vector<const json::object *> *shownOut)
{
    const qint64 id = integer(chat, "id").value_or(0);
    json::object out;
    out["id"] = id;
    out["context_type"] = chat.contains("context_type") ? chat.at("context_type") : "load";
    out["started_by"] = userById(server, integer(chat, "started_by_id").value_or(0));
    json::array participants;
    if (const auto *ids = chat.if_contains("participant_ids"); ids && ids->is_array()) {
        for (const json::value &pid : ids->as_array()) {
            if (pid.is_int64()) {
                participants.push_back(userById(server, pid.get_int64()));
            }
        }
    }
    out["participants"] = std::move(participants);
    std::vector<const json::object *> shown;
    QString last;
    // Declared outside the branch because stored may point at it for the rest of the method.
    std::vector<const json::object *> own;
    if (!stored) {
        for (const json::value &m : server.collection("messages")) {
            // An empty optional never equals a number, so a message without a room id is left out
            // here.
            if (integer(m.as_object(), "chat_room_id") == id) {
                own.push_back(&m.as_object());
            }
        }
        stored = &own;
    }
    for (const json::object *kept : *stored) {
        const json::object &message = *kept;
        // Taken before the two filters below, so the time covers messages that are hidden from
        // this participant or outside the window. Moving it down would make "last_message_at"
        // change with the requested window. The comparison is of text, so the times must share one
        // ISO form.
        last = std::max(last, text(message, "created_at"));
        if (!messageVisible(chat, message, userId)) {
            continue;
        }
        if (window.after && integer(message, "id").value_or(0) <= *window.after) {
            continue;
        }
        shown.push_back(&message);
    }
    // The window is cut by position, so the ids must be in order first. Messages with equal ids
    // keep their stored order.
    std::stable_sort(shown.begin(), shown.end(), [](const json::object *a, const json::object *b) {
        return integer(*a, "id").value_or(0) < integer(*b, "id").value_or(0);
    });
    // With ids 1 to 10 and a limit of 3, after = 4 keeps 5, 6 and 7, so a client reading forward
    // can continue from 7 without a gap. Without after, the latest three, 8, 9 and 10, are kept.
    // The limit is used as an iterator offset and must not be negative.
    if (window.limit && qint64(shown.size()) > *window.limit) {
        const auto keep = std::ptrdiff_t(*window.limit);
        if (window.after) {
            shown.erase(shown.begin() + keep, shown.end());
        } else {
            shown.erase(shown.begin(), shown.end() - keep);
        }
    }
    json::array messages;
    if (shownOut) {
        *shownOut = std::move(shown);
    } else {
        for (const json::object *message : shown) {
            messages.push_back(messageOut(server, *message));
        }
    }
    // The key is set even when the messages went to shownOut, because ChatTexts::write fills in
    // the list when it reaches this key, at this position in the room.
    out["messages"] = std::move(messages);
    qint64 unread = 0;
    if (const json::value *n = perUserValue(chat, "unread_counts", userId); n && n->is_int64()) {
        unread = n->get_int64();
    }
    out["unread_count"] = unread;
    const json::value *mutedUntil = perUserValue(chat, "muted_until", userId);
    // Being in "muted_by" without an end time means muted with no end. With one, the mute holds
    // only while that text is later than nowIso(), so a mute runs out without the stored record
    // being changed, and its old "muted_until" is then shown as null.
    const bool muted = listed(chat.if_contains("muted_by"), userId) &&
                       (!mutedUntil || !mutedUntil->is_string() ||
                        QString::fromUtf8(mutedUntil->get_string().data(),
                                          qsizetype(mutedUntil->get_string().size())) > nowIso());
    const bool pinned = listed(chat.if_contains("pinned_by"), userId);
    const bool archived = listed(chat.if_contains("archived_by"), userId);
    // Chats of the demo data carry no times of their own for these marks.
    auto markTime = [&](bool on, std::string_view key) {
        if (!on) {
            return json::value(nullptr);
        }
        const json::value *at = perUserValue(chat, key, userId);
        // A mark without a stored time takes the time of the room's last message.
        return at ? *at : json::value(str(last));
    };
    out["is_muted"] = muted;
    out["muted_until"] = muted && mutedUntil ? *mutedUntil : json::value(nullptr);
    out["is_pinned"] = pinned;
    out["pinned_at"] = markTime(pinned, "pinned_at");
    out["is_archived"] = archived;
    out["archived_at"] = markTime(archived, "archived_at");
    // Stays null when the chat names no load or the load is not found; the vehicle below follows
    // the same rule.
    json::value load = nullptr;
    if (const auto loadId = integer(chat, "load_id")) {
        if (const json::object *l = server.findById("loads", *loadId)) {
            load = withCompany(server, *l);
        }
    }
    json::value vehicle = nullptr;
    if (const auto vehicleId = integer(chat, "vehicle_id")) {
        if (const json::object *v = server.findById("vehicles", *vehicleId)) {
            vehicle = withCompany(server, *v);
        }
    }
    out["load"] = std::move(load);
    out["vehicle"] = std::move(vehicle);
    json::object reference;
    reference["id"] = id;
    reference["summary"] = chat.contains("reference") ? chat.at("reference") : "";
    out["latest_reference"] = std::move(reference);
    out["last_message_at"] = last.isEmpty() ? json::value(nullptr) : json::value(str(last));
    const json::value *draft = perUserValue(chat, "drafts", userId);
    out["draft"] = draft ? *draft : json::value(nullptr);
    return out;
}

// Expects a room made by chatOut, where participants, load and vehicle are already expanded into
// records. Message text is taken from shown, since the room's own "messages" may be empty.
bool chatMatches(const json::object &chat, const std::vector<const json::object *> &shown,
                 const QString &search)
{
    if (search.isEmpty()) {
        return true;
    }
    // What a person would search a chat for: who is in it, what it is about and what was
    // written; not the record's keys, ids or times.
    const auto has = [&search](const json::value *v, std::string_view key) {
        // Null participants, companies, loads and vehicles simply do not match. A missing field
        // reads as empty text, which cannot contain the search text because an empty search has
        // already returned.
        return v && v->is_object() &&
               text(v->get_object(), key).contains(search, Qt::CaseInsensitive);
    };
    if (const json::value *people = chat.if_contains("participants");
        people && people->is_array()) {
        for (const json::value &person : people->get_array()) {
            const json::value *company =
                person.is_object() ? person.get_object().if_contains("company") : nullptr;
            if (has(&person, "name") || has(company, "company_name")) {
                return true;
            }
        }
    }
    if (has(chat.if_contains("latest_reference"), "summary")) {
        return true;
    }
    const json::value *load = chat.if_contains("load");
    const json::value *vehicle = chat.if_contains("vehicle");
    if (has(load, "origin_city") || has(load, "destination_city") || has(vehicle, "truck_type") ||
        has(vehicle, "current_city") || has(vehicle, "destination_preference")) {
        return true;
    }
    for (const json::object *stored : shown) {
        // Searching the frame instead of the stored record keeps the words of a message deleted
        // for everyone from being found, since its body and attachment name are null there.
        const json::value message = messageFrame(*stored);
        if (has(&message, "body") || has(&message, "attachment_name")) {
            return true;
        }
    }
    return false;
}

void JsonText::raw(std::string_view text)
{
    const qsizetype needed = _bytes.size() + qsizetype(text.size());
    // The larger of the two sizes is reserved: with a full capacity of 1000, a need of 1010
    // reserves 2000, while a need of 5000 reserves 5000 at once.
    if (needed > _bytes.capacity()) {
        // Doubled here: QByteArray's own growth copies a list of megabytes many times over.
        _bytes.reserve(std::max(needed, 2 * _bytes.capacity()));
    }
    _bytes.append(text.data(), qsizetype(text.size()));
}

// Expects the serializer to have been reset to its input. Each read returns at most one buffer of
// text, which must be appended before the next read reuses the buffer. On return the serializer is
// free for another value.
void JsonText::drain()
{
    char buffer[4096];
    while (!_serializer.done()) {
        const std::string_view part = _serializer.read(buffer, sizeof buffer);
        raw(part);
    }
}

void JsonText::value(const json::value &value)
{
    _serializer.reset(&value);
    drain();
}

void JsonText::object(const json::object &object, const Splice &splice)
{
    raw("{");
    bool first = true;
    for (const json::key_value_pair &entry : object) {
        if (!first) {
            raw(",");
        }
        first = false;
        // The key goes through the serializer to get its quotes and escapes. It is drained before
        // splice is called, because a splice may write a nested object through this same JsonText
        // and so reset the same serializer.
        _serializer.reset(entry.key());
        drain();
        raw(":");
        // Called after the colon is written, so anything a splice writes itself lands in the
        // value's place. It then returns an empty view, which adds nothing; returning nullopt
        // instead would write the entry's own value as well.
        if (const std::optional<std::string_view> text = splice(entry.key())) {
            raw(*text);
        } else {
            value(entry.value());
        }
    }
    raw("}");
}

// The view points into the cached string. An unordered_map does not move its elements when it
// grows, so earlier views stay valid as users are added. An unknown id is cached as the text null.
// Entries are not refreshed, so a ChatTexts should not outlive a change to the users.
std::string_view ChatTexts::userText(qint64 id)
{
    auto it = _users.find(id);
    if (it == _users.end()) {
        it = _users.emplace(id, json::serialize(userById(_server, id))).first;
    }
    return it->second;
}

void ChatTexts::writeMessage(JsonText &out, const json::object &message, int depth)
{
    const std::optional<qint64> sender = integer(message, "sender_id");
    const json::object *replied = repliedMessage(_server, message, depth);
    // Declared before the frame so that it outlives it. Every nested reply has its own arena while
    // the outer ones are still in use, so depths 0 to 3 can hold four at once, 4 x 16384 = 65536
    // bytes of stack. A frame too big for the buffer continues on the heap.
    FrameArena arena;
    out.object(messageFrame(message, arena.storage()),
               [&](std::string_view key) -> std::optional<std::string_view> {
                   if (key == "sender" && sender) {
                       return userText(*sender);
                   }
                   if (key == "reply_to" && replied) {
                       // Written in place, before the rest of the message.
                       writeMessage(out, *replied, depth + 1);
                       // The empty view tells JsonText::object that the value is already written.
                       return std::string_view();
                   }
                   return std::nullopt;
               });
}

void ChatTexts::write(JsonText &out, const json::object &room,
                      const std::vector<const json::object *> &shown)
{
    out.object(room, [&](std::string_view key) -> std::optional<std::string_view> {
        // Every other key of the room is written as chatOut left it; only the list of messages is
        // produced here.
        if (key != "messages") {
            return std::nullopt;
        }
        out.raw("[");
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i > 0) {
                out.raw(",");
            }
            writeMessage(out, *shown[i], 0);
        }
        out.raw("]");
        return std::string_view();
    });
}

std::optional<qint64> pathId(const DevRequest &request, const QString &name)
{
    bool ok = false;
    // The whole text must be a number: "12" gives 12, while "12a" and an empty segment give none.
    const qint64 id = request.params.value(name).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

PathRecord pathRecord(const DevRequest &request,
                      const std::function<json::object *(qint64 id)> &find, const QString &missing,
                      const RecordFilter &accept)
{
    const std::optional<qint64> id = pathId(request);
    json::object *record = id ? find(*id) : nullptr;
    // A refused record gets the same 404 and message as an absent one, so the answer does not
    // reveal that it exists. Exactly one of the two fields of the result is set.
    if (!record || (accept && !accept(*record))) {
        return {nullptr, DevReply::error(404, missing)};
    }
    return {record, std::nullopt};
}

json::object *recordAt(DevServer &server, const DevRequest &request, std::string_view collection)
{
    const std::optional<qint64> id = pathId(request);
    return id ? server.findById(collection, *id) : nullptr;
}

PathRecord pathRecord(DevServer &server, const DevRequest &request, std::string_view collection,
                      const QString &missing, const RecordFilter &accept)
{
    return pathRecord(
        request, [&server, collection](qint64 id) { return server.findById(collection, id); },
        missing, accept);
}

json::object *consolePerson(DevServer &server, qint64 id)
{
    // Users come first, so a user hides an entry of "admin_people" with the same id.
    if (json::object *user = server.user(id)) {
        return user;
    }
    return server.findById("admin_people", id);
}

// The message appears twice, at the top and in a list under the field: {"message": "Required",
// "errors": {"name": ["Required"]}}.
DevReply invalid(const QString &key, const QString &message)
{
    json::object errors;
    json::array list;
    list.push_back(str(message));
    errors[key.toStdString()] = std::move(list);
    json::object body;
    body["message"] = str(message);
    body["errors"] = std::move(errors);
    return DevReply::json(body, 422);
}

std::optional<qint64> companyIdOf(DevServer &server, qint64 userId)
{
    const json::object *user = server.user(userId);
    const json::value *company = user ? user->if_contains("company") : nullptr;
    return company && company->is_object() ? integer(company->get_object(), "id") : std::nullopt;
}

// The match is exact and case-sensitive. An unknown user or a missing permission list counts as
// having no permission.
bool hasPermission(DevServer &server, qint64 userId, std::string_view permission)
{
    const json::object *user = server.user(userId);
    const json::value *permissions = user ? user->if_contains("company_permissions") : nullptr;
    if (!permissions || !permissions->is_array()) {
        return false;
    }
    for (const json::value &p : permissions->as_array()) {
        if (p.is_string() && p.get_string() == permission) {
            return true;
        }
    }
    return false;
}

qint64 perPageOf(const DevRequest &r)
{
    bool ok = false;
    const qint64 perPage = r.queryValue(QStringLiteral("per_page")).toLongLong(&ok);
    // "50" gives 50, while "0", "-3" and "abc" all give 20.
    return ok && perPage > 0 ? perPage : 20;
}

} // namespace DevData

namespace DevData {

void PostTexts::write(JsonText &out, const json::object &post)
{
    FrameArena arena;
    const std::optional<qint64> companyId = integer(post, "company_id");
    out.object(postFrame(post, arena.storage()),
               [&](std::string_view key) -> std::optional<std::string_view> {
                   // A post without a company id falls through to the frame's own null.
                   if (key != "company" || !companyId) {
                       return std::nullopt;
                   }
                   auto it = _companies.find(*companyId);
                   if (it == _companies.end()) {
                       // This lookup scans the users, so the cache saves the scan as well as the
                       // serializing. A company that is not found is remembered as the text null
                       // and is not searched for again. As with ChatTexts, cached text does not
                       // follow later changes to the records.
                       const json::object *company = DevData::company(_server, *companyId);
                       it = _companies
                                .emplace(*companyId,
                                         company ? json::serialize(*company) : std::string("null"))
                                .first;
                   }
                   return it->second;
               });
}

} // namespace DevData
