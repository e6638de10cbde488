// The configuration travels without a change nobody made: a download uploaded again with no
// edit writes back the registers it read, a file opened and saved again is the same file, in
// every torque unit; a file whose key this version does not know is refused and changes
// nothing.

#include "support_app.h"
#include "support_qtufiles.h"

#include "app/FileCommands.h"
#include "app/MainWindow.h"
#include "app/Tessel.h"
#include "app/transfer/Registers.h"
#include "files/QtuRecords.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using Kind = ScriptedDialogService::Kind;

namespace {

const QString kVersions = QStringLiteral(
    "Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36\nTessel v1.6 - QTU v35\n"
    "Tessel v1.5 - QTU v34 and v33\nTessel v1.2 - QTU v32 and prior");

constexpr int kTimerModeRegister = 7362;

std::int64_t combined(std::int64_t whole, std::int64_t fraction)
{
    return whole + 65536 * fraction;
}

// How program 1's torques lie: program 1 is the one the editor shows after a download or an
// open, so its fields evaluate their texts against each other.
enum class Torques {
    Apart,           // torques no unit shows exactly, and whole ones, well inside their ranges
    OnTorqueLinks,   // torque control: each torque one step from the torque it is bound to
    OnAngleLinks,    // angle control: the same for the links angle control makes
};

std::vector<UtilityValue> shownProgram(Torques torques)
{
    std::vector<UtilityValue> r = progs_ProgData(1).valuesArray;
    switch (torques) {
    case Torques::Apart:
        r[0] = std::int64_t(433);                 // target, 4.33 Nm
        r[1] = std::int64_t(7200);                // maximum at the screwdriver's limit
        r[2] = combined(1, 6141);                 // minimum with a fraction
        r[6] = combined(0, 5000);                 // start-at value 0.5 cNm
        r[35] = combined(299, 9901);              // reverse torque
        r[56] = std::int64_t(300);                // running-torque maximum
        break;
    case Torques::OnTorqueLinks:
        r[11] = std::int64_t(0);
        r[0] = std::int64_t(433);                 // target: minimum + 1 cNm
        r[2] = std::int64_t(432);
        r[1] = combined(558, 7497);               // maximum with a fraction no unit shows
        r[6] = std::int64_t(432);                 // start-at and downshift: target - 1 cNm
        r[9] = std::int64_t(432);
        r[55] = std::int64_t(100);                // running-torque minimum: maximum - 2 cNm
        r[56] = std::int64_t(102);
        break;
    case Torques::OnAngleLinks:
        r[11] = std::int64_t(1);
        r[2] = std::int64_t(300);                 // minimum and maximum 2 cNm apart
        r[1] = std::int64_t(302);
        r[0] = std::int64_t(301);                 // target between them
        r[6] = std::int64_t(301);                 // start-at and downshift: maximum - 1 cNm
        r[9] = std::int64_t(301);
        r[55] = std::int64_t(0);
        r[56] = std::int64_t(2);
        break;
    }
    return r;
}

// Any other program: values a controller or a file may hold (the editor shows none of these
// programs, so only the stored-program checks touch them).
std::vector<UtilityValue> otherProgram(QRandomGenerator &rng, int number)
{
    std::vector<UtilityValue> r = progs_ProgData(number).valuesArray;
    for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i) {
        const ParamDesc &d = progsdict_Dictionaries[std::size_t(i)];
        const QString content = d.wdgContent.value_or(QString());
        if (progsdict_IsValATorque(i))
            r[std::size_t(i)] = rng.bounded(2) ? std::int64_t(rng.bounded(7201))
                                               : combined(rng.bounded(7200), rng.bounded(10000));
        else if (content == "Float")
            r[std::size_t(i)] = (d.decVals.value_or(1) == 3 ? 0.001 : 0.1) * double(rng.bounded(200));
        else if (content == "Int")
            r[std::size_t(i)] = std::int64_t(rng.bounded(30001));
        else if (content == "Values")
            r[std::size_t(i)] = std::int64_t(rng.bounded(int(d.opts ? d.opts->size() : 1)));
    }
    r[44] = std::int64_t(rng.bounded(6));   // serial print value: one byte in a file
    r[45] = QString("BC-%1").arg(number);   // barcodes differ
    r[48] = QString("Prg %1 ").arg(number) + QChar(0xE9);
    return r;
}

// The configuration after the stored-program checks: what a controller holds that this tool
// has written, so the checks of a download or an open find nothing to correct.
void checked(std::vector<std::vector<UtilityValue>> &programs)
{
    for (int i = 0; i < progs_ProgramsNum; ++i)
        progs_Programs[std::size_t(i)].valuesArray = programs[std::size_t(i)];
    progs_checkAllProgramsValuesWithLimits();
    for (int i = 0; i < progs_ProgramsNum; ++i)
        programs[std::size_t(i)] = progs_Programs[std::size_t(i)].valuesArray;
}

