// The configuration register map without a controller: where each value sits in its block,
// the rules between registers and record slots, exact fractions, encoding failures, and a
// seeded round trip registers -> records -> registers.

#include "SimControllerImage.h"
#include "app/transfer/Registers.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "settings/OptsDict.h"

#include <QTest>

#include <charconv>
#include <random>

namespace {

using Words = std::vector<std::uint16_t>;

transfer_Bytes bytesOf(const Words &words)
{
    transfer_Bytes b;
    for (std::uint16_t w : words) {
        b.push_back(std::uint8_t(w >> 8));
        b.push_back(std::uint8_t(w & 0xFF));
    }
    return b;
}

Words wordsOf(const transfer_Encoded &encoded)
{
    const auto *bytes = std::get_if<transfer_Bytes>(&encoded);
    if (!bytes)
        return {};
    Words w;
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
        w.push_back(std::uint16_t((*bytes)[i] << 8 | (*bytes)[i + 1]));
    return w;
}

std::int64_t asInt(const UtilityValue &v)
{
    return std::get<std::int64_t>(v);
}

double asReal(const UtilityValue &v)
{
    return std::get<double>(v);
}

// The program block of the controller image, with changes.
Words program(std::initializer_list<std::pair<int, std::uint16_t>> changes = {})
{
    Words w = sim::imageProgram(0);
    for (const auto &[offset, value] : changes)
        w[std::size_t(offset)] = value;
    return w;
}

} // namespace

class TestRegisters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { progs_InitPrograms(); }

    void programRegisterOffsets();
    void downshiftByAngle();
    void runningTorqueWindowFollowsMode_data();
    void runningTorqueWindowFollowsMode();
    void runningTorqueLimitsRoundToWholeCNm();
    void fractionsTravelExactly();
    void programEncodingRefusesTexts_data();
    void programEncodingRefusesTexts();
    void settingsRules();
    void sequenceRules();
    void identityTexts_data();
    void identityTexts();
    void seededRoundTrip();
};

void TestRegisters::programRegisterOffsets()
{
    // Register k holds k: every slot shows which registers it was read from.
    Words w(90);
    for (int k = 0; k < 90; ++k)
        w[std::size_t(k)] = std::uint16_t(k);
    w[22] = 0;   // flags: no downshift, so the shared field is the downshift torque
    const auto v = transfer_decodeProgram(bytesOf(w));
    QCOMPARE(v.size(), std::size_t(57));
    auto pair = [](int k) { return std::int64_t(k) << 16 | (k + 1); };
    QCOMPARE(asInt(v[0]), pair(0));
    QCOMPARE(asInt(v[1]), pair(2));
    QCOMPARE(asInt(v[5]), pair(10));
    QCOMPARE(asInt(v[6]), pair(12));
    QCOMPARE(asInt(v[8]), pair(16));
    QCOMPARE(asInt(v[9]), pair(18));
    QCOMPARE(asInt(v[10]), 0);
    QCOMPARE(asInt(v[11]), 20);
    QCOMPARE(asInt(v[12]), 21);
    QCOMPARE(asReal(v[27]), double(pair(23)) / 10);
    QCOMPARE(asReal(v[30]), double(pair(29)) / 10);
    QCOMPARE(asInt(v[31]), 31);
    QCOMPARE(asReal(v[32]), double(pair(32)) / 10);
    QCOMPARE(asInt(v[35]), pair(38));
    QCOMPARE(asInt(v[36]), 40);
    QCOMPARE(asInt(v[40]), 47);
    QCOMPARE(asReal(v[43]), double(pair(52)) / 10);
    QCOMPARE(asInt(v[44]), pair(54));
    QCOMPARE(std::get<QString>(v[45]).size(), 16);
    QCOMPARE(std::get<QString>(v[45]).at(0), QChar(0));        // high byte of register 56
    QCOMPARE(std::get<QString>(v[45]).at(1), QChar(56));
    QCOMPARE(asInt(v[46]), pair(64));
    QCOMPARE(asInt(v[47]), pair(66));
    QCOMPARE(std::get<QString>(v[48]).at(1), QChar(68));
    QCOMPARE(std::get<QString>(v[48]).at(29), QChar(82));
    QCOMPARE(asReal(v[49]), double(pair(83)) / 1000);
    QCOMPARE(asInt(v[50]), 85);   // an angle mode: the window registers are angles
    QCOMPARE(asInt(v[53]), 86);
    QCOMPARE(asInt(v[54]), 87);
    QCOMPARE(asInt(v[55]), 88);
    QCOMPARE(asInt(v[56]), 89);
}

