/*
 * Turns chart settings and plotted values into pixel numbers and label texts, keeping no state
 * between calls. chartResolveConfig fills the configuration from which the mirror and tick
 * functions take their sizes and margins. The largest value of an axis, found by chartMaxValue, is
 * what chartGetPixels and chartTickLabel scale against. Values become doubles for scaling or for
 * comparing a whole number with a real one. A tick count below 1 throws, whereas a value that
 * cannot be scaled prints a line and yields 0.
 */
#include "core/ColourNames.h"
#include "charts/ChartGeometry.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace {

// Colour names as Tk knows them; the widget layer turns them into colours.
const QString kWhite = QStringLiteral("white");
const QString kSteelBlue = QString::fromLatin1(mervantBlue);
const QString kRed = QStringLiteral("red");

// T is deduced from both arguments, so the fallback must have exactly the key's type: a bare
// string literal for a QString key would not compile.
template <class T>
T valueOr(const std::optional<T> &v, const T &fallback)
{
    return v.has_value() ? *v : fallback;
}

// Runs before the divisions by nTicks: 0 would give infinite or NaN results there, and a negative
// count an empty tick list, without an error.
void requireTicks(int nTicks)
{
    if (nTicks < 1)
        throw std::invalid_argument("chart tick count must be at least 1, got " +
                                    numtext::formatInt(nTicks));
}

} // namespace

double chartValueToDouble(const ChartValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    return std::get<double>(v);
}

bool chartValueLess(const ChartValue &a, const ChartValue &b)
{
    const auto *ai = std::get_if<std::int64_t>(&a);
    const auto *bi = std::get_if<std::int64_t>(&b);
    // Two whole numbers are compared as integers because doubles merge neighbours above 2^53:
    // 9007199254740992 and 9007199254740993 would count as equal.
    if (ai && bi)
        return *ai < *bi;
    return chartValueToDouble(a) < chartValueToDouble(b);
}

std::optional<ChartValue> chartMaxValue(const ChartValues &values)
{
    if (values.empty())
        return std::nullopt;
    ChartValue best = values.front();
    for (const ChartValue &v : values)
        if (chartValueLess(best, v))
            best = v;
    return best;
}

ChartConfig chartResolveConfig(const ChartDictionary &d)
{
    ChartConfig c;
    c.bg = valueOr(d.bg, kWhite);
    c.height = valueOr(d.height, 500);
    c.width = valueOr(d.width, 500);
    c.xTicksNumber = valueOr(d.xTicks, 1);
    c.yTicksNumber = valueOr(d.yTicks, 1);
    c.xLabelTxt = valueOr(d.xLabelTxt, QStringLiteral("xLabel"));
    c.yLabelTxt = valueOr(d.yLabelTxt, QStringLiteral("yLabel"));
    c.xAxisVerticalMargin = valueOr(d.xAxisVerticalMargin, 50);
    c.yAxisHorizontalMargin = valueOr(d.yAxisHorizontalMargin, 50);
    c.axesColors = valueOr(d.axesColors, kSteelBlue);
    c.lineColor = valueOr(d.lineColor, kRed);
    c.withMarkers = valueOr(d.withMarkers, CHART_MARKERTYPE_NONE);
    c.markersColor = valueOr(d.markersColor, kRed);
    c.blank = valueOr(d.blank, true);
    c.withLegend = valueOr(d.withLegend, false);
    c.withToolTip = valueOr(d.withToolTip, false);
    // Has to stay below the markersColor line, or it would copy a still empty string. With
    // markersColor "green" and no toolTipColor the tool-tip is green, not red. gridColor depends
    // on axesColors in the same way.
    c.tooltipColor = valueOr(d.toolTipColor, c.markersColor);
    c.withGrid = valueOr(d.withGrid, false);
    c.gridColor = valueOr(d.gridColor, c.axesColors);
    return c;
}

double chartMirrorX(const ChartConfig &c, double xVal)
{
    return c.width - xVal;
}

double chartMirrorYPixel(const ChartConfig &c, double yVal)
{
    // With height 500 and margin 50, 0 lands on the axis at 450 and 400 lands at 50.
    return (c.height - c.xAxisVerticalMargin) - yVal;
}

