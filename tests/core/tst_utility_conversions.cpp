// Torque conversions between the six unit codes, always through cNm.

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

#include "core/Utility.h"
#include "support_stdout.h"
#include "support_values.h"

// Checks torque conversions down to the last printed digit, through the pairwise functions, the
// general from/to function and the high-precision one that starts from Nm. Values travel as a
// variant of integer, double or text, and results are compared as printed text, so both the digits
// and the kind count. A reading in Nm is cut to whole cNm by the ordinary routes, while the
// high-precision function keeps the fraction for kgf.cm, lbf.in and ozf.in. A failed conversion
// hands the value back as it came; the from/to function also prints one line, the high-precision
// one prints nothing.
Q_DECLARE_METATYPE(UtilityValue)
using Pairwise = std::function<double(double)>;
// The std::function wrapper gives all the routines one copyable type with a default value, which a
// table column needs.
Q_DECLARE_METATYPE(Pairwise)

namespace {
// The parameter type fixes which alternative the variant holds. The kind is visible in the
// results: an unchanged integer 7 shows as "7", an unchanged double 1.0 as "1.0".
UtilityValue i(std::int64_t v) { return v; }
UtilityValue d(double v) { return v; }
} // namespace

class TestUtilityConversions : public QObject {
    Q_OBJECT

private slots:
    void pairwise_data();
    void pairwise();
    void fromTo_data();
    void fromTo();
    void unchangedCellsKeepTheValueAndItsKind_data();
    void unchangedCellsKeepTheValueAndItsKind();
    void failedConversionPrintsAndReturnsValue_data();
    void failedConversionPrintsAndReturnsValue();
    void doubleOverloadMatches();
    void highPrecision_data();
    void highPrecision();
    void highPrecisionFailureIsSilent();
};

// Expected values are full decimal texts, binary noise included, so even reordering a
// multiplication and a division inside a routine can make a row fail.
void TestUtilityConversions::pairwise_data()
{
    QTest::addColumn<Pairwise>("routine");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // kgf.cm -> Nm multiplies by 0.01 while lbf.in and ozf.in divide by 100; the last bit shows it.
    QTest::newRow("KgfcmToCNm") << Pairwise(utility_conversion_FromKgfcmToCNm) << 10.0
                                << "98.06805923310777";
    QTest::newRow("KgfcmToNm") << Pairwise(utility_conversion_FromKgfcmToNm) << 10.0
                               << "0.9806805923310777";
    QTest::newRow("CNmToKgfc") << Pairwise(utility_conversion_FromCNmToKgfc) << 100.0
                               << "10.197000000000001";
    // 1.239 Nm is 123.9 cNm, cut to 123, and 123 * 0.10197 gives 12.54231. Without the cut it
    // would be 12.634083, the result the high-precision function must give.
    QTest::newRow("NmToToKgfc cuts to whole cNm") << Pairwise(utility_conversion_FromNmToToKgfc)
                                                  << 1.239 << "12.54231";
    QTest::newRow("LbfinToCNm") << Pairwise(utility_conversion_FromLbfinToCNm) << 10.0
                                << "112.98490295726685";
    QTest::newRow("LbfinToNm") << Pairwise(utility_conversion_FromLbfinToNm) << 10.0
                               << "1.1298490295726686";
    QTest::newRow("CNmToLbfin") << Pairwise(utility_conversion_FromCNmToLbfin) << 123.0
                                << "10.8864102";
    // The same cut applies here, so 1.239 Nm gives exactly what 123 cNm gives in the row above.
    QTest::newRow("NmToLbfin cuts to whole cNm") << Pairwise(utility_conversion_FromNmToLbfin)
                                                 << 1.239 << "10.8864102";
    QTest::newRow("CNmToOzIn") << Pairwise(utility_conversion_FromCNmToOzIn) << 100.0
                               << "141.61297174821212";
    QTest::newRow("NmToOzIn") << Pairwise(utility_conversion_FromNmToOzIn) << 1.0
                              << "141.61297174821212";
    QTest::newRow("OzInToCNm") << Pairwise(utility_conversion_FromOzInToCNm) << 10.0
                               << "7.0615000000000006";
    QTest::newRow("OzInToNm") << Pairwise(utility_conversion_FromOzInToNm) << 10.0
                              << "0.07061500000000001";
}

