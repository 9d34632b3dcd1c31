/*
 * Serves the HTTP endpoints of a development server through which users open support tickets,
 * reply to them, download attachments and send feedback. The records are JSON objects held in
 * named collections of the server, and a message points to its ticket through ticket_id. Opening a
 * ticket and replying both end in addMessage, which stores the text, moves the ticket's status
 * and, where the owner is not the sender, leaves a notification and publishes it. Reading goes
 * through ticketOut, which joins a ticket with its messages and leaves out the attachment bytes;
 * those are fetched by message id.
 */
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/support_store.h"

#include <QRandomGenerator>
#include <algorithm>

namespace json = boost::json;

namespace SupportStore {

using namespace DevData;

namespace {

// Either mark is enough: a user_type of "admin" or any non-empty admin_role. An id with no user
// record counts as not staff.
bool isStaff(DevServer &server, qint64 userId)
{
    const json::object *user = server.user(userId);
    if (!user) {
        return false;
    }
    return text(*user, "user_type") == QLatin1String("admin") ||
           !text(*user, "admin_role").isEmpty();
}

// Yields nothing when the request has no "attachment" file part, which addMessage then stores as
// null name and type.
std::optional<SupportStore::Attachment> attachmentOf(const DevRequest &r)
{
    const DevPart *part = filePart(r, "attachment");
    if (!part) {
        return std::nullopt;
    }
    QString mime = QString::fromLatin1(part->header("content-type"));
    // A missing or generic type tells the reader nothing, so the file suffix decides instead. The
    // name is lowercased first, so "SCAN.PDF" becomes application/pdf. With an unlisted suffix the
    // type stays as it came, empty or octet-stream, and a specific type sent by the client is
    // never overridden.
    if (mime.isEmpty() || mime == QLatin1String("application/octet-stream")) {
        const QString name = QString::fromUtf8(*part->filename).toLower();
        if (name.endsWith(QLatin1String(".pdf"))) {
            mime = QStringLiteral("application/pdf");
        } else if (name.endsWith(QLatin1String(".png"))) {
            mime = QStringLiteral("image/png");
        } else if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg"))) {
            mime = QStringLiteral("image/jpeg");
        } else if (name.endsWith(QLatin1String(".txt"))) {
            mime = QStringLiteral("text/plain");
        }
    }
    return SupportStore::Attachment{QString::fromUtf8(*part->filename), mime, part->data};
}

// The ticket of the path when the user may see it.
json::object *ownTicket(DevServer &server, const DevRequest &r)
{
    const std::optional<qint64> id = pathId(r);
    json::object *t = id ? SupportStore::ticket(server, *id) : nullptr;
    // A missing ticket and someone else's ticket give the same null, so the caller's 404 does not
    // reveal that the ticket exists. Staff pass for any ticket; the user lookup runs only when the
    // owner test fails.
    if (!t || (integer(*t, "user_id") != r.userId && !isStaff(server, *r.userId))) {
        return nullptr;
    }
    return t;
}

// Six digits is a minimum width, not a limit: id 42 gives SUP-000042, while 1234567 gives
// SUP-1234567.
QString referenceFor(qint64 id)
{
    return QStringLiteral("SUP-%1").arg(id, 6, 10, QLatin1Char('0'));
}

} // namespace

// Stores the notification first and then publishes it on the user's private channel. The caller
// gets the published form, which has no user_id.
json::object addInboxEntry(DevServer &server, qint64 userId, const QString &category,
                           const QString &title, const QString &body,
                           const std::optional<QString> &deepLink)
{
    json::object n;
    // The mask keeps 40 random bits, so the suffix has at most ten hex digits and is shorter when
    // the leading ones are zero. Nothing here checks for a collision.
    n["id"] = str(QStringLiteral("ntf_") +
                  QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffull, 16));
    n["user_id"] = userId;
    n["category"] = str(category);
    n["title"] = str(title);
    n["body"] = str(body);
    n["deep_link"] = deepLink ? json::value(str(*deepLink)) : json::value(nullptr);
    n["read_at"] = nullptr;
    n["created_at"] = str(nowIso());
    // The collection takes a copy that still has user_id, which ties the entry to its user. The
    // erase below touches only the local object that is published and returned.
    server.collection("notifications").push_back(n);
    n.erase("user_id");
    json::object data;
    data["notification"] = n;
    server.publish(QStringLiteral("private-user.%1").arg(userId),
                   QStringLiteral("notification.created"), data);
    return n;
}

