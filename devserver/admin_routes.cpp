// The administration console's routes. Every one of them is for staff only: a signed-in
// user whose type is not "admin" gets 403. Members, companies, reports, audit entries and
// documents come from AdminSeed; actions change them and leave an audit entry, so the
// console's reload shows what was done.

#include "devserver/admin_seed.h"
#include "devserver/admin_staff.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>

namespace json = boost::json;

namespace AdminRoutes {

using namespace DevData;

namespace {

// An empty result means the request may go on, and it also proves that r.userId is set and has a
// record. The handlers and audit() dereference r.userId on the strength of this.
std::optional<DevReply> refuseNonStaff(DevServer &server, const DevRequest &r)
{
    const json::object *user = r.userId ? server.user(*r.userId) : nullptr;
    if (!user || text(*user, "user_type") != QLatin1String("admin")) {
        return DevReply::error(403, QStringLiteral("This action is unauthorized."));
    }
    return std::nullopt;
}

// An id as the path shows it: a number in decimal, a text as it is.
QString idText(const json::value &id)
{
    // Path parameters are text while stored ids may be numbers, so both are brought to text before
    // they are compared: the number 42 and the text "42" both give "42". Other kinds give an empty
    // text.
    if (id.is_int64()) {
        return QString::number(id.get_int64());
    }
    if (id.is_string()) {
        return QString::fromUtf8(id.get_string().data(), qsizetype(id.get_string().size()));
    }
    return {};
}

// Callers change the record first and then call this, so a refused request leaves no entry. The
// request must have passed the staff check, because the user id is dereferenced without a test.
// The metadata is taken by value and moved in, so a caller can pass its body and keep its own
// copy.
void audit(DevServer &server, const DevRequest &r, const QString &action, const QString &type,
           qint64 targetId, json::object metadata)
{
    json::array &entries = server.collection("admin_audit");
    json::object e;
    e["id"] = server.nextId("admin_audit");
    e["action"] = str(action);
    e["user_id"] = *r.userId;
    e["user"] = userById(server, *r.userId);
    e["auditable_type"] = str(type);
    e["auditable_id"] = targetId;
    e["ip_address"] = "127.0.0.1";
    e["user_agent"] = str(QString::fromUtf8(r.header("User-Agent")));
    e["metadata"] = std::move(metadata);
    e["created_at"] = str(nowIso());
    // Entries go in at the front, so the list is newest first and the audit-logs route can send it
    // as it stands. Appending instead would turn that order round.
    entries.insert(entries.begin(), std::move(e));
}

// One matching field is enough, and a part of it will do, ignoring case: "de12" finds the VAT
// number "DE123456". An empty search keeps each company, so the caller needs no special case.
bool matches(const json::object &company, const QString &search)
{
    if (search.isEmpty()) {
        return true;
    }
    for (const char *key : {"company_name", "vat_number", "eori_number"}) {
        if (text(company, key).contains(search, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// Tickets that are neither resolved nor closed, as the Support tab lists them.
qint64 openTickets(DevServer &server, bool onlyAwaitingStaff)
{
    // With the flag set, tickets waiting for the user are left out as well. For one resolved
    // ticket, one waiting for the user and one in another unfinished status, the count is 2
    // without the flag and 1 with it.
    qint64 n = 0;
    for (const json::value &v : server.collection("support_tickets")) {
        const QString status = text(v.as_object(), "status");
        if (status == QLatin1String("resolved") || status == QLatin1String("closed")) {
            continue;
        }
        if (onlyAwaitingStaff && status == QLatin1String("waiting_for_user")) {
            continue;
        }
        ++n;
    }
    return n;
}

// Counts exact, case-sensitive matches. A record without the key, or with a value that is not a
// string, is passed over, so mixed records do no harm.
qint64 countWhere(DevServer &server, std::string_view collection, std::string_view key,
                  std::string_view value)
{
    qint64 n = 0;
    for (const json::value &v : server.collection(collection)) {
        const json::value *field = v.as_object().if_contains(key);
        if (field && field->is_string() && field->get_string() == value) {
            ++n;
        }
    }
    return n;
}

} // namespace

// Puts the staff check and the seeding in front of a handler, so handlers registered through it
// need neither. The wrapper holds the server by reference, so the server must outlive its routes.
// The handler is copied in and may be a temporary lambda.
void staffRoute(DevServer &server, const QString &method, const QString &pattern,
                StaffHandler handler)
{
    server.route(method, pattern, [&server, handler](DevRequest &r) {
        if (auto refused = refuseNonStaff(server, r)) {
            return *refused;
        }
        // This runs after the staff check, so a refused request does not reach it, and before the
        // handler, which reads the collections.
        AdminSeed::ensure(server);
        return handler(server, r);
    });
}

// The staff's download of a company's verification document; none when the request is not
// a staff member's or the id is not one of the console's documents.
std::optional<DevReply> documentDownload(DevServer &server, const DevRequest &r)
{
    // The refusal itself is dropped and only its presence counts. The caller gets an empty result,
    // the same as for an unknown document, and decides how to answer.
    if (refuseNonStaff(server, r)) {
        return std::nullopt;
    }
    AdminSeed::ensure(server);
    const json::object *document = recordAt(server, r, "admin_documents");
    if (!document) {
        return std::nullopt;
    }
    // The reply is filled in by hand because the body is the document's bytes and not JSON. The
    // content type comes from the document's own record.
    DevReply reply;
    reply.body = AdminSeed::documentBytes(*document);
    reply.contentType = text(*document, "mime_type").toUtf8();
    return reply;
}

} // namespace AdminRoutes

void registerAdminRoutes(DevServer &server)
{
    using namespace AdminRoutes;

    staffRoute(server, "GET", "/api/admin/overview", [](DevServer &s, DevRequest &) {
        json::object o;
        // These counts are taken anew on each request, so a review or a resolved report shows at
        // the next load.
        o["pending_verifications"] = countWhere(s, "admin_documents", "status", "pending");
        o["open_support_tickets"] = openTickets(s, false);
        o["pending_reports"] = countWhere(s, "admin_reports", "status", "pending");
        o["pending_advertisements"] = countWhere(s, "advertisements", "status", "pending_review");
        // People are kept in two collections, so both sizes are added. The casts make the figures
        // signed numbers in the JSON, where size() alone would give unsigned ones.
        o["users"] = qint64(s.collection("users").size() + s.collection("admin_people").size());
        o["companies"] = qint64(s.collection("admin_companies").size());
        o["active_loads"] = qint64(s.collection("loads").size());
        o["active_vehicles"] = qint64(s.collection("vehicles").size());
        // The next two figures are constants and do not follow the stored data.
        o["active_subscriptions"] = 148;
        o["monthly_revenue_cents"] = 1284550;
        return DevReply::json(wrap(o));
    });
    staffRoute(server, "GET", "/api/admin/tasks", [](DevServer &s, DevRequest &) {
        const qint64 documents = countWhere(s, "admin_documents", "status", "pending");
        const qint64 reports = countWhere(s, "admin_reports", "status", "pending");
        json::array tasks;
        // Captures the task list by reference and appends to it, so the order of the calls below
        // is the order of the tasks in the answer.
        const auto add = [&](const char *label, const char *description, qint64 count) {
            json::object t;
            t["label"] = label;
            t["description"] = description;
            t["count"] = count;
            tasks.push_back(std::move(t));
        };
        add("Review verification documents", "Company documents waiting for a decision.",
            documents);
        add("Moderate reports", "Reports filed by members about other members.", reports);
        // Passing true leaves out tickets that wait for the user, so this count can be lower than
        // the overview's "open_support_tickets", which includes them.
        const qint64 tickets = openTickets(s, true);
        const qint64 ads = countWhere(s, "advertisements", "status", "pending_review");
        add("Answer support tickets", "Open tickets without a staff reply.", tickets);
        add("Approve advertisements", "Campaigns waiting for review.", ads);
        json::object o;
        // The sum of the four counts above: 3 documents, 2 reports, 1 ticket and 4 advertisements
        // give 10. A new task has to be added here as well as to the list.
        o["total_urgent"] = documents + reports + tickets + ads;
        o["tasks"] = tasks;
        return DevReply::json(wrap(o));
    });
    staffRoute(server, "GET", "/api/admin/statistics", [](DevServer &s, DevRequest &) {
        json::object o;
        o["series"] = s.collection("admin_series");
        json::object levels;
        json::object types;
        for (const json::value &c : s.collection("admin_companies")) {
            const std::string level = text(c.as_object(), "verification_level").toStdString();
            // The right side of an assignment is evaluated before the left, so contains() looks
            // before operator[] can add the key. The first "gold" company stores 1 and the second
            // reads that 1 and stores 2. Reading without the test would meet a null, and as_int64
            // would throw.
            levels[level] = levels.contains(level) ? levels[level].as_int64() + 1 : 1;
        }
        for (const char *collection : {"users", "admin_people"}) {
            for (const json::value &u : s.collection(collection)) {
                const std::string type = text(u.as_object(), "user_type").toStdString();
                types[type] = types.contains(type) ? types[type].as_int64() + 1 : 1;
            }
        }
        o["verification_levels"] = levels;
        o["users_by_type"] = types;
        return DevReply::json(wrap(o));
    });

    staffRoute(server, "GET", "/api/admin/users", [](DevServer &s, DevRequest &) {
        json::array out;
        // Both collections are joined into one list, with "users" first. Each record goes through
        // publicUser, so the stored object is not sent directly.
        for (const char *collection : {"users", "admin_people"}) {
            for (const json::value &u : s.collection(collection)) {
                out.push_back(publicUser(u.as_object()));
            }
        }
        return DevReply::json(wrap(out));
    });
    staffRoute(server, "POST", "/api/admin/users/{id}/ban", [](DevServer &s, DevRequest &r) {
        const auto [user, missing] = pathRecord(
            r, [&s](qint64 id) { return consolePerson(s, id); }, QStringLiteral("User not found."));
        if (missing) {
            return *missing;
        }
        const json::object body = r.json();
        const QString until = text(body, "until");
        // Both texts are needed, as the at() calls for the audit entry throw when a key is
        // missing. The end of the ban is stored as it was sent; it is not parsed or compared with
        // the current time here.
        if (until.isEmpty() || text(body, "reason").trimmed().isEmpty()) {
            return invalid(QStringLiteral("reason"), QStringLiteral("A reason is required."));
        }
        (*user)["banned_until"] = str(until);
        json::object meta;
        meta["reason"] = body.at("reason");
        meta["until"] = body.at("until");
        audit(s, r, "user.banned", "User", integer(*user, "id").value_or(0), meta);
        return DevReply::json(wrap((*user)["id"]));
    });
    staffRoute(server, "DELETE", "/api/admin/users/{id}/ban", [](DevServer &s, DevRequest &r) {
        const auto [user, missing] = pathRecord(
            r, [&s](qint64 id) { return consolePerson(s, id); }, QStringLiteral("User not found."));
        if (missing) {
            return *missing;
        }
        // Erasing a missing key does nothing, so lifting a ban that does not exist also succeeds,
        // and it still leaves an audit entry.
        user->erase("banned_until");
        audit(s, r, "user.unbanned", "User", integer(*user, "id").value_or(0), {});
        return DevReply::json(wrap((*user)["id"]));
    });
    // Three routes share one handler that differs only in the action's name. The name is captured
    // by value because the handler runs long after this loop has ended.
    for (const char *segment : {"revoke-sessions", "reset-password", "reset-2fa"}) {
        const QString action = QString::fromLatin1(segment);
        staffRoute(server, "POST", "/api/admin/users/{id}/" + action,
                   [action](DevServer &s, DevRequest &r) {
                       const auto [user, missing] = pathRecord(
                           r, [&s](qint64 id) { return consolePerson(s, id); },
                           QStringLiteral("User not found."));
                       if (missing) {
                           return *missing;
                       }
                       const json::object body = r.json();
                       json::object meta;
                       meta["reason"] = str(text(body, "reason"));
                       // The audit entry is the sole change these actions make; the person's
                       // record is read for its id and name. For "reset-2fa" the entry's action is
                       // "user.reset-2fa".
                       audit(s, r, "user." + action, "User", integer(*user, "id").value_or(0),
                             meta);
                       json::object out;
                       out["message"] = str(text(*user, "name") + QStringLiteral(": done (") +
                                            action + QLatin1Char(')'));
                       return DevReply::json(out);
                   });
    }

    staffRoute(server, "GET", "/api/admin/reports", [](DevServer &s, DevRequest &) {
        return DevReply::json(wrap(s.collection("admin_reports")));
    });
    staffRoute(server, "POST", "/api/admin/reports/{id}/resolve", [](DevServer &s, DevRequest &r) {
        const auto [report, missing] =
            pathRecord(s, r, "admin_reports", QStringLiteral("Report not found."));
        if (missing) {
            return *missing;
        }
        const QString status = text(r.json(), "status");
        // "pending" is not accepted, so a report cannot return to the queue that the overview
        // counts. "reviewing" takes it out of that count too, and sets the review time and the
        // reviewer just like a final decision.
        if (!QStringList{"reviewing", "resolved", "dismissed"}.contains(status)) {
            return invalid(QStringLiteral("status"), QStringLiteral("The status is not valid."));
        }
        (*report)["status"] = str(status);
        (*report)["reviewed_at"] = str(nowIso());
        (*report)["reviewer"] = userById(s, *r.userId);
        json::object meta;
        meta["status"] = str(status);
        audit(s, r, "report." + status, "Report", integer(*report, "id").value_or(0), meta);
        return DevReply::json(wrap(*report));
    });
    staffRoute(server, "GET", "/api/admin/audit-logs", [](DevServer &s, DevRequest &) {
        return DevReply::json(wrap(s.collection("admin_audit")));
    });
    staffRoute(server, "GET", "/api/admin/documentation/backend", [](DevServer &, DevRequest &) {
        // The body is not JSON, so the reply is put together here and given its own content type.
        DevReply reply;
        reply.body = AdminSeed::documentation();
        reply.contentType = "application/yaml";
        return reply;
    });

    staffRoute(server, "GET", "/api/admin/companies", [](DevServer &s, DevRequest &r) {
        const QString search = r.queryValue("search").trimmed();
        const QString status = r.queryValue("verification_status");
        const qint64 perPage = perPageOf(r);
        json::array out;
        for (const json::value &c : s.collection("admin_companies")) {
            const json::object &company = c.as_object();
            // The two filters work together: a company must match the search and, when a status is
            // given, have exactly that status.
            if (!matches(company, search) ||
                (!status.isEmpty() && text(company, "verification_status") != status)) {
                continue;
            }
            // Matches beyond the page size are dropped. Unlike the payments list, this answer is a
            // plain array and carries no total.
            if (qint64(out.size()) < perPage) {
                out.push_back(company);
            }
        }
        return DevReply::json(wrap(out));
    });
    staffRoute(server, "POST", "/api/admin/companies/{id}/verify", [](DevServer &s, DevRequest &r) {
        const auto [company, missing] =
            pathRecord(s, r, "admin_companies", QStringLiteral("Company not found."));
        if (missing) {
            return *missing;
        }
        const json::object body = r.json();
        const QString level = text(body, "verification_level");
        const QString status = text(body, "verification_status");
        // Level and status are checked separately and any pairing is accepted. All the checks come
        // before the first write, so a refused request leaves both fields unchanged.
        if (!QStringList{"bronze", "silver", "gold"}.contains(level)) {
            return invalid(QStringLiteral("verification_level"),
                           QStringLiteral("The level is not valid."));
        }
        if (!QStringList{"pending", "phone_verified", "email_verified", "documents_verified",
                         "verified", "rejected"}
                 .contains(status)) {
            return invalid(QStringLiteral("verification_status"),
                           QStringLiteral("The selected verification status is invalid."));
        }
        // The reason is required for a rejection alone and counted after trimming: "fake" has 4
        // characters and is refused, "forged" has 6 and passes.
        if (status == QLatin1String("rejected") && text(body, "reason").trimmed().size() < 5) {
            return invalid(QStringLiteral("reason"), QStringLiteral("Give a reason."));
        }
        (*company)["verification_level"] = str(level);
        (*company)["verification_status"] = str(status);
        const qint64 id = integer(*company, "id").value_or(0);
        // The members' records carry the company's verification too.
        for (const char *collection : {"users", "admin_people"}) {
            for (json::value &u : s.collection(collection)) {
                json::value *c = u.as_object().if_contains("company");
                if (c && c->is_object() && integer(c->as_object(), "id") == id) {
                    c->as_object()["verification_level"] = str(level);
                    c->as_object()["verification_status"] = str(status);
                }
            }
        }
        // The whole request body becomes the metadata, so the level, the status and a given reason
        // can be read from the entry later.
        audit(s, r, "company.verification_updated", "Company", id, body);
        return DevReply::json(wrap(*company));
    });
    // Finds a member by the id's text form, so numeric and text ids both work. The result points
    // into the company's own array: writing through it changes the stored member, and it must not
    // be used after the array has been changed. The lambda captures nothing, so the handlers below
    // can each hold a copy.
    const auto memberOf = [](json::object &company, const QString &userId) -> json::object * {
        json::value *members = company.if_contains("members");
        if (!members || !members->is_array()) {
            return nullptr;
        }
        for (json::value &m : members->as_array()) {
            const json::value *id = m.as_object().if_contains("user_id");
            if (id && idText(*id) == userId) {
                return &m.as_object();
            }
        }
        return nullptr;
    };
    staffRoute(
        server, "PUT", "/api/admin/companies/{id}/members/{userId}/role",
        [memberOf](DevServer &s, DevRequest &r) {
            json::object *company = recordAt(s, r, "admin_companies");
            // An unknown company and an unknown member both end as a null member and get the same
            // 404.
            json::object *member = company ? memberOf(*company, r.params.value("userId")) : nullptr;
            if (!member) {
                return DevReply::error(404, QStringLiteral("Member not found."));
            }
            const json::object body = r.json();
            // The owner changes only through a transfer of ownership.
            if (!QStringList{"company_admin", "dispatcher", "billing_manager", "viewer"}.contains(
                    text(body, "role"))) {
                return invalid(QStringLiteral("role"),
                               QStringLiteral("The selected role is invalid."));
            }
            // The list above keeps anyone from being made owner, and this test keeps the owner
            // from being given another role. Together they leave the choice of owner to the
            // transfer route.
            if (text(*member, "role") == QLatin1String("owner")) {
                return invalid(QStringLiteral("role"),
                               QStringLiteral("The owner's role changes only by a "
                                              "transfer of ownership."));
            }
            (*member)["role"] = str(text(body, "role"));
            audit(s, r, "company.member_role_changed", "Company",
                  integer(*company, "id").value_or(0), body);
            return DevReply::json(wrap(*member));
        });
    staffRoute(server, "POST", "/api/admin/companies/{id}/transfer-ownership",
               [memberOf](DevServer &s, DevRequest &r) {
                   json::object *company = recordAt(s, r, "admin_companies");
                   const json::object body = r.json();
                   // The new owner's id comes from the body and not from the path, and may be a
                   // number or a text: 12 and "12" find the same member.
                   const json::value *userId = body.if_contains("user_id");
                   json::object *member =
                       company && userId ? memberOf(*company, idText(*userId)) : nullptr;
                   if (!member) {
                       return DevReply::error(404, QStringLiteral("Member not found."));
                   }
                   // Each present owner is demoted before the new one is set. In the other order,
                   // this loop would demote the new owner too. If the chosen member is already the
                   // owner, the role goes to "company_admin" and back to "owner", so the result is
                   // unchanged.
                   for (json::value &m : company->at("members").as_array()) {
                       if (text(m.as_object(), "role") == QLatin1String("owner")) {
                           m.as_object()["role"] = "company_admin";
                       }
                   }
                   (*member)["role"] = "owner";
                   (*company)["owner"] = member->at("user");
                   audit(s, r, "company.ownership_transferred", "Company",
                         integer(*company, "id").value_or(0), body);
                   return DevReply::json(wrap(*company));
               });
    staffRoute(server, "POST", "/api/admin/companies/{id}/members/{userId}/remove",
               [](DevServer &s, DevRequest &r) {
                   json::object *company = recordAt(s, r, "admin_companies");
                   json::value *members = company ? company->if_contains("members") : nullptr;
                   if (!members || !members->is_array()) {
                       return DevReply::error(404, QStringLiteral("Member not found."));
                   }
                   // A reference, so that the erase below changes the stored company and not a
                   // copy.
                   json::array &list = members->as_array();
                   const QString userId = r.params.value("userId");
                   // The search is written out here because erase needs an iterator, which
                   // memberOf does not give.
                   for (auto it = list.begin(); it != list.end(); ++it) {
                       const json::value *id = it->as_object().if_contains("user_id");
                       if (id && idText(*id) == userId) {
                           // Erasing makes the iterator invalid, so the handler has to return from
                           // inside the loop and must not step on. One member is removed per
                           // request, and the answer shows the company without that member.
                           list.erase(it);
                           audit(s, r, "company.member_removed", "Company",
                                 integer(*company, "id").value_or(0), r.json());
                           return DevReply::json(wrap(*company));
                       }
                   }
                   return DevReply::error(404, QStringLiteral("Member not found."));
               });

    staffRoute(server, "GET", "/api/admin/verification-documents", [](DevServer &s, DevRequest &r) {
        const QString status = r.queryValue("status");
        const qint64 perPage = perPageOf(r);
        json::array out;
        for (const json::value &d : s.collection("admin_documents")) {
            // Without a status the documents are listed whatever their state. The stored order is
            // kept, and the page size cuts off the end of the list.
            if (!status.isEmpty() && text(d.as_object(), "status") != status) {
                continue;
            }
            if (qint64(out.size()) < perPage) {
                out.push_back(d);
            }
        }
        return DevReply::json(wrap(out));
    });
    staffRoute(server, "POST", "/api/admin/verification-documents/{id}/review",
               [](DevServer &s, DevRequest &r) {
                   const auto [document, missing] =
                       pathRecord(s, r, "admin_documents", QStringLiteral("Document not found."));
                   if (missing) {
                       return *missing;
                   }
                   const json::object body = r.json();
                   const QString status = text(body, "status");
                   // A review has to decide, so "pending" is refused. A document that was already
                   // decided may be reviewed again, for example from rejected to approved.
                   if (status != QLatin1String("approved") && status != QLatin1String("rejected")) {
                       return invalid(QStringLiteral("status"),
                                      QStringLiteral("The status is not valid."));
                   }
                   (*document)["status"] = str(status);
                   // The reason is optional here. When the body has none, the document's
                   // "rejection_reason" is left as it is.
                   if (const json::value *reason = body.if_contains("reason")) {
                       (*document)["rejection_reason"] = *reason;
                   }
                   // The decision is part of the action's name, "document.approved" or
                   // "document.rejected", and the body is kept as metadata, with the reason if one
                   // was sent.
                   audit(s, r, "document." + status, "CompanyDocument",
                         integer(*document, "id").value_or(0), body);
                   return DevReply::json(wrap(*document));
               });
}
