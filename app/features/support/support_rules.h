#pragma once

// The support screen's pure rules: labels, icons, dates and which messages a customer sees.

#include "base/code_labels.h"
#include "core/models/support_models.h"

#include <QList>
#include <QString>

namespace Support {

QString statusIcon(const QString &status);
// "d MMM" and "d MMM, HH:mm" in local time with English month names; empty when the text
// is not ISO-8601.
QString shortDate(const QString &iso);
QString shortDateTime(const QString &iso);
// The messages the customer's screen shows: staff-only notes are left out.
QList<SupportMessage> visibleMessages(const SupportTicket &ticket);
bool isOwnMessage(const SupportMessage &message, std::optional<qint64> userId);
// "SUP-000001 - Billing - Open - Assigned to Elira Hoxha"
QString conversationSubtitle(const SupportTicket &ticket);
// The reference, a line break, then "Status - Priority".
QString ticketRowSubtitle(const SupportTicket &ticket);

enum class PreviewKind { pdf, image, other };
PreviewKind previewKind(const QString &mime);
// The name a saved attachment is offered under.
QString attachmentSaveName(const SupportMessage &message);
// The name the PDF viewer gives the document.
QString pdfDocumentName(const SupportMessage &message);

} // namespace Support
