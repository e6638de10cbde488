#include "terminal/ChartRead.h"

#include <exception>

tessel_ChartRead tessel_readChartBlocks(const mb_MbClass &mb, int mbType, const tessel_Exchange &exchange,
                                        const tessel_Pause &pause, const tessel_Rescan &rescan,
                                        const tessel_GiveWay &giveWay)
{
    tessel_ChartRead read;
    const tessel_TerminalBlock blocks[] = {TESSEL_TERMINAL_BLOCK_CHART_TT, TESSEL_TERMINAL_BLOCK_CHART_TA};
    tessel_ChartBlock *targets[] = {&read.torqueTime, &read.torqueAngle};

    for (int chartInd = TESSEL_TERMINAL_CHART_TT_INDEX; chartInd <= TESSEL_TERMINAL_CHART_TA_INDEX;) {
        const tessel_TerminalBlock &block = blocks[chartInd];
        const tessel_TerminalRequest request = tessel_buildTerminalRequest(mb, mbType, block);
        mb_Reply reply;
        try {
            reply = exchange(request.frame.aduBuf, request.expectedBytes);
        } catch (const std::exception &) {
            if (giveWay && giveWay())
                return read;
            if (rescan)
                rescan();
            continue;   // the same block again, without a pause
        }
        bool passed = false;
        if (const auto payload = tessel_cyclePayload(mb, mbType, block, reply, request.frame.aduBuf)) {
            if (const auto words = tessel_decodeChartBlock(*payload)) {
                *targets[chartInd] = *words;
                ++chartInd;
                passed = true;
            }
        }
        if (pause)
            pause();
        if (!passed && giveWay && giveWay())
            return read;
    }
    read.complete = true;
    return read;
}
