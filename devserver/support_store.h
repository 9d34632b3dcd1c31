#pragma once

// The stand-in's inbox entries, support tickets and feedback, shared by the routes that show
// them to users and by the console's routes that answer tickets and broadcast to inboxes.
//
// Stored lists: "notifications" (with "user_id"), "support_tickets" (with "user_id" and no
// messages), "support_messages" (with "ticket_id", "is_internal" and the attachment's bytes
// as base64 under "attachment_base64") and "feedback" (with "user_id").

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>
#include <optional>

class DevServer;

namespace SupportStore {

// A new inbox entry of the user, stored and published on the user's private channel as
// "notification.created". Returns the entry as the API shows it (without "user_id").
boost::json::object addInboxEntry(DevServer &server, qint64 userId, const QString &category,
                                  const QString &title, const QString &body,
                                  const std::optional<QString> &deepLink = std::nullopt);

// The stored ticket, or nullptr.
boost::json::object *ticket(DevServer &server, qint64 ticketId);
// The stored message, or nullptr.
boost::json::object *message(DevServer &server, qint64 messageId);

struct Attachment
{
    QString name;
    QString mime;
    QByteArray bytes;
};

// A new ticket of the user with its first message. Returns the stored ticket's id.
qint64 createTicket(DevServer &server, qint64 userId, const QString &subject,
                    const QString &category, const QString &priority, const QString &message,
                    const std::optional<Attachment> &attachment = std::nullopt);

// Adds a message to the ticket. A message from someone other than the ticket's owner is a
// staff reply: unless it is internal, the ticket waits for the user and the owner gets a
// "support" inbox entry; a message of the owner puts the ticket back to support.
boost::json::object addMessage(DevServer &server, qint64 ticketId, std::optional<qint64> senderId,
                               const QString &senderName, const QString &body, bool internal,
                               const std::optional<Attachment> &attachment = std::nullopt);

// The ticket as the API shows it, with its messages in order; internal notes only for staff.
boost::json::object ticketOut(DevServer &server, const boost::json::object &ticket,
                              bool withInternal);

} // namespace SupportStore
