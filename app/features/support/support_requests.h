#pragma once

// What the support screens ask of the server: the user's tickets, read strictly, a new
// ticket, a reply and a message's attachment.

#include "base/errors.h"
#include "base/timings.h"
#include "core/api/api_client.h"
#include "core/models/support_models.h"
#include "shared/ticket_lookup.h"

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

// What a new ticket sent and the newest ticket known before it.
struct SentTicket
{
    NewTicketResult ticket;
    qint64 newestBefore = 0;
};

// The answer was lost and the ticket list could not be read either: whether it was sent is
// not known.
class SupportSendUnknownError : public TransportError
{
public:
    SupportSendUnknownError();
};

// A send whose outcome was unknown did arrive, and what is to be sent now is not what it
// sent: nothing more is sent.
class EarlierSupportSendError : public VarnelError
{
public:
    explicit EarlierSupportSendError(bool ticket);
};

namespace SupportRequests {
// The first page of the user's tickets; a list or a ticket of the wrong kind fails.
QCoro::Task<QList<SupportTicket>> tickets(ApiClient &api);
SentReply sentReply(const SupportTicket &ticket, const QString &text,
                    const std::optional<ApiUpload> &upload);
SentTicket sentTicket(const NewTicketResult &ticket, const QList<SupportTicket> &known);
bool sameTicket(const NewTicketResult &a, const NewTicketResult &b);

// The new ticket's id; none when the server's answer does not name it. When the answer is
// lost, the ticket list tells whether the ticket was created: a matching ticket newer than
// the known ones counts; without one the send fails, and when the list cannot be read it
// fails with SupportSendUnknownError. The looks pause no longer than the timings' sent
// checks.
QCoro::Task<std::optional<qint64>> createTicket(ApiClient &api, NewTicketResult ticket,
                                                QList<SupportTicket> known = {},
                                                Timings timings = {});
// When the answer is lost, the ticket's messages tell whether the reply arrived (a matching
// message newer than those the ticket held); without one the reply fails, as createTicket.
QCoro::Task<void> reply(ApiClient &api, SupportTicket ticket, QString text,
                        std::optional<ApiUpload> upload, Timings timings = {});
// Looks for what a send whose answer was lost made: the ticket's id or the message's id,
// none when it is not there; SupportSendUnknownError while the list cannot be read.
QCoro::Task<std::optional<qint64>> findTicket(ApiClient &api, SentTicket sent,
                                              Timings timings = {});
QCoro::Task<std::optional<qint64>> findReply(ApiClient &api, SentReply sent, Timings timings = {});
QCoro::Task<QByteArray> attachment(ApiClient &api, qint64 messageId);
} // namespace SupportRequests
