#include "terminal/gui/TerminalWorker.h"

#include "charts/gui/ChartWindow.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/Utility.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/RemoteControls.h"
#include "terminal/gui/ResultSteps.h"
#include "terminal/gui/TerminalClose.h"
#include "terminal/TerminalFiles.h"
#include "terminal/gui/TerminalServices.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <chrono>
#include <exception>
#include <thread>

std::atomic<int> tessel_TerminalRescanRetryMs{1000};

namespace {

bool programEnding()
{
    return !guibridge::isInstalled();
}

// Runs fn on the GUI thread for this run's window only (a later opening has its own).
void onOwnWindow(int generation, const std::function<void()> &fn)
{
    guibridge::invoke([&] {
        if (generation == tessel_TerminalGeneration)
            fn();
    });
}

// Removes this run's window; true when there was one.
bool destroyWindow(int generation)
{
    bool had = false;
    onOwnWindow(generation, [&] {
        had = terminalPopup && !tessel_TerminalRemovalPending();
        tessel_DestroyTerminalPopup();
    });
    return had;
}

// Marks the worker ended, last of all. A close that came while the run was ending unexpectedly
// found the worker still running and left the window to it: the window goes now.
class RunEnd {
public:
    explicit RunEnd(int generation) : generation_(generation) {}
    ~RunEnd()
    {
        tessel_TerminalResultUnderWay = false;
        tessel_TerminalWorkerRunning = false;
        const int generation = generation_;
        guibridge::post([generation] {
            if (generation == tessel_TerminalGeneration && tessel_TermCloseFlag && terminalPopup)
                tessel_EndTerminalWithoutWorker();
        });
    }
    RunEnd(const RunEnd &) = delete;
    RunEnd &operator=(const RunEnd &) = delete;

private:
    int generation_;
};

// The exchange every step uses: whatever the port or socket throws reaches the step as a link
// failure, and a program that is ending sends nothing more.
tessel_Exchange linkExchange(interface_InterfaceGui *link)
{
    return [link](const mb_Bytes &frame, int expectedBytes) -> mb_Reply {
        if (programEnding())
            throw interface_LinkError("the program is ending");
        try {
            return link->SendAndReceive(frame, expectedBytes);
        } catch (const interface_LinkError &) {
            throw;
        } catch (const std::exception &e) {
            throw interface_LinkError(e.what());
        }
    };
}

// The polling cycle's exchange. A closed port is a lost link like a failed one: the pass
// re-scans, so that while the link is down every pass really tries to reopen it.
tessel_Exchange pollingExchange(interface_InterfaceGui *link)
{
    return [exchange = linkExchange(link)](const mb_Bytes &frame, int expectedBytes) -> mb_Reply {
        mb_Reply reply = exchange(frame, expectedBytes);
        if (!reply)
            throw interface_LinkError("the port is not open");
        return reply;
    };
}

void updateConnectionLine(interface_InterfaceGui *link, const TkVarPtr &line, int generation)
{
    const bool up = link->checkInterfaceStatus();
    const bool ethernet = link->selected->getInt().value_or(0) == interface_ETHERNET;
    if (!_update_connectionError_label(tessel_connectionNotice, up, ethernet, tessel_connectionClock) || !line)
        return;
    guibridge::post([line, generation, text = QString::fromStdString(tessel_connectionNotice.text)] {
        if (generation == tessel_TerminalGeneration)
            line->set(text);
    });
}

tessel_StepOutcome runStep(tessel_TerminalCycle &cycle)
{
    switch (cycle.cnt) {
    case TESSEL_TERMINAL_CNT_CHECK_RESULT: return tessel_CheckResultStep(cycle);
    case TESSEL_TERMINAL_CNT_READ_STR: return tessel_ResultStringStep(cycle);
    case TESSEL_TERMINAL_CNT_READ_CHARTS: return tessel_ChartStep(cycle);
    case TESSEL_TERMINAL_CNT_READ_INPUTS: return tessel_LampStep(cycle, false);
    case TESSEL_TERMINAL_CNT_READ_OUTPUTS: return tessel_LampStep(cycle, true);
    default: break;
    }
    // A counter out of range starts the cycle over.
    cycle.cnt = TESSEL_TERMINAL_CNT_READ_OUTPUTS;
    return tessel_StepOutcome::Done;
}

// Marks the read of the result flag under way while it lives.
class FlagReadUnderWay {
public:
    FlagReadUnderWay() { tessel_TerminalFlagReadUnderWay = true; }
    ~FlagReadUnderWay() { tessel_TerminalFlagReadUnderWay = false; }
    FlagReadUnderWay(const FlagReadUnderWay &) = delete;
    FlagReadUnderWay &operator=(const FlagReadUnderWay &) = delete;
};

// A result is under way from its flag's read until its curves are in.
bool resultUnderWay(const tessel_TerminalCycle &cycle)
{
    return cycle.cnt == TESSEL_TERMINAL_CNT_READ_STR || cycle.cnt == TESSEL_TERMINAL_CNT_READ_CHARTS;
}

// Passes until the terminal is closing. A result under way when the close comes is finished
// while its controller answers (its string, its curves and its autosaves), unless the program
// is ending. A reply that fails its test still says the controller is there: that read is made
// again as the cycle makes it, up to tessel_TERMINAL_ERRMAX failed attempts in a row. A request
// that gets nothing back at all, or an exchange that raises, ends the passes at once (no
// re-scan), so the window goes once the exchange under way has ended. Returns true when a
// result under way had to be dropped.
bool pollUntilClosing(tessel_TerminalCycle &cycle, interface_InterfaceGui *link, const TkVarPtr &line)
{
    const auto dropsAResult = [&cycle] { return !programEnding() && resultUnderWay(cycle); };
    int failedWhileClosing = 0;
    for (;;) {
        if (cycle.closing() && !dropsAResult())
            return false;
        updateConnectionLine(link, line, cycle.generation);
        const int blocksBefore = cycle.chartRead.blocksRead;
        tessel_StepOutcome outcome = tessel_StepOutcome::Done;
        try {
            outcome = runStep(cycle);
        } catch (const interface_LinkError &) {
            if (cycle.closing())
                return dropsAResult();
            // The line tells at once: the re-scan may take a whole link time-out of its own.
            updateConnectionLine(link, line, cycle.generation);
            // The same step again at once, on the re-opened link.
            cycle.rescan();
            continue;
        }
        const bool readFailed = outcome == tessel_StepOutcome::ReadFailed
                                || outcome == tessel_StepOutcome::ChartReadFailed;
        // A read that passed (a chart block included) ends a run of failed attempts.
        if (!readFailed || cycle.chartRead.blocksRead != blocksBefore)
            failedWhileClosing = 0;
        if (readFailed && cycle.closing()
            && (programEnding() || !cycle.answered || ++failedWhileClosing >= tessel_TERMINAL_ERRMAX))
            return dropsAResult();
        cycle.cnt = tessel_nextTerminalStep(cycle.cnt, outcome);
        tessel_TerminalResultUnderWay = resultUnderWay(cycle);
        if (!tessel_passHasTail(outcome))
            continue;
        cycle.pause();
        if (!tessel_RemoteCtrlsSection(cycle))
            continue;
    }
}

// The polling cycle until the terminal closes. Returns normally when the close flag (or the
// program's end) stops it; anything unexpected propagates.
//
// Before the worker ends on a close, results nobody has agreed to lose are asked about: a
// result listed after the close looked (nothing was unsaved then) or after its Yes, or one whose
// reads could not be finished. The question waits its turn among the terminal's boxes and the
// polling goes on meanwhile, as it does while any box is open: the controller holds one result
// at a time. No keeps the terminal open and polling, and a dropped result is read again.
void poll(tessel_TerminalCycle &cycle, interface_InterfaceGui *link, const TkVarPtr &line)
{
    for (;;) {
        const bool dropped = pollUntilClosing(cycle, link, line);
        // What the autosave files missed while they could not be written goes in once more
        // before the terminal goes, by the file writer once the results handed to it are in; the
        // next opening starts a new history. A file that does not answer holds the close a
        // while at most (the quit less), and what it lacks then stays unsaved: asked about.
        tessel_TerminalFilesDoAndWait(
            [] {
                tessel_CatchUpLogAutosave();
                tessel_CatchUpGraphsAutosave();
            },
            programEnding() ? TESSEL_QUIT_WAITS_FOR_FILES_MS : TESSEL_CLOSE_WAITS_FOR_FILES_MS);
        if (programEnding() || !tessel_TerminalMustAskBeforeEnding(dropped))
            return;
        if (!tessel_AskBeforeTheTerminalEnds(dropped))
            return;
    }
}

// The close ends the worker: the window goes and, on Ethernet, the main window gets a fresh
// socket. A serial port stays open.
void endOnClose(interface_InterfaceGui *link, int generation, int modbusType)
{
    if (programEnding())
        return;
    if (destroyWindow(generation) && modbusType == mb_MB_TYPE_TCP)
        link->scanEthSocket();
}

} // namespace

