// The line chart as the chart window configures it, with a 70-sample tightening curve.
#include "Shots.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "core/CommonGui.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A window holding one chart; the chart lives as long as the window.
class ChartShot : public QWidget {
public:
    ChartShot()
    {
        setStyleSheet(QStringLiteral("background: white"));
        chart = std::make_unique<Chart>(this, tessel_chartWindowConfig());
        auto x = std::make_shared<ChartValues>();
        auto y = std::make_shared<ChartValues>();
        for (int i = 0; i < 70; ++i) {
            x->push_back(0.004 * i);
            y->push_back(std::round(1000 * 1.8 * std::pow(std::sin(1.45 * i / 69), 1.5)) / 1000);
        }
        chart->clearChart();
        chart->setChartLabels(QStringLiteral("Time [s]"), QStringLiteral("Torque [Nm]"));
        chart->setValues(std::nullopt, x, y);
        chart->drawAxes();
        chart->plotChart();
        show();
    }

    // A left click on marker i, delivered as the user's would be.
    void clickMarker(std::size_t i)
    {
        const QPointF at = chart->markersXY.at(i);
        QMouseEvent press(QEvent::MouseButtonPress, at, chart->drawingArea->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart->drawingArea, &press);
    }

    std::unique_ptr<Chart> chart;
};

} // namespace

std::vector<ShotScene> chartScenes()
{
    return {
        {"chart", [] { return std::unique_ptr<QWidget>(new ChartShot); }},
        {"chart_tooltip_right_edge",
         [] {
             auto shot = std::make_unique<ChartShot>();
             shot->clickMarker(66);
             return std::unique_ptr<QWidget>(std::move(shot));
         }},
    };
}
