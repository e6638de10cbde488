// The main window on each tab of the program editor and every window it opens: the settings
// windows, the keyboards, the progress windows, the terminal in each torque unit with its
// longest texts, and the chart window.
#include "Shots.h"
#include "WindowScenes.h"

#include "app/MainWindow.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace {

bool started = false;

// The main window comes up once, from the folder that holds imgs/, as the program starts.
void startOnce()
{
    if (started)
        return;
    for (QString start : {QDir::currentPath(), QCoreApplication::applicationDirPath()}) {
        QDir dir(start);
        do {
            if (dir.exists(QStringLiteral("imgs/favicon.ico"))) {
                QDir::setCurrent(dir.path());
                if (!guibridge::isInstalled())
                    guibridge::install();
                setDialogService(std::make_shared<ScriptedDialogService>());
                tessel_StartUp();
                scenes::settle();
                started = true;
                return;
            }
        } while (dir.cdUp());
    }
    throw std::runtime_error("no imgs/ folder found above the working folder or the program");
}

} // namespace

void windowScenesTearDown()
{
    if (!started)
        return;
    tessel_TearDown();
    setDialogService(nullptr);
    started = false;
}

std::vector<ShotScene> windowScenes()
{
    std::vector<ShotScene> list;
    for (const scenes::WindowScene &scene : scenes::windowScenes()) {
        const auto open = scene.open;
        list.push_back({"window_" + scene.name, {},
                        [open] {
                            startOnce();
                            return open();
                        },
                        scene.close});
    }
    return list;
}
