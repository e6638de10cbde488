#include "charts/gui/Charts.h"

#include "core/CommonGui.h"
#include "widgets/TkWidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <stdexcept>

const QString Chart::kToolTipFont = QStringLiteral("Calibri 13");

namespace {

const QString kLeftClick = QStringLiteral("<ButtonPress-1>");
const QString kRightKey = QStringLiteral("<Right>");
const QString kLeftKey = QStringLiteral("<Left>");

QFrame *whiteFrame(QWidget *parent)
{
    auto *f = new QFrame(parent);
    tk::configure(f, QStringLiteral("bg"), QString::fromLatin1(mervantWhite));
    return f;
}

} // namespace

Chart::Chart(QWidget *parentFrame, const ChartDictionary &chartDictionary,
             const std::optional<ChartPoints> &values, ChartValuesPtr xValuesIn,
             ChartValuesPtr yValuesIn)
    : config(chartResolveConfig(chartDictionary)),
      xValues(std::make_shared<ChartValues>()),
      yValues(std::make_shared<ChartValues>())
{
    if (!config.blank)
        setValues(values, std::move(xValuesIn), std::move(yValuesIn));
    drawBlank(parentFrame);
    if (config.withMarkers != CHART_MARKERTYPE_NONE && config.withToolTip) {
        tk::bind(drawingArea, kLeftClick, [this](const tk::Event &e) {
            const auto *me = static_cast<const QMouseEvent *>(e.event);
            drawToolTip(me ? me->position() : QPointF());
        });
        tk::bind(drawingArea, kRightKey, [this](const tk::Event &) { gotoNextMarker(); });
        tk::bind(drawingArea, kLeftKey, [this](const tk::Event &) { gotoPrevMarker(); });
        bound_ = true;
    }
}

Chart::~Chart()
{
    // The canvas belongs to the caller's window and may outlive the chart.
    if (bound_ && drawingArea) {
        tk::bind(drawingArea, kLeftClick, {});
        tk::bind(drawingArea, kRightKey, {});
        tk::bind(drawingArea, kLeftKey, {});
    }
}

ChartCanvas &Chart::canvas() const
{
    if (!drawingArea)
        throw std::logic_error("the chart's canvas is gone");
    return *drawingArea;
}

// ---- Frames, canvas and captions -------------------------------------------------------------

void Chart::drawBlank(QWidget *parentFrame)
{
    containerFrame = whiteFrame(parentFrame);
    tk::grid(tk::gridOf(parentFrame), containerFrame, 0, 0, 1, 1, tk::kNsew, 10, 10);
    QGridLayout *grid = tk::gridOf(containerFrame);

    yLabelFrame = whiteFrame(containerFrame);
    tk::grid(grid, yLabelFrame, 0, 0, 1, 1, QStringLiteral("nw"), 5, 0);

    int colInd = 1;
    chartFrame = whiteFrame(containerFrame);
    tk::grid(grid, chartFrame, 0, colInd);

    colInd = 2;
    xLabelFrame = whiteFrame(containerFrame);
    tk::grid(grid, xLabelFrame, 1, colInd, 1, 1, QStringLiteral("es"), 0, 5);

    colInd = 3;
    legend_XLabelVar = TkVar::newString();
    legend_YLabelVar = TkVar::newString();
    if (config.withLegend) {
        legendFrame = new QGroupBox(QStringLiteral("LEGEND"), containerFrame);
        tk::configure(legendFrame, QStringLiteral("borderwidth"), 2);
        tk::grid(grid, legendFrame, 0, colInd, 1, 1, QStringLiteral("en"), 10, 0);
        QGridLayout *legendGrid = tk::gridOf(legendFrame);
        legendGrid->setContentsMargins(5, 5, 5, 5);
        auto makeLine = [&](const TkVarPtr &var, const QString &text, int row) {
            auto *label = new QLabel(legendFrame);
            tk::configure(label, {{QStringLiteral("bg"), QString::fromLatin1(mervantWhite)},
                                  {QStringLiteral("fg"), QString::fromLatin1(mervantBlue)},
                                  {QStringLiteral("anchor"), QStringLiteral("w")}});
            QObject::connect(var.get(), &TkVar::changed, label, &QLabel::setText);
            tk::grid(legendGrid, label, row, 0, 1, 1, tk::kNsew);
            var->set(text);
            label->setText(var->get());
            return label;
        };
        legend_XLabel = makeLine(legend_XLabelVar, config.xLabelTxt, 0);
        legend_YLabel = makeLine(legend_YLabelVar, config.yLabelTxt, 1);
    }

    drawingArea = new ChartCanvas(config.width, config.height, config.bg, chartFrame);
    drawingArea->setHighlightColor(QStringLiteral("gainsboro"));
    tk::grid(tk::gridOf(chartFrame), drawingArea, 0, 0, 1, 1, tk::kNsew);

    drawAxis(CHART_AXIS_X);
    drawAxis(CHART_AXIS_Y);
}

