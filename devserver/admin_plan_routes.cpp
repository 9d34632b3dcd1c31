// The console's plan catalogue and advertisement review, for staff only (a signed-in user
// whose type is not "admin" gets 403). Plans are the billing routes' "billing_plans", so a
// plan the staff change is what companies are offered (an inactive plan is no longer
// offered); campaigns are the board's "advertisements" with their billing terms and figures,
// so a review shows on the company's advertising page and the board. The rates are
// "ad_rates".

#include "devserver/admin_plan_routes.h"
#include "devserver/admin_staff.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QRegularExpression>

#include <algorithm>

namespace json = boost::json;

namespace AdminPlanRoutes {

using namespace DevData;
using AdminRoutes::staffRoute;

namespace {

// Takes the result of if_contains directly: a missing key arrives as null and is refused like a
// value that is not a string. "#31C48D" and "#31c48d" pass, "#fff" and "31C48D" do not.
bool isHexColor(const json::value *v)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return v && v->is_string() &&
           hex.match(QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size())))
               .hasMatch();
}

// --- Plans ---------------------------------------------------------------------------

// The first refused field of a plan body, or none.
std::optional<DevReply> refusePlan(DevServer &server, const json::object &body,
                                   std::optional<qint64> self)
{
    // The checks run in a fixed order and stop at the first failure, so a body with several bad
    // fields is answered for one field at a time. Nothing is written here; callers store the plan
    // after an empty result.
    const QString code = text(body, "code").trimmed();
    if (code.isEmpty()) {
        return invalid(QStringLiteral("code"), QStringLiteral("The code field is required."));
    }
    for (const json::value &p : server.collection("billing_plans")) {
        const json::object &plan = p.as_object();
        // On an update the plan's own id comes in as self, so plan 3 may keep its code while plan
        // 4 may not take it. On creation self is empty and differs from the id of any stored plan,
        // so each existing code counts as taken.
        if (text(plan, "code") == code && integer(plan, "id") != self) {
            return invalid(QStringLiteral("code"),
                           QStringLiteral("The code has already been taken."));
        }
    }
    if (text(body, "name").trimmed().isEmpty()) {
        return invalid(QStringLiteral("name"), QStringLiteral("The name field is required."));
    }
    const json::value *price = body.if_contains("price_cents");
    // A fraction such as 12.5 or a quoted number is not an int64 and is refused, which also makes
    // the get_int64 below valid. A price of 0 passes, so a free plan can be stored.
    if (!price || !price->is_int64()) {
        return invalid(QStringLiteral("price_cents"),
                       QStringLiteral("The price must be whole cents."));
    }
    if (price->get_int64() < 0) {
        return invalid(QStringLiteral("price_cents"),
                       QStringLiteral("The price cannot be negative."));
    }
    // Upper case is required: "EUR" passes, "eur" and "EURO" do not. The expression is static, so
    // it is built once and shared by later calls.
    static const QRegularExpression currency(QStringLiteral("^[A-Z]{3}$"));
    if (!currency.match(text(body, "currency")).hasMatch()) {
        return invalid(QStringLiteral("currency"),
                       QStringLiteral("The currency must be a three-letter code."));
    }
    const QString interval = text(body, "billing_interval");
    if (interval != QLatin1String("month") && interval != QLatin1String("year")) {
        return invalid(QStringLiteral("billing_interval"),
                       QStringLiteral("The billing interval must be month or year."));
    }
    const json::value *limits = body.if_contains("limits");
    // The limits, the entitlements and the sort order may be left out, but a key that is present
    // must have the right kind. An explicit null is present and therefore refused.
    if (limits && !limits->is_object()) {
        return invalid(QStringLiteral("limits"), QStringLiteral("The limits must be an object."));
    }
    const json::value *entitlements = body.if_contains("entitlements");
    if (entitlements && !entitlements->is_array()) {
        return invalid(QStringLiteral("entitlements"),
                       QStringLiteral("The entitlements must be a list."));
    }
    if (!isHexColor(body.if_contains("highlight_color"))) {
        return invalid(QStringLiteral("highlight_color"),
                       QStringLiteral("The highlight color must be a hex color."));
    }
    const json::value *sort = body.if_contains("sort_order");
    if (sort && !sort->is_int64()) {
        return invalid(QStringLiteral("sort_order"),
                       QStringLiteral("The sort order must be a whole number."));
    }
    return std::nullopt;
}

