#pragma once
// A file's text as lines, each with the way it ends: a line feed, a carriage return and a line
// feed (an editor on another system), or nothing (the last line of a file cut short, or written
// by a program that leaves its last line open). The judging of a shared file reads it through
// this one split, so that how a line ends never makes the line another's.
//
// The lines are kept in a plain form as well: every line ending in a single line feed, the last
// one too. A run of lines in that form is a text as this program writes it, so it can be looked
// up directly among the texts of the results.
//
// A byte-order mark before the first line (an editor that writes one) is no part of the line:
// hasByteOrderMark() says it was there, so that a file written anew keeps it.
//
// Pure. One pass over the text; no copy unless a line end differs from a line feed.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TextLines {
public:
    enum class End { Lf, CrLf, None };

    explicit TextLines(std::string_view text);
    TextLines(const TextLines &) = delete;
    TextLines &operator=(const TextLines &) = delete;

    std::size_t size() const { return ends_.size(); }

    // Line i without its end.
    std::string_view line(std::size_t i) const
    {
        return plain_.substr(starts_[i], starts_[i + 1] - starts_[i] - 1);
    }
    // Lines i to i + count - 1 in the plain form, each with its line feed.
    std::string_view lines(std::size_t i, std::size_t count) const
    {
        return plain_.substr(starts_[i], starts_[i + count] - starts_[i]);
    }
    End end(std::size_t i) const { return ends_[i]; }
    // Where line i starts in the plain form (size() gives the plain form's length).
    std::size_t startOf(std::size_t i) const { return starts_[i]; }

    // The whole text in the plain form.
    std::string_view plain() const { return plain_; }
    // The text's last line has no end.
    bool lastLineOpen() const { return !ends_.empty() && ends_.back() == End::None; }
    // Some line ends in a carriage return and a line feed.
    bool anyCrLf() const { return crlf_; }
    // The text starts with a UTF-8 byte-order mark (left out of the lines).
    bool hasByteOrderMark() const { return bom_; }

private:
    std::string own_;           // the plain form, where it is not the text itself
    std::string_view plain_;
    std::vector<std::size_t> starts_;   // where each line starts in plain_, then plain_'s size
    std::vector<End> ends_;
    bool crlf_ = false;
    bool bom_ = false;
};

inline constexpr std::string_view TEXTLINES_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Texts known beforehand (this opening's results), each a run of whole lines in the plain form,
// found where a line of a file starts. Each result is taken once, whole: of the results whose
// text stands there, the earliest not taken yet. A result may be given under more than one text
// (the forms it may stand in); taken under one, it is taken. The texts are not copied: they must
// outlive the finder.
//
// Where texts of several lengths stand at one place (a text that is the start of a longer one),
// the place is the longest one's: a text that merely starts like another never takes its place,
// and where every result of the longest is taken already, the place is a second copy, nobody's.
class LineTexts {
public:
    explicit LineTexts(std::size_t results) : taken_(results, false) {}

    // Result r may stand as text (a run of lines, each ending in a line feed).
    void add(std::string_view text, int r);

    // The result, not taken yet, whose text stands at line i of the file, and takes it; -1 when
    // none. *count is then the lines it spans.
    int takeAt(const TextLines &file, std::size_t i, std::size_t *count);

    // The result, not taken yet, whose text is exactly lines i to i + count - 1 of the file (a
    // caller that knows where a text must end there), and takes it; -1 when none.
    int takeRun(const TextLines &file, std::size_t i, std::size_t count);

    // Some text starts with this line.
    bool startsAText(std::string_view line) const { return countsByFirstLine_.count(line) > 0; }

    bool taken(int r) const { return taken_[static_cast<std::size_t>(r)]; }

private:
    struct Results {
        std::vector<int> ids;   // in order
        std::size_t next = 0;   // before it every one is taken
    };
    std::unordered_map<std::string_view, Results> byText_;
    // The line counts of the texts that start with a line, longest first: a few at most, so
    // looking a text up at a line costs its length, whatever the number of results (a caller
    // whose texts come in many lengths knows their ends and uses takeRun).
    std::unordered_map<std::string_view, std::vector<std::size_t>> countsByFirstLine_;
    std::vector<bool> taken_;

    // The earliest result of `results` not taken yet, taken; -1 when every one is.
    int takeFirstOf(Results &results);
};