void Chart::drawAxisLabel(int axis)
{
    if (axis == CHART_AXIS_X) {
        xLabel = canvas().createText(
            QPointF(config.width - 1, mirrorYPixel(5 + config.xAxisVerticalMargin / 2.0)),
            config.xLabelTxt, config.axesColors, QStringLiteral("ne"));
    } else if (axis == CHART_AXIS_Y) {
        yLabel = canvas().createText(QPointF(config.yAxisHorizontalMargin + 1, 5),
                                     config.yLabelTxt, config.axesColors, QStringLiteral("nw"));
    }
}

// ---- Scaling, axes and ticks -----------------------------------------------------------------

double Chart::mirrorX(double xVal) const
{
    return chartMirrorX(config, xVal);
}

double Chart::mirrorYPixel(double yVal) const
{
    return chartMirrorYPixel(config, yVal);
}

double Chart::getPixels(const ChartValue &val, const ChartValue &maxVal, double pixelMax) const
{
    return chartGetPixels(val, maxVal, pixelMax);
}

void Chart::setValues(const std::optional<ChartPoints> &values, ChartValuesPtr xValuesIn,
                      ChartValuesPtr yValuesIn)
{
    if (values) {
        for (const auto &[x, y] : *values) {
            xValues->push_back(x);
            yValues->push_back(y);
        }
    } else if (xValuesIn && yValuesIn) {
        setAxisValues(CHART_AXIS_X, std::move(xValuesIn));
        setAxisValues(CHART_AXIS_Y, std::move(yValuesIn));
    }
}

void Chart::setAxisValues(int axis, ChartValuesPtr values)
{
    if (!values)
        values = std::make_shared<ChartValues>();
    if (axis == CHART_AXIS_X)
        xValues = std::move(values);
    else if (axis == CHART_AXIS_Y)
        yValues = std::move(values);
}

void Chart::drawAxes()
{
    drawAxis(CHART_AXIS_X);
    drawAxis(CHART_AXIS_Y);
}

void Chart::drawAxis(int axis)
{
    const QPointF origin(config.yAxisHorizontalMargin, config.height - config.xAxisVerticalMargin);
    if (axis == CHART_AXIS_X) {
        xAxisDim = chartXAxisDim(config);
        const std::optional<int> previous = xAxis;
        xAxis = canvas().createLine(origin, QPointF(config.width, origin.y()), config.axesColors);
        // The new line stands where the old one did; keeping both would grow the canvas with
        // every picture.
        canvas().deleteItem(previous);
        drawTicks(CHART_AXIS_X, config.xTicksNumber);
        drawTickValues(CHART_AXIS_X);
        drawAxisLabel(CHART_AXIS_X);
    } else if (axis == CHART_AXIS_Y) {
        yAxisDim = chartYAxisDim(config);
        const std::optional<int> previous = yAxis;
        yAxis = canvas().createLine(origin, QPointF(origin.x(), 0), config.axesColors);
        canvas().deleteItem(previous);
        drawTicks(CHART_AXIS_Y, config.yTicksNumber);
        drawTickValues(CHART_AXIS_Y);
        drawAxisLabel(CHART_AXIS_Y);
    }
}

void Chart::drawTicks(int axis, int nTicks)
{
    // Both record lists and the horizontal grid lines go, whichever axis is drawn; the
    // vertical grid lines stay listed so that the next clearChart still finds them.
    xTicks.clear();
    yTicks.clear();
    gridLinesX.clear();
    if (axis != CHART_AXIS_X && axis != CHART_AXIS_Y)
        return;
    const std::vector<ChartTick> records = chartTickRecords(config, axis, nTicks);
    const double half = CHART_TICK_DIM / 2.0;
    const double startXPos = config.yAxisHorizontalMargin;
    const double startYPos = config.height - config.xAxisVerticalMargin;
    ChartCanvas &c = canvas();
    for (const ChartTick &tick : records) {
        if (axis == CHART_AXIS_X) {
            xTicks.push_back(tick);
            xTicksLines.push_back(c.createLine(QPointF(tick.x, startYPos - half),
                                               QPointF(tick.x, startYPos + half),
                                               config.axesColors));
            if (config.withGrid)
                gridLinesY.push_back(c.createLine(QPointF(tick.x, startYPos),
                                                  QPointF(tick.x, mirrorYPixel(config.height)),
                                                  config.gridColor));
        } else {
            yTicks.push_back(tick);
            yTicksLines.push_back(c.createLine(QPointF(startXPos - half, tick.y),
                                               QPointF(startXPos + half, tick.y),
                                               config.axesColors));
            if (config.withGrid)
                gridLinesX.push_back(c.createLine(QPointF(startXPos, tick.y),
                                                  QPointF(config.width, tick.y),
                                                  config.gridColor));
        }
    }
}

