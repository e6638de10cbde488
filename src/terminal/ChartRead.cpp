/*
 * Reads a result's two chart blocks in a fixed order, resuming at the first one that `progress`
 * lacks; `blocksRead` is both the count done and the index of the next block and its target.
 */
#include "terminal/ChartRead.h"

bool tessel_readChartBlocks(const mb_MbClass &mb, int mbType, const tessel_Exchange &exchange,
                            const tessel_Pause &pause, tessel_ChartRead &progress)
{
    const tessel_TerminalBlock blocks[] = {TESSEL_TERMINAL_BLOCK_CHART_TT, TESSEL_TERMINAL_BLOCK_CHART_TA};
    tessel_ChartBlock *targets[] = {&progress.torqueTime, &progress.torqueAngle};

    while (!progress.complete()) {
        const int chartInd = progress.blocksRead;
        const tessel_TerminalBlock &block = blocks[chartInd];
        const tessel_TerminalRequest request = tessel_buildTerminalRequest(mb, mbType, block);
        const mb_Reply reply = exchange(request.frame.aduBuf, request.expectedBytes);
        const auto payload = tessel_cyclePayload(mb, mbType, block, reply, request.frame.aduBuf);
        const auto words = payload ? tessel_decodeChartBlock(*payload) : std::nullopt;
        if (!words)
            return false;
        *targets[chartInd] = *words;
        // Advances only after the block is stored, so a failed reply or an exception leaves the
        // same block next.
        ++progress.blocksRead;
        if (pause)
            pause();
    }
    return true;
}
