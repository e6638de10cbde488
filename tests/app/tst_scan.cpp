// The controller scan against the simulated controller, over TCP on 127.0.0.1 and over a
// pseudo-terminal listed as an FTDI port: its requests, what it shows and stores, its retries
// and each of its failures.

#include "support_app.h"

#include "SimControllerImage.h"
#include "app/ConnectedSystem.h"
#include "app/Tessel.h"
#include "link/InterfaceGui.h"
#include "link/InterfaceDict.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"
#include "widgets/VGui.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Kind = ScriptedDialogService::Kind;
using Read = AppFixture::Read;

namespace {

// Tail of the error text expected when the controller identity block cannot be read. The test
// compares the whole message, so the order of the lines and each line break count.
const QString kVersions = QStringLiteral(
    "Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36\nTessel v1.6 - QTU v35\n"
    "Tessel v1.5 - QTU v34 and v33\nTessel v1.2 - QTU v32 and prior");

// Each entry is function code, first register and register count: 4 reads input registers, 3 reads
// holding registers. The order matters beyond the comparison, because the fault tests pick
// requests by index: with no retry before it, index 0 is the block at 125, 1 the block at 361 and
// 2 the passcode pair at 7363.
const std::vector<Read> kScanReads{{4, 125, 4}, {4, 361, 32}, {3, 7363, 2}};

// Collects what the identity fields display, not what the record stores, so a test can check both
// separately. The order is fixed: three screwdriver texts, then three controller texts. kDefaults
// and the expected lists rely on it.
QStringList identityTexts()
{
    QStringList out;
    for (const ParamDesc *d : {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict,
                               &progsdict_SFatCDict, &progsdict_ControllerMacAddrDict,
                               &progsdict_ControllerVersionDict, &progsdict_StationNameDict})
        out << d->updateVar->get();
    return out;
}

// What the fields show with no controller, in the order of identityTexts(). The first three
// entries can be compared alone when only the screwdriver part is missing.
const QStringList kDefaults{QStringLiteral("None Connected"), QStringLiteral("0"), QStringLiteral("0"),
                            QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("None Connected")};

QString usbField(int index)
{
    return tessel_InterfGui->usbWdgs.at(index)->updateVar->get();
}

// Gives a port on which a connection is refused. Binding to port 0 makes the kernel pick a free
// one, getsockname reads which, and nothing ever listens on it. The number is only known to be
// free at that moment, so ask for it right before use.
std::uint16_t closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    // getsockname reads this as the buffer size and overwrites it with the length used, so it must
    // be set before the call.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

// Every test builds its own AppFixture, so request indexes and counts start from zero in each. A
// slot ending in _data supplies the rows for the slot of the same name.
class TestScan : public QObject {
    Q_OBJECT

private slots:
    void scanConnects_data();
    void scanConnects();
    void identityDecoding();
    void unknownModelCodeIsNoFailure();
    void badRepliesAreRetried_data();
    void badRepliesAreRetried();
    void linkRaisingEndsTheScan();
    void linkThatDoesNotOpen_data();
    void linkThatDoesNotOpen();
    void failedRescanForgetsTheController();
    void scanAppliesTheSettingsUnitFirst();
    void scanStartsOnReleaseOnly();
};

void TestScan::scanConnects_data()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("tcp") << false;
    QTest::newRow("ftdi serial") << true;
}

