#pragma once

// Whether a support send whose answer was lost made anything on the server: a reply to a
// ticket (the same message whoever writes it, the customer or staff) or a new ticket. The
// tickets are read through the caller's own route, the user's or the console's.

#include "base/timings.h"
#include "core/api/api_client.h"
#include "core/models/support_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// What a reply sent and the newest message its ticket held before it: what the ticket's
// messages are searched for when its answer was lost.
struct SentReply
{
    qint64 ticketId = 0;
    qint64 newestBefore = 0;
    QString text;
    std::optional<QString> fileName;
    // A staff member's note or reply; none where only replies are written.
    std::optional<bool> internal;
};

namespace TicketLookup {

using Reader = std::function<QCoro::Task<QList<SupportTicket>>()>;

// What was found: the ticket that holds it (or that it made) and its id.
struct Sighting
{
    SupportTicket ticket;
    qint64 id = 0;
};

struct Look
{
    // False when the tickets could not be read however often they were asked for: whether
    // it arrived is not known.
    bool readable = false;
    std::optional<Sighting> found;
};

using Finder = std::function<std::optional<Sighting>(const QList<SupportTicket> &)>;

// A reader through api's read; once api is gone it fails with ClientClosedError.
Reader reader(ApiClient &api, std::function<QCoro::Task<QList<SupportTicket>>(ApiClient &)> read);

SentReply sentReply(const SupportTicket &ticket, const QString &text,
                    std::optional<QString> fileName = std::nullopt,
                    std::optional<bool> internal = std::nullopt);

// Reads the tickets and asks find; while they cannot be read it asks again a few times, after
// pauses no longer than the timings' sent checks.
QCoro::Task<Look> look(Reader read, Finder find, Timings timings);
// The sent reply: a message of its ticket newer than those the ticket held, with its text
// (and file, and kind where they are known).
QCoro::Task<Look> findReply(Reader read, SentReply sent, Timings timings);

} // namespace TicketLookup
