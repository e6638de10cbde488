// The polling worker against the simulated controller: the frames of its start-up and of an
// idle cycle on both links, the controllers it refuses and what a refusal leaves, a close
// during the start-up's reads, the lamps, a dropped connection, the connection-loss line,
// closing, and a worker that ended on its own.

#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "link/Interface.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"

#include <QTest>

#include <algorithm>
#include <set>
#include <stdexcept>

using Kind = ScriptedDialogService::Kind;
using Link = TerminalFixture::Link;
using Read = TerminalFixture::Read;

Q_DECLARE_METATYPE(std::vector<sim::Bytes>)

namespace {

sim::Bytes hex(const char *text)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return sim::Bytes(raw.begin(), raw.end());
}

// A serial request: unit 55, the PDU, and the CRC the simulated controller computes on its own.
sim::Bytes rtu(const char *pduHex)
{
    sim::Bytes frame = hex("37");
    const sim::Bytes pdu = hex(pduHex);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const std::uint16_t crc = sim::crc16(frame);
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
    return frame;
}

QString bg(const QPointer<QWidget> &w)
{
    return tk::cget(w, QStringLiteral("bg")).toString();
}

QStringList lampColours(bool coils)
{
    QStringList out;
    for (const auto &lamp : coils ? tessel_CoilsArrayWdgs : tessel_DiscreteInArrayWdgs)
        out << bg(lamp);
    return out;
}

// The lamps a controller's bits should light: lit colour for the set ones, grey for the rest.
QStringList expectedColours(bool coils, const std::set<int> &lit)
{
    QStringList out;
    const auto &table = coils ? tessel_CoilsGraphic : tessel_InputsGraphic;
    for (int i = 0; i < int(table.size()); ++i)
        out << (lit.count(i) ? table[std::size_t(i)].onColour : QStringLiteral("grey"));
    return out;
}

// A clock that gives 2024-03-05 10:15:01, :02, ... one second per reading.
struct FakeClock {
    std::shared_ptr<std::atomic<int>> ticks = std::make_shared<std::atomic<int>>(0);
    FakeClock()
    {
        tessel_connectionClock = [t = ticks] { return at(++*t); };
    }
    ~FakeClock() { tessel_connectionClock = tessel_connectionTimeNow; }
    static std::string at(int second)
    {
        return QStringLiteral("2024-03-05 10:15:%1").arg(second, 2, 10, QLatin1Char('0')).toStdString();
    }
};

QString lossLine()
{
    return tessel_connectionError_label_updVar->get();
}

} // namespace

class TestTerminalWorker : public QObject {
    Q_OBJECT

private slots:
    void startupAndIdleFrames_data();
    void startupAndIdleFrames();
    void startupRefusals_data();
    void startupRefusals();
    void closeDuringTheStartupReads_data();
    void closeDuringTheStartupReads();
    void noInterfaceSelected();
    void lampsFollowTheBits_data();
    void lampsFollowTheBits();
    void badLampReplyChangesNoLamp();
    void droppedConnectionRepeatsTheStep();
    void connectionLossLine_data();
    void connectionLossLine();
    void closing_data();
    void closing();
    void closeAfterTheWorkerEndedOnItsOwn();
};

void TestTerminalWorker::startupAndIdleFrames_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<std::vector<sim::Bytes>>("frames");
    QTest::newRow("tcp") << int(Link::Tcp)
                         << std::vector<sim::Bytes>{hex("00 01 00 00 00 06 07 04 01 72 00 0A"),
                                                    hex("00 01 00 00 00 06 07 03 1C CD 00 01"),
                                                    hex("00 01 00 00 00 06 07 04 01 26 00 01"),
                                                    hex("00 01 00 00 00 06 07 02 00 00 00 14"),
                                                    hex("00 01 00 00 00 06 07 01 00 00 00 15"),
                                                    hex("00 01 00 00 00 06 07 04 01 26 00 01")};
    QTest::newRow("serial") << int(Link::Rtu)
                            << std::vector<sim::Bytes>{rtu("04 01 72 00 0A"), rtu("03 1C CD 00 01"),
                                                       rtu("04 01 26 00 01"), rtu("02 00 00 00 14"),
                                                       rtu("01 00 00 00 15"), rtu("04 01 26 00 01")};
}

