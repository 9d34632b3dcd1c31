/*
 * Answers the /api routes for load and vehicle posts, the dashboard, banners, saved filters,
 * drafts, city lookup and notifications by reading and editing the JSON arrays that
 * DevServer::collection() hands out. Loads and vehicles run through one set of handlers, steered
 * by a PostKind and a table of form fields. A post write is checked first, then applied to the
 * stored record, then announced on the board channel. The arrays are the state the handlers share,
 * and pointers into them must not be used once an array has grown or shrunk. Handlers acting for a
 * user dereference r.userId unchecked, so those routes need a signed-in user.
 */
#include "devserver/city_table.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <vector>

namespace json = boost::json;

namespace BoardRoutes {

using namespace DevData;

namespace {

// Declared ahead because registerBoardRoutes calls these three before their definitions, which
// stand in the second unnamed namespace further down. Both unnamed namespaces are one and the same
// within this source file.
void registerPostRoutes(DevServer &server);
void registerInboxRoutes(DevServer &server);
void registerFilterAndDraftRoutes(DevServer &server);

// The list wrapped as a reply's data, in the list's own storage (so that it is moved, not
// copied, into the body).
// The board's posts of the collection in these statuses, with their companies: tens of
// thousands at scale, written as text.
DevReply boardList(DevServer &server, std::string_view collection,
                   std::initializer_list<std::string_view> statuses)
{
    // The envelope is written by hand here, so its shape has to stay equal to what wrap() gives
    // the other list replies: one object with the list under "data".
    JsonText text;
    PostTexts posts(server);
    text.raw(R"({"data":[)");
    bool first = true;
    for (const json::value &post : server.collection(collection)) {
        if (onBoard(post.as_object(), statuses)) {
            // The comma goes before a post, not after it, so a skipped post leaves no stray
            // separator and an empty board still gives a valid empty list.
            text.raw(first ? "" : ",");
            first = false;
            posts.write(text, post.as_object());
        }
    }
    text.raw("]}");
    return DevReply::jsonText(text.take());
}

} // namespace

} // namespace BoardRoutes

// The board, the company's own posts and their actions, the user's saved filters and drafts,
// the city lookup, equipment types, blocked users and the inbox.
void registerBoardRoutes(DevServer &server)
{
    using namespace BoardRoutes;

    registerPostRoutes(server);
    registerInboxRoutes(server);
    registerFilterAndDraftRoutes(server);

    server.route(QStringLiteral("GET"), QStringLiteral("/api/dashboard"), [&server](DevRequest &r) {
        const qint64 uid = *r.userId;
        qint64 activeLoads = 0;
        // Counts open loads alone, so the number can be lower than the length of the /api/loads
        // list, which includes reserved ones too: 5 open and 2 reserved count as 5 here.
        for (const json::value &l : server.collection("loads")) {
            activeLoads += onBoard(l.as_object(), {"open"}) ? 1 : 0;
        }
        qint64 vehicles = 0;
        for (const json::value &v : server.collection("vehicles")) {
            vehicles += onBoard(v.as_object(), {"available"}) ? 1 : 0;
        }
        qint64 unread = 0;
        for (const json::value &n : server.collection("notifications")) {
            const auto &o = n.as_object();
            // The condition adds 0 or 1. A notification without a user_id yields an empty
            // optional, which never equals a number, so it counts for nobody. A missing read_at
            // and a null one both mean unread.
            unread += integer(o, "user_id") == uid &&
                      (!o.contains("read_at") || o.at("read_at").is_null());
        }
        json::object data;
        data["open_loads"] = activeLoads;
        data["available_vehicles"] = vehicles;
        data["unread_notifications"] = unread;
        return DevReply::json(wrap(data));
    });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/loads"), [&server](DevRequest &) {
        return boardList(server, "loads", {"open", "reserved"});
    });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/vehicles"), [&server](DevRequest &) {
        return boardList(server, "vehicles", {"available", "reserved"});
    });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                 [&server](DevRequest &r) {
                     json::array out;
                     // An unknown user or one whose "company" is null ends up with an empty
                     // company id. The key itself must be present in a user record, since at()
                     // throws on an absent one.
                     const json::object *me = server.user(*r.userId);
                     const json::object *myCompany = me ? me->at("company").if_object() : nullptr;
                     const std::optional<qint64> myCompanyId =
                         myCompany ? integer(*myCompany, "id") : std::nullopt;
                     for (const json::value &a : server.collection("advertisements")) {
                         const auto &ad = a.as_object();
                         if (DevData::text(ad, "kind") != QLatin1String("banner") ||
                             DevData::text(ad, "status") != QLatin1String("active")) {
                             continue;
                         }
                         // Works on a copy with the company added, so the two keys erased next
                         // stay in the stored advertisement. After the filter above they would
                         // read the same in every banner.
                         json::object banner = withCompany(server, ad);
                         banner.erase("kind");
                         banner.erase("status");
                         // The company's own banner is shown to it as a preview only.
                         banner["preview_only"] = integer(ad, "company_id") == myCompanyId;
                         out.push_back(std::move(banner));
                     }
                     return DevReply::json(wrap(out));
                 });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/saved-load-filters"),
                 [&server](DevRequest &r) {
                     json::array out;
                     for (const json::value &f : server.collection("saved_load_filters")) {
                         if (integer(f.as_object(), "user_id") == r.userId) {
                             // Copied before the owner's id is erased, because the stored filter
                             // needs user_id for the comparison above on the next request.
                             json::object filter = f.as_object();
                             filter.erase("user_id");
                             out.push_back(std::move(filter));
                         }
                     }
                     return DevReply::json(wrap(out));
                 });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/equipment-types"),
                 [&server](DevRequest &) {
                     return DevReply::json(wrap(server.collection("equipment_types")));
                 });

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/blocked-users"), [&server](DevRequest &r) {
            json::array out;
            for (const json::value &b : server.collection("blocked_users")) {
                if (integer(b.as_object(), "user_id") == r.userId) {
                    out.push_back(
                        userById(server, integer(b.as_object(), "blocked_user_id").value_or(0)));
                }
            }
            return DevReply::json(wrap(out));
        });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                 [&server](DevRequest &r) {
                     bool ok = false;
                     // A missing or non-numeric per_page leaves ok false, and zero or less is
                     // turned down as well, so "abc", "0" and "-5" all give 20. There is no upper
                     // bound: 1000 is taken as it is.
                     qint64 perPage = r.queryValue(QStringLiteral("per_page")).toLongLong(&ok);
                     if (!ok || perPage <= 0) {
                         perPage = 20;
                     }
                     std::vector<json::object> mine;
                     qint64 unread = 0;
                     for (const json::value &n : server.collection("notifications")) {
                         const auto &o = n.as_object();
                         if (integer(o, "user_id") != r.userId) {
                             continue;
                         }
                         json::object entry = o;
                         entry.erase("user_id");
                         // Counted while collecting, before the list is cut to a page, so the
                         // unread count covers the user's whole inbox.
                         if (!o.contains("read_at") || o.at("read_at").is_null()) {
                             ++unread;
                         }
                         mine.push_back(std::move(entry));
                     }
                     // Newest first. The stamps are compared as text, which matches time order as
                     // long as they share one format with the year leading. Entries with equal
                     // stamps keep their stored order.
                     std::stable_sort(mine.begin(), mine.end(), [](const auto &a, const auto &b) {
                         return DevData::text(a, "created_at") > DevData::text(b, "created_at");
                     });
                     json::array page;
                     for (std::size_t i = 0; i < mine.size() && qint64(i) < perPage; ++i) {
                         page.push_back(mine[i]);
                     }
                     // The counts go beside the data, not into it. With 45 notifications and a
                     // per_page of 20 the page holds 20 entries while total says 45.
                     json::object body = wrap(page);
                     json::object meta;
                     meta["unread_count"] = unread;
                     meta["total"] = std::int64_t(mine.size());
                     meta["per_page"] = perPage;
                     body["meta"] = meta;
                     return DevReply::json(body);
                 });
}

