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

// A header line or a block's rows (without the empty line before them), as the file holds them.
struct Piece {
    enum class Kind { Header, Block } kind;
    std::string_view text;
    bool terminated = true;   // ends in a line feed (only the file's last piece may not)
    enum class Whose { Others, Ours, TornOurs } whose = Whose::Others;
    int result = -1;          // Ours, a block: the result it is the block of
};

// This opening's blocks by their rows: to find each in the file by its text, whatever its print
// string holds, and to tell a torn copy of one (text that one's rows start with).
class OurBlocks {
public:
    explicit OurBlocks(const tessel_CurvesOfOpening &ours)
    {
        for (int r = 0; r < static_cast<int>(ours.blocks.size()); ++r) {
            const std::string_view rows = rowsOf(ours.blocks[static_cast<std::size_t>(r)]);
            rows_.push_back(rows);
            byFirstRow_[firstLine(rows)].push_back(r);
            sorted_.emplace_back(rows, r);
        }
        std::sort(sorted_.begin(), sorted_.end());
    }

    // The result, not found yet, whose block's rows stand at the start of `text`, ending at a line
    // end; -1 when none.
    int takeAtStart(std::string_view text)
    {
        const auto it = byFirstRow_.find(firstLine(text));
        if (it == byFirstRow_.end())
            return -1;
        for (auto r = it->second.begin(); r != it->second.end(); ++r) {
            const std::string_view rows = rows_[static_cast<std::size_t>(*r)];
            if (text.substr(0, rows.size()) == rows) {
                const int result = *r;
                it->second.erase(r);
                return result;
            }
        }
        return -1;
    }

    std::size_t rowsSize(int r) const { return rows_[static_cast<std::size_t>(r)].size(); }

    // How much of a run of rows is the start of one of this opening's blocks, torn: its first
    // lines as that block has them, up to and with a line cut short (ended by whatever was
    // appended after the tear); 0 when it is none. What follows a torn piece is another writer's.
    std::size_t tornStart(std::string_view run) const
    {
        // Only a block whose rows start with the run's first line (whole, or as far as it goes).
        const std::string_view first = firstLine(run);
        std::size_t best = 0;
        for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(first, -1));
             it != sorted_.end() && it->first.substr(0, first.size()) == first; ++it) {
            const std::string_view rows = it->first;
            std::size_t at = 0;   // in run and rows alike while their lines agree
            for (;;) {
                const std::size_t runEnd = run.find('\n', at);
                const std::size_t rowsEnd = rows.find('\n', at);
                const std::string_view runLine = run.substr(at, runEnd == std::string_view::npos ? runEnd : runEnd - at);
                const std::string_view ourLine = rows.substr(at, rowsEnd == std::string_view::npos ? rowsEnd : rowsEnd - at);
                if (runLine == ourLine && runEnd != std::string_view::npos && rowsEnd != std::string_view::npos) {
                    at = runEnd + 1;
                    if (at >= run.size() || at >= rows.size())
                        break;
                    continue;
                }
                // A line cut short: ours goes on past where the run's line ends.
                if (!runLine.empty() && runLine.size() < ourLine.size() && ourLine.substr(0, runLine.size()) == runLine)
                    at = runEnd == std::string_view::npos ? run.size() : runEnd + 1;
                break;
            }
            if (at < rows.size())
                best = std::max(best, at);
        }
        return best;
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
    static std::string_view firstLine(std::string_view text)
    {
        return text.substr(0, text.find('\n'));
    }

    std::vector<std::string_view> rows_;
    std::unordered_map<std::string_view, std::deque<int>> byFirstRow_;
    std::vector<std::pair<std::string_view, int>> sorted_;
};

struct ReadFile {
    std::vector<Piece> pieces;
    bool foreign = false;   // not a curves file: a line that is neither a header nor a row
};

// The file as headers, this opening's blocks (found by their text wherever a line starts) and the
// runs of rows between them (other writers' blocks, or torn pieces). A row cut short, whether at
// the file's end or ended by a later append, is a row: a tear leaves a curves file a curves file.
ReadFile readPieces(std::string_view file, OurBlocks &blocks)
{
    ReadFile out;
    std::size_t runFrom = std::string_view::npos;
    auto closeRun = [&](std::size_t end, bool terminated) {
        if (runFrom != std::string_view::npos && end > runFrom) {
            // A torn piece of ours, then what was appended after it without its empty line.
            const std::size_t torn = blocks.tornStart(file.substr(runFrom, end - runFrom));
            if (torn > 0 && runFrom + torn < end) {
                Piece piece{Piece::Kind::Block, file.substr(runFrom, torn), file[runFrom + torn - 1] == '\n'};
                piece.whose = Piece::Whose::TornOurs;
                out.pieces.push_back(piece);
                runFrom += torn;
            }
            out.pieces.push_back({Piece::Kind::Block, file.substr(runFrom, end - runFrom), terminated});
        }
        runFrom = std::string_view::npos;
    };
    std::size_t pos = 0;
    while (pos < file.size()) {
        if (const int r = blocks.takeAtStart(file.substr(pos)); r >= 0) {
            closeRun(pos, true);
            Piece ours{Piece::Kind::Block, file.substr(pos, blocks.rowsSize(r)), true};
            ours.whose = Piece::Whose::Ours;
            ours.result = r;
            out.pieces.push_back(ours);
            pos += blocks.rowsSize(r);
            continue;
        }
        const std::size_t nl = file.find('\n', pos);
        const bool terminated = nl != std::string_view::npos;
        const std::size_t end = terminated ? nl + 1 : file.size();
        const std::string_view line = file.substr(pos, (terminated ? nl : file.size()) - pos);
        if (line.empty()) {
            closeRun(pos, true);
        } else if (terminated && isHeader(line)) {
            closeRun(pos, true);
            out.pieces.push_back({Piece::Kind::Header, file.substr(pos, end - pos), true});
        } else if (isRow(line)) {
            if (runFrom == std::string_view::npos)
                runFrom = pos;
        } else if (!terminated && runFrom == std::string_view::npos) {
            // The last line, cut short and no row: judged as a header cut short.
            out.pieces.push_back({Piece::Kind::Header, line, false});
        } else {
            out.foreign = true;
            return out;
        }
        pos = end;
    }
    closeRun(file.size(), file.empty() || file.back() == '\n');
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
    OurBlocks blocks(ours);
    ReadFile read = readPieces(file, blocks);
    if (read.foreign) {
        plan.act = Act::SetAside;
        return plan;
    }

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
        } else if (p.whose == Piece::Whose::Ours) {
            present[static_cast<std::size_t>(p.result)] = true;
        } else if (p.whose == Piece::Whose::TornOurs || blocks.tornCopy(p.text, p.terminated)) {
            p.whose = Piece::Whose::TornOurs;
        }
        if (p.whose == Piece::Whose::TornOurs)
            torn = true;
        others = others || p.whose == Piece::Whose::Others;
    }
    std::vector<int> lacking;
    for (std::size_t r = 0; r < present.size(); ++r)
        if (!present[r])
            lacking.push_back(static_cast<int>(r));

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
        dropSecondEmptyLine(file, plan.text);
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
        dropSecondEmptyLine(file, plan.text);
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
