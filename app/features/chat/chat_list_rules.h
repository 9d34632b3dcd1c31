#pragma once

// The pure rules of the conversation list: the filter chips and their test, the filtered
// list cached on (list revision, chip), what a tile shows, and the entries of the chat
// actions menu.

#include "core/models/chat_models.h"
#include "ui/popup_menu.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class AppLocalizations;
class Clock;

namespace ChatList {

// The chip keys, in their order on the strip.
inline const QStringList &filterKeys()
{
    static const QStringList keys = {QStringLiteral("all"), QStringLiteral("unread"),
                                     QStringLiteral("favorite"), QStringLiteral("ads"),
                                     QStringLiteral("archived")};
    return keys;
}
QString filterLabel(const QString &key, const AppLocalizations &l10n);
// Whether the chip with that key lists the chat ("archived" lists every chat: the store
// holds the archived ones then).
bool matchesFilter(const ChatRoom &room, const QString &key);
// Whether one of the chat's loaded messages came through an advertisement.
bool cameViaAd(const ChatRoom &room);

// The store's chats kept by the chip, order unchanged; computed again only when the list's
// revision or the chip changed.
class FilteredChats
{
public:
    const ChatRooms &update(const ChatRooms &chats, quint64 revision, const QString &key);
    const ChatRooms &chats() const { return _chats; }
    // How often the filter ran (the cache missed).
    int runs() const { return _runs; }

private:
    std::optional<quint64> _revision;
    QString _key;
    ChatRooms _chats;
    int _runs = 0;
};

// The empty list's text.
QString emptyText(const QString &chatSearch, const AppLocalizations &l10n);

// What a conversation tile shows, derived from the chat, its other participant and who
// types there.
struct TileContent
{
    enum class Preview { typing, draft, message };

    QString initials;
    QString title;
    QString time;
    QString context;
    Preview previewKind = Preview::message;
    // The draft's prefix ("Draft: ") when previewKind is draft, else empty.
    QString previewPrefix;
    QString previewText;
    // The unread count in full, empty when there is none.
    QString badge;
    bool pinned = false;
    bool muted = false;

    bool operator==(const TileContent &) const = default;
};
TileContent tileContent(const ChatRoom &room, const UserProfile &other,
                        const QStringList &typingNames, const Clock &clock,
                        const AppLocalizations &l10n);

// The entries of the chat actions menu for a chat's flags; "report" and "block" are
// enabled only when their handler is given.
QList<PopupMenu::Item> actionsMenuItems(bool isPinned, bool isMuted, bool isArchived,
                                        bool canReport, bool canBlock,
                                        const AppLocalizations &l10n);

} // namespace ChatList
