// The upload of the whole configuration into the simulated controller: the requests in order
// and their frames, what lands in the controller's registers, the refusals before any traffic,
// the retries and reconnections of each request and the end of the worker in every case.

#include "support_app.h"

#include "SimControllerImage.h"
#include "app/ConnectedSystem.h"
#include "app/MainWindow.h"
#include "app/Tessel.h"
#include "app/Upload.h"
#include "core/GuiBridge.h"
#include "link/InterfaceGui.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"

#include <QTest>

#include <algorithm>

using Kind = ScriptedDialogService::Kind;
using Read = AppFixture::Read;

namespace {

const QString kVersions = QStringLiteral(
    "Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36\nTessel v1.6 - QTU v35\n"
    "Tessel v1.5 - QTU v34 and v33\nTessel v1.2 - QTU v32 and prior");
const QString kDone = QStringLiteral("Configuration uploaded correctly to controller.");
const QString kComError = QStringLiteral("Comunication Error");
const QString kCommError = QStringLiteral("Communication Error");
const QString kLinkLost = QStringLiteral("Connection interrupted, please check your connection.\nExiting now.");
const QString kWarning = QStringLiteral("Connection interrupted, press Ok to attempt reconnecting.");

constexpr int kProgramBase = 3 + 1;   // request index of the first program block

std::vector<Read> uploadRequests()
{
    std::vector<Read> r{{4, 361, 32}, {3, 7363, 1}, {4, 125, 4}, {6, 7789, 1}};
    for (int p = 0; p < 64; ++p)
        r.push_back({16, 115 * p, 90});
    r.push_back({16, 7361, 39});
    for (int s = 0; s < 8; ++s)
        r.push_back({16, 7405 + 48 * s, 32});
    r.push_back({6, 7789, 2});
    return r;
}

void freshRecords()
{
    opts_Options = opts_OptsData();
    seqs_Sequences = {};
    progs_TorqueLimitInd = 0;
}

// The firmware text of the controller identity (bytes 18 to 36, registers 370 on).
void setFirmware(sim::SimController &sim, const QByteArray &text)
{
    QByteArray bytes = text.leftJustified(20, '\0', true);
    for (int r = 0; r < 10; ++r)
        sim.setInputRegister(std::uint16_t(370 + r),
                             std::uint16_t(std::uint8_t(bytes[2 * r]) << 8 | std::uint8_t(bytes[2 * r + 1])));
}

std::vector<UtilityValue> &values(int program)
{
    return progs_Programs.at(std::size_t(program - 1)).valuesArray;
}

struct BadReplies {
    int fc;
    int first;
    int times;
    bool exception = false;   // an exception reply instead of a garbled one
};

void addBadReplies(sim::SimController &sim, const std::vector<BadReplies> &bad)
{
    for (const BadReplies &b : bad) {
        sim::FaultRule rule;
        rule.fault = b.exception ? sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE) : sim::Fault::badCrc();
        rule.functionCode = std::uint8_t(b.fc);
        rule.firstRegister = std::uint16_t(b.first);
        rule.times = b.times;
        sim.addFaultRule(rule);
    }
}

} // namespace

Q_DECLARE_METATYPE(std::vector<BadReplies>)

class TestUpload : public QObject {
    Q_OBJECT

private slots:
    void init() { freshRecords(); }

    void completeUpload_data();
    void completeUpload();
    void downloadThenUploadWritesBackWhatWasRead();
    void registersOfTheRecords();
    void refusalsBeforeAnyTraffic_data();
    void refusalsBeforeAnyTraffic();
    void firmwareText_data();
    void firmwareText();
    void failedRequests_data();
    void failedRequests();
    void passcodeChangedSinceTheScan();
    void lostLinkInPasscodeRead();
    void lostLinkInProgramWrite();
    void unknownScrewdriverModelIsReported();
    void windowManagerCloseIsIgnored();
};

void TestUpload::completeUpload_data()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("tcp") << false;
    QTest::newRow("ftdi serial") << true;
}

