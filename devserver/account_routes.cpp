#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <algorithm>

namespace json = boost::json;

namespace DevData {

json::object publicUser(const json::object &user)
{
    json::object out = user;
    out.erase("password");
    return out;
}

const json::object *company(DevServer &server, qint64 id)
{
    for (const json::value &user : server.collection("users")) {
        if (const auto *c = user.as_object().if_contains("company"); c && c->is_object()) {
            const auto *cid = c->as_object().if_contains("id");
            if (cid && cid->is_int64() && cid->get_int64() == id) {
                return &c->as_object();
            }
        }
    }
    return nullptr;
}

QString text(const json::object &object, std::string_view key)
{
    const json::value *v = object.if_contains(key);
    if (!v || !v->is_string()) {
        return {};
    }
    return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
}

std::optional<qint64> integer(const json::object &object, std::string_view key)
{
    const json::value *v = object.if_contains(key);
    if (v && v->is_int64()) {
        return v->get_int64();
    }
    return std::nullopt;
}

json::string str(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString bearer(const DevRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    return authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7))
                                               : QString();
}

} // namespace DevData

namespace {

using DevData::integer;

json::object wrap(json::value data)
{
    json::object body;
    body["data"] = std::move(data);
    return body;
}

json::object defaultPreferences()
{
    return json::parse(R"({"theme_mode":"system","language":"en","font_scale":100,
        "last_seen_visibility":"everyone","profile_picture_visibility":"everyone",
        "about_visibility":"everyone","enter_is_send":true,"chat_wallpaper_enabled":true,
        "chat_wallpaper_key":"default","chat_wallpaper_doodles":true,
        "read_receipts_enabled":true,"startup_view":"diruzada","start_at_login":true,
        "minimize_to_system_tray":true})")
        .as_object();
}

json::object defaultNotificationPreferences()
{
    return json::parse(R"({"new_messages":true,"load_matches":true,"load_status_updates":true,
        "safety_alerts":true,"sound_enabled":true,"verification_updates":true,
        "expiry_updates":true,"support_updates":true,"billing_updates":true,
        "advertising_updates":true,"security_updates":true,"push_enabled":true,
        "email_enabled":false,"inbox_enabled":true})")
        .as_object();
}

// The defaults with what the user stored on top, in the defaults' key order.
json::object storedSettings(DevServer &server, std::string_view collection, qint64 userId,
                            json::object defaults)
{
    json::value &all = server.data()[collection];
    if (!all.is_object()) {
        all = json::object();
    }
    const std::string key = std::to_string(userId);
    if (const auto *stored = all.as_object().if_contains(key); stored && stored->is_object()) {
        for (const auto &entry : stored->as_object()) {
            if (defaults.contains(entry.key())) {
                defaults[entry.key()] = entry.value();
            }
        }
    }
    return defaults;
}

// Takes the known keys of the body whose kind matches the default's.
json::object mergeSettings(DevServer &server, std::string_view collection, qint64 userId,
                           const json::object &body, json::object defaults)
{
    json::object current = storedSettings(server, collection, userId, std::move(defaults));
    for (auto &entry : current) {
        const json::value *given = body.if_contains(entry.key());
        if (!given) {
            continue;
        }
        const bool sameKind = given->kind() == entry.value().kind() ||
                              (entry.value().is_int64() && given->is_number());
        if (!sameKind) {
            throw std::invalid_argument("The " + std::string(entry.key()) + " field is invalid.");
        }
        entry.value() =
            given->is_double() ? json::value(std::int64_t(given->get_double())) : *given;
    }
    server.data()[collection].as_object()[std::to_string(userId)] = current;
    return current;
}

json::object withCompany(DevServer &server, const json::object &post)
{
    json::object out = post;
    const std::optional<qint64> companyId = integer(post, "company_id");
    out.erase("company_id");
    const json::object *company = companyId ? DevData::company(server, *companyId) : nullptr;
    out["company"] = company ? json::value(*company) : json::value(nullptr);
    return out;
}

