// The stand-in server's chats and messages: who may see and change what, what each route
// keeps per participant, and the realtime events the routes publish.
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "support/test_support.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QWebSocket>

namespace tst_chat_routes {

namespace json = boost::json;

namespace {

// Demo users: Arben (1) and Miriam (2) share chat 401 about load 101; Luca (5) is outside it.
constexpr qint64 kArben = 1;
constexpr qint64 kMiriam = 2;
constexpr qint64 kLuca = 5;

// One HTTP reply copied out of its QNetworkReply, so it stays usable after the reply object is
// gone. The body is kept raw and parsed again on each json() or data() call, both of which return
// copies.
struct Answer
{
    // Stays 0 when no HTTP status line arrived, because the missing attribute converts to 0.
    int status = 0;
    QByteArray body;
    // An empty body becomes an empty object, so a reply without content does not reach the parser.
    // Looking up a key with at() in that object throws.
    json::object json() const
    {
        return body.isEmpty() ? json::object() : TestSupport::object(body.toStdString());
    }
    // Throws when "data" is missing or is not an object. Where a null "data" is expected, as for
    // an absent draft, the tests go through json() instead.
    json::object data() const { return json().at("data").as_object(); }
};

// A socket subscribed to private channels, keeping every event it got with its data.
class Listener
{
public:
    // Returns once the socket is open and the server has confirmed the channels, so whatever a
    // test publishes afterwards can reach this listener. The subscription count below assumes that
    // no channel is named twice.
    Listener(DevServer &server, const QStringList &channels)
    {
        // Connected before open(), so the first frame cannot slip past. The lambda holds this,
        // which is fine because the socket is a member and goes away with the listener.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const json::object frame = TestSupport::object(text.toStdString());
            // The payload may arrive as a string that itself holds JSON. It is parsed once more
            // here, so tests can look into data directly in either case.
            const json::value &data = frame.at("data");
            events.append(
                {QString::fromStdString(std::string(frame.at("event").as_string())),
                 frame.contains("channel")
                     ? QString::fromStdString(std::string(frame.at("channel").as_string()))
                     : QString(),
                 data.is_string() ? TestSupport::value(std::string(data.get_string())) : data});
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2?protocol=7")
                             .arg(server.port())
                             .arg(server.realtime().path())));
        // The first frame carries the socket id. Nothing can be signed before it is here, since
        // sign() takes that id together with the channel name.
        QTRY_LOOP_IMPL_PUBLIC(!events.isEmpty(), 5000);
        const QString socketId =
            QString::fromStdString(std::string(events.first().data.at("socket_id").as_string()));
        for (const QString &channel : channels) {
            json::object data{{"channel", channel.toStdString()},
                              {"auth", server.realtime().sign(socketId, channel).toStdString()}};
            socket.sendTextMessage(QString::fromStdString(
                json::serialize(json::object{{"event", "pusher:subscribe"}, {"data", data}})));
        }
        // One confirmation is expected per requested channel. Without this wait a test could send
        // its request before the subscription took effect and miss the event.
        QTRY_LOOP_IMPL_PUBLIC(
            named("pusher_internal:subscription_succeeded").size() == channels.size(), 5000);
    }

    // channel is empty for frames that belong to the connection rather than to a channel; data is
    // already unwrapped from its string form.
    struct Event
    {
        QString name;
        QString channel;
        json::value data;
    };
    // Gives copies in order of arrival and does not wait. Events come in through the event loop,
    // so callers poll it with QTRY_COMPARE before they look at an entry.
    QList<Event> named(const QString &name) const
    {
        QList<Event> out;
        for (const Event &e : events) {
            if (e.name == name) {
                out.append(e);
            }
        }
        return out;
    }

    QWebSocket socket;
    // Never cleared, so counts run from the moment of connecting: four reaction calls in one test
    // are expected as four events, not one at a time.
    QList<Event> events;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so every
// row starts with a freshly seeded server and may change its data freely.
class TestChatRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void onlyParticipants_data();
    void onlyParticipants();
    void chatWithNewerMessages();
    void sendingReachesTheOthers();
    void sendRefusals_data();
    void sendRefusals();
    void attachmentsAreServedBack();
    void editDeleteAndReact();
    void marksArePerParticipant();
    void draftsArePerParticipant();
    void contactFindsOrStartsTheChat();
    void blocking();
    void searchMatchesWhatPeopleRead_data();
    void searchMatchesWhatPeopleRead();
    void theListShowsEachChatAsTheChatItself_data();
    void theListShowsEachChatAsTheChatItself();

private:
    Answer call(const QByteArray &verb, const QString &path, qint64 userId,
                const QByteArray &body = {});
    Answer sendFile(qint64 chatId, qint64 userId, const QByteArray &bytes, const QString &type);
    QList<qint64> listedChats(qint64 userId, const QString &query = {});
    QList<qint64> messagesOf(const json::object &chat);

