#pragma once
// The live terminal against the simulated controller, without the main window: a small root
// window holding the interface panel, the controller on 127.0.0.1 and on a pseudo-terminal
// (listed as the only FTDI port), scripted dialogs, and the terminal's services filled as the
// main window fills them. Every wait processes events, so the worker's calls to the GUI run.
//
//   TerminalFixture t;
//   QVERIFY(t.connect());            // Ethernet; t.connect(TerminalFixture::Link::Rtu) for serial
//   QVERIFY(t.openAndWaitForPolling());
//   ...
//   QVERIFY(t.close());

#include "SimController.h"
#include "support_delivery.h"
#include "core/DialogService.h"
#include "link/Mb.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

class interface_InterfaceGui;

// Results the terminal lists, and how many of them have their curves.
int listedResults();
int resultsWithCurves();
// Whether the terminal counts every result saved (closing would ask nothing). A save writes its
// file before it notes so: a test that sees the file waits for this too before it closes.
bool resultsSaved();
// Waits, the GUI thread running, until every box the worker handed over has been shown (each
// comes a moment after the one before was answered); false when one is still waiting then.
bool keptBoxesShown(int ms = 60000);
// The lines of the terminal's log, blank lines left out.
QStringList terminalLogLines();

class TerminalFixture {
public:
    enum class Link { Tcp, Rtu };

    // Starts the controller (TCP and an unpaced pseudo-terminal), the root window with its
    // interface panel (Ethernet fields on the controller's port) and a fresh terminal state.
    TerminalFixture();
    // Ends a worker still running, removes the window and restores the program's services.
    ~TerminalFixture();
    // What the destructor does first: a worker still running is ended, as at the program's end
    // (its controller made to answer again), and the window removed.
    void stopTerminal();
    TerminalFixture(const TerminalFixture &) = delete;
    TerminalFixture &operator=(const TerminalFixture &) = delete;

    sim::SimController &sim() { return *sim_; }
    // The serial port the terminal finds: one device name, listed as the only FTDI port, that
    // leads to the controller's pseudo-terminal while the adapter is plugged in.
    QString serialDevice() const;
    // The adapter unplugged: the controller's serial side hangs up and the name leads nowhere,
    // but stays listed (opening it fails), as a port the system is still settling.
    void unplugSerial();
    // Plugged in again: the same name leads to a new device of the same controller.
    bool plugSerial();
    ScriptedDialogService &dialogs() { return *dialogs_; }
    QWidget *root() const { return root_; }
    interface_InterfaceGui &link() { return *link_; }

    // Selects a side and scans it as Scan Now does; a scan that worked counts the controller as
    // connected. The requests and boxes so far are forgotten.
    bool connect(Link side = Link::Tcp);
    void select(Link side);
    void setConnected(bool connected) { connected_ = connected; }
    bool connected() const { return connected_; }
    // Calls of resetConnectedSystemData (the worker's refusals make them).
    int recordResets() const { return recordResets_; }
    // How many boxes had been asked for when the record was last reset (-1: never reset).
    int boxesAtReset() const { return boxesAtReset_; }
    // Workers the openings have started.
    int workersStarted() const { return static_cast<int>(workers_.size()); }

    // Presses OPEN TERMINAL.
    void open();
    // Opens, then waits until the worker has passed its start-up and made `pollRequests`
    // requests of the cycle.
    bool openAndWaitForPolling(std::size_t pollRequests = 3, int timeoutMs = 10000);
    // Waits until the controller has received `count` requests since the last clearRequests().
    bool waitForRequests(std::size_t count, int timeoutMs = 30000);
    bool waitForWorkerEnd(int timeoutMs = 30000);
    // Hands a result to the polling terminal (see support_delivery.h).
    bool deliverResult(const sim::SimResult &result, int timeoutMs = 60000);
    // The window's close button, with no question pending (a question takes the next queued
    // answer); then waits until the worker has ended and the window is gone.
    bool close(int timeoutMs = 10000);
    // The window is gone and no worker runs.
    static bool terminalGone();

    // The requests as (function code, first register or bit, count), in order of arrival.
    using Read = RequestRead;
    std::vector<Read> reads() const;
    static const std::vector<Read> &startupReads();   // version text, torque unit
    static const std::vector<Read> &idlePass();       // result flag, inputs, outputs

private:
    bool linkSerialDevice();

    QTemporaryDir devices_;
    std::unique_ptr<sim::SimController> sim_;
    std::shared_ptr<ScriptedDialogService> dialogs_;
    QWidget *root_ = nullptr;
    std::unique_ptr<interface_InterfaceGui> link_;
    std::atomic<bool> connected_{false};
    std::atomic<int> recordResets_{0};
    std::atomic<int> boxesAtReset_{-1};
    mb_MbClass mb_;
    std::vector<std::thread> workers_;
};

char *toString(const TerminalFixture::Read &read);
