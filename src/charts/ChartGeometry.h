#pragma once
// Geometry of the line chart, free of widgets: the module constants, the chart configuration
// and its defaults, the mapping of values onto canvas pixels, the tick positions and their
// label texts, the value text of the tool-tip, the marker hit test and the tool-tip placement.
//
// Canvas coordinates are pixels, x to the right from the left edge and y down from the top
// edge, as real numbers. The value origin (0, 0) stands at (yAxisHorizontalMargin,
// height - xAxisVerticalMargin); each axis scales to the largest element of its values.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

inline constexpr int CHART_AXIS_X = 0;
inline constexpr int CHART_AXIS_Y = 1;
// Tick length, marker half-size and tool-tip hit tolerance, in pixels.
inline constexpr int CHART_TICK_DIM = 4;
// Field positions of a tick record (ChartTick keeps them as named members).
inline constexpr int CHART_TICK_XPOS_IND = 0;
inline constexpr int CHART_TICK_YPOS_IND = 1;
inline constexpr int CHART_TICK_VAL_IND = 2;
inline constexpr int CHART_MARKERTYPE_NONE = 0;
inline constexpr int CHART_MARKERTYPE_CIRCLE = 1;
inline constexpr int CHART_MARKERTYPE_CROSS = 2;
inline constexpr int CHART_TOOLTIP_RECTANGLE_MARGIN = 4;

// A plotted value keeps its kind: a whole number is shown as 7, a real one as 2.0.
using ChartValue = std::variant<std::int64_t, double>;
// One axis's values. The chart keeps the very sequence it is handed (shared, not copied).
using ChartValues = std::vector<ChartValue>;
using ChartValuesPtr = std::shared_ptr<ChartValues>;
// Points as (x, y) pairs.
using ChartPoints = std::vector<std::pair<ChartValue, ChartValue>>;

double chartValueToDouble(const ChartValue &v);
// Numeric order across both kinds.
bool chartValueLess(const ChartValue &a, const ChartValue &b);
// The largest element (the first of equal ones); empty for an empty sequence.
std::optional<ChartValue> chartMaxValue(const ChartValues &values);

// The chart's keyed configuration. A key left empty takes its default; any value given is
// used as it is, false and 0 included.
struct ChartDictionary {
    std::optional<QString> bg;
    std::optional<int> height;
    std::optional<int> width;
    std::optional<int> xTicks;
    std::optional<int> yTicks;
    std::optional<QString> xLabelTxt;
    std::optional<QString> yLabelTxt;
    std::optional<int> xAxisVerticalMargin;
    std::optional<int> yAxisHorizontalMargin;
    std::optional<QString> axesColors;
    std::optional<QString> lineColor;
    std::optional<int> withMarkers;   // CHART_MARKERTYPE_*; "off" is CHART_MARKERTYPE_NONE
    std::optional<QString> markersColor;
    std::optional<bool> blank;
    std::optional<bool> withLegend;
    std::optional<bool> withToolTip;
    std::optional<QString> toolTipColor;
    std::optional<bool> withGrid;
    std::optional<QString> gridColor;
};

// The configuration with every default filled in. Colours are Tk colour names.
struct ChartConfig {
    QString bg;
    int height = 0;
    int width = 0;
    int xTicksNumber = 0;
    int yTicksNumber = 0;
    QString xLabelTxt;
    QString yLabelTxt;
    int xAxisVerticalMargin = 0;
    int yAxisHorizontalMargin = 0;
    QString axesColors;
    QString lineColor;
    int withMarkers = CHART_MARKERTYPE_NONE;
    QString markersColor;
    bool blank = true;
    bool withLegend = false;
    bool withToolTip = false;
    QString tooltipColor;
    bool withGrid = false;
    QString gridColor;
};

// Reads the keys in order; the tool-tip and grid colours default to the markers and axes
// colours as already resolved.
ChartConfig chartResolveConfig(const ChartDictionary &dict);

// ---- Scaling ---------------------------------------------------------------------------------

// width - xVal.
double chartMirrorX(const ChartConfig &c, double xVal);
// Canvas y of a height in pixels above the X axis: (height - xAxisVerticalMargin) - yVal.
double chartMirrorYPixel(const ChartConfig &c, double yVal);
// Distance in pixels from the axis origin: (val * pixelMax) / maxVal, unclamped; 0 when maxVal
// is 0. A result that is not a finite number cannot be drawn: its message goes to standard
// output and the result is 0.
double chartGetPixels(const ChartValue &val, const ChartValue &maxVal, double pixelMax);

inline int chartXAxisDim(const ChartConfig &c) { return c.width - c.yAxisHorizontalMargin * 2; }
inline int chartYAxisDim(const ChartConfig &c) { return c.height - c.xAxisVerticalMargin * 2; }

// ---- Ticks -----------------------------------------------------------------------------------

// One tick: the X tick's x and the y of its mark's upper end, or the x of the Y tick mark's
// left end and the tick's y; and the label text once the labels are drawn.
struct ChartTick {
    double x = 0;
    double y = 0;
    QString text;
};

// The nTicks + 1 tick records of an axis, labels empty. nTicks below 1 throws
// std::invalid_argument: the scale cannot be divided.
std::vector<ChartTick> chartTickRecords(const ChartConfig &c, int axis, int nTicks);

// Label of tick tickCnt of nTicks: (maxVal / nTicks) * tickCnt rounded to two decimals (exact
// ties to even), written shortest with at least one decimal ("0.0", "2.33", "-0.6").
// nTicks below 1 throws std::invalid_argument.
QString chartTickLabel(const ChartValue &maxVal, int nTicks, int tickCnt);

// The maximum the labels of an axis count to: the largest value, or the tick count when
// there are no values.
ChartValue chartLabelMaximum(const ChartValuesPtr &values, int nTicks);

// ---- Tool-tip --------------------------------------------------------------------------------

// A value rounded to two decimals: a whole number as its digits ("7"), a real one shortest
// with at least one decimal ("1.23", "2.0").
QString chartValueText(const ChartValue &v);
// " ( X=1.23, Y=2.0 ) "
QString chartToolTipText(const ChartValue &x, const ChartValue &y);

// The first point, in index order, whose marker lies within CHART_TICK_DIM pixels of (px, py)
// in x and in y (bounds inclusive). Only the first `count` markers are searched.
std::optional<std::size_t> chartHitMarker(const std::vector<QPointF> &markersXY, std::size_t count,
                                          double px, double py);

// Box and text corner of a tool-tip whose measured text is w x h pixels, for the marker at
// (x, y) on a canvas `width` wide: right of the marker while x < width - w, else left of it.
struct ChartToolTipPlacement {
    QRectF rectangle;   // corners (x1, y1) - (x2, y2) as drawn
    QPointF textNW;     // the text's top-left corner
    bool right = true;
};
ChartToolTipPlacement chartToolTipPlacement(double x, double y, double w, double h, int width);