namespace BoardRoutes {

namespace {

constexpr std::string_view kBoardChannel = "public-exchange-board";
constexpr qint64 kCityResults = 10;

// What tells loads and vehicles apart in the shared post routes.
struct PostKind
{
    // Serves three purposes: the collection's name, the last part of the route paths, and the key
    // looked up in a company's "post_limits". Changing it changes all three.
    std::string_view collection;
    QString noun;          // "load", "vehicle"
    QString title;         // "Load", "Vehicle"
    // Given to new and duplicated posts, and counted against the plan's limit together with
    // "reserved".
    std::string_view open; // the status of a post on offer
    QStringList statuses;  // the statuses an owner may set
};

// The one load kind. Other code tells the kinds apart by address, comparing with &loadKind(), so a
// PostKind must be passed by reference and never copied. Being static, it also outlives the route
// handlers that capture a reference to it.
const PostKind &loadKind()
{
    static const PostKind kind{"loads",
                               QStringLiteral("load"),
                               QStringLiteral("Load"),
                               "open",
                               {QStringLiteral("open"), QStringLiteral("reserved"),
                                QStringLiteral("completed"), QStringLiteral("expired"),
                                QStringLiteral("cancelled")}};
    return kind;
}

// Same rules as loadKind(). The statuses differ, though: a vehicle can be "unavailable", while
// "completed" and "cancelled" are refused for it.
const PostKind &vehicleKind()
{
    static const PostKind kind{"vehicles",
                               QStringLiteral("vehicle"),
                               QStringLiteral("Vehicle"),
                               "available",
                               {QStringLiteral("available"), QStringLiteral("reserved"),
                                QStringLiteral("unavailable"), QStringLiteral("expired")}};
    return kind;
}

// How readForm checks and stores a value: text as a string, number as a double even when sent as a
// whole number or as numeric text, integer as a 64-bit integer, flag as a boolean.
enum class FieldKind { text, number, integer, flag };

struct FormField
{
    // A view of a string literal, so it stays valid for the life of the program; a view of a
    // temporary string would not.
    std::string_view key;
    FieldKind kind;
    // Put into the refusals in the middle of a sentence, as in "The loading meters must be a
    // number.", hence the lower case. A city or equipment text and its id carry the same label
    // where they stand for one choice on the form.
    QString label;
};

// The keys an owner may set on a post; anything else in a form is ignored.
const std::vector<FormField> &loadFields()
{
    static const std::vector<FormField> fields{
        {"reference_number", FieldKind::text, QStringLiteral("reference number")},
        {"origin_country", FieldKind::text, QStringLiteral("origin country")},
        {"origin_city", FieldKind::text, QStringLiteral("origin city")},
        {"origin_city_id", FieldKind::integer, QStringLiteral("origin city")},
        {"destination_country", FieldKind::text, QStringLiteral("destination country")},
        {"destination_city", FieldKind::text, QStringLiteral("destination city")},
        {"destination_city_id", FieldKind::integer, QStringLiteral("destination city")},
        {"pickup_at", FieldKind::text, QStringLiteral("pickup time")},
        {"delivery_at", FieldKind::text, QStringLiteral("delivery time")},
        {"expires_at", FieldKind::text, QStringLiteral("expiry")},
        {"equipment_type", FieldKind::text, QStringLiteral("equipment type")},
        {"equipment_type_id", FieldKind::integer, QStringLiteral("equipment type")},
        {"weight", FieldKind::number, QStringLiteral("weight")},
        {"loading_meters", FieldKind::number, QStringLiteral("loading meters")},
        {"rate", FieldKind::number, QStringLiteral("rate")},
        {"currency", FieldKind::text, QStringLiteral("currency")},
        {"notes", FieldKind::text, QStringLiteral("notes")},
        {"urgent", FieldKind::flag, QStringLiteral("urgent")},
    };
    return fields;
}

// As with the load table, status, company_id, user_id, featured and deleted_at are left out on
// purpose of the check in readForm: a form that names them has no effect on the post. Adding a key
// here opens it to both creating and editing.
const std::vector<FormField> &vehicleFields()
{
    static const std::vector<FormField> fields{
        {"truck_type", FieldKind::text, QStringLiteral("truck type")},
        {"equipment_type_id", FieldKind::integer, QStringLiteral("truck type")},
        {"current_city", FieldKind::text, QStringLiteral("current city")},
        {"current_city_id", FieldKind::integer, QStringLiteral("current city")},
        {"destination_preference", FieldKind::text, QStringLiteral("destination preference")},
        {"destination_city_id", FieldKind::integer, QStringLiteral("destination city")},
        {"capacity", FieldKind::number, QStringLiteral("capacity")},
        {"available_date", FieldKind::text, QStringLiteral("available date")},
        {"expires_at", FieldKind::text, QStringLiteral("expiry")},
    };
    return fields;
}

// Whatever is not the load kind gets the vehicle table, so a third kind would need its own branch
// here and in requiredKeys.
const std::vector<FormField> &fieldsOf(const PostKind &kind)
{
    return &kind == &loadKind() ? loadFields() : vehicleFields();
}

// The keys a new post cannot do without.
std::vector<std::string_view> requiredKeys(const PostKind &kind)
{
    // Each key listed must also stand in the kind's field table as a text field: the create route
    // looks up its label there and checks it for blanks as text.
    if (&kind == &loadKind()) {
        return {"origin_city", "destination_city", "pickup_at", "expires_at"};
    }
    return {"truck_type", "current_city", "available_date", "expires_at"};
}

// The form's known keys with their values in the stored kind, or the refusal.
std::optional<DevReply> readForm(const PostKind &kind, const json::object &form, json::object &out)
{
    // Goes through the table, not the form, so with several bad values the refusal names the one
    // that comes first in the table. By then out may hold earlier fields, so a caller must drop it
    // when a refusal comes back.
    for (const FormField &field : fieldsOf(kind)) {
        // An absent key is left out of the result. That is what lets an edit send just the fields
        // it changes.
        const json::value *v = form.if_contains(field.key);
        if (!v) {
            continue;
        }
        const QString key = QString::fromLatin1(field.key.data(), qsizetype(field.key.size()));
        // Null passes for every kind of field and is stored as null, which is how a form clears a
        // value. Required keys are checked separately by the callers.
        if (v->is_null()) {
            out[field.key] = nullptr;
            continue;
        }
        switch (field.kind) {
        case FieldKind::text:
            if (!v->is_string()) {
                return invalid(key, QStringLiteral("The %1 must be a text.").arg(field.label));
            }
            out[field.key] = *v;
            break;
        case FieldKind::number:
            if (v->is_number()) {
                out[field.key] = v->to_number<double>();
            } else if (v->is_string()) {
                bool ok = false;
                const double parsed = text(form, field.key).trimmed().toDouble(&ok);
                if (!ok) {
                    return invalid(key,
                                   QStringLiteral("The %1 must be a number.").arg(field.label));
                }
                out[field.key] = parsed;
            } else {
                return invalid(key, QStringLiteral("The %1 must be a number.").arg(field.label));
            }
            // as_double() holds here because every path that reaches this line has just stored a
            // double; it would throw on a value kept as an integer. Zero is allowed.
            if (out[field.key].as_double() < 0) {
                return invalid(key, QStringLiteral("The %1 may not be negative.").arg(field.label));
            }
            break;
        case FieldKind::integer:
            // Just a signed 64-bit integer passes. An id sent as "7" or 7.0 is refused, since the
            // parser keeps those as a string and a double.
            if (!v->is_int64()) {
                return invalid(key, QStringLiteral("The selected %1 is invalid.").arg(field.label));
            }
            out[field.key] = *v;
            break;
        case FieldKind::flag:
            if (!v->is_bool()) {
                return invalid(
                    key, QStringLiteral("The %1 field must be true or false.").arg(field.label));
            }
            out[field.key] = *v;
            break;
        }
    }
    return std::nullopt;
}

// The company's posts: those the user published, and those of the company that name no
// publisher (the demo data's); with the "company" scope, every post of the company for a
// user who may manage them all.
bool inScope(DevServer &server, qint64 userId, const json::object &post, bool wholeCompany)
{
    // The company has to match before anything else, so a publisher who has changed company loses
    // hold of the posts left with the old one. A user without a company has no posts in scope at
    // all.
    const std::optional<qint64> company = companyIdOf(server, userId);
    if (!company || integer(post, "company_id") != company) {
        return false;
    }
    // Asking for the whole company is not enough: without the permission the check falls through
    // to the narrower rule, so the user sees fewer posts and gets no error.
    if (wholeCompany && hasPermission(server, userId, "company.posts.manage_all")) {
        return true;
    }
    // With user 7 asking, a post by user 7 passes, a post by user 9 does not, and a post with no
    // user_id passes for every member of the company.
    const std::optional<qint64> publisher = integer(post, "user_id");
    return !publisher || *publisher == userId;
}

// Changing a post uses the wide scope in every case, so a user with the permission may change a
// colleague's post even when the list they came from showed just their own.
bool mayManage(DevServer &server, qint64 userId, const json::object &post)
{
    return inScope(server, userId, post, true);
}

void publishBoardChange(DevServer &server, const PostKind &kind, const json::object &post,
                        std::string_view action)
{
    // Carries the kind, action, id and status, not the post itself or its company. The status is
    // read from the record, so callers have to apply their change before publishing it.
    json::object data;
    data["kind"] = str(kind.noun);
    data["action"] = action;
    data["id"] = integer(post, "id").value_or(0);
    data["status"] = post.contains("status") ? post.at("status") : json::value(nullptr);
    server.publish(QString::fromLatin1(kBoardChannel.data(), qsizetype(kBoardChannel.size())),
                   QStringLiteral("diruzada.board.updated"), data);
}

// Builds a reference from the UTC year and month and the post's id. Id 42 in March 2030 gives
// "VL-3003-0042". Four digits is a minimum, not a limit: id 12345 gives "VL-3003-12345". The id
// keeps references of one month apart.
QString newReference(qint64 id)
{
    return QStringLiteral("VL-%1-%2")
        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyMM")))
        .arg(id, 4, 10, QLatin1Char('0'));
}

// The mask keeps 40 random bits, so the prefix is followed by at most ten hexadecimal digits,
// fewer when the number has leading zeros. Nothing checks for a repeat; distinct ids rest on
// chance.
QString shortRandomId(const char *prefix)
{
    return QString::fromLatin1(prefix) +
           QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffull, 16);
}

// Times posts carry, without a time zone: "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd".
std::optional<QDateTime> postTime(const QString &value)
{
    // The pattern has no zone, so the result is in the server's local time, matching the
    // currentDateTime() it is compared with when an expiry is set.
    QDateTime t = QDateTime::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) {
        t = QDateTime::fromString(value.trimmed(), Qt::ISODate);
    }
    if (!t.isValid()) {
        const QDate day = QDate::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid()) {
            t = QDateTime(day, QTime(23, 59));
        }
    }
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// Every text contains the empty string, so an empty needle matches any post. Callers deal with
// blank input before they come here.
bool containsText(const json::object &post, std::string_view key, const QString &needle)
{
    return text(post, key).contains(needle, Qt::CaseInsensitive);
}

