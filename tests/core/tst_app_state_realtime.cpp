// The store's handling of realtime events: the dispatch by event name, the debounces, typing
// users, the alert sound and toasts, the inbox event and the catch-up after a reconnection.

#include "base/preview_line.h"
#include "core/state/app_state.h"
#include "devserver/support_store.h"
#include "support/test_support.h"

#include "app_state_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace tst_app_state_realtime {

using namespace StoreTest;
namespace json = boost::json;

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kChat = 401; // the demo chat of user 1 with user 2
constexpr qint64 kPeer = 2;   // Miriam Vogel of Donau Freight GmbH

// Payloads must be JSON objects. Malformed text throws here, so a slip in a test's literal does
// not pass as an empty event.
Json::Object parse(const char *text)
{
    return boost::json::parse(text).as_object();
}

// A message as the event carries it. The blanks around the company name are deliberate, since the
// toast title is expected without them. Another sender changes the id only; name and company stay
// the same.
Json::Object peerMessage(qint64 id, qint64 sender = kPeer)
{
    Json::Object sent;
    sent["id"] = id;
    sent["chat_room_id"] = kChat;
    Json::Object from;
    from["id"] = sender;
    from["name"] = "Miriam Vogel";
    Json::Object company;
    company["id"] = 20;
    company["company_name"] = "  Donau Freight GmbH ";
    from["company"] = company;
    sent["sender"] = from;
    sent["message_type"] = "text";
    sent["body"] = "Still free on the 3rd?";
    sent["created_at"] = "2026-12-15T08:00:00Z";
    return sent;
}

// Puts the message under "message", the form that the store can merge directly. Tests of the short
// form build their payload without it.
Json::Object withMessage(Json::Object message)
{
    Json::Object payload;
    payload["message"] = std::move(message);
    return payload;
}

// Returns null for a chat that is not listed. The pointer leads into the state's own list, so the
// tests look the chat up again after each event instead of keeping it.
const ChatRoom *chatById(const AppState &state, qint64 id)
{
    for (const ChatRoom &chat : state.chats()) {
        if (chat.id == id) {
            return &chat;
        }
    }
    return nullptr;
}

// False both when the chat is not listed and when it lacks the message.
bool holdsMessage(const AppState &state, qint64 chatId, qint64 messageId)
{
    const ChatRoom *chat = chatById(state, chatId);
    return chat && std::any_of(chat->messages.begin(), chat->messages.end(),
                               [&](const ChatMessage &m) { return m.id == messageId; });
}

} // namespace

// Feeds events into a fake realtime client and watches what the store does with them: requests
// counted at the test server, sounds and toasts recorded by fakes, and the state itself. Each test
// makes its own Fixture and signs in first. Effects that happen inside deliver() are checked
// straight after it, while those behind a debounce or a request are waited for with settle() or
// the QTRY macros. Later tests call reconnect() and follow the catch-up through the same counts.
class TstAppStateRealtime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dispatch_data();
    void dispatch();
    void debounceCoalesces();
    void typingUsers();
    void typingExpires();
    void incomingMessageAlertsOnce();
    void incomingMessageIntoOpenChat();
    void eventWithoutMessageObject();
    void newMessagesSwitchedOff();
    void toastTexts_data();
    void toastTexts();
    void toastBodyIsOneLine_data();
    void toastBodyIsOneLine();
    void reservationForgetsTheOldest();
    void notificationCreated();
    void liveNotificationOutlivesAnEarlierAnswer_data();
    void liveNotificationOutlivesAnEarlierAnswer();
    void reconnectCatchesUp();
    void reconnectWithAChatThatFails_data();
    void reconnectWithAChatThatFails();
    void failedChannelIsSkippedAndAskedAgain();
    void reconnectSyncsAFewChatsAtATime();
};

