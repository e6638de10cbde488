// The chart widget as built and redrawn: frames, legend, bindings, axis lines, ticks, tick
// values, captions and grid on the canvas; values handed in as pairs or shared sequences.
#include "charts/gui/Charts.h"

#include "support_chart.h"

#include "widgets/TkWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

#include <stdexcept>

namespace {

// The start point is enough for an X tick, since a vertical line has the same x at both ends.
QList<double> lineXs(const ChartHost &h, const std::vector<int> &ids)
{
    QList<double> out;
    for (int id : ids)
        out << h.item(id).coords.at(0).x();
    return out;
}

// The counterpart for Y ticks, whose horizontal lines have one y from end to end.
QList<double> lineYs(const ChartHost &h, const std::vector<int> &ids)
{
    QList<double> out;
    for (int id : ids)
        out << h.item(id).coords.at(0).y();
    return out;
}

QStringList texts(const ChartHost &h, const std::vector<int> &ids)
{
    QStringList out;
    for (int id : ids)
        out << h.item(id).text;
    return out;
}

QList<QPointF> places(const ChartHost &h, const std::vector<int> &ids)
{
    QList<QPointF> out;
    for (int id : ids)
        out << h.item(id).coords.at(0);
    return out;
}

// Position of an item in the canvas list, or -1 when it is not there. Later items are painted over
// earlier ones, so the larger index lies on top.
int indexOf(const ChartHost &h, int id)
{
    int i = 0;
    for (const CanvasItem &it : h.canvas().items()) {
        if (it.id == id)
            return i;
        ++i;
    }
    return -1;
}

} // namespace

// Each test builds its own hosts and shares no state with the others, so the slots may run in any
// order.
class TestChartAxes : public QObject {
    Q_OBJECT

private slots:
    void emptyConfigurationDrawsDefaultChart();
    void chartWindowGeometry();
    void captionCornerFollowsMargin_data();
    void captionCornerFollowsMargin();
    void gridLinesStackOverAndUnderAxes();
    void bindings_data();
    void bindings();
    void legendKeepsItsCaptions();
    void notBlankScalesToPairsWithoutCurve();
    void setValuesForms();
    void sharedSequenceIsKeptAlive();
    void tickCountBelowOneFailsAfterAxisLine();
    void redrawsKeepOneLinePerAxis();
};

void TestChartAxes::emptyConfigurationDrawsDefaultChart()
{
    ChartHost h({});
    Chart &c = *h.chart;
    // A drawing of 500 x 500 plus the one-pixel focus ring on each side.
    QCOMPARE(h.canvas().size(), QSize(502, 502));
    QCOMPARE(h.canvas().background(), QStringLiteral("white"));
    QCOMPARE(h.canvas().highlightColor(), QStringLiteral("gainsboro"));

    const CanvasItem &xAxis = h.item(*c.xAxis);
    // Canvas y grows downwards, so the axes meet at the lower left, 50 px in from the left and 50
    // px up from the bottom edge. Both lines run on to the canvas edge.
    QCOMPARE(xAxis.coords, (std::vector<QPointF>{{50, 450}, {500, 450}}));
    QCOMPARE(xAxis.fill, QStringLiteral("steelblue"));
    QCOMPARE(xAxis.width, 1.0);
    QCOMPARE(h.item(*c.yAxis).coords, (std::vector<QPointF>{{50, 450}, {50, 0}}));

    const CanvasItem &xCap = h.item(*c.xLabel);
    QCOMPARE(xCap.text, QStringLiteral("xLabel"));
    // One pixel inside the right edge; the "ne" anchor makes the text extend left and down from
    // this point.
    QCOMPARE(xCap.coords.at(0), QPointF(499, 420));
    QCOMPARE(xCap.anchor, QStringLiteral("ne"));
    QCOMPARE(xCap.fill, QStringLiteral("steelblue"));
    const CanvasItem &yCap = h.item(*c.yLabel);
    QCOMPARE(yCap.text, QStringLiteral("yLabel"));
    QCOMPARE(yCap.coords.at(0), QPointF(51, 5));
    QCOMPARE(yCap.anchor, QStringLiteral("nw"));

    // One interval per axis, labelled by the tick count while there are no values.
    QCOMPARE(texts(h, c.xTicksValues), (QStringList{"0.0", "1.0"}));
    // With no values to scale to, the last label is the number of intervals, here 1.
    QCOMPARE(texts(h, c.yTicksValues), (QStringList{"0.0", "1.0"}));
    QVERIFY(c.gridLinesX.empty() && c.gridLinesY.empty());
    QVERIFY(!c.legendFrame);
    QVERIFY(c.markers.empty() && c.lines.empty());
    for (const char *seq : {"<ButtonPress-1>", "<Left>", "<Right>"})
        QVERIFY(!tk::isBound(c.drawingArea, QString::fromLatin1(seq)));

    // Frames: container at (0, 0) of the caller's grid, canvas in column 1.
    auto *parentGrid = qobject_cast<QGridLayout *>(h.window->layout());
    QVERIFY(parentGrid);
    // getItemPosition() reports row before column, while the points compared below are written as
    // column, row: (2, 1) is column 2, row 1.
    int row, col, rs, cs;
    parentGrid->getItemPosition(parentGrid->indexOf(c.containerFrame), &row, &col, &rs, &cs);
    QCOMPARE(QPoint(col, row), QPoint(0, 0));
    auto *grid = qobject_cast<QGridLayout *>(c.containerFrame->layout());
    grid->getItemPosition(grid->indexOf(c.chartFrame), &row, &col, &rs, &cs);
    QCOMPARE(QPoint(col, row), QPoint(1, 0));
    grid->getItemPosition(grid->indexOf(c.xLabelFrame), &row, &col, &rs, &cs);
    QCOMPARE(QPoint(col, row), QPoint(2, 1));
}

