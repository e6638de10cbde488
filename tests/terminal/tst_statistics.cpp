// Statistics from result lines: the read-back of target and final torque, every shown text of
// the worked cases, correct rounding under any locale, the "Info" texts, the report file, and
// generated sets checked against an independent exact computation.

#include "terminal/ResultLines.h"
#include "terminal/Statistics.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <locale>
#include <random>

namespace {

// Expected texts for one state, given by position in the order compareTexts checks them. The
// tolerance is left out, so tests that care about it check texts.SL themselves.
struct Texts {
    const char *target, *usl, *lsl, *n, *avg, *min, *max, *spread, *stdev, *cm, *cmk;
};

// A result line as the controller's record gives it, through the result-line builder.
std::string resultLine(const std::string &target, const std::string &finalTorque,
                       const std::string &units = "Nm", const std::string &okNok = "OK")
{
    // An angle target still reports its final torque in a torque unit.
    const std::string torqueUnits = units == "deg" ? "Nm" : units;
    // The record has the 34 comma-separated fields of a controller record: the target is field 7,
    // its unit field 8, the final torque field 16 and the torque unit field 28. Dropping or adding
    // a comma here would shift every later field.
    const std::string record = "BX1," + okNok + ",3,D,NXD-R20,815," + target + "," + units
                             + ",0.85,450,2,4,,,," + finalTorque + ",0,0,0,0,725,0,0,0,0,0,0,"
                             + torqueUnits + ",deg,rpm,s,12/11/26 10:31:07,,Nm";
    const std::vector<std::uint8_t> bytes(record.begin(), record.end());
    return buildPrintStrings(bytes, [] { return std::string("D T"); }).printString;
}

// The unit word comes from between the brackets of this caption, not from the result line. An
// empty optional stands for a unit that could not be read.
const std::optional<std::string> kNm = std::string("TORQUE [Nm]");

// Builds a state by feeding one result line per torque, all with the same target. Each add also
// refreshes the shown texts, so the returned state can be compared at once.
tessel_StatisticsState collected(const std::string &target, std::initializer_list<const char *> torques,
                                 const char *tolerance = "5%")
{
    // The tolerance has to be set before the first add, because the limits and capability texts
    // are worked out during the adds.
    tessel_StatisticsState s;
    s.texts.SL = tolerance;
    for (const char *t : torques)
        tessel_statistics_addResult(resultLine(target, t), s, kNm);
    return s;
}

// A failing QCOMPARE returns from this helper only: the failure is recorded, but the calling test
// carries on with its next statement.
void compareTexts(const tessel_StatisticsTexts &t, const Texts &e)
{
    QCOMPARE(t.targetTorque_for_label, std::string(e.target));
    QCOMPARE(t.USL, std::string(e.usl));
    QCOMPARE(t.LSL, std::string(e.lsl));
    QCOMPARE(t.N, std::string(e.n));
    QCOMPARE(t.avg, std::string(e.avg));
    QCOMPARE(t.min, std::string(e.min));
    QCOMPARE(t.max, std::string(e.max));
    QCOMPARE(t.spread, std::string(e.spread));
    QCOMPARE(t.stdev, std::string(e.stdev));
    QCOMPARE(t.Cm, std::string(e.cm));
    QCOMPARE(t.Cmk, std::string(e.cmk));
}

// Worked for 1.21, 1.25, 1.19 and 1.23 at 5%: the average is 1.22 and the squared deviations add
// up to 0.0020, so the sample deviation is sqrt(0.0020 / 3) = 0.0258. C_m is 0.12 / (6 * 0.0258) =
// 0.77, and C_mk takes the nearer limit: (1.26 - 1.22) / (3 * 0.0258) = 0.52.
const Texts kFourAt5{"1.20 Nm", "1.26 Nm", "1.14 Nm", "4",       "1.22 Nm", "1.19 Nm",
                     "1.25 Nm", "0.06 Nm", "0.0258",  "0.77",    "0.52"};

// A locale whose decimal point is a comma, as a German desktop sets it.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

} // namespace