// The pointer leads to the stored record, not a copy: addMessage changes the status through it. It
// is null when no ticket has the id, so callers test it unless they have just created the ticket.
json::object *ticket(DevServer &server, qint64 ticketId)
{
    return server.findById("support_tickets", ticketId);
}

json::object *message(DevServer &server, qint64 messageId)
{
    return server.findById("support_messages", messageId);
}

// Creates the ticket and its first message together. Since the owner is the sender of that
// message, addMessage moves the status from "open" to "waiting_for_support" before this returns.
qint64 createTicket(DevServer &server, qint64 userId, const QString &subject,
                    const QString &category, const QString &priority, const QString &body,
                    const std::optional<Attachment> &attachment)
{
    const qint64 id = server.nextId("support_tickets");
    json::object t;
    t["id"] = id;
    t["reference"] = str(referenceFor(id));
    t["user_id"] = userId;
    t["subject"] = str(subject);
    t["category"] = str(category);
    t["priority"] = str(priority);
    t["status"] = "open";
    t["assigned_to_id"] = nullptr;
    t["created_at"] = str(nowIso());
    // The ticket has to be in the collection before addMessage runs, because addMessage looks it
    // up by id and does nothing if it is not found.
    server.collection("support_tickets").push_back(std::move(t));
    const json::object *user = server.user(userId);
    addMessage(server, id, userId, user ? text(*user, "name") : QString(), body, false, attachment);
    return id;
}

// Appends a message and applies its effects on the ticket. An unknown ticket gives an empty object
// and stores nothing. The returned object is the full stored record, including ticket_id and any
// attachment_base64, so a caller that sends it to a client must strip those.
json::object addMessage(DevServer &server, qint64 ticketId, std::optional<qint64> senderId,
                        const QString &senderName, const QString &body, bool internal,
                        const std::optional<Attachment> &attachment)
{
    json::object *t = ticket(server, ticketId);
    if (!t) {
        return {};
    }
    const qint64 owner = integer(*t, "user_id").value_or(0);
    json::object m;
    m["id"] = server.nextId("support_messages");
    m["ticket_id"] = ticketId;
    m["sender_id"] = senderId ? json::value(*senderId) : json::value(nullptr);
    m["sender_name"] = str(senderName);
    m["body"] = str(body);
    m["is_internal"] = internal;
    if (attachment) {
        m["attachment_name"] = str(attachment->name);
        m["attachment_mime"] =
            attachment->mime.isEmpty() ? json::value(nullptr) : json::value(str(attachment->mime));
        // JSON has no binary type, so the bytes are kept as base64 text. Without an attachment
        // this key is left out altogether, while name and type are set to null because ticketOut
        // reads them with at().
        m["attachment_base64"] = str(QString::fromLatin1(attachment->bytes.toBase64()));
    } else {
        m["attachment_name"] = nullptr;
        m["attachment_mime"] = nullptr;
    }
    m["created_at"] = str(nowIso());
    server.collection("support_messages").push_back(m);
    // Internal notes leave the status alone and send no notification, so the owner sees no sign of
    // them.
    if (!internal) {
        // A message without a sender counts as coming from support. So if ticket 7 belongs to user
        // 3, a message from 3 gives waiting_for_support, while one from 9 or from nobody gives
        // waiting_for_user and notifies user 3.
        const bool fromOwner = senderId && *senderId == owner;
        (*t)["status"] = fromOwner ? "waiting_for_support" : "waiting_for_user";
        if (!fromOwner) {
            addInboxEntry(server, owner, QStringLiteral("support"),
                          QStringLiteral("Support replied to %1").arg(text(*t, "reference")),
                          body.left(120), QStringLiteral("/settings/support"));
        }
    }
    return m;
}

