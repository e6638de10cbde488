#include "terminal/gui/TerminalClose.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/InputGrab.h"
#include "core/DialogService.h"
#include "core/Utility.h"
#include "link/InterfaceGui.h"
#include "terminal/CloseQuestion.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalFiles.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalServices.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>

#include <atomic>
#include <limits>
#include <memory>
#include <string>

namespace {

// How long the main window's close waits for the reply of a read of the result flag under way.
// The link's own time-out ends that read; the bound only keeps a worker held up elsewhere from
// holding the close for good.
int flagReadBoundMs()
{
    if (interface_InterfaceGui *link = tessel_TerminalSvc.interfGui) {
        const interface_Deadlines d = link->link().deadlines();
        return 2 * (d.serialReadMs + d.tcpMs);
    }
    return 2 * (interface_SERIAL_READ_TIMEOUT_MS + interface_TCP_TIMEOUT_MS);
}

// The main window's close deciding whether the tool may end: while it is under way the worker
// starts no read of the result flag and no box of the saves opens. It lasts over the looks for
// the reply of a read under way; unless it ends in a quit, reads start again when it ends.
struct QuitDecision {
    tessel_CloseUnderWayScope underWay;
    QDeadlineTimer flagReadBound{flagReadBoundMs()};
};
std::unique_ptr<QuitDecision> decision;

void decide()
{
    // Marked before the read is looked at (and the read marked before the mark is looked at), so
    // one of the two always sees the other.
    tessel_TerminalQuitDeciding = true;
    if (!decision)
        decision = std::make_unique<QuitDecision>();
}

// quits: the tool ends, and no read starts again.
tessel_QuitAnswer endDecision(tessel_QuitAnswer answer)
{
    decision.reset();
    if (answer != tessel_QuitAnswer::Quit)
        tessel_TerminalQuitDeciding = false;
    return answer;
}

bool unsavedResults()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.unsaved();
}

// The results the terminal has listed, with the one the controller has handed over and whose
// reads are not finished: what a Yes to the question gives up.
int resultsToGiveUp()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.history.resultCount() + (tessel_TerminalResultUnderWay ? 1 : 0);
}

// The question answered Yes: the results counted now are given up.
void resultsGivenUp()
{
    tessel_TermCloseAnsweredResults = resultsToGiveUp();
    tessel_TermCloseAsked = true;
}

// askAnyway: the worker could not finish a result's reads; the question is asked for it even
// when nothing listed is unsaved. afterTheFiles: the worker asks, its files had their time.
void closeSteps(bool askAnyway, bool afterTheFiles = false)
{
    bool confirm_exit = true;
    // A close under way (the worker finishes its exchange before it removes the window) has
    // had its answer: a second press of the close button asks nothing again.
    const bool closing = tessel_TermCloseFlag && tessel_TerminalWorkerRunning;
    bool unsaved = !closing && (askAnyway || unsavedResults());
    // The terminal's files still have writes to make (another program's lock, a slow share):
    // the worker gives them their time first and asks then about what is in no file, so the
    // question never speaks of results that reach a file meanwhile. The terminal stays in
    // sight until that is decided.
    if (unsaved && !askAnyway && !afterTheFiles && tessel_TerminalWorkerRunning && !tessel_TerminalFilesIdle()) {
        tessel_TermCloseAsked = false;
        tessel_TermCloseFlag = true;
        return;
    }
    // The polling goes on while the question is open; a Yes gives up the results counted when
    // it is given.
    if (unsaved)
        confirm_exit = tessel_AskUnsavedResults();
    if (!confirm_exit)
        return;
    if (unsaved)
        resultsGivenUp();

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
    if (!tessel_TerminalWorkerRunning) {
        tessel_EndTerminalWithoutWorker();
        return;
    }
    // The worker ends once its files have caught up (10 s at most): the terminal goes from the
    // screen at once, and a box still to come sits on the main window.
    if (terminalPopup)
        terminalPopup->hide();
}

} // namespace

bool tessel_BoxOpen()
{
    return qobject_cast<QDialog *>(QApplication::activeModalWidget()) != nullptr;
}

