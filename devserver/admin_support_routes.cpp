// The console's support, feedback and monitoring routes, for staff only (a signed-in user
// whose type is not "admin" gets 403). Tickets, messages, feedback and inbox entries are the
// ones users see (SupportStore): a staff reply reaches the customer's screen and inbox, and
// the inbox entry goes out live on the customer's private channel. The delivery overview
// counts the inbox entries really sent; the health report reads the realtime endpoint.

#include "devserver/admin_staff.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "devserver/support_store.h"

#include <QDateTime>
#include <algorithm>

namespace json = boost::json;

namespace AdminSupportRoutes {

using namespace DevData;
using AdminRoutes::staffRoute;

namespace {

// Shared envelope of the ticket and feedback lists. Both callers cut their rows to the first
// perPage entries, so current_page is fixed at 1, and they pass the total counted before the cut:
// 45 tickets with perPage 20 give 20 rows and a total of 45.
json::object paged(json::array rows, qint64 perPage, qint64 total)
{
    json::object page;
    page["data"] = std::move(rows);
    page["current_page"] = 1;
    page["per_page"] = perPage;
    page["total"] = total;
    return wrap(std::move(page));
}

// The staff view of a ticket: what ticketOut makes with its third argument true, plus the
// customer's record under "user". A ticket without a user_id is looked up as user 0. The list and
// the update reply both use it, so a changed ticket can replace its row as it is.
json::object staffTicket(DevServer &server, const json::object &t)
{
    json::object out = SupportStore::ticketOut(server, t, true);
    out["user"] = userById(server, integer(t, "user_id").value_or(0));
    return out;
}

// The priorities updateTicket accepts, compared exactly, so "High" is refused. The list is built
// on the first call and lives until the program ends, which keeps the returned reference valid.
const QStringList &priorities()
{
    static const QStringList list{QStringLiteral("low"), QStringLiteral("normal"),
                                  QStringLiteral("high"), QStringLiteral("urgent")};
    return list;
}

// The ticket statuses staff may set. updateTicket checks membership only, not the step from the
// old status, so a closed ticket can go back to "open".
const QStringList &statuses()
{
    static const QStringList list{QStringLiteral("open"), QStringLiteral("waiting_for_support"),
                                  QStringLiteral("waiting_for_user"), QStringLiteral("resolved"),
                                  QStringLiteral("closed")};
    return list;
}

// Feedback has its own set, apart from the ticket statuses: "resolved" is in both, but "open" is
// refused here and "planned" is refused for a ticket.
const QStringList &reviewStatuses()
{
    static const QStringList list{QStringLiteral("new"), QStringLiteral("reviewing"),
                                  QStringLiteral("planned"), QStringLiteral("resolved"),
                                  QStringLiteral("dismissed")};
    return list;
}

// Sorts pointers into the stored collection instead of copies, so no ticket may be added or
// removed between gathering them and building the rows.
DevReply listTickets(DevServer &server, DevRequest &r)
{
    const qint64 perPage = perPageOf(r);
    std::vector<const json::object *> all;
    for (const json::value &v : server.collection("support_tickets")) {
        all.push_back(&v.as_object());
    }
    // The stamps are compared as text, newest first, which follows time as long as they share one
    // ISO format. Tickets with equal stamps keep their stored order.
    std::stable_sort(all.begin(), all.end(), [](auto *a, auto *b) {
        return text(*a, "created_at") > text(*b, "created_at");
    });
    json::array rows;
    // The conversion runs after the cut, so ticketOut and the user lookup are paid for only on the
    // rows really sent.
    for (std::size_t i = 0; i < all.size() && qint64(i) < perPage; ++i) {
        rows.push_back(staffTicket(server, *all[i]));
    }
    return DevReply::json(paged(std::move(rows), perPage, qint64(all.size())));
}

// Changes any mix of priority, status and message in one request. Each field sent is checked
// before the first write, so a reply with a bad status is refused whole and no message has been
// posted by then.
DevReply updateTicket(DevServer &server, DevRequest &r)
{
    const std::optional<qint64> id = pathId(r);
    json::object *t = id ? SupportStore::ticket(server, *id) : nullptr;
    if (!t) {
        return DevReply::error(404, QStringLiteral("Ticket not found."));
    }
    const json::object body = r.json();
    const json::value *priority = body.if_contains("priority");
    const json::value *status = body.if_contains("status");
    const json::value *message = body.if_contains("message");
    if (priority && !priorities().contains(text(body, "priority"))) {
        return invalid(QStringLiteral("priority"),
                       QStringLiteral("The selected priority is invalid."));
    }
    if (status && !statuses().contains(text(body, "status"))) {
        return invalid(QStringLiteral("status"), QStringLiteral("The selected status is invalid."));
    }
    // A message of blanks alone is refused, because the text is trimmed again before it is stored
    // and would end up empty.
    if (message && text(body, "message").trimmed().isEmpty()) {
        return invalid(QStringLiteral("message"), QStringLiteral("The message field is required."));
    }
    // Reached by an empty body, and also by one that holds only "internal", which means nothing
    // without a message.
    if (!priority && !status && !message) {
        return invalid(QStringLiteral("status"), QStringLiteral("Nothing to update."));
    }
    // The message goes in before priority and status are written, so values the staff member sent
    // have the last word over anything addMessage does to the ticket.
    if (message) {
        const json::value *internal = body.if_contains("internal");
        // Only a JSON true makes the message internal; a missing flag, null, 1 or the string
        // "true" leaves it an ordinary reply.
        const bool isInternal = internal && internal->is_bool() && internal->get_bool();
        const json::object *staff = server.user(*r.userId);
        SupportStore::addMessage(server, *id, *r.userId, staff ? text(*staff, "name") : QString(),
                                 text(body, "message").trimmed(), isInternal);
        // The ticket is looked up again after addMessage has changed the store, so the older
        // pointer is not relied on. Whoever writes, internally or not, becomes the assignee.
        t = SupportStore::ticket(server, *id);
        (*t)["assigned_to_id"] = *r.userId;
    }
    if (priority) {
        (*t)["priority"] = str(text(body, "priority"));
    }
    if (status) {
        (*t)["status"] = str(text(body, "status"));
    }
    return DevReply::json(wrap(staffTicket(server, *t)));
}

// Filters first, then sorts and cuts, so the total counts the matching entries: with 30 stored, 8
// of them "new" and perPage 5, a filter on "new" gives 5 rows and a total of 8.
DevReply listFeedback(DevServer &server, DevRequest &r)
{
    const qint64 perPage = perPageOf(r);
    const QString status = r.query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded);
    std::vector<json::object> rows;
    for (const json::value &v : server.collection("feedback")) {
        const json::object &f = v.as_object();
        // An empty or missing filter lets everything through. The value is not checked against
        // reviewStatuses, so an unknown status gives an empty list and no error.
        if (!status.isEmpty() && text(f, "status") != status) {
            continue;
        }
        // Worked on as a copy: "user" takes the place of user_id in the reply while the stored
        // entry keeps its user_id for later lookups.
        json::object out = f;
        out["user"] = userById(server, integer(f, "user_id").value_or(0));
        out.erase("user_id");
        rows.push_back(std::move(out));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return text(a, "created_at") > text(b, "created_at");
    });
    json::array page;
    for (std::size_t i = 0; i < rows.size() && qint64(i) < perPage; ++i) {
        page.push_back(rows[i]);
    }
    return DevReply::json(paged(std::move(page), perPage, qint64(rows.size())));
}

