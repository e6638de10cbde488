// The simulated controller must behave like a real Modbus slave (and misbehave exactly as told),
// or every transfer test built on it proves nothing.

#include "SerialMaster.h"
#include "SimController.h"
#include "support_simpeer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using sim::Fault;

Q_DECLARE_METATYPE(sim::Fault)

using namespace simpeer;

namespace {

void seed(sim::SimController &c)
{
    for (std::uint16_t a : {10, 12, 19})
        c.setCoil(a, true);
    c.setDiscreteInput(0, true);
    c.setDiscreteInput(19, true);
    c.setHoldingRegisters(7360, {0x000A, 0x1234});
    c.setHoldingRegister(65535, 0xFFFE);
    c.setInputRegister(125, 0xBEEF);
}

// Two requests of the seeded controller over RTU and their replies: two holding registers from
// 7360, and the input register 125.
const Bytes kReadSettings = sim::rtuFrame(55, bytes("031cc00002"));
const Bytes kSettingsReply = sim::rtuFrame(55, bytes("0304000a1234"));
const Bytes kReadInput = sim::rtuFrame(55, bytes("04007d0001"));
const Bytes kInputReply = sim::rtuFrame(55, bytes("0402beef"));

// A seeded controller serving RTU, paced at `baud` (0: at once).
bool serveSeededRtu(sim::SimController &c, int baud)
{
    seed(c);
    c.setBaud(baud);
    return c.startRtu();
}

// Whether the name itself is gone: a link left behind counts as there, wherever it points.
bool nameIsGone(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

// Why `device` is not a name of the controller's own for its pseudo-terminal (empty when it is
// one): a link, never the pseudo-terminal itself, in a folder "tessel-sim-XXXXXX" of its own,
// pointing to a pseudo-terminal.
QString notTheControllersOwnName(const QString &device)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(device).constData(), &st) != 0)
        return device + ": not there";
    if (!S_ISLNK(st.st_mode))
        return device + ": not a link";
    const QFileInfo info(device);
    if (!info.dir().dirName().startsWith(QLatin1String("tessel-sim-")) || info.dir().dirName().size() != 17)
        return device + ": not in a folder of its own";
    if (!info.canonicalFilePath().startsWith(QLatin1String("/dev/pts/")))
        return device + ": points to " + info.symLinkTarget() + ", no pseudo-terminal";
    return {};
}

// Serves the controller on one side and connects the peer to it.
bool serveAndConnect(sim::SimController &c, Peer &p, bool rtu)
{
    return rtu ? c.startRtu() && p.openPty(c.rtuDevicePath())
               : c.startTcp() && p.connectTcp(c.tcpPort());
}

} // namespace

class TestSim : public QObject {
    Q_OBJECT

private slots:
    void knownFrames_data();
    void knownFrames();

    void answersOverTcp_data() { functionCodeTable(); }
    void answersOverTcp();
    void answersOverRtu_data() { functionCodeTable(); }
    void answersOverRtu();
    void writesReachTheModel();

    void tcpEchoesTransactionAndIgnoresOtherUnits();
    void rtuIgnoresFramesItMustNotAnswer_data();
    void rtuIgnoresFramesItMustNotAnswer();

    void faults_data();
    void faults();
    void faultsAreTakenInOrderAndByIndex();
    void heldReplyWaitsForItsRelease_data();
    void heldReplyWaitsForItsRelease();
    void aDroppedReplyNeverComes();
    void faultRulesPickRequests();
    void refusedReconnections();
    void aMasterHeldUpAfterSendingGetsItsReply_data();
    void aMasterHeldUpAfterSendingGetsItsReply();
    void anEmptiedReplyNeverComesAgain_data();
    void anEmptiedReplyNeverComesAgain();
    void aReplyAfterTheMasterLeftReachesNoLaterMaster_data();
    void aReplyAfterTheMasterLeftReachesNoLaterMaster();
    void everyMastersHabitIsAnswered_data();
    void everyMastersHabitIsAnswered();
    void aStoppedControllerIsReachedByNoClient();
    void pacingFollowsTheBaudRate();
    void aReplyIsSentByteByByteAtTheLinesPace();
    void aDripIsNeverFasterThanTheLine_data();
    void aDripIsNeverFasterThanTheLine();
    void aFrameEndsAtTheLinesSilence_data();
    void aFrameEndsAtTheLinesSilence();
    void anotherOpenOfThePortLeavesTheClientsReply_data();
    void anotherOpenOfThePortLeavesTheClientsReply();
    void aClientOpeningRightAfterAnotherReadsNothingOfItsReply_data();
    void aClientOpeningRightAfterAnotherReadsNothingOfItsReply();
    void aClientThatReadsNothingHoldsNothingUp();
    void requestsSentWhileTheControllerIsBusyQueueNoMoreThanOne();
    void aRequestAfterStrayBytesWhileServingIsAnswered_data();
    void aRequestAfterStrayBytesWhileServingIsAnswered();
    void ofTheRequestsHeardWhileServingOnlyTheLastIsAnswered_data();
    void ofTheRequestsHeardWhileServingOnlyTheLastIsAnswered();
    void whatComesWhileAPacedReplyGoesOutIsHeard_data();
    void whatComesWhileAPacedReplyGoesOutIsHeard();
    void requestLogKeepsEveryFrameInOrder();

    void executableServesUntilTerminated();
    void executableMakesResults();
    void executableSendsResultsInItsFormat_data();
    void executableSendsResultsInItsFormat();
    void executableLocksWithPasscode();
    void executableSaysThePortIsInUse();
    void executableRejectsBadArguments_data();
    void executableRejectsBadArguments();

private:
    static void functionCodeTable();
};

void TestSim::knownFrames_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("rtu");
    QTest::addColumn<QByteArray>("tcp");
    // Frames a controller is known to accept, bytes as they travel.
    QTest::newRow("read holding") << QByteArray("031cc00010") << QByteArray("37031cc00010463c")
                                  << QByteArray("000100000006" "07031cc00010");
    QTest::newRow("write single") << QByteArray("061e6d0001") << QByteArray("37061e6d0001da69")
                                  << QByteArray("000100000006" "07061e6d0001");
    QTest::newRow("write multiple") << QByteArray("101ced0002044142" "0000")
                                    << QByteArray("37101ced00020441420000f11e")
                                    << QByteArray("00010000000b" "07101ced00020441420000");
    QTest::newRow("write coils") << QByteArray("0f002000060101") << QByteArray("370f0020000601015c6f")
                                 << QByteArray("000100000008" "070f002000060101");
    QTest::newRow("read inputs") << QByteArray("0200000014") << QByteArray("3702000000147d93")
                                 << QByteArray("000100000006" "070200000014");
}

void TestSim::knownFrames()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, rtu);
    QFETCH(QByteArray, tcp);
    QCOMPARE(hex(sim::rtuFrame(sim::RTU_UNIT_ADDRESS, bytes(pdu))), hex(bytes(rtu)));
    QCOMPARE(hex(sim::tcpFrame(1, sim::TCP_UNIT_ID, bytes(pdu))), hex(bytes(tcp)));
    QVERIFY(sim::rtuCrcOk(bytes(rtu)));
    QCOMPARE(sim::crc16(Bytes{}), std::uint16_t(0xFFFF));
}

void TestSim::functionCodeTable()
{
    QTest::addColumn<QByteArray>("request");  // PDU
    QTest::addColumn<QByteArray>("reply");    // PDU
    // Coils 10, 12 and 19 are on; discrete inputs 0 and 19; holding 7360 = 000A 1234;
    // holding 65535 = FFFE; input 125 = BEEF.
    QTest::newRow("read coils") << QByteArray("01000a000a") << QByteArray("01020502");
    QTest::newRow("read discrete inputs") << QByteArray("0200000014") << QByteArray("0203010008");
    QTest::newRow("read holding") << QByteArray("031cc00002") << QByteArray("0304000a1234");
    QTest::newRow("read last holding") << QByteArray("03ffff0001") << QByteArray("0302fffe");
    QTest::newRow("read input") << QByteArray("04007d0001") << QByteArray("0402beef");
    QTest::newRow("write single") << QByteArray("061e6d0001") << QByteArray("061e6d0001");
    QTest::newRow("write coils") << QByteArray("0f00200006012d") << QByteArray("0f00200006");
    QTest::newRow("write registers") << QByteArray("101ced00020441420000") << QByteArray("101ced0002");
    QTest::newRow("unknown function") << QByteArray("0700000001") << QByteArray("8701");
    QTest::newRow("read no registers") << QByteArray("031cc00000") << QByteArray("8303");
    QTest::newRow("read too many registers") << QByteArray("031cc0007e") << QByteArray("8303");
    QTest::newRow("read past the end") << QByteArray("03fffa000a") << QByteArray("8302");
    QTest::newRow("read coils past the end") << QByteArray("01fff00011") << QByteArray("8102");
    QTest::newRow("byte count mismatch") << QByteArray("101ced00020341420000") << QByteArray("9003");
    QTest::newRow("data shorter than count") << QByteArray("101ced000204414200") << QByteArray("9003");
    QTest::newRow("write registers past the end") << QByteArray("10ffff00020400010002") << QByteArray("9002");
}

