// What the simulated controller shows the live terminal: its version and torque unit, the lamp
// bits, the remote-control coils and the queue of results. The terminal tests trust these
// frames, so they are checked here byte by byte over both links.

#include "SimController.h"
#include "support_simpeer.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace simpeer;

using Setup = std::function<void(sim::SimController &)>;
// Lets QTest carry a Setup through addColumn and QFETCH, which store each value in a QVariant; the
// same holds for sim::Fault below.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(sim::Fault)

namespace {

// Requests and expected replies both pass through here. The TCP form always carries transaction
// number 1, so an expected reply matches only when the controller echoes the number of the
// request.
Bytes frame(bool rtu, const Bytes &pdu)
{
    return rtu ? sim::rtuFrame(sim::RTU_UNIT_ADDRESS, pdu) : sim::tcpFrame(1, sim::TCP_UNIT_ID, pdu);
}

// Starts the controller on one link and connects the peer to it. The controller must start first,
// because its device path or port is asked for only afterwards; && skips the connection when the
// start fails.
bool serve(sim::SimController &c, Peer &p, bool rtu)
{
    return rtu ? c.startRtu() && p.openPty(c.rtuDevicePath()) : c.startTcp() && p.connectTcp(c.tcpPort());
}

// The words of a register reply's payload (function code and byte count stripped).
std::vector<std::uint16_t> replyWords(bool rtu, const Bytes &reply)
{
    // An RTU reply has the unit address, function code and byte count before its data; a TCP reply
    // has the MBAP header, then function code and byte count.
    const std::size_t head = rtu ? 3 : sim::MBAP_HEADER_LENGTH + 2;
    const std::size_t tail = rtu ? sim::RTU_CRC_LENGTH : 0;
    std::vector<std::uint16_t> words;
    // Stops before the CRC and takes whole words only. A 7-byte RTU reply gives one word: 3 + 1 +
    // 2 is below 7, but 5 + 1 + 2 is not. An empty reply gives no words, so a failed exchange
    // shows as an empty vector.
    for (std::size_t i = head; i + 1 + tail < reply.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(reply[i] << 8 | reply[i + 1]));
    return words;
}

std::vector<std::uint16_t> readInputs(const Peer &p, bool rtu, std::uint16_t start, std::uint16_t count)
{
    // The count travels in its low byte alone, with the high byte fixed at 0, so it must stay
    // below 256. The longest read here asks for 125.
    const Bytes pdu = {sim::FC_READ_INPUT_REGISTERS, static_cast<std::uint8_t>(start >> 8),
                       static_cast<std::uint8_t>(start & 0xFF), 0, static_cast<std::uint8_t>(count)};
    return replyWords(rtu, p.exchange(frame(rtu, pdu)));
}

// Polling is not a plain look: when a result is queued, this read takes it off the queue and loads
// it into the registers. A reply without exactly one word gives 0xFFFF, so that a failed read
// can't pass for 0 or 1.
std::uint16_t resultReady(const Peer &p, bool rtu)
{
    const auto words = readInputs(p, rtu, sim::RESULT_READY_REGISTER, 1);
    return words.size() == 1 ? words[0] : 0xFFFF;
}

// Gives a chart block the type that readInputs returns, so that QCOMPARE can set one against the
// other.
std::vector<std::uint16_t> blockWords(const sim::ChartBlock &b) { return {b.begin(), b.end()}; }

// Six coils, lowest address first: with only the first one on, the pattern is "100000". It reads
// the controller directly and so adds nothing to the request log.
QString coilPattern(const sim::SimController &c)
{
    QString s;
    for (std::uint16_t a = sim::REMOTE_MOTOR_COILS; a < sim::REMOTE_MOTOR_COILS + 6; ++a)
        s += QLatin1Char(c.coil(a) ? '1' : '0');
    return s;
}

} // namespace

// Each test slot with a _data partner runs once per row. The controller and peer are local to the
// test, so no queue, register or connection carries over from one row to the next.
class TestSimTerminal : public QObject {
    Q_OBJECT

private slots:
    void wholeFrames_data();
    void wholeFrames();
    void terminalBlocks_data();
    void terminalBlocks();
    void resultsAreHandedOverOnce_data();
    void resultsAreHandedOverOnce();
    void spoiledReplyKeepsTheResult_data();
    void spoiledReplyKeepsTheResult();
    void generatedResults_data();
    void generatedResults();
    void generatedResultsInTheTorqueUnit_data();
    void generatedResultsInTheTorqueUnit();
    void resultPollsAreNoted();
};