    std::unique_ptr<DevServer> server;
    // Shared by all tests of the class, while the server behind it is replaced each time. Each
    // init() may therefore bring a different port.
    QNetworkAccessManager nam;
    // Bearer tokens by user id, belonging to the current server. A user who is not in the list in
    // init() yields an empty token here.
    QHash<qint64, QByteArray> tokens;
};

// Port 0 asks the system for a free port, so parallel runs do not collide. start() returns the
// port, and 0 counts as failure.
void TestChatRoutes::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed(QStringLiteral("demo"));
    QVERIFY(server->start(0) != 0);
    // insert() replaces the token that the previous test's server issued for the same user.
    for (const qint64 id : {kArben, kMiriam, kLuca}) {
        tokens.insert(id, server->issueToken(id).toUtf8());
    }
}

// Listeners are local to the test functions, so their sockets are already closed when the server
// goes.
void TestChatRoutes::cleanup()
{
    server.reset();
}

// Sends one request as the given user and waits for its end. The path is relative to baseUrl(),
// which already ends in /api, and may carry a query. The user must be one that init() issued a
// token for.
Answer TestChatRoutes::call(const QByteArray &verb, const QString &path, qint64 userId,
                            const QByteArray &body)
{
    QNetworkRequest request{QUrl(server->baseUrl() + path)};
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer " + tokens.value(userId));
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    // The reply finishes through the event loop, so the wait has to keep it running. QTRY_VERIFY
    // would not fit here: on failure it returns without a value, and this function returns an
    // Answer.
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 10000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return a;
}

// Posts a message as a form with a type and a file but no body field. The file name is fixed to
// photo.png and the file part declares no content type, so a type in the answer is the server's
// own finding.
Answer TestChatRoutes::sendFile(qint64 chatId, qint64 userId, const QByteArray &bytes,
                                const QString &type)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart typePart;
    typePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"message_type\"");
    typePart.setBody(type.toUtf8());
    multipart->append(typePart);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"attachment\"; filename=\"photo.png\"");
    file.setBody(bytes);
    multipart->append(file);
    // No Content-Type is set by hand: post() fills it in for a multipart body together with the
    // boundary, which a fixed header would lack.
    QNetworkRequest request{
        QUrl(server->baseUrl() + QStringLiteral("/chats/%1/messages").arg(chatId))};
    request.setRawHeader("Authorization", "Bearer " + tokens.value(userId));
    QNetworkReply *reply = nam.post(request, multipart);
    // The upload reads from the multipart while it is being sent, so it must live as long as the
    // reply. As its child it is deleted along with it.
    multipart->setParent(reply);
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 10000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return a;
}

// Ids in the order the server lists them, so comparing the result checks the order too. The query
// has to bring its own question mark.
QList<qint64> TestChatRoutes::listedChats(qint64 userId, const QString &query)
{
    QList<qint64> ids;
    // Held in a named variable because the loop below walks an array inside it; a temporary would
    // be destroyed before the first step.
    const json::object list = call("GET", "/chats" + query, userId).json();
    for (const json::value &chat : list.at("data").as_array()) {
        ids.append(chat.at("id").as_int64());
    }
    return ids;
}

// Takes a chat as data() returns it and keeps the order of its messages, so callers check order as
// well as content.
QList<qint64> TestChatRoutes::messagesOf(const json::object &chat)
{
    QList<qint64> ids;
    for (const json::value &m : chat.at("messages").as_array()) {
        ids.append(m.at("id").as_int64());
    }
    return ids;
}

// One row per route that names a chat or a message. The bodies are well formed on purpose, so a
// refusal comes from the missing membership and not from a 422 about the content. 9002 is a
// message of chat 401.
void TestChatRoutes::onlyParticipants_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QList<std::tuple<const char *, const char *, const char *>> routes{
        {"GET", "/chats/401", ""},
        {"DELETE", "/chats/401", ""},
        {"POST", "/chats/401/read", "{}"},
        {"POST", "/chats/401/delivered", R"({"last_message_id": 9004})"},
        {"POST", "/chats/401/unread", "{}"},
        {"POST", "/chats/401/mute", R"({"duration_minutes": 480})"},
        {"DELETE", "/chats/401/mute", ""},
        {"POST", "/chats/401/pin", "{}"},
        {"POST", "/chats/401/archive", "{}"},
        {"POST", "/chats/401/clear", "{}"},
        {"GET", "/chats/401/draft", ""},
        {"PUT", "/chats/401/draft", R"({"body": "x"})"},
        {"DELETE", "/chats/401/draft", ""},
        {"POST", "/chats/401/typing", R"({"typing": true})"},
        {"POST", "/chats/401/messages", R"({"message_type": "text", "body": "Hi"})"},
        {"PUT", "/messages/9002", R"({"body": "x"})"},
        {"DELETE", "/messages/9002", ""},
        {"DELETE", "/messages/9002/everyone", ""},
        {"POST", "/messages/9002/reactions", R"({"reaction": "👍"})"},
    };
    // The row name joins verb and path, which tells apart routes sharing a path, such as GET, PUT
    // and DELETE on the draft. Paths go through Latin-1 and must stay ASCII; bodies pass as raw
    // bytes, so the emoji survives.
    for (const auto &[verb, path, body] : routes) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(verb, path)))
            << QByteArray(verb) << QString::fromLatin1(path) << QByteArray(body);
    }
}

