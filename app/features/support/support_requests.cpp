#include "features/support/support_requests.h"

#include "base/tasks.h"
#include "core/perf/strict_list.h"
#include "l10n/app_localizations.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <functional>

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

// How long a lost answer is asked after: the list is read again after these pauses while the
// server does not answer.
constexpr std::chrono::milliseconds kFirstLookPause{500};
constexpr int kMostLooks = 6;

qint64 newestMessageId(const SupportTicket &ticket)
{
    qint64 newest = 0;
    for (const SupportMessage &message : ticket.messages) {
        newest = std::max(newest, message.id);
    }
    return newest;
}

// The request went out and no answer came: what the user's tickets now hold that it would
// have made (found by find), or nothing. The list is read again after a pause, a few times,
// while the server does not answer; when it never does, the outcome stays unknown, and that
// is the failure.
QCoro::Task<std::optional<qint64>>
lookForSent(ApiClient &api, std::function<std::optional<qint64>(const QList<SupportTicket> &)> find,
            Timings timings)
{
    QPointer<ApiClient> client(&api);
    std::chrono::milliseconds pause = std::min(kFirstLookPause, timings.sentCheckRetryFirst);
    for (int look = 0; look < kMostLooks; ++look) {
        try {
            QCoro::Task<QList<SupportTicket>> reading = tickets(*client);
            const QList<SupportTicket> list = co_await std::move(reading);
            co_return find(list);
        } catch (const ClientClosedError &) {
            throw;
        } catch (const TransportError &) {
        } catch (const ApiException &) {
            // The server answered; what it holds is not known yet.
        }
        QCoro::Task<> sleeping = QCoro::sleepFor(pause);
        co_await std::move(sleeping);
        if (!client) {
            throw ClientClosedError(QStringLiteral("The client was closed."));
        }
        pause = std::min(pause * 2, timings.sentCheckRetryLongest);
    }
    throw SupportSendUnknownError();
}

} // namespace

QCoro::Task<QList<SupportTicket>> tickets(ApiClient &api)
{
    return getListStrictly<SupportTicket>(api, QStringLiteral("/support/tickets"),
                                          QStringLiteral("The ticket list is not a list."),
                                          QStringLiteral("A ticket is not an object."));
}

SentReply sentReply(const SupportTicket &ticket, const QString &text,
                    const std::optional<ApiUpload> &upload)
{
    return SentReply{ticket.id, newestMessageId(ticket), text.trimmed(),
                     upload ? std::optional<QString>(upload->filename) : std::nullopt};
}

SentTicket sentTicket(const NewTicketResult &ticket, const QList<SupportTicket> &known)
{
    qint64 newest = 0;
    for (const SupportTicket &t : known) {
        newest = std::max(newest, t.id);
    }
    return SentTicket{ticket, newest};
}

bool sameTicket(const NewTicketResult &a, const NewTicketResult &b)
{
    const auto sameFile = [](const std::optional<ApiUpload> &x, const std::optional<ApiUpload> &y) {
        return x.has_value() == y.has_value() &&
               (!x || (x->filename == y->filename && x->bytes == y->bytes));
    };
    return a.subject == b.subject && a.category == b.category && a.priority == b.priority &&
           a.message == b.message && sameFile(a.attachment, b.attachment);
}

QCoro::Task<std::optional<qint64>> findTicket(ApiClient &api, SentTicket sent, Timings timings)
{
    const auto find = [sent](const QList<SupportTicket> &list) {
        const NewTicketResult &ticket = sent.ticket;
        std::optional<qint64> found;
        for (const SupportTicket &t : list) {
            if (t.id > sent.newestBefore && t.subject == ticket.subject &&
                t.category == ticket.category && t.priority == ticket.priority &&
                !t.messages.isEmpty() && t.messages.first().body == ticket.message) {
                found = std::max(found.value_or(0), t.id);
            }
        }
        return found;
    };
    return lookForSent(api, find, timings);
}

QCoro::Task<std::optional<qint64>> findReply(ApiClient &api, SentReply sent, Timings timings)
{
    const auto find = [sent](const QList<SupportTicket> &list) -> std::optional<qint64> {
        for (const SupportTicket &t : list) {
            if (t.id != sent.ticketId) {
                continue;
            }
            for (const SupportMessage &m : t.messages) {
                if (m.id > sent.newestBefore && m.body == sent.text &&
                    (!sent.fileName || m.attachmentName == sent.fileName)) {
                    return m.id;
                }
            }
        }
        return std::nullopt;
    };
    return lookForSent(api, find, timings);
}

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
    if (sent.failure && !sent.unknown) {
        std::rethrow_exception(sent.failure);
    }
    if (sent.failure) {
        QCoro::Task<std::optional<qint64>> looking =
            findTicket(api, sentTicket(ticket, known), timings);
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
        if (co_await std::move(looking)) {
            co_return;
        }
        std::rethrow_exception(sent.failure);
    }
}

QCoro::Task<QByteArray> attachment(ApiClient &api, qint64 messageId)
{
    return api.getBytes(QStringLiteral("/support/messages/") + ApiClient::pathSegment(messageId) +
                        QStringLiteral("/attachment"));
}

} // namespace SupportRequests
