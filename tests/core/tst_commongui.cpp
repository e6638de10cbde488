// Colour names resolve to Tk 8.6's own values, including the ones Qt does not know.

#include <QtTest>

#include "core/CommonGui.h"

// Checks that tkColor turns a colour name or hex text into the expected RGB value, and gives an
// invalid colour for text it cannot resolve. Qt Test runs each _data slot first, then calls the
// slot of the same name once per row, so QFETCH must use the column names set there.
class TestCommonGui : public QObject {
    Q_OBJECT

private slots:
    void tkColour_data();
    void tkColour();
    void paletteNamesResolve_data();
    void paletteNamesResolve();
    void unknownNameIsInvalid();
};

void TestCommonGui::tkColour_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rgb");

    QTest::newRow("steelblue") << "steelblue" << "#4682b4";
    QTest::newRow("white") << "white" << "#ffffff";
    // Tk 8.6 took the web values for grey and green, unlike X11's #BEBEBE and #00FF00.
    QTest::newRow("grey") << "grey" << "#808080";
    QTest::newRow("gray") << "gray" << "#808080";
    QTest::newRow("green") << "green" << "#008000";
    // 90% of 255 is 229.5; the expected e5 is 229, so rounding up to e6 would fail.
    QTest::newRow("gray90") << "gray90" << "#e5e5e5";
    QTest::newRow("grey90") << "grey90" << "#e5e5e5";
    QTest::newRow("red") << "red" << "#ff0000";
    QTest::newRow("SpringGreen3") << "SpringGreen3" << "#00cd66";
    QTest::newRow("darkgreen") << "darkgreen" << "#006400";
    QTest::newRow("DarkGoldenrod1") << "DarkGoldenrod1" << "#ffb90f";
    QTest::newRow("lightgray") << "lightgray" << "#d3d3d3";
    QTest::newRow("gainsboro") << "gainsboro" << "#dcdcdc";
    QTest::newRow("black") << "black" << "#000000";
    QTest::newRow("whitesmoke") << "whitesmoke" << "#f5f5f5";
    QTest::newRow("darkorange") << "darkorange" << "#ff8c00";
    QTest::newRow("case-insensitive") << "STEELBLUE" << "#4682b4";
    // QColor::name() writes lower-case digits, so expected values must be lower case even when the
    // input is not.
    QTest::newRow("hex text") << "#1a2B3c" << "#1a2b3c";
}

void TestCommonGui::tkColour()
{
    QFETCH(QString, name);
    QFETCH(QString, rgb);
    const QColor c = tkColor(name);
    // An invalid QColor also reports #000000, so without this check the black row would pass on a
    // failed lookup.
    QVERIFY(c.isValid());
    QCOMPARE(c.name(), rgb);
}

void TestCommonGui::paletteNamesResolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rgb");

    QTest::newRow("mervantBlue") << mervantBlue << "#4682b4";
    QTest::newRow("mervantWhite") << mervantWhite << "#ffffff";
    QTest::newRow("mervantCommonBg") << mervantCommonBg << "#ffffff";
    QTest::newRow("mervantGrey") << mervantGrey << "#808080";
    QTest::newRow("mervantRed") << mervantRed << "#ff0000";
    // Same value as SpringGreen3, not the #008000 of plain green.
    QTest::newRow("mervantGreen") << mervantGreen << "#00cd66";
    QTest::newRow("mervantDarkGreen") << mervantDarkGreen << "#006400";
    QTest::newRow("mervantOrange") << mervantOrange << "#ffb90f";
}

void TestCommonGui::paletteNamesResolve()
{
    QFETCH(QString, name);
    QFETCH(QString, rgb);
    // No row expects #000000, so a name that fails to resolve fails here too.
    QCOMPARE(tkColor(name).name(), rgb);
}

void TestCommonGui::unknownNameIsInvalid()
{
    QVERIFY(!tkColor("no such colour").isValid());
    // A null string must give an invalid colour, not black.
    QVERIFY(!tkColor(QString()).isValid());
}

// Runs on QCoreApplication, which is enough for QColor and needs no display.
QTEST_GUILESS_MAIN(TestCommonGui)
#include "tst_commongui.moc"
