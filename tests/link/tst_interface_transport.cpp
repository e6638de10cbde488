// The serial and TCP links against the simulated controller: a pseudo-terminal offered as an
// FTDI port, and a Modbus TCP server on 127.0.0.1. Nothing here talks to any other address.

#include "link/Interface.h"
#include "link/Mb.h"

#include "SimController.h"

#include <QElapsedTimer>
#include <QTest>

#include <QScopeGuard>

#include <arpa/inet.h>
#include <fcntl.h>
#include <termios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

Q_DECLARE_METATYPE(std::vector<interface_PortInfo>)
Q_DECLARE_METATYPE(sim::Fault)

namespace {

constexpr int kUnit = 55;
const char *const kLoopback = "127.0.0.1";

// Deadlines for tests that only need to see one reached, where no reply is owed by then; the
// tests of the real limits set the link's defaults again.
constexpr int kSerialMs = 400;
constexpr int kTcpMs = 600;
const interface_Deadlines kShort{kSerialMs, kTcpMs, 10};
// Deadlines that only a hang reaches: every test whose verdict needs a reply in time uses them
// (the default), so a loaded machine that answers late still answers within them. A test that
// checks an exchange does not wait for its deadline uses them too: one that waited takes more
// than half a minute, beyond what any busy machine adds to a normal exchange.
constexpr int kLongMs = 60000;
constexpr int kAtOnceMs = kLongMs / 2;
const interface_Deadlines kLong{kLongMs, kLongMs, 10};

// A request framed as the transfers frame it, with the length of its complete reply.
struct Request {
    mb_Bytes frame;
    int expected = 0;
};

Request writeSingle(int mbType, int reg, int value)
{
    const mb_MbClass mb;
    mb_Frame f;
    const std::uint8_t data[2] = {std::uint8_t(value >> 8), std::uint8_t(value & 0xFF)};
    mb.preparePdu(f, mb_WR_SINGLE, reg, 1, data);
    mb.prepareAdu(f, mbType, kUnit);
    return {f.aduBuf, mb.getResponseExpectedBytes(mbType, mb_WR_SINGLE, 1)};
}

Request readHolding(int mbType, int start, int count)
{
    const mb_MbClass mb;
    mb_Frame f;
    mb.preparePdu(f, mb_RD_HD, start, count);
    mb.prepareAdu(f, mbType, kUnit);
    return {f.aduBuf, mb.getResponseExpectedBytes(mbType, mb_RD_HD, count)};
}

// The register values of a read reply that passed its check.
std::vector<std::uint16_t> registersOf(int mbType, const mb_Bytes &reply)
{
    const std::size_t first = mbType == mb_MB_TYPE_RTU ? 3 : 9;
    const std::size_t end = mbType == mb_MB_TYPE_RTU ? reply.size() - 2 : reply.size();
    std::vector<std::uint16_t> words;
    for (std::size_t i = first; i + 1 < end; i += 2)
        words.push_back(std::uint16_t(reply[i] << 8 | reply[i + 1]));
    return words;
}

bool replyIsGood(int mbType, int count, const mb_Reply &reply)
{
    const mb_MbClass mb;
    return mb.checkMbResponse(mbType, kUnit, mb_RD_HD, 2 * count,
                              mb.getResponseExpectedBytes(mbType, mb_RD_HD, count), reply);
}

// A loopback port on which nothing listens.
std::uint16_t closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

class TestInterfaceTransport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // USB serial
    void usbScanPicksFirstFtdiPort_data();
    void usbScanPicksFirstFtdiPort();
    void usbScanWithoutFtdiKeepsOpenPort();
    void serialFullReplyReturnsAtOnce();
    void serialShortReplyReturnsAtDeadline();
    void serialSurplusNeverReachesNextExchange_data();
    void serialSurplusNeverReachesNextExchange();
    void serialClosedAndMissingPort();
    void serialLateReplyNeverPassesForALaterOne_data();
    void serialLateReplyNeverPassesForALaterOne();
    void serialOutputThatCannotGoEndsAtTheDeadline();
    void serialLinkHeldUpAfterSendingGetsEveryReply();

    // TCP
    void tcpExchange();
    void tcpRefusedConnection();
    void tcpSilentPeerTimesOut();
    void tcpHangUpGivesEmptyReplyThenError();
    void tcpFloodingPeerKeepsDeadline();
    void tcpForeignReplyIsBadReply_data();
    void tcpForeignReplyIsBadReply();
    void writeEchoOfAnotherAddressIsBadReply_data();
    void writeEchoOfAnotherAddressIsBadReply();
    void tcpSplitReplyIsReadWhole();
    void tcpStaleBytesNeverReachNextExchange_data();
    void tcpStaleBytesNeverReachNextExchange();
    void tcpExceptionReplyReturnsAtOnce();
    void tcpShortReplyDoesNotShiftLaterReplies();
    void tcpDrippingPeerKeepsOneDeadline();
    void tcpCloseInterface();
    void onlyAReplyKeepsTheLinkAlive_data();
    void onlyAReplyKeepsTheLinkAlive();