void TestRegisters::downshiftByAngle()
{
    // Bit 14 set, bit 0 clear: downshift by angle, the shared field is the angle.
    const auto v = transfer_decodeProgram(bytesOf(program({{18, 0}, {19, 45}, {22, 0x4000}})));
    QCOMPARE(asInt(v[13]), 2);
    QCOMPARE(asInt(v[9]), 0);
    QCOMPARE(asInt(v[10]), 45);
    // Sent back as an angle downshift: bits 0 and 14, the angle in the shared field.
    const Words back = wordsOf(transfer_encodeProgram(v, 1));
    QCOMPARE(back[22], std::uint16_t(0x4001));
    QCOMPARE(back[18], std::uint16_t(0));
    QCOMPARE(back[19], std::uint16_t(45));

    // Bit 14 clear: the shared field is the torque, the angle slot 0.
    const auto t = transfer_decodeProgram(bytesOf(program({{19, 77}, {22, 0x0001}})));
    QCOMPARE(asInt(t[13]), 1);
    QCOMPARE(asInt(t[9]), 77);
    QCOMPARE(asInt(t[10]), 0);
}

void TestRegisters::runningTorqueWindowFollowsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("minTime");
    QTest::addColumn<double>("maxTime");
    QTest::addColumn<int>("minAngle");
    QTest::addColumn<int>("maxAngle");
    // Registers 86 and 87 hold 250 and 1500.
    QTest::newRow("off") << 0 << 0.25 << 1.5 << 0 << 900;
    QTest::newRow("time, peak, compensate") << 2 << 0.25 << 1.5 << 0 << 900;
    QTest::newRow("angle, avg, compensate") << 3 << 0.0 << 2.0 << 250 << 1500;
    QTest::newRow("time, avg, monitor") << 5 << 0.0 << 2.0 << 250 << 1500;
    QTest::newRow("angle, peak, monitor") << 8 << 0.0 << 2.0 << 250 << 1500;
}

void TestRegisters::runningTorqueWindowFollowsMode()
{
    QFETCH(int, mode);
    QFETCH(double, minTime);
    QFETCH(double, maxTime);
    QFETCH(int, minAngle);
    QFETCH(int, maxAngle);
    const Words w = program({{85, std::uint16_t(mode)}, {86, 250}, {87, 1500}});
    const auto v = transfer_decodeProgram(bytesOf(w));
    QCOMPARE(asReal(v[51]), minTime);
    QCOMPARE(asReal(v[52]), maxTime);
    QCOMPARE(asInt(v[53]), minAngle);
    QCOMPARE(asInt(v[54]), maxAngle);
    // Either way the upload sends back what was read.
    QCOMPARE(wordsOf(transfer_encodeProgram(v, 1)), w);
}

void TestRegisters::runningTorqueLimitsRoundToWholeCNm()
{
    auto v = transfer_decodeProgram(bytesOf(program({{88, 123}, {89, 4567}})));
    QCOMPARE(asInt(v[55]), 123);
    QCOMPARE(asInt(v[56]), 4567);
    // 12.5 and 13.5 cNm: the nearest whole cNm, ties to even.
    v[55] = progs_CombineTorqueVal(12.5);
    v[56] = progs_CombineTorqueVal(13.5);
    const Words back = wordsOf(transfer_encodeProgram(v, 1));
    QCOMPARE(back[88], std::uint16_t(12));
    QCOMPARE(back[89], std::uint16_t(14));
}

void TestRegisters::fractionsTravelExactly()
{
    // Every value of a thousandths field comes back as it went, also after passing through
    // the text its field shows (three decimals) and back.
    int lost = 0;
    int lostThroughText = 0;
    for (int raw = 0; raw <= 0xFFFF; ++raw) {
        auto v = transfer_decodeProgram(bytesOf(program({{85, 0}, {86, std::uint16_t(raw)}})));
        if (wordsOf(transfer_encodeProgram(v, 1))[86] != raw)
            ++lost;
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, asReal(v[51]), std::chars_format::fixed, 3).ptr;
        double typed = 0;
        std::from_chars(text, end, typed);
        v[51] = typed;
        if (wordsOf(transfer_encodeProgram(v, 1))[86] != raw)
            ++lostThroughText;
    }
    QCOMPARE(lost, 0);
    QCOMPARE(lostThroughText, 0);

    // 1.001 is stored as 1001; digits beyond the field's decimals are dropped.
    auto v = transfer_decodeProgram(bytesOf(program()));
    v[49] = 1.001;
    QCOMPARE(wordsOf(transfer_encodeProgram(v, 1))[84], std::uint16_t(1001));
    v[49] = 1.0019;
    QCOMPARE(wordsOf(transfer_encodeProgram(v, 1))[84], std::uint16_t(1001));
    v[27] = 0.3;   // tenths: 3
    QCOMPARE(wordsOf(transfer_encodeProgram(v, 1))[24], std::uint16_t(3));
}