double chartGetPixels(const ChartValue &val, const ChartValue &maxVal, double pixelMax)
{
    const double maxD = chartValueToDouble(maxVal);
    if (maxD == 0)
        return 0;
    // For 7 of 10 on 400 pixels: 2800 / 10 = 280. Multiplying first means a huge value can
    // overflow to infinity, which the next test catches along with NaN.
    const double pixels = (chartValueToDouble(val) * pixelMax) / maxD;
    if (!std::isfinite(pixels)) {
        // Printed whatever the diagnostics switch says, as every scaling failure is.
        std::cout << "value " << numtext::formatDouble(chartValueToDouble(val))
                  << " does not fit the scale of " << numtext::formatDouble(maxD) << std::endl;
        return 0;
    }
    return pixels;
}

std::vector<ChartTick> chartTickRecords(const ChartConfig &c, int axis, int nTicks)
{
    requireTicks(nTicks);
    const double half = CHART_TICK_DIM / 2.0;
    const double startXPos = c.yAxisHorizontalMargin;
    const double startYPos = c.height - c.xAxisVerticalMargin;
    std::vector<ChartTick> ticks;
    if (axis == CHART_AXIS_X) {
        // The cast keeps the fraction: 400 pixels over 3 ticks gives 133.33, where integer
        // division would end the last tick at 449 instead of 450. The inclusive loop then marks
        // both ends of the axis.
        const double interval = static_cast<double>(chartXAxisDim(c)) / nTicks;
        for (int i = 0; i <= nTicks; ++i)
            ticks.push_back({startXPos + interval * i, startYPos - half, {}});
    } else if (axis == CHART_AXIS_Y) {
        // Subtracts because y grows downwards: tick 0 is at the origin and the last one at the
        // top. An axis that is neither X nor Y gives an empty list.
        const double interval = static_cast<double>(chartYAxisDim(c)) / nTicks;
        for (int i = 0; i <= nTicks; ++i)
            ticks.push_back({startXPos - half, startYPos - interval * i, {}});
    }
    return ticks;
}

QString chartTickLabel(const ChartValue &maxVal, int nTicks, int tickCnt)
{
    requireTicks(nTicks);
    // A maximum of 7 over 3 ticks labels ticks 0 to 3 as "0.0", "2.33", "4.67" and "7.0".
    const double tickVal = (chartValueToDouble(maxVal) / nTicks) * tickCnt;
    return QString::fromStdString(numtext::formatDouble(numtext::roundToDecimals(tickVal, 2)));
}

// A null pointer counts as no values. Falling back to nTicks makes each tick worth one, so the
// labels read "0.0", "1.0", "2.0" and so on.
ChartValue chartLabelMaximum(const ChartValuesPtr &values, int nTicks)
{
    if (values) {
        if (auto m = chartMaxValue(*values))
            return *m;
    }
    return std::int64_t{nTicks};
}

QString chartValueText(const ChartValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return QString::fromStdString(numtext::formatInt(*i));
    return QString::fromStdString(
        numtext::formatDouble(numtext::roundToDecimals(std::get<double>(v), 2)));
}

QString chartToolTipText(const ChartValue &x, const ChartValue &y)
{
    return QStringLiteral(" ( X=") + chartValueText(x) + QStringLiteral(", Y=") +
           chartValueText(y) + QStringLiteral(" ) ");
}

std::optional<std::size_t> chartHitMarker(const std::vector<QPointF> &markersXY, std::size_t count,
                                          double px, double py)
{
    // The smaller of the two bounds keeps a count beyond the list from reading past its end.
    const std::size_t n = std::min(count, markersXY.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF &m = markersXY[i];
        if (m.x() - CHART_TICK_DIM <= px && px <= m.x() + CHART_TICK_DIM &&
            m.y() - CHART_TICK_DIM <= py && py <= m.y() + CHART_TICK_DIM)
            return i;
    }
    return std::nullopt;
}

ChartToolTipPlacement chartToolTipPlacement(double x, double y, double w, double h, int width)
{
    const double m = CHART_TOOLTIP_RECTANGLE_MARGIN;
    ChartToolTipPlacement p;
    // For a marker at (100, 200) with text 80 x 20 on a width of 500, the box runs from (104, 176)
    // to (184, 196).
    p.right = x < width - w;
    if (p.right) {
        p.rectangle = QRectF(QPointF(x + m, y - h - m), QPointF(x + m + w, y - m));
        p.textNW = QPointF(x + m, y - h - m / 2);
    } else {
        // The text takes x - w to x with the margin on both sides, so the box ends m past the
        // marker: at x 450 and w 80 it spans 366 to 454.
        p.rectangle = QRectF(QPointF(x - m - w, y - h - m), QPointF(x + m, y - m));
        p.textNW = QPointF(x - w, y - h - m / 2);
    }
    return p;
}
