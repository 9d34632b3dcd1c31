/*
 * Stacks one conversation in a column: context, search field, pinned message, messages, and at the
 * bottom either the selection toolbar or the composer. sync() runs on every store change, picks
 * the room and passes it to these parts. What the message list shows besides the room (user,
 * selection, stars, notes, search) is gathered in one list state and handed over whole, so a
 * setter changes its field and then applies the state. The composer is not permanent: it is
 * deleted while messages are selected or no chat is open, so code that uses it must check for it
 * first. The pane also reports to the store which chat is really on screen.
 */
#include "features/chat/conversation_pane.h"

#include "base/tasks.h"
#include "core/models/chat_wallpapers.h"
#include "core/state/app_state.h"
#include "features/chat/attachment_view.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_log.h"
#include "features/chat/conversation_bars.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/divider.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"

#include <QBoxLayout>
#include <QEvent>

ConversationPane::ConversationPane(AppState &state, FileDialogs &dialogs, const Clock &clock,
                                   QWidget *parent)
    : ThemedWidget(parent), _state(state), _dialogs(&dialogs), _clock(clock)
{
    setObjectName(QStringLiteral("conversation-pane"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _context = new ChatContextBox;
    _column->addWidget(_context);
    _search = new TextField;
    _search->setObjectName(QStringLiteral("conversation-search"));
    _search->setDense(true);
    _search->setPrefixIcon(QStringLiteral("search"));
    // Empties the search and keeps the field open.
    _searchClear = new IconButton(QStringLiteral("close"));
    _searchClear->setObjectName(QStringLiteral("conversation-search-clear"));
    _searchClear->setButtonSize(IconButton::Size::small);
    connect(_searchClear, &IconButton::clicked, this, [this] { setSearchText(QString()); });
    _search->setTrailingWidget(_searchClear);
    connect(_search, &TextField::textChanged, this, &ConversationPane::setSearchText);
    // 12 px from the sides and 10 from the top, shown while the search is open.
    _searchRow = new QWidget;
    auto *searchRow = new QHBoxLayout(_searchRow);
    searchRow->setContentsMargins(12, 10, 12, 6);
    searchRow->addWidget(_search);
    _searchRow->hide();
    _column->addWidget(_searchRow);
    _pinnedBar = new PinnedMessageBar;
    _pinnedBar->hide();
    connect(_pinnedBar, &PinnedMessageBar::unpinRequested, this, [this] {
        // setPinnedMessage emits nothing itself, so the signal is sent here, where the user
        // removed the pin.
        setPinnedMessage(std::nullopt);
        emit pinnedMessageCleared();
    });
    _column->addWidget(_pinnedBar);
    _column->addWidget(new Divider(Qt::Horizontal));
    _list = new MessageList;
    _list->setCanEdit(
        [this](const ChatMessage &m) { return ChatHelpers::_canEditMessage(m, _clock); });
    connect(_list, &MessageList::actionChosen, this, &ConversationPane::_onAction);
    // Takes the same path as the menu's select action, so one handler and one signal serve both.
    connect(_list, &MessageList::selectToggled, this,
            [this](const ChatMessage &m) { _onAction(QStringLiteral("select"), m); });
    connect(_list, &MessageList::reactionChosen, this,
            [this](const ChatMessage &m, const QString &reaction) {
                runDetached(_state.reactToMessage(m.id, reaction),
                            QStringLiteral("React to a message failed"), lcChat());
            });
    connect(_list, &MessageList::previewRequested, this,
            [this](const ChatMessage &m) { _openAttachment(m, false); });
    connect(_list, &MessageList::downloadRequested, this,
            [this](const ChatMessage &m) { _openAttachment(m, true); });
    // The only part with a stretch, so it takes the height the others leave.
    _column->addWidget(_list, 1);
    _toolbar = new SelectionToolbar;
    _toolbar->hide();
    // Each toolbar handler is looked up when its button is pressed. Handlers set later therefore
    // work without connecting again, and one that is not set does nothing.
    connect(_toolbar, &SelectionToolbar::cancelRequested, this, [this] {
        if (_handlers.onSelectionCancel) {
            _handlers.onSelectionCancel();
        }
    });
    connect(_toolbar, &SelectionToolbar::copyRequested, this, [this] {
        if (_handlers.onSelectionCopy) {
            _handlers.onSelectionCopy();
        }
    });
    connect(_toolbar, &SelectionToolbar::starRequested, this, [this] {
        if (_handlers.onSelectionStar) {
            _handlers.onSelectionStar();
        }
    });
    connect(_toolbar, &SelectionToolbar::deleteRequested, this, [this] {
        if (_handlers.onSelectionDelete) {
            _handlers.onSelectionDelete();
        }
    });
    _column->addWidget(_toolbar);
    connect(&state, &AppState::changed, this, &ConversationPane::sync);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ConversationPane::_retranslate);
    _retranslate();
    // Comes last because it reaches the list and the toolbar, which must exist by now.
    sync();
}

// Previews and downloads share one set of busy message ids, so a second tap on a message is
// ignored while either is still running for it; other messages can be opened meanwhile.
void ConversationPane::_openAttachment(const ChatMessage &message, bool download)
{
    if (_attachmentsBusy.contains(message.id)) {
        return;
    }
    // Marked before the flow starts, so that a tap arriving while it runs finds the id.
    _attachmentsBusy.insert(message.id);
    const QPointer<QWidget> place(this);
    _attachmentDone(message.id, download
                                    ? AttachmentFlows::download(place, &_state, _dialogs, message)
                                    : AttachmentFlows::preview(place, &_state, _dialogs, message));
}

QCoro::Task<void> ConversationPane::_attachmentDone(qint64 messageId, QCoro::Task<void> flow)
{
    // The flows report their own failures; the preview ends when its sheet closes.
    const Outcome<void> done = co_await attempt(this, std::move(flow));
    done.rethrow();
    // The pane may be destroyed while the flow is waiting, and the set is its member, so it is
    // touched only when the outcome is not gone.
    if (!done.gone()) {
        _attachmentsBusy.remove(messageId);
    }
}

void ConversationPane::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _search->setHint(l10n.searchChat());
    _searchClear->setToolTip(l10n.clearSearch());
}

