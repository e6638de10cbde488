#pragma once
// The order of the polling worker's steps: one step per pass, moved on by what the step found.
//
//   no new result             0, 3, 4, 0, 3, 4, ...
//   the result flag reads 1   0, 1, 2, 3, 4, 0, ...
//   the string read fails     0, 1, 1, ..., 1 until it passes, then 2, 3, 4
//   the string has no text    0, 1, 3, 4 (nothing to list: a controller that restarted)
//   a chart read fails        0, 1, 2, 2, ..., 2 until both blocks are in, then 3, 4
//   an exchange raises        the same step again on the next pass, after the re-scan

#include "terminal/TerminalRegs.h"

enum class tessel_StepOutcome {
    Done,             // the step ran to its end (a lamp step whose reply failed included)
    NewResult,        // result flag step: the flag read 1
    NoResult,         // result flag step: any other value, or a reply that failed its test;
                      // result string step: a string without text, so no result to list
    ReadFailed,       // result string step: the reply failed its test
    ChartReadFailed,  // chart step: a block's reply failed its test; the step paused and runs
                      // again on the next pass for the blocks still missing
    ExchangeRaised,   // the link failed during the exchange; it is re-scanned
};

// The step the next pass runs.
int tessel_nextTerminalStep(int cnt, tessel_StepOutcome outcome);

// A pass ends with the pause and the remote-control section, unless its exchange raised (the
// next pass starts at once) or a chart read failed (the chart step made its own pause).
inline bool tessel_passHasTail(tessel_StepOutcome outcome)
{
    return outcome != tessel_StepOutcome::ExchangeRaised && outcome != tessel_StepOutcome::ChartReadFailed;
}
