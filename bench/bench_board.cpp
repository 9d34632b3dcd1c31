// The exchange board on the large seed (20,000 loads, 20,000 vehicles, 1,000 chats of 20
// messages and one of 10,000): a keystroke in the search field (re-filter, sort and repaint
// of the visible cards), a burst of 100 typing and chat events (which must not re-filter),
// scroll steps of the card list with the live card widgets they need, and the resident
// memory of the client signed in with the board shown.
//
// The stand-in server runs in this process and the client in a child process of the same
// program, so that the memory figure is the client's alone. Fails when a figure misses
// its goal by far (twice the goal), so a slow machine does not fail it.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "devserver/board_seed.h"
#include "features/board/board_state.h"
#include "features/board/board_view.h"
#include "features/board/diruzada_screen.h"
#include "platform/url_launcher.h"
#include "ui/kit.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bench_board {

using namespace StoreTest;
using Bench::percentile;

namespace {

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

// The bytes malloc has handed out and not got back: the resident memory less what the
// libraries map and what the heap keeps free.
double heapInUseMegabytes()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// The largest resident mappings (libraries, fonts, the heap) and what the heap keeps free.
void printMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return;
    }
    std::vector<std::pair<double, QByteArray>> byName;
    QByteArray name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':')) {
            name = words.size() >= 6 ? words[5] : QByteArray("[anonymous]");
        } else if (line.startsWith("Rss:") && words.size() >= 2) {
            const double mb = words[1].toDouble() / 1024.0;
            auto it = std::find_if(byName.begin(), byName.end(),
                                   [&name](const auto &entry) { return entry.second == name; });
            if (it == byName.end()) {
                byName.emplace_back(mb, name);
            } else {
                it->first += mb;
            }
        }
    }
    std::sort(byName.begin(), byName.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t i = 0; i < std::min<size_t>(byName.size(), 14); ++i) {
        std::printf("  resident %6.1f MB  %s\n", byName[i].first, byName[i].second.constData());
    }
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    std::printf("  heap: %.1f MB in use, %.1f MB free in the arenas, %zu arenas' mmapped %.1f MB\n",
                double(info.uordblks) / 1048576.0, double(info.fordblks) / 1048576.0,
                size_t(info.hblks), double(info.hblkhd) / 1048576.0);
#endif
}

