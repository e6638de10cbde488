#pragma once
// When the boxes that the terminal's saves decide on (an autosave that failed, its fall-back
// file) may open. Such a box never takes over what the person is doing with the terminal:
//  - While the close's "Unsaved results" question is open (terminal/CloseQuestion.h) no such box
//    opens; a worker's waits for the answer, and the polling pauses meanwhile.
//  - While one of the terminal's file choosers is open (and the boxes that answer it) no such box
//    opens either, but nobody waits: the box is kept, shown once the chooser has closed (one box
//    for one text), and the polling goes on.
//  - A close pressed while a box is open (the terminal's or the main window's) is kept: it runs
//    as soon as no box is open, before any further such box, as the person pressed it. This
//    holds on X11, where the window manager's close request reaches the tool while a modal box
//    blocks the window (app/Quit.h); elsewhere the request is dropped while the box is open.
//  - A worker's box comes at least TESSEL_MOMENT_BETWEEN_BOXES_MS after the one before it was
//    answered: a person who answers boxes at their own pace has that moment to close the
//    terminal, even while every result's autosave fails.
// Only one such box is open at a time.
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
// `text` tells two boxes apart where only one of a text is kept. From a worker it waits for the
// moment after the last box, for the question's answer and for the box itself, and is false when
// the program ends first; a box kept for a chooser returns at once. On the GUI thread the box
// opens at once when nothing holds it back, and is otherwise left to the event loop until it may.
bool tessel_ShowSaveBox(const std::string &text, const std::function<void()> &showBox);
