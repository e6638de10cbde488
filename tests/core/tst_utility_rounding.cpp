// Rounding, truncation and scaling of stored values, and the combined torque value.

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/Utility.h"
#include "support_values.h"

// The data functions below store these types in columns, so the meta-type system has to know them.
Q_DECLARE_METATYPE(UtilityValue)
Q_DECLARE_METATYPE(std::optional<int>)
using Call = std::function<void()>;
Q_DECLARE_METATYPE(Call)

namespace {
// These two pick the held kind explicitly, because the tests tell the integer 7 from the double
// 7.0 by how it is shown.
UtilityValue i(std::int64_t v) { return v; }
UtilityValue d(double v) { return v; }
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

class TestUtilityRounding : public QObject {
    Q_OBJECT

private slots:
    void approxFloat_data();
    void approxFloat();
    void approxFloatRejectsTextOnlyWhenRounding();
    void truncation_data();
    void truncation();
    void evalMultipliedValue_data();
    void evalMultipliedValue();
    void evalMultipliedValueRejectsText();
    void combinedTorqueValue_data();
    void combinedTorqueValue();
    void combineDoesNotMask();
    void nonFiniteOrHugeTruncationIsAnError_data();
    void nonFiniteOrHugeTruncationIsAnError();
    void compareArraysByVal();
};

void TestUtilityRounding::approxFloat_data()
{
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");

    // Plain int copies, since a value streamed into a row must have exactly the type of its
    // column, and the mode column is int.
    const int ROUND = UTILITY_APPROX_ROUND;
    const int FLOOR = UTILITY_APPROX_FLOOR;
    const int CEIL = UTILITY_APPROX_CEIL;
    // Rounding works on the exact binary value, ties to even.
    QTest::newRow("2.675 lies below the tie") << d(2.675) << 2 << ROUND << "2.67";
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so the even last digit
    // wins. In the next row 0.375 goes up to 0.38 by the same rule.
    QTest::newRow("0.125 tie to even") << d(0.125) << 2 << ROUND << "0.12";
    QTest::newRow("0.375 tie to even") << d(0.375) << 2 << ROUND << "0.38";
    QTest::newRow("1.005 lies below the tie") << d(1.005) << 2 << ROUND << "1.0";
    QTest::newRow("three decimals") << d(12.3456) << 3 << ROUND << "12.346";
    QTest::newRow("2.5 at 0 decimals") << d(2.5) << 0 << ROUND << "2.0";
    QTest::newRow("-2.5 at 0 decimals") << d(-2.5) << 0 << ROUND << "-2.0";
    // Rounding leaves an integer an integer, whereas flooring one gives a double, as the row with
    // 2.0 further down shows.
    QTest::newRow("integer stays integer") << i(7) << 2 << ROUND << "7";
    QTest::newRow("floor") << d(2.675) << 2 << FLOOR << "2.67";
    QTest::newRow("ceil") << d(2.671) << 2 << CEIL << "2.68";
    // Floor and ceil follow the number line, not the magnitude: -12.34 tenths becomes -13 with
    // floor and -12 with ceil.
    QTest::newRow("floor negative") << d(-1.234) << 1 << FLOOR << "-1.3";
    QTest::newRow("ceil negative") << d(-1.234) << 1 << CEIL << "-1.2";
    QTest::newRow("ceil carries") << d(9.999) << 2 << CEIL << "10.0";
    // 1.13 times 100 is 112.99999999999999 in doubles, so a bare floor would yield 1.12. The value
    // as typed has to survive.
    QTest::newRow("floor keeps typed value") << d(1.13) << 2 << FLOOR << "1.13";
    // -0.4 tenths rounds up to negative zero, which would be shown with a minus sign.
    QTest::newRow("ceil to zero is not -0") << d(-0.04) << 1 << CEIL << "0.0";
    QTest::newRow("floor of an integer is a double") << i(2) << 1 << FLOOR << "2.0";
    // The rows above round at 0 to 3 decimals. With 4 or -1 the value comes back as it is, and so
    // it does for the modes 5 and -1.
    QTest::newRow("four decimals: unchanged") << d(1.23456) << 4 << ROUND << "1.23456";
    QTest::newRow("negative decimals: unchanged") << d(1.23456) << -1 << ROUND << "1.23456";
    QTest::newRow("unknown mode: unchanged") << d(1.23456) << 2 << 5 << "1.23456";
    QTest::newRow("unknown mode keeps integer") << i(9) << 2 << -1 << "9";
}

void TestUtilityRounding::approxFloat()
{
    QFETCH(UtilityValue, value);
    QFETCH(int, decimals);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QCOMPARE(shown(utility_approx_float(value, decimals, mode)), expected);
    // Rows that hold a double also run through the double overload, which must agree with the one
    // for UtilityValue.
    if (const auto *v = std::get_if<double>(&value))
        QCOMPARE(shownDouble(utility_approx_float(*v, decimals, mode)), expected);
}

void TestUtilityRounding::approxFloatRejectsTextOnlyWhenRounding()
{
    const UtilityValue text = QStringLiteral("2.5");
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             utility_approx_float(text, 2, UTILITY_APPROX_ROUND));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             utility_approx_float(text, 2, UTILITY_APPROX_FLOOR));
    // Four decimals or mode 9 mean that nothing is calculated, so the text is handed back instead
    // of being refused.
    QCOMPARE(shown(utility_approx_float(text, 4, UTILITY_APPROX_ROUND)), QStringLiteral("\"2.5\""));
    QCOMPARE(shown(utility_approx_float(text, 2, 9)), QStringLiteral("\"2.5\""));
}