void Chart::drawTickValues(int axis)
{
    if (axis == CHART_AXIS_X) {
        const int n = config.xTicksNumber;
        const ChartValue maxVal = chartLabelMaximum(xValues, n);
        for (int tickCnt = 0; tickCnt <= n; ++tickCnt) {
            ChartTick &tick = xTicks.at(static_cast<std::size_t>(tickCnt));
            tick.text = chartTickLabel(maxVal, n, tickCnt);
            xTicksValues.push_back(
                canvas().createText(QPointF(tick.x, tick.y + 12), tick.text, config.axesColors));
        }
    } else if (axis == CHART_AXIS_Y) {
        const int n = config.yTicksNumber;
        const ChartValue maxVal = chartLabelMaximum(yValues, n);
        for (int tickCnt = 0; tickCnt <= n; ++tickCnt) {
            ChartTick &tick = yTicks.at(static_cast<std::size_t>(tickCnt));
            tick.text = chartTickLabel(maxVal, n, tickCnt);
            yTicksValues.push_back(
                canvas().createText(QPointF(tick.x - 14, tick.y), tick.text, config.axesColors));
        }
    }
}

// ---- Curve, markers and captions -------------------------------------------------------------

void Chart::plotChart()
{
    if (xValues->empty() || yValues->empty())
        return;
    const ChartValue maxXVal = *chartMaxValue(*xValues);
    const ChartValue maxYVal = *chartMaxValue(*yValues);
    const std::size_t valuesLen = xValues->size();
    const double xDim = xAxisDim.value_or(chartXAxisDim(config));
    const double yDim = yAxisDim.value_or(chartYAxisDim(config));
    // A y sequence shorter than the x one stops the plot with a failure, not a stray read.
    auto pointAt = [&](std::size_t i) {
        return QPointF(getPixels(xValues->at(i), maxXVal, xDim) + config.yAxisHorizontalMargin,
                       mirrorYPixel(getPixels(yValues->at(i), maxYVal, yDim)));
    };
    for (std::size_t valInd = 0; valInd < valuesLen; ++valInd) {
        const QPointF start = pointAt(valInd);
        if (valInd + 1 < valuesLen)
            lines.push_back(canvas().createLine(start, pointAt(valInd + 1), config.lineColor, 1));
        if (config.withMarkers == CHART_MARKERTYPE_CIRCLE)
            drawMarker(start.x(), start.y(), CHART_MARKERTYPE_CIRCLE, config.markersColor);
        else if (config.withMarkers == CHART_MARKERTYPE_CROSS)
            drawMarker(start.x(), start.y(), CHART_MARKERTYPE_CROSS, config.markersColor);
    }
}

void Chart::drawMarker(double x, double y, int markerType, const QString &color)
{
    const double d = CHART_TICK_DIM;
    if (markerType == CHART_MARKERTYPE_CROSS) {
        markers.push_back(canvas().createLine(QPointF(x - d, y), QPointF(x + d, y), color, 1));
        markers.push_back(canvas().createLine(QPointF(x, y - d), QPointF(x, y + d), color, 1));
        markersXY.emplace_back(x, y);
    } else if (markerType == CHART_MARKERTYPE_CIRCLE) {
        markers.push_back(canvas().createOval(QPointF(x - d, y + d), QPointF(x + d, y - d), color));
        markersXY.emplace_back(x, y);
    }
}

void Chart::setChartLabels(const QString &labelX, const QString &labelY)
{
    config.xLabelTxt = labelX;
    config.yLabelTxt = labelY;
}

void Chart::deleteChartLabels()
{
    canvas().deleteItem(xLabel);
    canvas().deleteItem(yLabel);
}

