// How fast the terminal polls an idle controller, and how well the main window keeps answering
// meanwhile.
//
// Runs the real terminal (the main window offscreen, scanned as the Scan button does, then
// OPEN TERMINAL) against the simulated controller with no result waiting, once over a
// pseudo-terminal paced like a 9600-baud serial line and once over TCP on 127.0.0.1. An idle
// cycle is three passes (result flag, inputs, outputs), each one exchange and one pause. For
// each link it prints the time per cycle, measured between the controller's receipt of the
// cycles' first requests, next to its floor, their ratio, the time the opening kept the GUI
// thread (building the window up to its first paint), and the largest lateness of a 10 ms timer
// on the GUI thread while the terminal polls (the limit is 50 ms). Floors: serial, the
// 47 bytes of a cycle's requests and replies at 10 bits per byte plus 3 pauses of 12 ms (about
// 85 ms); TCP, the 3 pauses of 10 ms (round trips on loopback are left out).
//
// Then the same with results waiting in the controller, so every cycle is a result cycle:
// result flag, result text, the two chart blocks, inputs, outputs, six exchanges and seven
// pauses (one after each chart block and one after the chart pass). Floors: serial, the bytes
// of those requests and replies at 10 bits per byte plus 7 pauses of 12 ms (about 0.73 s); TCP,
// the 7 pauses of 10 ms. Last, over the serial line (where chart reads take half of each
// cycle), the chart window stays open while results arrive and PREV then NEXT is pressed every
// 100 ms (a fast user) whenever the controller is reading out a chart block; it prints how many presses fell into
// a chart read, how many of them had to wait for the chart lock, and the GUI thread's largest
// lateness.
//
// Last, over TCP, a controller that makes a result every 100 ms and holds only its newest, with
// both autosaves on: once as it is, once with another program holding the autosaved log locked
// for 10 s. It prints the results made, read, lost and in the log, and the time per polling cycle
// of both runs: their difference is what the files cost the polling.
//
// Run it from the repository's root folder (the main window reads imgs/ there):
//     build/bench/bench_terminal

#include "BenchSupport.h"
#include "SimController.h"
#include "app/ConnectedSystem.h"
#include "app/MainWindow.h"
#include "app/Scan.h"
#include "app/Tessel.h"
#include "charts/gui/ChartWindow.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/NumberText.h"
#include "link/InterfaceDict.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalFiles.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::BITS_PER_BYTE;
using bench::SERIAL_BAUD;
constexpr int PASSES_PER_CYCLE = 3;
constexpr double GUI_LATENESS_LIMIT_MS = 50.0;
constexpr int STARTUP_READS = 2;
constexpr int WARM_UP_CYCLES = 2;
constexpr int POLL_MS = 4000;
constexpr int RESULT_POLL_MS = 6000;
constexpr int PAUSES_PER_RESULT_CYCLE = 7;
constexpr int EXCHANGES_PER_RESULT_CYCLE = 6;
constexpr int PRESS_INTERVAL_MS = 100;   // a fast user's clicking

enum class Run { Idle, Results, ChartWindow };

struct Measure {
    double secondsPerCycle = 0;
    int cycles = 0;
    int otherCycles = 0;       // cycles of a result run that found no result
    double openingMs = 0;
    double maxLatenessMs = 0;
    int presses = 0;           // PREV and NEXT, while the controller read a chart block
    int pressesWaited = 0;     // of those, the ones that had to wait for the chart lock
    QString outcome;
};

struct Read {
    int fc;
    int first;
    int count;
};

// Bytes of the requests and their replies on the line.
long long wireBytes(int mbType, std::initializer_list<Read> reads)
{
    const mb_MbClass mb;
    long long total = 0;
    for (const Read &r : reads) {
        mb_Frame f;
        mb.preparePdu(f, r.fc, r.first, r.count);
        mb.prepareAdu(f, mbType, sim::RTU_UNIT_ADDRESS);
        total += static_cast<long long>(f.aduBuf.size()) + mb.getResponseExpectedBytes(mbType, r.fc, r.count);
    }
    return total;
}

