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

} // namespace guibridge