// Each row names an event and the four numbers of reads it must cause. Zeros matter as much as
// ones: they show that an event does not set off a wider refresh than it needs.
void TstAppStateRealtime::dispatch_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("payload");
    // Which reads the event caused once its debounce has run.
    QTest::addColumn<int>("boardReads");
    QTest::addColumn<int>("chatListReads");
    QTest::addColumn<int>("fullRefreshes");
    QTest::addColumn<int>("chatSyncs");

    // The namespace before the event name is dropped, so this is handled as
    // "diruzada.board.updated".
    QTest::newRow("board, with a class prefix") << "App\\Events\\diruzada.board.updated"
                                                << "{}" << 1 << 0 << 0 << 0;
    QTest::newRow("load updated") << "load.updated"
                                  << "{}" << 1 << 0 << 0 << 0;
    QTest::newRow("inbox updated") << "user.inbox.updated"
                                   << "{}" << 0 << 1 << 0 << 0;
    QTest::newRow("read") << "message.read"
                          << "{}" << 0 << 1 << 0 << 0;
    // A leading dot is ignored in the same way.
    QTest::newRow("delivered") << ".message.delivered"
                               << "{}" << 0 << 1 << 0 << 0;
    QTest::newRow("subscription confirmation") << "pusher_internal:subscription_succeeded"
                                               << "{}" << 0 << 0 << 1 << 0;
    // A name the store does not know leads to a full refresh, so that a new kind of event still
    // brings the state up to date.
    QTest::newRow("unknown") << "company.verified"
                             << "{}" << 0 << 0 << 1 << 0;
    // A message id without a chat does not say which chat to sync, so the chat list is read
    // instead.
    QTest::newRow("sent without message or chat")
        << "message.sent"
        << R"({"message_id":77,"sender_id":2})" << 0 << 1 << 0 << 0;
    // The chat id comes as text here and must be read as the number 401.
    QTest::newRow("sent without message, chat given")
        << "message.sent"
        << R"({"conversation_id":"401"})" << 0 << 0 << 0 << 1;
    // "message" holds a string and no object, so it counts as missing, and there is no chat id to
    // fall back on.
    QTest::newRow("updated without message or chat") << "message.updated"
                                                     << R"({"message":"gone"})" << 0 << 1 << 0 << 0;
    QTest::newRow("reaction for a chat") << "message.reaction.updated"
                                         << R"({"conversation_id":401})" << 0 << 0 << 0 << 1;
    // Message 5555 is not in the state, so there is nothing to update in place and the chat is
    // synced.
    QTest::newRow("updated message not stored, chat given")
        << "message.updated"
        << R"({"message":{"id":5555,"chat_room_id":401},"conversation_id":401})" << 0 << 0 << 0
        << 1;
    QTest::newRow("typing refreshes nothing")
        << "client-typing"
        << R"({"chat_room_id":401,"user_id":2,"typing":true})" << 0 << 0 << 0 << 0;
}

void TstAppStateRealtime::dispatch()
{
    QFETCH(QString, event);
    QFETCH(QString, payload);
    QFETCH(int, boardReads);
    QFETCH(int, chatListReads);
    QFETCH(int, fullRefreshes);
    QFETCH(int, chatSyncs);

    Fixture f;
    f.startSignedIn(kMe);
    f.realtime.deliver(event, parse(payload.toUtf8().constData()));
    // Waits before counting, so that a debounced read has been made, and an unexpected one has had
    // its chance to appear.
    settle(f);

    // A full refresh reads the vehicles and the chat list too, so its share is taken off. For an
    // unknown event vehicles is 1 and me is 1, giving 0 board reads; for a board event it is 1 - 0
    // = 1.
    QCOMPARE(f.count("GET", "/vehicles") - f.count("GET", "/me"), boardReads);
    QCOMPARE(f.count("GET", "/me"), fullRefreshes);
    QCOMPARE(f.count("GET", "/chats") - fullRefreshes, chatListReads);
    QCOMPARE(f.count("GET", "/chats/401"), chatSyncs);
}

void TstAppStateRealtime::debounceCoalesces()
{
    // Events a tenth of the debounce apart: each one restarts it.
    Fixture f;
    // The longer delay is set before makeState() builds the state that this test uses.
    f.timings.boardRefreshDebounce = std::chrono::milliseconds(200);
    f.makeState();
    f.startSignedIn(kMe);
    QElapsedTimer sinceLast;
    int delivered = 0;
    QList<int> readsBefore;
    QTimer events;
    // Qt's default coarse timers may shift their deadlines; the steps of 20 ms must stay well
    // within the 200 ms delay.
    events.setTimerType(Qt::PreciseTimer);
    events.setInterval(20);
    QObject::connect(&events, &QTimer::timeout, [&] {
        // Noted before each event, so ten zeros prove that no read slipped in between events.
        readsBefore.append(f.count("GET", "/loads"));
        f.realtime.deliver(QStringLiteral("diruzada.board.updated"), {});
        // Restarted with every event; in the end it measures the time from the last one to the
        // read.
        sinceLast.start();
        if (++delivered == 10) {
            events.stop();
        }
    });
    events.start();
    QTRY_COMPARE_WITH_TIMEOUT(f.count("GET", "/loads"), 1, 2000);
    QCOMPARE(readsBefore, QList<int>(10, 0));
    // The zeros alone would not prove a restart. The events run from 20 to 200 ms, so a delay
    // counted from the first would end at 220 ms, only 20 ms after the last. At least 190 ms must
    // pass, which leaves 10 ms for timer tolerance.
    QVERIFY2(sinceLast.elapsed() >= 190, qPrintable(QString::number(sinceLast.elapsed())));
    // Waits once more, as a second read could still follow the first.
    settle(f);
    QCOMPARE(f.count("GET", "/loads"), 1);
}

