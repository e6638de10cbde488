// Number text must read back exactly, round like "%.nf" and never follow the process locale:
// field values, limits and file contents all pass through these routines.

#include "core/NumberText.h"

#include <QLocale>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

using numtext::WholeNumber;

namespace {

// Checks the numtext routines for formatting, decimal rounding, parsing and comparing numbers,
// largely through tables of inputs and expected results. In a table-driven test the _data slot
// fills the rows and the slot without that suffix runs once per row, fetching columns by name and
// type, so both must change together. Text travels as QString in the tables and is converted at
// the call, while doubles that must match exactly go through sameDouble. The last test swaps the
// process-wide locales, gathers its results, and restores the locales before it checks anything.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// QCOMPARE can print a QString, so a mismatch shows both texts.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Same double, bit for bit (so -0.0 differs from 0.0 and NaN equals NaN).
bool sameDouble(double a, double b)
{
    // A NaN is unequal even to itself under ==, so it needs its own branch. Two NaNs match here
    // whatever their sign or payload.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // The == operator takes 0.0 and -0.0 as equal; the sign bit tells them apart.
    return a == b && std::signbit(a) == std::signbit(b);
}

// The count must not be negative, since the cast would turn it into a huge size.
std::string repeated(char c, int n)
{
    return std::string(static_cast<std::size_t>(n), c);
}

// A locale whose decimal point is a comma and whose thousands are grouped with points, as
// a German desktop would set it.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The grouping string holds sizes as byte values, not digits: the byte 3 means groups of
    // three, and the last size repeats. A stream using this facet would write 1234567 as
    // 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void formatDouble_data();
    void formatDouble();
    void formatDoubleRoundTrips_data();
    void formatDoubleRoundTrips();
    void formatInt();
    void formatFixed_data();
    void formatFixed();
    void roundToDecimals_data();
    void roundToDecimals();

    void parseWholeAccepts_data();
    void parseWholeAccepts();
    void parseWholeRejects_data();
    void parseWholeRejects();
    void parseRealAccepts_data();
    void parseRealAccepts();
    void parseRealRejects_data();
    void parseRealRejects();

    void wholeCompareWhole_data();
    void wholeCompareWhole();
    void wholeCompareDouble_data();
    void wholeCompareDouble();
    void wholeConversions();

    void independentOfLocale();
};

// A finite value is written in plain notation with at least one digit after the point, using just
// enough digits to read back as the same double.
void TestNumberText::formatDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 2.0 << "2.0";
    QTest::newRow("quarter") << 0.25 << "0.25";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("negative") << -1.5 << "-1.5";
    QTest::newRow("negative whole") << -3.0 << "-3.0";
    // The sum is the double just above the one nearest 0.3, so it takes 17 significant digits to
    // tell them apart.
    QTest::newRow("sum not 0.3") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("1e16 plain") << 1e16 << "10000000000000000.0";
    QTest::newRow("1e22 plain") << 1e22 << "10000000000000000000000.0";
    QTest::newRow("small plain") << 1e-7 << "0.0000001";
    QTest::newRow("many digits") << 123456789.125 << "123456789.125";
    QTest::newRow("inf") << kInf << "inf";
    QTest::newRow("-inf") << -kInf << "-inf";
    QTest::newRow("nan") << kNaN << "nan";
    // The sign of a NaN is dropped, unlike that of zero or infinity.
    QTest::newRow("negative nan") << -kNaN << "nan";
}

void TestNumberText::formatDouble()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(q(numtext::formatDouble(value)), text);
}

void TestNumberText::formatDoubleRoundTrips_data()
{
    QTest::addColumn<double>("value");
    // Without an exponent the largest double needs 309 digits before the point, and the smallest
    // subnormal has its first nonzero digit at decimal place 324. A short fixed buffer would not
    // hold either.
    QTest::newRow("max") << std::numeric_limits<double>::max();
    QTest::newRow("-max") << -std::numeric_limits<double>::max();
    QTest::newRow("smallest normal") << std::numeric_limits<double>::min();
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("third") << 1.0 / 3.0;
    // Above 2^53 neighbouring doubles lie 2 apart, so this is the first one after 2^53.
    QTest::newRow("2^53+2") << 9007199254740994.0;
    QTest::newRow("pi") << 3.141592653589793;
}

