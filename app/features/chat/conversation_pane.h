#pragma once

// The open conversation, top to bottom: the context box, the in-chat search field (while
// open), the pinned-message bar (while a message is pinned), a divider, the message list,
// and the composer or, while messages are selected, the selection toolbar.
//
// The pane keeps the conversation's local state (reply target, pinned message, starred
// and selected ids, notes, search text), which is never sent to the server and is lost
// with the pane. It changes that state only through its setters: what the message actions
// do with it is up to the handlers the screen passes in (each action is also announced by
// messageAction). Reactions go to the store, attachments are previewed and downloaded
// here.

#include "core/models/chat_models.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list_state.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class AppState;
class ChatContextBox;
class Clock;
class FileDialogs;
class IconButton;
class MessageComposer;
class MessageList;
class PinnedMessageBar;
class QVBoxLayout;
class SelectionToolbar;
class TextField;

// The message actions as the screen handles them; an empty handler does nothing.
struct MessageActionHandlers
{
    using OnMessage = std::function<void(const ChatMessage &)>;
    OnMessage onReply, onCopy, onForward, onPin, onStar, onEdit, onNote, onSelect, onDelete;
    // Absent: no report entry.
    OnMessage onReport;
    // The selection toolbar.
    std::function<void()> onSelectionCancel, onSelectionCopy, onSelectionStar, onSelectionDelete;
};

class ConversationPane : public ThemedWidget
{
    Q_OBJECT
public:
    ConversationPane(AppState &state, FileDialogs &dialogs, const Clock &clock,
                     QWidget *parent = nullptr);
    ~ConversationPane() override;

    void setKitClock(KitClock *clock);
    // Where files are picked and saved (tests pass in-memory dialogs).
    void setFileDialogs(FileDialogs *dialogs);
    void setHandlers(MessageActionHandlers handlers);

    // The local conversation state.
    void setReplyTarget(const std::optional<ChatMessage> &message);
    const std::optional<ChatMessage> &replyTarget() const { return _reply; }
    void setPinnedMessage(const std::optional<ChatMessage> &message);
    const std::optional<ChatMessage> &pinnedMessage() const { return _pinned; }
    void setStarredIds(const QSet<qint64> &ids);
    const QSet<qint64> &starredIds() const { return _listState.starred; }
    void setSelectedIds(const QSet<qint64> &ids);
    const QSet<qint64> &selectedIds() const { return _listState.selected; }
    void setNotes(const QHash<qint64, QString> &notes);
    const QHash<qint64, QString> &notes() const { return _listState.notes; }
    void setSearchOpen(bool open);
    bool isSearchOpen() const;
    void setSearchText(const QString &text);
    const QString &searchText() const { return _listState.search; }

    std::optional<qint64> chatId() const;
    MessageList *messageList() const { return _list; }
    MessageComposer *composer() const { return _composer; }
    SelectionToolbar *selectionToolbar() const { return _toolbar; }
    PinnedMessageBar *pinnedBar() const { return _pinnedBar; }
    ChatContextBox *contextBox() const { return _context; }
    TextField *searchField() const { return _search; }

    // Reads the store again (the pane does so on each of its notifications).
    void sync();
    // The chat shown: the store's open one (none set), or the listed chat of this id
    // (the narrow conversation page), which shows nothing once that chat is gone.
    void setFollowedChat(std::optional<qint64> chatId);
    IconButton *searchClearButton() const { return _searchClear; }

signals:
    void messageAction(const QString &action, const ChatMessage &message);
    // The pane dropped a mark by itself: the pinned bar's unpin, or the composer's
    // cancelled or sent reply (whoever keeps the marks follows).
    void pinnedMessageCleared();
    void replyTargetCleared();

protected:
    void themeChanged() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onAction(const QString &action, const ChatMessage &message);
    // A tile's preview or download, one at a time per message: a second press while one runs
    // (a double click, Download twice) does nothing.
    void _openAttachment(const ChatMessage &message, bool download);
    QCoro::Task<void> _attachmentDone(qint64 messageId, QCoro::Task<void> flow);
    void _applyListState();
    void _syncBottom();
    void _dropVanished();
    void _retranslate();
    void _keepSnackBarsClear();
    // Tells the store which chat is on screen here (none while hidden or minimised).
    void _reportOnScreen();

    AppState &_state;
    FileDialogs *_dialogs;
    const Clock &_clock;
    KitClock *_kitClock = nullptr;
    MessageActionHandlers _handlers;
    std::optional<qint64> _followed;
    std::optional<ChatRoom> _room;
    std::optional<ChatMessage> _reply;
    std::optional<ChatMessage> _pinned;
    MessageListState _listState;

    QVBoxLayout *_column;
    ChatContextBox *_context;
    TextField *_search;
    IconButton *_searchClear;
    QWidget *_searchRow;
    PinnedMessageBar *_pinnedBar;
    MessageList *_list;
    QPointer<MessageComposer> _composer;
    SelectionToolbar *_toolbar;
    QPointer<QWidget> _watchedWindow;
    bool _focusOnOpen = false;
    QSet<qint64> _attachmentsBusy;
};
