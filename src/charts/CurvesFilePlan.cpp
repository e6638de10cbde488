#include "charts/CurvesFilePlan.h"

#include "charts/CurvesCsv.h"
#include "core/TextLines.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Act = tessel_CurvesFilePlan::Act;

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Digits from i on; how many.
std::size_t skipDigits(std::string_view f, std::size_t &i)
{
    const std::size_t from = i;
    while (i < f.size() && isDigit(f[i]))
        ++i;
    return i - from;
}

// A real as the curves file writes it: "0.0", "-1.25", "5e-05", "1e+16", "inf", "nan".
bool isReal(std::string_view f)
{
    std::size_t i = !f.empty() && f[0] == '-' ? 1 : 0;
    if (f.substr(i) == "inf" || f.substr(i) == "nan")
        return true;
    std::size_t digits = skipDigits(f, i);
    if (i < f.size() && f[i] == '.') {
        ++i;
        digits += skipDigits(f, i);
    }
    if (digits == 0)
        return false;
    if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        if (i < f.size() && (f[i] == '+' || f[i] == '-'))
            ++i;
        if (skipDigits(f, i) == 0)
            return false;
    }
    return i == f.size();
}

bool isWhole(std::string_view f)
{
    std::size_t i = !f.empty() && f[0] == '-' ? 1 : 0;
    return skipDigits(f, i) > 0 && i == f.size();
}

bool isHeader(std::string_view line)
{
    const std::string_view start = TESSEL_CURVES_CSV_HEADER_START;
    const std::string_view end = TESSEL_CURVES_CSV_HEADER_END;
    return line.size() >= start.size() + end.size() && line.substr(0, start.size()) == start
           && line.substr(line.size() - end.size()) == end;
}

// A row of a curves block, whole or cut short anywhere: its first three fields, as far as they
// go, are numbers (the one cut off perhaps in the middle); whatever follows the third comma is
// the row's text (a print string, "----", or nothing).
bool isRow(std::string_view line)
{
    for (int field = 0; field < 3; ++field) {
        const std::size_t comma = line.find(',');
        const std::string_view text = line.substr(0, comma);
        if (comma == std::string_view::npos)   // cut in this field, or right after its comma
            return text.find_first_not_of("0123456789.-+eEinfa") == std::string_view::npos;
        if (!(field == 1 ? isWhole(text) : isReal(text)))
            return false;
        line.remove_prefix(comma + 1);
    }
    return true;
}

// A row of a block past its first: its text the one every row but the first carries, after its
// third comma. (Whether its numbers are numbers is asked where it matters: a line that is no row
// is never one of ours, and the judging finds it as it goes.)
bool goesOnABlock(std::string_view line)
{
    const std::string_view noPrint = TESSEL_CURVES_CSV_NO_PRINT;
    return line.size() > noPrint.size() && line.substr(line.size() - noPrint.size()) == noPrint
           && line[line.size() - noPrint.size() - 1] == ',' && std::count(line.begin(), line.end(), ',') == 3;
}

// A line that is the start of a header, cut short: this opening's, or any curves header's as far
// as its fixed first words go.
bool isHeaderCut(std::string_view line, std::string_view ourHeaderLine)
{
    const std::string_view start = TESSEL_CURVES_CSV_HEADER_START;
    return !line.empty() && line.size() < ourHeaderLine.size()
           && (ourHeaderLine.substr(0, line.size()) == line || start.substr(0, line.size()) == line);
}

// A header line or a block's rows (without the empty line before them): lines [from, to) of the
// file.
struct Piece {
    enum class Kind { Header, Block } kind;
    std::size_t from = 0;
    std::size_t to = 0;
    enum class Whose { Others, Ours, TornOurs } whose = Whose::Others;
    int result = -1;          // Ours, a block: the result it is the block of
    bool cutHeader = false;   // a header cut short
};

// This opening's blocks, sorted by their rows: the blocks a run of rows may be a torn copy of are
// those whose rows start as the run does, a range that narrows line by line.
class OurBlocks {
public:
    explicit OurBlocks(const tessel_CurvesOfOpening &ours)
    {
        for (int r = 0; r < static_cast<int>(ours.blocks.size()); ++r)
            sorted_.push_back(rowsOf(ours.blocks[static_cast<std::size_t>(r)]));
        std::sort(sorted_.begin(), sorted_.end());
    }

