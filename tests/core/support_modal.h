#pragma once
// Drives the real modal boxes and choosers of a test: calls `handle` with the active modal
// window on every tick until it returns true. Past its bound it rejects whatever is modal, so a
// broken or unexpected dialog fails the test instead of hanging it.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget *)> handle, int boundMs = 5000)
        : handle_(std::move(handle)), boundMs_(boundMs)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (clock_.elapsed() > boundMs_) {
                expired_ = true;
                timer_.stop();
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
                return;
            }
            if (w && w->isVisible() && handle_(w))
                timer_.stop();
        });
        clock_.start();
        timer_.start();
    }
    bool finished() const { return !timer_.isActive() && !expired_; }

private:
    std::function<bool(QWidget *)> handle_;
    int boundMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool expired_ = false;
};
