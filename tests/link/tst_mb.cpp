// Modbus request frames and reply checks, byte for byte against frames a controller accepts.

#include "link/Mb.h"

#include "SimController.h"

#include <QChar>
#include <QTest>

#include <stdexcept>

// Drives the mb_MbClass object through request building and reply checking, comparing the results
// with literal bytes. A request is made in two steps on one mb_Frame: preparePdu fills pduBuf,
// then prepareAdu wraps that PDU into aduBuf for RTU or TCP, so the order of the calls matters.
// The reply side starts from getResponseExpectedBytes, whose result is handed to the check and
// framing calls together with the received bytes. The tests share no state, as each builds its own
// mb_MbClass and frame. The two metatype declarations let byte vectors and replies travel through
// Qt Test's data columns.
Q_DECLARE_METATYPE(mb_Bytes)
Q_DECLARE_METATYPE(mb_Reply)

namespace {

// Turns spaced hex text into bytes, so that expected frames can be written as they appear on the
// wire: "03 1C" gives the two bytes 0x03 and 0x1C.
mb_Bytes hex(const char *text)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return mb_Bytes(raw.begin(), raw.end());
}

// Gives both sides of a comparison the same upper-case, space-separated form, so a failing
// QCOMPARE prints readable frames in the notation of the literals in the tables.
QByteArray toHex(const mb_Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()))
        .toHex(' ')
        .toUpper();
}

// 55 is 0x37, the first byte of the RTU frames below. The TCP frames carry 07 as their unit byte
// even when kUnit is passed.
constexpr int kUnit = 55;

} // namespace

// Qt Test runs each slot whose name has a _data partner once per row of the table that partner
// fills. QFETCH finds a column by name, so a column and its local variable must keep the same name
// and type.
class TestMb : public QObject {
    Q_OBJECT

private slots:
    void crcTable();
    void crc16();

    void workedFrames_data();
    void workedFrames();

    void coilByteCount_data();
    void coilByteCount();

    void irregularRequests();
    void outOfRangeFieldsAreRefused();

    void replyLengths_data();
    void replyLengths();

    void replyChecks_data();
    void replyChecks();

    void writeAcknowledgements_data();
    void writeAcknowledgements();

    void framingQuestions_data();
    void framingQuestions();
};

void TestMb::crcTable()
{
    QCOMPARE(mb_RtuCrcTable[0], 0x0000);
    QCOMPARE(mb_RtuCrcTable[1], 0xC0C1);
    QCOMPARE(mb_RtuCrcTable[2], 0xC181);
    QCOMPARE(mb_RtuCrcTable[3], 0x0140);
    QCOMPARE(mb_RtuCrcTable[255], 0x4040);
}

void TestMb::crc16()
{
    const mb_MbClass mb;
    // With no bytes to process, the CRC stays at its starting value, 0xFFFF.
    QCOMPARE(mb.Crc16(mb_Bytes{}, 0), 0xFFFF);
    // The CRC-16/MODBUS check value.
    const mb_Bytes digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    QCOMPARE(mb.Crc16(digits, digits.size()), 0x4B37);
    // Only the first bufferSize bytes count.
    QCOMPARE(mb.Crc16(digits, 0), 0xFFFF);
    // Ten bytes asked of a nine-byte buffer must throw and not read past the end.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, mb.Crc16(digits, digits.size() + 1));
    // A character steps the CRC as its character code does.
    QCOMPARE(mb.calcByteCrc(QChar('A'), 0xFFFF), mb.calcByteCrc(std::uint8_t(0x41), 0xFFFF));
}

