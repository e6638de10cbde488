// The download of the whole configuration against the simulated controller: the requests in
// order, what lands in the records and the editor, the firmware check, the retry arithmetic of
// each block, a lost link, the checks after the reads, and the worker's end in every case.

#include "support_app.h"

#include "SimControllerImage.h"
#include "app/ConnectedSystem.h"
#include "app/Download.h"
#include "app/MainWindow.h"
#include "app/ProgramEditor.h"
#include "app/Tessel.h"
#include "core/GuiBridge.h"
#include "files/QtuRecords.h"
#include "link/InterfaceGui.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"

#include <QCloseEvent>
#include <QTest>

using Kind = ScriptedDialogService::Kind;
using Read = AppFixture::Read;

// Bad replies for the requests a rule picks: function code, first register, how many times.
struct BadReplies {
    int fc;
    int first;
    int times;
};
Q_DECLARE_METATYPE(std::vector<BadReplies>)

namespace {

const QString kVersions = QStringLiteral(
    "Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36\nTessel v1.6 - QTU v35\n"
    "Tessel v1.5 - QTU v34 and v33\nTessel v1.2 - QTU v32 and prior");
const QString kDone = QStringLiteral("Configuration downloaded correctly from controller.");

// Request index of each block in a download without retries.
constexpr int kSettings2 = 1;
constexpr int programRequest(int p) { return 2 + p; }

QString padded(const QString &text, int width)
{
    return text + QString(width - text.size(), QChar(0));
}

const UtilityValue &slot(int program, int k)
{
    return progs_Programs.at(std::size_t(program)).valuesArray.at(std::size_t(k));
}

std::int64_t intSlot(int program, int k)
{
    return std::get<std::int64_t>(slot(program, k));
}

double realSlot(int program, int k)
{
    return std::get<double>(slot(program, k));
}

QString textSlot(int program, int k)
{
    return std::get<QString>(slot(program, k));
}

ParamValue setting(const ParamDesc &d)
{
    return opts_Options.arrayValue[opts_slotOf(d)];
}

// The words of a text as the controller holds it: one character a byte, high byte first.
std::vector<std::uint16_t> textWords(const QByteArray &text, int bytes)
{
    QByteArray field = text.left(bytes);
    field.resize(bytes + bytes % 2, '\0');
    std::vector<std::uint16_t> words;
    for (int i = 0; i < field.size(); i += 2)
        words.push_back(std::uint16_t(std::uint8_t(field[i]) << 8 | std::uint8_t(field[i + 1])));
    return words;
}

QString withoutPadding(QString text)
{
    while (text.endsWith(QChar(0)) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Register 68 of a program block starts its 30-character description; register 0 of a
// sequence block its 16-character barcode.
constexpr int kDescriptionRegister = 68;
constexpr int kDescriptionSlot = 48;

// Every program and sequence of the controller told apart by a text of its own.
void markEveryBlock(sim::SimController &sim)
{
    for (int p = 0; p < 64; ++p)
        sim.setHoldingRegisters(std::uint16_t(115 * p + kDescriptionRegister),
                                textWords(QStringLiteral("Controller program %1").arg(p + 1).toLatin1(), 30));
    for (int s = 0; s < 8; ++s)
        sim.setHoldingRegisters(std::uint16_t(7405 + 48 * s), textWords(QStringLiteral("SEQ-%1").arg(s).toLatin1(), 16));
}

// Everything a failed download must leave as it was: the records, what the editor and the
// identity fields show, and the connected-system record.
struct Everything {
    files_Records records;
    QStringList shown;
    int shownProgram = 0;
    tessel_ConnectedSystem system;

    static Everything now()
    {
        Everything e;
        e.records = files_snapshot();
        for (const ParamDesc &d : progsdict_Dictionaries)
            e.shown << (d.updateVar ? d.updateVar->get() : QString());
        for (const ParamDesc *d : identityFields())
            e.shown << d->updateVar->get();
        e.shown << progs_CurrentProgramUpdVar->get();
        e.shownProgram = tessel_ProgGui->shownProgram();
        e.system = *tessel_ConnectedSystemData();
        return e;
    }

    static std::vector<const ParamDesc *> identityFields()
    {
        return {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict, &progsdict_SFatCDict,
                &progsdict_ControllerMacAddrDict, &progsdict_ControllerVersionDict, &progsdict_StationNameDict};
    }
};

bool sameSystem(const tessel_ConnectedSystem &a, const tessel_ConnectedSystem &b)
{
    return a.screwdriverModel == b.screwdriverModel && a.screwdriverSN == b.screwdriverSN && a.fatC == b.fatC
           && a.controllerSN == b.controllerSN && a.controllerVersion == b.controllerVersion
           && a.stationName == b.stationName && a.guestPwEnable == b.guestPwEnable
           && a.guestPwValue == b.guestPwValue;
}

// Fresh records for each test: the download writes into the program's one set of records.
void freshRecords()
{
    opts_Options = opts_OptsData();
    seqs_Sequences = {};
    progs_TorqueLimitInd = 0;
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

private slots:
    void init() { freshRecords(); }

    void completeDownload_data();
    void completeDownload();
    void keyCodes_data();
    void keyCodes();
    void retryArithmetic_data();
    void retryArithmetic();
    void lostLink_data();
    void lostLink();
    void linkLostAtTheControllerIdentity();
    void barcodeWarningEndsTheDownload();
    void selectionWarningTurnsSelectionsOff();
    void textsStrippedOnlyInShownProgram_data();
    void textsStrippedOnlyInShownProgram();
    void torquesShownInTheSettingsUnit();
    void optionOutsideItsListIsShownAsDefault();
    void programNumberOutOfRangeShowsTheShownProgram_data();
    void programNumberOutOfRangeShowsTheShownProgram();
    void failedDownloadChangesNothing_data();
    void failedDownloadChangesNothing();
    void lateRepliesShiftNothing_data();
    void lateRepliesShiftNothing();
    void windowManagerCloseIsIgnored();
    void quittingEndsTheWorker();
};

void TestDownload::completeDownload_data()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("tcp") << false;
    QTest::newRow("ftdi serial") << true;
}

void TestDownload::completeDownload()
{
    QFETCH(bool, usb);
    AppFixture app;
    app.connect(usb);
    const bool enableBefore = seqs_Sequences[0].enable[5];
    QVERIFY(app.download());

    QCOMPARE(app.reads(), downloadReads());
    QCOMPARE(progress->value(), 74);
    QCOMPARE(progress->maximum(), 73);
    QVERIFY(popup->destroyed());
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Info));
    QCOMPARE(boxes[0].title, QStringLiteral("OK"));
    QCOMPARE(boxes[0].text, kDone);
    QVERIFY(!boxes[0].windowOpen);
    QVERIFY(tessel_InterfGui->MbConnAlive());

