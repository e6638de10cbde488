#pragma once
// The requests the simulated controller received, and a result handed to a polling terminal
// through it: shared by the terminal's tests and the main window's.

#include "SimController.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

// A request as (function code, first register or bit, count).
struct RequestRead {
    int fc;
    int first;
    int count;
    bool operator==(const RequestRead &) const = default;
};

// The requests since the controller's last clearRequests(), in order of arrival.
inline std::vector<RequestRead> requestReads(const sim::SimController &sim)
{
    std::vector<RequestRead> out;
    for (const auto &r : sim.requests()) {
        const auto &f = r.frame;
        const std::size_t pdu = r.transport == sim::Transport::Tcp ? 7 : 1;
        if (f.size() < pdu + 5)
            continue;
        out.push_back({f[pdu], f[pdu + 1] << 8 | f[pdu + 2], f[pdu + 3] << 8 | f[pdu + 4]});
    }
    return out;
}

// A test that failed half-way may leave the controller silent, refusing connections or holding
// a reply: it answers again, so that the workers end at once when the test tears down.
inline void letTheControllerAnswer(sim::SimController &sim)
{
    sim.clearFaults();
    sim.clearRefusal();
    for (std::size_t held = sim.heldReplies(); held > 0; --held)
        sim.releaseHeldReply();
}

// Hands a result to the polling terminal and sees that the terminal took it. The controller
// hands a result over as it answers the read of the result flag; on a loaded machine that
// answer may come after the link's time-out, and the terminal drops it with the result. Such a
// result is queued again, so that a test never depends on every exchange staying within the
// time-out. No other result may be queued. False when the terminal took nothing within
// timeoutMs. Waits process events, so the worker's calls to the GUI run.
inline bool deliverResult(sim::SimController &sim, const sim::SimResult &result, int timeoutMs)
{
    const RequestRead flagRead{sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1};
    const RequestRead stringRead{sim::FC_READ_INPUT_REGISTERS, sim::RESULT_TEXT_START, sim::RESULT_TEXT_REGISTERS};
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    if (sim.queuedResults() != 0)
        return false;
    for (;;) {
        // The terminal is kept inside a read of the result flag that has found nothing: the
        // flag read after it is the one that takes the result.
        sim.addFaultRule({sim::Fault::hold(), flagRead.fc, flagRead.first, 1});
        if (!QTest::qWaitFor([&sim] { return sim.heldReplies() > 0; }, left()))
            return false;
        const std::size_t held = requestReads(sim).size();
        sim.queueResult(result);
        sim.releaseHeldReply();

        // After the flag read that took the result, the terminal reads the result string if
        // the answer reached it, else, having dropped it, it reads the flag again.
        std::optional<bool> taken;
        const bool told = QTest::qWaitFor([&] {
            const std::vector<RequestRead> all = requestReads(sim);
            int flagReads = 0;
            for (std::size_t i = held; i < all.size() && !taken; ++i) {
                if (all[i] == stringRead)
                    taken = true;
                else if (all[i] == flagRead && ++flagReads == 2)
                    taken = false;
            }
            return taken.has_value();
        }, left());
        if (!told)
            return false;
        if (*taken)
            return true;
        if (sim.queuedResults() != 0)
            return false;
        qInfo("the terminal dropped a result whose flag came too late; it is queued again");
    }
}