void TestNumberText::formatDoubleRoundTrips()
{
    QFETCH(double, value);
    const std::string text = numtext::formatDouble(value);
    // These two checks keep the text in plain notation and recognisable as a real number, even for
    // the extreme values.
    QVERIFY2(text.find('e') == std::string::npos, text.c_str());
    QVERIFY2(text.find('.') != std::string::npos, text.c_str());
    const auto back = numtext::parseReal(text);
    QVERIFY(back.has_value());
    QVERIFY(sameDouble(*back, value));
}

void TestNumberText::formatInt()
{
    QCOMPARE(q(numtext::formatInt(0)), QString("0"));
    QCOMPARE(q(numtext::formatInt(-3)), QString("-3"));
    // The smallest 64-bit value has no positive counterpart in the type, so code that negates
    // first and then writes the digits would overflow here.
    QCOMPARE(q(numtext::formatInt(std::numeric_limits<std::int64_t>::min())),
             QString("-9223372036854775808"));
    QCOMPARE(q(numtext::formatInt(std::numeric_limits<std::int64_t>::max())),
             QString("9223372036854775807"));
}

void TestNumberText::formatFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The double nearest 2.675 lies just below the half.
    QTest::newRow("2.675 below half") << 2.675 << 2 << "2.67";
    // The double nearest 1.005 is about 1.00499999999999989, so rounding the stored value gives
    // 1.00, not 1.01.
    QTest::newRow("1.005 below half") << 1.005 << 2 << "1.00";
    // Exact binary ties go to the even digit.
    QTest::newRow("0.125 tie even") << 0.125 << 2 << "0.12";
    // 0.375 is stored exactly and lies midway between 0.37 and 0.38. The even last digit is 8, so
    // this tie goes up, while the one at 0.125 goes down to 0.12.
    QTest::newRow("0.375 tie even") << 0.375 << 2 << "0.38";
    QTest::newRow("0.25 tie even") << 0.25 << 1 << "0.2";
    QTest::newRow("2.5 tie even") << 2.5 << 0 << "2";
    QTest::newRow("3.5 tie even") << 3.5 << 0 << "4";
    QTest::newRow("-2.5 tie even") << -2.5 << 0 << "-2";
    QTest::newRow("pads zeros") << 2.0 << 3 << "2.000";
    // The carry runs through every nine and adds a digit before the point, so the result is longer
    // than the input suggests.
    QTest::newRow("rounds up carry") << 9.9996 << 3 << "10.000";
    // The sign survives even when all the digits that remain are zero.
    QTest::newRow("small negative keeps sign") << -0.001 << 2 << "-0.00";
    QTest::newRow("large") << 1e20 << 1 << "100000000000000000000.0";
    // The digits come from the exact stored value, about 0.100000000000000005551, and are not
    // padded with zeros after the shortest form.
    QTest::newRow("many decimals exact") << 0.1 << 20 << "0.10000000000000000555";
    // Infinities and NaN ignore the number of decimals.
    QTest::newRow("inf") << kInf << 2 << "inf";
    QTest::newRow("-inf") << -kInf << 2 << "-inf";
    QTest::newRow("nan") << kNaN << 2 << "nan";
}

void TestNumberText::formatFixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(q(numtext::formatFixed(value, decimals)), text);
}