void TestChatRoutes::onlyParticipants()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    // The whole store as text, so a change to any record shows up below, not just one in chat 401.
    const std::string before = json::serialize(server->data());
    QCOMPARE(call(verb, path, kLuca, body).status, 403);
    // Nothing was kept or published for the outsider.
    QCOMPARE(json::serialize(server->data()), before);
    // replace() works in place, hence the copy. /chats/401/read becomes /chats/4999/read and
    // /messages/9002 becomes /messages/99999; the replacement that finds nothing leaves the path
    // alone.
    QString missing = path;
    missing.replace(QStringLiteral("401"), QStringLiteral("4999"))
        .replace(QStringLiteral("9002"), QStringLiteral("99999"));
    // Asked as a participant of the real chat, so the 404 speaks for the missing record and not
    // for the person asking.
    QCOMPARE(call(verb, missing, kArben, body).status, 404);
}

// Chat 401 starts with messages 9001 to 9004. With last_message_id the page begins right after
// that id and goes forward: after 9001 with a limit of 2 come 9002 and 9003, not the newest two.
void TestChatRoutes::chatWithNewerMessages()
{
    QCOMPARE(messagesOf(call("GET", "/chats/401?last_message_id=9001&limit=2", kArben).data()),
             QList<qint64>({9002, 9003}));
    // Nothing is newer than 9004, which gives an empty list and no error. 100 is also the highest
    // limit accepted.
    QCOMPARE(messagesOf(call("GET", "/chats/401?last_message_id=9004&limit=100", kArben).data()),
             QList<qint64>{});
    // Without an id: the latest ones.
    QCOMPARE(messagesOf(call("GET", "/chats/401?limit=2", kArben).data()),
             QList<qint64>({9003, 9004}));
    // The limit has to lie between 1 and 100. Values outside are refused rather than clamped, and
    // an id that is not a number is refused rather than ignored.
    QCOMPARE(call("GET", "/chats/401?limit=0", kArben).status, 422);
    QCOMPARE(call("GET", "/chats/401?limit=101", kArben).status, 422);
    QCOMPARE(call("GET", "/chats/401?last_message_id=abc", kArben).status, 422);
}