void TestChartAxes::chartWindowGeometry()
{
    ChartHost h(chartWindowDictionary());
    h.redraw(chartValues({0, 0.5, 1.234}), chartInts({0, 7, 3}));
    Chart &c = *h.chart;
    // The scaled length leaves the margin free at both ends: 1100 - 2 * 40 = 1020 across and 500 -
    // 2 * 30 = 440 upwards. The axis lines themselves are longer, as they reach the canvas edge.
    QCOMPARE(c.xAxisDim, 1020);
    QCOMPARE(c.yAxisDim, 440);
    QCOMPARE(h.item(*c.xAxis).coords, (std::vector<QPointF>{{40, 470}, {1100, 470}}));
    QCOMPARE(h.item(*c.yAxis).coords, (std::vector<QPointF>{{40, 470}, {40, 0}}));

    // Five intervals over 1020 px are 204 px each, starting at x = 40 and ending at 1060.
    QCOMPARE(lineXs(h, c.xTicksLines), (QList<double>{40, 244, 448, 652, 856, 1060}));
    QCOMPARE(h.item(c.xTicksLines.front()).coords,
             (std::vector<QPointF>{{40, 468}, {40, 472}}));   // crosses the axis, 2 px each side
    // Five intervals over 440 px are 88 px each, counted upwards from the axis at 470, so the y
    // values fall.
    QCOMPARE(lineYs(h, c.yTicksLines), (QList<double>{470, 382, 294, 206, 118, 30}));
    QCOMPARE(h.item(c.yTicksLines.back()).coords, (std::vector<QPointF>{{38, 30}, {42, 30}}));

    // The step is 1.234 / 5 = 0.2468, and each label is rounded from its own multiple: 0.4936
    // gives "0.49" and 0.9872 gives "0.99". Adding up rounded steps would drift to 1.25 at the
    // end.
    QCOMPARE(texts(h, c.xTicksValues),
             (QStringList{"0.0", "0.25", "0.49", "0.74", "0.99", "1.23"}));
    // The scale follows the largest value, 7, although it is not the last one. Integer values
    // still give labels with a decimal.
    QCOMPARE(texts(h, c.yTicksValues), (QStringList{"0.0", "1.4", "2.8", "4.2", "5.6", "7.0"}));
    for (const QPointF &p : places(h, c.xTicksValues))
        QCOMPARE(p.y(), 480.0);
    for (const QPointF &p : places(h, c.yTicksValues))
        QCOMPARE(p.x(), 24.0);
    QCOMPARE(h.item(c.xTicksValues.front()).anchor, QStringLiteral("center"));
    // After both axes only the Y records remain, each with its label.
    QVERIFY(c.xTicks.empty());
    // Five intervals have six ticks, because the one at zero counts too.
    QCOMPARE(c.yTicks.size(), std::size_t{6});
    QCOMPARE(c.yTicks.back().text, QStringLiteral("7.0"));

    QCOMPARE(h.item(*c.xLabel).coords.at(0), QPointF(1099, 450));
    QCOMPARE(h.item(*c.xLabel).text, QStringLiteral("Time [s]"));
    QCOMPARE(h.item(*c.yLabel).coords.at(0), QPointF(41, 5));
    QCOMPARE(h.item(*c.yLabel).text, QStringLiteral("Torque [Nm]"));

    // Vertical grid lines run from the axis up past the top edge, horizontal ones to the right.
    QCOMPARE(h.item(c.gridLinesY.back()).coords, (std::vector<QPointF>{{1060, 470}, {1060, -30}}));
    // The lists are named after the axis their lines run along: gridLinesX holds the horizontal
    // lines, one for each Y tick, and gridLinesY the vertical ones, one for each X tick.
    QCOMPARE(h.item(c.gridLinesX.back()).coords, (std::vector<QPointF>{{40, 30}, {1100, 30}}));
    QCOMPARE(h.item(c.gridLinesX.back()).fill, QStringLiteral("grey"));
}