bool matchesSearch(const json::object &post, const QString &search)
{
    // A blank search places no restriction, so the list without a search term shows everything in
    // scope.
    if (search.trimmed().isEmpty()) {
        return true;
    }
    const QString needle = search.trimmed();
    // One list covers loads and vehicles alike; keys that belong to the other kind just find
    // nothing to match. One hit in any of them is enough.
    for (std::string_view key : {"reference_number", "origin_city", "origin_country",
                                 "destination_city", "destination_country", "equipment_type",
                                 "notes", "truck_type", "current_city", "destination_preference"}) {
        if (containsText(post, key, needle)) {
            return true;
        }
    }
    return false;
}

// Whether a new load is one a saved filter asks to be told about.
bool filterMatches(const json::object &filters, const json::object &load)
{
    // All conditions must hold, and the first that fails decides. Keys not handled below, and
    // blank texts, set no condition, so an empty filter matches every load.
    for (const auto &entry : filters) {
        const std::string_view key = entry.key();
        const json::value &v = entry.value();
        // Empty for anything that is not a string. The text conditions below then skip themselves,
        // while the flag and number conditions look at the value itself.
        const QString wanted = v.is_string() ? QString::fromUtf8(v.get_string().data(),
                                                                 qsizetype(v.get_string().size()))
                                                   .trimmed()
                                             : QString();
        // A place may be given as a city or a country: "Durr" matches the city Durrës, and a
        // country's text matches through the second field. The load fails only when neither
        // contains it.
        if (key == "origin" && !wanted.isEmpty()) {
            if (!containsText(load, "origin_city", wanted) &&
                !containsText(load, "origin_country", wanted)) {
                return false;
            }
        } else if (key == "destination" && !wanted.isEmpty()) {
            if (!containsText(load, "destination_city", wanted) &&
                !containsText(load, "destination_country", wanted)) {
                return false;
            }
        } else if ((key == "origin_country" || key == "destination_country") && !wanted.isEmpty()) {
            // Countries given under their own key have to be equal apart from case, unlike the
            // looser "origin" and "destination" above, where a part is enough.
            if (text(load, key).compare(wanted, Qt::CaseInsensitive) != 0) {
                return false;
            }
        } else if ((key == "equipment" || key == "equipment_type") && !wanted.isEmpty()) {
            if (!containsText(load, "equipment_type", wanted)) {
                return false;
            }
        } else if (key == "urgent_only") {
            // Accepts the ways a flag may have been saved: true, 1, "1" or "true". Anything else
            // leaves the condition off, so loads that are not urgent pass as well.
            const bool on = v == true || (v.is_int64() && v.get_int64() == 1) ||
                            wanted == QLatin1String("1") || wanted == QLatin1String("true");
            if (on && !(load.contains("urgent") && load.at("urgent") == true)) {
                return false;
            }
        } else if (key == "weight" || key == "rate") {
            bool ok = false;
            // ok is set just by the text conversion, so the check below asks for it only when the
            // value was not a number already. Unreadable text, such as a blank one, drops the
            // condition and does not reject the load.
            const double limit = v.is_number() ? v.to_number<double>() : wanted.toDouble(&ok);
            if (!v.is_number() && !ok) {
                continue;
            }
            const json::value *own = load.if_contains(key);
            const double value = own && own->is_number() ? own->to_number<double>() : 0;
            // Weight is an upper limit and rate a lower one: a weight filter of 20000 passes 18000
            // and rejects 24000, a rate filter of 900 passes 1000 and rejects 800. A load lacking
            // the number counts as 0, so it passes that weight limit but fails the rate one.
            if (key == "weight" ? value > limit : value < limit) {
                return false;
            }
        }
    }
    return true;
}

