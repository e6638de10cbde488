#pragma once
// The state of the chart window and the live terminal that start-up creates. The windows
// themselves, the polling and the statistics fill and use it; start-up only gives every
// variable its first value (tessel_InitChartState, then tessel_InitTerminalState).

#include "core/TkVar.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QWidget>

// ---- charts ------------------------------------------------------------------------------------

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
extern std::mutex tessel_ChartsLock;
extern bool tessel_AutoSaveGraphsCSVEnabled;
extern QString tessel_GraphsCsvFilePath;

// ---- live terminal ---------------------------------------------------------------------------

extern QPointer<QWidget> terminalPopup;
extern QString tessel_terminal_window_size;
extern int tessel_terminal_window_size_w;
extern int tessel_terminal_window_size_h;
extern QString tessel_StatisticsFilePath;
extern QString tessel_PrintStringsFilePath;

extern QStringList tessel_PrintStrings;
extern std::vector<double> tessel_TimeValues;
extern std::vector<std::vector<double>> tessel_TTChartsData;
extern std::vector<std::vector<double>> tessel_TAChartsData;
extern std::vector<int> tessel_ChartTUnits;
extern QStringList tessel_PrintStringsInCSVFormat;
extern QPointer<QWidget> tessel_BtnOpenCharts;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV_tooltip;
extern bool tessel_hasUnsavedResult;
extern QPointer<QWidget> tessel_TerminalText;
extern QString tessel_PrintString;

extern std::optional<double> tessel_statistics_USL;
extern std::optional<double> tessel_statistics_LSL;
extern std::optional<double> tessel_statistics_SL;
extern std::optional<double> tessel_statistics_Cmk;
extern std::optional<QString> tessel_statistics_Notes;
extern std::vector<double> tessel_statistics_FinalTorques;
extern std::set<double> tessel_statistics_TargetTorques;
extern bool tessel_statistics_hasNOK;
extern std::optional<double> tessel_statistics_targetTorque_for_label;
extern std::optional<int> tessel_statistics_N;
extern std::optional<double> tessel_statistics_avg;
extern std::optional<double> tessel_statistics_stdev;
extern std::optional<double> tessel_statistics_min;
extern std::optional<double> tessel_statistics_max;
extern std::optional<double> tessel_statistics_spread;
extern std::optional<double> tessel_statistics_Cm;

extern QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV;
extern bool tessel_AutoSaveStringPrintEnabled;
extern QPointer<QWidget> tessel_labelAutoSaveStringPrint;
extern QPointer<QWidget> tessel_labelAutoSaveGraphsCSV;
extern QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint_tooltip;
extern QPointer<QWidget> tessel_connectionError_label;
extern TkVarPtr tessel_connectionError_label_updVar;
extern std::optional<QString> connection_interrupted_datetime;
extern std::optional<QString> connection_regained_datetime;
extern QPointer<QWidget> tessel_BtnSaveGraphs;
extern QPointer<QWidget> tessel_BtnSaveGraphs_tooltip;
extern QPointer<QWidget> tessel_BtnSavePrintString;
extern QPointer<QWidget> tessel_BtnSavePrintString_tooltip;
extern QPointer<QWidget> tessel_BtnSaveStatistics;
extern bool show_remoteCtrl_warning;
extern QString PRINTSTRING_FILE_HEADER;   // 176 comma-separated columns, no line break
extern bool tessel_TermCloseFlag;
extern int tessel_TerminalLines;
extern int tessel_NDiscreteInputs;
extern int tessel_NCoils;
extern int tessel_NRemoteCtrls;
extern std::vector<QPointer<QWidget>> tessel_DiscreteInArrayWdgs;
extern std::vector<QPointer<QWidget>> tessel_CoilsArrayWdgs;
extern std::vector<QPointer<QWidget>> tessel_RemoteCtrlsWdgs;

// A lamp of the inputs or outputs panel: its label and its colours when on and when off.
struct tessel_LampGraphic {
    QString label;
    QString onColour;
    QString offColour;
};
extern std::vector<tessel_LampGraphic> tessel_InputsGraphic;   // 20 rows
extern std::vector<tessel_LampGraphic> tessel_CoilsGraphic;    // 21 rows

extern int tessel_RemoteLeverInd;
extern int tessel_RemoteRevInd;
extern int tessel_RemoteStopInd;
extern int tessel_RemoteEscInd;
extern int tessel_RemoteOkInd;
extern int tessel_RemoteResetInd;

// A remote-control button: text, colour while active, colour, widget name and latch.
struct tessel_RemoteCtrlGraphic {
    QString text;
    QString activeColour;
    QString colour;
    QString widgetName;
    int latch = 0;
};
extern std::vector<tessel_RemoteCtrlGraphic> tessel_RemoteCtrlsGraphic;   // 6 rows

extern int TESSEL_TERMINAL_CNT_CHECK_RESULT;
extern int TESSEL_TERMINAL_CNT_READ_STR;
extern int TESSEL_TERMINAL_CNT_READ_CHARTS;
extern int TESSEL_TERMINAL_CNT_READ_INPUTS;
extern int TESSEL_TERMINAL_CNT_READ_OUTPUTS;
extern int TESSEL_TERMINAL_CHART_TT_INDEX;
extern int TESSEL_TERMINAL_CHART_TA_INDEX;

// The pictures of an autosave toggle, read at start-up (none before the application exists).
extern std::optional<QPixmap> tessel_ToggleImage_Off;
extern std::optional<QPixmap> tessel_ToggleImage_On;

// The commands of OPEN TERMINAL and OPEN MANUALS; the live terminal fills them in.
void tessel_OpenTerminalPopup();
void tessel_OpenPDFfiles();

// Start-up's steps: the terminal window's size and no terminal window; the chart state; the
// terminal state.
void tessel_InitTerminalWindowSize();
void tessel_InitChartState();
void tessel_InitTerminalState();