void TestSim::answersOverTcp()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    sim::SimController c;
    seed(c);
    QVERIFY(c.startTcp());
    Peer p;
    QVERIFY(p.connectTcp(c.tcpPort()));
    QCOMPARE(hex(p.exchange(sim::tcpFrame(1, sim::TCP_UNIT_ID, bytes(request)))),
             hex(sim::tcpFrame(1, sim::TCP_UNIT_ID, bytes(reply))));
}

void TestSim::answersOverRtu()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    sim::SimController c;
    seed(c);
    QVERIFY(c.startRtu());
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    QCOMPARE(hex(p.exchange(sim::rtuFrame(sim::RTU_UNIT_ADDRESS, bytes(request)))),
             hex(sim::rtuFrame(sim::RTU_UNIT_ADDRESS, bytes(reply))));
}

void TestSim::writesReachTheModel()
{
    sim::SimController c;
    QVERIFY(c.startTcp());
    Peer p;
    QVERIFY(p.connectTcp(c.tcpPort()));
    QVERIFY(!p.exchange(sim::tcpFrame(1, 7, bytes("061e6d0102"))).empty());
    QVERIFY(!p.exchange(sim::tcpFrame(1, 7, bytes("101ced00020441420000"))).empty());
    QVERIFY(!p.exchange(sim::tcpFrame(1, 7, bytes("0f00200006012d"))).empty());
    QCOMPARE(c.holdingRegister(7789), std::uint16_t(0x0102));
    QCOMPARE(c.holdingRegisters(7405, 2), (std::vector<std::uint16_t>{0x4142, 0x0000}));
    // 0x2D: coils 32, 34, 35 and 37 on, the first coil in bit 0.
    const bool expected[] = {true, false, true, true, false, true, false};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(c.coil(static_cast<std::uint16_t>(32 + i)), expected[i]);
}

void TestSim::tcpEchoesTransactionAndIgnoresOtherUnits()
{
    sim::SimController c;
    seed(c);
    QVERIFY(c.startTcp());
    Peer p;
    QVERIFY(p.connectTcp(c.tcpPort()));
    QCOMPARE(hex(p.exchange(sim::tcpFrame(0x1234, 7, bytes("04007d0001")))),
             hex(sim::tcpFrame(0x1234, 7, bytes("0402beef"))));
    QVERIFY(p.exchange(sim::tcpFrame(1, 8, bytes("04007d0001")), 200ms).empty());
    Bytes otherProtocol = sim::tcpFrame(1, 7, bytes("04007d0001"));
    otherProtocol[3] = 1;
    QVERIFY(p.exchange(otherProtocol, 200ms).empty());
    // Still serving afterwards, and every frame was logged.
    QVERIFY(!p.exchange(sim::tcpFrame(1, 7, bytes("04007d0001"))).empty());
    QCOMPARE(c.requestCount(), std::size_t(4));
}

void TestSim::rtuIgnoresFramesItMustNotAnswer_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("bad crc") << QByteArray("37031cc00010463d");
    QTest::newRow("crc bytes swapped") << QByteArray("37031cc000103c46");
    QTest::newRow("other unit") << hex(sim::rtuFrame(1, bytes("031cc00010"))).replace(' ', "");
    QTest::newRow("broadcast") << hex(sim::rtuFrame(0, bytes("061e6d0001"))).replace(' ', "");
    QTest::newRow("truncated") << QByteArray("37031cc000");
    QTest::newRow("noise") << QByteArray("ff");
}

void TestSim::rtuIgnoresFramesItMustNotAnswer()
{
    QFETCH(QByteArray, frame);
    sim::SimController c;
    seed(c);
    QVERIFY(c.startRtu());
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    QVERIFY(p.exchange(bytes(frame), 250ms).empty());
    QCOMPARE(c.holdingRegister(7789), std::uint16_t(0));
    // The next good request is answered: the broken frame did not swallow it.
    QCOMPARE(hex(p.exchange(kReadInput)), hex(kInputReply));
    const auto frames = c.requestFrames();
    QCOMPARE(frames.size(), std::size_t(2));
    QCOMPARE(hex(frames[0]), hex(bytes(frame)));
}

void TestSim::faults_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("expected");  // the bytes that arrive, in all
    QTest::addColumn<int>("minFirstByteMs");
    QTest::addColumn<int>("minGapMs");
    QTest::addColumn<bool>("closed");

    // Request: read input register 125 (= BEEF).
    const QByteArray tcpReply = "000100000005" "070402beef";
    const QByteArray rtuReply = hex(kInputReply).replace(' ', "");
    QTest::newRow("tcp none") << false << Fault::none() << tcpReply << 0 << 0 << false;
    QTest::newRow("tcp no reply") << false << Fault::noReply() << QByteArray() << 0 << 0 << false;
    QTest::newRow("tcp bad crc") << false << Fault::badCrc() << QByteArray("000100000005" "070402be10") << 0 << 0 << false;
    QTest::newRow("tcp short") << false << Fault::shortReply(2) << QByteArray("000100000005" "070402") << 0 << 0 << false;
    QTest::newRow("tcp surplus") << false << Fault::surplusReply(3) << tcpReply + "a5a5a5" << 0 << 0 << false;
    QTest::newRow("tcp exception") << false << Fault::exception(4) << QByteArray("000100000003" "078404") << 0 << 0 << false;
    QTest::newRow("tcp split") << false << Fault::splitReply(150, 7) << tcpReply << 0 << 120 << false;
    QTest::newRow("tcp delay") << false << Fault::delay(150) << tcpReply << 140 << 0 << false;
    QTest::newRow("tcp drop") << false << Fault::dropConnection() << QByteArray() << 0 << 0 << true;
    QTest::newRow("tcp altered transaction") << false << Fault::alterByte(1, 0x03) << QByteArray("000200000005" "070402beef") << 0 << 0 << false;
    QTest::newRow("tcp junk ahead") << false << Fault::junkAhead(2) << "a5a5" + tcpReply << 0 << 0 << false;
    QTest::newRow("tcp flood for a while") << false << Fault::flood(20) << tcpReply << 0 << 0 << false;
    QTest::newRow("tcp hold to its bound") << false << Fault::hold(150) << tcpReply << 140 << 0 << false;

    Bytes badCrc = bytes(rtuReply);
    badCrc[5] ^= 0xFF;
    badCrc[6] ^= 0xFF;
    QTest::newRow("rtu no reply") << true << Fault::noReply() << QByteArray() << 0 << 0 << false;
    QTest::newRow("rtu bad crc") << true << Fault::badCrc() << hex(badCrc).replace(' ', "") << 0 << 0 << false;
    QTest::newRow("rtu short") << true << Fault::shortReply(1) << rtuReply.left(12) << 0 << 0 << false;
    QTest::newRow("rtu surplus") << true << Fault::surplusReply(2) << rtuReply + "a5a5" << 0 << 0 << false;
    QTest::newRow("rtu exception") << true << Fault::exception(2) << hex(sim::rtuFrame(55, bytes("8402"))).replace(' ', "")
                                   << 0 << 0 << false;
    QTest::newRow("rtu split") << true << Fault::splitReply(150) << rtuReply << 0 << 120 << false;
    QTest::newRow("rtu delay") << true << Fault::delay(150) << rtuReply << 140 << 0 << false;
    QTest::newRow("rtu hold to its bound") << true << Fault::hold(150) << rtuReply << 140 << 0 << false;
    QTest::newRow("rtu drop") << true << Fault::dropConnection() << QByteArray() << 0 << 0 << false;
    // The altered echo carries a CRC of its own: only the field is wrong.
    QTest::newRow("rtu altered byte") << true << Fault::alterByte(3, 0x01) << hex(sim::rtuFrame(55, bytes("0402bfef"))).replace(' ', "")
                                      << 0 << 0 << false;
    QTest::newRow("rtu junk ahead") << true << Fault::junkAhead(1) << "a5" + rtuReply << 0 << 0 << false;
}

