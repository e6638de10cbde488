#pragma once
// What a save puts into the autosaved log, judged by what the file holds. As with the curves file
// (charts/CurvesFilePlan.h) the file is the user's and may be shared: another copy of Tessel
// appending its own results, an earlier opening's results, a person with an editor. So a save
// puts in this opening's results that the file lacks (each known by its text: its record, or its
// text line, whatever the text holds) and takes nothing out:
//  - a file that holds nothing but this opening's header and results, in another order or some
//    missing, is written anew whole: every result once, in order, after the header (which a
//    Save Log also gives a file that lacks it, as the log starts empty before the first record
//    decides its form);
//  - any other file gets the results it lacks at its end, with the header before the opening's
//    first result where the file has none; it is left alone when it lacks nothing.
// How a line ends (a line feed, a carriage return and a line feed, none on the last line) never
// makes a result another's, and each of this opening's results is found once at most.
//
// Pure: the file's text and this opening's log in, the plan out. One pass over the file.

#include <string>
#include <string_view>
#include <vector>

// This opening's log as the autosaved log writes it.
struct tessel_LogOfOpening {
    std::string header;                 // the CSV form's header line with its line feed; empty for text lines
    std::vector<std::string> entries;   // result r's record or text, ending with a line feed
    // Where not empty, alsoAs[r] is the other form result r may stand in (a whole save in the
    // other form wrote it so): found as that text, it is there too.
    std::vector<std::string> alsoAs;
};

struct tessel_LogFilePlan {
    enum class Act { Nothing, Append, Replace };
    Act act = Act::Nothing;
    std::string text;   // Append: what goes on at the end; Replace: the file's new text
};

// Whether a file of this opening's own alone gets the header when it has none: a Save Log writes
// the whole log, header included; the close's catch-up only puts in results the file lacks.
enum class tessel_LogHeader { Wanted, AsTheFileHasIt };

tessel_LogFilePlan tessel_planLogFile(std::string_view file, const tessel_LogOfOpening &ours,
                                      tessel_LogHeader header = tessel_LogHeader::Wanted);
