#pragma once

// The small rules of the chat screens that turn records into what the chat shows (times,
// titles, previews, sizes, typing lines), pick the other participant of a chat and decide
// whether a message may still be edited, plus the two dialogs the message actions share.
// All of them are plain functions of their arguments; none keeps state.

#include "core/models/chat_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

class AppLocalizations;
class AppState;
class Clock;
class QWidget;
class TextField;

namespace ChatHelpers {

// The time label of the chat list: "09:05" for a moment of today (local), "3/7" (month/day)
// for any other day, empty for none, an empty text or a text that is not a date-time.
QString _chatTime(const std::optional<QString> &isoTime, const Clock &clock);
// A server date-time: with an offset or "Z" as given, without one as a time of zone. An
// invalid QDateTime for what does not parse.
QDateTime _parseTime(const QString &isoTime, const QTimeZone &zone);

// The message with the highest id (the later one of equal ids), or null for none.
const ChatMessage *_lastMessage(const ChatRoom &room);

QString _typingText(const QStringList &names);

// One line for a message; "No messages yet" for none.
QString _messagePreview(const ChatMessage *message);

// The participant the user talks to: the first participant who is not the user (the first
// one when nobody is signed in), else the chat's starter. Never none.
const UserProfile &_other(const ChatRoom &room, std::optional<qint64> userId);
const UserProfile &_other(const ChatRoom &room, const AppState &state);

// What the chat is about: the reference's summary, the load's route, the vehicle's type
// and destination, or "Private conversation".
QString _chatContextLabel(const ChatRoom &room);
// The context label, with " - " and the other's company role label when there is one.
QString _chatHeaderSubtitle(const ChatRoom &room, const UserProfile *other);
// "Company - Person", the one of them that is set, else the localised "Private contact".
QString _chatDisplayTitle(const UserProfile *other, const AppLocalizations &l10n);
QString _chatDisplayTitle(const UserProfile *other);

// The first code point of each of the first two words, upper-cased; empty for a blank text.
QString _initials(const QString &text);

// The chat's messages whose id is in the set, by ascending id.
QList<ChatMessage> _selectedMessages(const ChatRoom &room, const QSet<qint64> &ids);

// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB" (one decimal, rounded).
QString _formatBytes(qint64 bytes);

// The Material Icons name of the attachment kind: microphone, picture, PDF or document.
QString _attachmentIcon(const ChatMessage &message);

// Whether a message can still be edited: a text message, not deleted for everyone, whose
// edit-until time parses and lies after the clock's moment.
bool _canEditMessage(const ChatMessage &message, const Clock &clock);

// The choice of the delete dialog.
enum class _MessageDeleteAction { me, everyone };

// The delete dialog's message for these messages.
QString _deleteDialogText(const QList<ChatMessage> &messages);
// "Delete for everyone" is offered when every message is the user's own and none is
// deleted for everyone already (and there is at least one).
bool _canDeleteForEveryone(const QList<ChatMessage> &messages, std::optional<qint64> userId);
// Asks how to delete the messages: none when cancelled or dismissed.
QCoro::Task<std::optional<_MessageDeleteAction>>
_chooseDeleteAction(QWidget *context, QList<ChatMessage> messages, std::optional<qint64> userId);

// What the edit dialog's save gives for the typed text: the trimmed text when it is not
// empty and differs from the message's trimmed body, else none.
std::optional<QString> _editedText(const ChatMessage &message, const QString &typed);
// Lets the user edit the message's text: the new text, or none.
QCoro::Task<std::optional<QString>> _showEditMessageDialog(QWidget *context, ChatMessage message);
// Once the field's text is changed, a press outside the dialog no longer closes it.
void _keepOnceChanged(QWidget *dialog, TextField *field);

} // namespace ChatHelpers
