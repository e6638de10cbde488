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

private:
    std::string own_;           // the plain form, where it is not the text itself
    std::string_view plain_;
    std::vector<std::size_t> starts_;   // where each line starts in plain_, then plain_'s size
    std::vector<End> ends_;
    bool crlf_ = false;
};

// Texts known beforehand (this opening's results), each a run of whole lines in the plain form,
// found where a line of a file starts. Each result is taken once: of the results whose text
// stands there, the earliest not taken yet. A result may be given under more than one text (the
// forms it may stand in); taken under one, it is taken. The texts are not copied: they must
// outlive the finder.
class LineTexts {
public:
    explicit LineTexts(std::size_t results) : taken_(results, false) {}

    // Result r may stand as text (a run of lines, each ending in a line feed).
    void add(std::string_view text, int r);

    // The result, not taken yet, whose text stands at line i of the file, and takes it; -1 when
    // none. *count is then the lines it spans.
    int takeAt(const TextLines &file, std::size_t i, std::size_t *count);

    bool taken(int r) const { return taken_[static_cast<std::size_t>(r)]; }

private:
    struct Results {
        std::vector<int> ids;   // in order
        std::size_t next = 0;   // before it every one is taken
    };
    std::unordered_map<std::string_view, Results> byText_;
    // The line counts of the texts that start with a line: a few at most, so looking a text up at
    // a line costs its length, whatever the number of results.
    std::unordered_map<std::string_view, std::vector<std::size_t>> countsByFirstLine_;
    std::vector<bool> taken_;
};
