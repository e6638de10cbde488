/*
 * Turns register payloads into record values and record values back into register bytes, and reads
 * the identity and passcode blocks. The settings and program decoders walk a block with a running
 * byte offset, so each read relies on the earlier ones having advanced by the right width. The
 * encoders feed a Writer in the same order; it collects the bytes, remembers the first failure and
 * ends with either the whole block or that error. The order or width of a field must therefore
 * change in decoder and encoder together, or a value would be written back into a different
 * register than it was read from.
 */
#include "app/transfer/Registers.h"

#include "core/ScaledValue.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "settings/OptsDict.h"

#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kMax16 = 0xFFFF;
constexpr std::int64_t kMax32 = 0xFFFF'FFFF;

// Slots of settings block 1's registers 7361-7375, and of block 2's 7376-7378, by descriptor.
const ParamDesc *const kSettings1[] = {
    &optsdict_SelectLangDict, &optsdict_TimerModeDict, &optsdict_GuestPwSetDict,
    &optsdict_GuestPwEnDict, &optsdict_CmdSelectDict, &optsdict_RemotePrgDict,
    &optsdict_RemoteSeqDict, &optsdict_RstModeDict, &optsdict_BarCodeModeDict,
    &optsdict_VelxMervantDict, &optsdict_NrSeqDict, &optsdict_NrPrgDict,
    &optsdict_UnnitSelDict, &optsdict_ScrewModeDict, &optsdict_TTMDict,
};
// In both lists the position is the address, and decoder and encoder walk them in this order.
// optsdict_NrSeqDict, at index 10 of kSettings1, is register 7361 + 10 = 7371; moving an entry
// moves its value to another register.
const ParamDesc *const kSettings2[] = {
    &optsdict_FastZorb05Dict, &optsdict_BuzzerSoundDict, &optsdict_PrintStringFormatDict,
};
constexpr int kReservedSettingsRegs = 8;    // 7379-7386
// Register 7387 is 7387 - 7376 = 11 registers into block 2, at 2 bytes each.
constexpr int kStationNameOffset = 22;      // payload byte of 7387 in block 2
constexpr int kStationNameBytes = 26;       // 7387-7399 in full

// Program block offsets (registers) of what the descriptor walk does not give.
constexpr int kFlagsSlotFirst = 13;
// Slots 13 to 26 have no register of their own: they share one flags word, and each descriptor's
// bit gives the position in it.
constexpr int kFlagsSlotLast = 26;
// Tells whether the register shared by slots 9 and 10 holds an angle (set) or a torque (clear).
constexpr int kDownshiftByAngleBit = 14;
constexpr int kSlotDownshiftTorque = 9;
constexpr int kSlotDownshiftAngle = 10;
constexpr int kSlotDownshiftMode = 13;
constexpr int kDownshiftModeAngle = 2;
constexpr int kSlotBarcode = 45;
constexpr int kSlotDescription = 48;
constexpr int kSlotCompensation = 49;
constexpr int kSlotRtMode = 50;
constexpr int kSlotWindowMinTime = 51;
constexpr int kSlotWindowMaxTime = 52;
constexpr int kSlotWindowMinAngle = 53;
constexpr int kSlotWindowMaxAngle = 54;
constexpr int kSlotRtMin = 55;
constexpr int kSlotRtMax = 56;
constexpr int kLastTimeWindowMode = 2;   // modes 0-2 watch a time window, 3-8 an angle window
constexpr int kWindowDecimals = 3;       // milliseconds on the wire, seconds in the record
// A block carries one window only, of time or of angle. These limits fill the pair of slots that
// the block's mode leaves out.
constexpr double kWindowAnglesDefaultMin = 0;
constexpr double kWindowAnglesDefaultMax = 900;
constexpr double kWindowTimesDefaultMax = 2.0;

// byteOffset counts bytes while registers counts 16-bit units, so register k of a block is at
// offset 2 * k. Two registers holding 1 and 2 give 1 * 65536 + 2 = 65538.
std::int64_t word(transfer_Payload p, std::size_t byteOffset, int registers)
{
    return utility_getValFrombytes(p, static_cast<std::int64_t>(byteOffset), 2 * registers);
}

bool isStrippable(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
           || c == QLatin1Char('\n') || c == QChar(0);
}

