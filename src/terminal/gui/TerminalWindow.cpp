#include "terminal/gui/TerminalWindow.h"

void tessel_OpenTerminalPopup() {}
void closeTerminalPopup() {}
