/*
 * Builds three bars that show what they are handed and decide nothing themselves. Each lays out
 * its children once in the constructor and is then filled through bind(), setMessage() or
 * setCount(). The texts are worked out during those calls and not refreshed later, so the owner
 * calls again when the room, the typing names, the pinned message or the selection changes. Clicks
 * travel the other way, as signals relayed straight from the buttons.
 */
#include "features/chat/conversation_bars.h"

#include "base/preview_line.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/message_rules.h"
#include "l10n/app_localizations.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/text_label.h"

#include <QBoxLayout>

ChatContextBox::ChatContextBox(QWidget *parent) : Surface(ColorRole::surfaceContainerLow, parent)
{
    setObjectName(QStringLiteral("chat-context"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(new Icon(QStringLiteral("place"), 18, ColorRole::onSurfaceVariant));
    _context = new TextLabel(QString(), TextRole::bodyMedium);
    _context->setObjectName(QStringLiteral("chat-context-label"));
    _context->setWeight(QFont::Black);
    _context->setElided(true);
    // The stretch gives the label all the width the icon leaves, and eliding cuts a longer text
    // there instead of widening the box.
    first->addWidget(_context, 1);
    // The row has no widget of its own until now; adding it to the column is what makes the icon
    // and the label children of the box.
    column->addLayout(first);
    _second = new TextLabel;
    _second->setObjectName(QStringLiteral("chat-context-second"));
    _second->setFontSpec(12);
    _second->setElided(true);
    column->addWidget(_second);
}

void ChatContextBox::bind(const ChatRoom &room, std::optional<qint64> userId,
                          const QStringList &typing)
{
    _context->setText(ChatHelpers::_chatContextLabel(room));
    _typing = !typing.isEmpty();
    // One label serves both states, so each branch sets text, colour and weight. Leaving one out
    // would let the bold brand look of a typing line carry over to the starter line, or the
    // reverse.
    if (_typing) {
        _second->setText(ChatHelpers::_typingText(typing));
        _second->setColor(Theme::instance().data().app.brand);
        _second->setFontSpec(12, QFont::Bold);
    } else {
        _second->setText(MessageRules::starterLine(room, userId));
        _second->setColor(Theme::instance().data().app.brandGrey);
        _second->setFontSpec(12, QFont::Normal);
    }
}

QString ChatContextBox::contextText() const
{
    // Returns the full text and not the visible part, since the label may be elided.
    return _context->fullText();
}

QString ChatContextBox::secondLine() const
{
    return _second->fullText();
}

PinnedMessageBar::PinnedMessageBar(QWidget *parent)
    : Surface(ColorRole::surfaceContainerHigh, parent)
{
    setObjectName(QStringLiteral("pinned-message-bar"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);
    line->addWidget(new Icon(QStringLiteral("push_pin"), 18, ColorRole::primary));
    _preview = new TextLabel(QString(), TextRole::bodyMedium);
    _preview->setObjectName(QStringLiteral("pinned-message-preview"));
    _preview->setWeight(QFont::Bold);
    _preview->setElided(true);
    line->addWidget(_preview, 1);
    _unpin = new IconButton(QStringLiteral("close"));
    _unpin->setObjectName(QStringLiteral("pinned-message-unpin"));
    _unpin->setIconSize(18);
    _unpin->setButtonSize(IconButton::Size::small);
    // The bar only reports the click; it neither hides itself nor clears its text, which is left
    // to the receiver of the signal.
    connect(_unpin, &IconButton::clicked, this, &PinnedMessageBar::unpinRequested);
    line->addWidget(_unpin);
}

// Keeps only the derived preview text, not the message, so an edited message needs another call.
void PinnedMessageBar::setMessage(const ChatMessage &message)
{
    _preview->setText(PreviewLine::of(ChatHelpers::_messagePreview(&message)));
    // Set here and not in the constructor, so the tooltip takes the current language with each
    // message.
    _unpin->setToolTip(AppLocalizations::current().unpin());
}

QString PinnedMessageBar::previewText() const
{
    return _preview->fullText();
}

SelectionToolbar::SelectionToolbar(QWidget *parent)
    : Surface(ColorRole::surfaceContainerHighest, parent)
{
    setObjectName(QStringLiteral("selection-toolbar"));
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(4);
    // Creates a button, connects its click directly to the given signal and appends it to the row.
    // The order of the calls below is therefore the order on screen: cancel, count, then copy,
    // star and delete.
    auto button = [this, line](const char *name, const QString &icon, const QString &tip,
                               void (SelectionToolbar::*signal)()) {
        auto *b = new IconButton(icon);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        connect(b, &IconButton::clicked, this, signal);
        line->addWidget(b);
    };
    button("selection-cancel", QStringLiteral("close"), l10n.cancel(),
           &SelectionToolbar::cancelRequested);
    _count = new TextLabel(QString(), TextRole::titleSmall);
    _count->setObjectName(QStringLiteral("selection-count"));
    _count->setWeight(QFont::Bold);
    line->addWidget(_count);
    // Takes up the free width, so cancel and count stay at one end and the three actions at the
    // other.
    line->addStretch(1);
    button("selection-copy", QStringLiteral("content_copy"), l10n.copy(),
           &SelectionToolbar::copyRequested);
    button("selection-star", QStringLiteral("star_border"), l10n.star(),
           &SelectionToolbar::starRequested);
    button("selection-delete", QStringLiteral("delete"), l10n.delete_(),
           &SelectionToolbar::deleteRequested);
}

void SelectionToolbar::setCount(int count)
{
    _count->setText(QString::number(count) + QStringLiteral(" selected"));
}

QString SelectionToolbar::countText() const
{
    return _count->fullText();
}

#include "moc_conversation_bars.cpp"
