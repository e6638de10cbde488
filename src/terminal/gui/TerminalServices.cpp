/*
 * Holds the one services object, unfilled until the main window assigns it.
 */
#include "terminal/gui/TerminalServices.h"

tessel_TerminalServices tessel_TerminalSvc;