    static std::string_view rowsOf(const std::string &block)
    {
        const std::string_view all = block;
        return all.empty() || all.front() != '\n' ? all : all.substr(1);
    }

    // How many of the run's lines [from, to) are a torn copy of one of this opening's blocks (0:
    // none). A write of ours cut short shows in two ways only, and nothing else is taken for one:
    // its lines are the first lines of one of ours, the last of them cut short inside (ours goes
    // on past it on that line), and right after it, with no empty line between, a block starts
    // (blockStartsAt: another writer's append that ended the open line); or they are all the
    // file's last lines, the last one left open, and ours goes on past them. A line that ends in
    // its line feed and is followed by a row that goes on a block, by an empty line or by the
    // file's end is whole: it may be another writer's, and stays.
    template <typename BlockStartsAt>
    std::size_t tornStart(const TextLines &file, std::size_t from, std::size_t to, BlockStartsAt blockStartsAt) const
    {
        std::size_t lo = 0;
        std::size_t hi = sorted_.size();
        std::size_t offset = 0;   // what every block in [lo, hi) has in common with the run
        for (std::size_t i = from; i < to && lo < hi; ++i) {
            const std::string_view line = file.line(i);
            const bool endsOpenHere = i + 1 == file.size() && file.lastLineOpen();
            // A row cut short: the start of that line of one of ours, which goes on past it.
            if (!line.empty() && (endsOpenHere || (i + 1 < file.size() && blockStartsAt(i + 1)))) {
                const auto [cutLo, cutHi] = narrowed(lo, hi, offset, line);
                if (cutLo < cutHi && goesOn(sorted_[cutHi - 1], offset + line.size()))
                    return i - from + 1;
            }
            const std::string_view whole = file.lines(i, 1);
            std::tie(lo, hi) = narrowed(lo, hi, offset, whole);
            offset += whole.size();
            // The file ends open here, after a whole line of ours, and ours goes on.
            if (endsOpenHere && lo < hi && sorted_[hi - 1].size() > offset)
                return i - from + 1;
        }
        return 0;
    }

private:
    // The blocks of [lo, hi), which share their first `offset` characters, whose text goes on
    // from there with `text`.
    std::pair<std::size_t, std::size_t> narrowed(std::size_t lo, std::size_t hi, std::size_t offset,
                                                 std::string_view text) const
    {
        const auto piece = [offset, &text](std::string_view rows) { return rows.substr(offset, text.size()); };
        const auto first = std::lower_bound(sorted_.begin() + static_cast<std::ptrdiff_t>(lo),
                                            sorted_.begin() + static_cast<std::ptrdiff_t>(hi), text,
                                            [&](std::string_view rows, std::string_view t) { return piece(rows) < t; });
        const auto last = std::upper_bound(first, sorted_.begin() + static_cast<std::ptrdiff_t>(hi), text,
                                           [&](std::string_view t, std::string_view rows) { return t < piece(rows); });
        return {static_cast<std::size_t>(first - sorted_.begin()), static_cast<std::size_t>(last - sorted_.begin())};
    }
    // The line goes on at `at`: a line cut there is cut short.
    static bool goesOn(std::string_view rows, std::size_t at) { return at < rows.size() && rows[at] != '\n'; }

    std::vector<std::string_view> sorted_;
};

struct ReadFile {
    std::vector<Piece> pieces;
    bool foreign = false;   // not a curves file: a line that is neither a header nor a row
};