// Each row gives one request at its three stages (PDU, RTU frame, TCP frame) plus the reply
// lengths it should lead to. Addresses and counts go out high byte first: 7360 is 0x1CC0, hence 1C
// C0. The RTU CRC goes out low byte first, so the ending 46 3C stands for 0x3C46.
void TestMb::workedFrames_data()
{
    QTest::addColumn<int>("fc");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<mb_Bytes>("data");
    QTest::addColumn<mb_Bytes>("pdu");
    QTest::addColumn<mb_Bytes>("rtu");
    QTest::addColumn<mb_Bytes>("tcp");
    QTest::addColumn<int>("rtuReplyLen");
    QTest::addColumn<int>("tcpReplyLen");

    // The reply length follows from the count: 16 registers are 32 data bytes, plus 5 bytes around
    // them in RTU (unit, function code, byte count, two CRC bytes) gives 37, and plus 9 in TCP
    // gives 41.
    QTest::newRow("read 16 holding registers from 7360")
        << mb_RD_HD << 7360 << 16 << mb_Bytes{} << hex("03 1C C0 00 10")
        << hex("37 03 1C C0 00 10 46 3C") << hex("00 01 00 00 00 06 07 03 1C C0 00 10") << 37
        << 41;
    QTest::newRow("write register 7789 = 1")
        << mb_WR_SINGLE << 7789 << 1 << hex("00 01") << hex("06 1E 6D 00 01")
        << hex("37 06 1E 6D 00 01 DA 69") << hex("00 01 00 00 00 06 07 06 1E 6D 00 01") << 8
        << 12;
    // Byte count 04 is two registers of two bytes. The TCP length field 00 0B is 11: the unit byte
    // plus the ten PDU bytes. The reply does not return the data, so it stays at 8 or 12 bytes.
    QTest::newRow("write 2 registers from 7405")
        << mb_WR_MULTI << 7405 << 2 << hex("41 42 00 00") << hex("10 1C ED 00 02 04 41 42 00 00")
        << hex("37 10 1C ED 00 02 04 41 42 00 00 F1 1E")
        << hex("00 01 00 00 00 0B 07 10 1C ED 00 02 04 41 42 00 00") << 8 << 12;
    // Six coils fit in one data byte, so the byte count is 01 and the TCP length is 8, one unit
    // byte plus seven PDU bytes.
    QTest::newRow("write 6 coils from 32")
        << mb_WR_MULTI_COILS << 32 << 6 << hex("01") << hex("0F 00 20 00 06 01 01")
        << hex("37 0F 00 20 00 06 01 01 5C 6F") << hex("00 01 00 00 00 08 07 0F 00 20 00 06 01 01")
        << 8 << 12;
    // Twenty inputs need three bytes, as bits are rounded up to whole bytes, which makes the
    // replies 5 + 3 = 8 and 9 + 3 = 12 bytes long. They equal the write replies here only by
    // coincidence.
    QTest::newRow("read 20 discrete inputs from 0")
        << mb_RD_DISC_IN << 0 << 20 << mb_Bytes{} << hex("02 00 00 00 14")
        << hex("37 02 00 00 00 14 7D 93") << hex("00 01 00 00 00 06 07 02 00 00 00 14") << 8 << 12;
    QTest::newRow("read 32 input registers from 361")
        << mb_RD_IN << 361 << 32 << mb_Bytes{} << hex("04 01 69 00 20")
        << hex("37 04 01 69 00 20 25 A4") << hex("00 01 00 00 00 06 07 04 01 69 00 20") << 69 << 73;
    QTest::newRow("read 3 coils from 40")
        << mb_RD_COILS << 40 << 3 << mb_Bytes{} << hex("01 00 28 00 03")
        << hex("37 01 00 28 00 03 F9 95") << hex("00 01 00 00 00 06 07 01 00 28 00 03") << 6 << 10;
}