    // Settings, from the words of the controller image.
    QCOMPARE(opts_Options.arrayValue[0], ParamValue(10));
    QCOMPARE(setting(optsdict_GuestPwSetDict), ParamValue(7321));
    QCOMPARE(setting(optsdict_TimerModeDict), ParamValue(0));
    QCOMPARE(setting(optsdict_NrSeqDict), ParamValue(0));
    QCOMPARE(setting(optsdict_NrPrgDict), ParamValue(1));
    QCOMPARE(setting(optsdict_BuzzerSoundDict), ParamValue(1));
    QCOMPARE(setting(optsdict_PrintStringFormatDict), ParamValue(1));   // CSV: records
    QCOMPARE(setting(optsdict_StationNameDict), ParamValue(padded("LINE 4 STATION 2", 25)));

    // Program 1 (shown), 2 (downshift by angle), 3 (angle window), 4 (fractional torque).
    QCOMPARE(intSlot(0, 0), 100);
    QCOMPARE(intSlot(0, 3), 360);
    QCOMPARE(intSlot(0, 9), 80);
    QCOMPARE(intSlot(0, 10), 0);
    QCOMPARE(intSlot(0, 13), 1);
    QCOMPARE(intSlot(0, 14), 1);
    QCOMPARE(intSlot(0, 15), 0);
    QCOMPARE(intSlot(0, 20), 1);
    QCOMPARE(intSlot(0, 22), 1);
    QCOMPARE(realSlot(0, 27), 0.3);
    QCOMPARE(realSlot(0, 30), 8.0);
    QCOMPARE(realSlot(0, 49), 1.0);
    QCOMPARE(realSlot(0, 51), 0.1);
    QCOMPARE(realSlot(0, 52), 0.4);
    QCOMPARE(intSlot(0, 53), 0);
    QCOMPARE(intSlot(0, 54), 900);
    QCOMPARE(textSlot(0, 48), QStringLiteral("Program 01"));
    QCOMPARE(intSlot(1, 13), 2);
    QCOMPARE(intSlot(1, 9), 0);
    QCOMPARE(intSlot(1, 10), 90);
    QCOMPARE(textSlot(1, 48), padded("Program 02", 30));
    QCOMPARE(intSlot(2, 50), 5);
    QCOMPARE(intSlot(2, 53), 30);
    QCOMPARE(intSlot(2, 54), 270);
    QCOMPARE(realSlot(2, 51), 0.0);
    QCOMPARE(realSlot(2, 52), 2.0);
    QCOMPARE(intSlot(2, 55), 50);
    QCOMPARE(intSlot(2, 56), 150);
    QCOMPARE(intSlot(3, 0), 4500 * 65536 + 123);
    QCOMPARE(textSlot(4, 45), padded("BC-0005", 16));
    QCOMPARE(textSlot(4, 48), QStringLiteral("Panel screws M4 x 12, cover 2A"));