// The file as headers, this opening's blocks (found by their text wherever a line starts) and the
// runs of rows between them (other writers' blocks, or torn pieces). A row cut short, whether at
// the file's end or ended by a later append, is a row, and a header cut short a header: a tear
// leaves a curves file a curves file. One pass over the file.
ReadFile readPieces(const TextLines &file, const tessel_CurvesOfOpening &ours, const OurBlocks &blocks)
{
    ReadFile out;
    // A spreadsheet's line ends (it writes every line so, the header first): a file of one's own.
    // A line ended so elsewhere (an open last line that ended in a carriage return, ended since)
    // is a line like any other.
    if (file.size() > 1 && file.end(0) == TextLines::End::CrLf) {
        out.foreign = true;
        return out;
    }
    LineTexts known(ours.blocks.size());
    for (std::size_t r = 0; r < ours.blocks.size(); ++r)
        known.add(OurBlocks::rowsOf(ours.blocks[r]), static_cast<int>(r));
    const std::string_view headerLine = std::string_view(ours.header).substr(0, ours.header.find('\n'));

    // Line j starts a block: a row that is not one going on a block, the first row of one of ours,
    // or a header.
    const auto blockStartsAt = [&](std::size_t j) {
        const std::string_view line = file.line(j);
        return !line.empty() && (known.startsAText(line) || isHeader(line) || (isRow(line) && !goesOnABlock(line)));
    };
    std::size_t runFrom = SIZE_MAX;
    auto closeRun = [&](std::size_t end) {
        if (runFrom != SIZE_MAX && end > runFrom) {
            // Torn pieces of ours (a tear, then another's append after it, then perhaps another
            // tear), then what was appended after them without an empty line.
            while (end > runFrom) {
                const std::size_t torn = blocks.tornStart(file, runFrom, end, blockStartsAt);
                if (torn == 0)
                    break;
                Piece piece{Piece::Kind::Block, runFrom, runFrom + torn};
                piece.whose = Piece::Whose::TornOurs;
                out.pieces.push_back(piece);
                runFrom += torn;
            }
            if (end > runFrom)
                out.pieces.push_back({Piece::Kind::Block, runFrom, end});
        }
        runFrom = SIZE_MAX;
    };
    for (std::size_t i = 0; i < file.size();) {
        const std::string_view line = file.line(i);
        // One of ours stands here only whole: its rows, and then no row that goes on the block
        // (a block that merely starts like one of ours is another block). One look-up a place,
        // whatever the lengths of the blocks.
        if (known.startsAText(line)) {
            std::size_t end = i + 1;
            while (end < file.size() && goesOnABlock(file.line(end)))
                ++end;
            if (const int r = known.takeRun(file, i, end - i); r >= 0) {
                closeRun(i);
                Piece piece{Piece::Kind::Block, i, end};
                piece.whose = Piece::Whose::Ours;
                piece.result = r;
                out.pieces.push_back(piece);
                i = end;
                continue;
            }
        }
        if (line.empty()) {
            closeRun(i);
        } else if (isHeader(line) || isHeaderCut(line, headerLine)) {
            closeRun(i);
            Piece piece{Piece::Kind::Header, i, i + 1};
            piece.cutHeader = !isHeader(line);
            out.pieces.push_back(piece);
        } else if (isRow(line)) {
            if (runFrom == SIZE_MAX)
                runFrom = i;
        } else {
            out.foreign = true;
            return out;
        }
        ++i;
    }
    closeRun(file.size());
    return out;
}

// An append torn after its first line feed left the file ending in an empty line: the block
// appended now does not bring a second one.
void dropSecondEmptyLine(std::string_view file, std::string &text)
{
    const bool endsInEmptyLine = file.size() >= 2 && file.substr(file.size() - 2) == "\n\n";
    if (endsInEmptyLine && !text.empty() && text.front() == '\n')
        text.erase(0, 1);
}

// A file written anew keeps the byte-order mark its editor put before it.
std::string markOf(const TextLines &file)
{
    return file.hasByteOrderMark() ? std::string(TEXTLINES_BYTE_ORDER_MARK) : std::string();
}

std::string everything(const tessel_CurvesOfOpening &ours)
{
    std::string text = ours.header;
    for (const std::string &block : ours.blocks)
        text += block;
    return text;
}

} // namespace