// Builds the PDU once and frames it three times, which also shows that prepareAdu leaves pduBuf
// usable and replaces the earlier aduBuf content.
void TestMb::workedFrames()
{
    QFETCH(int, fc);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(mb_Bytes, data);
    QFETCH(mb_Bytes, pdu);
    QFETCH(mb_Bytes, rtu);
    QFETCH(mb_Bytes, tcp);
    QFETCH(int, rtuReplyLen);
    QFETCH(int, tcpReplyLen);

    const mb_MbClass mb;
    mb_Frame frame;
    // An empty data column marks a read request, which goes through the call without a payload
    // argument.
    if (data.empty())
        mb.preparePdu(frame, fc, start, count);
    else
        mb.preparePdu(frame, fc, start, count, std::span<const std::uint8_t>(data));
    QCOMPARE(toHex(frame.pduBuf), toHex(pdu));

    mb.prepareAdu(frame, mb_MB_TYPE_RTU, kUnit);
    QCOMPARE(toHex(frame.aduBuf), toHex(rtu));
    // The same PDU framed again for TCP: the header is the same on every request.
    mb.prepareAdu(frame, mb_MB_TYPE_TCP, kUnit);
    QCOMPARE(toHex(frame.aduBuf), toHex(tcp));
    // Leaving out the unit must give the same TCP frame as passing kUnit, because the unit byte in
    // the TCP header does not depend on the argument.
    mb.prepareAdu(frame, mb_MB_TYPE_TCP);
    QCOMPARE(toHex(frame.aduBuf), toHex(tcp));

    QCOMPARE(mb.getResponseExpectedBytes(mb_MB_TYPE_RTU, fc, count), rtuReplyLen);
    QCOMPARE(mb.getResponseExpectedBytes(mb_MB_TYPE_TCP, fc, count), tcpReplyLen);

    // A frame's own CRC checks out as a reply would.
    QCOMPARE(mb.Crc16(rtu, rtu.size() - 2), rtu[rtu.size() - 1] * 256 + rtu[rtu.size() - 2]);
}

// The rows sit on both sides of each byte boundary: 8 coils still fit in one byte, 9 need two, and
// 0 need none.
void TestMb::coilByteCount_data()
{
    QTest::addColumn<int>("coils");
    QTest::addColumn<int>("bytes");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("8") << 8 << 1;
    QTest::newRow("9") << 9 << 2;
    QTest::newRow("16") << 16 << 2;
    QTest::newRow("17") << 17 << 3;
}

// Checks the rounding in three places that must agree: the byte count in a coil write, the TCP
// length field, and the expected length of a coil or input read.
void TestMb::coilByteCount()
{
    QFETCH(int, coils);
    QFETCH(int, bytes);
    const mb_MbClass mb;
    mb_Frame frame;
    mb.preparePdu(frame, mb_WR_MULTI_COILS, 0, coils);
    // No data is passed, so the PDU holds just its six leading bytes: function code, start (2),
    // quantity (2) and byte count.
    QCOMPARE(int(frame.pduBuf.size()), 6);
    QCOMPARE(int(frame.pduBuf[5]), bytes);
    mb.prepareAdu(frame, mb_MB_TYPE_TCP);
    // The length field is worked out from the announced byte count, so it includes the data bytes
    // although none were appended here: for 9 coils it is 1 unit byte + 6 PDU bytes + 2 = 9.
    QCOMPARE(frame.aduBuf[4] * 256 + frame.aduBuf[5], 7 + bytes);
    QCOMPARE(mb.getResponseExpectedBytes(mb_MB_TYPE_RTU, mb_RD_COILS, coils), 5 + bytes);
    QCOMPARE(mb.getResponseExpectedBytes(mb_MB_TYPE_TCP, mb_RD_DISC_IN, coils), 9 + bytes);
}

// Requests that lack a part or use an unknown function code still have a defined outcome, and none
// of these cases throws.
void TestMb::irregularRequests()
{
    const mb_MbClass mb;
    mb_Frame frame;

    // A single write without data stays a three-byte PDU.
    mb.preparePdu(frame, mb_WR_SINGLE, 7789, 1);
    // Just the function code and the register address remain; the count argument of 1 does not
    // reach the PDU.
    QCOMPARE(toHex(frame.pduBuf), toHex(hex("06 1E 6D")));

    // An RTU frame needs a unit address; without one nothing is framed.
    mb.preparePdu(frame, mb_RD_HD, 0, 1);
    mb.prepareAdu(frame, mb_MB_TYPE_RTU);
    // This frame has not been framed before, so an empty aduBuf shows that the call wrote nothing.
    QVERIFY(frame.aduBuf.empty());

    // A function code the controller does not know: bare PDU, zero TCP length.
    mb.preparePdu(frame, 8, 0x1234, 5);
    // The count of 5 is dropped, leaving the function code and the start address.
    QCOMPARE(toHex(frame.pduBuf), toHex(hex("08 12 34")));
    mb.prepareAdu(frame, mb_MB_TYPE_TCP);
    QCOMPARE(toHex(frame.aduBuf), toHex(hex("00 01 00 00 00 00 07 08 12 34")));

    // Each request replaces the previous one in the caller's frame.
    mb.preparePdu(frame, mb_RD_IN, 125, 4);
    // Five bytes, not eight: the three bytes of the earlier PDU are gone. 125 is 0x7D.
    QCOMPARE(toHex(frame.pduBuf), toHex(hex("04 00 7D 00 04")));
}

