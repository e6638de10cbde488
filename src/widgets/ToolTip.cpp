/*
 * Shows a text window beside the pointer, driven by a small state machine. Pointer events of the
 * watched widget reach on_enter and on_leave through the event filter; these set the status and,
 * on entering or moving, start a timer. The timer calls _show, which turns "inside" into "visible"
 * once the pointer has rested, fetches the text, places the window and starts the next refresh.
 * The text passes through msgVar, whose change signal makes fitMessage size the label. Message,
 * switch, status and time of the last move are shared between threads and are read and written
 * under the mutex; window work happens outside it.
 */
#include "widgets/ToolTip.h"
#include "widgets/TkWidgets.h"
#include "core/Guarded.h"

#include "core/CommonGui.h"
#include "core/GuiBridge.h"
#include "core/ScreenFit.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace {

// Tk's default colours of a message widget.
const QString kMessageBg = QStringLiteral("#d9d9d9");
const QString kMessageFg = QStringLiteral("black");
// The text wraps to be about ten times as wide as tall.
constexpr int kAspect = 1000;

// Timer intervals are whole milliseconds, cut toward zero.
int toMilliseconds(double seconds)
{
    // Fractions of a millisecond are dropped: 0.0015 s gives 1.5, then 1.
    const double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0.0))   // also NaN
        return 0;
    // The limit is tested before the cast, because casting a double beyond the int range is
    // undefined. 3,000,000 s would be 3e9 ms and becomes INT_MAX.
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

QString badMsgError(const QString &typeName)
{
    return QStringLiteral("Error: ToolTip `msg` must be a string or string returning ") +
           QStringLiteral("function instead `msg` of type ") + typeName + QStringLiteral(" was input");
}

} // namespace

// A steady clock does not jump when the system time is set, so differences between two readings
// are true waiting times. A single reading has no calendar meaning.
double ToolTip::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ToolTip::ToolTip(QWidget *widget_, Msg msg, double delay, bool follow, double refresh,
                 int x_offset, int y_offset, bool enabled, ParentOptions parent_kwargs,
                 const QVariantMap &message_kwargs, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint),
      widget(widget_),
      msgVar(TkVar::newString()),
      delay_(delay),
      follow_(follow),
      refresh_(refresh),
      x_offset_(x_offset),
      y_offset_(y_offset),
      msg_(std::move(msg)),
      enabled_(enabled)
{
    // Tested ahead of the general option loop, so that these two names get their own message and
    // not the one for unknown options.
    for (const char *own : {"textvariable", "aspect"}) {
        if (message_kwargs.contains(QLatin1String(own)))
            throw std::invalid_argument(std::string("ToolTip: the message option \"") + own +
                                        "\" is set by the tool-tip itself");
    }

    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("ToolTip"));
    hide();

    // The window's own colour, showing around the text, is the frame.
    setAutoFillBackground(true);
    QPalette pal = palette();
    const QColor frameColour = tkColor(parent_kwargs.bg);
    pal.setColor(QPalette::Window, frameColour.isValid() ? frameColour : QColor(parent_kwargs.bg));
    setPalette(pal);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(parent_kwargs.padx, parent_kwargs.pady, parent_kwargs.padx,
                             parent_kwargs.pady);
    grid->setSpacing(0);
    // Ties the window to the layout's size: when fitMessage gives the label a new fixed size, the
    // window grows or shrinks with it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QString bg = kMessageBg, fg = kMessageFg;
    int fixedWidth = 0;
    // The map is walked in key order, so when both spellings of a colour are given the later key
    // wins: "bg" over "background", but "foreground" over "fg".
    for (auto it = message_kwargs.cbegin(); it != message_kwargs.cend(); ++it) {
        const QString &k = it.key();
        if (k == QLatin1String("bg") || k == QLatin1String("background")) {
            bg = it.value().toString();
        } else if (k == QLatin1String("fg") || k == QLatin1String("foreground")) {
            fg = it.value().toString();
        } else if (k == QLatin1String("font")) {
            message->setFont(it.value().typeId() == QMetaType::QFont
                                 ? it.value().value<QFont>()
                                 : tk::font(it.value().toString(), message->font()));
        } else if (k == QLatin1String("width")) {
            fixedWidth = it.value().toInt();
        } else {
            throw std::invalid_argument("ToolTip: unknown message option \"" + k.toStdString() + "\"");
        }
    }
    message->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                               .arg(tkCssColor(bg), tkCssColor(fg)));
    // A width of zero or less is not stored, which leaves fitMessage to search for a width itself.
    if (fixedWidth > 0)
        message->setProperty("fixedWidth", fixedWidth);
    grid->addWidget(message, 0, 0);
    fitMessage(QString());

    QObject::connect(msgVar.get(), &TkVar::changed, this,
                     [this](const QString &text) { fitMessage(text); });

    // Done after the option checks, so a construction that throws has changed nothing on the
    // watched widget.
    if (widget) {
        // Motion without a pressed button reaches a widget only with tracking on.
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }
}

