// The program record: a fresh program's values, showing it in each torque unit, storing the
// fields back, and what a store or a load does with values it cannot take.

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include "core/support_values.h"

#include <QTest>

namespace {

// Needs progs_InitPrograms() to have run, because a descriptor has no variable before
// initialisation and this dereferences it unchecked. The reference is to the field's live
// variable, so a set() through it is what the next SaveValue reads.
TkVar &var(int index)
{
    return *progsdict_Dictionaries[std::size_t(index)].updateVar;
}

QString text(int index)
{
    return var(index).get();
}

// Builds the expected form of a torque that is not a whole number of cNm: ten-thousandths in the
// high part, whole cNm in the low 16 bits. So 50.0147 cNm is packed(147, 50) = 147 * 65536 + 50 =
// 9633842. The whole part has to stay below 65536 or it would spill into the fraction.
qint64 packed(qint64 fraction, qint64 whole)
{
    return fraction * 65536 + whole;
}

} // namespace

// The cases share global state: the field variables of the dictionary, the programs in
// progs_Programs and the torque unit in progs_TorqueLimitInd. LoadAllValues carries a record into
// the fields, and SaveValue or SaveAllValues carries the fields back. Most cases put something on
// one side, run one of these and compare the other side. Because the state is global, init()
// rebuilds program 1 and the fields before each case.
class TstProgsRecord : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the cases and creates the variables that init() writes to, as well as the
    // programs.
    void initTestCase() { progs_InitPrograms(); }
    void init();
    // Qt Test calls this after a failed case too, so a QCOMPARE that returns early cannot leave a
    // foreign torque unit behind.
    void cleanup() { progs_TorqueLimitInd = 0; }

    void freshProgramHoldsDefaults_data();
    void freshProgramHoldsDefaults();
    void loadsTorqueInEachUnit_data();
    void loadsTorqueInEachUnit();
    void storesTorqueInEachUnit_data();
    void storesTorqueInEachUnit();
    void showStoreShowKeepsEveryNmValue();
    void showStoreShowKeepsEveryImageInOtherUnits_data();
    void showStoreShowKeepsEveryImageInOtherUnits();
    void storedTorqueNotifiesItsField();
    void refusedStoreAnswersIndexAndKeepsEntry_data();
    void refusedStoreAnswersIndexAndKeepsEntry();
    void saveAllStoresTheRestAndAnswersFirstRefusal();
    void otherKindsStoreByTheirRules_data();
    void otherKindsStoreByTheirRules();
    void loadTrimsTextEndsOnly();
    void loadShowsWholeAndRealNumbersApart();
    void valueThatCannotBeShownLeavesOnlyItsFieldAtDefault_data();
    void valueThatCannotBeShownLeavesOnlyItsFieldAtDefault();
    void shortRecordLoadsWhatItHas();
};

void TstProgsRecord::init()
{
    // The unit goes back to Nm before the defaults are set, because torque texts are read in the
    // current unit: the default "0.5" means 50 cNm only in Nm.
    progs_TorqueLimitInd = 0;
    // A record is built from what the fields show: start each case from the defaults.
    for (ParamDesc &d : progsdict_Dictionaries)
        d.updateVar->set(progsdict_DefaultText(d));
    // Comes after the loop above, since the constructor takes its values from the fields. Only
    // program 1 is rebuilt; the others stay as progs_InitPrograms() made them.
    progs_Programs[0] = progs_ProgData(1);
    progs_Programs[0].LoadAllValues();
}

void TstProgsRecord::freshProgramHoldsDefaults_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("program 1") << 1;
    QTest::newRow("program 7") << 7;
    QTest::newRow("program 64") << 64;
}

