/*
 * Shows chats as rows of a virtual list that calls back into this widget, its adapter, for the
 * count, ids, kinds, widgets and contents of the rows. New chats come in through setChats or
 * updateChats, which replace the stored chats before the list reads its rows again. A row number
 * is a chat's index plus the lead rows, none in the wide layout and two in the narrow one, so code
 * that turns one into the other must shift by them. Without chats the wide layout swaps the list
 * for a label, while the narrow one shows a row of its own.
 */
#include "features/chat/conversation_list.h"

#include "base/tasks.h"
#include "core/perf/list_reading.h"
#include "core/state/app_state.h"
#include "features/chat/chat_filter_chips.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_list_rules.h"
#include "features/chat/chat_log.h"
#include "features/chat/conversation_tile.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/divider.h"
#include "ui/text_label.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
constexpr int kWidePad = 6;
constexpr int kSideInset = 8;
constexpr int kNarrowBottom = 104;
constexpr int kEmptyBoxHeight = 240;

// The prefix keeps tile ids apart from the fixed ids "chips", "divider" and "empty"; chat 42 gives
// "chat:42".
QString tileId(qint64 chatId)
{
    return QStringLiteral("chat:") + QString::number(chatId);
}
} // namespace

ConversationList::ConversationList(AppState &state, Layout layout, const Clock &clock,
                                   QWidget *parent)
    : ThemedWidget(parent), _state(state), _layout(layout), _clock(clock),
      _list(new VirtualList(this))
{
    setObjectName(layout == Layout::wide ? QStringLiteral("conversation-list")
                                         : QStringLiteral("mobile-conversation-list"));
    _list->setObjectName(QStringLiteral("conversation-rows"));
    // Run once here and again at each language change, since the accessible name is a translated
    // text.
    const auto name = [this] { _list->setAccessibleName(AppLocalizations::current().chats()); };
    name();
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this, name);
    if (layout == Layout::wide) {
        _list->setPadding(kWidePad, kWidePad, kSideInset, kSideInset);
        _empty = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::mutedText, this);
        _empty->setObjectName(QStringLiteral("conversation-list-empty"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setWordWrap(true);
        _empty->hide();
    } else {
        _list->setPadding(CollapsingMobileHeader::scrollContentTopPaddingFor(this), kNarrowBottom,
                          0, 0);
    }
    _list->setSpacing(2);
    _list->setAdapter(this);
    // There are no chats yet, so the wide list starts with its label shown and its rows hidden.
    _updateEmpty();
}

ConversationList::~ConversationList()
{
    // The list asks its adapter (this) while it tears its rows down.
    delete _list;
}

// The key is kept even while there is no chip strip: createRow and bindRow hand it to the strip
// later.
void ConversationList::setFilterKey(const QString &key)
{
    _filterKey = key;
    if (_chips) {
        _chips->setSelectedKey(key);
    }
}

void ConversationList::setChats(const ChatRooms &chats)
{
    // A list at its top stays there to show the chat that came to the top; the list's
    // reload would follow the first row in view to wherever that chat went.
    const bool atTop = _list->isAtTop();
    // The chats shown before may hold the last references to a thousand of them: freed on
    // a worker thread, not in the middle of a frame.
    releaseInBackground(std::exchange(_chats, chats));
    // The new chats must be in place by now, because the reload asks rowCount, rowId and rowKind,
    // which read them.
    _list->reload();
    if (atTop) {
        _list->scrollToTop();
    }
    _updateEmpty();
}

bool ConversationList::updateChats(const ChatRooms &chats)
{
    if (chats.isSharedWith(_chats)) {
        return false;
    }
    // Stops at the first place where the chats differ. Shown 5, 7, 9 and given 5, 7, 9 with a
    // newer record for 7, the ids still match and the rows count as the same; given 7, 5, 9 the
    // first comparison fails.
    bool sameRows = chats.size() == _chats.size();
    for (qsizetype i = 0; sameRows && i < chats.size(); ++i) {
        sameRows = chats.sharesRecord(i, _chats, i) || chats.at(i).id == _chats.at(i).id;
    }
    if (!sameRows) {
        _reloadKeepingPlace(chats);
        return true;
    }
    if (chats.isEmpty()) {
        // Still empty, but perhaps no longer loading.
        _chats = chats;
        _updateEmpty();
        return false;
    }
    // Only the tiles of chats that changed are bound again: an unchanged chat is the very
    // record shown.
    ChatRooms before = std::exchange(_chats, chats);
    const int lead = _leadRows();
    // In the narrow list row 3 is chat 1, while rows 0 and 1 give -2 and -1 and are refused as
    // chips and divider.
    _list->rebindRows([&](int row) {
        const qsizetype i = row - lead;
        return i >= 0 && i < _chats.size() && !_chats.sharesRecord(i, before, i);
    });
    // Handed over only now, as the check above compares against these records.
    releaseInBackground(std::move(before));
    return false;
}