    // Sequences A and B.
    const seqs_SingleSequence &a = seqs_Sequences[0];
    QCOMPARE(a.prgSeqs[0], 1);
    QCOMPARE(a.prgSeqs[2], 3);
    QCOMPARE(a.prgSeqs[3], 0);
    QVERIFY(a.enable[0] && a.enable[1] && a.enable[2]);
    QCOMPARE(a.enable[5], enableBefore);
    QCOMPARE(a.prgSeqsLinks[0], 1);
    QCOMPARE(a.prgSeqsLinks[1], 2);
    QCOMPARE(a.prgSeqsLinkTime[0], 10);
    QCOMPARE(a.prgSeqsLinkTime[2], 20);
    QCOMPARE(a.prgSeqsLinkTime[15], 3);
    QCOMPARE(seqs_Sequences[1].seqBarCode, padded("SEQ-B", 16));
    QCOMPARE(seqs_Sequences[1].prgSeqs[1], 5);

    // Identity read again.
    QCOMPARE(progsdict_ScrewdriverModelDict.updateVar->get(), QStringLiteral("NXD-R15"));
    QCOMPARE(progsdict_ControllerVersionDict.updateVar->get(), QStringLiteral("V1.36.2"));
    QVERIFY(tessel_ConnectedSystemData()->connected());
}

void TestDownload::keyCodes_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<QString>("text");   // empty: the download goes on
    QTest::newRow("8")
        << 8
        << QStringLiteral("The connected controller does not have firmware version v36.\nTo import and convert the "
                          "configuration, you must save it to a USB drive on the controller itself, then import it "
                          "on Tessel using the 'Open File' button.\nIf you do not wish to convert the data, please "
                          "use the appropriate Tessel software version for your controller version:\n")
               + kVersions;
    QTest::newRow("9") << 9 << QString();
    QTest::newRow("10") << 10 << QString();
    QTest::newRow("11") << 11
                        << QStringLiteral("The connected controller has a newer firmware than this Tessel version "
                                          "supports.\nPlease download the latest Tessel from "
                                          "https://www.example.com/tessel\n")
                               + kVersions;
}