// Powers of ten up to 10^22 are exact in a double, so dividing by the result rounds only once.
// Multiplying by 0.01 instead would start from an inexact factor. An n of 0 or less gives 1.
double powerOfTen(int n)
{
    double p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// A register value scaled as its descriptor shows it. A fraction is the raw value divided by
// 10^decVals: the double nearest the decimal, which encodes back to the same raw value.
UtilityValue scaledValue(const ParamDesc &d, std::int64_t raw)
{
    // With decVals 2 a raw 1234 becomes 12.34. The multiplier counts for a Float only when it has
    // no decVals.
    if (d.wdgContent == QStringLiteral("Float")) {
        if (d.decVals)
            return static_cast<double>(raw) / powerOfTen(*d.decVals);
        return static_cast<double>(raw) * d.multiplier.value_or(ParamValue(1.0)).toDouble();
    }
    if (d.multiplier && d.multiplier->isReal())
        return static_cast<double>(raw) * d.multiplier->toDouble();
    // Without a real multiplier the result stays an integer, which matters to callers that fetch
    // the integer alternative of the variant.
    return raw * d.multiplier.value_or(ParamValue(1)).toInt();
}

} // namespace

// ---- identity -----------------------------------------------------------------------------------

QString transfer_identityText(transfer_Payload bytes)
{
    QString text;
    for (std::uint8_t b : bytes)
        if (b < 0x80)
            text.append(QChar(b));
    // Trims from the end only and stops at the first character to keep: "AB", NUL, blank becomes
    // "AB", while a NUL between two letters stays.
    qsizetype end = text.size();
    while (end > 0 && isStrippable(text[end - 1]))
        --end;
    text.truncate(end);
    return text;
}

transfer_ScrewdriverIdentity transfer_decodeScrewdriverIdentity(transfer_Payload payload)
{
    // The values fill the struct in its field order: the serial number takes two registers, bytes
    // 2 to 5, which puts the last field at byte 6.
    return {word(payload, 0, 1), word(payload, 2, 2), word(payload, 6, 1)};
}

transfer_ControllerIdentity transfer_decodeControllerIdentity(transfer_Payload payload)
{
    // subspan does not check its range, so the length is tested first. The last text ends at 38 +
    // 26 = 64; bytes 17 and 37 belong to none of the three.
    if (payload.size() < 64)
        throw utility_BytesRangeError("controller identity shorter than 64 bytes");
    return {transfer_identityText(payload.subspan(0, 17)), transfer_identityText(payload.subspan(18, 19)),
            transfer_identityText(payload.subspan(38, 26))};
}

transfer_Passcode transfer_decodePasscode(transfer_Payload payload)
{
    return {word(payload, 0, 1), word(payload, 2, 1)};
}

// ---- settings -----------------------------------------------------------------------------------

std::optional<std::int64_t> transfer_settingCode(const ParamValue &slot)
{
    if (const auto *i = slot.intValue())
        return *i;
    // The limit lies just below 2^53, so each whole double that passes is exact and fits the
    // integer. 3.0 gives 3; 3.5, NaN and infinity give nothing.
    if (const auto *r = slot.realValue(); r && std::isfinite(*r) && std::trunc(*r) == *r && std::fabs(*r) < 9.0e15)
        return static_cast<std::int64_t>(*r);
    return std::nullopt;
}

