#include "terminal/LogFilePlan.h"

#include "core/TextLines.h"

#include <algorithm>

namespace {

// The file as this opening's header and results and lines of other writers.
struct ReadLog {
    std::vector<bool> present;   // result r's text stands in the file
    int headers = 0;             // lines that are this opening's header
    bool headerFirst = false;    // the file's first line is the header
    bool others = false;         // a line that is neither
    bool inOrder = true;         // this opening's results stand in the order they came
};

ReadLog readLog(const TextLines &file, const tessel_LogOfOpening &ours)
{
    LineTexts known(ours.entries.size());
    for (std::size_t r = 0; r < ours.entries.size(); ++r)
        known.add(ours.entries[r], static_cast<int>(r));
    for (std::size_t r = 0; r < ours.alsoAs.size(); ++r)
        known.add(ours.alsoAs[r], static_cast<int>(r));
    const std::string_view headerLine = std::string_view(ours.header).substr(0, ours.header.find('\n'));

    ReadLog out;
    int last = -1;
    for (std::size_t i = 0; i < file.size();) {
        std::size_t lines = 0;
        if (!ours.header.empty() && file.line(i) == headerLine) {
            // A result whose text is the header line itself stands under the header, not in
            // its place.
            if (const int r = out.headers > 0 ? known.takeAt(file, i, &lines) : -1; r >= 0) {
                out.inOrder = out.inOrder && r > last;
                last = r;
                i += lines;
                continue;
            }
            out.headerFirst = out.headerFirst || i == 0;
            ++out.headers;
            ++i;
        } else if (const int r = known.takeAt(file, i, &lines); r >= 0) {
            out.inOrder = out.inOrder && r > last;
            last = r;
            i += lines;
        } else {
            out.others = true;
            ++i;
        }
    }
    out.present.resize(ours.entries.size());
    for (std::size_t r = 0; r < ours.entries.size(); ++r)
        out.present[r] = known.taken(static_cast<int>(r));
    return out;
}

} // namespace

tessel_LogFilePlan tessel_planLogFile(std::string_view fileText, const tessel_LogOfOpening &ours, tessel_LogHeader header)
{
    tessel_LogFilePlan plan;
    if (ours.entries.empty())
        return plan;
    const TextLines file(fileText);
    const ReadLog read = readLog(file, ours);
    const bool withHeader = header == tessel_LogHeader::Wanted || file.size() == 0 || read.headers > 0;
    std::string whole = withHeader ? ours.header : std::string();
    for (const std::string &entry : ours.entries)
        whole += entry;

    // As this program writes it, but for how its lines end and which of its forms each result
    // stands in (a text line on its own lines or on one row): the header as wanted, then every
    // result once, in order. Nothing is lacking; an open last line is ended, so that the next
    // result appended stands on a line of its own.
    const bool everyOne = std::all_of(read.present.begin(), read.present.end(), [](bool p) { return p; });
    if (!read.others && everyOne && read.inOrder && read.headers == (withHeader && !ours.header.empty() ? 1 : 0)
        && (read.headers == 0 || read.headerFirst)) {
        if (file.lastLineOpen()) {
            plan.act = tessel_LogFilePlan::Act::Append;
            plan.text.assign(1, '\n');
        }
        return plan;
    }
    // Nothing but this opening's header (once at most) and results, each once.
    if (!read.others && read.headers <= 1) {
        plan.act = tessel_LogFilePlan::Act::Replace;
        // A byte-order mark an editor put before it stays.
        plan.text = file.hasByteOrderMark() ? std::string(TEXTLINES_BYTE_ORDER_MARK) + whole : std::move(whole);
        return plan;
    }
    std::string tail;
    for (std::size_t r = 0; r < ours.entries.size(); ++r)
        if (!read.present[r])
            tail += ours.entries[r];
    if (tail.empty()) {
        if (file.lastLineOpen()) {
            plan.act = tessel_LogFilePlan::Act::Append;
            plan.text.assign(1, '\n');
        }
        return plan;
    }
    // The header before the opening's first result, as the autosave writes it, unless the file
    // has it already.
    if (!ours.header.empty() && (!read.present[0] || file.size() == 0) && read.headers == 0)
        tail = ours.header + tail;
    plan.act = tessel_LogFilePlan::Act::Append;
    // A last line another writer (or a tear) left without its line end is ended first.
    if (file.lastLineOpen())
        plan.text += '\n';
    plan.text += tail;
    return plan;
}
