// A result's two curves from the controller's chart blocks (time axis, raw unit by model, end of
// curve, display unit), the curve columns of its CSV line, and the history the two worker
// steps grow.

#include "core/Utility.h"
#include "terminal/ResultHistory.h"

#include <QTest>

namespace {

// A chart block: the x-interval, then the given samples, zeros after them.
tessel_ChartBlock block(int xInterval, std::initializer_list<int> samples)
{
    // Value initialisation zeroes the whole block, so slots without a listed sample read as zero,
    // and trailing zeros are what mark the end of a curve.
    tessel_ChartBlock b{};
    b[0] = xInterval;
    // Slot 0 holds the interval, so sample k sits in slot k + 1. A block has 71 slots, so the list
    // may hold at most 70 samples.
    std::size_t i = 1;
    for (const int s : samples)
        b[i++] = s;
    return b;
}

// Samples 1..n (non-zero) up to index n-1.
tessel_ChartBlock ramp(int xInterval, int n)
{
    tessel_ChartBlock b{};
    b[0] = xInterval;
    // Each value is its index plus one, so no sample inside the ramp is zero and a value tells its
    // own position. For n = 41 the last non-zero sample has index 40; n must not exceed 70.
    for (int i = 0; i < n; ++i)
        b[std::size_t(i) + 1] = i + 1;
    return b;
}

// These print strings differ only in the model, which sets the scale of the raw torque: 150 reads
// as 0.15 Nm for the first and as 1.5 Nm for the second.
const std::string kSmall = "OK  PR:1  NXD-R10  s/n: 5\n";
const std::string kLarge = "OK  PR:1  NXD-R20  s/n: 5\n";

// Empty fields are kept by the split, so a leading comma gives an empty entry 0 and the columns
// count from 1.
QStringList fieldsOf(const std::string &csv)
{
    return QString::fromStdString(csv).split(QLatin1Char(','));
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class TestResultCurves : public QObject {
    Q_OBJECT

private slots:
    void constructedCurve();
    void rawUnitFollowsModel();
    void displayUnitAfterCut_data();
    void displayUnitAfterCut();
    void endOfCurve_data();
    void endOfCurve();
    void xIntervalOfAngleBlock();
    void decodeBlockNeedsWholePayload();
    void csvColumns();
    void historySteps();
};

void TestResultCurves::constructedCurve()
{
    // The torque samples end at index 2 and the angle samples at index 3. The earlier end wins, so
    // three points remain and the angle 30 is dropped. The interval 5 is in milliseconds, hence
    // time steps of 0.005 s.
    const auto curves = tessel_buildResultCurves(block(9, {150, 1500, 1200}),
                                                 block(5, {0, 10, 20, 30}), kSmall, UTILITY_UNIT_NM);
    QCOMPARE(curves.times, (std::vector<double>{0.0, 0.005, 0.01}));
    QCOMPARE(curves.torques, (std::vector<double>{0.15, 1.5, 1.2}));
    QCOMPARE(curves.angles, (std::vector<int>{0, 10, 20}));
}

void TestResultCurves::rawUnitFollowsModel()
{
    // With the same samples as in constructedCurve, only the model can account for torques ten
    // times as large.
    const auto large = tessel_buildResultCurves(block(5, {150, 1500, 1200}),
                                                block(5, {0, 10, 20, 30}), kLarge, UTILITY_UNIT_NM);
    QCOMPARE(large.torques, (std::vector<double>{1.5, 15.0, 12.0}));
}

void TestResultCurves::displayUnitAfterCut_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("torqueOf1500mNm");
    // A torque of 1.5 Nm in each display unit, unrounded.
    QTest::newRow("Nm") << UTILITY_UNIT_NM << 1.5;
    // 1.5 Nm is 150 Ncm, and 150 * 0.10197 gives 15.2955. The next two rows start from the same
    // 150.
    QTest::newRow("kgf.cm") << UTILITY_UNIT_KGFCM << 15.2955;
    QTest::newRow("lbf.in") << UTILITY_UNIT_LBFIN << 1.5 * 100 * 0.0885074;
    QTest::newRow("ozf.in") << UTILITY_UNIT_OZIN << 1.5 * 100 / 0.70615;
}

void TestResultCurves::displayUnitAfterCut()
{
    QFETCH(int, unit);
    QFETCH(double, torqueOf1500mNm);
    const auto curves = tessel_buildResultCurves(block(5, {1500, 1500}), block(5, {1, 2, 3}), kSmall,
                                                 unit);
    QCOMPARE(curves.torques.size(), std::size_t(2));
    // QCOMPARE on two doubles allows a small relative difference, so the order of the
    // multiplications behind the expected value doesn't matter.
    QCOMPARE(curves.torques[1], torqueOf1500mNm);
}

void TestResultCurves::endOfCurve_data()
{
    QTest::addColumn<int>("torqueSamples");
    QTest::addColumn<int>("angleSamples");
    QTest::addColumn<int>("kept");
    // 41 torque samples end at index 40 and 46 angle samples at index 45, so indexes 0 to 40 are
    // kept, which makes 41 points.
    QTest::newRow("torque to 40, angle to 45") << 41 << 46 << 41;
    QTest::newRow("angle ends first") << 70 << 12 << 12;
    QTest::newRow("all 70") << 70 << 70 << 70;
    // A block without a non-zero sample still ends at index 0, so a curve is never empty here: one
    // point at time 0 is left.
    QTest::newRow("all zero") << 0 << 0 << 1;
    QTest::newRow("torque all zero") << 0 << 30 << 1;
    QTest::newRow("only sample 0 non-zero") << 1 << 1 << 1;
}

void TestResultCurves::endOfCurve()
{
    QFETCH(int, torqueSamples);
    QFETCH(int, angleSamples);
    QFETCH(int, kept);
    const auto curves = tessel_buildResultCurves(ramp(5, torqueSamples), ramp(5, angleSamples),
                                                 kLarge, UTILITY_UNIT_NM);
    // The three vectors are parallel: one index must give the time, torque and angle of the same
    // point.
    QCOMPARE(int(curves.times.size()), kept);
    QCOMPARE(int(curves.torques.size()), kept);
    QCOMPARE(int(curves.angles.size()), kept);
}

void TestResultCurves::xIntervalOfAngleBlock()
{
    // The torque-time block's own interval plays no part in the times.
    const auto curves = tessel_buildResultCurves(block(999, {1, 1, 1, 1}), block(2, {1, 1, 1, 1}),
                                                 kLarge, UTILITY_UNIT_NM);
    // Interval 2 puts index 3 at 0.006 s; with the other block's 999 it would be at 2.997 s.
    QCOMPARE(curves.times, (std::vector<double>{0.0, 0.002, 0.004, 0.006}));
}

void TestResultCurves::decodeBlockNeedsWholePayload()
{
    // 142 bytes are 71 words of 16 bits, high byte first: the interval and 70 samples.
    std::vector<std::uint8_t> payload(142, 0);
    payload[0] = 0x00;
    payload[1] = 0x05;
    payload[2] = 0x05;
    payload[3] = 0xDC;   // 1500
    // The last word sits at bytes 140 and 141. All bits set must give 65535, not -1, so words are
    // read as unsigned.
    payload[140] = 0xFF;
    payload[141] = 0xFF;
    const auto b = tessel_decodeChartBlock(payload);
    QVERIFY(b);
    QCOMPARE((*b)[0], 5);
    QCOMPARE((*b)[1], 1500);
    QCOMPARE((*b)[70], 65535);
    // One byte short leaves the last word incomplete, and the result is then no block at all
    // rather than a partial one.
    payload.pop_back();
    QVERIFY(!tessel_decodeChartBlock(payload));
}

void TestResultCurves::csvColumns()
{
    // The first block carries interval 9, yet its column must show 5, the interval of the second
    // block, which is the one the times are built from.
    const std::string columns = tessel_chartCsvColumns(ramp(9, 70), block(5, {0, 10, 20}));
    QVERIFY(columns.starts_with(",5,1,2,3,"));
    const QStringList f = fieldsOf(columns);
    QCOMPARE(f.size(), 1 + 142);   // the leading comma opens the first column
    QCOMPARE(f[1], QStringLiteral("5"));
    QCOMPARE(f[71], QStringLiteral("70"));
    QCOMPARE(f[72], QStringLiteral("5"));
    QCOMPARE(f[73], QStringLiteral("0"));
    QCOMPARE(f[75], QStringLiteral("20"));
    // Unlike the curves, the columns aren't cut at the end of the data. Zeros fill them up, so the
    // column count stays fixed.
    QCOMPARE(f[142], QStringLiteral("0"));
}

void TestResultCurves::historySteps()
{
    const std::string record =
        "BX42,OK,3,Panel,NXD-R6,815,1.50,Nm,0.85,450,2,4,B,1,3,1.52,1.60,0,0.00,1.52,725,0,0.00,"
        "0,0,0,0.00,Nm,deg,rpm,s,12/11/26 10:31:07,,Nm";
    tessel_ResultHistory h;
    // The display unit comes from the history, not from the "Nm" in the record, so the torques
    // below must be in kgf.cm.
    h.tessel_ChartTUnits = tessel_decodeTorqueUnit(UTILITY_UNIT_KGFCM);

    // Step one stores only the strings and leaves the curves pending; tessel_addResultCurves
    // completes the same result.
    tessel_addResultStrings(h, {"OK  NXD-R6 line\n", record});
    QVERIFY(h.curvesPending());
    QCOMPARE(h.tessel_PrintString, std::string("OK  NXD-R6 line\n"));
    QCOMPARE(h.tessel_TTChartsData.size(), std::size_t(0));

    const tessel_CurvesAdded first = tessel_addResultCurves(h, block(5, {1500, 1500}), block(5, {1, 2}));
    QVERIFY(!h.curvesPending());
    QCOMPARE(first.lastChartInd, 0);
    QVERIFY(first.csvLineExtended);
    // A 34-field record with its curve columns fills the 176 columns of the log header.
    QCOMPARE(fieldsOf(*h.tessel_PrintStringsInCSVFormat[0]).size(), 176);
    // mNm for the model named in the print string, shown in kgf.cm.
    QCOMPARE(h.tessel_TTChartsData[0], (std::vector<double>{15.2955, 15.2955}));

    // A text-line result: no CSV line to extend, curves still kept.
    tessel_addResultStrings(h, {"text line\n", std::nullopt});
    const tessel_CurvesAdded second = tessel_addResultCurves(h, block(5, {100}), block(5, {0, 1}));
    QCOMPARE(second.lastChartInd, 1);
    QVERIFY(!second.csvLineExtended);
    // The result without a CSV line still has an entry, an empty one, so index 1 means the same
    // result in every list.
    QVERIFY(!h.tessel_PrintStringsInCSVFormat[1]);
    QCOMPARE(h.tessel_TimeValues.size(), std::size_t(2));
    QCOMPARE(h.tessel_TAChartsData.size(), std::size_t(2));
    QCOMPARE(h.tessel_TTChartsData[1].size(), h.tessel_TAChartsData[1].size());

    // Clearing also drops the display unit, so it has to be set again before it can apply to new
    // curves.
    h.clear();
    QCOMPARE(h.resultCount(), 0);
    QVERIFY(!h.tessel_ChartTUnits);
    QVERIFY(!h.curvesPending());
}

QTEST_APPLESS_MAIN(TestResultCurves)
#include "tst_resultcurves.moc"
