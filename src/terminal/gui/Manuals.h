#pragma once
// "OPEN MANUALS": the controller's and the program's manuals from the working directory, each
// in the desktop's viewer for PDF files.

inline constexpr const char *TESSEL_MANUAL_CONTROLLER = "Manual - QTU-1 and QTU-1A Series.pdf";
inline constexpr const char *TESSEL_MANUAL_SOFTWARE = "Tessel Software Manual.pdf";

// Opens the controller's manual, then the program's. When the first cannot be opened nothing
// more happens; neither failure shows a message. GUI thread.
void tessel_OpenPDFfiles();
