#pragma once

// Conversations made in code: the demo's long conversation with pictures, documents and
// voice notes whose files are real (a PNG drawn at start, a PDF written out), and the
// reactions, replies and attachments spread over the large seed's long chat.

#include <QByteArray>
#include <QtGlobal>
#include <boost/json.hpp>

namespace MessageSeed {

// Chat 480 between user 1 and Anna Kowalska (32) with about 150 messages of every kind.
void addHistoryChat(boost::json::object &data);

// Reactions, replies, edits and attachments across the messages of one chat.
void decorateChat(boost::json::object &data, qint64 chatId);

// The id of the chat added last (the large seed's long chat).
qint64 lastChatId(const boost::json::object &data);

// A real picture and a real one-page document, as the demo's attachments hold them.
QByteArray demoPng();
QByteArray demoPdf();

} // namespace MessageSeed