void TestUtilityConversions::pairwise()
{
    QFETCH(Pairwise, routine);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // Comparing texts is deliberate: QCOMPARE on two doubles allows a small relative difference
    // and would hide a change in the last bit.
    QCOMPARE(shownDouble(routine(value)), expected);
}

void TestUtilityConversions::fromTo_data()
{
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Nm to cNm") << d(1.239) << UTILITY_UNIT_NM << UTILITY_UNIT_CNM << "123.0";
    // 1.13 * 100 is 112.99999999999999 in binary, so the cut gives 112. The high-precision
    // function returns 113 for the same reading.
    QTest::newRow("Nm to cNm loses a step") << d(1.13) << UTILITY_UNIT_NM << UTILITY_UNIT_CNM
                                            << "112.0";
    // -123.9 is cut to -123; rounding down would give -124.
    QTest::newRow("Nm to cNm toward zero") << d(-1.239) << UTILITY_UNIT_NM << UTILITY_UNIT_CNM
                                           << "-123.0";
    // A real conversion turns an integer into a double, hence "300.0" and not "300".
    QTest::newRow("integer Nm to cNm") << i(3) << UTILITY_UNIT_NM << UTILITY_UNIT_CNM << "300.0";
    QTest::newRow("Nm to kgf.cm") << d(1.239) << UTILITY_UNIT_NM << UTILITY_UNIT_KGFCM
                                  << "12.54231";
    QTest::newRow("1 Nm to kgf.cm") << d(1.0) << UTILITY_UNIT_NM << UTILITY_UNIT_KGFCM
                                    << "10.197000000000001";
    QTest::newRow("Nm to lbf.in") << d(1.239) << UTILITY_UNIT_NM << UTILITY_UNIT_LBFIN
                                  << "10.8864102";
    QTest::newRow("Nm to ozf.in") << d(1.0) << UTILITY_UNIT_NM << UTILITY_UNIT_OZIN
                                  << "141.61297174821212";
    QTest::newRow("kgf.cm to Nm") << d(10.0) << UTILITY_UNIT_KGFCM << UTILITY_UNIT_NM
                                  << "0.9806805923310777";
    // The cut belongs to Nm sources. Here 98.06805923310777 cNm goes on whole into the second
    // step; cut to 98 first, the result would be about 8.6737.
    QTest::newRow("kgf.cm to lbf.in, no cut") << d(10.0) << UTILITY_UNIT_KGFCM << UTILITY_UNIT_LBFIN
                                              << "8.679748945768363";
    QTest::newRow("kgf.cm to ozf.in") << d(10.0) << UTILITY_UNIT_KGFCM << UTILITY_UNIT_OZIN
                                      << "138.87709301580085";
    QTest::newRow("kgf.cm to cNm") << d(10.0) << UTILITY_UNIT_KGFCM << UTILITY_UNIT_CNM
                                   << "98.06805923310777";
    QTest::newRow("lbf.in to Nm") << d(10.0) << UTILITY_UNIT_LBFIN << UTILITY_UNIT_NM
                                  << "1.1298490295726686";
    QTest::newRow("lbf.in to kgf.cm") << d(10.0) << UTILITY_UNIT_LBFIN << UTILITY_UNIT_KGFCM
                                      << "11.521070554552502";
    QTest::newRow("lbf.in to ozf.in") << d(10.0) << UTILITY_UNIT_LBFIN << UTILITY_UNIT_OZIN
                                      << "160.0012787046192";
    QTest::newRow("lbf.in to cNm") << d(10.0) << UTILITY_UNIT_LBFIN << UTILITY_UNIT_CNM
                                   << "112.98490295726685";
    QTest::newRow("ozf.in to Nm") << d(10.0) << UTILITY_UNIT_OZIN << UTILITY_UNIT_NM
                                  << "0.07061500000000001";
    QTest::newRow("ozf.in to kgf.cm") << d(10.0) << UTILITY_UNIT_OZIN << UTILITY_UNIT_KGFCM
                                      << "0.7200611550000001";
    QTest::newRow("ozf.in to lbf.in") << d(10.0) << UTILITY_UNIT_OZIN << UTILITY_UNIT_LBFIN
                                      << "0.6249950051000001";
    QTest::newRow("ozf.in to cNm") << d(10.0) << UTILITY_UNIT_OZIN << UTILITY_UNIT_CNM
                                   << "7.0615000000000006";
    // Going from cNm to Nm keeps the fraction: 123 becomes 1.23.
    QTest::newRow("cNm to Nm") << i(123) << UTILITY_UNIT_CNM << UTILITY_UNIT_NM << "1.23";
    QTest::newRow("cNm to kgf.cm") << i(100) << UTILITY_UNIT_CNM << UTILITY_UNIT_KGFCM
                                   << "10.197000000000001";
    QTest::newRow("cNm to lbf.in") << d(123.0) << UTILITY_UNIT_CNM << UTILITY_UNIT_LBFIN
                                   << "10.8864102";
    QTest::newRow("cNm to ozf.in") << d(100.0) << UTILITY_UNIT_CNM << UTILITY_UNIT_OZIN
                                   << "141.61297174821212";
    // Nm is the one target for which a value in mNm is scaled: 1500 / 1000 is 1.5. The other
    // targets return it unchanged and are covered by the next table.
    QTest::newRow("mNm to Nm") << i(1500) << UTILITY_UNIT_MNM << UTILITY_UNIT_NM << "1.5";
}

