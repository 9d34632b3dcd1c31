// The open conversation at scale, on the large seed (1,000 chats of 20 messages and one of
// 10,000 with reactions, replies and attachments), the chat screen shown wide. Prints the
// time from opening the long chat to the first painted frame of its message list, the
// median scroll step with the number of live bubbles, the median in-chat search keystroke,
// the cost per incoming message (the store's merge, the screens' update and the frame that
// paints what the message changed) at 5 messages a second for 20 s into the open chat, and
// the median composer keystroke. Each figure is checked against its
// budget, and what each step shows is checked too.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "devserver/board_seed.h"
#include "devserver/message_seed.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "platform/file_dialogs.h"
#include "ui/kit_clock.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_message_list {

namespace json = boost::json;

namespace {

constexpr qint64 kMe = 1;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int failures = 0;
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_message_list: check failed: %s\n", what);
        ++failures;
    }
}

void budget(const char *label, double ms, double limit)
{
    std::printf("%-52s %8.3f ms  (budget %.0f ms: %s)\n", label, ms, limit,
                ms <= limit ? "ok" : "OVER");
}

// Counts the paints of a widget.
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
    BoardSeed::addGenerated(f.server.data(), BoardSeed::largeSizes());
    const qint64 longChat = MessageSeed::lastChatId(f.server.data());
    MessageSeed::decorateChat(f.server.data(), longChat);
    QElapsedTimer loading;
    loading.start();
    TestSupport::await(f.state->refreshChats(), 180000);
    const ChatRoom *room = nullptr;
    for (const ChatRoom &r : f.state->chats()) {
        if (r.id == longChat) {
            room = &r;
        }
    }
    if (!room) {
        std::fprintf(stderr, "bench_message_list: the long chat is missing\n");
        return 1;
    }
    const qsizetype messageCount = room->messages.size();
    std::printf("store: %lld chats, long chat %lld messages, loaded in %lld ms\n",
                qint64(f.state->chats().size()), qint64(messageCount), loading.elapsed());
    // The marks that opening and incoming messages start are answered at once.
    for (const char *mark : {"read", "delivered"}) {
        f.server.overrideRoute(QStringLiteral("POST"),
                               QStringLiteral("/api/chats/%1/%2").arg(longChat).arg(mark),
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
    ConversationPane *pane = screen->conversationPane();
    MessageList *list = pane->messageList();
    PaintCounter counter;
    list->installEventFilter(&counter);

    // Opening the chat to its first painted frame.
    QElapsedTimer t;
    t.start();
    f.state->selectChat(longChat);
    const bool painted = QTest::qWaitFor([&] { return counter.paints > 0; }, 5000);
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    check(painted, "the message list painted");
    check(list->list()->rowCount() == messageCount, "every message is a row");
    check(list->list()->isAtBottom(), "the list opened at the newest message");
    budget("open the 10,000-message chat to the first frame", openMs, 50);

    // Scroll steps upwards, each painted.
    std::vector<double> steps;
    int maxLive = 0;
    for (int i = 0; i < 300; ++i) {
        t.start();
        list->list()->scrollBy(-60);
        pane->repaint();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        maxLive = std::max(maxLive, list->list()->liveRowWidgetCount());
    }
    check(!list->list()->isAtBottom(), "the list scrolled");
    check(maxLive < 100, "fewer than 100 live bubbles");
    budget("scroll step (median)", median(steps), 2);
    std::printf("%-52s %8d\n", "live bubbles at most", maxLive);

    // In-chat search keystrokes, each painted.
    pane->setSearchOpen(true);
    QLineEdit *search = pane->searchField()->lineEdit();
    std::vector<double> keys;
    for (int round = 0; round < 10; ++round) {
        for (const QChar c : QStringLiteral("rate")) {
            t.start();
            QTest::keyClick(search, c.toLatin1());
            pane->repaint();
            keys.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        check(!list->shownRows().isEmpty() && list->shownRows().size() < messageCount,
              "the search keeps some messages");
        search->clear();
    }
    budget("in-chat search keystroke (median)", median(keys), 8);
    pane->setSearchOpen(false);
    check(list->shownRows().size() == messageCount, "the search closed");
    list->list()->scrollToBottom();
    QCoreApplication::processEvents();

    // 5 incoming messages a second for 20 s into the open chat.
    const qint64 other = room->participants.size() > 1 ? room->participants.at(1).id : 100;
    qint64 nextId = 50'000'000;
    std::vector<double> merges;
    std::vector<double> mergeParts[3]; // the store's merge, the screens' update, the paint
    int framesWithList = 0;
    QElapsedTimer paced;
    paced.start();
    for (int i = 0; i < 100; ++i) {
        json::object sender;
        sender["id"] = other;
        sender["name"] = "Miriam Vogel";
        json::object m;
        m["id"] = ++nextId;
        m["chat_room_id"] = longChat;
        m["sender"] = sender;
        m["message_type"] = "text";
        m["body"] = "Unloading started, two pallets to go.";
        m["created_at"] = "2026-12-31T10:00:00Z";
        // Wait for the message's turn: one every 200 ms.
        check(QTest::qWaitFor([&] { return paced.elapsed() >= i * 200; }, 1000),
              "the message's turn came");
        t.start();
        f.realtime.deliver(QStringLiteral("message.sent"), json::object{{"message", m}});
        const qint64 merged = t.nsecsElapsed();
        QCoreApplication::sendPostedEvents();
        const qint64 notified = t.nsecsElapsed();
        // The frame the event loop paints next, as opening the chat is measured: what the
        // message changed on screen, painted and flushed.
        const int listPaints = counter.paints;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const qint64 painted = t.nsecsElapsed();
        framesWithList += counter.paints > listPaints ? 1 : 0;
        merges.push_back(double(painted) / 1e6);
        mergeParts[0].push_back(double(merged) / 1e6);
        mergeParts[1].push_back(double(notified - merged) / 1e6);
        mergeParts[2].push_back(double(painted - notified) / 1e6);
    }
    check(framesWithList == 100, "every incoming message painted the message list");
    check(list->list()->rowCount() == messageCount + 100, "every incoming message is a row");
    check(list->list()->isAtBottom(), "the list stayed at the newest message");
    check(list->bubbleFor(nextId) != nullptr, "the newest message is in view");
    budget("incoming message, merge and repaint (median)", median(merges), 2);
    std::printf("%-52s %8.3f / %.3f / %.3f ms\n", "  of which merge / screen update / paint",
                median(mergeParts[0]), median(mergeParts[1]), median(mergeParts[2]));
    std::printf("%-52s %8.3f ms\n", "incoming message, slowest",
                *std::max_element(merges.begin(), merges.end()));

    // Composer keystrokes.
    QTextEdit *editor = pane->composer()->field()->textEdit();
    editor->setFocus();
    std::vector<double> typed;
    for (const QChar c : QStringLiteral("Loading at seven tomorrow morning, gate four")) {
        t.start();
        QTest::keyClick(editor, c.toLatin1());
        pane->repaint();
        typed.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    check(pane->composer()->field()->text().startsWith(QStringLiteral("Loading")),
          "the composer holds what was typed");
    budget("composer keystroke (median)", median(typed), 2);
    return failures == 0 ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_message_list
