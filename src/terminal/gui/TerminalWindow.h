#pragma once
// "OPEN TERMINAL": the terminal window, the live view of the connected controller. The opening
// builds the window and starts its polling worker (terminal/gui/TerminalWorker.h); closing is
// in terminal/gui/TerminalClose.h.
//
// Widgets belong to the GUI thread; every function here runs on it.
#include <QPlainTextEdit>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "terminal/gui/TerminalClose.h"

class QWidget;

// The command of "OPEN TERMINAL". Only one terminal and one polling worker exist at a time:
// while a terminal window is open or its worker has not ended, it brings that window to the
// front and changes nothing.
void tessel_OpenTerminalPopup();

// Creates the window's text variables, builds the terminal window on `parent` (the main window;
// none gives a window of its own) and assigns the terminal's widget variables; starts no worker. Throws when a step fails (the
// caller removes what was built). The opening uses it; so do pictures of the window.
QWidget *tessel_BuildTerminalWindow(QWidget *parent);

// Removes the terminal window, with the chart window: at once from the screen (it is deleted
// when the event loop next runs) and forgets it and its widgets; while a box, chooser or
// handler of the window is still open, once that has returned. Asking again while the removal
// waits changes nothing.
void tessel_DestroyTerminalPopup();
// The terminal window is still there, but its removal has been asked for and waits.
bool tessel_TerminalRemovalPending();

// Colours the input lamps (`coils` false) or the output lamps from the states read: lit colour
// for a set bit, unlit for a clear one; a lamp with no state keeps its colour. Stops as soon as
// the terminal window is gone.
void tessel_ShowLamps(bool coils, const std::vector<std::optional<bool>> &states);

// Draws an autosave toggle switched on or off (its picture; the property "image" names it).
void tessel_SetToggleImage(QWidget *toggle, bool on);

// The terminal's log: read-only text whose lines may carry a tag; a tag gives its text a
// foreground colour. The opening configures "ok" (dark green) and "nok" (red).
class tessel_TerminalLog : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit tessel_TerminalLog(QWidget *parent = nullptr);

    void tagConfigure(const QString &tag, const QString &foreground);
    // The tag's foreground colour name; empty for a tag never configured.
    QString tagForeground(const QString &tag) const;
    // Appends text at the end, in its tag's colour (no tag: the log's own colour). The log
    // stays read-only for the user.
    void insertEnd(const QString &text, const QString &tag = QString());
    // The tag of the character at a position of the text; empty when it has none.
    QString tagAt(int position) const;

    // Height in text lines (the width stays Tk's default of 80 characters). The log keeps that
    // height: in a window too short for its content, the content scrolls.
    void setHeightLines(int lines);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::map<QString, QString> tags_;
    int heightLines_ = 24;
};