// Version text, torque unit, then result flag, inputs, outputs and the flag again.
void TestTerminalWorker::startupAndIdleFrames()
{
    QFETCH(int, side);
    QFETCH(std::vector<sim::Bytes>, frames);
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    t.open();
    QVERIFY(t.waitForRequests(frames.size()));
    const std::vector<sim::Bytes> sent = t.sim().requestFrames();
    QVERIFY(sent.size() >= frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent[i].data()), qsizetype(sent[i].size())).toHex(' '),
                 QByteArray(reinterpret_cast<const char *>(frames[i].data()), qsizetype(frames[i].size())).toHex(' '));
    {
        std::lock_guard lock(tessel_ResultsLock);
        QVERIFY(tessel_Results.history.tessel_ChartTUnits);
        QCOMPARE(tessel_Results.history.tessel_ChartTUnits->code, 0);
        QCOMPARE(tessel_Results.history.tessel_ChartTUnits->caption, std::string("TORQUE [Nm]"));
    }
    QVERIFY(t.dialogs().calls().empty());
    QVERIFY(t.close());
}

void TestTerminalWorker::startupRefusals_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("faultFc");   // requests of this code get `fault`, 0: none
    QTest::addColumn<int>("fault");     // 0 exception reply, 1 short reply, 2 dropped connection
    QTest::addColumn<QString>("text");  // empty: accepted
    const QString versions = QStringLiteral("Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36");
    const QString incompatible = QStringLiteral("The connected controller version is %1.\nIt is incompatible with "
                                                "this Tessel version:\n") + versions;
    const QString noData = QStringLiteral("Failed to get Controller Data.\nYou may have a controller version "
                                          "incompatible with this Tessel version:\n") + versions;
    const QString noUnits = QStringLiteral("Failed to get Measurement Units Data from controller.\nYou may have a "
                                           "controller version incompatible with this Tessel version:\n") + versions;
    const QString interrupted = QStringLiteral("Connection interrupted, please check your connection.\nExiting now.");

    QTest::newRow("V2.36 passes") << QByteArray("V2.36") << 0 << 0 << 0 << QString();
    QTest::newRow("1.37.4 passes") << QByteArray("1.37.4") << 3 << 0 << 0 << QString();
    QTest::newRow("1.35") << QByteArray("1.35") << 0 << 0 << 0 << incompatible.arg("1.35");
    QTest::newRow("136") << QByteArray("136") << 0 << 0 << 0 << incompatible.arg("136");
    QTest::newRow("1.40") << QByteArray("V1.40.1") << 0 << 0 << 0 << incompatible.arg("V1.40.1");
    QTest::newRow("blanks") << QByteArray(20, ' ') << 0 << 0 << 0 << incompatible.arg("");
    QTest::newRow("NULs only") << QByteArray() << 0 << 0 << 0 << incompatible.arg("");
    QTest::newRow("unit 4") << QByteArray("V1.36.2") << 4 << 0 << 0 << noUnits;
    QTest::newRow("unit 5") << QByteArray("V1.36.2") << 5 << 0 << 0 << noUnits;
    QTest::newRow("version read fails") << QByteArray("V1.36.2") << 0 << 4 << 0 << noData;
    QTest::newRow("version replies short") << QByteArray("V1.36.2") << 0 << 4 << 1 << noData;
    QTest::newRow("unit read fails") << QByteArray("V1.36.2") << 0 << 3 << 0 << noUnits;
    QTest::newRow("connection dropped") << QByteArray("V1.36.2") << 0 << 4 << 2 << interrupted;
}

