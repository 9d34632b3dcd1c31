// The full refresh of a signed-in store whose board holds 20,000 loads and whose chat list holds
// 1,000 chats, against the stand-in server running on a thread of its own (as the real server
// runs elsewhere): the time per refresh, the change notifications each one emits, and the UI
// thread's longest stall during it, measured as the longest gap between the ticks of a 1 ms
// timer, with how much of it the UI thread spent running rather than waiting for a core. Three
// figures: "/loads" built by the server for every request; prepared answers, which leave the
// store's own share; and the same with every answer read on the UI thread, as all of them were
// before large answers moved to workers (a comparison: the target is for the first two).
// Then the prepared answers once more while four processes of this program, in a session of
// their own as a `stress` run from another terminal would be, keep four cores busy; they spin
// until the measurement ends, and stop by themselves after a minute at the latest.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "devserver/dev_routes.h"
#include "record_replies.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench_store_refresh {

namespace json = boost::json;
using namespace StoreTest;

namespace {

constexpr int kLoads = BenchReplies::kLoads;

int runCount()
{
    const int runs = qEnvironmentVariableIntValue("BENCH_STORE_RUNS");
    return runs > 0 ? runs : 7;
}

struct City
{
    const char *name;
    const char *country;
    int id;
};

const City kCities[] = {
    {"Munich", "Germany", 2001},     {"Prishtina", "Kosovo", 3001},
    {"Tirana", "Albania", 3101},     {"Trieste", "Italy", 2101},
    {"Belgrade", "Serbia", 3201},    {"Vienna", "Austria", 2201},
    {"Ljubljana", "Slovenia", 2301}, {"Skopje", "North Macedonia", 3301},
    {"Zagreb", "Croatia", 2401},     {"Durrës", "Albania", 3102},
};
const char *kEquipment[] = {"Curtainsider", "Box trailer", "Reefer", "Mega trailer", "Flatbed"};
const qint64 kCompanies[] = {10, 20, 30};

// The board's loads in the server's data, replacing the demo ones; returns the id sum.
long long fillLoads(DevServer &server)
{
    json::array &loads = server.collection("loads");
    loads.clear();
    long long idSum = 0;
    const int cities = int(std::size(kCities));
    for (int i = 0; i < kLoads; ++i) {
        const qint64 id = 100000 + i;
        const City &from = kCities[i % cities];
        const City &to = kCities[(i * 7 + 3) % cities];
        json::object load;
        load["id"] = id;
        load["reference_number"] = "VL-" + std::to_string(id);
        load["company_id"] = kCompanies[i % 3];
        load["origin_country"] = from.country;
        load["origin_city"] = from.name;
        load["destination_country"] = to.country;
        load["destination_city"] = to.name;
        load["pickup_at"] = "2027-01-" + std::to_string(10 + i % 18) + " 08:00:00";
        load["delivery_at"] =
            i % 4 == 0 ? json::value(nullptr)
                       : json::value("2027-02-0" + std::to_string(1 + i % 9) + " 16:00:00");
        load["equipment_type"] = kEquipment[i % 5];
        load["equipment_type_id"] = 1 + i % 5;
        load["weight"] = 1000.0 + double(i % 24) * 1000.0;
        load["loading_meters"] = 13.6;
        load["rate"] = 500.0 + double(i % 40) * 75.5;
        load["currency"] = "EUR";
        load["notes"] = i % 3 == 0 ? json::value(nullptr) : json::value("Palletised goods.");
        load["expires_at"] = "2027-01-28 23:59:00";
        load["origin_city_id"] = from.id;
        load["destination_city_id"] = to.id;
        load["featured"] = i % 50 == 0;
        load["urgent"] = i % 9 == 0;
        load["status"] = i % 11 == 0 ? "reserved" : "open";
        load["created_at"] = "2026-12-14T09:00:00Z";
        loads.push_back(std::move(load));
        idSum += id;
    }
    return idSum;
}

qint64 threadCpuNs()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
}

