// Register (big-endian) and configuration-file (little-endian) byte codecs.

#include <QtTest>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Utility.h"

using Bytes = std::vector<std::int64_t>;
// Checks two integer encoders, one for registers and one for configuration files, and the decoder
// that reads both byte orders. The encoders append to a list the caller owns; the decoder takes a
// start index, a width and an optional order selector, and throws when the bytes it needs are not
// there. Encoding and decoding are first pinned against fixed bytes, then joined in a round trip.
// Negative numbers are where the two encoders differ in more than byte order.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// An empty selector means big-endian. The named constants also give table rows the exact type
// std::optional<int>, which a bare std::nullopt would not have, and Qt Test checks a cell's type
// against its column.
constexpr std::optional<int> registerOrder = std::nullopt;
constexpr std::optional<int> fileOrder = UTILITY_BYTES_SOURCE_QTUFILE;
} // namespace

class TestUtilityCodecs : public QObject {
    Q_OBJECT

private slots:
    void registerEncoding_data();
    void registerEncoding();
    void fileEncoding_data();
    void fileEncoding();
    void encodersAppendToExistingList();
    void decoding_data();
    void decoding();
    void decodingFramePayload();
    void readPastEndIsAnError_data();
    void readPastEndIsAnError();
    void roundTrip_data();
    void roundTrip();
};

// Non-negative values give their low bytes, highest first. For the negative rows just the last
// byte carries the low eight bits and the bytes before it are zero.
void TestUtilityCodecs::registerEncoding_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<Bytes>("expected");

    QTest::newRow("four bytes") << qint64(0x12345678) << 4 << Bytes{0x12, 0x34, 0x56, 0x78};
    QTest::newRow("300 in four") << qint64(300) << 4 << Bytes{0x00, 0x00, 0x01, 0x2C};
    QTest::newRow("300 in two") << qint64(300) << 2 << Bytes{0x01, 0x2C};
    QTest::newRow("just past 0xFFFFF") << qint64(1048576) << 4 << Bytes{0x00, 0x10, 0x00, 0x00};
    QTest::newRow("0xFFFFF") << qint64(1048575) << 4 << Bytes{0x00, 0x0F, 0xFF, 0xFF};
    QTest::newRow("65536 in four") << qint64(65536) << 4 << Bytes{0x00, 0x01, 0x00, 0x00};
    QTest::newRow("255 in four") << qint64(255) << 4 << Bytes{0x00, 0x00, 0x00, 0xFF};
    QTest::newRow("max unsigned") << qint64(4294967295) << 4 << Bytes{0xFF, 0xFF, 0xFF, 0xFF};
    // 70000 is 0x11170; the two low bytes 0x11 and 0x70 stay and the leading 1 is dropped without
    // an error.
    QTest::newRow("70000 keeps low 16 bits") << qint64(70000) << 2 << Bytes{0x11, 0x70};
    QTest::newRow("65536 in two") << qint64(65536) << 2 << Bytes{0x00, 0x00};
    QTest::newRow("2^32+1 keeps low 32 bits") << qint64(4294967297) << 4 << Bytes{0, 0, 0, 1};
    QTest::newRow("-1 in four") << qint64(-1) << 4 << Bytes{0x00, 0x00, 0x00, 0xFF};
    // -300 ends in 0xFED4 in two's complement. The last byte is 0xD4 and the 0xFE is not written,
    // so the bytes read back as 212.
    QTest::newRow("-300 in four") << qint64(-300) << 4 << Bytes{0x00, 0x00, 0x00, 0xD4};
    QTest::newRow("-1 in two") << qint64(-1) << 2 << Bytes{0x00, 0xFF};
    QTest::newRow("zero in two") << qint64(0) << 2 << Bytes{0x00, 0x00};
    // Widths 3 and 1 leave the list as it was and raise no error, so a caller notices nothing
    // unless it checks the size.
    QTest::newRow("width 3 appends nothing") << qint64(5) << 3 << Bytes{};
    QTest::newRow("width 1 appends nothing") << qint64(5) << 1 << Bytes{};
}

void TestUtilityCodecs::registerEncoding()
{
    QFETCH(qint64, value);
    QFETCH(int, width);
    QFETCH(Bytes, expected);
    UtilityByteList out;
    utility_appendValBytes(value, width, out);
    QCOMPARE(out, expected);
}

