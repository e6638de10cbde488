// A fractional value stored on the controller or in a configuration file must come back as the
// decimal the user entered: 1.001 with three decimals is 1001, not 1000. Bad values and texts
// that do not fit must fail with a reason instead of writing something else.

#include "core/ScaledValue.h"

#include <QtTest>

#include <cstdint>
#include <limits>
#include <vector>

using scaled::EncodedText;
using scaled::ScaleError;
using scaled::TextError;

// Checks how doubles become scaled integers and how text becomes fixed-width ISO 8859-1 bytes and
// back. Each slot ending in "_data" fills a table, and Qt Test then runs the slot without that
// ending once per row, so column names and types must agree with the QFETCH lines. Conversions
// report an error code beside their result, and the describe tests cover the messages made from
// those codes. The two error enums are declared as metatypes because table columns carry them.
Q_DECLARE_METATYPE(scaled::ScaleError)
Q_DECLARE_METATYPE(scaled::TextError)

namespace {

// Rows that use the full qint64 range test the scaling and the 64-bit limit alone, without a
// narrower field getting in the way.
constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();
constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();

} // namespace

class TestScaledValue : public QObject {
    Q_OBJECT

private slots:
    void toStored_data();
    void toStored();
    void describesScaleFailures();
    void encodeLatin1_data();
    void encodeLatin1();
    void describesTextFailures();
    void decodeKeepsEveryByte();
};

// Digits past decVals are cut toward zero, judged on the decimal as entered and not on the binary
// product. Failing rows expect a stored value of 0 beside the error.
void TestScaledValue::toStored_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decVals");
    QTest::addColumn<qint64>("minStored");
    QTest::addColumn<qint64>("maxStored");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<ScaleError>("error");

    const auto ok = ScaleError::None;
    // The double nearest 1.001 times 1000 is just below 1001: the product would give 1000.
    QTest::newRow("1.001 x1000") << 1.001 << 3 << kMin64 << kMax64 << qint64(1001) << ok;
    // 1.0019 with three decimals is 1001.9, which is cut to 1001; rounding would give 1002.
    QTest::newRow("digits past decVals dropped") << 1.0019 << 3 << kMin64 << kMax64 << qint64(1001) << ok;
    QTest::newRow("negative toward zero") << -1.0019 << 3 << kMin64 << kMax64 << qint64(-1001) << ok;
    QTest::newRow("1.0 x1000") << 1.0 << 3 << kMin64 << kMax64 << qint64(1000) << ok;
    QTest::newRow("0.5 x1000") << 0.5 << 3 << kMin64 << kMax64 << qint64(500) << ok;
    QTest::newRow("0.3 x10") << 0.3 << 1 << kMin64 << kMax64 << qint64(3) << ok;
    QTest::newRow("20.0 x10") << 20.0 << 1 << kMin64 << kMax64 << qint64(200) << ok;
    QTest::newRow("2.675 x100 not rounded") << 2.675 << 2 << kMin64 << kMax64 << qint64(267) << ok;
    // The sum is 0.30000000000000004, so with one decimal the surplus digits fall away and 3
    // remains.
    QTest::newRow("sum with binary noise") << (0.1 + 0.2) << 1 << kMin64 << kMax64 << qint64(3) << ok;
    QTest::newRow("tiny positive") << 1e-7 << 3 << kMin64 << kMax64 << qint64(0) << ok;
    // -0.0004 scales to -0.4, and cutting toward zero gives 0 where rounding down would give -1.
    QTest::newRow("tiny negative is zero") << -0.0004 << 3 << kMin64 << kMax64 << qint64(0) << ok;
    QTest::newRow("no decimals") << 123.9 << 0 << kMin64 << kMax64 << qint64(123) << ok;
    QTest::newRow("large exact") << 1e15 << 3 << kMin64 << kMax64 << qint64(1000000000000000000) << ok;
    // -2^63 is exact as a double and equals the lowest qint64, so the lower limit is inclusive.
    QTest::newRow("lowest 64-bit") << -9223372036854775808.0 << 0 << kMin64 << kMax64 << kMin64 << ok;
    QTest::newRow("past 64 bits") << 1e16 << 3 << kMin64 << kMax64 << qint64(0) << ScaleError::OutOfRange;
    // The highest qint64 is 2^63 - 1, which turns into 2^63 when converted to double. A limit
    // check done in doubles with "not greater than" would let this value through.
    QTest::newRow("2^63") << 9223372036854775808.0 << 0 << kMin64 << kMax64 << qint64(0)
                          << ScaleError::OutOfRange;
    QTest::newRow("huge") << 1e300 << 3 << kMin64 << kMax64 << qint64(0) << ScaleError::OutOfRange;
    // NaN compares false with both limits, so a range check alone cannot be relied on to catch it;
    // it has its own error.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 1 << kMin64 << kMax64
                         << qint64(0) << ScaleError::NotFinite;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 1 << kMin64 << kMax64
                          << qint64(0) << ScaleError::NotFinite;
    QTest::newRow("negative decVals") << 1.0 << -1 << kMin64 << kMax64 << qint64(0) << ScaleError::BadDecimals;
    // 10^19 is larger than the highest qint64, about 9.22 * 10^18, so the factor itself would not
    // fit, even for a value of 1.0.
    QTest::newRow("19 decVals") << 1.0 << 19 << kMin64 << kMax64 << qint64(0) << ScaleError::BadDecimals;
    QTest::newRow("byte top") << 25.5 << 1 << qint64(0) << qint64(255) << qint64(255) << ok;
    // 25.6 scales to 256, one past a byte. It is refused, neither clamped to 255 nor wrapped to 0.
    QTest::newRow("byte over") << 25.6 << 1 << qint64(0) << qint64(255) << qint64(0) << ScaleError::OutOfRange;
    QTest::newRow("byte under") << -0.1 << 1 << qint64(0) << qint64(255) << qint64(0) << ScaleError::OutOfRange;
    QTest::newRow("word over") << 65.536 << 3 << qint64(0) << qint64(65535) << qint64(0)
                               << ScaleError::OutOfRange;
}

