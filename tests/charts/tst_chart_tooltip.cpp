// The value tool-tip: clicks near markers, arrow-key stepping, its text, its box on either side
// of the marker, the highlight, and the cases where the chart must not react.
#include "charts/gui/Charts.h"

#include "support_chart.h"

#include <QtTest>

// Drives the tool-tip through simulated clicks and arrow keys and checks the chart's state against
// its canvas. A click looks for a marker and opens, moves or closes the tool-tip; the arrow keys
// step from the shown marker; a redraw or cancelToolTip closes it. ToolTipChart supplies a drawn
// chart with six points and a shown() check that compares state and item count in one step. Tests
// that need other values or settings use a plain ChartHost instead.
Q_DECLARE_METATYPE(ChartValuesPtr)

namespace {

// Six circle markers on the chart window's canvas, at x 40, 244, ..., 1060.
struct ToolTipChart : ChartHost {
    // Kept as shared pointers so that a test can look up the values behind a marker, or shrink the
    // sequences while the chart still holds them. With a maximum of 10, x 2 lies at 40 + 204 =
    // 244.
    ChartValuesPtr xs = chartInts({0, 2, 4, 6, 8, 10});
    ChartValuesPtr ys = chartValues({0, 1.234, 2.0, 4.0, 2.5, 1.0});
    // Canvas item count without a tool-tip, the baseline for shown(). It stays valid as long as
    // redraws keep the number of points.
    int drawnItems = 0;

    explicit ToolTipChart(const ChartDictionary &d = chartWindowDictionary()) : ChartHost(d)
    {
        // The base class has built the chart and the member initialisers have set both sequences
        // by the time this runs.
        redraw(xs, ys);
        drawnItems = canvas().itemCount();
    }

    // at() throws for an index without a drawn marker, so a wrong index in a test fails instead of
    // reading stray memory.
    QPointF marker(int i) const { return chart->markersXY.at(static_cast<std::size_t>(i)); }

    // Shown index, or -1; fails when the canvas and the chart's state disagree.
    int shown() const
    {
        const Chart &c = *chart;
        // The text id decides whether a tool-tip counts as shown. Without it, highlight and box
        // must be gone as well and the canvas back at its baseline; otherwise -2 is returned,
        // which no test expects.
        if (!c.tooltipText) {
            if (!c.toolTipMarker.empty() || c.tooltipRectangle || canvas().itemCount() != drawnItems)
                return -2;
            return -1;
        }
        // An open tool-tip adds the box, the text and the highlight: 2 + 1 items for a circle, 2 +
        // 2 for a cross. Any other count means that something was left behind or is missing.
        if (c.toolTipMarker.empty() ||
            canvas().itemCount() != drawnItems + 2 + static_cast<int>(c.toolTipMarker.size()))
            return -2;
        return static_cast<int>(c.toolTipMarkerInd);
    }
};

} // namespace

class TestChartToolTip : public QObject {
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void lowestIndexWinsAndCrossIsSearchedOnce();
    void texts_data();
    void texts();
    void boxSideFollowsMeasuredText();
    void crossHighlightCoversMarker();
    void noReactionWithoutMarkersOrToolTip_data();
    void noReactionWithoutMarkersOrToolTip();
    void clickTakesFocus();
    void shrunkValuesAreNeverReadPast();
};

