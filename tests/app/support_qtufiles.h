#pragma once
// Helpers of the SAVE TO FILE and OPEN FILE tests: fresh records, hand-made file images and
// the files on disk.

#include "files/QtuFile.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace qtutest {

// The records of a fresh start: default settings and sequences, 64 new programs, program 1
// shown, torques in Nm.
void resetRecords();

// A current-layout image written by hand: zeros but the key, sequence A (byte 1 at 200) and
// program 1 (byte 1 at 201). Other sizes cut or pad it with zeros.
QByteArray image(int key = files_KEY_QTU_1A, int size = files_QTU_FILE_SIZE);

constexpr int seqBlock(int s) { return files_SEQ_BLOCKS_START + files_SEQ_BLOCK_SIZE * s; }
constexpr int prgBlock(int program)
{
    return files_PRG_BLOCKS_START + files_PRG_BLOCK_SIZE * (program - 1);
}
constexpr int oldPrgBlock(int program)
{
    return files_PRG_BLOCKS_START + files_PRG_OLD_BLOCK_SIZE * (program - 1);
}

void put(QByteArray &image, int offset, std::initializer_list<int> bytes);

bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The records equal, slot 0 of the settings aside.
bool sameButKey(const files_Records &a, const files_Records &b);

} // namespace qtutest