long long idleCycleWireBytes(int mbType)
{
    return wireBytes(mbType, {{mb_RD_IN, sim::RESULT_READY_REGISTER, 1},
                              {mb_RD_DISC_IN, 0, sim::TERMINAL_INPUTS},
                              {mb_RD_COILS, 0, sim::TERMINAL_OUTPUTS}});
}

long long resultCycleWireBytes(int mbType)
{
    constexpr int chartWords = static_cast<int>(sim::CHART_BLOCK_WORDS);
    return wireBytes(mbType, {{mb_RD_IN, sim::RESULT_READY_REGISTER, 1},
                              {mb_RD_IN, sim::RESULT_TEXT_START, sim::RESULT_TEXT_REGISTERS},
                              {mb_RD_IN, sim::TORQUE_TIME_START, chartWords},
                              {mb_RD_IN, sim::TORQUE_ANGLE_START, chartWords},
                              {mb_RD_DISC_IN, 0, sim::TERMINAL_INPUTS},
                              {mb_RD_COILS, 0, sim::TERMINAL_OUTPUTS}});
}

// Function code and first register of a logged request.
struct RequestHead {
    int fc = -1;
    int first = -1;
};

RequestHead headOf(const sim::LoggedRequest &request)
{
    const std::size_t at = request.transport == sim::Transport::Tcp ? sim::MBAP_HEADER_LENGTH : 1;
    if (request.frame.size() < at + 3)
        return {};
    return {request.frame[at], (request.frame[at + 1] << 8) | request.frame[at + 2]};
}

bool isResultFlagRead(const sim::LoggedRequest &request)
{
    const RequestHead h = headOf(request);
    return h.fc == sim::FC_READ_INPUT_REGISTERS && h.first == sim::RESULT_READY_REGISTER;
}

bool isChartBlockRead(const sim::LoggedRequest &request)
{
    const RequestHead h = headOf(request);
    return h.fc == sim::FC_READ_INPUT_REGISTERS
           && (h.first == sim::TORQUE_TIME_START || h.first == sim::TORQUE_ANGLE_START);
}

// A left-button press and release on a button, as a user's click delivers them.
void click(QWidget *button)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
}

void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The result cycles among the requests: each begins at a result flag read, and one of other than
// six exchanges found no result (or repeated a read) and is counted apart.
void countResultCycles(const std::vector<sim::LoggedRequest> &requests, Measure &m)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (isResultFlagRead(requests[i]))
            starts.push_back(i);
    if (starts.size() <= WARM_UP_CYCLES + 1)
        return;
    const std::size_t first = WARM_UP_CYCLES;
    const std::size_t last = starts.size() - 1;
    for (std::size_t k = first; k < last; ++k) {
        if (starts[k + 1] - starts[k] == EXCHANGES_PER_RESULT_CYCLE)
            ++m.cycles;
        else
            ++m.otherCycles;
    }
    m.secondsPerCycle =
        std::chrono::duration<double>(requests[starts[last]].time - requests[starts[first]].time).count()
        / static_cast<double>(last - first);
}