// GCC 12 with optimisation and the sanitizers takes the inactive text alternative of the
// temporary descriptor value for uninitialised; the assignment itself is well defined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void transfer_setSettingCode(ParamValue &slot, std::int64_t code)
{
    slot = ParamValue(static_cast<long long>(code));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::int64_t transfer_decodeKeyCode(transfer_Payload block1)
{
    return word(block1, 0, 1);
}

void transfer_decodeSettings1(transfer_Payload block1, opts_ArrayValue &arrayValue)
{
    std::size_t offset = 2;   // after the key code
    for (const ParamDesc *d : kSettings1) {
        std::int64_t value = word(block1, offset, 1);
        // Register value 1 becomes 0 in the record, and transfer_encodeSettings adds the 1 back. A
        // register value of 0 is stored as -1 and goes out as 0 again.
        if (d == &optsdict_NrSeqDict)
            value -= 1;
        transfer_setSettingCode(arrayValue[opts_slotOf(*d)], value);
        offset += 2;
    }
}

void transfer_decodeSettings2(transfer_Payload block2, opts_ArrayValue &arrayValue)
{
    std::size_t offset = 0;
    for (const ParamDesc *d : kSettings2) {
        transfer_setSettingCode(arrayValue[opts_slotOf(*d)], word(block2, offset, 1));
        offset += 2;
    }
    // The block must reach 22 + 25 = 47 bytes before subspan may cut the name out. The three
    // settings are already stored by then, so a throw here leaves arrayValue partly updated.
    if (block2.size() < kStationNameOffset + transfer_STATION_NAME_CHARS)
        throw utility_BytesRangeError("settings block 2 shorter than its station name");
    arrayValue[opts_slotOf(optsdict_StationNameDict)] =
        ParamValue(scaled::decodeLatin1(block2.subspan(kStationNameOffset, transfer_STATION_NAME_CHARS)));
}

// ---- programs -----------------------------------------------------------------------------------

std::vector<UtilityValue> transfer_decodeProgram(transfer_Payload block)
{
    std::vector<UtilityValue> values(PROGSDICT_PARAMS_NUM, UtilityValue(std::int64_t(0)));
    std::size_t offset = 0;
    // Reads slot k at the current offset and moves on by the descriptor's span, one register if it
    // names none. Torques and "Values" entries keep the raw number, the form that put in
    // transfer_encodeProgram writes back unscaled.
    auto readDescriptor = [&](int k) {
        const ParamDesc &d = progsdict_Dictionaries[k];
        const int span = d.span.value_or(1);
        const std::int64_t raw = word(block, offset, span);
        offset += 2 * static_cast<std::size_t>(span);
        if (d.wdgContent == QStringLiteral("Values") || progsdict_IsValATorque(k))
            values[k] = raw;
        else
            values[k] = scaledValue(d, raw);
    };
    auto readText = [&](int k, int chars) {
        if (block.size() < offset + static_cast<std::size_t>(chars))
            throw utility_BytesRangeError("program block shorter than its texts");
        values[k] = scaled::decodeLatin1(block.subspan(offset, static_cast<std::size_t>(chars)));
        offset += static_cast<std::size_t>(chars);
    };

    for (int k = 0; k <= 12; ++k) {
        // Slot 10 has no place of its own in the block. Reading it here would shift the offset of
        // everything after it.
        if (k == kSlotDownshiftAngle)
            continue;
        readDescriptor(k);
        // Whether this value is a torque or an angle is known only from the flags word further on,
        // so both slots get it now and one is cleared later.
        if (k == kSlotDownshiftTorque)
            values[kSlotDownshiftAngle] = values[kSlotDownshiftTorque];
    }

    const std::int64_t flags = word(block, offset, 1);
    offset += 2;
    for (int k = kFlagsSlotFirst; k <= kFlagsSlotLast; ++k)
        values[k] = std::int64_t((flags >> progsdict_Dictionaries[k].bit.value_or(0)) & 1);
    // Must follow the loop above, which has just put a plain 0 or 1 into slot 13. If the shared
    // register gave 150, a set bit leaves slot 9 = 0, slot 10 = 150 and slot 13 = 2; a clear bit
    // leaves slot 9 = 150 and slot 10 = 0.
    if ((flags >> kDownshiftByAngleBit) & 1) {
        values[kSlotDownshiftMode] = std::int64_t(kDownshiftModeAngle);
        values[kSlotDownshiftTorque] = std::int64_t(0);
    } else {
        values[kSlotDownshiftAngle] = std::int64_t(0);
    }

    for (int k = 27; k <= 44; ++k)
        readDescriptor(k);
    readText(kSlotBarcode, transfer_BARCODE_CHARS);
    readDescriptor(46);
    readDescriptor(47);
    readText(kSlotDescription, transfer_DESCRIPTION_CHARS);
    readDescriptor(kSlotCompensation);
    readDescriptor(kSlotRtMode);

    // std::get throws std::bad_variant_access unless slot 50 holds an integer, so its descriptor
    // must not be scaled into a fraction.
    const std::int64_t mode = std::get<std::int64_t>(values[kSlotRtMode]);
    const std::int64_t windowStart = word(block, offset, 1);
    const std::int64_t windowEnd = word(block, offset + 2, 1);
    offset += 4;
    // The same two registers mean different things by mode: 1500 is 1.5 seconds in modes 0 to 2,
    // and an angle of 1500 in a higher mode.
    if (mode <= kLastTimeWindowMode) {
        values[kSlotWindowMinTime] = static_cast<double>(windowStart) / powerOfTen(kWindowDecimals);
        values[kSlotWindowMaxTime] = static_cast<double>(windowEnd) / powerOfTen(kWindowDecimals);
        values[kSlotWindowMinAngle] = std::int64_t(kWindowAnglesDefaultMin);
        values[kSlotWindowMaxAngle] = std::int64_t(kWindowAnglesDefaultMax);
    } else {
        values[kSlotWindowMinAngle] = windowStart;
        values[kSlotWindowMaxAngle] = windowEnd;
        values[kSlotWindowMinTime] = 0.0;
        values[kSlotWindowMaxTime] = kWindowTimesDefaultMax;
    }
    for (int k : {kSlotRtMin, kSlotRtMax}) {
        // These two limits arrive as plain one-register numbers and are converted to the record's
        // combined torque form, unlike the torques taken by readDescriptor, which are kept as they
        // arrive.
        values[k] = progs_CombineTorqueVal(static_cast<double>(word(block, offset, 1)));
        offset += 2;
    }
    return values;
}

// ---- sequences ----------------------------------------------------------------------------------

void transfer_decodeSequence(transfer_Payload block, seqs_SingleSequence &sequence)
{
    // The indexing below is unchecked. The layout is barcode from byte 0, programs from 16, links
    // from 32 and link times from 48, 64 bytes in all.
    if (block.size() < 2 * transfer_SEQ_LEN)
        throw utility_BytesRangeError("sequence block shorter than 64 bytes");
    sequence.seqBarCode = scaled::decodeLatin1(block.subspan(0, seqs_BarcodeLen));
    for (int k = 0; k < seqs_StepsNum; ++k) {
        const int program = block[16 + k];
        sequence.prgSeqs[k] = program;
        // The encoder sends 0 for a disabled step, so a 0 does not tell whether the step was
        // switched off or merely has no program; only a nonzero program settles enable.
        if (program != 0)
            sequence.enable[k] = true;
        sequence.prgSeqsLinks[k] = block[32 + k];
        sequence.prgSeqsLinkTime[k] = block[48 + k];
    }
}

// ---- encoding -----------------------------------------------------------------------------------

QString transfer_EncodeError::text() const
{
    // The three-argument arg replaces all markers in one pass, so a "%1" inside a caption or
    // reason is not substituted again.
    return QStringLiteral("%1, %2: %3").arg(block, field, reason);
}

namespace {

// Collects one block. After the first failure number, scaledNumber and text do nothing, so an
// encoder can run straight through without testing each step, and the error reported is the
// earliest one in writing order.
class Writer {
public:
    Writer(QString block) : block_(std::move(block)) {}

    // value as `registers` registers, high word first; out of range or not whole is an error.
    void number(const QString &field, std::optional<std::int64_t> value, int registers)
    {
        if (error_)
            return;
        const std::int64_t max = registers == 2 ? kMax32 : kMax16;
        if (!value) {
            fail(field, QStringLiteral("not a whole number"));
            return;
        }
        if (*value < 0 || *value > max) {
            fail(field, QStringLiteral("%1 is outside 0 to %2").arg(*value).arg(max));
            return;
        }
        // For two registers the high word goes first, and within each word the high byte: 65538 is
        // written as 00 01 00 02. The range check above ensures that no bits are lost here.
        for (int r = registers - 1; r >= 0; --r) {
            const auto w = static_cast<std::uint16_t>((*value >> (16 * r)) & 0xFFFF);
            bytes_.push_back(static_cast<std::uint8_t>(w >> 8));
            bytes_.push_back(static_cast<std::uint8_t>(w & 0xFF));
        }
    }

    // Takes an integer or a double and scales it to the stored integer: 12.34 with decVals 2 goes
    // out as 1234. A text is refused.
    void scaledNumber(const QString &field, const UtilityValue &v, int decVals, int registers)
    {
        if (error_)
            return;
        double d = 0;
        if (const auto *i = std::get_if<std::int64_t>(&v))
            d = static_cast<double>(*i);
        else if (const auto *r = std::get_if<double>(&v))
            d = *r;
        else
            return fail(field, QStringLiteral("not a number"));
        const std::int64_t max = registers == 2 ? kMax32 : kMax16;
        const scaled::ScaledInt s = scaled::toStored(d, decVals, 0, max);
        if (!s.ok())
            return fail(field, scaled::describe(s.error, 0, max));
        number(field, s.value, registers);
    }

    void text(const QString &field, const QString &value, int width)
    {
        if (error_)
            return;
        // The fields after a text sit at fixed positions, so the encoded text must come back
        // exactly width bytes long, whatever the length of value.
        const scaled::EncodedText e = scaled::encodeLatin1(value, width);
        if (!e.ok())
            return fail(field, scaled::describe(e, width));
        bytes_.insert(bytes_.end(), e.bytes.begin(), e.bytes.end());
    }

    void fail(const QString &field, const QString &reason)
    {
        if (!error_)
            error_ = transfer_EncodeError{block_, field, reason};
    }

    transfer_Encoded result() const
    {
        // An error takes precedence over the bytes gathered so far, so a caller never receives
        // part of a block.
        if (error_)
            return *error_;
        return bytes_;
    }

    // Direct access for values of one byte, which number cannot write. It bypasses the error
    // check, but bytes added after a failure are dropped by result.
    std::vector<std::uint8_t> &bytes() { return bytes_; }

private:
    QString block_;
    transfer_Bytes bytes_;
    std::optional<transfer_EncodeError> error_;
};

// The whole number a value holds: an integer, or a double with no fraction.
std::optional<std::int64_t> wholeOf(const UtilityValue &v)
{
    // Applies the rule of transfer_settingCode to a program value. A text or a fraction gives
    // nothing, which number then reports as not a whole number.
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto *d = std::get_if<double>(&v)) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.0e15)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

QString captionOf(const ParamDesc &d)
{
    // Uses the label, or the widget name when there is no label, and an empty caption when both
    // are absent.
    QString caption = d.labelTxt.value_or(d.wdgName.value_or(QString())).trimmed();
    // Torque captions carry the unit they are shown in; the stored value has none.
    if (const qsizetype bracket = caption.indexOf(QLatin1String(" ["));
        bracket > 0 && caption.endsWith(QLatin1Char(']')))
        caption.truncate(bracket);
    return caption;
}

} // namespace

