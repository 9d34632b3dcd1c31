#pragma once

// The rules of the open conversation that need no widget: which messages the list shows
// and in which order, what a bubble shows, its reaction chips and action menu, the
// attachment tile's lines, how an attachment is previewed and under which name it is saved.

#include "core/models/chat_models.h"
#include "ui/popup_menu.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace MessageRules {

// The search text as it is matched: trimmed and lower-cased.
QString searchQuery(const QString &searchText);
// Whether the message's body, attachment name and sender name, joined with single spaces
// and lower-cased, hold the query (already trimmed and lower-cased; empty matches all).
bool matchesSearch(const ChatMessage &message, const QString &query);
// The indexes into the chat's messages that the list shows, newest first.
QVector<int> visibleMessages(const ChatMessages &messages, const QString &searchText);

// The reaction chips: one per reaction text in order of first occurrence, empty texts
// skipped; "👍" for one, "👍 2" for two.
QStringList reactionChips(const QList<MessageReaction> &reactions);
// The five reactions the picker offers, in order.
const QStringList &reactionChoices();

// What a bubble shows, top to bottom.
struct BubbleContent
{
    bool hasQuote = false;
    QString quoteSender;
    QString quotePreview;
    bool deleted = false;
    QString text; // the trimmed body, shown when not empty and not deleted
    bool attachment = false;
    QString typeText; // the message type, for a message with nothing else to show
    bool edited = false;
    bool starred = false;
    QString note;
    QStringList reactions;

    bool operator==(const BubbleContent &) const = default;
};
BubbleContent bubbleContent(const ChatMessage &message, bool starred, const QString &note);

// The bubble's action menu. `canEdit`: the own message may still be edited.
QList<PopupMenu::Item> bubbleMenuItems(bool isMine, bool canEdit, bool isStarred, bool isSelected,
                                       bool canReport);

// The attachment tile: its title and meta line ("2.0 KB - 12s - Voice note").
QString attachmentTitle(const ChatMessage &message);
QString attachmentMetaLine(const ChatMessage &message);
// The tile can be opened and downloaded only when the message has an attachment URL.
bool attachmentOpens(const ChatMessage &message);

// How the preview sheet shows an attachment: PDF only for exactly "application/pdf".
enum class PreviewKind { pdf, image, other };
PreviewKind previewKind(const std::optional<QString> &mime);
QString pdfDocumentName(const ChatMessage &message);
// The name suggested when saving: the attachment name, or "message-attachment".
QString downloadName(const ChatMessage &message);
// The preview sheet's title: the attachment name, or the localised "Attachment".
QString previewTitle(const ChatMessage &message);
// The lines under the fallback preview: the MIME type, the size and "not available".
QString fallbackSubtitle(const ChatMessage &message);

// The context box's second line without typing: who started the conversation.
QString starterLine(const ChatRoom &room, std::optional<qint64> userId);

} // namespace MessageRules
