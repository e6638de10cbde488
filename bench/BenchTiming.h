#pragma once
// The best of a few runs of a piece of work, in milliseconds: what the pure benchmarks quote.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace bench {

inline double bestMs(int times, const std::function<void()> &once)
{
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        once();
        best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace bench