// Follows one message from the sender's answer through the events to the counters, then the
// typing, read and delivered signals. The steps build on each other: the read check at the end
// expects the id of the message sent at the start.
void TestChatRoutes::sendingReachesTheOthers()
{
    Listener miriam(*server,
                    {QStringLiteral("private-chat.401"), QStringLiteral("private-user.2")});
    // Subscribed to his own user channel alone, so chat events cannot get mixed into the check
    // that his inbox stays quiet.
    Listener arben(*server, {QStringLiteral("private-user.1")});

    const Answer sent = call(
        "POST", "/chats/401/messages", kArben,
        R"({"message_type": "text", "body": "Loading address follows.", "reply_to_message_id": 9002})");
    QCOMPARE(sent.status, 201);
    const json::object message = sent.data();
    QCOMPARE(message.at("sender").at("id").as_int64(), kArben);
    QCOMPARE(message.at("reply_to").at("id").as_int64(), 9002);
    // The sender is embedded as a user object, so the stored record must be stripped of its
    // password before it leaves the server.
    QVERIFY(!message.at("sender").as_object().contains("password"));

    // The event travels over the socket and may arrive after the HTTP answer, hence the polling.
    QTRY_COMPARE(miriam.named("message.sent").size(), 1);
    const Listener::Event event = miriam.named("message.sent").first();
    QCOMPARE(event.channel, QStringLiteral("private-chat.401"));
    // Compared as text, so the event must carry the same message as the sender's answer, down to
    // the order of the keys.
    QCOMPARE(json::serialize(event.data.at("message")), json::serialize(message));
    QTRY_COMPARE(miriam.named("user.inbox.updated").size(), 1);
    QCOMPARE(miriam.named("user.inbox.updated").first().channel, QStringLiteral("private-user.2"));
    // The sender's own list is not announced to the sender: a marker published on his channel
    // after the send arrives behind anything the send published there.
    server->publish(QStringLiteral("private-user.1"), QStringLiteral("marker"), json::object{});
    QTRY_COMPARE(arben.named("marker").size(), 1);
    // Checked once without polling: waiting would prove nothing about an absence, whereas the
    // marker has already closed the sequence.
    QVERIFY(arben.named("user.inbox.updated").isEmpty());

    // Miriam has one more unread; Arben's count is his own.
    const json::object forMiriam = call("GET", "/chats/401", kMiriam).data();
    QCOMPARE(forMiriam.at("unread_count").as_int64(), 1);
    QCOMPARE(call("GET", "/chats/401", kArben).data().at("unread_count").as_int64(), 1);
    QCOMPARE(forMiriam.at("last_message_at"), message.at("created_at"));

    QCOMPARE(call("POST", "/chats/401/typing", kArben, R"({"typing": true})").status, 200);
    QTRY_COMPARE(miriam.named("typing").size(), 1);
    // The text comparison fixes the order of the keys as well as their values. Adding or moving a
    // field in the typing event means changing this line.
    QCOMPARE(json::serialize(miriam.named("typing").first().data),
             R"({"chat_room_id":401,"user_id":1,"typing":true,"name":"Arben Krasniqi"})");

    QCOMPARE(call("POST", "/chats/401/read", kMiriam, "{}").status, 200);
    // Miriam caused this event and still receives it, because it goes to the channel of the whole
    // chat. The request named no message, so the mark reaches up to the newest one, which is the
    // message sent above.
    QTRY_COMPARE(miriam.named("message.read").size(), 1);
    QCOMPARE(miriam.named("message.read").first().data.at("last_message_id"), message.at("id"));
    QCOMPARE(call("GET", "/chats/401", kMiriam).data().at("unread_count").as_int64(), 0);
    // Unlike read, this request names the message up to which things were delivered; an id that is
    // not a number is refused.
    QCOMPARE(call("POST", "/chats/401/delivered", kMiriam, R"({"last_message_id": 9002})").status,
             200);
    QTRY_COMPARE(miriam.named("message.delivered").size(), 1);
    QCOMPARE(call("POST", "/chats/401/delivered", kMiriam, R"({"last_message_id": "x"})").status,
             422);
}

// Each row pairs a body with the exact text of the refusal. Rows without message_type get as far
// as the check they are meant for, since the type may be left out.
void TestChatRoutes::sendRefusals_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Two spaces, so the text is present but counts as empty.
    QTest::newRow("blank text") << QByteArray(R"({"message_type": "text", "body": "  "})")
                                << "The message body is required.";
    QTest::newRow("body not text")
        << QByteArray(R"({"body": 12})") << "The message body must be text.";
    QTest::newRow("unknown type") << QByteArray(R"({"message_type": "sticker", "body": "x"})")
                                  << "The message type is not supported.";
    QTest::newRow("file type without file")
        << QByteArray(R"({"message_type": "image"})") << "An attachment is required.";
    // Chat 401 ends at 9004, so 9005 cannot be one of its messages.
    QTest::newRow("reply into another chat")
        << QByteArray(R"({"body": "x", "reply_to_message_id": 9005})")
        << "The replied message is not in this chat.";
    QTest::newRow("reply id not a number")
        << QByteArray(R"({"body": "x", "reply_to_message_id": "a"})")
        << "The replied message id must be a whole number.";
}

void TestChatRoutes::sendRefusals()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // A refused message must not be stored halfway, so the number of records over all chats has to
    // stay the same.
    const std::size_t before = server->collection("messages").size();
    const Answer answer = call("POST", "/chats/401/messages", kArben, body);
    QCOMPARE(answer.status, 422);
    QCOMPARE(QString::fromStdString(std::string(answer.json().at("message").as_string())), message);
    QCOMPARE(server->collection("messages").size(), before);
}

