#pragma once
// The terminal's polling worker: it reads the controller's version text and torque unit,
// refuses a controller it cannot serve, then polls one step per pass (result flag, result
// string, curves, inputs, outputs) until the terminal closes, and removes the terminal window.
//
// It runs on a plain thread of its own and touches no widget: lamps, lines and the window's
// removal go to the GUI thread through the GUI bridge. It also ends, without a box, once the
// program is ending (the bridge takes no more calls).
#include "terminal/gui/TerminalCycle.h"

#include <atomic>

// After a re-scan that could not open the link, the wait before the next pass tries again (a
// port or a controller that is back is found within it), and how often that wait looks at
// the close flag. The tool always waits 1000 ms; a test that must find the worker inside the
// wait lengthens it. Each wait reads it as it begins.
extern std::atomic<int> tessel_TerminalRescanRetryMs;
inline constexpr int TESSEL_TERMINAL_CLOSE_CHECK_MS = 20;

// The body of the worker thread that the terminal's opening starts.
void tessel_UpdateTerminal();

// The worker's own steps of a pass, on the worker's thread. An exchange that raises propagates.
// The result-flag step: NewResult only when the register reads 1.
tessel_StepOutcome tessel_CheckResultStep(tessel_TerminalCycle &cycle);
// The lamp steps: a reply that passed its test colours the input (or output) lamps.
tessel_StepOutcome tessel_LampStep(tessel_TerminalCycle &cycle, bool coils);
