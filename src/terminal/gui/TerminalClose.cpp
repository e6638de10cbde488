#include "terminal/gui/TerminalClose.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/InputGrab.h"
#include "core/DialogService.h"
#include "core/Utility.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalServices.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <atomic>

namespace {

// "Unsaved results" questions open now: one close or quit asks one at a time.
std::atomic<int> questionsOpen{0};

class QuestionOpen {
public:
    QuestionOpen() { ++questionsOpen; }
    ~QuestionOpen() { --questionsOpen; }
    QuestionOpen(const QuestionOpen &) = delete;
    QuestionOpen &operator=(const QuestionOpen &) = delete;
};

bool unsavedResults()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.tessel_hasUnsavedResult;
}

void closeSteps()
{
    bool confirm_exit = true;
    // A close under way (the worker finishes its exchange before it removes the window) has
    // had its answer: a second press of the close button asks nothing again.
    const bool closing = tessel_TermCloseFlag && tessel_TerminalWorkerRunning;
    const bool unsaved = !closing && unsavedResults();
    if (unsaved)
        confirm_exit = tessel_AskUnsavedResults();
    if (!confirm_exit)
        return;

    tessel_CloseChartsPopup();
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.history.tessel_PrintString.clear();
    }
    if (tessel_PrintStringUpdVar)
        tessel_PrintStringUpdVar->set(QString());
    // A second close before the worker has reacted keeps the Yes of the first.
    tessel_TermCloseAsked = unsaved || (tessel_TermCloseFlag && tessel_TermCloseAsked);
    tessel_TermCloseFlag = true;

    // A worker that has ended (or never started) reads no flag: the window goes here. A worker
    // ending at this moment finds the flag raised when it ends and has the window removed then.
    if (!tessel_TerminalWorkerRunning)
        tessel_EndTerminalWithoutWorker();
}

} // namespace

bool tessel_AskUnsavedResults()
{
    const QuestionOpen open;
    DialogParentScope parent(terminalPopup.data());
    return dialogs().askYesNo(
        QStringLiteral("Unsaved results"),
        QStringLiteral("You have new unsaved screwdriving results in the log.\nAll unsaved results will be "
                       "lost.\nAre you sure you want to exit?"));
}

bool tessel_UnsavedResultsQuestionOpen()
{
    return questionsOpen.load() > 0;
}

bool tessel_TerminalMayQuit()
{
    // A close under way whose question was answered Yes: the results are given up already.
    if (!terminalPopup || (tessel_TermCloseFlag && tessel_TermCloseAsked))
        return true;
    // A result the controller has handed over counts as unsaved too, from the read of its flag
    // until its curves are in.
    bool unsaved = tessel_TerminalResultUnderWay;
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        unsaved = unsaved || tessel_Results.tessel_hasUnsavedResult || h.curvesPending();
    }
    if (!unsaved)
        return true;
    const bool yes = tessel_AskUnsavedResults();
    if (yes)
        tessel_TermCloseAsked = true;
    return yes;
}

void tessel_TerminalQuit()
{
    // The results are given up with the tool: the worker asks nothing more.
    tessel_TermCloseAsked = true;
    tessel_TermCloseFlag = true;
    tessel_CloseChartsPopup();
    // The chart window gave the grab to the terminal; nothing holds it any more.
    if (terminalPopup)
        tessel_grabRelease(terminalPopup);
}

void tessel_EndTerminalWithoutWorker()
{
    if (!terminalPopup || tessel_TerminalRemovalPending())
        return;
    tessel_DestroyTerminalPopup();
    interface_InterfaceGui *link = tessel_TerminalSvc.interfGui;
    if (link && link->selected->getInt().value_or(0) == interface_ETHERNET)
        link->scanEthSocket();
}

void closeTerminalPopup()
{
    const bool logActive = tessel_TerminalSvc.logActive;
    try {
        try {
            closeSteps();
        } catch (...) {
            utility_except_print(logActive);
        }
    } catch (...) {
        utility_except_print(logActive);
    }
}
