// Result strings from the controller become the listed print string and the CSV line: both
// record layouts, text lines, short records, the clock of a record without a date, the log's
// number prefix and the OK/NOK tag.

#include "terminal/ResultLines.h"

#include <QRegularExpression>
#include <QTest>

#include <clocale>

namespace {

// The 34-field record of the controller's worked example.
const QByteArray kRecord34 =
    "BX42,OK,3,Panel,NXD-R6,815,1.50,Nm,0.85,450,2,4,B,1,3,1.52,1.60,0,0.00,1.52,725,0,0.00,0,0,0,"
    "0.00,Nm,deg,rpm,s,12/11/26 10:31:07,,Nm";

// The received payload is imitated by filling up with NUL bytes to 250. Longer text is passed on
// uncut. The padding must not show up in either result string.
std::vector<std::uint8_t> bytesOf(const QByteArray &text, int padTo = 250)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    if (int(out.size()) < padTo)
        out.resize(std::size_t(padTo), 0);
    return out;
}

QList<QByteArray> fieldsOf(const QByteArray &record)
{
    return record.split(',');
}

// Fields count from 0 and the index must exist in the record. The value must hold no comma, or all
// later fields would shift.
QByteArray withField(const QByteArray &record, int index, const QByteArray &value)
{
    QList<QByteArray> f = fieldsOf(record);
    f[index] = value;
    return f.join(',');
}

QByteArray firstFields(const QByteArray &record, int count)
{
    return fieldsOf(record).mid(0, count).join(',');
}

// A constant text makes the output repeatable and can't be mistaken for a date from the record, so
// a test can tell which of the two was used.
std::string fixedClock()
{
    return "CLOCK-DATE CLOCK-TIME";
}

// Every test but the one for the default clock goes through here, so the time of the run can't
// influence their results.
tessel_PrintStringPair build(const QByteArray &record)
{
    return buildPrintStrings(bytesOf(record), fixedClock);
}

QByteArray ps(const tessel_PrintStringPair &p)
{
    return QByteArray::fromStdString(p.printString);
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name; each row is a separate run
// with its own fetched values.
class TestResultLines : public QObject {
    Q_OBJECT

private slots:
    void workedExamples();
    void textLines_data();
    void textLines();
    void recordPieces_data();
    void recordPieces();
    void shortRecordsStillGiveAPair_data();
    void shortRecordsStillGiveAPair();
    void defaultClockUsesLocaleDateAndTime();
    void logPrefix_data();
    void logPrefix();
    void chartText();
    void nokTag_data();
    void nokTag();
    void smallModels();
};

void TestResultLines::workedExamples()
{
    // The status is padded to three characters, and model and serial number to nine each: "NXD-R6"
    // gets three blanks and "815" six. The sequence index 1 becomes 01.
    const tessel_PrintStringPair first = build(kRecord34);
    QCOMPARE(ps(first),
             QByteArray("BC: BX42 OK  PR:3  SEQ:B 01/3  NXD-R6   s/n: 815      Target: 1.50Nm     "
                        "ST: 0.85  S: 450rpm Screw: 2/4  T: 1.52Nm     A:   725deg 12/11/26 10:31:07 "
                        "\n"));
    // QVERIFY leaves the function when it fails, so the next line reads the optional only if it
    // holds a line.
    QVERIFY(first.csvLine);
    QCOMPARE(QByteArray::fromStdString(*first.csvLine), kRecord34);

    // Without a barcode and a sequence, both parts vanish together with their labels. The two
    // blanks before REWORK shrink to one in the print string but stay in the CSV line.
    const QByteArray record33 =
        ",NOK,12,Desc,NXD-Q1.5,77,0.30,Nm,1.20,900,1,1,,,,0.28,0.33,0,0.00,0.28,360,0,0.00,0,0,0,"
        "0.00,Nm,deg,rpm,s,13/12/26 08:02:44,  REWORK";
    const tessel_PrintStringPair second = build(record33);
    QCOMPARE(ps(second),
             QByteArray("NOK PR:12 NXD-Q1.5 s/n: 77       Target: 0.30Nm     ST: 1.20  S: 900rpm "
                        "Screw: 1/1  T: 0.28Nm     A:   360deg 13/12/26 08:02:44 REWORK\n"));
    QCOMPARE(QByteArray::fromStdString(*second.csvLine), record33);
}

void TestResultLines::textLines_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("printString");

    // An empty text arrives as 250 NUL bytes; once they are stripped, only the closing newline is
    // left.
    QTest::newRow("NUL bytes only") << QByteArray() << QByteArray("\n");
    // Nine fields are still plain text, commas and all. The ten-field row of
    // shortRecordsStillGiveAPair_data is already a record, so the boundary lies between them.
    QTest::newRow("nine fields") << QByteArray("a,b,c,d,e,f,g,h,i") << QByteArray("a,b,c,d,e,f,g,h,i\n");
    QTest::newRow("TARGET twice") << QByteArray("OK TARGET:1.2 Nm TARGET:3")
                                  << QByteArray("OK Target: 1.2 Nm Target: 3\n");
    // Line ends are stripped at the end only, and one newline is put back, so a print string
    // doesn't end in a blank line.
    QTest::newRow("trailing CR LF") << QByteArray("OK T: 1.20\r\n") << QByteArray("OK T: 1.20\n");
    QTest::newRow("inner CR LF kept") << QByteArray("OK\r\nNEXT") << QByteArray("OK\r\nNEXT\n");
    // The two bytes C2 B0 are dropped one by one without a replacement, which leaves the blanks on
    // both sides next to each other.
    QTest::newRow("non-ASCII dropped") << QByteArray("OK \xC2\xB0 1.2") << QByteArray("OK  1.2\n");
}

