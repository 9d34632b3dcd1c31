#pragma once

// What a signed-in user typed, kept on this device under the user's id until the server
// holds it: the chat drafts and the post-form drafts. Each is written here before it is
// sent, marked pending until the server has taken it, so that a server that is away, a
// restart or a session the server ended loses nothing. A per-user index lists the entries,
// so that a sign-out can remove them all.

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class KeyValueStore;

struct LocalDraft
{
    // The server does not hold this state yet.
    bool pending = false;
    // The wanted state is "no draft" (the text was cleared or sent).
    bool deleted = false;
    // A chat draft's text and the message it replies to.
    QString body;
    std::optional<qint64> replyTo;
    // A post-form draft.
    Json::Object payload;
};

class LocalDrafts
{
public:
    explicit LocalDrafts(KeyValueStore &store) : _store(store) {}

    std::optional<LocalDraft> chat(qint64 userId, qint64 chatId) const;
    void putChat(qint64 userId, qint64 chatId, const LocalDraft &draft);
    void removeChat(qint64 userId, qint64 chatId);
    // The chats whose draft the server does not hold yet.
    QList<qint64> pendingChats(qint64 userId) const;

    // kind: "load" or "vehicle".
    std::optional<LocalDraft> post(qint64 userId, const QString &kind) const;
    void putPost(qint64 userId, const QString &kind, const LocalDraft &draft);
    void removePost(qint64 userId, const QString &kind);
    QStringList pendingPosts(qint64 userId) const;

    // Messages sent without an answer, not yet found in their chat or given back: each text
    // with the highest message id the chat held before it was sent.
    struct Unconfirmed
    {
        QString body;
        qint64 after = 0;
    };
    QList<Unconfirmed> unconfirmed(qint64 userId, qint64 chatId) const;
    void addUnconfirmed(qint64 userId, qint64 chatId, const Unconfirmed &message);
    void removeUnconfirmed(qint64 userId, qint64 chatId, const QString &body);
    QList<qint64> chatsWithUnconfirmed(qint64 userId) const;

    // Every entry of the user.
    void removeAll(qint64 userId);

    static QString chatKey(qint64 userId, qint64 chatId);
    static QString postKey(qint64 userId, const QString &kind);
    static QString unconfirmedKey(qint64 userId, qint64 chatId);

private:
    std::optional<LocalDraft> read(const QString &key) const;
    void write(qint64 userId, const QString &key, const LocalDraft &draft, bool post);
    void remove(qint64 userId, const QString &key);
    QStringList index(qint64 userId) const;
    void setIndex(qint64 userId, const QStringList &keys);
    void addToIndex(qint64 userId, const QString &key);
    void putUnconfirmed(qint64 userId, qint64 chatId, const QList<Unconfirmed> &messages);
    QList<qint64> chatsUnder(qint64 userId, const QString &kind,
                             const std::function<bool(const QString &key)> &holds) const;

    KeyValueStore &_store;
};
