// The terminal window as it polls a controller: some inputs and outputs lit, red for the STOP
// and NOK lamps, orange for the reset input.
#include "Shots.h"

#include "charts/gui/ChartWindow.h"
#include "terminal/TerminalRegs.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The folder that holds imgs/: the working folder, or the repository above the program.
QString imagesFolder()
{
    for (QString start : {QDir::currentPath(), QCoreApplication::applicationDirPath()}) {
        QDir dir(start);
        do {
            if (dir.exists(QStringLiteral("imgs/favicon.ico")))
                return dir.path();
        } while (dir.cdUp());
    }
    throw std::runtime_error("no imgs/ folder found above the working folder or the program");
}

std::vector<std::optional<bool>> lit(int count, std::initializer_list<int> on)
{
    std::vector<std::optional<bool>> states(static_cast<std::size_t>(count), false);
    for (int i : on)
        states[static_cast<std::size_t>(i)] = true;
    return states;
}

std::unique_ptr<QWidget> terminalWithLamps()
{
    // The window reads its pictures relative to the working folder, as the program does.
    const QString here = QDir::currentPath();
    QDir::setCurrent(imagesFolder());
    std::unique_ptr<QWidget> window;
    try {
        tessel_InitTerminalWindowSize();
        tessel_InitChartState();
        tessel_InitTerminalState();
        tessel_ToggleImage_Off = QPixmap(QStringLiteral("imgs/toggle_switch_off.png"));
        tessel_ToggleImage_On = QPixmap(QStringLiteral("imgs/toggle_switch_on.png"));
        tessel_AutoSaveStringPrintEnabled = true;
        tessel_PrintStringsFilePath = QStringLiteral("/home/line4/screwdriving_log.csv");
        window.reset(tessel_BuildTerminalWindow(nullptr));
    } catch (...) {
        QDir::setCurrent(here);
        throw;
    }
    QDir::setCurrent(here);
    window->show();
    tessel_ShowLamps(false, lit(tessel_NDiscreteInputs, {2, 5, 6, 12, 13, 17}));
    tessel_ShowLamps(true, lit(tessel_NCoils, {1, 3, 6, 7, 10, 16}));
    return window;
}

// The terminal as tall as a 1366 x 768 laptop screen leaves it under a 32-pixel title bar,
// scrolled to the bottom: the statistics frame is reached by scrolling.
std::unique_ptr<QWidget> terminalOnLaptop()
{
    std::unique_ptr<QWidget> window = terminalWithLamps();
    window->resize(tessel_terminal_window_size_w, 768 - 32);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    if (auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("terminalCanvas")))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    return window;
}

} // namespace

std::vector<ShotScene> terminalScenes()
{
    return {{"terminal_lamps", terminalWithLamps}, {"terminal_laptop_scrolled", terminalOnLaptop}};
}
