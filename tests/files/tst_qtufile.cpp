// A .qtu file is the user's only copy of a controller's configuration away from the controller:
// every field must land at its byte, come back as the value it was, and a value that cannot be
// written must stop the writing with its name instead of turning into another value. Expected
// bytes are written out by hand from the file layout, never taken from the writer.

#include "support_records.h"

#include "files/QtuFile.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace support;

using RecordsEdit = std::function<void(files_Records &)>;
// Lets a test row carry the edit itself as a function, next to the bytes or the error it should
// lead to.
Q_DECLARE_METATYPE(RecordsEdit)
Q_DECLARE_METATYPE(ParamValue)
Q_DECLARE_METATYPE(UtilityValue)

namespace {

// Two digits per byte, in file order. Numbers are stored low byte first, so 32009300 is
// 0x00930032, which is 147 shifted by 16 plus 50.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// Edits of a valid current-layout image, each one field, written from the layout table.
struct ImageEdit {
    // Also used as the name of the test row, so a failure points at the field.
    const char *name;
    // Counted from the start of the file, not from the start of a block.
    int offset;
    // Hex digits in file order; their number decides how many bytes are overwritten.
    const char *bytes;
};

// Each entry must be in the form the writer itself produces, or opening and saving would not give
// it back: a key of 9 returns as 10, a sequence byte 0 returns as 1, and window bytes under mode 0
// return as zeros. The entries must not overlap either, because openThenSaveIsByteIdentical_data
// also applies all of them to one image.
const ImageEdit kValidEdits[] = {
    {"torque target combined", prgBlock(1) + 0, "32009300"},
    {"torque at full width", prgBlock(2) + 0, "FFFFFFFF"},
    {"angle target", prgBlock(3) + 12, "B4000000"},
    {"downshift angle", prgBlock(4) + 36, "780000000002"},
    {"downshift torque", prgBlock(5) + 36, "780000000001"},
    {"ramp 0.3", prgBlock(6) + 47, "03000000"},
    {"max time 20.0", prgBlock(6) + 59, "C8000000"},
    {"pre-tightening time", prgBlock(7) + 81, "05000000"},
    {"auto-reverse delay", prgBlock(7) + 106, "0A000000"},
    {"serial print and docking", prgBlock(8) + 111, "010501"},
    {"barcode", prgBlock(9) + 117, "4142"},
    {"socket", prgBlock(9) + 133, "08000000"},
    {"description e acute", prgBlock(10) + 146, "E93120"},
    {"compensation 1.001", prgBlock(11) + 176, "E9030000"},
    {"compensation 0.5", prgBlock(12) + 176, "F4010000"},
    {"window times mode 5", prgBlock(13) + 180, "05F401D007"},
    {"window angles mode 8", prgBlock(14) + 180, "0800008403"},
    {"window angles mode 3", prgBlock(15) + 180, "0314002800"},
    {"window times mode 6", prgBlock(16) + 180, "0601000200"},
    {"running torque limits", prgBlock(17) + 185, "0A00000064000000"},
    {"sequence H", 200, "08"},
    {"unit lbf.in", 202, "02"},
    {"passcode", 33, "D204"},
    {"TT mode", 41, "01"},
    {"station name", 114, "4C696E652031"},
    {"sequence barcode", seqBlock(2), "53455132"},
    {"sequence steps", seqBlock(3) + 16, "0540"},
    {"sequence links and times", seqBlock(3) + 32, "0201"},
    {"link time 25", seqBlock(3) + 48, "19FF"},
};

// Starts from a fresh base image on each call, so a row differs from the base in its own field
// only.
QByteArray edited(const ImageEdit &e)
{
    QByteArray image = baseImage();
    const QByteArray bytes = hex(e.bytes);
    for (int i = 0; i < bytes.size(); ++i)
        image[e.offset + i] = bytes[i];
    return image;
}

// Takes the records by value: the caller's copy stays as it was and can be compared with the
// result. What into holds beforehand matters, because the reader leaves some fields alone. A
// failure only prints a warning and does not fail the test; the comparisons that follow in the
// caller have to notice it.
files_Records decoded(const QByteArray &image, files_Layout layout, files_Records into)
{
    const auto failure = files_decodeQtu(bytesOf(image), layout, into);
    if (failure)
        qWarning("unexpected failure: %s", qPrintable(failure->text()));
    return into;
}

} // namespace

// The writer and the reader are each tested against bytes written by hand, so a mistake made the
// same way in both cannot cancel out. Only then are they chained, file to records to file and the
// other way round. The last tests cover the choice of layout by version key and the reading of the
// older layout.
class TestQtuFile : public QObject {
    Q_OBJECT

private slots:
    void defaultConfiguration();
    void encodesField_data();
    void encodesField();
    void refusesWhatItCannotWrite_data();
    void refusesWhatItCannotWrite();
    void decodesProgramField_data();
    void decodesProgramField();
    void downshiftAndWindowByMode_data();
    void downshiftAndWindowByMode();
    void decodesSettings_data();
    void decodesSettings();
    void decodesSequences();
    void openThenSaveIsByteIdentical_data();
    void openThenSaveIsByteIdentical();
    void saveThenOpenKeepsTheRecords();
    void currentReaderFailsPastTheEnd();
    void layoutForKey_data();
    void layoutForKey();
    void olderLayout();
    void olderLayoutIgnoresTheTailOfALongFile();
};

