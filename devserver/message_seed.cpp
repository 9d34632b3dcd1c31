/*
 * Fills the JSON data with chat content and makes the files that go with it. addHistoryChat adds
 * one room, 150 text messages cycled from kLines, then messages whose PNG, PDF, CSV and WAV bytes
 * are stored as base64 beside them. decorateChat walks the messages of a chat and adds reactions,
 * replies, edits and deletions by counting, so the same data gives the same result each time.
 * Everything is written in place into the arrays of the data object passed in, and new ids
 * continue from the largest ones found there.
 */
#include "devserver/message_seed.h"

#include "devserver/dev_routes.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>

namespace json = boost::json;

namespace MessageSeed {

using DevData::arrayAt;
using DevData::str;

namespace {

constexpr qint64 kHistoryChat = 480;
constexpr qint64 kMe = 1;
constexpr qint64 kAnna = 32;

// Returns 0 for an empty array, so a caller that increments first starts at 1. Entries that are
// not objects or lack a signed integer id are passed over.
qint64 largestId(const json::array &items)
{
    qint64 out = 0;
    for (const json::value &v : items) {
        if (v.is_object()) {
            if (const json::value *id = v.get_object().if_contains("id"); id && id->is_int64()) {
                out = std::max<qint64>(out, id->get_int64());
            }
        }
    }
    return out;
}

// A short mono WAV: half a second of a soft tone.
QByteArray demoWav()
{
    const int rate = 8000;
    const int samples = rate / 2;
    QByteArray pcm(samples, '\0');
    for (int i = 0; i < samples; ++i) {
        // Eight-bit WAV samples are unsigned with silence at 128, so an amplitude of 40 keeps the
        // values between 88 and 168.
        pcm[i] = char(128 + int(40 * std::sin(i * 2 * M_PI * 440 / rate)));
    }
    QByteArray out;
    // WAV numbers are little-endian; writing byte by byte gives that order on any host.
    auto u32 = [&out](quint32 v) {
        for (int b = 0; b < 4; ++b) {
            out.append(char((v >> (8 * b)) & 0xFF));
        }
    };
    auto u16 = [&out](quint16 v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    out.append("RIFF");
    // The RIFF size counts all that follows this field: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data header make 36. With 4000 samples it is 4036.
    u32(quint32(36 + pcm.size()));
    out.append("WAVEfmt ");
    // The format chunk: its 16-byte length, PCM, one channel, the sample rate, bytes per second,
    // bytes per frame and bits per sample. With one byte per mono sample, bytes per second equals
    // the sample rate; a change of channels or sample width must change these fields together.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    out.append("data");
    u32(quint32(pcm.size()));
    out.append(pcm);
    return out;
}

const char *const kLines[] = {
    "Good morning, the truck is at the border in Kapitan Andreevo.",
    "Customs should take about two hours today.",
    "Thanks, please send the CMR once it is stamped.",
    "Will do. The driver asks if unloading is possible after 16:00.",
    "Yes, the warehouse is open until 20:00.",
    "Perfect. ETA Poznań tomorrow 09:30.",
    "Can you take a return load from Poznań to Prishtina?",
    "Depends on the date — what do you have?",
    "12 pallets, 8.4 t, loading on Thursday.",
    "Send me the details, I will check with dispatch.",
};

} // namespace

QByteArray demoPng()
{
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xF1, 0xEC));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0F, 0x5F, 0x4C));
    p.drawRoundedRect(QRectF(60, 120, 260, 110), 10, 10); // the trailer
    p.setBrush(QColor(0x09, 0x3D, 0x32));
    p.drawRoundedRect(QRectF(330, 150, 90, 80), 10, 10); // the cab
    p.setBrush(QColor(0x20, 0x2C, 0x2B));
    for (int x : {110, 180, 270, 380}) {
        p.drawEllipse(QPointF(x, 240), 22, 22);
    }
    p.setBrush(QColor(0xF9, 0xA8, 0x25));
    p.drawEllipse(QPointF(420, 60), 30, 30); // the sun
    // Painting ends here, before the image is encoded.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QByteArray demoPdf()
{
    // One A4 page with a heading and two lines in the standard Helvetica font.
    const QByteArray content =
        "BT /F1 24 Tf 72 760 Td (CMR consignment note) Tj ET\n"
        "BT /F1 12 Tf 72 730 Td (Prishtina - Poznan, 12 pallets, 8.4 t) Tj ET\n"
        "BT /F1 12 Tf 72 712 Td (Stamped at Kapitan Andreevo, 14 Dec 2026) Tj ET\n"
        "0.06 0.37 0.30 RG 2 w 72 700 m 523 700 l S\n";
    // List order gives the object numbers, as index 0 is written as object 1. The page refers to
    // its content as 4 and its font as 5, so moving an entry means changing those references.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is the size of the output before the object is added; the table below needs
        // the exact byte where each object starts.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Safe to call twice in effect: if room 480 is already there, the function returns before adding
// any message or file. The order of the steps matters, since ids and times run on from one message
// to the next.
void addHistoryChat(json::object &data)
{
    json::array &rooms = arrayAt(data, "chat_rooms");
    for (const json::value &room : rooms) {
        if (room.is_object() && room.get_object().if_contains("id") &&
            room.get_object().at("id") == kHistoryChat) {
            return;
        }
    }
    json::object room;
    room["id"] = kHistoryChat;
    room["context_type"] = "load";
    room["started_by_id"] = kAnna;
    room["participant_ids"] = json::array{kAnna, kMe};
    // Keyed by user id as text: user 1 starts with two unread messages, user 32 with none.
    json::object unread;
    unread["1"] = 2;
    unread["32"] = 0;
    room["unread_counts"] = std::move(unread);
    room["pinned_by"] = json::array();
    room["muted_by"] = json::array();
    room["archived_by"] = json::array();
    room["reference"] = "Prishtina → Poznań, 12 pallets, 8.4 t";
    rooms.push_back(std::move(room));

    json::array &messages = arrayAt(data, "messages");
    json::array &files = arrayAt(data, "chat_attachments");
    // The counter is incremented before use, so with no larger id present the first message gets
    // 9501.
    qint64 id = std::max<qint64>(largestId(messages), 9500);
    qint64 fileId = largestId(files);
    const QDateTime start(QDate(2026, 11, 20), QTime(7, 30), Qt::UTC);
    const int count = 150;
    for (int i = 0; i < count; ++i) {
        json::object m;
        m["id"] = ++id;
        m["chat_room_id"] = kHistoryChat;
        // Indexes 1, 4, 7 and so on come from user 1, which makes 50 of the 150 messages; the rest
        // come from user 32.
        m["sender_id"] = i % 3 == 1 ? kMe : kAnna;
        m["message_type"] = "text";
        m["body"] = kLines[i % std::size(kLines)];
        // Messages are three hours apart, so index 149 lands 447 hours after the start, on 8
        // December at 22:30 UTC.
        m["created_at"] = str(start.addSecs(qint64(i) * 3 * 3600).toString(Qt::ISODate));
        messages.push_back(std::move(m));
    }
    // Run before the attachments are added so that only the plain text messages are altered. Run
    // at the end, it would count the closing reply as message 155, a multiple of 31, and mark it
    // deleted.
    decorateChat(data, kHistoryChat);

    // The last few messages show every kind with real files.
    auto attach = [&](qint64 sender, const char *type, const QString &name, const QString &mime,
                      const QByteArray &bytes, const char *body,
                      std::optional<qint64> seconds = std::nullopt) {
        // The bytes go into chat_attachments once, and the message refers to them through the file
        // id in its URL. Both counters are captured by reference, so they carry on across calls.
        json::object stored;
        stored["id"] = ++fileId;
        stored["chat_room_id"] = kHistoryChat;
        stored["name"] = str(name);
        stored["mime"] = str(mime);
        stored["data"] = str(QString::fromLatin1(bytes.toBase64()));
        files.push_back(std::move(stored));
        json::object m;
        m["id"] = ++id;
        m["chat_room_id"] = kHistoryChat;
        m["sender_id"] = sender;
        m["message_type"] = type;
        // A null body becomes JSON null; a JSON string cannot be built from a null pointer.
        m["body"] = body ? json::value(body) : json::value(nullptr);
        m["attachment_name"] = str(name);
        m["attachment_mime"] = str(mime);
        // The size of the raw bytes, not of the longer base64 text.
        m["attachment_size"] = qint64(bytes.size());
        m["attachment_url"] =
            str(QStringLiteral("/api/chats/%1/attachments/%2").arg(kHistoryChat).arg(fileId));
        if (seconds) {
            m["voice_duration_seconds"] = *seconds;
        }
        // The last digit of the id picks the slot after the 150 texts: id 9651 gives slot 151,
        // which is 453 hours after the start.
        m["created_at"] =
            str(start.addSecs(qint64(count + id % 10) * 3 * 3600).toString(Qt::ISODate));
        messages.push_back(std::move(m));
        return id;
    };
    attach(kAnna, "image", QStringLiteral("truck-at-border.png"), QStringLiteral("image/png"),
           demoPng(), "The truck at the border this morning");
    // The returned message id is kept because the reply below quotes this document.
    const qint64 cmr = attach(kAnna, "document", QStringLiteral("CMR-2026-1214.pdf"),
                              QStringLiteral("application/pdf"), demoPdf(), nullptr);
    attach(kMe, "document", QStringLiteral("pallet-list.csv"), QStringLiteral("text/csv"),
           "pallet;weight kg\n1;700\n2;690\n3;710\n", "Pallet list for the return load");
    attach(kAnna, "voice", QStringLiteral("voice-note.wav"), QStringLiteral("audio/wav"), demoWav(),
           nullptr, 12);
    json::object reply;
    reply["id"] = ++id;
    reply["chat_room_id"] = kHistoryChat;
    reply["sender_id"] = kMe;
    reply["message_type"] = "text";
    reply["body"] = "Received, the stamp is readable. Thank you!";
    reply["reply_to_message_id"] = cmr;
    reply["reactions"] =
        json::array{json::object{{"id", 1}, {"user_id", kAnna}, {"reaction", "👍"}}};
    // The attachments above can reach slot 159 at most, 10 December 04:30 UTC, so the fixed times
    // of these two closing messages place them last.
    reply["created_at"] = "2026-12-15T07:55:00Z";
    messages.push_back(std::move(reply));
    json::object last;
    last["id"] = ++id;
    last["chat_room_id"] = kHistoryChat;
    last["sender_id"] = kAnna;
    last["message_type"] = "text";
    last["body"] = "Great. Shall we book the return load for Thursday?";
    last["created_at"] = "2026-12-15T08:02:00Z";
    messages.push_back(std::move(last));
}

// Goes by position in the array, not by the largest id. A missing or empty list, or a last entry
// without an id, gives 0.
qint64 lastChatId(const json::object &data)
{
    const json::value *rooms = data.if_contains("chat_rooms");
    if (!rooms || !rooms->is_array() || rooms->get_array().empty()) {
        return 0;
    }
    const json::value &last = rooms->get_array().back();
    return last.is_object() && last.get_object().if_contains("id")
               ? last.get_object().at("id").to_number<qint64>()
               : 0;
}

// Counts only the messages of the given chat and applies each rule by divisibility, so one message
// can receive several. Every entry in the array must be an object, and those of this chat need
// integer id and sender_id values, otherwise the checked accessors throw.
void decorateChat(json::object &data, qint64 chatId)
{
    json::array &messages = arrayAt(data, "messages");
    const char *const reactions[] = {"👍", "❤️", "😂", "😮", "🙏"};
    qint64 previous = 0;
    qint64 previousSender = 0;
    int n = 0;
    for (json::value &v : messages) {
        json::object &m = v.as_object();
        if (!m.if_contains("chat_room_id") || m.at("chat_room_id") != chatId) {
            continue;
        }
        const qint64 id = m.at("id").as_int64();
        const qint64 sender = m.at("sender_id").as_int64();
        ++n;
        if (n % 4 == 0) {
            json::array list;
            // Reaction ids are numbered within one message. The fourth message gets one reaction
            // from the sender before it; the twelfth gets a second one from its own sender with
            // the same emoji, index 12 % 5 = 2.
            list.push_back(json::object{{"id", 1},
                                        {"user_id", previousSender ? previousSender : sender},
                                        {"reaction", reactions[n % 5]}});
            if (n % 12 == 0) {
                list.push_back(
                    json::object{{"id", 2}, {"user_id", sender}, {"reaction", reactions[n % 5]}});
            }
            m["reactions"] = std::move(list);
        }
        // The ninth message replies to the eighth, the eighteenth to the seventeenth.
        if (n % 9 == 0 && previous) {
            m["reply_to_message_id"] = previous;
        }
        if (n % 15 == 0) {
            m["edited_at"] = m.contains("created_at") ? m.at("created_at") : json::value(nullptr);
        }
        // Only the flag is set; the body stays in the data.
        if (n % 31 == 0) {
            m["is_deleted_for_everyone"] = true;
        }
        // Turns messages 23, 46, 69 and so on into documents by metadata alone: no file is stored
        // and no URL is set. Message 23 gets size 48236.
        if (n % 23 == 0) {
            m["message_type"] = "document";
            m["attachment_name"] = str(QStringLiteral("delivery-note-%1.pdf").arg(id));
            m["attachment_mime"] = "application/pdf";
            m["attachment_size"] = 48213 + n;
        }
        // Updated last, so the rules above see the preceding message of this chat; messages of
        // other chats were skipped earlier and do not count.
        previous = id;
        previousSender = sender;
    }
}

} // namespace MessageSeed
