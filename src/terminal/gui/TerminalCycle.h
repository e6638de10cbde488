#pragma once
// One run of the polling worker as its steps see it: the link kind, the step counter, the
// result count, the key latch, and the link reached through functions, so the steps run the
// same against the real link and in tests.
#include <functional>

#include "link/Mb.h"
#include "terminal/ChartRead.h"
#include "terminal/PollingSteps.h"
#include "terminal/TerminalStartup.h"

// Re-scans the selected link after a failed exchange; a failure of the re-scan itself throws.
using tessel_Rescan = std::function<void()>;
// The terminal is closing (its close flag is raised, or the program is ending).
using tessel_Closing = std::function<bool()>;

struct tessel_TerminalCycle {
    const mb_MbClass *mb = nullptr;
    int modbusType = mb_MB_TYPE_RTU;
    int cnt = TESSEL_TERMINAL_CNT_CHECK_RESULT;
    int stringCnt = 0;     // results listed since the worker started
    bool oneShot = true;   // key latch of the remote ESC, OK and RESET buttons
    tessel_Exchange exchange;   // throws when the link fails
    tessel_Pause pause;         // after every exchange
    tessel_Rescan rescan;       // rescanInterface; throws when the re-scan itself fails
    tessel_Closing closing;     // the close flag is raised
    int generation = 0;         // the opening whose window this run serves
    tessel_ChartRead chartRead; // the chart blocks of the result under way read so far
    bool answered = false;      // the last exchange got at least one byte back
};