// With a chat id the pane stays on that chat whatever the store's active one is; without one it
// shows the active chat.
void ConversationPane::setFollowedChat(std::optional<qint64> chatId)
{
    _followed = chatId;
    sync();
}

ConversationPane::~ConversationPane()
{
    // Takes back what this pane reported under its own pointer, which stands for nothing after
    // this.
    _state.setChatOnScreen(this, std::nullopt);
}

// The clock is kept as well as passed on, because _syncBottom builds new composers later and gives
// it to them.
void ConversationPane::setKitClock(KitClock *clock)
{
    _kitClock = clock;
    if (_composer) {
        _composer->setKitClock(clock);
    }
}

void ConversationPane::setFileDialogs(FileDialogs *dialogs)
{
    _dialogs = dialogs;
    // A composer receives the dialogs only when it is constructed, so it has to be built anew to
    // use the new ones.
    delete _composer.data();
    _syncBottom();
}

void ConversationPane::themeChanged()
{
    // The wallpaper's colour depends on whether the theme is dark, and sync() is where it is
    // chosen.
    sync();
}

void ConversationPane::setHandlers(MessageActionHandlers handlers)
{
    _handlers = std::move(handlers);
    // Read from the member, as the parameter has been moved from.
    _listState.canReport = bool(_handlers.onReport);
    _applyListState();
}

std::optional<qint64> ConversationPane::chatId() const
{
    return _room ? std::optional<qint64>(_room->id) : std::nullopt;
}

// Chooses the room, then brings every part in line with it. It runs on each store change, often
// for the same chat, so what should happen only on opening a chat depends on otherChat.
void ConversationPane::sync()
{
    std::optional<ChatRoom> active;
    if (!_followed) {
        active = _state.activeChat();
    } else {
        // A followed chat that the store does not list leaves the room empty, and the pane then
        // behaves as with no chat open.
        for (const ChatRoom &room : _state.chats()) {
            if (room.id == *_followed) {
                active = room;
                break;
            }
        }
    }
    // Must be worked out before the room is replaced. Going from chat 5 to 5 gives false; from 5
    // to 8, from none to 5 or from 5 to none gives true.
    const bool otherChat = !active || !_room || active->id != _room->id;
    _room = std::move(active);
    if (!_room) {
        // The composer goes with the chat: one left behind would still send to it.
        _syncBottom();
        _reportOnScreen();
        return;
    }
    if (otherChat) {
        // The selection belongs to the chat it was made in.
        _listState.selected.clear();
        // Only noted here: the composer may not exist yet or the pane may be hidden, in which case
        // showEvent gives the focus later.
        _focusOnOpen = true;
    }
    _listState.userId = _state.user() ? std::optional<qint64>(_state.user()->id) : std::nullopt;
    _context->bind(*_room, _listState.userId, _state.typingNamesForChat(_room->id));
    const ChatWallpaperOption &wallpaper =
        chatWallpaperByKey(_state.preferences().chatWallpaperKey);
    _list->setWallpaper(wallpaper.colorFor(theme().isDark()),
                        _state.preferences().chatWallpaperDoodles);
    if (otherChat) {
        // The rows of the other chat are bound once, with this chat's state.
        _list->setListState(_listState);
    }
    _list->setRoom(*_room);
    // Needs the new room. After a change of chat it also drops the old chat's reply and pinned
    // message, whose ids are not among the new messages.
    _dropVanished();
    // Sends the state again for the case of the same chat, and lets _syncBottom create the
    // composer or pass it the new room. The focus step below depends on that composer.
    _applyListState();
    _reportOnScreen();
    if (_focusOnOpen && _composer && isVisible()) {
        // A chat opened (from its tile, or by contacting a post) is written in next; the
        // focus is not left on the control that opened it, or on the one after it.
        _focusOnOpen = false;
        _composer->takeFocus();
    }
}

