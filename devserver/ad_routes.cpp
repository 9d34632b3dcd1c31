#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

namespace json = boost::json;

// The board's advertising events: an impression when a sponsored banner or post is shown, a
// click when it is opened or contacted, and a chat start after a contact opened a chat.
// Each is kept in "ad_events" and counted on the campaign.
void registerAdRoutes(DevServer &server)
{
    using namespace DevData;

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/ads/{id}/{event}"), [&server](DevRequest &r) {
            const QString event = r.params.value(QStringLiteral("event"));
            static const QHash<QString, const char *> counters{
                {QStringLiteral("impression"), "impressions"},
                {QStringLiteral("click"), "clicks"},
                {QStringLiteral("chat-started"), "chats_started"}};
            const auto [ad, missing] =
                pathRecord(server, r, "advertisements", QStringLiteral("Advertisement not found."),
                           [&](const json::object &) { return counters.contains(event); });
            if (missing) {
                return *missing;
            }
            const std::string_view counter = counters.value(event);
            const std::optional<qint64> before = integer(*ad, counter);
            (*ad)[counter] = before.value_or(0) + 1;
            json::object entry;
            entry["advertisement_id"] = ad->at("id");
            entry["event"] = str(event);
            entry["user_id"] = *r.userId;
            entry["created_at"] = str(nowIso());
            server.collection("ad_events").push_back(std::move(entry));
            json::object data;
            data["recorded"] = true;
            return DevReply::json(wrap(data));
        });
}
