#pragma once
// The window an on-screen keyboard pops up in. Its close box does not close it at once: it runs
// the owner's handler, which closes it the way the keyboard's OK or ESC key does. The owner sets
// `closing` before it closes the window for good.

#include "core/Guarded.h"

#include <QCloseEvent>
#include <QWidget>

#include <functional>

class KeyboardWindow : public QWidget {
public:
    explicit KeyboardWindow(const char *what) : QWidget(nullptr, Qt::Window), what_(what) {}
    std::function<void()> onCloseRequest;
    bool closing = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (closing || !onCloseRequest) {
            event->accept();
            return;
        }
        event->ignore();
        const auto handler = onCloseRequest;
        runGuarded(what_, handler);
    }

private:
    const char *what_;
};
