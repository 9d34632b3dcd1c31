#pragma once

// The button that opens the menu of chat actions (archive or move to inbox, pin, mute,
// mark as unread, report, block, clear, delete), on every conversation tile and in the
// conversation headers. The entries follow the chat's flags; "Report user" and "Block" are
// enabled only when their handler is given.

#include "ui/icon_button.h"

#include <functional>

class PopupMenu;

// What the menu's entries do; each is bound to one conversation by whoever builds it.
struct ChatActionHandlers
{
    std::function<void()> onReport; // may be empty
    std::function<void()> onArchive;
    std::function<void()> onUnarchive;
    std::function<void()> onMarkUnread;
    std::function<void()> onTogglePin;
    std::function<void()> onToggleMute;
    std::function<void()> onClear;
    std::function<void()> onBlock; // may be empty
    std::function<void()> onDelete;
};

class ChatActionsMenu : public IconButton
{
    Q_OBJECT
public:
    static constexpr int kMinMenuWidth = 230;

    // `tooltip` empty: the localised "Chat actions".
    explicit ChatActionsMenu(const QString &icon = QStringLiteral("keyboard_arrow_down"),
                             const QString &tooltip = {}, QWidget *parent = nullptr);

    void setFlags(bool isPinned, bool isMuted, bool isArchived);
    void setHandlers(ChatActionHandlers handlers);
    // Builds the handlers when the menu opens or an entry is chosen, from the chat as it is
    // then: for a menu whose chat changes with every message (the open conversation's).
    void setHandlerSource(std::function<ChatActionHandlers()> source);
    ChatActionHandlers handlers() const;
    bool isPinned() const { return _pinned; }
    bool isMuted() const { return _muted; }
    bool isArchived() const { return _archived; }

    // Opens the menu below the button (what a click does); the menu is the overlay's.
    PopupMenu *openMenu();
    // Runs the handler of an entry's value, as choosing it does.
    void choose(const QString &value);

signals:
    void menuOpened(PopupMenu *menu);

private:
    void _applyTooltip();

    QString _tooltip;
    bool _pinned = false;
    bool _muted = false;
    bool _archived = false;
    // The handlers set, or the source that builds them.
    std::function<ChatActionHandlers()> _source;
};
