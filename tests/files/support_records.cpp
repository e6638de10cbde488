#include "support_records.h"

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

namespace support {

files_Records defaultRecords()
{
    static bool initialised = false;
    if (!initialised) {
        progsdict_InitModule();
        initialised = true;
    }
    files_Records r;
    r.settings = opts_OptsData().arrayValue;
    for (auto &s : r.sequences)
        s = seqs_SingleSequence();
    for (int p = 0; p < files_PROGRAMS_NUM; ++p) {
        const progs_ProgData data(p + 1);
        for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i)
            r.programs[std::size_t(p)][std::size_t(i)] = data.valuesArray[std::size_t(i)];
    }
    r.torqueUnit = 0;
    return r;
}

QByteArray baseImage(int key, int size)
{
    QByteArray image(size, '\0');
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

ParamValue &prg(files_Records &r, int program, int index)
{
    return r.programs[std::size_t(program - 1)][std::size_t(index)];
}

const ParamValue &prg(const files_Records &r, int program, int index)
{
    return r.programs[std::size_t(program - 1)][std::size_t(index)];
}

} // namespace support
