// The combined torque value: packing and unpacking as the controller registers and the
// configuration file carry it.

#include "programs/Progs.h"

#include "core/support_values.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks the packing of a torque in cNm into one integer: the whole part plus 65536 times the
// fraction in ten-thousandths. Both directions are tested on plain numbers and through the
// overloads that take a UtilityValue and a parameter index, where the index decides whether the
// value is a torque at all. Torque values are converted, numbers at other indices pass through
// unchanged, and values that do not fit the form must throw.
class TstProgsCombined : public QObject {
    Q_OBJECT
private slots:
    void packs_data();
    void packs();
    void unpacks_data();
    void unpacks();
    void fourDecimalsComeBackUnchanged_data();
    void fourDecimalsComeBackUnchanged();
    void nonTorqueKeepsValueAndKind_data();
    void nonTorqueKeepsValueAndKind();
    void valueOutsideTheFormIsRefused_data();
    void valueOutsideTheFormIsRefused();
    void textIsNoNumberEvenForANonTorque();
};

void TstProgsCombined::packs_data()
{
    QTest::addColumn<double>("cNm");
    QTest::addColumn<qint64>("packed");
    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("negative zero") << -0.0 << qint64(0);
    QTest::newRow("50") << 50.0 << qint64(50);
    QTest::newRow("12.5") << 12.5 << qint64(5000LL * 65536 + 12);              // 327680012
    QTest::newRow("9.8068") << 9.8068 << qint64(528744457);
    // Cut, not rounded: the fraction .34567 gives 3456, and 3456 * 65536 + 12 = 226492428.
    QTest::newRow("fifth decimal cut") << 12.34567 << qint64(226492428);
    // The sum is slightly above 0.3 in binary; the excess lies far below the fourth decimal and
    // must not reach the packed value.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << qint64(3000LL * 65536);
    QTest::newRow("1 / 0.10197") << 1 / 0.10197 << qint64(8068LL * 65536 + 9);
    QTest::newRow("largest") << 65535.9999 << qint64(655359999);
    QTest::newRow("below the resolution") << 0.00001 << qint64(0);
}

void TstProgsCombined::packs()
{
    QFETCH(double, cNm);
    QFETCH(qint64, packed);
    QCOMPARE(progs_CombineTorqueVal(cNm), packed);
    // Index 0 is a torque, so this overload must give the same integer as the plain one.
    QCOMPARE(shown(progs_CombineTorqueVal(UtilityValue(cNm), 0)), QString::number(packed));
}

void TstProgsCombined::unpacks_data()
{
    QTest::addColumn<qint64>("packed");
    QTest::addColumn<QString>("cNm");
    QTest::newRow("zero") << qint64(0) << "0.0";
    QTest::newRow("150 from a register") << qint64(150) << "150.0";
    QTest::newRow("12.3456") << qint64(226492428) << "12.3456";
    QTest::newRow("0.3") << qint64(3000LL * 65536) << "0.3";
    // The fraction counts ten-thousandths, so 147 reads as .0147, not .147.
    QTest::newRow("50.0147") << qint64(147LL * 65536 + 50) << "50.0147";
    // A fraction above 9999 does not carry into the whole part: 12345 gives 1.12345, not 2.2345.
    QTest::newRow("five-digit field read as written") << qint64(12345LL * 65536 + 1) << "1.12345";
}

void TstProgsCombined::unpacks()
{
    QFETCH(qint64, packed);
    QFETCH(QString, cNm);
    QCOMPARE(shownDouble(progs_GetTorqueValFromCombnined(packed)), cNm);
    QCOMPARE(shown(progs_UncombineTorqueVal(UtilityValue(std::int64_t(packed)), 56)), cNm);
}

void TstProgsCombined::fourDecimalsComeBackUnchanged_data()
{
    QTest::addColumn<double>("cNm");
    QTest::addColumn<qint64>("packed");
    // The zeros after the point test the scale of the fraction: .0005 packs as 5, .005 as 50 and
    // .05 as 500, each times 65536 plus 12.
    QTest::newRow("12.0005") << 12.0005 << qint64(327692);
    QTest::newRow("12.005") << 12.005 << qint64(3276812);
    QTest::newRow("12.05") << 12.05 << qint64(32768012);
    QTest::newRow("65535.9999") << 65535.9999 << qint64(655359999);
    QTest::newRow("7200") << 7200.0 << qint64(7200);
}

void TstProgsCombined::fourDecimalsComeBackUnchanged()
{
    QFETCH(double, cNm);
    QFETCH(qint64, packed);
    QCOMPARE(progs_CombineTorqueVal(cNm), packed);
    // QCOMPARE allows doubles a tiny relative difference, about one part in 10^12, which is still
    // far finer than the fourth decimal even at 65535.9999.
    QCOMPARE(progs_GetTorqueValFromCombnined(packed), cNm);
}

void TstProgsCombined::nonTorqueKeepsValueAndKind_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("value");
    QTest::newRow("integer") << 0 << "1500";
    QTest::newRow("double") << 1 << "12.5";
}

void TstProgsCombined::nonTorqueKeepsValueAndKind()
{
    QFETCH(int, which);
    QFETCH(QString, value);
    const UtilityValue v = which == 0 ? UtilityValue(std::int64_t(1500)) : UtilityValue(12.5);
    // None of these indices is a torque, -1 included. Packed as one, 12.5 would turn into
    // 327680012; a change of kind would show in the text, as 1500.0 instead of 1500.
    for (long long ind : {3LL, 36LL, 57LL, -1LL}) {
        QCOMPARE(shown(progs_CombineTorqueVal(v, ind)), value);
        QCOMPARE(shown(progs_UncombineTorqueVal(v, ind)), value);
    }
}

void TstProgsCombined::valueOutsideTheFormIsRefused_data()
{
    QTest::addColumn<double>("cNm");
    QTest::newRow("negative") << -0.01;
    // The whole part has 16 bits, so 65535 is the largest that fits; 65536 would spill into the
    // fraction.
    QTest::newRow("65536") << 65536.0;
    QTest::newRow("70000 (700 Nm)") << 70000.0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    // NaN fails every ordered comparison, so a test that only rejects values below or above the
    // range would let it through.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
}

void TstProgsCombined::valueOutsideTheFormIsRefused()
{
    QFETCH(double, cNm);
    QVERIFY(!progs_IsTorqueCombinable(cNm));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, progs_CombineTorqueVal(cNm));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, progs_CombineTorqueVal(UtilityValue(cNm), 1));
}

void TstProgsCombined::textIsNoNumberEvenForANonTorque()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             progs_CombineTorqueVal(UtilityValue(QStringLiteral("1.5")), 3));
    // Here the index is a torque, but a packed torque has to be an integer, so a double is refused
    // as well.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             progs_UncombineTorqueVal(UtilityValue(1.5), 0));
}

QTEST_GUILESS_MAIN(TstProgsCombined)
#include "tst_progs_combined.moc"
