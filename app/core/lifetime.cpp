#include "core/lifetime.h"

#include <QCoreApplication>
#include <QPointer>

#include <deque>

namespace {

struct ResumeQueue
{
    std::deque<std::coroutine_handle<>> handles;
    bool drainPosted = false;
    // The application object the drain at its destruction was registered with.
    QPointer<QCoreApplication> registeredWith;
};

ResumeQueue &resumeQueue()
{
    static ResumeQueue queue;
    return queue;
}

void drainResumeQueue()
{
    ResumeQueue &queue = resumeQueue();
    queue.drainPosted = false;
    // Coroutines resumed here may queue more; those wait for the next turn.
    std::size_t count = queue.handles.size();
    while (count-- > 0 && !queue.handles.empty()) {
        const std::coroutine_handle<> handle = queue.handles.front();
        queue.handles.pop_front();
        handle.resume();
    }
}

void drainAtExit()
{
    ResumeQueue &queue = resumeQueue();
    queue.registeredWith.clear();
    while (!queue.handles.empty()) {
        const std::coroutine_handle<> handle = queue.handles.front();
        queue.handles.pop_front();
        handle.resume();
    }
    queue.drainPosted = false;
}

} // namespace

void resumeLater(std::coroutine_handle<> handle)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        handle.resume();
        return;
    }
    ResumeQueue &queue = resumeQueue();
    if (queue.registeredWith != app) {
        // Called from the application object's destructor, before it lets its posted
        // events go.
        qAddPostRoutine(drainAtExit);
        queue.registeredWith = app;
    }
    queue.handles.push_back(handle);
    if (!queue.drainPosted) {
        queue.drainPosted = true;
        QMetaObject::invokeMethod(app, drainResumeQueue, Qt::QueuedConnection);
    }
}
