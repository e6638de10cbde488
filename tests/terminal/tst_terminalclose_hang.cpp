// Closing the terminal while the controller hangs, against the simulated controller: the close
// asks once, a second press of the close button asks nothing again, a box or chooser open on
// the terminal when the worker removes it keeps its window until it has returned (real boxes,
// not the scripted ones), the close handler keeps its own window while it runs, and once the
// close has come the worker repeats no read: it ends after the exchange under way, over both
// links, during the start-up reads too, and so does a program that is ending; a worker waiting
// to reopen a lost link ends at once too.

#include "support_terminal.h"

#include "core/GuiBridge.h"
#include "core/support_modal.h"
#include "link/Interface.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "terminal/gui/TerminalWorker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using Link = TerminalFixture::Link;
using Kind = ScriptedDialogService::Kind;

constexpr int kWaitMs = 30000;

// Notes every box that opens, and answers it No.
class BoxWatch {
public:
    BoxWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
                titles_ << box->windowTitle();
                box->reject();
            }
        });
        timer_.start();
    }
    QStringList titles() const { return titles_; }

private:
    QTimer timer_;
    QStringList titles_;
};

void setUnsaved()
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_Results.tessel_hasUnsavedResult = true;
}

// The reads the controller received from request `from` on.
std::vector<TerminalFixture::Read> readsFrom(const TerminalFixture &t, std::size_t from)
{
    const auto all = t.reads();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

int questionsAsked(TerminalFixture &t)
{
    const auto calls = t.dialogs().calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const auto &c) {
        return c.kind == Kind::YesNo && c.title == QStringLiteral("Unsaved results");
    }));
}

// The yes/no question as a handler that runs its own event loop sees it: while it is asked, a
// nested loop runs until `until` holds (or a bound far beyond any test has passed), marking no
// window in use. The answer is the scripted one; whether `window` was still there, shown, when
// the question returned is noted.
class QuestionWithNestedLoop : public ScriptedDialogService {
public:
    std::function<void()> whenAsked;
    std::function<bool()> until;
    QPointer<QWidget> window;
    bool untilHeld = false;
    bool windowShownOnReturn = false;

    bool askYesNo(const QString &title, const QString &text) override
    {
        if (whenAsked)
            whenAsked();
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer clock;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (until() || clock.elapsed() > kWaitMs)
                loop.quit();
        });
        clock.start();
        tick.start(5);
        loop.exec();
        untilHeld = until();
        windowShownOnReturn = window && window->isVisible();
        return ScriptedDialogService::askYesNo(title, text);
    }
};

// The worker's wait between two reopens of a lost link, set for one test; restored when the
// test ends (after its fixture, whose worker reads it).
class RescanRetryWait {
public:
    explicit RescanRetryWait(int ms) : saved_(tessel_TerminalRescanRetryMs.exchange(ms)) {}
    ~RescanRetryWait() { tessel_TerminalRescanRetryMs = saved_; }
    RescanRetryWait(const RescanRetryWait &) = delete;
    RescanRetryWait &operator=(const RescanRetryWait &) = delete;

private:
    int saved_;
};

const TerminalFixture::Read kTorqueTime{4, 152, 71};
const TerminalFixture::Read kTorqueAngle{4, 223, 71};
const TerminalFixture::Read kResultString{4, 0, 125};
const TerminalFixture::Read kVersion{4, 370, 10};

} // namespace

class TestTerminalCloseHang : public QObject {
    Q_OBJECT

private slots:
    void secondCloseAsksNothingAndABoxKeepsTheWindow_data();
    void secondCloseAsksNothingAndABoxKeepsTheWindow();
    void removedUnderTheCloseQuestion();
    void handlerKeepsItsWindowWhileTheWorkerRemovesIt();
    void closeWhileWaitingToReopenTheLink_data();
    void closeWhileWaitingToReopenTheLink();
    void closeWhileTheControllerHangs_data();
    void closeWhileTheControllerHangs();
    void programEndingWhileTheControllerHangs_data();
    void programEndingWhileTheControllerHangs();
};

// The controller hears and never answers (its replies are held); the close is answered Yes and
// the window leaves the screen at once, there while the worker's exchange is under way. A second
// close asks nothing. Save Log's command then runs: its chooser (on the terminal) is open when the
// worker, its exchange over, removes the window. The window stays, and stays the terminal,
// until the chooser and the button's command have returned; then it goes. The file writer saves
// the log, and the box that says so comes over the main window: never on the terminal that left
// the screen, nor on a window that has gone.
void TestTerminalCloseHang::secondCloseAsksNothingAndABoxKeepsTheWindow_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save chooser cancelled") << false;
    QTest::newRow("file chosen, then the box on the terminal") << true;
}

