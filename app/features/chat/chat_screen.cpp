/*
 * Shows the chat list and the open conversation in three layouts: a stack of pages when narrow,
 * two panes when wide, and a side panel when embedded. Both widget trees are built once, in the
 * constructor, and _applyLayout switches between them. A store change runs through
 * _onStoreChanged, which settles the filter chip, lets _sync bring the shown list and the
 * conversation column up to date, and then checks the marks. Mark edits go to the ChatMarksHolder,
 * whose signal makes _applyMarks hand them to the pane. When narrow, the active chat also gets a
 * page, and closing that page clears the active chat.
 */
#include "features/chat/chat_screen.h"

#include "base/clock.h"
#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/chat/chat_empty_state.h"
#include "features/chat/chat_filter_chips.h"
#include "features/chat/chat_frame_corners.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_log.h"
#include "features/chat/chat_search_field.h"
#include "features/chat/conversation_header.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/mobile_chat_conversation_page.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/standard_labels.h"
#include "ui/dialog_card.h"
#include "ui/divider.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/surface.h"
#include "ui/system_file_dialogs.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

namespace {

// None when nobody is signed in, so _sync sees a sign-in or sign-out as a change of user and loads
// the list anew.
std::optional<qint64> userIdOf(const AppState &state)
{
    return state.user() ? std::optional<qint64>(state.user()->id) : std::nullopt;
}

} // namespace

// The order of the steps matters. The chip key is set before the builders read it, both trees
// exist before handlers are attached to the lists and the pane, and the marks holder exists before
// actionScope hands out a pointer to it. A null clock means the system clock.
ChatScreen::ChatScreen(AppState &state, std::function<void()> onClose, bool embedded,
                       const Clock *clock, QWidget *parent)
    : ThemedWidget(parent), _state(state), _onClose(std::move(onClose)), _embedded(embedded),
      _clock(clock ? *clock : *Clock::system())
{
    setObjectName(QStringLiteral("chat-screen"));
    // The archived view is the store's and survives the screen; the chip shows it.
    _chatFilter = state.showArchivedChats() ? QStringLiteral("archived") : QStringLiteral("all");
    // Both layouts start from the store's present view, so the first store change is not mistaken
    // for a switch of the archived view.
    _wideShown.showArchived = _narrowShown.showArchived = state.showArchivedChats();
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _buildWide();
    _buildNarrow();
    _marks = new ChatMarksHolder(this);
    connect(_marks, &ChatMarksHolder::changed, this, &ChatScreen::_applyMarks);
    // The pane gets a function that reads the active chat rather than a chat, so these handlers
    // need not be set again when another conversation opens.
    _pane->setHandlers(ChatActions::messageHandlers(
        actionScope(), [state = &_state] { return state->activeChat(); }));
    // The pane drops these by itself (unpin, a sent or cancelled reply); the marks follow.
    connect(_pane, &ConversationPane::pinnedMessageCleared, this,
            [this] { _marks->edit([](ChatMarks &m) { m.pinnedMessage.reset(); }); });
    connect(_pane, &ConversationPane::replyTargetCleared, this,
            [this] { _marks->edit([](ChatMarks &m) { m.replyTo.reset(); }); });
    const ConversationList::HandlerFactory handlers =
        [this](const ChatRoom &room, const UserProfile &) { return _chatHandlers(room); };
    _wideList->setHandlerFactory(handlers);
    _narrowList->setHandlerFactory(handlers);
    // The menu's handlers are built from the chat that is open when this source is asked; with
    // none open it gets handlers that are all unset.
    _conversationHeader->actionsMenu()->setHandlerSource([this] {
        const std::optional<ChatRoom> active = _state.activeChat();
        return active ? _chatHandlers(*active) : ChatActionHandlers();
    });
    connect(&state, &AppState::changed, this, &ChatScreen::_onStoreChanged);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ChatScreen::_retranslate);
    // Sets the texts and does a first sync, while _applyLayout has not yet chosen the layout;
    // _applyLayout syncs again if its choice differs.
    _retranslate();
    _applyLayout();
    _keepMarksValid();
}

// Defaulted here, where SystemFileDialogs is a complete type, as deleting the object held in
// _systemDialogs requires.
ChatScreen::~ChatScreen() = default;