void TestQtuFile::defaultConfiguration()
{
    const files_Image image = files_encodeQtu(defaultRecords());
    // The failure is set only when encoding failed, so the message must test it before reading its
    // text.
    QVERIFY2(image.ok(), qPrintable(image.failure ? image.failure->text() : QString()));
    const QByteArray &b = image.bytes;
    // 736 bytes of settings and sequences, then 64 program blocks of 224 bytes: 736 + 14336 =
    // 15072.
    QCOMPARE(b.size(), 15072);
    QCOMPARE(b.left(2), hex("0A00"));

    // Reserved ranges of the settings block and of every program block are zero.
    const std::pair<int, int> settingsReserved[] = {{2, 28}, {35, 2}, {45, 65}, {139, 61}, {203, 7}, {211, 13}};
    for (const auto &[offset, size] : settingsReserved)
        QVERIFY2(b.mid(offset, size) == zeros(size), qPrintable(QString("settings at %1").arg(offset)));
    // Checked for all 64 programs, so a field written too wide or a wrong block stride shows up in
    // whichever block it spills into.
    for (int p = 1; p <= 64; ++p) {
        const int block = prgBlock(p);
        QVERIFY2(b.mid(block + 103, 3) == zeros(3), qPrintable(QString("program %1 at 103").arg(p)));
        QVERIFY2(b.mid(block + 114, 3) == zeros(3), qPrintable(QString("program %1 at 114").arg(p)));
        QVERIFY2(b.mid(block + 193, 31) == zeros(31), qPrintable(QString("program %1 at 193").arg(p)));
    }

    // Sequence A: no barcode, program 1 in step 1, links Time, link times 0.3 s.
    QCOMPARE(b.mid(seqBlock(0), 64), zeros(16) + hex("01") + zeros(15) + zeros(16) + QByteArray(16, '\x03'));
    // Sequence A and program 1 are chosen.
    QCOMPARE(b.mid(200, 2), hex("0101"));

    // Program 1: torque target 0.5 Nm (50 cNm), its own description and screw count.
    QCOMPARE(b.mid(prgBlock(1), 4), hex("32000000"));
    QCOMPARE(b.mid(prgBlock(1) + 142, 4), hex("01000000"));
    // The description field has 30 bytes: nine characters and 21 zeros here, ten characters and 20
    // zeros for program 64.
    QCOMPARE(b.mid(prgBlock(1) + 146, 30), QByteArray("Program 1") + zeros(21));
    QCOMPARE(b.mid(prgBlock(64) + 142, 4), hex("40000000"));
    QCOMPARE(b.mid(prgBlock(64) + 146, 30), QByteArray("Program 64") + zeros(20));
    // Compensation 1.0 is stored in thousandths.
    QCOMPARE(b.mid(prgBlock(1) + 176, 4), hex("E8030000"));
}