// Sets the review status and notes who set it. A later review overwrites both, so only the latest
// reviewer is kept.
DevReply reviewFeedback(DevServer &server, DevRequest &r)
{
    const auto [f, missing] =
        pathRecord(server, r, "feedback", QStringLiteral("Feedback not found."));
    // When the reply in the second half of the pair is set there is no record to work on, so this
    // test must come before f is used.
    if (missing) {
        return *missing;
    }
    const QString status = text(r.json(), "status");
    if (!reviewStatuses().contains(status)) {
        return invalid(QStringLiteral("status"), QStringLiteral("The selected status is invalid."));
    }
    (*f)["status"] = str(status);
    (*f)["reviewed_by_id"] = *r.userId;
    // A copy again, so dropping user_id from the reply does not cut the stored entry off from its
    // author.
    json::object out = *f;
    out.erase("user_id");
    return DevReply::json(wrap(std::move(out)));
}

// Inbox entries created in the last day: what the push channel delivered.
qint64 sentToday(DevServer &server)
{
    // A rolling window of 24 hours up to now, not the calendar day, so the count does not fall to
    // zero at midnight.
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-1);
    qint64 n = 0;
    for (const json::value &v : server.collection("notifications")) {
        const QDateTime at =
            QDateTime::fromString(text(v.as_object(), "created_at"), Qt::ISODateWithMs);
        // Entries whose stamp cannot be parsed are left out of the count.
        if (at.isValid() && at >= since) {
            ++n;
        }
    }
    return n;
}