// The clock is also remembered, because conversation pages are created on demand: the open one
// gets it now, later ones in _openMobileChatRoute.
void ChatScreen::setKitClock(KitClock *clock)
{
    _kitClock = clock;
    _mobileChatSearchDebounce.setClock(clock);
    _search->setClock(clock);
    _pane->setKitClock(clock);
    _narrowPages->setClock(clock);
    if (_page) {
        _page->setKitClock(clock);
    }
}

// Null goes back to the system dialogs made in _buildWide. A page opened later takes whatever
// _dialogs points to then.
void ChatScreen::setFileDialogs(FileDialogs *dialogs)
{
    _dialogs = dialogs ? dialogs : _systemDialogs.get();
    _pane->setFileDialogs(_dialogs);
    if (_page) {
        _page->setFileDialogs(_dialogs);
    }
}

// Builds the tree that the two-pane and side-panel layouts share; _sync then shows or hides its
// columns. Either the close button or the new-chat button is created, depending on _onClose, so
// code that touches them has to check for null.
void ChatScreen::_buildWide()
{
    _wide = new QWidget;
    _wide->setObjectName(QStringLiteral("chat-wide"));
    auto *row = new QHBoxLayout(_wide);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *column = new Surface(ColorRole::surface);
    column->setObjectName(QStringLiteral("chat-list-column"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 8, 8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _title = new TextLabel(QString(), TextRole::titleLarge);
    _title->setWeight(QFont::ExtraBold);
    _title->setObjectName(QStringLiteral("chat-list-title"));
    _subtitle = new TextLabel(QString(), TextRole::bodySmall, ColorRole::mutedText);
    _subtitle->setObjectName(QStringLiteral("chat-list-subtitle"));
    _subtitle->setElided(true);
    titles->addWidget(_title);
    titles->addWidget(_subtitle);
    header->addLayout(titles, 1);
    if (_onClose) {
        _close = new IconButton(QStringLiteral("close"));
        _close->setObjectName(QStringLiteral("chat-panel-close"));
        connect(_close, &IconButton::clicked, this, [this] {
            // Called through a local copy: if the callback destroys this screen, _onClose goes
            // with it, but the function being run stays alive.
            const std::function<void()> close = _onClose;
            close();
        });
        header->addWidget(_close, 0, Qt::AlignTop);
    } else {
        _newChat = new IconButton(QStringLiteral("add_box"));
        _newChat->setObjectName(QStringLiteral("chat-new"));
        connect(_newChat, &IconButton::clicked, this, &ChatScreen::_showStartFromPostMessage);
        header->addWidget(_newChat, 0, Qt::AlignTop);
    }
    columnLayout->addLayout(header);

    _search = new ChatSearchField(_state);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 6);
    searchRow->addWidget(_search);
    columnLayout->addLayout(searchRow);

    _wideChips = new ChatFilterChips;
    _wideChips->setSelectedKey(_chatFilter);
    connect(_wideChips, &ChatFilterChips::selected, this, &ChatScreen::selectChatFilter);
    columnLayout->addWidget(_wideChips);
    columnLayout->addWidget(new Divider(Qt::Horizontal));

    _wideList = new ConversationList(_state, ConversationList::Layout::wide, _clock);
    columnLayout->addWidget(_wideList, 1);
    row->addWidget(column);

    auto *line = new Divider(Qt::Vertical);
    line->setObjectName(QStringLiteral("chat-column-divider"));
    line->setOpacity(0.75);
    row->addWidget(line);

    // The open conversation: its header over the pane; the empty state while none is open.
    _conversation = new QWidget;
    _conversation->setObjectName(QStringLiteral("chat-conversation"));
    _conversationStack = new QStackedLayout(_conversation);
    // Added first, so the stacked layout shows it until _sync finds an open chat.
    _emptyState = new ChatEmptyState;
    _conversationStack->addWidget(_emptyState);
    _detail = new Surface(ColorRole::surface);
    _detail->setObjectName(QStringLiteral("chat-conversation-detail"));
    auto *detail = new QVBoxLayout(_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    _conversationHeader = new ConversationHeader(_embedded, bool(_onClose));
    connect(_conversationHeader, &ConversationHeader::backRequested, this,
            [this] { _state.clearActiveChat(); });
    connect(_conversationHeader, &ConversationHeader::searchToggleRequested, this,
            &ChatScreen::_toggleMessageSearch);
    connect(_conversationHeader, &ConversationHeader::closeRequested, this, [this] {
        // A local copy for the same reason as at the list's close button: the callback may end the
        // screen that owns _onClose.
        const std::function<void()> close = _onClose;
        close();
    });
    detail->addWidget(_conversationHeader);
    detail->addWidget(new Divider(Qt::Horizontal));
    // Must come before the pane, which is given a reference to these dialogs. _dialogs points to
    // them until setFileDialogs chooses others.
    _systemDialogs = std::make_unique<SystemFileDialogs>(this);
    _dialogs = _systemDialogs.get();
    _pane = new ConversationPane(_state, *_systemDialogs, _clock);
    detail->addWidget(_pane, 1);
    _conversationStack->addWidget(_detail);
    row->addWidget(_conversation, 1);

    _listColumn = column;
    _columnDivider = line;
    // The row is clipped to rounded corners; the side panel is a card with its border.
    new ChatFrameCorners(_wide, 8, _embedded);
    // The tree was built without a parent; adding it to the screen's layout makes the screen its
    // parent.
    _stack->addWidget(_wide);
}

// Builds the page stack of the narrow layout. The list page has no layout manager: _layoutNarrow
// places the list and the header by hand, because the header lies over the list.
void ChatScreen::_buildNarrow()
{
    // The list is the root page; an opened conversation slides in over it.
    _narrowPages = new PageStack;
    _narrowPages->setObjectName(QStringLiteral("chat-narrow-pages"));
    // Pages popped by their own leave request and by a change of layout both report here, so the
    // bookkeeping for the open page is undone in one place.
    connect(_narrowPages, &PageStack::popped, this, [this](QWidget *page) {
        if (auto *conversation = qobject_cast<MobileChatConversationPage *>(page)) {
            _onConversationPageClosed(conversation->chatId());
        }
    });
    _narrow = new QWidget;
    _narrow->setObjectName(QStringLiteral("chat-narrow"));
    // A plain QWidget, so its resize and its background are handled in eventFilter instead of a
    // subclass.
    _narrow->installEventFilter(this);
    _narrowList = new ConversationList(_state, ConversationList::Layout::narrow, _clock, _narrow);
    _narrowList->setFilterKey(_chatFilter);
    // When narrow, selecting a chat is not enough to show it: its page has to be pushed as well.
    _narrowList->setOnOpen([this](const ChatRoom &room) { _openMobileChat(room); });
    connect(_narrowList, &ConversationList::filterSelected, this, &ChatScreen::selectChatFilter);
    connect(_narrowList->list(), &VirtualList::scrolled, this, &ChatScreen::_syncCompactChatTitle);

    _header = new CollapsingMobileHeader(QString(), _narrow);
    _header->setObjectName(QStringLiteral("chat-mobile-header"));
    _mobileSearch = new ExpandingSearchAction;
    _mobileSearch->setObjectName(QStringLiteral("chat-mobile-search"));
    connect(_mobileSearch, &ExpandingSearchAction::expandRequested, this,
            &ChatScreen::_toggleMobileChatSearch);
    connect(_mobileSearch, &ExpandingSearchAction::closeRequested, this,
            &ChatScreen::_closeMobileChatSearch);
    connect(_mobileSearch, &ExpandingSearchAction::textEdited, this,
            &ChatScreen::_onMobileChatSearchChanged);
    _mobileNewChat = new IconButton(QStringLiteral("add"), IconButton::Kind::tonal);
    _mobileNewChat->setObjectName(QStringLiteral("chat-mobile-new"));
    connect(_mobileNewChat, &IconButton::clicked, this, &ChatScreen::_showStartFromPostMessage);
    _header->setLeading({_mobileSearch});
    _header->setActions({_mobileNewChat});
    _header->setLeadingWidth(56);
    // The list page goes in before any conversation page, which makes it the root that a pop
    // returns to.
    _narrowPages->push(_narrow, false);
    _stack->addWidget(_narrowPages);
}

// The screen and the marks are passed as QPointers, which become null once the objects are
// destroyed, so an action that finishes late can notice. The state is a plain pointer and has to
// outlive any action still running.
ChatActionScope ChatScreen::actionScope()
{
    return ChatActionScope{QPointer<QWidget>(this), &_state, QPointer<ChatMarksHolder>(_marks)};
}

// The other participant is worked out against the signed-in user each time handlers are made, so
// they follow a change of user.
ChatActionHandlers ChatScreen::_chatHandlers(const ChatRoom &room)
{
    return ChatActions::chatHandlers(actionScope(), room, ChatHelpers::_other(room, _state));
}

void ChatScreen::_keepMarksValid()
{
    // The reply target and the pinned message go with their message, the selection with
    // its conversation; at once, without waiting for another notification.
    const std::optional<ChatRoom> active = _state.activeChat();
    // One edit covers all the rules, so losing the reply target and the selection together sends a
    // single changed signal. The results of the two calls can be ignored, because the holder
    // compares the marks itself.
    _marks->edit([&active](ChatMarks &m) {
        if (active) {
            m.keepValidFor(*active);
        } else {
            m.keepValidForNone();
        }
    });
}

// Hands the pane the complete set of marks, not just what changed. Should the pane answer with one
// of its cleared signals, the edit that follows finds that mark already gone and sends nothing, so
// the exchange ends.
void ChatScreen::_applyMarks()
{
    const ChatMarks &m = _marks->marks();
    _pane->setReplyTarget(m.replyTo);
    _pane->setPinnedMessage(m.pinnedMessage);
    _pane->setStarredIds(m.starredIds);
    _pane->setNotes(m.notes);
    _pane->setSelectedIds(m.selectedIds);
}

void ChatScreen::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _title->setText(l10n.chats());
    if (_newChat) {
        _newChat->setToolTip(l10n.newChat());
    }
    if (_close) {
        // No tooltip on the docked panel's close button; assistive technologies still read
        // its name.
        _close->setAccessibleName(StandardLabels::closeButtonTooltip());
    }
    _mobileNewChat->setToolTip(l10n.newChat());
    _header->setTitle(l10n.chats());
    _mobileSearch->setHintText(l10n.searchChats());
    _mobileSearch->setCloseTooltip(l10n.clearSearch());
    _conversationHeader->retranslate();
    _emptyState->retranslate();
    // Renews the subtitle and the conversation header, but a new language does not change the
    // chats' revision, so the rows would keep their old texts without the explicit refresh below.
    _sync(false);
    if (ConversationList *list = _shownList()) {
        list->refreshRows();
    }
}

// Serves both new-chat buttons; it shows a hint and creates no chat.
void ChatScreen::_showStartFromPostMessage()
{
    OverlayHost::of(this)->showSnackBar(
        AppLocalizations::current().startFromLoadOrVehicleContact());
}

// The two-pane and side-panel layouts share the wide list.
ConversationList *ChatScreen::_shownList() const
{
    return _layout == Layout::narrow ? _narrowList : _wideList;
}

// Embedded gives the side panel at any width. Otherwise the two panes need a window at least
// kWideMinWidth wide and no close callback, so a closable screen that is not embedded stays
// narrow. The window's width counts, not the screen's own.
void ChatScreen::_applyLayout()
{
    Layout next = Layout::narrow;
    if (_embedded) {
        next = Layout::sidePanel;
    } else if (!_onClose && window()->width() >= kWideMinWidth) {
        next = Layout::twoPane;
    }
    // Compared before _layout is overwritten, since the sync below depends on it.
    const bool changed = next != _layout || !_stack->currentWidget();
    _layout = next;
    if (_layout != Layout::narrow && _page) {
        // The two panes show the open conversation beside the list instead of its page.
        _droppingPage = true;
        // The flag has to be set while popped is delivered: _onConversationPageClosed reads it and
        // then leaves the chat active, so the pane goes on showing it.
        _narrowPages->pop(false);
        _droppingPage = false;
    }
    _stack->setCurrentWidget(_layout == Layout::narrow ? static_cast<QWidget *>(_narrowPages)
                                                       : _wide);
    // While hidden, a list gets no updates from _sync, so the one that now appears may be behind
    // and is brought up to date here.
    if (changed) {
        _sync(false);
    }
    if (_layout == Layout::narrow) {
        _layoutNarrow();
        // A chat that was open beside the list gets its own page after the window has become
        // narrow.
        _scheduleActiveChatPage();
    }
    update();
}

// Places the list over the whole page and the header on top of it. With a page 360 wide, the
// header's leading area is 344 while the search is open and 56 otherwise. The width is set before
// the header's size hint is asked for its height.
void ChatScreen::_layoutNarrow()
{
    _narrowList->setGeometry(_narrow->rect());
    const int w = _narrow->width();
    _mobileSearch->setExpandedWidth(w - 16);
    _header->setLeadingWidth(_mobileChatSearchOpen ? std::optional<double>(w - 16)
                                                   : std::optional<double>(56));
    _header->setGeometry(0, 0, w, _header->sizeHint().height());
    _header->raise();
}

void ChatScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _applyLayout();
}

