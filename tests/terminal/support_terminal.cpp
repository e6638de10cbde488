/*
 * Runs the live terminal inside a test process, against a simulated controller reached by TCP or
 * through a pseudo-terminal. The constructor starts the controller, builds a root window with the
 * interface panel and fills the global terminal services with callbacks into the fixture. Opening
 * the terminal starts a worker through those services; the tests then follow it by the requests
 * the controller counts, with waits that keep GUI events running. Because the services, dialogs
 * and port lister are process-wide, the teardown ends the worker first and then puts each of them
 * back.
 */
#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "core/Guarded.h"
#include "core/GuiBridge.h"
#include "link/InterfaceDict.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalServices.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/VGui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

QPixmap image(const QString &path)
{
    QPixmap p(path);
    if (p.isNull())
        qFatal("cannot read %s (the tests run from the folder that holds imgs/)", qPrintable(path));
    return p;
}

} // namespace

TerminalFixture::TerminalFixture()
    : sim_(std::make_unique<sim::SimController>()), dialogs_(std::make_shared<ScriptedDialogService>())
{
    // An earlier stopTerminal() may have shut the bridge down, so it is installed only when
    // absent.
    if (!guibridge::isInstalled())
        guibridge::install();
    setDialogService(dialogs_);
    // The order matters: the serial link points at the device path that startRtu() provides. Port
    // 0 lets the system pick a free TCP port, read back below through tcpPort().
    if (!devices_.isValid() || !sim_->startTcp(0) || !sim_->startRtu() || !linkSerialDevice())
        qFatal("the simulated controller did not start");
    // The name is captured by value and listed whether or not its link exists, so an unplugged
    // adapter stays in the list.
    interface_setPortLister([device = serialDevice()] {
        return std::vector<interface_PortInfo>{{device, QStringLiteral("FTDI")}};
    });

    // The main window's start-up, as far as the terminal needs it.
    tessel_InitTerminalWindowSize();
    tessel_ToggleImage_Off = image(QStringLiteral("imgs/toggle_switch_off.png"));
    tessel_ToggleImage_On = image(QStringLiteral("imgs/toggle_switch_on.png"));
    root_ = new QWidget;
    root_->setObjectName(QStringLiteral("tessel_Root"));
    link_ = std::make_unique<interface_InterfaceGui>(root_, root_);
    link_->ethWdgs.at(interfacedict_ETH_IP_IND)->updateVar->set(QStringLiteral("127.0.0.1"));
    link_->ethWdgs.at(interfacedict_ETH_PORT_IND)->updateVar->setInt(sim_->tcpPort());
    root_->move(100, 60);
    root_->show();
    tessel_InitChartState();
    tessel_InitTerminalState();

    // The services are global, and the callbacks set below capture this fixture; the destructor
    // must clear them before the fixture goes.
    tessel_TerminalServices &svc = tessel_TerminalSvc;
    svc = tessel_TerminalServices();
    svc.root = root_;
    svc.interfGui = link_.get();
    svc.mb = &mb_;
    svc.controllerConnected = [this] { return connected_.load(); };
    svc.resetConnectedSystemData = [this] {
        ++recordResets_;
        boxesAtReset_ = static_cast<int>(dialogs_->calls().size());
        connected_ = false;
    };
    svc.versionsString = QStringLiteral("Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36");
    svc.startWorker = [this](std::function<void()> body) {
        workers_.emplace_back([body = std::move(body)] { runGuarded("terminal worker", body); });
    };
}

