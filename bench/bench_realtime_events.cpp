// Realtime load on a signed-in store: 1,000 events a second for a few seconds, a mix of
// new messages (merged into the chat), typing signals and board changes, delivered on the
// UI loop the way the socket delivers them. Prints the cost of handling one event, and how
// many refreshes the debounces let through.

#include "bench_main.h"
#include "core/state/app_state.h"
#include "support/test_support.h"

#include "core/app_state_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_realtime_events {

using namespace StoreTest;

namespace {

constexpr int kEventsPerSecond = 1000;
constexpr int kSeconds = 5;
constexpr qint64 kChat = 401;

Json::Object messageEvent(qint64 id)
{
    Json::Object sender;
    sender["id"] = 2;
    sender["name"] = "Miriam Vogel";
    Json::Object message;
    message["id"] = id;
    message["chat_room_id"] = kChat;
    message["sender"] = sender;
    message["message_type"] = "text";
    message["body"] = "Load confirmed, truck arrives at 14:00.";
    message["created_at"] = "2026-12-15T10:00:00Z";
    Json::Object payload;
    payload["message"] = message;
    return payload;
}

Json::Object typingEvent(qint64 user, bool typing)
{
    Json::Object payload;
    payload["chat_room_id"] = kChat;
    payload["user_id"] = user;
    payload["typing"] = typing;
    payload["name"] = "Dispatcher";
    return payload;
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    Fixture f;
    // The app's own debounces: they decide how many reloads the events cost.
    f.timings = Timings();
    f.makeState();
    f.startSignedIn(1);
    int notifications = 0;
    QObject::connect(f.state.get(), &AppState::changed, [&notifications] { ++notifications; });

    std::vector<qint64> costsNs;
    costsNs.reserve(kEventsPerSecond * kSeconds);
    qint64 nextMessageId = 500000;
    QElapsedTimer clock;
    clock.start();
    const int total = kEventsPerSecond * kSeconds;
    for (int i = 0; i < total; ++i) {
        // Pace the events at one per millisecond, letting the loop run between them.
        while (clock.nsecsElapsed() < qint64(i) * (1000000000 / kEventsPerSecond)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QString name;
        Json::Object payload;
        switch (i % 5) {
        case 0:
        case 1:
            name = QStringLiteral("message.sent");
            payload = messageEvent(nextMessageId++);
            break;
        case 2:
        case 3:
            name = QStringLiteral("client-typing");
            payload = typingEvent(10 + i % 7, i % 3 != 0);
            break;
        default:
            name = QStringLiteral("diruzada.board.updated");
            break;
        }
        QElapsedTimer one;
        one.start();
        f.realtime.deliver(name, payload);
        costsNs.push_back(one.nsecsElapsed());
    }
    const qint64 feedMs = clock.elapsed();
    // Until the last debounces have run out and what they sent has been answered.
    settle(f);

    std::sort(costsNs.begin(), costsNs.end());
    const auto at = [&](double q) {
        return double(costsNs[std::size_t(q * (costsNs.size() - 1))]) / 1000.0;
    };
    double sumUs = 0;
    for (qint64 ns : costsNs) {
        sumUs += double(ns) / 1000.0;
    }
    std::printf("events: %d in %lld ms (%d per second asked)\n", total, feedMs, kEventsPerSecond);
    std::printf("handling per event: mean %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n",
                sumUs / double(costsNs.size()), at(0.5), at(0.99), at(1.0));
    std::printf("refreshes let through: board %d, chat list %d, full %d\n",
                f.count("GET", "/loads"), f.count("GET", "/chats") - f.count("GET", "/me"),
                f.count("GET", "/me"));
    std::printf(
        "messages in the chat: %lld, change notifications: %d\n",
        qlonglong(f.state->chats().isEmpty() ? 0 : f.state->chats().first().messages.size()),
        notifications);
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_realtime_events
