// Showing a program and storing it again without an edit gives back the record exactly, in
// every torque unit and for values a field cannot show exactly; what the user edits is stored
// from its text. The stored-program checks depend on each record alone, never on the program
// shown, and leave every value within its field's fixed limits.

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include "core/support_values.h"
#include "support_randomrecords.h"

#include <QRandomGenerator>
#include <QTest>


Q_DECLARE_METATYPE(UtilityValue)

using namespace recordstest;

namespace {

constexpr int kRandomRecords = 150;

QString textOf(const UtilityValue &v)
{
    return shown(v);
}


QString text(const ParamDesc &d)
{
    return d.updateVar->get();
}

// Program 5 holding `held` at `index`, shown in the fields in `unit`.
progs_ProgData &showHeld(int unit, int index, const UtilityValue &held)
{
    progs_TorqueLimitInd = unit;
    progs_ProgData &p = progs_Programs[4];
    p.valuesArray[std::size_t(index)] = held;
    p.LoadAllValues();
    return p;
}

} // namespace

class TstProgsExactness : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase() { progs_TorqueLimitInd = 0; }

    void showThenStoreIsTheIdentity_data();
    void showThenStoreIsTheIdentity();
    void editedTextIsStored_data();
    void editedTextIsStored();
    void textsAreComparedWithWhatTheRecordShowsNow();
    void typedBackAfterAStoreIsStored_data();
    void typedBackAfterAStoreIsStored();
    void valueThatCannotBeShownIsKeptUntilEdited();
    void checksLeaveEveryValueWithinItsFieldLimits();
};

void TstProgsExactness::init()
{
    progs_TorqueLimitInd = 0;
    progs_InitPrograms();
}

void TstProgsExactness::showThenStoreIsTheIdentity_data()
{
    QTest::addColumn<int>("unit");
    QTest::newRow("Nm") << 0;
    QTest::newRow("kgf.cm") << 1;
    QTest::newRow("lbf.in") << 2;
    QTest::newRow("ozf.in") << 3;
}

void TstProgsExactness::showThenStoreIsTheIdentity()
{
    QFETCH(int, unit);
    progs_TorqueLimitInd = unit;
    QRandomGenerator rng(quint32(1000 + unit));
    for (int n = 0; n < kRandomRecords; ++n) {
        progs_ProgData &p = progs_Programs[std::size_t(n % progs_ProgramsNum)];
        p.valuesArray = randomRecord(rng);
        const auto before = p.valuesArray;
        p.LoadAllValues();
        QCOMPARE(p.SaveAllValues(), progs_SaveValueOk);
        QVERIFY2(differences(before, p.valuesArray).isEmpty(),
                 qPrintable(QString("record %1: %2").arg(n).arg(differences(before, p.valuesArray))));
        // And once more: nothing creeps in on the second round either.
        p.LoadAllValues();
        p.SaveAllValues();
        QVERIFY2(differences(before, p.valuesArray).isEmpty(), qPrintable(QString("record %1, again").arg(n)));
    }
}

void TstProgsExactness::editedTextIsStored_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("index");
    QTest::addColumn<UtilityValue>("held");
    QTest::addColumn<QString>("typed");     // empty: the text as loaded
    QTest::addColumn<UtilityValue>("stored");

    const auto torque = [](std::int64_t whole, std::int64_t fraction) { return UtilityValue(combined(whole, fraction)); };
    QTest::newRow("kgf.cm, left as shown") << 1 << 0 << torque(50, 0) << "" << torque(50, 0);
    QTest::newRow("kgf.cm, the shown text typed again") << 1 << 0 << torque(50, 0) << "5.1" << torque(50, 0);
    QTest::newRow("kgf.cm, 5.10 typed") << 1 << 0 << torque(50, 0) << "5.10" << torque(50, 147);
    QTest::newRow("kgf.cm, 5.2 typed") << 1 << 0 << torque(50, 0) << "5.2" << torque(50, 9953);
    QTest::newRow("Nm, fraction left as shown") << 0 << 1 << torque(7188, 6731) << "" << torque(7188, 6731);
    QTest::newRow("Nm, 1.13 typed") << 0 << 1 << torque(7188, 6731) << "1.13" << torque(113, 0);
    QTest::newRow("ozf.in, left as shown") << 3 << 0 << torque(433, 0) << "" << torque(433, 0);
    // A field clamped to the screwdriver's limit shows the limit rounded; it stores the limit.
    QTest::newRow("Nm, limit") << 0 << 1 << torque(100, 0) << "72.0" << torque(7200, 0);
    QTest::newRow("kgf.cm, limit") << 1 << 1 << torque(100, 0) << "734.18" << torque(7200, 0);
    QTest::newRow("lbf.in, limit") << 2 << 1 << torque(100, 0) << "637.25" << torque(7200, 0);
    QTest::newRow("ozf.in, limit") << 3 << 35 << torque(100, 0) << "10196.13" << torque(7200, 0);
    QTest::newRow("lbf.in, just below the limit") << 2 << 1 << torque(100, 0) << "637.24" << torque(7199, 8499);
    QTest::newRow("ramp with two decimals, left") << 0 << 27 << UtilityValue(0.25) << "" << UtilityValue(0.25);
    QTest::newRow("ramp, edited") << 0 << 27 << UtilityValue(0.25) << "0.3" << UtilityValue(0.3);
    QTest::newRow("description with padding, left")
        << 0 << 48 << UtilityValue(QString("AB") + QString(28, QChar(0))) << ""
        << UtilityValue(QString("AB") + QString(28, QChar(0)));
    QTest::newRow("description, edited")
        << 0 << 48 << UtilityValue(QString("AB") + QString(28, QChar(0))) << "ABC" << UtilityValue(QString("ABC"));
    QTest::newRow("angle, edited") << 0 << 3 << UtilityValue(std::int64_t(180)) << "181" << UtilityValue(std::int64_t(181));
}