// Tells the users whose saved filters with push alerts match a new load, in their inbox and
// on their private channel.
void notifyFilterMatches(DevServer &server, const json::object &load)
{
    const std::optional<qint64> publisherCompany = integer(load, "company_id");
    // The notifications are built first and stored and sent in a second loop, so the saved filters
    // are read to the end before anything is added or published.
    std::vector<json::object> created;
    for (const json::value &f : server.collection("saved_load_filters")) {
        const json::object &filter = f.as_object();
        const std::optional<qint64> owner = integer(filter, "user_id");
        // Skips filters without an owner, those whose push flag is not exactly true, and those of
        // users in the company that published the load, who need no word of their own post.
        if (!owner || !(filter.contains("push_enabled") && filter.at("push_enabled") == true) ||
            companyIdOf(server, *owner) == publisherCompany) {
            continue;
        }
        const json::value *filters = filter.if_contains("filters");
        if (!filters || !filters->is_object() || !filterMatches(filters->get_object(), load)) {
            continue;
        }
        json::object n;
        // Each matching filter makes its own notification, so a user with two matching filters
        // gets two entries, told apart by the filter's name in the title.
        n["id"] = str(shortRandomId("ntf_"));
        n["user_id"] = *owner;
        n["category"] = "load_match";
        n["title"] = str(QStringLiteral("New load for \"%1\"").arg(text(filter, "name")));
        n["body"] = str(QStringLiteral("%1 \u2192 %2, %3")
                            .arg(text(load, "origin_city"), text(load, "destination_city"),
                                 text(load, "equipment_type")));
        n["deep_link"] = nullptr;
        // Null marks the entry as unread for the dashboard and the inbox.
        n["read_at"] = nullptr;
        n["created_at"] = str(nowIso());
        created.push_back(std::move(n));
    }
    for (json::object &n : created) {
        // Stores a copy while user_id is still in it, since the inbox finds a user's entries by
        // that key. The id is erased after this, from the copy that is sent out.
        server.collection("notifications").push_back(n);
        const qint64 owner = integer(n, "user_id").value_or(0);
        n.erase("user_id");
        json::object data;
        data["notification"] = n;
        server.publish(QStringLiteral("private-user.%1").arg(owner),
                       QStringLiteral("notification.created"), data);
    }
}

// The post of the request's {id} that the user may manage, or the refusal.
struct PostAccess
{
    // Points into the stored collection, so writing through it changes the record itself. It is
    // null exactly when refusal is set; callers test refusal first and dereference after.
    json::object *post = nullptr;
    std::optional<DevReply> refusal;
};

// Tells a post that does not exist (404) from one the user may not change (403). Deleted posts are
// handed out as well, because restoring needs them; the routes that must not touch one check
// postDeleted themselves.
PostAccess ownedPost(DevServer &server, const PostKind &kind, DevRequest &r)
{
    json::object *post = recordAt(server, r, kind.collection);
    if (!post) {
        return {nullptr, DevReply::error(404, QStringLiteral("%1 not found.").arg(kind.title))};
    }
    if (!mayManage(server, *r.userId, *post)) {
        return {nullptr,
                DevReply::error(403, QStringLiteral("You may not change this %1.").arg(kind.noun))};
    }
    return {post, std::nullopt};
}

// The company's plan limits the posts it has on offer at a time: "post_limits" of the
// company record, {"loads": n, "vehicles": n}; a kind without a number is not limited.
// Publishing, duplicating or restoring a post beyond it is refused with the plan's message.
std::optional<DevReply> beyondPostLimit(DevServer &server, const PostKind &kind, qint64 companyId)
{
    // No company record, no "post_limits" object or no number for this kind each mean no limit. A
    // limit of 0 is a real limit and refuses every post.
    const json::object *company = DevData::company(server, companyId);
    const json::value *limits = company ? company->if_contains("post_limits") : nullptr;
    if (!limits || !limits->is_object()) {
        return std::nullopt;
    }
    const std::optional<qint64> limit = integer(limits->get_object(), kind.collection);
    if (!limit) {
        return std::nullopt;
    }
    // Counts the whole company's posts, whoever published them. Reserved posts take a place as
    // well as open ones; deleted posts and those in any other status free it.
    qint64 active = 0;
    for (const json::value &p : server.collection(kind.collection)) {
        const json::object &post = p.as_object();
        const QString status = text(post, "status");
        active += integer(post, "company_id") == companyId && !postDeleted(post) &&
                  (status == QLatin1String("reserved") ||
                   status == QString::fromLatin1(kind.open.data(), qsizetype(kind.open.size())));
    }
    // Asks whether one more fits: with a limit of 5, four active posts pass and five are refused.
    // The post in question must therefore not be counted yet, so callers check before they store
    // or change it.
    if (active < *limit) {
        return std::nullopt;
    }
    return DevReply::error(
        403, QStringLiteral("Your plan allows %1 active %2 posts at a time. Upgrade your plan "
                            "or close a post to publish another.")
                 .arg(*limit)
                 .arg(kind.noun));
}

