// The terminal's remote-control buttons against the simulated controller: real mouse presses
// on the buttons, the worker's section run on a thread of its own, and the coil writes read
// back from the controller's request log, over TCP on 127.0.0.1 and over a pseudo-terminal.

#include "terminal/gui/RemoteControls.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "SimController.h"
#include "core/ColourNames.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "link/Interface.h"
#include "terminal/gui/TerminalState.h"
#include "widgets/TkWidgets.h"

Q_DECLARE_METATYPE(sim::Fault)

namespace {

const char *const kLoopback = "127.0.0.1";

// Motor block (coils 32..37) and key block (coils 35..37) over TCP.
const QString kLever = QStringLiteral("00 01 00 00 00 08 07 0F 00 20 00 06 01 01");
// A Modbus TCP frame: transaction 1, protocol 0, 8 bytes to follow, unit 7, function 0F, first
// coil 0x20 (32), six coils, one data byte. Bit 0 of that byte is coil 32, so 02 sets coil 33. The
// transaction number is the same in each expected frame, so repeated writes compare equal.
const QString kReverse = QStringLiteral("00 01 00 00 00 08 07 0F 00 20 00 06 01 02");
const QString kStop = QStringLiteral("00 01 00 00 00 08 07 0F 00 20 00 06 01 04");
// All six bits are zero, which clears the key coils 35 to 37 along with the motor's three.
const QString kMotorNone = QStringLiteral("00 01 00 00 00 08 07 0F 00 20 00 06 01 00");
// Starts at coil 0x23 (35) with three coils, so bit 0 is coil 35 here and the motor coils are left
// as they were.
const QString kEsc = QStringLiteral("00 01 00 00 00 08 07 0F 00 23 00 03 01 01");
const QString kOk = QStringLiteral("00 01 00 00 00 08 07 0F 00 23 00 03 01 02");
const QString kReset = QStringLiteral("00 01 00 00 00 08 07 0F 00 23 00 03 01 04");
// The key block over the serial line, unit 55, CRC low byte first.
const QString kRtuEsc = QStringLiteral("37 0F 00 23 00 03 01 01 08 6E");
// The serial form has no transaction header: it starts with the unit (37 hex is 55) and ends with
// the checksum.
const QString kRtuOk = QStringLiteral("37 0F 00 23 00 03 01 02 48 6F");
const QString kRtuReset = QStringLiteral("37 0F 00 23 00 03 01 04 C8 6D");

// Upper case with single spaces, to match the way the expected frames are written above.
QString hexOf(const sim::Bytes &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
        .toHex(' ')
        .toUpper();
}

using Kind = ScriptedDialogService::Kind;

} // namespace

// The GUI thread plays the mouse while pass() runs one round of the section on a second thread.
// What the section writes goes through cycle_.exchange and link_ to the simulated controller,
// whose request log frames() reads back. Boxes end up in dialogs_. Latch, warning flag and window
// pointer are globals that outlive a test, so init and cleanup set them again.
class TestRemoteControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonsOfTheRemoteFrame();
    void writesWhileHeld_data();
    void writesWhileHeld();
    void stopShowsItsLatch();
    void warningOncePerOpening();
    void boxEndsTheHold_data();
    void boxEndsTheHold();
    void modalWindowEndsTheHold();
    void pointerLeavingEndsTheHold();
    void raisedWriteShowsBoxAndRescans_data();
    void raisedWriteShowsBoxAndRescans();
    void serialKeyWriteFailureSaysEthernet();
    void badAcknowledgementIsNotRepeated_data();
    void badAcknowledgementIsNotRepeated();