int runClient(const QString &baseUrl, const QString &token)
{
    QStringList log;
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    RecordingRealtime realtime(log);
    RecordingPush push(log);
    RecordingDesktop desktop;
    RecordingNotificationSoundService sounds;
    FakePasskeyClient passkeys;
    ApiClient api(baseUrl, &secure);
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.desktop = &desktop;
    platform.sounds = &sounds;
    platform.passkeys = &passkeys;
    AppState state(&api, &push, &realtime, platform);
    secure.values.insert(QStringLiteral("jwt"), token);
    QElapsedTimer signIn;
    signIn.start();
    TestSupport::await(state.bootstrap(), 300000);
    std::printf("signed in: %lld loads, %lld vehicles, %lld chats in %.1f s\n",
                qint64(state.loads().size()), qint64(state.vehicles().size()),
                qint64(state.chats().size()), double(signIn.elapsed()) / 1000.0);

    RecordingUrlLauncher launcher;
    DiruzadaScreen screen(state, 0, {}, {}, &launcher);
    screen.resize(1500, 900);
    screen.show();
    QCoreApplication::processEvents();
    screen.repaint();
    BoardView *board = screen.boards().first();
    auto *search = board->findChild<TextField *>(QStringLiteral("boardSearch"));
    QLineEdit *line = search->lineEdit();
    BoardState &boardState = screen.boardState();

    // Keystrokes: a city typed letter by letter and taken back again, several times.
    std::vector<double> keys;
    const QString words[] = {QStringLiteral("berlin"), QStringLiteral("tirana"),
                             QStringLiteral("vl-2701-1"), QStringLiteral("reefer")};
    for (int round = 0; round < 6; ++round) {
        for (const QString &word : words) {
            for (const QChar c : word) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(line, c.toLatin1());
                const double typed = double(t.nsecsElapsed()) / 1e6;
                QCoreApplication::processEvents();
                const double events = double(t.nsecsElapsed()) / 1e6;
                board->list()->repaint();
                keys.push_back(double(t.nsecsElapsed()) / 1e6);
                if (qEnvironmentVariableIsSet("VARNEL_BENCH_DETAIL")) {
                    std::printf("  key %c: typed %.2f, events %.2f, painted %.2f ms\n",
                                c.toLatin1(), typed, events, keys.back());
                }
            }
            for (qsizetype i = 0; i < word.size(); ++i) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(line, Qt::Key_Backspace);
                QCoreApplication::processEvents();
                board->list()->repaint();
                keys.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
    }
    const double keyMedian = percentile(keys, 0.5);
    const double keyP95 = percentile(keys, 0.95);
    std::printf(
        "keystroke (filter, sort, repaint of the cards), %zu keys: median %.2f ms, p95 %.2f ms "
        "(goal 4 / 8 ms)\n",
        keys.size(), keyMedian, keyP95);

    // A burst of typing signals and new messages of a chat.
    const quint64 runsBefore = boardState.filterRuns();
    const qint64 chatId = state.chats().isEmpty() ? 0 : state.chats().first().id;
    for (int i = 0; i < 100; ++i) {
        if (i % 2 == 0) {
            Json::Object typing;
            typing["chat_room_id"] = chatId;
            typing["user_id"] = 100 + i % 8;
            typing["name"] = "Dispatch";
            typing["typing"] = true;
            realtime.deliver(QStringLiteral("client-typing"), typing);
        } else {
            Json::Object message = TestSupport::object(
                R"({"sender": {"id": 101, "name": "Dispatch"}, "message_type": "text",
                    "body": "Still available?", "created_at": "2027-01-02T10:00:00Z"})");
            message["id"] = 900000 + i;
            message["chat_room_id"] = chatId;
            Json::Object payload;
            payload["message"] = message;
            realtime.deliver(QStringLiteral("message.sent"), payload);
        }
        QCoreApplication::processEvents();
    }
    const quint64 burstRuns = boardState.filterRuns() - runsBefore;
    std::printf("burst of 100 typing and chat events: %llu filter runs (goal 0)\n",
                static_cast<unsigned long long>(burstRuns));

    // Scroll steps through the unfiltered list.
    line->clear();
    QCoreApplication::processEvents();
    VirtualList *list = board->list();
    std::vector<double> steps;
    int mostLive = 0;
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer t;
        t.start();
        list->scrollBy(120);
        list->repaint();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        mostLive = std::max(mostLive, list->liveRowWidgetCount());
    }
    const double stepMedian = percentile(steps, 0.5);
    const double stepP95 = percentile(steps, 0.95);
    std::printf("scroll step of 120 px, %zu steps: median %.2f ms, p95 %.2f ms, at most %d live "
                "card widgets (goal 2 ms, fewer than 100)\n",
                steps.size(), stepMedian, stepP95, mostLive);

    if (qEnvironmentVariableIsSet("VARNEL_BENCH_DETAIL")) {
        printMappings();
    }
    const double rss = residentMegabytes();
    std::printf("resident memory, signed in with the board shown: %.0f MB (goal 120 MB), "
                "of which heap in use %.0f MB\n",
                rss, heapInUseMegabytes());

    const bool failed =
        keyMedian > 8 || keyP95 > 16 || burstRuns != 0 || stepMedian > 4 || mostLive >= 100;
    return failed ? 1 : 0;
}

} // namespace

int runBench(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Kit::initialise();
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--client")) {
        return runClient(args[2], args[3]);
    }

    DevServer server;
    server.loadSeed(QStringLiteral("demo"));
    BoardSeed::addGenerated(server.data(), BoardSeed::largeSizes());
    server.start(0);
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    int exitCode = -1;
    bool done = false;
    QObject::connect(&client, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus st) {
        exitCode = st == QProcess::NormalExit ? code : -1;
        done = true;
    });
    // The client is this benchmark again, of the program that holds all of them:
    // `benches bench_board --client <server> <token>`.
    QStringList clientArgs{QStringLiteral("bench_board"), QStringLiteral("--client"),
                           server.baseUrl(), server.issueToken(1)};
    QString program = QCoreApplication::applicationFilePath();
    // VARNEL_BENCH_CLIENT_TOOL runs the client under a tool (a heap profiler, say):
    // "heaptrack" or "valgrind --tool=massif".
    const QString tool = qEnvironmentVariable("VARNEL_BENCH_CLIENT_TOOL");
    if (!tool.isEmpty()) {
        QStringList words = tool.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        clientArgs.prepend(program);
        program = words.takeFirst();
        clientArgs = words + clientArgs;
    }
    client.start(program, clientArgs);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return exitCode;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_board
