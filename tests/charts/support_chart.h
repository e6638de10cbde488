#pragma once
// Charts built headless in a window of their own, and readers of their canvas items.

#include "charts/ChartGeometry.h"
#include "charts/gui/ChartCanvas.h"

#include <QWidget>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class Chart;

// The chart window's configuration (tessel_ChartDictionary): 1100 x 500, margins 30 and 40,
// 5 and 5 ticks, grey grid, circle markers in orange and the red tool-tip.
ChartDictionary chartWindowDictionary();

ChartValuesPtr chartValues(std::initializer_list<double> values);
ChartValuesPtr chartInts(std::initializer_list<std::int64_t> values);

// A shown window holding one chart.
struct ChartHost {
    explicit ChartHost(const ChartDictionary &dict, const std::optional<ChartPoints> &values = {},
                       ChartValuesPtr xValues = nullptr, ChartValuesPtr yValues = nullptr);
    ~ChartHost();

    // The redraw cycle of one picture.
    void redraw(const ChartValuesPtr &x, const ChartValuesPtr &y,
                const QString &xCaption = QStringLiteral("Time [s]"),
                const QString &yCaption = QStringLiteral("Torque [Nm]"));

    ChartCanvas &canvas() const;
    const CanvasItem &item(int id) const;   // fails the test when the canvas lacks it
    std::vector<CanvasItem> itemsOfKind(CanvasItem::Kind kind) const;

    // Clicks / presses keys as the user would, through the widget's events.
    void click(QPointF at);
    void key(Qt::Key k);

    std::unique_ptr<QWidget> window;
    std::unique_ptr<Chart> chart;
};