void TestSim::faults()
{
    QFETCH(bool, rtu);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, expected);
    QFETCH(int, minFirstByteMs);
    QFETCH(int, minGapMs);
    QFETCH(bool, closed);

    sim::SimController c;
    seed(c);
    Peer p;
    QVERIFY(serveAndConnect(c, p, rtu));
    c.pushFault(fault);
    const Bytes request = rtu ? kReadInput : sim::tcpFrame(1, 7, bytes("04007d0001"));
    QVERIFY(p.write(request));
    const auto r = p.collect(expected.isEmpty() ? 300ms : 10000ms, 300ms);
    if (fault.kind == Fault::Kind::Flood) {
        // The reply, then junk without pause: how much depends on the machine.
        const Bytes reply = bytes(expected);
        QVERIFY(r.data.size() > reply.size());
        QCOMPARE(hex(Bytes(r.data.begin(), r.data.begin() + reply.size())), hex(reply));
        QVERIFY(std::all_of(r.data.begin() + reply.size(), r.data.end(),
                            [](std::uint8_t b) { return b == 0xA5; }));
    } else {
        QCOMPARE(hex(r.data), hex(bytes(expected)));
    }
    QCOMPARE(r.closed, closed);
    QVERIFY2(r.firstByte >= std::chrono::milliseconds(minFirstByteMs), "reply came too early");
    // A split reply's rest comes no sooner than its gap after the first piece; a reader that had
    // its first bytes before then had only the first piece. (One that woke later on a busy
    // machine finds both pieces together, which tells nothing.)
    QVERIFY2(r.lastByte >= std::chrono::milliseconds(minGapMs), "the rest of the reply came too early");
    if (r.firstByte < std::chrono::milliseconds(minGapMs))
        QVERIFY2(r.firstPieceBytes < r.data.size(), "reply came in one piece");

    if (!closed) {
        // A fault spoils one request only.
        const Bytes normal = rtu ? kInputReply : sim::tcpFrame(1, 7, bytes("0402beef"));
        QCOMPARE(hex(p.exchange(request)), hex(normal));
    }
}

void TestSim::faultsAreTakenInOrderAndByIndex()
{
    sim::SimController c;
    seed(c);
    QVERIFY(c.startTcp());
    Peer p;
    QVERIFY(p.connectTcp(c.tcpPort()));
    const Bytes request = sim::tcpFrame(1, 7, bytes("04007d0001"));
    const Bytes normal = sim::tcpFrame(1, 7, bytes("0402beef"));
    const Bytes exception3 = sim::tcpFrame(1, 7, bytes("8403"));
    c.pushFault(Fault::none());
    c.pushFault(Fault::exception(3));
    c.setFaultForRequest(2, Fault::noReply());
    // A frame for another unit is logged but is no request of ours: it takes no fault.
    QVERIFY(p.exchange(sim::tcpFrame(1, 9, bytes("04007d0001")), 150ms).empty());
    QCOMPARE(hex(p.exchange(request)), hex(normal));              // log 1: queued "none"
    QVERIFY(p.exchange(request, 200ms).empty());                   // log 2: the rule for index 2
    QCOMPARE(hex(p.exchange(request)), hex(exception3));          // log 3: queued exception
    QCOMPARE(hex(p.exchange(request)), hex(normal));              // nothing left

    c.pushFault(Fault::noReply());
    c.clearFaults();
    QCOMPARE(hex(p.exchange(request)), hex(normal));
}

void TestSim::heldReplyWaitsForItsRelease_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::newRow("tcp") << false;
    QTest::newRow("rtu") << true;
}

void TestSim::heldReplyWaitsForItsRelease()
{
    // A held reply goes only when the test lets it go, whatever the time; its bound (a minute
    // here) is never what ends these waits.
    QFETCH(bool, rtu);
    sim::SimController c;
    seed(c);
    Peer p;
    QVERIFY(serveAndConnect(c, p, rtu));
    const Bytes request = rtu ? kReadInput : sim::tcpFrame(1, 7, bytes("04007d0001"));
    const Bytes normal = rtu ? kInputReply : sim::tcpFrame(1, 7, bytes("0402beef"));
    QCOMPARE(c.heldReplies(), std::size_t(0));
    QVERIFY(!c.waitForHeldReply(0ms));

    // Held: nothing comes while the test looks, then the whole reply once released.
    c.pushFault(Fault::hold(60000));
    QVERIFY(p.write(request));
    QVERIFY(c.waitForHeldReply(30s));
    QCOMPARE(c.heldReplies(), std::size_t(1));
    QVERIFY(p.collect(300ms).data.empty());
    QCOMPARE(c.heldReplies(), std::size_t(1));
    c.releaseHeldReply();
    QCOMPARE(hex(p.collect(30s).data), hex(normal));
    QCOMPARE(c.heldReplies(), std::size_t(0));

    // A release made before the reply is held lets the next held reply go at once; a second
    // held reply needs a release of its own.
    c.releaseHeldReply();
    c.pushFault(Fault::hold(60000));
    c.pushFault(Fault::hold(60000));
    QCOMPARE(hex(p.exchange(request, 30s)), hex(normal));
    QVERIFY(p.write(request));
    QVERIFY(c.waitForHeldReply(30s));
    c.releaseHeldReply();
    QCOMPARE(hex(p.collect(30s).data), hex(normal));

    // A controller stopped while it holds a reply stops without waiting for the bound.
    c.pushFault(Fault::hold(60000));
    QVERIFY(p.write(request));
    QVERIFY(c.waitForHeldReply(30s));
    auto stopped = std::async(std::launch::async, [&c] { c.stop(); });
    QVERIFY(stopped.wait_for(30s) == std::future_status::ready);
    QCOMPARE(c.heldReplies(), std::size_t(0));
}

void TestSim::faultRulesPickRequests()
{
    sim::SimController c;
    seed(c);
    QVERIFY(c.startTcp());
    Peer p;
    QVERIFY(p.connectTcp(c.tcpPort()));
    const Bytes read125 = sim::tcpFrame(1, 7, bytes("04007d0001"));
    const Bytes read126 = sim::tcpFrame(1, 7, bytes("04007e0001"));
    const Bytes holding125 = sim::tcpFrame(1, 7, bytes("03007d0001"));
    const Bytes exception3 = sim::tcpFrame(1, 7, bytes("8403"));

    // Input register 125 twice, any request with function code 3 always.
    c.addFaultRule({Fault::exception(3), sim::FC_READ_INPUT_REGISTERS, 125, 2});
    c.addFaultRule({Fault::noReply(), sim::FC_READ_HOLDING_REGISTERS, std::nullopt,
                    sim::FaultRule::ALWAYS});
    c.pushFault(Fault::exception(2));   // the queue serves what no rule picks
    QCOMPARE(hex(p.exchange(read126)), hex(sim::tcpFrame(1, 7, bytes("8402"))));
    QCOMPARE(hex(p.exchange(read125)), hex(exception3));
    QVERIFY(p.exchange(holding125, 150ms).empty());
    QCOMPARE(hex(p.exchange(read125)), hex(exception3));
    QCOMPARE(hex(p.exchange(read125)), hex(sim::tcpFrame(1, 7, bytes("0402beef"))));
    QVERIFY(p.exchange(holding125, 150ms).empty());
    QVERIFY(p.exchange(holding125, 150ms).empty());

    // A rule by index still comes first.
    c.setFaultForRequest(c.requestCount(), Fault::exception(4));
    QCOMPARE(hex(p.exchange(holding125)), hex(sim::tcpFrame(1, 7, bytes("8304"))));
    c.clearFaults();
    QCOMPARE(p.exchange(read126).size(), std::size_t(11));
    QCOMPARE(p.exchange(holding125).size(), std::size_t(11));
}

