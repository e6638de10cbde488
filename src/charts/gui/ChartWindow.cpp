#include "charts/gui/ChartWindow.h"

#include "charts/CurvesCsv.h"
#include "charts/gui/AutosaveFiles.h"
#include "charts/gui/Charts.h"
#include "charts/gui/CurvesFile.h"
#include "charts/gui/InputGrab.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/FileAppend.h"
#include "core/Guarded.h"
#include "core/GuiBridge.h"
#include "core/Utility.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/ResultsLog.h"
#include "terminal/TerminalResults.h"
#include "terminal/TerminalFiles.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

int TESSEL_PLOT_HEIGHT = 0;
int TESSEL_PLOT_WIDTH = 0;
QPointer<QWidget> tessel_BtnSaveCsv_FromChartsPupup;
QPointer<QWidget> tessel_ChartsPopup;
QPointer<QWidget> tessel_PrintStringShown;
TkVarPtr tessel_PrintStringUpdVar;
std::unique_ptr<Chart> tessel_ChartTT;
std::unique_ptr<Chart> tessel_ChartTA;
std::atomic<bool> tessel_ChartsPopupOpen = false;
std::atomic<int> tessel_ChartInd = 0;
std::vector<std::pair<QString, QVariant>> tessel_ChartDictionary;
std::atomic<bool> tessel_AutoSaveGraphsCSVEnabled = false;
QString tessel_GraphsCsvFilePath;
std::mutex tessel_GraphsPathLock;

QString tessel_GraphsCsvFilePathNow()
{
    std::lock_guard lock(tessel_GraphsPathLock);
    return tessel_GraphsCsvFilePath;
}
QPointer<QWidget> tessel_ChartsRoot;

QPointer<QWidget> terminalPopup;

bool tessel_LeftTheScreen(const QWidget *window)
{
    return window && window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden();
}

QWidget *tessel_TerminalBoxParent()
{
    return terminalPopup && !tessel_LeftTheScreen(terminalPopup) ? terminalPopup.data() : nullptr;
}
QPointer<QWidget> tessel_BtnSaveGraphs;
QPointer<QWidget> tessel_BtnSaveGraphs_tooltip;
QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV;
QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV_tooltip;
TkVarPtr tessel_labelAutoSaveGraphsCSV;
std::function<void(QWidget *, bool)> tessel_SetGraphsToggleImage;