// Copies the listed keys and ignores the rest, so an "id" in the body cannot replace the stored
// one. A key the body leaves out keeps its current value on an update and stays absent on a new
// plan. Values are copied without a check, so refusePlan has to run first.
void storePlan(json::object &plan, const json::object &body)
{
    for (const char *key : {"code", "name", "description", "price_cents", "currency",
                            "billing_interval", "stripe_price_id", "limits", "entitlements",
                            "highlight_color", "is_active", "sort_order"}) {
        if (const json::value *v = body.if_contains(key)) {
            plan[key] = *v;
        }
    }
}

// --- Advertisements ----------------------------------------------------------------

json::object staffCampaign(DevServer &server, const json::object &ad)
{
    // Starts from the campaign as the company sees it and adds what the staff need: the company
    // record, a person and the daily figures. The stored advertisement is not changed, since the
    // additions go into this separate object.
    json::object out = BillingRoutes::campaign(server, ad);
    const qint64 companyId = integer(ad, "company_id").value_or(0);
    const json::object *company = DevData::company(server, companyId);
    out["company"] = company ? json::value(*company) : json::value(nullptr);
    json::value creator = nullptr;
    // The advertisement is linked to a company, not to a person, so the first user found in that
    // company stands as the creator. With users 4 and 9 in the company, stored in that order, user
    // 4 is named. Without a match the field is null.
    for (const json::value &u : server.collection("users")) {
        const qint64 userId = integer(u.as_object(), "id").value_or(0);
        if (companyIdOf(server, userId) == companyId) {
            json::object person;
            person["id"] = userId;
            const json::value *name = u.as_object().if_contains("name");
            person["name"] = name ? *name : json::value(nullptr);
            creator = std::move(person);
            break;
        }
    }
    out["created_by"] = std::move(creator);
    out["metrics"] = BillingRoutes::campaignMetrics(server, integer(ad, "id").value_or(0));
    return out;
}

// The rates are created on first use: operator[] adds a null under a missing key, which is not an
// object and so gets these starting values. The result refers into the server's data, so writing
// through it changes the stored rates.
json::object &ratesOf(DevServer &server)
{
    json::value &slot = server.data()["ad_rates"];
    if (!slot.is_object()) {
        json::object rates;
        rates["impression_cents"] = 2;
        rates["click_cents"] = 25;
        rates["chat_started_cents"] = 150;
        rates["highlight_color"] = "#31C48D";
        slot = std::move(rates);
    }
    return slot.get_object();
}

} // namespace

} // namespace AdminPlanRoutes

