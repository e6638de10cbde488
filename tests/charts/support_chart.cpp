/*
 * Puts a chart in a shown window of its own and lets a test redraw it, read its canvas items and
 * send it real mouse and key events. Values travel as shared sequences built here and are handed
 * to the chart by pointer. Everything read or clicked goes through the chart's drawing area, so a
 * host is usable only while its chart exists.
 */
#include "support_chart.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "core/CommonGui.h"

#include <QtTest>

ChartDictionary chartWindowDictionary()
{
    return tessel_chartWindowConfig();
}

ChartValuesPtr chartValues(std::initializer_list<double> values)
{
    auto out = std::make_shared<ChartValues>();
    for (double v : values)
        out->push_back(v);
    return out;
}

ChartValuesPtr chartInts(std::initializer_list<std::int64_t> values)
{
    auto out = std::make_shared<ChartValues>();
    // Elements go in as 64-bit integers, not doubles, so a test can give a chart integer values
    // beside the floating ones of chartValues().
    for (std::int64_t v : values)
        out->push_back(v);
    return out;
}

ChartHost::ChartHost(const ChartDictionary &dict, const std::optional<ChartPoints> &values,
                     ChartValuesPtr xValues, ChartValuesPtr yValues)
    : window(std::make_unique<QWidget>())
{
    chart = std::make_unique<Chart>(window.get(), dict, values, std::move(xValues),
                                    std::move(yValues));
    window->show();
}

ChartHost::~ChartHost()
{
    // The chart was built on the window as its parent widget, so it is released while that window
    // still exists.
    chart.reset();
    window.reset();
}

void ChartHost::redraw(const ChartValuesPtr &x, const ChartValuesPtr &y, const QString &xCaption,
                       const QString &yCaption)
{
    chart->clearChart();
    // Captions and values come before drawAxes(), which reads both; setting them alone leaves the
    // drawn picture as it was.
    chart->setChartLabels(xCaption, yCaption);
    chart->setValues(std::nullopt, x, y);
    chart->drawAxes();
    chart->plotChart();
}

ChartCanvas &ChartHost::canvas() const
{
    return *chart->drawingArea;
}

const CanvasItem &ChartHost::item(int id) const
{
    const CanvasItem *it = canvas().item(id);
    if (!it)
        QTest::qFail(qPrintable(QStringLiteral("no canvas item %1").arg(id)), __FILE__, __LINE__);
    // qFail() records the failure but does not leave this function, so an empty item stands in for
    // the reference to return.
    static CanvasItem none;
    return it ? *it : none;
}

std::vector<CanvasItem> ChartHost::itemsOfKind(CanvasItem::Kind kind) const
{
    std::vector<CanvasItem> out;
    for (const CanvasItem &it : canvas().items())
        if (it.kind == kind)
            out.push_back(it);
    return out;
}

void ChartHost::click(QPointF at)
{
    // The click lands on a whole pixel, so (40.6, 30.2) becomes (41, 30).
    QTest::mouseClick(chart->drawingArea, Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

void ChartHost::key(Qt::Key k)
{
    QTest::keyClick(chart->drawingArea, k);
}