// The post goes out with its company added, as on the board, so a client gets the same shape from
// every change.
DevReply postReply(DevServer &server, const json::object &post, int status = 200)
{
    return DevReply::json(wrap(withCompany(server, post)), status);
}

// Registers the routes for one kind. The handlers keep references to server and kind and run long
// after this returns, so both must live as long as the routes; loadKind() and vehicleKind() do,
// being statics.
void registerPostKind(DevServer &server, const PostKind &kind)
{
    const QString plural =
        QString::fromLatin1(kind.collection.data(), qsizetype(kind.collection.size()));
    // Creating, editing and deleting use the public path, such as /api/loads/{id}. The user's own
    // list and the status, duplicate and restore actions go under /api/my.
    const QString base = QStringLiteral("/api/") + plural;
    const QString mine = QStringLiteral("/api/my/") + plural;

    server.route(QStringLiteral("POST"), base, [&server, &kind](DevRequest &r) {
        const json::object form = r.json();
        json::object fields;
        // Nothing is stored until every check has passed, and the id is asked for after them too.
        if (std::optional<DevReply> refusal = readForm(kind, form, fields)) {
            return *refusal;
        }
        for (std::string_view key : requiredKeys(kind)) {
            // Missing, null and blank values are all refused here, which readForm alone would let
            // through for a required key.
            if (text(fields, key).trimmed().isEmpty()) {
                const FormField *field = nullptr;
                // Finds the label for the message. It relies on every required key being in the
                // field table; one that is not would leave field null for the line that uses it.
                for (const FormField &f : fieldsOf(kind)) {
                    field = f.key == key ? &f : field;
                }
                return invalid(QString::fromLatin1(key.data(), qsizetype(key.size())),
                               QStringLiteral("The %1 field is required.").arg(field->label));
            }
        }
        const std::optional<qint64> company = companyIdOf(server, *r.userId);
        if (!company) {
            return DevReply::error(403, QStringLiteral("Only company members can publish posts."));
        }
        // Comes before the post is added, as beyondPostLimit counts the stored posts and asks
        // whether there is room for one more.
        if (std::optional<DevReply> refusal = beyondPostLimit(server, kind, *company)) {
            return *refusal;
        }
        const qint64 id = server.nextId(kind.collection);
        json::object post;
        post["id"] = id;
        if (&kind == &loadKind()) {
            // A reference typed by the user is kept, trimmed; a blank one is replaced by one made
            // from the new id. The loop below skips this key so that the raw form value does not
            // overwrite the result.
            const QString reference = text(fields, "reference_number").trimmed();
            post["reference_number"] = str(reference.isEmpty() ? newReference(id) : reference);
        }
        post["company_id"] = *company;
        post["user_id"] = *r.userId;
        // The id, company and publisher set above cannot be overwritten here, because fields holds
        // just the keys of the kind's table.
        for (const auto &entry : fields) {
            if (entry.key() != "reference_number") {
                post[entry.key()] = entry.value();
            }
        }
        if (&kind == &loadKind()) {
            // The defaults differ in what they replace: a blank currency becomes EUR, while urgent
            // becomes false when the key is absent and stays null if the form sent null.
            if (text(post, "currency").isEmpty()) {
                post["currency"] = "EUR";
            }
            if (!post.contains("urgent")) {
                post["urgent"] = false;
            }
        }
        // Set after the form's values are copied in. A null deleted_at marks the post as not
        // deleted.
        post["featured"] = false;
        post["status"] = kind.open;
        post["created_at"] = str(nowIso());
        post["deleted_at"] = nullptr;
        // The collection gets a copy; the local post stays valid for the event, the alerts and the
        // reply, whatever happens to the array meanwhile.
        server.collection(kind.collection).push_back(post);
        publishBoardChange(server, kind, post, "created");
        // Saved filters are for loads, so a new vehicle alerts nobody. This is also the one place
        // that sends such alerts: duplicating or restoring a load does not.
        if (&kind == &loadKind()) {
            notifyFilterMatches(server, post);
        }
        return postReply(server, post, 201);
    });

    server.route(
        QStringLiteral("PUT"), base + QStringLiteral("/{id}"), [&server, &kind](DevRequest &r) {
            PostAccess access = ownedPost(server, kind, r);
            if (access.refusal) {
                return *access.refusal;
            }
            if (postDeleted(*access.post)) {
                return DevReply::error(
                    422, QStringLiteral("Restore the %1 before editing it.").arg(kind.noun));
            }
            // Read into a separate object, so a refused value leaves the stored post as it was,
            // even when other fields in the form were fine.
            json::object fields;
            if (std::optional<DevReply> refusal = readForm(kind, r.json(), fields)) {
                return *refusal;
            }
            // A required key may be left out of an edit, which keeps its old value, but it may not
            // be blanked. Sending origin_city as "" or null is refused; leaving it out is not.
            for (std::string_view key : requiredKeys(kind)) {
                if (fields.contains(key) && text(fields, key).trimmed().isEmpty()) {
                    return invalid(QString::fromLatin1(key.data(), qsizetype(key.size())),
                                   QStringLiteral("The field may not be empty."));
                }
            }
            // Merges: keys the form did not name keep their values. Status is not among the form's
            // keys, so it changes through the status route alone, where the plan limit and expiry
            // are checked.
            for (const auto &entry : fields) {
                (*access.post)[entry.key()] = entry.value();
            }
            (*access.post)["updated_at"] = str(nowIso());
            publishBoardChange(server, kind, *access.post, "updated");
            return postReply(server, *access.post);
        });

    server.route(QStringLiteral("DELETE"), base + QStringLiteral("/{id}"),
                 [&server, &kind](DevRequest &r) {
                     PostAccess access = ownedPost(server, kind, r);
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     // A second delete is refused, so the time of the first one is not
                     // overwritten.
                     if (postDeleted(*access.post)) {
                         return DevReply::error(
                             422, QStringLiteral("The %1 is already deleted.").arg(kind.noun));
                     }
                     // Kept, so that it can be restored from the deleted posts.
                     (*access.post)["deleted_at"] = str(nowIso());
                     // The status is untouched by deleting, so the event still carries the old
                     // one; the action is what tells that the post is gone.
                     publishBoardChange(server, kind, *access.post, "deleted");
                     json::object answer;
                     answer["message"] = str(QStringLiteral("%1 deleted.").arg(kind.title));
                     return DevReply::json(answer);
                 });

    server.route(QStringLiteral("GET"), mine, [&server, &kind](DevRequest &r) {
        const QString status = r.queryValue(QStringLiteral("status"));
        const QString search = r.queryValue(QStringLiteral("search"));
        const bool wholeCompany = r.queryValue(QStringLiteral("scope")) == QLatin1String("company");
        // Holds pointers into the collection to avoid copying posts that do not make the page.
        // They stay valid because nothing in this handler adds or removes posts.
        std::vector<const json::object *> found;
        for (const json::value &p : server.collection(kind.collection)) {
            const json::object &post = p.as_object();
            if (!inScope(server, *r.userId, post, wholeCompany) || !matchesSearch(post, search)) {
                continue;
            }
            // "deleted" is not a stored status but asks for posts with a deletion time, whatever
            // their status. Any other value, or none, hides deleted posts, and an empty status
            // means all the rest.
            if (status == QLatin1String("deleted")) {
                if (!postDeleted(post)) {
                    continue;
                }
            } else if (postDeleted(post) || (!status.isEmpty() && text(post, "status") != status)) {
                continue;
            }
            found.push_back(&post);
        }
        // Highest id first, so the latest posts lead. A post without an id counts as 0 and goes
        // last.
        std::stable_sort(found.begin(), found.end(), [](const auto *a, const auto *b) {
            return integer(*a, "id").value_or(0) > integer(*b, "id").value_or(0);
        });
        const qint64 perPage = perPageOf(r);
        json::array page;
        for (std::size_t i = 0; i < found.size() && qint64(i) < perPage; ++i) {
            page.push_back(withCompany(server, *found[i]));
        }
        json::object body = wrap(std::move(page));
        json::object meta;
        // The number of all matches, taken before the page is cut, so a client can tell that there
        // are more than it received.
        meta["total"] = std::int64_t(found.size());
        meta["per_page"] = perPage;
        body["meta"] = std::move(meta);
        return DevReply::json(body);
    });

    server.route(
        QStringLiteral("POST"), mine + QStringLiteral("/{id}/status"),
        [&server, &kind](DevRequest &r) {
            PostAccess access = ownedPost(server, kind, r);
            if (access.refusal) {
                return *access.refusal;
            }
            // A reference to the stored record, so the checks that follow must all come before the
            // first write to it.
            json::object &post = *access.post;
            if (postDeleted(post)) {
                return DevReply::error(
                    422,
                    QStringLiteral("Restore the %1 before changing its status.").arg(kind.noun));
            }
            const json::object body = r.json();
            const QString status = text(body, "status");
            // Each kind accepts its own statuses: "completed" passes for a load and is refused for
            // a vehicle. A missing status is refused here too, as it is not in the list.
            if (!kind.statuses.contains(status)) {
                return invalid(QStringLiteral("status"),
                               QStringLiteral("The selected status is invalid."));
            }
            // Leaving "expired" for any other status counts as reopening and needs a new expiry,
            // since the old one belongs to a post that has run out.
            const bool reopening = text(post, "status") == QLatin1String("expired") &&
                                   status != QLatin1String("expired");
            const QString open = QString::fromLatin1(kind.open.data(), qsizetype(kind.open.size()));
            const auto offered = [&open](const QString &s) {
                return s == open || s == QLatin1String("reserved");
            };
            // The limit matters just when a post starts to take a place. Going from open to
            // reserved is not checked, because the post is already counted: with a limit of 5 and
            // 5 active posts, the check would refuse that harmless change.
            if (offered(status) && !offered(text(post, "status"))) {
                if (std::optional<DevReply> refusal =
                        beyondPostLimit(server, kind, integer(post, "company_id").value_or(0))) {
                    return *refusal;
                }
            }
            // A new expiry may come with any status change, not just a reopening, and must then be
            // later than now. A null is treated as if it had not been sent.
            if (body.contains("expires_at") && !body.at("expires_at").is_null()) {
                const std::optional<QDateTime> expiry = postTime(text(body, "expires_at"));
                if (!expiry) {
                    return invalid(QStringLiteral("expires_at"),
                                   QStringLiteral("The expiry is not a valid time."));
                }
                if (*expiry <= QDateTime::currentDateTime()) {
                    return invalid(QStringLiteral("expires_at"),
                                   QStringLiteral("The expiry must be in the future."));
                }
                // The first write to the post; every refusal lies before it. The time is stored as
                // the client sent it, not as postTime read it.
                post["expires_at"] = body.at("expires_at");
            } else if (reopening) {
                return invalid(
                    QStringLiteral("expires_at"),
                    QStringLiteral("Choose a new expiry to reopen the %1.").arg(kind.noun));
            }
            post["status"] = str(status);
            post["updated_at"] = str(nowIso());
            publishBoardChange(server, kind, post, "status");
            return postReply(server, post);
        });

    server.route(
        QStringLiteral("POST"), mine + QStringLiteral("/{id}/duplicate"),
        [&server, &kind](DevRequest &r) {
            PostAccess access = ownedPost(server, kind, r);
            if (access.refusal) {
                return *access.refusal;
            }
            if (postDeleted(*access.post)) {
                return DevReply::error(
                    422, QStringLiteral("Restore the %1 before duplicating it.").arg(kind.noun));
            }
            // The copy goes on offer whatever the original's status, so it always needs a free
            // place, even when the original is completed or expired.
            if (std::optional<DevReply> refusal = beyondPostLimit(
                    server, kind, integer(*access.post, "company_id").value_or(0))) {
                return *refusal;
            }
            // Taken as a full copy before the push below, which may move the array's elements and
            // leave access.post pointing nowhere. Fields not reset here, such as cities, notes and
            // expires_at, carry over.
            json::object copy = *access.post;
            const qint64 id = server.nextId(kind.collection);
            copy["id"] = id;
            if (&kind == &loadKind()) {
                copy["reference_number"] = str(newReference(id));
            }
            // The copy belongs to whoever made it, while company_id stays that of the original. A
            // manager who duplicates a colleague's post thus becomes its publisher.
            copy["user_id"] = *r.userId;
            copy["status"] = kind.open;
            copy["featured"] = false;
            // Advertising belongs to the original post, so the copy starts without the label,
            // colour and advertisement id, and not featured.
            copy.erase("advertisement_label");
            copy.erase("advertisement_highlight_color");
            copy.erase("active_advertisement_id");
            copy.erase("updated_at");
            copy["created_at"] = str(nowIso());
            copy["deleted_at"] = nullptr;
            server.collection(kind.collection).push_back(copy);
            // Announced as "created", since for the board a duplicate is simply another new post.
            publishBoardChange(server, kind, copy, "created");
            return postReply(server, copy, 201);
        });

    server.route(QStringLiteral("POST"), mine + QStringLiteral("/{id}/restore"),
                 [&server, &kind](DevRequest &r) {
                     PostAccess access = ownedPost(server, kind, r);
                     if (access.refusal) {
                         return *access.refusal;
                     }
                     if (!postDeleted(*access.post)) {
                         return DevReply::error(
                             422, QStringLiteral("The %1 is not deleted.").arg(kind.noun));
                     }
                     // Deleting left the status alone, so the post comes back as it was: a load
                     // deleted while reserved returns as reserved.
                     const QString status = text(*access.post, "status");
                     const bool onOffer =
                         status == QLatin1String("reserved") ||
                         status ==
                             QString::fromLatin1(kind.open.data(), qsizetype(kind.open.size()));
                     // A deleted post is not counted against the limit, so one coming back on
                     // offer needs a free place. The check must run before deleted_at is cleared,
                     // or the post would count itself. An expired or completed post returns
                     // without it.
                     if (onOffer) {
                         if (std::optional<DevReply> refusal = beyondPostLimit(
                                 server, kind, integer(*access.post, "company_id").value_or(0))) {
                             return *refusal;
                         }
                     }
                     (*access.post)["deleted_at"] = nullptr;
                     publishBoardChange(server, kind, *access.post, "restored");
                     return postReply(server, *access.post);
                 });
}