tessel_CurvesFilePlan tessel_planCurvesFile(std::string_view fileText, const tessel_CurvesOfOpening &ours)
{
    tessel_CurvesFilePlan plan;
    const TextLines file(fileText);
    const OurBlocks blocks(ours);
    ReadFile read = readPieces(file, ours, blocks);
    if (read.foreign) {
        plan.act = Act::SetAside;
        return plan;
    }
    const auto textOf = [&file](const Piece &p) { return file.lines(p.from, p.to - p.from); };

    std::vector<bool> present(ours.blocks.size(), false);
    int ourHeaders = 0;
    bool others = false;
    bool torn = false;
    const std::string_view headerLine = std::string_view(ours.header).substr(0, ours.header.find('\n'));
    for (std::size_t i = 0; i < read.pieces.size(); ++i) {
        Piece &p = read.pieces[i];
        if (p.kind == Piece::Kind::Header) {
            if (!p.cutHeader && file.line(p.from) == headerLine) {
                p.whose = Piece::Whose::Ours;
                ++ourHeaders;
            } else if (p.cutHeader && headerLine.substr(0, file.line(p.from).size()) == file.line(p.from)
                       && (i + 1 == read.pieces.size() || read.pieces[i + 1].whose != Piece::Whose::Others)) {
                // Cut short, and no other writer's block under it: ours, torn.
                p.whose = Piece::Whose::TornOurs;
            }
        } else if (p.whose == Piece::Whose::Ours) {
            present[static_cast<std::size_t>(p.result)] = true;
        }
        if (p.whose == Piece::Whose::TornOurs)
            torn = true;
        others = others || p.whose == Piece::Whose::Others;
    }
    std::vector<int> lacking;
    for (std::size_t r = 0; r < present.size(); ++r)
        if (!present[r])
            lacking.push_back(static_cast<int>(r));
    const bool endsOpen = file.lastLineOpen();

    // Nothing but this opening's header (at most once) and blocks.
    const bool onlyOurs = !others && ourHeaders <= 1;
    if (onlyOurs) {
        // As this program writes it: the header first, then blocks 0, 1, ... in order, whole.
        bool inOrder = !torn;
        int next = 0;
        for (std::size_t i = 0; inOrder && i < read.pieces.size(); ++i) {
            const Piece &p = read.pieces[i];
            inOrder = p.kind == Piece::Kind::Header ? i == 0 : p.result == next++ && ourHeaders == 1;
        }
        if (!inOrder) {
            plan.act = Act::Replace;
            plan.text = markOf(file) + everything(ours);
            return plan;
        }
        // A last line left open only wants its line end.
        if (endsOpen)
            plan.text += '\n';
        if (ourHeaders == 0 && !lacking.empty())
            plan.text += ours.header;
        for (int r : lacking)
            plan.text += ours.blocks[static_cast<std::size_t>(r)];
        if (plan.text.empty())
            return plan;
        plan.act = Act::Append;
        dropSecondEmptyLine(fileText, plan.text);
        return plan;
    }

    // Shared with other writers: what they put in stays as it is. A torn header of ours over
    // blocks of ours is put back whole in its place.
    bool headerPutBack = false;
    std::string kept;
    for (const Piece &p : read.pieces) {
        if (!torn)
            break;   // nothing is written anew: what stays is the file as it is
        if (p.whose == Piece::Whose::TornOurs) {
            if (p.kind == Piece::Kind::Header && ourHeaders == 0 && !headerPutBack) {
                kept += ours.header;
                headerPutBack = true;
            }
            continue;
        }
        if (p.kind == Piece::Kind::Block)
            kept += '\n';
        kept += textOf(p);
    }
    std::string tail;
    if (!lacking.empty() && lacking.front() == 0 && !headerPutBack)
        tail = ours.header;   // before the opening's first result, as the autosave writes it
    for (int r : lacking)
        tail += ours.blocks[static_cast<std::size_t>(r)];
    if (!torn) {
        // A last line another writer left open is ended first, so that the blocks after it
        // stand on lines of their own.
        if (endsOpen)
            plan.text += '\n';
        plan.text += tail;
        if (plan.text.empty())
            return plan;
        plan.act = Act::Append;
        dropSecondEmptyLine(fileText, plan.text);
        return plan;
    }
    plan.act = Act::Replace;
    plan.text = markOf(file) + std::move(kept) + tail;
    return plan;
}
