#include "charts/gui/InputGrab.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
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
        if (!holder || !watched->isWidgetType() || !isUserInput(event->type()))
            return false;
        return !reachable(static_cast<QWidget *>(watched));
    }

private:
    // A widget of the grabbing window, of a window it owns (a list's pop-up), or of a dialog.
    bool reachable(QWidget *w) const
    {
        for (QWidget *p = w; p; p = p->parentWidget()) {
            if (p == holder)
                return true;
            if (p->isWindow() && qobject_cast<QDialog *>(p))
                return true;
        }
        return false;
    }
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
    if (GrabFilter *f = filter())
        f->holder = window;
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