void TestUpload::completeUpload()
{
    QFETCH(bool, usb);
    AppFixture app;
    app.connect(usb);
    app.sim().setStrictRemoteProgramming(true);
    // Strict mode refuses a configuration write outside remote programming.
    QCOMPARE(app.sim().answerPdu({6, 0, 0, 0, 1}), (sim::Bytes{0x86, sim::EX_SERVER_DEVICE_FAILURE}));
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());

    QCOMPARE(app.reads(), uploadRequests());
    const auto frames = app.sim().requestFrames();
    auto expected = [&](const sim::Bytes &pdu) {
        return usb ? sim::rtuFrame(55, pdu) : sim::tcpFrame(1, 7, pdu);
    };
    QCOMPARE(frames[1], expected({0x03, 0x1C, 0xC3, 0x00, 0x01}));
    QCOMPARE(frames[3], expected({0x06, 0x1E, 0x6D, 0x00, 0x01}));
    QCOMPARE(frames[77], expected({0x06, 0x1E, 0x6D, 0x00, 0x02}));
    if (!usb) {
        // The TCP frames written out in full: MBAP header, then the request.
        QCOMPARE(frames[1], (sim::Bytes{0, 1, 0, 0, 0, 6, 7, 0x03, 0x1C, 0xC3, 0x00, 0x01}));
        QCOMPARE(frames[77], (sim::Bytes{0, 1, 0, 0, 0, 6, 7, 0x06, 0x1E, 0x6D, 0x00, 0x02}));
    }
    QCOMPARE(app.sim().remoteProgrammingWrites(), (std::vector<std::uint16_t>{1, 2}));
    QCOMPARE(app.sim().holdingRegister(7789), std::uint16_t(2));

    QCOMPARE(progress->value(), 75);
    QCOMPARE(progress->maximum(), 73);
    QVERIFY(popup->destroyed());
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Info));
    QCOMPARE(boxes[0].title, QStringLiteral("OK"));
    QCOMPARE(boxes[0].text, kDone);
    QVERIFY(boxes[0].windowOpen);
    const auto calls = app.dialogs().calls();
    QCOMPARE(int(calls[0].kind), int(Kind::YesNo));
    QCOMPARE(calls[0].title, QStringLiteral("Upload to QTU?"));
    QCOMPARE(calls[0].text, QStringLiteral("All programs, sequences, and general settings on the Drivon will be "
                                           "erased and replaced with the current Tessel configuration. Do you want "
                                           "to continue?"));
    QVERIFY(tessel_ConnectedSystemData()->connected());
    QVERIFY(tessel_InterfGui->MbConnAlive());
}

void TestUpload::downloadThenUploadWritesBackWhatWasRead()
{
    AppFixture app;
    // A few values off the plain image: another unit, sequence D, a program by angle.
    app.sim().setHoldingRegister(7373, 1);
    app.sim().setHoldingRegister(7371, 4);
    // Pre-value time and angle within the editor's limits (0.1 s, 1 degree at least): values
    // below them are corrected on the way, as they must be.
    for (int p = 0; p < 64; ++p) {
        app.sim().setHoldingRegister(std::uint16_t(115 * p + 33), std::uint16_t(1 + p % 7));
        app.sim().setHoldingRegister(std::uint16_t(115 * p + 35), std::uint16_t(1 + p));
    }
    app.connect();
    const auto before = app.sim().holdingRegisters(0, 7789);
    QVERIFY(app.download());
    QCOMPARE(app.dialogs().boxes().back().text, QStringLiteral("Configuration downloaded correctly from controller."));
    // Scribble over the configuration: the upload must put every register back.
    for (std::uint16_t r = 0; r < 7789; ++r)
        if (r != 7360 && r != 7363)
            app.sim().setHoldingRegister(r, 0xA5A5);
    app.dialogs().clearBoxes();
    app.sim().clearRequests();
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());
    QCOMPARE(app.dialogs().boxes().back().text, kDone);

    const auto after = app.sim().holdingRegisters(0, 7789);
    auto compareBlock = [&](int first, int count) {
        QString out;
        for (int r = first; r < first + count; ++r)
            if (after[std::size_t(r)] != before[std::size_t(r)])
                out += QStringLiteral("register %1: %2, read %3; ").arg(r).arg(after[std::size_t(r)]).arg(before[std::size_t(r)]);
        return out;
    };
    // The shown program went through its fields after the download (switched-off values reset,
    // values outside the fields' limits brought inside), so it goes back as the editor holds
    // it; every other program goes back as read, its torques in kgf.cm included.
    for (int p = 1; p < 64; ++p)
        QCOMPARE(compareBlock(115 * p, 90), QString());
    // Its torques, shown rounded in kgf.cm and stored back from the fields, keep what was read.
    QCOMPARE(compareBlock(0, 6), QString());
    QCOMPARE(compareBlock(12, 2), QString());
    // Timer mode goes back as 0: the download sets it so.
    QCOMPARE(after[7362], std::uint16_t(0));
    QCOMPARE(compareBlock(7361, 1), QString());
    QCOMPARE(compareBlock(7363, 37), QString());
    for (int s = 0; s < 8; ++s)
        QCOMPARE(compareBlock(7405 + 48 * s, 32), QString());
    // Registers between blocks are never written.
    QCOMPARE(after[90], std::uint16_t(0xA5A5));
    QCOMPARE(after[7400], std::uint16_t(0xA5A5));
    QCOMPARE(after[7405 + 32], std::uint16_t(0xA5A5));
}

