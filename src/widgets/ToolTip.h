#pragma once
// A hover tool-tip: a small frameless window beside the pointer while the pointer rests over a
// watched widget, kept wholly on the screen (above the pointer near the screen's bottom edge). It can wait before appearing, follow the pointer or hide while it moves, and
// re-reads its text periodically while shown, so the text may come from a function (the name
// of the current autosave file, say).
//
// Threads: the terminal's polling worker gives the save buttons' tool-tips a new text and
// switches them off while it runs. setMsg() and set_enabled() may therefore be called from any
// thread: they only change state held under the tool-tip's lock. Everything that touches a
// window or a timer runs on the tool-tip's (GUI) thread; a call of on_enter/on_leave from
// another thread is passed to the GUI thread.

#include "core/TkVar.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <concepts>
#include <functional>
#include <mutex>
#include <type_traits>
#include <variant>

class QLabel;

// Options of a tool-tip's own window: its colour shows as a frame of padx/pady pixels around
// the text.
struct ToolTipParentOptions {
    QString bg = QStringLiteral("black");
    int padx = 1;
    int pady = 1;
};

class ToolTip : public QWidget {
    Q_OBJECT
public:
    using MsgFunction = std::function<QString()>;
    // Nothing, a text, or a function that returns the text.
    using Msg = std::variant<std::monostate, QString, MsgFunction>;

    using ParentOptions = ToolTipParentOptions;

    // widget: the watched widget (its own event handling is left untouched).
    // delay, refresh: seconds. message_kwargs: options of the text ("bg"/"background",
    // "fg"/"foreground", "font", "width"); "textvariable" and "aspect" are the tool-tip's own
    // and, like unknown options, make the construction throw std::invalid_argument.
    // parent: the window that owns the tool-tip (the application's main window); without one
    // the caller owns it. It is never the watched widget, so it may outlive that widget.
    explicit ToolTip(QWidget *widget, Msg msg = {}, double delay = 0.0, bool follow = true,
                     double refresh = 1.0, int x_offset = 10, int y_offset = 10,
                     bool enabled = true, ParentOptions parent_kwargs = {},
                     const QVariantMap &message_kwargs = {}, QWidget *parent = nullptr);
    ~ToolTip() override;

    // Any thread. Takes effect at the next refresh.
    void setMsg(Msg msg);
    void setMsg(const QString &text) { setMsg(Msg(text)); }
    void setMsg(const char *text) { setMsg(Msg(QString::fromUtf8(text))); }
    template <class F>
        requires std::is_invocable_r_v<QString, F>
    void setMsg(F fn)
    {
        setMsg(Msg(MsgFunction(std::move(fn))));
    }
    Msg msg() const;

    // Any thread. Neither shows nor hides the window.
    void set_enabled(bool enabled_flag);
    // Only a boolean value changes the switch; any other value is ignored.
    void set_enabled(const QVariant &enabled_flag);
    // Any other type is refused at compile time rather than converted (1 is not "true").
    template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, bool> &&
                 !std::same_as<std::remove_cvref_t<T>, QVariant>)
    void set_enabled(T) = delete;
    bool enabled() const;

    // Pointer entered or moved over the widget, at rootPos in screen coordinates.
    void on_enter(const QPoint &rootPos);
    // Pointer left the widget or a button was pressed on it.
    void on_leave();
    // Timer callback: shows the window once the pointer has rested, and refreshes its text.
    // Throws std::invalid_argument when a function msg fails.
    void _show();

    QString status() const;       // "outside", "inside" or "visible"
    double last_moved() const;    // seconds on a monotonic clock; 0 until the first move
    double delay() const { return delay_; }
    bool follow() const { return follow_; }
    double refresh() const { return refresh_; }
    int x_offset() const { return x_offset_; }
    int y_offset() const { return y_offset_; }

    QPointer<QWidget> widget;
    // The text shown; empty until the first show.
    const TkVarPtr msgVar;
    QLabel *message = nullptr;

    // The monotonic clock the rest time is measured with, in seconds.
    static double now();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule(double seconds);
    void fitMessage(const QString &text);
    // Beside the pointer, offset right of and below it, wholly on the pointer's screen: above
    // the pointer where there is no room below it.
    void placeBesidePointer();

    bool fitted_ = false;   // GUI thread only
    QPoint pointer_;        // GUI thread only: where the pointer was last seen, on the screen

    const double delay_;
    const bool follow_;
    const double refresh_;
    const int x_offset_;
    const int y_offset_;

    mutable std::mutex mutex_;
    Msg msg_;
    bool enabled_;
    QString status_ = QStringLiteral("outside");
    double last_moved_ = 0.0;
};
