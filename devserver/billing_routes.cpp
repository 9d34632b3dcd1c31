/*
 * Serves a company's plans, invoices and advertising campaigns, and moves money between them in
 * whole cents. A paid action first stores a checkout session under a random token; opening the
 * token's page runs complete(), which activates the plan, fills the wallet or releases the
 * campaign, and then records a payment with its invoice. A wallet splits money into available,
 * locked and spent: a campaign's budget is locked when paid and is split into spent and available
 * when the campaign is ended. The state lives in the server's collections, and the helpers return
 * pointers into them.
 */
#include "devserver/admin_plan_routes.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/invoice_pdf.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <map>

namespace json = boost::json;

// Plans and the company's subscription, its invoices and payments, the advertising wallet
// and the company's campaigns with their daily figures. Payments go through a local
// checkout page: the checkout routes answer with its address, and opening that address
// (GET /checkout/{token}, as a browser would) completes the payment.
//
// Data: "billing_plans", "billing_subscriptions" (one per "company_id"), "billing_invoices",
// "billing_payments", "ad_wallets" (one per "company_id"), "ad_campaign_terms" (budget,
// dates and type of the campaigns stored with the board's advertisements), "ad_daily_metrics"
// (earlier days of a campaign) and "checkout_sessions". Today's and later figures come from
// the board's advertising events ("ad_events").
namespace BillingRoutes {

using namespace DevData;

namespace {

// Nothing comes back both for a request without a user and for a user without a company; the
// handlers answer either with noCompany().
std::optional<qint64> companyOf(DevServer &server, const DevRequest &r)
{
    return r.userId ? companyIdOf(server, *r.userId) : std::nullopt;
}

// One refusal for all company routes, so a client can recognise it whichever route it called.
DevReply noCompany()
{
    return DevReply::error(403, QStringLiteral("This account does not belong to a company."));
}

// First record of the company, or null. The pointer leads into the collection's array, and adding
// to that collection may move its elements, so use it before the next push_back there.
json::object *byCompany(DevServer &server, std::string_view collection, qint64 companyId)
{
    for (json::value &v : server.collection(collection)) {
        if (v.is_object() && integer(v.get_object(), "company_id") == companyId) {
            return &v.get_object();
        }
    }
    return nullptr;
}

// The same search over a key of the caller's choice; campaignOut uses it to find campaign terms by
// "advertisement_id". The pointer has the same short life as the one from byCompany.
json::object *byKey(DevServer &server, std::string_view collection, std::string_view key, qint64 id)
{
    for (json::value &v : server.collection(collection)) {
        if (v.is_object() && integer(v.get_object(), key) == id) {
            return &v.get_object();
        }
    }
    return nullptr;
}

// The company's wallet, made with zeros on first use, so callers need no null case. Even a read
// can therefore add a record. The reference lasts until another wallet is added.
json::object &walletOf(DevServer &server, qint64 companyId)
{
    if (json::object *wallet = byCompany(server, "ad_wallets", companyId)) {
        return *wallet;
    }
    json::object wallet;
    wallet["company_id"] = companyId;
    wallet["available_cents"] = 0;
    wallet["locked_cents"] = 0;
    wallet["spent_cents"] = 0;
    wallet["paid_cents"] = 0;
    server.collection("ad_wallets").push_back(std::move(wallet));
    // Fetched again from the array because the local object was moved from; changes must reach the
    // stored wallet.
    return server.collection("ad_wallets").back().get_object();
}

// A missing field counts as 0, and a negative amount takes away. There is no lower limit here, so
// a caller that takes money out has to check first that it is there, as createCampaign does.
void addTo(json::object &object, std::string_view key, qint64 amount)
{
    object[key] = integer(object, key).value_or(0) + amount;
}

// Copies the wallet before dropping company_id; erasing it from the stored record would make
// byCompany miss the wallet next time and walletOf start an empty one.
json::object balanceOut(DevServer &server, qint64 companyId)
{
    json::object out = walletOf(server, companyId);
    out.erase("company_id");
    return out;
}

// Statuses in which a campaign's budget is locked in the wallet. "pending_payment" is left out
// because nothing has been paid yet. campaignOut and the "complete" action both rely on this list,
// so a new status that holds money belongs here.
bool running(const QString &status)
{
    return status == QLatin1String("pending_review") || status == QLatin1String("approved") ||
           status == QLatin1String("active") || status == QLatin1String("paused");
}

// Advertisements without a "type" are classed by "kind": a banner stays a banner, and anything
// else is shown as a sponsored load. createCampaign gives loads and vehicles the same kind, so
// only the type tells those two apart.
QString typeOf(const json::object &ad)
{
    const QString type = text(ad, "type");
    if (!type.isEmpty()) {
        return type;
    }
    return text(ad, "kind") == QLatin1String("banner") ? QStringLiteral("banner")
                                                       : QStringLiteral("sponsored_load");
}

// The days of a campaign: the stored earlier days, and the board's events counted by the
// day they happened on (UTC), in date order.
json::array metricsOf(DevServer &server, qint64 adId)
{
    struct Day
    {
        qint64 impressions = 0;
        qint64 clicks = 0;
        qint64 chats = 0;
    };
    // Keyed by ISO date text, whose alphabetical order is also date order, so the map yields the
    // rows sorted with no further step.
    std::map<QString, Day> days;
    for (const json::value &v : server.collection("ad_daily_metrics")) {
        if (!v.is_object() || integer(v.get_object(), "advertisement_id") != adId) {
            continue;
        }
        const json::object &m = v.get_object();
        // Adds instead of assigning: several stored rows for one date, or a stored row and live
        // events on the same date, merge into one. 10 stored impressions and 3 events give 13.
        Day &day = days[text(m, "metric_date")];
        day.impressions += integer(m, "impressions").value_or(0);
        day.clicks += integer(m, "clicks").value_or(0);
        day.chats += integer(m, "chats_started").value_or(0);
    }
    for (const json::value &v : server.collection("ad_events")) {
        if (!v.is_object() || integer(v.get_object(), "advertisement_id") != adId) {
            continue;
        }
        const json::object &e = v.get_object();
        const QDateTime at = QDateTime::fromString(text(e, "created_at"), Qt::ISODate);
        // Converted to UTC before the date is taken: an event at 00:30 with offset +02:00 belongs
        // to the day before. The row is made before the event's kind is looked at, so an event of
        // another kind still gives its day a row.
        Day &day = days[at.toUTC().date().toString(Qt::ISODate)];
        const QString event = text(e, "event");
        if (event == QLatin1String("impression")) {
            ++day.impressions;
        } else if (event == QLatin1String("click")) {
            ++day.clicks;
        } else if (event == QLatin1String("chat-started")) {
            ++day.chats;
        }
    }
    json::array out;
    for (const auto &[date, day] : days) {
        json::object row;
        row["metric_date"] = str(date);
        row["impressions"] = day.impressions;
        row["clicks"] = day.clicks;
        row["chats_started"] = day.chats;
        out.push_back(std::move(row));
    }
    return out;
}

// The campaign as clients see it, gathered from the advertisement, its separate terms record if
// there is one, and the counted events. createCampaign calls it on an advertisement not yet
// stored, so it must work from the object passed in and not look it up by id.
json::object campaignOut(DevServer &server, const json::object &ad)
{
    const qint64 id = integer(ad, "id").value_or(0);
    const json::object *terms = byKey(server, "ad_campaign_terms", "advertisement_id", id);
    // Takes the advertisement's own value first, then the one in the terms, then null. The test is
    // for the key, so a null stored on the advertisement wins over a value in the terms.
    const auto termOr = [&](std::string_view key) -> json::value {
        if (const json::value *v = ad.if_contains(key)) {
            return *v;
        }
        if (terms) {
            if (const json::value *v = terms->if_contains(key)) {
                return *v;
            }
        }
        return nullptr;
    };
    const QString status = text(ad, "status");
    // The type is tested before the read because termOr may give null; anything but a signed
    // integer counts as 0.
    const qint64 budget =
        termOr("budget_cents").is_int64() ? termOr("budget_cents").get_int64() : 0;
    // Capped at the budget so that the remainder never goes below zero: a budget of 5000 with 6200
    // spent is shown as 5000 spent.
    const qint64 spent = std::min<qint64>(
        budget, termOr("spent_cents").is_int64() ? termOr("spent_cents").get_int64() : 0);
    json::object out;
    out["id"] = id;
    out["title"] = termOr("title");
    out["type"] = str(typeOf(ad));
    out["status"] = str(status);
    out["budget_cents"] = budget;
    out["spent_cents"] = spent;
    // Remaining is money still locked for a running campaign, unspent is what was left once it
    // stopped, so at most one of the two is above zero. With a budget of 10000 and 2500 spent, an
    // active campaign shows 7500 remaining and 0 unspent, and a completed one shows 0 and 7500.
    // Before payment both are 0.
    out["remaining_cents"] = running(status) ? budget - spent : 0;
    out["unspent_cents"] = running(status) || status == QLatin1String("pending_payment")
                               ? 0
                               : integer(ad, "unspent_cents").value_or(budget - spent);
    out["starts_at"] = termOr("starts_at");
    out["ends_at"] = termOr("ends_at");
    // The totals are summed from the same daily rows the detail route returns as "metrics", so the
    // two always agree.
    qint64 impressions = 0;
    qint64 clicks = 0;
    qint64 chats = 0;
    for (const json::value &m : metricsOf(server, id)) {
        impressions += integer(m.get_object(), "impressions").value_or(0);
        clicks += integer(m.get_object(), "clicks").value_or(0);
        chats += integer(m.get_object(), "chats_started").value_or(0);
    }
    out["impressions"] = impressions;
    out["clicks"] = clicks;
    out["chats_started"] = chats;
    const json::value countries = termOr("target_countries");
    // Clients get an array in every case, empty when no countries are stored.
    out["target_countries"] = countries.is_array() ? countries : json::array();
    out["rejection_reason"] = termOr("rejection_reason");
    out["destination_url"] = termOr("destination_url");
    out["load_id"] = termOr("load_id");
    out["vehicle_id"] = termOr("vehicle_id");
    out["created_at"] = termOr("created_at");
    return out;
}

// The company's campaign with that id (from the path), or none.
json::object *ownCampaign(DevServer &server, const DevRequest &r, qint64 companyId)
{
    // A campaign of another company gives null just like an unknown id, so callers answer both
    // with the same 404 and do not reveal that the id exists.
    json::object *ad = recordAt(server, r, "advertisements");
    return ad && integer(*ad, "company_id") == companyId ? ad : nullptr;
}

// Plans go out as stored, so any field added to a plan record becomes visible to clients.
json::object planOut(DevServer &server, const json::object &plan)
{
    Q_UNUSED(server);
    return plan;
}

// Null when the plan does not exist; a subscription or an open checkout can name a plan that is
// gone, and callers have to handle that.
const json::object *planById(DevServer &server, qint64 id)
{
    return server.findById("billing_plans", id);
}

// Built on baseUrl and not on origin as the hosted page is. The route itself is
// /api/billing/invoices/{id}/pdf, so baseUrl has to bring the /api part.
QString invoicePdfUrl(DevServer &server, qint64 invoiceId)
{
    return server.baseUrl() + QStringLiteral("/billing/invoices/%1/pdf").arg(invoiceId);
}

// Removes the fields clients do not get and adds both links, which are made from the id at each
// call and never stored. "lines" stays in the stored invoice, where the PDF route reads it.
json::object invoiceOut(DevServer &server, const json::object &invoice)
{
    json::object out = invoice;
    out.erase("company_id");
    out.erase("lines");
    const qint64 id = integer(invoice, "id").value_or(0);
    out["hosted_invoice_url"] = str(server.origin() + QStringLiteral("/invoices/%1").arg(id));
    out["invoice_pdf_url"] = str(invoicePdfUrl(server, id));
    return out;
}

// An invoice and a payment of a completed checkout.
void recordPayment(DevServer &server, qint64 companyId, qint64 cents, const QString &what)
{
    // Taken once, so the payment and its invoice carry the same time.
    const QString now = nowIso();
    json::object payment;
    payment["id"] = server.nextId("billing_payments");
    payment["company_id"] = companyId;
    payment["amount_cents"] = cents;
    payment["currency"] = "EUR";
    payment["status"] = "succeeded";
    payment["paid_at"] = str(now);
    payment["created_at"] = str(now);
    // The payment is appended together with its invoice, always in the order things happened; the
    // history route depends on that when it reverses the lists to show the newest first.
    server.collection("billing_payments").push_back(std::move(payment));

    const qint64 invoiceId = server.nextId("billing_invoices");
    json::object invoice;
    invoice["id"] = invoiceId;
    invoice["company_id"] = companyId;
    // The id is padded to four digits: invoice 7 ends in 0007, while 12345 keeps all five. The
    // year comes from the server's local date.
    invoice["number"] = str(QStringLiteral("VRN-%1-%2")
                                .arg(QDate::currentDate().year())
                                .arg(invoiceId, 4, 10, QLatin1Char('0')));
    invoice["amount_paid_cents"] = cents;
    invoice["currency"] = "EUR";
    invoice["status"] = "paid";
    invoice["paid_at"] = str(now);
    invoice["created_at"] = str(now);
    json::array lines;
    // What was bought is kept as a list of texts because the PDF prints one line for each.
    lines.push_back(str(what));
    invoice["lines"] = std::move(lines);
    server.collection("billing_invoices").push_back(std::move(invoice));
}

// Updates the company's subscription or creates it, so a company has one at most. A plan change
// takes effect at once with a new month from now; time left on the old plan is not carried over.
void activatePlan(DevServer &server, qint64 companyId, const json::object &plan)
{
    json::object *sub = byCompany(server, "billing_subscriptions", companyId);
    if (!sub) {
        json::object fresh;
        fresh["company_id"] = companyId;
        // Only company_id is set at first; the assignments after this block fill in the rest for a
        // new and an existing record alike. Clearing cancel_at there means that taking a plan
        // again undoes an earlier cancellation.
        server.collection("billing_subscriptions").push_back(std::move(fresh));
        sub = &server.collection("billing_subscriptions").back().get_object();
    }
    (*sub)["plan_id"] = integer(plan, "id").value_or(0);
    (*sub)["status"] = "active";
    (*sub)["current_period_ends_at"] =
        str(QDateTime::currentDateTimeUtc().addMonths(1).toString(Qt::ISODate));
    (*sub)["cancel_at"] = nullptr;
}

// Stores the session and answers with the address of its page. The caller supplies the kind, the
// company and what is being bought; no money moves and nothing is activated until the page is
// opened.
DevReply checkoutReply(DevServer &server, json::object session)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session["token"] = str(token);
    // The checkout page reads this flag with as_bool, which throws on a missing value, so each
    // session must start with it set.
    session["completed"] = false;
    server.collection("checkout_sessions").push_back(std::move(session));
    json::object out;
    out["checkout_url"] = str(server.origin() + QStringLiteral("/checkout/") + token);
    return DevReply::json(out);
}

// A minimal page for the browser. Title and body are escaped here, because they can hold campaign
// titles and plan names; callers therefore pass plain text, and markup in it would show up
// literally.
DevReply checkoutPage(const QString &title, const QString &body, int status = 200)
{
    DevReply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>") +
                  title.toHtmlEscaped() + QStringLiteral("</title></head><body><h1>") +
                  title.toHtmlEscaped() + QStringLiteral("</h1><p>") + body.toHtmlEscaped() +
                  QStringLiteral("</p></body></html>"))
                     .toUtf8();
    return reply;
}