transfer_Encoded transfer_encodeSettings(const opts_ArrayValue &arrayValue)
{
    // Writes both settings blocks as one run from 7361, leaving out the key code in 7360: 15 + 3
    // settings, 8 reserved registers and 13 for the name make transfer_SETTINGS_WRITE_LEN, 39.
    Writer w(QStringLiteral("General Settings"));
    auto setting = [&](const ParamDesc *d, std::int64_t add) {
        // An empty result skips the addition and goes on to number, which records the error under
        // the setting's caption.
        std::optional<std::int64_t> v = transfer_settingCode(arrayValue[opts_slotOf(*d)]);
        if (v)
            *v += add;
        w.number(captionOf(*d), v, 1);
    };
    for (const ParamDesc *d : kSettings1)
        setting(d, d == &optsdict_NrSeqDict ? 1 : 0);
    for (const ParamDesc *d : kSettings2)
        setting(d, 0);
    for (int i = 0; i < kReservedSettingsRegs; ++i)
        w.number(QStringLiteral("reserved"), 0, 1);
    const ParamValue &station = arrayValue[opts_slotOf(optsdict_StationNameDict)];
    w.text(captionOf(optsdict_StationNameDict), station.isText() ? *station.textValue() : station.text(),
           kStationNameBytes);
    return w.result();
}

