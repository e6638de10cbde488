// Terminal requests byte for byte, reply tests and payloads (nothing read from a reply that is
// short or failed its test), and the decoders of the version text, unit, result flag and bits.

#include "terminal/TerminalRegs.h"

#include <QTest>

// Runs the request builder, the reply tests and the decoders on fixed bytes, with no link and no
// controller. Most tests are tables: Qt Test runs the function once for each row of its _data
// twin, and values go back and forth as spaced hex text so that a mismatch can be read. Replies
// are handled in steps: stripping only cuts the frame away, the cycle test checks a reply before
// its payload is given, and the start-up test also checks the byte count. The rows keep no state
// between them. These declarations let a row carry the three types, so they must come before the
// first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(mb_Bytes)
Q_DECLARE_METATYPE(mb_Reply)
Q_DECLARE_METATYPE(tessel_TerminalBlock)

namespace {

mb_Bytes hex(const char *text)
{
    // fromHex skips characters that are not hex digits instead of reporting them, so a typing
    // error in a row shows up as a shorter or shifted frame.
    const QByteArray raw = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return mb_Bytes(raw.begin(), raw.end());
}

QByteArray toHex(const mb_Bytes &b)
{
    // Expected texts must be upper case with one blank between bytes, since they are compared as
    // text: the bytes 0A D4 give "0A D4". An empty vector gives an empty text, equal to
    // QByteArray().
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()))
        .toHex(' ')
        .toUpper();
}

// Builds a version payload of the length the controller sends: ten registers, 20 bytes. The rest
// is filled with NULs or blanks, the two paddings the decoder has to take off.
mb_Bytes text20(const QByteArray &text, char fill)
{
    mb_Bytes out(text.begin(), text.end());
    // resize would also cut a text longer than 20 bytes without notice, so the rows keep theirs
    // shorter.
    out.resize(20, static_cast<std::uint8_t>(fill));
    return out;
}

} // namespace

class TestTerminalRegs : public QObject {
    Q_OBJECT

private slots:
    void requestFrames_data();
    void requestFrames();
    void replyLengths_data();
    void replyLengths();
    void payloadOnlyFromPassedReply_data();
    void payloadOnlyFromPassedReply();
    void stripNeedsWholeFrame_data();
    void stripNeedsWholeFrame();
    void startupTestsByteCount();
    void coilWriteMustAnswerItsRequest();
    void versionText_data();
    void versionText();
    void torqueUnit_data();
    void torqueUnit();
    void resultReady();
    void lampBits();
};

void TestTerminalRegs::requestFrames_data()
{
    // The order of the columns is the order in which each row streams its values, and QFETCH finds
    // them by name and exact type. A change here must be made in the rows and in requestFrames()
    // too.
    QTest::addColumn<int>("mbType");
    QTest::addColumn<tessel_TerminalBlock>("block");
    QTest::addColumn<mb_Bytes>("data");
    QTest::addColumn<QByteArray>("frame");

    // Ethernet header: transaction 1, protocol 0, then 6 bytes to follow. Those are unit 7,
    // function 4, register 0x0126 (294) and a count of 1. There is no CRC on this side.
    QTest::newRow("result ready, ethernet")
        << mb_MB_TYPE_TCP << TESSEL_TERMINAL_BLOCK_RESULT_READY << mb_Bytes{}
        << QByteArray("00 01 00 00 00 06 07 04 01 26 00 01");
    // The same read on the serial side: station 0x37 takes the place of the seven header bytes,
    // and the CRC 0x6BD4 goes out low byte first, as D4 6B.
    QTest::newRow("result ready, serial")
        << mb_MB_TYPE_RTU << TESSEL_TERMINAL_BLOCK_RESULT_READY << mb_Bytes{}
        << QByteArray("37 04 01 26 00 01 D4 6B");
    QTest::newRow("version text, serial")
        << mb_MB_TYPE_RTU << TESSEL_TERMINAL_BLOCK_VERSION << mb_Bytes{}
        << QByteArray("37 04 01 72 00 0A D4 7C");
    // The unit is read with function 3 (holding registers), while the flag, version and chart
    // reads use function 4.
    QTest::newRow("torque unit, serial")
        << mb_MB_TYPE_RTU << TESSEL_TERMINAL_BLOCK_TORQUE_UNIT << mb_Bytes{}
        << QByteArray("37 03 1C CD 00 01 17 F3");
    // 0x00DF is register 223 and 0x47 is 71 words, the size of one chart block.
    QTest::newRow("torque-angle block, ethernet")
        << mb_MB_TYPE_TCP << TESSEL_TERMINAL_BLOCK_CHART_TA << mb_Bytes{}
        << QByteArray("00 01 00 00 00 06 07 04 00 DF 00 47");
    QTest::newRow("inputs, ethernet")
        << mb_MB_TYPE_TCP << TESSEL_TERMINAL_BLOCK_INPUTS << mb_Bytes{}
        << QByteArray("00 01 00 00 00 06 07 02 00 00 00 14");
    // A coil write carries its data: function 0x0F, start 0x20 (32), 6 coils, one data byte, then
    // the value 01. The length field therefore says 8, not 6.
    QTest::newRow("remote LEVER, ethernet")
        << mb_MB_TYPE_TCP << TESSEL_TERMINAL_BLOCK_REMOTE_MOTOR << mb_Bytes{1}
        << QByteArray("00 01 00 00 00 08 07 0F 00 20 00 06 01 01");
}