// A chat counts as on screen only with a room set, the pane visible and its window not minimised;
// otherwise the report is empty. Every event that changes one of these has to call this.
void ConversationPane::_reportOnScreen()
{
    const QWidget *top = window();
    const bool shown = _room && isVisible() && top && !top->isMinimized();
    _state.setChatOnScreen(this, shown ? std::optional<qint64>(_room->id) : std::nullopt);
}

void ConversationPane::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The pane can be shown in another window than before, so the filter moves along with it; it
    // must watch the window that holds the pane now for minimising to be noticed.
    if (window() != _watchedWindow) {
        if (_watchedWindow) {
            _watchedWindow->removeEventFilter(this);
        }
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
    _reportOnScreen();
    _keepSnackBarsClear();
    if (_focusOnOpen && _composer) {
        _focusOnOpen = false;
        _composer->takeFocus();
    }
}

// Called on showing and after a composer is built, since either may come last and both are needed.
void ConversationPane::_keepSnackBarsClear()
{
    // Shown in its window: the host is that window's. A snack bar never covers the field
    // the user is typing in.
    if (_composer && isVisible()) {
        OverlayHost::of(this)->keepSnackBarsAbove(_composer);
    }
}

void ConversationPane::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    _reportOnScreen();
}

bool ConversationPane::eventFilter(QObject *watched, QEvent *event)
{
    // A minimised window shows nothing, though its widgets stay visible.
    if (watched == _watchedWindow && event->type() == QEvent::WindowStateChange) {
        _reportOnScreen();
    }
    // The window's event is only observed, never swallowed, so the window still handles it.
    return ThemedWidget::eventFilter(watched, event);
}

// Compares by id, so a message that was edited stays the reply target or the pinned one. Reads the
// room without a check: sync() calls it only when there is one.
void ConversationPane::_dropVanished()
{
    auto holds = [this](const std::optional<ChatMessage> &m) {
        if (!m) {
            // Nothing set means nothing to drop.
            return true;
        }
        for (const ChatMessage &each : _room->messages) {
            if (each.id == m->id) {
                return true;
            }
        }
        return false;
    };
    if (!holds(_reply)) {
        setReplyTarget(std::nullopt);
    }
    if (!holds(_pinned)) {
        setPinnedMessage(std::nullopt);
    }
}

void ConversationPane::_applyListState()
{
    _list->setListState(_listState);
    _syncBottom();
}

// Decides between toolbar and composer from the selection and the room alone, so it can be called
// after any change. With messages 12 and 15 selected the toolbar shows a count of 2 and there is
// no composer; with the selection emptied the toolbar hides and a composer is built.
void ConversationPane::_syncBottom()
{
    const bool selecting = !_listState.selected.isEmpty();
    // Leaving the selection hides the toolbar that has the focus (its delete button, say);
    // the composer taking its place takes the focus, so it does not go to the rail.
    const QWidget *focused = window()->focusWidget();
    // Has to be read before the toolbar is hidden in the next step, because hiding it moves the
    // focus elsewhere.
    const bool focusInToolbar = focused && _toolbar->isVisible() && _toolbar->isAncestorOf(focused);
    _toolbar->setVisible(selecting && _room);
    _toolbar->setCount(int(_listState.selected.size()));
    if (selecting || !_room) {
        // The toolbar takes the composer's place; a new composer starts from the draft.
        delete _composer.data();
        return;
    }
    if (!_composer) {
        _composer = new MessageComposer(_state, *_dialogs, *_room);
        if (_kitClock) {
            _composer->setKitClock(_kitClock);
        }
        // The reply was used up by sending. The signal tells the owner, since setReplyTarget emits
        // nothing.
        connect(_composer, &MessageComposer::sent, this, [this] {
            setReplyTarget(std::nullopt);
            emit replyTargetCleared();
        });
        connect(_composer, &MessageComposer::cancelReplyRequested, this, [this] {
            setReplyTarget(std::nullopt);
            emit replyTargetCleared();
        });
        // Inserted at the toolbar's index, which puts it between the messages and the toolbar
        // instead of at the end of the column.
        _column->insertWidget(_column->indexOf(_toolbar), _composer);
        _keepSnackBarsClear();
    } else {
        // An existing composer is kept even when the room is another chat and learns of the change
        // here.
        _composer->setRoom(*_room);
    }
    // Set every time, because a composer just built does not know the reply target that the pane
    // kept.
    _composer->setReplyTo(_reply);
    if (focusInToolbar) {
        _composer->takeFocus();
    }
}