// Compares through shown(), which puts quotes around texts and keeps a decimal point on doubles,
// so a value of the wrong type fails even when its number is right: "2" and "2.0" differ.
void TstProgsRecord::freshProgramHoldsDefaults()
{
    QFETCH(int, number);
    const QString n = QString::number(number);
    // Torques in cNm, option positions, floats rounded to two decimals.
    const QStringList expected = {
        "50", "150", "0", "180", "30000", "0", "0", "300", "600", "0", "120",   // 0-10
        "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",        // 11-23
        "1", "0", "0",                                                           // 24-26
        "0.3", "0.0", "0.0", "20.0", "2", "0.1", "1", "300", "150",              // 27-35
        "2", "0.1", "1", "0.3", "2", "0.1", "1", "0.3", "0",                     // 36-44
        "\"\"", "0", n, "\"Program " + n + "\"", "1.0", "0",                     // 45-50
        "0.0", "2.0", "0", "900", "0", "100"};                                   // 51-56
    // Checked before the loop, which indexes both lists up to 56 without a test of its own.
    QCOMPARE(expected.size(), 57);
    // The list is zero-based while program numbers start at 1, so program 64 is entry 63.
    const progs_ProgData &record = progs_Programs[std::size_t(number - 1)];
    QCOMPARE(record.progNumber, number);
    QCOMPARE(record.valuesArray.size(), std::size_t(57));
    for (int i = 0; i < 57; ++i)
        QCOMPARE(shown(record.valuesArray[std::size_t(i)]), expected[i]);
}

void TstProgsRecord::loadsTorqueInEachUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("entry");
    QTest::addColumn<QString>("shownText");
    QTest::newRow("Nm") << 0 << qint64(50) << "0.5";
    QTest::newRow("kgf.cm 5.0985 rounds") << 1 << qint64(50) << "5.1";
    QTest::newRow("lbf.in") << 2 << qint64(50) << "4.43";
    QTest::newRow("ozf.in") << 3 << qint64(50) << "70.81";
    QTest::newRow("kgf.cm 50.0147") << 1 << packed(147, 50) << "5.1";
    QTest::newRow("lbf.in 112.9849") << 2 << packed(9849, 112) << "10.0";
    QTest::newRow("Nm 72") << 0 << qint64(7200) << "72.0";
}

void TstProgsRecord::loadsTorqueInEachUnit()
{
    QFETCH(int, unit);
    QFETCH(qint64, entry);
    QFETCH(QString, shownText);
    // The entry is written straight into the record, past the fields, so this tests the load
    // alone.
    progs_Programs[0].valuesArray[0] = std::int64_t(entry);
    // The unit has to be set before the load, which converts into whichever unit is current.
    progs_TorqueLimitInd = unit;
    progs_Programs[0].LoadAllValues();
    QCOMPARE(text(0), shownText);
}

void TstProgsRecord::storesTorqueInEachUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("Nm 1.50") << 0 << "1.50" << qint64(150);
    // In binary floating point 1.13 * 100 comes to 112.99999999999999, so plain truncation would
    // store 112. The rows for 1.16 and 0.29 fall just below their whole numbers in the same way.
    QTest::newRow("Nm 1.13 is not cut to 112") << 0 << "1.13" << qint64(113);
    QTest::newRow("Nm 1.16") << 0 << "1.16" << qint64(116);
    QTest::newRow("Nm 0.29") << 0 << "0.29" << qint64(29);
    QTest::newRow("Nm 72") << 0 << "72" << qint64(7200);
    // One kgf.cm step does not land on whole cNm: 5.1 kgf.cm is about 50.0147 cNm, so the fraction
    // 147 has to be stored beside the 50.
    QTest::newRow("kgf.cm 5.1") << 1 << "5.1" << packed(147, 50);
    QTest::newRow("lbf.in 10") << 2 << "10" << packed(9849, 112);
    QTest::newRow("ozf.in 70.81") << 3 << "70.81" << packed(24, 50);
}

void TstProgsRecord::storesTorqueInEachUnit()
{
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(qint64, stored);
    progs_TorqueLimitInd = unit;
    // A record torque that shows otherwise: the text is read as typed (one that shows as the
    // record's own torque keeps it).
    progs_Programs[0].valuesArray[0] = std::int64_t(1000);
    // The field is set after the unit, and the text is interpreted only when SaveValue runs.
    var(0).set(typed);
    QCOMPARE(progs_Programs[0].SaveValue(progsdict_TorqueTargDict), progs_SaveValueOk);
    QCOMPARE(shown(progs_Programs[0].valuesArray[0]), QString::number(stored));
}