// The expected value is the double nearest the rounded decimal text, and ties follow the same
// even-digit rule as formatFixed: 0.25 to one decimal gives 0.2. Infinities and NaN pass through
// unchanged.
void TestNumberText::roundToDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.675 -> 2.67") << 2.675 << 2 << 2.67;
    QTest::newRow("0.25 -> 0.2") << 0.25 << 1 << 0.2;
    QTest::newRow("0.125 -> 0.12") << 0.125 << 2 << 0.12;
    QTest::newRow("three decimals") << 1.23456 << 3 << 1.235;
    QTest::newRow("negative") << -1.23456 << 3 << -1.235;
    QTest::newRow("already round") << 12.5 << 1 << 12.5;
    QTest::newRow("inf") << kInf << 2 << kInf;
    QTest::newRow("-inf") << -kInf << 2 << -kInf;
    QTest::newRow("nan") << kNaN << 2 << kNaN;
}

void TestNumberText::roundToDecimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    const double got = numtext::roundToDecimals(value, decimals);
    // QCOMPARE on doubles allows a small relative error, so the exact check goes through
    // sameDouble, and formatDouble supplies the message.
    QVERIFY2(sameDouble(got, rounded), numtext::formatDouble(got).c_str());
}

// The value column holds the canonical text: no plus sign, blanks, underscores or leading zeros,
// and a minus only when the number is not zero.
void TestNumberText::parseWholeAccepts_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "12" << "12";
    QTest::newRow("blanks around") << "  12  " << "12";
    QTest::newRow("tab and line break") << "\t12\n" << "12";
    QTest::newRow("crlf") << "12\r\n" << "12";
    QTest::newRow("plus") << "+7" << "7";
    QTest::newRow("minus") << "-7" << "-7";
    QTest::newRow("leading zeros") << "007" << "7";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("minus zero") << "-0" << "0";
    QTest::newRow("minus zeros") << "-000" << "0";
    // An underscore is accepted only as a single separator between two digits; the rejecting rows
    // below cover the other places.
    QTest::newRow("underscore") << "1_000" << "1000";
    QTest::newRow("underscores") << "1_2_3" << "123";
    QTest::newRow("signed underscore") << "-1_0" << "-10";
    // At 30 digits the value fits no 64-bit integer, so the digits themselves have to be kept.
    QTest::newRow("beyond 64 bits") << "123456789012345678901234567890"
                                    << "123456789012345678901234567890";
    QTest::newRow("negative beyond 64 bits") << " -000099999999999999999999 "
                                             << "-99999999999999999999";
}

void TestNumberText::parseWholeAccepts()
{
    QFETCH(QString, input);
    QFETCH(QString, value);
    const auto w = numtext::parseWhole(input.toStdString());
    QVERIFY(w.has_value());
    QCOMPARE(q(w->text()), value);
    // For "-000" the expected text is "0", so the negative flag must be cleared even though the
    // input carried a minus.
    QCOMPARE(w->negative, value.startsWith('-'));
}

void TestNumberText::parseWholeRejects_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("sign only") << "+";
    QTest::newRow("minus only") << "-";
    // A point makes the text unacceptable as a whole number even where the value is integral;
    // parseReal is the routine that takes such text.
    QTest::newRow("point") << "12.0";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("letter") << "12a";
    QTest::newRow("double underscore") << "1__0";
    QTest::newRow("leading underscore") << "_1";
    QTest::newRow("trailing underscore") << "1_";
    QTest::newRow("underscore after sign") << "-_1";
    QTest::newRow("inner blank") << "1 2";
    QTest::newRow("two signs") << "+-1";
    QTest::newRow("double minus") << "--1";
    // Blanks may surround the number but may not stand between the sign and the digits.
    QTest::newRow("sign after blank") << "- 1";
    QTest::newRow("hex") << "0x10";
    QTest::newRow("grouped") << "1,000";
    // Only ASCII digits count, although Unicode classes other characters as digits too.
    QTest::newRow("fullwidth digits") << QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92");
    // The explicit length of 3 keeps the nul and the digit after it; otherwise the literal would
    // end at the nul and read as a valid "1". The octal escape takes at most three digits, so the
    // final 2 is a character of its own.
    QTest::newRow("nul inside") << QString::fromLatin1("1\0002", 3);
}

