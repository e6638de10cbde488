/*
 * Splits a text into lines in one pass and then finds known texts among those lines. The
 * constructor records each line's start and kind of end, and builds a separate copy only where the
 * plain form differs from the input; otherwise plain_ views the caller's text, which must outlive
 * the object. LineTexts is filled through add() and then asked through takeAt() or takeRun(),
 * which share the taken_ flags. Finish adding before taking: an id inserted ahead of `next` would
 * be passed over.
 */
#include "core/TextLines.h"

#include <algorithm>
#include <functional>

TextLines::TextLines(std::string_view text)
{
    if (text.substr(0, TEXTLINES_BYTE_ORDER_MARK.size()) == TEXTLINES_BYTE_ORDER_MARK) {
        bom_ = true;
        text.remove_prefix(TEXTLINES_BYTE_ORDER_MARK.size());
    }
    // Most files end every line in a line feed: the plain form is the text itself.
    std::size_t pos = 0;
    std::size_t plainSize = 0;
    bool same = true;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        End end = End::Lf;
        std::size_t lineEnd = nl;
        if (nl == std::string_view::npos) {
            end = End::None;
            lineEnd = text.size();
            // A carriage return last of all is a line end cut short.
            if (text.back() == '\r')
                --lineEnd;
            // The test nl > pos keeps an empty line from looking at the character before it, which
            // for the first line lies outside the text.
            same = false;
        } else if (nl > pos && text[nl - 1] == '\r') {
            end = End::CrLf;
            lineEnd = nl - 1;
            same = false;
            crlf_ = true;
        }
        starts_.push_back(plainSize);
        ends_.push_back(end);
        // The 1 is the line feed the plain form gives even an open last line: "a\r\nbc" yields
        // starts 0, 2 and 5.
        plainSize += lineEnd - pos + 1;
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    starts_.push_back(plainSize);
    if (same) {
        plain_ = text;
        return;
    }
    own_.reserve(plainSize);
    pos = 0;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        const std::size_t length = starts_[i + 1] - starts_[i] - 1;
        own_.append(text.substr(pos, length));
        own_ += '\n';
        // An open last line may push pos past the end, which does no harm because no substr
        // follows it.
        pos += length + (ends_[i] == End::CrLf ? 2 : 1);
    }
    plain_ = own_;
}

void LineTexts::add(std::string_view text, int r)
{
    if (text.empty() || text.back() != '\n')
        return;
    Results &same = byText_[text];
    // Results come in order as a rule: each goes on at the end.
    if (same.ids.empty() || same.ids.back() < r)
        same.ids.push_back(r);
    else if (const auto at = std::lower_bound(same.ids.begin(), same.ids.end(), r); *at != r)
        same.ids.insert(at, r);
    const std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // Counts are kept per first line, so "a\n" and "a\nb\n" share one entry holding 2, 1.
    std::vector<std::size_t> &counts = countsByFirstLine_[text.substr(0, text.find('\n'))];
    if (const auto at = std::lower_bound(counts.begin(), counts.end(), count, std::greater<>());
        at == counts.end() || *at != count)
        counts.insert(at, count);
}

int LineTexts::takeFirstOf(Results &results)
{
    // A result listed under several texts may have been taken through another of them, so the
    // flags are checked as well as `next`.
    while (results.next < results.ids.size() && taken_[static_cast<std::size_t>(results.ids[results.next])])
        ++results.next;
    if (results.next == results.ids.size())
        return -1;
    const int r = results.ids[results.next++];
    taken_[static_cast<std::size_t>(r)] = true;
    return r;
}

int LineTexts::takeAt(const TextLines &file, std::size_t i, std::size_t *count)
{
    const auto counts = countsByFirstLine_.find(file.line(i));
    if (counts == countsByFirstLine_.end())
        return -1;
    // Longest first: the place is the longest text's that stands there.
    for (const std::size_t lines : counts->second) {
        if (lines > file.size() - i)
            continue;
        const auto same = byText_.find(file.lines(i, lines));
        // The count may belong to another text that merely shares this first line.
        if (same == byText_.end())
            continue;
        const int r = takeFirstOf(same->second);
        if (r >= 0)
            *count = lines;
        return r;
    }
    return -1;
}

int LineTexts::takeRun(const TextLines &file, std::size_t i, std::size_t count)
{
    // Needs i no greater than size(), or the unsigned difference wraps.
    if (count == 0 || count > file.size() - i)
        return -1;
    const auto counts = countsByFirstLine_.find(file.line(i));
    if (counts == countsByFirstLine_.end()
        || std::find(counts->second.begin(), counts->second.end(), count) == counts->second.end())
        return -1;
    const auto same = byText_.find(file.lines(i, count));
    return same == byText_.end() ? -1 : takeFirstOf(same->second);
}