void TestScaledValue::toStored()
{
    QFETCH(double, value);
    QFETCH(int, decVals);
    QFETCH(qint64, minStored);
    QFETCH(qint64, maxStored);
    QFETCH(qint64, expected);
    QFETCH(ScaleError, error);

    const auto r = scaled::toStored(value, decVals, minStored, maxStored);
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok(), error == ScaleError::None);
    // Compared on failure too, so a refused value must not leave a partly scaled number in the
    // result.
    QCOMPARE(qint64(r.value), expected);
}

void TestScaledValue::describesScaleFailures()
{
    QCOMPARE(scaled::describe(ScaleError::None, 0, 255), QString());
    QCOMPARE(scaled::describe(ScaleError::NotFinite, 0, 255), QString("not a finite number"));
    QCOMPARE(scaled::describe(ScaleError::OutOfRange, 0, 255), QString("stored value outside 0 to 255"));
    // Just the presence of a text is required here, so its wording can change without breaking the
    // test; the messages above are compared exactly.
    QVERIFY(!scaled::describe(ScaleError::BadDecimals, 0, 255).isEmpty());
}

// The position column counts from 0 and is compared for NotLatin1 alone; -1 fills it elsewhere. In
// the emoji row "a" and a surrogate pair make three UTF-16 units but two characters, so width 2
// must yield NotLatin1 and not TooLong.
void TestScaledValue::encodeLatin1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextError>("error");
    QTest::addColumn<int>("position");

    const auto ok = TextError::None;
    // The explicit length is needed because QByteArray would otherwise stop at the first NUL of
    // the literal.
    QTest::newRow("zero fill") << "Line 1" << 10 << QByteArray("Line 1\0\0\0\0", 10) << ok << -1;
    QTest::newRow("e acute is 233") << QString::fromUtf8("Caf\u00e9") << 5 << QByteArray("Caf\xE9\0", 5) << ok
                                    << -1;
    QTest::newRow("y diaeresis is 255") << QString(QChar(0xFF)) << 1 << QByteArray("\xFF", 1) << ok << -1;
    // Sixteen characters fill all sixteen bytes, so a full field has no terminating zero.
    QTest::newRow("exactly full") << "ABCDEFGHIJKLMNOP" << 16 << QByteArray("ABCDEFGHIJKLMNOP") << ok << -1;
    QTest::newRow("empty") << "" << 3 << QByteArray(3, '\0') << ok << -1;
    QTest::newRow("inner NUL kept") << QString::fromLatin1("A\0B", 3) << 4 << QByteArray("A\0B\0", 4) << ok << -1;
    QTest::newRow("one too long") << "ABCDEFGHIJKLMNOPQ" << 16 << QByteArray() << TextError::TooLong << -1;
    QTest::newRow("euro sign") << QString::fromUtf8("12\u20ac") << 5 << QByteArray() << TextError::NotLatin1 << 2;
    QTest::newRow("code 256") << QString(QChar(0x100)) << 5 << QByteArray() << TextError::NotLatin1 << 0;
    // A character outside the basic plane counts once, and is not a byte either.
    QTest::newRow("emoji") << QString::fromUtf8("a\U0001F600") << 2 << QByteArray() << TextError::NotLatin1 << 1;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 2 << QByteArray() << TextError::NotLatin1 << 0;
}

void TestScaledValue::encodeLatin1()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QFETCH(TextError, error);
    QFETCH(int, position);

    const EncodedText e = scaled::encodeLatin1(text, width);
    QCOMPARE(e.error, error);
    QCOMPARE(e.ok(), error == TextError::None);
    if (e.ok()) {
        QCOMPARE(e.bytes, bytes);
    } else {
        // A refused text yields no bytes at all, so a caller cannot store a shortened field by
        // accident.
        QVERIFY(e.bytes.isEmpty());
        if (error == TextError::NotLatin1)
            QCOMPARE(int(e.position), position);
    }
}

void TestScaledValue::describesTextFailures()
{
    const EncodedText tooLong = scaled::encodeLatin1(QString(31, QChar('x')), 30);
    QCOMPARE(scaled::describe(tooLong, 30), QString("31 characters, at most 30 fit"));
    const EncodedText euro = scaled::encodeLatin1(QString::fromUtf8("abc\u20ac"), 30);
    // The message counts from 1: the euro sign follows three characters, so its index is 3 and the
    // text says 4.
    QCOMPARE(scaled::describe(euro, 30), QString("character U+20AC at position 4 is not in ISO 8859-1"));
}

void TestScaledValue::decodeKeepsEveryByte()
{
    const std::vector<std::uint8_t> bytes{'S', 't', 0xE9, 0, 0, 0xFF};
    const QString text = scaled::decodeLatin1(bytes);
    // Zero bytes neither end the text nor get trimmed: six bytes give six characters.
    QCOMPARE(text.size(), qsizetype(6));
    QCOMPARE(text, QString::fromUtf8("St\u00e9") + QChar(0) + QChar(0) + QChar(0xFF));
    // What was decoded encodes back to the same bytes.
    const EncodedText again = scaled::encodeLatin1(text, 6);
    QVERIFY(again.ok());
    QCOMPARE(again.bytes, QByteArray(reinterpret_cast<const char *>(bytes.data()), 6));
}

QTEST_GUILESS_MAIN(TestScaledValue)
#include "tst_scaledvalue.moc"
