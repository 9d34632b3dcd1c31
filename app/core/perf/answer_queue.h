#pragma once

// Where the REST client reads its answers. A large answer is parsed and read on a worker
// thread so that the UI thread does not stall on it; the rest is read at once, as it arrives.
// Either way, the answers complete (their awaiting coroutines resume, on the UI thread) in the
// order in which they arrived, as if every one had been read on arrival.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

class AnswerQueue : public QObject
{
    Q_OBJECT
public:
    // Reads one answer; on a worker it must touch no QObject and keep nothing that points
    // into memory freed after it returns. What it throws is rethrown to the awaiting caller.
    using Work = std::function<void()>;

    explicit AnswerQueue(QObject *parent = nullptr);
    // Waits for the reads still running on workers, then fails the answers still waiting
    // with a ClientClosedError (their coroutines resume before it returns).
    ~AnswerQueue() override;

    // Runs work (on a worker when offThread, else on this thread) and completes after it,
    // once every answer that arrived earlier has completed.
    QCoro::Task<void> complete(Work work, bool offThread);

    // Answers still waiting to complete.
    int pending() const { return int(_pending.size()); }

private:
    struct Entry
    {
        Work work;
        bool offThread = false;
        bool ready = false;
        bool released = false;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    class Wait
    {
    public:
        explicit Wait(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        bool await_ready() const noexcept { return _entry->released; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { _entry->waiter = handle; }
        void await_resume() const
        {
            if (_entry->error) {
                std::rethrow_exception(_entry->error);
            }
        }

    private:
        std::shared_ptr<Entry> _entry;
    };

    void _start(const std::shared_ptr<Entry> &entry);
    // Completes the first answer when it is ready; the next one follows in a later turn of
    // the event loop, as a separate answer would have.
    void _releaseFirst();
    // After the last of a burst of large answers: gives back the memory their reading used.
    void _releaseReadingMemory();

    std::deque<std::shared_ptr<Entry>> _pending;
    QThreadPool _workers;
    // Hands the freed heap back to the system once no answer has come for a while.
    QTimer _trim;
};