void TestScan::scanConnects()
{
    QFETCH(bool, usb);
    AppFixture app;
    usb ? app.selectUsb() : app.selectEthernet();
    // Makes sure the connected state checked below comes from this scan and was not there before
    // it.
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    app.scan();

    QCOMPARE(app.reads(), kScanReads);
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Info));
    QCOMPARE(boxes[0].title, QStringLiteral("OK"));
    QCOMPARE(boxes[0].text, usb ? QStringLiteral("FTDI Serial Port Open") : QStringLiteral("Connection Established"));

    // The serial number spans two registers, high word first: 65538 is 1 * 65536 + 2. With the
    // words swapped it would read 131073.
    QCOMPARE(identityTexts(), (QStringList{"NXD-R15", "65538", "42", "QTU1A-0000417", "V1.36.2", "LINE 4 STATION 2"}));
    const auto rec = tessel_ConnectedSystemData();
    QVERIFY(rec->connected());
    QCOMPARE(*rec->screwdriverModel, 3);
    QCOMPARE(*rec->screwdriverSN, 65538);
    QCOMPARE(*rec->fatC, 42);
    QCOMPARE(*rec->guestPwValue, 7321);
    QCOMPARE(*rec->guestPwEnable, 0);
    QCOMPARE(*rec->stationName, QStringLiteral("LINE 4 STATION 2"));
    QVERIFY(tessel_InterfGui->MbConnAlive());
    if (usb) {
        QCOMPARE(usbField(interfacedict_USB_PORT_IND), QString::fromStdString(app.sim().rtuDevicePath()));
        QCOMPARE(usbField(interfacedict_USB_MODEL_IND), QStringLiteral("Drivon"));
    } else {
        // A scan over TCP leaves the USB panel's port field empty.
        QCOMPARE(usbField(interfacedict_USB_PORT_IND), QString());
    }
}

void TestScan::identityDecoding()
{
    AppFixture app;
    // Serial number 1, 0 in registers 126 and 127.
    app.sim().setInputRegisters(125, {2, 0x0001, 0x0000, 7});
    // Serial "AB" and an unused byte 'X'; firmware "v36" and NULs, unused 'Y'; station name
    // " ST", 0xE9, "A", an inner NUL, "Z", then NULs.
    std::vector<std::uint16_t> id(32, 0);
    // Each register carries two characters, high byte first, so byte n lies in id[n / 2]: byte 16
    // is the high half of id[8], and byte 38 starts the station name in id[19].
    id[0] = 0x4142;        // "AB"
    id[8] = 0x0058;        // byte 16 NUL, byte 17 'X'
    id[9] = 0x7633;        // "v3"
    id[10] = 0x3600;       // "6", NUL
    id[18] = 0x0059;       // byte 36 NUL, byte 37 'Y'
    id[19] = 0x2053;       // " S"
    id[20] = 0x54E9;       // "T", 0xE9
    id[21] = 0x4100;       // "A", NUL
    id[22] = 0x5A00;       // "Z", NUL
    app.sim().setInputRegisters(361, id);
    app.selectEthernet();
    app.scan();
    // 'X' and 'Y' must not show up. Inner NULs are kept, so a field read one byte too far would
    // end in that letter instead of being trimmed to "AB" or "v36". In the station name the
    // leading blank and the inner NUL stay, 0xE9 is dropped and the trailing NULs go.
    QCOMPARE(identityTexts(), (QStringList{"NXD-R10", "65536", "7", "AB", "v36", QStringLiteral(" STA") + QChar(0) + "Z"}));

    // A block of nothing but NULs gives three empty texts.
    app.sim().setInputRegisters(361, std::vector<std::uint16_t>(32, 0));
    app.scan();
    const auto rec = tessel_ConnectedSystemData();
    QVERIFY(rec->connected());
    // QString() also equals an empty text, so this holds as long as the record has a value. Being
    // connected does not depend on the texts having content.
    QCOMPARE(*rec->controllerSN, QString());
    QCOMPARE(*rec->controllerVersion, QString());
    QCOMPARE(*rec->stationName, QString());

    // The passcode word is big-endian: the first data byte is its high byte.
    app.sim().setHoldingRegisters(7363, {0x1234, 1});
    app.scan();
    // With the bytes swapped this would be 0x3412.
    QCOMPARE(*tessel_ConnectedSystemData()->guestPwValue, 0x1234);
    QCOMPARE(*tessel_ConnectedSystemData()->guestPwEnable, 1);
}

// A model code without a known name leaves all three screwdriver values unset, even the serial
// number that came in the same reply. The scan still goes on and counts as connected.
void TestScan::unknownModelCodeIsNoFailure()
{
    AppFixture app;
    app.sim().setInputRegister(125, 11);
    app.selectEthernet();
    app.scan();
    const auto rec = tessel_ConnectedSystemData();
    QVERIFY(rec->connected());
    QVERIFY(!rec->screwdriverModel && !rec->screwdriverSN && !rec->fatC);
    QCOMPARE(identityTexts().mid(0, 3), kDefaults.mid(0, 3));
    QCOMPARE(app.dialogs().boxes().back().text, QStringLiteral("Connection Established"));
}

