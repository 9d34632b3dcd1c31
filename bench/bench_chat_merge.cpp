// Merging incoming messages into a busy store: 500 chats, the open one holding 10,000
// messages, messages arriving one per event-loop turn from the other participant. Prints the time
// each merge takes on the UI thread and the number of change notifications, for the open chat, for
// a small chat that is not open, and for a burst inside one event-loop turn. Every merge is
// checked: the message is in place, the messages stay ordered by id and the chats by their last
// message time. A further run keeps the previous list alive between merges, as a screen holding
// what it showed would, so the changed chat and its messages must be copied.

#include "bench_main.h"
#include "core/app_state_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_chat_merge {

namespace json = boost::json;

namespace {

constexpr int kChats = 500;
constexpr int kOpenChatMessages = 10000;
constexpr int kMessagesPerChat = 20;
constexpr int kPacedMerges = 25;
constexpr int kBurst = 100;
constexpr qint64 kMe = 1;
constexpr qint64 kOther = 2;
constexpr qint64 kOpenChat = 1;
constexpr qint64 kQuietChat = 250;

QString timeAt(int minute)
{
    return QStringLiteral("2026-12-%1T%2:%3:00Z")
        .arg(1 + minute / 1440, 2, 10, QLatin1Char('0'))
        .arg(minute / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

json::object person(qint64 id)
{
    json::object company;
    company["id"] = 10 * id;
    company["company_name"] = id == kMe ? "Alpentrans Logistics" : "Donau Freight GmbH";
    company["country"] = "Germany";
    company["city"] = "Munich";
    company["verification_level"] = "silver";
    json::object user;
    user["id"] = id;
    user["name"] = id == kMe ? "Arben Krasniqi" : "Miriam Vogel";
    user["user_type"] = "carrier";
    user["company"] = company;
    return user;
}

json::object message(qint64 id, qint64 chatId, qint64 sender, const QString &at)
{
    json::object m;
    m["id"] = id;
    m["chat_room_id"] = chatId;
    m["sender"] = person(sender);
    m["message_type"] = "text";
    m["body"] = "Can you load on the 4th at 08:00? The address follows.";
    m["created_at"] = Json::fromQString(at);
    return m;
}

// The chat list: chat 1 is the busy one, the rest have a few messages each; ids of
// messages ascend with time across the whole store.
json::object chatList()
{
    json::array chats;
    qint64 nextMessage = 1;
    for (int c = 1; c <= kChats; ++c) {
        const int count = c == kOpenChat ? kOpenChatMessages : kMessagesPerChat;
        const int lastMinute = 60 * (kChats - c + 1);
        json::array messages;
        for (int i = 0; i < count; ++i) {
            messages.push_back(message(nextMessage++, c, i % 2 ? kOther : kMe,
                                       timeAt(std::max(0, lastMinute - count + i))));
        }
        json::object chat;
        chat["id"] = c;
        chat["context_type"] = "load";
        chat["started_by"] = person(kMe);
        chat["participants"] = json::array{person(kMe), person(kOther)};
        chat["messages"] = std::move(messages);
        chat["unread_count"] = 0;
        chat["last_message_at"] = Json::fromQString(timeAt(lastMinute));
        chats.push_back(std::move(chat));
    }
    return json::object{{"data", chats}};
}

struct Figures
{
    std::vector<double> micros;
    int notifications = 0;
};

void report(const char *label, Figures figures)
{
    std::sort(figures.micros.begin(), figures.micros.end());
    const auto at = [&](double q) {
        return figures.micros[std::min(figures.micros.size() - 1,
                                       std::size_t(q * double(figures.micros.size())))];
    };
    std::printf("%-44s merges %4zu  median %8.1f us  p95 %8.1f us  max %8.1f us  "
                "notifications %d\n",
                label, figures.micros.size(), at(0.5), at(0.95), figures.micros.back(),
                figures.notifications);
}

bool fail(const char *what)
{
    std::fprintf(stderr, "bench_chat_merge: check failed: %s\n", what);
    return false;
}

bool ordered(const AppState &state, qint64 chatId, qint64 messageId)
{
    const ChatRooms &chats = state.chats();
    for (qsizetype i = 1; i < chats.size(); ++i) {
        if (chats.at(i - 1).lastMessageAt.value_or(QString()) <
            chats.at(i).lastMessageAt.value_or(QString())) {
            return fail("chats ordered by time");
        }
    }
    for (const ChatRoom &chat : chats) {
        if (chat.id != chatId) {
            continue;
        }
        if (!std::is_sorted(chat.messages.cbegin(), chat.messages.cend(),
                            [](const auto &a, const auto &b) { return a.id < b.id; })) {
            return fail("messages ordered by id");
        }
        return chat.messages.last().id == messageId || fail("message merged");
    }
    return fail("chat listed");
}

} // namespace

int runBench(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StoreTest::Fixture f;
    f.timings = Timings();
    f.makeState();
    f.startSignedIn(kMe);
    // The marks the merges start are answered at once, so that they cost what they cost.
    for (const qint64 chat : {kOpenChat, kQuietChat}) {
        for (const char *mark : {"read", "delivered"}) {
            f.server.overrideRoute(QStringLiteral("POST"),
                                   QStringLiteral("/api/chats/%1/%2").arg(chat).arg(mark),
                                   DevReply::json(json::object()));
        }
    }
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                           DevReply::json(chatList()));
    QElapsedTimer loading;
    loading.start();
    TestSupport::await(f.state->refreshChats(), 120000);
    std::printf("store: %lld chats, open chat %lld messages, loaded in %lld ms\n",
                qint64(f.state->chats().size()), qint64(f.state->chats().first().messages.size()),
                loading.elapsed());
    if (f.state->chats().size() != kChats) {
        return fail("chat count"), 1;
    }
    f.state->selectChat(kOpenChat);
    QCoreApplication::processEvents();

    int notifications = 0;
    QObject::connect(f.state.get(), &AppState::changed, [&notifications] { ++notifications; });
    qint64 nextId = 10'000'000;
    int minute = 60 * (kChats + 1);
    QElapsedTimer clock;

    // held: a screen kept the list it last showed, so the merge must copy what it changes.
    auto paced = [&](qint64 chatId, bool held) {
        Figures figures;
        notifications = 0;
        for (int i = 0; i < kPacedMerges; ++i) {
            const json::value incoming = message(++nextId, chatId, kOther, timeAt(++minute));
            ChatRooms shown;
            if (held) {
                shown = f.state->chats();
            }
            clock.start();
            f.realtime.deliver(QStringLiteral("message.sent"), json::object{{"message", incoming}});
            figures.micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
            if (!ordered(*f.state, chatId, nextId)) {
                return std::optional<Figures>();
            }
            // Each merge in an event-loop turn of its own: its one notification has gone out.
            if (!QTest::qWaitFor([&] { return notifications == i + 1; }, 5000)) {
                return std::optional<Figures>();
            }
        }
        figures.notifications = notifications;
        return std::optional<Figures>(figures);
    };

    const std::optional<Figures> open = paced(kOpenChat, false);
    if (!open) {
        return 1;
    }
    report("open chat (10,000 messages), one a turn", *open);
    const std::optional<Figures> quiet = paced(kQuietChat, false);
    if (!quiet) {
        return 1;
    }
    report("other chat (20 messages), one a turn", *quiet);
    const std::optional<Figures> openHeld = paced(kOpenChat, true);
    if (!openHeld) {
        return 1;
    }
    report("open chat, a screen holds the last list", *openHeld);

    Figures burst;
    notifications = 0;
    for (int i = 0; i < kBurst; ++i) {
        const json::value incoming = message(++nextId, kOpenChat, kOther, timeAt(++minute));
        clock.start();
        f.realtime.deliver(QStringLiteral("message.sent"), json::object{{"message", incoming}});
        burst.micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    if (!ordered(*f.state, kOpenChat, nextId)) {
        return 1;
    }
    // The burst's notification, then whatever else was posted behind it.
    if (!QTest::qWaitFor([&] { return notifications > 0; }, 5000) ||
        !TestSupport::drainPostedEvents()) {
        return fail("the burst sent no notification"), 1;
    }
    burst.notifications = notifications;
    report("open chat, burst in one event-loop turn", burst);

    // Merged twice (the realtime event and the send reply): found by id, nothing changes.
    Figures duplicate;
    notifications = 0;
    for (int i = 0; i < kPacedMerges; ++i) {
        const json::value incoming = message(nextId - i, kOpenChat, kOther, timeAt(minute));
        clock.start();
        f.realtime.deliver(QStringLiteral("message.sent"), json::object{{"message", incoming}});
        duplicate.micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    // A notification would have been posted by now.
    if (!TestSupport::drainPostedEvents()) {
        return fail("the event loop did not come back"), 1;
    }
    duplicate.notifications = notifications;
    report("open chat, already held", duplicate);
    if (duplicate.notifications != 0) {
        return fail("no notification for a held message"), 1;
    }
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_chat_merge
