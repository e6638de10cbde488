/*
 * Supplies the file tests with starting records, hand-filled images and value conversions.
 * defaultRecords copies the global program values into records the caller owns, so edits made by a
 * test do not reach the globals. Images start in baseImage, are filled by put and putText, and go
 * to a reader through bytesOf, which is only a view: the image must outlive it and stay unmodified
 * meanwhile.
 */
#include "support_records.h"

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

namespace support {

files_Records defaultRecords()
{
    // Has to run before the loop below, which copies its values out of progs_Programs.
    progs_InitPrograms();
    files_Records r;
    r.settings = opts_OptsData().arrayValue;
    for (auto &s : r.sequences)
        s = seqs_SingleSequence();
    for (int p = 0; p < files_PROGRAMS_NUM; ++p) {
        const auto &values = progs_Programs[std::size_t(p)].valuesArray;
        for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i)
            r.programs[std::size_t(p)][std::size_t(i)] = values[std::size_t(i)];
    }
    r.torqueUnit = 0;
    return r;
}

QByteArray baseImage(int key, int size)
{
    QByteArray image(size, '\0');
    // Low byte first, so key 10 becomes 0A 00.
    put(image, 0, {key & 0xFF, key >> 8});
    put(image, 200, {1, 1});
    return image;
}

void put(QByteArray &image, int offset, std::initializer_list<int> bytes)
{
    for (const int b : bytes)
        image[offset++] = char(static_cast<unsigned char>(b));
}

void putText(QByteArray &image, int offset, const QByteArray &latin1)
{
    for (const char c : latin1)
        image[offset++] = c;
}

std::span<const std::uint8_t> bytesOf(const QByteArray &image)
{
    return {reinterpret_cast<const std::uint8_t *>(image.constData()), std::size_t(image.size())};
}

UtilityValue &prg(files_Records &r, int program, int index)
{
    // Program numbers start at 1, array slots at 0.
    return r.programs[std::size_t(program - 1)][std::size_t(index)];
}

const UtilityValue &prg(const files_Records &r, int program, int index)
{
    return r.programs[std::size_t(program - 1)][std::size_t(index)];
}

ParamValue P(const UtilityValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return ParamValue(static_cast<long long>(*i));
    if (const auto *d = std::get_if<double>(&v))
        return ParamValue(*d);
    return ParamValue(std::get<QString>(v));
}

QString show(const UtilityValue &v)
{
    return P(v).text();
}

UtilityValue padded(const QString &t, int width)
{
    return t + QString(width - t.size(), QChar(0));
}

} // namespace support
