#include "messaging/run_later.h"

#include <QCoreApplication>
#include <QPointer>

#include <deque>

namespace {

struct LaterQueue
{
    std::deque<std::function<void()>> work;
    bool drainPosted = false;
    // The application object whose destruction runs what is left.
    QPointer<QCoreApplication> registeredWith;
};

LaterQueue &laterQueue()
{
    static LaterQueue queue;
    return queue;
}

void runQueued()
{
    LaterQueue &queue = laterQueue();
    queue.drainPosted = false;
    // What runs here may queue more; that waits for the next turn.
    std::size_t count = queue.work.size();
    while (count-- > 0 && !queue.work.empty()) {
        const std::function<void()> work = std::move(queue.work.front());
        queue.work.pop_front();
        work();
    }
}

void runAtExit()
{
    LaterQueue &queue = laterQueue();
    queue.registeredWith.clear();
    while (!queue.work.empty()) {
        const std::function<void()> work = std::move(queue.work.front());
        queue.work.pop_front();
        work();
    }
    queue.drainPosted = false;
}

} // namespace

void runLater(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    LaterQueue &queue = laterQueue();
    if (queue.registeredWith != app) {
        // Called from the application object's destructor, before it lets its posted
        // events go.
        qAddPostRoutine(runAtExit);
        queue.registeredWith = app;
    }
    queue.work.push_back(std::move(work));
    if (!queue.drainPosted) {
        queue.drainPosted = true;
        QMetaObject::invokeMethod(app, runQueued, Qt::QueuedConnection);
    }
}