ToolTip::~ToolTip()
{
    // The guarded pointer is null when the watched widget was destroyed first.
    if (widget)
        widget->removeEventFilter(this);
}

// Lays the text out as a Tk message widget with aspect 1000 would: search a wrap width that
// makes the text about ten times as wide as tall.
void ToolTip::fitMessage(const QString &text)
{
    // Refreshes mostly bring the same text again; its layout is already done.
    if (fitted_ && text == message->text())
        return;
    // Needed because a new label's text is empty too: without the flag the constructor's call with
    // an empty text would return early and leave the label unsized.
    fitted_ = true;
    message->setText(text);
    const QFontMetrics fm(message->font());
    const int padX = std::max(1, fm.averageCharWidth() / 2);
    const int padY = std::max(1, fm.height() / 4);
    // Measures the text wrapped at w pixels. A blank stands in for an empty text, so that the
    // label still gets the height of a line.
    auto layoutAt = [&](int w) {
        return fm.boundingRect(QRect(0, 0, std::max(1, w), INT_MAX / 4),
                               Qt::TextWordWrap | Qt::AlignLeft, text.isEmpty() ? QStringLiteral(" ") : text)
            .size();
    };

    QSize textSize;
    const int fixedWidth = message->property("fixedWidth").toInt();
    if (fixedWidth > 0) {
        textSize = layoutAt(fixedWidth);
    } else {
        // A halving search over the wrap width. On a 1920 pixel screen it starts at 960 with a
        // step of 480. If the text there measures 960 by 40 with padding, the aspect is 100 * 960
        // / 40 = 2400, above 1100, so 480 is tried next with a step of 240. A result from 900 to
        // 1100 ends the search.
        const QScreen *screen = QGuiApplication::primaryScreen();
        int width = (screen ? screen->geometry().width() : 1024) / 2;
        int inc = width / 2;
        const int lower = kAspect - kAspect / 10, upper = kAspect + kAspect / 10;
        for (;; inc /= 2) {
            textSize = layoutAt(width);
            const int w = textSize.width() + 2 * padX;
            const int h = textSize.height() + 2 * padY;
            // Tested after measuring, so textSize belongs to the last width tried. This also ends
            // the search for texts that reach the wanted shape at no width, such as a single short
            // word.
            if (inc <= 2)
                break;
            const int aspect = 100 * w / std::max(1, h);
            if (aspect < lower)
                width += inc;
            else if (aspect > upper)
                width -= inc;
            else
                break;
        }
    }
    message->setContentsMargins(padX, padY, padX, padY);
    message->setFixedSize(textSize.width() + 2 * padX, textSize.height() + 2 * padY);
    adjustSize();
}

void ToolTip::setMsg(Msg msg)
{
    std::lock_guard lock(mutex_);
    msg_ = std::move(msg);
}

ToolTip::Msg ToolTip::msg() const
{
    std::lock_guard lock(mutex_);
    return msg_;
}

void ToolTip::set_enabled(bool enabled_flag)
{
    std::lock_guard lock(mutex_);
    enabled_ = enabled_flag;
}

void ToolTip::set_enabled(const QVariant &enabled_flag)
{
    // The other overload takes the lock. It must not be held here as well, since the mutex is not
    // recursive.
    if (enabled_flag.typeId() == QMetaType::Bool)
        set_enabled(enabled_flag.toBool());
}

bool ToolTip::enabled() const
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

