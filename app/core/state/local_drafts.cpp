/*
 * Keeps chat drafts, post-form drafts and unconfirmed messages as JSON texts in a key-value store,
 * each under a key that carries the user's id. Drafts pass through read, write and remove, while
 * the unconfirmed messages of a chat form one list that is read, changed and written back whole.
 * Storing an entry puts its key into the user's index first, and the listing methods and removeAll
 * find entries through that index alone, so an entry stored without it would be missed by both.
 * Text that does not parse reads as nothing stored.
 */
#include "core/state/local_drafts.h"

#include "core/state/app_state.h"
#include "platform/key_value_store.h"

#include <algorithm>

namespace {

// The closing colon keeps users apart: for user 1 the prefix is "draft:user:1:", which no key of
// user 12 starts with.
QString userPrefix(qint64 userId)
{
    return QStringLiteral("draft:user:") + QString::number(userId) + QLatin1Char(':');
}

// Begins with "drafts:" where the entries begin with "draft:", so the index cannot collide with an
// entry's key.
QString indexKey(qint64 userId)
{
    return QStringLiteral("drafts:user:") + QString::number(userId);
}

QString textOf(const Json::Value &value)
{
    const std::string text = Json::serialize(value);
    return Json::toQString(std::string_view(text));
}

// Turns a parse error into nullopt, so that callers treat damaged text like a missing entry.
std::optional<Json::Value> parsed(const QString &text)
{
    try {
        // The view below points into this array, which therefore has to live until the parse has
        // returned.
        const QByteArray utf8 = text.toUtf8();
        return Json::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
    } catch (const std::exception &error) {
        qCDebug(lcStore).noquote()
            << QStringLiteral("Unable to read a local draft: ") + errorText(error);
        return std::nullopt;
    }
}

} // namespace

QString LocalDrafts::chatKey(qint64 userId, qint64 chatId)
{
    return userPrefix(userId) + QStringLiteral("chat:") + QString::number(chatId);
}

QString LocalDrafts::postKey(qint64 userId, const QString &kind)
{
    return userPrefix(userId) + QStringLiteral("post:") + kind;
}

std::optional<LocalDraft> LocalDrafts::read(const QString &key) const
{
    const std::optional<QString> text = _store.getString(key);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Json::Value> value = parsed(*text);
    // A damaged entry counts as none, so that it cannot keep a composer or a form from opening.
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    const Json::Object &object = value->get_object();
    LocalDraft draft;
    draft.pending = Json::trueOnly(object, "pending");
    draft.deleted = Json::trueOnly(object, "deleted");
    // A deleted draft is stored without a body and so reads as an empty text; the deleted flag is
    // what tells it from a draft that is merely empty.
    draft.body = Json::exactText(object, "body").value_or(QString());
    draft.replyTo = Json::exactInt(object, "reply_to_message_id");
    if (const Json::Object *payload = Json::nestedObject(object, "payload")) {
        draft.payload = Json::detachedCopy(*payload);
    }
    return draft;
}

// Stores only what belongs to the draft's state: a deleted one keeps just its flags, and otherwise
// post chooses between the payload and the body with its reply. A cleared chat draft the server
// has not taken becomes {"deleted":true,"pending":true}, an entry that pendingChats still lists.
void LocalDrafts::write(qint64 userId, const QString &key, const LocalDraft &draft, bool post)
{
    Json::Object object;
    if (draft.deleted) {
        object["deleted"] = true;
    } else if (post) {
        object["payload"] = draft.payload;
    } else {
        object["body"] = Json::fromQString(draft.body);
        if (draft.replyTo) {
            object["reply_to_message_id"] = *draft.replyTo;
        }
    }
    object["pending"] = draft.pending;
    // The index first: an entry is never left out of it.
    addToIndex(userId, key);
    _store.setString(key, textOf(object));
}

// The entry goes before its index line: a stop in between leaves a listed key without a text,
// which reads as no draft, rather than a text the index has lost.
void LocalDrafts::remove(qint64 userId, const QString &key)
{
    _store.remove(key);
    QStringList keys = index(userId);
    if (keys.removeAll(key) > 0) {
        setIndex(userId, keys);
    }
}

void LocalDrafts::addToIndex(qint64 userId, const QString &key)
{
    // Repeated writes of one draft come through here, so a key already listed is not added twice
    // and the index is not stored again.
    QStringList keys = index(userId);
    if (!keys.contains(key)) {
        keys.append(key);
        setIndex(userId, keys);
    }
}

// A missing, empty or damaged index gives an empty list, and elements that are not strings are
// passed over.
QStringList LocalDrafts::index(qint64 userId) const
{
    QStringList keys;
    const std::optional<QString> text = _store.getString(indexKey(userId));
    if (!text || text->isEmpty()) {
        return keys;
    }
    const std::optional<Json::Value> value = parsed(*text);
    if (!value || !value->is_array()) {
        return keys;
    }
    for (const Json::Value &each : value->get_array()) {
        if (each.is_string()) {
            keys.append(Json::toQString(each.get_string()));
        }
    }
    return keys;
}

void LocalDrafts::setIndex(qint64 userId, const QStringList &keys)
{
    // An empty index is removed rather than stored as "[]", so that no index stays behind once the
    // last entry has gone.
    if (keys.isEmpty()) {
        _store.remove(indexKey(userId));
        return;
    }
    Json::Array array;
    for (const QString &key : keys) {
        array.push_back(Json::toValue(key));
    }
    _store.setString(indexKey(userId), textOf(array));
}

std::optional<LocalDraft> LocalDrafts::chat(qint64 userId, qint64 chatId) const
{
    return read(chatKey(userId, chatId));
}