bool onBoard(const json::object &post, std::initializer_list<std::string_view> statuses)
{
    if (const auto *deleted = post.if_contains("deleted_at"); deleted && !deleted->is_null()) {
        return false;
    }
    const QString status = DevData::text(post, "status");
    return std::any_of(statuses.begin(), statuses.end(), [&](std::string_view s) {
        return status == QString::fromLatin1(s.data(), qsizetype(s.size()));
    });
}

bool listed(const json::value *array, qint64 id)
{
    if (!array || !array->is_array()) {
        return false;
    }
    for (const json::value &v : array->as_array()) {
        if (v.is_int64() && v.get_int64() == id) {
            return true;
        }
    }
    return false;
}

json::value userById(DevServer &server, qint64 id)
{
    const json::object *user = server.user(id);
    return user ? json::value(DevData::publicUser(*user)) : json::value(nullptr);
}

json::object messageOut(DevServer &server, const json::object &message)
{
    json::object out = message;
    const std::optional<qint64> sender = integer(message, "sender_id");
    out.erase("sender_id");
    out["sender"] = sender ? userById(server, *sender) : json::value(nullptr);
    out["reactions"] = json::array();
    return out;
}

std::optional<json::object> chatOut(DevServer &server, const json::object &chat, qint64 userId)
{
    const qint64 id = integer(chat, "id").value_or(0);
    json::object out;
    out["id"] = id;
    out["context_type"] = chat.contains("context_type") ? chat.at("context_type") : "load";
    out["started_by"] = userById(server, integer(chat, "started_by_id").value_or(0));
    json::array participants;
    if (const auto *ids = chat.if_contains("participant_ids"); ids && ids->is_array()) {
        for (const json::value &pid : ids->as_array()) {
            if (pid.is_int64()) {
                participants.push_back(userById(server, pid.get_int64()));
            }
        }
    }
    out["participants"] = std::move(participants);
    json::array messages;
    QString last;
    for (const json::value &m : server.collection("messages")) {
        if (integer(m.as_object(), "chat_room_id") == id) {
            messages.push_back(messageOut(server, m.as_object()));
            last = std::max(last, DevData::text(m.as_object(), "created_at"));
        }
    }
    out["messages"] = std::move(messages);
    qint64 unread = 0;
    if (const auto *counts = chat.if_contains("unread_counts"); counts && counts->is_object()) {
        if (const auto *n = counts->as_object().if_contains(std::to_string(userId));
            n && n->is_int64()) {
            unread = n->get_int64();
        }
    }
    out["unread_count"] = unread;
    const bool muted = listed(chat.if_contains("muted_by"), userId);
    const bool pinned = listed(chat.if_contains("pinned_by"), userId);
    const bool archived = listed(chat.if_contains("archived_by"), userId);
    out["is_muted"] = muted;
    out["muted_until"] = nullptr;
    out["is_pinned"] = pinned;
    out["pinned_at"] = pinned ? json::value(DevData::str(last)) : json::value(nullptr);
    out["is_archived"] = archived;
    out["archived_at"] = archived ? json::value(DevData::str(last)) : json::value(nullptr);
    json::value load = nullptr;
    if (const auto loadId = integer(chat, "load_id")) {
        if (const json::object *l = server.findById("loads", *loadId)) {
            load = withCompany(server, *l);
        }
    }
    json::value vehicle = nullptr;
    if (const auto vehicleId = integer(chat, "vehicle_id")) {
        if (const json::object *v = server.findById("vehicles", *vehicleId)) {
            vehicle = withCompany(server, *v);
        }
    }
    out["load"] = std::move(load);
    out["vehicle"] = std::move(vehicle);
    json::object reference;
    reference["id"] = id;
    reference["summary"] = chat.contains("reference") ? chat.at("reference") : "";
    out["latest_reference"] = std::move(reference);
    out["last_message_at"] =
        last.isEmpty() ? json::value(nullptr) : json::value(DevData::str(last));
    out["draft"] = nullptr;
    return out;
}

bool chatMatches(const json::object &chat, const QString &search)
{
    if (search.isEmpty()) {
        return true;
    }
    return QString::fromStdString(json::serialize(chat)).contains(search, Qt::CaseInsensitive);
}