private:
    [[nodiscard]] bool useTcp();
    [[nodiscard]] bool useRtu();
    void openButtons();   // what an opening of the terminal does for them
    QAbstractButton *button(const QString &name) const;
    // Runs the section on a thread of its own, as the worker does, while the GUI thread runs.
    bool pass();
    // "+lever" presses on a button, "-lever" releases it, "p" runs one pass.
    void play(const QString &script);
    QStringList frames() const;
    QString coils() const;   // coils 32..37 of the controller, "1" for a set one
    std::vector<ScriptedDialogService::Call> boxes() const;

    std::unique_ptr<sim::SimController> sim_;
    std::unique_ptr<interface_Link> link_;
    std::shared_ptr<ScriptedDialogService> dialogs_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_; the QPointer turns null when openButtons or cleanup destroys that window.
    QPointer<QGroupBox> frame_;
    mb_MbClass mb_;
    tessel_TerminalCycle cycle_;
    // Counted during a pass and read after the worker has been joined, so it needs no lock.
    int rescans_ = 0;
};

void TestRemoteControls::initTestCase()
{
    guibridge::install();
    tessel_InitTerminalState();
}

void TestRemoteControls::init()
{
    sim_ = std::make_unique<sim::SimController>();
    // Port 0 lets the system pick a free port; the link is told below which one it was.
    QVERIFY(sim_->startTcp(0));
    QVERIFY(sim_->startRtu());
    // A known start: the coils a test finds set afterwards are those its own writes have set.
    for (int c = 32; c <= 37; ++c)
        sim_->setCoil(std::uint16_t(c), false);
    const QString pty = QString::fromStdString(sim_->rtuDevicePath());
    // The simulator's pseudo-terminal is the one port the scan can find, so real devices on the
    // machine play no part.
    interface_setPortLister([pty] { return std::vector<interface_PortInfo>{{pty, QStringLiteral("FTDI")}}; });
    link_ = std::make_unique<interface_Link>();
    link_->ethIpVar()->set(QString::fromLatin1(kLoopback));
    link_->ethPortVar()->setInt(sim_->tcpPort());
    link_->setDeadlines({400, 600, 10});

    dialogs_ = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs_);

    // The latch survives a closed terminal by design. Without this, a row that ends with STOP
    // latched would turn the next row's LEVER into a STOP write.
    tessel_RemoteStopLatch = 0;
    rescans_ = 0;
    cycle_ = tessel_TerminalCycle{};
    cycle_.mb = &mb_;
    cycle_.exchange = [this](const mb_Bytes &frame, int expected) { return link_->SendAndReceive(frame, expected); };
    // No wait between passes; the tests decide when the next one runs.
    cycle_.pause = [] {};
    // Counts the call and also reconnects for real, which the new press after a failed write
    // depends on.
    cycle_.rescan = [this] {
        ++rescans_;
        link_->rescanInterface();
    };
    cycle_.closing = [] { return false; };

    openButtons();
    // Must come after openButtons, which turns the warning on again as each opening does.
    show_remoteCtrl_warning = false;   // the warning has its own tests
}

void TestRemoteControls::cleanup()
{
    QTest::mouseRelease(window_.get(), Qt::LeftButton);   // no button stays down for the next test
    window_.reset();
    terminalPopup = nullptr;
    setDialogService(nullptr);
    // The link goes before the controller it is connected to.
    link_.reset();
    sim_.reset();
    interface_setPortLister({});
}

// Used by init and again inside tests that need a second opening. It destroys the old buttons, so
// a pointer taken before the call must not be used after it. A failed check in here fails the test
// but returns only from this helper.
void TestRemoteControls::openButtons()
{
    window_.reset();
    window_ = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window_.get());
    frame_ = new QGroupBox(QStringLiteral("Remote Control"), window_.get());
    frame_->setObjectName(QStringLiteral("remoteFrame"));
    layout->addWidget(frame_);
    // Set before the buttons are built; the tests expect each box to have this window as its
    // parent.
    terminalPopup = window_.get();
    show_remoteCtrl_warning = true;
    tessel_BuildRemoteCtrls(frame_);
    window_->show();
    // The mouse events need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

bool TestRemoteControls::useTcp()
{
    link_->selected()->setInt(interface_ETHERNET);
    cycle_.modbusType = mb_MB_TYPE_TCP;
    const bool open = link_->scanEthSocket();
    // Cleared after the scan, so that frames() starts with the test's own writes.
    sim_->clearRequests();
    return open;
}

