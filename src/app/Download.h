#pragma once
// The download of the controller's whole configuration: the "Downloading" window and its
// worker, which reads both settings blocks, the 64 program blocks and the 8 sequence blocks,
// checks the firmware key code, reads the identity again, shows the current program in the
// editor and runs the consistency checks.
//
// The worker touches no widget and no record itself: it stores each block and changes the
// editor on the GUI thread through the GUI bridge, and shows its messages through the dialog
// service. When the bridge stops taking calls (the program is ending), the worker ends at its
// next call.

#include "app/Tessel.h"

#include <memory>

// The command of DOWNLOAD FROM UNIT. GUI thread.
void tessel_DownloadFromUnitPopup();

// The worker's body, with the window and the bar the pop-up opened for it.
void tessel_DownloadFromUnit(std::shared_ptr<tessel_WindowRef> window, std::shared_ptr<tessel_ProgressRef> bar);

// The controller maker's web address named in the newer-firmware message.
extern const char *const TESSEL_DOWNLOAD_ADDRESS;