void TestUtilityRounding::truncation_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("asDouble");
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("1.239 at 2") << 1.239 << 2 << "123.0" << qint64(123);
    // 1.13 times 100 is 112.99999999999999, which is cut to 112. In the same way 1.005 at 3
    // decimals gives 1004. Unlike the floor in approxFloat, the truncation does not make up for
    // the binary error.
    QTest::newRow("1.13 loses a step") << 1.13 << 2 << "112.0" << qint64(112);
    QTest::newRow("toward zero") << -1.239 << 2 << "-123.0" << qint64(-123);
    QTest::newRow("integer 3 at 1") << 3.0 << 1 << "30.0" << qint64(30);
    QTest::newRow("0.3 at 1") << 0.3 << 1 << "3.0" << qint64(3);
    QTest::newRow("1.005 at 3") << 1.005 << 3 << "1004.0" << qint64(1004);
    QTest::newRow("-0.7 at 1") << -0.7 << 1 << "-7.0" << qint64(-7);
    QTest::newRow("0 decimals") << 9.99 << 0 << "9.0" << qint64(9);
}

void TestUtilityRounding::truncation()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, asDouble);
    QFETCH(qint64, asInteger);
    // Both functions make the same cut; one returns the scaled number as a double, the other as a
    // 64-bit integer.
    QCOMPARE(shownDouble(utility_approx_FloatToDecInt(value, decimals)), asDouble);
    QCOMPARE(utility_fromFloatToIntVal(value, decimals), asInteger);
}

void TestUtilityRounding::evalMultipliedValue_data()
{
    QTest::addColumn<UtilityValue>("value");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::optional<int>>("decimals");
    QTest::addColumn<QString>("expected");

    const std::optional<int> none;
    QTest::newRow("float, no rounding") << i(123) << 0.01 << "Float" << none << "1.23";
    QTest::newRow("float product as it comes") << i(2675) << 0.001 << "Float" << none
                                               << "2.6750000000000003";
    QTest::newRow("tie at 2 decimals") << i(125) << 0.001 << "Float" << std::optional<int>(2)
                                       << "0.12";
    // The product is 2.6750000000000003, just above the tie, and goes up. The literal 2.675 in
    // approxFloat_data lies below the tie and goes down.
    QTest::newRow("product above the tie") << i(2675) << 0.001 << "Float" << std::optional<int>(2)
                                           << "2.68";
    QTest::newRow("1 decimal") << i(1234) << 0.001 << "Float" << std::optional<int>(1) << "1.2";
    // Here 0 decimals does not ask for a whole number: 0 and 5 are both treated as 3, so 1.234
    // stays as it is and 1.2344 becomes 1.234.
    QTest::newRow("0 decimals reads as 3") << i(1234) << 0.001 << "Float" << std::optional<int>(0)
                                           << "1.234";
    QTest::newRow("5 decimals reads as 3") << i(12344) << 0.0001 << "Float" << std::optional<int>(5)
                                           << "1.234";
    QTest::newRow("float of a whole product") << i(30) << 1.0 << "Float" << none << "30.0";
    QTest::newRow("int truncates") << i(35) << 0.1 << "Int" << none << "3";
    QTest::newRow("int toward zero") << i(-35) << 0.1 << "Int" << none << "-3";
    QTest::newRow("int from a double") << d(7.9) << 1.0 << "Int" << none << "7";
    // With the types Text, float and Values nothing is multiplied: the result is 7, not 70. This
    // is also why the text value in the last row passes.
    QTest::newRow("text type: unchanged") << i(7) << 10.0 << "Text" << none << "7";
    QTest::newRow("type is case-sensitive") << i(7) << 10.0 << "float" << none << "7";
    QTest::newRow("text value, other type") << UtilityValue(QStringLiteral("abc")) << 10.0
                                            << "Values" << none << "\"abc\"";
}

