#pragma once
// Records and hand-made file images for the configuration-file tests.

#include "files/QtuFile.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <span>

namespace support {

// The configuration of a fresh start: default settings, new sequences, programs 1 to 64 as
// the editor makes them.
files_Records defaultRecords();

// A current-layout image written by hand: zeros everywhere but the version key (10), the
// sequence number A (byte 1 at 200) and the program number 1 (byte 1 at 201). Reading it and
// writing it again gives the same bytes.
QByteArray baseImage(int key = files_KEY_QTU_1A, int size = files_QTU_FILE_SIZE);

// Byte offsets of blocks.
constexpr int seqBlock(int s) { return files_SEQ_BLOCKS_START + files_SEQ_BLOCK_SIZE * s; }
constexpr int prgBlock(int program) { return files_PRG_BLOCKS_START + files_PRG_BLOCK_SIZE * (program - 1); }
constexpr int oldPrgBlock(int program)
{
    return files_PRG_BLOCKS_START + files_PRG_OLD_BLOCK_SIZE * (program - 1);
}

void put(QByteArray &image, int offset, std::initializer_list<int> bytes);
void putText(QByteArray &image, int offset, const QByteArray &latin1);

std::span<const std::uint8_t> bytesOf(const QByteArray &image);

// Slot of a program's values.
UtilityValue &prg(files_Records &r, int program, int index);
const UtilityValue &prg(const files_Records &r, int program, int index);

// Test values: I whole number, D double, T text, as a program holds them; P for a settings
// slot. show() gives the text a field would show.
inline UtilityValue I(long long v) { return std::int64_t(v); }
inline UtilityValue D(double v) { return v; }
inline UtilityValue T(const QString &t) { return t; }
ParamValue P(const UtilityValue &v);
QString show(const UtilityValue &v);

// A text as the file gives it back: the field's full width, NULs after the characters.
UtilityValue padded(const QString &t, int width);

} // namespace support