// Values that do not fit their field must throw std::out_of_range, not be cut down to a byte and
// sent as a different request.
void TestMb::outOfRangeFieldsAreRefused()
{
    const mb_MbClass mb;
    mb_Frame frame;
    const mb_Bytes one{0x01};
    QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                             mb.preparePdu(frame, mb_WR_SINGLE, 1, 1, std::span(one)));
    // 128 registers would need a byte count of 256.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, mb.preparePdu(frame, mb_WR_MULTI, 0, 128));
    // The largest register count whose byte count still fits in one byte: 127 * 2 = 254.
    mb.preparePdu(frame, mb_WR_MULTI, 0, 127);
    QCOMPARE(int(frame.pduBuf[5]), 254);

    // A valid PDU is built first, so that the exception in the next check can come only from unit
    // 256, one above what a byte holds.
    mb.preparePdu(frame, mb_RD_HD, 0, 1);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, mb.prepareAdu(frame, mb_MB_TYPE_RTU, 256));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, mb.preparePdu(frame, 300, 0, 1));
}

// The TCP length is 4 more than the RTU length in each row, because a 7-byte header takes the
// place of the unit byte and two CRC bytes.
void TestMb::replyLengths_data()
{
    QTest::addColumn<int>("fc");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rtu");
    QTest::addColumn<int>("tcp");
    // 90 registers are 180 data bytes: 180 + 5 = 185 for RTU and 180 + 9 = 189 for TCP.
    QTest::newRow("read 90 holding registers") << mb_RD_HD << 90 << 185 << 189;
    QTest::newRow("read 4 input registers") << mb_RD_IN << 4 << 13 << 17;
    // A write reply holds start and quantity but no data, so its length does not grow with the
    // count.
    QTest::newRow("write 90 registers") << mb_WR_MULTI << 90 << 8 << 12;
    QTest::newRow("write 3 coils") << mb_WR_MULTI_COILS << 3 << 8 << 12;
    // Only the framing itself is counted for an unknown code: unit and CRC make 3, the TCP header
    // makes 7.
    QTest::newRow("unknown function code") << 8 << 10 << 3 << 7;
}

void TestMb::replyLengths()
{
    QFETCH(int, fc);
    QFETCH(int, count);
    QFETCH(int, rtu);
    QFETCH(int, tcp);
    const mb_MbClass mb;
    QCOMPARE(mb.getResponseExpectedBytes(mb_MB_TYPE_RTU, fc, count), rtu);
    QCOMPARE(mb.getResponseExpectedBytes(mb_MB_TYPE_TCP, fc, count), tcp);
}

