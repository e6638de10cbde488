// The eight sequence records and the conversions between a step's stored values and the
// texts the editor shows.

#include "sequences/Seqs.h"

#include <QTest>

// Checks the default contents of the sequence records and the functions that turn stored link
// times, programs, link kinds, letters and barcodes into editor texts and back. No editor is
// built: conversions are called directly, many from tables of input and expected result, where an
// empty optional means the text is refused. The records are global to the module, and the test
// that writes to them puts them back, since another test expects them at their defaults.
class TstSeqsRecords : public QObject {
    Q_OBJECT
private slots:
    void freshRecordHoldsDefaults();
    void moduleHoldsEightDefaultRecords();
    void recordsAreDistinct();
    void linkTimeSurvivesShowAndStore();
    void linkTimeTextIsReadAsTyped_data();
    void linkTimeTextIsReadAsTyped();
    void linkTimeShownWithOneDecimal_data();
    void linkTimeShownWithOneDecimal();
    void programText_data();
    void programText();
    void linkKindCodes_data();
    void linkKindCodes();
    void linkCodeOutsideOptionsShowsAsNumberAndComesBack_data();
    void linkCodeOutsideOptionsShowsAsNumberAndComesBack();
    void sequenceLetters();
    void barcodeShownWithoutTrailingPadding_data();
    void barcodeShownWithoutTrailingPadding();
    void barcodeCharactersFitOneByte();
};

void TstSeqsRecords::freshRecordHoldsDefaults()
{
    const seqs_SingleSequence s;
    QVERIFY(s.seqBarCode.isEmpty());
    for (int k = 0; k < seqs_StepsNum; ++k) {
        // Only the first step starts in use, with program 1; the other steps start out of use with
        // program 0, though all have a "Time" link of 3 tenths.
        QCOMPARE(s.prgSeqs[k], k == 0 ? 1 : 0);
        QCOMPARE(s.prgSeqsLinks[k], seqs_LINK_TIME);
        QCOMPARE(s.prgSeqsLinkTime[k], 3);
        QCOMPARE(s.enable[k], k == 0);
    }
}

void TstSeqsRecords::moduleHoldsEightDefaultRecords()
{
    QCOMPARE(int(seqs_Sequences.size()), 8);
    QCOMPARE(seqs_SeqsNum, 8);
    // Each record is compared as a whole with a newly built one, whose fields are checked one by
    // one in freshRecordHoldsDefaults.
    for (const auto &s : seqs_Sequences)
        QVERIFY(s == seqs_SingleSequence());
    QCOMPARE(seqs_CurrSeqInd, 0);
    QVERIFY(!seqs_CurrSeqsUpdVar);
    QCOMPARE(int(seqs_SeqsData().seqArray.size()), seqs_SeqsNum);
}

void TstSeqsRecords::recordsAreDistinct()
{
    const auto before = seqs_Sequences;
    // Only record C is written; if two records shared their storage, the change would appear in
    // another one as well.
    seqs_Sequences[2].prgSeqs[5] = 17;
    seqs_Sequences[2].seqBarCode = QStringLiteral("C-CODE");
    for (int s = 0; s < seqs_SeqsNum; ++s)
        if (s != 2)
            QVERIFY(seqs_Sequences[s] == before[s]);
    QCOMPARE(seqs_Sequences[2].prgSeqs[5], 17);
    // The array outlives this test, so the copy is put back for the tests that follow.
    seqs_Sequences = before;
}

void TstSeqsRecords::linkTimeSurvivesShowAndStore()
{
    // Covers 0.0 to 100.0 in steps of a tenth. Most tenths have no exact binary form, so cutting a
    // product that falls just short of a whole number could lose one; every value is tried for
    // that reason.
    for (int tenths = 0; tenths <= 1000; ++tenths) {
        const QString shown = seqs_linkTimeText(tenths, 10);
        const auto back = seqs_linkTimeTenths(shown, 10);
        // The optional is tested before it is read, so a refused text fails with the message
        // instead of reading an empty value.
        QVERIFY2(back && *back == tenths, qPrintable(QString::number(tenths) + " -> " + shown));
    }
}

void TstSeqsRecords::linkTimeTextIsReadAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("tenths");   // empty: not a link time
    // QTest wants the type of the value to match that of the column, so an empty optional of the
    // right type is used, and the numbers are wrapped as well.
    const std::optional<int> none;
    QTest::newRow("0.3") << "0.3" << std::optional<int>(3);
    QTest::newRow("2.5") << "2.5" << std::optional<int>(25);
    QTest::newRow("10.0") << "10.0" << std::optional<int>(100);
    QTest::newRow("2.3 whole part of 23") << "2.3" << std::optional<int>(23);
    QTest::newRow("2.55 truncated") << "2.55" << std::optional<int>(25);
    // Ten times 0.35 is 3.5, and the half is dropped: the result is 3, not 4.
    QTest::newRow("0.35 truncated") << "0.35" << std::optional<int>(3);
    QTest::newRow("blanks around") << " 1.2 " << std::optional<int>(12);
    // Cutting goes towards zero, so -3.5 tenths become -3 and not -4.
    QTest::newRow("negative toward zero") << "-0.35" << std::optional<int>(-3);
    QTest::newRow("empty") << "" << none;
    QTest::newRow("letters") << "1.2s" << none;
    QTest::newRow("comma") << "1,2" << none;
    QTest::newRow("infinite") << "inf" << none;
    QTest::newRow("not a number") << "nan" << none;
    // A finite number, but far too large for the int result, so it has to be refused before any
    // conversion to int.
    QTest::newRow("beyond an int") << "1e300" << none;
}

void TstSeqsRecords::linkTimeTextIsReadAsTyped()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, tenths);
    QCOMPARE(seqs_linkTimeTenths(text, 10), tenths);
}

