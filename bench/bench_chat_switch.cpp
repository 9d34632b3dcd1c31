// Switching between two open conversations of 2,000 messages each on the chat screen shown
// wide: prints the time from choosing the other chat to the first painted frame of its
// message list (median and slowest of 40 switches), checks the median against its budget
// and checks that each switch shows the chosen chat at its newest message under its header.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "devserver/board_seed.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_header.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/message_list.h"
#include "platform/file_dialogs.h"
#include "ui/kit_clock.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_chat_switch {

namespace json = boost::json;

namespace {

constexpr qint64 kMe = 1;
constexpr int kMessages = 2000;
constexpr int kSwitches = 40;
constexpr double kBudgetMs = 30;

int failures = 0;
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_chat_switch: check failed: %s\n", what);
        ++failures;
    }
}

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    StoreTest::Fixture f;
    f.timings = Timings();
    f.makeState();
    f.startSignedIn(kMe);
    // Two chats of the user with 2,000 messages each.
    BoardSeed::Sizes sizes;
    sizes.loads = 20;
    sizes.chats = 1;
    sizes.messagesPerChat = kMessages;
    sizes.longChatMessages = kMessages;
    BoardSeed::addGenerated(f.server.data(), sizes);
    TestSupport::await(f.state->refreshChats(), 120000);
    std::vector<qint64> ids;
    for (const ChatRoom &room : f.state->chats()) {
        if (room.messages.size() == kMessages) {
            ids.push_back(room.id);
        }
    }
    if (ids.size() != 2) {
        std::fprintf(stderr, "bench_chat_switch: expected two chats of %d messages\n", kMessages);
        return 1;
    }
    // Opening a chat marks it read; the marks are answered at once.
    for (const qint64 id : ids) {
        f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/chats/%1/read").arg(id),
                               DevReply::json(json::object()));
    }

    ManualKitClock kitClock;
    MemoryFileDialogs dialogs;
    QWidget window;
    window.resize(1500, 900);
    auto *screen = new ChatScreen(*f.state, {}, false, nullptr, &window);
    screen->setKitClock(&kitClock);
    screen->setFileDialogs(&dialogs);
    screen->resize(1500, 900);
    window.show();
    check(QTest::qWaitForWindowExposed(&window), "the window was exposed");
    QCoreApplication::processEvents();
    MessageList *list = screen->conversationPane()->messageList();
    PaintCounter counter;
    list->installEventFilter(&counter);

    // The first opening builds what the switches reuse; it is not counted.
    f.state->selectChat(ids[0]);
    check(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000), "the first chat painted");

    std::vector<double> times;
    QElapsedTimer t;
    for (int i = 0; i < kSwitches; ++i) {
        const qint64 next = ids[(i + 1) % 2];
        // Whatever the last switch left queued (the read mark's answer) settles first.
        QCoreApplication::processEvents();
        counter.paints = 0;
        t.start();
        f.state->selectChat(next);
        const bool painted = QTest::qWaitFor([&] { return counter.paints > 0; }, 5000);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        check(painted, "the message list painted after the switch");
        check(screen->conversationPane()->chatId() == next, "the pane shows the chosen chat");
        check(list->list()->rowCount() == kMessages, "every message of the chat is a row");
        check(list->list()->isAtBottom(), "the chat opened at its newest message");
        check(screen->conversationHeader()->isVisible(), "the header shows");
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double medianMs = sorted[sorted.size() / 2];
    std::printf("%-52s %8.3f ms  (budget %.0f ms: %s)\n",
                "switch between 2,000-message chats (median)", medianMs, kBudgetMs,
                medianMs <= kBudgetMs ? "ok" : "OVER");
    std::printf("%-52s %8.3f ms\n", "switch between 2,000-message chats (slowest)", sorted.back());
    check(medianMs <= kBudgetMs, "the median switch is within its budget");
    return failures == 0 ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_chat_switch
