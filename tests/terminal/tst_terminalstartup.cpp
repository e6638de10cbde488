// The worker's start-up reads against a scripted controller: the frames sent, the attempts and
// pauses, and the verdict with its box for each kind of controller and failure.

#include "support_scriptedlink.h"
#include "terminal/TerminalStartup.h"

#include <QTest>

#include <deque>
#include <stdexcept>

// Qt Test stores column values as QVariant, so the enum has to be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(tessel_StartupVerdict)

namespace {

// Lets the frames below be written as spaced hex text: the spaces are removed, then each pair of
// digits becomes one byte.
mb_Bytes hex(const char *text)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return mb_Bytes(raw.begin(), raw.end());
}

// Ethernet reply to the version read: header, function code 4, 20 data bytes.
mb_Bytes versionReply(const QByteArray &text, char fill = '\0')
{
    // The length field 0x17 is 23: unit, function code and byte count make 3, and the data adds 20
    // (0x14).
    mb_Bytes r = hex("00 01 00 00 00 17 07 04 14");
    QByteArray data = text;
    // Pads the text to the 20 bytes promised by the header, so "1.36" gets 16 fill bytes. The text
    // must not be longer than 20, or the length fields would no longer match the data.
    data.append(QByteArray(20 - text.size(), fill));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// Ethernet reply to the torque-unit read.
mb_Bytes unitReply(int word)
{
    // Length 5 covers unit, function code, byte count and the two bytes of one register.
    mb_Bytes r = hex("00 01 00 00 00 05 07 03 02");
    // Modbus sends the high byte of a register first, so word 3 goes out as 00 03.
    r.push_back(std::uint8_t(word >> 8));
    r.push_back(std::uint8_t(word & 0xFF));
    return r;
}

using Script = ScriptedLink;

// Function 04 asks for 0x000A registers from address 0x0172. Ten registers of two bytes give the
// 20 data bytes that versionReply builds.
const QByteArray kVersionFrame = "00 01 00 00 00 06 07 04 01 72 00 0A";
// Function 03 asks for a single register at address 0x1CCD, which unitReply answers.
const QByteArray kUnitFrame = "00 01 00 00 00 06 07 03 1C CD 00 01";
// Handed to tessel_startupRefusalBox, which puts it at the end of the messages about versions and
// units.
const std::string kVersions = "Tessel 1.7.x: controller 1.36, 1.37";

} // namespace

// Each test fills a ScriptedLink with replies, runs the start-up on its exchange and pause, then
// checks the verdict, the frames sent and the number of pauses. No real connection or waiting time
// is involved.
class TestTerminalStartup : public QObject {
    Q_OBJECT

private slots:
    void controllers_data();
    void controllers();
    void retriesUpToFourAttempts();
    void failuresBeforeAPass();
    void unitReadFails();
    void exchangeRaises();
    void noReplyAtAll();
    void serialFrames();
};

void TestTerminalStartup::controllers_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("unitWord");
    QTest::addColumn<tessel_StartupVerdict>("verdict");
    // An empty boxText means that no box may appear at all.
    QTest::addColumn<QString>("boxText");

    QTest::newRow("1.36, Nm") << QByteArray("1.36") << 0 << tessel_StartupVerdict::Accepted << QString();
    // A leading "V" and a first digit of 2 do not get this version refused.
    QTest::newRow("V2.36, kgf.cm") << QByteArray("V2.36") << 1 << tessel_StartupVerdict::Accepted
                                   << QString();
    QTest::newRow("1.37.4, ozf.in") << QByteArray("1.37.4") << 3 << tessel_StartupVerdict::Accepted
                                    << QString();
    QTest::newRow("1.35") << QByteArray("1.35") << 0 << tessel_StartupVerdict::VersionIncompatible
                          << QString("The connected controller version is 1.35.\nIt is incompatible "
                                     "with this Tessel version:\n")
                                 + QString::fromStdString(kVersions);
    // Without its dot the same row of digits is refused, so the dot matters.
    QTest::newRow("136") << QByteArray("136") << 0 << tessel_StartupVerdict::VersionIncompatible
                         << QString("The connected controller version is 136.\nIt is incompatible "
                                    "with this Tessel version:\n")
                                + QString::fromStdString(kVersions);
    // Twenty blanks fill the whole field and leave no padding. They are trimmed away, which is why
    // nothing stands between "is" and the full stop in the message.
    QTest::newRow("blanks") << QByteArray(20, ' ') << 0 << tessel_StartupVerdict::VersionIncompatible
                            << QString("The connected controller version is .\nIt is incompatible "
                                       "with this Tessel version:\n")
                                   + QString::fromStdString(kVersions);
    // The version passes here and only the unit word is refused. Words 0, 1 and 3 are accepted
    // above, and 2 in failuresBeforeAPass.
    QTest::newRow("unit 4") << QByteArray("1.36") << 4 << tessel_StartupVerdict::UnitsFailed
                            << QString("Failed to get Measurement Units Data from controller.\nYou may "
                                       "have a controller version incompatible with this Tessel "
                                       "version:\n")
                                   + QString::fromStdString(kVersions);
}