void Chart::clearChartElements(const std::vector<int> &chartElements)
{
    for (int id : chartElements)
        canvas().deleteItem(id);
}

void Chart::clearChart()
{
    clearChartElements(markers);
    markers.clear();
    markersXY.clear();
    clearChartElements(xTicksLines);
    xTicksLines.clear();
    clearChartElements(xTicksValues);
    xTicksValues.clear();
    clearChartElements(yTicksLines);
    yTicksLines.clear();
    clearChartElements(yTicksValues);
    yTicksValues.clear();
    clearChartElements(lines);
    lines.clear();
    deleteChartLabels();
    yLabel.reset();
    xLabel.reset();
    cancelToolTip();
    if (config.withGrid) {
        clearChartElements(gridLinesX);
        clearChartElements(gridLinesY);
    }
}

// ---- Value tool-tip --------------------------------------------------------------------------

std::size_t Chart::toolTipPointCount() const
{
    return std::min({markersXY.size(), xValues->size(), yValues->size()});
}

void Chart::showToolTip(std::size_t index)
{
    const QPointF at = markersXY.at(index);
    const QString text = chartToolTipText(xValues->at(index), yValues->at(index));
    toolTipX = at.x();
    toolTipY = at.y();
    toolTipMarkerInd = index;

    ChartCanvas &c = canvas();
    // Measured as the canvas lays the text out in its font.
    tooltipText = c.createText(at, text, config.tooltipColor, QStringLiteral("nw"), kToolTipFont);
    tooltipTextBounds = c.bbox(*tooltipText);
    c.deleteItem(tooltipText);
    const double w = tooltipTextBounds->width();
    const double h = tooltipTextBounds->height();

    const ChartToolTipPlacement place = chartToolTipPlacement(at.x(), at.y(), w, h, config.width);
    tooltipRectangle = c.createRectangle(place.rectangle.topLeft(), place.rectangle.bottomRight(),
                                         config.bg, config.tooltipColor);
    tooltipText = c.createText(place.textNW, text, config.tooltipColor, QStringLiteral("nw"),
                               kToolTipFont);
    drawToolTipMarker();
}

void Chart::drawToolTipMarker()
{
    if (!config.withToolTip)
        return;
    const double x = toolTipX, y = toolTipY, d = CHART_TICK_DIM;
    if (config.withMarkers == CHART_MARKERTYPE_CROSS) {
        toolTipMarker = {canvas().createLine(QPointF(x - d, y), QPointF(x + d, y),
                                             config.tooltipColor, 1),
                         canvas().createLine(QPointF(x, y - d), QPointF(x, y + d),
                                             config.tooltipColor, 1)};
    } else if (config.withMarkers == CHART_MARKERTYPE_CIRCLE) {
        toolTipMarker = {canvas().createOval(QPointF(x - d, y - d), QPointF(x + d, y + d),
                                             config.tooltipColor)};
    }
}

void Chart::cancelToolTip()
{
    if (config.withMarkers == CHART_MARKERTYPE_NONE || !config.withToolTip || !tooltipText)
        return;
    canvas().deleteItem(tooltipText);
    clearChartElements(toolTipMarker);
    canvas().deleteItem(tooltipRectangle);
    tooltipText.reset();
    tooltipRectangle.reset();
    tooltipTextBounds.reset();
    toolTipMarker.clear();
    toolTipX = 0;
    toolTipY = 0;
}

void Chart::drawToolTip(QPointF pointerPos)
{
    canvas().setFocus(Qt::MouseFocusReason);
    if (config.withMarkers == CHART_MARKERTYPE_NONE || !config.withToolTip)
        return;
    cancelToolTip();
    // No scrolling: window and canvas coordinates agree.
    toolTipX = pointerPos.x();
    toolTipY = pointerPos.y();
    if (auto hit = chartHitMarker(markersXY, toolTipPointCount(), toolTipX, toolTipY))
        showToolTip(*hit);
}

void Chart::stepToolTip(std::size_t index)
{
    cancelToolTip();
    showToolTip(index);
}

void Chart::gotoNextMarker()
{
    if (toolTipMarker.empty())
        return;
    if (toolTipMarkerInd + 1 < toolTipPointCount())
        stepToolTip(toolTipMarkerInd + 1);
}

void Chart::gotoPrevMarker()
{
    if (toolTipMarker.empty())
        return;
    if (toolTipMarkerInd > 0 && toolTipMarkerInd - 1 < toolTipPointCount())
        stepToolTip(toolTipMarkerInd - 1);
}