// Only the pushed count and the open connections are measured; the other figures are fixed
// samples. They are meant to add up, so change them together: one failed email and one failed push
// make the total of 2 and match the two entries under recent_failures.
DevReply notificationsOverview(DevServer &server, DevRequest &)
{
    const qint64 pushed = sentToday(server);
    json::array failures;
    // Five hours before now, so the sample failures stay recent however long the server runs; the
    // time may still fall on today's date.
    const QString yesterday =
        QDateTime::currentDateTimeUtc().addSecs(-5 * 3600).toString(Qt::ISODate);
    {
        json::object f;
        f["channel"] = "push";
        f["category"] = "support";
        f["error_message"] = "The device token is no longer registered.";
        f["created_at"] = str(yesterday);
        failures.push_back(std::move(f));
    }
    {
        json::object f;
        f["channel"] = "email";
        f["category"] = "billing";
        f["error_message"] = "Mailbox unavailable (550).";
        f["created_at"] = str(yesterday);
        failures.push_back(std::move(f));
    }
    json::object email;
    email["sent"] = 42;
    email["failed"] = 1;
    email["skipped"] = 3;
    email["provider"] = "smtp";
    email["last_failure"] = "Mailbox unavailable (550).";
    json::object push;
    push["sent"] = pushed;
    push["failed"] = 1;
    push["skipped"] = 0;
    // Both of these figures are the number of open realtime connections.
    push["registered_device_tokens"] = qint64(server.realtime().openCount());
    push["live_connections"] = qint64(server.realtime().openCount());
    json::object sms;
    sms["otp_sends_allowed"] = 18;
    sms["otp_sends_blocked"] = 2;
    sms["failed_verifications"] = 3;
    sms["otp_challenges"] = 20;
    sms["failed"] = 0;
    json::object queue;
    queue["status"] = "ok";
    queue["message"] = "Jobs are processed as they arrive.";
    json::object queueDetails;
    queueDetails["pending_jobs"] = 0;
    queueDetails["failed_jobs"] = 0;
    queueDetails["connection"] = "sync";
    queue["details"] = std::move(queueDetails);

    json::object d;
    // The 42 is the email "sent" figure from above: 7 pushed entries give 49.
    d["sent_notifications"] = pushed + 42;
    d["failed_notifications"] = 2;
    d["email_delivery_status"] = std::move(email);
    d["push_notification_status"] = std::move(push);
    d["sms_otp_delivery_status"] = std::move(sms);
    d["queue_status"] = std::move(queue);
    d["recent_failures"] = std::move(failures);
    return DevReply::json(wrap(std::move(d)));
}

// One entry of the health report. Each check has the same three keys, so a reader can treat them
// alike and look into details only for what is particular to one check.
json::object item(const char *status, const QString &message, json::object details)
{
    json::object o;
    o["status"] = status;
    o["message"] = str(message);
    o["details"] = std::move(details);
    return o;
}