void TestTerminalRegs::requestFrames()
{
    QFETCH(int, mbType);
    QFETCH(tessel_TerminalBlock, block);
    QFETCH(mb_Bytes, data);
    QFETCH(QByteArray, frame);
    const mb_MbClass mb;
    const tessel_TerminalRequest request = tessel_buildTerminalRequest(mb, mbType, block, data);
    QCOMPARE(toHex(request.frame.aduBuf), frame);
}

void TestTerminalRegs::replyLengths_data()
{
    QTest::addColumn<tessel_TerminalBlock>("block");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("ethernet");

    // A read reply is its data plus 5 bytes on serial (station, function, byte count, CRC) or 9 on
    // ethernet (seven header bytes, function, byte count). Ten registers are 20 bytes: 25 and 29.
    QTest::newRow("version") << TESSEL_TERMINAL_BLOCK_VERSION << 25 << 29;
    QTest::newRow("torque unit") << TESSEL_TERMINAL_BLOCK_TORQUE_UNIT << 7 << 11;
    QTest::newRow("result ready") << TESSEL_TERMINAL_BLOCK_RESULT_READY << 7 << 11;
    // 125 registers give 250 data bytes, so 255 and 259.
    QTest::newRow("result string") << TESSEL_TERMINAL_BLOCK_RESULT_STRING << 255 << 259;
    // 71 words give 142 data bytes, so 147 and 151.
    QTest::newRow("torque-time") << TESSEL_TERMINAL_BLOCK_CHART_TT << 147 << 151;
    QTest::newRow("torque-angle") << TESSEL_TERMINAL_BLOCK_CHART_TA << 147 << 151;
    // 20 inputs are packed eight to a byte and need 3 bytes, so 8 and 12.
    QTest::newRow("inputs") << TESSEL_TERMINAL_BLOCK_INPUTS << 8 << 12;
    QTest::newRow("outputs") << TESSEL_TERMINAL_BLOCK_OUTPUTS << 8 << 12;
    // The answer to a coil write has no data or byte count; it repeats the start and the number of
    // coils. That its length equals that of the inputs reply is a coincidence, so a change to one
    // need not change the other.
    QTest::newRow("motor coils") << TESSEL_TERMINAL_BLOCK_REMOTE_MOTOR << 8 << 12;
    QTest::newRow("key coils") << TESSEL_TERMINAL_BLOCK_REMOTE_KEYS << 8 << 12;
}

void TestTerminalRegs::replyLengths()
{
    QFETCH(tessel_TerminalBlock, block);
    QFETCH(int, serial);
    QFETCH(int, ethernet);
    const mb_MbClass mb;
    // The coil blocks are built here without data as well: the expected length depends on the
    // block and the link, not on the values written.
    QCOMPARE(tessel_buildTerminalRequest(mb, mb_MB_TYPE_RTU, block).expectedBytes, serial);
    QCOMPARE(tessel_buildTerminalRequest(mb, mb_MB_TYPE_TCP, block).expectedBytes, ethernet);
}