transfer_Encoded transfer_encodeProgram(const std::vector<UtilityValue> &v, int progNumber)
{
    Writer w(QStringLiteral("Program %1").arg(progNumber));
    // v is indexed without checks from here on, so a list of another length has to end the
    // encoding now.
    if (v.size() != static_cast<std::size_t>(PROGSDICT_PARAMS_NUM)) {
        w.fail(QStringLiteral("values"), QStringLiteral("%1 values, 57 expected").arg(v.size()));
        return w.result();
    }
    // The counterpart of readDescriptor: torques and non-Float values go out as whole numbers,
    // other Floats are scaled by their decVals.
    auto put = [&](int k) {
        const ParamDesc &d = progsdict_Dictionaries[k];
        const int span = d.span.value_or(1);
        if (progsdict_IsValATorque(k) || d.wdgContent != QStringLiteral("Float"))
            w.number(captionOf(d), wholeOf(v[k]), span);
        else
            w.scaledNumber(captionOf(d), v[k], d.decVals.value_or(0), span);
    };
    auto textOf = [&](int k) {
        const auto *t = std::get_if<QString>(&v[k]);
        if (!t)
            w.fail(captionOf(progsdict_Dictionaries[k]), QStringLiteral("not a text"));
        // The empty string only stands in after a failure; the text call that receives it writes
        // nothing.
        return t ? *t : QString();
    };

    for (int k = 0; k <= 8; ++k)
        put(k);
    // An empty optional compares unequal to 2, so a mode that is not a whole number takes the
    // torque branch and fails in the flags loop below.
    const bool byAngle = wholeOf(v[kSlotDownshiftMode]) == kDownshiftModeAngle;
    put(byAngle ? kSlotDownshiftAngle : kSlotDownshiftTorque);
    put(11);
    put(12);
    std::int64_t flags = 0;
    for (int k = kFlagsSlotFirst; k <= kFlagsSlotLast; ++k) {
        const auto on = wholeOf(v[k]);
        // Any nonzero value sets the slot's bit. Mode 2 in slot 13 thus sets that slot's own bit
        // as well as bit 14, and on reading bit 14 decides.
        if (!on)
            w.fail(captionOf(progsdict_Dictionaries[k]), QStringLiteral("not a whole number"));
        else if (*on != 0)
            flags |= std::int64_t(1) << progsdict_Dictionaries[k].bit.value_or(0);
    }
    if (byAngle)
        flags |= std::int64_t(1) << kDownshiftByAngleBit;
    w.number(QStringLiteral("flags"), flags, 1);
    for (int k = 27; k <= 44; ++k)
        put(k);
    w.text(captionOf(progsdict_PrgBarCodeDict), textOf(kSlotBarcode), transfer_BARCODE_CHARS);
    put(46);
    put(47);
    w.text(captionOf(progsdict_DescProgDict), textOf(kSlotDescription), transfer_DESCRIPTION_CHARS);
    put(kSlotCompensation);
    put(kSlotRtMode);
    const auto mode = wholeOf(v[kSlotRtMode]);
    // A mode that is not a whole number has already failed in put just above, so the branch taken
    // for it adds no bytes.
    if (mode && *mode <= kLastTimeWindowMode) {
        // Seconds go back to milliseconds: 1.5 is written as 1500, and one register reaches 65.535
        // seconds.
        w.scaledNumber(captionOf(progsdict_RunningTorqueWindowMinTimeDict), v[kSlotWindowMinTime], kWindowDecimals, 1);
        w.scaledNumber(captionOf(progsdict_RunningTorqueWindowMaxTimeDict), v[kSlotWindowMaxTime], kWindowDecimals, 1);
    } else {
        put(kSlotWindowMinAngle);
        put(kSlotWindowMaxAngle);
    }
    for (int k : {kSlotRtMin, kSlotRtMax}) {
        const auto combined = wholeOf(v[k]);
        if (!combined) {
            w.fail(captionOf(progsdict_Dictionaries[k]), QStringLiteral("not a whole number"));
            continue;
        }
        // Whole cNm on the wire, the nearest one (ties to even).
        w.number(captionOf(progsdict_Dictionaries[k]),
                 static_cast<std::int64_t>(std::nearbyint(progs_GetTorqueValFromCombnined(*combined))), 1);
    }
    return w.result();
}

