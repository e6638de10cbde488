#pragma once
// What a save puts into the autosaved curves file, judged by what the file holds. The file is
// the user's, and other writers may share it: another copy of Tessel appending its own results,
// an earlier opening's results, a person with a shell or a spreadsheet. So a save puts in the
// blocks of this opening's results that the file lacks (each result's block known by its text),
// and takes out nothing another writer put in:
//  - a file that is a curves file (header lines and whole blocks, whoever wrote them) gets the
//    blocks it lacks at its end, with a header before the opening's first result, as the
//    autosave writes it; it is left alone when it lacks nothing;
//  - a file that holds nothing but this opening's header and blocks, in another order or torn
//    (cut shorter by hand, made again by an autosave after a deletion, a failed append that
//    could not be cut back), is written anew whole: the header and every result once, in order;
//  - a torn copy of one of this opening's blocks (a block cut short, its text the start of one of
//    this opening's) in a file other writers share is taken out, everything else kept as it is;
//  - a file of one's own (any line that is neither a header nor a row of a curves block) is not
//    this program's to change: it is set aside whole, and the curves are written to the name anew.
//
// Pure: the file's text and this opening's curves in, the plan out.

#include <string>
#include <string_view>
#include <vector>

// This opening's curves as the curves file writes them.
struct tessel_CurvesOfOpening {
    std::string header;                // the header line, with its line feed
    std::vector<std::string> blocks;   // block r of result r: an empty line, then its rows
};

struct tessel_CurvesFilePlan {
    enum class Act {
        Nothing,    // the file lacks nothing
        Append,     // text goes on at the file's end
        Replace,    // text is the file's new text
        SetAside,   // the file is kept under another name; the empty file made at the name is
                    // then judged anew (and gets the header and every block)
    };
    Act act = Act::Nothing;
    std::string text;
};

tessel_CurvesFilePlan tessel_planCurvesFile(std::string_view file, const tessel_CurvesOfOpening &ours);
