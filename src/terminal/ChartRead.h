#pragma once
// The reads of the worker's chart step: the torque-time block, then the torque-angle block,
// each read again until its reply passes. A failed exchange re-scans the link and tries again
// at once; a reply that fails its test is followed by the pause and tried again.
//
// The repetition gives way once the terminal is closing, so the worker never keeps the charts
// lock for good; a result whose blocks were not both read adds no curves at all, and the curve
// lists keep one length.

#include <functional>

#include "terminal/ResultCurves.h"
#include "terminal/TerminalStartup.h"

// Re-scans the selected link after a failed exchange; a failure of the re-scan itself throws.
using tessel_Rescan = std::function<void()>;
// True once the terminal is closing.
using tessel_GiveWay = std::function<bool()>;

struct tessel_ChartRead {
    bool complete = false;   // both blocks read
    tessel_ChartBlock torqueTime{};
    tessel_ChartBlock torqueAngle{};
};

tessel_ChartRead tessel_readChartBlocks(const mb_MbClass &mb, int mbType, const tessel_Exchange &exchange,
                                        const tessel_Pause &pause, const tessel_Rescan &rescan,
                                        const tessel_GiveWay &giveWay);