tessel_StepOutcome tessel_CheckResultStep(tessel_TerminalCycle &cycle)
{
    // The controller hands a result over in its reply to this read. The main window's close
    // waits for the reply of a read under way, and no read starts while it decides: the read
    // is marked under way before the decision is looked at (and the decision marked before it
    // looks at the read), so one of the two always sees the other.
    const FlagReadUnderWay underWay;
    if (tessel_TerminalQuitDeciding)
        return tessel_StepOutcome::NoResult;
    const tessel_TerminalRequest request =
        tessel_buildTerminalRequest(*cycle.mb, cycle.modbusType, TESSEL_TERMINAL_BLOCK_RESULT_READY);
    const mb_Reply reply = cycle.exchange(request.frame.aduBuf, request.expectedBytes);
    const auto payload = tessel_cyclePayload(*cycle.mb, cycle.modbusType, TESSEL_TERMINAL_BLOCK_RESULT_READY,
                                             reply, request.frame.aduBuf);
    if (payload) {
        const std::vector<int> words = tessel_payloadWords(*payload);
        if (!words.empty() && tessel_resultReady(words[0])) {
            // Under way before the read stops counting as under way.
            tessel_TerminalResultUnderWay = true;
            return tessel_StepOutcome::NewResult;
        }
    }
    return tessel_StepOutcome::NoResult;
}

