#pragma once
// The controller scan behind both Scan Now buttons: it opens the chosen link, reads the
// screwdriver identity, the controller identity and the passcode registers, fills the
// connected-system record and the editor's identity fields, and reports in a message box.
// It runs on the GUI thread and holds the event loop while it runs.

#include "widgets/TkWidgets.h"

// Forgets the connected system: a new record with every key unset, and the six identity fields
// back at their defaults. The link, the panel's fields, the settings and programs stay.
// GUI thread, or a worker (the fields are set through the GUI bridge).
void resetConnectedSystemData();

// The release of the left button over btnUsbScan or btnEthScan; the event's widget names the
// link to open.
void tessel_ScanForScrewDriver(const tk::Event &event);