// Each test builds its own statistics state, so the tests do not depend on their order. The
// process-wide locale is the one shared thing a test changes, and that test puts it back.
class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void parseDecimal_data();
    void parseDecimal();
    void parseFromResultLine_data();
    void parseFromResultLine();
    void justOpened();
    void oneResult();
    void fourResultsThenTenPercent();
    void equalResults();
    void targetsThatStopTheComputation();
    void failedParseKeepsTheRest();
    void unitNotReadShowsCmkNA();
    void roundingSignAndUnitWord();
    void independentOfLocale();
    void infoTexts();
    void report();
    void reportVariants();
    void agreesWithExactReference();
};

void TestStatistics::parseDecimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "1.20" << true << 1.2;
    QTest::newRow("blanks") << "  1.52 " << true << 1.52;
    QTest::newRow("signed") << "-0.5" << true << -0.5;
    QTest::newRow("whole") << "25" << true << 25.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "7." << true << 7.0;
    QTest::newRow("plus sign") << "+1.5" << true << 1.5;
    // Accepted is one optional sign and digits with at most one point, with blanks allowed around
    // the whole. Several of these strings, such as "1e3", "inf" and "0x10", would pass through
    // strtod, so replacing the parser with it would break these rows. The 0.0 is a filler that is
    // not compared.
    for (const char *bad : {"", " ", ".", "-", "1e3", "inf", "nan", "1_0", "1,5", "1.2.3", "0x10",
                            "1.2 3", "++1", "- 1", "1.5x"})
        QTest::newRow(bad[0] ? bad : "empty") << QString::fromLatin1(bad) << false << 0.0;
}

// The value is compared only when one was returned; for rejected text the missing value is the
// whole result.
void TestStatistics::parseDecimal()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto got = tessel_parseDecimal(text.toStdString());
    QCOMPARE(got.has_value(), ok);
    if (got)
        QCOMPARE(*got, value);
}

// "targets" counts the distinct numeric targets held after one parse and "finals" the stored
// torques. Together with "ok" they show how far a parse got before it failed.
void TestStatistics::parseFromResultLine_data()
{
    QTest::addColumn<QString>("printString");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("targets");
    QTest::addColumn<bool>("deg");
    QTest::addColumn<int>("finals");
    QTest::addColumn<double>("finalTorque");

    // The unit follows the number without a blank, and some units contain a point themselves, so
    // the number must end where the unit begins.
    for (const char *unit : {"Nm", "Kgf.cm", "lbf.in", "in.oz"}) {
        QTest::newRow(unit) << QString::fromStdString(resultLine("1.20", "1.21", unit)) << true << 1
                            << false << 1 << 1.21;
    }
    // An angle target sets the deg flag and its number is not kept, hence 0 targets; the final
    // torque is stored as usual.
    QTest::newRow("angle target") << QString::fromStdString(resultLine("25.0", "1.21", "deg")) << true
                                  << 0 << true << 1 << 1.21;
    QTest::newRow("text line") << "OK Target: 1.20Nm ST: 0.8 T: 1.19Nm A: 30deg\n" << true << 1
                               << false << 1 << 1.19;
    QTest::newRow("no Target") << "OK ST: 0.8 T: 1.19Nm A: 30deg\n" << false << 0 << false << 0 << 0.0;
    // The target is read first. When it fails, the torque is not stored either, although "T: 1.19"
    // is readable here.
    QTest::newRow("target not a number") << "Target: 1e3Nm ST: 0.8 T: 1.19 A:\n" << false << 0
                                         << false << 0 << 0.0;
    // A target already read stays in the set when the torque after it is missing or unreadable;
    // parsing does not roll back.
    QTest::newRow("no T: keeps target") << "Target: 1.20Nm ST: 0.8 A: 30\n" << false << 1 << false
                                        << 0 << 0.0;
    QTest::newRow("torque not a number keeps target") << "Target: 1.20Nm ST: 0.8 T: nan A: 30\n"
                                                      << false << 1 << false << 0 << 0.0;
}