void TestChartToolTip::states_data()
{
    // Actions: "c I DX DY" clicks DX, DY px from marker I; "a X Y" clicks at X, Y; "r" and "l"
    // press Right and Left; "redraw" draws the same picture again.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("shown");   // -1: no tool-tip
    QTest::addColumn<int>("index");   // toolTipMarkerInd afterwards

    QTest::newRow("on a marker") << QStringList{"c 2 0 0"} << 2 << 2;
    // Markers 2 and 3 lie on whole pixels, (448, 250) and (652, 30), so these offsets are exact
    // and test the inclusive border of the hit area.
    QTest::newRow("4 px off in x and y") << QStringList{"c 2 4 -4"} << 2 << 2;
    QTest::newRow("4 px off the other way") << QStringList{"c 3 -4 4"} << 3 << 3;
    // One pixel too far: nothing opens, and the index keeps its initial 0.
    QTest::newRow("5 px off in x") << QStringList{"c 2 5 0"} << -1 << 0;
    QTest::newRow("5 px off in y") << QStringList{"c 2 0 -5"} << -1 << 0;
    // The index alone does not say that a tool-tip is open; it outlives the closing and holds the
    // last marker shown.
    QTest::newRow("off the markers closes, index kept")
        << QStringList{"c 2 0 0", "a 300 100"} << -1 << 2;
    QTest::newRow("keys without a tool-tip") << QStringList{"r", "l"} << -1 << 0;
    // The kept index must not let a key reopen the tool-tip: stepping needs one that is showing.
    QTest::newRow("keys after a miss") << QStringList{"c 3 0 0", "a 300 100", "r"} << -1 << 3;
    QTest::newRow("right steps") << QStringList{"c 2 0 0", "r"} << 3 << 3;
    QTest::newRow("left steps") << QStringList{"c 2 0 0", "l"} << 1 << 1;
    // Stepping stops at both ends and does not wrap round; the tool-tip stays open on the end
    // marker.
    QTest::newRow("left at the first") << QStringList{"c 0 0 0", "l"} << 0 << 0;
    QTest::newRow("right at the last") << QStringList{"c 5 0 0", "r"} << 5 << 5;
    QTest::newRow("right to the end and past") << QStringList{"c 3 0 0", "r", "r", "r"} << 5 << 5;
    QTest::newRow("another marker while shown") << QStringList{"c 1 0 0", "c 4 2 2"} << 4 << 4;
    // A redraw deletes the items of the old picture, so the tool-tip has to go with them even
    // though the values are the same.
    QTest::newRow("redraw closes") << QStringList{"c 2 0 0", "redraw"} << -1 << 2;
    QTest::newRow("keys after a redraw") << QStringList{"c 2 0 0", "redraw", "r"} << -1 << 2;
}

void TestChartToolTip::states()
{
    QFETCH(QStringList, actions);
    QFETCH(int, shown);
    QFETCH(int, index);
    ToolTipChart h;
    for (const QString &a : actions) {
        const QStringList w = a.split(QLatin1Char(' '));
        // The marker position is read when the action runs, so after a redraw it comes from the
        // new picture.
        if (w[0] == QLatin1String("c"))
            h.click(h.marker(w[1].toInt()) + QPointF(w[2].toInt(), w[3].toInt()));
        else if (w[0] == QLatin1String("a"))
            h.click(QPointF(w[1].toInt(), w[2].toInt()));
        else if (w[0] == QLatin1String("r"))
            h.key(Qt::Key_Right);
        else if (w[0] == QLatin1String("l"))
            h.key(Qt::Key_Left);
        else
            h.redraw(h.xs, h.ys);
    }
    QCOMPARE(h.shown(), shown);
    QCOMPARE(static_cast<int>(h.chart->toolTipMarkerInd), index);
    // The tool-tip is anchored at the marker's centre, not at the click, so a click 4 px off gives
    // the same position as an exact one.
    if (shown >= 0) {
        const QPointF m = h.marker(shown);
        QCOMPARE(QPointF(h.chart->toolTipX, h.chart->toolTipY), m);
        QCOMPARE(h.item(*h.chart->tooltipText).text,
                 chartToolTipText(h.xs->at(static_cast<std::size_t>(shown)),
                                  h.ys->at(static_cast<std::size_t>(shown))));
    }
}

void TestChartToolTip::lowestIndexWinsAndCrossIsSearchedOnce()
{
    ChartDictionary d = chartWindowDictionary();
    d.withMarkers = CHART_MARKERTYPE_CROSS;
    ChartHost h(d);
    // The X scale is 1020 px long: x values are pixels right of the Y axis.
    h.redraw(chartInts({0, 6, 1020}), chartInts({1, 1, 1}));
    QCOMPARE(h.chart->markersXY.at(1), QPointF(46, 30));
    // Three pixels from each of the two: the lower index wins.
    h.click(QPointF(43, 30));   // within 4 px of both markers 0 and 1
    QCOMPARE(h.chart->toolTipMarkerInd, std::size_t{0});
    // Three pixels from marker 1 but nine from marker 0, so the tool-tip moves on. The highlight
    // is then two strokes, not four: the previous one was removed.
    h.click(QPointF(49, 33));
    QCOMPARE(h.chart->toolTipMarkerInd, std::size_t{1});
    QCOMPARE(h.chart->toolTipMarker.size(), std::size_t{2});
    const int withTip = h.canvas().itemCount();
    // Nine pixels right of marker 1, outside its reach of 4.
    h.click(QPointF(55, 30));   // misses both crosses: nothing shown
    QVERIFY(!h.chart->tooltipText);
    QCOMPARE(h.canvas().itemCount(), withTip - 4);   // box, text and both strokes gone
}

