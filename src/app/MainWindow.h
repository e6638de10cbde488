#pragma once
// The main window of the tool.

#include <QWidget>

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

extern const char *const TESSEL_VERSION;   // "1.7.1"
