#include "terminal/gui/LogCommands.h"

void tessel_SaveStringPrint() {}
void tessel_ToggleAutoSaveStringPrint() {}