namespace {

// The program's diagnostics switch; off, so failures of stepping are not printed.
constexpr bool kLogActive = false;

const QString kBlue = QString::fromLatin1(mervantBlue);
const QString kGrey = QString::fromLatin1(mervantGrey);
const QString kWhite = QString::fromLatin1(mervantWhite);
const QString kCommonBg = QString::fromLatin1(mervantCommonBg);

const QString kPrevName = QStringLiteral("btnPrevChart");
const QString kNextName = QStringLiteral("btnNextChart");
const QString kTimeCaption = QStringLiteral("TIME [ sec ]");
const QString kAngleCaption = QStringLiteral("ANGLE [ deg ]");

const QString kSaveTitle = QStringLiteral("Save As");
const QString kCsvFilter = QStringLiteral("CSV (comma delimited) (*.csv)");
const QString kCsvSuffix = QStringLiteral("csv");
const QString kSavedText = QStringLiteral("CSV file saved correctly.");
const QString kAutosaveErrorTitle = QStringLiteral("Autosave error");
// Names the fall-back file where it is, with its folder (the folder Tessel runs in).
const QString kFallbackText = QStringLiteral("Graph autosave failed. Graphs were saved to: %1");
const QString kBothFailedText = QStringLiteral(
    "Error autosaving graphs.\nAn attempt to save a copy to Tessel installation directory also "
    "failed.\n%1");
const QString kToggleFailedTitle = QStringLiteral("Autosave toggle failed");
// A save with autosave on found a file of one's own at the autosaved name.
const QString kSetAsideText = QStringLiteral(
    "\"%1\" held lines that are not graphs; the graphs of every result were saved to it anew.\n"
    "What that file held before was kept in:\n%2");
const QString kSetAsideNotWrittenText = QStringLiteral(
    "\"%1\" held lines that are not graphs; the graphs could not be saved to it anew.\n"
    "What that file held before was kept in:\n%2");
const QString kAutosavingText = QStringLiteral("Autosaving graphs in CSV format to: %1");

// ---- what the worker leaves for the GUI thread ---------------------------------------------

// The worker (and a save on the worker's thread) records here what the window must show; the
// GUI thread applies it. Its own small lock is never held while waiting for anything.
struct Pending {
    std::mutex mutex;
    std::optional<std::pair<int, int>> redraw;   // result index and number to show
    QString saveCsvColour;                       // the newest colour of Save CSV, or empty
};

// PREV and NEXT move the shown index at once but draw only once a run of them has been done:
// presses that waited for the lock together end on the same result with one redraw.
bool stepRedrawDue = false;

Pending &pending()
{
    static Pending p;
    return p;
}

void setSaveCsvColour(QWidget *button, const QString &colour)
{
    if (button)
        tk::configure(button, QStringLiteral("bg"), colour);
}

void redrawResult(int r, int number, bool clear);

// GUI thread: shows what the worker left. Runs before any action that waited for the lock, as
// the worker's redraw came before the moment the lock was free.
void applyPending()
{
    std::optional<std::pair<int, int>> redraw;
    QString colour;
    {
        Pending &p = pending();
        std::lock_guard lock(p.mutex);
        redraw = std::exchange(p.redraw, std::nullopt);
        colour = std::exchange(p.saveCsvColour, QString());
    }
    if (!colour.isEmpty())
        setSaveCsvColour(tessel_BtnSaveCsv_FromChartsPupup, colour);
    if (redraw && tessel_ChartTT && tessel_ChartTA) {
        stepRedrawDue = false;
        runGuarded("chart redraw", [&] { redrawResult(redraw->first, redraw->second, true); });
    }
}

// The Save CSV colour from any thread: directly on the GUI thread, else through the bridge.
void markSaveCsv(const QString &colour)
{
    {
        Pending &p = pending();
        std::lock_guard lock(p.mutex);
        p.saveCsvColour = colour;
    }
    if (guibridge::isGuiThread())
        applyPending();
    else
        guibridge::post(applyPending);
}

// ---- actions of the GUI thread that need tessel_ChartsLock -----------------------------------

struct Action {
    std::function<void()> underLock;
    std::function<void()> afterRelease;
    bool step = false;   // PREV or NEXT
};

std::deque<Action> &queue()
{
    static std::deque<Action> q;
    return q;
}
bool guiHoldsLock = false;
bool retryScheduled = false;
constexpr int kRetryMs = 5;

void drain();
void drawSteppedResult();

void scheduleRetry()
{
    if (retryScheduled || !qApp)
        return;
    retryScheduled = true;
    QTimer::singleShot(kRetryMs, qApp, [] {
        retryScheduled = false;
        drain();
    });
}

// Runs the waiting actions in order while the lock is free. A nested event loop (a dialog of
// a running action) comes back here too: it leaves the queue to the action's own loop.
void drain()
{
    applyPending();
    if (guiHoldsLock)
        return;
    while (!queue().empty()) {
        if (!tessel_ChartsLock.try_lock()) {
            scheduleRetry();
            return;
        }
        guiHoldsLock = true;
        Action action = std::move(queue().front());
        queue().pop_front();
        applyPending();
        if (action.underLock)
            runGuarded("chart window", action.underLock);
        if (stepRedrawDue && (queue().empty() || !queue().front().step))
            drawSteppedResult();
        tessel_ChartsLock.unlock();
        guiHoldsLock = false;
        if (action.afterRelease)
            runGuarded("chart window", action.afterRelease);
    }
}

void runWithChartsLock(Action action)
{
    queue().push_back(std::move(action));
    drain();
}

// ---- the window ------------------------------------------------------------------------------

// Under tessel_ChartsLock: takes the window down with everything the worker may still draw
// into. The window is forgotten first, so that even a failure part-way leaves no hidden window
// for OPEN GRAPHS to wait on.
void letGoOfWindow()
{
    const QPointer<QWidget> window = std::exchange(tessel_ChartsPopup, nullptr);
    tessel_ChartsPopupOpen = false;
    tessel_ChartTT.reset();
    tessel_ChartTA.reset();
    tessel_PrintStringShown = nullptr;
    if (window) {
        tessel_grabRelease(window);
        // Not deleted at once: Close's own click may still be under way in it.
        removeWindowWhenFree(window, [w = window.data()] {
            w->hide();
            w->deleteLater();
        });
    }
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.history.tessel_PrintString.clear();
    }
    if (tessel_PrintStringUpdVar)
        tessel_PrintStringUpdVar->set(QString());
}

// The window manager's close request acts as Close; the window is destroyed by the handler.
class ChartsPopupWindow : public QWidget {
public:
    explicit ChartsPopupWindow(QWidget *parent) : QWidget(parent, Qt::Window) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        const WindowInUse handler(this);
        tessel_CloseChartsPopup();
    }
};

QFrame *frameIn(QWidget *parent)
{
    auto *f = new QFrame(parent);
    tk::configure(f, QStringLiteral("bg"), kCommonBg);
    tk::gridOf(f);
    return f;
}

TkButton *blueButton(QWidget *parent, const QString &text, int widthChars)
{
    auto *b = new TkButton(parent);
    b->setText(text);
    b->setFont(tk::font(QStringLiteral("Calibri 12"), b->font()));
    tk::configure(b, {{QStringLiteral("bg"), kBlue}, {QStringLiteral("fg"), kWhite}});
    b->setProperty("widthChars", widthChars);
    b->setRequestedSize(tk::charsWidth(b->font(), widthChars) + 12, 0);
    return b;
}

QString labelText(int number, std::string printString)
{
    while (!printString.empty() && printString.back() == '\n')
        printString.pop_back();
    return QString::number(number) + QLatin1Char(')') + QString::fromStdString(printString);
}

