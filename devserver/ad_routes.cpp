#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

namespace json = boost::json;

// The board's advertising events: an impression when a sponsored banner or post is shown, a
// click when it is opened or contacted, and a chat start after a contact opened a chat.
// Each is kept in "ad_events" and counted on the campaign.
void registerAdRoutes(DevServer &server)
{
    using namespace DevData;

    server.route(QStringLiteral("POST"), QStringLiteral("/api/ads/{id}/{event}"),
                 [&server](DevRequest &r) {
                     bool ok = false;
                     const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&ok);
                     const QString event = r.params.value(QStringLiteral("event"));
                     static const QHash<QString, const char *> counters{
                         {QStringLiteral("impression"), "impressions"},
                         {QStringLiteral("click"), "clicks"},
                         {QStringLiteral("chat-started"), "chats_started"}};
                     json::object *ad = ok ? server.findById("advertisements", id) : nullptr;
                     if (!ad || !counters.contains(event)) {
                         return DevReply::error(404, QStringLiteral("Advertisement not found."));
                     }
                     const std::string_view counter = counters.value(event);
                     const std::optional<qint64> before = integer(*ad, counter);
                     (*ad)[counter] = before.value_or(0) + 1;
                     json::object entry;
                     entry["advertisement_id"] = id;
                     entry["event"] = str(event);
                     entry["user_id"] = *r.userId;
                     entry["created_at"] = str(nowIso());
                     server.collection("ad_events").push_back(std::move(entry));
                     json::object data;
                     data["recorded"] = true;
                     return DevReply::json(wrap(data));
                 });
}