void TestTerminalStartup::controllers()
{
    QFETCH(QByteArray, version);
    QFETCH(int, unitWord);
    QFETCH(tessel_StartupVerdict, verdict);
    QFETCH(QString, boxText);

    Script s;
    // Replies are used up in order: the version read takes the first, the unit read the second.
    // After a refused version the second stays unused.
    s.replies = {mb_Reply(versionReply(version)), mb_Reply(unitReply(unitWord))};
    const mb_MbClass mb;
    const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_TCP, s.exchange(), s.pause());
    QCOMPARE(r.verdict, verdict);
    const auto box = tessel_startupRefusalBox(r, kVersions);
    QCOMPARE(box.has_value(), !boxText.isEmpty());
    if (box) {
        QCOMPARE(box->title, std::string("Communication Error"));
        QCOMPARE(QString::fromStdString(box->text), boxText);
    }
    if (verdict == tessel_StartupVerdict::Accepted) {
        QVERIFY(r.unit);
        QCOMPARE(r.unit->code, unitWord);
        QCOMPARE(s.sent, (std::vector<QByteArray>{kVersionFrame, kUnitFrame}));
    }
    if (verdict == tessel_StartupVerdict::VersionIncompatible)
        QCOMPARE(s.sent.size(), std::size_t(1));   // no unit read after a refused version
}

void TestTerminalStartup::retriesUpToFourAttempts()
{
    // In order: a Modbus exception (0x84 is function 04 with its high bit set), an empty reply, a
    // reply with 2 data bytes instead of 20, and a lone byte.
    Script s;
    // Short replies (an exception reply among them) never pass and are never decoded.
    s.replies = {mb_Reply(hex("00 01 00 00 00 03 07 84 02")), mb_Reply(mb_Bytes{}),
                 mb_Reply(hex("00 01 00 00 00 05 07 04 02 2E 33")), mb_Reply(hex("00"))};
    const mb_MbClass mb;
    const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_TCP, s.exchange(), s.pause());
    QCOMPARE(r.verdict, tessel_StartupVerdict::VersionReadFailed);
    QCOMPARE(s.sent.size(), std::size_t(4));
    // The pause belongs to every attempt, including the last one that fails.
    QCOMPARE(s.pauses, 4);
    // The third reply carries the bytes 2E 33, which is ".3" in ASCII. Decoding short replies
    // would make that text show up here.
    QCOMPARE(r.versionText, std::string());
    const auto box = tessel_startupRefusalBox(r, kVersions);
    QVERIFY(box);
    QCOMPARE(box->text, "Failed to get Controller Data.\nYou may have a controller version incompatible "
                        "with this Tessel version:\n" + kVersions);
}

