// Chart geometry without a widget: configuration defaults, scaling, tick labels, tool-tip
// texts, the marker hit test and the tool-tip placement.
#include "charts/ChartGeometry.h"

#include "support_chart.h"
#include "core/support_stdout.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>

// Exercises the chart's arithmetic as plain function calls: chartResolveConfig turns a dictionary
// of optional settings into a full configuration, and the tick, scaling, mirroring and placement
// functions derive pixels and texts from it or from bare numbers. Most tests come in pairs, where
// the slot ending in _data fills a table and its partner fetches one row per run. The tests share
// no state, so their order does not matter. The two registrations let addColumn and QFETCH carry
// chart values, and they must stand at global scope ahead of the first use.
Q_DECLARE_METATYPE(ChartValue)
Q_DECLARE_METATYPE(ChartValues)

class TestChartGeometry : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls private slots as tests, so a new test must be declared in this section to run.
    void emptyConfigurationTakesDefaults();
    void givenFalseAndZeroAreKept();
    void toolTipAndGridColoursFollowResolvedColours();

    // The pairing is by name alone: a _data slot whose name does not match its test exactly leaves
    // QFETCH without its columns.
    void tickLabels_data();
    void tickLabels();
    void tickCountBelowOneFails_data();
    void tickCountBelowOneFails();
    void tickRecordsOfChartWindow();

    void getPixels_data();
    void getPixels();
    void unscalablePixelIsZeroAndReported();
    void mirrors();

    void valueText_data();
    void valueText();
    void toolTipText();

    void hitMarker_data();
    void hitMarker();

    void placementSide_data();
    void placementSide();
};

void TestChartGeometry::emptyConfigurationTakesDefaults()
{
    // An empty dictionary leaves each setting unset, so what comes back is the set of defaults
    // itself.
    const ChartConfig c = chartResolveConfig({});
    QCOMPARE(c.bg, QStringLiteral("white"));
    QCOMPARE(c.width, 500);
    QCOMPARE(c.height, 500);
    QCOMPARE(c.xTicksNumber, 1);
    QCOMPARE(c.yTicksNumber, 1);
    QCOMPARE(c.xLabelTxt, QStringLiteral("xLabel"));
    QCOMPARE(c.yLabelTxt, QStringLiteral("yLabel"));
    QCOMPARE(c.xAxisVerticalMargin, 50);
    QCOMPARE(c.yAxisHorizontalMargin, 50);
    QCOMPARE(c.axesColors, QStringLiteral("steelblue"));
    QCOMPARE(c.lineColor, QStringLiteral("red"));
    QCOMPARE(c.withMarkers, CHART_MARKERTYPE_NONE);
    QCOMPARE(c.markersColor, QStringLiteral("red"));
    QCOMPARE(c.blank, true);
    QCOMPARE(c.withLegend, false);
    QCOMPARE(c.withToolTip, false);
    // Not a default of its own: the tool-tip takes the resolved marker colour, here the default
    // red, just as the grid below takes the axes' steelblue.
    QCOMPARE(c.tooltipColor, QStringLiteral("red"));
    QCOMPARE(c.withGrid, false);
    QCOMPARE(c.gridColor, QStringLiteral("steelblue"));
}

void TestChartGeometry::givenFalseAndZeroAreKept()
{
    // Unset must be told apart from false, zero and an empty text. A fallback that tested for
    // truth would turn the margin 0 into 50 and blank back into true.
    ChartDictionary d;
    d.blank = false;
    d.xAxisVerticalMargin = 0;
    d.yAxisHorizontalMargin = 0;
    d.withGrid = true;
    d.withToolTip = true;
    d.xLabelTxt = QString();
    const ChartConfig c = chartResolveConfig(d);
    QCOMPARE(c.blank, false);
    QCOMPARE(c.xAxisVerticalMargin, 0);
    QCOMPARE(c.yAxisHorizontalMargin, 0);
    QCOMPARE(c.withGrid, true);
    QCOMPARE(c.withToolTip, true);
    // QString compares null and empty as equal, so this shows that the label did not fall back to
    // "xLabel", not which of the two it is.
    QCOMPARE(c.xLabelTxt, QString());
}

void TestChartGeometry::toolTipAndGridColoursFollowResolvedColours()
{
    ChartDictionary d;
    // Both colours differ from the defaults, so a tool-tip or grid that fell back to the fixed red
    // or steelblue would be noticed.
    d.markersColor = QStringLiteral("DarkGoldenrod1");
    d.axesColors = QStringLiteral("grey");
    ChartConfig c = chartResolveConfig(d);
    QCOMPARE(c.tooltipColor, QStringLiteral("DarkGoldenrod1"));
    QCOMPARE(c.gridColor, QStringLiteral("grey"));

    // Explicit colours win over the derived ones. They are chosen to differ from the marker and
    // axes colours set above, which stay in force.
    d.toolTipColor = QStringLiteral("steelblue");
    d.gridColor = QStringLiteral("red");
    c = chartResolveConfig(d);
    QCOMPARE(c.tooltipColor, QStringLiteral("steelblue"));
    QCOMPARE(c.gridColor, QStringLiteral("red"));
}