void registerAdminPlanRoutes(DevServer &server)
{
    using namespace AdminPlanRoutes;

    staffRoute(server, "GET", "/api/admin/plans", [](DevServer &s, DevRequest &) {
        // The plans are copied out and sorted there, so the stored order stays as it is.
        std::vector<json::object> plans;
        for (const json::value &p : s.collection("billing_plans")) {
            plans.push_back(p.as_object());
        }
        // The sort is stable, so plans with the same sort order keep their stored order. A plan
        // without one counts as 0: orders 2, none, 1 come out as none, 1, 2.
        std::stable_sort(
            plans.begin(), plans.end(), [](const json::object &a, const json::object &b) {
                return integer(a, "sort_order").value_or(0) < integer(b, "sort_order").value_or(0);
            });
        json::array out;
        for (json::object &p : plans) {
            out.push_back(std::move(p));
        }
        return DevReply::json(wrap(out));
    });
    staffRoute(server, "POST", "/api/admin/plans", [](DevServer &s, DevRequest &r) {
        const json::object body = r.json();
        if (auto refused = refusePlan(s, body, std::nullopt)) {
            return *refused;
        }
        // The plan is built apart and added when complete. push_back receives a copy here, because
        // the answer still needs the plan.
        json::object plan;
        plan["id"] = s.nextId("billing_plans");
        storePlan(plan, body);
        s.collection("billing_plans").push_back(plan);
        return DevReply::json(wrap(plan), 201);
    });
    staffRoute(server, "PUT", "/api/admin/plans/{id}", [](DevServer &s, DevRequest &r) {
        const auto [plan, missing] =
            pathRecord(s, r, "billing_plans", QStringLiteral("Plan not found."));
        if (missing) {
            return *missing;
        }
        const json::object body = r.json();
        // The same checks apply as on creation, so the body must carry the required fields even
        // when one of them changes. A body with nothing but a new price is refused for its missing
        // code.
        if (auto refused = refusePlan(s, body, integer(*plan, "id"))) {
            return *refused;
        }
        storePlan(*plan, body);
        return DevReply::json(wrap(*plan));
    });

    // The rates routes come before the campaign routes, which would take "rates" as an id.
    staffRoute(server, "GET", "/api/admin/advertisements/rates",
               [](DevServer &s, DevRequest &) { return DevReply::json(wrap(ratesOf(s))); });
    staffRoute(server, "PUT", "/api/admin/advertisements/rates", [](DevServer &s, DevRequest &r) {
        const json::object body = r.json();
        // All four values are checked before ratesOf is touched, so a refused request changes no
        // rate. The checks also prove that each key exists, which the at() calls below rely on, as
        // at() throws for a missing key.
        for (const char *key : {"impression_cents", "click_cents", "chat_started_cents"}) {
            const json::value *v = body.if_contains(key);
            if (!v || !v->is_int64() || v->get_int64() < 0) {
                return invalid(QString::fromLatin1(key),
                               QStringLiteral("Rates must be zero or positive cents."));
            }
        }
        if (!isHexColor(body.if_contains("highlight_color"))) {
            return invalid(QStringLiteral("highlight_color"),
                           QStringLiteral("The highlight color must be a hex color."));
        }
        json::object &rates = ratesOf(s);
        for (const char *key :
             {"impression_cents", "click_cents", "chat_started_cents", "highlight_color"}) {
            rates[key] = body.at(key);
        }
        return DevReply::json(wrap(rates));
    });
    staffRoute(server, "GET", "/api/admin/advertisements", [](DevServer &s, DevRequest &r) {
        const QString status = r.queryValue(QStringLiteral("status"));
        const qint64 perPage = perPageOf(r);
        json::array rows;
        qint64 total = 0;
        // Newest first, as the review queue reads.
        const json::array &ads = s.collection("advertisements");
        // New advertisements are expected at the end of the array, so it is read backwards and not
        // sorted by date.
        for (auto it = ads.rbegin(); it != ads.rend(); ++it) {
            const json::object &ad = it->as_object();
            if (!status.isEmpty() && text(ad, "status") != status) {
                continue;
            }
            ++total;
            // A row costs a search through the users and the campaign's figures, so it is built
            // only while the page has room. The total is counted before this test and covers the
            // later matches too.
            if (qint64(rows.size()) < perPage) {
                rows.push_back(staffCampaign(s, ad));
            }
        }
        json::object page;
        page["data"] = std::move(rows);
        page["current_page"] = 1;
        page["per_page"] = perPage;
        page["total"] = total;
        return DevReply::json(wrap(std::move(page)));
    });
    staffRoute(
        server, "POST", "/api/admin/advertisements/{id}/review", [](DevServer &s, DevRequest &r) {
            const auto [ad, missing] =
                pathRecord(s, r, "advertisements", QStringLiteral("Advertisement not found."));
            if (missing) {
                return *missing;
            }
            const json::object body = r.json();
            const QString status = text(body, "status");
            // "pending_review" is not accepted, so a review cannot put a campaign back in the
            // queue. It can be reviewed again later, for example from approved to paused.
            if (status != QLatin1String("approved") && status != QLatin1String("paused") &&
                status != QLatin1String("rejected")) {
                return invalid(QStringLiteral("status"),
                               QStringLiteral("The status must be approved, paused or rejected."));
            }
            const QString reason = text(body, "reason").trimmed();
            // A reason is stored for a rejection alone. Approving or pausing sets
            // "rejection_reason" to null, so a campaign that was rejected earlier does not keep
            // the old text.
            if (status == QLatin1String("rejected") && reason.isEmpty()) {
                return invalid(QStringLiteral("reason"),
                               QStringLiteral("A reason is required to reject an advertisement."));
            }
            (*ad)["status"] = str(status);
            (*ad)["rejection_reason"] = status == QLatin1String("rejected")
                                            ? json::value(str(reason))
                                            : json::value(nullptr);
            (*ad)["reviewed_at"] = str(nowIso());
            // The answer is built after the changes, from the stored advertisement that ad points
            // to, so it shows the new status.
            return DevReply::json(wrap(staffCampaign(s, *ad)));
        });
}