void TestUtilityCodecs::fileEncoding_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<Bytes>("expected");

    QTest::newRow("300 in four") << qint64(300) << 4 << Bytes{0x2C, 0x01, 0x00, 0x00};
    QTest::newRow("300 in two") << qint64(300) << 2 << Bytes{0x2C, 0x01};
    QTest::newRow("four bytes") << qint64(0x12345678) << 4 << Bytes{0x78, 0x56, 0x34, 0x12};
    // Unlike the register encoder, this one writes the whole two's complement: 0xFFFFFED4, low
    // byte first, is D4 FE FF FF.
    QTest::newRow("-300 in four") << qint64(-300) << 4 << Bytes{0xD4, 0xFE, 0xFF, 0xFF};
    QTest::newRow("-1 in four") << qint64(-1) << 4 << Bytes{0xFF, 0xFF, 0xFF, 0xFF};
    QTest::newRow("-1 in two") << qint64(-1) << 2 << Bytes{0xFF, 0xFF};
    QTest::newRow("70000 keeps low 16 bits") << qint64(70000) << 2 << Bytes{0x70, 0x11};
    QTest::newRow("2^32+1 keeps low 32 bits") << qint64(4294967297) << 4 << Bytes{1, 0, 0, 0};
    QTest::newRow("one byte") << qint64(7) << 1 << Bytes{7};
    // With width 1 the value is stored as a single element and not cut to eight bits, so a list
    // can hold elements outside 0 to 255.
    QTest::newRow("one element, unchanged") << qint64(300) << 1 << Bytes{300};
    // Width 3 also appends one element, not three, so the list grows by less than the width.
    QTest::newRow("other width, unchanged") << qint64(-2) << 3 << Bytes{-2};
}

void TestUtilityCodecs::fileEncoding()
{
    QFETCH(qint64, value);
    QFETCH(int, width);
    QFETCH(Bytes, expected);
    UtilityByteList out;
    utility_appendEepromBytes(value, width, out);
    QCOMPARE(out, expected);
}

void TestUtilityCodecs::encodersAppendToExistingList()
{
    // A register block is built field by field into one list.
    UtilityByteList block{0xAA};
    utility_appendValBytes(300, 2, block);
    // The bool is encoded as the number 1, which takes four bytes here: 00 00 00 01.
    utility_appendValBytes(true, 4, block);
    utility_appendEepromBytes(300, 2, block);
    // The first element 0xAA must survive: both encoders add behind what is there and never clear
    // the list. The two encodings of 300 show both orders side by side, 01 2C and then 2C 01.
    QCOMPARE(block, (Bytes{0xAA, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x01}));
}

void TestUtilityCodecs::decoding_data()
{
    QTest::addColumn<Bytes>("list");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("width");
    QTest::addColumn<std::optional<int>>("order");
    QTest::addColumn<qint64>("expected");

    const Bytes sample{0x12, 0x34, 0x56, 0x78};
    QTest::newRow("register, four") << sample << qint64(0) << 4 << registerOrder << qint64(0x12345678);
    QTest::newRow("file, four") << sample << qint64(0) << 4 << fileOrder << qint64(0x78563412);
    // The start index counts elements from 0, so start 1 skips 0x12 and reads 0x34 and 0x56.
    QTest::newRow("register, two") << sample << qint64(1) << 2 << registerOrder << qint64(0x3456);
    QTest::newRow("file, two") << sample << qint64(1) << 2 << fileOrder << qint64(0x5634);
    QTest::newRow("register, width 1") << sample << qint64(2) << 1 << registerOrder << qint64(0x56);
    // A width other than 2 or 4 reads the single element at the start, so width 3 gives 0x56 here.
    QTest::newRow("file, width 3 reads one") << sample << qint64(2) << 3 << fileOrder << qint64(0x56);
    // With a selector that is neither empty nor the file one, the width is ignored and one element
    // is read.
    QTest::newRow("other selector reads one") << sample << qint64(2) << 4 << std::optional<int>(7)
                                              << qint64(0x56);
    // Honouring width 4 from index 3 would run past the list of four; the read succeeds because
    // just one element is needed.
    QTest::newRow("last byte, other selector") << sample << qint64(3) << 4 << std::optional<int>(0)
                                               << qint64(0x78);
    // Results are unsigned: four 0xFF bytes give 4294967295 and not -1. A caller that expects a
    // signed field has to convert it.
    QTest::newRow("no sign extension, four") << Bytes{0xFF, 0xFF, 0xFF, 0xFF} << qint64(0) << 4
                                             << registerOrder << qint64(4294967295);
    QTest::newRow("no sign extension, file") << Bytes{0xFF, 0xFF, 0xFF, 0xFF} << qint64(0) << 4
                                             << fileOrder << qint64(4294967295);
    QTest::newRow("no sign extension, two") << Bytes{0xFF, 0xFF} << qint64(0) << 2 << registerOrder
                                            << qint64(65535);
    // Counterpart of the one-element encoding: 300 was stored whole and comes back whole.
    QTest::newRow("one-byte file field") << Bytes{300} << qint64(0) << 1 << fileOrder << qint64(300);
}

void TestUtilityCodecs::decoding()
{
    QFETCH(Bytes, list);
    QFETCH(qint64, start);
    QFETCH(int, width);
    QFETCH(std::optional<int>, order);
    QFETCH(qint64, expected);
    QCOMPARE(utility_getValFrombytes(list, start, width, order), expected);
}