void TestUpload::registersOfTheRecords()
{
    AppFixture app;
    app.connect();
    auto clearFlags = [](int p) {
        for (int k = 13; k <= 26; ++k)
            values(p)[std::size_t(k)] = std::int64_t(0);
    };
    // Program 2: downshift by angle 120.
    clearFlags(2);
    values(2)[13] = std::int64_t(2);
    values(2)[10] = std::int64_t(120);
    // Program 3: downshift by torque, 80.5 cNm.
    clearFlags(3);
    values(3)[13] = std::int64_t(1);
    values(3)[9] = std::int64_t(5000) * 65536 + 80;
    // Program 4: running torque off, the window times go x 1000.
    values(4)[50] = std::int64_t(0);
    values(4)[51] = 0.1;
    values(4)[52] = 0.4;
    // Program 5: mode 6 ("Time - Peak - Monitor") sends the window angles.
    values(5)[50] = std::int64_t(6);
    values(5)[53] = std::int64_t(30);
    values(5)[54] = std::int64_t(270);
    // Program 6: running-torque limits 12.5 and 13.5 cNm.
    values(6)[55] = std::int64_t(5000) * 65536 + 12;
    values(6)[56] = std::int64_t(5000) * 65536 + 13;
    // Programs 7 and 8: compensation.
    values(7)[49] = 1.001;
    values(8)[49] = 1.5;
    // Sequence A: step 2 holds program 5 but is disabled; link times 2, 101 and 100.
    seqs_Sequences[0].prgSeqs[0] = 1;
    seqs_Sequences[0].enable[0] = true;
    seqs_Sequences[0].prgSeqs[1] = 5;
    seqs_Sequences[0].enable[1] = false;
    seqs_Sequences[0].prgSeqsLinkTime[0] = 2;
    seqs_Sequences[0].prgSeqsLinkTime[1] = 101;
    seqs_Sequences[0].prgSeqsLinkTime[2] = 100;
    seqs_Sequences[0].prgSeqsLinkTime[3] = 50;
    // Settings: sequence H, a station name of 25 characters.
    opts_Options.arrayValue[opts_slotOf(optsdict_NrSeqDict)] = ParamValue(7);
    opts_Options.arrayValue[opts_slotOf(optsdict_StationNameDict)] = ParamValue(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));

    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());
    QCOMPARE(app.dialogs().boxes().back().text, kDone);

    const auto reg = [&](int r) { return int(app.sim().holdingRegister(std::uint16_t(r))); };
    const auto prog = [](int p, int offset) { return 115 * (p - 1) + offset; };
    struct Expect {
        const char *what;
        int reg;
        int value;
    };
    const Expect expects[] = {
        {"downshift angle, high", prog(2, 18), 0},
        {"downshift angle, low", prog(2, 19), 120},
        {"flags by angle", prog(2, 22), 0x4001},
        {"downshift torque, high", prog(3, 18), 5000},
        {"downshift torque, low", prog(3, 19), 80},
        {"flags by torque", prog(3, 22), 0x0001},
        {"mode 0", prog(4, 85), 0},
        {"window start time", prog(4, 86), 100},
        {"window end time", prog(4, 87), 400},
        {"mode 6", prog(5, 85), 6},
        {"window start angle", prog(5, 86), 30},
        {"window end angle", prog(5, 87), 270},
        {"running torque 12.5", prog(6, 88), 12},
        {"running torque 13.5", prog(6, 89), 14},
        {"compensation, high word", prog(7, 83), 0},
        {"compensation 1.001", prog(7, 84), 1001},
        {"compensation 1.5", prog(8, 84), 1500},
        {"step 2 disabled, step 1 program", 7405 + 8, 0x0100},
        {"link times 2 and 101", 7405 + 24, 0x0303},
        {"link times 100 and 50", 7405 + 25, 100 << 8 | 50},
        {"sequence H", 7371, 8},
        {"station name end", 7399, 'Y' << 8},
        {"station name start", 7387, 'A' << 8 | 'B'},
    };
    for (const Expect &e : expects)
        QVERIFY2(reg(e.reg) == e.value,
                 qPrintable(QStringLiteral("%1: register %2 holds %3, %4 expected")
                                .arg(QLatin1String(e.what)).arg(e.reg).arg(reg(e.reg)).arg(e.value)));
}