// Each row changes default records and names the bytes that must appear at an absolute offset.
// Many rows look at more bytes than the changed field has, so neighbours that should stay zero are
// checked along with it.
void TestQtuFile::encodesField_data()
{
    QTest::addColumn<RecordsEdit>("edit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("downshift angle 120 whatever the torque")
        << RecordsEdit([](files_Records &r) {
               // Mode 2 selects the angle at index 10 for the four bytes at 36: 120 is 0x78. The
               // torque 777 at index 9 must leave no trace. The last two bytes are TA control, 0,
               // and the mode itself.
               prg(r, 1, 13) = I(2);
               prg(r, 1, 10) = I(120);
               prg(r, 1, 9) = I(777);
           })
        << prgBlock(1) + 36 << hex("780000000002");
    QTest::newRow("downshift torque in torque mode")
        << RecordsEdit([](files_Records &r) {
               // Mode 1 selects the torque at index 9 for the same four bytes, and the angle 55 is
               // left out.
               prg(r, 2, 13) = I(1);
               prg(r, 2, 9) = I(120);
               prg(r, 2, 10) = I(55);
           })
        << prgBlock(2) + 36 << hex("780000000001");
    QTest::newRow("window times in mode 5")
        << RecordsEdit([](files_Records &r) {
               // Times are stored in thousandths in two bytes each: 0.5 becomes 500, or F4 01, and
               // 2.0 becomes 2000, or D0 07. Times and angles share these four bytes, so in mode 5
               // the angles 10 and 20 are not written.
               prg(r, 3, 50) = I(5);
               prg(r, 3, 51) = D(0.5);
               prg(r, 3, 52) = D(2.0);
               prg(r, 3, 53) = I(10);
               prg(r, 3, 54) = I(20);
           })
        << prgBlock(3) + 180 << hex("05F401D007");
    QTest::newRow("window angles in mode 8")
        << RecordsEdit([](files_Records &r) {
               // In mode 8 the same four bytes hold the angles as whole numbers: 0, then 900,
               // which is 84 03. The time of 0.5 is ignored.
               prg(r, 4, 50) = I(8);
               prg(r, 4, 51) = D(0.5);
               prg(r, 4, 53) = I(0);
               prg(r, 4, 54) = I(900);
           })
        << prgBlock(4) + 180 << hex("0800008403");
    QTest::newRow("window angles in mode 3")
        << RecordsEdit([](files_Records &r) {
               prg(r, 4, 50) = I(3);
               prg(r, 4, 53) = I(20);
               prg(r, 4, 54) = I(40);
           })
        << prgBlock(4) + 180 << hex("0314002800");
    QTest::newRow("window times in mode 6")
        << RecordsEdit([](files_Records &r) {
               // The smallest step, one thousandth, must not be lost: 0.001 is stored as 1.
               prg(r, 4, 50) = I(6);
               prg(r, 4, 51) = D(0.001);
               prg(r, 4, 52) = D(0.002);
           })
        << prgBlock(4) + 180 << hex("0601000200");
    QTest::newRow("no window in mode 0")
        << RecordsEdit([](files_Records &r) {
               // Mode 0 writes five zero bytes whatever the four values are. Even the infinite
               // time passes, because a value that is not written is not checked;
               // refusesWhatItCannotWrite_data has the same value refused in mode 1.
               prg(r, 5, 50) = I(0);
               prg(r, 5, 51) = D(1.5);
               prg(r, 5, 52) = D(std::numeric_limits<double>::infinity());
               prg(r, 5, 54) = I(900);
           })
        << prgBlock(5) + 180 << hex("0000000000");
    // 1.001 times 1000 is 1000.9999999999999 in doubles. The expected E9 03 is 1001, so the writer
    // has to round; cutting would store 1000.
    QTest::newRow("compensation 1.001")
        << RecordsEdit([](files_Records &r) { prg(r, 6, 49) = D(1.001); }) << prgBlock(6) + 176 << hex("E9030000");
    QTest::newRow("compensation 1.0")
        << RecordsEdit([](files_Records &r) { prg(r, 6, 49) = D(1.0); }) << prgBlock(6) + 176 << hex("E8030000");
    QTest::newRow("compensation 0.5")
        << RecordsEdit([](files_Records &r) { prg(r, 6, 49) = D(0.5); }) << prgBlock(6) + 176 << hex("F4010000");
    // This field counts in tenths, so 0.3 is stored as 3 and, in the next row, 20.0 as 200, which
    // is C8.
    QTest::newRow("ramp 0.3") << RecordsEdit([](files_Records &r) { prg(r, 7, 27) = D(0.3); })
                              << prgBlock(7) + 47 << hex("03000000");
    QTest::newRow("max time 20.0") << RecordsEdit([](files_Records &r) { prg(r, 7, 30) = D(20.0); })
                                   << prgBlock(7) + 59 << hex("C8000000");
    QTest::newRow("combined torque unchanged")
        << RecordsEdit([](files_Records &r) { prg(r, 8, 0) = I((147 << 16) | 50); }) << prgBlock(8) << hex("32009300");
    // A negative number goes out as its two's complement. The reader treats the same four bytes as
    // unsigned and returns 4294967295, as decodesProgramField_data shows, so the writer has to
    // accept both forms.
    QTest::newRow("negative in four bytes")
        << RecordsEdit([](files_Records &r) { prg(r, 8, 3) = I(-1); }) << prgBlock(8) + 12 << hex("FFFFFFFF");
    // A double is accepted in an integer field as long as it is whole: 300.0 is stored as 0x012C.
    QTest::newRow("whole double in an integer field")
        << RecordsEdit([](files_Records &r) { prg(r, 8, 7) = D(300.0); }) << prgBlock(8) + 28 << hex("2C010000");
    // Bytes 40 to 42 do not follow the order of the indexes: index 13 comes before index 12. The
    // three different values make a swap visible.
    QTest::newRow("options 11 then 13 then 12")
        << RecordsEdit([](files_Records &r) {
               prg(r, 9, 11) = I(1);
               prg(r, 9, 12) = I(3);
               prg(r, 9, 13) = I(0);
           })
        << prgBlock(9) + 40 << hex("010003");
    QTest::newRow("serial print value and docking")
        << RecordsEdit([](files_Records &r) {
               prg(r, 10, 44) = I(5);
               prg(r, 10, 26) = I(1);
           })
        << prgBlock(10) + 112 << hex("0501000000");
    // The two characters are followed by 14 zeros that fill the 16-byte field, and by the four
    // zero bytes of the socket number after it.
    QTest::newRow("barcode zero-filled")
        << RecordsEdit([](files_Records &r) { prg(r, 11, 45) = T("AB"); }) << prgBlock(11) + 117
        << hex("4142") + zeros(14) + hex("00000000");
    QTest::newRow("socket in four bytes")
        << RecordsEdit([](files_Records &r) { prg(r, 11, 46) = I(8); }) << prgBlock(11) + 133 << hex("08000000");
    // The key in the records is not copied to the file, since the image is written in the current
    // layout whatever key the settings were read with.
    QTest::newRow("version key 9 written as 10")
        << RecordsEdit([](files_Records &r) { r.settings[0] = P(I(9)); }) << 0 << hex("0A00");
    // The setting counts sequences from 0 and the file counts them from 1, so A is 0 in the
    // records and 1 at byte 200.
    QTest::newRow("sequence A is 1")
        << RecordsEdit([](files_Records &r) { r.settings[16] = P(I(0)); }) << 200 << hex("01");
    QTest::newRow("sequence H is 8")
        << RecordsEdit([](files_Records &r) { r.settings[16] = P(I(7)); }) << 200 << hex("08");
    QTest::newRow("lbf.in at 202") << RecordsEdit([](files_Records &r) { r.settings[18] = P(I(2)); }) << 202 << hex("02");
    QTest::newRow("passcode in two bytes")
        << RecordsEdit([](files_Records &r) { r.settings[3] = P(I(1234)); }) << 33 << hex("D204");
    // Slot 20 has its byte between those of slots 7 and 8, so the order of the slots is not the
    // order of the bytes.
    QTest::newRow("TT mode between sequence selection and reset type")
        << RecordsEdit([](files_Records &r) {
               r.settings[7] = P(I(1));
               r.settings[20] = P(I(1));
               r.settings[8] = P(I(2));
           })
        << 40 << hex("010102");
    // Six characters and 19 zeros fill the 25-byte field; the extra zero is the first reserved
    // byte behind it.
    QTest::newRow("six-character station name")
        << RecordsEdit([](files_Records &r) { r.settings[15] = P(T("Line 1")); }) << 114
        << QByteArray("Line 1") + zeros(19) + zeros(1);
    // One byte per character, with the Latin-1 code as its value. In UTF-8 the same letter would
    // take two bytes and shift the rest.
    QTest::newRow("e acute is 233")
        << RecordsEdit([](files_Records &r) { r.settings[15] = P(T(QString::fromUtf8("Caf\u00e9 1"))); }) << 114
        << hex("436166E92031") + zeros(19);
    // Compares the whole 64-byte block: 16 bytes each for barcode, program numbers, links and link
    // times. Programs in the first and last step (64 is 0x40, 7 is 07) show that the steps fill
    // their part from end to end.
    QTest::newRow("sequence C block")
        << RecordsEdit([](files_Records &r) {
               auto &s = r.sequences[2];
               s.seqBarCode = "SEQ";
               s.prgSeqs.fill(0);
               s.prgSeqs[0] = 64;
               s.prgSeqs[15] = 7;
               s.enable.fill(false);   // not stored: the program numbers are written all the same
               s.prgSeqsLinks.fill(1);
               s.prgSeqsLinkTime.fill(100);
           })
        << seqBlock(2)
        << hex("534551") + zeros(13) + hex("40") + zeros(14) + hex("07") + QByteArray(16, '\x01')
               + QByteArray(16, '\x64');
}

// Starts from default records, so the row's edit is the only difference. The bytes are compared as
// spaced hex because that is readable when a row fails.
void TestQtuFile::encodesField()
{
    QFETCH(RecordsEdit, edit);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);

    files_Records r = defaultRecords();
    edit(r);
    const files_Image image = files_encodeQtu(r);
    QVERIFY2(image.ok(), qPrintable(image.failure ? image.failure->text() : QString()));
    QCOMPARE(image.bytes.size(), 15072);
    QCOMPARE(image.bytes.mid(offset, bytes.size()).toHex(' '), bytes.toHex(' '));
}

