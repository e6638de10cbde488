// The curve, its markers and the clearing between pictures.
#include "charts/gui/Charts.h"

#include "support_chart.h"

#include <QtTest>

#include <algorithm>
#include <stdexcept>

// Draws curves on a real chart inside a ChartHost and compares the resulting canvas items with the
// ids and positions the chart recorded. A test hands over values through redraw, or calls
// setValues and plotChart itself, then inspects lines, markers and markersXY. Those records are
// what clearChart works from, so the later tests check that they stay complete after a failure and
// that repeated drawing does not pile up items. Each test builds its own host, so no canvas is
// shared between them.
Q_DECLARE_METATYPE(ChartValuesPtr)

namespace {

// Changes the marker kind alone, so scales and margins stay those of the chart window and pixel
// positions can be compared between tests.
ChartDictionary withMarkers(int type)
{
    ChartDictionary d = chartWindowDictionary();
    d.withMarkers = type;
    return d;
}

} // namespace

class TestChartPlot : public QObject {
    Q_OBJECT

private slots:
    void pointsMapOntoTheScales();
    void markerCounts_data();
    void markerCounts();
    void markerExtents();
    void degenerateValues_data();
    void degenerateValues();
    void emptyValuesDrawNothing();
    void shorterYSequenceFailsInsteadOfReadingPast();
    void clearChartLeavesAxisLinesAlone();
    void clearChartTwice();
    void manyRedrawsLeaveNothingBehind();
};

void TestChartPlot::pointsMapOntoTheScales()
{
    ChartHost h(chartWindowDictionary());
    // Joined in the given order, never sorted: the curve turns back.
    h.redraw(chartValues({0, 5, 10, 2.5}), chartInts({0, 22, 44, 11}));
    Chart &c = *h.chart;
    const std::vector<QPointF> expected{{40, 470}, {550, 250}, {1060, 30}, {295, 360}};
    QCOMPARE(c.markersXY, expected);
    // Four points are joined by three segments; the curve is not closed.
    QCOMPARE(c.lines.size(), std::size_t{3});
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const CanvasItem &seg = h.item(c.lines[i]);
        QCOMPARE(seg.coords, (std::vector<QPointF>{expected[i], expected[i + 1]}));
        QCOMPARE(seg.fill, QStringLiteral("steelblue"));
    }
    // Each point's segment lies under its marker.
    const auto items = h.canvas().items();
    // items() lists the canvas from bottom to top, so a larger position means drawn over the
    // other.
    auto pos = [&](int id) {
        return std::find_if(items.begin(), items.end(), [&](const CanvasItem &it) {
                   return it.id == id;
               }) - items.begin();
    };
    // Marker 1 is checked against both segments that meet there: segment 1, which leaves the
    // point, has to be drawn before the marker as well.
    QVERIFY(pos(c.markers[1]) > pos(c.lines[0]) && pos(c.markers[1]) > pos(c.lines[1]));
}

void TestChartPlot::markerCounts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("positions");
    // A cross is two strokes, so four points give eight canvas items but still one recorded
    // position each. An index into markersXY is therefore a point index, while one into markers is
    // not.
    QTest::newRow("cross") << CHART_MARKERTYPE_CROSS << 8 << 4;
    QTest::newRow("circle") << CHART_MARKERTYPE_CIRCLE << 4 << 4;
    // Without markers no positions are recorded either, which leaves a click nothing to hit. The
    // curve itself is unaffected.
    QTest::newRow("none") << CHART_MARKERTYPE_NONE << 0 << 0;
}

void TestChartPlot::markerCounts()
{
    QFETCH(int, type);
    QFETCH(int, items);
    QFETCH(int, positions);
    ChartHost h(withMarkers(type));
    h.redraw(chartValues({1, 2, 3, 4}), chartValues({4, 3, 2, 1}));
    QCOMPARE(static_cast<int>(h.chart->markers.size()), items);
    QCOMPARE(static_cast<int>(h.chart->markersXY.size()), positions);
    QCOMPARE(h.chart->lines.size(), std::size_t{3});
}