// These frames don't go through frame(), so a mistake shared by the request and reply builders
// would still show. In the first request 0001 is the transaction, 0006 the length of what follows
// it, 07 the unit, 04 the function, 0126 register 294 and 0001 the count.
void TestSimTerminal::wholeFrames_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    const Setup nothing = [](sim::SimController &) {};
    const Setup oneResult = [](sim::SimController &c) { c.queueResult({"OK", {}, {}}); };
    // Written out as they travel.
    QTest::newRow("tcp result ready, none") << false << nothing << QByteArray("000100000006070401260001")
                                            << QByteArray("0001000000050704020000");
    QTest::newRow("rtu result ready, one") << true << oneResult << QByteArray("370401260001d46b")
                                           << QByteArray("3704020001b0f4");
    // Register 370 (0172) and ten registers (000a) give 20 data bytes, hence the byte count 14:
    // seven bytes of text and thirteen NULs.
    QTest::newRow("rtu version text") << true << nothing << QByteArray("37040172000ad47c")
                                      << QByteArray("37041456312e33362e3200000000000000000000000000d85a");
    // Function 0f writes six coils from 32 (0020) with one data byte, 01, whose lowest bit is coil
    // 32. The reply repeats only the start and the count.
    QTest::newRow("tcp LEVER") << false << nothing << QByteArray("00010000000807" "0f002000060101")
                               << QByteArray("000100000006" "070f00200006");
    QTest::newRow("rtu LEVER") << true << nothing << QByteArray("370f002000060101" "5c6f")
                               << QByteArray("370f00200006d195");
    // Three coils from 35 (0023) with data 02: the second bit is set, which is coil 36.
    QTest::newRow("rtu OK key") << true << nothing << QByteArray("370f002300030102486f")
                                << QByteArray("370f00230003e196");
}

void TestSimTerminal::wholeFrames()
{
    QFETCH(bool, rtu);
    QFETCH(Setup, setup);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    sim::SimController c;
    // The state is in place before the link starts, so no request can meet a half-prepared
    // controller.
    setup(c);
    Peer p;
    QVERIFY(serve(c, p, rtu));
    // Compared as hex text, so that a failure prints both frames in readable form.
    QCOMPARE(hex(p.exchange(bytes(request))), hex(bytes(reply)));
}