void TestTerminalStartup::failuresBeforeAPass()
{
    Script s;
    // The version read passes on its fourth and last attempt, the unit read on its second, which
    // gives 4 + 2 = 6 frames. If both shared one budget of four, the unit read would have no
    // attempt left.
    s.replies = {mb_Reply(mb_Bytes{}), mb_Reply(mb_Bytes{}), mb_Reply(mb_Bytes{}),
                 mb_Reply(versionReply("1.36")), mb_Reply(mb_Bytes{}), mb_Reply(unitReply(2))};
    const mb_MbClass mb;
    const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_TCP, s.exchange(), s.pause());
    QCOMPARE(r.verdict, tessel_StartupVerdict::Accepted);
    QCOMPARE(r.unit, std::optional<tessel_ChartTUnit>(tessel_ChartTUnit{2, "TORQUE [Lbfin]"}));
    QCOMPARE(s.sent.size(), std::size_t(6));   // the unit read counts its attempts afresh
    QCOMPARE(s.pauses, 6);
}

void TestTerminalStartup::unitReadFails()
{
    Script s;
    s.replies = {mb_Reply(versionReply("1.36"))};   // then empty replies only
    const mb_MbClass mb;
    const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_TCP, s.exchange(), s.pause());
    QCOMPARE(r.verdict, tessel_StartupVerdict::UnitsFailed);
    // One frame for the version plus four attempts at the unit.
    QCOMPARE(s.sent.size(), std::size_t(5));
}

void TestTerminalStartup::exchangeRaises()
{
    // The interruption is tried during the version read and then during the unit read. Both must
    // end in the same verdict and the same message.
    for (const bool duringUnit : {false, true}) {
        Script s;
        if (duringUnit)
            s.replies.push_back(mb_Reply(versionReply("1.36")));
        // An empty script entry makes the exchange itself fail, unlike an mb_Reply with no bytes,
        // which is a reply that can be retried.
        s.replies.push_back(std::nullopt);
        const mb_MbClass mb;
        const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_TCP, s.exchange(), s.pause());
        QCOMPARE(r.verdict, tessel_StartupVerdict::ConnectionInterrupted);
        const auto box = tessel_startupRefusalBox(r, kVersions);
        QVERIFY(box);
        QCOMPARE(box->text,
                 std::string("Connection interrupted, please check your connection.\nExiting now."));
    }
}

void TestTerminalStartup::noReplyAtAll()
{
    Script s;
    // An mb_Reply without any bytes object differs from mb_Reply(mb_Bytes{}): this one ends the
    // start-up after a single frame, while empty bytes are retried up to four times.
    s.replies = {mb_Reply()};   // the serial port is not open
    const mb_MbClass mb;
    const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_RTU, s.exchange(), s.pause());
    QCOMPARE(r.verdict, tessel_StartupVerdict::NoReply);
    QCOMPARE(s.sent.size(), std::size_t(1));
    QVERIFY(!tessel_startupRefusalBox(r, kVersions));   // ends without a message
}

void TestTerminalStartup::serialFrames()
{
    // Serial frames have no Ethernet header. They start at the device address and end in a
    // two-byte CRC, so a changed byte in these replies needs a new CRC too.
    Script s;
    // Serial replies with their CRC: version "1.36" then unit 0.
    s.replies = {mb_Reply(hex("37 04 14 31 2E 33 36 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                              "F8 F0")),
                 mb_Reply(hex("37 03 02 00 00 70 40"))};
    const mb_MbClass mb;
    const tessel_StartupResult r = tessel_terminalStartup(mb, mb_MB_TYPE_RTU, s.exchange(), s.pause());
    QCOMPARE(r.verdict, tessel_StartupVerdict::Accepted);
    // The zero bytes that pad the 20-byte field must not end up in the text.
    QCOMPARE(r.versionText, std::string("1.36"));
    // The requests match kVersionFrame and kUnitFrame from the function code on; only the header,
    // the address and the CRC differ.
    QCOMPARE(s.sent, (std::vector<QByteArray>{"37 04 01 72 00 0A D4 7C", "37 03 1C CD 00 01 17 F3"}));
}

// Runs without an application object, which is enough because the start-up is called directly with
// the scripted exchange and pause.
QTEST_APPLESS_MAIN(TestTerminalStartup)
#include "tst_terminalstartup.moc"
