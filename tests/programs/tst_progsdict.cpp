// The program descriptors: the table as loaded, what initialisation completes, the storage
// groups the transfers and files rely on, the identity fields and the screwdriver limits.

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include "core/support_values.h"

#include <QTest>

// Qt Test runs the slots in the order they are declared, and this class depends on it. The first
// two need the table as loaded; initialisationGivesIndexes() then calls progsdict_InitModule(),
// and the slots after it read what that call filled in. programsInitialised() later creates the
// programs themselves. A new slot that needs the uninitialised state has to be declared above
// initialisationGivesIndexes().
class TstProgsDict : public QObject {
    Q_OBJECT
private slots:
    // Runs first: the state before any initialisation.
    void loadedStateHasNoVariablesOrIndexes();
    void torqueIndexesAreKnownBeforeInitialisation();

    void initialisationGivesIndexes();
    void initialisationGivesDefaults_data();
    void initialisationGivesDefaults();
    void initialisationCompletesKeyboardKindsAndWidths();
    void namedDescriptorIsTheListEntry();
    void torqueRowsAreTheNmRows();
    void flagBitsBelongToRows13To26Only();
    void offIsStoredAtItsOwnPosition_data();
    void offIsStoredAtItsOwnPosition();
    void identityFieldsGetOnlyAVariable();
    void screwdriverModelNames_data();
    void screwdriverModelNames();
    void isValATorque_data();
    void isValATorque();
    void programsInitialised();
    void torqueLimitsInEachUnit_data();
    void torqueLimitsInEachUnit();
};

// The table is usable as constant data before initialisation, but its variables, indexes, keyboard
// kinds and label widths are still empty. Code that runs this early must not dereference
// updateVar.
void TstProgsDict::loadedStateHasNoVariablesOrIndexes()
{
    QCOMPARE(progsdict_Dictionaries.size(), std::size_t(57));
    for (const ParamDesc &d : progsdict_Dictionaries) {
        QVERIFY(!d.updateVar);
        QVERIFY(!d.index);
        QVERIFY(!d.withKeyboard);
        QVERIFY(!d.labelWidth);
    }
    // A width can already be given in the table, while others are empty. This has to be read now,
    // because after initialisation the table rows have widths of 22 or 26.
    QCOMPARE(progsdict_DescProgDict.widthWdg, std::optional<int>(20));
    QVERIFY(!progsdict_TorqueTargDict.widthWdg);
    QVERIFY(progs_Programs.empty());
    QCOMPARE(progs_TorqueLimitInd.load(), 0);
    QVERIFY(!progs_CurrentProgramUpdVar);
}

// The answer cannot come from a descriptor's index, which is still empty at this point. 35 is a
// torque row and 36 is its neighbour that is not.
void TstProgsDict::torqueIndexesAreKnownBeforeInitialisation()
{
    // The file and register codecs may ask before any editor exists.
    QVERIFY(progsdict_IsValATorque(35));
    QVERIFY(!progsdict_IsValATorque(36));
}

void TstProgsDict::initialisationGivesIndexes()
{
    // The one call that completes the descriptors for the slots below. Each index it fills in
    // equals the row's position in the list.
    progsdict_InitModule();
    for (int i = 0; i < 57; ++i)
        QCOMPARE(progsdict_Dictionaries[std::size_t(i)].index, std::optional<int>(i));
}

// The defaults are given as the field shows them: a torque in Nm with a decimal point, an option
// by its text and not by its position, a whole number without a point.
void TstProgsDict::initialisationGivesDefaults_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("torque target") << 0 << "0.5";
    QTest::newRow("torque min") << 2 << "0.0";
    QTest::newRow("angle max") << 4 << "30000";
    QTest::newRow("TA control") << 11 << "Torque Control";
    QTest::newRow("defix allow") << 24 << "On";
    QTest::newRow("zorb") << 26 << "Screwdriver 1";
    QTest::newRow("max time") << 30 << "20.0";
    QTest::newRow("serial print value") << 44 << "0";
    QTest::newRow("barcode") << 45 << "";
    QTest::newRow("socket") << 46 << "0";
    QTest::newRow("description") << 48 << "Program 1";
    QTest::newRow("compensation") << 49 << "1.0";
    QTest::newRow("RT window end") << 52 << "2.0";
    QTest::newRow("RT window angle end") << 54 << "900";
}

void TstProgsDict::initialisationGivesDefaults()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(row)];
    // Tested before the next line dereferences it; a failed QVERIFY returns from the function.
    QVERIFY(d.updateVar);
    QCOMPARE(d.updateVar->get(), text);
}