void TestChartPlot::markerExtents()
{
    ChartHost h({});
    Chart &c = *h.chart;
    // Called directly with pixel coordinates, so no values or scales are involved.
    c.drawMarker(100, 200, CHART_MARKERTYPE_CIRCLE, QStringLiteral("red"));
    const CanvasItem &circle = h.item(c.markers.at(0));
    QCOMPARE(circle.kind, CanvasItem::Kind::Oval);
    // The extent is 4 px to each side of the centre, the same reach that the hit test accepts.
    QCOMPARE(circle.coords, (std::vector<QPointF>{{96, 196}, {104, 204}}));
    QCOMPARE(circle.fill, QStringLiteral("red"));
    QCOMPARE(circle.outline, QStringLiteral("black"));

    c.drawMarker(100, 200, CHART_MARKERTYPE_CROSS, QStringLiteral("grey"));
    // Items are appended: index 0 is the circle from above, 1 the horizontal stroke and 2 the
    // vertical one.
    QCOMPARE(h.item(c.markers.at(1)).coords, (std::vector<QPointF>{{96, 200}, {104, 200}}));
    QCOMPARE(h.item(c.markers.at(2)).coords, (std::vector<QPointF>{{100, 196}, {100, 204}}));
    QCOMPARE(h.item(c.markers.at(2)).fill, QStringLiteral("grey"));

    c.drawMarker(1, 1, 7, QStringLiteral("red"));   // unknown kind: nothing drawn or recorded
    QCOMPARE(c.markers.size(), std::size_t{3});
    // Two markers at the same place are both recorded; positions are not merged.
    QCOMPARE(c.markersXY, (std::vector<QPointF>{{100, 200}, {100, 200}}));
}

void TestChartPlot::degenerateValues_data()
{
    QTest::addColumn<ChartValuesPtr>("xs");
    QTest::addColumn<ChartValuesPtr>("ys");
    QTest::addColumn<QList<QPointF>>("points");
    // A single value is its own maximum, so it lands at the far end of both scales.
    QTest::newRow("one point at the far end") << chartValues({3.5}) << chartValues({2})
                                              << QList<QPointF>{{1060, 30}};
    // The X maximum is 0, which scales to pixel 0 and hence to the Y axis at x 40, instead of
    // dividing by zero.
    QTest::newRow("one point at 0 sits on the Y axis")
        << chartInts({0}) << chartValues({2}) << QList<QPointF>{{40, 30}};
    QTest::newRow("all y 0 lie on the X axis")
        << chartValues({1, 2}) << chartInts({0, 0}) << QList<QPointF>{{550, 470}, {1060, 470}};
    // The maxima are 1 and 2, so -1 becomes 40 - 1020 = -980 and -2 becomes 470 + 440 = 910. Both
    // lie outside the canvas and are recorded unclamped.
    QTest::newRow("negative values cross the axes")
        << chartValues({-1, 1}) << chartValues({-2, 2}) << QList<QPointF>{{-980, 910}, {1060, 30}};
}

void TestChartPlot::degenerateValues()
{
    QFETCH(ChartValuesPtr, xs);
    QFETCH(ChartValuesPtr, ys);
    QFETCH(QList<QPointF>, points);
    ChartHost h(chartWindowDictionary());
    h.redraw(xs, ys);
    QCOMPARE(QList<QPointF>(h.chart->markersXY.begin(), h.chart->markersXY.end()), points);
    // A single point gives no segment. Each row needs at least one point, as the subtraction would
    // otherwise wrap to a huge size.
    QCOMPARE(h.chart->lines.size(), static_cast<std::size_t>(points.size() - 1));
}