// Covers 0 to 72 Nm in steps of 0.01 Nm, which is one cNm. Two decimals can show each of these
// exactly, so the stored number itself must survive, not just its text: 113 shows as "1.13" and
// must come back as 113.
void TstProgsRecord::showStoreShowKeepsEveryNmValue()
{
    progs_ProgData &record = progs_Programs[0];
    for (std::int64_t cNm = 0; cNm <= 7200; ++cNm) {
        record.valuesArray[0] = cNm;
        record.LoadAllValues();
        const QString first = text(0);
        // Stored and shown four times over: nothing may creep downwards.
        for (int cycle = 0; cycle < 4; ++cycle) {
            QCOMPARE(record.SaveValue(progsdict_TorqueTargDict), progs_SaveValueOk);
            record.LoadAllValues();
        }
        QCOMPARE(shown(record.valuesArray[0]), QString::number(cNm));
        QCOMPARE(text(0), first);
    }
}

void TstProgsRecord::showStoreShowKeepsEveryImageInOtherUnits_data()
{
    QTest::addColumn<int>("unit");
    QTest::newRow("kgf.cm") << 1;
    QTest::newRow("lbf.in") << 2;
    QTest::newRow("ozf.in") << 3;
}

// In these units the shown text is a rounded image of the cNm value, so the promise tested is that
// the text stays the same over two store and load rounds. The stored number is not compared.
void TstProgsRecord::showStoreShowKeepsEveryImageInOtherUnits()
{
    QFETCH(int, unit);
    progs_TorqueLimitInd = unit;
    progs_ProgData &record = progs_Programs[0];
    for (std::int64_t cNm = 0; cNm <= 7200; ++cNm) {
        record.valuesArray[0] = cNm;
        record.LoadAllValues();
        const QString first = text(0);
        // The field still holds the text the load has just put there, which is the case where a
        // record keeps its own torque instead of reading the text again.
        QCOMPARE(record.SaveValue(progsdict_TorqueTargDict), progs_SaveValueOk);
        record.LoadAllValues();
        QCOMPARE(text(0), first);
        QCOMPARE(record.SaveValue(progsdict_TorqueTargDict), progs_SaveValueOk);
        record.LoadAllValues();
        QCOMPARE(text(0), first);
    }
}

// The callback passed to SaveAllValues gets the field index of each stored torque, in table order,
// and nothing for the other kinds of field. It is called even though the values here are unchanged
// defaults.
void TstProgsRecord::storedTorqueNotifiesItsField()
{
    QList<int> notified;
    QCOMPARE(progs_Programs[0].SaveAllValues([&](int i) { notified.append(i); }),
             progs_SaveValueOk);
    QCOMPARE(notified, QList<int>({0, 1, 2, 6, 9, 35, 55, 56}));
}

// Each row pairs a field with a text its kind cannot take. Indexes 0, 1, 2, 6, 9 and 35 are
// torques, 27 and 29 are floats, and 3, 4 and 7 are whole numbers.
void TstProgsRecord::refusedStoreAnswersIndexAndKeepsEntry_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty torque") << 0 << 0 << "";
    QTest::newRow("letters in a torque") << 0 << 0 << "1.5a";
    QTest::newRow("blanks only") << 0 << 1 << "   ";
    QTest::newRow("torque not finite") << 0 << 2 << "inf";
    QTest::newRow("torque NaN") << 0 << 2 << "nan";
    QTest::newRow("negative torque") << 0 << 6 << "-0.5";
    // The whole cNm part has 16 bits, so it ends at 65535: 700 Nm would be 70000 cNm.
    QTest::newRow("700 Nm exceeds the form") << 0 << 9 << "700";
    // The limit applies after conversion: 95000 ozf.in is roughly 67000 cNm, again above 65535.
    QTest::newRow("ozf.in beyond the form") << 3 << 35 << "95000";
    QTest::newRow("letters in a float") << 0 << 27 << "x";
    QTest::newRow("float not finite") << 0 << 29 << "-inf";
    QTest::newRow("empty whole number") << 0 << 3 << "";
    QTest::newRow("fraction in a whole number") << 0 << 7 << "3.5";
    QTest::newRow("whole number beyond 64 bits") << 0 << 4 << "99999999999999999999";
}