void TstAppStateRealtime::typingUsers()
{
    Fixture f;
    f.startSignedIn(kMe);
    QSignalSpy changed(f.state.get(), &AppState::changed);

    // Ids and the typing flag may come as text or as numbers, and both forms must lead to the same
    // chat and user.
    f.realtime.deliver(QStringLiteral("typing"),
                       parse(R"({"chat_room_id":"5","user_id":9,"typing":"1"})"));
    f.realtime.deliver(QStringLiteral("typing"),
                       parse(R"({"chat_room_id":5,"user_id":"7","typing":1,"name":"Katrin"})"));
    // User 9 sent no name and is shown as "User". The order is that of the first events, not of
    // the user ids.
    QCOMPARE(f.state->typingNamesForChat(5), QStringList({"User", "Katrin"}));
    // A new name for somebody already typing keeps the order of who started first.
    f.realtime.deliver(QStringLiteral("typing"),
                       parse(R"({"chat_room_id":5,"user_id":9,"typing":true,"name":"Luca"})"));
    QCOMPARE(f.state->typingNamesForChat(5), QStringList({"Luca", "Katrin"}));

    // Ignored: the signed-in user, and events without both ids.
    for (const char *ignored : {R"({"chat_room_id":5,"user_id":1,"typing":true})",
                                R"({"chat_room_id":0,"user_id":3,"typing":true})",
                                R"({"chat_room_id":5,"user_id":12.5,"typing":true})"}) {
        // One payload each for the signed-in user, a chat id of 0 and a user id that is no whole
        // number.
        f.realtime.deliver(QStringLiteral("typing"), parse(ignored));
    }
    QCOMPARE(f.state->typingNamesForChat(5), QStringList({"Luca", "Katrin"}));
    // Chat 5 is the only entry; the event for chat 0 has not created one.
    QVERIFY(f.state->typingUsers().size() == 1);

    // Several changes in one go are announced by a single signal, which comes later from the event
    // loop and so has to be waited for.
    QTRY_COMPARE(changed.size(), 1);
    changed.clear();
    for (const char *stops : {R"({"chat_room_id":5,"user_id":9,"typing":false})",
                              R"({"chat_room_id":5,"user_id":7,"typing":"yes"})"}) {
        // A flag of "yes" is not taken as true, so it ends the typing just as false does.
        f.realtime.deliver(QStringLiteral("typing"), parse(stops));
    }
    QVERIFY(f.state->typingNamesForChat(5).isEmpty());
    // The chat's entry goes with its last name; an empty list must not remain behind.
    QVERIFY(!f.state->typingUsers().contains(5));
    QTRY_COMPARE(changed.size(), 1);
}

// With an expiry of T the first event comes at 0, the second at T/2, the check at 5T/4 and the
// restarted expiry at 3T/2. The check thus falls between the expiry that was replaced and the one
// in force.
void TstAppStateRealtime::typingExpires()
{
    Fixture f;
    f.startSignedIn(kMe);
    const std::chrono::milliseconds expiry = f.timings.typingExpiry;
    const Json::Object typing = parse(R"({"chat_room_id":5,"user_id":9,"typing":true})");
    f.realtime.deliver(QStringLiteral("typing"), typing);
    // Halfway through, a further typing event restarts the expiry. Timers fire in the order
    // of their deadlines, so the check runs after the first expiry would have removed the
    // name, and before the restarted one does.
    QTimer::singleShot(expiry / 2, Qt::PreciseTimer,
                       [&] { f.realtime.deliver(QStringLiteral("typing"), typing); });
    // Empty until the timer has run, which keeps "not checked yet" apart from "checked and nobody
    // typing".
    std::optional<QStringList> afterFirstExpiry;
    QTimer::singleShot(expiry * 5 / 4, Qt::PreciseTimer,
                       [&] { afterFirstExpiry = f.state->typingNamesForChat(5); });
    QTRY_VERIFY(afterFirstExpiry.has_value());
    QCOMPARE(*afterFirstExpiry, QStringList({"User"}));
    // Created only after the check, so that it counts the removal and not the signals of the
    // typing events.
    QSignalSpy changed(f.state.get(), &AppState::changed);
    QTRY_VERIFY(f.state->typingNamesForChat(5).isEmpty());
    QTRY_COMPARE(changed.size(), 1);
}