// The target is stored even without a composer; _syncBottom passes it to the next one.
void ConversationPane::setReplyTarget(const std::optional<ChatMessage> &message)
{
    _reply = message;
    if (_composer) {
        _composer->setReplyTo(message);
    }
}

void ConversationPane::setPinnedMessage(const std::optional<ChatMessage> &message)
{
    _pinned = message;
    _pinnedBar->setVisible(bool(message));
    if (message) {
        _pinnedBar->setMessage(*message);
    }
}

void ConversationPane::setStarredIds(const QSet<qint64> &ids)
{
    _listState.starred = ids;
    _applyListState();
}

// This can create or delete the composer, so a pointer to it must not be kept across the call.
void ConversationPane::setSelectedIds(const QSet<qint64> &ids)
{
    _listState.selected = ids;
    _applyListState();
}

void ConversationPane::setNotes(const QHash<qint64, QString> &notes)
{
    _listState.notes = notes;
    _applyListState();
}

// Closing clears the field, and that change arrives in setSearchText, which takes the search out
// of the list as well.
void ConversationPane::setSearchOpen(bool open)
{
    _searchRow->setVisible(open);
    if (open) {
        _search->focusEditor();
    } else {
        _search->clear();
    }
}

bool ConversationPane::isSearchOpen() const
{
    // Asks whether the row itself was hidden, not whether it can be seen, so an open search still
    // counts as open while the whole pane is hidden.
    return !_searchRow->isHidden();
}

// Serves both the owner and the field's own change signal. Given "abc" while the field is empty,
// it sets the field and returns; the signal calls it again with "abc", the texts now match, and
// the list gets the search.
void ConversationPane::setSearchText(const QString &text)
{
    if (_search->text() != text) {
        _search->setText(text);
        return; // the field's change comes back here
    }
    _listState.search = text;
    // The bottom of the pane does not depend on the search, so _syncBottom is left out.
    _list->setListState(_listState);
}

// Maps the action's name to the owner's handler. A name not listed here leaves the handler null,
// yet the signal is still sent.
void ConversationPane::_onAction(const QString &action, const ChatMessage &message)
{
    const MessageActionHandlers::OnMessage *handler = nullptr;
    if (action == QLatin1String("reply")) {
        handler = &_handlers.onReply;
    } else if (action == QLatin1String("copy")) {
        handler = &_handlers.onCopy;
    } else if (action == QLatin1String("forward")) {
        handler = &_handlers.onForward;
    } else if (action == QLatin1String("pin")) {
        handler = &_handlers.onPin;
    } else if (action == QLatin1String("star")) {
        handler = &_handlers.onStar;
    } else if (action == QLatin1String("edit")) {
        handler = &_handlers.onEdit;
    } else if (action == QLatin1String("note")) {
        handler = &_handlers.onNote;
    } else if (action == QLatin1String("select")) {
        handler = &_handlers.onSelect;
    } else if (action == QLatin1String("delete")) {
        handler = &_handlers.onDelete;
    } else if (action == QLatin1String("report")) {
        handler = &_handlers.onReport;
    }
    emit messageAction(action, message);
    OverlayHost *overlay = OverlayHost::of(this);
    // Remembered before the handler runs, so that comparing it with the top entry afterwards shows
    // whether the handler opened something. If the top entry is the same or there is none, the
    // focus is left alone.
    const OverlayEntry *menu = overlay->topEntry();
    if (handler && *handler) {
        (*handler)(message);
    }
    OverlayEntry *opened = overlay->topEntry();
    if (opened && opened != menu && _composer) {
        // A dialog opened from the message's menu (delete, edit, note, report) gives the focus
        // back to the composer: the menu is gone by then, and the bubble may go with its
        // message, so Qt would move the focus along the chain to the rail or a board card.
        opened->setReturnFocus(_composer->field()->editor());
    }
    // Done after the handler, which is where the owner can set the reply target.
    if (action == QLatin1String("reply") && _composer) {
        // What is typed next is the reply.
        _composer->takeFocus();
    }
}

#include "moc_conversation_pane.cpp"
