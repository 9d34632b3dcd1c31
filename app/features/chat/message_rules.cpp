/*
 * Turns chat messages into what the chat screens show: which messages a search keeps, what a
 * bubble and its menu hold, and the names and lines of an attachment. The functions keep no state
 * between calls and leave the message they are given unchanged, so the same message, arguments and
 * language give the same result. A search goes through searchQuery first, and matchesSearch
 * expects the query in that trimmed, lower-case form. Optional fields that are absent are treated
 * as empty texts, while the sender is read without a check and must be set.
 */
#include "features/chat/message_rules.h"

#include "base/preview_line.h"
#include "features/chat/chat_helpers.h"
#include "l10n/app_localizations.h"

namespace MessageRules {

QString searchQuery(const QString &searchText)
{
    // Only the ends are trimmed, so "  Blue Car " becomes "blue car" and a search of nothing but
    // blanks becomes empty, which keeps every message.
    return searchText.trimmed().toLower();
}

bool matchesSearch(const ChatMessage &message, const QString &query)
{
    if (query.isEmpty()) {
        return true;
    }
    const QString &body = message.body ? *message.body : QString();
    const QString &name = message.attachmentName ? *message.attachmentName : QString();
    // A query without a blank lies within one of the three texts; only one with a blank
    // needs them joined.
    if (!query.contains(QLatin1Char(' '))) {
        return body.contains(query, Qt::CaseInsensitive) ||
               name.contains(query, Qt::CaseInsensitive) ||
               message.sender->name.contains(query, Qt::CaseInsensitive);
    }
    // The blanks let a query run across two texts: with the body "see you" and the name
    // "plan.pdf", "you plan" matches.
    const QString joined = body + QLatin1Char(' ') + name + QLatin1Char(' ') + message.sender->name;
    // This comparison is case-sensitive, so it relies on the query being in lower case already.
    return joined.toLower().contains(query);
}

QVector<int> visibleMessages(const ChatMessages &messages, const QString &searchText)
{
    const QString query = searchQuery(searchText);
    QVector<int> out;
    out.reserve(messages.size());
    // Runs from the last message to the first, so three messages without a search give 2, 1, 0.
    // MessageList builds its own rows in the opposite order.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (matchesSearch(messages.at(i), query)) {
            out.append(int(i));
        }
    }
    return out;
}

QStringList reactionChips(const QList<MessageReaction> &reactions)
{
    // The two lists run in parallel: counts[i] belongs to order[i], so both must grow together.
    // Chips keep the order in which each reaction first appears: a, b, a gives "a 2" and "b".
    QStringList order;
    QList<int> counts;
    for (const MessageReaction &r : reactions) {
        if (r.reaction.isEmpty()) {
            continue;
        }
        const qsizetype at = order.indexOf(r.reaction);
        if (at < 0) {
            order.append(r.reaction);
            counts.append(1);
        } else {
            ++counts[at];
        }
    }
    QStringList out;
    for (qsizetype i = 0; i < order.size(); ++i) {
        out.append(counts.at(i) == 1
                       ? order.at(i)
                       : order.at(i) + QLatin1Char(' ') + QString::number(counts.at(i)));
    }
    return out;
}

const QStringList &reactionChoices()
{
    // Reactions are counted by exact string, so the heart's trailing U+FE0F is part of its
    // identity: a heart stored without it would get a chip of its own.
    static const QStringList choices{QStringLiteral("👍"), QStringLiteral("❤\uFE0F"),
                                     QStringLiteral("😂"), QStringLiteral("😮"), QStringLiteral("🙏")};
    return choices;
}

BubbleContent bubbleContent(const ChatMessage &message, bool starred, const QString &note)
{
    BubbleContent c;
    if (message.replyTo) {
        c.hasQuote = true;
        c.quoteSender = message.replyTo->sender->name;
        c.quotePreview = PreviewLine::of(ChatHelpers::_messagePreview(message.replyTo.get()));
    }
    c.deleted = message.isDeletedForEveryone;
    // For a deleted message the text, attachment, type and edited fields keep their defaults; the
    // quote, star, note and reactions are still filled in.
    if (!c.deleted) {
        c.text = message.body.value_or(QString()).trimmed();
        c.attachment = message.hasAttachment();
        // The text is trimmed by now, so a body of blanks counts as none and the message type
        // stands in for it.
        if (c.text.isEmpty() && !c.attachment) {
            c.typeText = message.messageType;
        }
        c.edited = message.wasEdited();
    }
    c.starred = starred;
    c.note = note;
    // A placeholder keeps the reactions the message carries.
    c.reactions = reactionChips(message.reactions);
    return c;
}

