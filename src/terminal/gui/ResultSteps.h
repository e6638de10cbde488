#pragma once
// The worker's two result steps: the result string (listed in the log, the history and the
// statistics, autosaved) and the two chart blocks (curves, redraw, graph autosave).
#include "terminal/gui/TerminalCycle.h"

// Each returns what the step found; an exchange that raises is left to the worker.
tessel_StepOutcome tessel_ResultStringStep(tessel_TerminalCycle &cycle);
tessel_StepOutcome tessel_ChartStep(tessel_TerminalCycle &cycle);