bool TestRemoteControls::useRtu()
{
    link_->selected()->setInt(interface_USB_SERIAL);
    cycle_.modbusType = mb_MB_TYPE_RTU;
    const auto result = link_->scanUsbSerial();
    sim_->clearRequests();
    // The scan can return something other than a bool; just a plain true counts as connected.
    return std::holds_alternative<bool>(result) && std::get<bool>(result);
}

QAbstractButton *TestRemoteControls::button(const QString &name) const
{
    return frame_->findChild<QAbstractButton *>(name);
}

// Returns the section's own result: false after a write that raised. An exception may not leave a
// thread's function, as that would end the program, so it is carried over and thrown again on the
// GUI thread.
bool TestRemoteControls::pass()
{
    std::atomic<bool> done{false};
    bool result = true;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            result = tessel_RemoteCtrlsSection(cycle_);
        } catch (...) {
            error = std::current_exception();
        }
        // Set last, when the result or the error is already stored; the join then makes both
        // readable here.
        done = true;
    });
    // Waiting this way keeps the event loop running, so work the section hands to the GUI thread
    // can be done while the pass is still on.
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30000);
    worker.join();
    QCoreApplication::processEvents();   // what the worker posted to the window
    if (!ended)
        qFatal("the remote-control section did not end");
    if (error)
        std::rethrow_exception(error);
    return result;
}

// "+lever p p -lever" is one hold that lasts two passes. Buttons stay down until their own "-"
// step, so several can be held at once. The result of a pass is dropped here; tests that expect a
// failing pass call pass() themselves.
void TestRemoteControls::play(const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("p")) {
            pass();
            continue;
        }
        QAbstractButton *b = button(step.mid(1));
        QVERIFY2(b, qPrintable(step));
        if (step.startsWith(QLatin1Char('+')))
            QTest::mousePress(b, Qt::LeftButton);
        else
            QTest::mouseRelease(b, Qt::LeftButton);
    }
}

QStringList TestRemoteControls::frames() const
{
    QStringList out;
    for (const sim::Bytes &f : sim_->requestFrames())
        out << hexOf(f);
    return out;
}