void registerPostRoutes(DevServer &server)
{
    registerPostKind(server, loadKind());
    registerPostKind(server, vehicleKind());
}

// A notification of the user by its text id.
json::object *notificationOf(DevServer &server, qint64 userId, const QString &id)
{
    // Matches the owner as well as the id, so another user's notification looks the same as one
    // that does not exist. The pointer leads into the collection and lets the caller mark the
    // entry in place.
    for (json::value &n : server.collection("notifications")) {
        json::object &o = n.as_object();
        if (integer(o, "user_id") == userId && text(o, "id") == id) {
            return &o;
        }
    }
    return nullptr;
}

// A missing read_at means the same as a null one, so entries need not carry the key.
bool unread(const json::object &notification)
{
    const json::value *at = notification.if_contains("read_at");
    return !at || at->is_null();
}

void registerInboxRoutes(DevServer &server)
{
    server.route(QStringLiteral("POST"), QStringLiteral("/api/notifications/read-all"),
                 [&server](DevRequest &r) {
                     qint64 updated = 0;
                     // Taken once, so all entries marked by one request carry the same time.
                     const QString now = nowIso();
                     for (json::value &n : server.collection("notifications")) {
                         json::object &o = n.as_object();
                         if (integer(o, "user_id") == r.userId && unread(o)) {
                             o["read_at"] = str(now);
                             ++updated;
                         }
                     }
                     json::object data;
                     data["updated"] = updated;
                     json::object body = wrap(std::move(data));
                     // Zero without counting again, as the loop has just marked every unread entry
                     // of this user.
                     json::object meta;
                     meta["unread_count"] = 0;
                     body["meta"] = std::move(meta);
                     return DevReply::json(body);
                 });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/notifications/{id}/read"),
                 [&server](DevRequest &r) {
                     json::object *n =
                         notificationOf(server, *r.userId, r.params.value(QStringLiteral("id")));
                     if (!n) {
                         return DevReply::error(404, QStringLiteral("Notification not found."));
                     }
                     // An entry already read keeps its first reading time, so repeating the
                     // request changes nothing and gives the same answer.
                     if (unread(*n)) {
                         (*n)["read_at"] = str(nowIso());
                     }
                     json::object out = *n;
                     out.erase("user_id");
                     return DevReply::json(wrap(std::move(out)));
                 });
}

