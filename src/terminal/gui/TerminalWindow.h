#pragma once
// "OPEN TERMINAL": the terminal window, its polling worker and its closing.
void tessel_OpenTerminalPopup();
void closeTerminalPopup();
