// The console's payments with their refunds, and the two user changes that decide who a
// user is (staff role, business type). Staff only, like every console route: a signed-in
// user whose type is not "admin" gets 403; only a super administrator sets staff roles.
//
// "admin_payments" holds the payments ("company" is the company's summary object); a
// refund adds to "refunded_cents", moves the status to "partially_refunded" or "refunded"
// and is kept in "admin_payment_refunds".

#include "devserver/admin_seed.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

namespace json = boost::json;

namespace AdminPaymentRoutes {

using namespace DevData;

namespace {

// Looks up the record behind the request's user id and hands it back for staff alone. Null covers
// three cases: a request without a user, an id with no record, and another user type. After a
// non-null answer r.userId is known to be set, so handlers may dereference it, and the role route
// reads "admin_role" from the returned record.
const json::object *staffOf(DevServer &server, const DevRequest &r)
{
    const json::object *user = r.userId ? server.user(*r.userId) : nullptr;
    if (!user || text(*user, "user_type") != QLatin1String("admin")) {
        return nullptr;
    }
    return user;
}

DevReply refused()
{
    return DevReply::error(403, QStringLiteral("This action is unauthorized."));
}

// A missing amount counts as 0, so a payment that was never refunded needs no "refunded_cents" key
// for the arithmetic in the refund route.
qint64 cents(const json::object &payment, std::string_view key)
{
    return integer(payment, key).value_or(0);
}

// Matches a part of the text in either field, ignoring case: "acme" finds a company stored as
// "ACME Trans". A payment without a company object gets an empty name, which cannot contain a
// non-empty search, so it can still be found by its payment intent id.
bool matchesPayment(const json::object &payment, const QString &search)
{
    if (search.isEmpty()) {
        return true;
    }
    const json::value *company = payment.if_contains("company");
    const QString name =
        company && company->is_object() ? text(company->get_object(), "company_name") : QString();
    return name.contains(search, Qt::CaseInsensitive) ||
           text(payment, "stripe_payment_intent_id").contains(search, Qt::CaseInsensitive);
}

// The role route compares the requested role with these as exact text. The order has no meaning. A
// role added here is accepted at once and shown in the answer's message with spaces for its
// underscores.
const QStringList kStaffRoles{QStringLiteral("super_admin"), QStringLiteral("support_admin"),
                              QStringLiteral("verification_admin"), QStringLiteral("finance_admin"),
                              QStringLiteral("read_only_admin")};
// "admin" is not among these, so the user-type route cannot turn a member into staff.
const QStringList kBusinessTypes{QStringLiteral("transport_company"),
                                 QStringLiteral("freight_forwarder")};

} // namespace

} // namespace AdminPaymentRoutes

