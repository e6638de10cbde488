#pragma once
// The general-settings record: the controller's firmware key code and its 20 general settings,
// as the download, the upload, the configuration files and the settings editor exchange them,
// and the rules that keep program selection, sequence selection, barcode mode, socket selector
// and screw mode in a combination the controller can run.
//
// `arrayValue` has 21 slots. Slot 0 is the firmware key code; slot i + 1 holds the value of
// settings descriptor i (slot = `index` + 1, see opts_slotOf). An option setting holds the
// position of its text in the descriptor's `opts`, a number setting the number, Station Name
// (slot 15) its text. The record checks nothing: a slot keeps whatever its last writer stored,
// an option code outside its list or a station name padded with NULs included.
//
// opts_Options is the one record of the program. Nothing locks it: the download and upload
// workers use it only while their modal progress window keeps the user out of the editors.

#include "core/ParamDesc.h"

#include <array>

inline constexpr int OPTS_ARRAY_SIZE = 21;
using opts_ArrayValue = std::array<ParamValue, OPTS_ARRAY_SIZE>;

// The record slot of a settings descriptor.
inline int opts_slotOf(const ParamDesc &desc) { return desc.index.value_or(-1) + 1; }

class opts_OptsData {
public:
    // Puts program selection, sequence selection, barcode mode, socket selector and screw mode
    // back to Manual, Manual, Off, Off and Program (in this order), a combination the check
    // always accepts. No other slot changes.
    void TurnOff_RemoteSeq_RemotePrg_VELX_BarCodeMode();
    // True when those five settings form a combination the controller accepts. A slot that is
    // not one of the listed codes (a larger number, a text) counts as a selection other than
    // Manual and satisfies no requirement. Reads the record only.
    bool Check_RemoteSeq_RemotePrg_VELX_BarcodeMode() const;

    // A record with the defaults: key code 8, Buzzer Sounds On, Results Format CSV,
    // Station Name "DRIVON WORKSTATION", Nr Program 1, every other setting code 0.
    opts_OptsData();

    opts_ArrayValue arrayValue;
};

extern opts_OptsData opts_Options;