void TestScan::badRepliesAreRetried_data()
{
    // A read gets four tries, and each try uses up one request index. Three bad replies and a good
    // one take indexes 0 to 3, and the two remaining reads make 6 requests. For the passcode, two
    // good reads plus four bad tries also make 6.
    QTest::addColumn<bool>("usb");
    QTest::addColumn<std::vector<int>>("badAt");     // request indexes answered badly
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("title");              // empty: the scan succeeds
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("linkOpen");

    QTest::newRow("three bad, then good") << true << std::vector<int>{0, 1, 2} << 6 << QString() << QString() << true;
    QTest::newRow("screwdriver identity, 4 bad") << true << std::vector<int>{0, 1, 2, 3} << 4
                                                 << "Communication Error"
                                                 << "Failed to get Screwdriver Data.\nScan again or try a different interface."
                                                 << true;
    QTest::newRow("screwdriver identity over tcp, 4 bad") << false << std::vector<int>{0, 1, 2, 3} << 4
                                                          << "Communication Error"
                                                          << "Failed to get Screwdriver Data.\nScan again or try a different interface."
                                                          << true;
    QTest::newRow("controller identity, 4 bad")
        << true << std::vector<int>{1, 2, 3, 4} << 5 << "Communication Error"
        << QStringLiteral("Failed to get Controller Data.\nYou may have a controller version incompatible with this "
                          "Tessel version:\n") + kVersions
        << true;
    // The only row that expects the link closed afterwards; when either identity block fails, the
    // link stays open.
    QTest::newRow("passcode, 4 bad") << true << std::vector<int>{2, 3, 4, 5} << 6 << "Communication Error"
                                     << "Failed to get Controller Data.\nPlease check your connection." << false;
}

void TestScan::badRepliesAreRetried()
{
    QFETCH(bool, usb);
    QFETCH(std::vector<int>, badAt);
    QFETCH(int, requests);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, linkOpen);

    AppFixture app;
    usb ? app.selectUsb() : app.selectEthernet();
    // The faults must be in place before the scan starts. Modbus TCP frames carry no CRC, so over
    // TCP the bad reply is an exception response instead.
    for (int i : badAt)
        app.sim().setFaultForRequest(std::size_t(i), usb ? sim::Fault::badCrc() : sim::Fault::exception(sim::EX_ILLEGAL_DATA_ADDRESS));
    app.scan();

    QCOMPARE(int(app.sim().requestCount()), requests);
    const auto boxes = app.dialogs().boxes();
    // One box in total: the retries themselves show nothing to the user.
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(tessel_InterfGui->MbConnAlive(), linkOpen);
    if (title.isEmpty()) {
        QCOMPARE(boxes[0].title, QStringLiteral("OK"));
        QVERIFY(tessel_ConnectedSystemData()->connected());
        return;
    }
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, title);
    QCOMPARE(boxes[0].text, text);
    const auto rec = tessel_ConnectedSystemData();
    // Nothing is kept from a partial scan. In the passcode row both identity blocks were read
    // well, yet the record and the fields end up empty.
    QVERIFY(!rec->connected() && !rec->screwdriverModel && !rec->controllerSN && !rec->guestPwValue);
    QCOMPARE(identityTexts(), kDefaults);

    // The download then refuses, opening nothing.
    app.dialogs().clearBoxes();
    const auto before = popup;
    QVERIFY(app.download());
    QCOMPARE(popup, before);
    QCOMPARE(app.dialogs().boxes().size(), std::size_t(1));
    QCOMPARE(app.dialogs().boxes()[0].title, QStringLiteral("Comunication Error"));
    QCOMPARE(app.dialogs().boxes()[0].text, QStringLiteral("No controller connected.\nClick 'Scan Now' to connect."));
}

void TestScan::linkRaisingEndsTheScan()
{
    // A TCP reply that never comes makes the link raise after its time limit: no second try.
    AppFixture app;
    app.selectEthernet();
    app.sim().setFaultForRequest(1, sim::Fault::noReply());
    app.scan();
    // Request 0 was answered and request 1 timed out. A bad reply would have been tried four
    // times, but a raised link error ends the scan at once and closes the link.
    QCOMPARE(int(app.sim().requestCount()), 2);
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Communication Error"));
    QCOMPARE(boxes[0].text, QStringLiteral("Connection interrupted, please check your connection.\nExiting now."));
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QCOMPARE(identityTexts(), kDefaults);
}