void TestUpload::refusalsBeforeAnyTraffic_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");   // empty: no box (the user said No)

    QTest::newRow("no controller") << "unscanned" << kComError
                                   << "No controller connected.\nClick 'Scan Now' to connect.";
    QTest::newRow("wrong passcode") << "locked:1234" << "Passcode Lock"
                                    << "Incorrect passcode, cannot proceed with the upload.";
    QTest::newRow("passcode cancelled") << "locked:cancel" << "Passcode Lock"
                                        << "Incorrect passcode, cannot proceed with the upload.";
    QTest::newRow("right passcode, then No") << "locked:7321" << QString() << QString();
    QTest::newRow("No") << "none" << QString() << QString();
    QTest::newRow("program number field") << "number:65" << "Error"
                                          << "Invalid Program Number. Save Current Program failed.";
    QTest::newRow("shown field not stored") << "empty torque" << "Error"
                                            << "Invalid value for \" Torque Target [Nm]\", program: 1";
    QTest::newRow("shared barcode") << "barcodes" << "Error"
                                    << "Error: Programs 3, 7, 12 have the same barcode set.\nUpload procedure aborted.";
    // A sequence barcode longer than 16 characters is refused as the save refuses it, not cut.
    QTest::newRow("sequence barcode too long")
        << "sequence barcode" << "Error"
        << "Error: Sequence C, Barcode: 17 characters, at most 16 fit\nUpload procedure aborted.";
    QTest::newRow("description too long")
        << "description" << "Error"
        << "Error: Program 5, Description: 31 characters, at most 30 fit\nUpload procedure aborted.";
    QTest::newRow("station name beyond Latin-1") << "station" << "Error" << "prefix:Error: General Settings, ";
}

