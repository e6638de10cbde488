#pragma once
// When the boxes that the terminal's saves decide on (an autosave that failed, its fall-back
// file) may open. Such a box never takes over what the person is doing with the terminal:
//  - While the close's "Unsaved results" question is open (terminal/CloseQuestion.h) no such box
//    opens; a worker's waits for the answer, and the polling pauses meanwhile.
//  - While one of the terminal's file choosers is open (and the boxes that answer it) no such box
//    opens either, but nobody waits: the box is kept, shown once the chooser has closed (one box
//    for one text), and the polling goes on.
//  - A close of the terminal pressed while a box is open is kept: it runs as soon as no box is
//    open, before any further such box.
//  - A worker's box comes at least TESSEL_MOMENT_BETWEEN_BOXES_MS after the one before it was
//    answered: a person who answers boxes at their own pace has that moment to close the
//    terminal, even while every result's autosave fails.
// Only one such box is open at a time.
#include <functional>
#include <string>

inline constexpr int TESSEL_MOMENT_BETWEEN_BOXES_MS = 1000;

// Marks one of the terminal's choosers open while it lives, with the boxes that answer it (a
// refusal, a failed write). GUI thread.
class tessel_TerminalChooserScope {
public:
    tessel_TerminalChooserScope();
    ~tessel_TerminalChooserScope();
    tessel_TerminalChooserScope(const tessel_TerminalChooserScope &) = delete;
    tessel_TerminalChooserScope &operator=(const tessel_TerminalChooserScope &) = delete;
};

// Keeps a close of the terminal pressed while a box is open (the window manager's request, which
// Qt drops while a modal box blocks the window): `close` runs once boxOpen() says no box is open,
// before any further box of the saves. A close kept already keeps this one too. GUI thread.
void tessel_KeepTerminalClose(std::function<bool()> boxOpen, std::function<void()> close);
bool tessel_TerminalCloseIsKept();

// Shows a box of the terminal's saves (showBox, on the GUI thread) as the rules above allow;
// `text` tells two boxes apart where only one of a text is kept. From a worker it waits for the
// moment after the last box, for the question's answer and for the box itself, and is false when
// the program ends first; a box kept for a chooser returns at once. On the GUI thread the box
// opens at once when nothing holds it back, and is otherwise left to the event loop until it may.
bool tessel_ShowSaveBox(const std::string &text, const std::function<void()> &showBox);
