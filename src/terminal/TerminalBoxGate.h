#pragma once
// When the boxes that the terminal's saves decide on (an autosave that failed, its fall-back
// file) may open, and what waits for them. The rules, in order:
//  - Nothing that polls waits for a person. A worker hands its box over and goes on at once:
//    the results that come while a box, the close's question or a chooser is open are read,
//    listed, counted and saved as at any other time. The box is kept and shown by the GUI thread.
//  - Only one such box is open at a time, and none opens over the close's "Unsaved results"
//    question (terminal/CloseQuestion.h), a file chooser or the boxes that answer one, or a
//    close being decided.
//  - The kept boxes come in the order they were handed over, each at least
//    TESSEL_MOMENT_BETWEEN_BOXES_MS after the one before it was answered: a person who answers
//    boxes at their own pace has that moment to close the terminal, even while every result's
//    autosave fails.
//  - A box that says what one open or kept says already (one text: one title, one file) is not
//    kept again: a break with every autosave failing brings one box at a time, not a pile.
//  - A close pressed while a box is open (the terminal's or the main window's) is kept: it runs
//    as soon as no box is open, before any further such box, as the person pressed it. No press
//    waits inside the windows' loop: a press hands its save to the terminal's file writer and
//    returns, so a close pressed after it comes at once. This holds on X11,
//    where the window manager's close request reaches the tool while a modal box blocks the
//    window (app/Quit.h); elsewhere the request is dropped while the box is open.
#include <functional>
#include <string>

inline constexpr int TESSEL_MOMENT_BETWEEN_BOXES_MS = 1000;

// Marks, while it lives, one of the terminal's choosers open, or the boxes that answer one (a
// refusal, a failed write, "saved correctly"). GUI thread.
class tessel_TerminalChooserOrAnswerScope {
public:
    tessel_TerminalChooserOrAnswerScope();
    ~tessel_TerminalChooserOrAnswerScope();
    tessel_TerminalChooserOrAnswerScope(const tessel_TerminalChooserOrAnswerScope &) = delete;
    tessel_TerminalChooserOrAnswerScope &operator=(const tessel_TerminalChooserOrAnswerScope &) = delete;
};

// Whose close is kept.
enum class tessel_KeptCloseOf { Terminal, MainWindow };

// Marks, while it lives, a close being decided (a kept close running, the main window's close
// awaiting the controller's reply): no box of the saves opens meanwhile, so that the close's
// question, or the quit, comes before any further box. GUI thread.
class tessel_CloseUnderWayScope {
public:
    tessel_CloseUnderWayScope();
    ~tessel_CloseUnderWayScope();
    tessel_CloseUnderWayScope(const tessel_CloseUnderWayScope &) = delete;
    tessel_CloseUnderWayScope &operator=(const tessel_CloseUnderWayScope &) = delete;
};

// Keeps a close pressed while a box is open (the window manager's request, which Qt drops while a
// modal box blocks the window): `close` runs once boxOpen() says no box is open, before any
// further box of the saves. One close is kept at a time: the main window's takes the place of
// the terminal's (its question covers the terminal's results), and a close of a window kept
// already, or of the terminal while the main window's is kept, keeps nothing more. GUI thread.
void tessel_KeepClose(tessel_KeptCloseOf window, std::function<bool()> boxOpen, std::function<void()> close);
// A close is kept now, and whose.
bool tessel_CloseIsKept();
bool tessel_CloseIsKept(tessel_KeptCloseOf window);

// Shows a box of the terminal's saves (showBox, on the GUI thread) as the rules above allow;
// `text` tells two boxes apart. From a worker it hands the box over and returns at once (false
// when the program is ending and nothing is kept). On the GUI thread the box opens at once when
// nothing holds it back, and is otherwise kept like a worker's.
bool tessel_ShowSaveBox(const std::string &text, const std::function<void()> &showBox);

// The box that answers a press whose save the terminal's file writer did: shown as above, but
// never taken for another box that says the same (two presses, two answers).
bool tessel_ShowPressAnswerBox(const std::function<void()> &showBox);

// Boxes handed over or kept, and not shown yet. GUI thread.
int tessel_KeptSaveBoxes();