bool ChatScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _narrow && event->type() == QEvent::Resize) {
        _layoutNarrow();
    } else if (watched == _narrow && event->type() == QEvent::Paint) {
        // The list's page background, under the page stack's own.
        QPainter p(_narrow);
        p.fillRect(_narrow->rect(), theme().data().app.chatBackground);
    }
    // The event is passed on, not consumed, so the page still does its own resize and paint
    // handling.
    return ThemedWidget::eventFilter(watched, event);
}

void ChatScreen::paintEvent(QPaintEvent *)
{
    if (_layout != Layout::narrow) {
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), theme().data().app.chatBackground);
}

// The chip is settled first because _sync filters by it. Marks are checked against the new active
// chat after that, and a page is scheduled last.
void ChatScreen::_onStoreChanged()
{
    // The archived view is the store's: a chip that says otherwise follows it (a contact
    // from the board leaves the archived view so that the new chat shows).
    Shown &shown = _layout == Layout::narrow ? _narrowShown : _wideShown;
    const bool archived = _state.showArchivedChats();
    // The store is compared with the view last seen, not with the chip. When the user taps
    // "archived", the chip changes before the store does; a notification in between finds the
    // store's view unchanged and leaves the chip alone. Going from "archived" to "unread" likewise
    // keeps "unread" once the store follows.
    if (archived != shown.showArchived) {
        if (!archived && _chatFilter == QLatin1String("archived")) {
            _chatFilter = QStringLiteral("all");
        } else if (archived) {
            _chatFilter = QStringLiteral("archived");
        }
        // Recorded for both layouts, so a later change of layout does not treat the same switch as
        // new.
        _wideShown.showArchived = _narrowShown.showArchived = archived;
    }
    _sync(false);
    _keepMarksValid();
    if (_layout == Layout::narrow) {
        _scheduleActiveChatPage();
    }
}