void TestUtilityConversions::fromTo()
{
    QFETCH(UtilityValue, value);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    CoutCapture out;
    QCOMPARE(shown(utility_conversion_FromTo(value, from, to)), expected);
    // A conversion that works must print nothing, as output is the sign of a failure.
    QCOMPARE(out.text(), std::string());
}

// Three cases return the input untouched: equal units, a pair with mNm other than mNm to Nm, and a
// unit code that is not known. The result alone does not tell a caller that no conversion took
// place.
void TestUtilityConversions::unchangedCellsKeepTheValueAndItsKind_data()
{
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    // The loop relies on the unit codes being consecutive, with Nm the lowest and mNm the highest.
    for (int unit = UTILITY_UNIT_NM; unit <= UTILITY_UNIT_MNM; ++unit) {
        QTest::addRow("same unit %d, integer", unit) << i(1500) << unit << unit;
        // Text passes without a message when the units are equal, so that case must be settled
        // before the value is treated as a number.
        QTest::addRow("same unit %d, text", unit) << UtilityValue(QStringLiteral("abc")) << unit << unit;
        if (unit != UTILITY_UNIT_MNM)
            QTest::addRow("%d into mNm", unit) << i(1500) << unit << UTILITY_UNIT_MNM;
    }
    QTest::newRow("Nm to Nm keeps digits") << d(1.239) << UTILITY_UNIT_NM << UTILITY_UNIT_NM;
    QTest::newRow("mNm to cNm") << i(1500) << UTILITY_UNIT_MNM << UTILITY_UNIT_CNM;
    QTest::newRow("mNm to kgf.cm") << i(1500) << UTILITY_UNIT_MNM << UTILITY_UNIT_KGFCM;
    // The fraction shows that a double is neither cut nor scaled on this route.
    QTest::newRow("mNm to lbf.in") << d(1500.5) << UTILITY_UNIT_MNM << UTILITY_UNIT_LBFIN;
    QTest::newRow("mNm to ozf.in") << i(1500) << UTILITY_UNIT_MNM << UTILITY_UNIT_OZIN;
    QTest::newRow("unknown source unit") << d(2.5) << 7 << UTILITY_UNIT_CNM;
    // An unknown code is no failure: the value comes back silently, whether the code is the source
    // or the target.
    QTest::newRow("unknown target unit") << i(25) << UTILITY_UNIT_CNM << -1;
    QTest::newRow("unknown target, text") << UtilityValue(QStringLiteral("x")) << UTILITY_UNIT_NM << 6;
}

