/*
 * An event filter on the window adds one for each z-order change and lets every event go on to it.
 */
#pragma once
// Counts the times a window is raised.

#include <QEvent>
#include <QObject>
#include <QWidget>

class RaiseCounter : public QObject {
public:
    explicit RaiseCounter(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++count;
        return false;
    }
};