// The reads of the full refresh: the board, the user's filters, inbox, blocked users and
// chats.
void registerRefreshReads(DevServer &server)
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

    server.route(QStringLiteral("GET"), QStringLiteral("/api/chats"), [&server](DevRequest &r) {
        const qint64 uid = *r.userId;
        const bool archivedView = r.queryValue(QStringLiteral("archived")) == QLatin1String("1");
        const QString search = r.queryValue(QStringLiteral("search")).trimmed();
        std::vector<json::object> out;
        for (const json::value &c : server.collection("chat_rooms")) {
            const auto &chat = c.as_object();
            if (!listed(chat.if_contains("participant_ids"), uid) ||
                listed(chat.if_contains("archived_by"), uid) != archivedView) {
                continue;
            }
            std::optional<json::object> room = chatOut(server, chat, uid);
            if (room && chatMatches(*room, search)) {
                out.push_back(std::move(*room));
            }
        }
        // Pinned chats first, then the latest conversation first.
        std::stable_sort(out.begin(), out.end(), [](const json::object &a, const json::object &b) {
            const bool pa = a.at("is_pinned").as_bool();
            const bool pb = b.at("is_pinned").as_bool();
            if (pa != pb) {
                return pa;
            }
            return DevData::text(a, "last_message_at") > DevData::text(b, "last_message_at");
        });
        json::array list;
        for (auto &room : out) {
            list.push_back(std::move(room));
        }
        return DevReply::json(wrap(list));
    });
}

} // namespace

// The signed-in user, the preferences and the password; and the reads of the full refresh.
void registerAccountRoutes(DevServer &server)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/api/me"), [&server](DevRequest &request) {
        return DevReply::json(wrap(DevData::publicUser(*server.user(*request.userId))));
    });

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/preferences"), [&server](DevRequest &r) {
            return DevReply::json(
                wrap(storedSettings(server, "preferences", *r.userId, defaultPreferences())));
        });
    server.route(
        QStringLiteral("PUT"), QStringLiteral("/api/preferences"), [&server](DevRequest &r) {
            const json::object body = r.json();
            const QString theme = DevData::text(body, "theme_mode");
            if (body.contains("theme_mode") && theme != QLatin1String("system") &&
                theme != QLatin1String("light") && theme != QLatin1String("dark")) {
                return DevReply::error(422, QStringLiteral("The selected theme mode is invalid."));
            }
            return DevReply::json(
                wrap(mergeSettings(server, "preferences", *r.userId, body, defaultPreferences())));
        });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/notification-preferences"),
                 [&server](DevRequest &r) {
                     return DevReply::json(
                         wrap(storedSettings(server, "notification_preferences", *r.userId,
                                             defaultNotificationPreferences())));
                 });
    server.route(QStringLiteral("PUT"), QStringLiteral("/api/notification-preferences"),
                 [&server](DevRequest &r) {
                     return DevReply::json(
                         wrap(mergeSettings(server, "notification_preferences", *r.userId, r.json(),
                                            defaultNotificationPreferences())));
                 });

    server.route(
        QStringLiteral("PUT"), QStringLiteral("/api/account/password"), [&server](DevRequest &r) {
            const json::object body = r.json();
            json::object &user = *server.user(*r.userId);
            const bool resetDue =
                user.contains("must_reset_password") && user.at("must_reset_password") == true;
            const QString password = DevData::text(body, "password");
            if (!resetDue &&
                DevData::text(body, "current_password") != DevData::text(user, "password")) {
                return DevReply::error(422, QStringLiteral("The current password is incorrect."));
            }
            if (password.size() < 8) {
                return DevReply::error(
                    422, QStringLiteral("The password must be at least 8 characters."));
            }
            if (DevData::text(body, "password_confirmation") != password) {
                return DevReply::error(422,
                                       QStringLiteral("The password confirmation does not match."));
            }
            user["password"] = DevData::str(password);
            user["must_reset_password"] = false;
            json::object answer;
            answer["message"] = "Password updated.";
            return DevReply::json(answer);
        });

    registerRefreshReads(server);
}