// The picture of result r: the torque-time chart first, whole, then the torque-angle chart,
// both against the same torques, then the label.
void redrawResult(int r, int number, bool clear)
{
    auto times = std::make_shared<ChartValues>();
    auto angles = std::make_shared<ChartValues>();
    auto torques = std::make_shared<ChartValues>();
    QString caption;
    std::string printString;
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        const auto i = static_cast<std::size_t>(r);
        for (double t : h.tessel_TimeValues.at(i))
            times->push_back(t);
        for (double v : h.tessel_TTChartsData.at(i))
            torques->push_back(v);
        for (int a : h.tessel_TAChartsData.at(i))
            angles->push_back(static_cast<std::int64_t>(a));
        printString = h.tessel_PrintStrings.at(i);
        if (h.tessel_ChartTUnits)
            caption = QString::fromStdString(h.tessel_ChartTUnits->caption);
    }
    struct Curve {
        Chart *chart;
        const QString &xCaption;
        ChartValuesPtr x;
    };
    for (const Curve &c : {Curve{tessel_ChartTT.get(), kTimeCaption, times},
                           Curve{tessel_ChartTA.get(), kAngleCaption, angles}}) {
        if (!c.chart)
            throw std::runtime_error("the chart window is closed");
        if (clear)
            c.chart->clearChart();
        c.chart->setChartLabels(c.xCaption, caption);
        c.chart->setValues(std::nullopt, c.x, torques);
        c.chart->drawAxes();
        c.chart->plotChart();
    }
    tessel_PrintStringUpdVar->set(labelText(number, printString));
}

QWidget *rootWindow()
{
    if (tessel_ChartsRoot)
        return tessel_ChartsRoot;
    if (terminalPopup && terminalPopup->parentWidget())
        return terminalPopup->parentWidget()->window();
    return nullptr;
}

// Boxes of the curves save sit on the chart window while it is open, else on the terminal.
QWidget *saveBoxParent()
{
    if (tessel_ChartsPopupOpen && tessel_ChartsPopup)
        return tessel_ChartsPopup;
    return terminalPopup;
}

void stepChart(const QString &callingWdgName)
{
    int count = 0;
    {
        std::lock_guard lock(tessel_ResultsLock);
        count = static_cast<int>(tessel_Results.history.tessel_TTChartsData.size());
    }
    const int before = tessel_ChartInd;
    if (callingWdgName == kPrevName && before > 0)
        tessel_ChartInd = before - 1;
    else if (callingWdgName == kNextName && before < count - 1)
        tessel_ChartInd = before + 1;
    if (tessel_ChartInd != before)
        stepRedrawDue = true;
}

// Under tessel_ChartsLock, on the GUI thread: the result PREV and NEXT stepped to.
void drawSteppedResult()
{
    stepRedrawDue = false;
    if (!tessel_ChartTT || !tessel_ChartTA)
        return;
    try {
        redrawResult(tessel_ChartInd, tessel_ChartInd + 1, true);
    } catch (...) {
        utility_except_print(kLogActive);
    }
}

// ---- the curves file ------------------------------------------------------------------------

// The boxes of a write that got the curves into its file (GUI thread, the lock free): "CSV file
// saved correctly." where it asks for one; where the file found at the name was kept under another
// name, and a folder that could not be put on the disk.
// Where the file found at the curves file's name went, whether the curves then went in or not;
// empty when nothing was set aside.
QString setAsideText(const tessel_ChartsCsvSave &saved)
{
    if (saved.setAside.isEmpty())
        return {};
    const QString &text = saved.outcome == tessel_ChartsCsvSave::Outcome::Written ? kSetAsideText : kSetAsideNotWrittenText;
    return text.arg(tessel_GraphsCsvFilePathNow(), saved.setAside.join(QLatin1Char('\n')));
}

// A file set aside by the worker's autosave step or the close's catch-up: its box comes as the
// terminal's boxes do.
void showSetAsideLater(const tessel_ChartsCsvSave &saved)
{
    const QString aside = setAsideText(saved);
    if (aside.isEmpty())
        return;
    tessel_ShowSaveBox(aside.toStdString(), [aside] {
        DialogParentScope parent(tessel_TerminalBoxParent());
        dialogs().showWarning(QStringLiteral("Warning"), aside);
    });
}

void saveEveryResultsCurves(const std::function<bool()> &stillWanted);

