#include "terminal/TerminalFiles.h"

#include "core/Guarded.h"
#include "terminal/TerminalResults.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One piece of what the writer is handed: the polling's autosaves (coalesced while they wait),
// or work of its own.
struct Item {
    bool log = false;
    bool logWaitsForGraphs = true;
    int logThrough = 0;   // the results listed when the log's autosave was handed over
    bool curves = false;
    std::function<void()> work;
    std::shared_ptr<bool> done;   // set once the item is done, under the writer's lock
    // The opening it was handed for: its writes touch that opening's results and files alone.
    std::shared_ptr<tessel_Opening> opening;
};

// The writer's state lives as long as the program: its thread is never joined, so that a file that
// does not answer holds no quit.
struct Writer {
    std::mutex mutex;
    std::condition_variable wake;       // the writer: something to do
    std::condition_variable progress;   // those who wait: an item is done
    std::deque<Item> items;
    bool busy = false;
    bool started = false;
    std::optional<Clock::time_point> writingSince;
    std::string writing;   // the file the write under way is about
    bool silenceSaid = false;
    tessel_TerminalFileWrites writes;
    // The tool is ending: nobody waits for the writer past this.
    std::optional<Clock::time_point> quitBy;
};

Writer &writer()
{
    static Writer *const w = new Writer;
    return *w;
}

void run(const Item &item, const tessel_TerminalFileWrites &writes)
{
    const tessel_WritingFor writingFor(item.opening);
    if (item.log && writes.log)
        runGuarded("log autosave", [&] { writes.log(item.logWaitsForGraphs, item.logThrough); });
    if (item.curves && writes.curves)
        runGuarded("graph autosave", writes.curves);
    if (item.work)
        runGuarded("terminal files", item.work);
}

void writerLoop()
{
    Writer &w = writer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return !w.items.empty(); });
        Item item = std::move(w.items.front());
        w.items.pop_front();
        w.busy = true;
        w.writingSince = Clock::now();
        w.silenceSaid = false;
        // Each write names its own file as it starts.
        w.writing.clear();
        const tessel_TerminalFileWrites writes = w.writes;
        lock.unlock();
        run(item, writes);
        lock.lock();
        w.busy = false;
        w.writingSince.reset();
        if (item.done)
            *item.done = true;
        w.progress.notify_all();
    }
}

// Says once per write that has not ended TESSEL_FILES_SILENT_MS after it began which file does
// not answer.
void watchLoop()
{
    Writer &w = writer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.progress.wait_for(lock, std::chrono::milliseconds(250));
        if (!w.writingSince || w.silenceSaid
            || Clock::now() - *w.writingSince < std::chrono::milliseconds(TESSEL_FILES_SILENT_MS))
            continue;
        w.silenceSaid = true;
        const std::string file = w.writing;
        const auto say = w.writes.notAnswering;
        lock.unlock();
        if (say)
            runGuarded("terminal files", [&] { say(file); });
        lock.lock();
    }
}

// Under the writer's lock.
void startOnce(Writer &w)
{
    if (w.started)
        return;
    w.started = true;
    std::thread(writerLoop).detach();
    std::thread(watchLoop).detach();
}

std::shared_ptr<bool> hand(Item item)
{
    Writer &w = writer();
    auto done = std::make_shared<bool>(false);
    item.done = done;
    if (!item.opening)
        item.opening = tessel_CurrentOpening();
    {
        std::lock_guard lock(w.mutex);
        startOnce(w);
        w.items.push_back(std::move(item));
    }
    w.wake.notify_one();
    return done;
}

// The polling's autosave, joined to one not begun yet at the end of the queue.
void handAutosave(bool log, bool logWaitsForGraphs, bool curves)
{
    Writer &w = writer();
    std::shared_ptr<tessel_Opening> opening = tessel_CurrentOpening();
    int listed = 0;
    {
        std::lock_guard lock(tessel_ResultsLock);
        listed = opening->results().history.resultCount();
    }
    {
        std::lock_guard lock(w.mutex);
        if (!w.items.empty() && !w.items.back().work && w.items.back().opening == opening) {
            Item &waiting = w.items.back();
            if (log) {
                // The later call knows more: after the curves step a record no longer waits.
                waiting.logWaitsForGraphs = waiting.log ? waiting.logWaitsForGraphs && logWaitsForGraphs : logWaitsForGraphs;
                waiting.log = true;
                waiting.logThrough = std::max(waiting.logThrough, listed);
            }
            waiting.curves = waiting.curves || curves;
            return;
        }
    }
    Item item;
    item.log = log;
    item.logWaitsForGraphs = logWaitsForGraphs;
    item.logThrough = listed;
    item.curves = curves;
    item.opening = std::move(opening);
    hand(std::move(item));
}

} // namespace

void tessel_TerminalFilesWrite(const tessel_TerminalFileWrites &writes)
{
    Writer &w = writer();
    std::lock_guard lock(w.mutex);
    if (writes.log)
        w.writes.log = writes.log;
    if (writes.curves)
        w.writes.curves = writes.curves;
    if (writes.notAnswering)
        w.writes.notAnswering = writes.notAnswering;
}

void tessel_TerminalFilesLogDue(bool waitForGraphs)
{
    handAutosave(true, waitForGraphs, false);
}

void tessel_TerminalFilesCurvesDue()
{
    handAutosave(false, true, true);
}

void tessel_TerminalFilesDo(std::function<void()> work)
{
    Item item;
    item.work = std::move(work);
    hand(std::move(item));
}

void tessel_TerminalFilesDoFor(std::shared_ptr<tessel_Opening> opening, std::function<void()> work)
{
    Item item;
    item.work = std::move(work);
    item.opening = std::move(opening);
    hand(std::move(item));
}

bool tessel_TerminalFilesDoAndWait(std::function<void()> work, int waitMs)
{
    Item item;
    item.work = std::move(work);
    const std::shared_ptr<bool> done = hand(std::move(item));
    Writer &w = writer();
    const Clock::time_point bound = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(w.mutex);
    // A quit that comes meanwhile shortens the wait to its own bound.
    for (;;) {
        if (*done)
            return true;
        const Clock::time_point until = w.quitBy ? std::min(bound, *w.quitBy) : bound;
        if (Clock::now() >= until)
            return false;
        w.progress.wait_until(lock, until);
    }
}

bool tessel_TerminalFilesIdle()
{
    Writer &w = writer();
    std::lock_guard lock(w.mutex);
    return w.items.empty() && !w.busy;
}

void tessel_TerminalFilesQuitting(int waitMs)
{
    Writer &w = writer();
    {
        std::lock_guard lock(w.mutex);
        if (w.quitBy)
            return;
        w.quitBy = Clock::now() + std::chrono::milliseconds(waitMs);
    }
    w.progress.notify_all();
}

void tessel_TerminalFilesNotQuitting()
{
    Writer &w = writer();
    std::lock_guard lock(w.mutex);
    w.quitBy.reset();
}

void tessel_TerminalFilesFinish(int waitMs)
{
    tessel_TerminalFilesQuitting(waitMs);
    Writer &w = writer();
    std::unique_lock lock(w.mutex);
    w.progress.wait_until(lock, *w.quitBy, [&w] { return w.items.empty() && !w.busy; });
}

void tessel_TerminalFilesWriting(const std::string &name)
{
    Writer &w = writer();
    std::lock_guard lock(w.mutex);
    w.writing = name;
}
