#pragma once
// The results log of the terminal: "Save Log", the "Autosave Log" toggle, and the autosave the
// polling worker runs after each result.
//
// Threads: "Save Log" and the toggle are pressed on the GUI thread: their choosers open there,
// and the file they chose is written by the terminal's file writer (TerminalFiles.h), as the
// autosaves are: the press returns at once, its save comes after what the writer was handed
// before it, and its box comes through the boxes' gate once the save is done. The log autosave
// flag and path (tessel_AutoSaveStringPrintEnabled, tessel_PrintStringsFilePath) are read and
// written under tessel_ResultsLock; writes of the log file are kept apart by
// tessel_LogFileLock. No lock is held while a dialog or a box is open. The choosers and the
// boxes sit on the terminal window.
//
// The autosaved log holds every result once, whole: autosave goes on (from the toggle, or in
// the file "Save Log" chooses while it is on) only once its file has been chosen and started
// with the log as it stands then, so a result listed while the chooser is open goes into that
// file and no box comes meanwhile; a record whose curves are still being read is appended once
// they are in, not written twice; results the file missed while it could not be written are
// appended once it can (with the next result, or when the terminal closes).
//
// A save clears tessel_hasUnsavedResult only when its file holds every result listed when the
// save began, whole, and no result has been listed since: a CSV-form log written while the
// newest result's curves are still being read leaves it set, so closing still asks.

#include "charts/gui/AutosaveFiles.h"
#include <QString>

#include <climits>

// Filter and default suffix of the log's save dialog.
extern const QString TESSEL_LOG_DIALOG_FILTER;   // "text files (*.txt)"
extern const QString TESSEL_LOG_DIALOG_SUFFIX;   // "txt"

// "Save Log": the whole log in the form the newest result decides, to a file chosen in the
// dialog, by the terminal's file writer. fromBtnAutoSave suppresses the confirmation box.
// With log autosave off the log is read as the button is pressed. With autosave on the chosen
// file is started as the toggle starts one (the log as it stands when the writer gets to it), and
// autosave goes on in it; the autosaved log itself, chosen again, is judged by what it holds
// instead: it gets this opening's results it lacks, and nothing another writer put in is taken
// out (terminal/LogFilePlan.h). A cancelled dialog shows "Unable to save report file!"; a file that
// cannot be written an "Error" box with the reason, the old file, the path and the unsaved
// flag keeping their values.
void tessel_SaveStringPrint(bool fromBtnAutoSave = false);

// The "Autosave Log" toggle: switching on saves the whole log to a chosen file (by the file
// writer, which then shows the toggle On) and appends each further result to it; switching off
// writes nothing. A cancelled or failed save leaves
// autosave off ("Autosave toggle failed" gives the reason of a failure), the results listed
// meanwhile unsaved.
void tessel_ToggleAutoSaveStringPrint();

// The worker's autosave, while log autosave is on: hands it to the terminal's file writer
// (TerminalFiles.h) and returns at once.
void tessel_AutoSaveStringPrint(bool waitForGraphs);

// The autosave itself, on the terminal's file writer: appends the results not in the log yet (a
// text line right after its string step, a record once its curves are in, waitForGraphs
// false). When the log file cannot be written the whole log goes to
// "recovered_screwdriving_log.txt" with a warning; either way the results the log file missed
// are appended first, in order, once it can be written again. It never waits for a box.
// through: only the first `through` results (those listed when it was handed over).
void tessel_WriteLogAutosave(bool waitForGraphs, int through = INT_MAX);

// The terminal closing (the worker): the autosaved log is judged by what it holds, and this
// opening's results it lacks (missed while it could not be written, or taken out by another
// writer's rewrite) go into it once more, with no fall-back and no box; those that still cannot
// stay where they were (the fall-back file, or no file at all).
void tessel_CatchUpLogAutosave();

// Draws the toggle as log autosave stands (image, tool-tip text, tool-tip switched on or off).
// GUI thread; a widget the window has not made is left out.
void tessel_ShowAutoSaveStringPrintToggle();

// Which file a chooser refuses: charts/gui/AutosaveFiles.h.