// A held reply the test drops is never sent: not when the master gives up and empties its input
// either, nor later.
void TestSim::aDroppedReplyNeverComes()
{
    sim::SimController c;
    seed(c);
    QVERIFY(c.startRtu());
    sim::SerialMaster master;
    QVERIFY(master.open(c.rtuDevicePath()));
    const Bytes request = kReadInput;
    const Bytes normal = kInputReply;
    c.pushFault(Fault::hold(60000));
    c.dropHeldReply();
    QCOMPARE(hex(master.exchange(sim::MasterHabit::LinksOrder, request, normal.size(), 300ms)), QByteArray());
    QVERIFY(c.waitForRequests(1, 30000ms));
    QCOMPARE(hex(master.unasked(300ms)), QByteArray());
    QCOMPARE(hex(master.exchange(sim::MasterHabit::LinksOrder, request, normal.size(), 10s)), hex(normal));
}

void TestSim::refusedReconnections()
{
    sim::SimController c;
    seed(c);
    QVERIFY(c.startTcp());
    const auto port = c.tcpPort();
    const Bytes request = sim::tcpFrame(1, 7, bytes("04007d0001"));

    c.refuseConnections(2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Peer p;
        QVERIFY(p.connectTcp(port));  // the controller resets it once it sees it
        p.write(request);
        const auto r = p.collect(30s);   // ends as soon as the reset comes
        QVERIFY(r.closed);
        QVERIFY(r.data.empty());
    }
    {
        Peer p;
        QVERIFY(p.connectTcp(port));
        QVERIFY(!p.exchange(request).empty());
    }
    QCOMPARE(c.acceptedConnections(), std::size_t(1));

    c.refuseConnections(-1);
    {
        // The listening socket closes on the server thread: give it the time a busy machine takes.
        QVERIFY(QTest::qWaitFor([port] {
            Peer p;
            return !p.connectTcp(port) && errno == ECONNREFUSED;
        }, 30000));
    }
    c.clearRefusal();
    QVERIFY(QTest::qWaitFor([&] {
        Peer p;
        return p.connectTcp(port) && !p.exchange(request).empty();
    }, 30000));
    QCOMPARE(c.tcpPort(), port);
}

void TestSim::aMasterHeldUpAfterSendingGetsItsReply_data()
{
    QTest::addColumn<int>("requestsBefore");   // answered requests before the held-up ones
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("stalled");          // held-up requests, back to back
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("splitGapMs");       // every reply split in two pieces this far apart
    QTest::newRow("the first request, 1 s") << 0 << 1000 << 1 << 0 << 0;
    QTest::newRow("a later request, 100 ms") << 2 << 100 << 1 << 0 << 0;
    QTest::newRow("back to back, 400 ms each") << 2 << 400 << 5 << 0 << 0;
    // At 9600 baud the reply is in about 38 ms after the request.
    QTest::newRow("9600 baud, 100 ms") << 1 << 100 << 2 << 9600 << 0;
    QTest::newRow("split reply, over both pieces") << 1 << 200 << 3 << 0 << 100;
}

// A master in the link's order empties its input before it sends, so a busy machine that holds
// it up after its request is out, longer than the turnaround, loses nothing: the reply waits in
// its input, as on a line, and comes once.
void TestSim::aMasterHeldUpAfterSendingGetsItsReply()
{
    QFETCH(int, requestsBefore);
    QFETCH(int, stallMs);
    QFETCH(int, stalled);
    QFETCH(int, baud);
    QFETCH(int, splitGapMs);
    sim::SimController c;
    seed(c);
    c.setBaud(baud);
    if (splitGapMs > 0)
        c.addFaultRule({Fault::splitReply(splitGapMs), {}, {}, sim::FaultRule::ALWAYS});
    QVERIFY(c.startRtu());
    sim::SerialMaster master;
    QVERIFY(master.open(c.rtuDevicePath()));
    const Bytes request = kReadSettings;
    const Bytes expected = kSettingsReply;
    // The master reads until the whole reply is in; the time-out only ends a reply that never comes.
    const auto exchange = [&](int stallMs) {
        return hex(master.exchange(sim::MasterHabit::LinksOrder, request, expected.size(), 10s,
                                   std::chrono::milliseconds(stallMs)));
    };
    for (int i = 0; i < requestsBefore; ++i)
        QCOMPARE(exchange(0), hex(expected));
    for (int i = 0; i < stalled; ++i)
        QCOMPARE(exchange(stallMs), hex(expected));
    QCOMPARE(hex(master.unasked(200ms)), QByteArray());
}

void TestSim::anEmptiedReplyNeverComesAgain_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("readMs");   // how long the master waits for the first reply before giving up
    QTest::newRow("left unread") << 0 << 0;
    QTest::newRow("left unread, 9600 baud") << 9600 << 0;
    // A time-out too short for the line: the reply comes after the master gave up on it.
    QTest::newRow("read timed out, 9600 baud") << 9600 << 15;
}

// A master that empties a reply it did not read (left unread, or late for a read it gave up on)
// has it gone: the request it sends again gets its own reply, and the next request its own.
void TestSim::anEmptiedReplyNeverComesAgain()
{
    QFETCH(int, baud);
    QFETCH(int, readMs);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, baud));
    sim::SerialMaster master;
    QVERIFY(master.open(c.rtuDevicePath()));
    const Bytes requests[2] = {kReadSettings, kReadInput};
    const Bytes replies[2] = {kSettingsReply, kInputReply};
    for (int round = 0; round < 5; ++round) {
        if (readMs > 0)
            master.exchange(sim::MasterHabit::EmptiesNothing, requests[0], replies[0].size(),
                            std::chrono::milliseconds(readMs));
        else
            QVERIFY(master.sendOnly(requests[0], 10s));
        QVERIFY(c.waitForServed(std::size_t(3 * round + 1), 30000ms));
        master.emptyInput();
        // A master that empties nothing more from now on: anything that came again would be read.
        QCOMPARE(hex(master.exchange(sim::MasterHabit::EmptiesNothing, requests[0], replies[0].size(), 10s)),
                 hex(replies[0]));
        QCOMPARE(hex(master.exchange(sim::MasterHabit::EmptiesNothing, requests[1], replies[1].size(), 10s)),
                 hex(replies[1]));
    }
    QCOMPARE(hex(master.unasked(200ms)), QByteArray());
}

void TestSim::aReplyAfterTheMasterLeftReachesNoLaterMaster_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("lateReply");   // the reply is kept back by a Delay fault
    QTest::newRow("at once") << 0 << false;
    QTest::newRow("9600 baud") << 9600 << false;
    QTest::newRow("a late reply") << 0 << true;
}

// A master that closes the port before its reply came never passes that reply to the next
// master that opens it: bytes sent while nobody has the port open reach nobody.
void TestSim::aReplyAfterTheMasterLeftReachesNoLaterMaster()
{
    QFETCH(int, baud);
    QFETCH(bool, lateReply);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, baud));
    const Bytes request = kReadSettings;
    const Bytes other = kReadInput;
    const Bytes otherReply = kInputReply;
    for (int round = 0; round < 3; ++round) {
        if (lateReply)
            c.pushFault(Fault::delay(300));
        {
            sim::SerialMaster leaving;
            QVERIFY(leaving.open(c.rtuDevicePath()));
            QVERIFY(leaving.sendOnly(request, 10s));
        }
        // The reply has gone out to nobody.
        QVERIFY(c.waitForServed(std::size_t(2 * round + 1), 30000ms));
        sim::SerialMaster next;
        QVERIFY(next.open(c.rtuDevicePath()));
        QCOMPARE(hex(next.exchange(sim::MasterHabit::EmptiesNothing, other, otherReply.size(), 10s)),
                 hex(otherReply));
        QCOMPARE(hex(next.unasked(200ms)), QByteArray());
    }
}

void TestSim::everyMastersHabitIsAnswered_data()
{
    QTest::addColumn<int>("habit");
    QTest::addColumn<bool>("samePort");   // the master takes over the link's descriptor
    for (const sim::MasterHabit h : sim::ALL_MASTER_HABITS) {
        QTest::newRow(qPrintable(QString("%1, port opened anew").arg(sim::habitName(h)))) << int(h) << false;
        QTest::newRow(qPrintable(QString("%1, on the link's port").arg(sim::habitName(h)))) << int(h) << true;
    }
}