void TestDownload::keyCodes()
{
    QFETCH(int, keyCode);
    QFETCH(QString, text);
    AppFixture app;
    app.sim().setHoldingRegister(7360, std::uint16_t(keyCode));
    app.sim().setHoldingRegister(7363, 4444);
    app.connect();
    const auto programBefore = progs_Programs[0].valuesArray;
    QVERIFY(app.download());

    QCOMPARE(opts_Options.arrayValue[0], ParamValue(keyCode));
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    if (text.isEmpty()) {
        QCOMPARE(boxes[0].text, kDone);
        QCOMPARE(setting(optsdict_GuestPwSetDict), ParamValue(4444));
        return;
    }
    QCOMPARE(int(app.sim().requestCount()), 1);
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, QStringLiteral("Incompatible version"));
    QCOMPARE(boxes[0].text, text);
    QVERIFY(boxes[0].windowOpen);
    QVERIFY(popup->destroyed());
    QCOMPARE(setting(optsdict_GuestPwSetDict), opts_OptsData().arrayValue[opts_slotOf(optsdict_GuestPwSetDict)]);
    QVERIFY(progs_Programs[0].valuesArray == programBefore);
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(tessel_ConnectedSystemData()->connected());
}

void TestDownload::retryArithmetic_data()
{
    QTest::addColumn<std::vector<BadReplies>>("bad");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("title");            // empty: the download completes
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connected");

    const QString com = QStringLiteral("Comunication Error");
    const QString comm = QStringLiteral("Communication Error");
    const QString settings = QStringLiteral("Failed to get General Settings data.\nExiting Now.");
    using B = std::vector<BadReplies>;
    QTest::newRow("settings 1: 3 bad, then good") << B{{3, 7360, 3}} << 79 << QString() << QString() << true;
    QTest::newRow("settings 1: 4 bad") << B{{3, 7360, 4}} << 4 << com << settings << true;
    QTest::newRow("settings 2: 4 bad") << B{{3, 7376, 4}} << 5 << com << settings << true;
    QTest::newRow("program 5: 4 bad, then good") << B{{3, 460, 4}} << 80 << QString() << QString() << true;
    QTest::newRow("program 5: always bad") << B{{3, 460, sim::FaultRule::ALWAYS}} << 11 << com
                                           << "Failed to get Program Data 5.\nExiting Now" << true;
    // Block 2 answered at its fourth request leaves three bad replies to the first program.
    QTest::newRow("program 1 after 3 bad in settings 2")
        << B{{3, 7376, 3}, {3, 0, 2}} << 7 << com << "Failed to get Program Data 1.\nExiting Now" << true;
    // Bad replies count over the whole sequence step: A, B and C once each, then D.
    QTest::newRow("sequences: 4 bad in all")
        << B{{3, 7405, 1}, {3, 7453, 1}, {3, 7501, 1}, {3, 7549, 1}} << 73 << com
        << "Failed to get SequenceD data.\nExiting Now." << true;
    QTest::newRow("sequences: 3 bad in all")
        << B{{3, 7405, 1}, {3, 7453, 1}, {3, 7501, 1}} << 79 << QString() << QString() << true;
    QTest::newRow("screwdriver identity: always bad") << B{{4, 125, sim::FaultRule::ALWAYS}} << 78 << comm
                                                     << "Failed to get Screwdriver Data.\nExiting Now." << false;
    QTest::newRow("controller identity: always bad")
        << B{{4, 361, sim::FaultRule::ALWAYS}} << 79 << comm
        << QStringLiteral("Failed to get Controller Data.\nYou may have a controller version incompatible with this "
                          "Tessel version:\n") + kVersions
        << false;
}