void TstAppStateRealtime::incomingMessageAlertsOnce()
{
    Fixture f;
    f.startSignedIn(kMe);
    // Counts are compared with this starting value, since the demo chat may already have unread
    // messages.
    const qint64 unreadBefore = chatById(*f.state, kChat)->unreadCount;

    // Message, unread count, sound and toast are all checked without waiting, so they must be in
    // place when deliver() returns.
    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(9901)));
    QVERIFY(holdsMessage(*f.state, kChat, 9901));
    QCOMPARE(chatById(*f.state, kChat)->unreadCount, unreadBefore + 1);
    QCOMPARE(f.sounds.played, QList({NotificationSoundService::Sound::alert}));
    QCOMPARE(f.desktop.toasts.size(), 1);
    QCOMPARE(f.desktop.toasts[0].title, QStringLiteral("Donau Freight GmbH"));
    QCOMPARE(f.desktop.toasts[0].body, QStringLiteral("Still free on the 3rd?"));

    // The same event a second time, as can happen with realtime delivery: nothing is counted,
    // played or shown again.
    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(9901)));
    QCOMPARE(chatById(*f.state, kChat)->unreadCount, unreadBefore + 1);
    QCOMPARE(f.sounds.played.size(), 1);
    QCOMPARE(f.desktop.toasts.size(), 1);

    // Own messages never alert and do not count as unread.
    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(9902, kMe)));
    QVERIFY(holdsMessage(*f.state, kChat, 9902));
    QCOMPARE(chatById(*f.state, kChat)->unreadCount, unreadBefore + 1);
    QCOMPARE(f.sounds.played.size(), 1);
    QCOMPARE(f.desktop.toasts.size(), 1);
}

void TstAppStateRealtime::incomingMessageIntoOpenChat()
{
    Fixture f;
    f.startSignedIn(kMe);
    f.state->selectChat(kChat);
    f.state->setChatOnScreen(&f, kChat);
    // Opening the chat must have cleared its count before the event arrives, otherwise a remaining
    // unread message could not be told from the new one.
    QTRY_COMPARE(chatById(*f.state, kChat)->unreadCount, 0);

    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(9903)));
    QCOMPARE(chatById(*f.state, kChat)->unreadCount, 0);
    // The open chat does not silence the alert.
    QCOMPARE(f.sounds.played.size(), 1);
    QCOMPARE(f.desktop.toasts.size(), 1);
    // The receipt goes out as a request of its own, hence the wait. It must name the message that
    // has just arrived.
    QTRY_COMPARE(f.count("POST", "/chats/401/delivered"), 1);
    QCOMPARE(f.lastBody("POST", "/chats/401/delivered").at("last_message_id").as_int64(), 9903);
}

void TstAppStateRealtime::eventWithoutMessageObject()
{
    Fixture f;
    f.startSignedIn(kMe);
    // Only ids are given. The title is found by looking up sender 2 in the stored chat, and
    // without a preview the body is the neutral text.
    f.realtime.deliver(QStringLiteral("message.sent"),
                       parse(R"({"conversation_id":401,"message_id":77,"sender_id":"2"})"));
    QCOMPARE(f.sounds.played.size(), 1);
    QCOMPARE(f.desktop.toasts.size(), 1);
    QCOMPARE(f.desktop.toasts[0].title, QStringLiteral("Donau Freight GmbH"));
    QCOMPARE(f.desktop.toasts[0].body, QStringLiteral("New message"));
    // The message itself is missing, so the chat is synced to fetch it.
    QTRY_COMPARE(f.count("GET", "/chats/401"), 1);

    // The message arriving later by a merge is not announced again.
    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(77)));
    // The full message is stored, but id 77 has already been announced by the short event, so
    // sound and toast stay at one.
    QVERIFY(holdsMessage(*f.state, kChat, 77));
    QCOMPARE(f.sounds.played.size(), 1);
    QCOMPARE(f.desktop.toasts.size(), 1);

    // A sender the chat does not list gets the neutral title.
    f.realtime.deliver(
        QStringLiteral("message.sent"),
        parse(R"({"conversation_id":401,"message_id":78,"sender_id":99,"preview":"  Hi "})"));
    // Id 78 is new and is announced. The preview "  Hi " is shown without its blanks, and with no
    // known sender there is no picture either.
    QCOMPARE(f.desktop.toasts.size(), 2);
    QCOMPARE(f.desktop.toasts[1].title, QStringLiteral("New message"));
    QCOMPARE(f.desktop.toasts[1].body, QStringLiteral("Hi"));
    QCOMPARE(f.desktop.toasts[1].imageUrl, std::nullopt);
}

void TstAppStateRealtime::newMessagesSwitchedOff()
{
    Fixture f;
    f.startSignedIn(kMe);
    NotificationPreferences off = f.state->notificationPreferences();
    off.newMessages = false;
    // Awaited, so that the switch has been saved before the first event arrives.
    TestSupport::await(f.state->updateNotificationPreferences(off));

    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(9904)));
    f.realtime.deliver(QStringLiteral("message.sent"),
                       parse(R"({"conversation_id":401,"message_id":79,"sender_id":2})"));
    // The switch silences the alert only; the message is stored as usual. Both forms of the event,
    // with and without the message, must respect it.
    QVERIFY(holdsMessage(*f.state, kChat, 9904));
    QVERIFY(f.sounds.played.isEmpty());
    QVERIFY(f.desktop.toasts.isEmpty());

    f.realtime.deliver(QStringLiteral("notification.created"), {});
    // The click for an inbox notification does not depend on the switch for new messages.
    QCOMPARE(f.sounds.played, QList({NotificationSoundService::Sound::click}));

    // Without sounds the switch silences the click too; the toast does not depend on it.
    NotificationPreferences quiet = f.state->notificationPreferences();
    quiet.newMessages = true;
    quiet.soundEnabled = false;
    TestSupport::await(f.state->updateNotificationPreferences(quiet));
    f.realtime.deliver(QStringLiteral("notification.created"), {});
    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(peerMessage(9905)));
    // Still the one click from before: neither the notification nor the message made a sound. The
    // single toast belongs to message 9905, as the two earlier ones were held back.
    QCOMPARE(f.sounds.played.size(), 1);
    QCOMPARE(f.desktop.toasts.size(), 1);
}

