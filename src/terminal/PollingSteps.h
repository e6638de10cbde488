#pragma once
// The order of the polling worker's steps: one step per pass, moved on by what the step found.
//
//   no new result             0, 3, 4, 0, 3, 4, ...
//   the result flag reads 1   0, 1, 2, 3, 4, 0, ...
//   the string read fails     0, 1, 1, ..., 1 until it passes, then 2, 3, 4
//   an exchange raises        the same step again on the next pass, after the re-scan
//   a result is dropped       the same step again, should the terminal stay open

#include "terminal/TerminalRegs.h"

enum class tessel_StepOutcome {
    Done,             // the step ran to its end (a lamp step whose reply failed included)
    NewResult,        // result flag step: the flag read 1
    NoResult,         // result flag step: any other value, or a reply that failed its test
    ReadFailed,       // result string step: the reply failed its test
    ExchangeRaised,   // the link failed during the exchange; it is re-scanned
    ResultDropped,    // chart step, terminal closing: the blocks could not be read in the
                      // attempts left, so the result gets no curves
};

// The step the next pass runs.
int tessel_nextTerminalStep(int cnt, tessel_StepOutcome outcome);

// A pass ends with the pause and the remote-control section, unless its exchange raised: then
// the next pass starts at once.
inline bool tessel_passHasTail(tessel_StepOutcome outcome)
{
    return outcome != tessel_StepOutcome::ExchangeRaised;
}