QString ToolTip::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

double ToolTip::last_moved() const
{
    std::lock_guard lock(mutex_);
    return last_moved_;
}

void ToolTip::on_enter(const QPoint &rootPos)
{
    if (QThread::currentThread() != thread()) {
        // The posted call enters this method again on the GUI thread. The guarded pointer drops it
        // if the tool-tip has gone by then.
        QPointer<ToolTip> self(this);
        guibridge::post([self, rootPos] {
            if (self)
                self->on_enter(rootPos);
        });
        return;
    }
    // Hiding waits until the lock is released: events raised by it could lead back into a method
    // that takes the same non-recursive mutex.
    bool hideFirst = false;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_)
            return;
        // Each move restarts the rest period. A tool-tip that follows and is already "visible"
        // keeps that status and just moves along; one that does not follow falls back to "inside"
        // and must wait again.
        last_moved_ = now();
        if (status_ == QLatin1String("outside"))
            status_ = QStringLiteral("inside");
        if (!follow_) {
            status_ = QStringLiteral("inside");
            hideFirst = true;
        }
    }
    if (hideFirst)
        hide();
    pointer_ = rootPos;
    placeBesidePointer();
    // Earlier timers are not cancelled. With a delay of 0.5 s and moves at 0.0 and 0.3, the timer
    // at 0.5 finds only 0.2 s of rest and does nothing; the one at 0.8 shows the window.
    schedule(delay_);
}

void ToolTip::on_leave()
{
    if (QThread::currentThread() != thread()) {
        QPointer<ToolTip> self(this);
        guibridge::post([self] {
            if (self)
                self->on_leave();
        });
        return;
    }
    {
        // Timers still running are left alone: their _show finds "outside" and returns without
        // starting another.
        std::lock_guard lock(mutex_);
        status_ = QStringLiteral("outside");
    }
    hide();
}

void ToolTip::_show()
{
    Msg current;
    {
        std::lock_guard lock(mutex_);
        // Returning here starts no new timer, so switching off ends the refreshes. A window
        // already open keeps its last text until on_leave hides it.
        if (!enabled_)
            return;
        if (status_ == QLatin1String("inside") && now() - last_moved_ > delay_)
            status_ = QStringLiteral("visible");
        if (status_ != QLatin1String("visible"))
            return;
        current = msg_;
    }

    // The text function runs outside the lock: it may be slow, or read this tool-tip.
    QString text;
    // With no message, or an empty function, the text stays empty and the window is still shown.
    if (const auto *s = std::get_if<QString>(&current)) {
        text = *s;
    } else if (const auto *fn = std::get_if<MsgFunction>(&current); fn && *fn) {
        try {
            text = (*fn)();
        } catch (...) {
            // Thrown before the next refresh is scheduled, so a failing function ends this chain
            // of refreshes.
            throw std::invalid_argument(badMsgError(QStringLiteral("function")).toStdString());
        }
    }
    msgVar->set(text);
    // The new text may have changed the size: placed again, it stays on the screen.
    placeBesidePointer();
    show();
    schedule(refresh_);
}

void ToolTip::placeBesidePointer()
{
    move(screenfit::besidePointer(pointer_, size(), QPoint(x_offset_, y_offset_)));
}

void ToolTip::schedule(double seconds)
{
    // A precise timer never fires early, so the rest measured in _show has really passed.
    QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, this,
                       [this] { runGuarded("tool-tip timer", [this] { _show(); }); });
}

bool ToolTip::eventFilter(QObject *watched, QEvent *event)
{
    // Events pass through untouched in either case; the return value false keeps the watched
    // widget's own handling going.
    if (watched != widget.data())
        return false;
    runGuarded("tool-tip event handler", [&] {
        switch (event->type()) {
        case QEvent::Enter:
            on_enter(static_cast<QEnterEvent *>(event)->globalPosition().toPoint());
            break;
        case QEvent::MouseMove:
            on_enter(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            break;
        case QEvent::Leave:
        // A press counts as leaving, so the window gets out of the way of a click. The next move
        // over the widget starts the waiting again.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            on_leave();
            break;
        default:
            break;
        }
    });
    // The widget's own handling goes on.
    return false;
}
