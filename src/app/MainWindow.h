#pragma once
// The main window of the tool.

#include <QWidget>

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

extern const char *const TESSEL_VERSION;   // from the project version
