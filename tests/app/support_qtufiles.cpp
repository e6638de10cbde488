/*
 * Puts the global program, settings and sequence records back to their defaults, builds byte
 * images for tests to patch, moves bytes to and from disk, and compares two sets of records.
 */
#include "support_qtufiles.h"

#include "programs/Progs.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"

#include <QFile>

namespace qtutest {

void resetRecords()
{
    progs_TorqueLimitInd = 0;
    progs_InitPrograms();
    opts_Options = opts_OptsData();
    seqs_Sequences = seqs_SeqsData().seqArray;
}

QByteArray image(int key, int size)
{
    QByteArray b(size, '\0');
    // Low byte first: key 0x1234 puts 0x34 at 0 and 0x12 at 1. The size checks matter because put
    // does no bounds check of its own.
    if (size >= 2)
        put(b, 0, {key & 0xFF, (key >> 8) & 0xFF});
    if (size >= 202)
        put(b, 200, {1, 1});
    return b;
}

void put(QByteArray &image, int offset, std::initializer_list<int> bytes)
{
    for (const int v : bytes)
        image[offset++] = char(static_cast<unsigned char>(v));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker text tells a file that cannot be opened from an empty one, which gives an empty
    // array.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

bool sameButKey(const files_Records &a, const files_Records &b)
{
    for (std::size_t i = 1; i < a.settings.size(); ++i)
        if (!(a.settings[i] == b.settings[i]))
            return false;
    return a.sequences == b.sequences && a.programs == b.programs && a.torqueUnit == b.torqueUnit;
}

} // namespace qtutest
