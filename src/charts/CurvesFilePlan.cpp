#include "charts/CurvesFilePlan.h"

#include "charts/CurvesCsv.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <unordered_map>
#include <utility>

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

enum class LineKind { Empty, Header, FirstRow, Row, Other };

LineKind kindOf(std::string_view line)
{
    if (line.empty())
        return LineKind::Empty;
    const std::string_view start = TESSEL_CURVES_CSV_HEADER_START;
    const std::string_view end = TESSEL_CURVES_CSV_HEADER_END;
    if (line.size() >= start.size() + end.size() && line.substr(0, start.size()) == start
        && line.substr(line.size() - end.size()) == end)
        return LineKind::Header;
    const std::size_t c1 = line.find(',');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
    const std::size_t c3 = c2 == std::string_view::npos ? c2 : line.find(',', c2 + 1);
    if (c3 == std::string_view::npos || !isReal(line.substr(0, c1)) || !isWhole(line.substr(c1 + 1, c2 - c1 - 1))
        || !isReal(line.substr(c2 + 1, c3 - c2 - 1)))
        return LineKind::Other;
    return line.substr(c3 + 1) == TESSEL_CURVES_CSV_NO_PRINT ? LineKind::Row : LineKind::FirstRow;
}

// A row cut short at the file's end: its first three fields, as far as they go, are numbers, the
// one cut off perhaps in the middle.
bool couldBeCutRow(std::string_view line)
{
    for (int field = 0; field < 3; ++field) {
        const std::size_t comma = line.find(',');
        const std::string_view text = line.substr(0, comma);
        if (comma == std::string_view::npos)
            return text.find_first_not_of("0123456789.-+eEinfa") == std::string_view::npos;
        if (!(field == 1 ? isWhole(text) : isReal(text)))
            return false;
        line.remove_prefix(comma + 1);
    }
    return true;
}

// A row whose last field is the start of "----": a further row of its block, cut short.
bool dashesCutShort(std::string_view line)
{
    const std::string_view rest = line.substr(line.rfind(',') + 1);
    return std::string_view(TESSEL_CURVES_CSV_NO_PRINT).substr(0, rest.size()) == rest;
}

// A header line or a block's rows (without the empty line before them), as the file holds them.
struct Piece {
    enum class Kind { Header, Block } kind;
    std::string_view text;
    bool terminated = true;   // ends in a line feed (only the file's last piece may not)
    enum class Whose { Others, Ours, TornOurs } whose = Whose::Others;
    int result = -1;          // Ours, a block: the result it is the block of
};

struct ReadFile {
    std::vector<Piece> pieces;
    bool foreign = false;   // a line of one's own: neither a header nor a row of a block
};

ReadFile readPieces(std::string_view file)
{
    ReadFile out;
    bool inBlock = false;
    std::size_t rowsFrom = 0;
    auto closeBlock = [&](std::size_t end, bool terminated) {
        if (inBlock && end > rowsFrom)
            out.pieces.push_back({Piece::Kind::Block, file.substr(rowsFrom, end - rowsFrom), terminated});
        inBlock = false;
    };
    std::size_t pos = 0;
    while (pos < file.size()) {
        const std::size_t nl = file.find('\n', pos);
        if (nl == std::string_view::npos) {
            // The last line, cut short: a torn row ends its block, a torn header stands alone.
            const std::string_view line = file.substr(pos);
            if (inBlock && pos > rowsFrom && kindOf(line) == LineKind::FirstRow && !dashesCutShort(line)) {
                closeBlock(pos, true);
                inBlock = true;
                rowsFrom = pos;
            }
            if (inBlock && couldBeCutRow(line))
                closeBlock(file.size(), false);
            else if (!inBlock)
                out.pieces.push_back({Piece::Kind::Header, line, false});
            else
                out.foreign = true;
            return out;
        }
        const std::string_view line = file.substr(pos, nl - pos);
        switch (kindOf(line)) {
        case LineKind::Empty:
            closeBlock(pos, true);
            inBlock = true;
            rowsFrom = nl + 1;
            break;
        case LineKind::Header:
            closeBlock(pos, true);
            out.pieces.push_back({Piece::Kind::Header, file.substr(pos, nl + 1 - pos), true});
            break;
        case LineKind::FirstRow:
            if (!inBlock) {
                out.foreign = true;
                return out;
            }
            // A block's first row after another's rows: the block before it was torn, and this
            // one followed without its empty line.
            if (pos > rowsFrom) {
                closeBlock(pos, true);
                inBlock = true;
                rowsFrom = pos;
            }
            break;
        case LineKind::Row:
            if (!inBlock || pos == rowsFrom) {
                out.foreign = true;
                return out;
            }
            break;
        case LineKind::Other:
            out.foreign = true;
            return out;
        }
        pos = nl + 1;
    }
    closeBlock(file.size(), true);
    return out;
}

// This opening's blocks by their rows, to find each in the file, and in order, to tell a torn
// copy of one (text that one's rows start with).
class OurBlocks {
public:
    explicit OurBlocks(const tessel_CurvesOfOpening &ours)
    {
        for (int r = 0; r < static_cast<int>(ours.blocks.size()); ++r) {
            const std::string_view rows = rowsOf(ours.blocks[static_cast<std::size_t>(r)]);
            byRows_[rows].push_back(r);
            sorted_.emplace_back(rows, r);
        }
        std::sort(sorted_.begin(), sorted_.end());
    }