// What a curves save of the terminal's file writer came to (Save CSV and Save Graphs, the Autosave
// Graphs switch-on): the boxes that answer the press come as the terminal's boxes do, on the
// window it was pressed on; a failure under failedTitle. A save into the autosaved file whose
// autosave went off before its turn asks for a file, as a press with autosave off does.
void showCurvesSavedLater(const tessel_ChartsCsvSave &saved, const QPointer<QWidget> &parent,
                          const std::function<bool()> &stillWanted, const QString &failedTitle = QStringLiteral("Error"))
{
    using Outcome = tessel_ChartsCsvSave::Outcome;
    if (saved.outcome == Outcome::NoFileYet) {
        guibridge::post([stillWanted] {
            if (!tessel_AutoSaveGraphsCSVEnabled)
                saveEveryResultsCurves(stillWanted);
        });
        return;
    }
    const auto box = [parent](const QString &title, const QString &text, tessel_Box::Kind kind) {
        tessel_ShowPressAnswerBox([parent, title, text, kind] {
            DialogParentScope scope(parent && !tessel_LeftTheScreen(parent) ? parent.data() : tessel_TerminalBoxParent());
            if (kind == tessel_Box::Kind::Info)
                dialogs().showInfo(title, text);
            else if (kind == tessel_Box::Kind::Warning)
                dialogs().showWarning(title, text);
            else
                dialogs().showError(title, text);
        });
    };
    if (const QString aside = setAsideText(saved); !aside.isEmpty())
        box(QStringLiteral("Warning"), aside, tessel_Box::Kind::Warning);
    if (saved.outcome == Outcome::Written && saved.savedBox)
        box(QStringLiteral("OK"), kSavedText, tessel_Box::Kind::Info);
    if (saved.outcome == Outcome::Written && !saved.notSynced.isEmpty())
        box(QStringLiteral("Error"), saved.notSynced, tessel_Box::Kind::Error);
    if (saved.outcome == Outcome::Failed)
        box(failedTitle, saved.failure, tessel_Box::Kind::Error);
}

// The curves chooser, with the lock free: the polling goes on while it is open. A file another
// autosave writes is refused with a box that says why. Nothing when cancelled or refused.
std::optional<QString> askCurvesFile(QWidget *boxParent, const QString &refusedTitle)
{
    return tessel_ChooseTerminalFile(boxParent, kSaveTitle, kCsvFilter, kCsvSuffix, tessel_AutosaveOf::Graphs,
                                     refusedTitle);
}

void showToggle(bool on)
{
    if (tessel_BtnToggleAutoSaveGraphsCSV) {
        if (tessel_SetGraphsToggleImage) {
            tessel_SetGraphsToggleImage(tessel_BtnToggleAutoSaveGraphsCSV, on);
        } else if (auto *b = qobject_cast<QAbstractButton *>(tessel_BtnToggleAutoSaveGraphsCSV.data())) {
            const QPixmap image(on ? QStringLiteral("imgs/toggle_switch_on.png")
                                   : QStringLiteral("imgs/toggle_switch_off.png"));
            b->setIcon(QIcon(image));
            b->setIconSize(image.size());
            b->setProperty("image", on ? QStringLiteral("tessel_ToggleImage_On")
                                       : QStringLiteral("tessel_ToggleImage_Off"));
        }
    }
    if (tessel_labelAutoSaveGraphsCSV)
        tessel_labelAutoSaveGraphsCSV->set(on ? kAutosavingText.arg(tessel_GraphsCsvFilePathNow()) : QString());
    if (auto *tip = qobject_cast<ToolTip *>(tessel_BtnToggleAutoSaveGraphsCSV_tooltip.data()))
        tip->set_enabled(on);
}

// Save CSV and Save Graphs: the curves of every result. With autosave off the file is chosen
// first, with the lock free (the polling goes on while the chooser is open), and written once
// the lock is free, with the curves of every result listed by then; with no result there is
// nothing to choose a file for. With autosave on, its file gets what it lacks, judged by what it
// holds, and keeps what other writers put in. stillWanted
// (none: always) tells whether the press still meets its window once the lock is free.
void saveEveryResultsCurves(const std::function<bool()> &stillWanted)
{
    std::optional<QString> chosen;
    if (!tessel_AutoSaveGraphsCSVEnabled) {
        bool anyResult = false;
        {
            std::lock_guard lock(tessel_ResultsLock);
            anyResult = !tessel_Results.history.tessel_TTChartsData.empty();
        }
        if (anyResult) {
            if (stillWanted && !stillWanted())
                return;
            chosen = askCurvesFile(saveBoxParent(), QStringLiteral("Error"));
            if (!chosen)
                return;
        }
    }
    if (chosen && stillWanted && !stillWanted())
        return;
    // A job of the terminal's file writer, after what the polling handed it, so that neither the
    // windows nor the polling's chart step wait for a file that is slow to take it. The press
    // returns at once; the job's boxes come as the terminal's boxes do.
    const QPointer<QWidget> parent = saveBoxParent();
    tessel_TerminalFilesDo([chosen, stillWanted, parent] {
        tessel_ChartsCsvSave saved;
        {
            std::lock_guard file(tessel_CurvesFileLock);
            saved = chosen ? tessel_WriteChosenCurvesLocked(*chosen) : tessel_SaveIntoCurvesAutosaveFileLocked();
        }
        showCurvesSavedLater(saved, parent, stillWanted);
    });
}

