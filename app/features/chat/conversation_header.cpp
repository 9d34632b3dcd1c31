/*
 * Lays out the bar over an open conversation and relays its button clicks as signals. The two
 * constructor flags fix for good which optional parts exist, and the later methods test those
 * pointers before using them. bind() fills in the room and the other person and must run again
 * when either changes; retranslate() sets the tooltips and must run again after a language change.
 */
#include "features/chat/conversation_header.h"

#include "features/chat/chat_actions_menu.h"
#include "features/chat/chat_helpers.h"
#include "l10n/app_localizations.h"
#include "shared/standard_labels.h"
#include "ui/avatar.h"
#include "ui/icon_button.h"
#include "ui/text_label.h"

#include <QBoxLayout>

ConversationHeader::ConversationHeader(bool sidePanel, bool closable, QWidget *parent)
    : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("conversation-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    // The back button and the avatar exclude each other. With sidePanel true and closable false
    // the row holds back, titles, search and menu, and both the avatar and the close button are
    // absent.
    if (sidePanel) {
        _back = new IconButton(QStringLiteral("arrow_back"));
        _back->setObjectName(QStringLiteral("chat-back"));
        connect(_back, &IconButton::clicked, this, &ConversationHeader::backRequested);
        row->addWidget(_back);
    } else {
        _avatar = new Avatar(kAvatarRadius);
        _avatar->setObjectName(QStringLiteral("conversation-header-avatar"));
        // fromRgba() keeps the alpha of kAvatarColor, which the plain QColor(QRgb) constructor
        // would ignore.
        _avatar->setBackground(QColor::fromRgba(kAvatarColor));
        _avatar->setForeground(theme().data().app.onBrand);
        row->addWidget(_avatar);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _title = new TextLabel(QString(), TextRole::titleMedium);
    _title->setObjectName(QStringLiteral("chat-conversation-title"));
    _title->setWeight(QFont::ExtraBold);
    _title->setElided(true);
    _title->setProperty("varnelElidesOnPurpose", true);
    _subtitle = new TextLabel(QString(), TextRole::bodySmall, ColorRole::mutedText);
    _subtitle->setObjectName(QStringLiteral("chat-conversation-subtitle"));
    _subtitle->setElided(true);
    _subtitle->setProperty("varnelElidesOnPurpose", true);
    titles->addWidget(_title);
    titles->addWidget(_subtitle);
    // The stretch gives the titles all spare width, so long names are elided while the buttons
    // keep their place.
    row->addLayout(titles, 1);
    _search = new IconButton(QStringLiteral("search"));
    _search->setObjectName(QStringLiteral("chat-search-toggle"));
    connect(_search, &IconButton::clicked, this, &ConversationHeader::searchToggleRequested);
    row->addWidget(_search);
    _menu = new ChatActionsMenu(QStringLiteral("more_vert"));
    _menu->setObjectName(QStringLiteral("chat-header-actions"));
    row->addWidget(_menu);
    if (closable) {
        _close = new IconButton(QStringLiteral("close"));
        _close->setObjectName(QStringLiteral("chat-conversation-close"));
        connect(_close, &IconButton::clicked, this, &ConversationHeader::closeRequested);
        row->addWidget(_close);
    }
    // Has to come after the buttons are created: it uses the search button without a null test.
    retranslate();
}

void ConversationHeader::bind(const ChatRoom &room, const UserProfile &other)
{
    if (_avatar) {
        _avatar->setInitials(ChatHelpers::_initials(other.name));
    }
    _title->setText(ChatHelpers::_chatDisplayTitle(&other));
    _subtitle->setText(ChatHelpers::_chatHeaderSubtitle(room, &other));
    // Three plain bools, so the compiler would not notice a swap: pinned, muted, archived. The
    // menu gets them only here, so a changed flag needs another bind().
    _menu->setFlags(room.isPinned, room.isMuted, room.isArchived);
}

void ConversationHeader::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    if (_back) {
        _back->setToolTip(l10n.backToChats());
    }
    _search->setToolTip(l10n.searchChat());
    if (_close) {
        _close->setToolTip(StandardLabels::closeButtonTooltip());
    }
}

QString ConversationHeader::title() const
{
    return _title->fullText();
}

QString ConversationHeader::subtitle() const
{
    return _subtitle->fullText();
}

QString ConversationHeader::initials() const
{
    // Empty in the side panel, which has no avatar.
    return _avatar ? _avatar->initials() : QString();
}

#include "moc_conversation_header.cpp"