void TestNumberText::parseWholeRejects()
{
    QFETCH(QString, input);
    QVERIFY(!numtext::parseWhole(input.toStdString()).has_value());
}

void TestNumberText::parseRealAccepts_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("value");
    QTest::newRow("decimal") << "1.5" << 1.5;
    // Digits may be missing on one side of the point but not on both; a lone "." is among the
    // rejected rows.
    QTest::newRow("no integer part") << ".5" << 0.5;
    QTest::newRow("no fraction") << "5." << 5.0;
    QTest::newRow("whole") << "42" << 42.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("capital exponent") << "1E3" << 1000.0;
    QTest::newRow("signed exponent") << "1e+3" << 1000.0;
    QTest::newRow("negative exponent") << "25e-2" << 0.25;
    QTest::newRow("point exponent") << ".5e1" << 5.0;
    QTest::newRow("plus") << "+2.5" << 2.5;
    QTest::newRow("minus zero") << "-0.0" << -0.0;
    QTest::newRow("blanks around") << " \t2.5\n " << 2.5;
    // Underscores follow the whole-number rule in each run of digits: before the point, after it
    // and in the exponent.
    QTest::newRow("underscores") << "1_000.000_5" << 1000.0005;
    QTest::newRow("underscore in exponent") << "1e1_0" << 1e10;
    QTest::newRow("nearest double") << "0.1" << 0.1;
    QTest::newRow("2.675") << "2.675" << 2.675;
    QTest::newRow("inf") << "inf" << kInf;
    QTest::newRow("-inf") << "-inf" << -kInf;
    // The words for infinity and NaN are matched without regard to case, and a sign may precede
    // them.
    QTest::newRow("INF") << "INF" << kInf;
    QTest::newRow("infinity mixed case") << "+iNfInItY" << kInf;
    QTest::newRow("-Infinity") << "-Infinity" << -kInf;
    QTest::newRow("nan") << "nan" << kNaN;
    QTest::newRow("NaN signed") << " -NaN " << kNaN;
    QTest::newRow("max") << "1.7976931348623157e308" << std::numeric_limits<double>::max();
    // The largest double is about 1.7976931348623157e308 and values round to infinity from roughly
    // 1.7976931348623158e308, so this one overflows while the row before it does not.
    QTest::newRow("just beyond max") << "1.7976931348623159e308" << kInf;
    // Out-of-range input is still accepted: it becomes an infinity or a zero carrying the sign of
    // the text, and is not reported as a parse failure.
    QTest::newRow("overflow") << "1e400" << kInf;
    QTest::newRow("negative overflow") << "-1e400" << -kInf;
    QTest::newRow("many digits overflow") << q("1" + repeated('0', 400)) << kInf;
    QTest::newRow("many digits overflow with fraction") << q(repeated('9', 400) + ".5") << kInf;
    // The exponent itself exceeds 64 bits, so it must not wrap around while it is being read.
    QTest::newRow("huge exponent") << "1e99999999999999999999" << kInf;
    QTest::newRow("underflow") << "1e-400" << 0.0;
    QTest::newRow("negative underflow") << "-1e-400" << -0.0;
    QTest::newRow("many digits underflow") << q("0." + repeated('0', 400) + "1") << 0.0;
    QTest::newRow("huge negative exponent") << "1e-99999999999999999999" << 0.0;
    // Digits and exponent have to be weighed together: 1e50 times 1e-360 is 1e-310, a subnormal
    // that is still representable though 1e-360 alone would be zero.
    QTest::newRow("long digits small exponent") << q("1" + repeated('0', 50) + "e-360") << 1e-310;
    // The reverse case: the 401 digits alone would overflow, yet 1e400 times 1e-100 is 1e300.
    QTest::newRow("long digits in range") << q("1" + repeated('0', 400) + "e-100") << 1e300;
    QTest::newRow("long digits underflow") << q("1" + repeated('0', 400) + "e-800") << 0.0;
    // The first nonzero digit stands at decimal place 101, so the value is 1e-101 times 1e500, or
    // 1e399, which is beyond the range.
    QTest::newRow("long fraction overflow") << q("0." + repeated('0', 100) + "1e500") << kInf;
    // A zero stays zero however large its exponent, so overflow cannot be decided from the
    // exponent alone.
    QTest::newRow("zero huge exponent") << "0e99999999999999999999" << 0.0;
    QTest::newRow("smallest subnormal") << "4.9e-324" << std::numeric_limits<double>::denorm_min();
    // The smallest subnormal is about 4.94e-324 and half of it about 2.47e-324. So 3e-324 rounds
    // up to it, and 2e-324 in the next row rounds down to zero.
    QTest::newRow("rounds up to subnormal") << "3e-324" << std::numeric_limits<double>::denorm_min();
    QTest::newRow("rounds down to zero") << "2e-324" << 0.0;
    QTest::newRow("subnormal") << "1e-320" << 1e-320;
}

