#pragma once
// What the benchmarks that run the whole tool share: the tool started offscreen against the
// simulated controller (a pseudo-terminal paced like a 9600-baud line, listed as an FTDI port,
// and TCP on 127.0.0.1), scripted message boxes, and the GUI thread's lateness.

#include "SimController.h"
#include "app/ConnectedSystem.h"
#include "app/MainWindow.h"
#include "app/Scan.h"
#include "app/Tessel.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "link/InterfaceDict.h"
#include "link/InterfaceGui.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>

namespace bench {

constexpr int SERIAL_BAUD = 9600;
constexpr double BITS_PER_BYTE = 10.0;

// Scans the link as the Scan button's release does; true once a controller is connected.
inline bool scanned(bool usb)
{
    tessel_InterfGui->selected->setInt(usb ? interface_USB_SERIAL : interface_ETHERNET);
    tessel_InterfGui->activateInterface();
    tk::Event release;
    release.widget = usb ? static_cast<QWidget *>(tessel_InterfGui->btnUsbScan)
                         : static_cast<QWidget *>(tessel_InterfGui->btnEthScan);
    tessel_ScanForScrewDriver(release);
    return tessel_ConnectedSystemData()->connected();
}

// How much later than asked a 10 ms timer on the GUI thread runs, at worst, while it runs:
// how long the window stops answering.
class GuiLateness {
public:
    static constexpr int TIMER_MS = 10;

    GuiLateness()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(TIMER_MS);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double late = static_cast<double>(sinceTick_.nsecsElapsed()) / 1e6 - TIMER_MS;
            maxMs_ = std::max(maxMs_, late);
            sinceTick_.restart();
        });
    }
    void start()
    {
        sinceTick_.start();
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    double maxMs() const { return maxMs_; }

private:
    QElapsedTimer sinceTick_;
    QTimer ticker_;
    double maxMs_ = 0;
};

// Starts the tool against the simulated controller and runs body; returns the exit code.
inline int runWithTool(int argc, char **argv, const char *name,
                       const std::function<void(sim::SimController &,
                                                const std::shared_ptr<ScriptedDialogService> &)> &body)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    guibridge::install();
    auto boxes = std::make_shared<ScriptedDialogService>();
    setDialogService(boxes);

    sim::SimController controller;
    controller.setBaud(SERIAL_BAUD);
    // The floor counts the line's own time and the mandated pauses, not the controller's
    // thinking: it answers as soon as the request has crossed the line.
    controller.setRtuTurnaround(std::chrono::microseconds(0));
    if (!controller.startRtu() || !controller.startTcp(0)) {
        std::cerr << name << ": cannot start the simulated controller\n";
        return 1;
    }
    const QString pty = QString::fromStdString(controller.rtuDevicePath());
    interface_setPortLister([pty] { return std::vector<interface_PortInfo>{{pty, interface_FTDI_MANUFACTURER}}; });

    int rc = 0;
    try {
        tessel_StartUp();
        tessel_InterfGui->ethWdgs.at(interfacedict_ETH_IP_IND)->updateVar->set(QStringLiteral("127.0.0.1"));
        tessel_InterfGui->ethWdgs.at(interfacedict_ETH_PORT_IND)->updateVar->setInt(controller.tcpPort());
        body(controller, boxes);
    } catch (const std::exception &e) {
        std::cerr << name << ": " << e.what() << '\n';
        rc = 1;
    }
    guibridge::shutdown();
    tessel_JoinWorkers();
    tessel_TearDown();
    interface_setPortLister({});
    return rc;
}

} // namespace bench
