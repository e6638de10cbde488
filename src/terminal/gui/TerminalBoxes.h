#pragma once
// A box the terminal's saves decided on, shown on the terminal window; any thread.
#include "terminal/ResultsLog.h"

void tessel_ShowTerminalBox(const tessel_Box &box);