void TestTerminalRegs::payloadOnlyFromPassedReply_data()
{
    QTest::addColumn<int>("mbType");
    QTest::addColumn<tessel_TerminalBlock>("block");
    QTest::addColumn<mb_Reply>("reply");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QByteArray>("payload");

    const auto ready = TESSEL_TERMINAL_BLOCK_RESULT_READY;
    QTest::newRow("serial reply") << mb_MB_TYPE_RTU << ready << mb_Reply(hex("37 04 02 00 01 B0 F4"))
                                  << true << QByteArray("00 01");
    QTest::newRow("ethernet reply")
        << mb_MB_TYPE_TCP << ready << mb_Reply(hex("00 01 00 00 00 05 07 04 02 00 01")) << true
        << QByteArray("00 01");
    QTest::newRow("serial inputs") << mb_MB_TYPE_RTU << TESSEL_TERMINAL_BLOCK_INPUTS
                                   << mb_Reply(hex("37 02 03 05 00 08 6C 1F")) << true
                                   << QByteArray("05 00 08");
    // The good serial reply with its last CRC byte one higher (F5 for F4): length, station and
    // function are still right, so the CRC alone has to refuse it.
    QTest::newRow("serial bad crc") << mb_MB_TYPE_RTU << ready
                                    << mb_Reply(hex("37 04 02 00 01 B0 F5")) << false << QByteArray();
    // An exception reply sets the high bit of the function (0x84 for 0x04). The CRC of this one is
    // correct, so passing the CRC is not enough.
    QTest::newRow("serial exception reply")
        << mb_MB_TYPE_RTU << ready << mb_Reply(hex("37 84 02 22 CF")) << false << QByteArray();
    // The header is consistent, with 3 bytes announced and 3 present, but the whole frame has 9
    // bytes where a one-register reply has 11.
    QTest::newRow("ethernet short reply")
        << mb_MB_TYPE_TCP << ready << mb_Reply(hex("00 01 00 00 00 03 07 84 02")) << false
        << QByteArray();
    QTest::newRow("empty reply") << mb_MB_TYPE_RTU << ready << mb_Reply(mb_Bytes{}) << false
                                 << QByteArray();
    // No reply at all, as distinct from the empty reply above: mb_Reply can hold nothing. Both
    // must be refused without reading a byte.
    QTest::newRow("port not open") << mb_MB_TYPE_RTU << ready << mb_Reply() << false << QByteArray();
}

void TestTerminalRegs::payloadOnlyFromPassedReply()
{
    QFETCH(int, mbType);
    QFETCH(tessel_TerminalBlock, block);
    QFETCH(mb_Reply, reply);
    QFETCH(bool, passes);
    QFETCH(QByteArray, payload);
    const mb_MbClass mb;
    QCOMPARE(tessel_cycleReplyPassed(mb, mbType, block, reply), passes);
    const auto got = tessel_cyclePayload(mb, mbType, block, reply);
    // QCOMPARE leaves the function when it fails, so the payload below is compared just for rows
    // that should have one.
    QCOMPARE(got.has_value(), passes);
    if (got)
        QCOMPARE(toHex(*got), payload);
}

void TestTerminalRegs::stripNeedsWholeFrame_data()
{
    QTest::addColumn<int>("mbType");
    QTest::addColumn<mb_Reply>("reply");
    QTest::addColumn<bool>("hasPayload");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("serial, absent") << mb_MB_TYPE_RTU << mb_Reply() << false << QByteArray();
    QTest::newRow("serial, empty") << mb_MB_TYPE_RTU << mb_Reply(mb_Bytes{}) << false << QByteArray();
    QTest::newRow("serial, 4 bytes") << mb_MB_TYPE_RTU << mb_Reply(hex("37 04 02 00")) << false
                                     << QByteArray();
    // Five bytes are the shortest serial frame: the payload is present but empty, which differs
    // from no payload. AA BB is not the CRC of these bytes; stripping does not check it, so
    // callers need the reply test first.
    QTest::newRow("serial, frame only") << mb_MB_TYPE_RTU << mb_Reply(hex("37 04 00 AA BB")) << true
                                        << QByteArray();
    QTest::newRow("serial, one word") << mb_MB_TYPE_RTU << mb_Reply(hex("37 04 02 12 34 AA BB"))
                                      << true << QByteArray("12 34");
    // Ethernet needs 9 bytes before any data, and this frame lacks the byte count.
    QTest::newRow("ethernet, 8 bytes") << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 03 07 04"))
                                       << false << QByteArray();
    QTest::newRow("ethernet, one word")
        << mb_MB_TYPE_TCP << mb_Reply(hex("00 01 00 00 00 05 07 04 02 12 34")) << true
        << QByteArray("12 34");
}

