/*
 * Defines the variables that the terminal and chart windows share, and three functions that give
 * them their starting values. Until those functions have run, counts, indices and sizes are zero
 * and the tables are empty, so they must come before any use of this state. Each function can run
 * again: it then starts its group afresh and drops what was held in memory. Widgets are held by
 * QPointer, which turns null when the widget is destroyed, so setting one to null here forgets a
 * widget without deleting it.
 */
#include "app/SharedResultsState.h"

#include "core/CommonGui.h"

int TESSEL_PLOT_HEIGHT = 0;
int TESSEL_PLOT_WIDTH = 0;
QPointer<QWidget> tessel_BtnSaveCsv_FromChartsPupup;
QPointer<QWidget> tessel_ChartsPopup;
QPointer<QWidget> tessel_PrintStringShown;
TkVarPtr tessel_PrintStringUpdVar;
QPointer<QWidget> tessel_ChartTT;
QPointer<QWidget> tessel_ChartTA;
bool tessel_ChartsPopupOpen = false;
int tessel_ChartInd = 0;
std::vector<std::pair<QString, QVariant>> tessel_ChartDictionary;
// The three functions below do not take this lock, so they belong at a moment when no other thread
// is using the chart data.
std::mutex tessel_ChartsLock;
bool tessel_AutoSaveGraphsCSVEnabled = false;
// Not touched by tessel_InitChartState: a path chosen earlier outlasts a new start.
QString tessel_GraphsCsvFilePath;

QPointer<QWidget> terminalPopup;
QString tessel_terminal_window_size;
int tessel_terminal_window_size_w = 0;
int tessel_terminal_window_size_h = 0;
// This path and the next one also keep their values when the window size and the terminal state
// are set anew.
QString tessel_StatisticsFilePath;
QString tessel_PrintStringsFilePath;

// From here to tessel_PrintStringsInCSVFormat the lists are emptied together by
// tessel_InitTerminalState, so that no list is left holding entries of an earlier session.
QStringList tessel_PrintStrings;
std::vector<double> tessel_TimeValues;
std::vector<std::vector<double>> tessel_TTChartsData;
std::vector<std::vector<double>> tessel_TAChartsData;
std::vector<int> tessel_ChartTUnits;
QStringList tessel_PrintStringsInCSVFormat;
QPointer<QWidget> tessel_BtnOpenCharts;
QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV_tooltip;
bool tessel_hasUnsavedResult = false;
QPointer<QWidget> tessel_TerminalText;
QString tessel_PrintString;

// In these statistics an empty optional means that there is no value yet, which a plain 0.0 could
// not tell from a real result of zero.
std::optional<double> tessel_statistics_USL;
std::optional<double> tessel_statistics_LSL;
std::optional<double> tessel_statistics_SL;
std::optional<double> tessel_statistics_Cmk;
std::optional<QString> tessel_statistics_Notes;
// Keeps every value added, repeats included, in the order of arrival.
std::vector<double> tessel_statistics_FinalTorques;
// A set, so equal targets count once: adding 2.5, 2.5 and 3.0 leaves two entries. Values are
// compared as exact doubles.
std::set<double> tessel_statistics_TargetTorques;
bool tessel_statistics_hasNOK = false;
std::optional<double> tessel_statistics_targetTorque_for_label;
std::optional<int> tessel_statistics_N;
std::optional<double> tessel_statistics_avg;
std::optional<double> tessel_statistics_stdev;
std::optional<double> tessel_statistics_min;
std::optional<double> tessel_statistics_max;
std::optional<double> tessel_statistics_spread;
std::optional<double> tessel_statistics_Cm;

QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint;
QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV;
bool tessel_AutoSaveStringPrintEnabled = false;
QPointer<QWidget> tessel_labelAutoSaveStringPrint;
QPointer<QWidget> tessel_labelAutoSaveGraphsCSV;
QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint_tooltip;
QPointer<QWidget> tessel_connectionError_label;
TkVarPtr tessel_connectionError_label_updVar;
std::optional<QString> connection_interrupted_datetime;
std::optional<QString> connection_regained_datetime;
QPointer<QWidget> tessel_BtnSaveGraphs;
QPointer<QWidget> tessel_BtnSaveGraphs_tooltip;
QPointer<QWidget> tessel_BtnSavePrintString;
QPointer<QWidget> tessel_BtnSavePrintString_tooltip;
QPointer<QWidget> tessel_BtnSaveStatistics;
// False only until tessel_InitTerminalState, which turns it on.
bool show_remoteCtrl_warning = false;
QString PRINTSTRING_FILE_HEADER;
bool tessel_TermCloseFlag = false;
int tessel_TerminalLines = 0;
int tessel_NDiscreteInputs = 0;
int tessel_NCoils = 0;
int tessel_NRemoteCtrls = 0;
std::vector<QPointer<QWidget>> tessel_DiscreteInArrayWdgs;
std::vector<QPointer<QWidget>> tessel_CoilsArrayWdgs;
std::vector<QPointer<QWidget>> tessel_RemoteCtrlsWdgs;
std::vector<tessel_LampGraphic> tessel_InputsGraphic;
std::vector<tessel_LampGraphic> tessel_CoilsGraphic;
int tessel_RemoteLeverInd = 0;
int tessel_RemoteRevInd = 0;
int tessel_RemoteStopInd = 0;
int tessel_RemoteEscInd = 0;
int tessel_RemoteOkInd = 0;
int tessel_RemoteResetInd = 0;
std::vector<tessel_RemoteCtrlGraphic> tessel_RemoteCtrlsGraphic;
// These five are all 0 until tessel_InitTerminalState gives them different values; before that
// they cannot be told apart.
int TESSEL_TERMINAL_CNT_CHECK_RESULT = 0;
int TESSEL_TERMINAL_CNT_READ_STR = 0;
int TESSEL_TERMINAL_CNT_READ_CHARTS = 0;
int TESSEL_TERMINAL_CNT_READ_INPUTS = 0;
int TESSEL_TERMINAL_CNT_READ_OUTPUTS = 0;
int TESSEL_TERMINAL_CHART_TT_INDEX = 0;
int TESSEL_TERMINAL_CHART_TA_INDEX = 0;

// Optional because a QPixmap needs the application object, which does not exist yet when globals
// are constructed. The functions below leave both images alone.
std::optional<QPixmap> tessel_ToggleImage_Off;
std::optional<QPixmap> tessel_ToggleImage_On;

void tessel_OpenTerminalPopup() {}

void tessel_OpenPDFfiles() {}

namespace {

const QString kBlue = QString::fromLatin1(mervantBlue);
const QString kGrey = QString::fromLatin1(mervantGrey);
const QString kRed = QString::fromLatin1(mervantRed);
const QString kGreen = QString::fromLatin1(mervantGreen);
const QString kOrange = QString::fromLatin1(mervantOrange);

// Turns label and colour pairs into lamps. An empty colour stands for green, and the last colour
// is grey for every lamp: {"OK", {}} becomes green and grey, {"STOP", kRed} red and grey.
std::vector<tessel_LampGraphic> lamps(const std::vector<std::pair<const char *, QString>> &rows)
{
    std::vector<tessel_LampGraphic> out;
    for (const auto &[label, on] : rows)
        out.push_back({QString::fromLatin1(label), on.isEmpty() ? kGreen : on, kGrey});
    return out;
}

// Builds the comma-separated title line. It has 176 columns: 33 for the result, the torque chart's
// units and interval, 70 torque points, the angle chart's interval and 70 angle points. Titles are
// joined without quoting, so a comma inside one would shift every column after it. No line break
// is added at the end.
QString printStringHeader()
{
    QStringList columns = QStringLiteral(
        "Barcode,Result,Program nr,Program descr,Model,S/N,Target,Target units,Duration,"
        "Final Speed,OK screw count,Screw qty in program,Sequence,Seq. program index,"
        "Seq. program qty,Torque result,Peak torque,Running Torque Mode,Running Torque,"
        "Total torque,Angle result,Angle start at mode,Angle start at torque target,"
        "Angle start at angle value,Downshift mode,Downshift speed,Downshift threshold,"
        "Torque units,Angle units,Speed units,Time units,Date-Time,Notes").split(QLatin1Char(','));
    columns << QStringLiteral("Torque chart units") << QStringLiteral("Torque chart x-interval ms")
            << QStringLiteral("First torque chart point");
    // Only the first and last point have a title. The 68 blank ones between them hold the columns
    // open: torque points fill columns 36 to 105, counted from 1.
    for (int i = 0; i < 68; ++i)
        columns << QString();
    columns << QStringLiteral("Last torque chart point") << QStringLiteral("Angle chart x-interval ms")
            << QStringLiteral("First angle chart point");
    // The same for the angle points, which fill columns 107 to 176.
    for (int i = 0; i < 68; ++i)
        columns << QString();
    columns << QStringLiteral("Last angle chart point");
    return columns.join(QLatin1Char(','));
}

} // namespace

