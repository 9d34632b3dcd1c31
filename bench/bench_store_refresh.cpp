// The full refresh of a signed-in store whose board holds 20,000 loads, against the in-process
// stand-in server: the time per refresh and the change notifications each one emits. Two
// figures: the server building its "/loads" answer for every request, and a prepared answer,
// which leaves the store's own share (transfer, decoding, reading and replacing the lists).

#include "core/app_state_fixture.h"
#include "devserver/dev_routes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace json = boost::json;

namespace {

constexpr int kLoads = 20000;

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

struct Result
{
    double medianMs = 0;
    double bestMs = 0;
    std::vector<int> notifications; // per refresh
    qsizetype loads = 0;
    long long idSum = 0;
};

Result measure(StoreTest::Fixture &f, int runs)
{
    Result result;
    int emitted = 0;
    const QMetaObject::Connection counting =
        QObject::connect(f.state.get(), &AppState::changed, [&emitted] { ++emitted; });
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QCoreApplication::processEvents();
        emitted = 0;
        QElapsedTimer timer;
        timer.start();
        TestSupport::await(f.state->refreshAll(), 120000);
        // The notification is queued to the end of the turn; it is part of the refresh.
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        result.notifications.push_back(emitted);
    }
    QObject::disconnect(counting);
    std::sort(times.begin(), times.end());
    result.medianMs = times[times.size() / 2];
    result.bestMs = times.front();
    result.loads = f.state->loads().size();
    for (const FreightLoad &load : f.state->loads()) {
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

void report(const char *name, const Result &r, long long expectedIdSum)
{
    QStringList counts;
    for (int n : r.notifications) {
        counts.append(QString::number(n));
    }
    std::printf(
        "%s: %lld loads, refresh median %.1f ms (best %.1f ms), changed() per refresh: %s\n", name,
        (long long)r.loads, r.medianMs, r.bestMs, qPrintable(counts.join(' ')));
    check(r.loads == kLoads, "every load in the store");
    check(r.idSum == expectedIdSum, "load ids");
    check(std::all_of(r.notifications.begin(), r.notifications.end(), [](int n) { return n == 1; }),
          "one change notification per refresh");
}

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const int runs = runCount();

    StoreTest::Fixture f;
    const long long idSum = fillLoads(f.server);
    f.startSignedIn(1);

    const Result served = measure(f, runs);
    report("refreshAll, /loads built by the stand-in server", served, idSum);

    // The same answer, serialised once.
    json::array board;
    for (const json::value &load : f.server.collection("loads")) {
        board.push_back(DevData::withCompany(f.server, load.as_object()));
    }
    const DevReply prepared = DevReply::json(DevData::wrap(std::move(board)));
    std::printf("  /loads answer: %.2f MB\n", double(prepared.body.size()) / 1e6);
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"), prepared);
    const Result store = measure(f, runs);
    report("refreshAll, prepared /loads answer", store, idSum);

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
