#pragma once
// What the live terminal uses of the main window and its link: given by the main window at
// start-up (the terminal sits below it and cannot reach it otherwise).
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class interface_InterfaceGui;
class mb_MbClass;

struct tessel_TerminalServices {
    QPointer<QWidget> root;                          // the main window
    interface_InterfaceGui *interfGui = nullptr;     // the selected link and its port or socket
    const mb_MbClass *mb = nullptr;                  // the program's frame builder
    std::function<bool()> controllerConnected;       // a complete scan found a controller
    std::function<void()> resetConnectedSystemData;  // any thread
    QString versionsString;                          // TESSEL_VERSIONS_STRING
    bool logActive = false;                          // TESSEL_LOG_ACTIVE
    double rtuSleep = 0.012;                         // pause after an exchange, serial (s)
    double tcpSleep = 0.01;                          // pause after an exchange, Ethernet (s)
    // Starts a worker thread the program joins at exit.
    std::function<void(std::function<void()>)> startWorker;
};

extern tessel_TerminalServices tessel_TerminalSvc;