// A refusal has three effects to keep together: the field's own index is returned, the record
// entry stays as it was, and the callback stays silent.
void TstProgsRecord::refusedStoreAnswersIndexAndKeepsEntry()
{
    QFETCH(int, unit);
    QFETCH(int, index);
    QFETCH(QString, typed);
    progs_TorqueLimitInd = unit;
    progs_ProgData &record = progs_Programs[0];
    // Taken before the bad text is set, as the reference for the unchanged entry.
    const QString before = shown(record.valuesArray[std::size_t(index)]);
    var(index).set(typed);
    bool notified = false;
    QCOMPARE(record.SaveValue(progsdict_Dictionaries[std::size_t(index)],
                              [&](int) { notified = true; }),
             index);
    QCOMPARE(shown(record.valuesArray[std::size_t(index)]), before);
    QVERIFY(!notified);
}

// A refused field does not stop the run. Fields 3 and 7 are refused, yet 34 and 56, which come
// after them, are stored. The answer is the first refusal in table order, 3, and the later one at
// 7 is not reported.
void TstProgsRecord::saveAllStoresTheRestAndAnswersFirstRefusal()
{
    progs_ProgData &record = progs_Programs[0];
    var(3).set("");
    var(7).set("");
    var(0).set("2.25");
    var(56).set("3");
    var(34).set("450");
    QCOMPARE(record.SaveAllValues(), 3);
    QCOMPARE(shown(record.valuesArray[0]), QString("225"));
    QCOMPARE(shown(record.valuesArray[56]), QString("300"));
    QCOMPARE(shown(record.valuesArray[34]), QString("450"));
    QCOMPARE(shown(record.valuesArray[3]), QString("180"));
    QCOMPARE(shown(record.valuesArray[7]), QString("300"));

    // Index 0 is a failure answer like any other.
    var(3).set("180");
    // Both earlier refusals are repaired first, so field 0 is the only one left to refuse. Its
    // answer is 0, so callers must compare with progs_SaveValueOk and not take zero for success.
    var(7).set("300");
    var(0).set("");
    QCOMPARE(record.SaveAllValues(), 0);
}

// Floats are rounded to the decimals of their own field: one at 27, three at 49 and 51. 0.25 is an
// exact tie and goes to the even 0.2, while 0.15 is held slightly below its decimal value and so
// gives 0.1.
void TstProgsRecord::otherKindsStoreByTheirRules_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ramp 0.25 to one decimal, tie to even") << 27 << "0.25" << "0.2";
    QTest::newRow("ramp 0.15 lies below") << 27 << "0.15" << "0.1";
    QTest::newRow("compensation 1.0005 lies below") << 49 << "1.0005" << "1.0";
    QTest::newRow("RT window time three decimals") << 51 << "1.2345" << "1.234";
    QTest::newRow("whole number with blanks") << 34 << " 450 " << "450";
    QTest::newRow("option by its text") << 31 << "Angle" << "1";
    // An unknown option is not a refusal: the answer is still progs_SaveValueOk, and the entry
    // stays at its default 2.
    QTest::newRow("option not in the list keeps entry") << 31 << "Sideways" << "2";
    QTest::newRow("empty description") << 48 << "" << "\"\"";
    // Blanks belong to a text and are stored, unlike the blanks around a whole number, which are
    // dropped.
    QTest::newRow("barcode kept as typed") << 45 << " a1 " << "\" a1 \"";
}

void TstProgsRecord::otherKindsStoreByTheirRules()
{
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    var(index).set(typed);
    QCOMPARE(progs_Programs[0].SaveValue(progsdict_Dictionaries[std::size_t(index)]),
             progs_SaveValueOk);
    QCOMPARE(shown(progs_Programs[0].valuesArray[std::size_t(index)]), stored);
}

// Trimming works on the right end only. The 28 NUL characters after "AB" go, and so do the space,
// tab and line end after "X1", but the two leading blanks stay.
void TstProgsRecord::loadTrimsTextEndsOnly()
{
    progs_ProgData &record = progs_Programs[0];
    record.valuesArray[48] = QStringLiteral("AB") + QString(28, QChar(0));
    record.valuesArray[45] = QStringLiteral("  X1 \t\r\n");
    record.LoadAllValues();
    QCOMPARE(text(48), QString("AB"));
    QCOMPARE(text(45), QString("  X1"));
}

