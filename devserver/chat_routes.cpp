#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <algorithm>

namespace json = boost::json;

using namespace DevData;

// The chat list, the chats and their messages.
void registerChatRoutes(DevServer &server)
{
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