void TestUpload::refusalsBeforeAnyTraffic()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, text);

    AppFixture app;
    if (setup.startsWith(QLatin1String("locked")))
        app.sim().setHoldingRegister(7364, 1);
    if (setup != QLatin1String("unscanned"))
        app.connect();
    if (setup == QLatin1String("locked:cancel"))
        app.dialogs().queueAnswer(std::optional<long long>());
    else if (setup.startsWith(QLatin1String("locked:")))
        app.dialogs().queueAnswer(std::optional<long long>(setup.mid(7).toLongLong()));
    if (setup.startsWith(QLatin1String("number:")))
        progs_CurrentProgramUpdVar->set(setup.mid(7));
    if (setup == QLatin1String("empty torque"))
        progsdict_TorqueTargDict.updateVar->set(QString());
    if (setup == QLatin1String("barcodes"))
        for (int p : {3, 7, 12})
            values(p)[45] = QStringLiteral("SAME");
    if (setup == QLatin1String("description"))
        values(5)[48] = QString(31, QLatin1Char('d'));
    if (setup == QLatin1String("sequence barcode"))
        seqs_Sequences[2].seqBarCode = QString(17, QLatin1Char('s')) + QString(3, QChar(0));
    if (setup == QLatin1String("station"))
        opts_Options.arrayValue[opts_slotOf(optsdict_StationNameDict)] = ParamValue(QStringLiteral("Stat\u0101on"));
    app.dialogs().queueAnswer(false);   // the question, if it comes
    const auto before = progs_Programs[0].valuesArray;

    QVERIFY(app.upload());
    QCOMPARE(int(app.sim().requestCount()), 0);
    QCOMPARE(tessel_ActiveWorkers(), 0);
    const auto boxes = app.dialogs().boxes();
    const auto calls = app.dialogs().calls();
    if (setup.startsWith(QLatin1String("locked"))) {
        QCOMPARE(int(calls[0].kind), int(Kind::Integer));
        QCOMPARE(calls[0].title, QStringLiteral("Passcode Lock"));
        QCOMPARE(calls[0].text, QStringLiteral("The connected controller is passcode protected.\n"
                                               "Please enter the passcode to proceed:"));
        QVERIFY(calls[0].masked);
    }
    if (title.isEmpty()) {
        QVERIFY(boxes.empty());
        QCOMPARE(int(calls.back().kind), int(Kind::YesNo));
        return;
    }
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, title);
    if (text.startsWith(QLatin1String("prefix:")))
        QVERIFY2(boxes[0].text.startsWith(text.mid(7)), qPrintable(boxes[0].text));
    else
        QCOMPARE(boxes[0].text, text);
    QCOMPARE(int(calls.back().kind), int(Kind::Error));   // no question after a refusal
    if (setup.startsWith(QLatin1String("locked")))
        QVERIFY(progs_Programs[0].valuesArray == before);   // nothing stored before the passcode
}

void TestUpload::firmwareText_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("passes");
    QTest::newRow("V1.37.0") << QByteArray("V1.37.0") << true;
    QTest::newRow("V1.36.9") << QByteArray("V1.36.9") << true;
    QTest::newRow("V1.38.0") << QByteArray("V1.38.0") << false;
    QTest::newRow("v36 without the dot") << QByteArray("v36.2") << false;
}

void TestUpload::firmwareText()
{
    QFETCH(QByteArray, firmware);
    QFETCH(bool, passes);
    AppFixture app;
    app.connect();
    setFirmware(app.sim(), firmware);
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());
    QCOMPARE(progsdict_ControllerVersionDict.updateVar->get(), passes ? QString::fromLatin1(firmware)
                                                                       : QStringLiteral("0"));
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    if (passes) {
        QCOMPARE(boxes[0].text, kDone);
        return;
    }
    QCOMPARE(int(app.sim().requestCount()), 1);
    QCOMPARE(boxes[0].title, kCommError);
    QCOMPARE(boxes[0].text, QStringLiteral("The connected controller version is %1.\nIt is incompatible with this "
                                           "Tessel version:\n")
                                    .arg(QString::fromLatin1(firmware))
                                + kVersions);
    QVERIFY(app.sim().remoteProgrammingWrites().empty());
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(popup->destroyed());
}