std::vector<std::vector<UtilityValue>> configuration(quint32 seed, Torques torques = Torques::Apart)
{
    QRandomGenerator rng(seed);
    std::vector<std::vector<UtilityValue>> programs{shownProgram(torques)};
    for (int n = 2; n <= progs_ProgramsNum; ++n)
        programs.push_back(otherProgram(rng, n));
    checked(programs);
    return programs;
}

std::vector<std::uint16_t> words(const transfer_Bytes &bytes)
{
    std::vector<std::uint16_t> w;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        w.push_back(std::uint16_t(bytes[k] << 8 | bytes[k + 1]));
    return w;
}

QString registerDifferences(const std::vector<std::uint16_t> &before, const std::vector<std::uint16_t> &after,
                            const std::vector<int> &skipped)
{
    QStringList out;
    for (std::size_t r = 0; r < before.size(); ++r)
        if (before[r] != after[r] && std::find(skipped.begin(), skipped.end(), int(r)) == skipped.end())
            out << QString("register %1: read %2, written %3").arg(r).arg(before[r]).arg(after[r]);
    return out.join("; ");
}

QString byteDifferences(const QByteArray &before, const QByteArray &after)
{
    if (before.size() != after.size())
        return QString("%1 bytes read, %2 written").arg(before.size()).arg(after.size());
    QStringList out;
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            out << QString("byte %1: read %2, written %3").arg(i).arg(quint8(before[i])).arg(quint8(after[i]));
    return out.join("; ");
}

} // namespace

Q_DECLARE_METATYPE(Torques)

class TestExactness : public QObject {
    Q_OBJECT

private slots:
    void downloadThenUploadWritesBackWhatWasRead_data();
    void downloadThenUploadWritesBackWhatWasRead();
    void openThenSaveWritesTheSameFile_data() { units(); }
    void openThenSaveWritesTheSameFile();
    void unknownKeyAtTheCurrentLengthIsRefused_data();
    void unknownKeyAtTheCurrentLengthIsRefused();

private:
    static void units();
};

void TestExactness::units()
{
    QTest::addColumn<int>("unit");
    QTest::newRow("Nm") << 0;
    QTest::newRow("kgf.cm") << 1;
    QTest::newRow("lbf.in") << 2;
    QTest::newRow("ozf.in") << 3;
}

void TestExactness::downloadThenUploadWritesBackWhatWasRead_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<Torques>("torques");
    const char *units[] = {"Nm", "kgf.cm", "lbf.in", "ozf.in"};
    for (int unit = 0; unit < 4; ++unit) {
        QTest::addRow("%s", units[unit]) << unit << Torques::Apart;
        QTest::addRow("%s, torques on their torque-control links", units[unit]) << unit << Torques::OnTorqueLinks;
        QTest::addRow("%s, torques on their angle-control links", units[unit]) << unit << Torques::OnAngleLinks;
    }
}

void TestExactness::downloadThenUploadWritesBackWhatWasRead()
{
    QFETCH(int, unit);
    QFETCH(Torques, torques);
    AppFixture app;
    app.sim().setTorqueUnit(std::uint16_t(unit));
    // The download sets the timer mode to 0 whatever the controller held, and the upload
    // writes it so: the one change a download and an upload make by themselves.
    app.sim().setHoldingRegister(kTimerModeRegister, 1);
    const auto programs = configuration(quint32(24 + unit), torques);
    for (int p = 0; p < progs_ProgramsNum; ++p) {
        const auto encoded = transfer_encodeProgram(programs[std::size_t(p)], p + 1);
        QVERIFY(std::holds_alternative<transfer_Bytes>(encoded));
        app.sim().setHoldingRegisters(std::uint16_t(transfer_programStart(p)),
                                      words(std::get<transfer_Bytes>(encoded)));
    }
    app.connect();
    const auto before = app.sim().holdingRegisters(0, transfer_REMOTE_PROG_REG);
    QVERIFY(app.download());
    QCOMPARE(app.dialogs().boxes().back().text, QStringLiteral("Configuration downloaded correctly from controller."));

    // Scribbled over, so every register must be written back.
    for (int r = 0; r < transfer_REMOTE_PROG_REG; ++r)
        if (r != transfer_SETTINGS_1_START && r != transfer_PASSCODE_REG)
            app.sim().setHoldingRegister(std::uint16_t(r), 0xA5A5);
    app.dialogs().clearBoxes();
    app.dialogs().queueAnswer(true);
    QVERIFY(app.upload());
    QCOMPARE(app.dialogs().boxes().back().text, QStringLiteral("Configuration uploaded correctly to controller."));

    auto after = app.sim().holdingRegisters(0, transfer_REMOTE_PROG_REG);
    // Registers between the blocks are never written.
    std::vector<int> unwritten;
    for (int r = 0; r < transfer_REMOTE_PROG_REG; ++r)
        if (after[std::size_t(r)] == 0xA5A5 && before[std::size_t(r)] != 0xA5A5)
            unwritten.push_back(r);
    for (int r : unwritten) {
        const bool inProgram = r < transfer_SETTINGS_1_START && r % transfer_PROG_STRIDE >= transfer_PROG_LEN;
        const bool inSequenceGap = r >= transfer_SEQUENCES_START
                                   && (r - transfer_SEQUENCES_START) % transfer_SEQ_STRIDE >= transfer_SEQ_LEN;
        const bool beforeSequences = r >= transfer_SETTINGS_1_START + 1 + transfer_SETTINGS_WRITE_LEN
                                     && r < transfer_SEQUENCES_START;
        QVERIFY2(inProgram || inSequenceGap || beforeSequences, qPrintable(QString("register %1 not written").arg(r)));
        after[std::size_t(r)] = before[std::size_t(r)];
    }
    QCOMPARE(after[kTimerModeRegister], std::uint16_t(0));
    QCOMPARE(registerDifferences(before, after, {kTimerModeRegister}), QString());
    for (int k : {0, 1, 2, 6, 9, 35, 55, 56})
        QVERIFY2(progs_Programs[0].valuesArray[std::size_t(k)] == programs[0][std::size_t(k)],
                 qPrintable(QString("torque %1 of the program shown: %2 read, %3 after the upload")
                                .arg(k)
                                .arg(std::get<double>(progs_UncombineTorqueVal(programs[0][std::size_t(k)], k)))
                                .arg(std::get<double>(progs_UncombineTorqueVal(progs_Programs[0].valuesArray[std::size_t(k)], k)))));
}