void TestTerminalRegs::stripNeedsWholeFrame()
{
    QFETCH(int, mbType);
    QFETCH(mb_Reply, reply);
    QFETCH(bool, hasPayload);
    QFETCH(QByteArray, payload);
    const auto got = tessel_stripReply(mbType, reply);
    QCOMPARE(got.has_value(), hasPayload);
    if (got)
        QCOMPARE(toHex(*got), payload);
}

void TestTerminalRegs::startupTestsByteCount()
{
    // A serial reply of the right length and CRC whose byte count is wrong: the start-up test
    // refuses it, the cycle's test (without byte count) lets it pass.
    const mb_MbClass mb;
    const mb_Reply wrongCount = hex("37 03 03 00 01 E0 40");
    const mb_Reply good = hex("37 03 02 00 01 B1 80");
    const auto unit = TESSEL_TERMINAL_BLOCK_TORQUE_UNIT;
    // The good reply differs in its byte count and CRC, and shows that the refusal below comes
    // from the count: 3 announced, 2 data bytes present.
    QVERIFY(tessel_startupPayload(mb, mb_MB_TYPE_RTU, unit, good).has_value());
    QVERIFY(!tessel_startupPayload(mb, mb_MB_TYPE_RTU, unit, wrongCount).has_value());
    QVERIFY(tessel_cycleReplyPassed(mb, mb_MB_TYPE_RTU, unit, wrongCount));
    // The header length 5 is true (unit, function, count, two data bytes), but the byte count
    // claims 7.
    const mb_Reply tcpWrongCount = hex("00 01 00 00 00 05 07 03 07 00 01");
    QVERIFY(!tessel_startupReplyPassed(mb, mb_MB_TYPE_TCP, unit, tcpWrongCount));
    QVERIFY(tessel_cycleReplyPassed(mb, mb_MB_TYPE_TCP, unit, tcpWrongCount));
}

void TestTerminalRegs::coilWriteMustAnswerItsRequest()
{
    const mb_MbClass mb;
    const auto motor = TESSEL_TERMINAL_BLOCK_REMOTE_MOTOR;
    const std::uint8_t lever = 1;
    // The request is kept because its frame is handed to the reply test, which compares the answer
    // with it: start 0x20 and 6 coils must come back. The other acknowledgement names 0x23 and 3
    // coils; its length, unit and function are the same, so without the request it could not be
    // told apart.
    const tessel_TerminalRequest request =
        tessel_buildTerminalRequest(mb, mb_MB_TYPE_TCP, motor, std::span(&lever, 1));
    QVERIFY(tessel_cycleReplyPassed(mb, mb_MB_TYPE_TCP, motor, hex("00 01 00 00 00 06 07 0F 00 20 00 06"),
                                    request.frame.aduBuf));
    // The key block's acknowledgement does not answer a write to the motor block.
    QVERIFY(!tessel_cycleReplyPassed(mb, mb_MB_TYPE_TCP, motor, hex("00 01 00 00 00 06 07 0F 00 23 00 03"),
                                     request.frame.aduBuf));
}

// Acceptance is tested on the decoded text, so each row checks both steps. In the row with high
// bytes the literal is split after \xB3, because a hex escape would otherwise swallow the digits 3
// and 6.
void TestTerminalRegs::versionText_data()
{
    QTest::addColumn<mb_Bytes>("payload");
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("1.36, NUL padded") << text20("1.36", '\0') << QByteArray("1.36") << true;
    QTest::newRow("V2.36") << text20("V2.36", ' ') << QByteArray("V2.36") << true;
    QTest::newRow("1.37.4") << text20("1.37.4", '\0') << QByteArray("1.37.4") << true;
    QTest::newRow("1.35") << text20("1.35", '\0') << QByteArray("1.35") << false;
    QTest::newRow("136") << text20("136", '\0') << QByteArray("136") << false;
    // Refused although it is above the accepted 1.37.4: acceptance is not a plain "1.36 or later".
    QTest::newRow("1.40") << text20("1.40", '\0') << QByteArray("1.40") << false;
    QTest::newRow("twenty blanks") << text20("", ' ') << QByteArray() << false;
    QTest::newRow("NULs only") << text20("", '\0') << QByteArray() << false;
    QTest::newRow("mixed trailing run") << text20("1.36 \t\r\n", '\0') << QByteArray("1.36") << true;
    // Non-ASCII bytes are dropped, so a high byte between '.' and "36" does not hide it.
    QTest::newRow("non-ASCII dropped") << text20("1.\xB3" "36\xFF", '\0') << QByteArray("1.36") << true;
    // Blanks are trimmed at the end but kept inside, and the version is found although other text
    // stands around it.
    QTest::newRow("inner blank kept") << text20("FW 1.36 A", '\0') << QByteArray("FW 1.36 A")
                                      << true;
}

