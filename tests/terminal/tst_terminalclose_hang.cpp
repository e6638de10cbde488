// Closing the terminal while the controller hangs, against the simulated controller: the close
// asks once, a second press of the close button asks nothing again, a box or chooser open on
// the terminal when the worker removes it keeps its window until it has returned (real boxes,
// not the scripted ones), and once the close has come the worker repeats no read: it ends
// after the exchange under way, over both links, during the start-up reads too, and so does a
// program that is ending.

#include "support_terminal.h"

#include "core/GuiBridge.h"
#include "core/support_modal.h"
#include "link/Interface.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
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
    void closeWhileTheControllerHangs_data();
    void closeWhileTheControllerHangs();
    void programEndingWhileTheControllerHangs_data();
    void programEndingWhileTheControllerHangs();
};

// The controller hears and never answers (its replies are held); the close is answered Yes and
// the window stays while the worker's exchange is under way. A second close asks nothing. The
// technician then presses Save Log: its chooser (which names no window), or the box on the
// terminal that says the log was saved, is open when the worker, its exchange over, removes
// the window. The window stays until the box and the button's command have returned, then goes.
void TestTerminalCloseHang::secondCloseAsksNothingAndABoxKeepsTheWindow_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save chooser, from the terminal's button") << false;
    QTest::newRow("message box on the terminal") << true;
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
    QVERIFY(window && window->isVisible());   // the exchange under way is not over

    {
        BoxWatch watch;
        window->close();
        QTest::qWait(50);
        QCOMPARE(watch.titles(), QStringList());
    }
    QVERIFY(tessel_TermCloseFlag);

    // Save Log: its chooser, or the box that says the log was saved (on the terminal), is open
    // when the worker removes the window.
    auto *saveLog = qobject_cast<QAbstractButton *>(tessel_BtnSavePrintString.data());
    QVERIFY(saveLog);
    QTemporaryDir dir;
    bool goneWhileOpen = false;
    bool workerEnded = false;
    QWidget *boxParent = nullptr;
    ModalDriver driver([&](QWidget *w) {
        auto *chooser = qobject_cast<QFileDialog *>(w);
        if (chooser && save) {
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
        QDialog *open = save ? static_cast<QDialog *>(box) : chooser;
        if (!open)
            return false;
        if (box)
            boxParent = box->parentWidget();
        if (t.sim().heldReplies() > 0)
            t.sim().releaseHeldReply();
        goneWhileOpen = goneWhileOpen || !window;
        if (!tessel_TerminalWorkerRunning && !workerEnded) {
            workerEnded = true;
            return false;   // one more turn with the worker over
        }
        if (!workerEnded)
            return false;
        open->reject();
        return true;
    }, kWaitMs);
    {
        std::optional<BoxWatch> afterTheChooser;   // what a cancelled save says, if anything
        if (!save)
            afterTheChooser.emplace();
        QTest::mouseClick(saveLog, Qt::LeftButton);
    }
    QVERIFY(driver.finished());
    QVERIFY(workerEnded);
    QVERIFY(!goneWhileOpen);
    if (save) {
        QCOMPARE(boxParent, window.data());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("log.txt"))).size() > 0);
    }
    QVERIFY(!terminalPopup);   // forgotten by the worker; the window itself waited
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QVERIFY(TerminalFixture::terminalGone());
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
    QCOMPARE(readsFrom(t, atClose), std::vector<TerminalFixture::Read>{});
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