// The first column holds fields laid over the standard message, the second the toast text. The
// rows run through the order of choice: the body, then the attachment's name, then its type, then
// the neutral text.
void TstAppStateRealtime::toastTexts_data()
{
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("body");

    QTest::newRow("body trimmed") << R"({"body":"  See you  "})"
                                  << "See you";
    // A body of blanks counts as empty, and without an attachment nothing else is left to show.
    QTest::newRow("no attachment") << R"({"body":"  "})"
                                   << "New message";
    // A name goes before the type and is trimmed as well.
    QTest::newRow("named attachment")
        << R"({"body":"","attachment_name":" cmr.pdf ","attachment_url":"/f/1"})"
        << "Attachment: cmr.pdf";
    QTest::newRow("voice") << R"({"body":null,"message_type":"voice","attachment_url":"/f/2"})"
                           << "Voice note";
    QTest::newRow("image") << R"({"body":null,"message_type":"image","attachment_url":"/f/3"})"
                           << "Image";
    QTest::newRow("document")
        << R"({"body":null,"message_type":"document","attachment_url":"/f/4"})"
        << "Document";
    // A type without a text of its own still tells that something is attached.
    QTest::newRow("other type")
        << R"({"body":null,"message_type":"sticker","attachment_url":"/f/5"})"
        << "Attachment";
    // The attachment's name must not appear once the message is deleted for everyone, even though
    // the event still carries it.
    QTest::newRow("deleted for everyone")
        << R"({"body":"","attachment_name":"cmr.pdf","is_deleted_for_everyone":true})"
        << "New message";
}

void TstAppStateRealtime::toastTexts()
{
    QFETCH(QString, changes);
    QFETCH(QString, body);

    Fixture f;
    f.startSignedIn(kMe);
    Json::Object message = peerMessage(9910);
    // Overwrites or adds single fields. A null body has to replace the standard text, or the toast
    // would show that and never reach the attachment.
    for (const auto &entry : parse(changes.toUtf8().constData())) {
        message[entry.key()] = entry.value();
    }
    f.realtime.deliver(QStringLiteral("message.sent"), withMessage(message));
    QCOMPARE(f.desktop.toasts.size(), 1);
    QCOMPARE(f.desktop.toasts[0].body, body);
}

// A toast shows one line of the message, as the chat list does, and only the head of a
// very long one, whether the event carries the message or only its preview.
void TstAppStateRealtime::toastBodyIsOneLine_data()
{
    QTest::addColumn<bool>("eventPreview");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    const QString million(1000000, u'x');
    // The expected text is kMaxLength characters and one ellipsis, so it is one character longer
    // than the limit.
    const QString head = QString(PreviewLine::kMaxLength, u'x') + QStringLiteral("…");
    // Each text is sent both ways, because a message body and an event's preview reach the toast
    // by different payloads and must be cut alike.
    for (const bool preview : {false, true}) {
        const QString way =
            preview ? QStringLiteral(", event preview") : QStringLiteral(", message");
        // The leading blank goes, the text ends at the line break, and the ellipsis stands for the
        // second line.
        QTest::newRow(qPrintable(QStringLiteral("two lines") + way))
            << preview << QStringLiteral(" Hello there\nsecond line")
            << QStringLiteral("Hello there…");
        QTest::newRow(qPrintable(QStringLiteral("a million characters") + way))
            << preview << million << head;
    }
}

void TstAppStateRealtime::toastBodyIsOneLine()
{
    QFETCH(bool, eventPreview);
    QFETCH(QString, text);
    QFETCH(QString, body);

    Fixture f;
    f.startSignedIn(kMe);
    if (eventPreview) {
        Json::Object payload;
        payload["conversation_id"] = kChat;
        payload["message_id"] = 9911;
        payload["sender_id"] = kPeer;
        payload["preview"] = Json::fromQString(text);
        f.realtime.deliver(QStringLiteral("message.sent"), payload);
    } else {
        Json::Object message = peerMessage(9910);
        message["body"] = Json::fromQString(text);
        f.realtime.deliver(QStringLiteral("message.sent"), withMessage(message));
    }
    QCOMPARE(f.desktop.toasts.size(), 1);
    // The lengths are compared first: an uncut million characters then fails with two short
    // numbers.
    QCOMPARE(f.desktop.toasts[0].body.size(), body.size());
    QCOMPARE(f.desktop.toasts[0].body, body);
}