void TestTerminalRegs::versionText()
{
    QFETCH(mb_Bytes, payload);
    QFETCH(QByteArray, decoded);
    QFETCH(bool, accepted);
    const std::string text = tessel_decodeTerminalText(payload);
    QCOMPARE(QByteArray::fromStdString(text), decoded);
    QCOMPARE(tessel_versionAccepted(text), accepted);
}

void TestTerminalRegs::torqueUnit_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("accepted");
    // Qt Test stores a plain string literal in a row as a QString, so this column has to be a
    // QString.
    QTest::addColumn<QString>("caption");

    QTest::newRow("Nm") << 0 << true << "TORQUE [Nm]";
    QTest::newRow("kgf.cm") << 1 << true << "TORQUE [Kgfcm]";
    QTest::newRow("lbf.in") << 2 << true << "TORQUE [Lbfin]";
    QTest::newRow("ozf.in") << 3 << true << "TORQUE [Ozfin]";
    // A refused word gives no unit, so the empty caption in these rows is never compared.
    QTest::newRow("cNm refused") << 4 << false << "";
    QTest::newRow("mNm refused") << 5 << false << "";
    QTest::newRow("0xFFFF refused") << 0xFFFF << false << "";
}

void TestTerminalRegs::torqueUnit()
{
    QFETCH(int, word);
    QFETCH(bool, accepted);
    QFETCH(QString, caption);
    const auto unit = tessel_decodeTorqueUnit(word);
    QCOMPARE(unit.has_value(), accepted);
    if (unit) {
        QCOMPARE(unit->code, word);
        QCOMPARE(QString::fromStdString(unit->caption), caption);
    }
}

void TestTerminalRegs::resultReady()
{
    const mb_Bytes payload = hex("00 01");
    QCOMPARE(tessel_payloadWords(payload), std::vector<int>{1});
    QVERIFY(tessel_resultReady(1));
    // 256 is a 1 with its bytes swapped and 257 has a 1 in both bytes: the whole word must equal
    // 1, not just its low byte.
    for (const int other : {0, 2, 256, 257, 0xFFFF})
        QVERIFY2(!tessel_resultReady(other), qPrintable(QString::number(other)));
    // Words are big-endian; an odd last byte is not a word.
    QCOMPARE(tessel_payloadWords(hex("01 00 FF FE 07")), (std::vector<int>{256, 65534}));
}

void TestTerminalRegs::lampBits()
{
    // The lowest bit of a byte comes first: 0x05 lights inputs 0 and 2, and 0x08 in the third byte
    // is bit 3, so input 16 + 3 = 19, the last one.
    const auto inputs = tessel_decodeBits(hex("05 00 08"), tessel_NDiscreteInputs);
    QCOMPARE(int(inputs.size()), tessel_NDiscreteInputs);
    for (int i = 0; i < tessel_NDiscreteInputs; ++i) {
        const bool lit = i == 0 || i == 2 || i == 19;
        // Each lamp is an optional: empty means its bit was not in the payload, which is not the
        // same as off. This check also guards the dereference below.
        QVERIFY(inputs[std::size_t(i)].has_value());
        QCOMPARE(*inputs[std::size_t(i)], lit);
    }
    // Output 20 is bit 4 of the third byte; the high bits above it are ignored.
    const auto outputs = tessel_decodeBits(hex("00 00 F0"), tessel_NCoils);
    QCOMPARE(int(outputs.size()), tessel_NCoils);
    QVERIFY(outputs[20].has_value() && *outputs[20]);
    QVERIFY(outputs[19].has_value() && !*outputs[19]);
    // Lamps whose byte is missing keep their colour.
    const auto shortPayload = tessel_decodeBits(hex("FF"), tessel_NDiscreteInputs);
    // FF fills lamps 0 to 7, so 7 is the last one known and 8 the first one without a value. The
    // list still has an entry for each lamp.
    QVERIFY(shortPayload[7].has_value() && *shortPayload[7]);
    QVERIFY(!shortPayload[8].has_value());
    QVERIFY(!shortPayload[19].has_value());
}

// No application object is created: these tests need no event loop. A test that waits for events
// or timers would need QTEST_MAIN or QTEST_GUILESS_MAIN instead.
QTEST_APPLESS_MAIN(TestTerminalRegs)
#include "tst_terminalregs.moc"