void TestNumberText::parseRealAccepts()
{
    QFETCH(QString, input);
    QFETCH(double, value);
    const auto got = numtext::parseReal(input.toStdString());
    QVERIFY(got.has_value());
    QVERIFY2(sameDouble(*got, value), numtext::formatDouble(*got).c_str());
}

// Rejection means an empty optional; a valid beginning is not enough, since text such as "1.5x" or
// "inf1" must be refused as a whole.
void TestNumberText::parseRealRejects_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << " \t ";
    QTest::newRow("comma") << "1,5";
    // Hexadecimal forms, which strtod would accept, are refused, and so is the "nan(1)" form
    // further down.
    QTest::newRow("hex") << "0x10";
    QTest::newRow("hex float") << "0x1p3";
    QTest::newRow("point only") << ".";
    QTest::newRow("signed point") << "-.";
    QTest::newRow("exponent only") << "e3";
    QTest::newRow("no exponent digits") << "1e";
    QTest::newRow("signed no exponent digits") << "1e+";
    QTest::newRow("sign only") << "+";
    QTest::newRow("two points") << "1.5.2";
    // An underscore next to a point or an exponent letter lacks a digit on one side, so it is
    // refused.
    QTest::newRow("underscore before point") << "1_.5";
    QTest::newRow("underscore after point") << "1._5";
    QTest::newRow("leading underscore") << "_1.5";
    QTest::newRow("double underscore") << "1__0.5";
    QTest::newRow("underscore before exponent") << "1_e3";
    QTest::newRow("underscore starts exponent") << "1e_3";
    QTest::newRow("inner blank") << "1 5";
    QTest::newRow("two signs") << "+-1";
    QTest::newRow("word with digits") << "inf1";
    QTest::newRow("short word") << "infinit";
    QTest::newRow("nan payload") << "nan(1)";
    QTest::newRow("split word") << "in f";
    QTest::newRow("letter") << "1.5x";
    QTest::newRow("sign after blank") << "- 1";
}

void TestNumberText::parseRealRejects()
{
    QFETCH(QString, input);
    QVERIFY(!numtext::parseReal(input.toStdString()).has_value());
}

void TestNumberText::wholeCompareWhole_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("negative below positive") << "-5" << "3" << -1;
    // Between negatives the order of magnitudes is reversed: 5 is less than 30, so -5 is the
    // greater.
    QTest::newRow("negatives by magnitude") << "-5" << "-30" << 1;
    // The number of digits decides before the digits do; compared as plain strings, "100" would
    // come before "99".
    QTest::newRow("longer is larger") << "100" << "99" << 1;
    QTest::newRow("same length") << "123" << "124" << -1;
    QTest::newRow("zero and minus zero") << "0" << "-0" << 0;
    QTest::newRow("leading zeros") << "007" << "7" << 0;
    QTest::newRow("huge") << "100000000000000000000000" << "99999999999999999999999" << 1;
}