// Notes where each tile in view stands, reloads, then scrolls by the distance the first usable one
// has moved. A tile with its top at 140 before and 210 after scrolls the list by 70, which brings
// it back under the user's eyes.
void ConversationList::_reloadKeepingPlace(const ChatRooms &chats)
{
    // A chat that moves to the top must not take the list with it: the rows the user looks
    // at stay in place, unless the list was at its top, where it stays to show that chat.
    const bool atTop = _list->isAtTop();
    const int lead = _leadRows();
    struct InView
    {
        qint64 chatId;
        qsizetype index;
        qint64 top;
    };
    std::vector<InView> inView;
    if (!atTop && _list->firstVisibleRow() >= 0) {
        for (int row = _list->firstVisibleRow(); row <= _list->lastVisibleRow(); ++row) {
            const qsizetype i = row - lead;
            // Leaves out the chips, the divider and the narrow list's empty row, none of which
            // stands for a chat.
            if (i >= 0 && i < _chats.size()) {
                inView.push_back({_chats.at(i).id, i, _list->rowTop(row)});
            }
        }
    }
    setChats(chats);
    if (atTop) {
        return;
    }
    // All tiles in view were noted, not just the first, so that the next one can serve when a chat
    // is gone. If none can, the list stays where the reload left it.
    for (const InView &was : inView) {
        const int row = _list->indexOfId(tileId(was.chatId));
        // A chat that went from index 4 to 0 is passed over, as following it would take the list
        // to the top. One that was at 0 already is still used, since 0 is not less than 0.
        if (row < 0 || (row - lead < was.index && row - lead == 0)) {
            continue; // gone, or the chat that went to the top
        }
        _list->scrollBy(_list->rowTop(row) - was.top);
        return;
    }
}

// The chats are the same here, so the rows need no reload. The empty text is set too, because it
// depends on the search, the loading state and the language.
void ConversationList::refreshRows()
{
    _list->rebindVisibleRows();
    _updateEmpty();
}

QString ConversationList::emptyText() const
{
    // Until the session's first refresh has brought the list, it is loading, not empty.
    if (_state.awaitingFirstRefresh()) {
        return AppLocalizations::current().loadingLists();
    }
    return ChatList::emptyText(_state.chatSearch(), AppLocalizations::current());
}

// In the narrow layout this is null until the list has created the empty row, and again once that
// row's widget is destroyed.
TextLabel *ConversationList::emptyLabel() const
{
    return _layout == Layout::wide ? _empty : _narrowEmpty.data();
}

// Only the wide layout switches visibility here. In the narrow one rowCount adds or drops the
// empty row, so its text alone needs setting.
void ConversationList::_updateEmpty()
{
    if (_empty) {
        _empty->setText(emptyText());
        _empty->setVisible(_showsEmpty());
        _list->setVisible(!_showsEmpty());
    }
    if (_narrowEmpty) {
        _narrowEmpty->setText(emptyText());
    }
}

ConversationTile *ConversationList::tileFor(qint64 chatId) const
{
    const int row = _list->indexOfId(tileId(chatId));
    return row < 0 ? nullptr : qobject_cast<ConversationTile *>(_list->rowWidget(row));
}

void ConversationList::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _list->setGeometry(rect());
    if (_empty) {
        _empty->setGeometry(rect().adjusted(24, 0, -24, 0));
    }
}

// The narrow list has 12 rows for 10 chats and 3 for none: chips, divider and the empty text. The
// wide list has no rows when it has no chats.
int ConversationList::rowCount() const
{
    if (_layout == Layout::wide) {
        return int(_chats.size());
    }
    return _leadRows() + (_showsEmpty() ? 1 : int(_chats.size()));
}

// A tile's id follows its chat and not its position, which is how _reloadKeepingPlace finds a chat
// again after it moved.
QString ConversationList::rowId(int row) const
{
    if (_layout == Layout::narrow) {
        if (row == 0) {
            return QStringLiteral("chips");
        }
        if (row == 1) {
            return QStringLiteral("divider");
        }
        // Must come before the lookup below, which would read past the end of an empty set of
        // chats.
        if (_showsEmpty()) {
            return QStringLiteral("empty");
        }
    }
    return tileId(_chats.at(row - _leadRows()).id);
}