// A refused controller: its box (no parent), the connected-system record reset (before the box
// for the units), the link closed, the window gone, the worker ended.
void TestTerminalWorker::startupRefusals()
{
    QFETCH(QByteArray, version);
    QFETCH(int, unit);
    QFETCH(int, faultFc);
    QFETCH(int, fault);
    QFETCH(QString, text);
    TerminalFixture t;
    t.sim().setFirmwareVersion(version.toStdString());
    t.sim().setTorqueUnit(std::uint16_t(unit));
    QVERIFY(t.connect());
    if (faultFc != 0) {
        const sim::Fault f = fault == 0   ? sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE)
                             : fault == 1 ? sim::Fault::shortReply(10)
                                          : sim::Fault::dropConnection();
        t.sim().addFaultRule({f, std::uint8_t(faultFc), std::nullopt,
                              fault == 2 ? 1 : sim::FaultRule::ALWAYS});
        if (fault == 1) {
            // A short reply keeps the link waiting for the rest until its time limit.
            interface_Deadlines quick;
            quick.tcpMs = 300;
            t.link().link().setDeadlines(quick);
        }
        if (fault == 2)
            t.sim().refuseConnections(-1);
    }
    t.open();

    if (text.isEmpty()) {
        QVERIFY(t.waitForRequests(TerminalFixture::startupReads().size() + 3));
        QVERIFY(terminalPopup);
        QVERIFY(t.dialogs().calls().empty());
        QCOMPARE(t.recordResets(), 0);
        QVERIFY(t.close());
        return;
    }
    QVERIFY(t.waitForWorkerEnd());
    QVERIFY(!terminalPopup);
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(int(calls[0].kind), int(Kind::Error));
    QCOMPARE(calls[0].title, QStringLiteral("Communication Error"));
    QCOMPARE(calls[0].text, text);
    QVERIFY(calls[0].parent == nullptr);
    QCOMPARE(t.recordResets(), 1);
    QCOMPARE(t.boxesAtReset(), text.startsWith(QStringLiteral("Failed to get Measurement")) ? 0 : 1);
    QVERIFY(!t.link().checkInterfaceStatus());
    // A failing read is tried four times; nothing is read after a refusal.
    const std::vector<Read> reads = t.reads();
    if (faultFc != 0 && fault != 2)
        QCOMPARE(std::count(reads.begin(), reads.end(), faultFc == 4 ? Read{4, 370, 10} : Read{3, 7373, 1}), 4);
    QVERIFY(std::none_of(reads.begin(), reads.end(), [](const Read &r) { return r.first == 294; }));
    t.sim().clearRefusal();
}

void TestTerminalWorker::closeDuringTheStartupReads_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("unitRead");   // the close comes during the unit read, else the version read
    QTest::addColumn<bool>("refused");    // that read's reply refuses the controller
    for (const Link side : {Link::Tcp, Link::Rtu}) {
        const char *kind = side == Link::Tcp ? "ethernet" : "serial";
        QTest::addRow("%s, version read", kind) << int(side) << false << false;
        QTest::addRow("%s, unit read", kind) << int(side) << true << false;
        QTest::addRow("%s, version read, incompatible version", kind) << int(side) << false << true;
        QTest::addRow("%s, unit read, unit code 4", kind) << int(side) << true << true;
    }
}