// Letters without their accents, lower case: "Durrës" is found by "durres".
QString folded(const QString &text)
{
    // Form D splits an accented letter into its base and a combining mark, so "ë" becomes "e" plus
    // a mark that the loop drops. Letters with no such split, like "ø", stay as they are and are
    // not found by "o".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c.toCaseFolded());
        }
    }
    return out;
}

// The signed-in user's saved filter of the route's {id}, or the 404.
PathRecord savedFilterOf(DevServer &server, const DevRequest &r)
{
    // The owner is part of the condition, so another user's filter gives the same 404 as an
    // unknown id.
    return pathRecord(
        server, r, "saved_load_filters", QStringLiteral("Saved filter not found."),
        [&r](const json::object &filter) { return integer(filter, "user_id") == *r.userId; });
}

// The filter's name, push flag and filter map from a request body, checked.
std::optional<DevReply> readFilter(const json::object &body, json::object &filter)
{
    // All checks come before the first write, so on a refusal the caller's object is unchanged.
    // The filter map's contents are not checked; filterMatches passes over keys it does not know.
    const QString name = text(body, "name").trimmed();
    if (name.isEmpty()) {
        return invalid(QStringLiteral("name"), QStringLiteral("The name field is required."));
    }
    const json::value *push = body.if_contains("push_enabled");
    if (push && !push->is_null() && !push->is_bool()) {
        return invalid(QStringLiteral("push_enabled"),
                       QStringLiteral("The push enabled field must be true or false."));
    }
    const json::value *filters = body.if_contains("filters");
    if (filters && !filters->is_null() && !filters->is_object()) {
        return invalid(QStringLiteral("filters"),
                       QStringLiteral("The filters field must be an object."));
    }
    filter["name"] = str(name);
    // Absent and null both become false, and a missing filter map becomes an empty one. An update
    // therefore replaces all three values: leaving out push_enabled switches the alerts off.
    filter["push_enabled"] = push && push->is_bool() && push->get_bool();
    filter["filters"] = filters && filters->is_object() ? *filters : json::value(json::object());
    return std::nullopt;
}

// The filter as clients see it, without its owner. It returns a copy, so the stored record keeps
// the user_id it is looked up by.
json::object filterOut(const json::object &filter)
{
    json::object out = filter;
    out.erase("user_id");
    return out;
}

// A user has at most one draft of each kind, as the PUT route adds a record only when this finds
// none. The pointer leads into the collection and is good until drafts are added or removed.
json::object *draftOf(DevServer &server, qint64 userId, const QString &kind)
{
    for (json::value &d : server.collection("drafts")) {
        json::object &o = d.as_object();
        if (integer(o, "user_id") == userId && text(o, "kind") == kind) {
            return &o;
        }
    }
    return nullptr;
}

// These names match the nouns of the two post kinds but are written out separately, so a new kind
// has to be added here as well.
bool knownDraftKind(const QString &kind)
{
    return kind == QLatin1String("load") || kind == QLatin1String("vehicle");
}

// With no draft the reply still has all its keys, payload and updated_at being null. A stored
// draft must hold both, since at() throws on a missing key; the PUT route sets them together.
json::object draftOut(const QString &kind, const json::object *draft)
{
    json::object out;
    out["kind"] = str(kind);
    out["payload"] = draft ? draft->at("payload") : json::value(nullptr);
    out["updated_at"] = draft ? draft->at("updated_at") : json::value(nullptr);
    return out;
}

