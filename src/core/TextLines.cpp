#include "core/TextLines.h"

#include <algorithm>

TextLines::TextLines(std::string_view text)
{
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
            same = false;
        } else if (nl > pos && text[nl - 1] == '\r') {
            end = End::CrLf;
            lineEnd = nl - 1;
            same = false;
            crlf_ = true;
        }
        starts_.push_back(plainSize);
        ends_.push_back(end);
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
    std::vector<std::size_t> &counts = countsByFirstLine_[text.substr(0, text.find('\n'))];
    if (std::find(counts.begin(), counts.end(), count) == counts.end())
        counts.push_back(count);
}

int LineTexts::takeAt(const TextLines &file, std::size_t i, std::size_t *count)
{
    const auto counts = countsByFirstLine_.find(file.line(i));
    if (counts == countsByFirstLine_.end())
        return -1;
    for (const std::size_t lines : counts->second) {
        if (i + lines > file.size())
            continue;
        const auto same = byText_.find(file.lines(i, lines));
        if (same == byText_.end())
            continue;
        Results &results = same->second;
        while (results.next < results.ids.size() && taken_[static_cast<std::size_t>(results.ids[results.next])])
            ++results.next;
        if (results.next == results.ids.size())
            continue;
        const int r = results.ids[results.next++];
        taken_[static_cast<std::size_t>(r)] = true;
        *count = lines;
        return r;
    }
    return -1;
}
