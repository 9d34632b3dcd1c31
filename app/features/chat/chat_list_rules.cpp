/*
 * Turns the store's chats and one chat's data into plain values for the conversation list: chip
 * labels, the filtered list, tile texts and menu entries. The filtering path runs from
 * FilteredChats::update through matchesFilter to cameViaAd, and its result stays cached for the
 * next call. Tiles are built by tileContent from the shared chat helpers, with the clock and the
 * localisation passed in. FilteredChats is the one piece here that keeps state between calls.
 */
#include "features/chat/chat_list_rules.h"

#include "base/preview_line.h"
#include "core/perf/list_reading.h"
#include "features/chat/chat_helpers.h"
#include "l10n/app_localizations.h"

#include <algorithm>
#include <utility>

namespace ChatList {

// An unknown key comes back as its own label, so a chip added without a case here shows its raw
// key.
QString filterLabel(const QString &key, const AppLocalizations &l10n)
{
    if (key == QLatin1String("all")) {
        return l10n.all();
    }
    if (key == QLatin1String("unread")) {
        return l10n.unread();
    }
    if (key == QLatin1String("favorite")) {
        return QStringLiteral("Favorite");
    }
    if (key == QLatin1String("ads")) {
        return QStringLiteral("Messages via ad");
    }
    if (key == QLatin1String("archived")) {
        return QStringLiteral("Archived");
    }
    return key;
}

bool cameViaAd(const ChatRoom &room)
{
    // One matching message is enough. The type must match exactly, the body prefix in any letter
    // case, so "Advertisement: 12" counts; a message without a body is read as empty text and
    // fails the prefix test.
    return std::any_of(room.messages.begin(), room.messages.end(), [](const ChatMessage &m) {
        return m.messageType == QLatin1String("ad_context") ||
               m.body.value_or(QString()).startsWith(QLatin1String("advertisement:"),
                                                     Qt::CaseInsensitive);
    });
}

bool matchesFilter(const ChatRoom &room, const QString &key)
{
    if (key == QLatin1String("unread")) {
        return room.unreadCount >= 1;
    }
    if (key == QLatin1String("favorite")) {
        return room.isPinned;
    }
    if (key == QLatin1String("ads")) {
        return cameViaAd(room);
    }
    // Reached for "all", "archived" and any unknown key, which therefore hide nothing.
    return true;
}

const ChatRooms &FilteredChats::update(const ChatRooms &chats, quint64 revision, const QString &key)
{
    // The revision is an optional without a value at first, so the first call runs the filter even
    // for revision 0. The chats themselves are not compared: a change that leaves the revision as
    // it was would keep showing the old result.
    if (_revision == revision && _key == key) {
        return _chats;
    }
    _revision = revision;
    _key = key;
    ++_runs;
    ChatRooms kept;
    if (key == QLatin1String("all") || key == QLatin1String("archived")) {
        kept = chats; // shared, not copied
    } else {
        for (qsizetype i = 0; i < chats.size(); ++i) {
            if (matchesFilter(chats.at(i), key)) {
                kept.appendFrom(chats, i);
            }
        }
    }
    // The list shown before may hold the last references to a thousand chats.
    releaseInBackground(std::exchange(_chats, std::move(kept)));
    return _chats;
}

QString emptyText(const QString &chatSearch, const AppLocalizations &l10n)
{
    return chatSearch.isEmpty() ? l10n.noChatsYet() : l10n.noMatchingChats();
}

TileContent tileContent(const ChatRoom &room, const UserProfile &other,
                        const QStringList &typingNames, const Clock &clock,
                        const AppLocalizations &l10n)
{
    using namespace ChatHelpers;
    TileContent out;
    out.initials = _initials(other.name);
    out.title = _chatDisplayTitle(&other, l10n);
    const ChatMessage *last = _lastMessage(room);
    // A last message without a time falls back to the chat's own lastMessageAt, as does a chat
    // with no messages.
    if (last && last->createdAt) {
        out.time = _chatTime(last->createdAt, clock);
    } else {
        out.time = _chatTime(room.lastMessageAt, clock);
    }
    out.context = _chatContextLabel(room);
    // Trimmed before the test below, so a draft of spaces counts as none. Someone typing wins over
    // a draft, and a draft over the last message; in that last case previewKind keeps its default,
    // message.
    const QString draft = room.draft ? room.draft->body.value_or(QString()).trimmed() : QString();
    if (!typingNames.isEmpty()) {
        out.previewKind = TileContent::Preview::typing;
        out.previewText = _typingText(typingNames);
    } else if (!draft.isEmpty()) {
        out.previewKind = TileContent::Preview::draft;
        out.previewPrefix = l10n.draft() + QStringLiteral(": ");
        out.previewText = PreviewLine::of(draft);
    } else {
        out.previewText = PreviewLine::of(_messagePreview(last));
    }
    // An unread count of 120 gives "120"; zero leaves the badge empty.
    if (room.unreadCount > 0) {
        out.badge = QString::number(room.unreadCount);
    }
    out.pinned = room.isPinned;
    out.muted = room.isMuted;
    return out;
}

QList<PopupMenu::Item> actionsMenuItems(bool isPinned, bool isMuted, bool isArchived,
                                        bool canReport, bool canBlock, const AppLocalizations &l10n)
{
    auto item = [](const char *id, const QString &label, const char *icon, bool enabled = true) {
        PopupMenu::Item entry;
        entry.id = QString::fromLatin1(id);
        entry.label = label;
        entry.icon = QString::fromLatin1(icon);
        entry.enabled = enabled;
        return entry;
    };
    QList<PopupMenu::Item> items;
    // Archiving has an id for each direction, "close" and "unarchive", while pin and mute keep one
    // id and change their label, so whoever handles those two must toggle. With isPinned true, the
    // entry has the id "pin" and the unpin label.
    items.append(isArchived ? item("unarchive", QStringLiteral("Move to inbox"), "unarchive")
                            : item("close", l10n.archiveChat(), "archive"));
    items.append(isPinned ? item("pin", l10n.unpinChat(), "push_pin")
                          : item("pin", l10n.pinChat(), "push_pin"));
    items.append(isMuted ? item("mute", l10n.unmuteNotifications(), "notifications_active")
                         : item("mute", l10n.muteNotifications(), "notifications_off"));
    items.append(item("unread", l10n.markAsUnread(), "mark_chat_unread"));
    items.append(item("report", l10n.reportUser(), "flag", canReport));
    PopupMenu::Item divider;
    divider.divider = true;
    items.append(divider);
    items.append(item("block", l10n.block(), "block", canBlock));
    items.append(item("clear", l10n.clearChat(), "clear_all"));
    items.append(item("delete", l10n.deleteChatQuestion(), "delete_outline"));
    return items;
}

} // namespace ChatList