void TestSimTerminal::terminalBlocks_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("request");  // PDU
    QTest::addColumn<QByteArray>("reply");    // PDU
    QTest::addColumn<QString>("coils");       // coils 32-37 afterwards, when given

    // The text is copied into the function object, which therefore stays valid when the row runs
    // long after this table was built.
    const auto version = [](const char *text) {
        const std::string t = text;
        return Setup([t](sim::SimController &c) { c.setFirmwareVersion(t); });
    };
    const Setup nothing = [](sim::SimController &) {};
    // The version reply: byte count 20, then the text's bytes and NULs up to 20.
    const auto versionReply = [](const QByteArray &text) { return "0414" + text.leftJustified(20, '\0').toHex(); };
    // coils has a default so that rows which write no coils can leave it out; terminalBlocks then
    // skips the coil check.
    struct Row {
        const char *name;
        Setup setup;
        QByteArray request, reply;
        QString coils = {};
    };
    const std::vector<Row> rows = {
        {"version as shipped", nothing, "040172000a", versionReply("V1.36.2")},
        {"version 1.35", version("1.35"), "040172000a", versionReply("1.35")},
        {"version 136", version("136"), "040172000a", versionReply("136")},
        {"version V2.36", version("V2.36"), "040172000a", versionReply("V2.36")},
        {"version 1.37.4", version("1.37.4"), "040172000a", versionReply("1.37.4")},
        {"version of twenty blanks", version("                    "), "040172000a",
         "0414" "2020202020202020202020202020202020202020"},
        {"version cut at 20 bytes", version("V1.36.2 build 0001234"), "040172000a",
         versionReply("V1.36.2 build 000123")},
        // The serial number ends before register 369 and the station name starts at 380.
        {"version leaves its neighbours", version("ABCDEFGHIJKLMNOPQRST"), "040171000c",
         "0418" "0000" + QByteArray("ABCDEFGHIJKLMNOPQRST").toHex() + "4c49"},
        {"torque unit as shipped", nothing, "031ccd0001", "03020000"},
        {"torque unit 4", [](sim::SimController &c) { c.setTorqueUnit(4); }, "031ccd0001", "03020004"},
        {"inputs 0, 2 and 19",
         [](sim::SimController &c) {
             // Bits are packed lowest first: inputs 0 and 2 make 05 in the first byte, and input
             // 19 is bit 3 of the third byte, 08.
             for (std::uint16_t i : {0, 2, 19})
                 c.setDiscreteInput(i, true);
             c.setDiscreteInput(20, true);  // beyond the block: not in the reply
         },
         "0200000014", "0203050008"},
        {"outputs 0, 8 and 20",
         [](sim::SimController &c) {
             // Twenty-one coils need three bytes: coil 0 gives 01, coil 8 is the lowest bit of the
             // second byte, 01, and coil 20 is bit 4 of the third, 10.
             for (std::uint16_t i : {0, 8, 20})
                 c.setCoil(i, true);
         },
         "0100000015", "0103010110"},
        {"no outputs", nothing, "0100000015", "0103000000"},
        {"result ready, none", nothing, "0401260001", "04020000"},
        {"result ready, a value set by a test", [](sim::SimController &c) { c.setInputRegister(294, 2); },
         "0401260001", "04020002"},
        {"motor block, LEVER", nothing, "0f002000060101", "0f00200006", "100000"},
        {"motor block, STOP clears the rest",
         [](sim::SimController &c) {
             // All six coils start on. Data 04 sets only the third, coil 34, and the write must
             // switch the other five off, which leaves "001000".
             for (std::uint16_t a = 32; a < 38; ++a)
                 c.setCoil(a, true);
         },
         "0f002000060104", "0f00200006", "001000"},
        {"key block keeps the motor coils",
         [](sim::SimController &c) {
             // The write covers coils 35 to 37 only. Data 04 switches 37 on and 35 off, while coil
             // 32 lies outside it and stays on, hence "100001".
             c.setCoil(32, true);
             c.setCoil(35, true);
         },
         "0f002300030104", "0f00230003", "100001"},
    };
    // The rows hold bare PDUs, so the same table serves both links and frame() adds what each link
    // needs.
    for (bool rtu : {false, true})
        for (const Row &r : rows)
            QTest::addRow("%s %s", rtu ? "rtu" : "tcp", r.name) << rtu << r.setup << r.request << r.reply << r.coils;
}

void TestSimTerminal::terminalBlocks()
{
    QFETCH(bool, rtu);
    QFETCH(Setup, setup);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, coils);
    sim::SimController c;
    setup(c);
    Peer p;
    QVERIFY(serve(c, p, rtu));
    QCOMPARE(hex(p.exchange(frame(rtu, bytes(request)))), hex(frame(rtu, bytes(reply))));
    // Every request is in the log, as it arrived.
    const auto log = c.requestFrames();
    // The setups call the controller directly and not over the link, so the one exchange above
    // must be the only entry.
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(hex(log[0]), hex(frame(rtu, bytes(request))));
    if (!coils.isEmpty())
        QCOMPARE(coilPattern(c), coils);
}

void TestSimTerminal::resultsAreHandedOverOnce_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::newRow("tcp") << false;
    QTest::newRow("rtu") << true;
}

