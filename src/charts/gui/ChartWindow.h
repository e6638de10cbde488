#pragma once
// The chart window ("Plots"): the torque-time and torque-angle curves of one result of the
// open terminal at a time, and the curves CSV file with its autosave.
//
// The terminal window's graph-save widgets and the window itself are declared here too: the
// curves save and its autosave toggle act on them, and the chart window hands the input grab
// back to the terminal window when it closes.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <utility>
#include <vector>

#include "core/TkVar.h"

inline constexpr int CHART_MARKERTYPE_CIRCLE = 1;

extern int TESSEL_PLOT_HEIGHT;
extern int TESSEL_PLOT_WIDTH;
extern QPointer<QWidget> tessel_BtnSaveCsv_FromChartsPupup;
extern QPointer<QWidget> tessel_ChartsPopup;
extern QPointer<QWidget> tessel_PrintStringShown;
extern TkVarPtr tessel_PrintStringUpdVar;
extern QPointer<QWidget> tessel_ChartTT;
extern QPointer<QWidget> tessel_ChartTA;
extern bool tessel_ChartsPopupOpen;
extern int tessel_ChartInd;
// The chart configuration, keys in their order.
extern std::vector<std::pair<QString, QVariant>> tessel_ChartDictionary;
// Graph autosave: outlives the terminal window.
extern bool tessel_AutoSaveGraphsCSVEnabled;
extern QString tessel_GraphsCsvFilePath;

// The terminal window and its graph-save widgets (the terminal's opening assigns them).
extern QPointer<QWidget> terminalPopup;
extern QPointer<QWidget> tessel_BtnSaveGraphs;
extern QPointer<QWidget> tessel_BtnSaveGraphs_tooltip;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV_tooltip;
extern TkVarPtr tessel_labelAutoSaveGraphsCSV;

// Start-up: the chart window's state.
void tessel_InitChartState();

// "OPEN GRAPHS".
void tessel_OpenChartsPopup();
// Closes the chart window if open; the terminal's close handler calls it too.
void tessel_CloseChartsPopup();
// "Save Graphs" and the chart window's "Save CSV".
void tessel_SaveChartsAsCsv();
// The graph autosave toggle of the terminal's save frame.
void tessel_ToggleAutoSaveGraphsCSV();
// Appends the newest result's curves to the autosave file (the worker, after its chart step).
void tessel_AutoSaveGraphsCSV();

// The worker's chart step, on the worker's thread: a new result's curves are complete in the
// history (called while the worker holds tessel_ChartsLock). Marks Save CSV unsaved and has the
// open chart window show the newest result.
void tessel_ChartsOnNewCurves(int lastChartInd, int resultNumber);