// Brings the shown list up to date with the least work that will do: changed tiles when only the
// chats' revision moved, a full load when the filter or the user changed or when the revision
// moved along with something else, and a refresh of the rows when only the active chat, the search
// or the typing users differ. The header and the conversation column are updated on each call.
void ChatScreen::_sync(bool force)
{
    _wideChips->setSelectedKey(_chatFilter);
    _narrowList->setFilterKey(_chatFilter);
    const ChatRooms &chats = _filtered.update(_state.chats(), _state.chatsRevision(), _chatFilter);
    ConversationList *list = _shownList();
    // Each layout remembers what its own list was last given, so a list that was hidden is
    // compared with its own older state and not with the other one's.
    Shown &shown = _layout == Layout::narrow ? _narrowShown : _wideShown;
    const std::optional<qint64> userId = userIdOf(_state);
    // These values affect how rows look, not which chats the cached filter result holds.
    const bool around = shown.activeChatId != _state.activeChatId() ||
                        shown.chatSearch != _state.chatSearch() ||
                        shown.typing != _state.typingUsers();
    if (!force && shown.chatsRevision != _state.chatsRevision() && shown.filter == _chatFilter &&
        shown.userId == userId && !around) {
        // Only the chats changed (a message came in): the tiles of the chats that changed.
        shown.chatsRevision = _state.chatsRevision();
        if (list->updateChats(chats)) {
            ++_reloads;
        }
    } else if (force || shown.chatsRevision != _state.chatsRevision() ||
               shown.filter != _chatFilter || shown.userId != userId) {
        shown.chatsRevision = _state.chatsRevision();
        shown.filter = _chatFilter;
        shown.userId = userId;
        shown.activeChatId = _state.activeChatId();
        shown.chatSearch = _state.chatSearch();
        shown.typing = _state.typingUsers();
        list->setChats(chats);
        ++_reloads;
    } else if (around) {
        shown.activeChatId = _state.activeChatId();
        shown.chatSearch = _state.chatSearch();
        shown.typing = _state.typingUsers();
        list->refreshRows();
    }
    _search->sync();
    // Must follow the filter update above, because the subtitle counts the cached result.
    _subtitle->setText(headerSubtitle());

    // The conversation column: the open conversation under its header, else the empty state.
    const std::optional<ChatRoom> active = _state.activeChat();
    if (active) {
        // A reference into the local copy of the chat, so it is used while that copy is alive.
        const UserProfile &other = ChatHelpers::_other(*active, _state);
        _conversationHeader->bind(*active, other);
    }
    _conversationStack->setCurrentWidget(active ? _detail : static_cast<QWidget *>(_emptyState));
    if (_layout == Layout::sidePanel) {
        // The panel shows the list, or the open conversation in its place.
        _listColumn->setMinimumWidth(0);
        // Lifts the fixed width that the constructor's first sync may have set before the side
        // panel was chosen; the list can then fill the panel.
        _listColumn->setMaximumWidth(QWIDGETSIZE_MAX);
        _listColumn->setVisible(!active);
        _columnDivider->hide();
        _conversation->setVisible(bool(active));
    } else {
        _listColumn->setFixedWidth(kListColumnWidth);
        _listColumn->setVisible(true);
        _columnDivider->show();
        _conversation->setVisible(true);
    }
}