void TestSimTerminal::resultsAreHandedOverOnce()
{
    QFETCH(bool, rtu);
    sim::SimController c;
    Peer p;
    QVERIFY(serve(c, p, rtu));

    // A record longer than the registers, then a short one of odd length.
    std::string longRecord;
    // The text registers hold 125 words, or 250 characters, so the last ten of these 260 must be
    // cut off.
    for (int i = 0; i < 260; ++i)
        longRecord += static_cast<char>('A' + i % 26);
    sim::SimResult first{longRecord, sim::chartBlock(5, {150, 1500, 1200}), sim::chartBlock(5, {0, 10, 20, 30})};
    // The last word of each block gets a mark of its own. A block loaded one word short, or one
    // that ran over into its neighbour, would then fail the 71-word comparisons.
    first.torqueTime.back() = 0xFFFF;
    first.torqueAngle.back() = 0xBEEF;
    const sim::SimResult second{"OK,1,", sim::chartBlock(2, {7}), sim::chartBlock(2, {9})};
    c.queueResult(first);
    c.queueResult(second);
    QCOMPARE(c.queuedResults(), std::size_t(2));
    // Nothing is loaded before the terminal learns of the result.
    QCOMPARE(readInputs(p, rtu, 0, 1), std::vector<std::uint16_t>{0});

    // The first poll reports a result and also moves it from the queue to the registers, so one of
    // the two is left.
    QCOMPARE(resultReady(p, rtu), std::uint16_t(1));
    QCOMPARE(c.queuedResults(), std::size_t(1));
    std::vector<std::uint16_t> text;
    // Two characters share a register, the first in the high byte: "AB" becomes 0x4142.
    for (std::size_t i = 0; i < 250; i += 2)
        text.push_back(static_cast<std::uint16_t>(longRecord[i] << 8 | longRecord[i + 1]));
    QCOMPARE(readInputs(p, rtu, 0, 125), text);
    QCOMPARE(readInputs(p, rtu, 125, 1), std::vector<std::uint16_t>{3});  // the screwdriver's model, untouched
    // The blocks lie end to end: 152 to 222 for the first, 223 to 293 for the second, and the
    // result-ready register follows at 294. None of these reads touches 294, so they can be
    // repeated without handing over the next result.
    QCOMPARE(readInputs(p, rtu, 152, 71), blockWords(first.torqueTime));
    QCOMPARE(readInputs(p, rtu, 223, 71), blockWords(first.torqueAngle));
    // Word 0 holds the first argument of chartBlock and the samples start at word 1.
    QCOMPARE(readInputs(p, rtu, 152, 4), (std::vector<std::uint16_t>{5, 150, 1500, 1200}));
    QCOMPARE(readInputs(p, rtu, 223, 5), (std::vector<std::uint16_t>{5, 0, 10, 20, 30}));

    // The second result must replace the first completely. Its text fills only three registers, so
    // the other 122 have to read zero and not the letters of the long record.
    QCOMPARE(resultReady(p, rtu), std::uint16_t(1));
    std::vector<std::uint16_t> shortText(125, 0);
    shortText[0] = 0x4f4b;  // "OK"
    shortText[1] = 0x2c31;  // ",1"
    shortText[2] = 0x2c00;  // "," and a NUL
    QCOMPARE(readInputs(p, rtu, 0, 125), shortText);
    // Holds both expected blocks in a row: words 0 to 70 for the first, 71 to 141 for the second.
    std::vector<std::uint16_t> charts(142, 0);
    charts[0] = 2;
    charts[1] = 7;
    charts[71] = 2;
    charts[72] = 9;
    QCOMPARE(readInputs(p, rtu, 152, 71), std::vector<std::uint16_t>(charts.begin(), charts.begin() + 71));
    QCOMPARE(readInputs(p, rtu, 223, 71), std::vector<std::uint16_t>(charts.begin() + 71, charts.end()));

    // Polled twice, since an empty queue must keep answering 0 and must not report the last result
    // again.
    QCOMPARE(resultReady(p, rtu), std::uint16_t(0));
    QCOMPARE(resultReady(p, rtu), std::uint16_t(0));
    QCOMPARE(c.queuedResults(), std::size_t(0));
    QCOMPARE(readInputs(p, rtu, 0, 2), (std::vector<std::uint16_t>{0x4f4b, 0x2c31}));  // the last stays

    // A read that covers the result-ready register among others hands a result over too.
    c.queueResult(first);
    // Registers 290 to 293 are words 67 to 70 of the second block, and 294 is the result-ready
    // register. The reply already holds the new result's words, so the controller has to load the
    // result before it fills in the reply.
    const auto words = readInputs(p, rtu, 290, 5);
    QCOMPARE(words, (std::vector<std::uint16_t>{first.torqueAngle[67], first.torqueAngle[68], first.torqueAngle[69],
                                                first.torqueAngle[70], 1}));
    QCOMPARE(c.queuedResults(), std::size_t(0));
    c.queueResult(second);
    // A cleared result is dropped without being loaded, so the poll finds nothing.
    c.clearResults();
    QCOMPARE(resultReady(p, rtu), std::uint16_t(0));
}

