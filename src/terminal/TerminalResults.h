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
#include <mutex>

#include "terminal/ResultHistory.h"
#include "terminal/Statistics.h"

struct tessel_TerminalResults {
    tessel_ResultHistory history;
    tessel_StatisticsState statistics;
    // Results not saved yet; the close handler asks about them.
    bool tessel_hasUnsavedResult = false;

    // The state of a fresh terminal (each opening).
    void reset();
};

extern std::mutex tessel_ResultsLock;
extern tessel_TerminalResults tessel_Results;
extern std::mutex tessel_ChartsLock;
extern std::mutex tessel_LogFileLock;