void TestTerminalCloseHang::secondCloseAsksNothingAndABoxKeepsTheWindow()
{
    QFETCH(bool, save);
    TerminalFixture t;
    setDialogService(std::make_shared<QtDialogService>());
    QVERIFY(t.connect());
    // The worker stays inside its exchange until the test lets the reply go.
    t.link().link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    QVERIFY(t.openAndWaitForPolling());
    QVERIFY(t.deliverResult(sim::generatedResult(1, std::chrono::system_clock::now())));
    QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 1; }, kWaitMs));
    t.sim().addFaultRule({sim::Fault::hold(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, kWaitMs));

    const QPointer<QWidget> window = terminalPopup;
    const std::size_t connectionsBefore = t.sim().acceptedConnections();
    QStringList asked;
    {
        ModalDriver yes([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->button(QMessageBox::Yes))
                return false;
            asked << box->windowTitle();
            box->button(QMessageBox::Yes)->click();
            return true;
        }, kWaitMs);
        window->close();
        QVERIFY(yes.finished());
    }
    QCOMPARE(asked, QStringList{QStringLiteral("Unsaved results")});
    QVERIFY(tessel_TermCloseFlag);
    // There while the exchange under way runs out, and off the screen since the Yes.
    QVERIFY(window && !window->isVisible());

    {
        BoxWatch watch;
        window->close();
        QTest::qWait(50);
        QCOMPARE(watch.titles(), QStringList());
    }
    QVERIFY(tessel_TermCloseFlag);

    // Save Log: its chooser is open when the worker, its exchange over, removes the window; in
    // one row the chooser is then cancelled, in the other a file is chosen and the box that says
    // the log was saved opens afterwards. Until the removal is done the window is the terminal
    // still: that box sits on it.
    auto *saveLog = qobject_cast<QAbstractButton *>(tessel_BtnSavePrintString.data());
    QVERIFY(saveLog);
    QTemporaryDir dir;
    bool goneWhileOpen = false;
    bool forgottenWhileOpen = false;
    bool removalWaited = false;
    QWidget *boxParent = nullptr;
    bool boxCame = false;
    QWidget *terminalThen = nullptr;
    ModalDriver driver([&](QWidget *w) {
        if (auto *chooser = qobject_cast<QFileDialog *>(w)) {
            goneWhileOpen = goneWhileOpen || !window;
            forgottenWhileOpen = forgottenWhileOpen || terminalPopup.data() != window.data();
            if (t.sim().heldReplies() > 0)
                t.sim().releaseHeldReply();
            if (tessel_TerminalWorkerRunning)
                return false;   // the worker ends and asks for the window's removal meanwhile
            removalWaited = tessel_TerminalRemovalPending();
            if (!save) {
                chooser->reject();
                return true;
            }
            // The file is named after the driver's tick: the box it leads to is modal too.
            QTimer::singleShot(0, chooser, [chooser, &dir] {
                if (auto *edit = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                    edit->setText(dir.filePath(QStringLiteral("log.txt")));
                    QTest::keyClick(edit, Qt::Key_Return);
                }
            });
            return false;
        }
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !save)
            return false;
        boxCame = true;
        boxParent = box->parentWidget();
        terminalThen = terminalPopup.data();
        box->reject();
        return true;
    }, kWaitMs);
    {
        std::optional<BoxWatch> afterTheChooser;   // what a cancelled save says, if anything
        if (!save)
            afterTheChooser.emplace();
        saveLog->click();
    }
    QVERIFY(QTest::qWaitFor([&] { return driver.finished(); }, kWaitMs));
    QVERIFY(removalWaited);
    QVERIFY(!goneWhileOpen);
    QVERIFY(!forgottenWhileOpen);
    if (save) {
        QVERIFY(boxCame);
        // Over the main window: the terminal left the screen at the close.
        QVERIFY(!boxParent || boxParent != terminalThen);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("log.txt"))).size() > 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QVERIFY(TerminalFixture::terminalGone());
    // The window was removed once: the main window got one fresh socket, not two.
    QTest::qWait(100);
    QCOMPARE(t.sim().acceptedConnections(), connectionsBefore + 1);
}