// The leftmost digit is coil 32: "100100" means coils 32 and 35, LEVER and ESC.
QString TestRemoteControls::coils() const
{
    QString out;
    for (int c = 32; c <= 37; ++c)
        out += sim_->coil(std::uint16_t(c)) ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

std::vector<ScriptedDialogService::Call> TestRemoteControls::boxes() const
{
    return dialogs_->calls();
}

void TestRemoteControls::buttonsOfTheRemoteFrame()
{
    struct Expected {
        const char *name;
        const char *text;
        int row, column;
        const char *active;
    };
    const Expected expected[] = {
        {"lever", "LEVER", 0, 0, mervantGreen}, {"reverse", "REVERSE", 1, 0, mervantGreen},
        {"stop", "STOP", 2, 0, mervantRed},     {"esc", "ESC", 0, 1, mervantGreen},
        {"ok", "OK", 1, 1, mervantGreen},       {"reset", "RESET", 2, 1, mervantOrange},
    };
    QCOMPARE(tessel_RemoteCtrlsWdgs.size(), std::size_t(6));
    auto *grid = qobject_cast<QGridLayout *>(frame_->layout());
    QVERIFY(grid);
    for (std::size_t i = 0; i < 6; ++i) {
        const Expected &e = expected[i];
        QAbstractButton *b = button(QString::fromLatin1(e.name));
        QVERIFY2(b, e.name);
        // The order of this list matters: a button's place in it is the index that
        // tessel_RemoteCtrlHeld takes.
        QCOMPARE(tessel_RemoteCtrlsWdgs[i].data(), b);
        QCOMPARE(b->text(), QString::fromLatin1(e.text));
        QCOMPARE(tk::cget(b, QStringLiteral("bg")).toString(), QString::fromLatin1(mervantBlue));
        QCOMPARE(tk::cget(b, QStringLiteral("activebackground")).toString(), QString::fromLatin1(e.active));
        QCOMPARE(tk::cget(b, QStringLiteral("fg")).toString(), QString::fromLatin1(mervantWhite));
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, e.row);
        QCOMPARE(column, e.column);
        // The space bar must not hold a remote button.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
}

void TestRemoteControls::writesWhileHeld_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("coils");   // 32..37 afterwards

    QTest::newRow("LEVER on every pass while held, nothing on release")
        << false << "+lever p p p -lever p p" << QStringList{kLever, kLever, kLever} << "100000";
    QTest::newRow("REVERSE") << false << "+reverse p -reverse p" << QStringList{kReverse} << "010000";
    // LEVER wins although REVERSE went down first, so it is not the order of the presses that
    // decides.
    QTest::newRow("LEVER with REVERSE gives LEVER")
        << false << "+reverse +lever p p -lever -reverse p" << QStringList{kLever, kLever} << "100000";
    // The latch alone writes nothing: the pass after the click sends no frame. It only changes
    // what a held LEVER writes, here STOP on both passes.
    QTest::newRow("STOP latched, then LEVER gives STOP")
        << false << "+stop -stop p +lever p p -lever p" << QStringList{kStop, kStop} << "001000";
    // The latch flips on the press, not on the release, so the passes with the button still down
    // already write STOP.
    QTest::newRow("the press that latches STOP writes STOP while down")
        << false << "+stop p p -stop p" << QStringList{kStop, kStop} << "001000";
    // The second press takes the latch off at once, so its two passes write 0 and the LEVER after
    // it gets through.
    QTest::newRow("the press that releases STOP writes 0 while down")
        << false << "+stop -stop +stop p p -stop +lever p -lever"
        << QStringList{kMotorNone, kMotorNone, kLever} << "100000";
    // Four passes see ESC held, but they belong to two presses, so two frames go out.
    QTest::newRow("ESC held through many passes writes once per press")
        << false << "+esc p p p -esc p +esc p -esc p" << QStringList{kEsc, kEsc} << "000100";
    // One frame for both keys together, with ESC's bit alone; OK's coil stays 0.
    QTest::newRow("ESC with OK sends ESC") << false << "+ok +esc p p -esc -ok p" << QStringList{kEsc} << "000100";
    // The press counts from the first key down until all are up. ESC joins after OK has been sent,
    // so it is not written.
    QTest::newRow("a key added during a press sends nothing")
        << false << "+ok p +esc p -esc -ok p" << QStringList{kOk} << "000010";
    QTest::newRow("RESET") << false << "+reset p -reset p" << QStringList{kReset} << "000001";
    // The order shows in the coils: the motor write covers 32 to 37 and clears the keys, so keys
    // written first would end as "100000" and the ESC would be lost.
    QTest::newRow("motor before keys in one pass")
        << false << "+lever +esc p -lever -esc" << QStringList{kLever, kEsc} << "100100";
    QTest::newRow("serial: OK") << true << "+ok p -ok p" << QStringList{kRtuOk} << "000010";
    // Each key write sets all three key coils, so RESET's 04 clears the coil that ESC had set.
    QTest::newRow("serial: ESC, then RESET")
        << true << "+esc p -esc p +reset p -reset p" << QStringList{kRtuEsc, kRtuReset} << "000001";
    // The motor buttons are refused on the serial line with a box in place of a write.
    QTest::newRow("serial: LEVER and STOP write nothing")
        << true << "+lever p -lever +stop p -stop p" << QStringList{} << "000000";
}

void TestRemoteControls::writesWhileHeld()
{
    QFETCH(bool, serial);
    QFETCH(QString, script);
    QFETCH(QStringList, written);
    QFETCH(QString, coils);

    QVERIFY(serial ? useRtu() : useTcp());
    play(script);
    QCOMPARE(frames(), written);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->coils(), coils);
    // Left out for serial, where the motor buttons do bring up a box.
    if (!serial)
        QVERIFY(boxes().empty());
}