// Takes an uploaded file through its whole life: the metadata in the message, the download for a
// participant, the refusal for an outsider, and its removal.
void TestChatRoutes::attachmentsAreServedBack()
{
    // 16 bytes from the hex text plus 300 filler bytes make 316, the value attachment_size has to
    // report. fromHex() keeps the zero bytes, at which a plain C string would end.
    const QByteArray png =
        QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(300, '\x07');
    const Answer sent = sendFile(401, kMiriam, png, QStringLiteral("image"));
    QCOMPARE(sent.status, 201);
    const json::object message = sent.data();
    QCOMPARE(message.at("attachment_name").as_string(), "photo.png");
    QCOMPARE(message.at("attachment_mime").as_string(), "image/png");
    QCOMPARE(message.at("attachment_size").as_int64(), png.size());
    // sendFile() sends no body field, and a missing text is reported as null rather than as an
    // empty string.
    QVERIFY(message.at("body").is_null());
    const QString url =
        QString::fromStdString(std::string(message.at("attachment_url").as_string()));
    QVERIFY(url.startsWith(QLatin1String("/api/chats/401/attachments/")));
    // Drops the four characters of "/api", which baseUrl() already contains: "/api/chats/401/..."
    // becomes "/chats/401/...", as call() expects it.
    const QString path = url.mid(4);
    QCOMPARE(call("GET", path, kArben).body, png);
    QCOMPARE(call("GET", path, kLuca).status, 403);

    // Gone with the message.
    const qint64 id = message.at("id").as_int64();
    // Being a participant is not enough to delete for everyone: Arben may see the message, but
    // Miriam sent it.
    QCOMPARE(call("DELETE", QStringLiteral("/messages/%1/everyone").arg(id), kArben).status, 403);
    const json::object deleted =
        call("DELETE", QStringLiteral("/messages/%1/everyone").arg(id), kMiriam).data();
    // The message stays as a record with a flag, while its attachment fields are emptied.
    QVERIFY(deleted.at("is_deleted_for_everyone").as_bool());
    QVERIFY(deleted.at("attachment_url").is_null());
    QVERIFY(deleted.at("attachment_name").is_null());
    // Arben could fetch this very path a moment ago, so 404 means the file is gone, where 403
    // would mean he may not have it.
    QCOMPARE(call("GET", path, kArben).status, 404);
}

// Runs through the changes to existing messages in one go; later steps rely on the earlier ones,
// such as 9002 being hidden from Arben before he tries to edit it.
void TestChatRoutes::editDeleteAndReact()
{
    Listener miriam(*server, {QStringLiteral("private-chat.401")});
    // 9003 is Arben's.
    QCOMPARE(call("PUT", "/messages/9003", kMiriam, R"({"body": "mine now"})").status, 403);
    // An edit follows the same rule as a new message: blank text is refused.
    QCOMPARE(call("PUT", "/messages/9003", kArben, R"({"body": " "})").status, 422);
    const json::object edited =
        call("PUT", "/messages/9003", kArben, R"({"body": "Changed"})").data();
    QCOMPARE(edited.at("body").as_string(), "Changed");
    QVERIFY(edited.at("edited_at").is_string());
    // Two refused edits came before the accepted one, and the single expected event belongs to the
    // latter.
    QTRY_COMPARE(miriam.named("message.updated").size(), 1);

    // One reaction per participant: again takes it back, another replaces it.
    auto reactions = [this](const char *reaction, qint64 user) {
        // Returns how many reactions the message has after the call. The JSON is put together by
        // hand, so a reaction must not contain characters that need escaping.
        return call("POST", "/messages/9002/reactions", user,
                    QByteArray(R"({"reaction": ")") + reaction + "\"}")
            .data()
            .at("reactions")
            .as_array()
            .size();
    };
    // Arben's thumb makes 1 and Miriam's makes 2. Arben's heart replaces his thumb, so it stays 2;
    // the same heart again removes it and leaves Miriam's alone, 1.
    QCOMPARE(reactions("👍", kArben), 1u);
    QCOMPARE(reactions("👍", kMiriam), 2u);
    QCOMPARE(reactions("❤️", kArben), 2u);
    QCOMPARE(reactions("❤️", kArben), 1u);
    // Taking a reaction back is announced like setting one, so four calls give four events.
    QTRY_COMPARE(miriam.named("message.reaction.updated").size(), 4);
    QCOMPARE(call("POST", "/messages/9002/reactions", kArben, R"({"reaction": ""})").status, 422);

    // Deleted for one participant only.
    QCOMPARE(call("DELETE", "/messages/9002", kArben).status, 200);
    // 9002 is missing from Arben's view alone; the next check finds all four messages in Miriam's.
    QCOMPARE(messagesOf(call("GET", "/chats/401", kArben).data()),
             QList<qint64>({9001, 9003, 9004}));
    QCOMPARE(messagesOf(call("GET", "/chats/401", kMiriam).data()),
             QList<qint64>({9001, 9002, 9003, 9004}));
    // What a participant deleted for himself is treated as not existing for him, hence 404 where
    // an outsider gets 403.
    QCOMPARE(call("PUT", "/messages/9002", kArben, R"({"body": "x"})").status, 404);

    // The edit window has passed.
    server->findById("messages", 9001)->insert_or_assign("can_edit_until", "2020-01-01T00:00:00Z");
    QCOMPARE(call("PUT", "/messages/9001", kArben, R"({"body": "late"})").status, 422);
}