void TestChartAxes::captionCornerFollowsMargin_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<double>("y");
    // The expected heights fit 500 - 1.5 * margin - 5: a margin of 30 gives 450 and one of 31
    // gives 448.5. The odd margin shows that the half pixel is kept and not cut off by integer
    // division.
    QTest::newRow("30") << 30 << 450.0;
    QTest::newRow("31: a real half") << 31 << 448.5;
}

void TestChartAxes::captionCornerFollowsMargin()
{
    QFETCH(int, margin);
    QFETCH(double, y);
    ChartDictionary d = chartWindowDictionary();
    d.xAxisVerticalMargin = margin;
    ChartHost h(d);
    QCOMPARE(h.item(*h.chart->xLabel).coords.at(0), QPointF(1099, y));
}

void TestChartAxes::gridLinesStackOverAndUnderAxes()
{
    ChartHost h(chartWindowDictionary());
    Chart &c = *h.chart;
    // Y tick 0's grid line lies on the X axis and over it; the Y axis lies over X tick 0's.
    const CanvasItem &floor = h.item(c.gridLinesX.front());
    // The two lines cover each other exactly, so the order on the canvas decides which colour is
    // seen.
    QCOMPARE(floor.coords, h.item(*c.xAxis).coords);
    QVERIFY(indexOf(h, c.gridLinesX.front()) > indexOf(h, *c.xAxis));
    QCOMPARE(h.item(c.gridLinesY.front()).coords.at(0), QPointF(40, 470));
    // The X axis is drawn with its grid before the Y axis is, which puts the later axis line on
    // top.
    QVERIFY(indexOf(h, *c.yAxis) > indexOf(h, c.gridLinesY.front()));
}

void TestChartAxes::bindings_data()
{
    // An optional keeps an absent marker setting apart from an explicit "none"; both must leave
    // the canvas without handlers.
    QTest::addColumn<std::optional<int>>("markers");
    QTest::addColumn<bool>("toolTip");
    QTest::addColumn<bool>("bound");
    QTest::newRow("markers absent") << std::optional<int>() << true << false;
    QTest::newRow("markers none") << std::optional<int>(CHART_MARKERTYPE_NONE) << true << false;
    QTest::newRow("circle without tool-tip") << std::optional<int>(CHART_MARKERTYPE_CIRCLE)
                                             << false << false;
    QTest::newRow("circle with tool-tip") << std::optional<int>(CHART_MARKERTYPE_CIRCLE) << true
                                          << true;
    QTest::newRow("cross with tool-tip") << std::optional<int>(CHART_MARKERTYPE_CROSS) << true
                                         << true;
}

void TestChartAxes::bindings()
{
    QFETCH(std::optional<int>, markers);
    QFETCH(bool, toolTip);
    QFETCH(bool, bound);
    ChartDictionary d;
    d.withMarkers = markers;
    d.withToolTip = toolTip;
    ChartHost h(d);
    // The mouse button and both arrow keys are bound together or not at all, and binding takes a
    // real marker type as well as the tool-tip.
    for (const char *seq : {"<ButtonPress-1>", "<Left>", "<Right>"})
        QCOMPARE(tk::isBound(h.chart->drawingArea, QString::fromLatin1(seq)), bound);
    // The canvas outlives the chart in its window; the handlers go with the chart.
    h.chart.reset();
    // The canvas is looked up through the window because the chart that pointed to it is gone. A
    // handler left behind would call into a destroyed chart.
    QVERIFY(!tk::isBound(h.window->findChild<ChartCanvas *>(), QStringLiteral("<Left>")));
}