// The longest gap between the ticks of a 1 ms timer on this thread.
class StallMeter
{
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const qint64 cpuNow = threadCpuNs();
            if (now - _last > _longest) {
                _longest = now - _last;
                _longestCpu = cpuNow - _lastCpu;
            }
            _last = now;
            _lastCpu = cpuNow;
        });
    }
    void start()
    {
        _longest = 0;
        _longestCpu = 0;
        _clock.start();
        _last = 0;
        _lastCpu = threadCpuNs();
        _timer.start();
    }
    double stopMs()
    {
        _timer.stop();
        const qint64 now = _clock.nsecsElapsed();
        if (now - _last > _longest) {
            _longest = now - _last;
            _longestCpu = threadCpuNs() - _lastCpu;
        }
        return double(_longest) / 1e6;
    }
    // How much of the longest gap this thread spent running; the rest it waited for a core
    // (or a lock), which on a busy machine can be most of it.
    double longestCpuMs() const { return double(_longestCpu) / 1e6; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    qint64 _longest = 0;
    qint64 _longestCpu = 0;
};

struct Result
{
    double medianMs = 0;
    double bestMs = 0;
    double medianStallMs = 0;
    double worstStallMs = 0;
    // The running time in the median and the worst run's longest stall.
    double medianStallCpuMs = 0;
    double worstStallCpuMs = 0;
    std::vector<int> notifications; // per refresh
    qsizetype loads = 0;
    qsizetype chats = 0;
    long long idSum = 0;
};

// The store over a server on another thread, with the fixture's fakes.
struct Client
{
    QStringList log;
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    RecordingRealtime realtime{log};
    RecordingPush push{log};
    RecordingDesktop desktop;
    RecordingNotificationSoundService sounds;
    FakePasskeyClient passkeys;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;

    Client(const QString &baseUrl, const QString &token)
    {
        secure.values.insert(QStringLiteral("jwt"), token);
        api = std::make_unique<ApiClient>(baseUrl, &secure);
        AppStatePlatform platform;
        platform.localStore = &local;
        platform.desktop = &desktop;
        platform.sounds = &sounds;
        platform.passkeys = &passkeys;
        state = std::make_unique<AppState>(api.get(), &push, &realtime, platform);
        TestSupport::await(state->bootstrap(), 120000);
    }
};

Result measure(AppState &state, int runs)
{
    Result result;
    int emitted = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&state, &AppState::changed, [&emitted] { ++emitted; });
    StallMeter stalls;
    std::vector<double> times;
    std::vector<std::pair<double, double>> stallTimes; // wall, on CPU
    for (int run = 0; run < runs; ++run) {
        QCoreApplication::processEvents();
        emitted = 0;
        stalls.start();
        QElapsedTimer timer;
        timer.start();
        TestSupport::await(state.refreshAll(), 120000);
        // The notification is queued to the end of the turn; it is part of the refresh.
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        const double stall = stalls.stopMs();
        stallTimes.emplace_back(stall, stalls.longestCpuMs());
        result.notifications.push_back(emitted);
    }
    QObject::disconnect(counting);
    std::sort(times.begin(), times.end());
    std::sort(stallTimes.begin(), stallTimes.end());
    result.medianMs = times[times.size() / 2];
    result.bestMs = times.front();
    result.medianStallMs = stallTimes[stallTimes.size() / 2].first;
    result.medianStallCpuMs = stallTimes[stallTimes.size() / 2].second;
    result.worstStallMs = stallTimes.back().first;
    result.worstStallCpuMs = stallTimes.back().second;
    result.loads = state.loads().size();
    result.chats = state.chats().size();
    for (const FreightLoad &load : state.loads()) {
        result.idSum += load.id;
    }
    return result;
}

int passed = 0;
int failed = 0;

void check(bool ok, const char *what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what);
    }
}

void report(const char *name, const Result &r, long long expectedIdSum, qsizetype expectedChats)
{
    QStringList counts;
    for (int n : r.notifications) {
        counts.append(QString::number(n));
    }
    std::printf("%s: %lld loads, %lld chats\n", name, (long long)r.loads, (long long)r.chats);
    std::printf("  refresh median %.1f ms (best %.1f ms), changed() per refresh: %s\n", r.medianMs,
                r.bestMs, qPrintable(counts.join(' ')));
    std::printf("  longest UI-thread stall: median %.1f ms (%.1f ms of it running), worst %.1f ms "
                "(%.1f ms of it running) (target 16 ms)\n",
                r.medianStallMs, r.medianStallCpuMs, r.worstStallMs, r.worstStallCpuMs);
    check(r.loads == kLoads, "every load in the store");
    check(r.idSum == expectedIdSum, "load ids");
    check(r.chats == expectedChats, "every chat in the store");
    check(std::all_of(r.notifications.begin(), r.notifications.end(), [](int n) { return n == 1; }),
          "one change notification per refresh");
}

