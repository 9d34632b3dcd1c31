// The company team: members with their roles, pending invitations, the member limit and
// the transfer of ownership.
//
// Data: "company_members" [{company_id, user_id, role, last_active_at}],
// "company_invitations" [{id, company_id, phone, name, role, expires_at}] and
// "company_member_limits" {company id as text: limit}, the limit of a company without a
// subscribed plan (with one, the plan's "members" limit counts, as billing shows it). A
// company without member entries has its users as members: the one labelled "Owner" owns
// it, the others dispatch.

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <algorithm>

namespace json = boost::json;

namespace TeamRoutes {

using namespace DevData;

namespace {

// The permission that refuseWithoutManage asks for. It guards role changes, removals and new
// invitations; the transfer of ownership looks at the caller's own role instead.
const char *kManage = "company.members.manage";

// Turns a stored role into the text shown to users. labelUser writes the same text into the user
// record, and membersOf compares that field with "Owner", so the owner's label here and the one
// tested there must stay alike.
QString roleLabel(const QString &role)
{
    if (role == QLatin1String("owner")) {
        return QStringLiteral("Owner");
    }
    if (role == QLatin1String("company_admin")) {
        return QStringLiteral("Company admin");
    }
    if (role == QLatin1String("dispatcher")) {
        return QStringLiteral("Dispatcher");
    }
    if (role == QLatin1String("billing_manager")) {
        return QStringLiteral("Billing manager");
    }
    if (role == QLatin1String("viewer")) {
        return QStringLiteral("Viewer");
    }
    // An unknown role is shown under its stored name rather than as an empty label.
    return role;
}

// The roles that the role route and the invitation route may hand out. "owner" is left out on
// purpose of the rule that ownership moves only through the transfer route; an empty or unknown
// role fails too.
bool assignable(const QString &role)
{
    return role == QLatin1String("company_admin") || role == QLatin1String("dispatcher") ||
           role == QLatin1String("billing_manager") || role == QLatin1String("viewer");
}

// The member entries of the company, created from its users the first time they are asked.
std::vector<json::object *> membersOf(DevServer &server, qint64 companyId)
{
    // A reference to the stored list itself, so entries appended below are kept and the returned
    // pointers let callers change the records in place.
    json::array &all = server.collection("company_members");
    // Collects pointers into the array. They hold only until the array grows or loses elements, so
    // callers must not keep them across such a change.
    const auto collect = [&] {
        std::vector<json::object *> out;
        for (json::value &m : all) {
            if (integer(m.as_object(), "company_id") == companyId) {
                out.push_back(&m.as_object());
            }
        }
        return out;
    };
    std::vector<json::object *> found = collect();
    // One existing entry is enough to skip the seeding: users who join the company's user list
    // later are not added here, and a company whose entries are all gone is seeded again on the
    // next call.
    if (!found.empty()) {
        return found;
    }
    for (const json::value &u : server.collection("users")) {
        const json::object &user = u.as_object();
        const qint64 id = integer(user, "id").value_or(0);
        if (companyIdOf(server, id) != companyId) {
            continue;
        }
        json::object entry;
        entry["company_id"] = companyId;
        entry["user_id"] = id;
        // Only the "Owner" label is read back. A user labelled "Viewer", for example, is seeded as
        // a dispatcher.
        entry["role"] =
            text(user, "company_role_label") == QLatin1String("Owner") ? "owner" : "dispatcher";
        all.push_back(std::move(entry));
    }
    // Collected anew, because appending may have moved the array's elements. Empty when the
    // company has no users either.
    return collect();
}

// Looks the user up among the company's own entries, so a member of another company gives nullptr.
// Since it goes through membersOf, the first lookup may also create the entries.
json::object *memberEntry(DevServer &server, qint64 companyId, qint64 userId)
{
    for (json::object *m : membersOf(server, companyId)) {
        if (integer(*m, "user_id") == userId) {
            return m;
        }
    }
    return nullptr;
}

QString companyName(DevServer &server, qint64 companyId)
{
    // The qualification is needed: the variable being declared is already in scope in its own
    // initializer and hides the function's name.
    const json::object *company = DevData::company(server, companyId);
    return company ? text(*company, "company_name") : QString();
}

// The API's form of a stored invitation. The company's name is looked up at each call, so it
// follows a renamed company, and the role goes out both as stored and as a label.
json::object invitationOut(DevServer &server, const json::object &invitation)
{
    json::object out;
    out["id"] = integer(invitation, "id").value_or(0);
    out["company_name"] = str(companyName(server, integer(invitation, "company_id").value_or(0)));
    out["phone"] = str(text(invitation, "phone"));
    out["name"] = str(text(invitation, "name"));
    const QString role = text(invitation, "role");
    out["role"] = str(role);
    out["role_label"] = str(roleLabel(role));
    out["expires_at"] = str(text(invitation, "expires_at"));
    return out;
}

// The API's form of a member entry, joined with the user's record through userById, so the entry
// itself needs to hold no more than ids, role and last activity.
json::object memberOut(DevServer &server, const json::object &member)
{
    json::object out;
    const qint64 userId = integer(member, "user_id").value_or(0);
    out["user_id"] = userId;
    const QString role = text(member, "role");
    out["role"] = str(role);
    out["role_label"] = str(roleLabel(role));
    out["user"] = userById(server, userId);
    const QString lastActive = text(member, "last_active_at");
    // A member without a recorded activity gets an explicit null, so the key is present in either
    // case.
    if (lastActive.isEmpty()) {
        out["last_active_at"] = nullptr;
    } else {
        out["last_active_at"] = str(lastActive);
    }
    return out;
}

// Takes the limit from teamUsage, so the invitation check and the members list use the same
// figure. No value means that invitations are not capped.
std::optional<qint64> memberLimit(DevServer &server, qint64 companyId)
{
    return teamUsage(server, companyId).limit;
}

// Points into the stored list: use the result before an invitation is added, as the array may then
// move.
std::vector<const json::object *> companyInvitations(DevServer &server, qint64 companyId)
{
    std::vector<const json::object *> out;
    for (const json::value &i : server.collection("company_invitations")) {
        if (integer(i.as_object(), "company_id") == companyId) {
            out.push_back(&i.as_object());
        }
    }
    return out;
}

// The label the user record carries, so that /me follows a role change.
void labelUser(DevServer &server, qint64 userId, const QString &role)
{
    // A member entry may name a user without a record; the role change then stands and there is no
    // label to update.
    if (json::object *user = server.user(userId)) {
        (*user)["company_role_label"] = str(roleLabel(role));
    }
}

// Returns the refusal to send, or nothing after setting companyId, which is left untouched on
// refusal. The caller must be signed in, since userId is dereferenced unchecked.
std::optional<DevReply> refuseWithoutCompany(DevServer &server, const DevRequest &r,
                                             qint64 &companyId)
{
    const std::optional<qint64> id = companyIdOf(server, *r.userId);
    // A company id of 0 counts as no company, just like a missing one.
    if (!id || *id == 0) {
        return DevReply::error(404, QStringLiteral("You do not belong to a company."));
    }
    companyId = *id;
    return std::nullopt;
}

// Follows the same pattern as refuseWithoutCompany: an empty result lets the handler go on. It too
// needs a signed-in caller.
std::optional<DevReply> refuseWithoutManage(DevServer &server, const DevRequest &r)
{
    if (!hasPermission(server, *r.userId, kManage)) {
        return DevReply::error(403, QStringLiteral("You are not allowed to manage the team."));
    }
    return std::nullopt;
}

// The member of the caller's company that the route's {id} names, for a caller who may manage
// the team: the record, or the refusal or 404 to answer instead.
PathRecord managedMember(DevServer &server, const DevRequest &r)
{
    // The checks run from the caller to the target: no company gives 404, no permission 403, and
    // only then is the member looked up. A caller without the permission therefore can't learn
    // which ids are members.
    qint64 companyId = 0;
    if (auto refused = refuseWithoutCompany(server, r, companyId)) {
        return {nullptr, std::move(refused)};
    }
    if (auto refused = refuseWithoutManage(server, r)) {
        return {nullptr, std::move(refused)};
    }
    // The {id} in the path is a user id, not the id of an entry. The lookup is tied to the
    // caller's company, so another company's member is answered as not found.
    return pathRecord(
        r, [&server, companyId](qint64 id) { return memberEntry(server, companyId, id); },
        QStringLiteral("This member was not found."));
}

} // namespace

} // namespace TeamRoutes

