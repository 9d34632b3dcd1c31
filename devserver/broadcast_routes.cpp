#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace json = boost::json;

namespace {

// application/x-www-form-urlencoded: "+" is a blank, then percent-decoding.
QString formValue(const QByteArray &body, const QString &key)
{
    QByteArray text = body;
    text.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(text)).queryItemValue(key, QUrl::FullyDecoded);
}

bool isParticipant(DevServer &server, qint64 chatId, qint64 userId)
{
    const json::object *chat = server.findById("chat_rooms", chatId);
    if (!chat) {
        return false;
    }
    const json::value *ids = chat->if_contains("participant_ids");
    if (!ids || !ids->is_array()) {
        return false;
    }
    for (const json::value &id : ids->get_array()) {
        if (id.is_int64() && id.get_int64() == userId) {
            return true;
        }
    }
    return false;
}

// Who may listen to which private channel: a user to their own channel, a participant to
// the chat's.
bool mayListen(DevServer &server, const QString &channel, qint64 userId)
{
    static const QRegularExpression pattern(QStringLiteral("^private-(user|chat)\\.(\\d{1,18})$"));
    const QRegularExpressionMatch match = pattern.match(channel);
    if (!match.hasMatch()) {
        return false;
    }
    const qint64 id = match.captured(2).toLongLong();
    if (match.captured(1) == QLatin1String("user")) {
        return id == userId;
    }
    return isParticipant(server, id, userId);
}

} // namespace

// The private-channel authorisation: the signed-in user asks for a socket id and a
// channel and gets the signature the realtime endpoint checks on subscribe.
void registerBroadcastRoutes(DevServer &server)
{
    server.route(
        QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"), [&server](DevRequest &r) {
            const QString socketId = formValue(r.body, QStringLiteral("socket_id"));
            const QString channel = formValue(r.body, QStringLiteral("channel_name"));
            static const QRegularExpression socketPattern(QStringLiteral("^\\d+\\.\\d+$"));
            if (!socketPattern.match(socketId).hasMatch() || channel.isEmpty()) {
                return DevReply::error(422, QStringLiteral("Invalid socket id or channel."));
            }
            if (!mayListen(server, channel, *r.userId)) {
                return DevReply::error(403, QStringLiteral("This action is unauthorized."));
            }
            json::object body;
            body["auth"] = DevData::str(server.realtime().sign(socketId, channel));
            return DevReply::json(body);
        });
}