void TestDownload::retryArithmetic()
{
    QFETCH(std::vector<BadReplies>, bad);
    QFETCH(int, requests);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, connected);

    AppFixture app;
    app.connect(true);
    // Every reply here comes whole: a machine too busy to answer within the link's usual two
    // seconds must not add a request of its own to the count.
    interface_Deadlines patient;
    patient.serialReadMs = 30000;
    tessel_InterfGui->link().setDeadlines(patient);
    for (const BadReplies &b : bad) {
        sim::FaultRule rule;
        rule.fault = sim::Fault::badCrc();
        rule.functionCode = std::uint8_t(b.fc);
        rule.firstRegister = std::uint16_t(b.first);
        rule.times = b.times;
        app.sim().addFaultRule(rule);
    }
    QVERIFY(app.download());

    QCOMPARE(int(app.sim().requestCount()), requests);
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(popup->destroyed());
    QCOMPARE(tessel_ConnectedSystemData()->connected(), connected);
    if (title.isEmpty()) {
        QCOMPARE(boxes[0].text, kDone);
        QCOMPARE(progress->value(), 74);
        return;
    }
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, title);
    QCOMPARE(boxes[0].text, text);
    QVERIFY(!tessel_InterfGui->MbConnAlive());
}

void TestDownload::lostLink_data()
{
    QTest::addColumn<int>("resets");   // reconnections the controller resets at once
    QTest::newRow("third reconnection holds") << 2;
    QTest::newRow("every reconnection fails") << 3;
}

void TestDownload::lostLink()
{
    QFETCH(int, resets);
    AppFixture app;
    app.connect();
    app.sim().refuseConnections(resets);
    // The link breaks under the download before the first program block: the second settings
    // block is held until the worker is inside its exchange, and the link closes as soon as
    // that exchange lets go of it. The worker has all the programs still to read.
    app.sim().setFaultForRequest(std::size_t(kSettings2), sim::Fault::hold());
    tessel_BtnDnwl->invoke();
    QVERIFY(QTest::qWaitFor([&] { return app.sim().heldReplies() > 0; }, 30000));
    app.sim().releaseHeldReply();
    tessel_InterfGui->link().closeSocketKeepingReference();
    QVERIFY(app.waitForWorkers());
    tessel_JoinWorkers();

    const auto boxes = app.dialogs().boxes();
    QVERIFY(!boxes.empty());
    QCOMPARE(int(boxes[0].kind), int(Kind::Warning));
    QCOMPARE(boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(boxes[0].text, QStringLiteral("Connection interrupted, press Ok to attempt reconnecting."));
    QCOMPARE(boxes.size(), std::size_t(2));
    QVERIFY(tessel_ConnectedSystemData()->connected());
    if (resets < 3) {
        QCOMPARE(boxes[1].text, kDone);
        return;
    }
    QCOMPARE(int(boxes[1].kind), int(Kind::Error));
    QCOMPARE(boxes[1].title, QStringLiteral("Comunication Error"));
    QCOMPARE(boxes[1].text, QStringLiteral("Connection interrupted, please check your connection.\nExiting now."));
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QVERIFY(popup->destroyed());
}

// The controller hangs up at the download's last read, the controller identity, which is read
// without reconnecting: the box says the connection was interrupted, the link closes and the
// controller is forgotten, as when the link is lost at any other step; memory keeps what it held.
void TestDownload::linkLostAtTheControllerIdentity()
{
    AppFixture app;
    app.connect();
    app.sim().setHoldingRegister(kDescriptionRegister, 0x4142);   // a download would change memory
    const QByteArray configuration = files_encodeQtu(files_snapshot()).bytes;
    app.sim().addFaultRule({sim::Fault::dropConnection(), sim::FC_READ_INPUT_REGISTERS, 361, 1});
    QVERIFY(app.download());

    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].title, QStringLiteral("Communication Error"));
    QCOMPARE(boxes[0].text, QStringLiteral("Connection interrupted, please check your connection.\nExiting now."));
    QVERIFY(popup->destroyed());
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QVERIFY(!tessel_InterfGui->link().hasSocket());
    QCOMPARE(files_encodeQtu(files_snapshot()).bytes, configuration);
}