    // Both threads and the panel's close share one link.
    void exchangesAndClosesDoNotOverlap();

private:
    // Each returns whether the link is open, so the test stops when it is not.
    [[nodiscard]] bool useSerial();
    [[nodiscard]] bool useTcp();

    std::unique_ptr<sim::SimController> sim_;
    std::unique_ptr<interface_Link> link_;
};

void TestInterfaceTransport::init()
{
    sim_ = std::make_unique<sim::SimController>();
    QVERIFY(sim_->startTcp(0));
    QVERIFY(sim_->startRtu());
    std::vector<std::uint16_t> values;
    for (int i = 0; i < 16; ++i)
        values.push_back(std::uint16_t(0x0100 + i));
    sim_->setHoldingRegisters(7360, values);

    const QString pty = QString::fromStdString(sim_->rtuDevicePath());
    interface_setPortLister([pty] {
        return std::vector<interface_PortInfo>{{QStringLiteral("/dev/ttyS0"), QString()},
                                               {pty, QStringLiteral("FTDI")}};
    });
    link_ = std::make_unique<interface_Link>();
    link_->ethIpVar()->set(QString::fromLatin1(kLoopback));
    link_->ethPortVar()->setInt(sim_->tcpPort());
    link_->setDeadlines(kLong);
}

void TestInterfaceTransport::cleanup()
{
    link_.reset();
    sim_.reset();
    interface_setPortLister({});
}

bool TestInterfaceTransport::useSerial()
{
    link_->selected()->setInt(interface_USB_SERIAL);
    const auto result = link_->scanUsbSerial();
    return std::holds_alternative<bool>(result) && std::get<bool>(result);
}

bool TestInterfaceTransport::useTcp()
{
    link_->selected()->setInt(interface_ETHERNET);
    return link_->scanEthSocket();
}

void TestInterfaceTransport::usbScanPicksFirstFtdiPort_data()
{
    QTest::addColumn<std::vector<interface_PortInfo>>("ports");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("text");   // the scan's text when it does not open

    // "@pty" stands for the simulated controller's pseudo-terminal.
    const QString pty = QStringLiteral("@pty");
    QTest::newRow("first of two FTDI ports")
        << std::vector<interface_PortInfo>{{"/dev/ttyS0", "Prolific"},
                                           {pty, "FTDI"},
                                           {"/dev/null-ftdi", "FTDI"}}
        << true << QString();
    QTest::newRow("manufacturer must match exactly")
        << std::vector<interface_PortInfo>{{pty, "ftdi"}, {pty, "FTDI Ltd"}, {pty, " FTDI"}}
        << false << interface_NO_FTDI_TEXT;
    QTest::newRow("no ports at all") << std::vector<interface_PortInfo>{} << false
                                     << interface_NO_FTDI_TEXT;
    QTest::newRow("FTDI port that cannot be opened")
        << std::vector<interface_PortInfo>{{"/nonexistent/ttyUSB9", "FTDI"}, {pty, "FTDI"}}
        << false
        << QStringLiteral("could not open port /nonexistent/ttyUSB9: No such file or directory");
}

void TestInterfaceTransport::usbScanPicksFirstFtdiPort()
{
    QFETCH(std::vector<interface_PortInfo>, ports);
    QFETCH(bool, opens);
    QFETCH(QString, text);

    const QString pty = QString::fromStdString(sim_->rtuDevicePath());
    for (auto &p : ports)
        if (p.device == QLatin1String("@pty"))
            p.device = pty;
    interface_setPortLister([ports] { return ports; });

    const auto result = link_->scanUsbSerial();
    if (opens) {
        QVERIFY(std::holds_alternative<bool>(result) && std::get<bool>(result));
        QCOMPARE(link_->ftdiPorts().size(), std::size_t(1));
        QCOMPARE(link_->ftdiPorts()[0].device, pty);
        QCOMPARE(link_->serialDevice(), pty);
        QVERIFY(link_->serialPortIsOpen());
        QVERIFY(link_->MbConnAlive());
    } else {
        QVERIFY(std::holds_alternative<QString>(result));
        QCOMPARE(std::get<QString>(result), text);
        QVERIFY(!link_->serialPortIsOpen());
        QVERIFY(!link_->MbConnAlive());
        // A rescan reports only success or failure, never the text.
        QVERIFY(!link_->rescanInterface());
    }
}