void TerminalFixture::stopTerminal()
{
    // A test that failed half-way may leave the controller silent or refusing and results
    // unsaved; its worker is ended as at the program's end, so the next test runs at once.
    letTheControllerAnswer(*sim_);
    // The flag asks the worker to end, and the wait runs GUI events meanwhile. After two seconds
    // the bridge is shut down and thirty more are allowed; a worker still running then stops the
    // program, as the join below would block for ever.
    tessel_TermCloseFlag = true;
    if (!waitForWorkerEnd(2000)) {
        guibridge::shutdown();
        if (!waitForWorkerEnd(30000))
            qFatal("the terminal's worker did not end: the test program stops here rather than hang");
    }
    // A joined thread is no longer joinable, so the destructor can call this again after a test
    // has.
    for (std::thread &t : workers_)
        if (t.joinable())
            t.join();
    if (terminalPopup)
        tessel_DestroyTerminalPopup();
    // Objects given to deleteLater() are destroyed here, without waiting for an event loop to
    // return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TerminalFixture::~TerminalFixture()
{
    stopTerminal();
    if (!guibridge::isInstalled())
        guibridge::install();
    // The services hold plain pointers to the panel and the root window, so they are emptied
    // before either is deleted.
    tessel_TerminalSvc = tessel_TerminalServices();
    link_.reset();
    delete root_;
    tessel_ToggleImage_Off.reset();
    tessel_ToggleImage_On.reset();
    interface_setPortLister({});
    setDialogService(nullptr);
    sim_.reset();
}

QString TerminalFixture::serialDevice() const
{
    return devices_.filePath(QStringLiteral("ttyUSB0"));
}

bool TerminalFixture::linkSerialDevice()
{
    // QFile::link() does not replace an existing name, so unplugSerial() has to remove the old
    // link before plugSerial() makes a new one.
    return QFile::link(QString::fromStdString(sim_->rtuDevicePath()), serialDevice());
}

void TerminalFixture::unplugSerial()
{
    sim_->stopRtu();
    QFile::remove(serialDevice());
}

bool TerminalFixture::plugSerial()
{
    return sim_->startRtu() && linkSerialDevice();
}

void TerminalFixture::select(Link side)
{
    link_->selected->setInt(side == Link::Rtu ? interface_USB_SERIAL : interface_ETHERNET);
    link_->activateInterface();
}

bool TerminalFixture::connect(Link side)
{
    select(side);
    bool ok = false;
    if (side == Link::Rtu) {
        const auto scanned = link_->scanUsbSerial();
        // The scan returns a variant: only a bool holding true counts as connected, and any other
        // alternative as a failure.
        ok = std::holds_alternative<bool>(scanned) && std::get<bool>(scanned);
    } else {
        ok = link_->scanEthSocket();
    }
    connected_ = ok;
    dialogs_->clear();
    sim_->clearRequests();
    return ok;
}

void TerminalFixture::open()
{
    tessel_OpenTerminalPopup();
}

bool TerminalFixture::waitForRequests(std::size_t count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return sim_->requestCount() >= count; }, timeoutMs);
}

bool TerminalFixture::openAndWaitForPolling(std::size_t pollRequests, int timeoutMs)
{
    // Counted before opening, so no early request is missed. With 4 requests so far and the
    // default 3 polls, it waits for 4 + 2 + 3 = 9.
    const std::size_t before = sim_->requestCount();
    open();
    return terminalPopup && waitForRequests(before + startupReads().size() + pollRequests, timeoutMs);
}

bool TerminalFixture::deliverResult(const sim::SimResult &result, int timeoutMs)
{
    // The leading :: picks the free function; without it the member would be looked up instead.
    return ::deliverResult(*sim_, result, timeoutMs);
}

bool TerminalFixture::waitForWorkerEnd(int timeoutMs)
{
    return QTest::qWaitFor([] { return !tessel_TerminalWorkerRunning.load(); }, timeoutMs);
}

bool TerminalFixture::terminalGone()
{
    return !terminalPopup && !tessel_TerminalWorkerRunning.load();
}

bool TerminalFixture::close(int timeoutMs)
{
    if (QWidget *window = terminalPopup)
        window->close();
    else
        closeTerminalPopup();
    return QTest::qWaitFor([] { return terminalGone(); }, timeoutMs);
}

std::vector<TerminalFixture::Read> TerminalFixture::reads() const
{
    return requestReads(*sim_);
}

const std::vector<TerminalFixture::Read> &TerminalFixture::startupReads()
{
    static const std::vector<Read> reads{{4, 370, 10}, {3, 7373, 1}};
    return reads;
}

const std::vector<TerminalFixture::Read> &TerminalFixture::idlePass()
{
    // One pass makes three requests, the number openAndWaitForPolling() waits for by default.
    static const std::vector<Read> reads{{4, 294, 1}, {2, 0, 20}, {1, 0, 21}};
    return reads;
}

char *toString(const TerminalFixture::Read &read)
{
    // QTest finds this overload by argument type and prints a failed comparison with it, for
    // example (fc 4, 294, 1).
    return QTest::toString(QStringLiteral("(fc %1, %2, %3)").arg(read.fc).arg(read.first).arg(read.count));
}

int listedResults()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.history.resultCount();
}

int resultsWithCurves()
{
    std::lock_guard lock(tessel_ResultsLock);
    return static_cast<int>(tessel_Results.history.tessel_TTChartsData.size());
}

bool resultsSaved()
{
    std::lock_guard lock(tessel_ResultsLock);
    return !tessel_Results.unsaved();
}

bool keptBoxesShown(int ms)
{
    return QTest::qWaitFor([] { return tessel_KeptSaveBoxes() == 0; }, ms);
}

QStringList terminalLogLines()
{
    // The cast gives null when the log widget is gone or of another type, and the list is then
    // empty.
    auto *log = qobject_cast<tessel_TerminalLog *>(tessel_TerminalText.data());
    if (!log)
        return {};
    QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    // A null QString equals an empty one, so this drops each blank line: "a", "", "b" becomes "a",
    // "b".
    lines.removeAll(QString());
    return lines;
}
