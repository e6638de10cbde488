#include "core/GuiBridge.h"
#include "core/Guarded.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

namespace guibridge {

namespace {

// A blocking call's shared state. The waiting worker and the GUI thread both hold it, so a
// worker released by shutdown leaves nothing behind that the GUI thread could write into.
struct Waiter {
    enum class State { Queued, Running, Done, Cancelled };
    std::mutex mutex;
    std::condition_variable cv;
    State state = State::Queued;
    bool ok = false;
};

struct Task {
    std::function<void()> fn;          // posted work (owned)
    const std::function<void()> *callerFn = nullptr;  // blocking work (owned by the caller)
    std::shared_ptr<Waiter> waiter;
};

struct Bridge {
    std::mutex mutex;
    bool open = false;
    bool everInstalled = false;
    std::thread::id guiThread;
    QObject *receiver = nullptr;   // lives in the GUI thread
    std::deque<Task> queue;
};

Bridge &bridge()
{
    static Bridge *b = new Bridge;   // outlives every static destructor that might post
    return *b;
}

// Runs fn, keeping any exception out of the Qt event loop.
bool runGuarded(const std::function<void()> &fn)
{
    return ::runGuarded("GUI call", fn);
}

void cancel(const std::shared_ptr<Waiter> &w)
{
    {
        std::lock_guard lock(w->mutex);
        if (w->state != Waiter::State::Queued)
            return;
        w->state = Waiter::State::Cancelled;
    }
    w->cv.notify_all();
}

// One queued event runs the oldest task, so the queue keeps FIFO order even when a task
// opens a nested event loop (a modal dialog) that delivers the following events.
void runOne()
{
    Task task;
    {
        Bridge &b = bridge();
        std::lock_guard lock(b.mutex);
        if (b.queue.empty())
            return;
        task = std::move(b.queue.front());
        b.queue.pop_front();
    }
    if (!task.waiter) {
        runGuarded(task.fn);
        return;
    }
    {
        std::lock_guard lock(task.waiter->mutex);
        if (task.waiter->state != Waiter::State::Queued)
            return;   // the caller was already released
        task.waiter->state = Waiter::State::Running;
    }
    // While Running the caller keeps waiting, so callerFn stays valid.
    const bool ok = runGuarded(*task.callerFn);
    {
        std::lock_guard lock(task.waiter->mutex);
        task.waiter->ok = ok;
        task.waiter->state = Waiter::State::Done;
    }
    task.waiter->cv.notify_all();
}

// Caller holds b.mutex.
bool enqueueLocked(Bridge &b, Task task)
{
    if (!b.open || !b.receiver)
        return false;
    b.queue.push_back(std::move(task));
    QMetaObject::invokeMethod(b.receiver, [] { runOne(); }, Qt::QueuedConnection);
    return true;
}

} // namespace

void install()
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    b.guiThread = std::this_thread::get_id();
    if (!b.receiver || b.receiver->thread() != QThread::currentThread()) {
        if (b.receiver)
            b.receiver->deleteLater();
        b.receiver = new QObject;
        // Work queued for the old receiver needs events on the new one.
        for (std::size_t i = 0; i < b.queue.size(); ++i)
            QMetaObject::invokeMethod(b.receiver, [] { runOne(); }, Qt::QueuedConnection);
    }
    b.open = true;
    b.everInstalled = true;
}

void shutdown()
{
    Bridge &b = bridge();
    std::deque<Task> dropped;
    {
        std::lock_guard lock(b.mutex);
        b.open = false;
        dropped.swap(b.queue);
    }
    for (Task &t : dropped) {
        if (t.waiter)
            cancel(t.waiter);
    }
    // Posted functions are destroyed here, outside the lock, in case their captures post.
}

bool isInstalled()
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    return b.open;
}

bool isGuiThread()
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    return b.everInstalled && b.guiThread == std::this_thread::get_id();
}

int waitingCalls()
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    int waiting = 0;
    for (const Task &t : b.queue)
        waiting += t.waiter ? 1 : 0;
    return waiting;
}

bool invoke(const std::function<void()> &fn)
{
    if (!fn)
        return false;
    Bridge &b = bridge();
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(b.mutex);
        if (!b.open)
            return false;
        if (b.guiThread == std::this_thread::get_id()) {
            // Fall through to a direct call outside the lock.
            waiter.reset();
        } else {
            Task task;
            task.callerFn = &fn;
            task.waiter = waiter;
            if (!enqueueLocked(b, std::move(task)))
                return false;
        }
    }
    if (!waiter)
        return runGuarded(fn);

    std::unique_lock lock(waiter->mutex);
    waiter->cv.wait(lock, [&] {
        return waiter->state == Waiter::State::Done || waiter->state == Waiter::State::Cancelled;
    });
    return waiter->state == Waiter::State::Done && waiter->ok;
}

bool post(std::function<void()> fn)
{
    if (!fn)
        return false;
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    Task task;
    task.fn = std::move(fn);
    return enqueueLocked(b, std::move(task));
}

} // namespace guibridge