void TestUpload::failedRequests_data()
{
    QTest::addColumn<std::vector<BadReplies>>("bad");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("title");   // empty: the upload completes
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<std::vector<std::uint16_t>>("remoteWrites");

    using B = std::vector<BadReplies>;
    using W = std::vector<std::uint16_t>;
    const int always = sim::FaultRule::ALWAYS;
    QTest::newRow("program 5 good at its fourth attempt")
        << B{{16, 460, 3}} << 81 << QString() << QString() << true << W{1, 2};
    // Garbled, whole replies (the controller took each write): the count holds however long a
    // busy machine stalls the exchanges.
    QTest::newRow("7789 = 1 good at its fourth attempt")
        << B{{6, 7789, 3}} << 81 << QString() << QString() << true << W{1, 1, 1, 1, 2};
    QTest::newRow("program 10 refused")
        << B{{16, 1035, always, true}} << 3 + 1 + 9 + 4 << kComError << "Failed To Write Program 10" << true << W{1};
    QTest::newRow("7789 = 1 refused")
        << B{{6, 7789, always, true}} << 7 << kComError << "Failed To Write Remote Programming Register" << true << W{};
    QTest::newRow("settings refused")
        << B{{16, 7361, always}} << 3 + 1 + 64 + 4 << kComError << "Failed To Write Options" << true << W{1};
    QTest::newRow("sequence C refused")
        << B{{16, 7501, always}} << 3 + 1 + 64 + 1 + 2 + 4 << kComError << "Failed To Write Sequences" << true << W{1};
    QTest::newRow("controller identity")
        << B{{4, 361, always}} << 4 << kCommError
        << QStringLiteral("Failed to get Controller Data, upload cancelled.\nYou may have a controller version "
                          "incompatible with this Tessel version:\n") + kVersions
        << false << W{};
    QTest::newRow("passcode read") << B{{3, 7363, always}} << 5 << kCommError
                                   << "Failed to get Controller Data.\nPlease check your connection." << false << W{};
    QTest::newRow("screwdriver identity") << B{{4, 125, always}} << 6 << kCommError
                                          << "Failed to get Screwdriver Data.\nExiting Now." << false << W{};
}

void TestUpload::failedRequests()
{
    QFETCH(std::vector<BadReplies>, bad);
    QFETCH(int, requests);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, connected);
    QFETCH(std::vector<std::uint16_t>, remoteWrites);

    AppFixture app;
    app.connect(true);
    // Where every reply comes whole (a garbled one, not a short exception reply that the read
    // waits out), a machine too busy to answer within the link's usual two seconds must not add
    // a request of its own to the count.
    if (std::none_of(bad.begin(), bad.end(), [](const BadReplies &b) { return b.exception; })) {
        interface_Deadlines patient;
        patient.serialReadMs = 30000;
        tessel_InterfGui->link().setDeadlines(patient);
    }
    app.sim().setHoldingRegister(115 * 8 + 6, 0xBEEF);   // program 9's target angle
    addBadReplies(app.sim(), bad);
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());

    QCOMPARE(int(app.sim().requestCount()), requests);
    QCOMPARE(app.sim().remoteProgrammingWrites(), remoteWrites);
    QVERIFY(popup->destroyed());
    QCOMPARE(tessel_ConnectedSystemData()->connected(), connected);
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    if (title.isEmpty()) {
        QCOMPARE(boxes[0].text, kDone);
        QCOMPARE(progress->value(), 75);
        QCOMPARE(app.sim().holdingRegister(7789), std::uint16_t(2));
        return;
    }
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, title);
    QCOMPARE(boxes[0].text, text);
    QVERIFY(boxes[0].windowOpen);
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    // Nothing is written after a failure: 7789 stays at 1 once set, never 2.
    QVERIFY(app.sim().holdingRegister(7789) != 2);
    if (text == QLatin1String("Failed To Write Program 10"))
        QVERIFY(app.sim().holdingRegister(115 * 8 + 6) != 0xBEEF);   // program 9 was written
}

void TestUpload::passcodeChangedSinceTheScan()
{
    AppFixture app;
    app.connect();
    app.sim().setHoldingRegister(7363, 1111);   // the lock stays off
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());
    QCOMPARE(app.reads(), (std::vector<Read>{{4, 361, 32}, {3, 7363, 1}}));
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Passcode Lock"));
    QCOMPARE(boxes[0].text, QStringLiteral("Incorrect passcode, cannot proceed with the upload."));
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(popup->destroyed());
}