void TestResultLines::textLines()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, printString);
    const tessel_PrintStringPair p = build(received);
    QCOMPARE(ps(p), printString);
    // The absent CSV line is how a caller tells a text line from a record.
    QVERIFY(!p.csvLine);
}

void TestResultLines::recordPieces_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("expectedPart");

    // The index is filled to two digits, so 7 gives 07 and an empty field gives 00, while the
    // count after the slash stays as received.
    QTest::newRow("sequence index 7 zero-filled")
        << withField(kRecord34, 13, "7") << QByteArray("PR:3  SEQ:B 07/3  NXD-R6");
    QTest::newRow("sequence index empty")
        << withField(kRecord34, 13, "") << QByteArray("PR:3  SEQ:B 00/3  NXD-R6");
    // Field 12 alone decides whether the sequence is shown: fields 13 and 14 still hold 1 and 3
    // here, yet neither appears.
    QTest::newRow("no sequence") << withField(kRecord34, 12, "") << QByteArray("PR:3  NXD-R6   s/n");
    QTest::newRow("no barcode") << withField(kRecord34, 0, "") << QByteArray("OK  PR:3  SEQ");
    // Padding never cuts a value. Twelve characters exceed the nine-character column, so "s/n"
    // follows without a blank and the rest moves right.
    QTest::newRow("wide model pushes the line")
        << withField(kRecord34, 4, "NXD-R20-LONG") << QByteArray("01/3  NXD-R20-LONGs/n: 815 ");
    // The explicit lengths 4 and 14 keep the bytes after the NUL, and the split literals stop
    // "\015" from being read as one octal escape. The NUL counts towards the width: four
    // characters and five blanks make nine.
    QTest::newRow("NUL between fields stays")
        << withField(kRecord34, 5, QByteArray("8\0" "15", 4)) << QByteArray("s/n: 8\0" "15     ", 14);
    // The date is field 31, which a record of 31 fields (0 to 30) lacks, so the clock steps in.
    // The blank that would precede the notes remains.
    QTest::newRow("31 fields take the clock, no notes")
        << firstFields(kRecord34, 31) << QByteArray("725deg CLOCK-DATE CLOCK-TIME \n");
    QTest::newRow("notes after date")
        << withField(kRecord34, 32, " \tFIX") << QByteArray("12/11/26 10:31:07 FIX\n");
}

void TestResultLines::recordPieces()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, expectedPart);
    const tessel_PrintStringPair p = build(record);
    QVERIFY2(ps(p).contains(expectedPart), ps(p).constData());
    QVERIFY(p.csvLine);
    // Zero filling, padding and the clock shape the print string only; the CSV line keeps the
    // record's fields as they came.
    QCOMPARE(QByteArray::fromStdString(*p.csvLine), record);
}

void TestResultLines::shortRecordsStillGiveAPair_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("printString");

    // Fields the layout reads but the record lacks show as empty text.
    QTest::newRow("10 fields") << QByteArray("BC1,OK,5,D,NXD-R20,9,2.00,Nm,0.50,300")
                               << QByteArray("BC: BC1 OK  PR:5  NXD-R20  s/n: 9        Target: 2.00Nm"
                                             "     ST: 0.50  S: 300rpm Screw:  /   T:            A:  "
                                             "    deg CLOCK-DATE CLOCK-TIME \n");
    // Field 27 holds the unit of the measured torque, so it is the first one missing here: 1.52
    // stands without Nm, while the target takes its unit from field 7.
    QTest::newRow("27 fields") << firstFields(kRecord34, 27)
                               << QByteArray("BC: BX42 OK  PR:3  SEQ:B 01/3  NXD-R6   s/n: 815      "
                                             "Target: 1.50Nm     ST: 0.85  S: 450rpm Screw: 2/4  T: "
                                             "1.52       A:   725deg CLOCK-DATE CLOCK-TIME \n");
    QTest::newRow("32 fields: date, no notes")
        << firstFields(kRecord34, 32)
        << QByteArray("BC: BX42 OK  PR:3  SEQ:B 01/3  NXD-R6   s/n: 815      Target: 1.50Nm     "
                      "ST: 0.85  S: 450rpm Screw: 2/4  T: 1.52Nm     A:   725deg 12/11/26 10:31:07 \n");
}