void TestChartAxes::legendKeepsItsCaptions()
{
    ChartDictionary d;
    d.withLegend = true;
    d.xLabelTxt = QStringLiteral("Angle [deg]");
    d.yLabelTxt = QStringLiteral("Torque [Nm]");
    ChartHost h(d);
    Chart &c = *h.chart;
    QVERIFY(c.legendFrame);
    QCOMPARE(c.legendFrame->title(), QStringLiteral("LEGEND"));
    auto *grid = qobject_cast<QGridLayout *>(c.containerFrame->layout());
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(c.legendFrame), &row, &col, &rs, &cs);
    // The legend has a column of its own, to the right of the canvas in column 1.
    QCOMPARE(QPoint(col, row), QPoint(3, 0));
    QCOMPARE(c.legend_XLabel->text(), QStringLiteral("Angle [deg]"));
    QCOMPARE(c.legend_YLabel->text(), QStringLiteral("Torque [Nm]"));

    // New captions reach the axes at the next drawing only, and never the legend.
    c.setChartLabels(QStringLiteral("Time [s]"), QStringLiteral("Torque [lbf.in]"));
    // Setting captions stores them for later; the text item on the canvas is still the one from
    // the first drawing.
    QCOMPARE(h.item(*c.xLabel).text, QStringLiteral("Angle [deg]"));
    h.redraw(chartValues({1}), chartValues({1}), QStringLiteral("Time [s]"),
             QStringLiteral("Torque [lbf.in]"));
    QCOMPARE(h.item(*c.xLabel).text, QStringLiteral("Time [s]"));
    QCOMPARE(h.item(*c.yLabel).text, QStringLiteral("Torque [lbf.in]"));
    // The legend labels were filled when the chart was built, and the redraw cycle does not touch
    // them.
    QCOMPARE(c.legend_XLabel->text(), QStringLiteral("Angle [deg]"));
}

void TestChartAxes::notBlankScalesToPairsWithoutCurve()
{
    ChartDictionary d;
    d.blank = false;
    d.xTicks = 5;
    d.withMarkers = CHART_MARKERTYPE_CROSS;
    // The pairs mix floating x values with integer y values. The largest x, 12.5, over five
    // intervals gives steps of 2.5, while y has the default single interval from 0 to 3.
    ChartHost h(d, ChartPoints{{0.0, std::int64_t{1}}, {12.5, std::int64_t{3}}});
    Chart &c = *h.chart;
    QCOMPARE(texts(h, c.xTicksValues),
             (QStringList{"0.0", "2.5", "5.0", "7.5", "10.0", "12.5"}));
    QCOMPARE(texts(h, c.yTicksValues), (QStringList{"0.0", "3.0"}));
    // Building the chart uses the pairs for the scale alone, so there is no curve or marker even
    // though a marker type is set.
    QVERIFY(c.lines.empty() && c.markers.empty());

    // Values given to a blank chart are not read.
    ChartHost blank({}, ChartPoints{{5.0, 5.0}});
    // This configuration keeps the default for blank, so the pair is dropped and the chart starts
    // empty.
    QVERIFY(blank.chart->xValues->empty());
}

void TestChartAxes::setValuesForms()
{
    ChartHost h({});
    Chart &c = *h.chart;
    c.setValues(ChartPoints{{1.0, 2.0}, {3.0, 4.0}});
    // A second call with pairs adds to the values already there instead of replacing them.
    c.setValues(ChartPoints{{std::int64_t{5}, 6.0}});
    // The 5 is expected as an integer, so setValues() must not turn it into a double.
    QCOMPARE(*c.xValues, (ChartValues{1.0, 3.0, std::int64_t{5}}));
    QCOMPARE(*c.yValues, (ChartValues{2.0, 4.0, 6.0}));

    // Pairs win over sequences; one sequence alone changes nothing.
    c.setValues(ChartPoints{}, chartValues({9}), chartValues({9}));
    // An empty list of pairs still counts as pairs given. The sequences beside it are ignored and
    // the three earlier values stay.
    QCOMPARE(c.xValues->size(), std::size_t{3});
    // A sequence is taken over only together with its partner, or x and y could end up with
    // different lengths.
    c.setValues(std::nullopt, chartValues({9}), nullptr);
    c.setValues(std::nullopt, nullptr, chartValues({9}));
    QCOMPARE(*c.xValues, (ChartValues{1.0, 3.0, std::int64_t{5}}));
    QCOMPARE(*c.yValues, (ChartValues{2.0, 4.0, 6.0}));
}