// Scans the link as the Scan button does, opens the terminal, lets it poll, and closes it.
// A result run queues more results than the terminal can read meanwhile, so every cycle finds
// one; the chart-window run also opens the chart window and presses PREV and NEXT during chart
// reads.
Measure runTerminal(bool usb, Run run, sim::SimController &controller,
                    const std::shared_ptr<ScriptedDialogService> &boxes)
{
    Measure m;
    if (!bench::scanned(usb)) {
        m.outcome = QStringLiteral("scan failed");
        return m;
    }
    boxes->clear();
    waitFor([] { return false; }, 300);   // the window redraws after the scan
    const int pollMs = run == Run::Idle ? POLL_MS : RESULT_POLL_MS;
    controller.clearResults();
    if (run != Run::Idle) {
        // A cycle takes at least its 7 pauses; twice as many as could be read, and some over.
        const double pause = usb ? tessel_RtuSleep : tessel_TcpSleep;
        const auto count = static_cast<unsigned>(2.0 * pollMs / 1000.0 / (PAUSES_PER_RESULT_CYCLE * pause)) + 20;
        const auto now = std::chrono::system_clock::now();
        for (unsigned n = 1; n <= count; ++n)
            controller.queueResult(sim::generatedResult(n, now));
    }
    controller.clearRequests();

    // The opening builds the window on the GUI thread; it is timed on its own, up to the
    // window's first paint.
    QElapsedTimer opening;
    opening.start();
    tessel_BtnOpen->invoke();
    if (tessel_TerminalText)
        tessel_TerminalText->window()->repaint();
    m.openingMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;

    QPointer<QWidget> prevButton;
    QPointer<QWidget> nextButton;
    if (run == Run::ChartWindow) {
        tessel_OpenChartsPopup();
        if (tessel_ChartsPopup) {
            prevButton = tessel_ChartsPopup->findChild<QWidget *>(QStringLiteral("btnPrevChart"));
            nextButton = tessel_ChartsPopup->findChild<QWidget *>(QStringLiteral("btnNextChart"));
        }
        if (!prevButton || !nextButton) {
            m.outcome = QStringLiteral("chart window not opened");
            return m;
        }
        waitFor([] { return false; }, 300);   // the chart window's first paint
    }

    bench::GuiLateness lateness;
    // While the controller's latest request is a chart block read, PREV then NEXT is pressed
    // every PRESS_INTERVAL_MS.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        const auto requests = controller.requests();
        if (requests.empty() || !isChartBlockRead(requests.back()))
            return;
        for (QWidget *button : {prevButton.data(), nextButton.data()}) {
            if (!button)
                continue;
            click(button);
            ++m.presses;
            if (tessel_ChartsActionsWaiting() > 0)
                ++m.pressesWaited;
        }
    });
    lateness.start();
    if (run == Run::ChartWindow)
        presser.start(PRESS_INTERVAL_MS);
    waitFor([] { return false; }, pollMs);
    presser.stop();
    lateness.stop();
    m.maxLatenessMs = lateness.maxMs();

    const auto requests = controller.requests();
    if (run == Run::Idle) {
        const std::size_t first = STARTUP_READS + WARM_UP_CYCLES * PASSES_PER_CYCLE;
        if (requests.size() > first + PASSES_PER_CYCLE) {
            m.cycles = static_cast<int>((requests.size() - 1 - first) / PASSES_PER_CYCLE);
            const std::size_t last = first + static_cast<std::size_t>(m.cycles) * PASSES_PER_CYCLE;
            m.secondsPerCycle =
                std::chrono::duration<double>(requests[last].time - requests[first].time).count() / m.cycles;
        }
    } else {
        countResultCycles(requests, m);
    }

    boxes->clear();
    if (run != Run::Idle)
        boxes->queueAnswer(true);   // "Unsaved results": close anyway
    closeTerminalPopup();
    waitFor([] { return tessel_ActiveWorkers() == 0; }, 10000);
    tessel_JoinWorkers();
    const auto calls = boxes->calls();
    m.outcome = calls.empty() ? QStringLiteral("no message") : calls.back().title + QStringLiteral(": ") + calls.back().text;
    m.outcome.replace(QLatin1Char('\n'), QLatin1Char(' '));
    boxes->clear();
    controller.clearResults();
    return m;
}

// A controller that makes a result every RESULT_EVERY_MS over TCP, as fast as a result cycle
// goes, and holds only its newest: a result not read before the next one is made is lost. Both
// autosaves are on; with lockLog another program holds the autosaved log locked (lockf) for
// LOCK_SECONDS from the first result on. What it tells: the results made, read and in the log,
// and the time per polling cycle, with or without a result (against the same run without the
// lock: the time the polling spends in the files).
struct Paced {
    int made = 0;
    int lost = 0;     // replaced by a newer one before the terminal read it
    int read = 0;     // listed by the terminal
    int inLog = 0;    // rows in the autosaved log once the writer is done
    Measure cycles;
    QString outcome;
};

constexpr int RESULT_EVERY_MS = 100;
constexpr int PACED_RUN_MS = 12000;
constexpr int LOCK_SECONDS = 10;

