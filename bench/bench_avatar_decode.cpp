// Loads a 4000 x 3000 JPEG (generated here) as a company avatar from the stand-in server
// and measures the UI thread's longest stall while the picture is fetched, decoded and
// scaled: a zero-interval timer on the UI thread records the longest gap between its
// ticks. The server runs on a thread of its own, so that only the app's work counts.
// Prints the figures of several rounds and, for comparison, what decoding the same bytes
// on the UI thread takes. A stall is counted twice: as wall time between two ticks (which on
// a busy machine includes waiting for a core) and as the UI thread's CPU time between them
// (its own work). Fails when any round's longest stall of work exceeds 4 ms.

#include "bench_main.h"
#include "devserver/dev_server.h"
#include "shared/company_avatar.h"
#include "shared/network_image_loader.h"
#include "stall_meter.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_avatar_decode {

namespace {

constexpr int kRounds = 15;
constexpr double kStallBudgetMs = 4.0;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fonts::load();
    const QByteArray jpeg = Bench::photoJpeg({4000, 3000});

    QThread serverThread;
    serverThread.start();
    auto *server = new DevServer;
    server->moveToThread(&serverThread);
    QString origin;
    QMetaObject::invokeMethod(
        server,
        [&] {
            server->start();
            server->route(
                "GET", "/pictures/photo.jpg",
                [&jpeg](DevRequest &) {
                    DevReply reply;
                    reply.body = jpeg;
                    reply.contentType = "image/jpeg";
                    return reply;
                },
                false);
            origin = server->origin();
        },
        Qt::BlockingQueuedConnection);

    // One small picture first: the network stack and the image plugins start once per process.
    {
        Company warm;
        warm.companyName = QStringLiteral("Warm Up");
        warm.profilePictureUrl = origin + QStringLiteral("/pictures/photo.jpg?warm-up");
        CompanyAvatar avatar(warm, 4);
        QElapsedTimer wait;
        wait.start();
        while (!avatar.showsPicture() && wait.elapsed() < 30000) {
            app.processEvents(QEventLoop::AllEvents);
        }
    }

    Bench::StallMeter meter;
    // The same meter with nothing to do, for comparison.
    meter.start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) {
        app.processEvents(QEventLoop::AllEvents);
    }
    meter.stop();
    const double idleWall = meter.longestWall;

    std::vector<double> stalls;
    std::vector<double> wallStalls;
    std::vector<double> arrivals;
    QSize shown;
    for (int round = 0; round < kRounds; ++round) {
        NetworkImageLoader::instance().clearCache();
        Company company;
        company.companyName = QStringLiteral("Photo Transport");
        // A new address each round: nothing comes from a cache.
        company.profilePictureUrl =
            origin + QStringLiteral("/pictures/photo.jpg?round=") + QString::number(round);

        QElapsedTimer total;
        total.start();
        meter.start();
        // The avatar's own construction is part of the UI thread's work too.
        CompanyAvatar avatar(company, 22);
        meter.tick();
        while (!avatar.showsPicture() && total.elapsed() < 30000) {
            app.processEvents(QEventLoop::AllEvents);
        }
        meter.stop();
        if (!avatar.showsPicture()) {
            std::printf("FAIL: the picture did not arrive\n");
            return 1;
        }
        shown = avatar.image().size();
        stalls.push_back(meter.longestCpu);
        wallStalls.push_back(meter.longestWall);
        arrivals.push_back(double(total.nsecsElapsed()) / 1e6);
    }

    QElapsedTimer onUi;
    onUi.start();
    const QImage decodedHere = NetworkImageLoader::decode(jpeg);
    const double onUiMs = double(onUi.nsecsElapsed()) / 1e6;
    onUi.restart();
    const QImage plain = QImage::fromData(jpeg);
    const double plainMs = double(onUi.nsecsElapsed()) / 1e6;

    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    std::printf("bench_avatar_decode: 4000x3000 JPEG of %.1f MB, %d rounds\n",
                double(jpeg.size()) / 1e6, kRounds);
    std::printf("  UI thread's longest stall of work per round: median %.3f ms, max %.3f ms "
                "(target <= %.0f ms)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()), kStallBudgetMs);
    std::printf("  longest wall-time gap per round: median %.3f ms, max %.3f ms (idle, nothing "
                "loading: %.3f ms)\n",
                median(wallStalls), *std::max_element(wallStalls.begin(), wallStalls.end()),
                idleWall);
    std::printf("  picture shown after: median %.1f ms; avatar holds %dx%d pixels\n",
                median(arrivals), shown.width(), shown.height());
    std::printf("  for comparison, on the UI thread: the loader's decode %.1f ms (kept at %dx%d), "
                "a full decode %.1f ms\n",
                onUiMs, decodedHere.width(), decodedHere.height(), plainMs);
    if (plain.size() != QSize(4000, 3000)) {
        std::printf("FAIL: the generated JPEG does not decode\n");
        return 1;
    }
    if (*std::max_element(stalls.begin(), stalls.end()) > kStallBudgetMs) {
        std::printf("FAIL: the UI thread stalled for more than %.0f ms\n", kStallBudgetMs);
        return 1;
    }
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_avatar_decode