void TestRegisters::programEncodingRefusesTexts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("description of 31 characters")
        << 48 << QString(31, QLatin1Char('d')) << "Program 3, Description: 31 characters, at most 30 fit";
    QTest::newRow("barcode of 17 characters")
        << 45 << QString(17, QLatin1Char('b')) << "Program 3, Bar Code: 17 characters, at most 16 fit";
    QTest::newRow("euro sign") << 48 << QStringLiteral("Cost 5\u20AC")
                               << "Program 3, Description: character U+20AC at position 7 is not in ISO 8859-1";
}

void TestRegisters::programEncodingRefusesTexts()
{
    QFETCH(int, slot);
    QFETCH(QString, text);
    QFETCH(QString, error);
    auto v = transfer_decodeProgram(bytesOf(program()));
    v[std::size_t(slot)] = text;
    const transfer_Encoded e = transfer_encodeProgram(v, 3);
    QVERIFY(std::holds_alternative<transfer_EncodeError>(e));
    QCOMPARE(std::get<transfer_EncodeError>(e).text(), error);
    // A text that fits, with a character of code 233, travels as that byte.
    v[std::size_t(slot)] = QStringLiteral("caf\u00E9");
    const Words ok = wordsOf(transfer_encodeProgram(v, 3));
    QCOMPARE(ok[std::size_t(slot == 48 ? 69 : 57)], std::uint16_t(0x66E9));
}

void TestRegisters::settingsRules()
{
    opts_ArrayValue values{};
    Words block1 = sim::imageSettings1();
    Words block2 = sim::imageSettings2();
    block1[11] = 1;   // 7371: sequence A
    // A station name that fills its 25 characters.
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    transfer_decodeSettings1(bytesOf(block1), values);
    transfer_decodeSettings2(bytesOf(block2), values);
    QCOMPARE(transfer_decodeKeyCode(bytesOf(block1)), 10);
    QCOMPARE(values[opts_slotOf(optsdict_NrSeqDict)], ParamValue(0));
    QCOMPARE(values[opts_slotOf(optsdict_GuestPwSetDict)], ParamValue(7321));
    const QString station = QStringLiteral("LINE 4 STATION 2") + QString(9, QChar(0));
    QCOMPARE(values[opts_slotOf(optsdict_StationNameDict)], ParamValue(station));
    QCOMPARE(values[opts_slotOf(optsdict_LockWithoutConnectionDict)], ParamValue());

    // What was read goes back (7361 onward), the reserved registers as zeros.
    Words expected(block1.begin() + 1, block1.end());
    expected.insert(expected.end(), block2.begin(), block2.end());
    QCOMPARE(wordsOf(transfer_encodeSettings(values)), expected);

    values[opts_slotOf(optsdict_NrSeqDict)] = ParamValue(7);
    values[opts_slotOf(optsdict_StationNameDict)] = ParamValue(full);
    const Words w = wordsOf(transfer_encodeSettings(values));
    QCOMPARE(w.size(), std::size_t(39));
    QCOMPARE(w[7371 - 7361], std::uint16_t(8));
    QCOMPARE(w[7399 - 7361], std::uint16_t('Y' << 8));   // the 25th character, then a zero byte

    // 7371 holding 0 reads as -1 and goes back as 0.
    block1[11] = 0;
    transfer_decodeSettings1(bytesOf(block1), values);
    QCOMPARE(values[opts_slotOf(optsdict_NrSeqDict)], ParamValue(-1));
    QCOMPARE(wordsOf(transfer_encodeSettings(values))[7371 - 7361], std::uint16_t(0));

    values[opts_slotOf(optsdict_NrPrgDict)] = ParamValue(QStringLiteral("x"));
    const auto e = transfer_encodeSettings(values);
    QVERIFY(std::holds_alternative<transfer_EncodeError>(e));
    QVERIFY(std::get<transfer_EncodeError>(e).text().startsWith(QStringLiteral("General Settings, ")));
}