bool tessel_TerminalMustAskBeforeEnding(bool dropped)
{
    std::lock_guard lock(tessel_ResultsLock);
    if (tessel_TermCloseAsked)
        return tessel_Results.unsaved() && tessel_Results.history.resultCount() > tessel_TermCloseAnsweredResults;
    return dropped || tessel_Results.unsaved();
}

bool tessel_AskBeforeTheTerminalEnds(bool dropped)
{
    const int generation = tessel_TerminalGeneration;
    tessel_TermCloseAsked = false;
    tessel_TermCloseFlag = false;
    const std::string text = "Unsaved results";
    return tessel_ShowSaveBox(text, [generation, dropped] {
        // A close of the person's own came first, or the terminal has gone.
        if (generation != tessel_TerminalGeneration || !terminalPopup || tessel_TermCloseFlag)
            return;
        // The terminal left the screen at the close: it is asked about, and stays on No, in sight.
        terminalPopup->show();
        const WindowInUse handler(terminalPopup.data());
        closeSteps(dropped, true);
    });
}

bool tessel_AskUnsavedResults()
{
    // One close or quit asks one at a time, and no autosave box opens over it.
    const tessel_CloseQuestionScope open;
    DialogParentScope parent(terminalPopup.data());
    return dialogs().askYesNo(
        QStringLiteral("Unsaved results"),
        QStringLiteral("You have new unsaved screwdriving results in the log.\nAll unsaved results will be "
                       "lost.\nAre you sure you want to exit?"));
}

tessel_QuitAnswer tessel_TerminalMayQuit()
{
    using Answer = tessel_QuitAnswer;
    // A close under way whose question was answered Yes: the results are given up already.
    if (!terminalPopup || (tessel_TermCloseFlag && tessel_TermCloseAsked && !tessel_TerminalMustAskBeforeEnding(false)))
        return endDecision(Answer::Quit);
    for (;;) {
        // The controller may be handing a result over in its reply to a read of the result flag:
        // no further read starts, and the reply of one under way is awaited before deciding, by
        // looking again in a moment (nothing waits inside the close). Reads start again when the
        // tool is kept, however the decision ends, and while the question is open.
        decide();
        if (tessel_TerminalFlagReadUnderWay && !decision->flagReadBound.hasExpired())
            return Answer::AfterTheFlagRead;
        // A box may have opened all the same (a question of the terminal's own close): the close
        // comes again once it is answered, as one pressed while it was open.
        if (tessel_BoxOpen())
            return endDecision(Answer::OnceTheBoxIsAnswered);
        if (!terminalPopup)
            return endDecision(Answer::Quit);
        // A result the controller has handed over counts as unsaved too, from the read of its
        // flag until its curves are in. Once the question has been answered Yes, only a result
        // listed after that answer is asked about again.
        bool unsaved = tessel_TerminalResultUnderWay;
        {
            std::lock_guard lock(tessel_ResultsLock);
            const tessel_ResultHistory &h = tessel_Results.history;
            unsaved = unsaved || tessel_Results.unsaved() || h.curvesPending();
        }
        if (!unsaved || (tessel_TermCloseAsked && resultsToGiveUp() <= tessel_TermCloseAnsweredResults))
            return endDecision(Answer::Quit);
        endDecision(Answer::Stay);
        // The polling goes on while the person answers.
        if (!tessel_AskUnsavedResults())
            return Answer::Stay;
        resultsGivenUp();
    }
}

void tessel_TerminalQuitUndecided()
{
    endDecision(tessel_QuitAnswer::Stay);
}

void tessel_TerminalQuit()
{
    // The writer's time is counted from here, once: the close's catch-up and the tool's end
    // together wait no longer than the quit's bound.
    tessel_TerminalFilesQuitting();
    // The results are given up with the tool: the worker asks nothing more.
    tessel_TermCloseAnsweredResults = std::numeric_limits<int>::max();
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

void tessel_CloseTerminalAsItsButtonDoes()
{
    const WindowInUse handler(terminalPopup.data());
    closeTerminalPopup();
}

void closeTerminalPopup()
{
    const bool logActive = tessel_TerminalSvc.logActive;
    try {
        try {
            closeSteps(false);
        } catch (...) {
            utility_except_print(logActive);
        }
    } catch (...) {
        utility_except_print(logActive);
    }
}