// Counts the chats the chip lets through, not all of the store's: 12 chats of which 3 are unread
// read "3 private conversations" under the unread chip. A search text changes the wording.
QString ChatScreen::headerSubtitle() const
{
    const qsizetype n = _filtered.chats().size();
    return QString::number(n) + (_state.chatSearch().isEmpty()
                                     ? QStringLiteral(" private conversations")
                                     : QStringLiteral(" matching conversations"));
}

void ChatScreen::selectChatFilter(const QString &key)
{
    _chatFilter = key;
    // Syncing first applies the chip at once to the chats already loaded; the store's reply
    // arrives later as a change of its own.
    _sync(false);
    // Changing the archived view clears the open conversation and reloads the list; the
    // same view again loads nothing.
    const bool archived = key == QLatin1String("archived");
    runDetached(_state.setArchivedChatsVisible(archived),
                QStringLiteral("Switch the archived view failed"), lcChat());
}

void ChatScreen::_openMobileChat(const ChatRoom &room)
{
    // Selected before the page is pushed. If the selection's notification also schedules a page
    // for this chat, the delayed check finds the page already open and does nothing.
    _state.selectChat(room.id);
    _openMobileChatRoute(room.id);
}

// Null while no conversation page is open.
MobileChatConversationPage *ChatScreen::conversationPage() const
{
    return _page.data();
}

