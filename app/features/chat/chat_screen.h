#pragma once

// The chat section: the list of conversations and, beside it, the open conversation.
//
// Wide windows (900 px and more, in the shell) show the list column (header, search field,
// filter chips, conversation list) beside the conversation column; narrower ones show the
// narrow conversation list under the collapsing header with its expanding search. The
// board's side panel builds the screen `embedded`, with an `onClose`: the list column with a
// close button, or the open conversation.
//
// The store holds the conversations, the open one, the applied search and the archived
// view; the screen keeps the chosen chip and the narrow header's state. It rebuilds the
// list only when the conversations or the chip changed, and binds the tiles in view again
// when only the selection, the typing or the search did.

#include "core/models/chat_models.h"
#include "features/chat/chat_actions.h"
#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_list_rules.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class ChatEmptyState;
class ChatFilterChips;
class ConversationHeader;
class ConversationPane;
class MobileChatConversationPage;
class PageStack;
class FileDialogs;
class ChatSearchField;
class Clock;
class CollapsingMobileHeader;
class ConversationList;
class ExpandingSearchAction;
class IconButton;
class QStackedLayout;
class TextLabel;

class ChatScreen : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 900;
    static constexpr int kListColumnWidth = 380;
    static constexpr int kSearchDebounceMs = 250;
    static constexpr int kCompactTitleOffset = 34;

    explicit ChatScreen(AppState &state, std::function<void()> onClose = {}, bool embedded = false,
                        const Clock *clock = nullptr, QWidget *parent = nullptr);
    ~ChatScreen() override;

    // The delays of the narrow search and of the search field (tests pass a manual clock).
    void setKitClock(KitClock *clock);
    // Where attachments are picked and saved (the system's dialogs unless set).
    void setFileDialogs(FileDialogs *dialogs);
    // The open conversation of the wide and side-panel layouts, and its header.
    ConversationPane *conversationPane() const { return _pane; }
    ConversationHeader *conversationHeader() const { return _conversationHeader; }
    // What the two-pane layout shows while no conversation is open.
    ChatEmptyState *emptyState() const { return _emptyState; }
    // The narrow layout's pages: the list, and the conversation page over it while open.
    PageStack *narrowPages() const { return _narrowPages; }
    MobileChatConversationPage *conversationPage() const;
    bool conversationPageOpen() const { return _conversationPageOpen; }
    std::optional<qint64> conversationPageChatId() const { return _conversationPageChatId; }
    // The screen's local marks (reply target, pinned message, stars, selection, notes).
    ChatMarksHolder *marks() const { return _marks; }
    // The screen as the place of its chat and message actions, with its marks.
    ChatActionScope actionScope();

    enum class Layout { twoPane, sidePanel, narrow };
    Layout currentLayout() const { return _layout; }
    const QString &chatFilter() const { return _chatFilter; }
    const ChatRooms &filteredChats() const { return _filtered.chats(); }
    // How often the chip filter ran, and how often the list was reloaded.
    int filterRuns() const { return _filtered.runs(); }
    int listReloads() const { return _reloads; }
    bool mobileChatSearchOpen() const { return _mobileChatSearchOpen; }
    bool compactTitle() const { return _compactTitle; }

    ConversationList *wideList() const { return _wideList; }
    ConversationList *narrowList() const { return _narrowList; }
    ChatFilterChips *wideChips() const { return _wideChips; }
    ChatSearchField *searchField() const { return _search; }
    ExpandingSearchAction *mobileSearch() const { return _mobileSearch; }
    QString headerSubtitle() const;

    // Chooses a chip, as a tap on it does.
    void selectChatFilter(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _buildWide();
    void _buildNarrow();
    void _applyLayout();
    void _onStoreChanged();
    void _sync(bool force);
    void _retranslate();
    void _showStartFromPostMessage();
    ChatActionHandlers _chatHandlers(const ChatRoom &room);
    void _keepMarksValid();
    void _applyMarks();
    void _openMobileChat(const ChatRoom &room);
    void _openMobileChatRoute(qint64 chatId);
    void _onConversationPageClosed(qint64 chatId);
    void _scheduleActiveChatPage();
    void _toggleMessageSearch();
    void _toggleMobileChatSearch();
    void _closeMobileChatSearch();
    void _onMobileChatSearchChanged(const QString &text);
    void _syncCompactChatTitle(qint64 offset);
    void _layoutNarrow();
    ConversationList *_shownList() const;

    AppState &_state;
    std::function<void()> _onClose;
    bool _embedded;
    const Clock &_clock;
    Layout _layout = Layout::twoPane;
    QString _chatFilter = QStringLiteral("all");
    ChatList::FilteredChats _filtered;

    // What the shown list was last built from.
    struct Shown
    {
        std::optional<quint64> chatsRevision;
        QString filter;
        std::optional<qint64> activeChatId;
        QString chatSearch;
        QHash<qint64, QList<std::pair<qint64, QString>>> typing;
        std::optional<qint64> userId;
        bool showArchived = false;
    };
    Shown _wideShown;
    Shown _narrowShown;
    int _reloads = 0;

    QStackedLayout *_stack = nullptr;
    // Wide and side panel.
    QWidget *_wide = nullptr;
    QWidget *_listColumn = nullptr;
    QWidget *_columnDivider = nullptr;
    TextLabel *_title = nullptr;
    TextLabel *_subtitle = nullptr;
    IconButton *_newChat = nullptr;
    IconButton *_close = nullptr;
    ChatSearchField *_search = nullptr;
    ChatFilterChips *_wideChips = nullptr;
    ConversationList *_wideList = nullptr;
    QWidget *_conversation = nullptr;
    QStackedLayout *_conversationStack = nullptr;
    ChatEmptyState *_emptyState = nullptr;
    QWidget *_detail = nullptr;
    ConversationHeader *_conversationHeader = nullptr;
    ConversationPane *_pane = nullptr;
    ChatMarksHolder *_marks = nullptr;
    std::unique_ptr<FileDialogs> _systemDialogs;
    FileDialogs *_dialogs = nullptr;
    KitClock *_kitClock = nullptr;
    // Narrow.
    PageStack *_narrowPages = nullptr;
    QPointer<MobileChatConversationPage> _page;
    bool _conversationPageOpen = false;
    std::optional<qint64> _conversationPageChatId;
    // The page goes because the layout left the narrow one: the open chat stays open.
    bool _droppingPage = false;
    QWidget *_narrow = nullptr;
    ConversationList *_narrowList = nullptr;
    CollapsingMobileHeader *_header = nullptr;
    ExpandingSearchAction *_mobileSearch = nullptr;
    IconButton *_mobileNewChat = nullptr;
    bool _mobileChatSearchOpen = false;
    bool _compactTitle = false;
    KitTimer _mobileChatSearchDebounce{this};
};