void TestDownload::barcodeWarningEndsTheDownload()
{
    AppFixture app;
    for (int p : {1, 2})
        app.sim().setHoldingRegisters(std::uint16_t(115 * p + 56), {0x4455, 0x5000});   // "DUP"
    app.sim().setHoldingRegister(7367, 1);   // an invalid selection too, never reported
    app.connect();
    QVERIFY(app.download());
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Warning));
    QCOMPARE(boxes[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes[0].text, QStringLiteral("Warning: Programs 2, 3 have the same barcode set.\n"
                                           "An invalid configuration has been downloaded."));
    QVERIFY(!boxes[0].windowOpen);
    QCOMPARE(textSlot(2, 45), padded("DUP", 16));
    QCOMPARE(setting(optsdict_RemoteSeqDict), ParamValue(1));
}

void TestDownload::selectionWarningTurnsSelectionsOff()
{
    AppFixture app;
    app.sim().setHoldingRegister(7367, 1);   // sequence selection without sequence screw mode
    app.connect();
    QVERIFY(app.download());
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Warning));
    QCOMPARE(boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(boxes[0].text,
             QStringLiteral("Warning: Invalid REMOTE PRG - REMOTE SEQ - VELX - BARCODE combination downloaded.\n"
                            "Those parameter will be truned off to prevent the defining of an invalid configuration.\n"
                            "The remaining parameters like Torques, Angles, Speeds, etc. will be kept as downloaded."));
    QCOMPARE(setting(optsdict_RemoteSeqDict), ParamValue(0));
    QCOMPARE(intSlot(0, 0), 100);
}

void TestDownload::textsStrippedOnlyInShownProgram_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<int>("shown");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("1") << "1" << 0;
    QTest::newRow("2") << "2" << 1;
}

void TestDownload::textsStrippedOnlyInShownProgram()
{
    QFETCH(QString, selector);
    QFETCH(int, shown);
    AppFixture app;
    app.connect();
    progs_CurrentProgramUpdVar->set(selector);
    QVERIFY(app.download());
    for (int p = 0; p < 3; ++p) {
        const QString name = QStringLiteral("Program %1").arg(p + 1, 2, 10, QLatin1Char('0'));
        QCOMPARE(textSlot(p, 48), p == shown ? name : padded(name, 30));
        QCOMPARE(textSlot(p, 45), p == shown ? QString() : padded(QString(), 16));
    }
    QCOMPARE(progsdict_DescProgDict.updateVar->get(), QStringLiteral("Program %1").arg(shown + 1, 2, 10, QLatin1Char('0')));
}

void TestDownload::torquesShownInTheSettingsUnit()
{
    AppFixture app;
    app.sim().setHoldingRegister(7373, 2);   // lbf.in
    app.connect();
    QVERIFY(app.download());
    QCOMPARE(progs_TorqueLimitInd.load(), 2);
    // 100 cNm is 8.8507 lbf.in.
    QCOMPARE(progsdict_TorqueTargDict.updateVar->get().toDouble(), 8.85);
    QCOMPARE(app.dialogs().boxes().back().text, kDone);
}

void TestDownload::optionOutsideItsListIsShownAsDefault()
{
    // Program 1's torque-or-angle control holds 7, which no option has: the field shows its
    // default, the record keeps what the controller holds, and the download ends as usual.
    AppFixture app;
    app.sim().setHoldingRegister(20, 7);
    app.connect();
    QVERIFY(app.download());
    QCOMPARE(intSlot(0, 11), 7);
    QCOMPARE(progsdict_TAControlDict.updateVar->get(), QStringLiteral("Torque Control"));
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, kDone);
}

void TestDownload::programNumberOutOfRangeShowsTheShownProgram_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("65") << "65";
    QTest::newRow("99") << "99";
    QTest::newRow("-3") << "-3";
    QTest::newRow("not a number") << "x7";
}

