/*
 * Turns the fields of tickets and messages into what the support screen shows: icon names, local
 * dates, subtitles, file names and the filtered message list. The functions work from their
 * arguments alone and keep no state, so the order of calls does not matter. Both date functions go
 * through localText(). A status, file type or date that is not recognised gets a default instead
 * of an error.
 */
#include "features/support/support_rules.h"

#include "base/english_dates.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace Support {

namespace {

QString localText(const QString &iso, const QString &pattern)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid()) {
        // A text that does not parse as a date and time is tried as a plain date, taken at the
        // start of that day. If this fails too, t stays invalid and the result is empty.
        t = QDate::fromString(iso, Qt::ISODate).startOfDay();
    }
    // Local time comes before formatting, so the day can change: 2024-03-05T23:30Z reads "6 Mar"
    // at UTC+2.
    return t.isValid() ? EnglishDates::locale().toString(t.toLocalTime(), pattern) : QString();
}

} // namespace

QString statusIcon(const QString &status)
{
    if (status == QLatin1String("resolved")) {
        return QStringLiteral("check_circle_outline");
    }
    if (status == QLatin1String("closed")) {
        return QStringLiteral("lock_outline");
    }
    if (status == QLatin1String("waiting_for_user")) {
        return QStringLiteral("mark_email_unread");
    }
    if (status == QLatin1String("waiting_for_support")) {
        return QStringLiteral("schedule");
    }
    // A status without a case above, including a new one from the server, gets the general icon.
    return QStringLiteral("support_agent");
}

QString shortDate(const QString &iso)
{
    return localText(iso, QStringLiteral("d MMM"));
}

QString shortDateTime(const QString &iso)
{
    return localText(iso, QStringLiteral("d MMM, HH:mm"));
}

QList<SupportMessage> visibleMessages(const SupportTicket &ticket)
{
    QList<SupportMessage> out;
    for (const SupportMessage &m : ticket.messages) {
        if (!m.isInternal) {
            out.append(m);
        }
    }
    return out;
}

bool isOwnMessage(const SupportMessage &message, std::optional<qint64> userId)
{
    // A missing id on either side counts as not own, so two missing ids do not match.
    return message.senderId && userId && *message.senderId == *userId;
}

QString conversationSubtitle(const SupportTicket &ticket)
{
    QStringList parts{ticket.reference, codeAsTitle(ticket.category), codeAsTitle(ticket.status)};
    if (ticket.assignedToName && !ticket.assignedToName->isEmpty()) {
        parts.append(QStringLiteral("Assigned to ") + *ticket.assignedToName);
    }
    return parts.join(QStringLiteral(" - "));
}

QString ticketRowSubtitle(const SupportTicket &ticket)
{
    return ticket.reference + QLatin1Char('\n') + codeAsTitle(ticket.status) +
           QStringLiteral(" - ") + codeAsTitle(ticket.priority);
}

PreviewKind previewKind(const QString &mime)
{
    if (mime == QLatin1String("application/pdf")) {
        return PreviewKind::pdf;
    }
    // The PDF test needs the exact type, while a prefix is enough for images: "image/png" and
    // "image/webp" both match.
    if (mime.startsWith(QLatin1String("image/"))) {
        return PreviewKind::image;
    }
    return PreviewKind::other;
}

QString attachmentSaveName(const SupportMessage &message)
{
    return message.hasAttachment() ? *message.attachmentName : QStringLiteral("support-attachment");
}

QString pdfDocumentName(const SupportMessage &message)
{
    // The id keeps fallback names apart: message 42 gives "support-42.pdf".
    return message.hasAttachment() ? *message.attachmentName
                                   : QStringLiteral("support-%1.pdf").arg(message.id);
}

} // namespace Support
