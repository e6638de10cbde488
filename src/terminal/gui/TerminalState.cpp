/*
 * Defines the state shared by the polling worker, the window's handlers and the close handler, and
 * gives it its start-up values. The flags are atomics because the worker and the GUI thread both
 * use them, and the results are reset under their own lock. Widget pointers, text variables and
 * the lamp and button tables have no lock, so they must be set before a worker starts.
 */
#include "terminal/gui/TerminalState.h"

#include "core/CommonGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/TerminalWindow.h"

QString tessel_terminal_window_size;
int tessel_terminal_window_size_w = 0;
int tessel_terminal_window_size_h = 0;
int tessel_TerminalLines = 0;
int tessel_NRemoteCtrls = 0;
int tessel_RemoteLeverInd = 0;
int tessel_RemoteRevInd = 0;
int tessel_RemoteStopInd = 0;
int tessel_RemoteEscInd = 0;
int tessel_RemoteOkInd = 0;
int tessel_RemoteResetInd = 0;
std::vector<tessel_LampGraphic> tessel_InputsGraphic;
std::vector<tessel_LampGraphic> tessel_CoilsGraphic;
std::vector<tessel_RemoteCtrlGraphic> tessel_RemoteCtrlsGraphic;
std::optional<QPixmap> tessel_ToggleImage_Off;
std::optional<QPixmap> tessel_ToggleImage_On;

// The close handlers store tessel_TermCloseAsked before they raise this flag, so a worker that
// sees it raised also sees the answer that belongs to it.
std::atomic<bool> tessel_TermCloseFlag{false};
std::atomic<bool> tessel_TermCloseAsked{false};
// A Yes with 3 results listed and one under way stores 4, so only a fifth listed result is asked
// about again. Quitting stores the largest int, which no count can exceed.
std::atomic<int> tessel_TermCloseAnsweredResults{0};
std::atomic<bool> show_remoteCtrl_warning{false};
std::atomic<bool> tessel_TerminalWorkerRunning{false};
std::atomic<bool> tessel_TerminalResultUnderWay{false};
// This flag and tessel_TerminalQuitDeciding form a handshake: each side sets its own before it
// looks at the other's. That needs the default sequentially consistent order; with a weaker one
// both sides could miss each other.
std::atomic<bool> tessel_TerminalFlagReadUnderWay{false};
std::atomic<bool> tessel_TerminalQuitDeciding{false};
tessel_ConnectionNotice tessel_connectionNotice;
// tessel_InitTerminalState() leaves the clock alone, so one put in its place stays.
tessel_TimeTextSource tessel_connectionClock = tessel_connectionTimeNow;
QString tessel_StatisticsFilePath;

// A QPointer turns null by itself when its widget is destroyed, so a late user finds null and not
// a dangling pointer.
QPointer<QWidget> tessel_TerminalText;
QPointer<QWidget> tessel_BtnOpenCharts;
QPointer<QWidget> tessel_BtnSavePrintString;
QPointer<QWidget> tessel_BtnSavePrintString_tooltip;
QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint;
QPointer<QWidget> tessel_BtnToggleAutoSaveStringPrint_tooltip;
QPointer<QWidget> tessel_BtnSaveStatistics;
QPointer<QWidget> tessel_connectionError_label;
TkVarPtr tessel_connectionError_label_updVar;
std::vector<QPointer<QWidget>> tessel_DiscreteInArrayWdgs;
std::vector<QPointer<QWidget>> tessel_CoilsArrayWdgs;
std::vector<QPointer<QWidget>> tessel_RemoteCtrlsWdgs;

TkVarPtr tessel_labelAutoSaveStringPrint;
TkVarPtr tessel_statistics_USL;
TkVarPtr tessel_statistics_LSL;
TkVarPtr tessel_statistics_SL;
TkVarPtr tessel_statistics_Cmk;
TkVarPtr tessel_statistics_targetTorque_for_label;
TkVarPtr tessel_statistics_N;
TkVarPtr tessel_statistics_avg;
TkVarPtr tessel_statistics_stdev;
TkVarPtr tessel_statistics_min;
TkVarPtr tessel_statistics_max;
TkVarPtr tessel_statistics_spread;
TkVarPtr tessel_statistics_Cm;

namespace {

const QString kBlue = QString::fromLatin1(mervantBlue);
const QString kGrey = QString::fromLatin1(mervantGrey);
const QString kRed = QString::fromLatin1(mervantRed);
const QString kGreen = QString::fromLatin1(mervantGreen);
const QString kOrange = QString::fromLatin1(mervantOrange);

// Builds lamp rows from label and on-colour pairs; the off colour is grey for each row. An empty
// on colour stands for green: {"START", {}} lights green, {"STOP", kRed} lights red.
std::vector<tessel_LampGraphic> lamps(const std::vector<std::pair<const char *, QString>> &rows)
{
    std::vector<tessel_LampGraphic> out;
    for (const auto &[label, on] : rows)
        out.push_back({QString::fromLatin1(label), on.isEmpty() ? kGreen : on, kGrey});
    return out;
}

} // namespace

