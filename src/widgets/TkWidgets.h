#pragma once
// Small helpers that let the forms behave as their Tk design says: widget options kept by name
// (colours, relief, border, state) and turned into a style sheet, a button that takes no focus
// when clicked and keeps a logical state so that bindings still fire while it is disabled,
// replaceable per-event bindings that run before the widget's own handling, and grid helpers.

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QGridLayout;
class QEvent;

namespace tk {

// Option values every form passes: sticky to all four sides, and the two widget states.
inline const QString kNsew = QStringLiteral("nsew");
inline const QString kNormal = QStringLiteral("normal");
inline const QString kDisabled = QStringLiteral("disabled");

// "Calibri 12", "{Courier New} 9", "Calibri 12 bold": family, size in points (negative: pixels)
// and styles; what the text leaves out comes from `base`.
QFont font(const QString &description, const QFont &base = QFont());

// Widget options by their Tk names: "bg", "fg", "activebackground", "activeforeground",
// "disabledbackground", "disabledforeground", "relief", "borderwidth", "padx", "pady",
// "state" ("normal" / "disabled"), "anchor". They are kept as dynamic properties of the widget
// (readable with cget) and the widget's style sheet is rebuilt from them. "state" disables an
// entry or text box without moving the keyboard focus (it becomes read-only and leaves the
// focus chain) and suppresses a TkButton's command; bindings keep firing.
void configure(QWidget *w, const QString &option, const QVariant &value);
// Several options at once (the style sheet is rebuilt once).
void configure(QWidget *w, const std::vector<std::pair<QString, QVariant>> &options);
QVariant cget(QWidget *w, const QString &option);
QString state(QWidget *w);   // "normal" unless configured otherwise

// A Tk event as a binding handler sees it.
struct Event {
    QWidget *widget = nullptr;   // the widget the binding is on
    QEvent *event = nullptr;     // the Qt event; null when a handler is called directly
    QString sequence;            // the bound sequence, e.g. "<Return>"
    QString keysym;              // key events: "Return", "KP_Enter", "Left", "a", ...
};
using Handler = std::function<void(const Event &)>;

// Binds handler to one event sequence of a widget, replacing an earlier binding of the same
// sequence on that widget (a plain Tk bind). Handlers run from an event filter before the
// widget handles the event itself, also on a disabled widget, and never swallow the event.
// Sequences: "<Return>", "<KP_Enter>", "<Left>", "<Right>", "<Key>", "<KeyRelease>",
// "<FocusIn>", "<FocusOut>", "<Enter>", "<Leave>", "<Motion>", "<Button>", "<Button-1>",
// "<ButtonRelease>", "<ButtonRelease-1>", "<Double-Button>", "<Double-Button-1>".
// An empty handler removes the binding.
void bind(QWidget *w, const QString &sequence, Handler handler);
bool isBound(QWidget *w, const QString &sequence);

// Places w on grid like Tk's grid: padx/pady become outer space inside the widget's own box,
// sticky "nsew" fills the cell, an empty sticky centres the widget. Spans of at least 1.
void grid(QGridLayout *layout, QWidget *w, int row, int column, int rowspan = 1,
          int columnspan = 1, const QString &sticky = QString(), int padx = 0, int pady = 0);
// The same with a pair of outer spaces, as Tk's grid takes them: padx is (left, right), pady is
// (above, below). The options read back as "left right" and "above below" when they differ.
void grid(QGridLayout *layout, QWidget *w, int row, int column, int rowspan, int columnspan,
          const QString &sticky, std::pair<int, int> padx, std::pair<int, int> pady);
// A widget's outer space "padx" or "pady" as a pair: one number stands for both sides.
std::pair<int, int> padOf(const QWidget *w, const char *option);
// Takes w off its parent's grid and hides it (grid_forget).
void gridForget(QWidget *w);
// The grid of a container, created with no spacing and no margins when it has none.
QGridLayout *gridOf(QWidget *container);

// Width in pixels of n average characters ("0") of a font, as Tk measures widths.
int charsWidth(const QFont &f, int n);

// The screen position of a top-level window's outer corner, its window manager's frame
// included, as Tk's geometry reads it.
QPoint framePosition(const QWidget *window);
// Places a top-level window that is about to be shown so that its frame's outer corner lands
// on framePos, as Tk's geometry "+x+y" does; size, when valid, is its size inside the frame.
// The window then opens wholly on the screen it lands on, as Tk places its own windows: a
// size taller or wider than the screen's available area, frame included, is cut to it (not
// below the window's minimum size), and a window that would reach past an edge is shifted
// back in (screenfit::shiftedInto).
// The frame of a window not yet shown is not known: the reference window's frame stands in
// for it (the same window manager decorates both). Once the window is shown and framed, a
// frame that differs from that guess (a resize handle that the reference has not) places it
// again, by its own frame, from the same corner.
// A modal window, which holds the input grab while it is open, is kept above the window it
// opens from (keepAbove): the active window, else the reference window.
void placeWindow(QWidget *window, QPoint framePos, const QWidget *reference, QSize size = QSize());
// Keeps a window that holds the input grab over `blocked` above that window: it becomes a
// dialog window transient for blocked's window, which window managers keep above the window
// it belongs to. A click on the blocked window then cannot bury the window that blocks it.
// Call it before the window is first shown, once blocked is shown.
void keepAbove(QWidget *window, const QWidget *blocked);

} // namespace tk

// A Tk-like button: a click leaves the keyboard focus where it was, `command` runs on the
// release over the button only while the state is "normal", and bindings made with tk::bind
// still see presses and releases while it is disabled.
class TkButton : public QPushButton {
    Q_OBJECT
public:
    explicit TkButton(QWidget *parent = nullptr);

    std::function<void()> command;   // empty: no command

    // Runs the command as a click would (nothing while disabled).
    void invoke();

    // Size as Tk asks it, in pixels (for image buttons); 0 keeps Qt's own hint.
    void setRequestedSize(int width, int height);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int reqWidth_ = 0;
    int reqHeight_ = 0;
};

// An entry whose natural width is a number of characters, as a Tk entry's `width`.
class TkEntry : public QLineEdit {
    Q_OBJECT
public:
    explicit TkEntry(QWidget *parent = nullptr);
    void setWidthChars(int n);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int widthChars_ = 20;
};

// A label whose natural width is a number of characters, as a Tk label's `width`.
class TkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TkLabel(QWidget *parent = nullptr);
    void setWidthChars(int n);   // 0: as wide as its text
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int widthChars_ = 0;
};

// A read-only list box as Tk's themed combo box shows it: a framed field with a down arrow at
// its right. The arrow is drawn by the widget itself, so that a style sheet that frames the
// field and its drop-down button still shows it.
class TkCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit TkCombobox(QWidget *parent = nullptr);

    // Where the arrow is drawn, in the widget's coordinates.
    QRect arrowRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