void TestChartPlot::emptyValuesDrawNothing()
{
    ChartHost h(chartWindowDictionary());
    h.redraw(chartValues({}), chartValues({1, 2}));
    QVERIFY(h.chart->lines.empty() && h.chart->markers.empty() && h.chart->markersXY.empty());
    // The reverse case: X has points and Y has none. This ends quietly, unlike a Y sequence that
    // is merely too short, which throws in the next test.
    h.chart->setValues(std::nullopt, chartValues({1, 2}), chartValues({}));
    h.chart->plotChart();
    QVERIFY(h.chart->lines.empty() && h.chart->markers.empty());
}

void TestChartPlot::shorterYSequenceFailsInsteadOfReadingPast()
{
    ChartHost h(chartWindowDictionary());
    h.chart->setValues(std::nullopt, chartValues({1, 2, 3}), chartValues({1, 2}));
    h.chart->drawAxes();
    // X sets the number of points. Point 0 draws its segment to point 1 and then its marker; point
    // 1 needs the third y for its segment, and that read throws. One segment and one position
    // remain.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, h.chart->plotChart());
    // What was drawn before the failure stays recorded, so the next clearChart removes it.
    QCOMPARE(h.chart->lines.size(), std::size_t{1});
    QCOMPARE(h.chart->markersXY.size(), std::size_t{1});
}

void TestChartPlot::clearChartLeavesAxisLinesAlone()
{
    ChartHost h(chartWindowDictionary());
    h.redraw(chartValues({1, 2, 3}), chartValues({3, 1, 2}));
    Chart &c = *h.chart;
    c.clearChart();
    // The two axis lines are the items meant to survive; labels, ticks, grid, curve and markers
    // are gone.
    QCOMPARE(h.canvas().itemCount(), 2);
    QVERIFY(h.canvas().contains(*c.xAxis) && h.canvas().contains(*c.yAxis));
    // The ids of deleted items must be dropped too, or a later clear would work on ids that no
    // longer exist.
    QVERIFY(!c.xLabel && !c.yLabel);
    QVERIFY(c.markers.empty() && c.markersXY.empty() && c.lines.empty());
    QVERIFY(c.xTicksLines.empty() && c.yTicksValues.empty());
    QCOMPARE(c.xValues->size(), std::size_t{3});   // the values stay for the next drawing
}

void TestChartPlot::clearChartTwice()
{
    ChartHost h(withMarkers(CHART_MARKERTYPE_CROSS));
    h.redraw(chartValues({1, 2}), chartValues({1, 2}));
    h.chart->clearChart();
    // The second call finds empty records and must neither fail nor touch the axis lines.
    h.chart->clearChart();
    QCOMPARE(h.canvas().itemCount(), 2);
}

void TestChartPlot::manyRedrawsLeaveNothingBehind()
{
    ChartHost h(chartWindowDictionary());
    h.redraw(chartValues({1, 2, 3}), chartValues({1, 2, 3}));
    // The baseline is the item count after one full drawing. It holds for later drawings because
    // the number of points stays at three.
    const int oneDrawing = h.canvas().itemCount();
    // The third x runs from 3 to 52, so the X scale changes in each round and old items could not
    // be mistaken for new ones at the same place.
    for (int i = 0; i < 50; ++i)
        h.redraw(chartValues({1, 2, 3.0 + i}), chartValues({1, 2, 3}));
    QCOMPARE(h.canvas().itemCount(), oneDrawing);
    h.chart->clearChart();
    // Grey is the grid colour in this configuration. The axis lines are the items left to look at
    // and have another colour.
    for (const CanvasItem &it : h.itemsOfKind(CanvasItem::Kind::Line))
        QVERIFY2(it.fill != QStringLiteral("grey"), "a grid line stayed behind");
    QCOMPARE(h.canvas().itemCount(), 2);
}

// The chart is a widget, so this test needs the full application object that this macro creates.
QTEST_MAIN(TestChartPlot)
#include "tst_chart_plot.moc"
