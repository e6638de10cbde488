#pragma once
// The line chart: one curve of y values against x values on a canvas of its own, with two
// axes, tick marks and tick values, a caption on each axis, an optional grid, optional markers
// on the points and an optional legend box. With markers and the tool-tip switched on, a click
// on a marker shows the point's values above it and the Left and Right keys step through the
// points.
//
// A new picture is drawn on an existing chart in this order: clearChart, setChartLabels,
// setValues, drawAxes, plotChart. The chart has no lock: one thread draws it at a time, the
// GUI thread, which also runs its click and key handlers.
//
// Every canvas item a drawing step makes is kept by id in the attributes below, so that
// clearChart and the tool-tip can delete it again. The canvas holds only what can be seen: a
// new axis line replaces the previous one.

#include "charts/ChartGeometry.h"
#include "charts/gui/ChartCanvas.h"
#include "core/TkVar.h"

#include <QPointer>

#include <cstddef>
#include <optional>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QWidget;

class Chart {
public:
    // Builds the chart at column 0, row 0 of parentFrame's grid. The values are stored (and the
    // first axes scaled to them) only when the configuration sets `blank` to false. A failure
    // (an unknown colour name, a tick count below 1) reaches the caller; widgets made before
    // it stay with parentFrame.
    Chart(QWidget *parentFrame, const ChartDictionary &chartDictionary,
          const std::optional<ChartPoints> &values = std::nullopt,
          ChartValuesPtr xValues = nullptr, ChartValuesPtr yValues = nullptr);
    ~Chart();
    Chart(const Chart &) = delete;
    Chart &operator=(const Chart &) = delete;

    // ---- Frames, canvas and captions
    void drawBlank(QWidget *parentFrame);
    void drawAxisLabel(int axis);

    // ---- Scaling, axes and ticks
    double mirrorX(double xVal) const;
    double mirrorYPixel(double yVal) const;
    double getPixels(const ChartValue &val, const ChartValue &maxVal, double pixelMax) const;
    // Pairs are appended to the stored sequences; otherwise both sequences, when both are
    // given, become the stored ones; otherwise nothing changes.
    void setValues(const std::optional<ChartPoints> &values = std::nullopt,
                   ChartValuesPtr xValues = nullptr, ChartValuesPtr yValues = nullptr);
    // The chart keeps the very sequence (shared with the caller). A null one counts as empty.
    void setAxisValues(int axis, ChartValuesPtr values);
    void drawAxes();
    void drawAxis(int axis);
    // nTicks below 1 throws std::invalid_argument once the tick records are emptied.
    void drawTicks(int axis, int nTicks);
    // Labels from the axis's stored values (or its tick count when it has none).
    void drawTickValues(int axis);

    // ---- Curve, markers and captions
    void plotChart();
    void drawMarker(double x, double y, int markerType, const QString &color);
    void setChartLabels(const QString &labelX, const QString &labelY);
    void deleteChartLabels();
    void clearChartElements(const std::vector<int> &chartElements);
    void clearChart();

    // ---- Value tool-tip
    // A click at pointerPos (canvas coordinates): takes the focus, then shows the tool-tip of
    // the lowest-index marker within CHART_TICK_DIM pixels, or none.
    void drawToolTip(QPointF pointerPos);
    void drawToolTipMarker();
    void cancelToolTip();
    void gotoNextMarker();
    void gotoPrevMarker();

    // The font of the tool-tip text.
    static const QString kToolTipFont;

    // ---- Configuration (resolved from the chart dictionary)
    ChartConfig config;

    // ---- Canvas items and tick records
    std::optional<int> xAxis, yAxis;
    std::vector<ChartTick> xTicks, yTicks;
    std::vector<int> xTicksLines, yTicksLines;
    std::vector<int> xTicksValues, yTicksValues;
    std::vector<int> gridLinesX;   // horizontal, one per Y tick of the newest drawing
    std::vector<int> gridLinesY;   // vertical, one per X tick of every drawing so far
    std::optional<int> xLabel, yLabel;
    std::vector<int> lines;
    std::vector<int> markers;        // one per circle, two per cross (horizontal first)
    std::vector<QPointF> markersXY;  // one per plotted point
    ChartValuesPtr xValues, yValues;
    std::optional<int> xAxisDim, yAxisDim;

    // ---- Tool-tip state
    std::size_t toolTipMarkerInd = 0;
    std::vector<int> toolTipMarker;   // the highlight: empty while no tool-tip is shown
    std::optional<int> tooltipText;
    std::optional<QRectF> tooltipTextBounds;
    std::optional<int> tooltipRectangle;
    double toolTipX = 0;
    double toolTipY = 0;

    // ---- Widgets (owned by parentFrame)
    QPointer<QFrame> containerFrame;
    QPointer<QFrame> yLabelFrame;
    QPointer<QFrame> chartFrame;
    QPointer<QFrame> xLabelFrame;
    TkVarPtr legend_XLabelVar;
    TkVarPtr legend_YLabelVar;
    QPointer<QGroupBox> legendFrame;
    QPointer<QLabel> legend_XLabel;
    QPointer<QLabel> legend_YLabel;
    QPointer<ChartCanvas> drawingArea;

private:
    // Points that have a marker and both values; hit-testing and stepping stay below it.
    std::size_t toolTipPointCount() const;
    void showToolTip(std::size_t index);
    void stepToolTip(std::size_t index);
    ChartCanvas &canvas() const;
    bool bound_ = false;
};