void TestChartGeometry::tickLabels_data()
{
    QTest::addColumn<ChartValues>("values");
    QTest::addColumn<int>("nTicks");
    QTest::addColumn<QStringList>("labels");

    // The maximum is 1.234, found in the middle of the list, and one step is 0.2468: tick 2 gives
    // 0.4936, shown as 0.49, and tick 4 gives 0.9872, shown as 0.99.
    QTest::newRow("1.234 / 5") << ChartValues{0.5, 1.234, 1.0} << 5
                               << QStringList{"0.0", "0.25", "0.49", "0.74", "0.99", "1.23"};
    // 0.125 and 0.375 are exact halves: they go to the even digit.
    QTest::newRow("0.625 / 5") << ChartValues{0.625} << 5
                               << QStringList{"0.0", "0.12", "0.25", "0.38", "0.5", "0.62"};
    // Labels drop a trailing zero but keep one decimal: 2.5 is not padded to 2.50, and 5 is
    // written 5.0.
    QTest::newRow("12.5 / 5") << ChartValues{12.5} << 5
                              << QStringList{"0.0", "2.5", "5.0", "7.5", "10.0", "12.5"};
    // Integer input still gives real labels. The step is 7 / 3, so tick 1 is 2.33, and the last
    // tick reads 7.0 rather than 7.
    QTest::newRow("integer 7 / 3") << ChartValues{std::int64_t{3}, std::int64_t{7}} << 3
                                   << QStringList{"0.0", "2.33", "4.67", "7.0"};
    // The plain maximum, not the largest magnitude; the zero tick keeps its sign.
    QTest::newRow("-3 / 5") << ChartValues{std::int64_t{-5}, std::int64_t{-3}} << 5
                            << QStringList{"-0.0", "-0.6", "-1.2", "-1.8", "-2.4", "-3.0"};
    // With nothing to take a maximum from, the tick count stands in for it: 5 over 5 ticks makes a
    // step of 1.
    QTest::newRow("no values count the ticks")
        << ChartValues{} << 5 << QStringList{"0.0", "1.0", "2.0", "3.0", "4.0", "5.0"};
    // A maximum of zero is not treated like an empty list: the labels stay at 0.0 instead of
    // counting.
    QTest::newRow("all zero") << ChartValues{0.0, std::int64_t{0}} << 2
                              << QStringList{"0.0", "0.0", "0.0"};
    QTest::newRow("one interval") << ChartValues{2.5} << 1 << QStringList{"0.0", "2.5"};
}

void TestChartGeometry::tickLabels()
{
    QFETCH(ChartValues, values);
    QFETCH(int, nTicks);
    QFETCH(QStringList, labels);
    // The tick count is passed here as well because it decides the result for an empty list.
    const ChartValue maxVal = chartLabelMaximum(std::make_shared<ChartValues>(values), nTicks);
    QStringList got;
    // The count is one of intervals, so the loop includes nTicks itself and collects one label
    // more than that, the first at the origin.
    for (int i = 0; i <= nTicks; ++i)
        got << chartTickLabel(maxVal, nTicks, i);
    QCOMPARE(got, labels);
}

void TestChartGeometry::tickCountBelowOneFails_data()
{
    QTest::addColumn<int>("nTicks");
    QTest::newRow("0") << 0;
    QTest::newRow("-2") << -2;
}

void TestChartGeometry::tickCountBelowOneFails()
{
    QFETCH(int, nTicks);
    const ChartConfig c = chartResolveConfig({});
    // The tick count is a divisor, so zero and negative counts are refused with an exception on
    // either axis, and by the label function too, even for tick 0.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, chartTickRecords(c, CHART_AXIS_X, nTicks));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, chartTickRecords(c, CHART_AXIS_Y, nTicks));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, chartTickLabel(std::int64_t{5}, nTicks, 0));
}