// The close comes while a start-up read waits for its reply, which then comes. A controller the
// terminal can serve keeps its link: nothing more is read, the window goes as at any close
// (over Ethernet the main window gets a fresh socket, a serial port stays open), the controller
// stays connected and the terminal opens and polls again. A reply that refuses the controller
// still forgets it and closes the link, without a box on a terminal that is closing.
void TestTerminalWorker::closeDuringTheStartupReads()
{
    QFETCH(int, side);
    QFETCH(bool, unitRead);
    QFETCH(bool, refused);
    TerminalFixture t;
    if (refused && unitRead)
        t.sim().setTorqueUnit(4);
    else if (refused)
        t.sim().setFirmwareVersion("V1.40.1");
    QVERIFY(t.connect(Link(side)));
    // The read waits for its reply as long as the test needs, never for the link's time-out.
    t.link().link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    const Read held = TerminalFixture::startupReads()[unitRead ? 1 : 0];
    t.sim().addFaultRule({sim::Fault::hold(), std::uint8_t(held.fc), std::uint16_t(held.first), 1});
    t.open();
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, 30000));
    QCOMPARE(t.reads().back(), held);
    const std::size_t connections = t.sim().acceptedConnections();   // the one the read came on

    const std::size_t atClose = t.reads().size();
    terminalPopup->close();   // nothing unsaved: no question
    QVERIFY(tessel_TermCloseFlag);
    t.sim().releaseHeldReply();

    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));
    QCOMPARE(t.reads().size(), atClose);
    QVERIFY(t.dialogs().calls().empty());
    if (refused) {
        QCOMPARE(t.recordResets(), 1);
        QVERIFY(!t.connected());
        QVERIFY(!t.link().checkInterfaceStatus());
        return;
    }
    QCOMPARE(t.recordResets(), 0);
    if (Link(side) == Link::Tcp) {
        QTRY_COMPARE_WITH_TIMEOUT(t.sim().acceptedConnections(), connections + 1, 30000);
    } else {
        QVERIFY(t.link().link().serialPortIsOpen());
        QCOMPARE(t.link().link().serialDevice(), t.serialDevice());
    }
    QVERIFY(t.link().checkInterfaceStatus());
    QVERIFY(t.openAndWaitForPolling());
    QVERIFY(t.dialogs().calls().empty());
    QVERIFY(t.close());
}

// With no link selected the box "ERROR" comes and the worker goes on as on the serial line; the
// link gives nothing at all, so it ends without another box, leaving the record as it is.
void TestTerminalWorker::noInterfaceSelected()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    t.link().selected->setInt(0);
    t.open();
    QVERIFY(t.waitForWorkerEnd());
    QVERIFY(!terminalPopup);
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].title, QStringLiteral("ERROR"));
    QCOMPARE(calls[0].text, QStringLiteral("No comunication interface selected."));
    QVERIFY(calls[0].parent == nullptr);
    QCOMPARE(t.recordResets(), 0);
}

void TestTerminalWorker::lampsFollowTheBits_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("tcp") << int(Link::Tcp);
    QTest::newRow("serial") << int(Link::Rtu);
}

