// tessel-shots DIR: renders every scene offscreen into DIR/<scene>.png.
#include "Shots.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>

#include <exception>
#include <iostream>

// Scenes run one after another, and a scene that throws is reported and counted while the rest
// still run. The exit code is 0 when all were saved, 1 when the folder cannot be made or a scene
// failed, and 2 for a wrong argument count.
int main(int argc, char **argv)
{
    // Windows open cut to the screen's size: render on a screen that holds each as asked for.
    QTemporaryDir configDir;
    // Qt picks its platform plugin in the QApplication constructor, so the variable must be set
    // before that. A platform already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = configDir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (configDir.isValid() && file.open(QIODevice::WriteOnly)
            && file.write(R"({"screens": [{"name": "shots", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96}]})") > 0) {
            // Closing flushes the buffered JSON to disk before Qt reads it.
            file.close();
            qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: tessel-shots DIR" << std::endl;
        return 2;
    }
    // Absolute: the window scenes run from the folder that holds imgs/.
    const QDir dir(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    if (!QDir().mkpath(dir.path())) {
        std::cerr << "tessel-shots: cannot create " << argv[1] << std::endl;
        return 1;
    }
    std::vector<ShotScene> scenes;
    // Only the lists are made here; windows open in the loop below. Window scenes go last because
    // the first of them changes the working folder for good.
    for (auto &&list : {chartScenes(), terminalScenes(), resultScenes(), windowScenes()})
        scenes.insert(scenes.end(), list.begin(), list.end());

    int failures = 0;
    for (const ShotScene &scene : scenes) {
        try {
            const QString file = dir.filePath(QString::fromStdString(scene.name) + ".png");
            bool saved = false;
            if (scene.open) {
                QWidget *window = scene.open();
                QCoreApplication::processEvents();
                saved = window && window->grab().save(file, "PNG");
                // The program owns this window, so it is closed, not deleted; a built one dies
                // with its unique_ptr.
                scene.close();
            } else {
                std::unique_ptr<QWidget> window = scene.build();
                QCoreApplication::processEvents();
                saved = window->grab().save(file, "PNG");
            }
            if (!saved)
                throw std::runtime_error("cannot write " + file.toStdString());
            std::cout << file.toStdString() << std::endl;
        } catch (const std::exception &e) {
            std::cerr << "tessel-shots: " << scene.name << ": " << e.what() << std::endl;
            ++failures;
        }
    }
    // Must run while app still exists, since widgets cannot outlive it.
    windowScenesTearDown();
    return failures == 0 ? 0 : 1;
}