// Each handler answers its refusals before it changes a role, a label or an invitation, so a
// refused request leaves those as they were. Merely reading the members can still store the seeded
// entries.
void registerTeamRoutes(DevServer &server)
{
    using namespace TeamRoutes;

    // The invitations addressed to the caller, from whichever company. It matches by phone number
    // and needs no company, as the invited person may not have one yet.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/company/invitations/pending"),
                 [&server](DevRequest &r) {
                     const json::object *user = server.user(*r.userId);
                     const QString phone = user ? text(*user, "phone") : QString();
                     json::array list;
                     for (const json::value &i : server.collection("company_invitations")) {
                         // Without the empty check, a user with no phone would match invitations
                         // that have none either. The comparison is exact, so a number written
                         // with different spacing does not match.
                         if (!phone.isEmpty() && text(i.as_object(), "phone") == phone) {
                             list.push_back(invitationOut(server, i.as_object()));
                         }
                     }
                     return DevReply::json(wrap(std::move(list)));
                 });

    // The team page in one reply: members, invitations, usage and the caller's role. Belonging to
    // the company is enough to read it; the manage permission is not asked for.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/company/members"),
                 [&server](DevRequest &r) {
                     qint64 companyId = 0;
                     if (auto refused = refuseWithoutCompany(server, r, companyId)) {
                         return *refused;
                     }
                     json::array members;
                     QString currentRole;
                     for (const json::object *m : membersOf(server, companyId)) {
                         members.push_back(memberOut(server, *m));
                         // The caller's role is picked up while the list is built. It stays empty
                         // if the caller has no entry in the company.
                         if (integer(*m, "user_id") == r.userId) {
                             currentRole = text(*m, "role");
                         }
                     }
                     json::array invitations;
                     for (const json::object *i : companyInvitations(server, companyId)) {
                         invitations.push_back(invitationOut(server, *i));
                     }
                     json::object usage;
                     // Counted before the array is moved into the reply below; afterwards its size
                     // would no longer be the number of members. Invitations are not part of this
                     // figure, though they do count when a new one is checked against the limit.
                     usage["members"] = std::int64_t(members.size());
                     if (const std::optional<qint64> limit = memberLimit(server, companyId)) {
                         usage["member_limit"] = *limit;
                     } else {
                         // Null tells the client that there is no limit, as opposed to a limit of
                         // 0.
                         usage["member_limit"] = nullptr;
                     }
                     json::object data;
                     data["members"] = std::move(members);
                     data["pending_invitations"] = std::move(invitations);
                     data["usage"] = std::move(usage);
                     data["current_user_role"] = str(currentRole);
                     return DevReply::json(wrap(std::move(data)));
                 });

    // Changes a member's role in place: member points at the stored entry, so the assignment is
    // the update.
    server.route(QStringLiteral("PUT"), QStringLiteral("/api/company/members/{id}/role"),
                 [&server](DevRequest &r) {
                     const auto [member, missing] = managedMember(server, r);
                     if (missing) {
                         return *missing;
                     }
                     const qint64 userId = integer(*member, "user_id").value_or(0);
                     const QString role = text(r.json(), "role");
                     // Checked before the owner test, so an invalid role is answered as such even
                     // when the target is the owner. As "owner" is not assignable, this route
                     // can't make a second owner.
                     if (!assignable(role)) {
                         return invalid(QStringLiteral("role"),
                                        QStringLiteral("The selected role is invalid."));
                     }
                     // Demoting the owner here would leave the company without one; the transfer
                     // route swaps both roles together.
                     if (text(*member, "role") == QLatin1String("owner")) {
                         return DevReply::error(
                             422, QStringLiteral("The owner's role cannot be changed."));
                     }
                     (*member)["role"] = str(role);
                     // The label is written before memberOut reads the user record for the reply.
                     labelUser(server, userId, role);
                     json::object body;
                     body["message"] = "Role updated.";
                     body["data"] = memberOut(server, *member);
                     return DevReply::json(body);
                 });

    server.route(
        QStringLiteral("DELETE"), QStringLiteral("/api/company/members/{id}"),
        [&server](DevRequest &r) {
            const auto [member, missing] = managedMember(server, r);
            if (missing) {
                return *missing;
            }
            // Both ids are copied out before the erase, because member points into the array whose
            // elements the erase shifts.
            const qint64 userId = integer(*member, "user_id").value_or(0);
            const qint64 companyId = integer(*member, "company_id").value_or(0);
            if (text(*member, "role") == QLatin1String("owner")) {
                return DevReply::error(422, QStringLiteral("The company owner cannot be removed."));
            }
            // The caller's own entry is refused even when the caller holds the manage permission.
            if (userId == *r.userId) {
                return DevReply::error(422, QStringLiteral("You cannot remove yourself."));
            }
            json::array &all = server.collection("company_members");
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [&](const json::value &v) {
                                         // Both ids must match: the user alone would also take out
                                         // entries in other companies. Should the pair be stored
                                         // twice, both entries go.
                                         return integer(v.as_object(), "company_id") == companyId &&
                                                integer(v.as_object(), "user_id") == userId;
                                     }),
                      all.end());
            json::object body;
            body["message"] = "Member removed.";
            return DevReply::json(body);
        });

    // Hands ownership to another member and makes the old owner a company admin. It asks for the
    // role in the caller's entry, not for the manage permission, so an admin can't take the
    // company over.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/company/transfer-ownership"),
                 [&server](DevRequest &r) {
                     qint64 companyId = 0;
                     if (auto refused = refuseWithoutCompany(server, r, companyId)) {
                         return *refused;
                     }
                     json::object *self = memberEntry(server, companyId, *r.userId);
                     if (!self || text(*self, "role") != QLatin1String("owner")) {
                         return DevReply::error(
                             403, QStringLiteral("Only the company owner can transfer it."));
                     }
                     const json::object body = r.json();
                     // The word must match exactly, capitals included: "transfer" is refused.
                     if (text(body, "confirmation") != QLatin1String("TRANSFER")) {
                         return invalid(QStringLiteral("confirmation"),
                                        QStringLiteral("Type TRANSFER to confirm."));
                     }
                     const json::value *target = body.if_contains("user_id");
                     // Only a JSON integer is accepted. The string "12" leaves targetId empty and
                     // ends in the same refusal as an unknown member.
                     const std::optional<qint64> targetId =
                         target && target->is_int64() ? std::optional<qint64>(target->as_int64())
                                                      : std::nullopt;
                     // This second lookup leaves self valid: self was found, so the company has
                     // entries and membersOf appends nothing that could move the array.
                     json::object *next =
                         targetId ? memberEntry(server, companyId, *targetId) : nullptr;
                     // A found entry implies that targetId is set, which is why it can be
                     // dereferenced after the first test. Choosing oneself is refused, as the two
                     // assignments below would then hit the same entry and leave it an admin.
                     if (!next || *targetId == *r.userId) {
                         return invalid(QStringLiteral("user_id"),
                                        QStringLiteral("Choose another member of the company."));
                     }
                     (*next)["role"] = "owner";
                     (*self)["role"] = "company_admin";
                     // Both user records are relabelled, or one of them would go on showing the
                     // role from before the transfer.
                     labelUser(server, *targetId, QStringLiteral("owner"));
                     labelUser(server, *r.userId, QStringLiteral("company_admin"));
                     json::object reply;
                     reply["message"] = "Ownership transferred.";
                     return DevReply::json(reply);
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/company/invitations"),
        [&server](DevRequest &r) {
            qint64 companyId = 0;
            if (auto refused = refuseWithoutCompany(server, r, companyId)) {
                return *refused;
            }
            if (auto refused = refuseWithoutManage(server, r)) {
                return *refused;
            }
            const json::object body = r.json();
            // Trimmed before the checks, so a number of nothing but spaces counts as missing and
            // the stored form compares equal in the duplicate check.
            const QString phone = text(body, "phone").trimmed();
            const QString role = text(body, "role");
            if (phone.isEmpty()) {
                return invalid(QStringLiteral("phone"),
                               QStringLiteral("The phone field is required."));
            }
            if (!assignable(role)) {
                return invalid(QStringLiteral("role"),
                               QStringLiteral("The selected role is invalid."));
            }
            const std::optional<qint64> limit = memberLimit(server, companyId);
            // Open invitations take up places as well, or more people could be invited than the
            // plan has room for. With a limit of 5, three members and one invitation make 4 and
            // pass; four members and one invitation make 5 and are refused.
            const qint64 taken = qint64(membersOf(server, companyId).size()) +
                                 qint64(companyInvitations(server, companyId).size());
            if (limit && taken >= *limit) {
                return DevReply::error(
                    422, QStringLiteral("Your plan allows %1 team members. Upgrade to invite more.")
                             .arg(*limit));
            }
            // Only this company's invitations are compared, so two companies can invite the same
            // number. The limit is checked first: with a full team, a repeated invitation gets the
            // limit's message.
            for (const json::object *i : companyInvitations(server, companyId)) {
                if (text(*i, "phone") == phone) {
                    return invalid(QStringLiteral("phone"),
                                   QStringLiteral("This phone number is already invited."));
                }
            }
            json::object invitation;
            invitation["id"] = server.nextId("company_invitations");
            invitation["company_id"] = companyId;
            invitation["phone"] = str(phone);
            invitation["name"] = str(text(body, "name").trimmed());
            invitation["role"] = str(role);
            // Seven days ahead in UTC, as ISO text: an invitation made on the 1st at 10:00 UTC
            // names the 8th at 10:00.
            invitation["expires_at"] =
                str(QDateTime::currentDateTimeUtc().addDays(7).toString(Qt::ISODate));
            // Stores a copy, so the local object can still be used for the reply.
            server.collection("company_invitations").push_back(invitation);
            return DevReply::json(wrap(invitationOut(server, invitation)), 201);
        });
}