// Inputs 05 00 08 light 0, 2 and 19; outputs 3, 6 (red ones) and 20 light theirs.
void TestTerminalWorker::lampsFollowTheBits()
{
    QFETCH(int, side);
    TerminalFixture t;
    for (int i : {0, 2, 19})
        t.sim().setDiscreteInput(std::uint16_t(i), true);
    for (int i : {3, 6, 20})
        t.sim().setCoil(std::uint16_t(i), true);
    QVERIFY(t.connect(Link(side)));
    t.open();
    QTRY_COMPARE_WITH_TIMEOUT(lampColours(false), expectedColours(false, {0, 2, 19}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lampColours(true), expectedColours(true, {3, 6, 20}), 10000);
    QCOMPARE(bg(tessel_CoilsArrayWdgs[3]), QStringLiteral("red"));
    QCOMPARE(bg(tessel_DiscreteInArrayWdgs[2]), QStringLiteral("SpringGreen3"));

    // They follow the controller.
    t.sim().setDiscreteInput(0, false);
    t.sim().setDiscreteInput(17, true);
    QTRY_COMPARE_WITH_TIMEOUT(lampColours(false), expectedColours(false, {2, 17, 19}), 10000);
    QCOMPARE(bg(tessel_DiscreteInArrayWdgs[17]), QStringLiteral("DarkGoldenrod1"));
    QVERIFY(t.close());
}

void TestTerminalWorker::badLampReplyChangesNoLamp()
{
    TerminalFixture t;
    t.sim().setDiscreteInput(5, true);
    QVERIFY(t.connect());
    t.open();
    QTRY_COMPARE_WITH_TIMEOUT(lampColours(false), expectedColours(false, {5}), 10000);
    // Every input read now fails its test; the inputs change meanwhile.
    t.sim().addFaultRule({sim::Fault::shortReply(1), sim::FC_READ_DISCRETE_INPUTS, std::nullopt, sim::FaultRule::ALWAYS});
    t.sim().setDiscreteInput(5, false);
    t.sim().setDiscreteInput(6, true);
    t.sim().setCoil(1, true);
    QTRY_COMPARE_WITH_TIMEOUT(lampColours(true), expectedColours(true, {1}), 10000);
    const std::size_t seen = t.sim().requestCount();
    QVERIFY(t.waitForRequests(seen + 6));
    QCoreApplication::processEvents();
    QCOMPARE(lampColours(false), expectedColours(false, {5}));
    // The cycle goes on as usual: flag, inputs, outputs.
    const std::vector<Read> reads = t.reads();
    const std::vector<Read> tail(reads.end() - 6, reads.end());
    QVERIFY(std::count(tail.begin(), tail.end(), Read{2, 0, 20}) == 2);
    QVERIFY(t.close());
}

// The controller hangs up during an output read: the next read finds the link dead, the link
// is scanned again and the same step runs again at once.
void TestTerminalWorker::droppedConnectionRepeatsTheStep()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling(3));
    const std::size_t connections = t.sim().acceptedConnections();
    t.sim().clearRequests();
    t.sim().addFaultRule({sim::Fault::dropConnection(), sim::FC_READ_COILS, std::nullopt, 1});
    QVERIFY(t.waitForRequests(6));
    QTRY_VERIFY_WITH_TIMEOUT(t.sim().acceptedConnections() == connections + 1, 10000);
    QVERIFY(t.waitForRequests(t.sim().requestCount() + 3));

    // ..., outputs (dropped: an empty reply), flag (raised: re-scan), flag again, inputs, ...
    const std::vector<Read> reads = t.reads();
    const auto dropped = std::find(reads.begin(), reads.end(), Read{1, 0, 21});
    QVERIFY(dropped != reads.end());
    QVERIFY(reads.end() - dropped >= 3);
    QCOMPARE(*(dropped + 1), (Read{4, 294, 1}));
    QCOMPARE(*(dropped + 2), (Read{2, 0, 20}));
    QVERIFY(terminalPopup);
    QVERIFY(t.dialogs().calls().empty());
    QVERIFY(t.close());
}

void TestTerminalWorker::connectionLossLine_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("ethernet") << int(Link::Tcp);
    QTest::newRow("serial") << int(Link::Rtu);
}

// While the link is down the line tells since when and the last attempt; once it is back,
// between which checks it was lost.
void TestTerminalWorker::connectionLossLine()
{
    QFETCH(int, side);
    const bool ethernet = Link(side) == Link::Tcp;
    const QString kind = ethernet ? QStringLiteral("ethernet") : QStringLiteral("serial");
    FakeClock clock;
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling(3));
    QCOMPARE(lossLine(), QString());

    if (ethernet) {
        t.sim().refuseConnections(-1);
        t.sim().addFaultRule({sim::Fault::dropConnection(), std::nullopt, std::nullopt, 1});
    } else {
        t.unplugSerial();
    }
    const QString lostAt = QString::fromStdString(FakeClock::at(1));
    QTRY_VERIFY_WITH_TIMEOUT(*clock.ticks >= 3, 10000);
    // The line posted with each check reaches the window in order; the one with a later
    // attempt than the first may come a moment after the clock has ticked.
    QTRY_VERIFY_WITH_TIMEOUT(lossLine().startsWith(QStringLiteral("Drivon %1 connection lost at %2. Reconnection may "
                                                                  "take up to a minute. Last reconnection attempt: ")
                                                       .arg(kind, lostAt))
                                 && !lossLine().endsWith(lostAt),
                             30000);
    auto *label = qobject_cast<QLabel *>(tessel_connectionError_label.data());
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), lossLine(), 30000);

    if (ethernet)
        t.sim().clearRefusal();
    else
        QVERIFY(t.plugSerial());
    QTRY_VERIFY_WITH_TIMEOUT(lossLine().startsWith(QStringLiteral("Drivon %1 connection was lost between %2 and ")
                                                       .arg(kind, lostAt)),
                             10000);
    // The last failed check is the newest time the clock gave.
    QCOMPARE(lossLine(), QStringLiteral("Drivon %1 connection was lost between %2 and %3")
                             .arg(kind, lostAt, QString::fromStdString(FakeClock::at(*clock.ticks))));
    QVERIFY(t.close());
}