void TestUpload::lostLinkInPasscodeRead()
{
    AppFixture app;
    app.connect();
    // The link breaks while the identity read is under way: its reply is held until the worker
    // is inside the exchange, and the link closes as soon as the exchange lets go of it. The
    // worker shows the identity on the GUI thread before it reads the passcode, so the passcode
    // read finds the link gone.
    app.sim().setFaultForRequest(0, sim::Fault::hold());
    app.dialogs().queueAnswer(true);
    tessel_BtnUpl->invoke();
    QVERIFY(QTest::qWaitFor([&] { return app.sim().heldReplies() > 0; }, 30000));
    app.sim().releaseHeldReply();
    tessel_InterfGui->link().closeSocketKeepingReference();
    QVERIFY(app.waitForWorkers());
    tessel_JoinWorkers();

    QCOMPARE(app.reads(), (std::vector<Read>{{4, 361, 32}}));
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, kCommError);
    QCOMPARE(boxes[0].text, kLinkLost);
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(popup->destroyed());
}

void TestUpload::lostLinkInProgramWrite()
{
    AppFixture app;
    app.connect();
    // Program 3's write is held until the worker is inside its exchange; the link closes as
    // soon as that exchange lets go of it, before program 4 is taken on the GUI thread.
    app.sim().setFaultForRequest(std::size_t(kProgramBase + 2), sim::Fault::hold());
    app.sim().refuseConnections(3);   // every reconnection breaks at once
    app.dialogs().queueAnswer(true);
    tessel_BtnUpl->invoke();
    QVERIFY(QTest::qWaitFor([&] { return app.sim().heldReplies() > 0; }, 30000));
    app.sim().releaseHeldReply();
    tessel_InterfGui->link().closeSocketKeepingReference();
    QVERIFY(app.waitForWorkers());
    tessel_JoinWorkers();

    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(int(boxes[0].kind), int(Kind::Warning));
    QCOMPARE(boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(boxes[0].text, kWarning);
    QCOMPARE(int(boxes[1].kind), int(Kind::Error));
    QCOMPARE(boxes[1].title, kCommError);
    QCOMPARE(boxes[1].text, kLinkLost);
    QCOMPARE(app.sim().remoteProgrammingWrites(), (std::vector<std::uint16_t>{1}));
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(popup->destroyed());
}

void TestUpload::unknownScrewdriverModelIsReported()
{
    AppFixture app;
    app.connect();
    app.sim().setInputRegister(125, 11);
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());
    QCOMPARE(int(app.sim().requestCount()), 3);
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, QStringLiteral("Error"));
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("The upload stopped: ")), qPrintable(boxes[0].text));
    QVERIFY(boxes[0].text.contains(QLatin1String("11")));
    QVERIFY(popup->destroyed());
    // The record is kept and the link stays as it was.
    QVERIFY(tessel_ConnectedSystemData()->connected());
    QCOMPARE(tessel_ConnectedSystemData()->screwdriverModel, std::optional<std::int64_t>(11));
    QVERIFY(tessel_InterfGui->MbConnAlive());
}

void TestUpload::windowManagerCloseIsIgnored()
{
    // Program 10's write is held: the worker is inside its exchange for as long as the window
    // is tried.
    AppFixture app;
    app.connect();
    app.sim().setFaultForRequest(std::size_t(kProgramBase + 10), sim::Fault::hold());
    app.dialogs().queueAnswer(true);
    tessel_BtnUpl->invoke();
    QVERIFY(QTest::qWaitFor([&] { return app.sim().heldReplies() > 0; }, 30000));
    QWidget *window = popup->window();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Uploading"));
    QCOMPARE(window->pos(), tessel_Root->pos() + QPoint(20, 20));
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    app.sim().releaseHeldReply();
    QVERIFY(app.waitForWorkers());
    tessel_JoinWorkers();
    QVERIFY(popup->destroyed());
    QCOMPARE(app.dialogs().boxes().back().text, kDone);
}

QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