// The second column is the full name the user should see for the bad value, the third a part of
// the reason. Programs and steps are counted from 1 in these names, sequences are lettered from A.
void TestQtuFile::refusesWhatItCannotWrite_data()
{
    QTest::addColumn<RecordsEdit>("edit");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");

    QTest::newRow("station name of 26")
        << RecordsEdit([](files_Records &r) { r.settings[15] = P(T(QString(26, 'N'))); })
        << "Settings, Station Name" << "26 characters, at most 25 fit";
    // Omega has no Latin-1 code. It follows the five characters of "Line ", so positions in the
    // message count from 1.
    QTest::newRow("station name with omega")
        << RecordsEdit([](files_Records &r) { r.settings[15] = P(T(QString::fromUtf8("Line \u03a9"))); })
        << "Settings, Station Name" << "U+03A9 at position 6";
    QTest::newRow("program barcode of 17")
        << RecordsEdit([](files_Records &r) { prg(r, 3, 45) = T(QString(17, 'B')); })
        << "Program 3, Bar Code" << "17 characters, at most 16 fit";
    QTest::newRow("description with euro")
        << RecordsEdit([](files_Records &r) { prg(r, 5, 48) = T(QString::fromUtf8("12 \u20ac")); })
        << "Program 5, Description" << "U+20AC";
    // 256 and, in the next row, -1 lie just outside the 0 to 255 of a one-byte field. A four-byte
    // field does accept -1, as encodesField_data shows.
    QTest::newRow("option byte 256")
        << RecordsEdit([](files_Records &r) { prg(r, 2, 25) = I(256); })
        << "Program 2, Rotation" << "256 does not fit in one byte";
    QTest::newRow("option byte -1")
        << RecordsEdit([](files_Records &r) { prg(r, 64, 25) = I(-1); })
        << "Program 64, Rotation" << "-1 does not fit in one byte";
    // A fraction must be refused here, because cutting it would silently store 0 in place of 0.5.
    QTest::newRow("fraction in an option")
        << RecordsEdit([](files_Records &r) { prg(r, 2, 11) = D(0.5); })
        << "Program 2, TA Control" << "0.5 is not a whole number";
    // Text in a number field is refused even when it looks like a number.
    QTest::newRow("text in a number field")
        << RecordsEdit([](files_Records &r) { prg(r, 2, 3) = T("180"); })
        << "Program 2, Angle Target" << "is not a number";
    QTest::newRow("number in a text field")
        << RecordsEdit([](files_Records &r) { prg(r, 2, 48) = I(7); })
        << "Program 2, Description" << "is not a text";
    QTest::newRow("compensation not a number")
        << RecordsEdit([](files_Records &r) { prg(r, 9, 49) = D(std::nan("")); })
        << "Program 9, Compensation" << "not a finite number";
    QTest::newRow("window time infinite in mode 1")
        << RecordsEdit([](files_Records &r) {
               prg(r, 9, 50) = I(1);
               prg(r, 9, 52) = D(std::numeric_limits<double>::infinity());
           })
        << "Program 9, RT Window End, Time" << "not a finite number";
    // Array indexes 2 and 3 are reported as sequence C and step 4.
    QTest::newRow("sequence step program 300")
        << RecordsEdit([](files_Records &r) { r.sequences[2].prgSeqs[3] = 300; })
        << "Sequence C, step 4 program" << "300 does not fit in one byte";
    QTest::newRow("link time 256")
        << RecordsEdit([](files_Records &r) { r.sequences[7].prgSeqsLinkTime[15] = 256; })
        << "Sequence H, step 16 link time" << "256 does not fit";
    QTest::newRow("sequence barcode of 17")
        << RecordsEdit([](files_Records &r) { r.sequences[1].seqBarCode = QString(17, 'S'); })
        << "Sequence B, barcode" << "17 characters";
    // 255 itself would fit in a byte, but the file counts from 1, so 256 is what has to be stored.
    // The range is checked after adding the one.
    QTest::newRow("sequence number past H")
        << RecordsEdit([](files_Records &r) { r.settings[16] = P(I(255)); })
        << "Settings, Nr Sequence" << "256 does not fit";
}

void TestQtuFile::refusesWhatItCannotWrite()
{
    QFETCH(RecordsEdit, edit);
    QFETCH(QString, what);
    QFETCH(QString, reason);

    files_Records r = defaultRecords();
    edit(r);
    const files_Image image = files_encodeQtu(r);
    QVERIFY(!image.ok());
    // A refused image carries no bytes at all, so a caller cannot save half a configuration by
    // mistake.
    QVERIFY(image.bytes.isEmpty());
    QCOMPARE(image.failure->what, what);
    QVERIFY2(image.failure->reason.contains(reason), qPrintable(image.failure->reason));
    QVERIFY(image.failure->text().startsWith(what + ": "));
}

// The offsets count from the start of a program block and are placed into several programs by
// decodesProgramField. The expected values also fix the kind, such as D(1.0) against I(1).
void TestQtuFile::decodesProgramField_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<UtilityValue>("expected");

    QTest::newRow("combined torque as read") << 0 << hex("32009300") << 0 << I((147 << 16) | 50);
    // Four-byte fields are read as unsigned, so this is 4294967295 and not -1.
    QTest::newRow("unsigned four bytes") << 0 << hex("FFFFFFFF") << 0 << I(4294967295LL);
    QTest::newRow("angle target") << 12 << hex("B4000000") << 3 << I(180);
    QTest::newRow("TA control at 40") << 40 << hex("01") << 11 << I(1);
    QTest::newRow("downshift mode at 41") << 41 << hex("01") << 13 << I(1);
    QTest::newRow("angle start mode at 42") << 42 << hex("01") << 12 << I(1);
    // Compared exactly further down, so the reader has to arrive at the double 0.3 itself: 3
    // divided by 10 gives it, 3 times 0.1 gives 0.30000000000000004.
    QTest::newRow("ramp 3 is 0.3") << 47 << hex("03000000") << 27 << D(0.3);
    QTest::newRow("max time 200 is 20.0") << 59 << hex("C8000000") << 30 << D(20.0);
    QTest::newRow("pre-tightening time") << 81 << hex("05000000") << 37 << D(0.5);
    QTest::newRow("pre-reverse delay switch at 93") << 93 << hex("01") << 18 << I(1);
    QTest::newRow("auto-reverse angle") << 99 << hex("5A000000") << 42 << I(90);
    QTest::newRow("auto-reverse delay") << 106 << hex("0A000000") << 43 << D(1.0);
    // The FF belongs to the docking byte that follows. If the reader took two bytes here, the
    // value would be 65285.
    QTest::newRow("serial print value, one byte") << 112 << hex("05FF") << 44 << I(5);
    QTest::newRow("docking screwdriver") << 113 << hex("01") << 26 << I(1);
    // Text comes back at the full width of its field, so the 14 NULs after AB are part of the
    // expected value.
    QTest::newRow("barcode, full width") << 117 << hex("4142") << 45 << padded("AB", 16);
    QTest::newRow("socket") << 133 << hex("08000000") << 46 << I(8);
    QTest::newRow("rotation") << 141 << hex("01") << 25 << I(1);
    QTest::newRow("screws") << 142 << hex("10000000") << 47 << I(16);
    QTest::newRow("description, e acute") << 146 << hex("E9") << 48 << padded(QString::fromUtf8("\u00e9"), 30);
    QTest::newRow("compensation 1000 is 1.0") << 176 << hex("E8030000") << 49 << D(1.0);
    QTest::newRow("compensation 1001 is 1.001") << 176 << hex("E9030000") << 49 << D(1.001);
    QTest::newRow("running torque mode") << 180 << hex("07") << 50 << I(7);
    QTest::newRow("running torque max") << 189 << hex("64000000") << 56 << I(100);
}

