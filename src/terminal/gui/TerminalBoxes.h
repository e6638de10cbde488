#pragma once
// A box the terminal's saves decided on, shown on the terminal window; any thread. It opens as
// terminal/TerminalBoxGate.h allows: never over the close's question or a chooser. False when
// the program ends before it could be shown.
#include "terminal/ResultsLog.h"

bool tessel_ShowTerminalBox(const tessel_Box &box);

// The same for the box that answers a press (Save Log, the Autosave Log toggle) once the file
// writer has done its save: each press has its answer, however alike.
bool tessel_ShowTerminalAnswerBox(const tessel_Box &box);
