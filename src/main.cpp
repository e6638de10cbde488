#include "app/MainWindow.h"
#include "core/GuiBridge.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    guibridge::install();
    MainWindow window;
    window.show();
    const int rc = app.exec();
    guibridge::shutdown();
    return rc;
}