transfer_Encoded transfer_encodeSequence(const seqs_SingleSequence &sequence, int s)
{
    Writer w(QStringLiteral("Sequence %1").arg(seqs_seqLetter(s)));
    // A barcode that is too long is cut to seqs_BarcodeLen here, whereas the texts of a program
    // are refused when too long.
    w.text(QStringLiteral("Barcode"), sequence.seqBarCode.left(seqs_BarcodeLen), seqs_BarcodeLen);
    // Writes one byte per step for the field that valueOf picks, and stops at the first value that
    // does not fit a byte. The error counts steps from 1, so k = 0 in the first field is named
    // "Program 1".
    auto bytes = [&](const QString &field, auto valueOf) {
        for (int k = 0; k < seqs_StepsNum; ++k) {
            const int value = valueOf(k);
            if (value < 0 || value > 255) {
                w.fail(QStringLiteral("%1 %2").arg(field).arg(k + 1),
                       QStringLiteral("%1 is outside 0 to 255").arg(value));
                return;
            }
            w.bytes().push_back(static_cast<std::uint8_t>(value));
        }
    };
    // A disabled step goes out as 0 whatever program it holds, so its number is neither checked
    // nor sent.
    bytes(QStringLiteral("Program"), [&](int k) { return sequence.enable[k] ? sequence.prgSeqs[k] : 0; });
    bytes(QStringLiteral("Link"), [&](int k) { return sequence.prgSeqsLinks[k]; });
    bytes(QStringLiteral("Link time"), [&](int k) {
        const int t = sequence.prgSeqsLinkTime[k];
        // 2 and 101 both go out as 3, while 100 stays. The result fits a byte in each case, so a
        // link time cannot fail the encoding; the record itself is unchanged.
        return t < 3 || t > 100 ? 3 : t;
    });
    return w.result();
}