void TestInterfaceTransport::usbScanWithoutFtdiKeepsOpenPort()
{
    QVERIFY(useSerial());
    interface_setPortLister([] { return std::vector<interface_PortInfo>{}; });
    const auto result = link_->scanUsbSerial();
    QCOMPARE(std::get<QString>(result), QStringLiteral("No FTDI Serial Port Found"));
    QVERIFY(link_->serialPortIsOpen());
    QVERIFY(link_->ftdiPorts().empty());
}

void TestInterfaceTransport::serialFullReplyReturnsAtOnce()
{
    link_->setDeadlines({kLongMs, kTcpMs, 10});
    QVERIFY(useSerial());
    const Request req = readHolding(mb_MB_TYPE_RTU, 7360, 16);
    QElapsedTimer t;
    t.start();
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY2(t.elapsed() < kAtOnceMs, "a complete reply must not wait for the read deadline");
    QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 16, reply));
    QCOMPARE(registersOf(mb_MB_TYPE_RTU, *reply), sim_->holdingRegisters(7360, 16));
    QVERIFY(link_->checkInterfaceStatus());
    QCOMPARE(sim_->requestFrames().back(), req.frame);
}

// A busy machine may hold the link up once its request is on the line for longer than the
// controller's turnaround: the reply is in by then and must be read, not thrown away.
void TestInterfaceTransport::serialLinkHeldUpAfterSendingGetsEveryReply()
{
    // A reply lost to the hold-up runs into this deadline; one that is kept comes at once.
    link_->setDeadlines({5000, kTcpMs, 10});
    QVERIFY(useSerial());
    interface_afterSerialRequestSent = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    const auto unhook = qScopeGuard([] { interface_afterSerialRequestSent = nullptr; });
    const Request requests[2] = {readHolding(mb_MB_TYPE_RTU, 7360, 4), readHolding(mb_MB_TYPE_RTU, 7364, 4)};
    for (int i = 0; i < 6; ++i) {
        const Request &req = requests[i % 2];
        const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
        QVERIFY2(replyIsGood(mb_MB_TYPE_RTU, 4, reply), qPrintable(QString("exchange %1").arg(i)));
        QCOMPARE(registersOf(mb_MB_TYPE_RTU, *reply), sim_->holdingRegisters(i % 2 ? 7364 : 7360, 4));
    }
}

void TestInterfaceTransport::serialShortReplyReturnsAtDeadline()
{
    // The one serial test that waits out the real 2 s limit.
    link_->setDeadlines({});
    QVERIFY(useSerial());
    sim_->pushFault(sim::Fault::shortReply(3));
    const Request req = readHolding(mb_MB_TYPE_RTU, 7360, 4);
    QElapsedTimer t;
    t.start();
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    const qint64 ms = t.elapsed();
    // At the deadline, not before; and over well before a second one would be.
    QVERIFY2(ms >= 1900 && ms < 2 * interface_SERIAL_READ_TIMEOUT_MS, qPrintable(QString::number(ms)));
    QVERIFY(reply);
    QCOMPARE(int(reply->size()), req.expected - 3);
    QVERIFY(!replyIsGood(mb_MB_TYPE_RTU, 4, reply));
    // A short reply is an answer: the controller is there.
    QVERIFY(link_->MbConnAlive());
}

void TestInterfaceTransport::serialSurplusNeverReachesNextExchange_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("with the reply") << 0;
    // The stray bytes follow the reply byte by byte, after the read has ended, and are in by the
    // end of the pause the workers make after an exchange: only the input emptied before the
    // next request is sent keeps them out of its reply.
    QTest::newRow("after the reply, 9600 baud") << 9600;
}

void TestInterfaceTransport::serialSurplusNeverReachesNextExchange()
{
    QFETCH(int, baud);
    sim_->setBaud(baud);
    QVERIFY(useSerial());
    sim_->pushFault(sim::Fault::surplusReply(4));
    const Request req = readHolding(mb_MB_TYPE_RTU, 7360, 2);
    const mb_Reply first = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 2, first));
    // The four stray bytes take 4.2 ms on the line at 9600 baud, well within the pause after
    // each serial exchange; a busy machine may stretch that, so the test waits for them.
    QVERIFY(sim_->waitForServed(sim_->requestCount(), std::chrono::milliseconds(kLongMs)));
    const mb_Reply second = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 2, second));
    QCOMPARE(*second, *first);
}