void registerAdminPaymentRoutes(DevServer &server)
{
    using namespace AdminPaymentRoutes;

    server.route(QStringLiteral("GET"), QStringLiteral("/api/admin/payments"),
                 [&server](DevRequest &r) {
                     if (!staffOf(server, r)) {
                         return refused();
                     }
                     const QString search = r.queryValue(QStringLiteral("search")).trimmed();
                     const QString status = r.queryValue(QStringLiteral("status"));
                     const qint64 perPage = perPageOf(r);
                     json::array rows;
                     qint64 total = 0;
                     for (const json::value &p : server.collection("admin_payments")) {
                         const json::object &payment = p.as_object();
                         // The count goes on after the page is full, so "total" covers the matches
                         // that were not sent. With 30 matches and a page size of 25, the answer
                         // holds 25 rows and a total of 30.
                         if (!matchesPayment(payment, search) ||
                             (!status.isEmpty() && text(payment, "status") != status)) {
                             continue;
                         }
                         ++total;
                         if (qint64(rows.size()) < perPage) {
                             rows.push_back(payment);
                         }
                     }
                     json::object page;
                     page["data"] = std::move(rows);
                     page["current_page"] = 1;
                     page["per_page"] = perPage;
                     page["total"] = total;
                     return DevReply::json(wrap(page));
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/admin/payments/{id}/refund"),
        [&server](DevRequest &r) {
            if (!staffOf(server, r)) {
                return refused();
            }
            const auto [payment, missing] =
                pathRecord(server, r, "admin_payments", QStringLiteral("Payment not found."));
            if (missing) {
                return *missing;
            }
            const json::object body = r.json();
            const json::value *amount = body.if_contains("amount_cents");
            // The kind is tested before get_int64 is used below, because that accessor requires a
            // value already known to be an int64. An amount sent as 12.5 or as the text "500" is
            // refused here.
            if (!amount || !amount->is_int64()) {
                return invalid(QStringLiteral("amount_cents"),
                               QStringLiteral("The amount must be a whole number of cents."));
            }
            // Refunds add up, so the limit is what earlier ones left. For a payment of 10000 cents
            // with 2500 refunded, 7500 remain: 7500 is accepted, 7501 and 0 are refused. Once
            // everything is refunded, 0 remain and no amount can pass.
            const qint64 remaining =
                cents(*payment, "amount_cents") - cents(*payment, "refunded_cents");
            if (amount->get_int64() < 1 || amount->get_int64() > remaining) {
                return invalid(QStringLiteral("amount_cents"),
                               QStringLiteral("The refund exceeds what is left to refund."));
            }
            const QString reason = text(body, "reason").trimmed();
            if (reason.size() < 5) {
                return invalid(QStringLiteral("reason"),
                               QStringLiteral("The reason must be at least 5 characters."));
            }
            // Only money that arrived can go back: a processing or failed payment has none.
            const QString status = text(*payment, "status");
            // A second partial refund is allowed, which is why "partially_refunded" stands beside
            // "succeeded". These checks run before the first write, so a refused request leaves
            // the payment as it was.
            if (status != QLatin1String("succeeded") &&
                status != QLatin1String("partially_refunded")) {
                return DevReply::error(422,
                                       QStringLiteral("Only settled payments can be refunded."));
            }
            if (text(*payment, "stripe_payment_intent_id").isEmpty()) {
                return DevReply::error(
                    422, QStringLiteral("This payment has no payment intent to refund."));
            }
            // The new sum decides the status. With 10000 paid and 2500 refunded before, a refund
            // of 4000 gives 6500 and "partially_refunded", while 7500 gives 10000 and "refunded".
            const qint64 refunded = cents(*payment, "refunded_cents") + amount->get_int64();
            (*payment)["refunded_cents"] = refunded;
            (*payment)["status"] =
                refunded >= cents(*payment, "amount_cents") ? "refunded" : "partially_refunded";
            // The entry keeps this refund's own amount, whereas the payment keeps the running sum.
            // The two must be written together, or the list of refunds no longer adds up to
            // "refunded_cents".
            json::object refund;
            refund["id"] = server.nextId("admin_payment_refunds");
            refund["payment_id"] = payment->at("id");
            refund["amount_cents"] = amount->get_int64();
            refund["reason"] = str(reason);
            refund["admin_id"] = *r.userId;
            refund["created_at"] = str(nowIso());
            server.collection("admin_payment_refunds").push_back(std::move(refund));
            json::object answer;
            answer["message"] = "Refund submitted.";
            answer["data"] = *payment;
            return DevReply::json(answer);
        });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/admin/users/{id}/admin-role"),
        [&server](DevRequest &r) {
            // Being staff is not enough here, so the record itself is needed to read the role. The
            // null test must come first because text() takes the record by reference.
            const json::object *staff = staffOf(server, r);
            if (!staff || text(*staff, "admin_role") != QLatin1String("super_admin")) {
                return refused();
            }
            // These routes are registered directly on the server and not through staffRoute, so
            // they have to call ensure themselves before looking up a person.
            AdminSeed::ensure(server);
            const auto [user, missing] = pathRecord(
                r, [&server](qint64 id) { return consolePerson(server, id); },
                QStringLiteral("User not found."));
            if (missing) {
                return *missing;
            }
            // The requester is a super administrator and keeps that role, so a change made here
            // cannot leave the console without one.
            if (integer(*user, "id") == r.userId) {
                return DevReply::error(422, QStringLiteral("You cannot change your own role."));
            }
            const json::object body = r.json();
            const QString role = text(body, "admin_role");
            if (!kStaffRoles.contains(role)) {
                return invalid(QStringLiteral("admin_role"),
                               QStringLiteral("The selected admin role is invalid."));
            }
            if (text(body, "reason").trimmed().size() < 5) {
                return invalid(QStringLiteral("reason"),
                               QStringLiteral("The reason must be at least 5 characters."));
            }
            const json::value *confirmed = body.if_contains("confirmed");
            // The value must be the JSON literal true. The text "true" and the number 1 are
            // refused, and is_bool guards the get_bool after it.
            if (!confirmed || !confirmed->is_bool() || !confirmed->get_bool()) {
                return invalid(QStringLiteral("confirmed"),
                               QStringLiteral("The role change must be confirmed."));
            }
            (*user)["admin_role"] = str(role);
            json::object answer;
            // replace() changes the string it is called on, so it works on a copy of the role.
            // "finance_admin" is stored with its underscore and reads "finance admin" in the
            // message.
            answer["message"] = str(text(*user, "name") + QStringLiteral(" is now ") +
                                    QString(role).replace('_', ' ') + '.');
            answer["data"] = publicUser(*user);
            return DevReply::json(answer);
        });

    server.route(
        QStringLiteral("PUT"), QStringLiteral("/api/admin/users/{id}/user-type"),
        [&server](DevRequest &r) {
            if (!staffOf(server, r)) {
                return refused();
            }
            AdminSeed::ensure(server);
            const auto [user, missing] = pathRecord(
                r, [&server](qint64 id) { return consolePerson(server, id); },
                QStringLiteral("User not found."));
            if (missing) {
                return *missing;
            }
            // The type is what makes an account staff in staffOf, so replacing it would take away
            // the account's console access. The stored type is tested, before the requested one is
            // read.
            if (text(*user, "user_type") == QLatin1String("admin")) {
                return DevReply::error(422, QStringLiteral("Staff accounts keep their type."));
            }
            const json::object body = r.json();
            const QString type = text(body, "user_type");
            if (!kBusinessTypes.contains(type)) {
                return invalid(QStringLiteral("user_type"),
                               QStringLiteral("The selected business type is invalid."));
            }
            // The length is taken after trimming, so blanks around a short text do not help: "  ok
            // " counts as 2 and is refused.
            if (text(body, "reason").trimmed().size() < 5) {
                return invalid(QStringLiteral("reason"),
                               QStringLiteral("The reason must be at least 5 characters."));
            }
            (*user)["user_type"] = str(type);
            json::object answer;
            answer["data"] = publicUser(*user);
            return DevReply::json(answer);
        });
}