// Masters have their own habits of emptying their input and output at the turnaround; each is
// answered, reply by reply, right after a master in the link's order too. Two requests take
// turns, so that a reply that came twice or late shows as the other request's.
void TestSim::everyMastersHabitIsAnswered()
{
    QFETCH(int, habit);
    QFETCH(bool, samePort);
    sim::SimController c;
    seed(c);
    QVERIFY(c.startRtu());
    const Bytes requests[2] = {kReadSettings, kReadInput};
    const Bytes replies[2] = {kSettingsReply, kInputReply};
    // Far beyond the turnaround; a reply kept back for a flush the master never makes, or a
    // request kept from going out, runs into it.
    const auto timeout = 3000ms;
    const auto exchange = [&](const sim::SerialMaster &m, sim::MasterHabit h, int i) {
        const Bytes &reply = replies[i % 2];
        return hex(m.exchange(h, requests[i % 2], reply.size(), timeout));
    };

    sim::SerialMaster link, other;
    QVERIFY(link.open(c.rtuDevicePath()));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(exchange(link, sim::MasterHabit::LinksOrder, i), hex(replies[i % 2]));
    if (!samePort) {
        link.close();
        QVERIFY(other.open(c.rtuDevicePath()));
    }
    const sim::SerialMaster &master = samePort ? link : other;
    for (int i = 0; i < 20; ++i)
        QCOMPARE(exchange(master, sim::MasterHabit(habit), i), hex(replies[i % 2]));
    QCOMPARE(hex(master.unasked(200ms)), QByteArray());
}

// A controller that stops leaves nothing another program's controller could answer on: its
// pseudo-terminal's name points nowhere (and to the new one once it serves again), and its
// port stays bound, refusing connects, while refusing and once stopped.
void TestSim::aStoppedControllerIsReachedByNoClient()
{
    const auto portTaken = [](std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool taken = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
        ::close(fd);
        return taken;
    };
    const auto refused = [](std::uint16_t port) {
        // The server thread stops listening in a moment, however long a busy machine makes it.
        return QTest::qWaitFor([port] {
            Peer p;
            return !p.connectTcp(port) && errno == ECONNREFUSED;
        }, 30000);
    };
    const Bytes request = kReadSettings;

    auto c = std::make_unique<sim::SimController>();
    seed(*c);
    QVERIFY(c->startTcp());
    QVERIFY(c->startRtu());
    const std::uint16_t port = c->tcpPort();
    const QString device = QString::fromStdString(c->rtuDevicePath());
    const QString folder = QFileInfo(device).absolutePath();
    QVERIFY2(notTheControllersOwnName(device).isEmpty(), qPrintable(notTheControllersOwnName(device)));

    c->stopRtu();
    QVERIFY2(nameIsGone(device), "the name is left behind once the controller has stopped");
    {
        Peer p;
        QVERIFY(!p.openPty(device.toStdString()));
    }
    QVERIFY(c->startRtu());
    QCOMPARE(QString::fromStdString(c->rtuDevicePath()), device);
    QVERIFY2(notTheControllersOwnName(device).isEmpty(), qPrintable(notTheControllersOwnName(device)));
    {
        Peer p;
        QVERIFY(p.openPty(device.toStdString()));
        QCOMPARE(hex(p.exchange(request)), hex(kSettingsReply));
    }

    c->refuseConnections(-1);
    QVERIFY(refused(port));
    QVERIFY(portTaken(port));
    c->clearRefusal();
    QVERIFY(QTest::qWaitFor([port] {
        Peer p;
        return p.connectTcp(port) && !p.exchange(sim::tcpFrame(1, 7, bytes("04007d0001"))).empty();
    }, 30000));

    c.reset();
    QVERIFY(refused(port));
    QVERIFY(portTaken(port));
    QVERIFY2(nameIsGone(device), "the name is left behind once the controller is gone");
    QVERIFY2(nameIsGone(folder), "the controller's folder is left behind");
}

void TestSim::pacingFollowsTheBaudRate()
{
    // 16 registers: an 8-byte request and a 37-byte reply, 45 bytes of 10 bits at 9600 baud,
    // after the 20 ms turnaround.
    sim::SimController c;
    c.setBaud(9600);
    QVERIFY(c.startRtu());
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    QVERIFY(p.write(sim::rtuFrame(55, bytes("031cc00010"))));
    // The whole reply, however long a busy machine stalls the controller.
    const auto r = p.collect(10s, 300ms);
    QCOMPARE(r.data.size(), std::size_t(37));
    // Never sooner than the line allows: the first byte once it has crossed, a turnaround after
    // the request, and the last one 36 byte times later. (A busy machine may add any delay.)
    const auto firstByte = std::chrono::duration_cast<std::chrono::microseconds>(r.firstByte);
    const auto lastByte = std::chrono::duration_cast<std::chrono::microseconds>(r.lastByte);
    QVERIFY2(firstByte >= 9 * 1042us + 20ms - 2ms, qPrintable(QString::number(firstByte.count())));
    QVERIFY2(lastByte >= 45 * 1042us + 20ms - 2ms, qPrintable(QString::number(lastByte.count())));
}

// At 9600 baud a reply of 125 registers (255 bytes) takes 266 ms on the line: its bytes come one
// after another over that time, never in one piece. A busy machine may hold the reader up at the
// first byte for a while, so a few tries are allowed; a reply sent whole shows no spread in any.
void TestSim::aReplyIsSentByteByByteAtTheLinesPace()
{
    sim::SimController c;
    c.setBaud(9600);
    QVERIFY(c.startRtu());
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    std::chrono::milliseconds widest{0};
    for (int attempt = 0; attempt < 5 && widest < 100ms; ++attempt) {
        QVERIFY(p.write(sim::rtuFrame(55, bytes("030000007d"))));
        const auto r = p.collect(10s, 300ms);
        QCOMPARE(r.data.size(), std::size_t(255));
        widest = std::max(widest, std::chrono::duration_cast<std::chrono::milliseconds>(r.lastByte - r.firstByte));
    }
    QVERIFY2(widest >= 100ms, qPrintable(QString::number(widest.count())));
}

void TestSim::aDripIsNeverFasterThanTheLine_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::newRow("no gap") << 0;
    QTest::newRow("a gap shorter than a byte time") << 1;
    QTest::newRow("a gap longer than a byte time") << 3;
}

// A reply dripped byte by byte at 9600 baud: its first byte comes once it has crossed the line
// after the turnaround, and no byte sooner than the line carries it. (A busy machine may add any
// delay: these are lower bounds.)
void TestSim::aDripIsNeverFasterThanTheLine()
{
    QFETCH(int, gapMs);
    sim::SimController c;
    c.setBaud(9600);
    c.pushFault(Fault::drip(gapMs));
    QVERIFY(c.startRtu());
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    QVERIFY(p.write(sim::rtuFrame(55, bytes("031cc00010"))));   // 8 bytes; the reply is 37
    const auto r = p.collect(10s, 300ms);
    QCOMPARE(r.data.size(), std::size_t(37));
    const auto byteTime = 1042us;
    const auto spacing = std::max<std::chrono::microseconds>(byteTime, std::chrono::milliseconds(gapMs));
    const auto firstByte = std::chrono::duration_cast<std::chrono::microseconds>(r.firstByte);
    const auto lastByte = std::chrono::duration_cast<std::chrono::microseconds>(r.lastByte);
    QVERIFY2(firstByte >= 9 * byteTime + 20ms - 500us, qPrintable(QString::number(firstByte.count())));
    QVERIFY2(lastByte >= 9 * byteTime + 20ms + 36 * spacing - 500us, qPrintable(QString::number(lastByte.count())));
}

void TestSim::aFrameEndsAtTheLinesSilence_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("gapMs");   // between a stray byte and a request
    for (const int gap : {5, 10, 19})
        QTest::addRow("9600 baud, %d ms", gap) << 9600 << gap;
    QTest::newRow("115200 baud, 3 ms") << 115200 << 3;
    QTest::newRow("no baud rate, 25 ms") << 0 << 25;
}

// A stray byte on the line, then, after more silence than 3.5 characters take at the line's
// speed, a request: the stray byte was a frame of its own (a bad one, dropped) and the request
// is answered. The controller tells the silence by when it reads the bytes: a machine that holds
// it up reads both at once, and that try does not count.
void TestSim::aFrameEndsAtTheLinesSilence()
{
    QFETCH(int, baud);
    QFETCH(int, gapMs);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, baud));
    sim::SerialMaster master;
    QVERIFY(master.open(c.rtuDevicePath()));
    const Bytes request = kReadSettings;
    const Bytes reply = kSettingsReply;
    int heldUp = 0;
    // A try takes some 40 ms; a machine that holds the controller up in every one of them holds
    // it up for good.
    for (int attempt = 0; attempt < 50; ++attempt) {
        c.clearRequests();
        QVERIFY(master.sendOnly({0xA5}, 10s));
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        const Bytes got = master.exchange(sim::MasterHabit::EmptiesNothing, request, reply.size(), 3s);
        QVERIFY(c.waitForServed(c.requestCount(), 30000ms));
        const auto frames = c.requestFrames();
        if (frames.size() == 1 && frames[0].size() == 1 + request.size()) {
            ++heldUp;   // read in one piece: the controller could not tell the silence
            master.emptyInput();
            continue;
        }
        QCOMPARE(frames.size(), std::size_t(2));
        QCOMPARE(hex(frames[0]), QByteArray("a5"));
        QCOMPARE(hex(got), hex(reply));
        return;
    }
    QFAIL(qPrintable(QString("the stray byte and the request were one frame in all %1 tries").arg(heldUp)));
}