// Another program that holds the file locked with lockf for `seconds`; its pid, once it holds it.
pid_t lockElsewhere(const QString &path, int seconds)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::lockf(fd, F_LOCK, 0) != 0)
            ::_exit(1);
        ::sleep(static_cast<unsigned>(seconds));
        ::_exit(0);
    }
    // Held once a test of ours finds it taken.
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < 2000 && ::lockf(fd, F_TEST, 0) == 0; ++i)
        ::usleep(1000);
    if (fd >= 0)
        ::close(fd);
    return child;
}

Paced runPaced(bool lockLog, sim::SimController &controller, const std::shared_ptr<ScriptedDialogService> &boxes)
{
    Paced p;
    controller.clearResults();
    if (!bench::scanned(false)) {
        p.outcome = QStringLiteral("scan failed");
        return p;
    }
    boxes->clear();
    tessel_BtnOpen->invoke();
    waitFor([] { return false; }, 300);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    boxes->queueAnswer(log);
    tessel_ToggleAutoSaveStringPrint();
    waitFor([] { return tessel_TerminalFilesIdle() && tessel_AutoSaveStringPrintEnabled; }, 10000);
    boxes->queueAnswer(dir.filePath(QStringLiteral("curves.csv")));
    tessel_ToggleAutoSaveGraphsCSV();
    waitFor([] { return tessel_AutoSaveGraphsCSVEnabled.load(); }, 10000);
    controller.clearRequests();

    const pid_t locker = lockLog ? lockElsewhere(log, LOCK_SECONDS) : -1;
    bench::GuiLateness lateness;
    lateness.start();
    QElapsedTimer run;
    run.start();
    QTimer maker;
    QObject::connect(&maker, &QTimer::timeout, [&] {
        if (controller.queuedResults() > 0) {
            controller.clearResults();
            ++p.lost;
        }
        controller.queueResult(sim::generatedResult(static_cast<unsigned>(++p.made), std::chrono::system_clock::now()));
    });
    maker.start(RESULT_EVERY_MS);
    waitFor([] { return false; }, PACED_RUN_MS);
    maker.stop();
    waitFor([&] { return controller.queuedResults() == 0; }, 2000);
    lateness.stop();
    if (locker > 0)
        ::waitpid(locker, nullptr, 0);
    {
        std::lock_guard lock(tessel_ResultsLock);
        p.read = tessel_Results.history.resultCount();
    }
    // The newest record goes in once its curves are: the log is looked at until it holds every
    // result read, or a while at most.
    waitFor([&] {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            p.inLog = static_cast<int>(file.readAll().count('\n'));   // begun before the first result: no header
        return tessel_TerminalFilesIdle() && p.inLog >= p.read;
    }, 30000);
    countResultCycles(controller.requests(), p.cycles);
    p.cycles.maxLatenessMs = lateness.maxMs();

    boxes->clear();
    boxes->queueAnswer(true);   // "Unsaved results", should the log lack any: close anyway
    closeTerminalPopup();
    waitFor([] { return tessel_ActiveWorkers() == 0; }, 10000);
    tessel_JoinWorkers();
    tessel_AutoSaveStringPrintEnabled = false;
    tessel_AutoSaveGraphsCSVEnabled = false;
    controller.clearResults();
    return p;
}

void reportPaced(const std::string &name, const Paced &p, const Paced *without)
{
    std::cout << name << ": " << p.made << " results made, " << p.read << " read, " << p.lost << " lost, "
              << p.inLog << " in the log; time per polling cycle "
              << numtext::formatFixed(p.cycles.secondsPerCycle * 1000, 1) << " ms";
    if (without)
        std::cout << ", without the lock " << numtext::formatFixed(without->cycles.secondsPerCycle * 1000, 1)
                  << " ms: " << numtext::formatFixed((p.cycles.secondsPerCycle - without->cycles.secondsPerCycle) * 1000, 1)
                  << " ms per cycle in the files";
    std::cout << ", GUI timer lateness max " << numtext::formatFixed(p.cycles.maxLatenessMs, 1) << " ms";
    if (!p.outcome.isEmpty())
        std::cout << "\n  " << p.outcome.toStdString();
    std::cout << std::endl;
}