void TestInterfaceTransport::serialLateReplyNeverPassesForALaterOne_data()
{
    QTest::addColumn<int>("lateMs");   // after the request, against a read deadline of 800 ms
    QTest::addColumn<int>("baud");     // 0: the reply comes in one piece
    for (const int baud : {0, 9600}) {
        for (const int late : {840, 1000, 1400})
            QTest::addRow("%d ms late, %s", late, baud ? "paced" : "unpaced") << late << baud;
    }
}

void TestInterfaceTransport::serialLateReplyNeverPassesForALaterOne()
{
    // The controller answers one read once, beyond the read deadline, then normally. The read
    // repeated after the time-out, and every read after it, must get its own reply: an RTU
    // read reply names no register, so a late one taken for the next would shift them all.
    QFETCH(int, lateMs);
    QFETCH(int, baud);
    const int deadlineMs = 800;
    link_->setDeadlines({deadlineMs, kTcpMs, 10});
    sim_->setBaud(baud);
    QVERIFY(useSerial());
    sim_->addFaultRule({sim::Fault::delay(lateMs), mb_RD_HD, 7360, 1});
    const Request first = readHolding(mb_MB_TYPE_RTU, 7360, 4);
    const Request next = readHolding(mb_MB_TYPE_RTU, 7364, 4);
    QVERIFY(sim_->holdingRegisters(7360, 4) != sim_->holdingRegisters(7364, 4));

    const mb_Reply timedOut = link_->SendAndReceive(first.frame, first.expected);
    QVERIFY(timedOut);
    QVERIFY(!replyIsGood(mb_MB_TYPE_RTU, 4, timedOut));

    const mb_Reply repeated = link_->SendAndReceive(first.frame, first.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 4, repeated));
    QCOMPARE(registersOf(mb_MB_TYPE_RTU, *repeated), sim_->holdingRegisters(7360, 4));
    link_->setDeadlines({kLongMs, kTcpMs, 10});
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        const mb_Reply reply = link_->SendAndReceive(next.frame, next.expected);
        QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 4, reply));
        QCOMPARE(registersOf(mb_MB_TYPE_RTU, *reply), sim_->holdingRegisters(7364, 4));
        // Only the exchange after a failed one waits for a late reply: these wait for none,
        // and a wait of a read deadline would stand out from any busy machine.
        QVERIFY2(t.elapsed() < kAtOnceMs, qPrintable(QString::number(t.elapsed())));
    }
    QCOMPARE(int(sim_->requestCount()), 4);
}

// The line's output is stopped (flow control on the far side, an adapter that stalls): the
// request cannot go out. The exchange ends at the read's deadline, as one whose reply never came,
// and the link does not hang; once the output can go again, the next exchange is answered.
void TestInterfaceTransport::serialOutputThatCannotGoEndsAtTheDeadline()
{
    link_->setDeadlines(kShort);
    // The port's name leads each opening to a pseudo-terminal of its own: the one it leads to
    // now is the one the link's open reaches, and the test stops that one's output by its own
    // name, whether or not the controller has moved the port's name on by then.
    const std::filesystem::path linkSide = std::filesystem::read_symlink(sim_->rtuDevicePath());
    QVERIFY(useSerial());
    const int line = ::open(linkSide.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(line >= 0);
    const auto closeLine = qScopeGuard([line] { ::close(line); });
    QCOMPARE(::tcflow(line, TCOOFF), 0);
    const Request req = readHolding(mb_MB_TYPE_RTU, 7360, 2);
    std::optional<mb_Reply> reply;
    std::thread exchange([&] { reply = link_->SendAndReceive(req.frame, req.expected); });
    const bool ended = QTest::qWaitFor([&reply] { return reply.has_value(); }, kLongMs);
    QCOMPARE(::tcflow(line, TCOON), 0);
    exchange.join();
    QVERIFY2(ended, "a write whose output cannot go must end at its deadline");
    QVERIFY(*reply);
    QVERIFY((*reply)->empty());
    QVERIFY(!link_->MbConnAlive());

    const Request read = readHolding(mb_MB_TYPE_RTU, 7360, 4);
    QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 4, link_->SendAndReceive(read.frame, read.expected)));
}

void TestInterfaceTransport::serialClosedAndMissingPort()
{
    const Request req = readHolding(mb_MB_TYPE_RTU, 7360, 1);
    // USB chosen, never scanned: there is no port to talk to.
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, link_->SendAndReceive(req.frame, req.expected));

    QVERIFY(useSerial());
    QVERIFY(link_->SendAndReceive(req.frame, req.expected));
    link_->closeInterface();
    QVERIFY(link_->hasSerialPort());
    QVERIFY(!link_->serialPortIsOpen());
    QVERIFY(!link_->checkInterfaceStatus());
    QVERIFY(!link_->SendAndReceive(req.frame, req.expected).has_value());
    // Reopened by a rescan, as the transfers do after a failure.
    QVERIFY(link_->rescanInterface());
    QVERIFY(replyIsGood(mb_MB_TYPE_RTU, 1, link_->SendAndReceive(req.frame, req.expected)));
}