// handedOver says whether the reply still reaches the terminal whole. Late or split replies do, so
// the result counts as delivered; after the other faults it must stay queued.
void TestSimTerminal::spoiledReplyKeepsTheResult_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("tcp no reply") << false << sim::Fault::noReply() << false;
    QTest::newRow("tcp dropped connection") << false << sim::Fault::dropConnection() << false;
    QTest::newRow("tcp exception") << false << sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE) << false;
    QTest::newRow("tcp short reply") << false << sim::Fault::shortReply(1) << false;
    QTest::newRow("rtu bad crc") << true << sim::Fault::badCrc() << false;
    QTest::newRow("rtu altered byte") << true << sim::Fault::alterByte(4, 0x80) << false;
    QTest::newRow("tcp late reply") << false << sim::Fault::delay(50) << true;
    QTest::newRow("rtu split reply") << true << sim::Fault::splitReply(30) << true;
}

void TestSimTerminal::spoiledReplyKeepsTheResult()
{
    QFETCH(bool, rtu);
    QFETCH(sim::Fault, fault);
    QFETCH(bool, handedOver);
    sim::SimController c;
    c.queueResult({"NOK", {}, {}});
    // The rule must hit the first poll only, because the later poll of the same register is
    // expected to be answered intact.
    c.addFaultRule({fault, sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    {
        // The inner scope closes this peer before the second one connects.
        Peer p;
        QVERIFY(serve(c, p, rtu));
        // A piece of a late or split reply may come well after its gap on a busy machine.
        QVERIFY(p.write(frame(rtu, bytes("0401260001"))));
        const Bytes reply = p.collect(10s, 300ms).data;
        // The comparison itself is the value under test: a spoiled reply may be missing, short or
        // altered, and need only differ from the intact frame.
        QCOMPARE(hex(reply) == hex(frame(rtu, bytes("04020001"))), handedOver);
        QCOMPARE(c.queuedResults(), std::size_t(handedOver ? 0 : 1));
    }
    // The next read, on a fresh connection, reports what is left.
    Peer again;
    // Only the peer is new. The controller keeps running with its queue, so serve(), which would
    // start the link again, is not used.
    QVERIFY(rtu ? again.openPty(c.rtuDevicePath()) : again.connectTcp(c.tcpPort()));
    QCOMPARE(resultReady(again, rtu), std::uint16_t(handedOver ? 0 : 1));
    // Holds in both cases: the result was loaded either by the first poll or by the one just
    // above.
    QCOMPARE(readInputs(again, rtu, 0, 2), (std::vector<std::uint16_t>{0x4e4f, 0x4b00}));  // "NOK"
}

void TestSimTerminal::generatedResults_data()
{
    QTest::addColumn<unsigned>("number");
    QTest::addColumn<bool>("ok");
    // Numbers 4, 8 and 12 are expected to be NOK, the others OK.
    for (unsigned n = 1; n <= 12; ++n)
        QTest::addRow("result %u", n) << n << (n % 4 != 0);
}

void TestSimTerminal::generatedResults()
{
    QFETCH(unsigned, number);
    QFETCH(bool, ok);
    const sim::SimResult r = sim::generatedResult(number, std::chrono::system_clock::now());
    QVERIFY(r.record.size() <= sim::RESULT_TEXT_BYTES);
    const QStringList fields = QString::fromLatin1(r.record.c_str()).split(',');
    QCOMPARE(fields.size(), 34);   // a decimal comma would show here as surplus fields
    QCOMPARE(fields[1], ok ? QStringLiteral("OK") : QStringLiteral("NOK"));
    QCOMPARE(fields[4], QStringLiteral("NXD-R15"));
    QCOMPARE(fields[6], QStringLiteral("1.00"));
    QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(fields[31]).hasMatch(),
             qPrintable(fields[31]));
    bool numbers = true;
    const double torque = fields[15].toDouble(&numbers);
    QVERIFY(numbers);
    const int angle = fields[20].toInt(&numbers);
    QVERIFY(numbers);
    QCOMPARE(torque >= 0.5, ok);   // the program's minimum torque

    // Both curves end at the same sample, on the final torque (mNm) and the final angle.
    const auto lastNonZero = [](const sim::ChartBlock &b) {
        std::size_t last = 0;
        for (std::size_t i = 1; i < b.size(); ++i)
            if (b[i] != 0)
                last = i;
        return last;
    };
    QVERIFY(r.torqueTime[0] > 0);
    QCOMPARE(r.torqueAngle[0], r.torqueTime[0]);
    const std::size_t end = lastNonZero(r.torqueTime);
    // The curve must have more than ten samples and leave at least the last word of the block at
    // zero.
    QVERIFY(end > 10 && end < sim::CHART_BLOCK_WORDS - 1);
    QCOMPARE(lastNonZero(r.torqueAngle), end);
    // The record has Nm and the curve whole mNm, so 1.02 matches 1020. Rounding is needed because
    // the product can fall just below the whole number.
    QCOMPARE(int(r.torqueTime[end]), qRound(torque * 1000));
    QCOMPARE(int(r.torqueAngle[end]), angle);
    // Starts at 2 so that the first comparison is between samples 1 and 2 and leaves out word 0.
    // The angle may stand still but never go back.
    for (std::size_t i = 2; i <= end; ++i)
        QVERIFY(r.torqueAngle[i] >= r.torqueAngle[i - 1]);
}

void TestSimTerminal::generatedResultsInTheTorqueUnit_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("target");      // 1.00 Nm
    QTest::addColumn<QString>("threshold");   // 0.80 Nm
    QTest::newRow("Nm") << 0 << "Nm" << "1.00" << "0.80";
    QTest::newRow("kgf.cm") << 1 << "Kgf.cm" << "10.20" << "8.16";
    QTest::newRow("lbf.in") << 2 << "lbf.in" << "8.85" << "7.08";
    QTest::newRow("oz.in") << 3 << "in.oz" << "141.61" << "113.29";
    // A code outside the known ones falls back to Nm.
    QTest::newRow("unknown code") << 9 << "Nm" << "1.00" << "0.80";
}