// Builds the client's view of a ticket by scanning the whole message collection, so messages
// appear in stored order. The at() calls throw on a missing key, so any code that adds tickets or
// messages must set each field read here, using null where there is no value.
json::object ticketOut(DevServer &server, const json::object &t, bool withInternal)
{
    const qint64 id = integer(t, "id").value_or(0);
    json::object out;
    out["id"] = id;
    out["reference"] = t.at("reference");
    out["subject"] = t.at("subject");
    out["category"] = t.at("category");
    out["priority"] = t.at("priority");
    out["status"] = t.at("status");
    out["created_at"] = t.at("created_at");
    // Zero stands for "nobody assigned", so a null assigned_to_id comes out as a null assigned_to.
    const qint64 assignee = integer(t, "assigned_to_id").value_or(0);
    out["assigned_to"] = assignee ? userById(server, assignee) : json::value(nullptr);
    json::array messages;
    for (const json::value &v : server.collection("support_messages")) {
        const json::object &m = v.as_object();
        if (integer(m, "ticket_id") != id) {
            continue;
        }
        // A message is internal only if the flag is present and a boolean true; a record without
        // the flag is shown to the user.
        const json::value *internal = m.if_contains("is_internal");
        const bool isInternal = internal && internal->is_bool() && internal->get_bool();
        if (isInternal && !withInternal) {
            continue;
        }
        json::object mo;
        mo["id"] = m.at("id");
        mo["body"] = m.at("body");
        mo["sender_id"] = m.at("sender_id");
        json::object sender;
        sender["id"] = m.at("sender_id");
        sender["name"] = m.at("sender_name");
        mo["sender"] = std::move(sender);
        mo["is_internal"] = isInternal;
        mo["attachment_name"] = m.at("attachment_name");
        mo["attachment_mime"] = m.at("attachment_mime");
        mo["created_at"] = m.at("created_at");
        messages.push_back(std::move(mo));
    }
    out["messages"] = std::move(messages);
    return out;
}

} // namespace SupportStore

