#pragma once
// The chart window ("Plots"): the torque-time and torque-angle curves of one result of the
// open terminal at a time, and the presses that save the curves CSV file and switch its
// autosave (what they write, and the worker's autosave step, are kept in CurvesFile.h).
//
// The terminal window's graph-save widgets and the window itself are declared here too: the
// curves save and its autosave toggle act on them, and the chart window hands the input grab
// back to the terminal window when it closes.
//
// Threads. Every widget here, the two charts included, is drawn on the GUI thread only. The
// polling worker holds tessel_ChartsLock through its chart step (but not while the link is
// down: a failed chart read lets go of it) and tells the window about a new result with
// tessel_ChartsOnNewCurves; the redraw is posted to the GUI thread. The GUI
// thread never waits for tessel_ChartsLock: PREV, NEXT, Save CSV, Save Graphs, the autosave
// toggle and closing take it only when it is free, and when the worker holds it they wait in
// a queue, in the order pressed, and run as soon as the worker lets go, after the worker's
// redraw. So the user sees what a window waiting for the lock would show, without the window
// freezing.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "charts/ChartGeometry.h"
#include "core/FileAppend.h"
#include "core/TkVar.h"

class Chart;

extern int TESSEL_PLOT_HEIGHT;
extern int TESSEL_PLOT_WIDTH;
// The window's Save CSV button; it outlives the window (a guarded pointer, null once gone).
extern QPointer<QWidget> tessel_BtnSaveCsv_FromChartsPupup;
extern QPointer<QWidget> tessel_ChartsPopup;
extern QPointer<QWidget> tessel_PrintStringShown;
extern TkVarPtr tessel_PrintStringUpdVar;
// Both set exactly while the window is open (GUI thread).
extern std::unique_ptr<Chart> tessel_ChartTT;
extern std::unique_ptr<Chart> tessel_ChartTA;
// The window is open (readable from any thread).
extern std::atomic<bool> tessel_ChartsPopupOpen;
// Index in the result history of the result shown; the worker moves it to each new result
// while it holds tessel_ChartsLock. It survives from one opening to the next.
extern std::atomic<int> tessel_ChartInd;
// The chart configuration of both charts, keys in their order.
extern std::vector<std::pair<QString, QVariant>> tessel_ChartDictionary;
// The configuration record a chart is built from; a key with a null value takes its default.
ChartDictionary tessel_chartConfigOf(const std::vector<std::pair<QString, QVariant>> &entries);
// tessel_chartConfigOf(tessel_ChartDictionary), with the state of start-up when that has not
// run yet (benchmarks, pictures).
ChartDictionary tessel_chartWindowConfig();

// Graph autosave: outlives the terminal window. The path is changed only under
// tessel_CurvesFileLock and tessel_GraphsPathLock (the terminal's file writer changes it, a
// switch-on or a save into a chosen file); it is read under either, and elsewhere through
// tessel_GraphsCsvFilePathNow(). tessel_GraphsPathLock is never held while a file is written.
extern std::atomic<bool> tessel_AutoSaveGraphsCSVEnabled;
extern QString tessel_GraphsCsvFilePath;
extern std::mutex tessel_GraphsPathLock;
QString tessel_GraphsCsvFilePathNow();

// The main window: the chart window is placed 40 pixels right of and below it. Set at
// start-up; until then the terminal window's own parent window stands in.
extern QPointer<QWidget> tessel_ChartsRoot;

// The terminal window and its graph-save widgets (the terminal's opening assigns them).
extern QPointer<QWidget> terminalPopup;
// The window a box of the terminal's saves sits on: the terminal while it is shown; once its close
// was answered (the terminal goes while its files catch up), none, so the box sits on the main
// window. GUI thread.
QWidget *tessel_TerminalBoxParent();
// The window was hidden since it was shown (a window never shown, as in a test, has not).
bool tessel_LeftTheScreen(const QWidget *window);
extern QPointer<QWidget> tessel_BtnSaveGraphs;
extern QPointer<QWidget> tessel_BtnSaveGraphs_tooltip;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV_tooltip;
extern TkVarPtr tessel_labelAutoSaveGraphsCSV;
// Shows the graph autosave toggle switched on or off. The terminal window gives its own image
// setter; until it does, the toggle pictures are read from imgs/.
extern std::function<void(QWidget *toggle, bool on)> tessel_SetGraphsToggleImage;

