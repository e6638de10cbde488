// One result through the data side of the result-string step: the log line and its tag, the
// history and the statistics, for a record and for a text line.

#include "terminal/ResultStep.h"

#include <QTest>

namespace {

// Fills the text with NUL bytes up to 250, the size of 125 two-byte registers; a longer text would
// be cut there.
std::vector<std::uint8_t> padded(const std::string &text)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.resize(250, 0);
    return out;
}

std::string fixedClock()
{
    return "D T";
}

// The leading comma leaves the first field empty, so the log line starts at OK or NOK; finalTorque
// lands in field 15, counted from 0.
std::string record(const char *okNok, const char *finalTorque)
{
    return std::string(",") + okNok + ",3,D,NXD-R20,815,1.20,Nm,0.85,450,2,4,,,," + finalTorque
         + ",0,0,0,0,725,0,0,0,0,0,0,Nm,deg,rpm,s,12/11/26 10:31:07,,Nm";
}

} // namespace

class TestResultStep : public QObject {
    Q_OBJECT

private slots:
    void listsAndFeedsStatistics();
    void textLineWithoutLabels();
};

void TestResultStep::listsAndFeedsStatistics()
{
    tessel_ResultHistory history;
    history.tessel_ChartTUnits = tessel_decodeTorqueUnit(0);
    tessel_StatisticsState stats;

    const tessel_ListedResult first = tessel_listResult(history, stats, 1, padded(record("OK", "1.21")), fixedClock);
    QVERIFY(first.logLine.starts_with("1)   OK  PR:3  NXD-R20"));
    QVERIFY(first.logLine.ends_with("12/11/26 10:31:07 \n"));
    QVERIFY(!first.nok);
    QVERIFY(first.statisticsRead);

    // Reuses the same history and statistics, so the checks below cover what both results leave
    // together.
    const tessel_ListedResult second = tessel_listResult(history, stats, 2, padded(record("NOK", "1.25")), fixedClock);
    QVERIFY(second.logLine.starts_with("2)   NOK PR:3"));
    QVERIFY(second.nok);
    QVERIFY(stats.tessel_statistics_hasNOK);

    QCOMPARE(history.resultCount(), 2);
    QCOMPARE(history.tessel_PrintString, second.pair.printString);
    QVERIFY(history.curvesPending());
    QCOMPARE(stats.texts.N, std::string("2"));
    // The NOK result counts too: (1.21 + 1.25) / 2 = 1.23.
    QCOMPARE(stats.texts.avg, std::string("1.23 Nm"));
    QCOMPARE(stats.texts.Cm, std::string("0.71"));
}

void TestResultStep::textLineWithoutLabels()
{
    tessel_ResultHistory history;
    history.tessel_ChartTUnits = tessel_decodeTorqueUnit(0);
    tessel_StatisticsState stats;
    const tessel_ListedResult r = tessel_listResult(history, stats, 10000, padded("OK line\r\n"), fixedClock);
    // The prefix is padded to five characters, as in "1)   "; "10000)" already has six, so no
    // blank follows. The CR and the NUL filling are dropped.
    QCOMPARE(r.logLine, std::string("10000)OK line\n"));
    QVERIFY(!r.statisticsRead);
    QCOMPARE(stats.texts.Cmk, std::string("N/A"));
    QCOMPARE(stats.texts.N, std::string("0"));
    QCOMPARE(history.resultCount(), 1);
    // A text line still takes an entry here, an empty optional, so the result is counted without
    // having a CSV form.
    QVERIFY(!history.tessel_PrintStringsInCSVFormat[0]);
}

QTEST_APPLESS_MAIN(TestResultStep)
#include "tst_resultstep.moc"