void TestNumberText::wholeCompareWhole()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const auto wa = numtext::parseWhole(a.toStdString());
    const auto wb = numtext::parseWhole(b.toStdString());
    QVERIFY(wa && wb);
    QCOMPARE(wa->compare(*wb), expected);
    // Swapping the operands must flip the sign exactly, so compare() has to return -1, 0 or 1 and
    // not just any negative or positive number.
    QCOMPARE(wb->compare(*wa), -expected);
}

// The expected result is -1, 0 or 1 as between whole numbers, plus 2 for a NaN, which has no
// order.
void TestNumberText::wholeCompareDouble_data()
{
    QTest::addColumn<QString>("whole");
    QTest::addColumn<double>("other");
    QTest::addColumn<int>("expected");
    QTest::newRow("twenty nines vs 10") << q(repeated('9', 20)) << 10.0 << 1;
    // Twenty nines are 10^20 - 1, which rounds to the double 1e20. The comparison must still see
    // that the whole number is one less.
    QTest::newRow("twenty nines vs 1e20") << q(repeated('9', 20)) << 1e20 << -1;
    QTest::newRow("1e20 exact") << "100000000000000000000" << 1e20 << 0;
    // 2^53 + 1 reads as the double 2^53: a comparison through toDouble() would say equal.
    QTest::newRow("2^53+1 vs 2^53") << "9007199254740993" << 9007199254740992.0 << 1;
    QTest::newRow("-(2^53+1) vs -2^53") << "-9007199254740993" << -9007199254740992.0 << -1;
    // Cutting 3.5 down to 3 would make the two look equal, so the fraction has to break the tie.
    QTest::newRow("below fraction") << "3" << 3.5 << -1;
    QTest::newRow("above fraction") << "4" << 3.5 << 1;
    // For negatives the fraction works the other way: -3.5 cut to -3 looks equal, but the part cut
    // off puts it below -3.
    QTest::newRow("negative vs fraction") << "-3" << -3.5 << 1;
    QTest::newRow("negative below fraction") << "-4" << -3.5 << -1;
    QTest::newRow("equal") << "10" << 10.0 << 0;
    QTest::newRow("negative equal") << "-10" << -10.0 << 0;
    QTest::newRow("zero vs minus zero") << "0" << -0.0 << 0;
    QTest::newRow("zero vs small") << "0" << 0.1 << -1;
    QTest::newRow("zero vs small negative") << "0" << -0.1 << 1;
    QTest::newRow("one vs subnormal") << "1" << std::numeric_limits<double>::denorm_min() << 1;
    QTest::newRow("minus one vs zero") << "-1" << 0.0 << -1;
    // The whole number is 1e309, above the largest double of about 1.8e308, so it has no finite
    // double to be compared through.
    QTest::newRow("vs max double") << q("1" + repeated('0', 309)) << std::numeric_limits<double>::max() << 1;
    // As a double this number would become infinity and seem equal, yet a whole number of any
    // length stays below infinity.
    QTest::newRow("huge vs inf") << q(repeated('9', 400)) << kInf << -1;
    QTest::newRow("huge vs -inf") << q("-" + repeated('9', 400)) << -kInf << 1;
    QTest::newRow("nan unordered") << "-5" << kNaN << 2;
}

void TestNumberText::wholeCompareDouble()
{
    QFETCH(QString, whole);
    QFETCH(double, other);
    QFETCH(int, expected);
    const auto w = numtext::parseWhole(whole.toStdString());
    QVERIFY(w.has_value());
    QCOMPARE(w->compare(other), expected);
}