void report(const std::string &name, const Measure &m, double floorSeconds)
{
    std::cout << name << ": " << m.cycles << " idle cycles, time per cycle "
              << numtext::formatFixed(m.secondsPerCycle * 1000, 1) << " ms, floor "
              << numtext::formatFixed(floorSeconds * 1000, 1) << " ms, ratio "
              << numtext::formatFixed(floorSeconds > 0 ? m.secondsPerCycle / floorSeconds : 0, 3)
              << ", opening " << numtext::formatFixed(m.openingMs, 1) << " ms, GUI timer lateness max while polling "
              << numtext::formatFixed(m.maxLatenessMs, 1) << " ms (limit "
              << numtext::formatFixed(GUI_LATENESS_LIMIT_MS, 0) << " ms)\n  " << m.outcome.toStdString() << std::endl;
}

std::string lateness(const Measure &m)
{
    return "GUI timer lateness max " + numtext::formatFixed(m.maxLatenessMs, 1) + " ms (limit "
           + numtext::formatFixed(GUI_LATENESS_LIMIT_MS, 0) + " ms)";
}

void reportResults(const std::string &name, const Measure &m, double floorSeconds)
{
    std::cout << name << ", result cycle: " << m.cycles << " result cycles";
    if (m.otherCycles > 0)
        std::cout << " (and " << m.otherCycles << " without a result)";
    std::cout << ", time per cycle " << numtext::formatFixed(m.secondsPerCycle * 1000, 1)
              << " ms, floor " << numtext::formatFixed(floorSeconds * 1000, 1) << " ms, ratio "
              << numtext::formatFixed(floorSeconds > 0 ? m.secondsPerCycle / floorSeconds : 0, 3)
              << ", " << lateness(m) << "\n  " << m.outcome.toStdString() << std::endl;
}

void reportChartWindow(const std::string &name, const Measure &m)
{
    std::cout << name << ", chart window open: " << m.cycles << " result cycles";
    if (m.otherCycles > 0)
        std::cout << " (and " << m.otherCycles << " without a result)";
    std::cout << ", time per cycle " << numtext::formatFixed(m.secondsPerCycle * 1000, 1) << " ms, "
              << m.presses << " presses of PREV and NEXT during chart reads, a pair every "
              << PRESS_INTERVAL_MS << " ms (" << m.pressesWaited
              << " waited for the chart lock), " << lateness(m) << "\n  " << m.outcome.toStdString() << std::endl;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithTool(
        argc, argv, "bench_terminal",
        [](sim::SimController &controller, const std::shared_ptr<ScriptedDialogService> &boxes) {
        const Measure serial = runTerminal(true, Run::Idle, controller, boxes);
        report("serial 9600 baud", serial,
               static_cast<double>(idleCycleWireBytes(mb_MB_TYPE_RTU)) * BITS_PER_BYTE / SERIAL_BAUD
                   + PASSES_PER_CYCLE * tessel_RtuSleep);
        const Measure serialResults = runTerminal(true, Run::Results, controller, boxes);
        reportResults("serial 9600 baud", serialResults,
                      static_cast<double>(resultCycleWireBytes(mb_MB_TYPE_RTU)) * BITS_PER_BYTE / SERIAL_BAUD
                          + PAUSES_PER_RESULT_CYCLE * tessel_RtuSleep);
        const Measure serialCharts = runTerminal(true, Run::ChartWindow, controller, boxes);
        reportChartWindow("serial 9600 baud", serialCharts);

        controller.setBaud(0);
        const Measure tcp = runTerminal(false, Run::Idle, controller, boxes);
        report("tcp loopback", tcp, PASSES_PER_CYCLE * tessel_TcpSleep);
        const Measure tcpResults = runTerminal(false, Run::Results, controller, boxes);
        reportResults("tcp loopback", tcpResults, PAUSES_PER_RESULT_CYCLE * tessel_TcpSleep);

        const Paced unlocked = runPaced(false, controller, boxes);
        reportPaced("tcp loopback, a result every 100 ms", unlocked, nullptr);
        const Paced locked = runPaced(true, controller, boxes);
        reportPaced("tcp loopback, a result every 100 ms, the log locked 10 s by another program", locked, &unlocked);
        });
}
