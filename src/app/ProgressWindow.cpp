/*
 * Builds an application-modal window with a progress bar and publishes both through the shared
 * popup and progress references, which other code uses to reach them. It creates widgets, so it
 * must run on the GUI thread.
 */
#include "app/ProgressWindow.h"

#include "app/Tessel.h"
#include "widgets/TkWidgets.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace {

class ProgressWindow : public QWidget {
public:
    // Without a parent the window is not destroyed along with the main window; it has to be
    // deleted explicitly, as tear-down does through popup.
    ProgressWindow() : QWidget(nullptr, Qt::Window) {}

protected:
    // The transfer goes on whatever the window manager asks; its worker closes the window.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

constexpr int kWindowOffset = 20;
constexpr int kBarLength = 250;

} // namespace

QWidget *tessel_OpenProgressWindow(const QString &title, int maximum)
{
    auto *window = new ProgressWindow;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setObjectName(QStringLiteral("popup"));
    window->setWindowTitle(title);
    window->setWindowModality(Qt::ApplicationModal);
    popup = std::make_shared<tessel_WindowRef>(window);

    auto *frame = new QFrame(window);
    auto *label = new QLabel(QStringLiteral("Progress"), frame);
    label->setFont(tk::font(QStringLiteral("Calibri 12")));
    tk::grid(tk::gridOf(frame), label, 0, 0, 1, 1, QString(), 10, 10);
    auto *bar = new QProgressBar(frame);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setOrientation(Qt::Horizontal);
    bar->setTextVisible(false);
    // A maximum of 0 makes Qt show a busy indicator instead of a fraction.
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setFixedWidth(kBarLength);
    tk::grid(tk::gridOf(frame), bar, 0, 1, 1, 1, QString(), 10, 0);
    tk::grid(tk::gridOf(window), frame, 0, 0);
    tk::gridOf(window)->setSizeConstraint(QLayout::SetFixedSize);
    // The bar must exist before this reference is made, and its range is already set.
    progress = std::make_shared<tessel_ProgressRef>(bar, maximum);

    window->setWindowIcon(QIcon(QStringLiteral("imgs/favicon.ico")));
    // With the main window's frame at (100, 50) this one goes to (120, 70). Without a main window,
    // placement is left to the platform.
    if (tessel_Root)
        tk::placeWindow(window, tk::framePosition(tessel_Root) + QPoint(kWindowOffset, kWindowOffset),
                        tessel_Root);
    window->show();
    return window;
}
