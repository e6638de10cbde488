#pragma once
// The reads of the worker's chart step: the torque-time block, then the torque-angle block,
// each read again until its reply passes. A failed exchange re-scans the link and tries again
// at once; a reply that fails its test is followed by the pause and tried again.
//
// A read that failed is made again only while giveWay says so: the worker lets a result under
// way finish its reads after the terminal was closed, within a few more attempts, each bounded
// by the link's time-out. A result whose blocks were not both read adds no curves at all, and
// the curve lists keep one length.

#include <functional>

#include "terminal/ResultCurves.h"
#include "terminal/TerminalStartup.h"

// Re-scans the selected link after a failed exchange; a failure of the re-scan itself throws.
using tessel_Rescan = std::function<void()>;
// Asked after a failed attempt: true when the read must stop instead of trying again.
using tessel_GiveWay = std::function<bool()>;

struct tessel_ChartRead {
    bool complete = false;   // both blocks read
    tessel_ChartBlock torqueTime{};
    tessel_ChartBlock torqueAngle{};
};

tessel_ChartRead tessel_readChartBlocks(const mb_MbClass &mb, int mbType, const tessel_Exchange &exchange,
                                        const tessel_Pause &pause, const tessel_Rescan &rescan,
                                        const tessel_GiveWay &giveWay);
