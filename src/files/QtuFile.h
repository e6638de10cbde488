#pragma once
// The .qtu configuration file: the settings, the eight sequences and the 64 programs in a
// layout of their own (not the controller's register map). Pure functions, no widgets.
//
// Layout of the current file, 15072 bytes, every number unsigned little-endian:
//   0      settings block, 224 bytes (version key in bytes 0-1)
//   224    sequence blocks A to H, 64 bytes each
//   736    program blocks 1 to 64, 224 bytes each
// The older layout is 13024 bytes: the same settings and sequence blocks, program blocks of
// 192 bytes (a 4-byte serial print value, no docking screwdriver, no running-torque fields).
// Field widths follow the descriptors' `eepByteSpan`; texts take one ISO 8859-1 byte per
// character, zero-filled; reserved ranges are written as zeros and never read.
//
// Writing builds the whole image or nothing: a value that cannot be written exactly (a
// one-byte field outside 0 to 255, a text too long or with a character above 255, a scaled
// value that is not a finite number) comes back as a failure naming the field. Fields of two
// and four bytes keep the low bits of a whole number, as the file has always stored them.
//
// Reading works on a copy of the records (files_Records): the caller takes a snapshot, lets
// the readers fill it block by block, and puts it back only when every block was read. A value
// the file does not carry (the downshift value of the other mode, the running-torque window
// of the other mode family, the fields the older layout lacks, the enable flag of an empty
// step) keeps what the copy held. Reading past the end of the data is a failure that names the
// field and the byte where the data ended. Values are not range-checked: the editors show
// out-of-range values and a later save names what it cannot write.

#include "core/ParamDesc.h"
#include "core/Utility.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr int files_QTU_FILE_SIZE = 15072;
inline constexpr int files_QTU_OLD_FILE_SIZE = 13024;
inline constexpr int files_SETTINGS_BLOCK_SIZE = 224;
inline constexpr int files_SEQ_BLOCK_SIZE = 64;
inline constexpr int files_SEQ_BLOCKS_START = 224;
inline constexpr int files_PRG_BLOCKS_START = 736;
inline constexpr int files_PRG_BLOCK_SIZE = 224;
inline constexpr int files_PRG_OLD_BLOCK_SIZE = 192;
inline constexpr int files_PROGRAMS_NUM = 64;

// Version keys: the current layout carries the firmware key code of a v36 controller (QTU-1A
// 10, QTU-1 9); keys from 5 up to anything else mark the older layout; lower keys are files
// too old to convert.
inline constexpr int files_KEY_QTU_1A = 10;
inline constexpr int files_KEY_QTU_1 = 9;
inline constexpr int files_KEY_OLDEST_CONVERTIBLE = 5;

// Text widths in the file.
inline constexpr int files_STATION_NAME_LEN = 25;
inline constexpr int files_BARCODE_LEN = 16;
inline constexpr int files_DESCRIPTION_LEN = 30;

// A program's values as its record holds them (progs_ProgData::valuesArray).
using files_ProgValues = std::array<UtilityValue, PROGSDICT_PARAMS_NUM>;

// The configuration as a file carries it: copies of the three records and the torque unit in
// which the program editor shows torques (the file's unit setting sets it).
struct files_Records {
    opts_ArrayValue settings;
    std::array<seqs_SingleSequence, seqs_SeqsNum> sequences;
    std::array<files_ProgValues, files_PROGRAMS_NUM> programs;
    int torqueUnit = 0;
};

// What went wrong, and where: `what` names the field as the user knows it ("Program 12,
// Description", "Settings, Station Name", "Sequence C, step 4 link time"), `reason` says why,
// `offset` is the field's byte position in the file.
struct files_Failure {
    QString what;
    QString reason;
    int offset = -1;
    // "what: reason", for a message box.
    QString text() const;
};

enum class files_Layout { Current, Older };

// ---- writing ------------------------------------------------------------------------------

struct files_Image {
    QByteArray bytes;                         // files_QTU_FILE_SIZE bytes on success
    std::optional<files_Failure> failure;
    bool ok() const { return !failure; }
};

// The current layout of the records, with the version key files_KEY_QTU_1A whatever slot 0
// holds. The torque unit written is the unit setting (slot 18), not `torqueUnit`.
files_Image files_encodeQtu(const files_Records &records);

// ---- reading ------------------------------------------------------------------------------

// The version key in bytes 0-1; empty when the data hold fewer than two bytes.
std::optional<int> files_versionKey(std::span<const std::uint8_t> data);

// Which reader a file of this key goes to: the current layout for keys 9 and 10, the older
// one for any other key from 5 up; empty for keys below 5. The key alone: see
// files_layoutForFile for what a file of a given length may be.
std::optional<files_Layout> files_layoutForKey(int key);

// What a file of this key and length is:
// - Current: key 9 or 10, read with the current layout (a 13024-byte file then runs out of
//   data, which its reader reports);
// - Older: any other key from 5 up in a file of the older length (13024 bytes);
// - TooOld: a key below 5, too old to convert;
// - Unknown: a file of the current length (15072 bytes) with a key other than 9 or 10. Its
//   program blocks are 224 bytes long, so the older reader (192-byte blocks) would take every
//   program after the first at the wrong offset; such a file, from a newer version of the
//   controller or damaged, is refused as it is.
// Lengths other than these two are the caller's to refuse first.
enum class files_KeyVerdict { Current, Older, TooOld, Unknown };
files_KeyVerdict files_layoutForFile(int key, qsizetype length);

// The readers of the three parts of a file, in the order a file is read. Each fills its part
// of `into` and stops at the first field that lies past the end of the data. The settings
// reader stores the key in slot 0 and copies the unit setting into `torqueUnit`.
std::optional<files_Failure> files_readSettings(std::span<const std::uint8_t> data,
                                                files_Layout layout, files_Records &into);
std::optional<files_Failure> files_readSequences(std::span<const std::uint8_t> data,
                                                 files_Layout layout, files_Records &into);
std::optional<files_Failure> files_readPrograms(std::span<const std::uint8_t> data,
                                                files_Layout layout, files_Records &into);

// The three readers in order. For callers with nothing to do between the blocks (the open
// command checks the mode combination after the settings, so it calls them one by one).
std::optional<files_Failure> files_decodeQtu(std::span<const std::uint8_t> data,
                                             files_Layout layout, files_Records &into);