void TestChartGeometry::tickRecordsOfChartWindow()
{
    const ChartConfig c = chartResolveConfig(chartWindowDictionary());
    // The axis length is the canvas size less the margin at both ends: 1100 - 2 * 40 for X and 500
    // - 2 * 30 for Y.
    QCOMPARE(chartXAxisDim(c), 1020);
    QCOMPARE(chartYAxisDim(c), 440);
    QList<double> xs, ys;
    for (const ChartTick &t : chartTickRecords(c, CHART_AXIS_X, 5)) {
        // Five intervals over 1020 px are 204 px each, counted from the Y axis at x 40.
        xs << t.x;
        QCOMPARE(t.y, 468.0);   // upper end of the mark, 2 px above the axis
        // The call gets a configuration and a count but no values, so it has no maximum from which
        // to make a label.
        QVERIFY(t.text.isEmpty());
    }
    for (const ChartTick &t : chartTickRecords(c, CHART_AXIS_Y, 5)) {
        // Canvas y grows downwards, so the ticks start at the X axis, 470, and go up by 440 / 5 =
        // 88 px each.
        ys << t.y;
        // The left end of the mark, 2 px outside the Y axis at x 40.
        QCOMPARE(t.x, 38.0);
    }
    // The extra parentheses keep the commas of the braced list from being taken as macro argument
    // separators.
    QCOMPARE(xs, (QList<double>{40, 244, 448, 652, 856, 1060}));
    QCOMPARE(ys, (QList<double>{470, 382, 294, 206, 118, 30}));
}

void TestChartGeometry::getPixels_data()
{
    QTest::addColumn<ChartValue>("val");
    QTest::addColumn<ChartValue>("maxVal");
    QTest::addColumn<double>("pixelMax");
    QTest::addColumn<double>("pixels");

    // The rule is val / maxVal * pixelMax: 5 / 10 * 440 = 220.
    QTest::newRow("5 of 10 over 440") << ChartValue{std::int64_t{5}} << ChartValue{std::int64_t{10}}
                                      << 440.0 << 220.0;
    // A zero maximum gives pixel 0 whatever the value is, so the division never yields infinity or
    // NaN here. The next row holds the integer kind to the same rule.
    QTest::newRow("max 0") << ChartValue{3.5} << ChartValue{0.0} << 440.0 << 0.0;
    QTest::newRow("integer max 0") << ChartValue{std::int64_t{-4}} << ChartValue{std::int64_t{0}}
                                   << 1020.0 << 0.0;
    // Values outside the scale are carried on in proportion: 15 / 10 * 440 = 660, past the end of
    // the axis. Negative values likewise land before its start.
    QTest::newRow("above max, unclamped") << ChartValue{15.0} << ChartValue{10.0} << 440.0
                                          << 660.0;
    QTest::newRow("negative") << ChartValue{-1.0} << ChartValue{4.0} << 440.0 << -110.0;
    QTest::newRow("largest reaches the end") << ChartValue{0.7} << ChartValue{0.7} << 1020.0
                                             << 1020.0;
}

void TestChartGeometry::getPixels()
{
    QFETCH(ChartValue, val);
    QFETCH(ChartValue, maxVal);
    QFETCH(double, pixelMax);
    QFETCH(double, pixels);
    QCOMPARE(chartGetPixels(val, maxVal, pixelMax), pixels);
}

void TestChartGeometry::unscalablePixelIsZeroAndReported()
{
    CoutCapture out;
    // The quotient overflows a double to infinity. The result must still be a finite pixel, so it
    // becomes 0, as does the NaN below.
    QCOMPARE(chartGetPixels(1e308, 1e-300, 440.0), 0.0);
    QCOMPARE(chartGetPixels(std::numeric_limits<double>::quiet_NaN(), 1.0, 440.0), 0.0);
    // The capture spans both calls, so this asks for some message on standard output, not for one
    // per call or a given wording.
    QVERIFY(!out.text().empty());
}

void TestChartGeometry::mirrors()
{
    const ChartConfig c = chartResolveConfig(chartWindowDictionary());
    // The Y mirror is height - margin - pixel: a distance of 0 from the X axis lies at 500 - 30 =
    // 470, and the full axis length of 440 at 30.
    QCOMPARE(chartMirrorYPixel(c, 0), 470.0);
    QCOMPARE(chartMirrorYPixel(c, chartYAxisDim(c)), 30.0);
    // No clamping: 470 - 500 falls above the canvas.
    QCOMPARE(chartMirrorYPixel(c, c.height), -30.0);
    // The X mirror leaves the margin out: 1100 - 100 = 1000.
    QCOMPARE(chartMirrorX(c, 100), 1000.0);
}

void TestChartGeometry::valueText_data()
{
    QTest::addColumn<ChartValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.234") << ChartValue{1.234} << "1.23";
    QTest::newRow("2.0") << ChartValue{2.0} << "2.0";
    QTest::newRow("1.5") << ChartValue{1.5} << "1.5";
    // An integer value keeps its form without decimals, unlike the real 2.0 above and unlike tick
    // labels, which are real even for integer input.
    QTest::newRow("integer 7") << ChartValue{std::int64_t{7}} << "7";
    QTest::newRow("integer -12") << ChartValue{std::int64_t{-12}} << "-12";
    QTest::newRow("tie to even 0.125") << ChartValue{0.125} << "0.12";
    // The double nearest to 2.675 is slightly smaller than it, so this is no tie and rounds down.
    // Rounding must work on the exact binary value, not on the decimal digits as typed.
    QTest::newRow("2.675 is below the half") << ChartValue{2.675} << "2.67";
    // The sign survives rounding to zero.
    QTest::newRow("small negative") << ChartValue{-0.001} << "-0.0";
}

