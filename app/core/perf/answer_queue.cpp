#include "core/perf/answer_queue.h"

#include "core/api/api_client.h"
#include "core/perf/json_arena.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
// A full refresh has a handful of large lists; more threads than that would only compete
// with the UI thread.
constexpr int kMaxWorkers = 4;
// How long the answers must have been quiet before the heap is trimmed.
constexpr int kTrimAfterQuietMs = 2000;
// The workers' niceness. At the UI thread's own, they compete with it for a core whenever the
// other cores are busy; the UI thread's share of a refresh is small, so giving it the first
// claim costs the reading little.
constexpr int kWorkerNiceness = 10;

// Lowers the calling thread's claim on a core, once per thread.
void lowerWorkerPriority()
{
#if defined(__linux__)
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        // On Linux the niceness is the thread's own, not the process's.
        setpriority(PRIO_PROCESS, pid_t(gettid()), kWorkerNiceness);
    }
#endif
}
} // namespace

AnswerQueue::AnswerQueue(QObject *parent) : QObject(parent)
{
    _workers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kMaxWorkers));
    _trim.setSingleShot(true);
    _trim.setInterval(kTrimAfterQuietMs);
    connect(&_trim, &QTimer::timeout, this, [] {
        QThreadPool::globalInstance()->start([] {
#if defined(__GLIBC__)
            // The answers' bytes and the arenas' overflow were freed on the workers, whose
            // malloc arenas keep freed memory resident; trimming hands it back.
            malloc_trim(0);
#endif
        });
    });
}

AnswerQueue::~AnswerQueue()
{
    // A read still running writes into the frame of a coroutine that waits for it.
    _workers.waitForDone();
    // The answers still waiting fail: their coroutines resume now and end, instead of
    // waiting for good on a queue that has gone.
    const std::exception_ptr closed = std::make_exception_ptr(ClientClosedError(
        QStringLiteral("ClientException: The client was closed before the answer was read")));
    for (const std::shared_ptr<Entry> &entry : std::exchange(_pending, {})) {
        entry->work = nullptr;
        entry->error = closed;
        entry->released = true;
        if (entry->waiter) {
            entry->waiter.resume();
        }
    }
}

QCoro::Task<void> AnswerQueue::complete(Work work, bool offThread)
{
    if (!offThread && _pending.empty()) {
        work();
        co_return;
    }
    auto entry = std::make_shared<Entry>();
    entry->work = std::move(work);
    entry->offThread = offThread;
    _pending.push_back(entry);
    if (offThread) {
        _start(entry);
    } else {
        // Read in its turn, after the answers ahead of it.
        entry->ready = true;
    }
    co_await Wait(entry);
}

void AnswerQueue::_start(const std::shared_ptr<Entry> &entry)
{
    _workers.start([this, entry] {
        lowerWorkerPriority();
        try {
            entry->work();
        } catch (...) {
            entry->error = std::current_exception();
        }
        // Whatever the read captured goes here, before the UI thread takes the entry back.
        entry->work = nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, entry] {
                entry->ready = true;
                _releaseFirst();
            },
            Qt::QueuedConnection);
    });
}

void AnswerQueue::_releaseFirst()
{
    if (_pending.empty() || !_pending.front()->ready) {
        return;
    }
    const std::shared_ptr<Entry> entry = std::move(_pending.front());
    _pending.pop_front();
    if (entry->work) {
        try {
            entry->work();
        } catch (...) {
            entry->error = std::current_exception();
        }
        entry->work = nullptr;
    }
    if (!_pending.empty() && _pending.front()->ready) {
        QMetaObject::invokeMethod(this, &AnswerQueue::_releaseFirst, Qt::QueuedConnection);
    }
    if (_pending.empty() && entry->offThread) {
        _releaseReadingMemory();
    } else if (_trim.isActive()) {
        // Another answer: the trim waits for the quiet again.
        _trim.start();
    }
    entry->released = true;
    // Last: the resumed caller may run on for long, or end this queue's client.
    if (entry->waiter) {
        entry->waiter.resume();
    }
}

void AnswerQueue::_releaseReadingMemory()
{
    // Unmapping tens of megabytes of touched pages takes longer than a frame, so a pooled
    // thread does it.
    QThreadPool::globalInstance()->start([] { Json::ParseArena::releaseIdleBuffers(); });
    // The trim waits until the answers have been quiet: it holds each malloc arena's lock,
    // the UI thread's among them, while it walks the heap, and run at once it stalled the UI
    // thread's allocations for the tens of milliseconds in which the answer is applied.
    _trim.start();
}

#include "moc_answer_queue.cpp"