void TestInterfaceTransport::tcpExchange()
{
    QVERIFY(useTcp());
    QVERIFY(link_->checkInterfaceStatus());
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 16);
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 16, reply));
    QCOMPARE(registersOf(mb_MB_TYPE_TCP, *reply), sim_->holdingRegisters(7360, 16));
    QCOMPARE(sim_->requestFrames().back(), req.frame);
    QVERIFY(link_->checkInterfaceStatus());
}

void TestInterfaceTransport::tcpRefusedConnection()
{
    link_->selected()->setInt(interface_ETHERNET);
    link_->ethPortVar()->setInt(closedLoopbackPort());
    QVERIFY(!link_->scanEthSocket());
    QVERIFY(!link_->checkInterfaceStatus());
    QVERIFY(!link_->MbConnAlive());
    // The failed socket stays until the next scan or close, and cannot carry an exchange.
    QVERIFY(link_->hasSocket());
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 1);
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, link_->SendAndReceive(req.frame, req.expected));

    // An address that is not an IPv4 address fails the same way, without any traffic.
    link_->ethIpVar()->set(QStringLiteral("127.0.0.1.5"));
    QVERIFY(!link_->scanEthSocket());
}

void TestInterfaceTransport::tcpSilentPeerTimesOut()
{
    // The one TCP test that waits out the real 3 s limit.
    link_->setDeadlines({});
    QVERIFY(useTcp());
    sim_->pushFault(sim::Fault::noReply());
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 1);
    QElapsedTimer t;
    t.start();
    QVERIFY_THROWS_EXCEPTION(interface_TimeoutError,
                             link_->SendAndReceive(req.frame, req.expected));
    const qint64 ms = t.elapsed();
    QVERIFY2(ms >= 2900 && ms < 2 * interface_TCP_TIMEOUT_MS, qPrintable(QString::number(ms)));
    // Nothing answered: the link is down, though its socket is still open.
    QVERIFY(!link_->checkInterfaceStatus());
}

void TestInterfaceTransport::tcpHangUpGivesEmptyReplyThenError()
{
    QVERIFY(useTcp());
    sim_->pushFault(sim::Fault::dropConnection());
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 1);
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(reply);
    QVERIFY(reply->empty());
    // The controller is gone: the next exchange raises, so the callers rescan (and the tool
    // lives on: no SIGPIPE).
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, link_->SendAndReceive(req.frame, req.expected));
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, link_->SendAndReceive(req.frame, req.expected));
    QVERIFY(link_->rescanInterface());
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 1, link_->SendAndReceive(req.frame, req.expected)));

    // A hang-up met before the request goes out counts the same.
    sim_->addFaultRule({sim::Fault::dropConnection(), mb_RD_HD, 7361});
    const Request other = readHolding(mb_MB_TYPE_TCP, 7361, 1);
    QVERIFY(link_->SendAndReceive(other.frame, other.expected)->empty());
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, link_->SendAndReceive(req.frame, req.expected));
}

void TestInterfaceTransport::tcpFloodingPeerKeepsDeadline()
{
    // After its reply the controller sends without pause, faster than the link reads: no
    // exchange may outlast its deadline, and no flood byte may pass for a reply.
    QVERIFY(useTcp());
    sim_->addFaultRule({sim::Fault::flood(), mb_RD_HD, 7360});
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 4);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 4, link_->SendAndReceive(req.frame, req.expected)));
    // The line never falls quiet, so the request should not even go out. A machine too busy
    // to keep the flood going may let one through; its reply must still fail the check.
    link_->setDeadlines(kShort);
    int timeouts = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        try {
            QVERIFY(!replyIsGood(mb_MB_TYPE_TCP, 4, link_->SendAndReceive(req.frame, req.expected)));
        } catch (const interface_TimeoutError &) {
            ++timeouts;
        }
        const qint64 ms = t.elapsed();
        QVERIFY2(ms < kTcpMs + 500, qPrintable(QString::number(ms)));
    }
    QVERIFY(timeouts > 0);
    // A rescan leaves the flooded connection behind.
    link_->setDeadlines(kLong);
    QVERIFY(link_->rescanInterface());
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 4, link_->SendAndReceive(req.frame, req.expected)));
}

