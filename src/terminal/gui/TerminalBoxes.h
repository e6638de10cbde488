#pragma once
// A box the terminal's saves decided on, shown on the terminal window; any thread. It opens as
// terminal/TerminalBoxGate.h allows: never over the close's question or a chooser. False when
// the program ends before it could be shown.
#include "terminal/ResultsLog.h"

bool tessel_ShowTerminalBox(const tessel_Box &box);