void TstSeqsRecords::linkTimeShownWithOneDecimal_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << 3 << "0.3";
    QTest::newRow("25") << 25 << "2.5";
    QTest::newRow("100") << 100 << "10.0";
    QTest::newRow("0") << 0 << "0.0";
    // No upper limit is applied when showing: 255 tenths become "25.5".
    QTest::newRow("255 not clamped") << 255 << "25.5";
}

void TstSeqsRecords::linkTimeShownWithOneDecimal()
{
    QFETCH(int, tenths);
    QFETCH(QString, text);
    QCOMPARE(seqs_linkTimeText(tenths, 10), text);
}

void TstSeqsRecords::programText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("program");
    QTest::newRow("7") << "7" << true << 7;
    QTest::newRow("99 as typed") << "99" << true << 99;
    // Zero is a valid program and differs from an empty text, which gives no value at all.
    QTest::newRow("0") << "0" << true << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("real") << "1.5" << false << 0;
    QTest::newRow("letters") << "x1" << false << 0;
    QTest::newRow("beyond an int") << "99999999999" << false << 0;
}

void TstSeqsRecords::programText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, program);
    const auto got = seqs_programOf(text);
    QCOMPARE(got.has_value(), valid);
    // In the refused rows the program column is only a filler, and the empty optional must not be
    // read.
    if (valid)
        QCOMPARE(*got, program);
}

void TstSeqsRecords::linkKindCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("Time") << 0 << "Time";
    QTest::newRow("Ok") << 1 << "Ok";
    QTest::newRow("Auto") << 2 << "Auto";
}

void TstSeqsRecords::linkKindCodes()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(seqs_linkText(code), text);
    // Together with the check above this covers both directions, so each option keeps its code
    // when shown and stored.
    QCOMPARE(seqs_linkCodeOf(text), std::optional<int>(code));
}

void TstSeqsRecords::linkCodeOutsideOptionsShowsAsNumberAndComesBack_data()
{
    QTest::addColumn<int>("code");
    // The options take the codes 0 to 2, so these rows lie just above, far above and below them.
    QTest::newRow("3") << 3;
    QTest::newRow("255") << 255;
    QTest::newRow("-1") << -1;
}

void TstSeqsRecords::linkCodeOutsideOptionsShowsAsNumberAndComesBack()
{
    QFETCH(int, code);
    const QString shown = seqs_linkText(code);
    QCOMPARE(shown, QString::number(code));
    // The number shown leads back to the same code, so storing a step with an unknown link kind
    // does not change it.
    QCOMPARE(seqs_linkCodeOf(shown), std::optional<int>(code));
    // Only the exact text of such a code, never another spelling or a code of an option.
    QVERIFY(!seqs_linkCodeOf(QStringLiteral("0")));
    QVERIFY(!seqs_linkCodeOf(QStringLiteral("03")));
    QVERIFY(!seqs_linkCodeOf(QStringLiteral("time")));
    QVERIFY(!seqs_linkCodeOf(QString()));
}

void TstSeqsRecords::sequenceLetters()
{
    const QString letters = QStringLiteral("ABCDEFGH");
    for (int i = 0; i < seqs_SeqsNum; ++i) {
        QCOMPARE(seqs_seqLetter(i), QString(letters.at(i)));
        QCOMPARE(seqs_seqIndexOf(QString(letters.at(i))), i);
    }
    // An unknown letter gives -1. Case matters, so "a" is not taken for "A".
    QCOMPARE(seqs_seqIndexOf(QStringLiteral("I")), -1);
    QCOMPARE(seqs_seqIndexOf(QStringLiteral("a")), -1);
    // Indexes on either side of 0 to 7 give an empty text.
    QVERIFY(seqs_seqLetter(8).isEmpty());
    QVERIFY(seqs_seqLetter(-1).isEmpty());
}

void TstSeqsRecords::barcodeShownWithoutTrailingPadding_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    const QChar nul(0);
    // Two characters and 14 of code 0 make 16; only the "AB" is shown.
    QTest::newRow("downloaded AB") << QStringLiteral("AB") + QString(14, nul) << "AB";
    QTest::newRow("all padding") << QString(16, nul) << "";
    const QString inner = QStringLiteral("A") + nul + QStringLiteral("B");
    // Only the padding at the end is removed. QString keeps its own length, so the code 0 between
    // "A" and "B" does not end the text.
    QTest::newRow("inner code 0 kept") << inner + QString(13, nul) << inner;
    // Blanks are not padding and stay part of the barcode.
    QTest::newRow("trailing blanks kept") << "AB  " << "AB  ";
    QTest::newRow("empty") << "" << "";
}

void TstSeqsRecords::barcodeShownWithoutTrailingPadding()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(seqs_barcodeShown(stored), shown);
}

void TstSeqsRecords::barcodeCharactersFitOneByte()
{
    QVERIFY(seqs_isBarcodeChar(QLatin1Char('A')));
    QVERIFY(seqs_isBarcodeChar(QChar(0xE9)));     // é: one byte
    QVERIFY(!seqs_isBarcodeChar(QChar(0x20AC)));  // €: not
    // Characters that do not fit are left out one by one and the rest is kept, so the text goes on
    // after the gap.
    QCOMPARE(seqs_barcodeAccepted(QStringLiteral("A\u20ACB\u00E9")), QStringLiteral("AB\u00E9"));
    // A character outside the basic plane is two halves, neither of them one byte.
    QCOMPARE(seqs_barcodeAccepted(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QStringLiteral("xy"));
}

// Runs with a QCoreApplication only, so no widget can be created in these tests.
QTEST_GUILESS_MAIN(TstSeqsRecords)
#include "tst_seqs_records.moc"
