#pragma once

// What the support screens ask of the server: the user's tickets, read strictly, a new
// ticket, a reply and a message's attachment.

#include "core/api/api_client.h"
#include "core/models/support_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// What "New support ticket" sends.
struct NewTicketResult
{
    QString subject;
    QString category;
    QString priority;
    QString message;
    std::optional<ApiUpload> attachment;
};

namespace SupportRequests {
// The first page of the user's tickets; a list or a ticket of the wrong kind fails.
QCoro::Task<QList<SupportTicket>> tickets(ApiClient &api);
// The new ticket's id; none when the server's answer does not name it. When the answer is
// lost, the ticket list tells whether the ticket was created: a matching ticket newer than
// the known ones counts; without one the send fails.
QCoro::Task<std::optional<qint64>> createTicket(ApiClient &api, NewTicketResult ticket,
                                                QList<SupportTicket> known = {});
// When the answer is lost, the ticket's messages tell whether the reply arrived (a matching
// message newer than those the ticket held); without one the reply fails.
QCoro::Task<void> reply(ApiClient &api, SupportTicket ticket, QString text,
                        std::optional<ApiUpload> upload);
QCoro::Task<QByteArray> attachment(ApiClient &api, qint64 messageId);
} // namespace SupportRequests
