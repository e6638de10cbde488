#pragma once
// The results of the open terminal: its result history, the statistics collected from it and
// whether any of it is still unsaved. One object for the whole program, as there is only ever
// one terminal and one polling worker.
//
// Locks:
// - tessel_ResultsLock guards tessel_Results. The polling worker takes it around an append or
//   an update; a save, the statistics frame and the chart window take it to copy what they
//   need. Nobody holds it while waiting for the GUI, a dialog or the link.
// - tessel_ChartsLock is the worker's chart-step lock: held from the first chart read to the
//   end of the redraw, so the chart window and the curves writer only ever see a result's
//   curves complete. The blocks are read into the worker's own buffer, so a chart read that
//   fails lets go of it: while the link is down the result's reads go on without it, and the
//   worker takes it again to add the complete curves and redraw. The GUI thread never waits for
//   it while the worker holds it: an action that needs it runs once the worker has let go. Not
//   re-entrant. When both are needed, tessel_ChartsLock is taken first.
// - tessel_LogFileLock keeps the results log file to one writer at a time: the worker's
//   autosave holds it from choosing what to append to the end of the append, the toggle from
//   reading the history to switching autosave on, and "Save Log" while it writes its file and
//   sets the log path. So a result is never
//   appended to a file that is being written anew, nor left out of both, nor written twice.
//   It is held around file writes only, never while waiting for the GUI, a dialog or the link;
//   it is taken before tessel_ResultsLock.
// - tessel_CurvesFileLock keeps the autosaved curves file and the curves' fall-back file to one
//   writer at a time, and with them which file is autosaved and whether autosave is on: the
//   terminal's file writer holds it through a curves autosave, its wait for its turn at the file
//   included, and the GUI's actions that write a curves file or switch its autosave hold it with
//   tessel_ChartsLock, taking both only when both are free. The file writer never holds
//   tessel_ChartsLock while it waits for a file: the polling's chart step needs that lock for its
//   next result. Taken before tessel_ResultsLock.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include "core/FallbackFile.h"
#include "terminal/ResultHistory.h"
#include "terminal/Statistics.h"

struct tessel_TerminalResults {
    tessel_ResultHistory history;
    tessel_StatisticsState statistics;
    // Results not saved yet; the close handler asks about them.
    bool tessel_hasUnsavedResult = false;
    // Results an autosave could put in no file, neither its own nor its fall-back: the first
    // logInNoFile results have a log line, and the first curvesInNoFile results curves, that no
    // file holds. They stay unsaved whatever the other saves write, until a log save (or a
    // curves save) gets them into a file.
    int logInNoFile = 0;
    int curvesInNoFile = 0;

    // Whether closing must ask: a result not saved by any save, or one an autosave lost.
    bool unsaved() const { return tessel_hasUnsavedResult || logInNoFile > 0 || curvesInNoFile > 0; }
    // An autosave could put the log lines (the curves) of the first `results` results in no file.
    void logLost(int results) { logInNoFile = std::max(logInNoFile, results); }
    void curvesLost(int results) { curvesInNoFile = std::max(curvesInNoFile, results); }
    // A file now holds the log lines (the curves) of the first `results` results.
    void logInAFile(int results)
    {
        if (results >= logInNoFile)
            logInNoFile = 0;
    }
    void curvesInAFile(int results)
    {
        if (results >= curvesInNoFile)
            curvesInNoFile = 0;
    }

    // The state of a fresh terminal (each opening).
    void reset();
};

extern std::mutex tessel_ResultsLock;
// Log autosave: on, and the file it appends to; under tessel_ResultsLock. It outlives the
// terminal window.
extern bool tessel_AutoSaveStringPrintEnabled;
extern QString tessel_PrintStringsFilePath;
// The results of the terminal as it stands now (the opening now); under tessel_ResultsLock.
extern tessel_TerminalResults tessel_Results;
extern std::mutex tessel_ChartsLock;
extern std::mutex tessel_CurvesFileLock;
extern std::mutex tessel_LogFileLock;

// One opening of the terminal, from OPEN TERMINAL to the next: its results (history, counts,
// flags) and its fall-back files. Each write handed to the terminal's file writer holds the
// opening it was handed for (TerminalFiles.h), and touches nothing of a later one: as a new
// opening begins, the one before keeps its results as they stand, in a copy of its own, for the
// writes still to come for it, and tessel_Results starts empty for the new one.
class tessel_Opening {
public:
    tessel_Opening();

    // This opening's results: tessel_Results while it is the opening now, else its own copy.
    // Under tessel_ResultsLock.
    tessel_TerminalResults &results() { return before_ ? *before_ : tessel_Results; }
    // A later opening has begun. Under tessel_ResultsLock.
    bool gone() const { return before_.has_value(); }

    // This opening's fall-back files: the log's under tessel_LogFileLock, the curves' under
    // tessel_CurvesFileLock. A file an earlier opening, run or another copy of Tessel left at
    // their names holds their results, and is set aside, never emptied, while the opening's own
    // file is never taken for a stranger's.
    FallbackFile logFallBack;
    FallbackFile graphsFallBack;

private:
    friend void tessel_BeginOpening();
    std::optional<tessel_TerminalResults> before_;
};

// Counts the openings; a change posted for an earlier window is dropped.
extern std::atomic<int> tessel_TerminalGeneration;
// The opening now (the one the terminal shows, or showed last). Any thread, any lock held.
std::shared_ptr<tessel_Opening> tessel_CurrentOpening();
// A new opening begins (OPEN TERMINAL): the one before keeps its results, tessel_Results starts
// empty, and the openings' count (tessel_TerminalGeneration) goes up, all under
// tessel_ResultsLock. GUI thread.
void tessel_BeginOpening();
// The opening a write is for: on the terminal's file writer, the one its job was handed for;
// elsewhere the opening now. The reference holds while the job (or the opening) lasts. Any
// lock may be held.
tessel_Opening &tessel_OpeningOfWrite();
// The results of the opening a write is for. Under tessel_ResultsLock.
tessel_TerminalResults &tessel_ResultsOfWrite();
// A later opening has begun since the one a write is for. Takes tessel_ResultsLock.
bool tessel_WriteForAGoneOpening();
// While it lives, the writes of this thread are for `opening` (the file writer, around a job).
class tessel_WritingFor {
public:
    explicit tessel_WritingFor(std::shared_ptr<tessel_Opening> opening);
    ~tessel_WritingFor();
    tessel_WritingFor(const tessel_WritingFor &) = delete;
    tessel_WritingFor &operator=(const tessel_WritingFor &) = delete;

private:
    std::shared_ptr<tessel_Opening> before_;
};

// The opening a write is for gets new fall-back files (its polling worker, as it starts; under
// their locks).
void tessel_NewFallbackFiles();
// Its polling worker ends: its fall-back files are no longer held open (a file deleted after the
// terminal closed frees its room, a stick it is on can be unmounted).
void tessel_LetGoOfFallbackFiles();