void TestInterfaceTransport::tcpForeignReplyIsBadReply_data()
{
    QTest::addColumn<sim::Fault>("fault");
    // Byte positions in a Modbus TCP reply: transaction 0-1, protocol 2-3, length 4-5, unit 6,
    // function code 7.
    QTest::newRow("other transaction") << sim::Fault::alterByte(1, 0x02);
    QTest::newRow("other protocol") << sim::Fault::alterByte(3, 0x01);
    QTest::newRow("length field not the bytes that follow") << sim::Fault::alterByte(5, 0x01);
    QTest::newRow("other unit") << sim::Fault::alterByte(6, 0x01);
    QTest::newRow("other function code") << sim::Fault::alterByte(7, 0x07);
    QTest::newRow("junk ahead of the reply") << sim::Fault::junkAhead(3);
    QTest::newRow("junk of the reply's length") << sim::Fault::junkAhead(17);
}

void TestInterfaceTransport::tcpForeignReplyIsBadReply()
{
    QFETCH(sim::Fault, fault);
    QVERIFY(useTcp());
    sim_->pushFault(fault);
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 4);
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(!replyIsGood(mb_MB_TYPE_TCP, 4, reply));
    QVERIFY(!mb_MbClass().CheckResponse(mb_MB_TYPE_TCP, mb_RD_HD, 4, req.expected, kUnit, reply));
    // The caller's repeat gets the controller's own answer, whatever was left behind.
    const mb_Reply again = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 4, again));
    QCOMPARE(registersOf(mb_MB_TYPE_TCP, *again), sim_->holdingRegisters(7360, 4));
}

void TestInterfaceTransport::writeEchoOfAnotherAddressIsBadReply_data()
{
    QTest::addColumn<int>("mbType");
    QTest::addColumn<int>("addressLow");   // position of the echoed address's low byte
    QTest::newRow("rtu") << mb_MB_TYPE_RTU << 3;
    QTest::newRow("tcp") << mb_MB_TYPE_TCP << 9;
}

void TestInterfaceTransport::writeEchoOfAnotherAddressIsBadReply()
{
    QFETCH(int, mbType);
    QFETCH(int, addressLow);
    QVERIFY(mbType == mb_MB_TYPE_RTU ? useSerial() : useTcp());
    sim_->addFaultRule({sim::Fault::alterByte(addressLow, 0x01), mb_WR_SINGLE, 7789});
    const mb_MbClass mb;
    const Request req = writeSingle(mbType, 7789, 1);
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(reply && int(reply->size()) == req.expected);
    QVERIFY(!mb.CheckResponse(mbType, mb_WR_SINGLE, 1, req.expected, kUnit, reply, req.frame));
    const mb_Reply again = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(mb.CheckResponse(mbType, mb_WR_SINGLE, 1, req.expected, kUnit, again, req.frame));
    QCOMPARE(sim_->holdingRegister(7789), std::uint16_t(1));
}

void TestInterfaceTransport::tcpSplitReplyIsReadWhole()
{
    QVERIFY(useTcp());
    sim_->pushFault(sim::Fault::splitReply(kTcpMs / 3, 5));
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 16);
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 16, reply));
    QCOMPARE(registersOf(mb_MB_TYPE_TCP, *reply), sim_->holdingRegisters(7360, 16));
}

void TestInterfaceTransport::tcpStaleBytesNeverReachNextExchange_data()
{
    QTest::addColumn<int>("kind");   // 0: surplus bytes; 1: tail arriving after the deadline
    QTest::newRow("surplus after a whole reply") << 0;
    QTest::newRow("tail after the deadline") << 1;
}

void TestInterfaceTransport::tcpStaleBytesNeverReachNextExchange()
{
    QFETCH(int, kind);
    QVERIFY(useTcp());
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 4);
    if (kind == 0) {
        sim_->pushFault(sim::Fault::surplusReply(6));
    } else {
        link_->setDeadlines(kShort);
        sim_->pushFault(sim::Fault::splitReply(kTcpMs + 300, 9));
    }

    const mb_Reply first = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(first);
    if (kind == 0) {
        // The surplus is on the line once the controller is done with the request. (Bytes
        // that come only after the next request went out are read as the head of its reply,
        // a bad reply, as junk ahead of a reply is.)
        QVERIFY(sim_->waitForServed(sim_->requestCount(), std::chrono::milliseconds(kLongMs)));
    } else {
        QCOMPARE(int(first->size()), 9);   // returned as it stood at the deadline
    }
    link_->setDeadlines(kLong);

    // The next reply must be exactly the controller's answer to the next request, whether the
    // stale bytes came before it was sent (the surplus) or while it was waiting (the tail of
    // a reply cut off at its deadline).
    const Request other = readHolding(mb_MB_TYPE_TCP, 7364, 4);
    const mb_Reply second = link_->SendAndReceive(other.frame, other.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 4, second));
    QCOMPARE(registersOf(mb_MB_TYPE_TCP, *second), sim_->holdingRegisters(7364, 4));
    const mb_Reply third = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 4, third));
    QCOMPARE(registersOf(mb_MB_TYPE_TCP, *third), sim_->holdingRegisters(7360, 4));
}

