/*
 * Sends tickets and replies, and settles what became of a request whose outcome is unknown.
 * createTicket() and reply() take the same course: a certain failure is rethrown, while an
 * uncertain one starts a search of the user's tickets for what was sent. A match counts as
 * success, no match brings back the first failure, and tickets that stay unreadable end in
 * SupportSendUnknownError. A new ticket is told from older ones by its id, so the list given to
 * createTicket() must date from before the send.
 */
#include "features/support/support_requests.h"

#include "base/tasks.h"
#include "core/perf/strict_list.h"
#include "l10n/app_localizations.h"

#include <algorithm>

SupportSendUnknownError::SupportSendUnknownError()
    : TransportError(AppLocalizations::current().ticketSendOutcomeUnknown(), true)
{
}

EarlierSupportSendError::EarlierSupportSendError(bool ticket)
    : VarnelError(ticket ? AppLocalizations::current().earlierTicketWasCreated()
                         : AppLocalizations::current().earlierReplyWasSent())
{
}

namespace SupportRequests {

namespace {

TicketLookup::Reader userTickets(ApiClient &api)
{
    return TicketLookup::reader(api, [](ApiClient &client) { return tickets(client); });
}

// The id of what the look found; while the tickets stayed unreadable, whether it arrived is
// not known, and that is the failure.
QCoro::Task<std::optional<qint64>> foundId(QCoro::Task<TicketLookup::Look> looking)
{
    const TicketLookup::Look look = co_await std::move(looking);
    if (!look.readable) {
        throw SupportSendUnknownError();
    }
    // The tickets could be read and hold no match, which the senders take as not arrived.
    if (!look.found) {
        co_return std::nullopt;
    }
    co_return look.found->id;
}

} // namespace

QCoro::Task<QList<SupportTicket>> tickets(ApiClient &api)
{
    return getListStrictly<SupportTicket>(api, QStringLiteral("/support/tickets"),
                                          QStringLiteral("The ticket list is not a list."),
                                          QStringLiteral("A ticket is not an object."));
}

// Hands on the file's name but not its bytes, so the record of a reply stays small even with a
// large file.
SentReply sentReply(const SupportTicket &ticket, const QString &text,
                    const std::optional<ApiUpload> &upload)
{
    return TicketLookup::sentReply(
        ticket, text, upload ? std::optional<QString>(upload->filename) : std::nullopt);
}

// Notes the highest known id as the mark a new ticket has to exceed: known ids 4, 9 and 7 give 9.
// An empty list gives 0, so any positive id then counts as new.
SentTicket sentTicket(const NewTicketResult &ticket, const QList<SupportTicket> &known)
{
    qint64 newest = 0;
    for (const SupportTicket &t : known) {
        newest = std::max(newest, t.id);
    }
    return SentTicket{ticket, newest};
}

// Two tickets are the same only when all their fields agree, down to the bytes of the attached
// file.
bool sameTicket(const NewTicketResult &a, const NewTicketResult &b)
{
    const auto sameFile = [](const std::optional<ApiUpload> &x, const std::optional<ApiUpload> &y) {
        // Presence is compared first, so a set x means a set y and both can be dereferenced; two
        // missing files are equal.
        return x.has_value() == y.has_value() &&
               (!x || (x->filename == y->filename && x->bytes == y->bytes));
    };
    return a.subject == b.subject && a.category == b.category && a.priority == b.priority &&
           a.message == b.message && sameFile(a.attachment, b.attachment);
}

// Searches by content, since the id is what is not known. The attachment is not compared.
QCoro::Task<std::optional<qint64>> findTicket(ApiClient &api, SentTicket sent, Timings timings)
{
    // This function returns its task before the search has ended, so the lambda keeps its own copy
    // of sent.
    const auto find = [sent](const QList<SupportTicket> &list) {
        const NewTicketResult &ticket = sent.ticket;
        std::optional<TicketLookup::Sighting> found;
        for (const SupportTicket &t : list) {
            // With newestBefore at 9, a ticket 8 with the same texts is an earlier one and is
            // passed over; of two matches 10 and 12 the last condition keeps 12. The test for an
            // empty message list has to stand before first(), which needs at least one element.
            if (t.id > sent.newestBefore && t.subject == ticket.subject &&
                t.category == ticket.category && t.priority == ticket.priority &&
                !t.messages.isEmpty() && t.messages.first().body == ticket.message &&
                (!found || t.id > found->id)) {
                found = TicketLookup::Sighting{t, t.id};
            }
        }
        return found;
    };
    return foundId(TicketLookup::look(userTickets(api), find, timings));
}

QCoro::Task<std::optional<qint64>> findReply(ApiClient &api, SentReply sent, Timings timings)
{
    return foundId(TicketLookup::findReply(userTickets(api), std::move(sent), timings));
}

// Gives the new id, or nullopt when the ticket was created but its id is not known; callers must
// not read nullopt as a failure, which is thrown. The arguments taken by value live on while the
// coroutine waits, but api is a reference and must outlive it.
QCoro::Task<std::optional<qint64>> createTicket(ApiClient &api, NewTicketResult ticket,
                                                QList<SupportTicket> known, Timings timings)
{
    QList<ApiUpload> uploads;
    if (ticket.attachment) {
        uploads.append(*ticket.attachment);
    }
    const ApiFields fields{{QStringLiteral("subject"), ticket.subject},
                           {QStringLiteral("category"), ticket.category},
                           {QStringLiteral("priority"), ticket.priority},
                           {QStringLiteral("message"), ticket.message}};
    QCoro::Task<Json::Object> request =
        api.multipartPost(QStringLiteral("/support/tickets"), uploads, fields);
    QCoro::Task<ChangeOutcome<Json::Object>> sending = awaitChange(std::move(request));
    const ChangeOutcome<Json::Object> sent = co_await std::move(sending);
    // The request is known to have failed, so there is nothing to search for.
    if (sent.failure && !sent.unknown) {
        std::rethrow_exception(sent.failure);
    }
    if (sent.failure) {
        QCoro::Task<std::optional<qint64>> looking =
            findTicket(api, sentTicket(ticket, known), timings);
        // A match shows that the ticket arrived although its answer did not, so the failure is
        // dropped.
        if (const std::optional<qint64> id = co_await std::move(looking)) {
            co_return id;
        }
        std::rethrow_exception(sent.failure);
    }
    if (!sent.reply) {
        // Created; only its id is not known.
        co_return std::nullopt;
    }
    // The server took the ticket; its id is known only when the answer carries it.
    const Json::Value *data = Json::find(*sent.reply, "data");
    if (data && data->is_object()) {
        // An id of 0 or below is not passed on; the result is then the same as for an answer
        // without data.
        const qint64 id = SupportTicket::fromJson(data->get_object()).id;
        if (id > 0) {
            co_return id;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> reply(ApiClient &api, SupportTicket ticket, QString text,
                        std::optional<ApiUpload> upload, Timings timings)
{
    // Made up front from the caller's copy of the ticket, as it stood before the send, for
    // findReply() to work with if the outcome is unknown.
    const SentReply what = sentReply(ticket, text, upload);
    QList<ApiUpload> uploads;
    if (upload) {
        uploads.append(*upload);
    }
    const QString path = QStringLiteral("/support/tickets/") + ApiClient::pathSegment(ticket.id) +
                         QStringLiteral("/messages");
    QCoro::Task<Json::Object> request =
        api.multipartPost(path, uploads, ApiFields{{QStringLiteral("message"), text}});
    QCoro::Task<ChangeOutcome<Json::Object>> sending = awaitChange(std::move(request));
    const ChangeOutcome<Json::Object> sent = co_await std::move(sending);
    if (sent.failure && !sent.unknown) {
        std::rethrow_exception(sent.failure);
    }
    if (sent.failure) {
        QCoro::Task<std::optional<qint64>> looking = findReply(api, what, timings);
        // Tests whether an id was found, not its value; the caller learns only that the reply
        // arrived.
        if (co_await std::move(looking)) {
            co_return;
        }
        std::rethrow_exception(sent.failure);
    }
}

// Addressed by the id of the message that carries the file, not by the ticket's.
QCoro::Task<QByteArray> attachment(ApiClient &api, qint64 messageId)
{
    return api.getBytes(QStringLiteral("/support/messages/") + ApiClient::pathSegment(messageId) +
                        QStringLiteral("/attachment"));
}

} // namespace SupportRequests