void TestExactness::openThenSaveWritesTheSameFile()
{
    QFETCH(int, unit);
    AppFixture app;
    QTemporaryDir dir;
    // A file as this tool writes it, in the given unit.
    files_Records records = files_snapshot();
    records.settings[18] = ParamValue(unit);
    const auto programs = configuration(quint32(240 + unit));
    for (int p = 0; p < progs_ProgramsNum; ++p)
        for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i)
            records.programs[std::size_t(p)][std::size_t(i)] = programs[std::size_t(p)][std::size_t(i)];
    const files_Image image = files_encodeQtu(records);
    QVERIFY2(image.ok(), qPrintable(image.failure ? image.failure->text() : QString()));
    QVERIFY(qtutest::writeFile(dir.filePath("in.qtu"), image.bytes));

    app.dialogs().queueAnswer(dir.filePath("in.qtu"));
    tessel_OpenQtuFile();
    QCOMPARE(app.dialogs().boxes().back().text, QStringLiteral("Setup file loaded correctly."));
    QCOMPARE(progs_TorqueLimitInd.load(), unit);
    app.dialogs().queueAnswer(dir.filePath("out.qtu"));
    tessel_SaveUsbFile();
    QCOMPARE(app.dialogs().boxes().back().text, QStringLiteral("Setup file saved correctly."));
    QCOMPARE(byteDifferences(image.bytes, qtutest::readFile(dir.filePath("out.qtu"))), QString());
}

void TestExactness::unknownKeyAtTheCurrentLengthIsRefused_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("11, a newer version") << 11;
    QTest::newRow("5") << 5;
    QTest::newRow("266") << 266;
    QTest::newRow("65535") << 65535;
}

void TestExactness::unknownKeyAtTheCurrentLengthIsRefused()
{
    // A saved file with its key changed: read with the older layout, every program after the
    // first would be taken at the wrong offset.
    QFETCH(int, key);
    AppFixture app;
    QTemporaryDir dir;
    const files_Records before = files_snapshot();
    files_Records saved = before;
    for (int p = 0; p < progs_ProgramsNum; ++p)
        saved.programs[std::size_t(p)][48] = QString("Saved %1").arg(p + 1);
    QByteArray file = files_encodeQtu(saved).bytes;
    QCOMPARE(file.size(), files_QTU_FILE_SIZE);
    file[0] = char(key & 0xFF);
    file[1] = char(key >> 8);
    QVERIFY(qtutest::writeFile(dir.filePath("in.qtu"), file));
    const QString shownDescription = progsdict_DescProgDict.updateVar->get();

    app.dialogs().queueAnswer(dir.filePath("in.qtu"));
    tessel_OpenQtuFile();
    const auto calls = app.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(int(calls[1].kind), int(Kind::Error));
    QCOMPARE(calls[1].title, QStringLiteral("File format"));
    QCOMPARE(calls[1].text,
             QString("The file selected has a version key (%1) that this Tessel version does not know; it may "
                     "come from a newer version of the Drivon.\nThe file was not opened. Please use the "
                     "appropriate Tessel software version for your controller version:\n")
                     .arg(key)
                 + kVersions);
    const files_Records after = files_snapshot();
    QVERIFY(after.settings == before.settings);
    QVERIFY(after.programs == before.programs);
    QCOMPARE(progsdict_DescProgDict.updateVar->get(), shownDescription);
}

QTEST_MAIN(TestExactness)
#include "tst_exactness.moc"