void TestSim::anotherOpenOfThePortLeavesTheClientsReply_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("a client that opens and closes the port") << "client";
    QTest::newRow("a client that keeps it open") << "staying client";
    QTest::newRow("stty -F") << "stty";
}

// A client's reply waits unread in its input while another program opens the port: the reply
// stays for the client that has the port, as on a line.
void TestSim::anotherOpenOfThePortLeavesTheClientsReply()
{
    QFETCH(QString, other);
    sim::SimController c;
    seed(c);
    QVERIFY(c.startRtu());
    const Bytes request = kReadSettings;
    const Bytes reply = kSettingsReply;
    sim::SerialMaster client;
    QVERIFY(client.open(c.rtuDevicePath()));
    sim::SerialMaster staying;
    for (int round = 0; round < 5; ++round) {
        c.clearRequests();
        QVERIFY(client.sendOnly(request, 10s));
        QVERIFY(c.waitForServed(1, 30000ms));
        if (other == "stty") {
            QProcess stty;
            stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), QString::fromStdString(c.rtuDevicePath()),
                                                QStringLiteral("9600")});
            QVERIFY(stty.waitForFinished(30000));
            QCOMPARE(stty.exitCode(), 0);
        } else if (other == "staying client") {
            if (round == 0)
                QVERIFY(staying.open(c.rtuDevicePath()));
        } else {
            sim::SerialMaster passing;
            QVERIFY(passing.open(c.rtuDevicePath()));
        }
        QCOMPARE(hex(client.unasked(300ms)), hex(reply));
    }
}

void TestSim::aClientOpeningRightAfterAnotherReadsNothingOfItsReply_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("at once") << 0;
    QTest::newRow("9600 baud") << 9600;
}

// A client sends, its reply arrives, and it closes the port without reading it; the next client
// opens the port at once: it reads nothing of that reply, however quickly it opened, and its own
// request gets its own reply.
void TestSim::aClientOpeningRightAfterAnotherReadsNothingOfItsReply()
{
    QFETCH(int, baud);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, baud));
    const Bytes request = kReadSettings;
    const Bytes other = kReadInput;
    const Bytes otherReply = kInputReply;
    for (int round = 0; round < 30; ++round) {
        c.clearRequests();
        auto leaving = std::make_unique<sim::SerialMaster>();
        QVERIFY(leaving->open(c.rtuDevicePath()));
        QVERIFY(leaving->sendOnly(request, 10s));
        QVERIFY(c.waitForServed(1, 30000ms));
        leaving.reset();
        sim::SerialMaster next;
        QVERIFY(next.open(c.rtuDevicePath()));
        QCOMPARE(hex(next.unasked(50ms)), QByteArray());
        QCOMPARE(hex(next.exchange(sim::MasterHabit::EmptiesNothing, other, otherReply.size(), 10s)), hex(otherReply));
    }
}

// A client sends one read after another and reads none of the replies, far more than its input
// holds: the controller is held up by none of it, answers another client meanwhile, and once the
// first client has left nothing of its replies reaches a client that opens the port next.
void TestSim::aClientThatReadsNothingHoldsNothingUp()
{
    sim::SimController c;
    QVERIFY(c.startRtu());
    const Bytes big = sim::rtuFrame(55, bytes("030000007d"));   // 125 registers: 255 bytes back
    const Bytes other = kReadInput;
    c.setInputRegister(125, 0xBEEF);
    const Bytes otherReply = kInputReply;
    auto silent = std::make_unique<sim::SerialMaster>();
    QVERIFY(silent->open(c.rtuDevicePath()));
    // 200 replies of 255 bytes: more than a pseudo-terminal's input holds.
    for (std::size_t i = 1; i <= 200; ++i) {
        QVERIFY(silent->sendOnly(big, 10s));
        QVERIFY(c.waitForServed(i, 30000ms));
    }
    sim::SerialMaster meanwhile;
    QVERIFY(meanwhile.open(c.rtuDevicePath()));
    QCOMPARE(hex(meanwhile.exchange(sim::MasterHabit::EmptiesNothing, other, otherReply.size(), 10s)), hex(otherReply));
    meanwhile.close();
    silent.reset();
    sim::SerialMaster next;
    QVERIFY(next.open(c.rtuDevicePath()));
    QCOMPARE(hex(next.unasked(1000ms)), QByteArray());
    QCOMPARE(hex(next.exchange(sim::MasterHabit::EmptiesNothing, other, otherReply.size(), 10s)), hex(otherReply));
}

// A client that sends a burst of requests at once, and one that repeats its request after a
// time-out shorter than the turnaround: the controller serves one request at a time, and of what
// comes while it serves one it answers the last request next, as a receiver that holds one frame;
// the rest are lost. So no queue builds up: once they have left, a client that opens the port
// hears nothing, and the controller answers it at once.
void TestSim::requestsSentWhileTheControllerIsBusyQueueNoMoreThanOne()
{
    for (const int baud : {0, 9600}) {
        sim::SimController c;
        c.setBaud(baud);
        c.setInputRegister(125, 0xBEEF);
        QVERIFY(c.startRtu());
        const Bytes big = sim::rtuFrame(55, bytes("030000007d"));
        const Bytes other = kReadInput;
        const Bytes otherReply = kInputReply;
        {
            sim::SerialMaster burst;
            QVERIFY(burst.open(c.rtuDevicePath()));
            Bytes hundred;
            for (int i = 0; i < 100; ++i)
                hundred.insert(hundred.end(), big.begin(), big.end());
            QVERIFY(burst.sendOnly(hundred, 10s));
            sim::SerialMaster impatient;
            QVERIFY(impatient.open(c.rtuDevicePath()));
            for (int i = 0; i < 50; ++i)
                impatient.exchange(sim::MasterHabit::EmptiesNothing, big, 255, 15ms);
        }
        QVERIFY(c.waitForServed(c.requestCount(), 30000ms));
        // Of 150 requests, the controller heard those that came while it was free and the last
        // of those that came while it was busy.
        QVERIFY2(c.requestCount() < 100, qPrintable(QString::number(c.requestCount())));
        sim::SerialMaster next;
        QVERIFY(next.open(c.rtuDevicePath()));
        QCOMPARE(hex(next.unasked(500ms)), QByteArray());
        QCOMPARE(hex(next.exchange(sim::MasterHabit::EmptiesNothing, other, otherReply.size(), 3s)), hex(otherReply));
    }
}

void TestSim::aRequestAfterStrayBytesWhileServingIsAnswered_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("stray");   // hex
    for (const int baud : {9600, 115200}) {
        const QByteArray at = QByteArray::number(baud) + ", ";
        QTest::newRow(at + "a stray byte") << baud << QByteArray("00");
        QTest::newRow(at + "a request of a function it does not size") << baud << hex(sim::rtuFrame(55, bytes("11")));
    }
}

// While the controller serves a request, a stray byte (or a request it cannot size) comes, and
// then a good request after the line's silence: a line's receiver takes the stray bytes as a
// frame of their own, so the good request is answered next.
void TestSim::aRequestAfterStrayBytesWhileServingIsAnswered()
{
    QFETCH(int, baud);
    QFETCH(QByteArray, stray);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, baud));
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    c.pushFault(Fault::hold(60000));
    QVERIFY(p.write(kReadSettings));
    QVERIFY(c.waitForHeldReply(30s));
    const Bytes strayBytes = bytes(stray.replace(' ', ""));
    QVERIFY(p.write(strayBytes));
    std::this_thread::sleep_for(std::chrono::microseconds(4 * 11'000'000 / baud));   // the line's silence
    QVERIFY(p.write(kReadInput));
    QVERIFY(c.waitForRtuBytesHeard(kReadSettings.size() + strayBytes.size() + kReadInput.size(), 30s));
    c.releaseHeldReply();
    Bytes both = kSettingsReply;
    both.insert(both.end(), kInputReply.begin(), kInputReply.end());
    QCOMPARE(hex(p.collect(30s, 500ms).data), hex(both));
    QCOMPARE(c.requestCount(), std::size_t(2));
}