void TstAppStateRealtime::reservationForgetsTheOldest()
{
    Fixture f;
    f.startSignedIn(kMe);
    // Sends the short form without a message object, so that nothing but the message id tells one
    // announcement from another.
    auto announce = [&f](qint64 messageId) {
        Json::Object payload;
        payload["conversation_id"] = kChat;
        payload["message_id"] = messageId;
        payload["sender_id"] = kPeer;
        f.realtime.deliver(QStringLiteral("message.sent"), payload);
    };
    // Ids 100001 to 100200, each new, so each gives a toast and all 200 are remembered.
    for (qint64 id = 1; id <= 200; ++id) {
        announce(100000 + id);
    }
    QCOMPARE(f.desktop.toasts.size(), 200);
    // The first id is still known and stays silent. The repeat does not renew its place either: it
    // is the one forgotten when 100201 arrives.
    announce(100001);
    QCOMPARE(f.desktop.toasts.size(), 200);
    announce(100201);
    QCOMPARE(f.desktop.toasts.size(), 201);
    // 201 ids announced: the first has been forgotten and would be announced again.
    announce(100001);
    QCOMPARE(f.desktop.toasts.size(), 202);
}

void TstAppStateRealtime::notificationCreated()
{
    Fixture f;
    f.startSignedIn(kMe);
    const qint64 countBefore = f.state->unreadNotificationCount();
    const qsizetype listedBefore = f.state->notifications().size();
    // The inbox needs an entry already, since the test later edits the one that the new
    // notification pushes to second place.
    QVERIFY(listedBefore > 0);

    f.realtime.deliver(
        QStringLiteral("notification.created"),
        parse(R"({"notification":{"id":"ntf_new","category":"billing","title":"Invoice",
                  "body":"December invoice","created_at":"2026-12-15T09:00:00Z"}})"));
    // The entry from the event is put at the front and counted as unread without asking the
    // server.
    QCOMPARE(f.state->notifications().size(), listedBefore + 1);
    QCOMPARE(f.state->notifications().first().id, QStringLiteral("ntf_new"));
    QCOMPARE(f.state->unreadNotificationCount(), countBefore + 1);

    // The same id again replaces its entry where it stands and is not counted twice.
    const QString secondId = f.state->notifications().at(1).id;
    // The id is pasted into the JSON text as it stands, to reach exactly the entry now in second
    // place.
    f.realtime.deliver(QStringLiteral("notification.created"),
                       parse((R"({"notification":{"id":")" + secondId.toStdString() +
                              R"(","title":"Edited","body":"again"}})")
                                 .c_str()));
    QCOMPARE(f.state->notifications().size(), listedBefore + 1);
    QCOMPARE(f.state->notifications().at(1).title, QStringLiteral("Edited"));
    QCOMPARE(f.state->unreadNotificationCount(), countBefore + 1);
    // The edited entry is not counted again, but its event does make a sound.
    QCOMPARE(f.sounds.played.size(), 2);
    settle(f);
    // Both events carried their entry, so even after the debounce the inbox has not been read.
    QCOMPARE(f.count("GET", "/notifications"), 0);

    // Without an object the inbox is reloaded.
    f.realtime.deliver(QStringLiteral("notification.created"),
                       parse(R"({"notification":"ntf_x"})"));
    QTRY_COMPARE(f.count("GET", "/notifications"), 1);
    QCOMPARE(f.sounds.played.size(), 3);
}

// Both refreshes read the inbox, so both can receive an answer older than a live entry.
void TstAppStateRealtime::liveNotificationOutlivesAnEarlierAnswer_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("inbox refresh") << false;
    QTest::newRow("full refresh") << true;
}