void TestQtuFile::decodesProgramField()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(UtilityValue, expected);

    QByteArray image = baseImage();
    // The first, a middle and the last program, so that a wrong start or a wrong stride between
    // blocks cannot go unnoticed.
    for (int p : {1, 37, 64}) {
        for (int i = 0; i < bytes.size(); ++i)
            image[prgBlock(p) + offset + i] = bytes[i];
    }
    files_Records r = decoded(image, files_Layout::Current, defaultRecords());
    for (int p : {1, 37, 64})
        QCOMPARE(show(prg(r, p, index)), show(expected));
    QVERIFY(prg(r, 64, index) == expected);   // same kind too: 1.0 is not 1
    // Program 2 was not touched and holds zeros. The value must still be a text or a number as the
    // field demands, because the kind comes from the field and not from its bytes.
    QCOMPARE(std::holds_alternative<QString>(prg(r, 2, index)),
             std::holds_alternative<QString>(expected));
}

void TestQtuFile::downshiftAndWindowByMode_data()
{
    QTest::addColumn<QByteArray>("slot36");   // bytes 36-41: the downshift slot, TA control, mode
    QTest::addColumn<QByteArray>("window");   // bytes 180-184: mode, start, end
    QTest::addColumn<UtilityValue>("torque");   // index 9
    QTest::addColumn<UtilityValue>("angle");    // index 10
    QTest::addColumn<QList<UtilityValue>>("windowValues");   // indexes 51 to 54

    // Before the open: torque 11, angle 22, window times 3.3 and 4.4, angles 55 and 66.
    const QList<UtilityValue> kept{D(3.3), D(4.4), I(55), I(66)};
    // The downshift value goes to the angle in mode 2 and to the torque in modes 1 and 0. The
    // other one is set to 0 and not kept, unlike the window values.
    QTest::newRow("angle mode") << hex("780000000002") << hex("0000000000") << I(0) << I(120) << kept;
    QTest::newRow("torque mode") << hex("780000000001") << hex("0000000000") << I(120) << I(0) << kept;
    QTest::newRow("downshift off") << hex("780000000000") << hex("0000000000") << I(120) << I(0) << kept;
    // F4 01 is 500 and D0 07 is 2000, in thousandths 0.5 and 2.0. Only the times are replaced; the
    // angles 55 and 66 stay as they were before the open.
    QTest::newRow("window times, mode 5")
        << hex("000000000000") << hex("05F401D007") << I(0) << I(0)
        << QList<UtilityValue>{D(0.5), D(2.0), I(55), I(66)};
    QTest::newRow("window times, mode 1")
        << hex("000000000000") << hex("01F401D007") << I(0) << I(0)
        << QList<UtilityValue>{D(0.5), D(2.0), I(55), I(66)};
    QTest::newRow("window angles, mode 8")
        << hex("000000000000") << hex("0800008403") << I(0) << I(0)
        << QList<UtilityValue>{D(3.3), D(4.4), I(0), I(900)};
    QTest::newRow("window angles, mode 4")
        << hex("000000000000") << hex("0400008403") << I(0) << I(0)
        << QList<UtilityValue>{D(3.3), D(4.4), I(0), I(900)};
    // Modes the reader does not know as time modes are read as angles: C8 is 200, and 84 03 gives
    // 900 just as in modes 4 and 8.
    QTest::newRow("window angles, mode 200")
        << hex("000000000000") << hex("C800008403") << I(0) << I(0)
        << QList<UtilityValue>{D(3.3), D(4.4), I(0), I(900)};
    // The four bytes are not zero here, which shows that mode 0 ignores them instead of storing
    // them.
    QTest::newRow("mode 0 keeps all four") << hex("000000000000") << hex("00F401D007") << I(0) << I(0) << kept;
}

void TestQtuFile::downshiftAndWindowByMode()
{
    QFETCH(QByteArray, slot36);
    QFETCH(QByteArray, window);
    QFETCH(UtilityValue, torque);
    QFETCH(UtilityValue, angle);
    QFETCH(QList<UtilityValue>, windowValues);

    QByteArray image = baseImage();
    for (int i = 0; i < slot36.size(); ++i)
        image[prgBlock(20) + 36 + i] = slot36[i];
    for (int i = 0; i < window.size(); ++i)
        image[prgBlock(20) + 180 + i] = window[i];

    files_Records before = defaultRecords();
    // Every slot gets a value that differs from the file's and from 0, so that kept, replaced and
    // cleared can be told apart.
    prg(before, 20, 9) = I(11);
    prg(before, 20, 10) = I(22);
    prg(before, 20, 51) = D(3.3);
    prg(before, 20, 52) = D(4.4);
    prg(before, 20, 53) = I(55);
    prg(before, 20, 54) = I(66);
    files_Records r = decoded(image, files_Layout::Current, before);

    QVERIFY2(prg(r, 20, 9) == torque, qPrintable(show(prg(r, 20, 9))));
    QVERIFY2(prg(r, 20, 10) == angle, qPrintable(show(prg(r, 20, 10))));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(show(prg(r, 20, 51 + i)), show(windowValues[i]));
        // The text comparison above gives a readable message; this one also demands the same kind
        // of value.
        QVERIFY(prg(r, 20, 51 + i) == windowValues[i]);
    }
}