void TestNumberText::wholeConversions()
{
    // The optional is dereferenced unchecked, so only text that parseWhole accepts may be passed
    // in.
    auto whole = [](const std::string &s) { return *numtext::parseWhole(s); };

    QCOMPARE(whole("9223372036854775807").toInt64(), std::optional<std::int64_t>(INT64_MAX));
    // One past the limit gives no value instead of wrapping or clamping. The same digits with a
    // minus do fit, because the signed range reaches one further down than up.
    QCOMPARE(whole("9223372036854775808").toInt64(), std::nullopt);
    QCOMPARE(whole("-9223372036854775808").toInt64(), std::optional<std::int64_t>(INT64_MIN));
    QCOMPARE(whole("-9223372036854775809").toInt64(), std::nullopt);
    QCOMPARE(whole(repeated('9', 30)).toInt64(), std::nullopt);
    QCOMPARE(whole("-0").toInt64(), std::optional<std::int64_t>(0));

    // 2^53 + 1 lies midway between the doubles 2^53 and 2^53 + 2, and the tie goes to the even
    // one, 2^53.
    QCOMPARE(whole("9007199254740993").toDouble(), 9007199254740992.0);
    QCOMPARE(whole("-12").toDouble(), -12.0);
    QCOMPARE(whole(repeated('9', 400)).toDouble(), kInf);
    QCOMPARE(whole("-" + repeated('9', 400)).toDouble(), -kInf);

    // Its magnitude, 9223372036854775808, does not fit in a signed 64-bit integer, so fromInt64
    // cannot simply negate the argument.
    const WholeNumber min = WholeNumber::fromInt64(INT64_MIN);
    QCOMPARE(q(min.text()), QString("-9223372036854775808"));
    QCOMPARE(min.toInt64(), std::optional<std::int64_t>(INT64_MIN));
    const WholeNumber zero = WholeNumber::fromInt64(0);
    QVERIFY(!zero.negative);
    QCOMPARE(q(zero.text()), QString("0"));
    QCOMPARE(q(WholeNumber::fromInt64(42).text()), QString("42"));
}

void TestNumberText::independentOfLocale()
{
    // A German desktop: comma as decimal point, point as thousands separator.
    const std::string oldC = std::setlocale(LC_ALL, nullptr);
    // A default-constructed std::locale copies the current global one, and a default QLocale the
    // current Qt default, so both hold the state to be restored.
    const std::locale oldGlobal;
    const QLocale oldQt;
    bool cLocaleSet = false;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German"}) {
        // Locale names differ between systems. setlocale returns null and changes nothing for a
        // name it does not know, so the loop stops at the first one that works.
        if (std::setlocale(LC_ALL, name)) {
            cLocaleSet = true;
            break;
        }
    }
    // The new locale takes ownership of the facet and deletes it with its last reference, so there
    // is no delete here.
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!cLocaleSet)
        qInfo("no German C locale installed; testing with a comma numpunct facet");

    // Results are only stored while the foreign locales are active. A failing check returns from
    // the function at once, which would leave the comma locales set for the rest of the program.
    const std::string f1 = numtext::formatDouble(1234.5);
    const std::string f2 = numtext::formatFixed(2.675, 2);
    const std::string f3 = numtext::formatInt(1234567);
    const double rounded = numtext::roundToDecimals(0.25, 1);
    const auto r1 = numtext::parseReal("1.5");
    // This is how the locale would write one and a half, but the comma must still be refused.
    const auto r2 = numtext::parseReal("1,5");
    // In German grouping this reads as one thousand; parseWhole must refuse the point all the
    // same.
    const auto w1 = numtext::parseWhole("1.000");
    const auto w2 = numtext::parseWhole("1000");

    // oldC is a copy of the name, because a later setlocale call may overwrite the string that the
    // first one returned.
    std::setlocale(LC_ALL, oldC.c_str());
    std::locale::global(oldGlobal);
    QLocale::setDefault(oldQt);

    QCOMPARE(q(f1), QString("1234.5"));
    QCOMPARE(q(f2), QString("2.67"));
    // Grouping taken from the locale would have given 1.234.567 here.
    QCOMPARE(q(f3), QString("1234567"));
    QCOMPARE(rounded, 0.2);
    QCOMPARE(r1, std::optional<double>(1.5));
    QVERIFY(!r2.has_value());
    QVERIFY(!w1.has_value());
    QVERIFY(w2.has_value());
    QCOMPARE(q(w2->text()), QString("1000"));
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