void TestScan::linkThatDoesNotOpen_data()
{
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("text");
    QTest::newRow("no ftdi port") << true << QStringLiteral("No FTDI Serial Port Found");
    QTest::newRow("tcp refused") << false
                                 << QStringLiteral(
                                        "Can't Establish Connection.\nMake sure the QTU is turned on, in the main "
                                        "screen, and configured with the proper IP settings (click 'OPEN MANUALS' and "
                                        "refer to the QTU manual).\nIf Pontis is installed and connected to 127.0.0.1, "
                                        "you must pause it before using Tessel, refer to the Pontis manual for more "
                                        "information.");
}

void TestScan::linkThatDoesNotOpen()
{
    QFETCH(bool, usb);
    QFETCH(QString, text);
    AppFixture app;
    if (usb) {
        app.selectUsb();
        // One port is listed, but from another maker, so this checks the filtering by maker and
        // not just an empty list.
        interface_setPortLister([] { return std::vector<interface_PortInfo>{{"/dev/ttyS0", "Prolific"}}; });
    } else {
        app.selectEthernet();
        tessel_InterfGui->ethWdgs.at(interfacedict_ETH_PORT_IND)->updateVar->setInt(closedLoopbackPort());
    }
    app.scan();
    // The simulator is running all the while; a count of 0 shows that the scan never reached it.
    QCOMPARE(int(app.sim().requestCount()), 0);
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes[0].text, text);
    QVERIFY(!tessel_ConnectedSystemData()->connected());
}

void TestScan::failedRescanForgetsTheController()
{
    AppFixture app;
    app.connect(true);
    QVERIFY(tessel_ConnectedSystemData()->connected());
    // Taken before the port list is emptied, to compare with what the panel still shows after the
    // failed scan.
    const QString port = QString::fromStdString(app.sim().rtuDevicePath());
    interface_setPortLister([] { return std::vector<interface_PortInfo>{}; });
    app.scan();
    // The old record must go even though the new scan got no further than opening the port;
    // otherwise a download could still run against a controller that is gone.
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QCOMPARE(identityTexts(), kDefaults);
    // The panel's fields keep what the last good USB scan wrote.
    QCOMPARE(usbField(interfacedict_USB_PORT_IND), port);
    QCOMPARE(usbField(interfacedict_USB_MODEL_IND), QStringLiteral("Drivon"));
}

void TestScan::scanAppliesTheSettingsUnitFirst()
{
    // The editor takes the unit of the settings in memory before the controller identity is
    // read, and keeps it when that read fails.
    AppFixture app;
    opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)] = ParamValue(2);
    // Starts from a unit other than the one in the settings, so that the 2 checked below can only
    // come from the scan.
    progs_TorqueLimitInd = 0;
    app.selectUsb();
    // Index 0, the screwdriver block, is answered well; indexes 1 to 4 are all four tries of the
    // controller identity, so the scan fails there.
    for (int i = 1; i <= 4; ++i)
        app.sim().setFaultForRequest(std::size_t(i), sim::Fault::badCrc());
    app.scan();
    QCOMPARE(progs_TorqueLimitInd.load(), 2);
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    // Both are globals that outlive the fixture, so they are put back for the tests that follow.
    opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)] = ParamValue(0);
    progs_TorqueLimitInd = 0;
}

void TestScan::scanStartsOnReleaseOnly()
{
    AppFixture app;
    app.selectEthernet();
    QTest::mousePress(tessel_InterfGui->btnEthScan, Qt::LeftButton);
    // Pressing the button alone must neither send a request nor open a dialog.
    QCOMPARE(int(app.sim().requestCount()), 0);
    QVERIFY(app.dialogs().boxes().empty());
    QTest::mouseRelease(tessel_InterfGui->btnEthScan, Qt::LeftButton);
    // Checked without waiting, so the whole scan must be done by the time the release event
    // returns.
    QCOMPARE(app.reads(), kScanReads);
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestScan)
#include "tst_scan.moc"