// The size is kept twice, as text and as two numbers; whoever changes one form must change the
// other, or the two disagree.
void tessel_InitTerminalWindowSize()
{
    terminalPopup = nullptr;
    tessel_terminal_window_size = QStringLiteral("1200x850");
    tessel_terminal_window_size_w = 1200;
    tessel_terminal_window_size_h = 850;
}

void tessel_InitChartState()
{
    // Height and width come first because the dictionary below copies their values; changing them
    // later does not change the dictionary.
    TESSEL_PLOT_HEIGHT = 500;
    TESSEL_PLOT_WIDTH = 1100;
    tessel_BtnSaveCsv_FromChartsPupup = nullptr;
    tessel_ChartsPopup = nullptr;
    tessel_PrintStringShown = nullptr;
    // A new variable, not the old one emptied: whatever was bound to the earlier one does not
    // follow this one.
    tessel_PrintStringUpdVar = TkVar::newString();
    tessel_ChartTT = nullptr;
    tessel_ChartTA = nullptr;
    tessel_ChartsPopupOpen = false;
    tessel_ChartInd = 0;
    // A list of pairs and not a map: it keeps this order, and adding a key a second time would
    // leave both entries in it. Assigning it whole discards settings made since the last start.
    tessel_ChartDictionary = {
        {QStringLiteral("bg"), QString::fromLatin1(mervantWhite)},
        {QStringLiteral("withToolTip"), true},
        {QStringLiteral("toolTipColor"), kRed},
        {QStringLiteral("withGrid"), true},
        {QStringLiteral("gridColor"), kGrey},
        {QStringLiteral("width"), TESSEL_PLOT_WIDTH},
        {QStringLiteral("height"), TESSEL_PLOT_HEIGHT},
        {QStringLiteral("xTicks"), 5},
        {QStringLiteral("yTicks"), 5},
        {QStringLiteral("xLabelTxt"), QStringLiteral("TIME  [ sec ]")},
        {QStringLiteral("yLabelTxt"), QStringLiteral("TORQUE [ Nm ]")},
        {QStringLiteral("axesColors"), kBlue},
        {QStringLiteral("lineColor"), kBlue},
        {QStringLiteral("withMarkers"), CHART_MARKERTYPE_CIRCLE},
        {QStringLiteral("markersColor"), kOrange},
        {QStringLiteral("withLegend"), false},
        {QStringLiteral("xAxisVerticalMargin"), 30},
        {QStringLiteral("yAxisHorizontalMargin"), 40},
        {QStringLiteral("blank"), true},
    };
    tessel_AutoSaveGraphsCSVEnabled = false;
}