void TestChartAxes::sharedSequenceIsKeptAlive()
{
    ChartHost h({});
    Chart &c = *h.chart;
    // A weak pointer does not keep the sequence alive, so it can tell whether the chart does.
    std::weak_ptr<ChartValues> watch;
    {
        auto xs = chartValues({1, 2});
        watch = xs;
        c.setValues(std::nullopt, xs, chartValues({3, 4}));
        xs->push_back(10.0);   // the caller's later change is the chart's too
    }
    // The caller's pointer went out of scope with the block, so the chart's share is what keeps
    // the sequence.
    QVERIFY(!watch.expired());
    QCOMPARE(c.xValues->size(), std::size_t{3});
    // The value added after setValues() is now the largest x, so the axis must end at 10.0 and not
    // at 2.0.
    c.drawAxes();
    QCOMPARE(h.item(c.xTicksValues.back()).text, QStringLiteral("10.0"));
}

void TestChartAxes::tickCountBelowOneFailsAfterAxisLine()
{
    ChartDictionary d;
    d.xTicks = 0;
    ChartHost *made = nullptr;
    // The constructor throws before the assignment takes place, so the pointer stays null.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, made = new ChartHost(d));
    QVERIFY(!made);

    ChartHost h(chartWindowDictionary());
    Chart &c = *h.chart;
    const int before = h.canvas().itemCount();
    // Changing the configuration of a finished chart reaches the same check through drawAxis()
    // alone, with a complete earlier drawing on the canvas.
    c.config.yTicksNumber = 0;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.drawAxis(CHART_AXIS_Y));
    QVERIFY(c.xTicks.empty() && c.yTicks.empty() && c.gridLinesX.empty());
    // The axis line is drawn before the tick count is refused, so the throw leaves a valid Y axis
    // behind.
    QCOMPARE(h.item(*c.yAxis).coords.at(1), QPointF(40, 0));
    QCOMPARE(h.canvas().itemCount(), before);   // the new axis line replaced the old one
}

void TestChartAxes::redrawsKeepOneLinePerAxis()
{
    ChartHost h(chartWindowDictionary());
    Chart &c = *h.chart;
    // The constructor has drawn the axes once already, so this is the count for one full drawing.
    const int blankCount = h.canvas().itemCount();
    for (int i = 0; i < 5; ++i) {
        c.clearChart();
        c.drawAxes();
    }
    // Each round must remove as many items as it adds; one leftover per round would show as five
    // extra here.
    QCOMPARE(h.canvas().itemCount(), blankCount);
    int axisLines = 0;
    // Both axes start at (40, 470), so the end point tells them apart. The colour is needed too,
    // because the grey grid line of Y tick 0 has the same coordinates as the X axis.
    for (const CanvasItem &it : h.itemsOfKind(CanvasItem::Kind::Line))
        if (it.fill == QStringLiteral("steelblue") && it.coords.at(0) == QPointF(40, 470) &&
            (it.coords.at(1) == QPointF(1100, 470) || it.coords.at(1) == QPointF(40, 0)))
            ++axisLines;
    QCOMPARE(axisLines, 2);
    QVERIFY(h.canvas().contains(*c.xAxis) && h.canvas().contains(*c.yAxis));
    // The vertical grid ids of every drawing stay listed: 6 drawings x 6 ticks.
    QCOMPARE(c.gridLinesY.size(), std::size_t{36});
    // The horizontal ids start afresh with each drawing, so just the last six are listed.
    QCOMPARE(c.gridLinesX.size(), std::size_t{6});
}

QTEST_MAIN(TestChartAxes)
#include "tst_chart_axes.moc"