void TestUtilityRounding::evalMultipliedValue()
{
    QFETCH(UtilityValue, value);
    QFETCH(double, multiplier);
    QFETCH(QString, type);
    QFETCH(std::optional<int>, decimals);
    QFETCH(QString, expected);
    QCOMPARE(shown(utility_evalMultipliedValue(value, multiplier, type, decimals)), expected);
}

void TestUtilityRounding::evalMultipliedValueRejectsText()
{
    // The text reads as a number, yet it is not parsed: both numeric types refuse it.
    const UtilityValue text = QStringLiteral("12");
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             utility_evalMultipliedValue(text, 1.0, QStringLiteral("Float")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             utility_evalMultipliedValue(text, 1.0, QStringLiteral("Int")));
}

void TestUtilityRounding::combinedTorqueValue_data()
{
    QTest::addColumn<double>("cNm");
    QTest::addColumn<qint64>("decimals");
    QTest::addColumn<qint64>("combined");

    // The fraction in ten-thousandths sits from bit 16 upwards and the whole part below it: 0.5
    // gives 5000, which is 0x1388, and 12 is 0x0C, hence 0x1388000C.
    QTest::newRow("12.5") << 12.5 << qint64(5000) << qint64(0x1388000C);
    QTest::newRow("123.45") << 123.45 << qint64(4500) << qint64(0x1194007B);
    // What is left of 1.13 after taking off 1 is slightly less than 0.13, so the ten-thousandths
    // are cut to 1299 instead of 1300.
    QTest::newRow("1.13 loses a step") << 1.13 << qint64(1299) << qint64((1299 << 16) | 1);
    QTest::newRow("whole") << 7.0 << qint64(0) << qint64(7);
    // A negative torque keeps a negative fraction, packed as its two's complement.
    QTest::newRow("negative") << -1.5 << qint64(-5000) << qint64(-1);
}

void TestUtilityRounding::combinedTorqueValue()
{
    QFETCH(double, cNm);
    QFETCH(qint64, decimals);
    QFETCH(qint64, combined);
    QCOMPARE(utility_GetDecimals(cNm), decimals);
    // The cast cuts toward zero, so -1.5 splits into -1 and -5000. All bits of -1 are set, and a
    // bitwise OR with it gives -1 again, as the last row expects.
    QCOMPARE(utility_CombineFloatValue(static_cast<std::int64_t>(cNm), utility_GetDecimals(cNm)),
             combined);
}

void TestUtilityRounding::combineDoesNotMask()
{
    // The whole cNm is not cut to 16 bits: 70000 already has bit 16 set.
    QCOMPARE(utility_CombineFloatValue(70000, 1), qint64(70000));
    // 2 shifted by 16 is 131072, a bit that 70000 lacks, so the result grows to 201072.
    QCOMPARE(utility_CombineFloatValue(70000, 2), qint64(70000 | (2 << 16)));
}