void TestSim::ofTheRequestsHeardWhileServingOnlyTheLastIsAnswered_data()
{
    QTest::addColumn<bool>("twoMasters");
    QTest::newRow("one master's burst") << false;
    QTest::newRow("two masters, one after the other") << true;
}

// While the controller serves a request, more come: of one master's burst only the last request
// is answered, and of two masters' requests only the later one; the earlier are lost, as a
// receiver that holds one frame loses them.
void TestSim::ofTheRequestsHeardWhileServingOnlyTheLastIsAnswered()
{
    QFETCH(bool, twoMasters);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, 9600));
    Peer first, second;
    const QString device = QString::fromStdString(c.rtuDevicePath());
    const QString firstsPty = QFileInfo(device).canonicalFilePath();
    QVERIFY(first.openPty(c.rtuDevicePath()));
    if (twoMasters) {
        // The second master opens the port once the first one's open has moved the name on.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(device).canonicalFilePath() != firstsPty; }, 30000));
        QVERIFY(second.openPty(c.rtuDevicePath()));
    }
    c.pushFault(Fault::hold(60000));
    QVERIFY(first.write(kReadInput));
    QVERIFY(c.waitForHeldReply(30s));
    const Bytes earlier = sim::rtuFrame(55, bytes("031cc00001"));
    QVERIFY(first.write(earlier));
    QVERIFY(c.waitForRtuBytesHeard(kReadInput.size() + earlier.size(), 30s));
    const Peer &later = twoMasters ? second : first;
    QVERIFY(later.write(kReadSettings));
    QVERIFY(c.waitForRtuBytesHeard(kReadInput.size() + earlier.size() + kReadSettings.size(), 30s));
    c.releaseHeldReply();
    QVERIFY(c.waitForRequests(2, 30s));
    QVERIFY(c.waitForServed(2, 30s));
    const std::vector<Bytes> heard = c.requestFrames();
    QCOMPARE(heard.size(), std::size_t(2));
    QCOMPARE(hex(heard[1]), hex(kReadSettings));
    if (twoMasters) {
        QCOMPARE(hex(first.collect(30s, 500ms).data), hex(kInputReply));
        QCOMPARE(hex(second.collect(30s, 500ms).data), hex(kSettingsReply));
    } else {
        Bytes both = kInputReply;
        both.insert(both.end(), kSettingsReply.begin(), kSettingsReply.end());
        QCOMPARE(hex(first.collect(30s, 500ms).data), hex(both));
    }
}

void TestSim::whatComesWhileAPacedReplyGoesOutIsHeard_data()
{
    QTest::addColumn<QByteArray>("before");   // hex: what the client sends before its request
    QTest::newRow("a stray byte, then a request") << QByteArray("00");
    QTest::newRow("two requests") << hex(kReadSettings);
}

// While a long reply goes out at 9600 baud (255 bytes, 266 ms), the client sends a stray byte and
// then, after the line's silence, a request (or two requests). Nothing waits for the controller
// to hear them: it reads its clients in every wait between the reply's bytes, as a line's receiver
// hears a frame while the controller talks. So the request after the stray byte is answered, and
// of two requests only the later one. A round counts only when the rest of the long reply came
// after the request was written (a machine that held the test up longer has nothing to judge).
void TestSim::whatComesWhileAPacedReplyGoesOutIsHeard()
{
    QFETCH(QByteArray, before);
    sim::SimController c;
    QVERIFY(serveSeededRtu(c, 9600));
    Peer p;
    QVERIFY(p.openPty(c.rtuDevicePath()));
    const Bytes big = sim::rtuFrame(55, bytes("030000007d"));
    // The whole reply, however long a busy machine holds up the line's bytes.
    QVERIFY(p.write(big));
    const Bytes bigReply = p.collect(10s, 60ms, 255).data;
    QCOMPARE(bigReply.size(), std::size_t(255));
    const Bytes first = bytes(before);
    int judged = 0;
    for (int round = 0; round < 20 && judged < 3; ++round) {
        const std::size_t heard = c.requestCount();
        QVERIFY(p.write(big));
        const Bytes started = p.collect(10s, 1ms).data;   // the reply has begun
        QVERIFY(!started.empty());
        QVERIFY(p.write(first));
        std::this_thread::sleep_for(5ms);   // the line's silence (3.5 characters: 4 ms)
        QVERIFY(p.write(kReadInput));
        const Peer::Received rest = p.collect(10s, 300ms);
        Bytes all = started;
        all.insert(all.end(), rest.data.begin(), rest.data.end());
        // No reply to the request can come within the controller's 20 ms turnaround: bytes that
        // soon are the long reply's.
        if (started.size() >= bigReply.size() || rest.firstByte >= 15ms)
            continue;
        ++judged;
        Bytes expected = bigReply;
        expected.insert(expected.end(), kInputReply.begin(), kInputReply.end());
        QCOMPARE(hex(all), hex(expected));
        QVERIFY(c.waitForServed(heard + 2, 30s));
        QCOMPARE(c.requestCount(), heard + 2);
        QCOMPARE(hex(c.requestFrames().back()), hex(kReadInput));
    }
    if (judged == 0)
        QSKIP("the machine held the test up past every long reply");
}

void TestSim::requestLogKeepsEveryFrameInOrder()
{
    sim::SimController c;
    QVERIFY(c.startTcp());
    QVERIFY(c.startRtu());
    Peer tcp, rtu;
    QVERIFY(tcp.connectTcp(c.tcpPort()));
    QVERIFY(rtu.openPty(c.rtuDevicePath()));
    const Bytes first = sim::tcpFrame(1, 7, bytes("031cc00010"));
    const Bytes second = sim::rtuFrame(55, bytes("061e6d0001"));
    const Bytes third = sim::rtuFrame(55, bytes("031cc00011"));
    const auto before = Clock::now();
    QVERIFY(!tcp.exchange(first).empty());
    QVERIFY(!rtu.exchange(second).empty());
    QVERIFY(!rtu.exchange(third).empty());
    QVERIFY(c.waitForRequests(3, 30000ms));

    const auto log = c.requests();
    QCOMPARE(log.size(), std::size_t(3));
    QCOMPARE(hex(log[0].frame), hex(first));
    QCOMPARE(hex(log[1].frame), hex(second));
    QCOMPARE(hex(log[2].frame), hex(third));
    QVERIFY(log[0].transport == sim::Transport::Tcp);
    QVERIFY(log[1].transport == sim::Transport::Rtu);
    QVERIFY(log[0].time >= before && log[0].time <= log[1].time && log[1].time <= log[2].time);

    c.clearRequests();
    QCOMPARE(c.requestCount(), std::size_t(0));
    QVERIFY(!c.waitForRequests(1, 50ms));
}

namespace {

QString simExecutable()
{
#ifdef TESSEL_SIM_EXECUTABLE
    return QStringLiteral(TESSEL_SIM_EXECUTABLE);
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/tessel-sim");
#endif
}

// Starts the executable serving Modbus TCP on a free port, with `options`; the port once it
// says it listens.
std::optional<std::uint16_t> startOnFreePort(QProcess &proc, const QStringList &options)
{
    proc.start(simExecutable(), QStringList{"--tcp", "0"} + options);
    if (!proc.waitForStarted(60000) || !proc.waitForReadyRead(60000))
        return std::nullopt;
    const QString line = QString::fromUtf8(proc.readLine()).trimmed();
    if (!line.startsWith("listening tcp 127.0.0.1:"))
        return std::nullopt;
    return static_cast<std::uint16_t>(line.section(':', 1).toInt());
}

// Polls the result flag until a result is ready (the bound is for a loaded machine), then reads
// its 250 bytes of text; none when no result came or the text did not.
std::optional<QByteArray> nextResultText(Peer &tcp)
{
    const Bytes ready = sim::tcpFrame(1, 7, bytes("0401260001"));
    const Bytes oneReady = sim::tcpFrame(1, 7, bytes("04020001"));
    const auto until = Clock::now() + 30s;
    bool came = false;
    while (!(came = tcp.exchange(ready) == oneReady) && Clock::now() < until)
        QTest::qWait(100);
    if (!came)
        return std::nullopt;
    const Bytes text = tcp.exchange(sim::tcpFrame(1, 7, bytes("040000007d")));
    if (text.size() != std::size_t(9 + 250))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(text.data()) + 9, 250);
}

} // namespace

