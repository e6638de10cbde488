#pragma once
// The bridge between worker threads and the GUI thread.
//
// A worker never touches a widget: it asks the bridge to run a call on the GUI thread, either
// waiting for it (message boxes, reads of widget values) or posting it (lamp colours, log
// lines). Calls made on the GUI thread itself run directly. At shutdown the bridge accepts no
// new calls and releases every caller that still waits.

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

namespace guibridge {

// Binds the bridge to the calling thread, which must run the Qt event loop (after the
// QApplication exists). Calling it again after shutdown() re-opens the bridge.
void install();

// Stops accepting calls; blocking calls still waiting return false, posted calls not yet
// run are dropped. Safe to call more than once, from any thread.
void shutdown();

bool isInstalled();
bool isGuiThread();

// The blocking calls queued and not yet begun: how many workers wait for the GUI thread to
// get to them (for tests that act while a worker waits there).
int waitingCalls();

// Runs fn on the GUI thread and waits for it. Returns true when fn ran to its end; false when
// the bridge is not installed or is shut down before fn ran. An exception thrown by fn is
// caught on the GUI thread, printed to standard error, and the call returns false.
bool invoke(const std::function<void()> &fn);

// Runs fn on the GUI thread and returns its value, or nothing (see invoke).
template <class R>
std::optional<R> call(const std::function<R()> &fn)
{
    std::optional<R> result;
    invoke([&] { result = fn(); });
    return result;
}

// Queues fn to run on the GUI thread in FIFO order, without waiting. Returns false when the
// bridge does not accept calls. A post made on the GUI thread is queued too, so posts keep
// their order whichever thread makes them.
bool post(std::function<void()> fn);

// ---- waits of the GUI thread ------------------------------------------------------------------
// A press on the GUI thread may have to wait for something another thread does (its turn at a
// file the polling writes, a long read of a file). Every such wait goes through
// waitWhileWindowsRun, the one loop that turns the windows meanwhile:
//  - windows are drawn, moved and fed by the bridge's calls, but the person's input (clicks,
//    keys) waits in the window system's queue and comes, in the order given, once the wait is
//    over: no other press runs ahead of the one that waits, and no chooser or box opens in its
//    wait (the terminal's boxes hold back while windowsWaitUnderWay(), and closes are kept);
//  - it knows a quit: once the tool's quit has begun (or the bridge is shut down) it turns no
//    loop any more and gives up at once, so that it neither spins nor leaves timers behind;
//  - a close kept while it waits (giveWayToAClose) lets it go on for a moment at most, then it
//    gives up, so that a wait that never ends (a hung network mount) holds no close.
// Giving up leaves the work to end on its own; the press then does nothing more.

// Turns the windows until done() says so (true), or gives up (false) as said above. Off the GUI
// thread, or with no application, it checks done() alone every few milliseconds.
bool waitWhileWindowsRun(const std::function<bool()> &done);

// A wait of the GUI thread is under way now. GUI thread.
bool windowsWaitUnderWay();

// A close waits for the wait under way: it gives up TESSEL_WAIT_GIVES_WAY_MS from now unless it
// has ended before. GUI thread.
inline constexpr int TESSEL_WAIT_GIVES_WAY_MS = 2000;
void giveWayToAClose();

// Takes m. On the GUI thread no window waits for it: while another thread holds it (the polling
// waiting its turn at a file another program holds, say), it waits as waitWhileWindowsRun does;
// the lock comes back unowned when that wait gives up. On any other thread a plain lock.
std::unique_lock<std::mutex> lockWhileWindowsRun(std::mutex &m);

// Runs work to its end; true once it has ended (an exception it throws comes out here). On the
// GUI thread it runs on a thread of its own while the windows run (waitWhileWindowsRun), so that
// a long read of a file holds no window; on any other thread it runs directly. False when the
// wait gave up: the work goes on alone and its end is not awaited, so it must own whatever it
// writes (no reference to the caller's locals), touch no widget and wait for no GUI call. After
// a quit the work is given a few seconds to end, so that a file it writes is not cut off.
bool runWhileWindowsRun(std::function<void()> work);

} // namespace guibridge
