#pragma once
// The result history of one terminal opening: one entry per result, in parallel lists, and the
// two steps of the polling worker that grow it.
//
// Threads: the polling worker appends; the GUI's saves and the chart window read. The owner
// (the terminal) keeps the history behind one lock: the worker takes it only around an append,
// a save copies the history under it and builds its file from the copy, and nobody holds it
// while waiting for the GUI or the link.
//
// Between a result's string step and its chart step the print lists hold one entry more than
// the curve lists; the chart step adds all three curves at once, so the curve lists always
// keep the same length.

#include <optional>
#include <string>
#include <vector>

#include "terminal/ResultCurves.h"
#include "terminal/ResultLines.h"
#include "terminal/TerminalRegs.h"

// Where failed autosaves put the whole log and every result's curves, in the working directory.
inline constexpr const char *TESSEL_LOG_FALLBACK_FILE = "recovered_screwdriving_log.txt";
inline constexpr const char *TESSEL_GRAPHS_FALLBACK_FILE = "recovered_graphs_CSV.csv";

struct tessel_ResultHistory {
    std::vector<std::string> tessel_PrintStrings;
    std::vector<std::optional<std::string>> tessel_PrintStringsInCSVFormat;
    std::vector<std::vector<double>> tessel_TimeValues;
    std::vector<std::vector<double>> tessel_TTChartsData;
    std::vector<std::vector<int>> tessel_TAChartsData;
    // Torque unit read when the worker started; none before.
    std::optional<tessel_ChartTUnit> tessel_ChartTUnits;
    // The newest print string; emptied when the chart window or the terminal closes.
    std::string tessel_PrintString;
    // Results, oldest first, that are in the autosaved log file. Results that went only to the
    // fall-back file (or to no file) are appended to it first, once it can be written, so each
    // result goes in once.
    int logAutosaved = 0;
    // Results, oldest first, whose curves are in the graph autosave file. Curves that went only
    // to the fall-back file are appended to it again first, once it can be written.
    int graphsAutosaved = 0;
    // An append to the graph autosave file failed and could not be cut back: the file may hold a
    // torn block of this opening's, which the next write to it takes out.
    bool graphsFileMayBeTorn = false;
    // Results, oldest first, whose failed log autosave has had its box: a later try that
    // fails again for them alone brings none, so a result brings one box.
    int logBoxedThrough = 0;

    // Empties every list (each opening, and again when the worker starts).
    void clear();

    int resultCount() const { return static_cast<int>(tessel_PrintStrings.size()); }

    // The newest result is listed but its curves are still to be read.
    bool curvesPending() const { return tessel_PrintStrings.size() > tessel_TTChartsData.size(); }
};

// Result-string step: the result joins the print lists and becomes the newest print string.
void tessel_addResultStrings(tessel_ResultHistory &history, const tessel_PrintStringPair &pair);

struct tessel_CurvesAdded {
    int lastChartInd = 0;        // index of the new curve entry (the chart window shows it)
    bool csvLineExtended = false;  // the newest CSV line now holds its curve columns
};

// Chart step, once both blocks have been read: the newest CSV line gets the curve columns and
// the three curve lists get the newest result's curves in the display unit of the history.
tessel_CurvesAdded tessel_addResultCurves(tessel_ResultHistory &history,
                                          const tessel_ChartBlock &torqueTime,
                                          const tessel_ChartBlock &torqueAngle);