// Each bad reply departs from the good one in a chosen way. The two result columns are separate
// because checkMbResponse also compares the byte count inside the reply, while CheckResponse does
// not.
void TestMb::replyChecks_data()
{
    // Fixture: a read of two holding registers (values 10 and 11) from unit 55.
    QTest::addColumn<int>("mbType");
    QTest::addColumn<mb_Reply>("reply");
    QTest::addColumn<bool>("withCount");   // checkMbResponse
    QTest::addColumn<bool>("withoutCount"); // CheckResponse

    const mb_Bytes good = hex("37 03 04 00 0A 00 0B CD F5");
    QTest::newRow("rtu good") << mb_MB_TYPE_RTU << mb_Reply(good) << true << true;
    // An absent reply and a present but empty one are different values of mb_Reply, and both must
    // be refused.
    QTest::newRow("rtu absent") << mb_MB_TYPE_RTU << mb_Reply() << false << false;
    QTest::newRow("rtu empty") << mb_MB_TYPE_RTU << mb_Reply(mb_Bytes{}) << false << false;
    QTest::newRow("rtu one byte short")
        << mb_MB_TYPE_RTU << mb_Reply(mb_Bytes(good.begin(), good.end() - 1)) << false << false;
    mb_Bytes longer = good;
    longer.push_back(0xA5);
    QTest::newRow("rtu one byte long") << mb_MB_TYPE_RTU << mb_Reply(longer) << false << false;
    // The CRC is right but its bytes are in high-low order, so the check must insist on low byte
    // first.
    QTest::newRow("rtu crc bytes swapped")
        << mb_MB_TYPE_RTU << mb_Reply(hex("37 03 04 00 0A 00 0B F5 CD")) << false << false;
    QTest::newRow("rtu data corrupted")
        << mb_MB_TYPE_RTU << mb_Reply(hex("37 03 04 00 0A 00 0C CD F5")) << false << false;
    // Right CRC over a wrong byte count: only the register-read check looks at the count.
    mb_Bytes badCount = hex("37 03 05 00 0A 00 0B");
    {
        const mb_MbClass mb;
        const std::uint16_t crc = mb.Crc16(badCount, badCount.size());
        badCount.push_back(std::uint8_t(crc & 0xFF));
        badCount.push_back(std::uint8_t(crc >> 8));
    }
    QTest::newRow("rtu wrong byte count") << mb_MB_TYPE_RTU << mb_Reply(badCount) << false << true;
    // Unit 0x38 is 56. The CRC is computed afresh so that the unit byte is the one thing wrong
    // with this frame.
    mb_Bytes otherUnit = hex("38 03 04 00 0A 00 0B");
    {
        const mb_MbClass mb;
        const std::uint16_t crc = mb.Crc16(otherUnit, otherUnit.size());
        otherUnit.push_back(std::uint8_t(crc & 0xFF));
        otherUnit.push_back(std::uint8_t(crc >> 8));
    }
    QTest::newRow("rtu other unit") << mb_MB_TYPE_RTU << mb_Reply(otherUnit) << false << false;
    // An exception reply sets the top bit of the function code, so 03 comes back as 83. Even with
    // a correct CRC it must fail, since it is 5 bytes long where 9 are expected and carries no
    // registers.
    mb_Bytes exception = hex("37 83 02");
    {
        const mb_MbClass mb;
        const std::uint16_t crc = mb.Crc16(exception, exception.size());
        exception.push_back(std::uint8_t(crc & 0xFF));
        exception.push_back(std::uint8_t(crc >> 8));
    }
    QTest::newRow("rtu exception reply") << mb_MB_TYPE_RTU << mb_Reply(exception) << false << false;

    // A TCP reply must answer the request in every header field, not only in its length.
    QTest::newRow("tcp good")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 07 07 03 04 00 0A 00 0B")) << true
        << true;
    QTest::newRow("tcp any bytes of the right length")
        << mb_MB_TYPE_TCP << mb_Reply(mb_Bytes(13, 0xEE)) << false << false;
    QTest::newRow("tcp other transaction")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 02 00 00 00 07 07 03 04 00 0A 00 0B")) << false
        << false;
    QTest::newRow("tcp other protocol")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 01 00 07 07 03 04 00 0A 00 0B")) << false
        << false;
    // Seven bytes follow the length field (unit, function code, byte count, four data bytes), but
    // it says six.
    QTest::newRow("tcp length field not the bytes that follow")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 06 07 03 04 00 0A 00 0B")) << false
        << false;
    QTest::newRow("tcp other unit")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 07 08 03 04 00 0A 00 0B")) << false
        << false;
    QTest::newRow("tcp other function code")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 07 07 04 04 00 0A 00 0B")) << false
        << false;
    QTest::newRow("tcp wrong byte count")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 07 07 03 05 00 0A 00 0B")) << false
        << true;
    // Two leading stray bytes push the real reply along, and its last two bytes are cut, so the
    // total is still 13. Length alone would let this pass; the header fields do not line up.
    QTest::newRow("tcp stray bytes, then the head of the reply")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 0B 00 01 00 00 00 07 07 03 04 00 0A")) << false
        << false;
    QTest::newRow("tcp one byte short")
        << mb_MB_TYPE_TCP << mb_Reply(mb_Bytes(12, 0x00)) << false << false;
    QTest::newRow("tcp absent") << mb_MB_TYPE_TCP << mb_Reply() << false << false;
    QTest::newRow("tcp exception reply")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 03 07 83 02")) << false << false;
}