tessel_StepOutcome tessel_LampStep(tessel_TerminalCycle &cycle, bool coils)
{
    const tessel_TerminalBlock &block = coils ? TESSEL_TERMINAL_BLOCK_OUTPUTS : TESSEL_TERMINAL_BLOCK_INPUTS;
    const tessel_TerminalRequest request = tessel_buildTerminalRequest(*cycle.mb, cycle.modbusType, block);
    const mb_Reply reply = cycle.exchange(request.frame.aduBuf, request.expectedBytes);
    const auto payload = tessel_cyclePayload(*cycle.mb, cycle.modbusType, block, reply, request.frame.aduBuf);
    if (!payload)
        return tessel_StepOutcome::Done;   // a bad reply changes no lamp
    const int generation = cycle.generation;
    guibridge::post([generation, coils, states = tessel_decodeBits(*payload, block.count)] {
        if (generation == tessel_TerminalGeneration)
            tessel_ShowLamps(coils, states);
    });
    return tessel_StepOutcome::Done;
}

void tessel_UpdateTerminal()
{
    const int generation = tessel_TerminalGeneration;
    RunEnd runEnd(generation);
    const tessel_TerminalServices &svc = tessel_TerminalSvc;
    interface_InterfaceGui *link = svc.interfGui;
    const bool logActive = svc.logActive;
    const TkVarPtr line = tessel_connectionError_label_updVar;

    tessel_TerminalCycle cycle;
    cycle.mb = svc.mb;
    cycle.generation = generation;
    cycle.modbusType = mb_MB_TYPE_RTU;
    cycle.oneShot = true;

    // However the worker ends, this opening's fall-back files are held no longer, once the file
    // writer is done with what it was handed.
    struct LetGoOfFallbackFilesAtEnd {
        std::shared_ptr<tessel_Opening> opening = tessel_CurrentOpening();
        ~LetGoOfFallbackFilesAtEnd() { tessel_TerminalFilesDoFor(opening, tessel_LetGoOfFallbackFiles); }
    } letGoAtEnd;

    // 1-3. A fresh history, the close flag, the link kind.
    try {
        if (!link || !cycle.mb)
            throw std::logic_error("the terminal has no link");
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_Results.history.clear();
            tessel_Results.statistics.reset();
        }
        tessel_TerminalFilesDoFor(letGoAtEnd.opening, tessel_NewFallbackFiles);
        if (tessel_TermCloseFlag) {
            link->closeInterface();
            destroyWindow(generation);
            return;
        }
        const auto selected = link->selected->getInt().value_or(0);
        if (selected == interface_USB_SERIAL) {
            cycle.modbusType = mb_MB_TYPE_RTU;
        } else if (selected == interface_ETHERNET) {
            cycle.modbusType = mb_MB_TYPE_TCP;
        } else {
            dialogs().showError(QStringLiteral("ERROR"), QString::fromLatin1(TESSEL_NO_INTERFACE_TEXT));
        }
    } catch (...) {
        utility_except_print(logActive);
        return;
    }

    const double pauseSeconds = cycle.modbusType == mb_MB_TYPE_TCP ? svc.tcpSleep : svc.rtuSleep;
    cycle.exchange = linkExchange(link);
    cycle.pause = [pauseSeconds] { std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds)); };
    cycle.closing = [] { return tessel_TermCloseFlag.load() || programEnding(); };
    // A port or controller that is not back yet is tried again after a wait, not in a loop that
    // does nothing else: listing the system's ports alone costs more than a pass. The wait gives
    // way to a close at once.
    cycle.rescan = [link, closing = cycle.closing] {
        if (programEnding() || link->rescanInterface())
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(tessel_TerminalRescanRetryMs.load());
        while (!closing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(TESSEL_TERMINAL_CLOSE_CHECK_MS));
    };

    // 4-8. Version text and torque unit; a controller the terminal cannot serve is refused.
    // No read is made or repeated once the terminal is closing: reads stopped so end the worker
    // as the close ends the polling, and the link stays as it is. What the reads found before
    // (a read under way that raised, a controller it cannot serve) is still a refusal, without
    // its box once the terminal is closing.
    bool stoppedByClose = false;
    const tessel_Exchange startupExchange = [exchange = cycle.exchange, &stoppedByClose](const mb_Bytes &frame,
                                                                                         int expectedBytes) {
        if (tessel_TermCloseFlag) {
            stoppedByClose = true;
            throw interface_LinkError("the terminal is closing");
        }
        return exchange(frame, expectedBytes);
    };
    try {
        const tessel_StartupResult startup = tessel_terminalStartup(*cycle.mb, cycle.modbusType, startupExchange, cycle.pause);
        if (programEnding())
            return;
        if (stoppedByClose) {
            endOnClose(link, generation, cycle.modbusType);
            return;
        }
        if (startup.verdict == tessel_StartupVerdict::NoReply)
            throw std::runtime_error("the controller sent nothing at all");
        if (startup.verdict != tessel_StartupVerdict::Accepted) {
            const auto box = tessel_startupRefusalBox(startup, svc.versionsString.toStdString());
            // The units refusal forgets the controller before it tells the user.
            const bool resetFirst = startup.verdict == tessel_StartupVerdict::UnitsFailed;
            if (resetFirst && svc.resetConnectedSystemData)
                svc.resetConnectedSystemData();
            if (box && !tessel_TermCloseFlag)
                dialogs().showError(QString::fromStdString(box->title), QString::fromStdString(box->text));
            if (!resetFirst && svc.resetConnectedSystemData)
                svc.resetConnectedSystemData();
            link->closeInterface();
            destroyWindow(generation);
            return;
        }
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.history.tessel_ChartTUnits = startup.unit;
    } catch (...) {
        utility_except_print(logActive);
        if (programEnding())
            return;
        link->closeInterface();
        destroyWindow(generation);
        return;
    }

    // 9. The polling cycle. Its exchange notes whether any byte came back: a controller that
    // answers, even badly, is there; one that sends nothing is not.
    cycle.exchange = [exchange = pollingExchange(link), &cycle](const mb_Bytes &frame, int expectedBytes) {
        cycle.answered = false;
        mb_Reply reply = exchange(frame, expectedBytes);
        cycle.answered = !reply->empty();
        return reply;
    };
    cycle.cnt = TESSEL_TERMINAL_CNT_CHECK_RESULT;
    cycle.stringCnt = 0;
    try {
        poll(cycle, link, line);
    } catch (...) {
        // The window and the link stay as they are; the close handler removes the window.
        utility_except_print(logActive);
        return;
    }

    // The close flag: the window goes, and the main window gets a fresh socket.
    endOnClose(link, generation, cycle.modbusType);
}
