// The curves CSV text: the number texts, the header, one block per result with the print
// string on its first row, and the failures that leave nothing to write.

#include "charts/CurvesCsv.h"

#include <QLocale>
#include <QTest>

#include <clocale>

namespace {

// Checks the text built for a curves CSV export purely in memory: no file, window or shared state
// is involved. Each case starts from a one-result input, changes the lists or the caption it is
// about, and compares the whole text that comes back, so a stray blank or line feed fails it. The
// lists run in parallel, one entry per result, and the index passed along picks the first result
// to write. The locale set before the first case stays in force for all of them.
tessel_CurvesCsvInput partExample()
{
    tessel_CurvesCsvInput in;
    in.printStrings = {"P\n"};
    in.times = {{0.0, 0.005, 0.01}};
    in.angles = {{0, 2, 6}};
    in.torques = {{0.05, 0.12, 0.35}};
    in.torqueCaption = "TORQUE [Nm]";
    return in;
}

// Reports a failure and still returns the text, because qFail only records it and does not leave
// the function. QVERIFY would not compile here, as it expands to a plain return in a function that
// returns a string.
std::string build(const tessel_CurvesCsvInput &in, int first)
{
    const tessel_CurvesCsvText out = tessel_buildCurvesCsv(in, first);
    if (out.failure)
        QTest::qFail(out.failure->c_str(), __FILE__, __LINE__);
    return out.text;
}

} // namespace

