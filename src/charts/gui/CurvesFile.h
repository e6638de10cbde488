#pragma once
// The keeping of the curves CSV file: the file chosen in a chooser, the graph autosave file with
// the worker's autosave step and what a save puts into it, and this opening's fall-back file.
// Everything here runs under tessel_CurvesFileLock, on whichever thread holds it (the GUI's
// actions hold tessel_ChartsLock too); no box is shown and no chooser opened here (the callers
// do that once the locks are free).
//
// The autosave step appends the curves the file does not hold yet, by count, as each result
// comes. A save with autosave on judges the file by what it holds (tessel_planCurvesFile): it puts
// in what this opening's results lack there and takes nothing out that another writer put in.
// No file is held open between writes.

#include "charts/gui/ChartWindow.h"

#include <QString>

// The curves of every result into the file chosen in a chooser (no chooser ever opens under the
// lock), replacing it whole; that file is the curves file from now on. A file the other autosave
// took while this write waited for the lock is refused, as the chooser refuses it.
// "CSV file saved correctly." is due with autosave off.
tessel_ChartsCsvSave tessel_WriteChosenCurvesLocked(const QString &chosen);

// Graph autosave switched on with no result yet: the chosen file starts empty.
tessel_ChartsCsvSave tessel_StartEmptyCurvesFileLocked(const QString &chosen);

// The worker's autosave step (and the terminal's catch-up as it closes): the curves the graph
// autosave file does not hold yet, from the oldest it missed to the newest (the header only
// with the opening's first result), appended; nothing new writes nothing. A file a failed append
// may have left torn is judged as a save judges it instead, so the torn block goes. With
// autosave off there is no file to go to (NoFileYet), unless there is nothing to write.
tessel_ChartsCsvSave tessel_AutosaveCurvesLocked(FileAppendWait wait);

// Save CSV and Save Graphs with graph autosave on, on the terminal's file writer under
// tessel_CurvesFileLock: the file gets what it lacks, judged by what it holds. A window's save
// waits for another writer's turn only briefly.
tessel_ChartsCsvSave tessel_SaveIntoCurvesAutosaveFileLocked();

// The terminal closing: the graph autosave file judged by what it holds, as a save judges it, so
// that this opening's curves another writer's rewrite took out go in again. Nothing without
// autosave or results.
tessel_ChartsCsvSave tessel_CatchUpCurvesAutosaveFileLocked();

// The curves of every result into this opening's fall-back file; wentTo is then where they went,
// with its folder. The box's note (where files found at its name went) goes to boxNote, also when
// the write failed.
tessel_ChartsCsvSave tessel_WriteCurvesFallbackLocked(QString &wentTo, QString &boxNote);
