#pragma once

// The conversation lists: the wide one (two-pane layout and the board's side panel), whose
// rows are the tiles, and the narrow one, whose first rows are the filter chips and a
// divider, under the narrow header. Both keep widgets only for the rows in view.
//
// The lists show the conversations they are given (the store's, kept by the chosen chip)
// and read the rest from the store: the open conversation (the selected tile), who types
// where, the applied search (the empty text) and the signed-in user (the other
// participant). The owner calls setChats() when the conversations changed and
// refreshRows() when only what the tiles show around them did.

#include "core/models/chat_models.h"
#include "features/chat/chat_actions_menu.h"
#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

#include <QList>
#include <QPointer>
#include <functional>

class AppState;
class ChatFilterChips;
class Clock;
class ConversationTile;
class TextLabel;

class ConversationList : public ThemedWidget, private VirtualListAdapter
{
    Q_OBJECT
public:
    enum class Layout { wide, narrow };
    // The handlers of a row's menu besides archive and move to inbox (which the list binds
    // to the store itself).
    using HandlerFactory =
        std::function<ChatActionHandlers(const ChatRoom &room, const UserProfile &other)>;

    ConversationList(AppState &state, Layout layout, const Clock &clock, QWidget *parent = nullptr);
    ~ConversationList() override;

    Layout layout() const { return _layout; }
    void setHandlerFactory(HandlerFactory factory) { _handlers = std::move(factory); }
    // A tap on a tile: the wide list selects the conversation itself; the narrow one calls
    // this (the screen opens the conversation page).
    void setOnOpen(std::function<void(const ChatRoom &)> onOpen) { _onOpen = std::move(onOpen); }

    // The chip shown selected in the narrow list's strip.
    void setFilterKey(const QString &key);
    void setChats(const ChatRooms &chats);
    // As setChats, when nothing the tiles show around the conversations changed (the
    // selection, who types, the search, the user): the tiles in view of chats that changed
    // are bound again, and the rows are read again only when they are not the same chats in
    // the same order (a chat came, went or moved). True when the rows were read again.
    bool updateChats(const ChatRooms &chats);
    const ChatRooms &chats() const { return _chats; }
    // Binds the tiles in view again (selection, typing, language) and the empty text.
    void refreshRows();

    VirtualList *list() const { return _list; }
    // The narrow list's chip strip (created with its row; null in the wide list).
    ChatFilterChips *chips() const { return _chips; }
    TextLabel *emptyLabel() const;
    QString emptyText() const;
    // The live tile of a conversation, or null when it is not in view.
    ConversationTile *tileFor(qint64 chatId) const;
    // How often a tile was bound (for the benchmark's checks).
    quint64 bindCount() const { return _binds; }

signals:
    // The narrow list's chip strip was tapped.
    void filterSelected(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Kind { tileKind = 0, chipsKind = 1, dividerKind = 2, emptyKind = 3 };

    int _leadRows() const { return _layout == Layout::narrow ? 2 : 0; }
    bool _showsEmpty() const { return _chats.isEmpty(); }
    void _updateEmpty();
    void _reloadKeepingPlace(const ChatRooms &chats);

    int rowCount() const override;
    QString rowId(int row) const override;
    int rowKind(int row) const override;
    QWidget *createRow(int kind, QWidget *parent) override;
    void bindRow(QWidget *widget, int row) override;
    int estimatedRowHeight(int kind) const override;

    AppState &_state;
    Layout _layout;
    const Clock &_clock;
    ChatRooms _chats;
    VirtualList *_list;
    // The wide list's empty text (the narrow list has a row for it).
    TextLabel *_empty = nullptr;
    QPointer<TextLabel> _narrowEmpty;
    ChatFilterChips *_chips = nullptr;
    QString _filterKey = QStringLiteral("all");
    HandlerFactory _handlers;
    std::function<void(const ChatRoom &)> _onOpen;
    quint64 _binds = 0;
};