// Switching on, on the terminal's file writer under tessel_CurvesFileLock, into the file chosen
// before: the curves of every result listed by now (those listed while the chooser was open
// included), or an empty file when there are none. Autosave goes on only when that worked. The
// outcome's failure is why the chosen file could not be written: the caller hands its box to the
// boxes' gate once the lock is free, so that polling goes on while the box is open.
tessel_ChartsCsvSave switchAutosaveOn(const QString &chosen)
{
    int results = 0;
    {
        std::lock_guard lock(tessel_ResultsLock);
        // The terminal was closed and opened again before the file could be started: its curves
        // are another opening's now, and autosave does not go on.
        if (tessel_OpeningOfWrite().gone())
            return {tessel_ChartsCsvSave::Outcome::Failed,
                    QStringLiteral("The terminal was closed before \"%1\" could be started.").arg(chosen), 0, {}};
        results = static_cast<int>(tessel_ResultsOfWrite().history.tessel_TTChartsData.size());
    }
    const tessel_ChartsCsvSave saved =
        results > 0 ? tessel_WriteChosenCurvesLocked(chosen) : tessel_StartEmptyCurvesFileLocked(chosen);
    if (saved.outcome != tessel_ChartsCsvSave::Outcome::Written)
        return saved;
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_ResultsOfWrite().history.graphsAutosaved = saved.through;
    }
    tessel_AutoSaveGraphsCSVEnabled = true;
    // The toggle shows it on the GUI thread.
    guibridge::post([] {
        if (tessel_AutoSaveGraphsCSVEnabled)
            showToggle(true);
    });
    return saved;
}

// The autosave step, on the terminal's file writer under tessel_CurvesFileLock. Autosave
// switched off since the worker looked leaves everything as it is: the step is no user's save,
// and asks for no file. It waits for another program's lock on the file as long as the polling
// may.
std::optional<tessel_ChartsCsvSave> autosaveLocked()
{
    if (!tessel_AutoSaveGraphsCSVEnabled)
        return std::nullopt;
    return tessel_AutosaveCurvesLocked(FileAppendWait::ForTurn);
}

} // namespace

// ---- configuration ---------------------------------------------------------------------------

ChartDictionary tessel_chartConfigOf(const std::vector<std::pair<QString, QVariant>> &entries)
{
    ChartDictionary d;
    auto text = [](const QVariant &v) { return std::optional<QString>(v.toString()); };
    for (const auto &[key, value] : entries) {
        if (value.isNull())
            continue;
        if (key == QLatin1String("bg")) d.bg = text(value);
        else if (key == QLatin1String("height")) d.height = value.toInt();
        else if (key == QLatin1String("width")) d.width = value.toInt();
        else if (key == QLatin1String("xTicks")) d.xTicks = value.toInt();
        else if (key == QLatin1String("yTicks")) d.yTicks = value.toInt();
        else if (key == QLatin1String("xLabelTxt")) d.xLabelTxt = text(value);
        else if (key == QLatin1String("yLabelTxt")) d.yLabelTxt = text(value);
        else if (key == QLatin1String("xAxisVerticalMargin")) d.xAxisVerticalMargin = value.toInt();
        else if (key == QLatin1String("yAxisHorizontalMargin")) d.yAxisHorizontalMargin = value.toInt();
        else if (key == QLatin1String("axesColors")) d.axesColors = text(value);
        else if (key == QLatin1String("lineColor")) d.lineColor = text(value);
        else if (key == QLatin1String("withMarkers")) d.withMarkers = value.toInt();
        else if (key == QLatin1String("markersColor")) d.markersColor = text(value);
        else if (key == QLatin1String("blank")) d.blank = value.toBool();
        else if (key == QLatin1String("withLegend")) d.withLegend = value.toBool();
        else if (key == QLatin1String("withToolTip")) d.withToolTip = value.toBool();
        else if (key == QLatin1String("toolTipColor")) d.toolTipColor = text(value);
        else if (key == QLatin1String("withGrid")) d.withGrid = value.toBool();
        else if (key == QLatin1String("gridColor")) d.gridColor = text(value);
    }
    return d;
}

ChartDictionary tessel_chartWindowConfig()
{
    if (tessel_ChartDictionary.empty())
        tessel_InitChartState();
    return tessel_chartConfigOf(tessel_ChartDictionary);
}

void tessel_InitChartState()
{
    const QString blue = QString::fromLatin1(mervantBlue);
    const QString grey = QString::fromLatin1(mervantGrey);
    TESSEL_PLOT_HEIGHT = 500;
    TESSEL_PLOT_WIDTH = 1100;
    tessel_BtnSaveCsv_FromChartsPupup = nullptr;
    tessel_ChartsPopup = nullptr;
    tessel_PrintStringShown = nullptr;
    tessel_PrintStringUpdVar = TkVar::newString();
    tessel_ChartTT.reset();
    tessel_ChartTA.reset();
    tessel_ChartsPopupOpen = false;
    tessel_ChartInd = 0;
    tessel_ChartDictionary = {
        {QStringLiteral("bg"), QString::fromLatin1(mervantWhite)},
        {QStringLiteral("withToolTip"), true},
        {QStringLiteral("toolTipColor"), QString::fromLatin1(mervantRed)},
        {QStringLiteral("withGrid"), true},
        {QStringLiteral("gridColor"), grey},
        {QStringLiteral("width"), TESSEL_PLOT_WIDTH},
        {QStringLiteral("height"), TESSEL_PLOT_HEIGHT},
        {QStringLiteral("xTicks"), 5},
        {QStringLiteral("yTicks"), 5},
        {QStringLiteral("xLabelTxt"), QStringLiteral("TIME  [ sec ]")},
        {QStringLiteral("yLabelTxt"), QStringLiteral("TORQUE [ Nm ]")},
        {QStringLiteral("axesColors"), blue},
        {QStringLiteral("lineColor"), blue},
        {QStringLiteral("withMarkers"), CHART_MARKERTYPE_CIRCLE},
        {QStringLiteral("markersColor"), QString::fromLatin1(mervantOrange)},
        {QStringLiteral("withLegend"), false},
        {QStringLiteral("xAxisVerticalMargin"), 30},
        {QStringLiteral("yAxisHorizontalMargin"), 40},
        {QStringLiteral("blank"), true},
    };
    tessel_AutoSaveGraphsCSVEnabled = false;
    tessel_labelAutoSaveGraphsCSV = nullptr;
}