void TestRemoteControls::stopShowsItsLatch()
{
    QVERIFY(useTcp());
    QAbstractButton *stop = button(QStringLiteral("stop"));
    // Looks the button up on each call, because the second opening below destroys the one that
    // stop points to.
    const auto colour = [&] { return tk::cget(button(QStringLiteral("stop")), QStringLiteral("bg")).toString(); };
    const QString red = QString::fromLatin1(mervantRed), blue = QString::fromLatin1(mervantBlue);

    // Latch and colour both change with the click itself, before any pass has run.
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(tessel_RemoteStopLatch.load(), 1);
    QCOMPARE(colour(), red);

    // A new opening keeps the latch and builds STOP blue; the next pass shows it red again.
    openButtons();
    QCOMPARE(tessel_RemoteStopLatch.load(), 1);
    QCOMPARE(colour(), blue);
    // No button is held, so this pass only repaints; the single LEVER frame at the end confirms
    // that it wrote nothing.
    QVERIFY(pass());
    QCOMPARE(colour(), red);

    QTest::mouseClick(button(QStringLiteral("stop")), Qt::LeftButton);
    QCOMPARE(tessel_RemoteStopLatch.load(), 0);
    QCOMPARE(colour(), blue);

    // A motor write with STOP released shows STOP released, whatever coloured it before.
    show_remoteCtrl_warning = false;
    // A wrong colour put on by hand: the latch is 0, and the motor write has to bring the button
    // back in line with it.
    tk::configure(button(QStringLiteral("stop")), QStringLiteral("bg"), red);
    play(QStringLiteral("+lever p -lever"));
    QCOMPARE(colour(), blue);
    QCOMPARE(frames(), QStringList{kLever});
}

void TestRemoteControls::warningOncePerOpening()
{
    QVERIFY(useTcp());
    show_remoteCtrl_warning = true;

    // STOP alone is not what the warning is about.
    play(QStringLiteral("+stop p -stop"));
    QCOMPARE(frames(), QStringList{kStop});
    QVERIFY(boxes().empty());
    QVERIFY(show_remoteCtrl_warning);
    // With the latch still on, the LEVER presses below would write STOP.
    QTest::mouseClick(button(QStringLiteral("stop")), Qt::LeftButton);   // released again
    sim_->clearRequests();

    play(QStringLiteral("+lever p"));
    // The warning takes the place of the write: this press moves nothing, and the motor needs a
    // second one.
    QVERIFY(frames().isEmpty());
    QCOMPARE(boxes().size(), std::size_t(1));
    QCOMPARE(boxes()[0].kind, Kind::Warning);
    QCOMPARE(boxes()[0].title, QStringLiteral("WARNING"));
    QCOMPARE(boxes()[0].text,
             QStringLiteral("Stop!\nThe LEVER and START buttons will start the NXD screwdriver motor.\n"
                            "Please review the NXD manual and all safety precautions before operating "
                            "the screwdriver.\nPlease make sure that someone or a reaction arm is "
                            "holding the screwdriver.\nThis message will not appear again."));
    QCOMPARE(boxes()[0].parent, window_.get());
    QVERIFY(!show_remoteCtrl_warning);

    play(QStringLiteral("-lever +lever p p -lever"));
    QCOMPARE(frames(), (QStringList{kLever, kLever}));
    QCOMPARE(boxes().size(), std::size_t(1));

    // Each opening shows it once more, for REVERSE as for LEVER.
    openButtons();
    sim_->clearRequests();
    play(QStringLiteral("+reverse p"));
    QVERIFY(frames().isEmpty());
    // The list of boxes runs through the whole test, so the second opening's warning is entry 1.
    QCOMPARE(boxes().size(), std::size_t(2));
    QCOMPARE(boxes()[1].title, QStringLiteral("WARNING"));
    QCOMPARE(boxes()[1].parent, window_.get());
}