void TestStatistics::parseFromResultLine()
{
    QFETCH(QString, printString);
    QFETCH(bool, ok);
    QFETCH(int, targets);
    QFETCH(bool, deg);
    QFETCH(int, finals);
    QFETCH(double, finalTorque);
    tessel_StatisticsState s;
    QCOMPARE(tessel_statistics_parse(printString.toStdString(), s), ok);
    QCOMPARE(int(s.tessel_statistics_TargetTorques.numbers.size()), targets);
    QCOMPARE(s.tessel_statistics_TargetTorques.hasDeg, deg);
    QCOMPARE(int(s.tessel_statistics_FinalTorques.size()), finals);
    if (finals)
        QCOMPARE(s.tessel_statistics_FinalTorques.back(), finalTorque);
    // Each row that yields a target uses 1.20, so the expected number can be fixed here instead of
    // being a column.
    if (targets)
        QCOMPARE(*s.tessel_statistics_TargetTorques.numbers.begin(), 1.2);
}

// A new state starts with tolerance 5%, count 0 and "N/A" elsewhere. Choosing another tolerance
// before any result must leave these texts alone.
void TestStatistics::justOpened()
{
    tessel_StatisticsState s;
    compareTexts(s.texts, {"N/A", "N/A", "N/A", "0", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"});
    QCOMPARE(s.texts.SL, std::string("5%"));
    s.texts.SL = "8%";
    _terminal_update_statistics(s, kNm);
    compareTexts(s.texts, {"N/A", "N/A", "N/A", "0", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"});
}

void TestStatistics::oneResult()
{
    // One result is enough for target, limits and average: 1.20 plus and minus 5% gives 1.26 and
    // 1.14. Everything from minimum onwards needs two results, as the sample deviation divides by
    // n - 1.
    const tessel_StatisticsState s = collected("1.20", {"1.21"});
    compareTexts(s.texts, {"1.20 Nm", "1.26 Nm", "1.14 Nm", "1", "1.21 Nm", "N/A", "N/A", "N/A", "N/A",
                           "N/A", "N/A"});
}

void TestStatistics::fourResultsThenTenPercent()
{
    tessel_StatisticsState s = collected("1.20", {"1.21", "1.25", "1.19", "1.23"});
    compareTexts(s.texts, kFourAt5);
    // Changing the tolerance needs no new results, since the update works from the stored torques.
    // Only the limits and the capabilities move: C_m becomes 0.24 / (6 * 0.0258) = 1.55 and C_mk
    // 0.10 / (3 * 0.0258) = 1.29.
    s.texts.SL = "10%";
    _terminal_update_statistics(s, kNm);
    compareTexts(s.texts, {"1.20 Nm", "1.32 Nm", "1.08 Nm", "4", "1.22 Nm", "1.19 Nm", "1.25 Nm",
                           "0.06 Nm", "0.0258", "1.55", "1.29"});
    // The same item chosen again gives the same texts.
    _terminal_update_statistics(s, kNm);
    QCOMPARE(s.texts.Cmk, std::string("1.29"));
}

void TestStatistics::equalResults()
{
    // Ties go to the even digit: USL 2.625 and LSL 2.375 exactly.
    const tessel_StatisticsState two = collected("2.5", {"2.5", "2.5"});
    // Rounding halves up would show the USL as 2.63 instead of 2.62. With a deviation of exactly
    // zero, both capabilities show "inf" instead of dividing by zero.
    compareTexts(two.texts, {"2.50 Nm", "2.62 Nm", "2.38 Nm", "2", "2.50 Nm", "2.50 Nm", "2.50 Nm",
                             "0.00 Nm", "0.0000", "inf", "inf"});

    // The zero test is exact: the average of three 0.1 leaves a tiny deviation, so the
    // capability shows as a huge number instead of "inf".
    // (The figures are those of the same double arithmetic done by hand: average
    // 0.10000000000000002, deviation 1.6996749443881478e-17.)
    const tessel_StatisticsState three = collected("0.1", {"0.1", "0.1", "0.1"});
    // The deviation shows as "0.0000" here too, so the capability texts are what tell this case
    // from a true zero.
    compareTexts(three.texts, {"0.10 Nm", "0.11 Nm", "0.10 Nm", "3", "0.10 Nm", "0.10 Nm", "0.10 Nm",
                               "0.00 Nm", "0.0000", "98057965269743.86", "98057965269743.58"});
}

void TestStatistics::targetsThatStopTheComputation()
{
    // The count is still 4: results go on being counted when the other figures cannot be given.
    const Texts allNA{"N/A", "N/A", "N/A", "4", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"};

    // The first three results already fill the texts, so this also checks that the angle result
    // wipes them. The set still holds the single number 1.20, so the deg flag alone stops the
    // computation, and a new tolerance does not bring the figures back.
    tessel_StatisticsState angle = collected("1.20", {"1.21", "1.25", "1.19"});
    tessel_statistics_addResult(resultLine("25.0", "1.20", "deg"), angle, kNm);
    compareTexts(angle.texts, allNA);
    angle.texts.SL = "10%";
    _terminal_update_statistics(angle, kNm);
    compareTexts(angle.texts, allNA);

    // Two different numeric targets, 1.20 and 1.30, stop the computation in the same way without
    // any angle result.
    tessel_StatisticsState targets = collected("1.20", {"1.21", "1.25", "1.19"});
    tessel_statistics_addResult(resultLine("1.30", "1.29"), targets, kNm);
    compareTexts(targets.texts, allNA);

    // A NOK result counts like an OK one and raises the flag.
    tessel_StatisticsState nok = collected("1.20", {"1.21", "1.25", "1.19"});
    QVERIFY(!nok.tessel_statistics_hasNOK);
    // 1.23 completes the same four torques as in kFourAt5, so leaving the NOK result out would
    // show up in the texts.
    tessel_statistics_addResult(resultLine("1.20", "1.23", "Nm", "NOK"), nok, kNm);
    QVERIFY(nok.tessel_statistics_hasNOK);
    compareTexts(nok.texts, kFourAt5);
}

void TestStatistics::failedParseKeepsTheRest()
{
    tessel_StatisticsState s = collected("1.20", {"1.21", "1.25", "1.19", "1.23"});
    QVERIFY(!tessel_statistics_addResult("OK without labels\n", s, kNm));
    // Nothing added; the update recomputes the rest as before.
    compareTexts(s.texts, kFourAt5);

    // With one result the update stops before C_mk: the failed parse's "N/A" is what shows.
    tessel_StatisticsState one = collected("1.20", {"1.21"});
    // A planted text, so that the "N/A" below can only come from the failed add and not from an
    // earlier state.
    one.texts.Cmk = "stale";
    // This line fails at its torque, after its target was read. The target equals the one already
    // held, so the set does not grow and the count stays at 1.
    QVERIFY(!tessel_statistics_addResult("Target: 1.20Nm ST: 0.8 T: x A:\n", one, kNm));
    QCOMPARE(one.texts.Cmk, std::string("N/A"));
    QCOMPARE(one.texts.N, std::string("1"));
}

void TestStatistics::unitNotReadShowsCmkNA()
{
    tessel_StatisticsState s;
    // Parsing directly stores the values without refreshing the texts, so the single update below
    // starts from untouched texts with two results waiting.
    tessel_statistics_parse(resultLine("1.20", "1.21"), s);
    tessel_statistics_parse(resultLine("1.20", "1.25"), s);
    s.texts.Cmk = "0.99";
    _terminal_update_statistics(s, std::nullopt);
    // The count is written before the unit is needed and so appears even without one. The target
    // text needs the unit and stays "N/A".
    QCOMPARE(s.texts.N, std::string("2"));
    QCOMPARE(s.texts.Cmk, std::string("N/A"));
    QCOMPARE(s.texts.targetTorque_for_label, std::string("N/A"));

    // A tolerance that is no number fails after target: the target text stays.
    s.texts.SL = "x%";
    // The figures are filled in order: the target text is written before the tolerance is read,
    // and the limits come after it.
    _terminal_update_statistics(s, kNm);
    QCOMPARE(s.texts.targetTorque_for_label, std::string("1.20 Nm"));
    QCOMPARE(s.texts.USL, std::string("N/A"));
    QCOMPARE(s.texts.Cmk, std::string("N/A"));
}

void TestStatistics::roundingSignAndUnitWord()
{
    tessel_StatisticsState s;
    tessel_statistics_addResult(resultLine("1.00", "-0.004"), s, std::string("TORQUE [Kgfcm]"));
    // A small negative average keeps its sign when it rounds to zero. The unit shown is the
    // caption's word, although the result line itself says Nm.
    QCOMPARE(s.texts.avg, std::string("-0.00 Kgfcm"));
    QCOMPARE(s.texts.targetTorque_for_label, std::string("1.00 Kgfcm"));
    QCOMPARE(tessel_statistics_unitWord("TORQUE [Ozfin]"), std::string("Ozfin"));
}

void TestStatistics::independentOfLocale()
{
    // The locale object takes ownership of the facet. A locale built this way has no name, so the
    // C locale is switched separately below.
    const std::locale savedGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // The first installed name wins. With only C.UTF-8 present the C locale keeps its decimal
    // point, and just the C++ locale tests the comma.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            break;
    }
    const tessel_StatisticsState s = collected("1.20", {"1.21", "1.25", "1.19", "1.23"});
    // Both locales are restored before the comparison, so a mismatch cannot leave the comma in
    // place for later tests.
    std::setlocale(LC_ALL, savedC.c_str());
    std::locale::global(savedGlobal);
    compareTexts(s.texts, kFourAt5);
}

void TestStatistics::infoTexts()
{
    tessel_TargetSet none;
    QVERIFY(tessel_statisticsInfoText(none).starts_with(
        "C_m and C_mk are the machine capability and machine capability index, respectively.\n"
        "They are six-sigma measures"));

    tessel_TargetSet angle;
    angle.hasDeg = true;
    // Two targets are given as well, to show that the angle text takes precedence over the text
    // about differing targets.
    angle.numbers = {1.2, 1.3};
    QCOMPARE(tessel_statisticsInfoText(angle),
             std::string("C_m and C_mk statistics are not available for angle control tightening mode."));

    tessel_TargetSet two;
    two.numbers = {1.2, 1.3};
    QCOMPARE(tessel_statisticsInfoText(two),
             std::string("C_m and C_mk statistics are only available if all results have the same "
                         "target torque."));

    tessel_TargetSet one;
    one.numbers = {1.2};
    const std::string text = tessel_statisticsInfoText(one);
    QVERIFY(text.starts_with("\nThe C_m and C_mk values displayed are not representative of the "
                             "Drivon system capability if:\n  - testing on a static joint"));
    QVERIFY(text.find("too low\n\nAre your C_m or C_mk values unsatisfactory?\nContact") != std::string::npos);
    QVERIFY(text.ends_with("program parameters"));
}

void TestStatistics::report()
{
    const tessel_StatisticsState s = collected("1.20", {"1.21", "1.25", "1.19", "1.23"});
    const std::vector<std::string> lines{"p1\n", "p2\r\n", "p3\n", "p4\n"};
    // The unit moves into the name column and the blank before it stays behind, so "1.20 Nm"
    // becomes "1.20 ". The tolerance likewise gives up its percent sign, and the "\r\n" of the
    // second line comes out as a plain "\n".
    QCOMPARE(tessel_buildStatisticsReport(s.texts, "Nm", false, lines),
             std::string("Statistical summary\n"
                         "Tolerance %,5\n"
                         "Target Torque Nm,1.20 \n"
                         "USL Nm,1.26 \n"
                         "LSL Nm,1.14 \n"
                         "Screwdriving results count,4\n"
                         "Average Torque Nm,1.22 \n"
                         "Min Torque Nm,1.19 \n"
                         "Max Torque Nm,1.25 \n"
                         "Torque Spread Nm,0.06 \n"
                         "Sample Standard Deviation,0.0258\n"
                         "C_m (machine capability),0.77\n"
                         "C_mk (machine capability index),0.52\n"
                         "\n"
                         "Rundown results\n"
                         "p1\np2\np3\np4\n"));
}

void TestStatistics::reportVariants()
{
    const tessel_StatisticsState s = collected("1.20", {"1.21", "1.25", "1.19", "1.23"});
    const std::string withNote = tessel_buildStatisticsReport(s.texts, "Nm", true, {"p\n"});
    QVERIFY(withNote.starts_with("Statistical summary\nNOTE: one or more Screw NOK results were "
                                 "included in the statistics!\nTolerance %,5\n"));

    tessel_StatisticsState kgf;
    kgf.texts.SL = "10%";
    // Expected limits: 12.20 plus 10% is 13.42, and the spread is 12.25 - 12.21 = 0.04.
    for (const char *t : {"12.21", "12.25"})
        tessel_statistics_addResult(resultLine("12.20", t, "Kgf.cm"), kgf, std::string("TORQUE [Kgfcm]"));
    const std::string kgfReport = tessel_buildStatisticsReport(kgf.texts, "Kgfcm", false, {});
    QVERIFY(kgfReport.find("\nTolerance %,10\nTarget Torque Kgfcm,12.20 \nUSL Kgfcm,13.42 \n")
            != std::string::npos);
    QVERIFY(kgfReport.find("\nTorque Spread Kgfcm,0.04 \n") != std::string::npos);

    tessel_StatisticsState angle = collected("1.20", {"1.21"});
    tessel_statistics_addResult(resultLine("25.0", "1.22", "deg"), angle, kNm);
    // "N/A" carries no unit, so unlike a number it is written without a trailing blank. With no
    // result lines the report ends right after the "Rundown results" heading.
    QCOMPARE(tessel_buildStatisticsReport(angle.texts, "Nm", false, {}),
             std::string("Statistical summary\nTolerance %,5\nTarget Torque Nm,N/A\nUSL Nm,N/A\n"
                         "LSL Nm,N/A\nScrewdriving results count,2\nAverage Torque Nm,N/A\n"
                         "Min Torque Nm,N/A\nMax Torque Nm,N/A\nTorque Spread Nm,N/A\n"
                         "Sample Standard Deviation,N/A\nC_m (machine capability),N/A\n"
                         "C_mk (machine capability index),N/A\n\nRundown results\n"));

    const tessel_StatisticsState equal = collected("2.5", {"2.5", "2.5"});
    const std::string infReport = tessel_buildStatisticsReport(equal.texts, "Nm", false, {});
    QVERIFY(infReport.find("\nC_m (machine capability),inf\nC_mk (machine capability index),inf\n")
            != std::string::npos);
}

// Feeds generated results through the normal add path, then has a Python script work out the same
// figures from the same decimal inputs. The script path is relative, so the test must run from the
// directory that contains tests/.
void TestStatistics::agreesWithExactReference()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not available for the reference computation");

    // The same unit is spelled differently in the result line and in the caption; the shown texts
    // follow the caption.
    struct Unit {
        const char *lineWord;
        const char *caption;
    };
    const Unit units[] = {{"Nm", "TORQUE [Nm]"}, {"Kgf.cm", "TORQUE [Kgfcm]"},
                          {"lbf.in", "TORQUE [Lbfin]"}, {"in.oz", "TORQUE [Ozfin]"}};

    // The fixed seed makes a failing case come back on the next run with the same standard
    // library.
    std::mt19937 rng(20261214);
    // Works on whole cents, so the decimals are exact without any floating-point formatting: 5
    // gives "0.05", 45 gives "0.45" and 1234 gives "12.34".
    auto cents = [](int c) {
        const std::string d = std::to_string(c);
        return c < 100 ? "0." + std::string(d.size() < 2 ? "0" : "") + d
                       : d.substr(0, d.size() - 2) + "." + d.substr(d.size() - 2);
    };

    struct Case {
        std::string input;
        tessel_StatisticsTexts shown;
        std::string unitWord;
    };
    std::vector<Case> cases;
    const int kCases = 240;
    for (int k = 0; k < kCases; ++k) {
        // Targets spread from 0.10 to 70.00, every tolerance, 2 to a few hundred results.
        const int targetCents = int(10 * std::pow(700.0, std::uniform_real_distribution<>(0, 1)(rng)));
        // Cycles through the first eight tolerances, so the table must hold at least that many.
        const std::string tolerance = TESSEL_STATISTICS_TOLERANCES[k % 8];
        const int n = k % 10 == 0 ? std::uniform_int_distribution<>(100, 300)(rng)
                                  : std::uniform_int_distribution<>(2, 25)(rng);
        // At least one cent, because a small target would otherwise hardly vary: 8% of 10 cents is
        // only 0.8.
        const double spread = std::max(1.0, targetCents * std::uniform_real_distribution<>(0.002, 0.08)(rng));
        std::normal_distribution<> around(targetCents, spread);
        std::vector<int> values;
        for (int i = 0; i < n; ++i)
            values.push_back(std::max(1, int(std::lround(around(rng)))));
        // Equal values would have an exact deviation of zero, while double arithmetic may leave a
        // tiny one, as three times 0.1 does in equalResults. Raising one value by a cent rules
        // that out.
        if (std::all_of(values.begin(), values.end(), [&](int v) { return v == values[0]; }))
            values[0] += 1;

        const Unit &unit = units[k % 4];
        Case c;
        tessel_StatisticsState s;
        s.texts.SL = tolerance;
        // One input line per case: the tolerance without its percent sign, the target, then the
        // final torques, separated by blanks.
        c.input = tolerance.substr(0, tolerance.size() - 1) + " " + cents(targetCents);
        for (const int v : values) {
            // The return value is not checked, but a result that failed to parse would be missing
            // from the count compared below.
            tessel_statistics_addResult(resultLine(cents(targetCents), cents(v), unit.lineWord), s,
                                        std::string(unit.caption));
            c.input += " " + cents(v);
        }
        c.shown = s.texts;
        c.unitWord = tessel_statistics_unitWord(unit.caption);
        cases.push_back(std::move(c));
    }

    QByteArray input;
    for (const Case &c : cases)
        input += QByteArray::fromStdString(c.input) + "\n";
    QProcess reference;
    reference.start(python, {QStringLiteral("tests/terminal/statistics_reference.py")});
    QVERIFY2(reference.waitForStarted(10000), qPrintable(reference.errorString()));
    reference.write(input);
    // Closing the channel gives the script its end of input.
    reference.closeWriteChannel();
    QVERIFY(reference.waitForFinished(120000));
    QCOMPARE(reference.exitCode(), 0);
    // Trimming removes the last line break, which would otherwise add an empty entry and upset the
    // count of one output line per case.
    const QList<QByteArray> out = reference.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(out.size(), qsizetype(cases.size()));

    int compared = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const QList<QByteArray> expected = out[qsizetype(k)].split('\t');
        QCOMPARE(expected.size(), 11);
        const tessel_StatisticsTexts &t = cases[k].shown;
        const std::string u = " " + cases[k].unitWord;
        // Listed in the script's output order, which starts with the count and so differs from the
        // order in Texts.
        const std::string shown[11] = {t.N,   t.targetTorque_for_label, t.USL, t.LSL, t.avg, t.min,
                                       t.max, t.spread, t.stdev, t.Cm, t.Cmk};
        for (int i = 0; i < 11; ++i) {
            const QByteArray e = expected[i];
            if (e.startsWith('?'))
                continue;   // within 1e-9 of a rounding boundary
            // Positions 1 to 7, target to spread, carry a unit; the count, the deviation and both
            // capabilities are bare numbers.
            const bool withUnit = i >= 1 && i <= 7;
            const std::string want = withUnit ? e.toStdString() + u : e.toStdString();
            if (shown[i] != want) {
                QFAIL(qPrintable(QStringLiteral("case %1 (%2), value %3: shown \"%4\", exact \"%5\"")
                                     .arg(k)
                                     .arg(QString::fromStdString(cases[k].input.substr(0, 80)))
                                     .arg(i)
                                     .arg(QString::fromStdString(shown[i]), QString::fromStdString(want))));
            }
            ++compared;
        }
    }
    // Guards against a run in which every value was skipped and nothing was really checked.
    QVERIFY(compared > 0);
}

// No application object is created; the QProcess above gets by with its blocking waitFor calls,
// which need no event loop.
QTEST_APPLESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
