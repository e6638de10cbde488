#include "terminal/gui/ResultSteps.h"

#include "charts/gui/ChartWindow.h"
#include "core/CommonGui.h"
#include "core/GuiBridge.h"
#include "terminal/ResultStep.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/StatisticsFrame.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QAbstractButton>
#include <QScrollBar>

#include <mutex>
#include <utility>

namespace {

// Gives a save button its colour and, the first time, its command.
void enableSaveButton(QWidget *w, const std::function<void()> &command)
{
    tk::configure(w, QStringLiteral("bg"), QString::fromLatin1(mervantBlue));
    if (auto *button = qobject_cast<TkButton *>(w)) {
        if (!button->command)
            button->command = command;
    } else if (auto *plain = qobject_cast<QAbstractButton *>(w)) {
        if (!plain->property("tesselCommand").toBool()) {
            plain->setProperty("tesselCommand", true);
            QObject::connect(plain, &QAbstractButton::clicked, plain, [command] { command(); });
        }
    }
}

} // namespace

void tessel_appendTerminalText(const QString &text, const QString &tag)
{
    auto *log = qobject_cast<tessel_TerminalLog *>(tessel_TerminalText.data());
    if (!log)
        return;
    log->insertEnd(text, tag);
    // Shows the end without moving the user's selection.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

void tessel_EnableSaveButtons(int resultCount)
{
    auto *logTip = qobject_cast<ToolTip *>(tessel_BtnSavePrintString_tooltip.data());
    auto *graphsTip = qobject_cast<ToolTip *>(tessel_BtnSaveGraphs_tooltip.data());
    QWidget *saveLog = tessel_BtnSavePrintString.data();
    QWidget *saveGraphs = tessel_BtnSaveGraphs.data();
    QWidget *saveStatistics = tessel_BtnSaveStatistics.data();
    if (!logTip || !graphsTip || !saveLog || !saveGraphs || !saveStatistics)
        return;
    logTip->set_enabled(false);
    enableSaveButton(saveLog, [] { tessel_SaveStringPrint(); });
    graphsTip->setMsg(TESSEL_SAVE_GRAPHS_TIP);
    enableSaveButton(saveGraphs, [] { tessel_SaveChartsAsCsv(); });
    if (resultCount >= 2)
        enableSaveButton(saveStatistics, [] { tessel_SaveStatistics(); });
}

tessel_StepOutcome tessel_ResultStringStep(tessel_TerminalCycle &cycle)
{
    const tessel_TerminalBlock &block = TESSEL_TERMINAL_BLOCK_RESULT_STRING;
    const tessel_TerminalRequest request = tessel_buildTerminalRequest(*cycle.mb, cycle.modbusType, block);
    const mb_Reply reply = cycle.exchange(request.frame.aduBuf, request.expectedBytes);
    const auto payload = tessel_cyclePayload(*cycle.mb, cycle.modbusType, block, reply, request.frame.aduBuf);
    if (!payload)
        return tessel_StepOutcome::ReadFailed;
    // A controller that restarted after reporting the result answers with empty registers:
    // there is no result to list, and no curves to read for it.
    if (tessel_decodeTerminalText(*payload).empty())
        return tessel_StepOutcome::NoResult;

    const int resultNumber = cycle.stringCnt + 1;
    tessel_ListedResult listed;
    int resultCount = 0;
    {
        std::lock_guard lock(tessel_ResultsLock);
        listed = tessel_listResult(tessel_Results.history, tessel_Results.statistics, resultNumber,
                                   *payload);
        // Set with the append, so a save never sees the result without the flag.
        tessel_Results.tessel_hasUnsavedResult = true;
        resultCount = tessel_Results.history.resultCount();
    }
    cycle.stringCnt = resultNumber;
    cycle.chartRead = {};

    const QString line = QString::fromStdString(listed.logLine);
    const QString tag = QString::fromLatin1(listed.nok ? TESSEL_LOG_TAG_NOK : TESSEL_LOG_TAG_OK);
    guibridge::post([line, tag] { tessel_appendTerminalText(line, tag); });
    guibridge::post([resultCount] { tessel_EnableSaveButtons(resultCount); });
    tessel_ShowStatistics();
    tessel_AutoSaveStringPrint(true);
    return tessel_StepOutcome::Done;
}

tessel_StepOutcome tessel_ChartStep(tessel_TerminalCycle &cycle)
{
    bool logAutosave = false;
    {
        std::unique_lock charts(tessel_ChartsLock, std::defer_lock);
        // Reads that pass at once are made under the lock. After a failure the link may stay
        // down for a minute: the rest are read without it, so the chart window keeps answering.
        if (!cycle.chartRead.readFailed)
            charts.lock();
        bool complete = false;
        try {
            complete = tessel_readChartBlocks(*cycle.mb, cycle.modbusType, cycle.exchange, cycle.pause,
                                              cycle.chartRead);
        } catch (...) {
            cycle.chartRead.readFailed = true;
            throw;
        }
        if (!complete) {
            cycle.chartRead.readFailed = true;
            if (charts.owns_lock())
                charts.unlock();
            if (cycle.pause)
                cycle.pause();
            return tessel_StepOutcome::ChartReadFailed;
        }
        if (!charts.owns_lock())
            charts.lock();
        const tessel_ChartRead read = std::exchange(cycle.chartRead, tessel_ChartRead{});

        tessel_CurvesAdded added;
        {
            std::lock_guard results(tessel_ResultsLock);
            added = tessel_addResultCurves(tessel_Results.history, read.torqueTime, read.torqueAngle);
        }
        tessel_ChartInd = added.lastChartInd;
        tessel_ChartsOnNewCurves(added.lastChartInd, cycle.stringCnt);
        logAutosave = added.csvLineExtended;
    }
    // The autosaves may show a box and wait for it: never while holding the charts lock.
    if (logAutosave)
        tessel_AutoSaveStringPrint(false);
    if (tessel_AutoSaveGraphsCSVEnabled)
        tessel_AutoSaveGraphsCSV();
    return tessel_StepOutcome::Done;
}