void TestUtilityConversions::unchangedCellsKeepTheValueAndItsKind()
{
    QFETCH(UtilityValue, value);
    QFETCH(int, from);
    QFETCH(int, to);
    CoutCapture out;
    const UtilityValue result = utility_conversion_FromTo(value, from, to);
    // The index names the alternative held, so an integer 1500 that came back as the double 1500.0
    // would fail here.
    QCOMPARE(result.index(), value.index());
    QCOMPARE(shown(result), shown(value));
    QCOMPARE(out.text(), std::string());
}

void TestUtilityConversions::failedConversionPrintsAndReturnsValue_data()
{
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("messagePart");

    // The text looks like a number on purpose: it is still refused, since texts are not parsed.
    const UtilityValue text = QStringLiteral("12.5");
    QTest::newRow("text cNm to Nm") << text << UTILITY_UNIT_CNM << UTILITY_UNIT_NM << "12.5";
    QTest::newRow("text Nm to cNm") << text << UTILITY_UNIT_NM << UTILITY_UNIT_CNM << "12.5";
    // This route goes through cNm in two steps, yet it must print one message and return the
    // original text, not something from halfway.
    QTest::newRow("text in two-step route") << text << UTILITY_UNIT_KGFCM << UTILITY_UNIT_OZIN
                                            << "12.5";
    QTest::newRow("text mNm to Nm") << text << UTILITY_UNIT_MNM << UTILITY_UNIT_NM << "12.5";
    // The message quotes the text, yet it must stay one line.
    QTest::newRow("text with a line break") << UtilityValue(QStringLiteral("12\n5\r"))
                                            << UTILITY_UNIT_CNM << UTILITY_UNIT_NM << "12";
    // A non-finite Nm reading has no whole cNm: it is shown as it came instead of being cut.
    QTest::newRow("NaN Nm to cNm") << d(std::numeric_limits<double>::quiet_NaN())
                                   << UTILITY_UNIT_NM << UTILITY_UNIT_CNM << "NaN";
    // Infinity cannot be cut to whole cNm either, so it fails before the step to kgf.cm.
    QTest::newRow("infinite Nm to kgf.cm") << d(std::numeric_limits<double>::infinity())
                                           << UTILITY_UNIT_NM << UTILITY_UNIT_KGFCM << "infinity";
}

void TestUtilityConversions::failedConversionPrintsAndReturnsValue()
{
    QFETCH(UtilityValue, value);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, messagePart);
    CoutCapture out;
    const UtilityValue result = utility_conversion_FromTo(value, from, to);
    QCOMPARE(result.index(), value.index());
    // Texts are compared because NaN is not equal to itself, so comparing the numbers would fail
    // even for a correct result.
    QCOMPARE(shown(result), shown(value));

    const QString printed = QString::fromStdString(out.text());
    // One line break in total, at the very end, proves both that a single message was printed and
    // that a break inside the quoted text did not get through.
    QCOMPARE(printed.count(QLatin1Char('\n')), 1);
    QVERIFY(printed.endsWith(QLatin1Char('\n')));
    QVERIFY2(printed.contains(messagePart), qPrintable(printed));
}

// The overloads taking a plain double must give the same numbers as the variant ones, including
// the cut to 112 and the printed failure.
void TestUtilityConversions::doubleOverloadMatches()
{
    QCOMPARE(shownDouble(utility_conversion_FromTo(1.13, UTILITY_UNIT_NM, UTILITY_UNIT_CNM)),
             QStringLiteral("112.0"));
    QCOMPARE(shownDouble(utility_conversion_FromTo(1.239, UTILITY_UNIT_NM, UTILITY_UNIT_NM)),
             QStringLiteral("1.239"));
    // 0.29 * 100 is 28.999999999999996 in binary; a plain cut would give 28, but this function has
    // to return 29.
    QCOMPARE(shownDouble(utility_conversion_FromNmToVal_HighPrecision(0.29, UTILITY_UNIT_CNM)),
             QStringLiteral("29.0"));
    // The capture must exist before the call below, or the message would go to the real output and
    // the check for it would fail.
    CoutCapture out;
    QVERIFY(std::isnan(utility_conversion_FromTo(std::numeric_limits<double>::quiet_NaN(),
                                                 UTILITY_UNIT_NM, UTILITY_UNIT_LBFIN)));
    QVERIFY(!out.text().empty());
}