void ChatScreen::_openMobileChatRoute(qint64 chatId)
{
    // One page at a time, and never a second one for the same chat.
    if (!isVisible() || _conversationPageOpen || _conversationPageChatId == chatId) {
        return;
    }
    // Both records are set before the page is created and pushed, so a store change during that
    // work cannot open a second page.
    _conversationPageOpen = true;
    _conversationPageChatId = chatId;
    _page = new MobileChatConversationPage(_state, chatId, *_dialogs, _clock);
    if (_kitClock) {
        _page->setKitClock(_kitClock);
    }
    QPointer<PageStack> pages(_narrowPages);
    QPointer<MobileChatConversationPage> page(_page);
    connect(_page, &MobileChatConversationPage::leaveRequested, this, [pages, page] {
        // Pops only while this page is on top, as the pop would otherwise remove a different page.
        // The QPointers cover a request that arrives after the stack or the page is gone.
        if (pages && page && pages->currentPage() == page) {
            pages->pop();
        }
    });
    _narrowPages->push(_page);
}

void ChatScreen::_onConversationPageClosed(qint64 chatId)
{
    // Closing the page closes its chat, unless another one was opened meanwhile; a page
    // that goes because the window widened leaves its chat open beside the list.
    if (!_droppingPage && _state.activeChatId() == chatId) {
        _state.clearActiveChat();
    }
    _conversationPageOpen = false;
    _conversationPageChatId.reset();
    _page = nullptr;
}