// The handlers hold the server by reference, so it must outlive its routes. Several also
// dereference r.userId without a test and so rely on a signed-in user.
void registerSupportRoutes(DevServer &server)
{
    using namespace SupportStore;

    server.route(QStringLiteral("GET"), QStringLiteral("/api/support/tickets"),
                 [&server](DevRequest &r) {
                     const qint64 perPage = perPageOf(r);
                     // Holds pointers into the ticket collection to avoid copying, so nothing may
                     // be added to or removed from that collection until the page is built.
                     std::vector<const json::object *> mine;
                     for (const json::value &v : server.collection("support_tickets")) {
                         if (integer(v.as_object(), "user_id") == r.userId) {
                             mine.push_back(&v.as_object());
                         }
                     }
                     // Newest first. The stamps are compared as text, which works only while their
                     // text order matches time order; equal stamps keep their stored order.
                     std::stable_sort(mine.begin(), mine.end(), [](auto *a, auto *b) {
                         return text(*a, "created_at") > text(*b, "created_at");
                     });
                     json::array page;
                     // Only the first page is returned, while total counts all the user's tickets:
                     // with 30 tickets and a per_page of 25, the reply has 25 entries and a total
                     // of 30.
                     for (std::size_t i = 0; i < mine.size() && qint64(i) < perPage; ++i) {
                         page.push_back(SupportStore::ticketOut(server, *mine[i], false));
                     }
                     json::object body = wrap(std::move(page));
                     json::object meta;
                     meta["total"] = std::int64_t(mine.size());
                     meta["per_page"] = perPage;
                     body["meta"] = std::move(meta);
                     return DevReply::json(body);
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/support/tickets"), [&server](DevRequest &r) {
            // Trimming comes before the checks, so text made only of spaces is rejected as empty.
            const QString subject = r.field("subject").value_or(QString()).trimmed();
            const QString message = r.field("message").value_or(QString()).trimmed();
            if (subject.isEmpty()) {
                return invalid(QStringLiteral("subject"),
                               QStringLiteral("The subject field is required."));
            }
            if (message.isEmpty()) {
                return invalid(QStringLiteral("message"),
                               QStringLiteral("The message field is required."));
            }
            const qint64 id = SupportStore::createTicket(
                server, *r.userId, subject, r.field("category").value_or(QStringLiteral("other")),
                r.field("priority").value_or(QStringLiteral("normal")), message, attachmentOf(r));
            // The ticket is fetched again by id so that the reply shows its state after the first
            // message was added, with that message in the list.
            return DevReply::json(
                wrap(SupportStore::ticketOut(server, *SupportStore::ticket(server, id), false)),
                201);
        });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/support/tickets/{id}/messages"),
                 [&server](DevRequest &r) {
                     // Staff can reply here too. Unless they own the ticket, addMessage treats the
                     // reply as support's answer and notifies the owner.
                     json::object *t = ownTicket(server, r);
                     if (!t) {
                         return DevReply::error(404, QStringLiteral("Ticket not found."));
                     }
                     // Tested before the message text, so a closed ticket answers 422 for this
                     // reason even when the text is empty.
                     if (text(*t, "status") == QLatin1String("closed")) {
                         return DevReply::error(422, QStringLiteral("This ticket is closed."));
                     }
                     const QString body = r.field("message").value_or(QString()).trimmed();
                     if (body.isEmpty()) {
                         return invalid(QStringLiteral("message"),
                                        QStringLiteral("The message field is required."));
                     }
                     const json::object *user = server.user(*r.userId);
                     const qint64 id = integer(*t, "id").value_or(0);
                     json::object added = SupportStore::addMessage(
                         server, id, *r.userId, user ? text(*user, "name") : QString(), body, false,
                         attachmentOf(r));
                     // The uploaded bytes would otherwise be echoed back in full; clients fetch
                     // them from the attachment route.
                     added.erase("attachment_base64");
                     added.erase("ticket_id");
                     return DevReply::json(wrap(std::move(added)), 201);
                 });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/support/messages/{id}/attachment"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> id = pathId(r);
                     const json::object *m = id ? SupportStore::message(server, *id) : nullptr;
                     const json::object *t =
                         m ? SupportStore::ticket(server, integer(*m, "ticket_id").value_or(0))
                           : nullptr;
                     const bool staff = isStaff(server, *r.userId);
                     const json::value *internal = m ? m->if_contains("is_internal") : nullptr;
                     const bool hidden = internal && internal->is_bool() && internal->get_bool();
                     // A missing message leaves t null, and that test comes first, so m is never
                     // dereferenced when null. Owners are refused attachments of internal notes,
                     // staff are not. Each refusal, like a message with no file, gives the same
                     // 404.
                     if (!t || (!staff && (integer(*t, "user_id") != r.userId || hidden)) ||
                         text(*m, "attachment_base64").isEmpty()) {
                         return DevReply::error(404, QStringLiteral("File not found."));
                     }
                     DevReply reply;
                     reply.body = QByteArray::fromBase64(text(*m, "attachment_base64").toLatin1());
                     const QString mime = text(*m, "attachment_mime");
                     reply.contentType =
                         mime.isEmpty() ? QByteArray("application/octet-stream") : mime.toLatin1();
                     return reply;
                 });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/feedback"), [&server](DevRequest &r) {
        const qint64 perPage = perPageOf(r);
        // Copies rather than pointers, because user_id is removed from each entry and the stored
        // records must keep it.
        std::vector<json::object> mine;
        for (const json::value &v : server.collection("feedback")) {
            const json::object &f = v.as_object();
            if (integer(f, "user_id") == r.userId) {
                json::object out = f;
                out.erase("user_id");
                mine.push_back(std::move(out));
            }
        }
        std::stable_sort(mine.begin(), mine.end(), [](const auto &a, const auto &b) {
            return text(a, "created_at") > text(b, "created_at");
        });
        json::array page;
        for (std::size_t i = 0; i < mine.size() && qint64(i) < perPage; ++i) {
            page.push_back(mine[i]);
        }
        return DevReply::json(wrap(std::move(page)));
    });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/feedback"), [&server](DevRequest &r) {
        // The fields are read from the JSON body and checked in the order category, rating,
        // subject, message; the first failure is the only one reported.
        const json::object body = r.json();
        static const QStringList categories{QStringLiteral("idea"), QStringLiteral("bug"),
                                            QStringLiteral("experience"), QStringLiteral("other")};
        const QString category = text(body, "category");
        // The match is exact and case-sensitive, so "Bug" or a missing category is refused.
        if (!categories.contains(category)) {
            return invalid(QStringLiteral("category"),
                           QStringLiteral("The selected category is invalid."));
        }
        const std::optional<qint64> rating = integer(body, "rating");
        // Both ends are allowed: 1 and 5 pass, while 0, 6 and a missing rating are refused.
        if (!rating || *rating < 1 || *rating > 5) {
            return invalid(QStringLiteral("rating"),
                           QStringLiteral("The rating must be between 1 and 5."));
        }
        const QString subject = text(body, "subject").trimmed();
        const QString message = text(body, "message").trimmed();
        if (subject.isEmpty()) {
            return invalid(QStringLiteral("subject"),
                           QStringLiteral("The subject field is required."));
        }
        if (message.isEmpty()) {
            return invalid(QStringLiteral("message"),
                           QStringLiteral("The message field is required."));
        }
        json::object f;
        f["id"] = server.nextId("feedback");
        f["user_id"] = *r.userId;
        f["category"] = str(category);
        f["subject"] = str(subject);
        f["message"] = str(message);
        f["status"] = "new";
        f["rating"] = *rating;
        f["created_at"] = str(nowIso());
        // Stored with user_id, which the listing route filters on, before the field is dropped
        // from the reply.
        server.collection("feedback").push_back(f);
        f.erase("user_id");
        return DevReply::json(wrap(std::move(f)), 201);
    });
}
