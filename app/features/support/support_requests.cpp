#include "features/support/support_requests.h"

#include "core/perf/strict_list.h"

namespace SupportRequests {

QCoro::Task<QList<SupportTicket>> tickets(ApiClient &api)
{
    return getListStrictly<SupportTicket>(api, QStringLiteral("/support/tickets"),
                                          QStringLiteral("The ticket list is not a list."),
                                          QStringLiteral("A ticket is not an object."));
}

QCoro::Task<std::optional<qint64>> createTicket(ApiClient &api, NewTicketResult ticket)
{
    QList<ApiUpload> uploads;
    if (ticket.attachment) {
        uploads.append(*ticket.attachment);
    }
    const ApiFields fields{{QStringLiteral("subject"), ticket.subject},
                           {QStringLiteral("category"), ticket.category},
                           {QStringLiteral("priority"), ticket.priority},
                           {QStringLiteral("message"), ticket.message}};
    QCoro::Task<Json::Object> request =
        api.multipartPost(QStringLiteral("/support/tickets"), uploads, fields);
    const Json::Object reply = co_await std::move(request);
    // The server took the ticket; its id is known only when the answer carries it.
    const Json::Value *data = Json::find(reply, "data");
    if (data && data->is_object()) {
        const qint64 id = SupportTicket::fromJson(data->get_object()).id;
        if (id > 0) {
            co_return id;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> reply(ApiClient &api, qint64 ticketId, QString text,
                        std::optional<ApiUpload> upload)
{
    QList<ApiUpload> uploads;
    if (upload) {
        uploads.append(*upload);
    }
    const QString path = QStringLiteral("/support/tickets/") + ApiClient::pathSegment(ticketId) +
                         QStringLiteral("/messages");
    QCoro::Task<Json::Object> request =
        api.multipartPost(path, uploads, ApiFields{{QStringLiteral("message"), text}});
    co_await std::move(request);
}

QCoro::Task<QByteArray> attachment(ApiClient &api, qint64 messageId)
{
    return api.getBytes(QStringLiteral("/support/messages/") + ApiClient::pathSegment(messageId) +
                        QStringLiteral("/attachment"));
}

} // namespace SupportRequests
