#include "terminal/LogFilePlan.h"

#include <unordered_map>
#include <vector>

namespace {

// How often text stands in the file, each time from the start of a line and not overlapping.
int timesAtLineStarts(std::string_view file, std::string_view text)
{
    int times = 0;
    std::size_t from = 0;
    while (!text.empty()) {
        const std::size_t at = file.find(text, from);
        if (at == std::string_view::npos)
            break;
        if (at == 0 || file[at - 1] == '\n') {
            ++times;
            from = at + text.size();
        } else {
            from = at + 1;
        }
    }
    return times;
}

// The file holds this opening's header (once at most) and results and nothing else, each whole.
bool onlyOurs(std::string_view file, const tessel_LogOfOpening &ours)
{
    const auto firstLine = [](std::string_view text) { return text.substr(0, text.find('\n')); };
    std::unordered_map<std::string_view, std::vector<std::size_t>> byFirstLine;
    for (std::size_t r = 0; r < ours.entries.size(); ++r)
        byFirstLine[firstLine(ours.entries[r])].push_back(r);
    std::vector<bool> used(ours.entries.size(), false);
    bool header = false;
    std::size_t pos = 0;
    while (pos < file.size()) {
        const std::string_view rest = file.substr(pos);
        if (!header && !ours.header.empty() && rest.substr(0, ours.header.size()) == ours.header) {
            header = true;
            pos += ours.header.size();
            continue;
        }
        const auto candidates = byFirstLine.find(firstLine(rest));
        if (candidates == byFirstLine.end())
            return false;
        bool found = false;
        for (const std::size_t r : candidates->second) {
            const std::string &entry = ours.entries[r];
            if (!used[r] && !entry.empty() && rest.substr(0, entry.size()) == entry) {
                used[r] = true;
                pos += entry.size();
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

tessel_LogFilePlan tessel_planLogFile(std::string_view file, const tessel_LogOfOpening &ours, tessel_LogHeader header)
{
    tessel_LogFilePlan plan;
    const bool withHeader = header == tessel_LogHeader::Wanted || file.empty()
                            || (!ours.header.empty() && timesAtLineStarts(file, ours.header) > 0);
    std::string whole = withHeader ? ours.header : std::string();
    for (const std::string &entry : ours.entries)
        whole += entry;
    if (ours.entries.empty() || file == whole)
        return plan;
    if (onlyOurs(file, ours)) {
        plan.act = tessel_LogFilePlan::Act::Replace;
        plan.text = std::move(whole);
        return plan;
    }
    std::unordered_map<std::string_view, int> inFile;
    for (const std::string &entry : ours.entries)
        if (!inFile.count(entry))
            inFile[entry] = timesAtLineStarts(file, entry);
    std::string tail;
    bool firstLacking = false;
    for (std::size_t r = 0; r < ours.entries.size(); ++r) {
        int &left = inFile[ours.entries[r]];
        if (left > 0) {
            --left;
            continue;
        }
        firstLacking = firstLacking || r == 0;
        tail += ours.entries[r];
    }
    if (tail.empty())
        return plan;
    // The header before the opening's first result, as the autosave writes it, unless the file
    // has it already.
    if (!ours.header.empty() && (firstLacking || file.empty()) && timesAtLineStarts(file, ours.header) == 0)
        tail = ours.header + tail;
    plan.act = tessel_LogFilePlan::Act::Append;
    // A last line another writer (or a tear) left without its line end is ended first.
    plan.text = (!file.empty() && file.back() != '\n' ? "\n" : "") + tail;
    return plan;
}