void TestChartToolTip::texts_data()
{
    QTest::addColumn<ChartValuesPtr>("xs");
    QTest::addColumn<ChartValuesPtr>("ys");
    QTest::addColumn<QString>("text");
    QTest::newRow("reals") << chartValues({1.234}) << chartValues({2.0}) << " ( X=1.23, Y=2.0 ) ";
    // The integer keeps its form without decimals, and 0.125 is a tie that goes to the even digit.
    QTest::newRow("integer") << chartInts({7}) << chartValues({0.125}) << " ( X=7, Y=0.12 ) ";
}

void TestChartToolTip::texts()
{
    QFETCH(ChartValuesPtr, xs);
    QFETCH(ChartValuesPtr, ys);
    QFETCH(QString, text);
    ChartHost h(chartWindowDictionary());
    h.redraw(xs, ys);
    // A single point always has a marker at index 0, so the click can aim at its recorded
    // position.
    h.click(h.chart->markersXY.at(0));
    QVERIFY(h.chart->tooltipText);
    QCOMPARE(h.item(*h.chart->tooltipText).text, text);
}

void TestChartToolTip::boxSideFollowsMeasuredText()
{
    ToolTipChart h;
    Chart &c = *h.chart;
    const double m = CHART_TOOLTIP_RECTANGLE_MARGIN;
    // The first and last markers, at x 40 and x 1060, put the box on different sides. The second
    // click also replaces the first tool-tip, so the items are looked up afresh in each round.
    for (int i : {0, 5}) {
        h.click(h.marker(i));
        const QPointF at = h.marker(i);
        QVERIFY(c.tooltipTextBounds);
        // Text size depends on the fonts of the machine, so the expected box is computed from the
        // measured size instead of fixed numbers.
        const double w = c.tooltipTextBounds->width(), hgt = c.tooltipTextBounds->height();
        QVERIFY(w > 0 && hgt > 0);
        // The measured box is that of the text in its own font.
        QCOMPARE(*h.canvas().bbox(*c.tooltipText), QRectF(h.item(*c.tooltipText).coords.at(0),
                                                          QSizeF(w, hgt)));
        // The same limit as in chartToolTipPlacement: canvas width less text width. At x 1060 the
        // left side is chosen once the text is 40 px wide or more.
        const bool right = at.x() < 1100 - w;
        QCOMPARE(right, i == 0);
        const CanvasItem &rect = h.item(*c.tooltipRectangle);
        const CanvasItem &text = h.item(*c.tooltipText);
        if (right) {
            // On the right the box is exactly as wide as the text and starts one margin away from
            // the marker.
            QCOMPARE(rect.coords, (std::vector<QPointF>{{at.x() + m, at.y() - hgt - m},
                                                        {at.x() + m + w, at.y() - m}}));
            QCOMPARE(text.coords.at(0), QPointF(at.x() + m, at.y() - hgt - m / 2));
        } else {
            // On the left the box is two margins wider than the text and reaches one margin past
            // the marker's centre, while the text ends at the centre.
            QCOMPARE(rect.coords, (std::vector<QPointF>{{at.x() - m - w, at.y() - hgt - m},
                                                        {at.x() + m, at.y() - m}}));
            QCOMPARE(text.coords.at(0), QPointF(at.x() - w, at.y() - hgt - m / 2));
        }
        QCOMPARE(rect.fill, QStringLiteral("white"));
        QCOMPARE(rect.outline, QStringLiteral("red"));
        QCOMPARE(text.fill, QStringLiteral("red"));
        QCOMPARE(text.anchor, QStringLiteral("nw"));
        QCOMPARE(text.font, QStringLiteral("Calibri 13"));

        // Box, text and highlight lie on top, in that order, over the plotted marker.
        const auto items = h.canvas().items();
        // Counted from the top of the stack: with circle markers the tool-tip is the last three
        // items. A cross would add a fourth.
        const std::size_t n = items.size();
        QCOMPARE(items[n - 3].id, *c.tooltipRectangle);
        QCOMPARE(items[n - 2].id, *c.tooltipText);
        QCOMPARE(items[n - 1].id, c.toolTipMarker.at(0));
        QCOMPARE(items[n - 1].kind, CanvasItem::Kind::Oval);
        // The highlight has the same extent as the plotted marker and so covers it fully, in the
        // tool-tip's colour.
        QCOMPARE(items[n - 1].coords,
                 (std::vector<QPointF>{at - QPointF(4, 4), at + QPointF(4, 4)}));
        QCOMPARE(items[n - 1].fill, QStringLiteral("red"));
    }
}