// The worker removes the window (as it does when the close flag is raised) while the close
// question is open in the window's own close handler: the window stays until the handler has
// returned, and the handler finishes on a window that is still there.
void TestTerminalCloseHang::removedUnderTheCloseQuestion()
{
    TerminalFixture t;
    setDialogService(std::make_shared<QtDialogService>());
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());
    setUnsaved();
    const QPointer<QWidget> window = terminalPopup;
    bool goneUnderTheQuestion = false;
    int turns = 0;
    ModalDriver question([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->button(QMessageBox::Yes))
            return false;
        if (turns == 0)
            tessel_DestroyTerminalPopup();   // as the worker's removal arrives through the bridge
        goneUnderTheQuestion = goneUnderTheQuestion || !window;
        if (++turns < 5)
            return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    }, kWaitMs);
    window->close();
    QVERIFY(question.finished());
    QVERIFY(!goneUnderTheQuestion);
    QVERIFY(tessel_TermCloseFlag);
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QVERIFY(t.waitForWorkerEnd());
}

// The close handler holds its own window while it runs, whatever else does or does not. The
// close question is open, in a nested event loop that marks no window (as any loop inside the
// handler), when the worker refuses the controller at start-up and removes the window: the
// window is still there, shown, when the question returns inside the handler, and goes once the
// handler has returned.
void TestTerminalCloseHang::handlerKeepsItsWindowWhileTheWorkerRemovesIt()
{
    TerminalFixture t;
    auto question = std::make_shared<QuestionWithNestedLoop>();
    setDialogService(question);
    t.sim().setFirmwareVersion("V1.40.1");
    QVERIFY(t.connect());
    // The worker waits for the version text until the question is open.
    t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, static_cast<std::uint16_t>(kVersion.first), 1});
    t.open();
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, kWaitMs));
    setUnsaved();

    const QPointer<QWidget> window = terminalPopup;
    QVERIFY(window && window->isVisible());
    question->window = window;
    question->whenAsked = [&t] { t.sim().releaseHeldReply(); };
    // The worker marks itself ended only after its removal of the window has run.
    question->until = [] { return !tessel_TerminalWorkerRunning.load(); };
    question->queueAnswer(true);
    window->close();

    QVERIFY(question->untilHeld);
    const auto calls = question->calls();
    QVERIFY(std::any_of(calls.begin(), calls.end(), [](const auto &c) {
        return c.kind == Kind::Error && c.title == QStringLiteral("Communication Error");
    }));
    QVERIFY(question->windowShownOnReturn);
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QVERIFY(TerminalFixture::terminalGone());
}

void TestTerminalCloseHang::closeWhileWaitingToReopenTheLink_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("ethernet, controller gone") << int(Link::Tcp);
    QTest::newRow("serial, adapter unplugged, no port listed") << int(Link::Rtu);
}

// The link is down and cannot be reopened: after a reopen that failed, the worker waits before
// it tries again. A close during that wait ends the worker at once, not when the wait is over;
// here the wait lasts ten minutes.
void TestTerminalCloseHang::closeWhileWaitingToReopenTheLink()
{
    QFETCH(int, side);
    const RescanRetryWait longWait(10 * 60 * 1000);
    std::atomic<int> listings{0};   // outlives the worker, which lists the ports
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());

    if (Link(side) == Link::Tcp) {
        // The controller goes away and refuses every reconnection. The line tells the loss as
        // the exchange that found it fails, right before the reopen. The reopen holds the link
        // while it tries, and a question to the link waits for it: once answered, the reopen
        // has failed and the worker waits to try again.
        t.sim().addFaultRule({sim::Fault::goAway(), std::nullopt, std::nullopt, 1});
        QVERIFY(QTest::qWaitFor([] { return !tessel_connectionError_label_updVar->get().isEmpty(); }, kWaitMs));
        QVERIFY(!t.link().link().MbConnAlive());
    } else {
        interface_setPortLister([&listings, device = t.serialDevice()] {
            ++listings;
            if (!QFileInfo::exists(device))
                return std::vector<interface_PortInfo>{};
            return std::vector<interface_PortInfo>{{device, QStringLiteral("FTDI")}};
        });
        t.unplugSerial();
        // A reopen has listed the ports and found none.
        QVERIFY(QTest::qWaitFor([&] { return listings > 0; }, kWaitMs));
    }

    terminalPopup->close();   // nothing unsaved: no question
    QVERIFY(tessel_TermCloseFlag);
    QVERIFY(t.waitForWorkerEnd(kWaitMs));
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    QVERIFY(t.dialogs().calls().empty());
}

void TestTerminalCloseHang::closeWhileTheControllerHangs_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("silentFrom");   // first register of the read the controller goes silent at
    QTest::addColumn<bool>("listed");      // the result is listed before the controller goes silent

    for (const Link side : {Link::Tcp, Link::Rtu}) {
        const char *kind = side == Link::Tcp ? "ethernet" : "serial";
        QTest::addRow("%s, torque-time block", kind) << int(side) << 152 << true;
        QTest::addRow("%s, torque-angle block", kind) << int(side) << 223 << true;
        QTest::addRow("%s, result string", kind) << int(side) << 0 << false;
    }
}