constexpr int kBusyCores = 4;
constexpr int kBusyLimitSeconds = 60;
constexpr const char *kSpinOption = "--spin-for-seconds";

// One busy core: spins until `seconds` have passed, or its parent has gone.
int spin(int seconds)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        return 0;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    volatile unsigned long long sink = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 100000; ++i) {
            sink = sink + i;
        }
    }
    return 0;
}

// Keeps kBusyCores cores busy while it lives.
class BusyCores
{
public:
    explicit BusyCores(const QString &program)
    {
        for (int i = 0; i < kBusyCores; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProgram(program);
            process->setArguments({QStringLiteral("bench_store_refresh"),
                                   QLatin1String(kSpinOption), QString::number(kBusyLimitSeconds)});
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->setChildProcessModifier([] { setsid(); });
            process->start();
            process->waitForStarted();
            _processes.push_back(std::move(process));
        }
        // Until every spinner runs.
        QThread::msleep(200);
    }
    ~BusyCores()
    {
        for (const auto &process : _processes) {
            process->kill();
        }
        for (const auto &process : _processes) {
            process->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> _processes;
};

template <class F> void onServerThread(DevServer *server, F &&f)
{
    QMetaObject::invokeMethod(server, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

} // namespace

int runBench(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kSpinOption) == 0) {
        return spin(std::clamp(std::atoi(argv[2]), 1, kBusyLimitSeconds));
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const int runs = runCount();

    auto *server = new DevServer;
    server->loadSeed(QStringLiteral("demo"));
    const long long idSum = fillLoads(*server);
    BenchReplies::Expected chatsExpected;
    const DevReply chatsReply = [&] {
        DevReply reply;
        reply.body = QByteArray::fromStdString(BenchReplies::makeChatsReply(chatsExpected));
        return reply;
    }();
    server->overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"), chatsReply);
    std::printf("  /chats answer: %.2f MB\n", double(chatsReply.body.size()) / 1e6);
    const QString token = server->issueToken(1);

    QThread serverThread;
    server->moveToThread(&serverThread);
    serverThread.start();
    onServerThread(server, [server] { server->start(0); });

    {
        // What the machine allows: the longest gap of an idle event loop over a second.
        StallMeter idle;
        idle.start();
        QDeadlineTimer second(1000);
        while (!second.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        std::printf("idle event loop: longest gap %.1f ms\n", idle.stopMs());

        Client client(server->baseUrl(), token);

        const Result served = measure(*client.state, runs);
        report("refreshAll, /loads built by the stand-in server", served, idSum,
               BenchReplies::kChats);

        // The same answer, serialised once.
        DevReply prepared;
        onServerThread(server, [server, &prepared] {
            json::array board;
            for (const json::value &load : server->collection("loads")) {
                board.push_back(DevData::withCompany(*server, load.as_object()));
            }
            prepared = DevReply::json(DevData::wrap(std::move(board)));
            server->overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"), prepared);
        });
        std::printf("  /loads answer: %.2f MB\n", double(prepared.body.size()) / 1e6);
        const Result store = measure(*client.state, runs);
        report("refreshAll, prepared answers", store, idSum, BenchReplies::kChats);

        Result busy;
        {
            const BusyCores cores(QCoreApplication::applicationFilePath());
            busy = measure(*client.state, runs);
        }
        report("refreshAll, prepared answers, four other cores busy", busy, idSum,
               BenchReplies::kChats);

        client.api->setWorkerAnswerBytes(std::numeric_limits<qsizetype>::max());
        const Result inline_ = measure(*client.state, runs);
        report("refreshAll, prepared answers, every answer read on the UI thread", inline_, idSum,
               BenchReplies::kChats);
        check(served.worstStallMs <= 16.0, "UI-thread stall within a frame, server-built answers");
        check(store.worstStallMs <= 16.0, "UI-thread stall within a frame, prepared answers");
        check(busy.worstStallMs <= 16.0,
              "UI-thread stall within a frame, prepared answers, four other cores busy");
    }

    onServerThread(server, [server] { delete server; });
    serverThread.quit();
    serverThread.wait();

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_store_refresh