void registerFilterAndDraftRoutes(DevServer &server)
{
    server.route(QStringLiteral("POST"), QStringLiteral("/api/saved-load-filters"),
                 [&server](DevRequest &r) {
                     json::object filter;
                     filter["id"] = server.nextId("saved_load_filters");
                     // Set from the session, not the body. readFilter writes just the name, flag
                     // and map, so a request cannot save a filter for someone else.
                     filter["user_id"] = *r.userId;
                     if (std::optional<DevReply> refusal = readFilter(r.json(), filter)) {
                         return *refusal;
                     }
                     server.collection("saved_load_filters").push_back(filter);
                     return DevReply::json(wrap(filterOut(filter)), 201);
                 });

    server.route(QStringLiteral("PUT"), QStringLiteral("/api/saved-load-filters/{id}"),
                 [&server](DevRequest &r) {
                     const auto [filter, missing] = savedFilterOf(server, r);
                     if (missing) {
                         return *missing;
                     }
                     // Checked on a copy that then replaces the stored filter, which keeps its id
                     // and user_id because the copy brings them along.
                     json::object next = *filter;
                     if (std::optional<DevReply> refusal = readFilter(r.json(), next)) {
                         return *refusal;
                     }
                     *filter = std::move(next);
                     return DevReply::json(wrap(filterOut(*filter)));
                 });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/saved-load-filters/{id}"),
                 [&server](DevRequest &r) {
                     const auto [filter, missing] = savedFilterOf(server, r);
                     if (missing) {
                         return *missing;
                     }
                     json::array &all = server.collection("saved_load_filters");
                     // erase() needs an iterator, so the record is found again by its address.
                     // Comparing contents could hit an equal filter instead. This relies on the
                     // pointer leading into this same array.
                     all.erase(std::find_if(all.begin(), all.end(), [filter](const json::value &v) {
                         return &v.as_object() == filter;
                     }));
                     json::object answer;
                     answer["message"] = "Saved filter deleted.";
                     return DevReply::json(answer);
                 });

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/locations/cities"), [&server](DevRequest &r) {
            // The query and the city names go through the same folding, so case and accents make
            // no difference on either side.
            const QString query = folded(r.queryValue(QStringLiteral("query")).trimmed());
            std::vector<std::pair<int, const json::object *>> found;
            // With fewer than two letters the search is skipped and the answer is an empty list,
            // not an error.
            if (query.size() >= 2) {
                // The seed's cities, then those of the city table that the seed lacks.
                QSet<qint64> ids;
                // Run once for each source with the same ids and found. It keeps pointers into the
                // arrays it is given, so both must outlive the building of the reply.
                const auto search = [&](const json::array &cities) {
                    for (const json::value &c : cities) {
                        const qint64 id = integer(c.as_object(), "id").value_or(0);
                        if (ids.contains(id)) {
                            continue;
                        }
                        // Noted before the name is compared, so a seed city hides the table's
                        // record of the same id even when the seed's own name does not match.
                        ids.insert(id);
                        const QString name = folded(text(c.as_object(), "name"));
                        // Rank 0 is for a match at the start and rank 1 for one further in: "dur"
                        // gives Durrës rank 0, while "ran" gives Tirana rank 1. The sort below
                        // keeps the order within a rank, so seed cities come before the table's.
                        if (name.startsWith(query)) {
                            found.push_back({0, &c.as_object()});
                        } else if (name.contains(query)) {
                            found.push_back({1, &c.as_object()});
                        }
                    }
                };
                search(server.collection("cities"));
                search(cityTable());
            }
            // Names that begin with the query first.
            std::stable_sort(found.begin(), found.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            json::array out;
            // Cut after sorting, so matches at the start of a name push the others out when there
            // are more than kCityResults.
            for (std::size_t i = 0; i < found.size() && qint64(i) < kCityResults; ++i) {
                out.push_back(*found[i].second);
            }
            return DevReply::json(wrap(std::move(out)));
        });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/drafts/{kind}/default"),
                 [&server](DevRequest &r) {
                     const QString kind = r.params.value(QStringLiteral("kind"));
                     if (!knownDraftKind(kind)) {
                         return DevReply::error(404, QStringLiteral("Unknown draft kind."));
                     }
                     // A user without a draft gets a normal reply with a null payload, not a 404,
                     // which is kept for unknown kinds.
                     return DevReply::json(wrap(draftOut(kind, draftOf(server, *r.userId, kind))));
                 });

    server.route(QStringLiteral("PUT"), QStringLiteral("/api/drafts/{kind}/default"),
                 [&server](DevRequest &r) {
                     const QString kind = r.params.value(QStringLiteral("kind"));
                     if (!knownDraftKind(kind)) {
                         return DevReply::error(404, QStringLiteral("Unknown draft kind."));
                     }
                     const json::object body = r.json();
                     const json::value *payload = body.if_contains("payload");
                     // Just the outer shape is checked; the contents are stored as sent, so a
                     // half-filled form can be saved.
                     if (!payload || !payload->is_object()) {
                         return invalid(QStringLiteral("payload"),
                                        QStringLiteral("The payload must be an object."));
                     }
                     json::object *draft = draftOf(server, *r.userId, kind);
                     if (!draft) {
                         json::object fresh;
                         fresh["user_id"] = *r.userId;
                         fresh["kind"] = str(kind);
                         server.collection("drafts").push_back(std::move(fresh));
                         // Fetched after the push, because adding an element may move the others;
                         // the new record is the last one. Payload and time are then set in the
                         // same way for new and existing drafts.
                         draft = &server.collection("drafts").back().as_object();
                     }
                     (*draft)["payload"] = *payload;
                     (*draft)["updated_at"] = str(nowIso());
                     return DevReply::json(wrap(draftOut(kind, draft)));
                 });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/drafts/{kind}/default"),
                 [&server](DevRequest &r) {
                     const QString kind = r.params.value(QStringLiteral("kind"));
                     if (!knownDraftKind(kind)) {
                         return DevReply::error(404, QStringLiteral("Unknown draft kind."));
                     }
                     json::array &all = server.collection("drafts");
                     const json::object *draft = draftOf(server, *r.userId, kind);
                     if (draft) {
                         // Found again by address, as erase() needs an iterator. The draft pointer
                         // came from this same array, so the search succeeds, and it is not used
                         // after the erase.
                         all.erase(
                             std::find_if(all.begin(), all.end(), [draft](const json::value &v) {
                                 return &v.as_object() == draft;
                             }));
                     }
                     // The same answer whether or not there was a draft, so a client may repeat
                     // the request or send it without checking first.
                     json::object answer;
                     answer["message"] = "Draft deleted.";
                     return DevReply::json(answer);
                 });
}

} // namespace

} // namespace BoardRoutes