class TestCurvesCsv : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Exports never take the locale's decimal comma.
        QLocale::setDefault(QLocale(QLocale::German));
        // The C library keeps a locale of its own, which QLocale does not touch, so both are set
        // to cover either way of formatting a number.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void realTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A whole number keeps ".0" so that it still reads as a real, and zero keeps its sign.
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("whole") << 2.0 << "2.0";
        QTest::newRow("short fraction") << 0.015 << "0.015";
        QTest::newRow("two decimals") << 12.34 << "12.34";
        QTest::newRow("negative") << -0.6 << "-0.6";
        // The shortest digits that read back as the same double: 0.1 + 0.2 is not the double 0.3,
        // so 17 digits are needed.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("kgf.cm conversion") << 1.5 * 100 * 0.10197 << "15.2955";
        // Plain notation runs from 1e-4 up to, but not including, 1e16; outside that range the
        // exponent has a sign and at least two digits, as in 5e-05.
        QTest::newRow("smallest plain") << 0.0001 << "0.0001";
        QTest::newRow("below 1e-4") << 5e-05 << "5e-05";
        QTest::newRow("below 1e-4 with decimals") << 1.5e-05 << "1.5e-05";
        QTest::newRow("tiny") << 1e-300 << "1e-300";
        // Doubles of this size are 2 apart, so this is the last one before 1e16 and pins the upper
        // limit exactly.
        QTest::newRow("largest plain") << 9999999999999998.0 << "9999999999999998.0";
        QTest::newRow("1e16") << 1e16 << "1e+16";
        QTest::newRow("beyond 1e16 with decimals") << 1.2345e16 << "1.2345e+16";
        QTest::newRow("1e22") << 1e22 << "1e+22";
        QTest::newRow("large plain") << 123456.0 << "123456.0";
        QTest::newRow("negative exponent form") << -2.5e-07 << "-2.5e-07";
    }
    void realTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(tessel_curvesCsvReal(value)), text);
    }

    // A controller set to TXT may send a text with line breaks inside: every row of the file is
    // one line all the same, each break inside the text a blank.
    void aLineBreakInsideThePrintStringKeepsTheRowOneLine_data()
    {
        QTest::addColumn<QString>("printString");
        QTest::addColumn<QString>("field");
        // CR LF counts as one break and gives one blank, while two line feeds in a row give two.
        // Breaks at the end are dropped, not turned into blanks.
        QTest::newRow("CR LF inside") << "A\r\nB\r\n" << "A B";
        QTest::newRow("LF inside") << "A\nB\n" << "A B";
        QTest::newRow("CR inside") << "A\rB" << "A B";
        QTest::newRow("an empty line inside") << "A\n\nB\n" << "A  B";
        QTest::newRow("a line of dashes") << "A\n----\nB" << "A ---- B";
        QTest::newRow("nothing but line ends") << "\r\n\n" << "";
    }
    void aLineBreakInsideThePrintStringKeepsTheRowOneLine()
    {
        QFETCH(QString, printString);
        QFETCH(QString, field);
        tessel_CurvesCsvInput in = partExample();
        in.printStrings = {printString.toStdString()};
        // Asks for the block of result 0 directly, so no header comes first. The block opens with
        // an empty line, and only the first sample's row carries the print string; the later rows
        // hold "----".
        QCOMPARE(tessel_curvesCsvBlock(in, 0).text, "\n0.0,0,0.05," + field.toStdString() + "\n0.005,2,0.12,----\n0.01,6,0.35,----\n");
    }

    void oneResultAsTheExampleShows()
    {
        // The uneven blanks around the header's commas are part of the format, and the torque
        // caption goes in as given.
        QCOMPARE(build(partExample(), 0), std::string("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n"
                                                      "\n"
                                                      "0.0,0,0.05,P\n"
                                                      "0.005,2,0.12,----\n"
                                                      "0.01,6,0.35,----\n"));
    }

    void blocksOfSeveralResults_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all, with header")
            << 0
            << "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n"
               "\n0.0,0,0.05,P\n0.005,2,0.12,----\n0.01,6,0.35,----\n"
               "\n0.0,1,5e-05,Q, with a comma\n0.002,3,1e+16,----\n"
               "\n0.0,0,2.0,R\n";
        // The index counts from 0, so 2 starts at the third result. Only a text starting at 0 gets
        // the header, which lets later blocks be appended to a file that has one.
        QTest::newRow("newest only, no header") << 2 << "\n0.0,0,2.0,R\n";
        QTest::newRow("from the second") << 1
                                         << "\n0.0,1,5e-05,Q, with a comma\n0.002,3,1e+16,----\n"
                                            "\n0.0,0,2.0,R\n";
    }
    void blocksOfSeveralResults()
    {
        QFETCH(int, first);
        QFETCH(QString, expected);
        tessel_CurvesCsvInput in = partExample();
        in.torqueCaption = "TORQUE [Kgfcm]";
        // A print string ending in CR LF, one with a comma, and a one-sample result.
        in.printStrings = {"P\r\n", "Q, with a comma\n\n", "R"};
        in.times.push_back({0.0, 0.002});
        in.angles.push_back({1, 3});
        in.torques.push_back({5e-05, 1e16});
        in.times.push_back({0.0});
        in.angles.push_back({0});
        in.torques.push_back({2.0});
        QCOMPARE(QString::fromStdString(build(in, first)), expected);
    }

    void resultWhoseCurvesAreStillReadIsLeftOut()
    {
        tessel_CurvesCsvInput in = partExample();
        in.printStrings.push_back("NEXT\n");
        // Two print strings but one set of curves: the extra string is ignored without a failure.
        // The reverse, curves without a print string, is a failure.
        QCOMPARE(build(in, 0), build(partExample(), 0));
    }

    void noResultsGiveTheHeaderAlone()
    {
        tessel_CurvesCsvInput in = partExample();
        in.printStrings.clear();
        in.times.clear();
        in.angles.clear();
        in.torques.clear();
        // The empty line belongs to each block, so a header without results has none after it.
        QCOMPARE(build(in, 0), std::string("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n"));
    }

    void missingPiecesFail_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("first");
        QTest::newRow("no torque unit for the header") << 0 << 0;
        QTest::newRow("angles shorter than times") << 1 << 0;
        QTest::newRow("no print string") << 2 << 0;
        // Only the times go while angles, torques and print string stay. That mismatch fails,
        // unlike a result that is missing from all three curve lists.
        QTest::newRow("no times list") << 3 << 0;
    }
    void missingPiecesFail()
    {
        QFETCH(int, damage);
        QFETCH(int, first);
        tessel_CurvesCsvInput in = partExample();
        switch (damage) {
        case 0: in.torqueCaption.reset(); break;
        case 1: in.angles[0].pop_back(); break;
        case 2: in.printStrings.clear(); break;
        case 3: in.times.clear(); break;
        }
        const tessel_CurvesCsvText out = tessel_buildCurvesCsv(in, first);
        QVERIFY(out.failure);
        // A failure gives no partial text, so a caller cannot write half a block.
        QVERIFY(out.text.empty());
    }

    void newestResultNeedsNoTorqueUnit()
    {
        tessel_CurvesCsvInput in = partExample();
        in.torqueCaption.reset();
        // One result has index 0, so starting at 1 finds nothing: an empty text, not a failure.
        // The missing caption does no harm either, since only the header uses it.
        QCOMPARE(build(in, 1), std::string());   // past the newest: nothing
        in.times.push_back({0.0});
        in.angles.push_back({4});
        in.torques.push_back({1.0});
        in.printStrings.push_back("S\n");
        QCOMPARE(build(in, 1), std::string("\n0.0,4,1.0,S\n"));
    }
};

// Runs with a QCoreApplication, so these cases need no display.
QTEST_GUILESS_MAIN(TestCurvesCsv)
#include "tst_curvescsv.moc"