void TestDownload::programNumberOutOfRangeShowsTheShownProgram()
{
    // A number typed into the selector and never taken: the download shows the program the
    // editor showed, completes as usual, and later stores go to that program's record.
    QFETCH(QString, typed);
    AppFixture app;
    app.connect();
    tessel_ProgGui->showProgram(2);
    progs_CurrentProgramUpdVar->set(typed);
    QVERIFY(app.download());
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Info));
    QCOMPARE(boxes[0].text, kDone);
    QCOMPARE(tessel_ProgGui->shownProgram(), 3);
    QCOMPARE(progs_CurrentProgramUpdVar->get(), QStringLiteral("3"));
    QCOMPARE(progsdict_DescProgDict.updateVar->get(), QStringLiteral("Program 03"));
    QCOMPARE(textSlot(2, kDescriptionSlot), QStringLiteral("Program 03"));
    QCOMPARE(textSlot(0, kDescriptionSlot), padded("Program 01", 30));
    QVERIFY(popup->destroyed());
}

void TestDownload::failedDownloadChangesNothing_data()
{
    QTest::addColumn<int>("fc");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("forgetsController");

    const QString settings = QStringLiteral("Failed to get General Settings data.\nExiting Now.");
    QTest::newRow("settings block 1") << 3 << 7360 << settings << false;
    QTest::newRow("settings block 2") << 3 << 7376 << settings << false;
    QTest::newRow("program 37") << 3 << 115 * 36 << QStringLiteral("Failed to get Program Data 37.\nExiting Now")
                                << false;
    QTest::newRow("program 64") << 3 << 115 * 63 << QStringLiteral("Failed to get Program Data 64.\nExiting Now")
                                << false;
    QTest::newRow("sequence C") << 3 << 7501 << QStringLiteral("Failed to get SequenceC data.\nExiting Now.") << false;
    QTest::newRow("screwdriver identity") << 4 << 125 << QStringLiteral("Failed to get Screwdriver Data.\nExiting Now.")
                                          << true;
    QTest::newRow("controller identity")
        << 4 << 361
        << QStringLiteral("Failed to get Controller Data.\nYou may have a controller version incompatible with this "
                          "Tessel version:\n") + kVersions
        << true;
}

void TestDownload::failedDownloadChangesNothing()
{
    // A download that fails at any block leaves the configuration, the editor and the identity
    // exactly as they were: none of the blocks read before the failure lands anywhere. The
    // identity reads' failures forget the controller, as a failed scan does.
    QFETCH(int, fc);
    QFETCH(int, first);
    QFETCH(QString, text);
    QFETCH(bool, forgetsController);

    AppFixture app;
    app.connect(true);   // a bad CRC makes a bad reply on the serial line
    tessel_ProgGui->showProgram(4);
    progs_CurrentProgramUpdVar->set(QStringLiteral("5"));
    // The controller now holds another configuration and another screwdriver than the tool shows.
    markEveryBlock(app.sim());
    app.sim().setHoldingRegister(7373, 2);
    app.sim().setInputRegisters(125, {5, 0, 77, 12});
    const Everything before = Everything::now();

    sim::FaultRule rule;
    rule.fault = sim::Fault::badCrc();
    rule.functionCode = std::uint8_t(fc);
    rule.firstRegister = std::uint16_t(first);
    rule.times = sim::FaultRule::ALWAYS;
    app.sim().addFaultRule(rule);
    QVERIFY(app.download());

    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Error));
    QCOMPARE(boxes[0].text, text);
    QVERIFY(popup->destroyed());

    const Everything after = Everything::now();
    QVERIFY(after.records.settings == before.records.settings);
    QVERIFY(after.records.sequences == before.records.sequences);
    for (std::size_t p = 0; p < before.records.programs.size(); ++p)
        QVERIFY2(after.records.programs[p] == before.records.programs[p], qPrintable(QString::number(p + 1)));
    QCOMPARE(after.records.torqueUnit, before.records.torqueUnit);
    QCOMPARE(progs_TorqueLimitInd.load(), before.records.torqueUnit);
    QCOMPARE(after.shownProgram, before.shownProgram);
    const qsizetype params = qsizetype(progsdict_Dictionaries.size());
    QCOMPARE(after.shown.mid(0, params), before.shown.mid(0, params));
    QCOMPARE(after.shown.last(), before.shown.last());
    if (!forgetsController) {
        QCOMPARE(after.shown, before.shown);
        QVERIFY(sameSystem(after.system, before.system));
        return;
    }
    // Forgotten: no controller counts as connected, and the identity fields show no one's.
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    for (const ParamDesc *d : Everything::identityFields())
        QCOMPARE(d->updateVar->get(), progsdict_DefaultText(*d));
}