// Start-up: the chart window's state.
void tessel_InitChartState();

// "OPEN GRAPHS" (GUI thread). Shows the newest result. A window still there but off the screen
// (its Close waits for the lock, or a Close failed part-way) is let go under the lock and a new
// one opens once the lock is free. A building that fails part-way propagates its exception and
// leaves no window: the grab goes to the terminal window, as on closing, and the next press
// builds a new one.
void tessel_OpenChartsPopup();
// A press on PREV ("btnPrevChart") or NEXT ("btnNextChart"): one result back or on, never
// past either end (GUI thread).
void tessel_BtnSelChartCB(const QString &callingWdgName);
// Closes the chart window if open and gives the input grab to the terminal window; the
// terminal's close handler calls it too (GUI thread).
void tessel_CloseChartsPopup();
// "Save Graphs" and the chart window's "Save CSV": the curves of every result (GUI thread).
// A file that cannot be written is reported in an "Error" box. The chooser and the boxes hold
// nothing the polling waits for: the file is written, with every result listed by then, once
// it is chosen. With graph autosave on, the autosaved file gets what it lacks, judged by what it
// holds (CurvesFile.h), while the windows go on.
void tessel_SaveChartsAsCsv();
// The graph autosave toggle of the terminal's save frame (GUI thread). The chooser holds nothing
// the polling waits for; the chosen file starts with the curves of every result listed once it
// is chosen.
void tessel_ToggleAutoSaveGraphsCSV();
// The worker, after its chart step: hands the autosave step to the terminal's file writer
// (TerminalFiles.h) and returns at once. On the GUI thread the step takes its turn in the queue of
// the chart lock.
void tessel_AutoSaveGraphsCSV();
// The autosave step, on the terminal's file writer, under tessel_CurvesFileLock and without the
// chart lock: appends the newest result's curves to the autosave file, after those of any
// results the file missed while it could not be written, falling back to the whole history in
// TESSEL_GRAPHS_FALLBACK_FILE. A failed append leaves the file as it was (the boxes say so when it
// could not). Does nothing once graph autosave is off.
void tessel_WriteGraphsAutosave();
// The terminal closing (the file writer, under tessel_CurvesFileLock): the curves the autosave file missed
// while it could not be written go into it once more, with no fall-back and no box; those that
// still cannot stay where they were (the fall-back file, or no file at all).
void tessel_CatchUpGraphsAutosave();

// What a write of the curves file came to (the writer runs under tessel_CurvesFileLock): written
// (results from arrayInd on, into the fall-back file, appended to the autosave file while
// autosave is on, or into the file chosen), cancelled in the save dialog, or failed.
struct tessel_ChartsCsvSave {
    // NoFileYet: the save has no file to go to under the lock (autosave was switched off
    // between the press and its turn); the caller asks for one with the lock free.
    enum class Outcome { Written, Cancelled, Failed, NoFileYet };
    Outcome outcome = Outcome::Written;
    QString failure;   // why the file could not be written
    int through = 0;   // written: the results, oldest first, whose curves the file got
    // Failed: an append that could not be cut back (the file may end in a torn block), as the
    // box says it under its own text (FileAppendFailure::boxNote); else empty.
    QString boxNote;
    // Written by a save with autosave off: "CSV file saved correctly." is due, once the lock
    // is free.
    bool savedBox = false;
    // Written, but the folder that names the new file could not be put on the disk: why.
    QString notSynced{};
    // Written after the file found at the name, which held lines of its own, was kept under
    // these names.
    QStringList setAside{};
};

// Under tessel_ChartsLock, once a file holds the curves of every result: the chart window's
// Save CSV turns grey (any thread).
void tessel_ChartsMarkSaved();

// The worker's chart step, on the worker's thread: a new result's curves are complete in the
// history (called while the worker holds tessel_ChartsLock). Marks Save CSV unsaved and has the
// open chart window show the newest result.
void tessel_ChartsOnNewCurves(int lastChartInd, int resultNumber);

// The actions still waiting for tessel_ChartsLock (GUI thread; for tests).
int tessel_ChartsActionsWaiting();