// Puts the same reply to both checks, as the answer to a read of two registers.
void TestMb::replyChecks()
{
    QFETCH(int, mbType);
    QFETCH(mb_Reply, reply);
    QFETCH(bool, withCount);
    QFETCH(bool, withoutCount);

    const mb_MbClass mb;
    const int expected = mb.getResponseExpectedBytes(mbType, mb_RD_HD, 2);
    // The two checks take their arguments in different orders and units: this one wants the data
    // size in bytes, 4, and the next one the register count, 2.
    QCOMPARE(mb.checkMbResponse(mbType, kUnit, mb_RD_HD, 4, expected, reply), withCount);
    QCOMPARE(mb.CheckResponse(mbType, mb_RD_HD, 2, expected, kUnit, reply), withoutCount);
}

// A write reply is matched against the request that caused it. The echo rows built with
// sim::rtuFrame pass, so in the failing rows beside them the changed address, value or quantity is
// what gets the reply refused.
void TestMb::writeAcknowledgements_data()
{
    QTest::addColumn<int>("mbType");
    QTest::addColumn<mb_Bytes>("request");
    QTest::addColumn<mb_Bytes>("reply");
    QTest::addColumn<bool>("passes");

    // Write register 7789 = 1 and write two registers from 7405, as a controller frames them.
    const mb_Bytes single = hex("37 06 1E 6D 00 01 DA 69");
    const mb_Bytes multi = hex("37 10 1C ED 00 02 04 41 42 00 00 F1 1E");
    QTest::newRow("rtu single: echo of the request") << mb_MB_TYPE_RTU << single << single << true;
    QTest::newRow("rtu single: other register")
        << mb_MB_TYPE_RTU << single << sim::rtuFrame(55, hex("06 1E 6E 00 01")) << false;
    QTest::newRow("rtu single: other value")
        << mb_MB_TYPE_RTU << single << sim::rtuFrame(55, hex("06 1E 6D 00 02")) << false;
    // The reply is shorter than the request, 8 bytes against 13, so the check has to compare start
    // and quantity and not the whole frame.
    QTest::newRow("rtu multiple: echo of start and quantity")
        << mb_MB_TYPE_RTU << multi << sim::rtuFrame(55, hex("10 1C ED 00 02")) << true;
    QTest::newRow("rtu multiple: other start")
        << mb_MB_TYPE_RTU << multi << sim::rtuFrame(55, hex("10 1C EE 00 02")) << false;
    QTest::newRow("rtu multiple: other quantity")
        << mb_MB_TYPE_RTU << multi << sim::rtuFrame(55, hex("10 1C ED 00 03")) << false;
    QTest::newRow("rtu multiple coils: echo")
        << mb_MB_TYPE_RTU << hex("37 0F 00 20 00 06 01 01 5C 6F")
        << sim::rtuFrame(55, hex("0F 00 20 00 06")) << true;
    const mb_Bytes tcpSingle = hex("00 01 00 00 00 06 07 06 1E 6D 00 01");
    QTest::newRow("tcp single: echo") << mb_MB_TYPE_TCP << tcpSingle << tcpSingle << true;
    QTest::newRow("tcp single: other register")
        << mb_MB_TYPE_TCP << tcpSingle << hex("00 01 00 00 00 06 07 06 1E 6E 00 01") << false;
}

void TestMb::writeAcknowledgements()
{
    QFETCH(int, mbType);
    QFETCH(mb_Bytes, request);
    QFETCH(mb_Bytes, reply);
    QFETCH(bool, passes);

    const mb_MbClass mb;
    // The function code comes after the unit byte in RTU, at index 1, and after the 7-byte header
    // in TCP, at index 7.
    const int fc = request[mbType == mb_MB_TYPE_RTU ? 1 : 7];
    // A count of 1 serves every row, since the length of a write reply does not depend on it.
    const int expected = mb.getResponseExpectedBytes(mbType, fc, 1);
    // Passing the request as the last argument brings in the echo comparison; replyChecks leaves
    // it out.
    QCOMPARE(mb.CheckResponse(mbType, fc, 1, expected, kUnit, reply, request), passes);
}