// Whole-number arithmetic with cents padded to two digits: 1234 becomes "12.34 EUR" and 5 becomes
// "0.05 EUR".
QString euros(qint64 cents)
{
    return QStringLiteral("%1.%2 EUR").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Completes a checkout session; the text says what was paid.
std::optional<QString> complete(DevServer &server, json::object &session)
{
    // Returns nothing when the purchase is no longer possible, and in those cases leaves before
    // anything is written. The caller sets the session's completed flag, and only on success.
    const qint64 companyId = integer(session, "company_id").value_or(0);
    const QString kind = text(session, "kind");
    if (kind == QLatin1String("plan")) {
        const json::object *plan = planById(server, integer(session, "plan_id").value_or(0));
        if (!plan) {
            return std::nullopt;
        }
        activatePlan(server, companyId, *plan);
        // The price is read now and not when the checkout was started, so a price changed in
        // between is the one recorded.
        const qint64 price = integer(*plan, "price_cents").value_or(0);
        const QString what = QStringLiteral("Plan ") + text(*plan, "name");
        recordPayment(server, companyId, price, what);
        return what + QStringLiteral(", ") + euros(price);
    }
    if (kind == QLatin1String("balance")) {
        const qint64 amount = integer(session, "amount_cents").value_or(0);
        json::object &wallet = walletOf(server, companyId);
        // Available is what can be spent now, paid is the running total of money that ever came
        // in. 5000 cents raise both by 5000; later spending lowers only the first.
        addTo(wallet, "available_cents", amount);
        addTo(wallet, "paid_cents", amount);
        const QString what = QStringLiteral("Advertising balance");
        recordPayment(server, companyId, amount, what);
        return what + QStringLiteral(", ") + euros(amount);
    }
    if (kind == QLatin1String("campaign")) {
        json::object *ad =
            server.findById("advertisements", integer(session, "advertisement_id").value_or(0));
        // The status also guards against paying twice through two sessions: the first moves the
        // campaign to "pending_review", so the second is refused here although its own flag is
        // still false.
        if (!ad || text(*ad, "status") != QLatin1String("pending_payment")) {
            return std::nullopt;
        }
        const qint64 budget = integer(*ad, "budget_cents").value_or(0);
        json::object &wallet = walletOf(server, companyId);
        // The money goes straight to locked without passing through available, since it belongs to
        // this campaign. A budget of 3000 raises paid and locked by 3000 each.
        addTo(wallet, "paid_cents", budget);
        addTo(wallet, "locked_cents", budget);
        (*ad)["status"] = "pending_review";
        const QString what = QStringLiteral("Campaign ") + text(*ad, "title");
        recordPayment(server, companyId, budget, what);
        return what + QStringLiteral(", ") + euros(budget);
    }
    // A session of any other kind buys nothing and is reported as a failed checkout.
    return std::nullopt;
}

// Reads a form value as a whole number above zero: " 12 " gives 12, while a missing field, "0",
// "-3", "1.5" or a number too large for 64 bits gives nothing.
std::optional<qint64> positiveInteger(const std::optional<QString> &value)
{
    if (!value) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = value->trimmed().toLongLong(&ok);
    return ok && n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

// True only for an existing post of this company that is not deleted, so nobody can advertise
// another company's load or one that is gone from the board.
bool ownsPost(DevServer &server, std::string_view collection, qint64 id, qint64 companyId)
{
    const json::object *post = server.findById(collection, id);
    return post && integer(*post, "company_id") == companyId && !postDeleted(*post);
}

// Checks the form field by field and builds the advertisement in a local object. Nothing is stored
// and the wallet is not touched until each check has passed, so an early return leaves no trace.
DevReply createCampaign(DevServer &server, DevRequest &r, qint64 companyId)
{
    const QString type = r.field("type").value_or(QString());
    if (type != QLatin1String("sponsored_load") && type != QLatin1String("sponsored_vehicle") &&
        type != QLatin1String("banner")) {
        return invalid(QStringLiteral("type"), QStringLiteral("Choose a campaign type."));
    }
    const QString title = r.field("title").value_or(QString()).trimmed();
    if (title.isEmpty()) {
        return invalid(QStringLiteral("title"), QStringLiteral("The title is required."));
    }
    const std::optional<qint64> budget = positiveInteger(r.field("budget_cents"));
    // Amounts are in cents, so 100 is the 1 EUR minimum: "99" is refused and "100" accepted.
    if (!budget || *budget < 100) {
        return invalid(QStringLiteral("budget_cents"),
                       QStringLiteral("The budget must be at least 1 EUR."));
    }
    const QString startsAt = r.field("starts_at").value_or(QString());
    const QString endsAt = r.field("ends_at").value_or(QString());
    const QDateTime start = QDateTime::fromString(startsAt, Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(endsAt, Qt::ISODateWithMs);
    // A missing date parses as invalid and is refused here too. An end equal to the start also
    // fails, so a campaign always has some length.
    if (!start.isValid() || !end.isValid() || end <= start) {
        return invalid(QStringLiteral("ends_at"),
                       QStringLiteral("The end must be after the start."));
    }
    json::object ad;
    const qint64 id = std::max<qint64>(server.nextId("advertisements"), 600);
    ad["id"] = id;
    ad["company_id"] = companyId;
    // The kind has two values for three types; the exact type is stored beside it because typeOf
    // could not tell a vehicle from a load by kind alone.
    ad["kind"] = type == QLatin1String("banner") ? "banner" : "featured_post";
    ad["type"] = str(type);
    ad["title"] = str(title);
    if (type == QLatin1String("sponsored_load")) {
        const std::optional<qint64> load = positiveInteger(r.field("load_id"));
        // A missing or malformed id and a post of someone else get the same answer, which does not
        // tell the sender whether that load exists.
        if (!load || !ownsPost(server, "loads", *load, companyId)) {
            return invalid(QStringLiteral("load_id"), QStringLiteral("Choose one of your loads."));
        }
        ad["load_id"] = *load;
    }
    if (type == QLatin1String("sponsored_vehicle")) {
        const std::optional<qint64> vehicle = positiveInteger(r.field("vehicle_id"));
        if (!vehicle || !ownsPost(server, "vehicles", *vehicle, companyId)) {
            return invalid(QStringLiteral("vehicle_id"),
                           QStringLiteral("Choose one of your vehicles."));
        }
        ad["vehicle_id"] = *vehicle;
    }
    // Looks for a "creative" part that carries a filename, so a plain form field of that name does
    // not count. If several match, the last one is used.
    const DevPart *creative = nullptr;
    for (const DevPart &part : std::as_const(r.parts)) {
        if (part.name == "creative" && part.filename) {
            creative = &part;
        }
    }
    if (type == QLatin1String("banner") && (!creative || creative->data.isEmpty())) {
        return invalid(QStringLiteral("creative"), QStringLiteral("Choose a banner image."));
    }
    // Only a banner gets an address, made from the new id; for the other types a picture sent
    // along is ignored and the field is null.
    ad["creative_url"] =
        creative && type == QLatin1String("banner")
            ? json::value(str(server.origin() + QStringLiteral("/media/ads/%1.png").arg(id)))
            : json::value(nullptr);
    const QString url = r.field("destination_url").value_or(QString()).trimmed();
    ad["destination_url"] = url.isEmpty() ? json::value(nullptr) : json::value(str(url));
    json::array countries;
    // Reads target_countries[0], [1] and so on until an index is missing. The numbering must have
    // no gap: with 0, 1 and 3 sent, only the first two are kept.
    for (int i = 0;; ++i) {
        const std::optional<QString> code =
            r.field(QStringLiteral("target_countries[%1]").arg(i).toUtf8());
        if (!code) {
            break;
        }
        countries.push_back(str(*code));
    }
    ad["target_countries"] = std::move(countries);
    ad["budget_cents"] = *budget;
    ad["spent_cents"] = 0;
    // The dates are kept as the client wrote them, including any offset, not in a normalised form.
    ad["starts_at"] = str(startsAt);
    ad["ends_at"] = str(endsAt);
    ad["created_at"] = str(nowIso());
    ad["highlight_color"] = "#1565C0";
    // The balance pays for the campaign when it holds the budget; otherwise the campaign
    // waits for its own checkout.
    json::object &wallet = walletOf(server, companyId);
    // All or nothing: with 5000 available a budget of 3000 leaves 2000 available and 3000 locked,
    // while with 2000 available the wallet stays untouched and the whole budget waits for
    // checkout. paid_cents does not change, because this money was counted when the balance was
    // bought.
    if (integer(wallet, "available_cents").value_or(0) >= *budget) {
        addTo(wallet, "available_cents", -*budget);
        addTo(wallet, "locked_cents", *budget);
        ad["status"] = "pending_review";
    } else {
        ad["status"] = "pending_payment";
    }
    // Made before the advertisement is moved into the collection, since the local object must not
    // be read afterwards.
    json::object out = campaignOut(server, ad);
    server.collection("advertisements").push_back(std::move(ad));
    return DevReply::json(wrap(out), 201);
}

// Pause, resume and complete, each from the statuses that allow it.
DevReply campaignAction(DevServer &server, DevRequest &r, const QString &action)
{
    // Without a company there is no ownership to test, so this comes before the campaign is looked
    // up.
    const std::optional<qint64> companyId = companyOf(server, r);
    if (!companyId) {
        return noCompany();
    }
    json::object *ad = ownCampaign(server, r, *companyId);
    if (!ad) {
        return DevReply::error(404, QStringLiteral("Advertisement not found."));
    }
    const QString status = text(*ad, "status");
    // Paused is not among these, so a second pause is refused; it would otherwise overwrite
    // status_before_pause with "paused", and resume could never leave that state.
    const bool live = status == QLatin1String("pending_review") ||
                      status == QLatin1String("approved") || status == QLatin1String("active");
    if (action == QLatin1String("pause") && live) {
        (*ad)["status_before_pause"] = str(status);
        (*ad)["status"] = "paused";
    } else if (action == QLatin1String("resume") && status == QLatin1String("paused")) {
        // Resume restores the status held before the pause, so a campaign paused while waiting for
        // review goes back to review and does not skip it. "active" is the fallback when none was
        // noted.
        const QString before = text(*ad, "status_before_pause");
        (*ad)["status"] = str(before.isEmpty() ? QStringLiteral("active") : before);
    } else if (action == QLatin1String("complete") && running(status)) {
        // The figures must be taken while the campaign still counts as running; once the status is
        // "completed", campaignOut reports 0 remaining and nothing would be returned to the
        // wallet.
        const json::object shown = campaignOut(server, *ad);
        const qint64 remaining = integer(shown, "remaining_cents").value_or(0);
        const qint64 spent = integer(shown, "spent_cents").value_or(0);
        json::object &wallet = walletOf(server, *companyId);
        // Remaining plus spent is the full budget that was locked. With a budget of 10000 and 2500
        // spent, locked falls by 10000, available rises by 7500 and spent by 2500, so no cent is
        // lost or made.
        addTo(wallet, "locked_cents", -(remaining + spent));
        addTo(wallet, "available_cents", remaining);
        addTo(wallet, "spent_cents", spent);
        (*ad)["unspent_cents"] = remaining;
        (*ad)["status"] = "completed";
    } else {
        // The verb is formed from the action: "pause" and "resume" take a "d", and "complete" is
        // worded as "ended". Another action added later has to suit this pattern.
        return DevReply::error(422, QStringLiteral("This campaign cannot be ") +
                                        (action == QLatin1String("complete")
                                             ? QStringLiteral("ended")
                                             : action + QStringLiteral("d")) +
                                        QStringLiteral(" now."));
    }
    return DevReply::json(wrap(campaignOut(server, *ad)));
}

} // namespace

} // namespace BillingRoutes

// Registers the routes on the server. The handlers hold the server by reference, so it has to
// outlive them.
void registerBillingRoutes(DevServer &server)
{
    using namespace BillingRoutes;

    server.route(QStringLiteral("GET"), QStringLiteral("/api/billing/plans"),
                 [&server](DevRequest &) {
                     json::array out;
                     for (const json::value &p : server.collection("billing_plans")) {
                         // A plan the staff made inactive is no longer offered.
                         const json::value *active = p.as_object().if_contains("is_active");
                         // Only an explicit false hides a plan; one without the flag, or with a
                         // value that is not a boolean, is still listed.
                         if (active && active->is_bool() && !active->get_bool()) {
                             continue;
                         }
                         out.push_back(planOut(server, p.as_object()));
                     }
                     return DevReply::json(wrap(out));
                 });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/billing/subscription"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     json::object out;
                     const json::object *sub =
                         byCompany(server, "billing_subscriptions", *companyId);
                     const json::object *plan =
                         sub ? planById(server, integer(*sub, "plan_id").value_or(0)) : nullptr;
                     // A subscription whose plan no longer exists is reported as null, the same as
                     // having none, so clients never get a subscription without its plan.
                     if (sub && plan) {
                         json::object data = *sub;
                         data.erase("company_id");
                         data["plan"] = planOut(server, *plan);
                         out["data"] = std::move(data);
                     } else {
                         out["data"] = nullptr;
                     }
                     // Counted as the team page counts it, against the same limit.
                     const TeamUsage team = teamUsage(server, *companyId);
                     // Sent beside "data" and not inside it, so a company without a subscription
                     // still gets its usage. The limit is null when teamUsage gives none.
                     json::object usage;
                     usage["members"] = team.members;
                     usage["member_limit"] =
                         team.limit ? json::value(*team.limit) : json::value(nullptr);
                     out["team_usage"] = std::move(usage);
                     return DevReply::json(out);
                 });

    // Ends the company's subscription. A paid one stays in the collection with cancel_at set, so
    // until it is removed or renewed the subscription route goes on showing it.
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/billing/subscription"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     json::array &subs = server.collection("billing_subscriptions");
                     for (auto it = subs.begin(); it != subs.end(); ++it) {
                         json::object &sub = it->as_object();
                         if (integer(sub, "company_id") != companyId) {
                             continue;
                         }
                         const json::object *plan =
                             planById(server, integer(sub, "plan_id").value_or(0));
                         // Paid access lasts until the period ends; a free plan ends now.
                         if (!plan || integer(*plan, "price_cents").value_or(0) == 0) {
                             // Erasing invalidates the iterator; that is harmless only because the
                             // handler returns right after this branch and the loop does not go
                             // on. A subscription whose plan has disappeared ends here too.
                             subs.erase(it);
                         } else {
                             sub["cancel_at"] = sub["current_period_ends_at"];
                         }
                         return DevReply::noContent();
                     }
                     return DevReply::error(404, QStringLiteral("There is no subscription."));
                 });

    // Starts the purchase of a plan, or switches at once when the plan costs nothing.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/billing/plans/{id}/checkout"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     const auto [plan, missing] =
                         pathRecord(server, r, "billing_plans", QStringLiteral("Plan not found."));
                     if (missing) {
                         return *missing;
                     }
                     // A free plan needs no payment page, so no session, payment or invoice is
                     // made. The null address tells the client that the plan is already active. A
                     // plan without a price counts as free.
                     if (integer(*plan, "price_cents").value_or(0) == 0) {
                         activatePlan(server, *companyId, *plan);
                         json::object out;
                         out["checkout_url"] = nullptr;
                         return DevReply::json(out);
                     }
                     json::object session;
                     session["kind"] = "plan";
                     session["company_id"] = *companyId;
                     session["plan_id"] = plan->at("id");
                     return checkoutReply(server, std::move(session));
                 });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/billing/history"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     json::array payments;
                     for (const json::value &p : server.collection("billing_payments")) {
                         if (integer(p.as_object(), "company_id") == companyId) {
                             // Copied before company_id is removed, because the stored payment
                             // needs it to be found by this very filter.
                             json::object copy = p.as_object();
                             copy.erase("company_id");
                             payments.push_back(std::move(copy));
                         }
                     }
                     json::array invoices;
                     for (const json::value &i : server.collection("billing_invoices")) {
                         if (integer(i.as_object(), "company_id") == companyId) {
                             invoices.push_back(invoiceOut(server, i.as_object()));
                         }
                     }
                     // Newest first.
                     std::reverse(payments.begin(), payments.end());
                     std::reverse(invoices.begin(), invoices.end());
                     json::object out;
                     out["payments"] = std::move(payments);
                     out["invoices"] = std::move(invoices);
                     return DevReply::json(out);
                 });

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/billing/invoices/{id}/pdf"),
        [&server](DevRequest &r) {
            // The condition compares the invoice's company with that of the signed-in user, so
            // knowing the number of another company's invoice is not enough to fetch it.
            const auto [invoice, missing] =
                pathRecord(server, r, "billing_invoices", QStringLiteral("Invoice not found."),
                           [&](const json::object &found) {
                               return integer(found, "company_id") == companyOf(server, r);
                           });
            if (missing) {
                return *missing;
            }
            const qint64 companyId = integer(*invoice, "company_id").value_or(0);
            // The company may no longer be found; the invoice is then still printed, with the name
            // left empty.
            const json::object *company = DevData::company(server, companyId);
            QStringList lines{QStringLiteral("Varnel freight exchange"),
                              QStringLiteral("Billed to: ") +
                                  (company ? text(*company, "company_name") : QString()),
                              QStringLiteral("Date: ") + text(*invoice, "paid_at").left(10),
                              QString()};
            if (const json::value *items = invoice->if_contains("lines");
                items && items->is_array()) {
                for (const json::value &line : items->get_array()) {
                    // Entries that are not text are passed over, and an invoice without lines
                    // still gets its heading and total.
                    if (line.is_string()) {
                        lines.append(QString::fromUtf8(line.get_string().data(),
                                                       qsizetype(line.get_string().size())));
                    }
                }
            }
            lines.append(QStringLiteral("Total paid: ") +
                         euros(integer(*invoice, "amount_paid_cents").value_or(0)));
            DevReply reply;
            reply.contentType = "application/pdf";
            reply.body =
                InvoicePdf::document(QStringLiteral("Invoice ") + text(*invoice, "number"), lines);
            return reply;
        });

    // The hosted pages a browser opens: an invoice, and a checkout that completes on opening.
    server.route(
        QStringLiteral("GET"), QStringLiteral("/invoices/{id}"),
        [&server](DevRequest &r) {
            const json::object *invoice = recordAt(server, r, "billing_invoices");
            if (!invoice) {
                return checkoutPage(QStringLiteral("Invoice not found"), QString(), 404);
            }
            return checkoutPage(QStringLiteral("Invoice ") + text(*invoice, "number"),
                                euros(integer(*invoice, "amount_paid_cents").value_or(0)));
        },
        false);

    server.route(
        QStringLiteral("GET"), QStringLiteral("/checkout/{token}"),
        [&server](DevRequest &r) {
            // The random token is all that identifies the purchase; the company is read from the
            // session and not from whoever opens the page.
            const QString token = r.params.value(QStringLiteral("token"));
            for (json::value &v : server.collection("checkout_sessions")) {
                json::object &session = v.as_object();
                if (text(session, "token") != token) {
                    continue;
                }
                // Opening the page is what pays, so a reload or the browser's back button comes
                // here a second time and must not pay again.
                if (session["completed"].as_bool()) {
                    return checkoutPage(QStringLiteral("Already paid"),
                                        QStringLiteral("This checkout was completed before."));
                }
                // On failure the flag stays false and the page answers 409, so opening the same
                // address later tries again instead of claiming it was paid.
                const std::optional<QString> paid = complete(server, session);
                if (!paid) {
                    return checkoutPage(QStringLiteral("Checkout failed"),
                                        QStringLiteral("This payment can no longer be made."), 409);
                }
                session["completed"] = true;
                return checkoutPage(QStringLiteral("Payment complete"),
                                    *paid + QStringLiteral(". You can return to Varnel."));
            }
            return checkoutPage(QStringLiteral("Checkout not found"), QString(), 404);
        },
        false);

    // Campaigns. The balance route comes before the campaign routes: the first route that
    // matches a path answers it.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/advertisements/balance/checkout"),
                 [&server](DevRequest &r) {
                     // Tops up the advertising balance. The wallet is not changed here; complete()
                     // does that when the page is opened.
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     const json::object body = r.json();
                     const json::value *amount = body.if_contains("amount_cents");
                     // The amount must be a JSON integer: 500 passes, while "500", 500.5 and 99
                     // are refused.
                     if (!amount || !amount->is_int64() || amount->get_int64() < 100) {
                         return invalid(QStringLiteral("amount_cents"),
                                        QStringLiteral("The amount must be at least 1 EUR."));
                     }
                     json::object session;
                     session["kind"] = "balance";
                     session["company_id"] = *companyId;
                     session["amount_cents"] = amount->get_int64();
                     return checkoutReply(server, std::move(session));
                 });

    // One page of the company's campaigns together with its wallet. The wallet is always included,
    // with zeros for a company that never advertised.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/advertisements"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     const qint64 perPage = perPageOf(r);
                     json::array data;
                     const json::array &ads = server.collection("advertisements");
                     // Newest first.
                     for (auto it = ads.rbegin(); it != ads.rend(); ++it) {
                         if (qint64(data.size()) < perPage &&
                             integer(it->as_object(), "company_id") == companyId) {
                             data.push_back(campaignOut(server, it->as_object()));
                         }
                     }
                     json::object out;
                     out["data"] = std::move(data);
                     out["balance"] = balanceOut(server, *companyId);
                     return DevReply::json(out);
                 });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/advertisements"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     return createCampaign(server, r, *companyId);
                 });

    // One campaign with its daily rows; the list route leaves those out and gives only the totals.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/advertisements/{id}"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     const json::object *ad = ownCampaign(server, r, *companyId);
                     if (!ad) {
                         return DevReply::error(404, QStringLiteral("Advertisement not found."));
                     }
                     json::object out;
                     out["data"] = campaignOut(server, *ad);
                     out["metrics"] = metricsOf(server, integer(*ad, "id").value_or(0));
                     return DevReply::json(out);
                 });

    // Pays for a campaign whose budget the balance could not cover when it was created.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/advertisements/{id}/checkout"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> companyId = companyOf(server, r);
                     if (!companyId) {
                         return noCompany();
                     }
                     const json::object *ad = ownCampaign(server, r, *companyId);
                     if (!ad) {
                         return DevReply::error(404, QStringLiteral("Advertisement not found."));
                     }
                     // Any status other than "pending_payment" is turned away here, before a
                     // session exists. complete() tests the status again, since it can change
                     // between this request and the opening of the page.
                     if (text(*ad, "status") != QLatin1String("pending_payment")) {
                         return DevReply::error(422,
                                                QStringLiteral("This campaign is already paid."));
                     }
                     json::object session;
                     session["kind"] = "campaign";
                     session["company_id"] = *companyId;
                     session["advertisement_id"] = integer(*ad, "id").value_or(0);
                     return checkoutReply(server, std::move(session));
                 });

    // The three actions share one handler. Each lambda keeps its own copy of the action, because
    // the list looped over is gone by the time a request arrives.
    for (const QString &action :
         {QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("complete")}) {
        server.route(
            QStringLiteral("POST"), QStringLiteral("/api/advertisements/{id}/") + action,
            [&server, action](DevRequest &r) { return campaignAction(server, r, action); });
    }
}

namespace BillingRoutes {

// Gives code outside this file the same view of a campaign that its owner sees, since campaignOut
// itself is local here. It does not check who is asking, so the caller must.
json::object campaign(DevServer &server, const json::object &ad)
{
    return campaignOut(server, ad);
}

// The daily rows for callers elsewhere, by advertisement id. An id without stored days or events
// gives an empty array, not an error.
json::array campaignMetrics(DevServer &server, qint64 advertisementId)
{
    return metricsOf(server, advertisementId);
}

} // namespace BillingRoutes