void TestQtuFile::decodesSettings_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("slot");
    QTest::addColumn<ParamValue>("expected");

    QTest::newRow("key 9") << 0 << hex("0900") << 0 << P(I(9));
    // 0A 01 is 0x010A, so the key is read from both bytes. Its low byte alone would look like key
    // 10.
    QTest::newRow("key 266") << 0 << hex("0A01") << 0 << P(I(266));
    QTest::newRow("language, two bytes") << 30 << hex("0201") << 1 << P(I(258));
    QTest::newRow("time mode") << 32 << hex("01") << 2 << P(I(1));
    QTest::newRow("passcode") << 33 << hex("D204") << 3 << P(I(1234));
    QTest::newRow("passcode enable") << 37 << hex("01") << 4 << P(I(1));
    QTest::newRow("sequence selection") << 40 << hex("02") << 7 << P(I(2));
    QTest::newRow("TT mode") << 41 << hex("01") << 20 << P(I(1));
    QTest::newRow("reset type") << 42 << hex("02") << 8 << P(I(2));
    QTest::newRow("socket selector") << 44 << hex("01") << 10 << P(I(1));
    QTest::newRow("connection error message") << 110 << hex("01") << 11 << P(I(1));
    QTest::newRow("results format") << 113 << hex("01") << 14 << P(I(1));
    // The station name also comes back at full width, 25 characters with NULs at the end.
    QTest::newRow("six-character station name") << 114 << QByteArray("Line 1") << 15 << P(padded("Line 1", 25));
    QTest::newRow("sequence byte 1 is A") << 200 << hex("01") << 16 << P(I(0));
    QTest::newRow("sequence byte 8 is H") << 200 << hex("08") << 16 << P(I(7));
    // Subtracting one must not turn 0 into -1, so bytes 0 and 1 both select A. Such a file is
    // saved with 1, which is why the base image holds 1 at byte 200.
    QTest::newRow("sequence byte 0 stays 0") << 200 << hex("00") << 16 << P(I(0));
    QTest::newRow("program number") << 201 << hex("40") << 17 << P(I(64));
    QTest::newRow("unit lbf.in") << 202 << hex("02") << 18 << P(I(2));
    QTest::newRow("screw mode") << 210 << hex("01") << 19 << P(I(1));
}

void TestQtuFile::decodesSettings()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(int, slot);
    QFETCH(ParamValue, expected);

    QByteArray image = baseImage();
    for (int i = 0; i < bytes.size(); ++i)
        image[offset + i] = bytes[i];
    files_Records before = defaultRecords();
    // 3 is neither of the two results expected below, so a reader that left the unit alone would
    // be caught. The base image has unit 0, and only the row for slot 18 puts a 2 there.
    before.torqueUnit = 3;
    const files_Records r = decoded(image, files_Layout::Current, before);
    QVERIFY(r.settings[std::size_t(slot)] == expected);
    // The unit setting also sets the unit the program editor shows torques in.
    QCOMPARE(r.torqueUnit, slot == 18 ? 2 : 0);
}

void TestQtuFile::decodesSequences()
{
    QByteArray image = baseImage();
    // Three characters, the last one above 127, in a field of 16; the remaining 13 come back as
    // NULs.
    put(image, seqBlock(1), {'B', 'C', 0xE9});
    put(image, seqBlock(1) + 16, {5, 0, 0, 64});
    put(image, seqBlock(1) + 32, {2, 1});
    put(image, seqBlock(1) + 48, {25, 0, 255});

    files_Records before = defaultRecords();
    auto &b = before.sequences[1];
    b.enable.fill(false);
    b.enable[1] = true;        // an empty step in the file keeps its flag
    // Steps the file leaves empty must read as 0 afterwards, so the old 9 has to disappear even
    // though the enable flags of those steps are kept.
    b.prgSeqs.fill(9);
    const files_Records r = decoded(image, files_Layout::Current, before);
    const auto &s = r.sequences[1];

    QCOMPARE(s.seqBarCode, QString::fromUtf8("BC\u00e9") + QString(13, QChar(0)));
    QCOMPARE(s.prgSeqs[0], 5);
    QCOMPARE(s.prgSeqs[1], 0);
    QCOMPARE(s.prgSeqs[3], 64);
    QCOMPARE(s.prgSeqs[15], 0);
    QCOMPARE(s.enable[0], true);    // program 5 turns the step on
    QCOMPARE(s.enable[1], true);    // kept
    QCOMPARE(s.enable[2], false);   // kept
    QCOMPARE(s.enable[3], true);
    QCOMPARE(s.prgSeqsLinks[0], 2);
    QCOMPARE(s.prgSeqsLinks[1], 1);
    QCOMPARE(s.prgSeqsLinkTime[0], 25);   // 2.5 s
    QCOMPARE(s.prgSeqsLinkTime[1], 0);    // read as stored in the current layout
    QCOMPARE(s.prgSeqsLinkTime[2], 255);
    // The other sequences are read too: all-zero blocks give empty steps.
    QCOMPARE(r.sequences[7].prgSeqs[0], 0);
    QCOMPARE(r.sequences[7].seqBarCode, QString(16, QChar(0)));
}

void TestQtuFile::openThenSaveIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::newRow("base") << baseImage();
    // One row per edit shows which field breaks. The row with all edits together shows that no
    // field disturbs another one.
    for (const ImageEdit &e : kValidEdits)
        QTest::newRow(e.name) << edited(e);
    QByteArray all = baseImage();
    for (const ImageEdit &e : kValidEdits) {
        const QByteArray bytes = hex(e.bytes);
        for (int i = 0; i < bytes.size(); ++i)
            all[e.offset + i] = bytes[i];
    }
    QTest::newRow("all edits together") << all;
}

void TestQtuFile::openThenSaveIsByteIdentical()
{
    QFETCH(QByteArray, image);
    const files_Records r = decoded(image, files_Layout::Current, defaultRecords());
    const files_Image saved = files_encodeQtu(r);
    QVERIFY2(saved.ok(), qPrintable(saved.failure ? saved.failure->text() : QString()));
    // Compared before the loop, which uses the positions of one image to index the other.
    QCOMPARE(saved.bytes.size(), image.size());
    for (int i = 0; i < image.size(); ++i) {
        // Stops at the first differing byte and reports its position with both values.
        if (saved.bytes[i] != image[i])
            QFAIL(qPrintable(QString("byte %1: read %2, written %3")
                                 .arg(i)
                                 .arg(quint8(image[i]))
                                 .arg(quint8(saved.bytes[i]))));
    }
}

