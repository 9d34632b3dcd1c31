/*
 * Looks through the ticket list for a reply whose answer was lost. sentReply notes the text and
 * the newest message id before the send, findReply turns that note into a matching function, and
 * look reads the list until one read succeeds or the attempts run out. Only failed reads are
 * repeated: a list that was read but holds no match ends the search.
 */
#include "shared/ticket_lookup.h"

#include "base/errors.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace TicketLookup {

namespace {

// How long a lost answer is asked after: the list is read again after these pauses while the
// server does not answer.
constexpr std::chrono::milliseconds kFirstLookPause{500};
// Counts reads, not pauses: the first read comes at once, so there are at most five pauses.
constexpr int kMostLooks = 6;

qint64 newestMessageId(const SupportTicket &ticket)
{
    // A ticket without messages gives 0, so a first message with a positive id counts as newer.
    qint64 newest = 0;
    for (const SupportMessage &message : ticket.messages) {
        newest = std::max(newest, message.id);
    }
    return newest;
}

} // namespace

Reader reader(ApiClient &api, std::function<QCoro::Task<QList<SupportTicket>>(ApiClient &)> read)
{
    // The QPointer turns null when the client is destroyed, and it is tested at each read, since a
    // reader can be called again after a long pause.
    return [client = QPointer<ApiClient>(&api), read = std::move(read)] {
        if (!client) {
            throw ClientClosedError(QStringLiteral("The client was closed."));
        }
        return read(*client);
    };
}

SentReply sentReply(const SupportTicket &ticket, const QString &text,
                    std::optional<QString> fileName, std::optional<bool> internal)
{
    return SentReply{ticket.id, newestMessageId(ticket), text.trimmed(), std::move(fileName),
                     internal};
}

QCoro::Task<Look> look(Reader read, Finder find, Timings timings)
{
    // With both timing limits high enough the pauses are 500 ms, then 1, 2, 4 and 8 s; a lower
    // limit caps the first pause or the later ones.
    std::chrono::milliseconds pause = std::min(kFirstLookPause, timings.sentCheckRetryFirst);
    for (int attempt = 0; attempt < kMostLooks; ++attempt) {
        if (attempt > 0) {
            QCoro::Task<> sleeping = QCoro::sleepFor(pause);
            co_await std::move(sleeping);
            pause = std::min(pause * 2, timings.sentCheckRetryLongest);
        }
        try {
            QCoro::Task<QList<SupportTicket>> reading = read();
            const QList<SupportTicket> list = co_await std::move(reading);
            co_return Look{true, find(list)};
        } catch (const ClientClosedError &) {
            // Ends the search, as the reader would fail the same way on each further attempt.
            throw;
        } catch (const TransportError &) {
        } catch (const ApiException &) {
            // The server answered; what it holds is not known yet.
        }
    }
    // The default Look has readable false, which tells "not known" apart from "read, but not
    // found".
    co_return Look{};
}

QCoro::Task<Look> findReply(Reader read, SentReply sent, Timings timings)
{
    // Captures the note by value: look can still be suspended after findReply has returned and its
    // parameters are gone.
    const auto find = [sent](const QList<SupportTicket> &list) -> std::optional<Sighting> {
        for (const SupportTicket &t : list) {
            if (t.id != sent.ticketId) {
                continue;
            }
            for (const SupportMessage &m : t.messages) {
                if (m.id > sent.newestBefore && m.body == sent.text &&
                    (!sent.fileName || m.attachmentName == sent.fileName) &&
                    (!sent.internal || m.isInternal == *sent.internal)) {
                    return Sighting{t, m.id};
                }
            }
        }
        return std::nullopt;
    };
    return look(std::move(read), find, timings);
}

} // namespace TicketLookup
