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
// Run it from the repository's root folder (the main window reads imgs/ there):
//     build/bench/bench_terminal

#include "SimController.h"
#include "app/ConnectedSystem.h"
#include "app/MainWindow.h"
#include "app/Scan.h"
#include "app/Tessel.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/NumberText.h"
#include "link/InterfaceDict.h"
#include "link/InterfaceGui.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int SERIAL_BAUD = 9600;
constexpr double BITS_PER_BYTE = 10.0;
constexpr int PASSES_PER_CYCLE = 3;
constexpr int TIMER_MS = 10;
constexpr double GUI_LATENESS_LIMIT_MS = 50.0;
constexpr int STARTUP_READS = 2;
constexpr int WARM_UP_CYCLES = 2;
constexpr int POLL_MS = 4000;

struct Measure {
    double secondsPerCycle = 0;
    int cycles = 0;
    double openingMs = 0;
    double maxLatenessMs = 0;
    QString outcome;
};

// Bytes of one idle cycle's requests and replies on the line.
long long idleCycleWireBytes(int mbType)
{
    const mb_MbClass mb;
    long long total = 0;
    auto add = [&](int fc, int start, int count) {
        mb_Frame f;
        mb.preparePdu(f, fc, start, count);
        mb.prepareAdu(f, mbType, 55);
        total += static_cast<long long>(f.aduBuf.size()) + mb.getResponseExpectedBytes(mbType, fc, count);
    };
    add(mb_RD_IN, 294, 1);
    add(mb_RD_DISC_IN, 0, 20);
    add(mb_RD_COILS, 0, 21);
    return total;
}

void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Scans the link as the Scan button does, opens the terminal, lets it poll, and closes it.
Measure runTerminal(bool usb, sim::SimController &controller, const std::shared_ptr<ScriptedDialogService> &boxes)
{
    Measure m;
    tessel_InterfGui->selected->setInt(usb ? interface_USB_SERIAL : interface_ETHERNET);
    tessel_InterfGui->activateInterface();
    tk::Event release;
    release.widget = usb ? static_cast<QWidget *>(tessel_InterfGui->btnUsbScan)
                         : static_cast<QWidget *>(tessel_InterfGui->btnEthScan);
    tessel_ScanForScrewDriver(release);
    if (!tessel_ConnectedSystemData()->connected()) {
        m.outcome = QStringLiteral("scan failed");
        return m;
    }
    boxes->clear();
    waitFor([] { return false; }, 300);   // the window redraws after the scan
    controller.clearRequests();

    // The opening builds the window on the GUI thread; it is timed on its own, up to the
    // window's first paint.
    QElapsedTimer opening;
    opening.start();
    tessel_BtnOpen->invoke();
    if (tessel_TerminalText)
        tessel_TerminalText->window()->repaint();
    m.openingMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;

    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TIMER_MS);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double late = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - TIMER_MS;
        m.maxLatenessMs = std::max(m.maxLatenessMs, late);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    waitFor([] { return false; }, POLL_MS);
    ticker.stop();

    const auto requests = controller.requests();
    const std::size_t first = STARTUP_READS + WARM_UP_CYCLES * PASSES_PER_CYCLE;
    if (requests.size() > first + PASSES_PER_CYCLE) {
        m.cycles = static_cast<int>((requests.size() - 1 - first) / PASSES_PER_CYCLE);
        const std::size_t last = first + static_cast<std::size_t>(m.cycles) * PASSES_PER_CYCLE;
        m.secondsPerCycle = std::chrono::duration<double>(requests[last].time - requests[first].time).count() / m.cycles;
    }

    closeTerminalPopup();
    waitFor([] { return tessel_ActiveWorkers() == 0; }, 10000);
    tessel_JoinWorkers();
    const auto calls = boxes->calls();
    m.outcome = calls.empty() ? QStringLiteral("no message") : calls.back().title + QStringLiteral(": ") + calls.back().text;
    return m;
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    guibridge::install();
    auto boxes = std::make_shared<ScriptedDialogService>();
    setDialogService(boxes);

    sim::SimController controller;
    controller.setBaud(SERIAL_BAUD);
    // The floor counts the line and the pauses, not the controller's thinking.
    controller.setRtuTurnaround(std::chrono::microseconds(0));
    if (!controller.startRtu() || !controller.startTcp(0)) {
        std::cerr << "bench_terminal: cannot start the simulated controller\n";
        return 1;
    }
    const QString pty = QString::fromStdString(controller.rtuDevicePath());
    interface_setPortLister([pty] { return std::vector<interface_PortInfo>{{pty, interface_FTDI_MANUFACTURER}}; });

    int rc = 0;
    try {
        tessel_StartUp();
        tessel_InterfGui->ethWdgs.at(interfacedict_ETH_IP_IND)->updateVar->set(QStringLiteral("127.0.0.1"));
        tessel_InterfGui->ethWdgs.at(interfacedict_ETH_PORT_IND)->updateVar->setInt(controller.tcpPort());

        const Measure serial = runTerminal(true, controller, boxes);
        report("serial 9600 baud", serial,
               static_cast<double>(idleCycleWireBytes(mb_MB_TYPE_RTU)) * BITS_PER_BYTE / SERIAL_BAUD
                   + PASSES_PER_CYCLE * tessel_RtuSleep);

        controller.setBaud(0);
        const Measure tcp = runTerminal(false, controller, boxes);
        report("tcp loopback", tcp, PASSES_PER_CYCLE * tessel_TcpSleep);
    } catch (const std::exception &e) {
        std::cerr << "bench_terminal: " << e.what() << '\n';
        rc = 1;
    }
    guibridge::shutdown();
    tessel_JoinWorkers();
    tessel_TearDown();
    interface_setPortLister({});
    return rc;
}
