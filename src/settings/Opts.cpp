#include "settings/Opts.h"

#include "settings/OptsDict.h"

#include <cmath>
#include <optional>

opts_OptsData opts_Options;

opts_OptsData::opts_OptsData()
    : arrayValue{ParamValue(8), ParamValue(0), ParamValue(0), ParamValue(0), ParamValue(0),
                 ParamValue(0), ParamValue(0), ParamValue(0), ParamValue(0), ParamValue(0),
                 ParamValue(0), ParamValue(0), ParamValue(0), ParamValue(1), ParamValue(1),
                 ParamValue("DRIVON WORKSTATION"), ParamValue(0), ParamValue(1), ParamValue(0),
                 ParamValue(0), ParamValue(0)}
{
}

namespace {

// The code a slot holds: a whole number, or a double with no fraction.
std::optional<std::int64_t> codeOf(const ParamValue &slot)
{
    if (const auto *i = slot.intValue())
        return *i;
    if (const auto *r = slot.realValue()) {
        // Only a whole double inside the 64-bit range may be cast.
        if (std::isfinite(*r) && std::trunc(*r) == *r && *r >= -9223372036854775808.0 &&
            *r < 9223372036854775808.0)
            return static_cast<std::int64_t>(*r);
    }
    return std::nullopt;   // a text never equals a code
}

bool slotIs(const opts_ArrayValue &values, const ParamDesc &desc, int code)
{
    const auto c = codeOf(values.at(opts_slotOf(desc)));
    return c && *c == code;
}

} // namespace

bool opts_OptsData::Check_RemoteSeq_RemotePrg_VELX_BarcodeMode() const
{
    const auto prgIs = [this](int code) { return slotIs(arrayValue, optsdict_RemotePrgDict, code); };
    const auto seqIs = [this](int code) { return slotIs(arrayValue, optsdict_RemoteSeqDict, code); };
    const auto barcodeIs = [this](int code) { return slotIs(arrayValue, optsdict_BarCodeModeDict, code); };
    const auto socketIs = [this](int code) { return slotIs(arrayValue, optsdict_VelxMervantDict, code); };
    const auto screwIs = [this](int code) { return slotIs(arrayValue, optsdict_ScrewModeDict, code); };

    // A selected sequence needs sequence screw mode and no program selection.
    if (!seqIs(OPTSDICT_REMOTESEQ_OFF_INTVAL) &&
        !(screwIs(OPTSDICT_SCREWMODE_SEQ_INTVAL) && prgIs(OPTSDICT_REMOTEPRG_OFF_INTVAL)))
        return false;
    // A selected program needs program screw mode and no sequence selection.
    if (!prgIs(OPTSDICT_REMOTEPRG_OFF_INTVAL) &&
        !(screwIs(OPTSDICT_SCREWMODE_PRG_INTVAL) && seqIs(OPTSDICT_REMOTESEQ_OFF_INTVAL)))
        return false;
    // A barcode that picks the sequence needs the sequence selected by barcode, and so for programs.
    if (barcodeIs(OPTSDICT_BARCODEMODE_ONSEQ_INTVAL) || barcodeIs(OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL)) {
        if (!(seqIs(OPTSDICT_REMOTESEQ_BC_INTVAL) && screwIs(OPTSDICT_SCREWMODE_SEQ_INTVAL)))
            return false;
    } else if (barcodeIs(OPTSDICT_BARCODEMODE_ONPR_INTVAL) ||
               barcodeIs(OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL)) {
        if (!(prgIs(OPTSDICT_REMOTEPRG_BC_INTVAL) && screwIs(OPTSDICT_SCREWMODE_PRG_INTVAL)))
            return false;
    }
    // A socket selector that picks the sequence needs sequence screw mode.
    if (socketIs(OPTSDICT_VELXMERVANT_ONSEQ_INTVAL) && !screwIs(OPTSDICT_SCREWMODE_SEQ_INTVAL))
        return false;
    return true;
}

void opts_OptsData::TurnOff_RemoteSeq_RemotePrg_VELX_BarCodeMode()
{
    arrayValue.at(opts_slotOf(optsdict_RemotePrgDict)) = ParamValue(OPTSDICT_REMOTEPRG_OFF_INTVAL);
    arrayValue.at(opts_slotOf(optsdict_RemoteSeqDict)) = ParamValue(OPTSDICT_REMOTESEQ_OFF_INTVAL);
    arrayValue.at(opts_slotOf(optsdict_BarCodeModeDict)) = ParamValue(OPTSDICT_BARCODEMODE_OFF_INTVAL);
    arrayValue.at(opts_slotOf(optsdict_VelxMervantDict)) = ParamValue(OPTSDICT_VELXMERVANT_OFF_INTVAL);
    arrayValue.at(opts_slotOf(optsdict_ScrewModeDict)) = ParamValue(OPTSDICT_SCREWMODE_PRG_INTVAL);
}