void TestResultLines::shortRecordsStillGiveAPair()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, printString);
    const tessel_PrintStringPair p = build(record);
    QCOMPARE(ps(p), printString);
    QVERIFY(p.csvLine);
    QCOMPARE(QByteArray::fromStdString(*p.csvLine), record);
}

void TestResultLines::defaultClockUsesLocaleDateAndTime()
{
    // In the C locale "%x %X" is mm/dd/yy hh:mm:ss.
    const char *saved = std::setlocale(LC_TIME, nullptr);
    // The pointer from setlocale may become invalid with the next call, so the name is copied
    // before the locale changes.
    const std::string savedLocale = saved ? saved : "C";
    std::setlocale(LC_TIME, "C");
    // Leaving out the clock argument selects the default clock, and 31 fields make sure that it is
    // asked.
    const tessel_PrintStringPair p = buildPrintStrings(bytesOf(firstFields(kRecord34, 31)));
    // The locale belongs to the whole process and a failed check returns at once, so it is
    // restored before the check.
    std::setlocale(LC_TIME, savedLocale.c_str());
    static const QRegularExpression tail(QStringLiteral("deg \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \n$"));
    QVERIFY2(tail.match(QString::fromStdString(p.printString)).hasMatch(), p.printString.c_str());
}

void TestResultLines::logPrefix_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("prefix");
    // Number and bracket are padded to five characters: "1)" gets three blanks and "1000)" none.
    // From 10000 on the prefix simply grows.
    QTest::newRow("1") << 1 << "1)   ";
    QTest::newRow("12") << 12 << "12)  ";
    QTest::newRow("1000") << 1000 << "1000)";
    QTest::newRow("10000") << 10000 << "10000)";
}

void TestResultLines::logPrefix()
{
    QFETCH(int, number);
    QFETCH(QString, prefix);
    QCOMPARE(QString::fromStdString(tessel_logLinePrefix(number)), prefix);
}

void TestResultLines::chartText()
{
    // The chart text uses the number without padding and loses every trailing newline, here two.
    QCOMPARE(tessel_chartResultText(7, "OK  PR:3 line\n\n"), std::string("7)OK  PR:3 line"));
}

void TestResultLines::nokTag_data()
{
    QTest::addColumn<QByteArray>("printString");
    QTest::addColumn<bool>("nok");
    QTest::newRow("NOK first") << QByteArray("NOK PR:12 ...\n") << true;
    // Only the status position counts: the start of the line, or the place behind a leading
    // barcode. A later NOK, perhaps from the notes, must not tag a good result.
    QTest::newRow("OK first") << QByteArray("OK  PR:3 ... NOK ...\n") << false;
    QTest::newRow("barcode then NOK") << QByteArray("BC: BX42 NOK PR:3\n") << true;
    QTest::newRow("barcode then OK") << QByteArray("BC: BX42 OK  PR:3\n") << false;
    // The barcode itself begins with NOK, so the search after "BC:" has to require a blank on both
    // sides of the word.
    QTest::newRow("barcode, NOK without blanks") << QByteArray("BC: NOKIA OK  PR:3\n") << false;
    QTest::newRow("text line") << QByteArray("Result NOK here\n") << false;
}

void TestResultLines::nokTag()
{
    QFETCH(QByteArray, printString);
    QFETCH(bool, nok);
    QCOMPARE(tessel_isNokPrintString(printString.toStdString()), nok);
}

void TestResultLines::smallModels()
{
    for (const char *model : {"NXD-R6", "NXD-R10", "NXD-R15", "NXD-Q1.5"})
        QVERIFY2(tessel_namesSmallModel(std::string("OK  PR:1  ") + model + "  s/n"), model);
    QVERIFY(!tessel_namesSmallModel("OK  PR:1  NXD-R20  s/n"));
    // Found anywhere in the line, the barcode included.
    QVERIFY(tessel_namesSmallModel("BC: NXD-R10 OK  PR:1  NXD-R40"));
}

QTEST_APPLESS_MAIN(TestResultLines)
#include "tst_resultlines.moc"