void tessel_InitTerminalWindowSize()
{
    // Only the pointer is cleared here; no window is closed by it.
    terminalPopup = nullptr;
    // The text and the two numbers hold the same size and must be changed together.
    tessel_terminal_window_size = QStringLiteral("1200x850");
    tessel_terminal_window_size_w = 1200;
    tessel_terminal_window_size_h = 850;
}

// Meant for start-up, before any opening: it overwrites unlocked globals that a running worker
// could be using.
void tessel_InitTerminalState()
{
    {
        // The inner block limits the lock to the reset of the results; nothing after it needs the
        // lock.
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.reset();
    }
    tessel_TermCloseFlag = false;
    tessel_TermCloseAsked = false;
    tessel_TermCloseAnsweredResults = 0;
    tessel_TerminalResultUnderWay = false;
    tessel_TerminalFlagReadUnderWay = false;
    tessel_TerminalQuitDeciding = false;
    // The one flag that starts raised: the warning is still owed.
    show_remoteCtrl_warning = true;
    tessel_connectionNotice.reset();
    tessel_AutoSaveStringPrintEnabled = false;
    tessel_PrintStringsFilePath.clear();
    tessel_StatisticsFilePath.clear();

    // Setting these to null deletes no widget; it only forgets them until an opening assigns new
    // ones.
    tessel_TerminalText = nullptr;
    tessel_BtnOpenCharts = nullptr;
    tessel_BtnSavePrintString = nullptr;
    tessel_BtnSavePrintString_tooltip = nullptr;
    tessel_BtnToggleAutoSaveStringPrint = nullptr;
    tessel_BtnToggleAutoSaveStringPrint_tooltip = nullptr;
    tessel_BtnSaveStatistics = nullptr;
    tessel_BtnSaveGraphs = nullptr;
    tessel_BtnSaveGraphs_tooltip = nullptr;
    tessel_BtnToggleAutoSaveGraphsCSV = nullptr;
    tessel_BtnToggleAutoSaveGraphsCSV_tooltip = nullptr;
    tessel_connectionError_label = nullptr;
    // Created here and not dropped like the text variables below, because it is made once and not
    // by each opening.
    tessel_connectionError_label_updVar = TkVar::newString();
    tessel_DiscreteInArrayWdgs.clear();
    tessel_CoilsArrayWdgs.clear();
    tessel_RemoteCtrlsWdgs.clear();
    // The list holds addresses, so reset() empties the globals themselves and not copies. They
    // stay null until an opening creates them.
    for (TkVarPtr *var : {&tessel_labelAutoSaveStringPrint, &tessel_statistics_USL,
                          &tessel_statistics_LSL, &tessel_statistics_SL, &tessel_statistics_Cmk,
                          &tessel_statistics_targetTorque_for_label, &tessel_statistics_N,
                          &tessel_statistics_avg, &tessel_statistics_stdev, &tessel_statistics_min,
                          &tessel_statistics_max, &tessel_statistics_spread, &tessel_statistics_Cm})
        var->reset();

    // The graph autosave toggle is drawn with the terminal's own toggle pictures.
    tessel_SetGraphsToggleImage = tessel_SetToggleImage;

    tessel_TerminalLines = 20;
    // Must equal the number of rows in tessel_RemoteCtrlsGraphic below.
    tessel_NRemoteCtrls = 6;
    // A row is known by its position, as labels such as "UNUSED" repeat: counted from 0, STOP is
    // row 12 here but row 6 among the coils. Adding or moving a row shifts all those after it.
    tessel_InputsGraphic = lamps({
        {"UNUSED", {}}, {"UNUSED", {}}, {"BIT1 SEQ", {}}, {"BIT2 SEQ", {}}, {"BIT3 SEQ", {}},
        {"BIT1 PR", {}}, {"BIT2 PR", {}}, {"BIT3 PR", {}}, {"BIT4 PR", {}}, {"BIT5 PR", {}},
        {"BIT6 PR", {}}, {"UNUSED", {}}, {"STOP", kRed}, {"START", {}}, {"REVERSE", {}},
        {"IN ANG", {}}, {"IN PIECE", kRed}, {"IN RST", kOrange}, {"IN ESC", kOrange}, {"IN OK", {}},
    });
    tessel_CoilsGraphic = lamps({
        {"LEVER", {}}, {"MOT ON", {}}, {"OK", {}}, {"NOK", kRed}, {"END PR", {}}, {"END SEQ", {}},
        {"STOP", kRed}, {"READY", {}}, {"ZORB05", {}}, {"UNUSED", {}}, {"BIT1 PR", {}},
        {"BIT2 PR", {}}, {"BIT3 PR", {}}, {"BIT4 PR", {}}, {"BIT5 PR", {}}, {"BIT6 PR", {}},
        {"BIT1 SEQ", {}}, {"BIT2 SEQ", {}}, {"BIT3 SEQ", {}}, {"UNUSED", {}}, {"UNUSED", {}},
    });
    // These are positions in tessel_RemoteCtrlsGraphic: index 3, for example, is its "ESC" row.
    // Reordering that table means changing these too.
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
}
