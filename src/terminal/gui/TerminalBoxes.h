#pragma once
// A box the terminal's saves decided on, shown on the terminal window; any thread. It never
// opens over the close's "Unsaved results" question: it waits until that has been answered.
#include "terminal/ResultsLog.h"

void tessel_ShowTerminalBox(const tessel_Box &box);
