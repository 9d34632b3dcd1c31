#pragma once

// What the chat screens ask of the server themselves (the store carries everything else):
// the bytes of a message's attachment.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class ApiClient;

namespace ChatRequests {
// url: the attachment's address as the message gives it.
QCoro::Task<QByteArray> attachment(ApiClient &api, QString url);
} // namespace ChatRequests