void TstProgsExactness::editedTextIsStored()
{
    QFETCH(int, unit);
    QFETCH(int, index);
    QFETCH(UtilityValue, held);
    QFETCH(QString, typed);
    QFETCH(UtilityValue, stored);
    progs_ProgData &p = showHeld(unit, index, held);
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(index)];
    if (!typed.isEmpty())
        d.updateVar->set(typed);
    std::vector<int> torquesStored;
    QCOMPARE(p.SaveAllValues([&](int i) { torquesStored.push_back(i); }), progs_SaveValueOk);
    QVERIFY2(same(p.valuesArray[std::size_t(index)], stored),
             qPrintable(textOf(p.valuesArray[std::size_t(index)]) + " stored, " + textOf(stored) + " expected"));
    // Every torque field is told its torque is stored, edited or not.
    QCOMPARE(torquesStored, (std::vector<int>{0, 1, 2, 6, 9, 35, 55, 56}));
}

void TstProgsExactness::textsAreComparedWithWhatTheRecordShowsNow()
{
    // The fields show program 1. Stored into program 2, whose torque shows otherwise, the text
    // is read as typed; stored into program 3, whose torque shows as the same text, it keeps
    // program 3's torque.
    progs_TorqueLimitInd = 1;
    progs_Programs[0].valuesArray[0] = std::int64_t(60);
    progs_Programs[1].valuesArray[0] = std::int64_t(70);
    progs_Programs[2].valuesArray[0] = combined(60, 100);
    progs_Programs[0].LoadAllValues();
    QCOMPARE(text(progsdict_TorqueTargDict), QString("6.12"));
    progs_Programs[1].SaveAllValues();
    QVERIFY(progs_Programs[1].valuesArray[0] == UtilityValue(combined(60, 176)));   // 6.12 / 0.10197
    progs_Programs[2].SaveAllValues();
    QVERIFY(progs_Programs[2].valuesArray[0] == UtilityValue(combined(60, 100)));

    // A record changed behind the fields gets what the fields show at the next store.
    progs_Programs[0].valuesArray[0] = std::int64_t(70);
    progs_Programs[0].SaveAllValues();
    QVERIFY(progs_Programs[0].valuesArray[0] == UtilityValue(combined(60, 176)));
}

void TstProgsExactness::typedBackAfterAStoreIsStored_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("index");
    QTest::addColumn<UtilityValue>("held");
    QTest::addColumn<QString>("edit");       // typed and stored first
    QTest::addColumn<QString>("back");       // then the text first shown, typed again
    QTest::addColumn<UtilityValue>("stored");

    const auto whole = [](std::int64_t v) { return UtilityValue(v); };
    QTest::newRow("final speed") << 0 << 7 << whole(248) << "400" << "248" << whole(248);
    QTest::newRow("torque, Nm") << 0 << 0 << whole(433) << "5.0" << "4.33" << whole(433);
    // 613.18 ozf.in is 432.997057 cNm: typed, it is what the user asks for.
    QTest::newRow("torque, ozf.in") << 3 << 0 << whole(433) << "700.0" << "613.18" << UtilityValue(combined(432, 9970));
    QTest::newRow("ramp") << 0 << 27 << UtilityValue(0.25) << "1.0" << "0.2" << UtilityValue(0.2);
    QTest::newRow("description") << 0 << 48 << UtilityValue(QString("Program 5")) << "Other" << "Program 5"
                                 << UtilityValue(QString("Program 5"));
    QTest::newRow("option") << 0 << 25 << whole(1) << "Clockwise" << "Counter-Clockwise" << whole(1);
}