// Clears the results and the unsaved mark together and asks nothing, so anything worth keeping
// must be saved before the call.
void tessel_InitTerminalState()
{
    tessel_PrintStrings.clear();
    tessel_TimeValues.clear();
    tessel_TTChartsData.clear();
    tessel_TAChartsData.clear();
    tessel_ChartTUnits.clear();
    tessel_PrintStringsInCSVFormat.clear();
    tessel_BtnOpenCharts = nullptr;
    tessel_BtnToggleAutoSaveGraphsCSV_tooltip = nullptr;
    tessel_hasUnsavedResult = false;
    tessel_TerminalText = nullptr;
    tessel_PrintString.clear();
    tessel_statistics_USL.reset();
    tessel_statistics_LSL.reset();
    tessel_statistics_SL.reset();
    tessel_statistics_Cmk.reset();
    tessel_statistics_Notes.reset();
    tessel_statistics_FinalTorques.clear();
    tessel_statistics_TargetTorques.clear();
    tessel_statistics_hasNOK = false;
    tessel_statistics_targetTorque_for_label.reset();
    tessel_statistics_N.reset();
    tessel_statistics_avg.reset();
    tessel_statistics_stdev.reset();
    tessel_statistics_min.reset();
    tessel_statistics_max.reset();
    tessel_statistics_spread.reset();
    tessel_statistics_Cm.reset();
    tessel_BtnToggleAutoSaveStringPrint = nullptr;
    tessel_BtnToggleAutoSaveGraphsCSV = nullptr;
    tessel_AutoSaveStringPrintEnabled = false;
    tessel_labelAutoSaveStringPrint = nullptr;
    tessel_labelAutoSaveGraphsCSV = nullptr;
    tessel_BtnToggleAutoSaveStringPrint_tooltip = nullptr;
    tessel_connectionError_label = nullptr;
    // Also a fresh variable, so the connection error label has to be bound to it after this call.
    tessel_connectionError_label_updVar = TkVar::newString();
    connection_interrupted_datetime.reset();
    connection_regained_datetime.reset();
    tessel_BtnSaveGraphs = nullptr;
    tessel_BtnSaveGraphs_tooltip = nullptr;
    tessel_BtnSavePrintString = nullptr;
    tessel_BtnSavePrintString_tooltip = nullptr;
    tessel_BtnSaveStatistics = nullptr;
    show_remoteCtrl_warning = true;
    // Stored ready-made, so writing a file does not build the 176 columns again.
    PRINTSTRING_FILE_HEADER = printStringHeader();
    tessel_TermCloseFlag = false;
    tessel_TerminalLines = 20;
    // This count and the next two must match the tables filled below: 20 inputs, 21 coils and 6
    // remote controls. A lamp added to a table needs its count raised too.
    tessel_NDiscreteInputs = 20;
    tessel_NCoils = 21;
    tessel_NRemoteCtrls = 6;
    tessel_DiscreteInArrayWdgs.clear();
    tessel_CoilsArrayWdgs.clear();
    tessel_RemoteCtrlsWdgs.clear();
    // Position identifies a lamp, as three of them share the label UNUSED. Those rows hold the
    // places of the others: STOP is at index 12, counted from 0, and removing the UNUSED row
    // before it would move it to 11.
    tessel_InputsGraphic = lamps({
        {"UNUSED", {}}, {"UNUSED", {}}, {"BIT1 SEQ", {}}, {"BIT2 SEQ", {}}, {"BIT3 SEQ", {}},
        {"BIT1 PR", {}}, {"BIT2 PR", {}}, {"BIT3 PR", {}}, {"BIT4 PR", {}}, {"BIT5 PR", {}},
        {"BIT6 PR", {}}, {"UNUSED", {}}, {"STOP", kRed}, {"START", {}}, {"REVERSE", {}},
        {"IN ANG", {}}, {"IN PIECE", kRed}, {"IN RST", kOrange}, {"IN ESC", kOrange}, {"IN OK", {}},
    });
    // The order differs from the inputs: here the program bits (10 to 15) come before the sequence
    // bits (16 to 18), while among the inputs the sequence bits (2 to 4) come first. An index into
    // one table is therefore no use in the other.
    tessel_CoilsGraphic = lamps({
        {"LEVER", {}}, {"MOT ON", {}}, {"OK", {}}, {"NOK", kRed}, {"END PR", {}}, {"END SEQ", {}},
        {"STOP", kRed}, {"READY", {}}, {"ZORB05", {}}, {"UNUSED", {}}, {"BIT1 PR", {}},
        {"BIT2 PR", {}}, {"BIT3 PR", {}}, {"BIT4 PR", {}}, {"BIT5 PR", {}}, {"BIT6 PR", {}},
        {"BIT1 SEQ", {}}, {"BIT2 SEQ", {}}, {"BIT3 SEQ", {}}, {"UNUSED", {}}, {"UNUSED", {}},
    });
    // These six are the positions of the rows in tessel_RemoteCtrlsGraphic just below, from LEVER
    // at 0 to RESET at 5. Reordering the rows means changing these numbers with them.
    tessel_RemoteLeverInd = 0;
    tessel_RemoteRevInd = 1;
    tessel_RemoteStopInd = 2;
    tessel_RemoteEscInd = 3;
    tessel_RemoteOkInd = 4;
    tessel_RemoteResetInd = 5;
    tessel_RemoteCtrlsGraphic = {
        {QStringLiteral("LEVER"), kGreen, kBlue, QStringLiteral("lever"), 0},
        {QStringLiteral("REVERSE"), kGreen, kBlue, QStringLiteral("reverse"), 0},
        {QStringLiteral("STOP"), kRed, kBlue, QStringLiteral("stop"), 0},
        {QStringLiteral("ESC"), kGreen, kBlue, QStringLiteral("esc"), 0},
        {QStringLiteral("OK"), kGreen, kBlue, QStringLiteral("ok"), 0},
        {QStringLiteral("RESET"), kOrange, kBlue, QStringLiteral("reset"), 0},
    };
    // Five different values, 0 to 4, in place of the zeros they were defined with; two equal ones
    // could not be told apart.
    TESSEL_TERMINAL_CNT_CHECK_RESULT = 0;
    TESSEL_TERMINAL_CNT_READ_STR = 1;
    TESSEL_TERMINAL_CNT_READ_CHARTS = 2;
    TESSEL_TERMINAL_CNT_READ_INPUTS = 3;
    TESSEL_TERMINAL_CNT_READ_OUTPUTS = 4;
    TESSEL_TERMINAL_CHART_TT_INDEX = 0;
    TESSEL_TERMINAL_CHART_TA_INDEX = 1;
}
