#pragma once
// The controller's configuration registers: which register holds which value of the three
// records (general settings, programs, sequences) and of the identity blocks, and how a block's
// payload turns into record values and back.
//
// A payload is the data of a register read (the reply without header, byte count and check):
// byte 2k is the high byte of the block's register k, byte 2k+1 its low byte. A value of one
// register is an unsigned 16-bit number, one of two registers an unsigned 32-bit number whose
// first register is the high word. Texts hold one character per byte.
//
// Decoding never fails on a payload of the block's size; a shorter payload throws
// utility_BytesRangeError. Encoding reports the first value that cannot travel (a text too
// long or with a character above 255, a number outside its registers, a value of the wrong
// kind) as a transfer_EncodeError naming the program or setting and the field, and then
// returns no bytes, so an upload can refuse before any traffic.
//
// Stored fractions are decoded as value / 10^decVals (the double nearest the decimal the
// controller holds) and encoded through core/ScaledValue, so a download followed by an upload
// writes back the registers it read.

#include "core/Utility.h"
#include "settings/Opts.h"
#include "sequences/Seqs.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

// ---- block geometry (Modbus protocol addresses) -------------------------------------------------

inline constexpr int transfer_PROG_LEN = 90;            // registers of a program block
inline constexpr int transfer_UNUSED_PROG_LEN = 25;     // registers after it, never used
inline constexpr int transfer_PROG_STRIDE = transfer_PROG_LEN + transfer_UNUSED_PROG_LEN;
inline constexpr int transfer_OPTS_LEN_1 = 16;          // key code and 15 settings
inline constexpr int transfer_OPTS_LEN_2 = 24;          // 3 settings, reserved, station name
inline constexpr int transfer_OPTS_LEN = 45;            // first settings to first sequence register
inline constexpr int transfer_SEQ_LEN = 32;
inline constexpr int transfer_UNUSED_SEQ_LEN = 16;
inline constexpr int transfer_SEQ_STRIDE = transfer_SEQ_LEN + transfer_UNUSED_SEQ_LEN;
inline constexpr int transfer_PROGRAMS = 64;
inline constexpr int transfer_SEQUENCES = 8;

inline constexpr int transfer_SETTINGS_1_START = transfer_PROGRAMS * transfer_PROG_STRIDE;   // 7360
inline constexpr int transfer_SETTINGS_2_START = transfer_SETTINGS_1_START + transfer_OPTS_LEN_1;  // 7376
inline constexpr int transfer_SEQUENCES_START = transfer_SETTINGS_1_START + transfer_OPTS_LEN;   // 7405
inline constexpr int transfer_SETTINGS_WRITE_START = transfer_SETTINGS_1_START + 1;   // 7361
inline constexpr int transfer_SETTINGS_WRITE_LEN = 39;                                // 7361-7399
inline constexpr int transfer_PASSCODE_REG = 7363;
inline constexpr int transfer_REMOTE_PROG_REG = 7789;

inline constexpr int transfer_SCREWDRIVER_ID_START = 125;   // input registers
inline constexpr int transfer_SCREWDRIVER_ID_LEN = 4;
inline constexpr int transfer_CONTROLLER_ID_START = 361;    // input registers
inline constexpr int transfer_CONTROLLER_ID_LEN = 32;

inline constexpr int transfer_STATION_NAME_CHARS = 25;   // stNameSizeBytes
inline constexpr int transfer_BARCODE_CHARS = 16;        // barCodeSizeBytes
inline constexpr int transfer_DESCRIPTION_CHARS = 30;    // prgDescSizeBytes

constexpr int transfer_programStart(int p) { return transfer_PROG_STRIDE * p; }
constexpr int transfer_sequenceStart(int s) { return transfer_SEQUENCES_START + transfer_SEQ_STRIDE * s; }

using transfer_Payload = std::span<const std::uint8_t>;
using transfer_Bytes = std::vector<std::uint8_t>;

// ---- identity -----------------------------------------------------------------------------------

struct transfer_ScrewdriverIdentity {
    std::int64_t modelCode = 0;      // a position in the model list when 0 to 10
    std::int64_t serialNumber = 0;   // register 126 the high word
    std::int64_t fatC = 0;
};
transfer_ScrewdriverIdentity transfer_decodeScrewdriverIdentity(transfer_Payload payload);

struct transfer_ControllerIdentity {
    QString serial;     // bytes 0-16
    QString firmware;   // bytes 18-36
    QString station;    // bytes 38-63
};
// Each text is read as ASCII without the bytes 0x80 to 0xFF and loses its trailing blanks,
// tabs, carriage returns, line feeds and NULs; leading blanks and inner NULs stay.
transfer_ControllerIdentity transfer_decodeControllerIdentity(transfer_Payload payload);
QString transfer_identityText(transfer_Payload bytes);

// The passcode registers 7363 and 7364.
struct transfer_Passcode {
    std::int64_t value = 0;
    std::int64_t enable = 0;
};
transfer_Passcode transfer_decodePasscode(transfer_Payload payload);

// ---- settings -----------------------------------------------------------------------------------

// The whole number a settings slot holds (a double without fraction counts); empty for a text
// or a fraction.
std::optional<std::int64_t> transfer_settingCode(const ParamValue &slot);

// Stores a whole number into a settings slot.
void transfer_setSettingCode(ParamValue &slot, std::int64_t code);

// Register 7360 of settings block 1.
std::int64_t transfer_decodeKeyCode(transfer_Payload block1);
// Registers 7361-7375 of settings block 1 (the payload includes the key code) into their
// slots; 7371 arrives as the sequence counted from 1, the record counts from 0.
void transfer_decodeSettings1(transfer_Payload block1, opts_ArrayValue &arrayValue);
// The three settings and the station name (25 characters, NULs kept) of settings block 2.
void transfer_decodeSettings2(transfer_Payload block2, opts_ArrayValue &arrayValue);

// ---- programs and sequences ------------------------------------------------------------------------

// A program block into a new list of 57 values, in descriptor order.
std::vector<UtilityValue> transfer_decodeProgram(transfer_Payload block);
// A sequence block into the record; a step whose program byte is 0 keeps its `enable`.
void transfer_decodeSequence(transfer_Payload block, seqs_SingleSequence &sequence);

// ---- encoding -----------------------------------------------------------------------------------

struct transfer_EncodeError {
    QString block;    // "Program 3", "General Settings", "Sequence B"
    QString field;    // the field's caption
    QString reason;   // what is wrong with its value
    QString text() const;   // "Program 3, Description: 31 characters, at most 30 fit"
};
using transfer_Encoded = std::variant<transfer_Bytes, transfer_EncodeError>;

// Registers 7361-7399 (39 registers): the settings of both blocks, the reserved registers as
// zeros and the station name in 26 bytes.
transfer_Encoded transfer_encodeSettings(const opts_ArrayValue &arrayValue);
// The 90 registers of the program whose number is progNumber (for the error's text).
transfer_Encoded transfer_encodeProgram(const std::vector<UtilityValue> &valuesArray, int progNumber);
// The 32 registers of sequence s (0 to 7). A link time below 3 or above 100 goes as 3.
transfer_Encoded transfer_encodeSequence(const seqs_SingleSequence &sequence, int s);