// Sets each mark as Arben and then looks at the chat as Miriam or at his lists. The marks are
// undone along the way, because the last part needs 401 back in the normal list.
void TestChatRoutes::marksArePerParticipant()
{
    // 401 is the one chat in his normal list at the start; 403 is archived and shows up further
    // down.
    QCOMPARE(listedChats(kArben), QList<qint64>{401});
    const json::object muted =
        call("POST", "/chats/401/mute", kArben, R"({"duration_minutes": 480})").data();
    QVERIFY(muted.at("is_muted").as_bool());
    // Compared as text, which puts times in the right order as long as both use the same ISO form.
    QVERIFY(QString::fromStdString(std::string(muted.at("muted_until").as_string())) >
            DevData::nowIso());
    QVERIFY(!call("GET", "/chats/401", kMiriam).data().at("is_muted").as_bool());
    // A duration of zero is refused; unmuting has its own request, DELETE on the same path.
    QCOMPARE(call("POST", "/chats/401/mute", kArben, R"({"duration_minutes": 0})").status, 422);
    QVERIFY(!call("DELETE", "/chats/401/mute", kArben).data().at("is_muted").as_bool());

    // Removing the pin first makes sure that the pin set next starts from an unpinned chat.
    QVERIFY(!call("DELETE", "/chats/401/pin", kArben).data().at("is_pinned").as_bool());
    QVERIFY(call("POST", "/chats/401/pin", kArben, "{}").data().at("pinned_at").is_string());

    QCOMPARE(call("POST", "/chats/401/archive", kArben, "{}").status, 200);
    // Archiving moves a chat from one view to the other: 401 leaves the normal list, which is then
    // empty, and joins 403 in the archived one.
    QVERIFY(listedChats(kArben).isEmpty());
    QCOMPARE(listedChats(kArben, "?archived=1"), QList<qint64>({401, 403}));
    QCOMPARE(listedChats(kMiriam).contains(401), true);
    QCOMPARE(call("DELETE", "/chats/401/archive", kArben).status, 200);

    // This route answers with the count at the top level, not inside "data", so the check uses
    // json().
    QCOMPARE(call("POST", "/chats/401/unread", kMiriam, "{}").json().at("unread_count").as_int64(),
             1);

    // Cleared and deleted for one participant; a new message brings a deleted chat back.
    QVERIFY(
        call("POST", "/chats/401/clear", kArben, "{}").data().at("messages").as_array().empty());
    // Clearing hid the messages from Arben without removing them: Miriam still has all four.
    QCOMPARE(messagesOf(call("GET", "/chats/401", kMiriam).data()).size(), 4);
    QCOMPARE(call("DELETE", "/chats/401", kArben).status, 200);
    QVERIFY(!listedChats(kArben).contains(401));
    QCOMPARE(
        call("POST", "/chats/401/messages", kMiriam, R"({"body": "Still interested?"})").status,
        201);
    QCOMPARE(listedChats(kArben), QList<qint64>{401});
    const json::object back = call("GET", "/chats/401", kArben).data();
    // The chat returns without its past. What Arben cleared stays hidden, so he sees the new
    // message alone, and it alone counts as unread.
    QCOMPARE(messagesOf(back).size(), 1);
    QCOMPARE(back.at("unread_count").as_int64(), 1);
}

// A draft can be reached by its own route and inside the chat, and both must agree after saving
// and after deleting.
void TestChatRoutes::draftsArePerParticipant()
{
    // No draft is a successful answer with null data, not a 404. data() would throw on the null.
    QVERIFY(call("GET", "/chats/401/draft", kArben).json().at("data").is_null());
    QCOMPARE(call("PUT", "/chats/401/draft", kArben, R"({"body": 5})").status, 422);
    const json::object saved =
        call("PUT", "/chats/401/draft", kArben, R"({"body": "Half", "reply_to_message_id": 9002})")
            .data();
    QCOMPARE(saved.at("body").as_string(), "Half");
    QCOMPARE(call("GET", "/chats/401/draft", kArben).data().at("body").as_string(), "Half");
    // The draft also remembers which message it replies to, and the chat shows both parts.
    QCOMPARE(
        call("GET", "/chats/401", kArben).data().at("draft").at("reply_to_message_id").as_int64(),
        9002);
    QVERIFY(call("GET", "/chats/401/draft", kMiriam).json().at("data").is_null());
    QVERIFY(call("GET", "/chats/401", kMiriam).data().at("draft").is_null());
    QCOMPARE(call("DELETE", "/chats/401/draft", kArben).status, 200);
    QVERIFY(call("GET", "/chats/401", kArben).data().at("draft").is_null());
}