void ChatScreen::_scheduleActiveChatPage()
{
    // A chat opened elsewhere (a contact from the board) gets its page once the list has
    // been laid out; a chat the list does not hold yet waits for it, or its page would
    // close at once and take the chat's selection with it.
    const std::optional<qint64> active = _state.activeChatId();
    if (!active || _conversationPageOpen || _conversationPageChatId == active ||
        !_state.activeChat()) {
        return;
    }
    QPointer<ChatScreen> self(this);
    const qint64 id = *active;
    // Runs on a later turn of the event loop, when the layout, the visibility, the active chat or
    // the open page may have changed, so each is checked again before the page opens.
    QTimer::singleShot(0, this, [self, id] {
        if (self && self->_layout == Layout::narrow && self->isVisible() &&
            self->_state.activeChatId() == id && self->_conversationPageChatId != id) {
            self->_openMobileChatRoute(id);
        }
    });
}

void ChatScreen::_toggleMessageSearch()
{
    // Hiding the search empties it, so the whole conversation shows again.
    _pane->setSearchOpen(!_pane->isSearchOpen());
}

void ChatScreen::_toggleMobileChatSearch()
{
    if (_mobileChatSearchOpen) {
        _closeMobileChatSearch();
        return;
    }
    // Starts from the store's current search, so the field shows the text the list is already
    // filtered by.
    _mobileSearch->setText(_state.chatSearch());
    _mobileChatSearchOpen = true;
    _mobileSearch->setExpanded(true);
    _header->setSearchActive(true);
    _header->setActions({});
    // Called after the open flag is set, since it picks the header's leading width from that flag.
    _layoutNarrow();
    QPointer<ChatScreen> self(this);
    // Focus waits for the next turn of the event loop, after the field has been expanded; the
    // checks cover a search closed or a screen hidden by then.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->_mobileChatSearchOpen) {
            self->_mobileSearch->field()->setFocus();
        }
    });
}

void ChatScreen::_closeMobileChatSearch()
{
    // Read before the field is emptied below, since it helps decide whether the list must be
    // loaded again.
    const bool hadText = !_mobileSearch->text().isEmpty();
    _mobileChatSearchOpen = false;
    _mobileSearch->field()->clearFocus();
    // Drops a search that is still waiting, which would otherwise filter the list after the field
    // has closed.
    _mobileChatSearchDebounce.stop();
    _mobileSearch->setText(QString());
    _mobileSearch->setExpanded(false);
    _header->setSearchActive(false);
    _header->setActions({_mobileNewChat});
    _layoutNarrow();
    // Reloads without a search when text was typed, even if it had not been sent yet, or when the
    // store still holds a search. Closing an unused field asks the server for nothing.
    if (hadText || !_state.chatSearch().isEmpty()) {
        runDetached(_state.refreshChats(QString()), QStringLiteral("Chat search failed"), lcChat());
    }
}

void ChatScreen::_onMobileChatSearchChanged(const QString &text)
{
    // The request goes out after kSearchDebounceMs and carries the text of this edit, captured by
    // value.
    _mobileChatSearchDebounce.start(kSearchDebounceMs, [this, text] {
        runDetached(_state.refreshChats(text), QStringLiteral("Chat search failed"), lcChat());
    });
}

// The title turns compact strictly past kCompactTitleOffset, so an offset equal to it keeps the
// full title. The header is told only when the state flips, not on each scroll step.
void ChatScreen::_syncCompactChatTitle(qint64 offset)
{
    if (_layout != Layout::narrow) {
        return;
    }
    const bool compact = offset > kCompactTitleOffset;
    if (compact != _compactTitle) {
        _compactTitle = compact;
        _header->setCollapsed(compact);
    }
}

#include "moc_chat_screen.cpp"
