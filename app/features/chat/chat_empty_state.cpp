/*
 * Lays out a centred placeholder of an icon, a title, a message and a privacy note with a lock.
 * The constructor creates the three labels without text and retranslate() fills them, so the
 * wording is set in one place both at the start and after a language change. The text getters read
 * back what the labels hold.
 */
#include "features/chat/chat_empty_state.h"

#include "l10n/app_localizations.h"
#include "ui/icon.h"
#include "ui/text_label.h"

#include <QBoxLayout>

ChatEmptyState::ChatEmptyState(QWidget *parent) : Surface(ColorRole::scaffoldBackground, parent)
{
    setObjectName(QStringLiteral("chat-empty-state"));
    // Both background colours are handed over at once, one for the light theme and one for the
    // dark.
    setColors(Theme::instance().lightTheme().app.chatEmptyBackground,
              Theme::instance().darkTheme().app.chatEmptyBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height equally, which centres the block.
    // The fixed gap of 140 px above the note belongs to the block, so the title sits above the
    // middle.
    column->addStretch(1);
    column->addWidget(new Icon(QStringLiteral("chat_bubble_outline"), 58, ColorRole::outline), 0,
                      Qt::AlignHCenter);
    column->addSpacing(20);
    _title = new TextLabel(QString(), TextRole::headlineMedium);
    _title->setObjectName(QStringLiteral("chat-empty-title"));
    _title->setWeight(QFont::Bold);
    _title->setAlignment(Qt::AlignCenter);
    column->addWidget(_title);
    column->addSpacing(8);
    _message = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::outline);
    _message->setObjectName(QStringLiteral("chat-empty-message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    column->addWidget(_message);
    column->addSpacing(140);
    auto *note = new QHBoxLayout;
    note->setSpacing(6);
    note->addStretch(1);
    note->addWidget(new Icon(QStringLiteral("lock"), 16, ColorRole::outline));
    _privacy = new TextLabel(QString(), TextRole::bodySmall, ColorRole::outline);
    _privacy->setObjectName(QStringLiteral("chat-empty-privacy"));
    _privacy->setFontSpec(12);
    note->addWidget(_privacy);
    note->addStretch(1);
    column->addLayout(note);
    column->addStretch(1);
    // Must come after all three labels exist, since it writes to each of them.
    retranslate();
}

// This class does not connect it to the language change itself, so its owner has to call it.
void ChatEmptyState::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _title->setText(l10n.webAppTitle());
    _message->setText(l10n.selectPrivateFreightChat());
    _privacy->setText(l10n.freightConversationsPrivate());
}

QString ChatEmptyState::titleText() const
{
    return _title->fullText();
}

QString ChatEmptyState::messageText() const
{
    return _message->fullText();
}

QString ChatEmptyState::privacyText() const
{
    return _privacy->fullText();
}

#include "moc_chat_empty_state.cpp"