void TestUtilityCodecs::decodingFramePayload()
{
    // Reply payloads arrive as raw bytes.
    const std::vector<std::uint8_t> payload{0x00, 0x0A, 0xFF, 0xFE};
    // Leaving out the selector reads big-endian, so 00 0A is 10.
    QCOMPARE(utility_getValFrombytes(payload, 0, 2), qint64(10));
    QCOMPARE(utility_getValFrombytes(payload, 0, 4), qint64(0x000AFFFE));
    QCOMPARE(utility_getValFrombytes(payload, 2, 2, UTILITY_BYTES_SOURCE_QTUFILE), qint64(0xFEFF));
    // Index 3 exists but index 4 does not, so the read throws instead of returning the one byte it
    // could get.
    QVERIFY_THROWS_EXCEPTION(utility_BytesRangeError, utility_getValFrombytes(payload, 3, 2));
}

// Rows cover a range that is partly missing, one that is wholly missing, and a start before the
// list. The check has to follow the number of elements really read, as a one-element read can fail
// too.
void TestUtilityCodecs::readPastEndIsAnError_data()
{
    QTest::addColumn<Bytes>("list");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("width");
    QTest::addColumn<std::optional<int>>("order");

    QTest::newRow("second byte past the end") << Bytes{0x12, 0x34} << qint64(1) << 2 << registerOrder;
    QTest::newRow("file order, short") << Bytes{0x12, 0x34, 0x56} << qint64(0) << 4 << fileOrder;
    QTest::newRow("start at the end") << Bytes{0x12} << qint64(1) << 1 << registerOrder;
    QTest::newRow("empty list") << Bytes{} << qint64(0) << 1 << registerOrder;
    QTest::newRow("other selector past end") << Bytes{0x12} << qint64(1) << 4 << std::optional<int>(7);
    // A negative start has to be caught before it is used as an unsigned index, where -1 would
    // become a huge number.
    QTest::newRow("negative start") << Bytes{0x12, 0x34} << qint64(-1) << 1 << registerOrder;
    QTest::newRow("far past the end") << Bytes{0x12, 0x34} << qint64(1) << 4 << registerOrder;
}

void TestUtilityCodecs::readPastEndIsAnError()
{
    QFETCH(Bytes, list);
    QFETCH(qint64, start);
    QFETCH(int, width);
    QFETCH(std::optional<int>, order);
    // The list is read through a span over exactly its elements, so AddressSanitizer would
    // flag any read beyond them.
    QVERIFY_THROWS_EXCEPTION(utility_BytesRangeError,
                             utility_getValFrombytes(list, start, width, order));
}

// Separate result columns are needed because the two encoders do not bring negative numbers back
// alike.
void TestUtilityCodecs::roundTrip_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<qint64>("registerBack");
    QTest::addColumn<qint64>("fileBack");

    // The values sit on both sides of byte borders, such as 255 and 256 or 65535 and 65536, where
    // a lost or swapped byte shows.
    for (qint64 v : {qint64(0), qint64(1), qint64(255), qint64(256), qint64(65535), qint64(65536),
                     qint64(1048575), qint64(1048576), qint64(16777216), qint64(4294967295)})
        QTest::addRow("%lld in four", static_cast<long long>(v)) << v << 4 << v << v;
    for (qint64 v : {qint64(0), qint64(255), qint64(256), qint64(65535)})
        QTest::addRow("%lld in two", static_cast<long long>(v)) << v << 2 << v << v;
    // The register bytes 00 00 00 FF read back as 255, the file bytes FF FF FF FF as 4294967295;
    // neither restores -1.
    QTest::newRow("-1 in four") << qint64(-1) << 4 << qint64(255) << qint64(4294967295);
    QTest::newRow("-1 in two") << qint64(-1) << 2 << qint64(255) << qint64(65535);
}

void TestUtilityCodecs::roundTrip()
{
    QFETCH(qint64, value);
    QFETCH(int, width);
    QFETCH(qint64, registerBack);
    QFETCH(qint64, fileBack);

    UtilityByteList reg;
    utility_appendValBytes(value, width, reg);
    // QCOMPARE leaves the slot on failure, so a list of the wrong length is reported here and
    // never reaches the decoder.
    QCOMPARE(reg.size(), std::size_t(width));
    QCOMPARE(utility_getValFrombytes(reg, 0, width), registerBack);

    UtilityByteList file;
    utility_appendEepromBytes(value, width, file);
    QCOMPARE(utility_getValFrombytes(file, 0, width, UTILITY_BYTES_SOURCE_QTUFILE), fileBack);
}

QTEST_GUILESS_MAIN(TestUtilityCodecs)
#include "tst_utility_codecs.moc"
