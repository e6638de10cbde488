// Stored programs brought back inside the limits: ramp, times, PVT time and angle.

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include "core/support_values.h"

#include <QTest>

namespace {

// Positions of the checked values inside a program's valuesArray. The enum is unscoped so that its
// names convert to a vector index without a cast.
enum Slot { AngleTarg = 3, AngleMax = 4, TaControl = 11, RunTimeOnOff = 15, Ramp = 27,
            RunTime = 28, MinTime = 29, MaxTime = 30, PreValTime = 32, PreValAngle = 33 };

// Returns the live values, so a write here changes the stored program itself and the check sees
// it. The index is zero-based: 0 is program 1.
std::vector<UtilityValue> &record(int prgInd = 0)
{
    return progs_Programs[std::size_t(prgInd)].valuesArray;
}

} // namespace

// Each case writes raw values into the stored programs, runs the limit check and reads the same
// values back; the editor fields play no part in the comparison. Values are compared as text
// through shown(), which tells an integer from a double and exposes the last digit of a double, so
// an untouched value can be told from one that was rewritten.
class TstProgsStoredChecks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { progs_InitPrograms(); }
    void init();

    void timesAndPvtCorrected_data();
    void timesAndPvtCorrected();
    void rampClampedBoundsStay_data();
    void rampClampedBoundsStay();
    void pvtAngleBoundByOwnAngles_data();
    void pvtAngleBoundByOwnAngles();
    void downloadedTimesAtTheGapStay();
    void unchangedValuesKeepTheirExactForm();
    void missingProgramOrTextValueChangesNothing();
    void allProgramsChecked();
};

// All programs are rebuilt, not just the first, because allProgramsChecked() writes to each of
// them. A case can therefore set just the values it cares about and count on defaults for the
// rest.
void TstProgsStoredChecks::init()
{
    for (int i = 0; i < progs_ProgramsNum; ++i)
        progs_Programs[std::size_t(i)] = progs_ProgData(i + 1);
}

void TstProgsStoredChecks::timesAndPvtCorrected_data()
{
    // Stored: switch, run, min, max, PVT time; expected run, min, max, PVT time. Each program
    // is checked with the bounds of its own switch.
    QTest::addColumn<int>("runTimeOn");
    QTest::addColumn<QList<double>>("stored");
    QTest::addColumn<QList<double>>("expected");
    // The PVT time 2.1 is bound by the stored maximum: 2.1 less 0.1 gives 2.0, although the
    // maximum itself is reset to 20.
    QTest::newRow("gap below 0.2 resets both times")
        << 0 << QList<double>{1.0, 2.0, 2.1, 2.1} << QList<double>{1.0, 0.0, 20.0, 2.0};
    QTest::newRow("off: a gap of 0.1 is too small")
        << 0 << QList<double>{2.0, 2.0, 2.1, 0.1} << QList<double>{2.0, 0.0, 20.0, 0.1};
    // With the switch on the gap is not what matters here: 15 lies 10 above the minimum, but the
    // maximum may not be below 20.
    QTest::newRow("on: maximum below 20 resets both")
        << 1 << QList<double>{5.0, 5.0, 15.0, 0.5} << QList<double>{5.0, 0.0, 20.0, 0.5};
    QTest::newRow("on: maximum below 20 resets both, whatever the gap")
        << 1 << QList<double>{3.0, 2.0, 2.1, 0.1} << QList<double>{3.0, 0.0, 20.0, 0.1};
    // With the switch on the minimum has to stay below the run time. 4.9 against 5.0 passes, while
    // the next row, with both at 5.0, resets the times.
    QTest::newRow("on: minimum 0.1 below the run time stays")
        << 1 << QList<double>{5.0, 4.9, 20.0, 1.0} << QList<double>{5.0, 4.9, 20.0, 1.0};
    QTest::newRow("on: minimum at the run time resets both")
        << 1 << QList<double>{5.0, 5.0, 20.0, 1.0} << QList<double>{5.0, 0.0, 20.0, 1.0};
    QTest::newRow("on: PVT time held to run time")
        << 1 << QList<double>{5.0, 4.0, 20.0, 6.0} << QList<double>{5.0, 4.0, 20.0, 5.0};
    // The run time is moved to the nearer of the two time limits, and these stay as stored because
    // their gap is wide enough.
    QTest::newRow("run time below the minimum")
        << 0 << QList<double>{0.5, 1.0, 5.0, 0.1} << QList<double>{1.0, 1.0, 5.0, 0.1};
    QTest::newRow("run time above the maximum")
        << 0 << QList<double>{6.0, 1.0, 5.0, 0.1} << QList<double>{5.0, 1.0, 5.0, 0.1};
    QTest::newRow("on, run 0: PVT 0 rises to 0.1")
        << 1 << QList<double>{0.0, 0.0, 20.0, 0.0} << QList<double>{0.0, 0.0, 20.0, 0.1};
    // The run time would hold the PVT time at 0, below the PVT time's own limit: the nearest
    // value the field accepts is that limit.
    QTest::newRow("on, run 0: PVT 0.5 falls only to 0.1")
        << 1 << QList<double>{0.0, 0.0, 20.0, 0.5} << QList<double>{0.0, 0.0, 20.0, 0.1};
    QTest::newRow("off, maximum 0.1: PVT held at 0.1, not 0")
        << 0 << QList<double>{0.0, 0.0, 0.1, 0.5} << QList<double>{0.0, 0.0, 20.0, 0.1};
    // The PVT time is bound by the times as stored, and by the corrected times where those
    // are lower: it never stays beyond the time it must precede.
    QTest::newRow("off, maximum 30 reset: PVT 25 held to 19.9")
        << 0 << QList<double>{1.0, 0.0, 30.0, 25.0} << QList<double>{1.0, 0.0, 20.0, 19.9};
    QTest::newRow("on, run time 25 held to 20: PVT 22 held to 20")
        << 1 << QList<double>{25.0, 0.0, 20.0, 22.0} << QList<double>{20.0, 0.0, 20.0, 20.0};
    // Every comparison includes its bound: the gap is exactly 0.2, the run time equals the
    // minimum, and 0.4 is the maximum less 0.1.
    QTest::newRow("values at their bounds stay")
        << 0 << QList<double>{0.3, 0.3, 0.5, 0.4} << QList<double>{0.3, 0.3, 0.5, 0.4};
}

