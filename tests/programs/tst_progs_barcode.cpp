// The checks across the 64 programs: barcodes that two programs share, socket selections.

#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include <QTest>

using Barcodes = QMap<int, QString>;
// Qt's test tables carry only types known to its metatype system; the QMap alias needs no such
// line, since Qt covers its own containers.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The NULs become real characters counted in the length, so withNuls("", 16) is a text of sixteen
// characters, not an empty one.
QString withNuls(const QString &text, int nuls)
{
    return text + QString(nuls, QChar(0));
}

} // namespace

// Programs are set up once, not before each test, so values carry over from test to test. Each
// test therefore writes the slot it checks in all programs first.
class TstProgsBarcode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { progs_InitPrograms(); }
    void barcodesSharedByPrograms_data();
    void barcodesSharedByPrograms();
    void shownProgramsBarcodeMatchesThePaddedOne();
    void socketCheckFindsNothing();
};

void TstProgsBarcode::barcodesSharedByPrograms_data()
{
    // Program number -> barcode; every other program has the empty text.
    QTest::addColumn<Barcodes>("barcodes");
    QTest::addColumn<std::vector<int>>("shared");
    QTest::newRow("none") << Barcodes() << std::vector<int>();
    QTest::newRow("empty and all-NUL are no barcode")
        << Barcodes{{1, withNuls("", 16)}, {2, withNuls("", 16)}, {3, ""},
                              {4, withNuls("", 3)}}
        << std::vector<int>();
    QTest::newRow("letter case counts")
        << Barcodes{{3, "A1"}, {17, "A1"}, {20, "a1"}} << std::vector<int>{3, 17};
    QTest::newRow("blanks count")
        << Barcodes{{3, "A1"}, {4, "A1 "}, {5, " A1"}} << std::vector<int>();
    // Expected numbers ascend across the groups: X gives 2, 9, 40 and Y gives 5, 6, merged to 2,
    // 5, 6, 9, 40. Z is held by program 7 alone and drops out.
    QTest::newRow("two groups, each number once")
        << Barcodes{{2, "X"}, {9, "X"}, {40, "X"}, {5, "Y"}, {6, "Y"}, {7, "Z"}}
        << std::vector<int>{2, 5, 6, 9, 40};
    QTest::newRow("trailing NULs are padding")
        << Barcodes{{1, "A1"}, {64, withNuls("A1", 14)}} << std::vector<int>{1, 64};
    // The NUL stands between A and 1, so trimming the end leaves it in place and the two texts
    // differ.
    QTest::newRow("inner NUL counts")
        << Barcodes{{1, "A1"}, {2, QString("A") + QChar(0) + "1"}}
        << std::vector<int>();
    QTest::newRow("sixteen characters")
        << Barcodes{{10, "0123456789ABCDEF"}, {11, "0123456789ABCDEF"}}
        << std::vector<int>{10, 11};
}

void TstProgsBarcode::barcodesSharedByPrograms()
{
    QFETCH(Barcodes, barcodes);
    QFETCH(std::vector<int>, shared);
    const std::size_t ind = std::size_t(*progsdict_PrgBarCodeDict.index);
    // A program missing from the map gets a default QString, which also wipes what the previous
    // row left there.
    for (progs_ProgData &p : progs_Programs)
        p.valuesArray[ind] = barcodes.value(p.progNumber);
    QCOMPARE(progs_PrgBarcode_Check(), shared);
}

void TstProgsBarcode::shownProgramsBarcodeMatchesThePaddedOne()
{
    // Program 1 comes from a file with its barcode padded; program 2 is on show, so its
    // barcode passes through its field, which drops the padding.
    const std::size_t ind = std::size_t(*progsdict_PrgBarCodeDict.index);
    for (progs_ProgData &p : progs_Programs)
        p.valuesArray[ind] = QString();
    progs_Programs[0].valuesArray[ind] = withNuls("A1", 14);
    progs_Programs[1].valuesArray[ind] = withNuls("A1", 14);
    // Only program 2 goes through the fields; program 1 keeps its fourteen NULs, so the final
    // check still has to match a padded text.
    progs_Programs[1].LoadAllValues();
    QCOMPARE(progsdict_PrgBarCodeDict.updateVar->get(), QString("A1"));
    QCOMPARE(progs_Programs[1].SaveAllValues(), progs_SaveValueOk);
    QCOMPARE(progs_PrgBarcode_Check(), (std::vector<int>{1, 2}));
}

void TstProgsBarcode::socketCheckFindsNothing()
{
    const std::size_t ind = std::size_t(*progsdict_PrgSocketDict.index);
    // All programs get the same selection, so sharing one must not be reported the way a shared
    // barcode is.
    for (progs_ProgData &p : progs_Programs)
        p.valuesArray[ind] = std::int64_t(3);
    QVERIFY(progs_PrgSocket_Check().empty());
}

QTEST_GUILESS_MAIN(TstProgsBarcode)
#include "tst_progs_barcode.moc"