void TestSimTerminal::generatedResultsInTheTorqueUnit()
{
    QFETCH(int, code);
    QFETCH(QString, unit);
    QFETCH(QString, target);
    QFETCH(QString, threshold);
    const auto now = std::chrono::system_clock::now();
    // Number 5 is one of the OK results. The same number and time are used for both calls, so that
    // the two results differ only in the unit.
    const sim::SimResult r = sim::generatedResult(5, now, static_cast<std::uint16_t>(code));
    const QStringList fields = QString::fromLatin1(r.record.c_str()).split(',');
    QCOMPARE(fields.size(), 34);
    QCOMPARE(fields[6], target);
    QCOMPARE(fields[7], unit);
    QCOMPARE(fields[26], threshold);
    QCOMPARE(fields[27], unit);
    // The final torque in the unit; the curve stays the screwdriver's mNm whatever the unit.
    const sim::SimResult nm = sim::generatedResult(5, now);
    const double finalNm = QString::fromLatin1(nm.record.c_str()).split(',')[15].toDouble();
    // The target is 1.00 Nm written in the unit, so it also serves as the conversion factor, such
    // as 8.85 for lbf.in.
    QVERIFY(qAbs(fields[15].toDouble() - finalNm * target.toDouble()) < 0.02);
    QCOMPARE(r.torqueTime, nm.torqueTime);
    QCOMPARE(r.torqueAngle, nm.torqueAngle);
}

// Requests go straight to answerPdu, so no link or peer is needed.
void TestSimTerminal::resultPollsAreNoted()
{
    // A read that covers the result-ready register is a terminal polling; other reads are not.
    sim::SimController c;
    // Without any poll the time is empty, which the last check relies on when it tests the value
    // before reading it.
    QVERIFY(!c.lastResultPoll());
    (void)c.answerPdu(bytes("0400980047"));   // a chart block
    (void)c.answerPdu(bytes("031ccd0001"));   // the torque unit
    QVERIFY(!c.lastResultPoll());
    const auto before = std::chrono::steady_clock::now();
    (void)c.answerPdu(bytes("0401260001"));
    // Equality is allowed because two readings of the steady clock can be the same.
    QVERIFY(c.lastResultPoll() && *c.lastResultPoll() >= before);
}

// Runs on a core application without widgets, so no display is needed.
QTEST_GUILESS_MAIN(TestSimTerminal)
#include "tst_sim_terminal.moc"