void TestInterfaceTransport::tcpExceptionReplyReturnsAtOnce()
{
    link_->setDeadlines({kSerialMs, kLongMs, 10});
    QVERIFY(useTcp());
    sim_->pushFault(sim::Fault::exception(sim::EX_ILLEGAL_DATA_ADDRESS));
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 16);
    QElapsedTimer t;
    t.start();
    const mb_Reply reply = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY2(t.elapsed() < kAtOnceMs, "an exception reply is complete at its ninth byte");
    QCOMPARE(int(reply->size()), 9);
    QVERIFY(!replyIsGood(mb_MB_TYPE_TCP, 16, reply));
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 16, link_->SendAndReceive(req.frame, req.expected)));
}

void TestInterfaceTransport::tcpShortReplyDoesNotShiftLaterReplies()
{
    // A controller that answers short once, and nothing more of that reply ever comes: the
    // replies after it must be taken whole, not trimmed by bytes that were never owed.
    link_->setDeadlines({kSerialMs, 1500, 10});
    QVERIFY(useTcp());
    sim_->pushFault(sim::Fault::shortReply(3));
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 4);
    const mb_Reply first = link_->SendAndReceive(req.frame, req.expected);
    QVERIFY(first);
    QCOMPARE(int(first->size()), req.expected - 3);
    QVERIFY(!replyIsGood(mb_MB_TYPE_TCP, 4, first));

    const Request other = readHolding(mb_MB_TYPE_TCP, 7364, 4);
    link_->setDeadlines({kSerialMs, kLongMs, 10});
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        const mb_Reply reply = link_->SendAndReceive(other.frame, other.expected);
        QVERIFY2(t.elapsed() < kAtOnceMs, "a whole reply must not wait for the deadline");
        QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 4, reply));
        QCOMPARE(registersOf(mb_MB_TYPE_TCP, *reply), sim_->holdingRegisters(7364, 4));
    }
}

void TestInterfaceTransport::tcpDrippingPeerKeepsOneDeadline()
{
    // The controller sends junk for 800 ms after its first reply, then drips its next reply
    // one byte every 30 ms. The next exchange drops the junk before it sends its request, and
    // has only what is left of the same deadline to read its reply: drain, send and read
    // together end within one deadline.
    const int deadlineMs = 1000;
    link_->setDeadlines({kSerialMs, deadlineMs, 10});
    QVERIFY(useTcp());
    sim_->addFaultRule({sim::Fault::flood(800), mb_RD_HD, 7360, 1});
    sim_->addFaultRule({sim::Fault::drip(30), mb_RD_HD, 7360, 1});
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 16);
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 16, link_->SendAndReceive(req.frame, req.expected)));
    // The junk is on its way before the next exchange begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    QElapsedTimer t;
    t.start();
    try {
        QVERIFY(!replyIsGood(mb_MB_TYPE_TCP, 16, link_->SendAndReceive(req.frame, req.expected)));
    } catch (const interface_TimeoutError &) {
        // A machine too busy to end the junk in time keeps the line busy to the deadline.
    }
    const qint64 ms = t.elapsed();
    QVERIFY2(ms < deadlineMs + 350, qPrintable(QString::number(ms)));
}

void TestInterfaceTransport::onlyAReplyKeepsTheLinkAlive_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<bool>("answered");
    // The exchange ends only at its deadline: a reply short of its length (on the serial line an
    // exception reply is one), or none at all.
    QTest::addColumn<bool>("endsAtDeadline");

    for (const bool serial : {true, false}) {
        const char *side = serial ? "serial" : "tcp";
        QTest::addRow("%s, whole reply", side) << serial << sim::Fault::none() << true << false;
        QTest::addRow("%s, slow reply", side) << serial << sim::Fault::delay(kTcpMs + 400) << true << false;
        QTest::addRow("%s, short reply", side) << serial << sim::Fault::shortReply(2) << true << true;
        QTest::addRow("%s, garbled reply", side) << serial << sim::Fault::badCrc() << true << false;
        QTest::addRow("%s, exception reply", side)
            << serial << sim::Fault::exception(sim::EX_ILLEGAL_DATA_ADDRESS) << true << serial;
        QTest::addRow("%s, no reply", side) << serial << sim::Fault::noReply() << false << true;
        QTest::addRow("%s, hung up", side) << serial << sim::Fault::dropConnection() << false << serial;
    }
}

