/*
 * Holds the rules for support tickets and user feedback: fixed status lists, icons and texts,
 * request paths and bodies, and the reading of replies. Nearly all of it is stateless functions;
 * TicketDrafts alone keeps state, by ticket id. For a ticket change, ticketPath gives the target,
 * ticketFieldBody or ticketMessageBody the body, and updatedTicketRow takes the new row from the
 * reply. Malformed replies throw a TypeError, and an entry with id 0 throws an AppException before
 * a path is built.
 */
#include "features/admin/admin_support_rules.h"

#include "base/errors.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_rules.h"

namespace Admin {

QList<Json::Object> pagedRows(const Json::Object &reply)
{
    const Json::Value *data = Json::find(reply, "data");
    if (!data || data->is_null()) {
        return {};
    }
    if (!data->is_object()) {
        throw TypeError(QStringLiteral("The answer's data is not an object."));
    }
    // Only the inner list is read. Whatever else the page object carries, such as totals, is
    // ignored here.
    return objectList(data->get_object(), "data");
}

QStringList ticketPriorities()
{
    return {QStringLiteral("low"), QStringLiteral("normal"), QStringLiteral("high"),
            QStringLiteral("urgent")};
}

QStringList ticketStatuses()
{
    return {QStringLiteral("open"), QStringLiteral("waiting_for_support"),
            QStringLiteral("waiting_for_user"), QStringLiteral("resolved"),
            QStringLiteral("closed")};
}

QString supportStatusIcon(const QString &status)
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
    // "open" lands here along with any status this list does not know, so a new status still gets
    // an icon.
    return QStringLiteral("support_agent");
}

QString ticketUserName(const SupportTicket &ticket)
{
    return ticket.user ? ticket.user->name : QStringLiteral("Unknown user");
}

QStringList ticketCardLines(const SupportTicket &ticket)
{
    return {ticket.reference, ticketUserName(ticket),
            codeAsSentence(ticket.priority) + QStringLiteral(" - ") +
                codeAsSentence(ticket.status)};
}

QString ticketHeaderLine(const SupportTicket &ticket)
{
    QStringList parts;
    // The company is read only when there is a user. A ticket "T-7" without one gives "T-7 -
    // Unknown user", while a user with an empty name simply drops out of the line.
    for (const QString &part : {ticket.reference, ticketUserName(ticket),
                                ticket.user ? ticket.user->company.companyName : QString()}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" - "));
}

MessagePlacement messagePlacement(const SupportMessage &message, std::optional<qint64> staffId)
{
    // Tested before the sender, so a note written by the viewing staff member is still marked as
    // internal and not as a public reply.
    if (message.isInternal) {
        return MessagePlacement::rightTertiary;
    }
    // Without a known staff id, each message that is not internal stands on the left.
    if (staffId && message.senderId == staffId) {
        return MessagePlacement::rightPrimary;
    }
    return MessagePlacement::leftSurface;
}

Json::Object ticketFieldBody(const QString &field, const QString &value)
{
    Json::Object body;
    // The body holds this one field, so a change of priority, {"priority": "high"}, says nothing
    // about the status.
    body[field.toStdString()] = Json::fromQString(value);
    return body;
}

Json::Object ticketMessageBody(const QString &text, bool internal)
{
    Json::Object body;
    body["message"] = Json::fromQString(text);
    body["internal"] = internal;
    // An internal note leaves "status" out of the body, so it does not ask for a change of status.
    if (!internal) {
        body["status"] = "waiting_for_user";
    }
    return body;
}

QString ticketPath(const SupportTicket &ticket)
{
    if (ticket.id == 0) {
        throw AppException(QStringLiteral("This ticket has no id."));
    }
    return AdminRequests::supportTicketPath(ticket.id);
}

Json::Object updatedTicketRow(const Json::Object &reply)
{
    const Json::Value *data = Json::find(reply, "data");
    if (!data || !data->is_object()) {
        throw TypeError(QStringLiteral("The answer holds no ticket."));
    }
    // The row is a copy, so it stays usable after the reply is gone.
    return Json::detachedCopy(data->get_object());
}