// ---- the window ------------------------------------------------------------------------------

namespace {

// All of the window but its showing: the frames, both charts, the buttons, the icon and the
// place.
void buildWindow(QWidget *window)
{
    QGridLayout *windowGrid = tk::gridOf(window);
    windowGrid->setSizeConstraint(QLayout::SetFixedSize);

    QFrame *outer = frameIn(window);
    tk::grid(windowGrid, outer, 0, 0);
    outer->setContentsMargins(0, 0, 10, 0);   // padx (0, 10)
    QGridLayout *outerGrid = tk::gridOf(outer);

    QFrame *top = frameIn(outer);
    tk::grid(outerGrid, top, 0, 0);
    QFrame *chartsFrame = frameIn(top);
    tk::grid(tk::gridOf(top), chartsFrame, 0, 0);
    auto *notebook = new QTabWidget(chartsFrame);
    notebook->setObjectName(QStringLiteral("chartsNotebook"));
    notebook->setProperty("style", QStringLiteral("TNotebook"));
    tk::grid(tk::gridOf(chartsFrame), notebook, 0, 0);

    const ChartDictionary config = tessel_chartConfigOf(tessel_ChartDictionary);
    auto *ttTab = new QWidget;
    notebook->addTab(ttTab, QStringLiteral("TORQUE VS TIME"));
    tk::gridOf(ttTab);
    tessel_ChartTT = std::make_unique<Chart>(ttTab, config);
    tessel_ChartTT->clearChart();
    tessel_ChartTT->setChartLabels(kTimeCaption, QStringLiteral("TORQUE"));

    auto *taTab = new QWidget;
    notebook->addTab(taTab, QStringLiteral("TORQUE VS ANGLE"));
    tk::gridOf(taTab);
    tessel_ChartTA = std::make_unique<Chart>(taTab, config);
    tessel_ChartTA->clearChart();
    tessel_ChartTA->setChartLabels(kAngleCaption, QStringLiteral("TORQUE"));

    QFrame *middle = frameIn(outer);
    tk::grid(outerGrid, middle, 1, 0, 1, 1, QString(), 0, 20);
    QGridLayout *middleGrid = tk::gridOf(middle);
    TkButton *prev = blueButton(middle, QStringLiteral("PREV"), 10);
    prev->setObjectName(kPrevName);
    tk::bind(prev, QStringLiteral("<Button-1>"),
             [](const tk::Event &e) { tessel_BtnSelChartCB(e.widget->objectName()); });
    tk::grid(middleGrid, prev, 0, 0, 1, 1, QString(), 12, 0);

    auto *label = new TkLabel(middle);
    label->setObjectName(QStringLiteral("tessel_PrintStringShown"));
    label->setFont(tk::font(QStringLiteral("Calibri 10"), label->font()));
    tk::configure(label, {{QStringLiteral("bg"), kWhite},
                          {QStringLiteral("fg"), kBlue},
                          {QStringLiteral("borderwidth"), 1},
                          {QStringLiteral("relief"), QStringLiteral("solid")}});
    label->setWidthChars(120);
    label->setText(tessel_PrintStringUpdVar->get());
    QObject::connect(tessel_PrintStringUpdVar.get(), &TkVar::changed, label, &QLabel::setText);
    tk::grid(middleGrid, label, 0, 1, 1, 1, QStringLiteral("ew"), 5, 0);
    tessel_PrintStringShown = label;

    TkButton *next = blueButton(middle, QStringLiteral("NEXT"), 10);
    next->setObjectName(kNextName);
    tk::bind(next, QStringLiteral("<Button-1>"),
             [](const tk::Event &e) { tessel_BtnSelChartCB(e.widget->objectName()); });
    tk::grid(middleGrid, next, 0, 2, 1, 1, QString(), 10, 0);

    QFrame *bottom = frameIn(outer);
    tk::grid(outerGrid, bottom, 2, 0, 1, 1, tk::kNsew, 0, 0);
    bottom->setContentsMargins(0, 0, 0, 10);   // pady (0, 10)
    QGridLayout *bottomGrid = tk::gridOf(bottom);
    QFrame *spacer = frameIn(bottom);
    spacer->setFixedWidth(1000);
    tk::grid(bottomGrid, spacer, 0, 0, 1, 1, QStringLiteral("w"));
    TkButton *saveCsv = blueButton(bottom, QStringLiteral("Save CSV"), 11);
    saveCsv->setObjectName(QStringLiteral("tessel_BtnSaveCsv_FromChartsPupup"));
    const QPointer<QWidget> thisWindow = window;
    saveCsv->command = [thisWindow] {
        // A press that waited while the window closed meets no window, as in Tk.
        saveEveryResultsCurves([thisWindow] { return thisWindow && thisWindow == tessel_ChartsPopup; });
    };
    tk::grid(bottomGrid, saveCsv, 0, 1, 1, 1, QStringLiteral("e"), 10, 0);
    tessel_BtnSaveCsv_FromChartsPupup = saveCsv;
    TkButton *close = blueButton(bottom, QStringLiteral("Close"), 11);
    close->setObjectName(QStringLiteral("btnCloseCharts"));
    close->command = [] { tessel_CloseChartsPopup(); };
    tk::grid(bottomGrid, close, 0, 2, 1, 1, QStringLiteral("e"));

    window->setWindowIcon(QIcon(QStringLiteral("imgs/favicon.ico")));
    // The window holds the input grab over the terminal: it must stay above it.
    tk::keepAbove(window, terminalPopup);
    if (QWidget *root = rootWindow())
        tk::placeWindow(window, tk::framePosition(root) + QPoint(40, 40), root);
}

// A window whose building failed never reached the screen. It must not keep the input grab:
// every click and key for the terminal and the main window would be dropped, OPEN GRAPHS
// included. It goes at once with all it holds, and the grab goes to the terminal window, as
// on closing. The opening does not take tessel_ChartsLock; neither does this, since the
// worker only ever reaches the charts through the GUI thread.
void forgetUnbuiltWindow(QWidget *window)
{
    tessel_grabRelease(window);
    if (tessel_ChartsPopup == window)
        tessel_ChartsPopup = nullptr;
    tessel_ChartsPopupOpen = false;
    tessel_ChartTT.reset();
    tessel_ChartTA.reset();
    tessel_PrintStringShown = nullptr;
    delete window;
    if (terminalPopup)
        tessel_grabSet(terminalPopup);
}

} // namespace