void TestTerminalWorker::closing_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("answer");
    QTest::newRow("nothing unsaved") << false << true;
    QTest::newRow("unsaved, yes") << true << true;
    QTest::newRow("unsaved, no") << true << false;
}

void TestTerminalWorker::closing()
{
    QFETCH(bool, unsaved);
    QFETCH(bool, answer);
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());
    const QPointer<QWidget> window = terminalPopup;
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.history.tessel_PrintString = "1) OK\n";
        tessel_Results.tessel_hasUnsavedResult = unsaved;
    }
    tessel_PrintStringUpdVar->set(QStringLiteral("1) OK"));
    const std::size_t connections = t.sim().acceptedConnections();
    t.dialogs().queueAnswer(answer);

    window->close();

    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(unsaved ? 1 : 0));
    if (unsaved) {
        QCOMPARE(int(calls[0].kind), int(Kind::YesNo));
        QCOMPARE(calls[0].title, QStringLiteral("Unsaved results"));
        QCOMPARE(calls[0].text, QStringLiteral("You have new unsaved screwdriving results in the log.\nAll unsaved "
                                               "results will be lost.\nAre you sure you want to exit?"));
        QCOMPARE(calls[0].parent, window.data());
    }
    if (!answer) {
        // Nothing changes: the window stays and the worker polls on.
        QVERIFY(!tessel_TermCloseFlag);
        const std::size_t seen = t.sim().requestCount();
        QVERIFY(t.waitForRequests(seen + 3));
        QCOMPARE(terminalPopup.data(), window.data());
        QVERIFY(window->isVisible());
        QCOMPARE(tessel_PrintStringUpdVar->get(), QStringLiteral("1) OK"));
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_Results.tessel_hasUnsavedResult = false;
        }
        QVERIFY(t.close());
        return;
    }
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    QCOMPARE(tessel_PrintStringUpdVar->get(), QString());
    {
        std::lock_guard lock(tessel_ResultsLock);
        QVERIFY(tessel_Results.history.tessel_PrintString.empty());
        QCOMPARE(tessel_Results.tessel_hasUnsavedResult, unsaved);   // the next opening resets it
    }
    // The main window gets a fresh socket.
    QTRY_COMPARE_WITH_TIMEOUT(t.sim().acceptedConnections(), connections + 1, 30000);
    QVERIFY(t.link().checkInterfaceStatus());
}

// The worker ends on a failure nobody expected (here: the port list fails while the link is
// scanned again); the window stays open, and its close button still removes it.
void TestTerminalWorker::closeAfterTheWorkerEndedOnItsOwn()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());
    const QPointer<QWidget> window = terminalPopup;
    interface_setPortLister([]() -> std::vector<interface_PortInfo> { throw std::runtime_error("no port list"); });
    t.link().selected->setInt(interface_USB_SERIAL);   // no serial port was ever opened
    QVERIFY(t.waitForWorkerEnd());
    QCOMPARE(terminalPopup.data(), window.data());
    QVERIFY(window->isVisible());

    t.link().selected->setInt(interface_ETHERNET);
    const std::size_t connections = t.sim().acceptedConnections();
    window->close();
    // The window goes once its close handler has returned.
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(t.sim().acceptedConnections(), connections + 1, 30000);
    QVERIFY(t.dialogs().calls().empty());
}

QTEST_MAIN(TestTerminalWorker)
#include "tst_terminalworker.moc"