// The row number alone sets the expected kind: two text rows get the full keyboard and the wider
// field, 22 option rows get none because they are picked from a list, and the remaining 33 get the
// number pad.
void TstProgsDict::initialisationCompletesKeyboardKindsAndWidths()
{
    for (int i = 0; i < 57; ++i) {
        const ParamDesc &d = progsdict_Dictionaries[std::size_t(i)];
        const bool text = i == 45 || i == 48;
        const bool option = (i >= 11 && i <= 26) || i == 31 || i == 36 || i == 40 || i == 44
                            || i == 46 || i == 50;
        const int kind = text ? keyboard_QWERTY
                              : option ? keyboard_DISABLED : keyboard_NUMPAD;
        QCOMPARE(d.withKeyboard, std::optional<int>(kind));
        QCOMPARE(d.widthWdg, std::optional<int>(text ? 26 : 22));
        QCOMPARE(d.labelWidth, std::optional<int>(25));
    }
}

// Compares addresses, not contents. A named descriptor has to be the list entry itself, so that
// what initialisation writes through the list is seen through the name. A copy with equal values
// would fail here.
void TstProgsDict::namedDescriptorIsTheListEntry()
{
    QCOMPARE(&progsdict_TorqueTargDict, &progsdict_Dictionaries[0]);
    QCOMPARE(&progsdict_RunningTorqueMaxDict, &progsdict_Dictionaries[56]);
    QCOMPARE(progsdict_PrgBarCodeDict.wdgName, std::optional<QString>("prgBarCode"));
    QCOMPARE(progsdict_NrScrewsDict.wdgName, std::optional<QString>("nrScrews"));
    QCOMPARE(progsdict_RunningTorqueWindowAngleMinDict.wdgName,
             std::optional<QString>("rtWindowAngleMin"));
}

// Ties the torque test to the labels in both directions: a row whose label ends in "[Nm]" must
// count as a torque, and no other row may. Adding a torque row therefore means changing both.
void TstProgsDict::torqueRowsAreTheNmRows()
{
    for (int i = 0; i < 57; ++i) {
        const ParamDesc &d = progsdict_Dictionaries[std::size_t(i)];
        const bool nm = d.labelTxt->endsWith(QLatin1String("[Nm]"));
        QCOMPARE(progsdict_IsValATorque(i), nm);
        if (nm) {
            QCOMPARE(d.wdgContent, std::optional<QString>("Float"));
            QCOMPARE(d.decVals, std::optional<int>(2));
            QCOMPARE(d.step, std::optional<ParamValue>(0.1));
            // One stored unit is 0.01 Nm, so an entry of 150 shows as 1.5 Nm.
            QCOMPARE(d.multiplier, std::optional<ParamValue>(0.01));
            QCOMPARE(d.eepByteSpan, std::optional<int>(4));
        }
    }
}

// The 14 rows share one group of flags, and the bit number is the row less 13: row 13 is bit 0 and
// row 26 is bit 13. Moving or inserting a row in this range would shift the bits.
void TstProgsDict::flagBitsBelongToRows13To26Only()
{
    for (int i = 0; i < 57; ++i) {
        const auto bit = progsdict_Dictionaries[std::size_t(i)].bit;
        if (i >= 13 && i <= 26)
            QCOMPARE(bit, std::optional<int>(i - 13));
        else
            QVERIFY2(!bit, qPrintable(QString::number(i)));
    }
}

// An option is stored by its position in the list, so "Off" is stored as 2 in rows 31, 36 and 40
// but as 0 in the others. Code must not take 0 to mean "Off" everywhere.
void TstProgsDict::offIsStoredAtItsOwnPosition_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("position");
    for (int row : {31, 36, 40})
        QTest::addRow("row %d", row) << row << 2;
    for (int row : {13, 14, 23, 24, 50})
        QTest::addRow("row %d", row) << row << 0;
}

void TstProgsDict::offIsStoredAtItsOwnPosition()
{
    QFETCH(int, row);
    QFETCH(int, position);
    QCOMPARE(progsdict_Dictionaries[std::size_t(row)].opts->indexOf("Off"), position);
}