void TestChartGeometry::valueText()
{
    QFETCH(ChartValue, value);
    QFETCH(QString, text);
    QCOMPARE(chartValueText(value), text);
}

void TestChartGeometry::toolTipText()
{
    // Each coordinate is formatted by its own kind, and the blanks at both ends are part of the
    // text.
    QCOMPARE(chartToolTipText(1.234, 2.0), QStringLiteral(" ( X=1.23, Y=2.0 ) "));
    QCOMPARE(chartToolTipText(std::int64_t{7}, 0.5), QStringLiteral(" ( X=7, Y=0.5 ) "));
}

void TestChartGeometry::hitMarker_data()
{
    QTest::addColumn<double>("px");
    QTest::addColumn<double>("py");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("hit");   // -1: none

    // Markers at (100, 200), (106, 200) and (300, 50).
    QTest::newRow("centre") << 100.0 << 200.0 << 3 << 0;
    // The hit area is a square with its border included. This point is about 5.7 px away in a
    // straight line, yet 4 px on each axis is enough.
    QTest::newRow("4 px off in x and y") << 96.0 << 196.0 << 3 << 0;
    QTest::newRow("5 px left") << 95.0 << 200.0 << 3 << -1;
    QTest::newRow("5 px below") << 100.0 << 205.0 << 3 << -1;
    QTest::newRow("5 px right of 0 is 1 px from 1") << 105.0 << 200.0 << 3 << 1;
    // Three pixels from both marker 0 and marker 1: the first match is taken, with no search for
    // the nearest.
    QTest::newRow("within both: lowest index") << 103.0 << 200.0 << 3 << 0;
    QTest::newRow("far marker") << 304.0 << 46.0 << 3 << 2;
    // The point sits exactly on marker 2, but a count of 2 admits indexes 0 and 1 only.
    QTest::newRow("beyond the counted points") << 300.0 << 50.0 << 2 << -1;
    QTest::newRow("no points") << 100.0 << 200.0 << 0 << -1;
}

void TestChartGeometry::hitMarker()
{
    QFETCH(double, px);
    QFETCH(double, py);
    QFETCH(int, count);
    QFETCH(int, hit);
    const std::vector<QPointF> markersXY{{100, 200}, {106, 200}, {300, 50}};
    const auto got = chartHitMarker(markersXY, static_cast<std::size_t>(count), px, py);
    // An empty result is mapped to -1 so that a miss fits the same integer column as an index.
    QCOMPARE(got ? static_cast<int>(*got) : -1, hit);
}

void TestChartGeometry::placementSide_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QRectF>("rectangle");
    QTest::addColumn<QPointF>("textNW");

    // Text 150 x 20 on a canvas 1100 wide, marker at y 100: the box goes left from x 950.
    QTest::newRow("far left") << 40.0 << true << QRectF(QPointF(44, 76), QPointF(194, 96))
                              << QPointF(44, 78);
    // The limit is canvas width less text width, 1100 - 150 = 950, with the margin left out. The
    // box starts 4 px right of the marker, and the text 2 px below the top of the box.
    QTest::newRow("just below the limit")
        << 949.5 << true << QRectF(QPointF(953.5, 76), QPointF(1103.5, 96)) << QPointF(953.5, 78);
    // The limit itself already counts as left. The box then runs from 950 - 150 - 4 = 796 to 950 +
    // 4 = 954, while the text starts at 950 - 150 = 800.
    QTest::newRow("on the limit") << 950.0 << false << QRectF(QPointF(796, 76), QPointF(954, 96))
                                  << QPointF(800, 78);
    QTest::newRow("last tick") << 1060.0 << false
                               << QRectF(QPointF(906, 76), QPointF(1064, 96)) << QPointF(910, 78);
}

void TestChartGeometry::placementSide()
{
    QFETCH(double, x);
    QFETCH(bool, right);
    QFETCH(QRectF, rectangle);
    QFETCH(QPointF, textNW);
    const ChartToolTipPlacement p = chartToolTipPlacement(x, 100, 150, 20, 1100);
    QCOMPARE(p.right, right);
    QCOMPARE(p.rectangle, rectangle);
    QCOMPARE(p.textNW, textNW);
}

// No application object is created, so nothing tested here may need fonts, widgets or an event
// loop.
QTEST_APPLESS_MAIN(TestChartGeometry)
#include "tst_chart_geometry.moc"
