#pragma once
// The identity of the connected screwdriver and controller, as the scan and the download store
// it in the connected-system record and show it in the program editor's six identity fields.
// Any thread: the fields are set on the GUI thread through the GUI bridge.

#include "app/transfer/Registers.h"

// Stores and shows model code, serial number and fatC when the model code names a model (0 to
// 10); a larger code changes nothing. Returns whether it did.
bool tessel_ShowScrewdriverIdentity(const transfer_ScrewdriverIdentity &identity);
// Stores and shows the controller serial, the firmware version and the station name.
void tessel_ShowControllerIdentity(const transfer_ControllerIdentity &identity);
// Stores and shows the controller serial and the firmware version; the station name stays.
void tessel_ShowControllerSerialAndVersion(const transfer_ControllerIdentity &identity);
// The six identity fields back at their defaults.
void tessel_ResetIdentityFields();