void TicketDrafts::setText(qint64 ticketId, const QString &text)
{
    // The first write for a ticket creates its draft with the internal switch off. No signal is
    // sent, so an editor that stores each keystroke is not reset by its own input.
    _drafts[ticketId].text = text;
}

void TicketDrafts::setInternal(qint64 ticketId, bool internal)
{
    _drafts[ticketId].internal = internal;
}

void TicketDrafts::sent(qint64 ticketId, const QString &sentText)
{
    auto it = _drafts.find(ticketId);
    // Only the draft is trimmed, so callers must pass the text already trimmed. With "Hi" sent, a
    // draft of "Hi " is cleared, while "Hi again" was edited in the meantime and stays.
    if (it == _drafts.end() || it->text.trimmed() != sentText) {
        return;
    }
    // Clears the text but keeps the entry, since that also holds the internal switch. The signal
    // comes afterwards, so a listener that reads the draft finds it empty.
    it->text.clear();
    emit textReset(ticketId);
}

void TicketDrafts::setSending(qint64 ticketId, bool sending)
{
    if (sending) {
        _sending.insert(ticketId);
    } else {
        _sending.remove(ticketId);
    }
    // Sent after the set is updated, so isSending already gives the new answer in a slot. It goes
    // out even if nothing changed. The set does not count, so one false ends any number of earlier
    // trues.
    emit sendingChanged(ticketId);
}

QStringList feedbackStatuses()
{
    return {QStringLiteral("new"), QStringLiteral("reviewing"), QStringLiteral("planned"),
            QStringLiteral("resolved"), QStringLiteral("dismissed")};
}

QString feedbackStatusIcon(const QString &status)
{
    if (status == QLatin1String("planned")) {
        return QStringLiteral("event_available");
    }
    if (status == QLatin1String("resolved")) {
        return QStringLiteral("check_circle_outline");
    }
    if (status == QLatin1String("dismissed")) {
        return QStringLiteral("highlight_off");
    }
    if (status == QLatin1String("reviewing")) {
        return QStringLiteral("visibility");
    }
    // Covers "new" and any status not listed above.
    return QStringLiteral("feedback");
}

QString feedbackSubtitle(const FeedbackEntry &entry)
{
    QStringList parts{entry.user ? entry.user->name : QStringLiteral("Unknown user"),
                      codeAsSentence(entry.category)};
    if (entry.rating) {
        parts.append(QString::number(*entry.rating) + QStringLiteral("/5"));
    }
    parts.append(codeAsSentence(entry.status));
    return parts.join(QStringLiteral("  - "));
}

ApiQuery feedbackQuery(const QString &status)
{
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("100")}};
    // "all" is a filter choice and not one of the feedbackStatuses, so it is expressed by leaving
    // the parameter out. Either way at most 100 entries are asked for.
    if (status != QLatin1String("all")) {
        query.append({QStringLiteral("status"), status});
    }
    return query;
}

// Offers each feedback status except "new", so an entry cannot be set back to "new" through these
// actions. The icons repeat those of feedbackStatusIcon and should be changed together with them.
QList<ReviewAction> feedbackReviewActions()
{
    return {
        {QStringLiteral("reviewing"), QStringLiteral("Mark reviewing"),
         QStringLiteral("visibility")},
        {QStringLiteral("planned"), QStringLiteral("Add to plan"),
         QStringLiteral("event_available")},
        {QStringLiteral("resolved"), QStringLiteral("Mark resolved"),
         QStringLiteral("check_circle_outline")},
        {QStringLiteral("dismissed"), QStringLiteral("Dismiss"), QStringLiteral("highlight_off")}};
}

QString feedbackReviewedText(const QString &status)
{
    return QStringLiteral("Feedback marked ") + codeAsSentence(status) + QLatin1Char('.');
}

QString feedbackReviewPath(const FeedbackEntry &entry)
{
    if (entry.id == 0) {
        throw AppException(QStringLiteral("This feedback has no id."));
    }
    return AdminRequests::feedbackReviewPath(entry.id);
}

} // namespace Admin

#include "moc_admin_support_rules.cpp"
