#pragma once
// "Save Log" and the "Autosave Log" toggle of the terminal's save frame.
void tessel_SaveStringPrint();
void tessel_ToggleAutoSaveStringPrint();