// These descriptors get a variable at initialisation but none of the other additions, and their
// width stays 20. The variable starts empty: the default text stays in default_ and is not copied
// into it.
void TstProgsDict::identityFieldsGetOnlyAVariable()
{
    for (const ParamDesc *d : {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict,
                               &progsdict_SFatCDict, &progsdict_ControllerMacAddrDict,
                               &progsdict_ControllerVersionDict, &progsdict_StationNameDict}) {
        QVERIFY(d->updateVar);
        QCOMPARE(d->updateVar->get(), QString());
        QVERIFY(!d->index);
        QVERIFY(!d->withKeyboard);
        QVERIFY(!d->labelWidth);
        QCOMPARE(d->widthWdg, std::optional<int>(20));
    }
    QCOMPARE(progsdict_ScrewdriverModelDict.default_->text(), QString("None Connected"));
    QCOMPARE(progsdict_StationNameDict.default_->text(), QString("None Connected"));
    QCOMPARE(progsdict_SFatCDict.default_->text(), QString("0"));
    // This descriptor is left out even of that step and still has no variable.
    QVERIFY(!progsdict_selectProgDict.updateVar);
}

// Codes just outside the list, 11 and -1, give an empty name, which differs from code 0 with its
// own text "None Connected".
void TstProgsDict::screwdriverModelNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << 0 << "None Connected";
    QTest::newRow("4") << 4 << "NXD-Q1.5";
    QTest::newRow("10") << 10 << "NXD-R70 ANG";
    QTest::newRow("11 names no model") << 11 << "";
    QTest::newRow("-1 names no model") << -1 << "";
}

void TstProgsDict::screwdriverModelNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(progsdict_ScrewdriverModelName(code), name);
}

void TstProgsDict::isValATorque_data()
{
    QTest::addColumn<int>("ind");
    QTest::addColumn<bool>("torque");
    for (int i : {0, 1, 2, 6, 9, 35, 55, 56})
        QTest::addRow("%d", i) << i << true;
    // 57 and -1 lie outside the table and are answered with false, so a caller need not check the
    // range first.
    for (int i : {3, 7, 10, 36, 54, 57, -1})
        QTest::addRow("%d", i) << i << false;
}

void TstProgsDict::isValATorque()
{
    QFETCH(int, ind);
    QFETCH(bool, torque);
    QCOMPARE(progsdict_IsValATorque(ind), torque);
}

// The current program is found from the text of progs_CurrentProgramUpdVar, read as a number that
// starts at 1: "64" gives the last entry, index 63. A number with no program, such as "65", gives
// a null pointer, which callers have to expect.
void TstProgsDict::programsInitialised()
{
    progs_InitPrograms();
    QCOMPARE(progs_Programs.size(), std::size_t(64));
    QCOMPARE(progs_Programs.front().progNumber, 1);
    QCOMPARE(progs_Programs.back().progNumber, 64);
    QCOMPARE(progs_CurrentProgramUpdVar->get(), QString("1"));
    QCOMPARE(progs_CurrentProgram(), &progs_Programs.front());
    progs_CurrentProgramUpdVar->set("64");
    QCOMPARE(progs_CurrentProgram(), &progs_Programs.back());
    progs_CurrentProgramUpdVar->set("65");
    QCOMPARE(progs_CurrentProgram(), nullptr);
    // The selection is global and outlives this case, so it is put back to the first program.
    progs_CurrentProgramUpdVar->set("1");
}

// The upper limit is 7200 cNm in each unit: 7200 times 0.10197 is the 734.184 kgf.cm shown here.
// The texts carry the last digit of the double, so even a changed order of multiplication could
// make a row fail. "0" against "0.0" shows that the Nm limits are integers and the converted ones
// doubles.
void TstProgsDict::torqueLimitsInEachUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    // The Nm limits are the whole numbers themselves; the others come through whole cNm.
    QTest::newRow("Nm") << 0 << "0" << "72";
    QTest::newRow("kgf.cm") << 1 << "0.0" << "734.1840000000001";
    QTest::newRow("lbf.in") << 2 << "0.0" << "637.25328";
    QTest::newRow("ozf.in") << 3 << "0.0" << "10196.133965871273";
}

void TstProgsDict::torqueLimitsInEachUnit()
{
    QFETCH(int, unit);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QCOMPARE(NxdNull_LimitsObj._Torques_Min.at(std::size_t(unit)).text(), min);
    QCOMPARE(NxdNull_LimitsObj._Torques_Max.at(std::size_t(unit)).text(), max);
    // The speed limits have no torque unit, so the same two numbers are expected in all four rows.
    QCOMPARE(NxdNull_LimitsObj._SpeedMin_Rpm.text(), QString("20"));
    QCOMPARE(NxdNull_LimitsObj._SpeedMax_Rpm.text(), QString("850"));
}

QTEST_GUILESS_MAIN(TstProgsDict)
#include "tst_progsdict.moc"