// Contacting someone about a post either finds the chat that exists for it or starts one. The
// status tells which: 200 for found, 201 for started.
void TestChatRoutes::contactFindsOrStartsTheChat()
{
    Listener miriam(*server, {QStringLiteral("private-user.2")});
    // Load 101 already has chat 401 between Arben and Miriam.
    const Answer existing = call("POST", "/chats/contact-load/101", kArben, "{}");
    QCOMPARE(existing.status, 200);
    QCOMPARE(existing.data().at("id").as_int64(), 401);

    // Load 102 of Donau Freight: a new chat with its first user.
    const Answer started = call("POST", "/chats/contact-load/102", kArben, "{}");
    QCOMPARE(started.status, 201);
    const json::object chat = started.data();
    QCOMPARE(chat.at("load").at("id").as_int64(), 102);
    QCOMPARE(chat.at("participants").as_array().size(), 2u);
    // The order matters here: the person who starts the chat comes first, the one contacted
    // second.
    QCOMPARE(chat.at("participants").at(1).at("id").as_int64(), kMiriam);
    QCOMPARE(chat.at("started_by").at("id").as_int64(), kArben);
    // Miriam learns of the new chat through her own channel, since she cannot be subscribed to a
    // chat that did not exist yet. The contact for load 101 found an existing chat and should add
    // nothing to this count.
    QTRY_COMPARE(miriam.named("user.inbox.updated").size(), 1);
    QVERIFY(listedChats(kMiriam).contains(chat.at("id").as_int64()));
    // Asking again finds the chat just started instead of making a second one.
    QCOMPARE(call("POST", "/chats/contact-load/102", kArben, "{}").data().at("id"), chat.at("id"));

    // Archived chat 403 about load 103 comes back to the list.
    QCOMPARE(call("POST", "/chats/contact-load/103", kArben, "{}").data().at("id").as_int64(), 403);
    QVERIFY(listedChats(kArben).contains(403));

    const json::object vehicle = call("POST", "/chats/contact-vehicle/202", kArben, "{}").data();
    QCOMPARE(vehicle.at("context_type").as_string(), "vehicle");
    // Banners are contacted through a route of their own, and the new chat opens with a message
    // that holds the advertisement's context.
    const json::object banner = call("POST", "/advertisements/503/contact", kArben, "{}").data();
    QCOMPARE(banner.at("context_type").as_string(), "advertisement");
    QCOMPARE(banner.at("messages").at(0).at("message_type").as_string(), "ad_context");

    // A post that exists but cannot be contacted gives 422; one that does not exist, like 4711
    // below, gives 404.
    QCOMPARE(call("POST", "/chats/contact-load/104", kArben, "{}").status, 422);     // own post
    QCOMPARE(call("POST", "/advertisements/501/contact", kArben, "{}").status, 422); // own banner
    QCOMPARE(call("POST", "/advertisements/504/contact", kArben, "{}").status, 422); // paused
    QCOMPARE(call("POST", "/chats/contact-load/4711", kArben, "{}").status, 404);
}

// The same block is sent twice on purpose: the second must succeed too and must not add a second
// entry.
void TestChatRoutes::blocking()
{
    QCOMPARE(call("POST", "/users/2/block", kArben, "{}").status, 200);
    QCOMPARE(call("POST", "/users/2/block", kArben, "{}").status, 200);
    QList<qint64> blocked;
    const json::object list = call("GET", "/blocked-users", kArben).json();
    for (const json::value &u : list.at("data").as_array()) {
        blocked.append(u.at("id").as_int64());
    }
    // User 6 is already blocked in the seed data, and 2 follows once despite the two requests.
    QCOMPARE(blocked, QList<qint64>({6, 2}));
    // Neither side can write any more, nor start a chat.
    QCOMPARE(call("POST", "/chats/401/messages", kMiriam, R"({"body": "Hello?"})").status, 403);
    // The contact for load 102 is Miriam, so the block applies although no chat about that load
    // exists yet.
    QCOMPARE(call("POST", "/chats/contact-load/102", kArben, "{}").status, 403);
    // Nobody can block himself, which is 422, while an unknown user is 404.
    QCOMPARE(call("POST", "/users/1/block", kArben, "{}").status, 422);
    QCOMPARE(call("POST", "/users/4711/block", kArben, "{}").status, 404);
}

// Each row holds a query already percent-encoded and without its question mark. The hits cover
// names, references, message texts and attachment names, the kinds of text a person sees in a
// chat.
void TestChatRoutes::searchMatchesWhatPeopleRead_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("listed");
    QTest::newRow("company, any case") << "search=donau%20FREIGHT" << QList<qint64>{401};
    QTest::newRow("person") << "search=Vogel" << QList<qint64>{401};
    QTest::newRow("reference") << "search=curtainsider%2024" << QList<qint64>{401};
    QTest::newRow("message text") << "search=loading%20address" << QList<qint64>{401};
    QTest::newRow("attachment name") << "search=order-VL-0101" << QList<qint64>{401};
    QTest::newRow("trimmed by the server") << "search=%20%20Vogel%20" << QList<qint64>{401};
    // Search stays within the chosen view: 403 is archived, so it needs archived=1 to be found.
    QTest::newRow("archived view") << "archived=1&search=covered" << QList<qint64>{403};
    // A chat has a field of this name and an id 401, yet neither may match. Searching through the
    // serialized record would find both.
    QTest::newRow("not the record's keys") << "search=unread_count" << QList<qint64>{};
    QTest::newRow("not the ids") << "search=401" << QList<qint64>{};
}

