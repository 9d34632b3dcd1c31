#pragma once

// The conversation of narrow windows, as a page of its own over the chat list: a floating
// header (back, the other company's avatar and name, what the chat is about, the in-chat
// search toggle and the chat actions menu) over the conversation with its composer.
//
// The page shows the chat of its id as the store lists it, keeps its own local marks
// (reply target, pinned message, stars, selection, notes, search), which the chat screen
// does not share, and asks to be left (leaveRequested) when its chat is gone from the
// store, archived or moved to the inbox, or deleted from its menu.

#include "core/models/chat_models.h"
#include "features/chat/chat_actions.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <optional>

class AppState;
class ChatActionsMenu;
class Clock;
class CompanyAvatar;
class ConversationPane;
class FileDialogs;
class IconButton;
class TextLabel;

class MobileChatConversationHeader : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 58; // plus the top inset
    static constexpr int kAvatarRadius = 18;

    explicit MobileChatConversationHeader(QWidget *parent = nullptr);

    void bind(const ChatRoom &room, const UserProfile &other);
    void setSearchVisible(bool visible);
    void retranslate();

    QString title() const;
    QString contextText() const;
    CompanyAvatar *avatar() const { return _avatar; }
    IconButton *backButton() const { return _back; }
    IconButton *searchButton() const { return _search; }
    ChatActionsMenu *actionsMenu() const { return _menu; }

signals:
    void backRequested();
    void searchToggleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconButton *_back;
    CompanyAvatar *_avatar;
    TextLabel *_title;
    TextLabel *_context;
    IconButton *_search;
    ChatActionsMenu *_menu;
};

class MobileChatConversationPage : public ThemedWidget
{
    Q_OBJECT
public:
    MobileChatConversationPage(AppState &state, qint64 chatId, FileDialogs &dialogs,
                               const Clock &clock, QWidget *parent = nullptr);
    ~MobileChatConversationPage() override;

    qint64 chatId() const { return _chatId; }
    void setKitClock(KitClock *clock);
    void setFileDialogs(FileDialogs *dialogs);

    MobileChatConversationHeader *header() const { return _header; }
    ConversationPane *pane() const { return _pane; }
    // The chat as the store lists it now; none once it is gone.
    std::optional<ChatRoom> chat() const;
    bool searchVisible() const;
    // The page's own local marks.
    const ChatMarks &marks() const;
    ChatMarksHolder *marksHolder() const { return _marks; }
    // Asks to be closed, once (what the back button does).
    void leave();

signals:
    // The page wants to be closed (back, its chat gone, archived, moved or deleted).
    void leaveRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();
    void _leaveAfterFrame();
    void _toggleMessageSearch();
    ChatActionScope _scope();
    void _applyMarks();
    void _afterChatAction(ChatAction action, bool done);

    AppState &_state;
    const qint64 _chatId;
    const Clock &_clock;
    QWidget *_body;
    MobileChatConversationHeader *_header;
    ConversationPane *_pane;
    ChatMarksHolder *_marks;
    bool _leaveQueued = false;
    bool _left = false;
};