// The whole controller falls silent from the moment one of a result's reads is sent. The close
// (Yes where the result is listed and unsaved) comes while that read waits for its reply: no
// read of any kind is sent after it, the curves of the interrupted result are dropped, and the
// worker ends and the window goes once the exchange under way has timed out.
void TestTerminalCloseHang::closeWhileTheControllerHangs()
{
    QFETCH(int, side);
    QFETCH(int, silentFrom);
    QFETCH(bool, listed);
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());

    // The read the controller goes silent at is held until the test has closed, and then never
    // answered: the link's time-out ends it, as for a controller that hangs.
    t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, static_cast<std::uint16_t>(silentFrom), 1});
    QVERIFY(t.deliverResult(sim::generatedResult(1, std::chrono::system_clock::now())));
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, kWaitMs));
    t.sim().addFaultRule({sim::Fault::noReply(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
    QCOMPARE(listedResults(), listed ? 1 : 0);
    QCOMPARE(resultsWithCurves(), 0);

    const std::size_t atClose = t.sim().requestCount();
    t.dialogs().queueAnswer(true);   // asked at the close, or by the worker before it drops the result
    terminalPopup->close();
    QVERIFY(tessel_TermCloseFlag);
    QCOMPARE(questionsAsked(t), listed ? 1 : 0);
    // The controller stays silent: the reply held is never sent.
    t.sim().dropHeldReply();

    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    // A close that asked sends nothing more. A result it did not ask about is asked about by the
    // worker, which goes on polling until the answer comes: only the interrupted read, made once
    // more meanwhile, may follow the close.
    const auto after = readsFrom(t, atClose);
    if (listed)
        QCOMPARE(after, std::vector<TerminalFixture::Read>{});
    QVERIFY(after.size() <= 1);
    for (const auto &read : after)
        QCOMPARE(read.first, silentFrom);
    QCOMPARE(resultsWithCurves(), 0);
    QCOMPARE(listedResults(), listed ? 1 : 0);
    // A result the close did not ask about is asked about before it is dropped.
    QCOMPARE(questionsAsked(t), 1);
}

void TestTerminalCloseHang::programEndingWhileTheControllerHangs_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("startup");   // silent from the start-up's version read, else from a curve read
    for (const Link side : {Link::Tcp, Link::Rtu}) {
        const char *kind = side == Link::Tcp ? "ethernet" : "serial";
        QTest::addRow("%s, curves", kind) << int(side) << false;
        QTest::addRow("%s, start-up", kind) << int(side) << true;
    }
}

// The controller falls silent during a curve read, or during the start-up's version read. A
// close (for the start-up) or the program's end (for the curves: the tool quits, its bridge
// stops) comes while that read waits: nothing more is sent, and the worker ends once the
// exchange under way has timed out. At the start-up, a time-out over Ethernet is an interrupted
// connection: the controller is forgotten and the link closed; on the serial line it is a
// failed attempt, and the close stops the next one: the port stays open.
void TestTerminalCloseHang::programEndingWhileTheControllerHangs()
{
    QFETCH(int, side);
    QFETCH(bool, startup);
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    const std::uint16_t silentAt = startup ? kVersion.first : kTorqueTime.first;
    t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, silentAt, 1});
    if (startup) {
        t.open();
    } else {
        QVERIFY(t.openAndWaitForPolling());
        QVERIFY(t.deliverResult(sim::generatedResult(1, std::chrono::system_clock::now())));
    }
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, kWaitMs));
    t.sim().addFaultRule({sim::Fault::noReply(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});

    const std::size_t atEnd = t.sim().requestCount();
    if (startup)
        terminalPopup->close();   // nothing unsaved: no question
    else
        guibridge::shutdown();
    t.sim().dropHeldReply();

    QVERIFY(t.waitForWorkerEnd(kWaitMs));
    QCOMPARE(readsFrom(t, atEnd), std::vector<TerminalFixture::Read>{});
    if (startup) {
        QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
        QVERIFY(t.dialogs().calls().empty());   // no refusal box for a terminal being closed
        const bool ethernet = Link(side) == Link::Tcp;
        QCOMPARE(t.recordResets(), ethernet ? 1 : 0);
        if (ethernet)
            QVERIFY(t.link().link().socketIsClosed());
        else
            QVERIFY(t.link().link().serialPortIsOpen());
    }
    if (!guibridge::isInstalled())
        guibridge::install();
}

QTEST_MAIN(TestTerminalCloseHang)
#include "tst_terminalclose_hang.moc"
