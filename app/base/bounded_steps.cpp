/*
 * Keeps one shared run state from which several worker coroutines draw step numbers until the
 * count is reached or the run is halted. runBounded makes the workers, awaits them one after
 * another and rethrows a kept failure after the last one has finished. The state has no lock, so
 * the workers have to take turns on one thread.
 */
#include "base/bounded_steps.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct BoundedRun
{
    BoundedSteps steps;
    std::size_t next = 0;
    bool halted = false;
    std::exception_ptr firstFailure;
};

QCoro::Task<void> boundedWorker(std::shared_ptr<BoundedRun> run)
{
    while (!run->halted && run->next < run->steps.count) {
        if (run->steps.stop && run->steps.stop()) {
            run->halted = true;
            break;
        }
        // Advanced before the await: a worker that runs while this one is suspended gets the
        // following index.
        const std::size_t index = run->next++;
        std::exception_ptr failure;
        try {
            QCoro::Task<void> step = run->steps.start(index);
            co_await std::move(step);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            continue;
        }
        if (run->steps.failed) {
            if (!run->steps.failed(index, failure)) {
                run->halted = true;
            }
        } else if (!run->firstFailure) {
            run->firstFailure = failure;
        }
    }
}

} // namespace

QCoro::Task<void> runBounded(BoundedSteps steps, int limit)
{
    auto run = std::make_shared<BoundedRun>();
    run->steps = std::move(steps);
    // A limit below 1 counts as 1; limit 8 with 3 steps makes 3 workers.
    const std::size_t workers =
        std::min<std::size_t>(std::size_t(std::max(limit, 1)), run->steps.count);
    std::vector<QCoro::Task<void>> running;
    running.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        running.push_back(boundedWorker(run));
    }
    for (QCoro::Task<void> &worker : running) {
        co_await std::move(worker);
    }
    if (run->firstFailure) {
        std::rethrow_exception(run->firstFailure);
    }
}
