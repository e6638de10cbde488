#pragma once
// The data side of the worker's result-string step, once the string's read has passed: the
// result is built, listed in the history and fed to the statistics. The worker then shows the
// log line with its tag, enables the save buttons, marks the result unsaved and autosaves.
//
// Runs under the lock that guards the history and the statistics (see their headers).

#include <cstdint>
#include <span>
#include <string>

#include "terminal/ResultHistory.h"
#include "terminal/ResultLines.h"
#include "terminal/Statistics.h"

struct tessel_ListedResult {
    tessel_PrintStringPair pair;
    std::string logLine;        // the number prefix and the print string, as the log shows it
    bool nok = false;           // the log's tag is "nok" (else "ok")
    bool statisticsRead = true; // target and final torque were read back
};

// resultNumber counts the results listed since the worker started, from 1.
tessel_ListedResult tessel_listResult(tessel_ResultHistory &history, tessel_StatisticsState &statistics,
                                      int resultNumber, std::span<const std::uint8_t> resultString,
                                      const tessel_LocalDateTimeSource &localDateTime
                                      = tessel_localDateTimeNow);
