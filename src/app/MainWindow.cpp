#include "MainWindow.h"

#include "core/CommonGui.h"
#include "core/Version.h"

#include <QPalette>

const char *const TESSEL_VERSION = TESSEL_VERSION_TEXT;

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tessel V") + QLatin1String(TESSEL_VERSION));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tkColor(mervantCommonBg));
    setPalette(pal);
    setAutoFillBackground(true);
    // Not resizable: the window keeps the size it is shown with.
    resize(800, 600);
    setFixedSize(size());
}