void TstProgsStoredChecks::timesAndPvtCorrected()
{
    QFETCH(int, runTimeOn);
    QFETCH(QList<double>, stored);
    QFETCH(QList<double>, expected);
    auto &r = record();
    // The switch is written as an integer and the four times as doubles. All five are set because
    // they bound one another, so a default left in one could change the result for the others.
    r[RunTimeOnOff] = std::int64_t(runTimeOn);
    r[RunTime] = stored[0];
    r[MinTime] = stored[1];
    r[MaxTime] = stored[2];
    r[PreValTime] = stored[3];
    progs_checkSinglePrgValuesWithLimits(0);
    QCOMPARE(shown(r[RunTime]), shownDouble(expected[0]));
    QCOMPARE(shown(r[MinTime]), shownDouble(expected[1]));
    QCOMPARE(shown(r[MaxTime]), shownDouble(expected[2]));
    QCOMPARE(shown(r[PreValTime]), shownDouble(expected[3]));
}

void TstProgsStoredChecks::rampClampedBoundsStay_data()
{
    QTest::addColumn<double>("ramp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.2 rises") << 0.2 << "0.3";
    QTest::newRow("3.5 falls to the whole 3") << 3.5 << "3";
    QTest::newRow("0.3 stays") << 0.3 << "0.3";
    QTest::newRow("3 stays") << 3.0 << "3.0";
    // A value from a register is 0.30000000000000004, not 0.3. It is within the limits and must
    // keep that exact form, not be tidied to 0.3.
    QTest::newRow("3 x 0.1 from a register stays") << 3 * 0.1 << "0.30000000000000004";
    // The limit is compared with the value as its field shows it, at one decimal. 0.29 shows as
    // 0.3, so it counts as being on the bound and is not changed.
    QTest::newRow("0.29 shows as 0.3 and stays") << 0.29 << "0.29";
}

void TstProgsStoredChecks::rampClampedBoundsStay()
{
    QFETCH(double, ramp);
    QFETCH(QString, expected);
    record()[Ramp] = ramp;
    progs_checkSinglePrgValuesWithLimits(0);
    // The bound 3 is stored as the field holds it: one decimal, a double.
    QCOMPARE(shown(record()[Ramp]), expected == "3" ? QString("3.0") : expected);
}

// The control value picks the upper bound: 1 takes the target angle, 0 takes the maximum angle.
// With 500 and 30000 stored, an angle of 800 falls to 500 under angle control and stays 800 under
// torque control. The lower limit 1 wins when the chosen bound is 0.
void TstProgsStoredChecks::pvtAngleBoundByOwnAngles_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("angleTarg");
    QTest::addColumn<int>("angleMax");
    QTest::addColumn<int>("pvtAngle");
    QTest::addColumn<int>("expected");
    QTest::newRow("0 rises to 1 even below a 0 bound") << 0 << 180 << 0 << 0 << 1;
    QTest::newRow("angle control: target bounds") << 1 << 500 << 30000 << 800 << 500;
    QTest::newRow("torque control: maximum bounds") << 0 << 500 << 30000 << 800 << 800;
    QTest::newRow("at the bound stays") << 1 << 500 << 30000 << 500 << 500;
    QTest::newRow("angle control, target 0: held at 1, not 0") << 1 << 0 << 30000 << 5 << 1;
    QTest::newRow("torque control, maximum 0: held at 1, not 0") << 0 << 500 << 0 << 5 << 1;
}