    // The result whose block has these rows and was not found yet; -1 when none.
    int take(std::string_view rows)
    {
        const auto it = byRows_.find(rows);
        if (it == byRows_.end() || it->second.empty())
            return -1;
        const int r = it->second.front();
        it->second.pop_front();
        return r;
    }

    // The rows are the start of one of this opening's blocks, cut short.
    bool tornCopy(std::string_view rows, bool terminated) const
    {
        const std::string_view start = terminated ? rows.substr(0, rows.size() - 1) : rows;
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(start, -1));
        return it != sorted_.end() && it->first.substr(0, start.size()) == start && it->first != rows;
    }

private:
    static std::string_view rowsOf(const std::string &block)
    {
        const std::string_view all = block;
        return all.empty() || all.front() != '\n' ? all : all.substr(1);
    }

    std::unordered_map<std::string_view, std::deque<int>> byRows_;
    std::vector<std::pair<std::string_view, int>> sorted_;
};

std::string everything(const tessel_CurvesOfOpening &ours)
{
    std::string text = ours.header;
    for (const std::string &block : ours.blocks)
        text += block;
    return text;
}

} // namespace

tessel_CurvesFilePlan tessel_planCurvesFile(std::string_view file, const tessel_CurvesOfOpening &ours)
{
    tessel_CurvesFilePlan plan;
    ReadFile read = readPieces(file);
    if (read.foreign) {
        plan.act = Act::SetAside;
        return plan;
    }

    OurBlocks blocks(ours);
    std::vector<bool> present(ours.blocks.size(), false);
    int ourHeaders = 0;
    bool others = false;
    bool torn = false;
    bool endsMidLine = false;
    for (Piece &p : read.pieces) {
        endsMidLine = !p.terminated;
        if (p.kind == Piece::Kind::Header) {
            if (p.terminated && p.text == ours.header) {
                p.whose = Piece::Whose::Ours;
                ++ourHeaders;
            } else if (!p.terminated && std::string_view(ours.header).substr(0, p.text.size()) == p.text) {
                p.whose = Piece::Whose::TornOurs;
            } else if (!p.terminated) {
                // A line cut short that is no header of this opening's: a file of one's own.
                plan.act = Act::SetAside;
                return plan;
            }
        } else if (const int r = p.terminated ? blocks.take(p.text) : -1; r >= 0) {
            p.whose = Piece::Whose::Ours;
            p.result = r;
            present[static_cast<std::size_t>(r)] = true;
        } else if (blocks.tornCopy(p.text, p.terminated)) {
            p.whose = Piece::Whose::TornOurs;
        }
        if (p.whose == Piece::Whose::TornOurs) {
            torn = true;
            ++plan.tornTakenOut;
        }
        others = others || p.whose == Piece::Whose::Others;
    }
    std::vector<int> lacking;
    for (std::size_t r = 0; r < present.size(); ++r)
        if (!present[r])
            lacking.push_back(static_cast<int>(r));
    plan.lacking = static_cast<int>(lacking.size());

    // Nothing but this opening's header (at most once) and blocks.
    const bool onlyOurs = !others && ourHeaders <= 1;
    if (onlyOurs) {
        // As this program writes it: the header first, then blocks 0, 1, ... in order, whole.
        bool inOrder = !torn && !endsMidLine;
        int next = 0;
        for (std::size_t i = 0; inOrder && i < read.pieces.size(); ++i) {
            const Piece &p = read.pieces[i];
            inOrder = p.kind == Piece::Kind::Header ? i == 0 : p.result == next++ && ourHeaders == 1;
        }
        if (!inOrder) {
            plan.act = Act::Replace;
            plan.text = everything(ours);
            return plan;
        }
        if (lacking.empty())
            return plan;
        plan.act = Act::Append;
        if (ourHeaders == 0)
            plan.text = ours.header;
        for (int r : lacking)
            plan.text += ours.blocks[static_cast<std::size_t>(r)];
        return plan;
    }

    // Shared with other writers: what they put in stays as it is.
    std::string tail;
    if (!lacking.empty() && lacking.front() == 0)
        tail = ours.header;   // before the opening's first result, as the autosave writes it
    for (int r : lacking)
        tail += ours.blocks[static_cast<std::size_t>(r)];
    if (!torn) {
        if (lacking.empty())
            return plan;
        plan.act = Act::Append;
        // A last line another writer left cut short is ended first, so that the blocks after it
        // stand on lines of their own.
        plan.text = (endsMidLine ? "\n" : "") + tail;
        return plan;
    }
    plan.act = Act::Replace;
    for (const Piece &p : read.pieces) {
        if (p.whose == Piece::Whose::TornOurs)
            continue;
        if (p.kind == Piece::Kind::Block)
            plan.text += '\n';
        plan.text += p.text;
        if (!p.terminated)
            plan.text += '\n';
    }
    plan.text += tail;
    return plan;
}
