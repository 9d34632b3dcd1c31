// Decoding speed of the board and chat records: a "/loads" reply of 20,000 loads and a
// "/chats" reply of 1,000 chats with 20 messages each, parsed into the reused arena the REST
// client reads large answers with, and read into records. The figures cover parse + decode.
// The records outlive the arena: the chats are parsed into the arena the loads used before
// the loads are checked, so a load that kept a pointer into it would read overwritten memory.

#include "base/json.h"
#include "bench_main.h"
#include "core/models/board_models.h"
#include "core/models/chat_models.h"
#include "core/perf/json_arena.h"
#include "record_replies.h"

#include <QCoreApplication>
#include <QList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace bench_records {

namespace {

using namespace BenchReplies;
// Runs per reply; the median is reported. BENCH_RECORDS_RUNS overrides it (a profiler run
// needs only one).
int runCount()
{
    // An unset variable or one that is not a number reads as 0, so these fall back to 7 runs, as
    // negative values do. The result is at least 1, which measure() needs to have a first and a
    // middle value.
    const int runs = qEnvironmentVariableIntValue("BENCH_RECORDS_RUNS");
    return runs > 0 ? runs : 7;
}
// Read once, before main() starts, so both replies are measured with the same number of runs.
const int kRuns = runCount();

using Clock = std::chrono::steady_clock;

// Expects an object whose "data" is an array of objects; at(), as_array() and as_object() throw on
// anything else. Kept out of line, so decoding appears as a function of its own in a profile. The
// records must not refer to the reply, since the caller gives up its arena while they live on.
template <class T> [[gnu::noinline]] QList<T> decodeList(const boost::json::value &reply)
{
    const boost::json::array &data = reply.as_object().at("data").as_array();
    QList<T> out;
    // Reserving the full count keeps the list from growing, and moving its records, while it is
    // timed.
    out.reserve(qsizetype(data.size()));
    for (const boost::json::value &item : data) {
        out.emplaceBack(Json::FromJson<T>{item.as_object()});
    }
    return out;
}

// The count covers the whole process since its start and only rises, so callers subtract two
// readings. Minor faults are those served without reading from disk.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The fields come from different runs: median and best times cover all runs, the fault counts are
// those of the last run, and destroySeconds is from the last run but one. With a single run
// destroySeconds stays 0.
struct Timing
{
    double medianSeconds = 0;
    double bestSeconds = 0;
    double parseSeconds = 0;
    double destroySeconds = 0;
    long parseFaults = 0;
    long decodeFaults = 0;
};

// Parses into the reused arena and decodes; the arena goes back to the pool before the
// records are checked.
template <class T> Timing measure(const std::string &text, QList<T> &result)
{
    std::vector<double> runs;
    std::vector<double> parses;
    Timing timing;
    for (int run = 0; run < kRuns; ++run) {
        // Read before the clock starts, so this system call is not part of the measured time.
        const long faultsBefore = minorFaults();
        const auto start = Clock::now();
        // Declared outside the inner block, so that the records outlive the arena.
        QList<T> records;
        Clock::time_point parsed;
        long faultsParsed = 0;
        {
            Json::ParseArena arena;
            const boost::json::value &reply = arena.parse(text);
            parsed = Clock::now();
            faultsParsed = minorFaults();
            // The reply lives in the arena, so decoding has to finish inside this block. The
            // second clock reading comes after the block, so giving up the arena counts towards
            // the run.
            records = decodeList<T>(reply);
        }
        const auto decoded = Clock::now();
        timing.parseFaults = faultsParsed - faultsBefore;
        timing.decodeFaults = minorFaults() - faultsParsed;
        runs.push_back(seconds(start, decoded));
        parses.push_back(seconds(start, parsed));
        // The last run's records go to the caller for checking. Earlier ones are freed under a
        // clock of their own; with 7 runs, the time of the sixth is what remains.
        if (run + 1 == kRuns) {
            result = std::move(records);
        } else {
            const auto destroyStart = Clock::now();
            records = QList<T>();
            timing.destroySeconds = seconds(destroyStart, Clock::now());
        }
    }
    std::sort(runs.begin(), runs.end());
    std::sort(parses.begin(), parses.end());
    timing.bestSeconds = runs.front();
    timing.medianSeconds = runs[runs.size() / 2];
    // Sorted apart from the totals, so the median parse and the median total may come from
    // different runs. Their difference is only roughly the decoding time.
    timing.parseSeconds = parses[parses.size() / 2];
    return timing;
}

void report(const char *name, const std::string &text, qsizetype records, const Timing &t)
{
    const double mb = double(text.size()) / 1e6;
    // The lower bound of 1 avoids dividing by zero when no record was decoded.
    std::printf("%s: %.2f MB, %lld records (%.0f bytes each)\n", name, mb, (long long)records,
                double(text.size()) / double(std::max<qsizetype>(records, 1)));
    std::printf("  parse+decode median %.2f ms (best %.2f ms): %.0f MB/s, %.0f records/s\n",
                t.medianSeconds * 1e3, t.bestSeconds * 1e3, mb / t.medianSeconds,
                double(records) / t.medianSeconds);
    std::printf("  of which parse %.2f ms (%.0f MB/s)\n", t.parseSeconds * 1e3,
                mb / t.parseSeconds);
    std::printf("  page faults in the last run: %ld parsing, %ld decoding\n", t.parseFaults,
                t.decodeFaults);
    std::printf("  freeing the records afterwards: %.2f ms\n", t.destroySeconds * 1e3);
}

int passed = 0;
int failed = 0;

// A failed check is counted and printed but does not stop the program, so one execution shows all
// the failures.
void check(bool ok, const char *what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what);
    }
}

} // namespace