void tessel_OpenChartsPopup()
{
    if (tessel_ChartsPopup && tessel_ChartsPopup->isHidden()) {
        // Off the screen: closed, with its Close waiting for the lock, or left behind by a
        // Close that failed part-way, with nothing waiting for it. Either way it is let go
        // under the lock (a Close that waited has done so already) and a new window opens
        // once the lock is free.
        const QPointer<QWidget> hidden = tessel_ChartsPopup;
        runWithChartsLock({[hidden] {
                               if (hidden && hidden == tessel_ChartsPopup && hidden->isHidden())
                                   letGoOfWindow();
                           },
                           [] { tessel_OpenChartsPopup(); }});
        return;
    }
    if (tessel_ChartsPopup) {
        tessel_ChartsPopup->raise();
        return;
    }
    // The window about to be built shows the newest result itself.
    {
        Pending &p = pending();
        std::lock_guard lock(p.mutex);
        p.redraw.reset();
        p.saveCsvColour.clear();
    }

    auto *window = new ChartsPopupWindow(rootWindow());
    window->setObjectName(QStringLiteral("tessel_ChartsPopup"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    tessel_ChartsPopup = window;
    window->setWindowTitle(QStringLiteral("Plots"));
    tk::configure(window, QStringLiteral("bg"), kCommonBg);
    tessel_grabSet(window);
    try {
        buildWindow(window);
    } catch (...) {
        forgetUnbuiltWindow(window);
        throw;
    }
    tessel_ChartsPopupOpen = true;
    window->show();

    int count = 0;
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        if (!h.tessel_TTChartsData.empty() && !h.tessel_TAChartsData.empty())
            count = static_cast<int>(h.tessel_TTChartsData.size());
    }
    if (count > 0) {
        tessel_ChartInd = count - 1;
        redrawResult(count - 1, count, false);
    }
}

void tessel_BtnSelChartCB(const QString &callingWdgName)
{
    const QPointer<QWidget> window = tessel_ChartsPopup;
    runWithChartsLock({[window, callingWdgName] {
                           if (!window || window != tessel_ChartsPopup)
                               return;
                           stepChart(callingWdgName);
                       },
                       {},
                       true});
}

void tessel_CloseChartsPopup()
{
    // The window leaves the screen at once, even while the worker holds the lock: the first
    // chart read to a controller that fell silent holds it for a whole link time-out. What the
    // worker may still draw into is let go under the lock.
    if (QWidget *window = tessel_ChartsPopup; window && !window->isHidden()) {
        tessel_grabRelease(window);
        tessel_ChartsPopupOpen = false;
        window->hide();
        if (terminalPopup)
            tessel_grabSet(terminalPopup);
    }
    runWithChartsLock({[] {
                           try {
                               letGoOfWindow();
                           } catch (...) {
                               utility_except_print(true);
                           }
                       },
                       [] {
                           // The terminal window keeps the grab from now on.
                           if (terminalPopup)
                               tessel_grabSet(terminalPopup);
                       }});
}

// ---- the curves file ------------------------------------------------------------------------

void tessel_SaveChartsAsCsv()
{
    saveEveryResultsCurves({});
}

namespace {

// The autosave step, on the terminal's file writer under the curves file's lock: the curves the
// file lacks by count, or the whole history in the fall-back file with its box.
void autosaveNow()
{
    using Outcome = tessel_ChartsCsvSave::Outcome;
    const std::optional<tessel_ChartsCsvSave> newest = autosaveLocked();
    if (newest)
        showSetAsideLater(*newest);
    if (!newest || newest->outcome != Outcome::Failed)
        return;
    // The unsaved flag is cleared only by a write that got the curves somewhere. The note says
    // where files found at the fall-back name went, and where the curves went when not under
    // that name.
    QString wentTo;
    QString fallbackNote;
    const tessel_ChartsCsvSave all = tessel_WriteCurvesFallbackLocked(wentTo, fallbackNote);
    if (all.outcome == Outcome::Failed) {
        // Curves in no file stay unsaved, whatever the log or statistics saves write.
        std::lock_guard lock(tessel_ResultsLock);
        tessel_TerminalResults &results = tessel_ResultsOfWrite();
        results.curvesLost(static_cast<int>(results.history.tessel_TTChartsData.size()));
    }
    // Why the autosave file was not written, in the system's words, and whether a failed append
    // could not be cut back (it may end in a torn block). Never over the close's question: the
    // box waits for its answer.
    const bool failed = all.outcome == Outcome::Failed;
    const QString why = QLatin1Char('\n') + newest->failure;
    const QString text = failed ? kBothFailedText.arg(all.failure) + why + fallbackNote
                                : kFallbackText.arg(wentTo) + why + fallbackNote;
    tessel_ShowSaveBox(text.toStdString(), [failed, text] {
        DialogParentScope parent(tessel_TerminalBoxParent());
        if (failed)
            dialogs().showError(kAutosaveErrorTitle, text);
        else
            dialogs().showWarning(kAutosaveErrorTitle, text);
    });
}

} // namespace

void tessel_AutoSaveGraphsCSV()
{
    // The polling hands the step to the terminal's file writer and goes on.
    tessel_TerminalFilesCurvesDue();
}

namespace {

// The terminal's file writer writes the curves' autosave.
const bool handedToTheWriter = [] {
    tessel_TerminalFilesWrite({{}, tessel_WriteGraphsAutosave, {}});
    return true;
}();

} // namespace

void tessel_WriteGraphsAutosave()
{
    // The chart step's lock is not held: the polling needs it for its next result while this
    // waits for its turn at the file.
    std::lock_guard file(tessel_CurvesFileLock);
    if (tessel_AutoSaveGraphsCSVEnabled)
        tessel_TerminalFilesWriting(tessel_GraphsCsvFilePath.toStdString());
    autosaveNow();
}

void tessel_CatchUpGraphsAutosave()
{
    std::optional<tessel_ChartsCsvSave> done;
    {
        std::lock_guard file(tessel_CurvesFileLock);
        if (tessel_AutoSaveGraphsCSVEnabled)
            done = tessel_CatchUpCurvesAutosaveFileLocked();
    }
    if (done)
        showSetAsideLater(*done);
}

void tessel_ToggleAutoSaveGraphsCSV()
{
    // Off at once: a write under way (waiting for a file that does not answer, say) ends as it
    // will, and the next result's step finds autosave off. No window waits for the file.
    if (tessel_AutoSaveGraphsCSVEnabled) {
        tessel_AutoSaveGraphsCSVEnabled = false;
        showToggle(false);
        return;
    }
    // The file is chosen with the lock free: the polling goes on while the chooser is open, and
    // the results listed meanwhile go into the file when it is started.
    const std::optional<QString> chosen = askCurvesFile(terminalPopup, kToggleFailedTitle);
    if (!chosen)
        return;
    // The other choosers refuse the chosen file from now on, not only once autosave is on; the
    // switch-on looks again whether the log took it meanwhile.
    tessel_GraphsAutosaveSwitchingOnTo(*chosen);
    tessel_TerminalFilesDo([chosen = *chosen, parent = QPointer<QWidget>(terminalPopup)] {
        std::optional<tessel_ChartsCsvSave> saved;
        {
            std::lock_guard file(tessel_CurvesFileLock);
            // Switched on meanwhile (a second press whose chooser came first).
            if (!tessel_AutoSaveGraphsCSVEnabled)
                saved = switchAutosaveOn(chosen);
            tessel_GraphsAutosaveSwitchingOnTo(QString());
        }
        if (saved)
            showCurvesSavedLater(*saved, parent, {}, kToggleFailedTitle);
    });
}

// ---- the worker's side ------------------------------------------------------------------------

void tessel_ChartsOnNewCurves(int lastChartInd, int resultNumber)
{
    tessel_ChartInd = lastChartInd;
    {
        Pending &p = pending();
        std::lock_guard lock(p.mutex);
        p.redraw = std::make_pair(lastChartInd, resultNumber);
        p.saveCsvColour = kBlue;
    }
    guibridge::post(drain);
}

void tessel_ChartsMarkSaved()
{
    markSaveCsv(kGrey);
}

int tessel_ChartsActionsWaiting()
{
    return static_cast<int>(queue().size());
}
