/*
 * Registers the handlers through which a signed-in user reads and changes settings and password,
 * all working on the server's in-memory JSON data. Settings are kept per collection under the
 * user's id as text, and reads lay them over a set of defaults. Those defaults also act as the
 * schema: a key they lack is ignored, and a value of another kind is refused. An update goes
 * through the same read first, then checks the body and stores the merged result.
 */
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

namespace json = boost::json;

namespace AccountRoutes {

using DevData::integer;
using DevData::wrap;

namespace {

// Adding a key here makes it readable and writable at once. The kind of its value decides what an
// update may send, and its position decides the order in the reply.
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
    // A missing collection is created even on a read. mergeSettings relies on this, since its
    // as_object() call would throw on anything but an object.
    json::value &all = server.data()[collection];
    if (!all.is_object()) {
        all = json::object();
    }
    const std::string key = std::to_string(userId);
    if (const auto *stored = all.as_object().if_contains(key); stored && stored->is_object()) {
        for (const auto &entry : stored->as_object()) {
            // Stored keys that the defaults no longer have are dropped. Assigning to an existing
            // key keeps its place, which preserves the defaults' order.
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
    // Starting from the stored settings means that keys absent from the body keep their present
    // value.
    json::object current = storedSettings(server, collection, userId, std::move(defaults));
    for (auto &entry : current) {
        const json::value *given = body.if_contains(entry.key());
        if (!given) {
            continue;
        }
        // A whole-number setting accepts any JSON number, so 110.0 passes for font_scale. A string
        // or null there is refused, and so is a number for a boolean.
        const bool sameKind = given->kind() == entry.value().kind() ||
                              (entry.value().is_int64() && given->is_number());
        if (!sameKind) {
            // Thrown before anything is written back: changes already made to the local copy are
            // lost with it, and the stored settings stay as they were.
            throw std::invalid_argument("The " + std::string(entry.key()) + " field is invalid.");
        }
        // Fractions are cut off, so 112.7 is stored as 112. This also holds the setting to its
        // integer kind for the next comparison.
        entry.value() =
            given->is_double() ? json::value(std::int64_t(given->get_double())) : *given;
    }
    // Stores the full merged set, not just the keys sent. After a user's first update, a changed
    // default no longer affects that user.
    server.data()[collection].as_object()[std::to_string(userId)] = current;
    return current;
}

} // namespace

} // namespace AccountRoutes

// The signed-in user, the preferences and the password.
void registerAccountRoutes(DevServer &server)
{
    using namespace AccountRoutes;

    // The handlers here capture the server by reference, so it must outlive its routes. They also
    // dereference userId without a check and count on it being set before they run.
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
            // The kind check in mergeSettings would accept any string, so the permitted names are
            // tested here. Without the key in the body the test is skipped and the theme stays as
            // it is.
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
    // All the defaults in this group are booleans, so the kind check in mergeSettings is enough
    // and no values need testing here.
    server.route(QStringLiteral("PUT"), QStringLiteral("/api/notification-preferences"),
                 [&server](DevRequest &r) {
                     return DevReply::json(
                         wrap(mergeSettings(server, "notification_preferences", *r.userId, r.json(),
                                            defaultNotificationPreferences())));
                 });

    server.route(
        QStringLiteral("PUT"), QStringLiteral("/api/account/password"), [&server](DevRequest &r) {
            const json::object body = r.json();
            // A reference into the server's data, so the assignments at the end change the stored
            // user directly.
            json::object &user = *server.user(*r.userId);
            // A user who must reset the password is not asked for the current one. The contains()
            // test comes first because at() throws on a missing key.
            const bool resetDue =
                user.contains("must_reset_password") && user.at("must_reset_password") == true;
            const QString password = DevData::text(body, "password");
            if (!resetDue &&
                DevData::text(body, "current_password") != DevData::text(user, "password")) {
                return DevReply::error(422, QStringLiteral("The current password is incorrect."));
            }
            // Counts UTF-16 units, so an emoji outside the basic plane counts as two. The checks
            // run in turn and the first failure answers, with the user still unchanged.
            if (password.size() < 8) {
                return DevReply::error(
                    422, QStringLiteral("The password must be at least 8 characters."));
            }
            if (DevData::text(body, "password_confirmation") != password) {
                return DevReply::error(422,
                                       QStringLiteral("The password confirmation does not match."));
            }
            user["password"] = DevData::str(password);
            // With the flag cleared, the next password change asks for the current password again.
            user["must_reset_password"] = false;
            json::object answer;
            answer["message"] = "Password updated.";
            return DevReply::json(answer);
        });
}
