/*
 * Holds the sequence records and converts their step values between stored numbers and shown text.
 * The conversions come in pairs, and link kinds and sequence letters take their numbers from
 * positions in the descriptors' option lists. Text that cannot be turned into a number gives an
 * empty result instead of a default, so a caller can check every step before it stores one.
 */
#include "sequences/Seqs.h"

#include "core/NumberText.h"
#include "sequences/SeqsDict.h"
#include "sequences/SeqsTrsDict.h"

#include <climits>
#include <cmath>

seqs_SingleSequence::seqs_SingleSequence()
{
    prgSeqs.fill(0);
    prgSeqs[0] = 1;
    prgSeqsLinks.fill(seqs_LINK_TIME);
    prgSeqsLinkTime.fill(3);
    enable.fill(false);
    enable[0] = true;
}

// Built during static initialisation, so the constructor uses constants only; the option lists
// belong to other source files and may not exist yet.
std::array<seqs_SingleSequence, seqs_SeqsNum> seqs_Sequences = seqs_SeqsData().seqArray;
TkVarPtr seqs_CurrSeqsUpdVar;
int seqs_CurrSeqInd = 0;

namespace {

const QStringList &letters()
{
    return *seqsdict_CurrentSeqsDict.opts;
}

const QStringList &linkOpts()
{
    return *seqsTrsDict_GenericTr1SelectDict.opts;
}

} // namespace

int seqs_seqIndexOf(const QString &letter)
{
    return int(letters().indexOf(letter));
}

QString seqs_seqLetter(int seqInd)
{
    return seqInd >= 0 && seqInd < letters().size() ? letters().at(seqInd) : QString();
}

QString seqs_linkText(int code)
{
    if (code >= 0 && code < linkOpts().size())
        return linkOpts().at(code);
    return QString::number(code);
}

std::optional<int> seqs_linkCodeOf(const QString &text)
{
    const qsizetype pos = linkOpts().indexOf(text);
    if (pos >= 0)
        return int(pos);
    // Only the exact text a code outside the options is shown as.
    const auto code = seqs_programOf(text);
    // Code 7 is shown as "7" and comes back as 7. "1" is refused because code 1 is shown as "Ok",
    // and "07" because it is not how 7 is written.
    if (code && (*code < 0 || *code >= linkOpts().size()) && QString::number(*code) == text)
        return code;
    return std::nullopt;
}

QString seqs_linkTimeText(int tenths, int multiplier)
{
    // The cast keeps the fraction: 25 with multiplier 10 gives 2.5, where integer division would
    // give 2. The multiplier must not be 0.
    return QString::fromStdString(numtext::formatFixed(double(tenths) / multiplier, 1));
}

std::optional<int> seqs_linkTimeTenths(const QString &text, int multiplier)
{
    const auto seconds = numtext::parseReal(text.toStdString());
    if (!seconds)
        return std::nullopt;
    const double tenths = std::trunc(*seconds * multiplier);
    // Checked before the cast, since converting an out-of-range double to int is undefined. The 3
    // to 100 limit of a link time is not applied here.
    if (!std::isfinite(tenths) || tenths < double(INT_MIN) || tenths > double(INT_MAX))
        return std::nullopt;
    return int(tenths);
}

std::optional<int> seqs_programOf(const QString &text)
{
    const auto whole = numtext::parseWhole(text.toStdString());
    if (!whole)
        return std::nullopt;
    const auto v = whole->toInt64();
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return int(*v);
}

QString seqs_barcodeShown(const QString &barcode)
{
    // Only trailing code-0 characters go; one inside the text stays, and a barcode of padding
    // alone becomes empty.
    qsizetype end = barcode.size();
    while (end > 0 && barcode.at(end - 1) == QChar(0))
        --end;
    return barcode.left(end);
}

bool seqs_isBarcodeChar(QChar c)
{
    // Both halves of a surrogate pair lie above 0xFF, so a character outside the basic plane is
    // dropped whole.
    return c.unicode() <= 0xFF;
}

std::optional<seqs_LongBarcode> seqs_firstLongBarcode()
{
    for (int s = 0; s < seqs_SeqsNum; ++s) {
        // UCS-4 counts a surrogate pair as one character, where QString::size() would count two.
        const qsizetype length = seqs_barcodeShown(seqs_Sequences[std::size_t(s)].seqBarCode).toUcs4().size();
        if (length > seqs_BarcodeLen)
            return seqs_LongBarcode{s, length};
    }
    return std::nullopt;
}

QString seqs_barcodeAccepted(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (seqs_isBarcodeChar(c))
            out.append(c);
    return out;
}