// An entry that comes live while an inbox answer read before it is on its way stays listed
// and counted; an answer asked for after it came is the server's word.
void TstAppStateRealtime::liveNotificationOutlivesAnEarlierAnswer()
{
    QFETCH(bool, full);
    Fixture f;
    f.startSignedIn(kMe);
    const qsizetype listedBefore = f.state->notifications().size();
    const qint64 countBefore = f.state->unreadNotificationCount();
    // The server reads the inbox for the refresh, then stores a new entry and publishes it:
    // the event is here before the answer.
    json::object entry;
    // Runs when the server logs the read, which puts the event between the request and its answer.
    // The test for an empty entry lets this happen once; later reads must not add further
    // notifications.
    const QMetaObject::Connection arriving = QObject::connect(
        &f.server, &DevServer::requestLogged, [&](const QString &method, const QString &path) {
            if (method == QLatin1String("GET") && path == QLatin1String("/api/notifications") &&
                entry.empty()) {
                entry = SupportStore::addInboxEntry(
                    f.server, kMe, QStringLiteral("support"),
                    QStringLiteral("Support replied to SUP-000021"),
                    QStringLiteral("We corrected the VAT number on the invoice."));
                Json::Object payload;
                payload["notification"] = entry;
                f.realtime.deliver(QStringLiteral("notification.created"), payload);
            }
        });
    TestSupport::await(full ? f.state->refreshAll() : f.state->refreshInbox());
    QObject::disconnect(arriving);
    // Shows that the overlap really took place; without it the checks below would prove nothing.
    QVERIFY(!entry.empty());
    const QString id = Json::toQString(entry.at("id").as_string());
    QCOMPARE(f.state->notifications().size(), listedBefore + 1);
    QCOMPARE(f.state->notifications().first().id, id);
    QCOMPARE(f.state->unreadNotificationCount(), countBefore + 1);

    // Asked for after it came: the server's answer holds it, once.
    TestSupport::await(f.state->refreshInbox());
    // The answer now contains the entry that the event had already added, and the two must become
    // one.
    QCOMPARE(f.state->notifications().size(), listedBefore + 1);
    QCOMPARE(f.state->notifications().first().id, id);
    QCOMPARE(f.state->unreadNotificationCount(), countBefore + 1);

    // And when the server no longer has it, it goes.
    f.server.collection("notifications").pop_back();
    // The entry was the last one added to the collection and has just been taken away. A live
    // entry is kept only against older answers, so this newer one removes it and its unread count.
    TestSupport::await(f.state->refreshInbox());
    QCOMPARE(f.state->notifications().size(), listedBefore);
    QVERIFY(f.state->notifications().first().id != id);
    QCOMPARE(f.state->unreadNotificationCount(), countBefore);
}

void TstAppStateRealtime::reconnectCatchesUp()
{
    Fixture f;
    f.startSignedIn(kMe);
    // Drops the channels recorded at the sign-in, so the list below holds what the reconnection
    // subscribed.
    f.realtime.subscriptions.clear();
    TestSupport::await(f.realtime.reconnect());

    // The board, the user's own channel and one channel per chat, in this order.
    QCOMPARE(f.realtime.subscriptions,
             QStringList({"public-exchange-board", "private-user.1", "private-chat.401"}));
    QStringList reads;
    for (const DevRequest &request : f.server.requests()) {
        reads.append(request.method + QLatin1Char(' ') + request.path);
    }
    const qsizetype sync = reads.indexOf(QStringLiteral("GET /api/chats/401"));
    const qsizetype board = reads.indexOf(QStringLiteral("GET /api/loads"));
    const qsizetype inbox = reads.indexOf(QStringLiteral("GET /api/notifications"));
    // The paths are looked up by position: a missing sync gives -1 and fails the first condition.
    // The order is chats first, then the board, then the inbox.
    QVERIFY2(sync >= 0 && sync < board && board < inbox, qPrintable(reads.join(", ")));

    // A failed step is handed back to the realtime client as a failed reconnection.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats/401"),
                           DevReply::error(500, QStringLiteral("Server error")));
    f.clearLogs();
    // The error must come out of reconnect() itself, and the board step after the failed sync must
    // not start.
    QVERIFY(!TestSupport::failureOf(f.realtime.reconnect()).isEmpty());
    QCOMPARE(f.count("GET", "/loads"), 0);
}

void TstAppStateRealtime::reconnectWithAChatThatFails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("caughtUp");
    // The server no longer has the chat: skipped, the catch-up goes on.
    QTest::newRow("gone (404)") << 404 << true;
    // Unlike 404, a refusal does not say that the chat is gone, so the catch-up counts as failed,
    // just as with a server error.
    QTest::newRow("refused (403)") << 403 << false;
    QTest::newRow("server error (500)") << 500 << false;
}

void TstAppStateRealtime::reconnectWithAChatThatFails()
{
    QFETCH(int, status);
    QFETCH(bool, caughtUp);
    Fixture f;
    f.server.mergeSeed(QStringLiteral("demo_chats"));
    f.startSignedIn(kMe);
    const ChatRooms &chats = f.state->chats();
    // There have to be further chats behind the failing one, or the test could not show that they
    // are still synced.
    QVERIFY(chats.size() >= 3);
    // The first chat is chosen so that the failure comes early and the rest follow it.
    const qint64 failing = chats.at(0).id;
    const QString failingPath = QStringLiteral("/api/chats/%1").arg(failing);
    f.server.overrideRoute(QStringLiteral("GET"), failingPath,
                           DevReply::error(status, QStringLiteral("No query results.")));
    f.clearLogs();

    QCoro::Task<void> catchUp = f.realtime.reconnect();
    const QString failure = TestSupport::failureOf(std::move(catchUp));

    // Only the 404 row ends without an error.
    QCOMPARE(failure.isEmpty(), caughtUp);
    // Every other chat is synced either way.
    for (const ChatRoom &chat : f.state->chats()) {
        if (chat.id != failing) {
            QCOMPARE(f.count("GET", QStringLiteral("/chats/%1").arg(chat.id)), 1);
        }
    }
    // The failing chat is asked for once and not tried again within the same catch-up.
    QCOMPARE(f.server.requestsTo(QStringLiteral("GET"), failingPath).size(), 1);
    // The board and the inbox are read only after a catch-up without failures: one read each for
    // 404, none for 403 and 500.
    QCOMPARE(f.count("GET", "/loads"), caughtUp ? 1 : 0);
    QCOMPARE(f.count("GET", "/notifications"), caughtUp ? 1 : 0);
    // The chat stays listed until the chat list's next load says otherwise.
    QCOMPARE(f.state->chats().first().id, failing);
}

