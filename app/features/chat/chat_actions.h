#pragma once

// What the user does to a whole conversation (report, block, mark unread, pin, mute,
// clear, delete, archive, move to inbox) and to its messages (reply, copy, forward, pin,
// star, edit, note, select, report, delete, and the selection's copy, star and delete):
// the dialogs, the store operations and the local marks that change.
//
// Every action takes the place it was called from (a dialog opens over it, and each step
// after a wait runs only while it still exists), the store, and the marks it changes.
// The actions confirm only their success with a snack bar; a failed request ends the
// action where it failed, is logged under the chat category and leaves the marks as they
// were. Both the chat screen and the narrow conversation page (with marks of its own) use
// them.
//
// The Task functions never throw: they give true when the action went through (confirmed
// and its request succeeded), false when it was cancelled, failed or its place went away.

#include "core/models/chat_models.h"
#include "core/models/user_models.h"
#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_marks.h"
#include "features/chat/conversation_pane.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class AppState;
class QWidget;

struct ChatActionScope
{
    // The dialog opens over it; steps after a wait run only while it exists.
    QPointer<QWidget> place;
    AppState *state = nullptr;
    // The marks the action changes (the screen's or the page's); none: no marks change.
    QPointer<ChatMarksHolder> marks;
};

enum class ChatAction {
    report,
    block,
    markUnread,
    togglePin,
    toggleMute,
    clear,
    deleteChat,
    archive,
    unarchive,
};

namespace ChatActions {

// The five report reasons, in English in every language, shown and sent as they are; the
// first is preselected.
const QStringList &reportReasons();
// The details of a message report: "Message #<id>: <preview>".
QString messageReportDetails(const ChatMessage &message);

// Chat actions.
QCoro::Task<bool> _showReportDialog(ChatActionScope scope, ChatRoom room, UserProfile other);
QCoro::Task<bool> _confirmBlock(ChatActionScope scope, UserProfile other);
QCoro::Task<bool> _markUnread(ChatActionScope scope, ChatRoom room);
// Pin and mute flip the state the conversation had where the user saw it.
QCoro::Task<bool> _togglePinChat(ChatActionScope scope, ChatRoom room);
QCoro::Task<bool> _toggleMuteChat(ChatActionScope scope, ChatRoom room);
QCoro::Task<bool> _confirmClearChat(ChatActionScope scope, ChatRoom room);
QCoro::Task<bool> _confirmDeleteChat(ChatActionScope scope, ChatRoom room);
QCoro::Task<bool> _archiveChat(ChatActionScope scope, ChatRoom room);
QCoro::Task<bool> _unarchiveChat(ChatActionScope scope, ChatRoom room);

// Runs when a chat action bound by chatHandlers has ended, while its place still exists:
// the action and whether it went through (the narrow page leaves itself after some).
using AfterChatAction = std::function<void(ChatAction action, bool done)>;
// The entries of a chat actions menu bound to one conversation and its other participant.
ChatActionHandlers chatHandlers(ChatActionScope scope, const ChatRoom &room,
                                const UserProfile &other, AfterChatAction after = {});

// Message actions.
void _replyToMessage(ChatActionScope scope, const ChatMessage &message);
void _pinMessage(ChatActionScope scope, const ChatMessage &message);
void _toggleStar(ChatActionScope scope, const ChatMessage &message);
void _toggleSelect(ChatActionScope scope, const ChatMessage &message);
void _copyMessage(ChatActionScope scope, const ChatMessage &message);
void _forwardMessage(ChatActionScope scope, const ChatMessage &message);
QCoro::Task<bool> _editMessage(ChatActionScope scope, ChatMessage message);
QCoro::Task<bool> _addMessageNote(ChatActionScope scope, ChatMessage message);
// Reports the sender of a message of chat `chatId`, without asking.
QCoro::Task<bool> _reportMessage(ChatActionScope scope, qint64 chatId, ChatMessage message);
QCoro::Task<bool> _deleteMessage(ChatActionScope scope, ChatMessage message);

// The selection (the room's selected messages by ascending id).
void _cancelSelection(ChatActionScope scope);
void _copySelectedMessages(ChatActionScope scope, const ChatRoom &room);
void _starSelectedMessages(ChatActionScope scope, const ChatRoom &room);
QCoro::Task<bool> _deleteSelectedMessages(ChatActionScope scope, ChatRoom room);

// The open conversation the message handlers work in, read when a handler runs.
using RoomSource = std::function<std::optional<ChatRoom>()>;
// The message and selection handlers of a conversation pane.
MessageActionHandlers messageHandlers(ChatActionScope scope, RoomSource room);

} // namespace ChatActions