void TestInterfaceTransport::onlyAReplyKeepsTheLinkAlive()
{
    // A controller that hangs hears every request and answers none; its network side may
    // still accept connections. Only a reply, however poor, shows it is there.
    QFETCH(bool, serial);
    QFETCH(sim::Fault, fault);
    QFETCH(bool, answered);
    QFETCH(bool, endsAtDeadline);

    QVERIFY(serial ? useSerial() : useTcp());
    QVERIFY(link_->checkInterfaceStatus());
    const int mbType = serial ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP;
    const Request req = readHolding(mbType, 7360, 4);
    if (!endsAtDeadline || !answered) {
        // A whole reply ends the exchange at once, within deadlines that only a hang reaches;
        // where nothing comes, the short ones end it.
        link_->setDeadlines(answered ? kLong : kShort);
        sim_->pushFault(fault);
        try {
            link_->SendAndReceive(req.frame, req.expected);
        } catch (const interface_LinkError &) {
            QVERIFY(!answered);
        }
    } else {
        // A reply cut short must be in before the deadline that ends its exchange. A machine too
        // busy to bring even its first bytes by then has not given the row its reply: the
        // request goes again with a deadline four times as long.
        mb_Reply reply;
        for (int scale = 1; scale <= 64 && !(reply && !reply->empty()); scale *= 4) {
            link_->setDeadlines({kSerialMs * scale, kTcpMs * scale, 10});
            sim_->pushFault(fault);
            try {
                reply = link_->SendAndReceive(req.frame, req.expected);
            } catch (const interface_TimeoutError &) {
                reply.reset();   // not a byte within the deadline
            }
        }
        QVERIFY2(reply && !reply->empty(), "no byte of the reply came within half a minute");
        QVERIFY(int(reply->size()) < req.expected);
    }
    QCOMPARE(link_->checkInterfaceStatus(), answered);
    QCOMPARE(link_->MbConnAlive(), answered);

    // Reopening the port or reconnecting does not make an unanswered link alive again: the
    // first reply does.
    link_->setDeadlines(kLong);
    QVERIFY(link_->rescanInterface());
    QCOMPARE(link_->checkInterfaceStatus(), answered);
    QVERIFY(replyIsGood(mbType, 4, link_->SendAndReceive(req.frame, req.expected)));
    QVERIFY(link_->checkInterfaceStatus());
    QVERIFY(link_->rescanInterface());
    QVERIFY(link_->checkInterfaceStatus());
}

void TestInterfaceTransport::tcpCloseInterface()
{
    QVERIFY(useTcp());
    link_->closeInterface();
    QVERIFY(!link_->hasSocket());
    QVERIFY(!link_->checkInterfaceStatus());
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 1);
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, link_->SendAndReceive(req.frame, req.expected));
}

void TestInterfaceTransport::exchangesAndClosesDoNotOverlap()
{
    QVERIFY(useTcp());
    // A slow reply on a worker while the GUI side closes the socket: the close waits for the
    // exchange, which gets its whole reply.
    sim_->pushFault(sim::Fault::delay(kTcpMs / 2));
    const Request req = readHolding(mb_MB_TYPE_TCP, 7360, 16);
    mb_Reply workerReply;
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        workerReply = link_->SendAndReceive(req.frame, req.expected);
    });
    while (!started)
        std::this_thread::yield();
    QVERIFY(sim_->waitForRequests(1, std::chrono::milliseconds(30000)));
    link_->closeSocketKeepingReference();
    worker.join();
    QVERIFY(replyIsGood(mb_MB_TYPE_TCP, 16, workerReply));
    QVERIFY(link_->socketIsClosed());
    QVERIFY(link_->hasSocket());

    // Two threads polling at once each get the reply to their own request.
    QVERIFY(link_->scanEthSocket());
    std::atomic<int> bad{0};
    auto poll = [&](int start) {
        const Request r = readHolding(mb_MB_TYPE_TCP, start, 4);
        for (int i = 0; i < 25; ++i) {
            const mb_Reply reply = link_->SendAndReceive(r.frame, r.expected);
            if (!replyIsGood(mb_MB_TYPE_TCP, 4, reply)
                || registersOf(mb_MB_TYPE_TCP, *reply) != sim_->holdingRegisters(start, 4))
                ++bad;
        }
    };
    std::thread a(poll, 7360);
    std::thread b(poll, 7364);
    a.join();
    b.join();
    QCOMPARE(bad.load(), 0);
}

QTEST_GUILESS_MAIN(TestInterfaceTransport)
#include "tst_interface_transport.moc"