void TestQtuFile::saveThenOpenKeepsTheRecords()
{
    files_Records r = defaultRecords();
    r.settings[0] = P(I(10));
    r.settings[15] = P(T(QString::fromUtf8("Station \u00e9")));
    r.settings[18] = P(I(1));
    // Kept in step with settings[18] above, because reading the file sets both from the same byte.
    r.torqueUnit = 1;
    prg(r, 12, 27) = D(0.3);
    prg(r, 12, 49) = D(1.001);
    prg(r, 12, 50) = I(5);
    prg(r, 12, 51) = D(0.5);
    prg(r, 12, 52) = D(2.0);
    prg(r, 12, 13) = I(2);
    prg(r, 12, 10) = I(120);
    prg(r, 12, 9) = I(0);

    const files_Image first = files_encodeQtu(r);
    QVERIFY(first.ok());
    // Fresh defaults without the edits made to r, so the edited values can only come out of the
    // file.
    files_Records other = defaultRecords();
    const files_Records back = decoded(first.bytes, files_Layout::Current, other);

    for (std::size_t s = 0; s < r.settings.size(); ++s) {
        // Texts return padded with NULs to the width of their field, so the padding is removed
        // before comparing.
        if (r.settings[s].isText())
            QCOMPARE(QString(back.settings[s].text()).remove(QChar(0)), r.settings[s].text());
        else
            QCOMPARE(back.settings[s].text(), r.settings[s].text());
    }
    QCOMPARE(back.torqueUnit, 1);
    for (int p = 1; p <= 64; ++p) {
        // The file carries the downshift value of the mode in use only.
        const int notCarried = prg(r, p, 13) == I(2) ? 9 : 10;
        for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i) {
            // Skipped because reading sets this one to 0. For program 12, in mode 2, it is the
            // torque at index 9; where the mode is not 2 it is the angle at index 10.
            if (i == notCarried)
                continue;
            const UtilityValue &want = prg(r, p, i);
            const UtilityValue &got = prg(back, p, i);
            if (std::holds_alternative<QString>(want))
                QCOMPARE(show(got).remove(QChar(0)), show(want));
            else
                QVERIFY2(show(got) == show(want),
                         qPrintable(QString("program %1 index %2: %3 != %4").arg(p).arg(i).arg(show(got), show(want))));
        }
    }
    for (std::size_t s = 0; s < r.sequences.size(); ++s) {
        QCOMPARE(back.sequences[s].prgSeqs, r.sequences[s].prgSeqs);
        QCOMPARE(back.sequences[s].prgSeqsLinkTime, r.sequences[s].prgSeqsLinkTime);
    }
    // And the second save writes the same bytes.
    QCOMPARE(files_encodeQtu(back).bytes, first.bytes);
}

void TestQtuFile::currentReaderFailsPastTheEnd()
{
    // A 13024-byte file with key 10 is read as the current layout and runs out inside program
    // 55, after its running-torque minimum.
    const QByteArray image = baseImage(files_KEY_QTU_1A, files_QTU_OLD_FILE_SIZE);
    files_Records into = defaultRecords();
    const auto failure = files_decodeQtu(bytesOf(image), files_Layout::Current, into);
    QVERIFY(failure);
    QCOMPARE(failure->what, QString("Program 55, RT Torque Max [Nm]"));
    // Program 55 starts at 736 + 54 * 224 = 12832 and the field at 13021. Its four bytes would end
    // at 13025, one byte past the 13024 available.
    QCOMPARE(failure->offset, prgBlock(55) + 189);
    QVERIFY2(failure->reason.contains("13024"), qPrintable(failure->reason));

    // No data at all: the key itself cannot be read.
    files_Records empty = defaultRecords();
    QVERIFY(files_readSettings({}, files_Layout::Current, empty));
}

void TestQtuFile::layoutForKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("layout");   // -1 none, 0 current, 1 older
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("4") << 4 << -1;
    // Keys 5 to 8 and those from 11 upwards are taken as the older layout, only 9 and 10 as the
    // current one. Keys below 5 belong to no layout.
    QTest::newRow("5") << 5 << 1;
    QTest::newRow("8") << 8 << 1;
    QTest::newRow("9") << 9 << 0;
    QTest::newRow("10") << 10 << 0;
    QTest::newRow("11") << 11 << 1;
    // 266 is 0x010A, so a choice made on the low byte alone would take it for key 10.
    QTest::newRow("266") << 266 << 1;
    QTest::newRow("65535") << 65535 << 1;
}

void TestQtuFile::layoutForKey()
{
    QFETCH(int, key);
    QFETCH(int, layout);
    const auto l = files_layoutForKey(key);
    QCOMPARE(l.has_value(), layout >= 0);
    if (l)
        QCOMPARE(int(*l == files_Layout::Older), layout);

    QByteArray image = baseImage(key);
    // The key is reported even when no layout belongs to it, as for 0 and 4, so reading the key
    // and choosing the layout are separate steps.
    QCOMPARE(files_versionKey(bytesOf(image)), std::optional<int>(key));
}