// Measured here are the time, the sizes of the user and ticket collections, the open connections
// and the staff counts per role. The remaining checks report constants.
DevReply systemHealth(DevServer &server, DevRequest &)
{
    json::object d;
    d["checked_at"] = str(nowIso());
    {
        json::object details;
        details["version"] = "stand-in";
        details["environment"] = "local";
        d["api_status"] = item("ok", QStringLiteral("Responding."), std::move(details));
    }
    {
        json::object details;
        details["driver"] = "in-memory";
        details["users"] = qint64(server.collection("users").size());
        details["support_tickets"] = qint64(server.collection("support_tickets").size());
        d["database_status"] = item("ok", QStringLiteral("Connected."), std::move(details));
    }
    {
        json::object details;
        details["connection"] = "sync";
        details["pending_jobs"] = 0;
        d["queue_worker_status"] =
            item("ok", QStringLiteral("Jobs run as they arrive."), std::move(details));
    }
    {
        // Read once, so the number in details and the one in the message agree even if a client
        // connects meanwhile.
        const qint64 open = server.realtime().openCount();
        json::object details;
        details["open_connections"] = open;
        details["protocol"] = 7;
        d["websocket_reverb_status"] =
            item("ok", QStringLiteral("%1 clients connected.").arg(open), std::move(details));
    }
    {
        json::object details;
        details["tasks"] = json::array{"prune-sessions", "expire-posts"};
        d["scheduler_status"] = item("ok", QStringLiteral("Ran a minute ago."), std::move(details));
    }
    {
        json::object details;
        details["disk"] = "memory";
        d["storage_status"] = item("ok", QStringLiteral("Writable."), std::move(details));
    }
    {
        json::object details;
        details["last_backup_at"] = nullptr;
        d["last_backup_time"] = item(
            "warning", QStringLiteral("The stand-in server keeps no backups."), std::move(details));
    }
    {
        json::object details;
        details["errors_24h"] = 0;
        details["warnings_24h"] = 3;
        d["error_logs_summary"] =
            item("ok", QStringLiteral("No errors logged."), std::move(details));
    }
    {
        json::object details;
        details["failed_jobs"] = 0;
        d["failed_jobs_summary"] =
            item("ok", QStringLiteral("No failed jobs."), std::move(details));
    }
    // Counts users by admin_role; users without one are skipped. A role nobody holds has no key at
    // all, so a reader must take a missing key as 0.
    json::object counts;
    for (const json::value &v : server.collection("users")) {
        const QString role = text(v.as_object(), "admin_role");
        if (!role.isEmpty()) {
            const std::string key = role.toStdString();
            // The contains test keeps as_int64 away from the null that operator[] would insert for
            // a role seen for the first time. Two finance users take the entry from absent to 1
            // and then to 2.
            counts[key] = (counts.contains(key) ? counts[key].as_int64() : 0) + 1;
        }
    }
    json::array roles;
    // Appends to roles by reference, so it must not be called once roles has been moved into
    // adminRoles.
    const auto role = [&roles](const char *key, const char *label,
                               std::initializer_list<const char *> permissions) {
        json::object o;
        o["key"] = key;
        o["label"] = label;
        json::array p;
        for (const char *permission : permissions) {
            p.push_back(json::string(permission));
        }
        o["permissions"] = std::move(p);
        roles.push_back(std::move(o));
    };
    // The keys have to be spelled as in the users' admin_role, since that text is what the counts
    // are filed under.
    role("super_admin", "Super admin", {"everything"});
    role("support_agent", "Support agent", {"support.view", "support.reply", "feedback.review"});
    role("compliance_officer", "Compliance officer",
         {"companies.verify", "documents.review", "reports.resolve"});
    role("finance", "Finance", {"payments.view", "plans.manage"});
    json::object adminRoles;
    adminRoles["roles"] = std::move(roles);
    adminRoles["counts"] = std::move(counts);
    d["admin_roles"] = std::move(adminRoles);
    return DevReply::json(wrap(std::move(d)));
}

} // namespace

} // namespace AdminSupportRoutes

// Registers through staffRoute and not through the server directly, which puts the staff check in
// front of every handler here.
void registerAdminSupportRoutes(DevServer &server)
{
    using namespace AdminSupportRoutes;

    staffRoute(server, QStringLiteral("GET"), QStringLiteral("/api/admin/support-tickets"),
               &listTickets);
    staffRoute(server, QStringLiteral("PUT"), QStringLiteral("/api/admin/support-tickets/{id}"),
               &updateTicket);
    staffRoute(server, QStringLiteral("GET"), QStringLiteral("/api/admin/feedback"), &listFeedback);
    staffRoute(server, QStringLiteral("POST"), QStringLiteral("/api/admin/feedback/{id}/review"),
               &reviewFeedback);
    staffRoute(server, QStringLiteral("GET"), QStringLiteral("/api/admin/notifications/overview"),
               &notificationsOverview);
    staffRoute(server, QStringLiteral("GET"), QStringLiteral("/api/admin/system/health"),
               &systemHealth);
}
