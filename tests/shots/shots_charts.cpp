// The line chart as the chart window configures it, with a 70-sample tightening curve, and the
// chart window showing one result with its value tool-tip open.
#include "Shots.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "core/CommonGui.h"
#include "terminal/TerminalResults.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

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

// The chart window with the first result of a terminal and the tool-tip on its peak.
std::unique_ptr<QWidget> chartWindowShot()
{
    tessel_InitChartState();
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.reset();
        tessel_ResultHistory &h = tessel_Results.history;
        h.tessel_ChartTUnits = tessel_ChartTUnit{0, "TORQUE [Nm]"};
        h.tessel_PrintStrings.push_back(
            "BC: BX42 OK  PR:3  SEQ:B 01/3  NXD-R20  s/n: 815      Target: 1.80Nm     ST: 0.85  "
            "S: 450rpm Screw: 2/4  T: 1.81Nm     A:   412deg 14/12/26 10:31:07\n");
        h.tessel_PrintStringsInCSVFormat.push_back(std::nullopt);
        std::vector<double> times, torques;
        std::vector<int> angles;
        for (int i = 0; i < 70; ++i) {
            times.push_back(i * 4 / 1000.0);
            torques.push_back(std::round(1000 * 1.81 * std::pow(std::sin(1.45 * i / 69), 1.5)) / 1000);
            angles.push_back(i * 6);
        }
        h.tessel_TimeValues.push_back(times);
        h.tessel_TTChartsData.push_back(torques);
        h.tessel_TAChartsData.push_back(angles);
    }
    tessel_OpenChartsPopup();
    Chart &chart = *tessel_ChartTT;
    const QPointF at = chart.markersXY.at(62);
    QMouseEvent press(QEvent::MouseButtonPress, at, chart.drawingArea->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart.drawingArea, &press);
    return std::unique_ptr<QWidget>(tessel_ChartsPopup.data());
}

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
        {"chart_window", chartWindowShot},
    };
}