void TestQtuFile::olderLayout()
{
    QByteArray image = baseImage(5, files_QTU_OLD_FILE_SIZE);
    // Bytes 110-199 hold the station name and four settings in the current layout; older
    // files' values there are not used.
    for (int i = 110; i < 200; ++i)
        image[i] = char(0xAA);
    put(image, 30, {1, 0});
    put(image, 202, {2});
    // Steps 1 and 2 get programs, the rest stay empty. The link times below include values under,
    // at and far above the minimum of 3.
    put(image, seqBlock(0) + 16, {1, 2, 0, 0, 0});
    put(image, seqBlock(0) + 48, {0, 1, 2, 3, 255});
    // In the older layout this value has four bytes: 02 00 00 00 is 2, and 00 01 00 00 in program
    // 2 is 256, more than the single byte of the current layout can hold.
    put(image, oldPrgBlock(1) + 112, {0x02, 0x00, 0x00, 0x00});
    put(image, oldPrgBlock(2) + 112, {0x00, 0x01, 0x00, 0x00});
    put(image, oldPrgBlock(3) + 36, {120, 0, 0, 0, 0, 2});
    // These bytes and the twelve from 180 on lie where the current layout keeps other data. The
    // older reader must not let them reach the fields checked as kept below.
    put(image, oldPrgBlock(3) + 116, {0xFF});
    for (int i = 180; i < 192; ++i)
        image[oldPrgBlock(3) + i] = char(0xFF);
    put(image, oldPrgBlock(64) + 146, {'L', 'a', 's', 't'});
    put(image, oldPrgBlock(64) + 176, {0xE8, 0x03, 0, 0});

    files_Records before = defaultRecords();
    before.settings[11] = P(I(1));
    before.settings[12] = P(I(1));
    before.settings[13] = P(I(0));
    before.settings[14] = P(I(0));
    before.settings[15] = P(T("Kept station"));
    // The kept fields get these values in every program beforehand, so that the checks further
    // down can find them unchanged.
    for (int p = 1; p <= 64; ++p) {
        prg(before, p, 26) = I(1);
        prg(before, p, 50) = I(5);
        prg(before, p, 51) = D(0.25);
        prg(before, p, 52) = D(1.5);
        prg(before, p, 53) = I(45);
        prg(before, p, 54) = I(450);
        prg(before, p, 55) = I(10);
        prg(before, p, 56) = I(200);
    }
    const files_Records r = decoded(image, files_Layout::Older, before);

    QVERIFY(r.settings[0] == P(I(5)));
    QVERIFY(r.settings[1] == P(I(1)));
    QVERIFY(r.settings[18] == P(I(2)));
    QCOMPARE(r.torqueUnit, 2);
    for (int slot = 11; slot <= 15; ++slot)
        QVERIFY2(r.settings[std::size_t(slot)] == before.settings[std::size_t(slot)], qPrintable(QString::number(slot)));

    const auto &a = r.sequences[0];
    QCOMPARE(a.prgSeqs[0], 1);
    QCOMPARE(a.prgSeqs[1], 2);
    QCOMPARE(a.enable[1], true);
    for (int b = 0; b < 4; ++b)
        QCOMPARE(a.prgSeqsLinkTime[std::size_t(b)], 3);   // 0, 1, 2 raised to 0.3 s; 3 kept
    // Larger times pass through unchanged. The next line checks that a step without a program is
    // raised to the minimum as well.
    QCOMPARE(a.prgSeqsLinkTime[4], 255);
    QCOMPARE(a.prgSeqsLinkTime[5], 3);

    QVERIFY(prg(r, 1, 44) == I(2));
    // Accepted on reading although it cannot be saved, so the loss is reported by the writer and
    // does not happen silently on opening.
    QVERIFY(prg(r, 2, 44) == I(256));
    // Bytes 36-39 are the angle when the mode byte says Angle, as in the current layout.
    QVERIFY(prg(r, 3, 10) == I(120));
    QVERIFY(prg(r, 3, 9) == I(0));
    QCOMPARE(show(prg(r, 64, 48)), QString("Last") + QString(26, QChar(0)));
    QVERIFY(prg(r, 64, 49) == D(1.0));
    // The fields the older layout lacks keep what the records held.
    for (int p : {1, 3, 64}) {
        for (int i : {26, 50, 51, 52, 53, 54, 55, 56})
            QVERIFY2(prg(r, p, i) == prg(before, p, i),
                     qPrintable(QString("program %1 index %2").arg(p).arg(i)));
    }

    // A serial print value of 256 has no byte in the current layout: the save names it.
    const files_Image refused = files_encodeQtu(r);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.failure->what, QString("Program 2, Serial Print"));

    // Otherwise the converted configuration is written in the current layout, with the kept
    // values in their places.
    files_Records fixed = r;
    // Brings the one refused value into range; nothing else stands in the way of saving.
    prg(fixed, 2, 44) = I(0);
    const files_Image saved = files_encodeQtu(fixed);
    QVERIFY2(saved.ok(), qPrintable(saved.failure ? saved.failure->text() : QString()));
    QCOMPARE(saved.bytes.left(2), hex("0A00"));
    // The explicit length of 13 keeps the NUL after the twelve characters, which shows that the
    // text ends there in the file.
    QCOMPARE(saved.bytes.mid(114, 13), QByteArray("Kept station\0", 13));
    QCOMPARE(saved.bytes.mid(prgBlock(1) + 112, 2), hex("0201"));   // serial print 2, docking 1
    // Mode 5, then 0.25 and 1.5 as 250 and 1500 thousandths, then the running torque limits 10 and
    // 200 in four bytes each. The angles 45 and 450 are missing because mode 5 stores times.
    QCOMPARE(saved.bytes.mid(prgBlock(1) + 180, 13), hex("05FA00DC050A000000C8000000"));
}

void TestQtuFile::olderLayoutIgnoresTheTailOfALongFile()
{
    QByteArray shortImage = baseImage(5, files_QTU_OLD_FILE_SIZE);
    // Placed in the last program, so a reader using the wrong block size for the long file would
    // miss it.
    put(shortImage, oldPrgBlock(64) + 176, {0xE9, 0x03, 0, 0});
    // The tail consists of nonzero bytes, 2048 of them, so that any use of it would change the
    // result.
    QByteArray longImage = shortImage + QByteArray(files_QTU_FILE_SIZE - files_QTU_OLD_FILE_SIZE, '\x5A');

    const files_Records a = decoded(shortImage, files_Layout::Older, defaultRecords());
    const files_Records b = decoded(longImage, files_Layout::Older, defaultRecords());
    // Comparing the saved images checks all stored fields at once, without listing them.
    QCOMPARE(files_encodeQtu(a).bytes, files_encodeQtu(b).bytes);
    QVERIFY(prg(b, 64, 49) == D(1.001));

    // The older reader runs out of data in the last program of a shorter file.
    files_Records into = defaultRecords();
    // Program 64 starts at 736 + 63 * 192 = 12832 in the older layout, so 13000 bytes leave only
    // 168 of its 192.
    const auto failure = files_decodeQtu(bytesOf(shortImage.left(13000)), files_Layout::Older, into);
    QVERIFY(failure);
    QVERIFY2(failure->what.startsWith("Program 64, "), qPrintable(failure->what));
}

QTEST_GUILESS_MAIN(TestQtuFile)
#include "tst_qtufile.moc"