// Tests the same cases in the same order as rowId; the two must agree on what a row is.
int ConversationList::rowKind(int row) const
{
    if (_layout == Layout::narrow) {
        if (row == 0) {
            return chipsKind;
        }
        if (row == 1) {
            return dividerKind;
        }
        if (_showsEmpty()) {
            return emptyKind;
        }
    }
    return tileKind;
}

// Builds a widget for a kind of row, not for a certain chat; a tile gets its chat in bindRow.
QWidget *ConversationList::createRow(int kind, QWidget *parent)
{
    switch (kind) {
    case chipsKind: {
        auto *chips = new ChatFilterChips(parent);
        chips->setSelectedKey(_filterKey);
        connect(chips, &ChatFilterChips::selected, this, &ConversationList::filterSelected);
        _chips = chips;
        return chips;
    }
    case dividerKind:
        return new Divider(Qt::Horizontal, parent);
    case emptyKind: {
        auto *box = new QWidget(parent);
        box->setFixedHeight(kEmptyBoxHeight);
        auto *layout = new QVBoxLayout(box);
        // Created without a parent: the layout gives it to the box, and it goes when the box does.
        _narrowEmpty = new TextLabel(emptyText(), TextRole::bodyMedium, ColorRole::mutedText);
        _narrowEmpty->setObjectName(QStringLiteral("conversation-list-empty"));
        _narrowEmpty->setAlignment(Qt::AlignCenter);
        _narrowEmpty->setWordWrap(true);
        layout->addWidget(_narrowEmpty);
        return box;
    }
    default:
        return new ConversationTile(parent);
    }
}

// The casts rely on createRow having made the widget for the same kind that rowKind gives for this
// row.
void ConversationList::bindRow(QWidget *widget, int row)
{
    const int kind = rowKind(row);
    if (kind == chipsKind) {
        static_cast<ChatFilterChips *>(widget)->setSelectedKey(_filterKey);
        return;
    }
    if (kind == emptyKind) {
        if (_narrowEmpty) {
            _narrowEmpty->setText(emptyText());
        }
        return;
    }
    if (kind != tileKind) {
        return;
    }
    ++_binds;
    auto *tile = static_cast<ConversationTile *>(widget);
    const ChatRoom &room = _chats.at(row - _leadRows());
    const UserProfile &other = ChatHelpers::_other(room, _state);
    const ChatList::TileContent content = ChatList::tileContent(
        room, other, _state.typingNamesForChat(room.id), _clock, AppLocalizations::current());
    ChatActionHandlers handlers = _handlers ? _handlers(room, other) : ChatActionHandlers();
    // The handlers capture the store and the id, not the room, since the stored chats may be
    // replaced while the tile still holds its handlers.
    AppState *state = &_state;
    const qint64 id = room.id;
    // Archive and move to inbox go to the store at once, without a confirmation; a
    // failure leaves the list as it was.
    handlers.onArchive = [state, id] {
        runDetached(state->closeChat(id), QStringLiteral("Archive chat failed"), lcChat());
    };
    handlers.onUnarchive = [state, id] {
        runDetached(state->unarchiveChat(id), QStringLiteral("Move chat to inbox failed"),
                    lcChat());
    };
    std::function<void()> onTap;
    if (_layout == Layout::wide) {
        onTap = [state, id] { state->selectChat(id); };
    } else {
        QPointer<ConversationList> self(this);
        onTap = [self, id] {
            if (!self || !self->_onOpen) {
                return;
            }
            // Looked up at the time of the tap, so the handler gets the record as it is then, and
            // a chat no longer listed opens nothing.
            for (const ChatRoom &chat : self->_chats) {
                if (chat.id == id) {
                    // The handler may cause new chats to be set, which could free the record in
                    // the middle of the call.
                    const ChatRoom copy = chat;
                    self->_onOpen(copy);
                    return;
                }
            }
        };
    }
    tile->bind(id, content, _state.activeChatId() == id, room.isPinned, room.isMuted,
               room.isArchived, std::move(handlers), std::move(onTap));
}

int ConversationList::estimatedRowHeight(int kind) const
{
    switch (kind) {
    case chipsKind:
        return 48;
    case dividerKind:
        return 1;
    case emptyKind:
        // Exact, not a guess: createRow fixes the box to this height.
        return kEmptyBoxHeight;
    default:
        return 70;
    }
}

#include "moc_conversation_list.cpp"