void TestRemoteControls::boxEndsTheHold_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Empty for serial, where a new press writes nothing and shows the box again.
    QTest::addColumn<QString>("nextPress");   // what a new press writes afterwards

    const QString serialText = QString::fromLatin1(TESSEL_REMOTE_SERIAL_TEXT);
    QTest::newRow("warning, LEVER") << false << "lever" << "WARNING"
                                    << QString::fromLatin1(TESSEL_REMOTE_WARNING_TEXT) << kLever;
    QTest::newRow("warning, REVERSE") << false << "reverse" << "WARNING"
                                      << QString::fromLatin1(TESSEL_REMOTE_WARNING_TEXT) << kReverse;
    QTest::newRow("serial, LEVER") << true << "lever" << "Error" << serialText << QString();
    QTest::newRow("serial, REVERSE") << true << "reverse" << "Error" << serialText << QString();
    QTest::newRow("serial, STOP") << true << "stop" << "Error" << serialText << QString();
}

void TestRemoteControls::boxEndsTheHold()
{
    QFETCH(bool, serial);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, nextPress);

    QVERIFY(serial ? useRtu() : useTcp());
    // Also on for the serial rows: they must show the serial error alone, without the warning
    // beside it.
    show_remoteCtrl_warning = true;
    QAbstractButton *b = button(name);
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(pass());
    QCOMPARE(boxes().size(), std::size_t(1));
    QCOMPARE(boxes()[0].title, title);
    QCOMPARE(boxes()[0].text, text);
    QCOMPARE(boxes()[0].parent, window_.get());

    // The release went to the box: the button counts as released, and looks it.
    const int index = int(std::find(tessel_RemoteCtrlsWdgs.begin(), tessel_RemoteCtrlsWdgs.end(), b)
                          - tessel_RemoteCtrlsWdgs.begin());
    QVERIFY(!tessel_RemoteCtrlHeld(index));
    QVERIFY(!b->isDown());
    // QTest has not released the mouse button yet. If the hold had survived the box, these passes
    // would write or show a second box.
    for (int i = 0; i < 3; ++i)
        QVERIFY(pass());
    QVERIFY(frames().isEmpty());
    QCOMPARE(boxes().size(), std::size_t(1));

    // A new press is a new hold.
    QTest::mouseRelease(b, Qt::LeftButton);
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(pass());
    // The serial error comes back with each new press. The warning has been used up by then, so
    // over TCP the same press writes once.
    if (serial) {
        QVERIFY(frames().isEmpty());
        QCOMPARE(boxes().size(), std::size_t(2));
    } else {
        QCOMPARE(frames(), QStringList{nextPress});
        QCOMPARE(boxes().size(), std::size_t(1));
    }
}

void TestRemoteControls::modalWindowEndsTheHold()
{
    // Any modal box over the terminal takes the release, not only the section's own boxes.
    QVERIFY(useTcp());
    QTest::mousePress(button(QStringLiteral("lever")), Qt::LeftButton);
    QVERIFY(tessel_RemoteCtrlHeld(tessel_RemoteLeverInd));
    {
        // The inner scope closes the box before the pass below, which shows that the hold does not
        // come back once the box is gone.
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!tessel_RemoteCtrlHeld(tessel_RemoteLeverInd));
    }
    QVERIFY(pass());
    QVERIFY(frames().isEmpty());
}

void TestRemoteControls::pointerLeavingEndsTheHold()
{
    QVERIFY(useTcp());
    QAbstractButton *lever = button(QStringLiteral("lever"));
    QTest::mousePress(lever, Qt::LeftButton);
    // The position is relative to the button, so this is above and to the left of it, with the
    // mouse button still down.
    QTest::mouseMove(lever, QPoint(-20, -20));
    QVERIFY(!lever->isDown());
    QVERIFY(pass());
    QVERIFY(frames().isEmpty());

    // Back on the button with the mouse button still down, it is pressed on it again, and shows so.
    QTest::mouseMove(lever, lever->rect().center());
    QVERIFY(lever->isDown());
    QVERIFY(pass());
    QCOMPARE(frames(), QStringList{kLever});
    QTest::mouseRelease(lever, Qt::LeftButton);
    QVERIFY(pass());
    QCOMPARE(frames(), QStringList{kLever});
}