namespace DevData {

// Counts the members and finds the limit: first from the plan of a subscription, then from the
// company's own entry in "company_member_limits". Counting goes through membersOf, so it can seed
// the entries.
TeamUsage teamUsage(DevServer &server, qint64 companyId)
{
    TeamUsage usage;
    usage.members = qint64(TeamRoutes::membersOf(server, companyId).size());
    for (const json::value &s : server.collection("billing_subscriptions")) {
        if (integer(s.as_object(), "company_id") != companyId) {
            continue;
        }
        const std::optional<qint64> planId = integer(s.as_object(), "plan_id");
        for (const json::value &p : server.collection("billing_plans")) {
            const json::value *limits = p.as_object().if_contains("limits");
            // A subscription's plan counts only if it exists and has a "limits" object; otherwise
            // the search goes on with the next plan or subscription.
            if (integer(p.as_object(), "id") != planId || !limits || !limits->is_object()) {
                continue;
            }
            const json::value *members = limits->as_object().if_contains("members");
            // The first integer found ends the search. A "members" value that is null or text is
            // passed over, and the company's own limit below can still apply.
            if (members && members->is_int64()) {
                usage.limit = members->as_int64();
                return usage;
            }
        }
    }
    const json::value *limits = server.data().if_contains("company_member_limits");
    if (limits && limits->is_object()) {
        // JSON keys are text, so company 42 is looked up under "42". Without an integer there, the
        // limit stays as TeamUsage initialises it.
        const json::value *limit =
            limits->as_object().if_contains(QString::number(companyId).toStdString());
        if (limit && limit->is_int64()) {
            usage.limit = limit->as_int64();
        }
    }
    return usage;
}

} // namespace DevData