// These questions are asked while a reply is still arriving: how long it will be, whether it is an
// exception, and whether the bytes so far can belong to the request.
void TestMb::framingQuestions_data()
{
    QTest::addColumn<int>("mbType");
    QTest::addColumn<mb_Bytes>("head");        // what has come of the reply so far
    QTest::addColumn<int>("length");           // bytes that make it whole
    QTest::addColumn<bool>("exception");
    // Kept as an int, so the enum needs no metatype declaration of its own.
    QTest::addColumn<int>("match");            // mb_HeadMatch

    // Fixture: a read of two holding registers from unit 55 (reply 9 bytes RTU, 13 TCP).
    const int no = int(mb_HeadMatch::No), soFar = int(mb_HeadMatch::SoFar),
              yes = int(mb_HeadMatch::Yes);
    QTest::newRow("rtu full") << mb_MB_TYPE_RTU << hex("37 03 04 00 0A 00 0B CD F5") << 9
                              << false << yes;
    // One matching byte does not reveal the kind of reply, so the length stays at the expected 9
    // and the match is left open.
    QTest::newRow("rtu short") << mb_MB_TYPE_RTU << hex("37") << 9 << false << soFar;
    QTest::newRow("rtu nothing yet") << mb_MB_TYPE_RTU << mb_Bytes{} << 9 << false << soFar;
    // Three bytes are enough to recognise an exception and set its full length: unit, code,
    // exception code and two CRC bytes make 5. It still counts as an answer to function 03.
    QTest::newRow("rtu exception") << mb_MB_TYPE_RTU << hex("37 83 02") << 5 << true << yes;
    QTest::newRow("rtu other unit") << mb_MB_TYPE_RTU << hex("38 03 04") << 9 << false << no;
    QTest::newRow("rtu other function") << mb_MB_TYPE_RTU << hex("37 04 04") << 9 << false << no;
    QTest::newRow("tcp full") << mb_MB_TYPE_TCP << hex("00 01 00 00 00 07 07 03 04 00 0A 00 0B")
                              << 13 << false << yes;
    QTest::newRow("tcp short") << mb_MB_TYPE_TCP << hex("00 01 00 00 00") << 13 << false
                               << soFar;
    // The 7-byte header plus the function code and exception code make 9.
    QTest::newRow("tcp exception") << mb_MB_TYPE_TCP << hex("00 01 00 00 00 03 07 83 02") << 9
                                   << true << yes;
    QTest::newRow("tcp other transaction") << mb_MB_TYPE_TCP << hex("00 02 00 00 00 07 07 03")
                                           << 13 << false << no;
    QTest::newRow("tcp other protocol") << mb_MB_TYPE_TCP << hex("00 01 00 01 00 07 07 03")
                                        << 13 << false << no;
    QTest::newRow("tcp other unit") << mb_MB_TYPE_TCP << hex("00 01 00 00 00 07 08 03") << 13
                                    << false << no;
    QTest::newRow("tcp other function") << mb_MB_TYPE_TCP << hex("00 01 00 00 00 07 07 10")
                                        << 13 << false << no;
    // A wrong byte settles the matter at once: three bytes are fewer than a header, yet the answer
    // is No and not SoFar.
    QTest::newRow("tcp junk") << mb_MB_TYPE_TCP << hex("A5 A5 A5") << 13 << false << no;
}

// Builds a real request first, because headAnswers compares the received head with the framed
// bytes in aduBuf. The normal reply length goes into replyLength, which returns it unless the head
// shows an exception.
void TestMb::framingQuestions()
{
    QFETCH(int, mbType);
    QFETCH(mb_Bytes, head);
    QFETCH(int, length);
    QFETCH(bool, exception);
    QFETCH(int, match);

    const mb_MbClass mb;
    mb_Frame request;
    mb.preparePdu(request, mb_RD_HD, 7360, 2);
    mb.prepareAdu(request, mbType, kUnit);
    const int expected = mb.getResponseExpectedBytes(mbType, mb_RD_HD, 2);
    QCOMPARE(int(mb.replyLength(mbType, expected, head)), length);
    QCOMPARE(mb.isExceptionReply(mbType, head), exception);
    QCOMPARE(int(mb.headAnswers(mbType, request.aduBuf, head)), match);
}

// This main creates no application object, so the code under test must work without an event loop.
// The moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestMb)
#include "tst_mb.moc"
