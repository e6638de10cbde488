#pragma once
// The reads of the worker's chart step: the torque-time block, then the torque-angle block.
//
// A result's reads may take several passes of the worker. Each call reads the blocks still
// missing, in order, with the pause after each read that passes. A reply that fails its test
// ends the call: the worker pauses, updates its connection line, tests the close flag and reads
// the same block again on its next pass. A failed exchange propagates: the worker re-scans the
// link and reads the same block again at once. The blocks read so far stay in the progress, so
// nothing is read twice, and a result whose blocks were not both read adds no curves at all.

#include "terminal/ResultCurves.h"
#include "terminal/TerminalStartup.h"

struct tessel_ChartRead {
    int blocksRead = 0;   // 0: none yet, 1: the torque-time block, 2: both
    // A read of this result failed (the link or the controller): the reads still to come are
    // made without holding the charts lock, which the chart window needs meanwhile.
    bool readFailed = false;
    tessel_ChartBlock torqueTime{};
    tessel_ChartBlock torqueAngle{};

    bool complete() const { return blocksRead == 2; }
};

// Reads what `progress` still lacks. True once both blocks are in; false when a reply failed its
// test (that read is not paused here: the caller pauses once it has let go of the charts lock).
bool tessel_readChartBlocks(const mb_MbClass &mb, int mbType, const tessel_Exchange &exchange,
                            const tessel_Pause &pause, tessel_ChartRead &progress);