void TestSim::executableServesUntilTerminated()
{
    QProcess proc;
    proc.start(simExecutable(), {"--tcp", "0", "--rtu"});
    QVERIFY2(proc.waitForStarted(60000), qPrintable(proc.errorString()));
    QStringList lines;
    while (lines.size() < 2 && proc.waitForReadyRead(60000)) {
        while (proc.canReadLine())
            lines << QString::fromUtf8(proc.readLine()).trimmed();
    }
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("listening tcp 127.0.0.1:"));
    QVERIFY(lines[1].startsWith("listening rtu /"));
    // A name of the controller's own for its pseudo-terminal, gone with the controller.
    const QString device = lines[1].section(' ', 2);
    QVERIFY2(notTheControllersOwnName(device).isEmpty(), qPrintable(notTheControllersOwnName(device)));
    bool ok = false;
    const int port = lines[0].section(':', 1).toInt(&ok);
    QVERIFY(ok && port > 0 && port < 65536);

    Peer tcp;
    QVERIFY(tcp.connectTcp(static_cast<std::uint16_t>(port)));
    // It serves the controller image from the start: key code 10 at 7360.
    QCOMPARE(hex(tcp.exchange(sim::tcpFrame(1, 7, bytes("031cc00002")))),
             hex(sim::tcpFrame(1, 7, bytes("0304000a0000"))));
    Peer rtu;
    QVERIFY(rtu.openPty(device.toStdString()));
    QCOMPARE(hex(rtu.exchange(sim::rtuFrame(55, bytes("061e6d0001")))), hex(sim::rtuFrame(55, bytes("061e6d0001"))));

    proc.terminate();  // SIGTERM
    QVERIFY(proc.waitForFinished(60000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    QVERIFY2(nameIsGone(device), "the name is left behind once the controller has ended");
    QVERIFY2(nameIsGone(QFileInfo(device).absolutePath()), "the controller's folder is left behind");
}

void TestSim::executableSaysThePortIsInUse()
{
    sim::SimController first;
    QVERIFY(first.startTcp(0));
    QProcess proc;
    proc.start(simExecutable(), {"--tcp", QString::number(first.tcpPort())});
    QVERIFY2(proc.waitForFinished(60000), qPrintable(proc.errorString()));
    QCOMPARE(proc.exitCode(), 1);
    const QString err = QString::fromUtf8(proc.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("the port is in use")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("needs root")), qPrintable(err));
}

void TestSim::executableMakesResults()
{
    QProcess proc;
    const auto port = startOnFreePort(proc, {"--result-every", "1"});
    QVERIFY2(port, qPrintable(proc.errorString()));
    Peer tcp;
    QVERIFY(tcp.connectTcp(*port));

    // None at once; the first soon after (the bound is for a loaded machine).
    const Bytes ready = sim::tcpFrame(1, 7, bytes("0401260001"));
    QCOMPARE(hex(tcp.exchange(ready)), hex(sim::tcpFrame(1, 7, bytes("04020000"))));
    const std::optional<QByteArray> sent = nextResultText(tcp);
    QVERIFY(sent);
    const QByteArray record = *sent;
    QVERIFY2(record.startsWith(",OK,1,Program 01,NXD-R15,"), record.constData());
    QCOMPARE(record.left(record.indexOf('\0')).count(','), 33);

    // Nobody polls for a few periods: results are not piled up meanwhile. At most one waits
    // (made while the last poll was recent); of three reads right away, not all report one.
    QTest::qWait(4000);
    int reported = 0;
    for (int i = 0; i < 3; ++i)
        reported += tcp.exchange(ready) == sim::tcpFrame(1, 7, bytes("04020001")) ? 1 : 0;
    QVERIFY2(reported < 3, qPrintable(QString::number(reported)));

    proc.terminate();
    QVERIFY(proc.waitForFinished(60000));
    QCOMPARE(proc.exitCode(), 0);
}

// The results come in the form the options give (its Results Format register's): records for
// CSV, text lines for TXT, with a line break or a line of dashes inside on request.
void TestSim::executableSendsResultsInItsFormat_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("inside");   // what the text holds in its middle; none for a record
    QTest::newRow("csv") << QStringList{"--results-format", "csv"} << true << QString();
    QTest::newRow("txt") << QStringList{"--results-format", "txt"} << false << QString();
    QTest::newRow("txt, a line break inside") << QStringList{"--results-format", "txt", "--text-inside", "break"} << false
                                              << QStringLiteral("\r\n");
    QTest::newRow("txt, dashes inside") << QStringList{"--results-format", "txt", "--text-inside", "dashes"} << false
                                        << QStringLiteral("\r\n----\r\n");
}

void TestSim::executableSendsResultsInItsFormat()
{
    QFETCH(QStringList, options);
    QFETCH(bool, record);
    QFETCH(QString, inside);
    QProcess proc;
    const auto port = startOnFreePort(proc, QStringList{"--result-every", "1"} + options);
    QVERIFY2(port, qPrintable(proc.errorString()));
    Peer tcp;
    QVERIFY(tcp.connectTcp(*port));
    const std::optional<QByteArray> read = nextResultText(tcp);
    QVERIFY(read);
    const QByteArray sent = read->left(read->indexOf('\0'));
    QCOMPARE(sent.startsWith(",OK,1,Program 01,"), record);
    if (!record) {
        QVERIFY2(sent.endsWith("\r\n"), sent.constData());
        const QByteArray middle = sent.left(sent.size() - 2);
        QVERIFY2(inside.isEmpty() ? !middle.contains('\n') : middle.contains(inside.toLatin1()), sent.constData());
    }
    proc.terminate();
    QVERIFY(proc.waitForFinished(60000));
}

void TestSim::executableLocksWithPasscode()
{
    QProcess proc;
    const auto port = startOnFreePort(proc, {"--passcode", "4321"});
    QVERIFY2(port, qPrintable(proc.errorString()));
    Peer tcp;
    QVERIFY(tcp.connectTcp(*port));
    // The passcode (4321) at 7363 and its switch on at 7364.
    QCOMPARE(hex(tcp.exchange(sim::tcpFrame(1, 7, bytes("031cc30002")))),
             hex(sim::tcpFrame(1, 7, bytes("030410e10001"))));
    proc.terminate();
    QVERIFY(proc.waitForFinished(60000));
    QCOMPARE(proc.exitCode(), 0);
}

void TestSim::executableRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing to serve") << QStringList{};
    QTest::newRow("baud alone") << QStringList{"--baud", "9600"};
    QTest::newRow("port missing") << QStringList{"--tcp"};
    QTest::newRow("port not a number") << QStringList{"--tcp", "http"};
    QTest::newRow("port out of range") << QStringList{"--tcp", "65536"};
    QTest::newRow("negative port") << QStringList{"--tcp", "-1"};
    QTest::newRow("zero baud") << QStringList{"--rtu", "--baud", "0"};
    QTest::newRow("unknown option") << QStringList{"--rtu", "--host", "0.0.0.0"};
    QTest::newRow("result period missing") << QStringList{"--tcp", "0", "--result-every"};
    QTest::newRow("result period zero") << QStringList{"--tcp", "0", "--result-every", "0"};
    QTest::newRow("result period not whole") << QStringList{"--tcp", "0", "--result-every", "0.5"};
    QTest::newRow("result period too long") << QStringList{"--tcp", "0", "--result-every", "86401"};
    QTest::newRow("passcode missing") << QStringList{"--tcp", "0", "--passcode"};
    QTest::newRow("passcode too large") << QStringList{"--tcp", "0", "--passcode", "65536"};
    QTest::newRow("passcode not a number") << QStringList{"--tcp", "0", "--passcode", "abc"};
}

void TestSim::executableRejectsBadArguments()
{
    QFETCH(QStringList, args);
    QProcess proc;
    proc.start(simExecutable(), args);
    QVERIFY(proc.waitForFinished(60000));
    QCOMPARE(proc.exitCode(), 2);
    QVERIFY(proc.readAllStandardOutput().isEmpty());
    QVERIFY(proc.readAllStandardError().contains("usage: tessel-sim"));
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
