/*
 * Copies identity values into the connected-system record, then posts their text to the matching
 * descriptor variables through the GUI bridge. Fields follow those variables, so nothing here
 * touches a widget. The reset writes only the fields and leaves the record as it was.
 */
#include "app/IdentityFields.h"

#include "app/ConnectedSystem.h"
#include "core/GuiBridge.h"
#include "programs/ProgsDict.h"

namespace {

// The text is captured by value but the descriptor by reference, so field must outlive the call;
// the callers pass progsdict_ descriptors. updateVar is tested inside the bridged call, and a
// descriptor without a variable is skipped.
void show(ParamDesc &field, const QString &text)
{
    guibridge::invoke([&field, text] {
        if (field.updateVar)
            field.updateVar->set(text);
    });
}

} // namespace

bool tessel_ShowScrewdriverIdentity(const transfer_ScrewdriverIdentity &identity)
{
    const QString model = progsdict_ScrewdriverModelName(identity.modelCode);
    // Both tests come before any write, so a refused identity, such as code -1, leaves record and
    // fields untouched.
    if (identity.modelCode < 0 || model.isEmpty())
        return false;
    tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) {
        r.screwdriverModel = identity.modelCode;
        r.screwdriverSN = identity.serialNumber;
        r.fatC = identity.fatC;
    });
    show(progsdict_ScrewdriverModelDict, model);
    show(progsdict_ScrewdriverSerialDict, QString::number(identity.serialNumber));
    show(progsdict_SFatCDict, QString::number(identity.fatC));
    return true;
}

void tessel_ShowControllerIdentity(const transfer_ControllerIdentity &identity)
{
    tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) {
        r.controllerSN = identity.serial;
        r.controllerVersion = identity.firmware;
        r.stationName = identity.station;
    });
    show(progsdict_ControllerMacAddrDict, identity.serial);
    show(progsdict_ControllerVersionDict, identity.firmware);
    show(progsdict_StationNameDict, identity.station);
}

void tessel_ShowControllerSerialAndVersion(const transfer_ControllerIdentity &identity)
{
    tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) {
        r.controllerSN = identity.serial;
        r.controllerVersion = identity.firmware;
    });
    show(progsdict_ControllerMacAddrDict, identity.serial);
    show(progsdict_ControllerVersionDict, identity.firmware);
}

void tessel_ResetIdentityFields()
{
    // Pointers are listed because an initializer list cannot hold references.
    for (ParamDesc *d : {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict, &progsdict_SFatCDict,
                         &progsdict_ControllerMacAddrDict, &progsdict_ControllerVersionDict,
                         &progsdict_StationNameDict})
        show(*d, progsdict_DefaultText(*d));
}