void TestChartToolTip::crossHighlightCoversMarker()
{
    ChartDictionary d = chartWindowDictionary();
    d.withMarkers = CHART_MARKERTYPE_CROSS;
    ToolTipChart h(d);
    h.click(h.marker(3));
    const Chart &c = *h.chart;
    QCOMPARE(c.toolTipMarker.size(), std::size_t{2});
    for (std::size_t k = 0; k < 2; ++k) {
        const CanvasItem &stroke = h.item(c.toolTipMarker[k]);
        // Each cross takes two items in markers, so the strokes of point 3 are items 6 and 7.
        QCOMPARE(stroke.coords, h.item(c.markers.at(6 + k)).coords);
        QCOMPARE(stroke.fill, QStringLiteral("red"));
    }
    // The step has to delete two strokes and draw two new ones; shown() would return -2 if one
    // were left.
    h.key(Qt::Key_Left);
    QCOMPARE(h.shown(), 2);
    h.chart->cancelToolTip();
    QCOMPARE(h.shown(), -1);
    // Cancelling resets the position but leaves the index at the last marker shown.
    QCOMPARE(QPointF(c.toolTipX, c.toolTipY), QPointF(0, 0));
    QCOMPARE(c.toolTipMarkerInd, std::size_t{2});
}

void TestChartToolTip::noReactionWithoutMarkersOrToolTip_data()
{
    QTest::addColumn<int>("markers");
    QTest::addColumn<bool>("toolTip");
    // Either setting alone is enough to switch the reaction off.
    QTest::newRow("no markers") << CHART_MARKERTYPE_NONE << true;
    QTest::newRow("tool-tip off") << CHART_MARKERTYPE_CIRCLE << false;
}

void TestChartToolTip::noReactionWithoutMarkersOrToolTip()
{
    QFETCH(int, markers);
    QFETCH(bool, toolTip);
    ChartDictionary d = chartWindowDictionary();
    d.withMarkers = markers;
    d.withToolTip = toolTip;
    ChartHost h(d);
    h.redraw(chartValues({1, 2, 3}), chartValues({1, 2, 3}));
    const int before = h.canvas().itemCount();
    // The pixel positions of the three points are written out because without markers the chart
    // records none: 1 of 3 is 40 + 340 = 380 across and 470 - 146.67 = 323.33 down.
    for (const QPointF &at : {QPointF(380, 323.33), QPointF(720, 176.67), QPointF(1060, 30)}) {
        h.click(at);
        h.key(Qt::Key_Right);
        h.key(Qt::Key_Left);
    }
    QCOMPARE(h.canvas().itemCount(), before);
    QVERIFY(!h.chart->tooltipText && h.chart->toolTipMarker.empty());
    // The chart must not take the keyboard focus either when it has no tool-tip to step.
    QVERIFY(h.window->focusWidget() != h.chart->drawingArea);
}

void TestChartToolTip::clickTakesFocus()
{
    ToolTipChart h;
    QVERIFY(h.window->focusWidget() != h.chart->drawingArea);
    // The nearest marker is 52 px away in x. Focus follows any click on the canvas, hit or not,
    // since arrow keys go to the widget that has it.
    h.click(QPointF(600, 100));   // on no marker
    QCOMPARE(h.window->focusWidget(), h.chart->drawingArea.data());
}

void TestChartToolTip::shrunkValuesAreNeverReadPast()
{
    ToolTipChart h;
    h.click(h.marker(4));
    QCOMPARE(h.shown(), 4);
    // The caller's shared sequences lose points while the markers are still drawn.
    h.xs->resize(3);
    h.ys->resize(3);
    // From marker 4 the keys would lead to 5 and 3, neither of which has values now, so the
    // tool-tip stays where it is.
    h.key(Qt::Key_Right);
    h.key(Qt::Key_Left);
    QCOMPARE(h.shown(), 4);
    // The miss also closes the open tool-tip, as a click beside the markers does.
    h.click(h.marker(4));   // a marker without values is not a hit
    QCOMPARE(h.shown(), -1);
    h.click(h.marker(2));
    QCOMPARE(h.shown(), 2);
    // Marker 2 is the last one with values, so it acts as the end of the row although marker 3 is
    // still visible.
    h.key(Qt::Key_Right);
    QCOMPARE(h.shown(), 2);
}

// Clicks, focus and text measuring need a running application object, which this macro provides.
QTEST_MAIN(TestChartToolTip)
#include "tst_chart_tooltip.moc"
