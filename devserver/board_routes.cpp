#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <algorithm>
#include <vector>

namespace json = boost::json;

using namespace DevData;

// The board, the user's saved filters, equipment types, blocked users and the inbox.
void registerBoardRoutes(DevServer &server)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/api/dashboard"), [&server](DevRequest &r) {
        const qint64 uid = *r.userId;
        qint64 activeLoads = 0;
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
        json::array out;
        for (const json::value &l : server.collection("loads")) {
            if (onBoard(l.as_object(), {"open", "reserved"})) {
                out.push_back(withCompany(server, l.as_object()));
            }
        }
        return DevReply::json(wrap(out));
    });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/vehicles"), [&server](DevRequest &) {
        json::array out;
        for (const json::value &v : server.collection("vehicles")) {
            if (onBoard(v.as_object(), {"available", "reserved"})) {
                out.push_back(withCompany(server, v.as_object()));
            }
        }
        return DevReply::json(wrap(out));
    });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                 [&server](DevRequest &r) {
                     json::array out;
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
                         if (!o.contains("read_at") || o.at("read_at").is_null()) {
                             ++unread;
                         }
                         mine.push_back(std::move(entry));
                     }
                     std::stable_sort(mine.begin(), mine.end(), [](const auto &a, const auto &b) {
                         return DevData::text(a, "created_at") > DevData::text(b, "created_at");
                     });
                     json::array page;
                     for (std::size_t i = 0; i < mine.size() && qint64(i) < perPage; ++i) {
                         page.push_back(mine[i]);
                     }
                     json::object body = wrap(page);
                     json::object meta;
                     meta["unread_count"] = unread;
                     meta["total"] = std::int64_t(mine.size());
                     meta["per_page"] = perPage;
                     body["meta"] = meta;
                     return DevReply::json(body);
                 });
}
