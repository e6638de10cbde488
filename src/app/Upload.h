#pragma once
// The upload of the whole configuration in memory into the controller: the checks of UPLOAD TO
// UNIT, the "Uploading" window and its worker, which reads the identity and passcode again,
// puts the controller into remote programming (register 7789 = 1), writes the 64 program
// blocks, the settings block and the 8 sequence blocks, and ends remote programming (7789 = 2).
//
// Before asking the user, the command stores the shown program and encodes every block, so a
// configuration that cannot travel is refused before any traffic. Once 7789 is 1, every end of
// the worker is reported; after a failure 7789 stays at 1 (the controller keeps its old
// configuration in force until a complete upload) and nothing further is written.
//
// The worker touches no widget and no record itself: it goes through the GUI bridge and the
// dialog service, like the download.

#include "app/Tessel.h"

#include <memory>

// The command of UPLOAD TO UNIT. GUI thread.
void tessel_UploadToUnitPopup();

// The worker's body, with the window and the bar the pop-up opened for it.
void tessel_UploadToUnit(std::shared_ptr<tessel_WindowRef> window, std::shared_ptr<tessel_ProgressRef> bar);

// Progress steps of a complete upload, and the bar's maximum.
inline constexpr int tessel_UPLOAD_STEPS = 75;
inline constexpr int tessel_UPLOAD_BAR_MAXIMUM = 73;