void TstAppStateRealtime::failedChannelIsSkippedAndAskedAgain()
{
    Fixture f;
    f.server.mergeSeed(QStringLiteral("demo_chats"));
    f.startSignedIn(kMe);
    const ChatRooms &chats = f.state->chats();
    QVERIFY(chats.size() >= 5);
    // The board and user channels come first, then one per chat, which makes the full set a
    // refresh should ask for.
    QStringList every{QStringLiteral("public-exchange-board"), QStringLiteral("private-user.1")};
    for (const ChatRoom &chat : chats) {
        every.append(QStringLiteral("private-chat.%1").arg(chat.id));
    }
    // With five chats this is index 2, which leaves chats on both sides: those before it and, more
    // important here, those after it.
    const QString middle = QStringLiteral("private-chat.%1").arg(chats.at(chats.size() / 2).id);
    f.realtime.failingChannels = {middle};
    f.realtime.subscriptions.clear();

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Unable to subscribe a realtime channel: "
                                                   "Connection refused: ") +
                                    middle));
    // await() must end normally: a refused channel is logged as a warning and does not make the
    // refresh fail.
    TestSupport::await(f.state->refreshAll());
    // Every other channel, the chats after the failed one included.
    QStringList expected = every;
    expected.removeAll(middle);
    QStringList subscribed = f.realtime.subscriptions;
    // Sorted on both sides, as the test is about which channels are asked for and not about their
    // order.
    subscribed.sort();
    expected.sort();
    QCOMPARE(subscribed, expected);

    // The next refresh that lists the chat asks for its channel again.
    f.realtime.failingChannels.clear();
    f.realtime.subscriptions.clear();
    TestSupport::await(f.state->refreshAll());
    // The failed channel must not be remembered as subscribed, or this second refresh would pass
    // over it.
    QVERIFY(f.realtime.subscriptions.contains(middle));
}

void TstAppStateRealtime::reconnectSyncsAFewChatsAtATime()
{
    Fixture f;
    // Forty chats of user 1 with user 2, each with one message.
    for (qint64 id = 900; id < 940; ++id) {
        // Added before the sign-in, so that the chats are in the list the state loads and a
        // reconnection has to sync them.
        f.server.collection("chat_rooms")
            .push_back(json::object{{"id", id}, {"participant_ids", json::array{1, 2}}});
    }
    f.startSignedIn(kMe);
    QVERIFY(f.state->chats().size() >= 40);
    // The client queues what the server has not been sent yet, so what is in flight is
    // counted at the client: its sync requests not yet finished, each time one arrives.
    int most = 0;
    int syncs = 0;
    QObject::connect(&f.server, &DevServer::requestLogged, [&](const QString &m, const QString &p) {
        if (m != QLatin1String("GET") || !p.startsWith(QLatin1String("/api/chats/"))) {
            return;
        }
        // Counts each chat sync once, to show at the end that the limit has left no chat out.
        ++syncs;
        int open = 0;
        for (const QNetworkReply *reply : f.api->client()->findChildren<QNetworkReply *>()) {
            // The first 11 characters of the path are "/api/chats/", so replies for other routes
            // do not count, and finished ones are passed over.
            open += !reply->isFinished() && reply->url().path().startsWith(p.left(11)) ? 1 : 0;
        }
        most = std::max(most, open);
    });
    // Holding each chat's answer back by 10 ms makes the requests overlap; with immediate answers
    // there might never be two open at once.
    f.server.replyDelay = [](const DevRequest &r) {
        return r.path.startsWith(QLatin1String("/api/chats/")) ? 10 : 0;
    };

    TestSupport::await(f.realtime.reconnect());

    QCOMPARE(syncs, int(f.state->chats().size()));
    // More than one shows that the chats are not synced strictly one by one, and at most eight
    // that a long list does not go out all at once.
    QVERIFY2(most > 1 && most <= 8, qPrintable(QString::number(most)));
}

VARNEL_TEST_MAIN(TstAppStateRealtime)

} // namespace tst_app_state_realtime

#include "tst_app_state_realtime.moc"
