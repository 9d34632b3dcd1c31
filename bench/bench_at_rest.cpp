// The app at rest, offscreen at 1500 × 900: the real shell and screens, signed in on the demo
// data with its chats, against the in-process stand-in. After the screen has settled, the
// process's CPU time over a few seconds of nothing happening, on the board and in the chats
// with a conversation open, as a share of one core. Three windows each; the median is
// reported. The goal is at most 2 % of a core.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "ui/kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench_at_rest {

namespace {

constexpr qint64 kUserId = 1;
constexpr int kSettleMs = 3000;
constexpr int kWindowMs = 3000;
constexpr int kWindows = 3;
constexpr double kGoalPercent = 2.0;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The median share of a core over the windows, in percent.
double restingCpuPercent()
{
    std::vector<double> shares;
    for (int i = 0; i < kWindows; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double before = processCpuMs();
        runFor(kWindowMs);
        shares.push_back(100.0 * (processCpuMs() - before) / double(wall.elapsed()));
    }
    std::sort(shares.begin(), shares.end());
    return shares[shares.size() / 2];
}

bool report(const char *where, double percent)
{
    const bool met = percent <= kGoalPercent;
    std::printf("%-40s %6.2f %% of a core   %s\n", where, percent, met ? "" : "(above the goal)");
    std::fflush(stdout);
    return met;
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Kit::initialise();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    StoreTest::Fixture fx;
    fx.server.mergeSeed(QStringLiteral("demo_chats"));
    fx.startSignedIn(kUserId);

    AppShell shell(*fx.state, varnelShellScreens());
    shell.resize(1500, 900);
    shell.show();
    runFor(kSettleMs);
    bool ok = report("board, 1500 x 900", restingCpuPercent());

    shell._setSection(ShellSection::chats);
    if (!fx.state->chats().isEmpty()) {
        fx.state->selectChat(fx.state->chats().first().id);
    }
    runFor(kSettleMs);
    ok = report("chats with a conversation open", restingCpuPercent()) && ok;
    std::printf(ok ? "goal met: at most 2 %% of a core at rest\n"
                   : "goal missed: above 2 %% of a core at rest\n");
    return ok ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_at_rest
