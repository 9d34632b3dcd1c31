#pragma once

// Runs many asynchronous steps with a bound on how many are in flight: a handful of
// workers, started together, each take the next step as soon as their last one has ended.
// QCoro has no whenAll; the workers are tasks that start when made and are awaited in turn.
//
//   BoundedSteps steps;
//   steps.count = ids.size();
//   steps.start = [&](std::size_t i) { return realtime->subscribeChat(ids[i]); };
//   steps.failed = [](std::size_t, std::exception_ptr) { return true; }; // go on
//   QCoro::Task<void> running = runBounded(std::move(steps), 8);
//   co_await std::move(running);

#include <QCoro/QCoroTask>
#include <cstddef>
#include <exception>
#include <functional>

struct BoundedSteps
{
    std::size_t count = 0;
    // Starts step i; steps start in index order.
    std::function<QCoro::Task<void>(std::size_t)> start;
    // A step failed: true lets the others go on, false starts no further step. Without it,
    // the first failure is rethrown once every started step has ended.
    std::function<bool(std::size_t, std::exception_ptr)> failed;
    // Asked before each step starts; true starts no further step (the owner has gone).
    std::function<bool()> stop;
};

// Completes when every started step has ended.
QCoro::Task<void> runBounded(BoundedSteps steps, int limit);

// Channel authorisations, and the per-chat syncs after a reconnection, in flight at once.
inline constexpr int kChannelRequestsInFlight = 8;
