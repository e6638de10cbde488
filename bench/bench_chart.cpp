// Whether a chart stays as quick on its thousandth result as on its first.
//
// Builds one chart with the chart window's configuration (1100 x 500, margins 30 and 40, 5 and
// 5 ticks, grid, circle markers, tool-tip) and redraws it 1000 times, as the chart window does
// for every result: clearChart, setChartLabels, setValues, drawAxes and plotChart with a new
// 70-sample curve, then a paint of the canvas into an image. It prints the mean time of the
// first and of the last 100 redraws, their ratio, and the canvas items after the first and
// after the last redraw. A chart that keeps what it no longer shows gives a ratio above 1 and
// a growing item count.

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "core/CommonGui.h"
#include "core/NumberText.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>

namespace {

constexpr int kRedraws = 1000;
constexpr int kWindow = 100;
constexpr int kSamples = 70;

// A tightening curve: torque rising to a peak that differs a little from result to result.
void makeCurve(int result, ChartValuesPtr &x, ChartValuesPtr &y)
{
    x = std::make_shared<ChartValues>();
    y = std::make_shared<ChartValues>();
    const double peak = 2.0 + 0.01 * (result % 50);
    for (int i = 0; i < kSamples; ++i) {
        x->push_back(0.005 * i);
        y->push_back(peak * std::sin(1.5 * i / kSamples) + 0.02 * ((i * 7 + result) % 5));
    }
}

int run()
{
    QWidget window;
    Chart chart(&window, tessel_chartWindowConfig());
    window.show();
    QImage image(chart.drawingArea->size(), QImage::Format_RGB32);

    double firstSum = 0, lastSum = 0;
    int itemsAfterFirst = 0;
    for (int r = 0; r < kRedraws; ++r) {
        ChartValuesPtr x, y;
        makeCurve(r, x, y);
        const auto start = std::chrono::steady_clock::now();
        chart.clearChart();
        chart.setChartLabels(QStringLiteral("Time [s]"), QStringLiteral("Torque [Nm]"));
        chart.setValues(std::nullopt, x, y);
        chart.drawAxes();
        chart.plotChart();
        {
            QPainter p(&image);
            chart.drawingArea->paintItems(p);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (r < kWindow)
            firstSum += ms;
        if (r >= kRedraws - kWindow)
            lastSum += ms;
        if (r == 0)
            itemsAfterFirst = chart.drawingArea->itemCount();
    }
    const double firstMean = firstSum / kWindow, lastMean = lastSum / kWindow;
    std::cout << "chart redraw, " << kSamples << " samples, " << kRedraws << " redraws" << std::endl
              << "  mean of the first " << kWindow << ": " << numtext::formatFixed(firstMean, 3)
              << " ms" << std::endl
              << "  mean of the last " << kWindow << ": " << numtext::formatFixed(lastMean, 3)
              << " ms" << std::endl
              << "  ratio last / first: " << numtext::formatFixed(lastMean / firstMean, 2)
              << std::endl
              << "  canvas items after the first redraw: " << itemsAfterFirst << std::endl
              << "  canvas items after the last redraw: " << chart.drawingArea->itemCount()
              << std::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Headless unless told otherwise: the benchmark measures drawing, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception &e) {
        std::cerr << "bench_chart: " << e.what() << std::endl;
        return 1;
    }
}