void TestChatRoutes::searchMatchesWhatPeopleRead()
{
    QFETCH(QString, query);
    QFETCH(QList<qint64>, listed);
    QCOMPARE(listedChats(kArben, "?" + query), listed);
}

// Covers the plain, archived and searched views. "shared" occurs in a message that the test adds
// itself. These rows bring their own question mark, as the empty one must not get one.
void TestChatRoutes::theListShowsEachChatAsTheChatItself_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("the list") << QString();
    QTest::newRow("archived") << QStringLiteral("?archived=1");
    QTest::newRow("searched") << QStringLiteral("?search=curtainsider");
    QTest::newRow("a message found") << QStringLiteral("?search=shared");
}

// The list is written as text, part by part: byte for byte each chat as chatOut shows it,
// whatever its messages hold.
void TestChatRoutes::theListShowsEachChatAsTheChatItself()
{
    QFETCH(QString, query);
    // Both are references to the server's live arrays, so the changes below take effect at once,
    // without going through the routes and their checks.
    json::array &messages = server->collection("messages");
    json::array &rooms = server->collection("chat_rooms");
    // Looks a message up by id each time instead of keeping a reference, because adding to the
    // array can move its elements. The id must exist, as the pointer is used unchecked.
    const auto message = [&](qint64 id) -> json::object & {
        return *server->findById("messages", id);
    };
    const qint64 room = messages.front().at("chat_room_id").as_int64();
    // Replies three and more deep, reactions, a message deleted for everyone with its
    // attachment, senders unknown or missing, and keys in an order of their own.
    qint64 id = server->nextId("messages");
    qint64 previous = messages.front().at("id").as_int64();
    // Each round replies to the message of the round before, starting from the first stored one,
    // so the last is five replies deep. The seconds in created_at take a single digit, which
    // limits the depth to ten.
    for (int depth = 0; depth < 5; ++depth, ++id) {
        messages.push_back(
            json::object{{"reply_to_message_id", previous},
                         {"id", id},
                         {"chat_room_id", room},
                         {"sender_id", depth % 2 ? kArben : kMiriam},
                         {"body", "reply \"quoted\" \u00e9 \n" + std::to_string(depth)},
                         {"reactions", json::array{json::object{{"emoji", "👍"}}}},
                         {"created_at", "2027-01-04T10:00:0" + std::to_string(depth) + "Z"},
                         {"message_type", "text"}});
        previous = id;
    }
    // The 12.0 is a floating-point value, so the list must also write such numbers exactly as
    // json::serialize does.
    messages.push_back(json::object{{"id", id++},
                                    {"chat_room_id", room},
                                    {"sender_id", 999},
                                    {"weight", 12.0},
                                    {"body", "the shared file"},
                                    {"created_at", "2027-01-05T08:00:00Z"}});
    messages.push_back(json::object{{"id", id++}, {"chat_room_id", room}, {"body", "no sender"}});
    // previous still holds the deepest reply, N+4. The reference is taken after the last
    // push_back, so it stays valid while the fields are set.
    json::object &deleted = message(previous);
    deleted["is_deleted_for_everyone"] = true;
    deleted["attachment_name"] = "plan.pdf";
    // Hidden for Luca, not for Arben, so the entry must not affect the list Arben asks for.
    deleted["deleted_for"] = json::array{kLuca};
    // One chat muted and archived for Arben.
    json::object &last = rooms.back().as_object();
    last["archived_by"] = json::array{kArben};
    last["muted_by"] = json::array{kArben};

    const Answer answer = call("GET", "/chats" + query, kArben);
    QCOMPARE(answer.status, 200);
    // Kept in a variable because listed refers to an array inside it.
    const json::object reply = answer.json();
    const json::array &listed = reply.at("data").as_array();
    // Without this check an empty list would match the expected text `{"data":[]}` and the row
    // would pass without comparing a chat.
    QVERIFY(!listed.empty());
    std::string expected = R"({"data":[)";
    for (const json::value &chat : listed) {
        // Which chats are expected, and in what order, comes from the answer itself. This test
        // checks how each one is written; the search and mark tests check which are listed.
        const json::object *stored = server->findById("chat_rooms", chat.at("id").as_int64());
        QVERIFY(stored);
        // The text ends in "[" only before the first chat. After that it ends in the "}" of the
        // previous one, and a comma is due.
        expected += (expected.back() == '[' ? "" : ",") +
                    json::serialize(*DevData::chatOut(*server, *stored, kArben));
    }
    expected += "]}";
    // The raw bytes are compared, not the parsed values, so key order, escapes, number format and
    // spacing all have to agree.
    QCOMPARE(answer.body, QByteArray::fromStdString(expected));
}

VARNEL_TEST_MAIN(TestChatRoutes)

} // namespace tst_chat_routes

#include "tst_chat_routes.moc"