void TstProgsStoredChecks::pvtAngleBoundByOwnAngles()
{
    QFETCH(int, control);
    QFETCH(int, angleTarg);
    QFETCH(int, angleMax);
    QFETCH(int, pvtAngle);
    QFETCH(int, expected);
    auto &r = record();
    r[TaControl] = std::int64_t(control);
    r[AngleTarg] = std::int64_t(angleTarg);
    r[AngleMax] = std::int64_t(angleMax);
    r[PreValAngle] = std::int64_t(pvtAngle);
    progs_checkSinglePrgValuesWithLimits(0);
    QCOMPARE(shown(r[PreValAngle]), QString::number(expected));
}

// Runs through all pairs exactly two tenths apart, up to 19.8 and 20.0. For 3 and 5 tenths the
// plain difference is 0.19999999999999996, which would count as too small and reset both times.
void TstProgsStoredChecks::downloadedTimesAtTheGapStay()
{
    // Times arrive as tenths of a second times 0.1: 3 x 0.1 + 0.2 is 0.5000000000000001,
    // yet a maximum of 0.5 is 0.2 above a minimum of 0.3 as the fields show them.
    for (int m = 0; m <= 198; ++m) {
        const int M = m + 2;
        auto &r = record();
        // The switch has to be off, since with it on a maximum below 20 is reset whatever the gap.
        r[RunTimeOnOff] = std::int64_t(0);
        r[MinTime] = m * 0.1;
        r[MaxTime] = M * 0.1;
        // Run time on the minimum and PVT time at its lowest value 0.1 keep both within their
        // bounds for each pair, so neither adds a correction of its own.
        r[RunTime] = m * 0.1;
        r[PreValTime] = 0.1;
        progs_checkSinglePrgValuesWithLimits(0);
        QVERIFY2(shown(r[MinTime]) == shownDouble(m * 0.1) && shown(r[MaxTime]) == shownDouble(M * 0.1),
                 qPrintable(QString("tenths %1 and %2").arg(m).arg(M)));
    }
}

void TstProgsStoredChecks::unchangedValuesKeepTheirExactForm()
{
    auto &r = record();
    r[MinTime] = 3 * 0.1;
    // Must come back as "20", not "20.0": a value within its limits is not written again, so its
    // type survives too.
    r[MaxTime] = std::int64_t(20);   // a whole number where a double is usual
    r[RunTime] = 0.5;
    progs_checkSinglePrgValuesWithLimits(0);
    QCOMPARE(shown(r[MinTime]), QString("0.30000000000000004"));
    QCOMPARE(shown(r[MaxTime]), QString("20"));
}

void TstProgsStoredChecks::missingProgramOrTextValueChangesNothing()
{
    // 0.1 is below the ramp's lower limit 0.3, so a call that wrongly reached program 1 would show
    // as a changed ramp.
    record()[Ramp] = 0.1;
    // Valid indexes are 0 to 63, so 64 is one past the end and -1 one before the start. The 99
    // below is outside both the 64 programs and the 57 values.
    progs_checkSinglePrgValuesWithLimits(64);
    progs_checkSinglePrgValuesWithLimits(-1);
    progs_checkSimpleValueWithLimits(0, 99, 0, 1);
    QCOMPARE(shown(record()[Ramp]), QString("0.1"));

    // A value that is not a number stops the check after what it has corrected.
    record()[MinTime] = QStringLiteral("x");
    record()[PreValAngle] = std::int64_t(0);
    progs_checkSinglePrgValuesWithLimits(0);
    QCOMPARE(shown(record()[Ramp]), QString("0.3"));
    QCOMPARE(shown(record()[PreValAngle]), QString("0"));
}

void TstProgsStoredChecks::allProgramsChecked()
{
    // Every ramp, from 5.0 up to 68.0, lies above the limit 3, so a program that was skipped keeps
    // its own value and is caught below.
    for (int i = 0; i < progs_ProgramsNum; ++i)
        record(i)[Ramp] = 5.0 + i;
    progs_checkAllProgramsValuesWithLimits();
    for (int i = 0; i < progs_ProgramsNum; ++i)
        QCOMPARE(shown(record(i)[Ramp]), QString("3.0"));
}

QTEST_GUILESS_MAIN(TstProgsStoredChecks)
#include "tst_progs_storedchecks.moc"
