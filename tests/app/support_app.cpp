/*
 * Runs the application inside the test process against a simulated controller. The fixture's
 * constructor starts the simulator, then the application, and aims the Ethernet fields at the
 * simulator's port; the destructor takes this down in the opposite direction. In between, a test
 * connects, then starts downloads or uploads, whose workers are awaited while GUI events keep
 * running. Message boxes are recorded before the scripted dialog service handles them, under a
 * mutex because workers may raise them too.
 */
#include "support_app.h"

#include "app/MainWindow.h"
#include "app/Tessel.h"
#include "core/GuiBridge.h"
#include "link/InterfaceGui.h"
#include "link/InterfaceDict.h"
#include "charts/gui/ChartWindow.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/VGui.h"

#include <QTest>

void RecordingDialogs::note(Kind kind, const QString &title, const QString &text)
{
    bool open = false;
    // The pop-up is looked at on the GUI thread. The mutex is taken only afterwards: held during
    // this wait, it would deadlock with a GUI thread waiting in clearBoxes() or boxes().
    guibridge::invoke([&] { open = popup && !popup->destroyed(); });
    std::lock_guard lock(boxesMutex_);
    boxes_.push_back({kind, title, text, open});
}

void RecordingDialogs::showError(const QString &title, const QString &text)
{
    note(Kind::Error, title, text);
    ScriptedDialogService::showError(title, text);
}

void RecordingDialogs::showWarning(const QString &title, const QString &text)
{
    note(Kind::Warning, title, text);
    ScriptedDialogService::showWarning(title, text);
}

void RecordingDialogs::showInfo(const QString &title, const QString &text)
{
    note(Kind::Info, title, text);
    ScriptedDialogService::showInfo(title, text);
}

void RecordingDialogs::clearBoxes()
{
    std::lock_guard lock(boxesMutex_);
    boxes_.clear();
}

std::vector<ShownBox> RecordingDialogs::boxes() const
{
    std::lock_guard lock(boxesMutex_);
    return boxes_;
}

AppFixture::AppFixture() : sim_(std::make_unique<sim::SimController>()), dialogs_(std::make_shared<RecordingDialogs>())
{
    if (!guibridge::isInstalled())
        guibridge::install();
    setDialogService(dialogs_);
    sim_->startTcp(0);
    sim_->startRtu();
    const QString pty = QString::fromStdString(sim_->rtuDevicePath());
    // Set before start-up, so that the application is offered the simulator's device alone. The
    // path is captured by value and does not depend on sim_.
    interface_setPortLister([pty] { return std::vector<interface_PortInfo>{{pty, QStringLiteral("FTDI")}}; });
    tessel_StartUp();
    // These fields exist only after start-up.
    tessel_InterfGui->ethWdgs.at(interfacedict_ETH_IP_IND)->updateVar->set(QStringLiteral("127.0.0.1"));
    tessel_InterfGui->ethWdgs.at(interfacedict_ETH_PORT_IND)->updateVar->setInt(sim_->tcpPort());
}

AppFixture::~AppFixture()
{
    // A test that failed half-way may leave the controller holding a reply and the terminal
    // polling: the terminal is stopped without a question and, should a worker still not end,
    // the GUI bridge stops as at the program's end, so that a failure fails fast.
    letTheControllerAnswer(*sim_);
    if (tessel_TerminalWorkerRunning) {
        tessel_TermCloseAsked = true;
        tessel_TermCloseFlag = true;
    }
    // In the worst case this takes 10 s, then 30 s more after the bridge stops, before the program
    // aborts.
    if (!waitForWorkers(10000)) {
        guibridge::shutdown();
        if (!waitForWorkers(30000))
            qFatal("a worker did not end: the test program stops here rather than hang");
    }
    tessel_JoinWorkers();
    // The shutdown above may have removed the bridge, which the teardown and the next fixture
    // expect.
    if (!guibridge::isInstalled())
        guibridge::install();
    if (terminalPopup)
        tessel_DestroyTerminalPopup();
    tessel_TearDown();
    interface_setPortLister({});
    setDialogService(nullptr);
    sim_.reset();
}

void AppFixture::selectEthernet()
{
    tessel_InterfGui->selected->setInt(interface_ETHERNET);
    tessel_InterfGui->activateInterface();
}

void AppFixture::selectUsb()
{
    tessel_InterfGui->selected->setInt(interface_USB_SERIAL);
    tessel_InterfGui->activateInterface();
}

void AppFixture::scan()
{
    const bool usb = tessel_InterfGui->selected->getInt() == interface_USB_SERIAL;
    QWidget *button = usb ? static_cast<QWidget *>(tessel_InterfGui->btnUsbScan)
                          : static_cast<QWidget *>(tessel_InterfGui->btnEthScan);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

void AppFixture::connect(bool usb)
{
    if (usb)
        selectUsb();
    else
        selectEthernet();
    scan();
    // Cleared last, so that a test sees only boxes and requests that follow the connection.
    dialogs_->clear();
    dialogs_->clearBoxes();
    sim_->clearRequests();
}

bool AppFixture::waitForWorkers(int timeoutMs)
{
    // qWaitFor handles events while it polls; a blocking wait here would hang a worker that is
    // waiting for the GUI thread.
    return QTest::qWaitFor([] { return tessel_ActiveWorkers() == 0; }, timeoutMs);
}

bool AppFixture::download(int timeoutMs)
{
    if (tessel_BtnDnwl)
        tessel_BtnDnwl->invoke();
    const bool ended = waitForWorkers(timeoutMs);
    // After a timeout nothing is joined, as that could block. True means that the workers ended,
    // not that the download succeeded.
    if (ended)
        tessel_JoinWorkers();
    return ended;
}

std::vector<AppFixture::Read> AppFixture::reads() const
{
    return requestReads(*sim_);
}

bool AppFixture::deliverResult(const sim::SimResult &result, int timeoutMs)
{
    return ::deliverResult(*sim_, result, timeoutMs);
}

std::vector<AppFixture::Read> downloadReads()
{
    std::vector<AppFixture::Read> reads{{3, 7360, 16}, {3, 7376, 24}};
    // The second number runs from 0 to 115 * 63 = 7245 here, and from 7405 to 7741 in the next
    // loop; the list has 76 entries in all.
    for (int p = 0; p < 64; ++p)
        reads.push_back({3, 115 * p, 90});
    for (int s = 0; s < 8; ++s)
        reads.push_back({3, 7405 + 48 * s, 32});
    reads.push_back({4, 125, 4});
    reads.push_back({4, 361, 32});
    return reads;
}

bool AppFixture::upload(int timeoutMs)
{
    if (tessel_BtnUpl)
        tessel_BtnUpl->invoke();
    const bool ended = waitForWorkers(timeoutMs);
    if (ended)
        tessel_JoinWorkers();
    return ended;
}