void TestUtilityRounding::nonFiniteOrHugeTruncationIsAnError_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<bool>("isDomainError");

    // Each of these would otherwise cast a NaN, an infinity or a value beyond 64 bits to an
    // integer, which yields garbage (or traps) instead of a stored value.
    const auto nanRow = [](const char *name, Call call) { QTest::newRow(name) << call << true; };
    const auto rangeRow = [](const char *name, Call call) { QTest::newRow(name) << call << false; };
    // The lambdas below capture this by value because they run after this function has returned.
    const QString Int = QStringLiteral("Int");

    nanRow("FloatToDecInt NaN", [] { utility_approx_FloatToDecInt(notANumber, 2); });
    rangeRow("FloatToDecInt infinity", [] { utility_approx_FloatToDecInt(infinity, 2); });
    rangeRow("FloatToDecInt -infinity", [] { utility_approx_FloatToDecInt(-infinity, 2); });
    // 1e307 is finite, but 100 times as much exceeds the largest double, about 1.8e308, and
    // becomes infinite.
    rangeRow("FloatToDecInt product overflows", [] { utility_approx_FloatToDecInt(1e307, 2); });
    nanRow("fromFloatToIntVal NaN", [] { utility_fromFloatToIntVal(notANumber, 1); });
    rangeRow("fromFloatToIntVal infinity", [] { utility_fromFloatToIntVal(infinity, 1); });
    // 2^63 is one more than the largest signed 64-bit integer, so it is the smallest positive
    // double out of range.
    rangeRow("fromFloatToIntVal 2^63", [] { utility_fromFloatToIntVal(0x1p63, 0); });
    rangeRow("fromFloatToIntVal -1e19 after scaling", [] { utility_fromFloatToIntVal(-1e17, 2); });
    nanRow("GetDecimals NaN", [] { utility_GetDecimals(notANumber); });
    rangeRow("GetDecimals -infinity", [] { utility_GetDecimals(-infinity); });
    nanRow("evalMultipliedValue Int NaN",
           [Int] { utility_evalMultipliedValue(notANumber, 1.0, Int); });
    rangeRow("evalMultipliedValue Int infinity",
             [Int] { utility_evalMultipliedValue(std::int64_t(5), infinity, Int); });
    rangeRow("evalMultipliedValue Int 1e300",
             [Int] { utility_evalMultipliedValue(1e300, 1.0, Int); });
}

void TestUtilityRounding::nonFiniteOrHugeTruncationIsAnError()
{
    QFETCH(Call, call);
    QFETCH(bool, isDomainError);
    // The macro needs the exception type at compile time, hence two branches. Neither type derives
    // from the other, so the wrong one fails the test.
    if (isDomainError)
        QVERIFY_THROWS_EXCEPTION(std::domain_error, call());
    else
        QVERIFY_THROWS_EXCEPTION(std::range_error, call());
}

void TestUtilityRounding::compareArraysByVal()
{
    using Ints = std::vector<std::int64_t>;
    QVERIFY(utility_compareArraysByVal(Ints{1, 2}, Ints{1, 2}));
    QVERIFY(!utility_compareArraysByVal(Ints{1, 2}, Ints{1, 2, 3}));
    QVERIFY(!utility_compareArraysByVal(Ints{1, 2}, Ints{2, 1}));
    QVERIFY(utility_compareArraysByVal(Ints{}, Ints{}));

    // Record values compare by value across kinds, as a stored 20 equals a shown 20.0.
    using Values = std::vector<UtilityValue>;
    QVERIFY(utility_compareArraysByVal(Values{i(20), QStringLiteral("A")},
                                       Values{d(20.0), QStringLiteral("A")}));
    QVERIFY(!utility_compareArraysByVal(Values{i(20)}, Values{d(20.5)}));
    QVERIFY(!utility_compareArraysByVal(Values{i(20)}, Values{QStringLiteral("20")}));
    // The integer is 2^53 + 1, which no double can hold. Converted to double it would become 2^53
    // and look equal, so the comparison has to be exact.
    QVERIFY(!utility_compareArraysByVal(Values{i(9007199254740993)}, Values{d(9007199254740992.0)}));
    QVERIFY(!utility_compareArraysByVal(Values{i(3), d(1.5)}, Ints{3, 2}));
    QVERIFY(utility_compareArraysByVal(Ints{3, 1}, Values{d(3.0), i(1)}));
}

QTEST_GUILESS_MAIN(TestUtilityRounding)
#include "tst_utility_rounding.moc"
