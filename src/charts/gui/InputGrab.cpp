#include "charts/gui/InputGrab.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::StatusTip:
        return true;
    default:
        return false;
    }
}

class GrabFilter : public QObject {
public:
    QPointer<QWidget> holder;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!holder || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        const QEvent::Type type = event->type();
        // A window manager raises and activates a window that is clicked, title bar included,
        // whether or not that window takes input: the window that blocks it comes back over it.
        if (type == QEvent::WindowActivate) {
            if (w->isWindow() && !reachable(w))
                bringToFront();
            return false;
        }
        if (!isUserInput(type) || reachable(w))
            return false;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            bringToFront();
        return true;
    }

    // Raises and activates the window the user must answer: a box that is open over the
    // grabbing window, else the grabbing window. Later, once the window manager has done
    // with the click or activation that brought another window up.
    void bringToFront()
    {
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            QWidget *target = QApplication::activeModalWidget();
            if (!target)
                target = holder;
            showOnTop(target);
        });
    }

    static void showOnTop(QWidget *window)
    {
        if (!window || !window->isVisible())
            return;
        window->raise();
        window->activateWindow();
    }

private:
    // Who opened a window: its parent widget; for a window with none, the widget it passes
    // its focus to (a line edit's completion list has no parent but names the line edit).
    static QWidget *owner(QWidget *w)
    {
        if (QWidget *p = w->parentWidget())
            return p;
        QWidget *proxy = w->isWindow() ? w->focusProxy() : nullptr;
        // A window that passes its focus to a widget of its own names no owner.
        return proxy && proxy->window() != w ? proxy : nullptr;
    }

    static bool isPopupOrTip(const QWidget *w)
    {
        const Qt::WindowType type = w->windowType();
        return type == Qt::Popup || type == Qt::ToolTip;
    }

    // A widget of the grabbing window, of a dialog, or of a window that one of them opened (a
    // list's pop-up, a completion list, a context menu, a tool-tip, a dialog's own boxes).
    // A pop-up or tool-tip that names no owner at all opens only in answer to input that was
    // let through, so it takes input too.
    bool reachable(QWidget *w) const
    {
        QWidget *last = nullptr;
        for (QWidget *p = w; p; p = owner(p)) {
            if (p == holder)
                return true;
            if (p->isWindow() && qobject_cast<QDialog *>(p))
                return true;
            last = p;
        }
        return last && last->isWindow() && isPopupOrTip(last);
    }

    bool pending_ = false;
};

GrabFilter *filter()
{
    static QPointer<GrabFilter> f;
    if (!f && qApp) {
        f = new GrabFilter;
        f->setParent(qApp);
        qApp->installEventFilter(f);
    }
    return f;
}

} // namespace

void tessel_grabSet(QWidget *window)
{
    GrabFilter *f = filter();
    if (!f)
        return;
    f->holder = window;
    // A window already on the screen may lie under a window it now blocks.
    GrabFilter::showOnTop(window);
}

void tessel_grabRelease(QWidget *window)
{
    if (GrabFilter *f = filter(); f && f->holder == window)
        f->holder = nullptr;
}

QWidget *tessel_grabCurrent()
{
    GrabFilter *f = filter();
    return f ? f->holder.data() : nullptr;
}