// The field's kind decides the text, not the type held in the record: the integer 2 in float field
// 27 shows as "2.0", while whole number field 54 shows "900" without a point.
void TstProgsRecord::loadShowsWholeAndRealNumbersApart()
{
    progs_ProgData &record = progs_Programs[0];
    record.valuesArray[30] = 20.0;
    record.valuesArray[27] = std::int64_t(2);   // a whole number where a float is held
    record.valuesArray[49] = 1.0005;
    record.LoadAllValues();
    QCOMPARE(text(30), QString("20.0"));
    QCOMPARE(text(27), QString("2.0"));
    QCOMPARE(text(49), QString("1.0"));
    QCOMPARE(text(54), QString("900"));
}

void TstProgsRecord::valueThatCannotBeShownLeavesOnlyItsFieldAtDefault_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");   // 0 integer 7, 1 text, 2 double, 3 NaN
    QTest::addColumn<QString>("defaultText");
    QTest::newRow("option 7 of six") << 44 << 0 << "0";
    QTest::newRow("text as an option") << 12 << 1 << "Threshold";
    QTest::newRow("double as a torque") << 1 << 2 << "1.5";
    QTest::newRow("text as a whole number") << 3 << 1 << "180";
    QTest::newRow("float not finite") << 30 << 3 << "20.0";
    QTest::newRow("number as a text") << 48 << 0 << "Program 1";
}

void TstProgsRecord::valueThatCannotBeShownLeavesOnlyItsFieldAtDefault()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(QString, defaultText);
    // Another program is on show first; its texts must not survive the load.
    progs_ProgData other(9);
    // Gives the tested field a valid value, so program 9 loads cleanly. The lines below then set
    // 0, 56, 44 and 3 to values that differ from the defaults, which makes a leftover text
    // visible.
    other.valuesArray[std::size_t(index)] = progs_Programs[8].valuesArray[std::size_t(index)];
    other.valuesArray[0] = std::int64_t(333);
    other.valuesArray[56] = std::int64_t(444);
    other.valuesArray[44] = std::int64_t(5);
    other.valuesArray[3] = std::int64_t(99);
    other.LoadAllValues();

    // Built while program 9 is on show, so it may take over that program's texts; the fields
    // compared later are therefore set explicitly below.
    progs_ProgData record(1);
    // The order must match the numbers in the "kind" column, which index this array.
    const UtilityValue bad[] = {UtilityValue(std::int64_t(7)), UtilityValue(QStringLiteral("x")),
                                UtilityValue(1.5), UtilityValue(std::nan(""))};
    record.valuesArray[std::size_t(index)] = bad[kind];
    record.valuesArray[0] = std::int64_t(120);
    record.valuesArray[56] = std::int64_t(250);
    record.LoadAllValues();
    QCOMPARE(text(index), defaultText);
    // Fields 0 and 56 are the first and last of the table, so the load must have gone on past the
    // bad entry: 120 cNm shows as "1.2" and 250 as "2.5".
    QCOMPARE(text(0), QString("1.2"));
    QCOMPARE(text(56), QString("2.5"));
    QCOMPARE(text(47), QString("1"));
}

void TstProgsRecord::shortRecordLoadsWhatItHas()
{
    progs_ProgData other(9);
    other.valuesArray[56] = std::int64_t(444);
    other.LoadAllValues();
    progs_ProgData record(1);
    // Cuts the record from 57 values to 50, so indexes 50 to 56 no longer exist while 48 still
    // does.
    record.valuesArray.resize(50);
    record.LoadAllValues();
    QCOMPARE(text(48), QString("Program 1"));
    QCOMPARE(text(56), QString("1.0"));   // the default, not program 9's 4.44
    // A store does not extend a short record: the field is refused with its own index, like a text
    // it cannot take.
    QCOMPARE(record.SaveValue(progsdict_RunningTorqueMaxDict), 56);
}

QTEST_GUILESS_MAIN(TstProgsRecord)
#include "tst_progs_record.moc"
