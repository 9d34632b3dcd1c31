/*
 * Turns a click into a menu of actions for one chat and runs the handler behind the entry picked.
 * openMenu() builds the entries from the stored flags and the current handlers, and the popup's
 * triggered signal leads to choose(), which maps the entry's id to a handler. Both get the
 * handlers through handlers(), so a fixed set and a source that builds them on demand take the
 * same path.
 */
#include "features/chat/chat_actions_menu.h"

#include "features/chat/chat_list_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/popup_menu.h"

#include <QPointer>

ChatActionsMenu::ChatActionsMenu(const QString &icon, const QString &tooltip, QWidget *parent)
    : IconButton(icon, Kind::standard, parent), _tooltip(tooltip)
{
    setIconSize(20);
    _applyTooltip();
    // A tooltip given by the caller survives a language change, while the default one is read
    // again in the new language.
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ChatActionsMenu::_applyTooltip);
    connect(this, &IconButton::clicked, this, [this] { openMenu(); });
}

void ChatActionsMenu::_applyTooltip()
{
    setToolTip(_tooltip.isEmpty() ? AppLocalizations::current().chatActions() : _tooltip);
}

void ChatActionsMenu::setFlags(bool isPinned, bool isMuted, bool isArchived)
{
    _pinned = isPinned;
    _muted = isMuted;
    _archived = isArchived;
}

void ChatActionsMenu::setHandlers(ChatActionHandlers handlers)
{
    // A fixed set becomes a source that returns a copy of it, so whichever setter ran last
    // decides.
    _source = [handlers = std::move(handlers)] { return handlers; };
}

void ChatActionsMenu::setHandlerSource(std::function<ChatActionHandlers()> source)
{
    _source = std::move(source);
}

ChatActionHandlers ChatActionsMenu::handlers() const
{
    // With no source set, every handler is empty, and choose() then does nothing.
    return _source ? _source() : ChatActionHandlers();
}

PopupMenu *ChatActionsMenu::openMenu()
{
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("chat-actions-popup"));
    const ChatActionHandlers h = handlers();
    menu->setItems(ChatList::actionsMenuItems(_pinned, _muted, _archived, bool(h.onReport),
                                              bool(h.onBlock), AppLocalizations::current()));
    menu->setMinimumMenuWidth(kMinMenuWidth);
    QPointer<ChatActionsMenu> self(this);
    connect(menu, &PopupMenu::triggered, this, [self](const QString &id) {
        // A tile may be recycled or its list rebuilt by the handler; work on a copy.
        if (self) {
            self->choose(id);
        }
    });
    menu->popup(this);
    emit menuOpened(menu);
    return menu;
}

void ChatActionsMenu::choose(const QString &value)
{
    // Copied first: a handler may rebind this button (the list rebuilds under it).
    const ChatActionHandlers h = handlers();
    const auto run = [](const std::function<void()> &handler) {
        // Calling an empty std::function throws, so an entry without a handler is ignored.
        if (handler) {
            handler();
        }
    };
    if (value == QLatin1String("unarchive")) {
        run(h.onUnarchive);
    } else if (value == QLatin1String("close")) {
        // The archive handler answers to the id "close"; an id that matches no branch does
        // nothing.
        run(h.onArchive);
    } else if (value == QLatin1String("pin")) {
        run(h.onTogglePin);
    } else if (value == QLatin1String("mute")) {
        run(h.onToggleMute);
    } else if (value == QLatin1String("unread")) {
        run(h.onMarkUnread);
    } else if (value == QLatin1String("report")) {
        run(h.onReport);
    } else if (value == QLatin1String("block")) {
        run(h.onBlock);
    } else if (value == QLatin1String("clear")) {
        run(h.onClear);
    } else if (value == QLatin1String("delete")) {
        run(h.onDelete);
    }
}

#include "moc_chat_actions_menu.cpp"