int runBench(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    Expected loadsExpected;
    const std::string loadsText = makeLoadsReply(loadsExpected);
    QList<FreightLoad> loads;
    const Timing loadTiming = measure(loadsText, loads);
    report("/loads", loadsText, loads.size(), loadTiming);

    Expected chatsExpected;
    const std::string chatsText = makeChatsReply(chatsExpected);
    QList<ChatRoom> chats;
    const Timing chatTiming = measure(chatsText, chats);
    report("/chats", chatsText, chats.size(), chatTiming);
    // Uses the expected number of messages; the "message count" check below confirms that as many
    // were decoded.
    std::printf("  messages per second: %.0f\n",
                double(chatsExpected.messages) / chatTiming.medianSeconds);

    check(loads.size() == kLoads, "load count");
    // Totals over all loads are compared with those noted while the reply was made, so a field
    // lost or misread in one record shows up without keeping a second copy of the list.
    long long idSum = 0;
    long long companyIdSum = 0;
    int urgent = 0;
    int withDelivery = 0;
    double weightSum = 0;
    bool datesCut = true;
    for (const FreightLoad &load : loads) {
        idSum += load.id;
        companyIdSum += load.company().id;
        urgent += load.urgent;
        withDelivery += load.deliveryDate.has_value();
        // A load without a weight adds 0.
        weightSum += load.weight.value_or(0);
        // A date such as 2027-03-20 has 10 characters; pickupAt must be longer, since it keeps the
        // time as well.
        datesCut = datesCut && load.pickupDate.size() == 10 && load.pickupAt.size() > 10;
    }
    check(idSum == loadsExpected.idSum, "load ids");
    check(companyIdSum == loadsExpected.companyIdSum, "company ids");
    check(urgent == loadsExpected.urgent, "urgent flags");
    check(withDelivery == loadsExpected.withDelivery, "delivery dates");
    // Compared without a tolerance, so the weights must decode to the very values that were
    // summed, and both sums must round alike.
    check(weightSum == loadsExpected.weightSum, "weights");
    check(datesCut, "pickup date parts");
    // The emptiness test comes first because first() must not be called on an empty list.
    check(!loads.isEmpty() && loads.first().referenceNumber == QLatin1String("VRN-L-100000") &&
              loads.first().currency == QLatin1String("EUR"),
          "first load texts");

    check(chats.size() == kChats, "chat count");
    long long chatIdSum = 0;
    long long unreadSum = 0;
    int messages = 0;
    int replies = 0;
    bool contextsMatch = true;
    for (const ChatRoom &chat : chats) {
        chatIdSum += chat.id;
        unreadSum += chat.unreadCount;
        messages += int(chat.messages.size());
        for (const ChatMessage &message : chat.messages) {
            replies += message.replyTo != nullptr;
        }
        // On two bools != is an exclusive or: a chat must have a load or a vehicle, and having
        // both or neither fails.
        contextsMatch = contextsMatch && chat.participants.size() == 2 &&
                        (chat.load.has_value() != chat.vehicle.has_value());
    }
    check(chatIdSum == chatsExpected.idSum, "chat ids");
    check(unreadSum == chatsExpected.unreadSum, "unread counts");
    check(messages == chatsExpected.messages, "message count");
    check(replies == chatsExpected.replies, "replies");
    check(contextsMatch, "participants and posts");

    // Total bytes over total time, not the mean of two rates: 10 MB in 0.05 s and 2 MB in 0.02 s
    // give 171 MB/s, where the mean of 200 and 100 would be 150.
    const double totalMb = double(loadsText.size() + chatsText.size()) / 1e6;
    const double totalSeconds = loadTiming.medianSeconds + chatTiming.medianSeconds;
    // The target is only printed. The exit code depends on the checks alone, so a slow result does
    // not fail.
    std::printf("load decode: %.0f MB/s (target 300 MB/s)\n",
                double(loadsText.size()) / 1e6 / loadTiming.medianSeconds);
    std::printf("whole decode: %.0f MB/s\n", totalMb / totalSeconds);

    if (failed) {
        std::printf("bench_records: %d checks failed\n", failed);
        return 1;
    }
    std::printf("bench_records: %d passed, 0 failed\n", passed);
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_records