void TestRemoteControls::raisedWriteShowsBoxAndRescans_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("start");          // the block whose write gets no answer
    QTest::addColumn<QString>("sent");       // the one frame of the failing pass
    QTest::addColumn<QString>("nextPress");  // a new press after the re-scan

    // ESC is held as well but does not appear in the frame sent: a motor write that raises ends
    // the pass before the keys' turn. Had the keys gone on, a second frame would follow.
    QTest::newRow("motor write; the keys wait") << "+lever +esc" << 32 << kLever << "+lever";
    QTest::newRow("key write is not sent again") << "+esc" << 35 << kEsc << "+esc";
}

void TestRemoteControls::raisedWriteShowsBoxAndRescans()
{
    QFETCH(QString, press);
    QFETCH(int, start);
    QFETCH(QString, sent);
    QFETCH(QString, nextPress);

    QVERIFY(useTcp());
    // Silences one write to this block. The later press sends the same frame and is answered.
    sim_->addFaultRule({sim::Fault::noReply(), sim::FC_WRITE_MULTIPLE_COILS, std::uint16_t(start), 1});
    play(press);
    QVERIFY(!pass());
    QCOMPARE(frames(), QStringList{sent});
    QCOMPARE(boxes().size(), std::size_t(1));
    QCOMPARE(boxes()[0].kind, Kind::Error);
    QCOMPARE(boxes()[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes()[0].text, QStringLiteral("Ethernet connection interrupted."));
    QCOMPARE(boxes()[0].parent, window_.get());
    QCOMPARE(rescans_, 1);

    // The error box ended the hold, so these passes succeed with nothing to send, although the
    // mouse button is still down.
    for (int i = 0; i < 3; ++i)
        QVERIFY(pass());
    QCOMPARE(frames(), QStringList{sent});

    // The re-scan has connected again: a new press gets through.
    QTest::mouseRelease(window_.get(), Qt::LeftButton);
    sim_->clearRequests();
    play(nextPress + QStringLiteral(" p"));
    // The box count stays at one: this write was acknowledged over the new connection.
    QCOMPARE(frames(), QStringList{sent});
    QCOMPARE(boxes().size(), std::size_t(1));
}

void TestRemoteControls::serialKeyWriteFailureSaysEthernet()
{
    // An interrupted write has one text, on the serial line too.
    QVERIFY(useRtu());
    sim_->stop();   // the far end of the serial line goes away
    // A key, since a motor button would be refused on the serial line before any write was tried.
    play(QStringLiteral("+ok"));
    QVERIFY(!pass());
    QCOMPARE(boxes().size(), std::size_t(1));
    QCOMPARE(boxes()[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes()[0].text, QStringLiteral("Ethernet connection interrupted."));
    QCOMPARE(rescans_, 1);
}

void TestRemoteControls::badAcknowledgementIsNotRepeated_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<QStringList>("written");

    // The refusal is still an answer, so the key counts as sent and the second and third pass
    // write nothing.
    QTest::newRow("ESC refused by the controller")
        << "+esc p p p -esc" << sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE) << QStringList{kEsc};
    // The second LEVER is the held button's ordinary write for pass two, not a retry; a retry
    // would make three frames.
    QTest::newRow("LEVER acknowledged short: still one write per pass")
        << "+lever p p -lever" << sim::Fault::shortReply(3) << QStringList{kLever, kLever};
}

void TestRemoteControls::badAcknowledgementIsNotRepeated()
{
    QFETCH(QString, script);
    QFETCH(sim::Fault, fault);
    QFETCH(QStringList, written);

    QVERIFY(useTcp());
    // Queued after the connection is up, so that it meets the test's first write.
    sim_->pushFault(fault);
    play(script);
    QCOMPARE(frames(), written);
    QVERIFY(boxes().empty());
    // A bad answer leaves the connection alone. No answer at all is what brings the box and the
    // re-scan, as in raisedWriteShowsBoxAndRescans.
    QCOMPARE(rescans_, 0);
}

QTEST_MAIN(TestRemoteControls)
#include "tst_remotecontrols.moc"
