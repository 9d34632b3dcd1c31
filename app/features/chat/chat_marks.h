#pragma once

// The local marks of a conversation view: the message the composer answers, the pinned
// message, the starred and selected messages and the private notes. They are kept on this
// device only, never sent, and end with the screen (or page) that holds them.
//
// `ChatMarks` is the value with its rules; `ChatMarksHolder` is the QObject a screen owns,
// through which the chat actions change the marks after their requests (a QPointer to it
// tells an action whether its screen is still there).

#include "core/models/chat_models.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

struct ChatMarks
{
    std::optional<ChatMessage> replyTo;
    std::optional<ChatMessage> pinnedMessage;
    QSet<qint64> starredIds;
    QSet<qint64> selectedIds;
    QHash<qint64, QString> notes;
    // The conversation the marks were last checked against (see keepValidFor).
    std::optional<qint64> shownChatId;

    bool operator==(const ChatMarks &other) const;
    bool isEmpty() const;

    // The rule of every rebuild with an open conversation: the reply target and the pinned
    // message are dropped when the conversation no longer holds a message with their id,
    // and the selection is emptied when the conversation is another one than last time.
    // True when anything changed.
    bool keepValidFor(const ChatRoom &room);
    // No conversation is open: the selection belongs to none.
    bool keepValidForNone();

    // A cleared conversation: drops the marks of its messages only (`messageIds`, taken
    // before the clear, and any reply target or pinned message of that chat).
    void forgetChat(qint64 chatId, const QSet<qint64> &messageIds);
    // Every mark of one message: star, selection, note, and the reply target and pinned
    // message when they are that message.
    void forgetMessage(qint64 messageId);

    // Adds the id when absent, removes it when present.
    static void toggle(QSet<qint64> &ids, qint64 id);
    // An empty text removes the note.
    void setNote(qint64 messageId, const QString &text);
    QString noteOf(qint64 messageId) const { return notes.value(messageId); }
};

class ChatMarksHolder : public QObject
{
    Q_OBJECT
public:
    explicit ChatMarksHolder(QObject *parent = nullptr) : QObject(parent) {}

    const ChatMarks &marks() const { return _marks; }
    // Replaces the marks; `changed` follows only when they differ.
    void set(ChatMarks next);
    // Changes the marks in place: `edit(m)` then one `changed` when they differ.
    template <typename Edit> void edit(Edit &&change)
    {
        ChatMarks next = _marks;
        change(next);
        set(std::move(next));
    }

signals:
    void changed();

private:
    ChatMarks _marks;
};
