#pragma once
// The terminal's six remote-control buttons and the worker's remote-control section.
#include "terminal/gui/TerminalCycle.h"

class QWidget;

// Builds the six buttons in the window's "remoteFrame" into tessel_RemoteCtrlsWdgs.
void tessel_BuildRemoteCtrls(QWidget *remoteFrame);
// The section at the end of every completed pass. Returns false when a write raised (the link
// has been re-scanned and the next pass starts at once).
bool tessel_RemoteCtrlsSection(tessel_TerminalCycle &cycle);
