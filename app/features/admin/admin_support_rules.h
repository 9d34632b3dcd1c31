#pragma once

// The rules of the console's support and feedback tabs: the paged lists they read, the texts
// of their cards and of the ticket detail, where a message stands, the requests they send,
// and the replies being written, which belong to their ticket.

#include "base/json.h"
#include "core/api/api_client.h"
#include "core/models/support_models.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace Admin {

// A paged reply: "data" must be an object (missing: no rows) whose own "data" is the list of
// objects (missing: no rows). Anything else fails with a TypeError.
QList<Json::Object> pagedRows(const Json::Object &reply);

// --- Support tickets -----------------------------------------------------------------

QStringList ticketPriorities();
QStringList ticketStatuses();
QString supportStatusIcon(const QString &status);
// The user's name, or "Unknown user" for a ticket without one.
QString ticketUserName(const SupportTicket &ticket);
// The card's three lines: reference; user; "Priority - Status".
QStringList ticketCardLines(const SupportTicket &ticket);
// The detail header's line: reference, user and company, the non-empty ones joined by " - ".
QString ticketHeaderLine(const SupportTicket &ticket);

enum class MessagePlacement { leftSurface, rightPrimary, rightTertiary };
MessagePlacement messagePlacement(const SupportMessage &message, std::optional<qint64> staffId);

// The PUT bodies. A reply to the customer also puts the ticket to "waiting_for_user".
Json::Object ticketFieldBody(const QString &field, const QString &value);
Json::Object ticketMessageBody(const QString &text, bool internal);
// The ticket's path; an unusable id (0) is refused before any request.
QString ticketPath(const SupportTicket &ticket);
// The updated ticket of a PUT reply: "data" must be an object.
Json::Object updatedTicketRow(const Json::Object &reply);

// The replies being written, one per ticket, and which tickets have a reply on its way.
// Switching tickets never carries a reply over: each detail reads and writes its own
// ticket's draft.
class TicketDrafts : public QObject
{
    Q_OBJECT
public:
    struct Draft
    {
        QString text;
        bool internal = false;
    };
    Draft draft(qint64 ticketId) const { return _drafts.value(ticketId); }
    void setText(qint64 ticketId, const QString &text);
    void setInternal(qint64 ticketId, bool internal);
    // After a sent reply: the text goes unless it was changed while the reply was on its way;
    // the switch keeps its position.
    void sent(qint64 ticketId, const QString &sentText);
    bool isSending(qint64 ticketId) const { return _sending.contains(ticketId); }
    void setSending(qint64 ticketId, bool sending);

signals:
    void textReset(qint64 ticketId);
    void sendingChanged(qint64 ticketId);

private:
    QHash<qint64, Draft> _drafts;
    QSet<qint64> _sending;
};

// --- Feedback ------------------------------------------------------------------------

QStringList feedbackStatuses();
QString feedbackStatusIcon(const QString &status);
// "Name  - Category  - 4/5  - Status" (the rating only when there is one).
QString feedbackSubtitle(const FeedbackEntry &entry);
ApiQuery feedbackQuery(const QString &status);
struct ReviewAction
{
    QString status;
    QString label;
    QString icon;
};
QList<ReviewAction> feedbackReviewActions();
QString feedbackReviewedText(const QString &status);
QString feedbackReviewPath(const FeedbackEntry &entry);

} // namespace Admin