void LocalDrafts::putChat(qint64 userId, qint64 chatId, const LocalDraft &draft)
{
    write(userId, chatKey(userId, chatId), draft, false);
}

void LocalDrafts::removeChat(qint64 userId, qint64 chatId)
{
    remove(userId, chatKey(userId, chatId));
}

// Filters the index by one kind of entry. For user 7 and kind "chat" the prefix is
// "draft:user:7:chat:", so the key "draft:user:7:chat:42" leaves "42" and gives chat 42, if holds
// accepts the key.
QList<qint64> LocalDrafts::chatsUnder(qint64 userId, const QString &kind,
                                      const std::function<bool(const QString &key)> &holds) const
{
    QList<qint64> chats;
    const QString prefix = userPrefix(userId) + kind + QLatin1Char(':');
    for (const QString &key : index(userId)) {
        if (!key.startsWith(prefix)) {
            continue;
        }
        // A failed conversion returns 0, so without this flag a malformed key would be listed as
        // chat 0.
        bool ok = false;
        const qint64 chatId = key.mid(prefix.size()).toLongLong(&ok);
        if (ok && holds(key)) {
            chats.append(chatId);
        }
    }
    return chats;
}

// The index holds keys only, so each chat draft is read for its flag. A deleted draft counts as
// well while it is pending, since the server has yet to learn of the deletion.
QList<qint64> LocalDrafts::pendingChats(qint64 userId) const
{
    return chatsUnder(userId, QStringLiteral("chat"), [this](const QString &key) {
        const std::optional<LocalDraft> draft = read(key);
        return draft && draft->pending;
    });
}

QString LocalDrafts::unconfirmedKey(qint64 userId, qint64 chatId)
{
    return userPrefix(userId) + QStringLiteral("unconfirmed:") + QString::number(chatId);
}

QList<LocalDrafts::Unconfirmed> LocalDrafts::unconfirmed(qint64 userId, qint64 chatId) const
{
    QList<Unconfirmed> messages;
    const std::optional<QString> text = _store.getString(unconfirmedKey(userId, chatId));
    const std::optional<Json::Value> value =
        text && !text->isEmpty() ? parsed(*text) : std::nullopt;
    if (!value || !value->is_array()) {
        return messages;
    }
    for (const Json::Value &each : value->get_array()) {
        if (!each.is_object()) {
            continue;
        }
        const Json::Object &object = each.get_object();
        // An element without a body text is dropped, while one without "after" is kept with 0.
        if (const std::optional<QString> body = Json::exactText(object, "body")) {
            messages.append({*body, Json::exactInt(object, "after").value_or(0)});
        }
    }
    return messages;
}

// Replaces the chat's whole list. An empty one removes the entry together with its index line,
// which lets chatsWithUnconfirmed go by the index alone.
void LocalDrafts::putUnconfirmed(qint64 userId, qint64 chatId, const QList<Unconfirmed> &messages)
{
    const QString key = unconfirmedKey(userId, chatId);
    if (messages.isEmpty()) {
        remove(userId, key);
        return;
    }
    Json::Array array;
    for (const Unconfirmed &each : messages) {
        Json::Object object;
        object["body"] = Json::fromQString(each.body);
        object["after"] = each.after;
        array.push_back(std::move(object));
    }
    // The same order as in write(): the key is listed before its text exists.
    addToIndex(userId, key);
    _store.setString(key, textOf(array));
}

void LocalDrafts::addUnconfirmed(qint64 userId, qint64 chatId, const Unconfirmed &message)
{
    QList<Unconfirmed> messages = unconfirmed(userId, chatId);
    messages.append(message);
    putUnconfirmed(userId, chatId, messages);
}

// Takes out one message only, the earliest with this text: of two equal messages the second stays
// in the list.
void LocalDrafts::removeUnconfirmed(qint64 userId, qint64 chatId, const QString &body)
{
    QList<Unconfirmed> messages = unconfirmed(userId, chatId);
    const auto at = std::find_if(messages.cbegin(), messages.cend(),
                                 [&body](const Unconfirmed &m) { return m.body == body; });
    if (at != messages.cend()) {
        messages.erase(at);
        putUnconfirmed(userId, chatId, messages);
    }
}

QList<qint64> LocalDrafts::chatsWithUnconfirmed(qint64 userId) const
{
    return chatsUnder(userId, QStringLiteral("unconfirmed"), [](const QString &) { return true; });
}

std::optional<LocalDraft> LocalDrafts::post(qint64 userId, const QString &kind) const
{
    return read(postKey(userId, kind));
}

// The last argument selects the payload, so a body or a replyTo set in this draft is not stored.
void LocalDrafts::putPost(qint64 userId, const QString &kind, const LocalDraft &draft)
{
    write(userId, postKey(userId, kind), draft, true);
}

void LocalDrafts::removePost(qint64 userId, const QString &kind)
{
    remove(userId, postKey(userId, kind));
}

QStringList LocalDrafts::pendingPosts(qint64 userId) const
{
    QStringList kinds;
    const QString prefix = userPrefix(userId) + QStringLiteral("post:");
    for (const QString &key : index(userId)) {
        if (!key.startsWith(prefix)) {
            continue;
        }
        const std::optional<LocalDraft> draft = read(key);
        if (draft && draft->pending) {
            // The kind is what follows the prefix: "draft:user:7:post:load" gives "load".
            kinds.append(key.mid(prefix.size()));
        }
    }
    return kinds;
}

// The index goes last: if this stops halfway, it still names what is left and another call can
// finish. The loop runs over a list of its own, which the removals do not change.
void LocalDrafts::removeAll(qint64 userId)
{
    for (const QString &key : index(userId)) {
        _store.remove(key);
    }
    _store.remove(indexKey(userId));
}