void TstProgsExactness::typedBackAfterAStoreIsStored()
{
    QFETCH(int, unit);
    QFETCH(int, index);
    QFETCH(UtilityValue, held);
    QFETCH(QString, edit);
    QFETCH(QString, back);
    QFETCH(UtilityValue, stored);
    progs_ProgData &p = showHeld(unit, index, held);
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(index)];
    QCOMPARE(d.updateVar->get(), back);
    d.updateVar->set(edit);
    QCOMPARE(p.SaveAllValues(), progs_SaveValueOk);
    QVERIFY2(!same(p.valuesArray[std::size_t(index)], held), qPrintable(textOf(p.valuesArray[std::size_t(index)])));
    d.updateVar->set(back);
    QCOMPARE(p.SaveAllValues(), progs_SaveValueOk);
    QVERIFY2(same(p.valuesArray[std::size_t(index)], stored),
             qPrintable(textOf(p.valuesArray[std::size_t(index)]) + " stored, " + textOf(stored) + " expected"));
}

void TstProgsExactness::valueThatCannotBeShownIsKeptUntilEdited()
{
    // An option outside its list shows the default; stored with no edit it stays as read, and
    // a choice made in the field is stored.
    auto &r = progs_Programs[2].valuesArray;
    r[25] = std::int64_t(7);
    progs_Programs[2].LoadAllValues();
    QCOMPARE(progsdict_RotationDict.updateVar->get(), QString("Clockwise"));
    progs_Programs[2].SaveAllValues();
    QVERIFY(r[25] == UtilityValue(std::int64_t(7)));
    progsdict_RotationDict.updateVar->set("Counter-Clockwise");
    progs_Programs[2].SaveAllValues();
    QVERIFY(r[25] == UtilityValue(std::int64_t(1)));
}

void TstProgsExactness::checksLeaveEveryValueWithinItsFieldLimits()
{
    // Compared as the fields show them: times with one decimal.
    const auto number = [](const UtilityValue &v) {
        if (const auto *i = std::get_if<std::int64_t>(&v))
            return double(*i);
        return numtext::roundToDecimals(std::get<double>(v), 1);
    };
    QRandomGenerator rng(4108);
    for (int round = 0; round < 20; ++round) {
        for (auto &p : progs_Programs) {
            p.valuesArray = randomRecord(rng);
            // Angles of 0 and run times of 0 put the upper bounds below the lower ones.
            if (rng.bounded(3) == 0) {
                p.valuesArray[3] = std::int64_t(0);
                p.valuesArray[4] = std::int64_t(0);
            }
            if (rng.bounded(3) == 0)
                p.valuesArray[28] = 0.0;
        }
        // Each program is checked by its own switches: what the fields show lends nothing.
        const auto configuration = snapshot();
        progsdict_RunTimeOnOffDict.updateVar->set(round % 2 ? "On" : "Off");
        progsdict_TAControlDict.updateVar->set(round % 2 ? "Angle Control" : "Torque Control");
        progs_checkAllProgramsValuesWithLimits();
        const auto checked = snapshot();
        for (int i = 0; i < progs_ProgramsNum; ++i)
            progs_Programs[std::size_t(i)].valuesArray = configuration[std::size_t(i)];
        progsdict_RunTimeOnOffDict.updateVar->set(round % 2 ? "Off" : "On");
        progsdict_TAControlDict.updateVar->set(round % 2 ? "Torque Control" : "Angle Control");
        progs_checkAllProgramsValuesWithLimits();
        for (int i = 0; i < progs_ProgramsNum; ++i)
            QVERIFY2(differences(checked[std::size_t(i)], progs_Programs[std::size_t(i)].valuesArray).isEmpty(),
                     qPrintable(QString("round %1, program %2 checked otherwise with other switches shown")
                                    .arg(round)
                                    .arg(i + 1)));
        for (const auto &p : progs_Programs) {
            const auto &r = p.valuesArray;
            const QString where = QString("round %1, program %2").arg(round).arg(p.progNumber);
            QVERIFY2(number(r[27]) >= 0.3 && number(r[27]) <= 3, qPrintable(where + ", ramp"));
            QVERIFY2(number(r[29]) >= 0, qPrintable(where + ", minimum time"));
            QVERIFY2(number(r[30]) <= 20, qPrintable(where + ", maximum time"));
            QVERIFY2(number(r[28]) >= number(r[29]) && number(r[28]) <= number(r[30]),
                     qPrintable(where + ", run time"));
            QVERIFY2(number(r[32]) >= 0.1, qPrintable(where + ", PVT time " + textOf(r[32])));
            QVERIFY2(number(r[33]) >= 1, qPrintable(where + ", PVT angle " + textOf(r[33])));
        }
        // A second check finds nothing more to correct.
        const auto once = snapshot();
        progs_checkAllProgramsValuesWithLimits();
        for (int i = 0; i < progs_ProgramsNum; ++i)
            QVERIFY2(differences(once[std::size_t(i)], progs_Programs[std::size_t(i)].valuesArray).isEmpty(),
                     qPrintable(QString("round %1, program %2 changed again: %3")
                                    .arg(round)
                                    .arg(i + 1)
                                    .arg(differences(once[std::size_t(i)], progs_Programs[std::size_t(i)].valuesArray))));
    }
}

QTEST_GUILESS_MAIN(TstProgsExactness)
#include "tst_progs_exactness.moc"