QList<PopupMenu::Item> bubbleMenuItems(bool isMine, bool canEdit, bool isStarred, bool isSelected,
                                       bool canReport)
{
    const AppLocalizations &l = AppLocalizations::current();
    QList<PopupMenu::Item> items;
    // The id is the same in every language and only the label is translated, so code that reacts
    // to a choice should compare ids.
    auto add = [&items](QString id, QString label, QString icon, bool enabled = true) {
        PopupMenu::Item item;
        item.id = std::move(id);
        item.label = std::move(label);
        item.icon = std::move(icon);
        item.enabled = enabled;
        items.append(item);
    };
    add(QStringLiteral("reply"), l.reply(), QStringLiteral("reply"));
    add(QStringLiteral("copy"), l.copy(), QStringLiteral("content_copy"));
    add(QStringLiteral("forward"), l.forward(), QStringLiteral("shortcut"));
    add(QStringLiteral("pin"), l.pin(), QStringLiteral("push_pin"));
    // The id stays "star" in both states; only the label and icon tell whether the choice adds or
    // removes the star. "select" works the same way.
    add(QStringLiteral("star"), isStarred ? l.unstar() : l.star(),
        isStarred ? QStringLiteral("star") : QStringLiteral("star_border"));
    // "Edit" reads the same in every language.
    add(QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("edit"), isMine && canEdit);
    add(QStringLiteral("note"), l.addTextToNote(), QStringLiteral("add"));
    add(QStringLiteral("select"), isSelected ? l.unselect() : l.select(),
        isSelected ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"));
    PopupMenu::Item divider;
    divider.divider = true;
    items.append(divider);
    // Without the right to report, the entry stays in the menu but disabled, as "edit" does, so
    // the positions of the entries don't shift.
    add(QStringLiteral("report"), l.report(), QStringLiteral("flag"), canReport);
    add(QStringLiteral("delete"), l.delete_(), QStringLiteral("delete"));
    return items;
}

QString attachmentTitle(const ChatMessage &message)
{
    const QString name = message.attachmentName.value_or(QString());
    return PreviewLine::of(name.isEmpty() ? ChatHelpers::_messagePreview(&message) : name);
}

QString attachmentMetaLine(const ChatMessage &message)
{
    // The type is added last and unconditionally, so the line is never empty: a voice message of
    // 12 seconds without a size reads "12s - Voice note".
    QStringList parts;
    if (message.attachmentSize) {
        parts.append(ChatHelpers::_formatBytes(*message.attachmentSize));
    }
    if (message.voiceDurationSeconds) {
        parts.append(QString::number(*message.voiceDurationSeconds) + QLatin1Char('s'));
    }
    const QString &type = message.messageType;
    parts.append(type == QLatin1String("image")      ? QStringLiteral("Image")
                 : type == QLatin1String("voice")    ? QStringLiteral("Voice note")
                 : type == QLatin1String("document") ? QStringLiteral("Document")
                                                     : QStringLiteral("Attachment"));
    return parts.join(QStringLiteral(" - "));
}

bool attachmentOpens(const ChatMessage &message)
{
    return !message.attachmentUrl.value_or(QString()).isEmpty();
}

PreviewKind previewKind(const std::optional<QString> &mime)
{
    const QString type = mime.value_or(QString());
    // The comparison is exact and case-sensitive, so a PDF type with parameters after it falls
    // through to other, as an absent type does.
    if (type == QLatin1String("application/pdf")) {
        return PreviewKind::pdf;
    }
    if (type.startsWith(QLatin1String("image/"))) {
        return PreviewKind::image;
    }
    return PreviewKind::other;
}

QString pdfDocumentName(const ChatMessage &message)
{
    const QString name = message.attachmentName.value_or(QString());
    // Message 42 without a name gives "message-42.pdf"; a name that is present is used as it is,
    // with no extension added.
    return name.isEmpty() ? QStringLiteral("message-%1.pdf").arg(message.id) : name;
}

QString downloadName(const ChatMessage &message)
{
    const QString name = message.attachmentName.value_or(QString());
    return name.isEmpty() ? QStringLiteral("message-attachment") : name;
}

QString previewTitle(const ChatMessage &message)
{
    const QString name = message.attachmentName.value_or(QString());
    return name.isEmpty() ? AppLocalizations::current().attachment() : name;
}

QString fallbackSubtitle(const ChatMessage &message)
{
    QStringList lines;
    // An absent type and an empty one both leave out the line, so the subtitle can shrink to the
    // closing notice alone.
    if (const QString mime = message.attachmentMime.value_or(QString()); !mime.isEmpty()) {
        lines.append(mime);
    }
    if (message.attachmentSize) {
        lines.append(ChatHelpers::_formatBytes(*message.attachmentSize));
    }
    lines.append(AppLocalizations::current().previewNotAvailable());
    return lines.join(QLatin1Char('\n'));
}

QString starterLine(const ChatRoom &room, std::optional<qint64> userId)
{
    // Without a known user id the starter is named, even if that is the user.
    if (userId && room.startedBy.id == *userId) {
        return QStringLiteral("You started this conversation");
    }
    return room.startedBy.name + QStringLiteral(" started this conversation");
}

} // namespace MessageRules