// For kgf.cm, lbf.in and ozf.in the fraction of a cNm is kept; for cNm the result is a whole
// number, yet without losing a step to binary noise.
void TestUtilityConversions::highPrecision_data()
{
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");

    // 1.239 Nm stays 123.9 cNm, and 123.9 * 0.10197 is 12.634083, against 12.54231 on the ordinary
    // route.
    QTest::newRow("kgf.cm keeps the fraction") << d(1.239) << UTILITY_UNIT_KGFCM << "12.634083";
    QTest::newRow("lbf.in") << d(1.239) << UTILITY_UNIT_LBFIN << "10.96606686";
    QTest::newRow("ozf.in") << d(1.0) << UTILITY_UNIT_OZIN << "141.61297174821212";
    QTest::newRow("cNm 1.13") << d(1.13) << UTILITY_UNIT_CNM << "113.0";
    QTest::newRow("cNm 0.29") << d(0.29) << UTILITY_UNIT_CNM << "29.0";
    QTest::newRow("cNm 0.285") << d(0.285) << UTILITY_UNIT_CNM << "28.0";
    // 1.125 * 100 is exactly 112.5, so the expected 112 rules out rounding halves up.
    QTest::newRow("cNm 1.125") << d(1.125) << UTILITY_UNIT_CNM << "112.0";
    QTest::newRow("cNm 0.0049") << d(0.0049) << UTILITY_UNIT_CNM << "0.0";
    QTest::newRow("integer to cNm") << i(2) << UTILITY_UNIT_CNM << "200.0";
    QTest::newRow("Nm unchanged") << d(1.0) << UTILITY_UNIT_NM << "1.0";
    // With Nm as the target nothing is calculated, so the integer stays an integer and shows as
    // "7".
    QTest::newRow("integer Nm unchanged") << i(7) << UTILITY_UNIT_NM << "7";
    QTest::newRow("mNm unchanged") << d(1.5) << UTILITY_UNIT_MNM << "1.5";
    // As in the from/to function, an unknown target code returns the value as it came.
    QTest::newRow("unknown code unchanged") << d(1.5) << 9 << "1.5";
}

void TestUtilityConversions::highPrecision()
{
    QFETCH(UtilityValue, value);
    QFETCH(int, to);
    QFETCH(QString, expected);
    QCOMPARE(shown(utility_conversion_FromNmToVal_HighPrecision(value, to)), expected);
}

// Callers of this function get no printed hint of a failure; they can tell it just by the value
// coming back as it was.
void TestUtilityConversions::highPrecisionFailureIsSilent()
{
    CoutCapture out;
    const UtilityValue text = QStringLiteral("n/a");
    // The quotes belong to the expected text because shown() puts them around strings, which tells
    // a text from a number.
    QCOMPARE(shown(utility_conversion_FromNmToVal_HighPrecision(text, UTILITY_UNIT_KGFCM)),
             QStringLiteral("\"n/a\""));
    // The double overload returns infinity itself, since it has no whole number of cNm to be
    // turned into.
    QVERIFY(std::isinf(utility_conversion_FromNmToVal_HighPrecision(
        std::numeric_limits<double>::infinity(), UTILITY_UNIT_CNM)));
    // Checked last, so it covers both failing calls above.
    QCOMPARE(out.text(), std::string());
}

QTEST_GUILESS_MAIN(TestUtilityConversions)
#include "tst_utility_conversions.moc"
