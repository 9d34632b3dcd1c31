// My posts with 100 own loads and 100 own vehicles: the user changes the status filter five
// times within one second while the stand-in server answers every own-posts request after
// 50 to 500 ms at random. Each run checks that the list that settles is the one of the last
// choice, and reports the requests sent and the time from the last choice to the settled
// list.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "features/posts/my_posts_page.h"
#include "features/posts/my_posts_screen.h"
#include "l10n/localization_scope.h"
#include "ui/kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_my_posts {

namespace json = boost::json;
using namespace StoreTest;

namespace {

const char *kLoadStatuses[] = {"open", "reserved", "completed", "expired", "cancelled"};

void fillOwnPosts(DevServer &server)
{
    // Both names refer to the server's own arrays, so clearing them drops what the fixture put
    // there. Leftover posts could upset the counts of 100 and 20 that the runs wait for.
    json::array &loads = server.collection("loads");
    json::array &vehicles = server.collection("vehicles");
    loads.clear();
    vehicles.clear();
    const char *vehicleStatuses[] = {"available", "reserved", "unavailable", "expired"};
    for (int i = 1; i <= 100; ++i) {
        json::object load;
        load["id"] = i;
        load["company_id"] = 10;
        load["user_id"] = 1;
        load["reference_number"] = "VL-B" + std::to_string(i);
        load["origin_city"] = "Prishtina";
        load["origin_country"] = "Kosovo";
        load["destination_city"] = "Munich";
        load["destination_country"] = "Germany";
        load["pickup_at"] = "2027-03-20 08:00:00";
        load["expires_at"] = "2027-04-01 23:59:00";
        load["equipment_type"] = "Curtainsider";
        // Over i = 1 to 100 this gives each status 20 loads: i = 1 is "reserved", i = 5 is "open".
        load["status"] = kLoadStatuses[i % 5];
        load["deleted_at"] = nullptr;
        loads.push_back(std::move(load));
        json::object vehicle;
        vehicle["id"] = i;
        vehicle["company_id"] = 10;
        vehicle["user_id"] = 1;
        vehicle["truck_type"] = "Reefer";
        vehicle["current_city"] = "Skopje";
        vehicle["available_date"] = "2027-03-20";
        vehicle["expires_at"] = "2027-04-01 23:59:00";
        vehicle["status"] = vehicleStatuses[i % 4];
        vehicle["deleted_at"] = nullptr;
        vehicles.push_back(std::move(vehicle));
    }
}

// The size test is needed beside the status test: all_of is true for an empty list, so a list just
// cleared would pass as settled. Only the loads are looked at, not the vehicles.
bool settledOn(const AppState &state, const MyPostsScreen &screen, const QString &status)
{
    if (screen.isLoading() || state.myLoads().size() != 20) {
        return false;
    }
    return std::all_of(state.myLoads().begin(), state.myLoads().end(),
                       [&status](const FreightLoad &l) { return l.status == status; });
}

} // namespace

int runBench(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Kit::initialise();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    Fixture fx;
    fx.startSignedIn(1);
    fillOwnPosts(fx.server);
    // The fixed seed repeats the same sequence of delays in each execution; which request draws
    // which delay still depends on the order of arrival.
    QRandomGenerator random(20261215);
    fx.server.replyDelay = [&random](const DevRequest &request) {
        // bounded(451) yields 0 to 450, so the delay is 50 to 500 ms, both ends included. Other
        // paths are answered without delay.
        return request.path.startsWith(QLatin1String("/api/my/")) ? 50 + int(random.bounded(451))
                                                                  : 0;
    };

    constexpr int kRuns = 10;
    std::vector<double> settleMs;
    std::vector<int> requestCounts;
    int wrong = 0;
    for (int run = 0; run < kRuns; ++run) {
        MyPostsScreen screen(*fx.state, [] {});
        screen.resize(1500, 900);
        screen.show();
        // The unfiltered list must be in before the log is cleared, or the requests of the first
        // load would be counted with those of the choices.
        QTRY_LOOP_IMPL_PUBLIC(!screen.isLoading() && screen.page(0)->postCount() == 100, 20000);
        fx.server.clearLog();
        // Five choices, 200 ms apart, the last a different status every run.
        QString last;
        for (int i = 0; i < 5; ++i) {
            // Run 0 goes from "open" to "cancelled", run 1 from "reserved" round to "open". Over
            // ten runs each status is the last choice twice.
            last = QString::fromLatin1(kLoadStatuses[(run + i) % 5]);
            screen.setFilter(last);
            // No pause follows the fifth choice, so the settling clock starts right after it.
            if (i < 4) {
                QElapsedTimer pause;
                pause.start();
                QTRY_LOOP_IMPL_PUBLIC(pause.elapsed() >= 200, 1000);
            }
        }
        QElapsedTimer settle;
        settle.start();
        QTRY_LOOP_IMPL_PUBLIC(settledOn(*fx.state, screen, last), 20000);
        const double ms = double(settle.nsecsElapsed()) / 1e6;
        // Late answers of earlier choices may still come; the list must stay on the last.
        QElapsedTimer tail;
        tail.start();
        // 600 ms exceeds the longest delay of 500 ms, which leaves time for answers still
        // outstanding when the list settled.
        QTRY_LOOP_IMPL_PUBLIC(tail.elapsed() >= 600, 1000);
        if (!settledOn(*fx.state, screen, last)) {
            ++wrong;
        }
        settleMs.push_back(ms);
        // Counted after the tail, so requests sent during it are included. Loads and vehicles are
        // separate requests and are added together.
        requestCounts.push_back(int(
            fx.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/my/loads")).size() +
            fx.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/my/vehicles"))
                .size()));
    }
    std::sort(settleMs.begin(), settleMs.end());
    std::sort(requestCounts.begin(), requestCounts.end());
    std::printf("My posts, 100 loads + 100 vehicles, 5 status changes in 1 s, answers after "
                "50-500 ms, %d runs\n",
                kRuns);
    std::printf("  final list matched the last choice: %d of %d runs\n", kRuns - wrong, kRuns);
    // With ten sorted runs, index 5 is the sixth value, the upper of the two middle ones.
    std::printf("  own-posts requests per run: min %d, median %d, max %d\n", requestCounts.front(),
                requestCounts[requestCounts.size() / 2], requestCounts.back());
    std::printf("  last choice to settled list: min %.0f ms, median %.0f ms, max %.0f ms\n",
                settleMs.front(), settleMs[settleMs.size() / 2], settleMs.back());
    return wrong == 0 ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_my_posts
