#pragma once
// The live terminal's module state: the fixed values start-up creates, the window's widgets
// and text variables that each opening assigns before it starts the polling worker, and the
// flags the worker, the window's handlers and the close handler share.
//
// Widgets belong to the GUI thread: the worker changes them only through the GUI bridge.
// The results themselves (history, statistics, unsaved flag) are in terminal/TerminalResults.h;
// the chart window's state and the graph-save widgets in charts/gui/ChartWindow.h.
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <optional>
#include <vector>

#include "charts/gui/ChartWindow.h"
#include "core/TkVar.h"
#include "terminal/ConnectionNotice.h"
#include "terminal/TerminalResults.h"

// ---- fixed values ------------------------------------------------------------------------------

extern QString tessel_terminal_window_size;   // "1200x850"
extern int tessel_terminal_window_size_w;
extern int tessel_terminal_window_size_h;
extern int tessel_TerminalLines;
extern int tessel_NRemoteCtrls;
extern int tessel_RemoteLeverInd;
extern int tessel_RemoteRevInd;
extern int tessel_RemoteStopInd;
extern int tessel_RemoteEscInd;
extern int tessel_RemoteOkInd;
extern int tessel_RemoteResetInd;

// A lamp of the inputs or outputs panel: its label and its colours when on and when off.
struct tessel_LampGraphic {
    QString label;
    QString onColour;
    QString offColour;
};
extern std::vector<tessel_LampGraphic> tessel_InputsGraphic;   // 20 rows
extern std::vector<tessel_LampGraphic> tessel_CoilsGraphic;    // 21 rows

// A remote-control button: text, colour while pressed, colour, widget name and the STOP latch.
struct tessel_RemoteCtrlGraphic {
    QString text;
    QString activeColour;
    QString colour;
    QString widgetName;
    int latch = 0;
};
// The STOP row's latch lives in tessel_RemoteStopLatch (remote controls), shared with the worker.
extern std::vector<tessel_RemoteCtrlGraphic> tessel_RemoteCtrlsGraphic;   // 6 rows

// The pictures of an autosave toggle, read at start-up (none before the application exists).
extern std::optional<QPixmap> tessel_ToggleImage_Off;
extern std::optional<QPixmap> tessel_ToggleImage_On;

// ---- flags -------------------------------------------------------------------------------------

// The worker's only stop signal: false at each opening, raised by the close handler.
extern std::atomic<bool> tessel_TermCloseFlag;
// The close that raised the flag asked about unsaved results and was answered Yes: the worker
// ends without asking again. False at each opening and whenever the flag is raised unasked.
extern std::atomic<bool> tessel_TermCloseAsked;
// How many results the last Yes gave up (listed, or handed over and still being read, when the
// person answered); 0 at each opening.
extern std::atomic<int> tessel_TermCloseAnsweredResults;
// The one-time remote-control warning is still to be shown (set at each opening).
extern std::atomic<bool> show_remoteCtrl_warning;
// The polling worker has been started and has not ended yet. Only one worker polls the link:
// while it runs (or its window exists) "OPEN TERMINAL" brings the window to the front.
extern std::atomic<bool> tessel_TerminalWorkerRunning;
// The controller has handed a result over (its ready flag read 1, which clears it there) and
// the worker has not finished it yet (its string and its curves): quitting would lose it.
// Set and cleared by the worker; false at each opening and when the worker ends.
extern std::atomic<bool> tessel_TerminalResultUnderWay;
// The worker's read of the result flag is on its way: its reply may hand a result over. Set by
// the worker around that exchange; a result it hands over is under way before this clears.
extern std::atomic<bool> tessel_TerminalFlagReadUnderWay;
// The main window's close is deciding whether the tool may end: the worker starts no read of
// the result flag meanwhile, so the controller hands over no result the decision has not seen.
// Set by the decision, and cleared when it keeps the tool; false at each opening.
extern std::atomic<bool> tessel_TerminalQuitDeciding;
// Counts the openings; a change the worker posts for an earlier window is dropped.
extern std::atomic<int> tessel_TerminalGeneration;
// The red connection-loss line: its time stamps (reset by each opening, then the worker's
// alone) and the clock that stamps them (tests give fixed texts).
extern tessel_ConnectionNotice tessel_connectionNotice;
extern tessel_TimeTextSource tessel_connectionClock;
// Log autosave's switch and file: terminal/TerminalResults.h.
extern QString tessel_StatisticsFilePath;

// ---- the window's widgets and text variables (each opening replaces them) -----------------------

extern QPointer<QWidget> tessel_TerminalText;
extern QPointer<QWidget> tessel_BtnOpenCharts;
extern QPointer<QWidget> tessel_BtnSavePrintString;
extern QPointer<QWidget> tessel_BtnSavePrintString_tooltip;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint_tooltip;
extern QPointer<QWidget> tessel_BtnSaveStatistics;
extern QPointer<QWidget> tessel_connectionError_label;
extern TkVarPtr tessel_connectionError_label_updVar;   // created once at start-up
extern std::vector<QPointer<QWidget>> tessel_DiscreteInArrayWdgs;
extern std::vector<QPointer<QWidget>> tessel_CoilsArrayWdgs;
extern std::vector<QPointer<QWidget>> tessel_RemoteCtrlsWdgs;

extern TkVarPtr tessel_labelAutoSaveStringPrint;
extern TkVarPtr tessel_statistics_USL;
extern TkVarPtr tessel_statistics_LSL;
extern TkVarPtr tessel_statistics_SL;
extern TkVarPtr tessel_statistics_Cmk;
extern TkVarPtr tessel_statistics_targetTorque_for_label;
extern TkVarPtr tessel_statistics_N;
extern TkVarPtr tessel_statistics_avg;
extern TkVarPtr tessel_statistics_stdev;
extern TkVarPtr tessel_statistics_min;
extern TkVarPtr tessel_statistics_max;
extern TkVarPtr tessel_statistics_spread;
extern TkVarPtr tessel_statistics_Cm;

// Start-up's steps: the terminal window's size and no terminal window; the terminal state.
void tessel_InitTerminalWindowSize();
void tessel_InitTerminalState();
