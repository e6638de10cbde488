#pragma once
// Scenes of `tessel-shots`: each builds one window in a known state; the program renders it
// offscreen into <DIR>/<name>.png. A subsystem adds its scenes in a shots_<subsystem>.cpp of
// its own and lists them in shots_main.cpp.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ShotScene {
    std::string name;   // file name without ".png"
    // Builds the window, shown and ready to be grabbed.
    std::function<std::unique_ptr<QWidget>()> build;
    // Instead of build: opens a window the program keeps (the main window and its pop-ups),
    // and closes it again after the picture.
    std::function<QWidget *()> open = {};
    std::function<void()> close = {};
};

std::vector<ShotScene> chartScenes();
std::vector<ShotScene> terminalScenes();
std::vector<ShotScene> resultScenes();
// The main window with each editor tab and every pop-up it opens.
std::vector<ShotScene> windowScenes();
// Takes the main window down again if a window scene brought it up.
void windowScenesTearDown();