void TestRegisters::sequenceRules()
{
    seqs_SingleSequence s;
    s.enable.fill(false);
    s.enable[5] = true;
    // Step 1 runs program 9, step 6 holds program 0.
    Words w(32, 0);
    w[8] = 0x0900;
    w[24] = 0x0A02;   // link times 1.0 s and 0.2 s
    w[25] = 0x9600;   // 15.0 s for step 3
    transfer_decodeSequence(bytesOf(w), s);
    QCOMPARE(s.prgSeqs[0], 9);
    QVERIFY(s.enable[0]);
    QVERIFY(s.enable[5]);    // a zero program byte keeps the flag it had
    QVERIFY(!s.enable[1]);
    QCOMPARE(s.prgSeqsLinkTime[1], 2);
    QCOMPARE(s.prgSeqsLinkTime[2], 150);
    QCOMPARE(s.seqBarCode, QString(16, QChar(0)));

    s.prgSeqs[3] = 12;   // a program in a step that is not in use goes as 0
    const Words back = wordsOf(transfer_encodeSequence(s, 0));
    QCOMPARE(back[8], std::uint16_t(0x0900));
    QCOMPARE(back[9], std::uint16_t(0x0000));
    QCOMPARE(back[24], std::uint16_t(0x0A03));   // 2 tenths go as 3
    QCOMPARE(back[25], std::uint16_t(0x0303));   // 150 and 0 go as 3

    s.seqBarCode = QStringLiteral("\u0141ODZ");
    const auto e = transfer_encodeSequence(s, 1);
    QVERIFY(std::holds_alternative<transfer_EncodeError>(e));
    QVERIFY(std::get<transfer_EncodeError>(e).text().startsWith(QStringLiteral("Sequence B, Barcode: ")));
}

void TestRegisters::identityTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing NULs") << QByteArray("v36\0\0\0", 6) << "v36";
    QTest::newRow("trailing blanks of every kind") << QByteArray("A \t\r\n\0 ", 7) << "A";
    QTest::newRow("leading blank and inner NUL") << QByteArray(" A\0B\0", 5) << QStringLiteral(" A") + QChar(0) + "B";
    QTest::newRow("bytes above 0x7F dropped") << QByteArray("ST\xE9\x80\xFF" "A", 6) << "STA";
    QTest::newRow("all NUL") << QByteArray(8, '\0') << "";
}

void TestRegisters::identityTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const transfer_Bytes b(bytes.begin(), bytes.end());
    QCOMPARE(transfer_identityText(b), text);
}

void TestRegisters::seededRoundTrip()
{
    // Valid register contents go to the records and come back unchanged. Valid means: flags
    // bit 15 clear and bit 14 only with bit 0, a running-torque mode of 0 to 8, link times of 3
    // to 100 tenths, a station name whose last byte is zero, sequence A to H.
    std::mt19937 rng(20261214);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 200; ++round) {
        Words p(90);
        for (auto &w : p)
            w = std::uint16_t(any(0, 0xFFFF));
        p[22] &= 0x7FFF;
        if (p[22] & 0x4000)
            p[22] |= 1;
        p[85] = std::uint16_t(any(0, 8));
        const auto values = transfer_decodeProgram(bytesOf(p));
        QCOMPARE(wordsOf(transfer_encodeProgram(values, 1)), p);

        Words s(32);
        for (int k = 0; k < 16; ++k) {
            const int b = any(0, 255);
            s[std::size_t(k / 2)] |= std::uint16_t(k % 2 ? b : b << 8);
            const int prg = any(0, 64);
            s[std::size_t(8 + k / 2)] |= std::uint16_t(k % 2 ? prg : prg << 8);
            const int link = any(0, 2);
            s[std::size_t(16 + k / 2)] |= std::uint16_t(k % 2 ? link : link << 8);
            const int t = any(3, 100);
            s[std::size_t(24 + k / 2)] |= std::uint16_t(k % 2 ? t : t << 8);
        }
        seqs_SingleSequence seq;
        seq.enable.fill(false);
        transfer_decodeSequence(bytesOf(s), seq);
        QCOMPARE(wordsOf(transfer_encodeSequence(seq, round % 8)), s);

        Words settings(39);
        for (auto &w : settings)
            w = std::uint16_t(any(0, 0xFFFF));
        settings[7371 - 7361] = std::uint16_t(any(1, 8));
        for (int r = 7379; r <= 7386; ++r)
            settings[std::size_t(r - 7361)] = 0;
        settings[38] &= 0xFF00;
        Words block1{10};
        block1.insert(block1.end(), settings.begin(), settings.begin() + 15);
        const Words block2(settings.begin() + 15, settings.end());
        opts_ArrayValue o{};
        transfer_decodeSettings1(bytesOf(block1), o);
        transfer_decodeSettings2(bytesOf(block2), o);
        QCOMPARE(wordsOf(transfer_encodeSettings(o)), settings);
    }
}

QTEST_MAIN(TestRegisters)
#include "tst_registers.moc"