void TestDownload::lateRepliesShiftNothing_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("unpaced") << 0;
    QTest::newRow("paced at 9600 baud") << 9600;
}

void TestDownload::lateRepliesShiftNothing()
{
    // Over the serial line the controller answers three program reads once each beyond the
    // 2 s time-out (2.1, 2.5 and 3.5 s late), then normally. Each late program is read again
    // and every program and sequence holds its own block: an RTU read reply names no
    // register, so a late reply taken for the next request would shift every later one.
    QFETCH(int, baud);
    AppFixture app;
    app.connect(true);
    markEveryBlock(app.sim());
    app.sim().setBaud(baud);
    const std::vector<std::pair<int, int>> late{{10, 2100}, {37, 2500}, {50, 3500}};   // program, ms
    for (const auto &[program, ms] : late)
        app.sim().addFaultRule({sim::Fault::delay(ms), std::uint8_t(3), std::uint16_t(115 * (program - 1)), 1});
    QVERIFY(app.download(180000));

    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(int(boxes[0].kind), int(Kind::Info));
    QCOMPARE(boxes[0].text, kDone);
    for (int p = 0; p < 64; ++p)
        QCOMPARE(withoutPadding(textSlot(p, kDescriptionSlot)), QStringLiteral("Controller program %1").arg(p + 1));
    for (int s = 0; s < 8; ++s)
        QCOMPARE(withoutPadding(seqs_Sequences[std::size_t(s)].seqBarCode), QStringLiteral("SEQ-%1").arg(s));

    // The reads of a complete download, each late program asked twice in a row.
    std::vector<Read> expected = downloadReads();
    for (auto it = late.rbegin(); it != late.rend(); ++it) {
        const auto at = expected.begin() + 2 + (it->first - 1);
        expected.insert(at, *at);
    }
    QCOMPARE(app.reads(), expected);
}

void TestDownload::windowManagerCloseIsIgnored()
{
    // Program 10's reply is held: the worker is inside its exchange for as long as the window
    // is tried.
    AppFixture app;
    app.connect();
    app.sim().setFaultForRequest(std::size_t(programRequest(10)), sim::Fault::hold());
    tessel_BtnDnwl->invoke();
    QVERIFY(QTest::qWaitFor([&] { return app.sim().heldReplies() > 0; }, 30000));
    QCOMPARE(app.sim().requestCount(), std::size_t(programRequest(10)) + 1);
    QWidget *window = popup->window();
    QVERIFY(window);
    QVERIFY(!window->close());
    QVERIFY(!popup->destroyed());
    QVERIFY(window->isVisible());
    app.sim().releaseHeldReply();
    QVERIFY(app.waitForWorkers());
    tessel_JoinWorkers();
    QVERIFY(popup->destroyed());
    QCOMPARE(app.dialogs().boxes().size(), std::size_t(1));
    QCOMPARE(app.dialogs().boxes()[0].text, kDone);
}

void TestDownload::quittingEndsTheWorker()
{
    AppFixture app;
    app.connect();
    app.sim().setFaultForRequest(std::size_t(programRequest(3)), sim::Fault::hold());
    tessel_BtnDnwl->invoke();
    QVERIFY(QTest::qWaitFor([&] { return app.sim().heldReplies() > 0; }, 30000));
    // The program ends while the worker waits for a reply: the bridge takes no more calls, and
    // the worker ends at its next one, once the reply came.
    guibridge::shutdown();
    app.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([] { return tessel_ActiveWorkers() == 0; }, 30000));
    tessel_JoinWorkers();
    QVERIFY(app.sim().requestCount() <= std::size_t(programRequest(4)));
    QVERIFY(app.dialogs().boxes().empty());
    guibridge::install();
}

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
