#pragma once
// Closing the terminal window: the "Unsaved results" question, the chart window closed, and
// the polling worker asked to stop. The worker removes the window when it ends; when no worker
// is left to do it, the close removes the window itself.

// The window manager's close of the terminal window. GUI thread.
void closeTerminalPopup();

// The terminal's close button pressed: its close handler runs with the window in use, so the
// window stays on the screen, with everything it holds, until the handler has returned (the
// question answered). The one way a close of the terminal runs, a kept one included. GUI thread.
void tessel_CloseTerminalAsItsButtonDoes();

// Removes the terminal window, and on Ethernet gives the main window a fresh socket, as the
// worker does when it ends. For a window whose worker has already ended (or never started).
// GUI thread.
void tessel_EndTerminalWithoutWorker();

// The "Unsaved results" question, on the terminal window; true when the user answers Yes.
// Any thread (a worker's call waits for the answer).
bool tessel_AskUnsavedResults();
// One close or quit asks one question at a time: tessel_CloseQuestionIsOpen() tells whether one
// is open now (terminal/CloseQuestion.h).

// Quitting the tool from the main window: while the terminal is open and holds unsaved results
// (or a result under way: handed over by the controller, its string or its curves still being
// read), asks the "Unsaved results" question. A read of the result flag under way, whose reply
// may hand a result over, is awaited first (the event loop runs meanwhile, at most as long as the
// link lets that read take; no box of the saves opens meanwhile), and no further one starts until
// the tool is kept. Should a box open all the same meanwhile, the close is to come again once it
// has been answered. GUI thread.
enum class tessel_QuitAnswer { Quit, Stay, OnceTheBoxIsAnswered };
tessel_QuitAnswer tessel_TerminalMayQuit();

// The tool is ending: the polling worker stops without asking anything more, the chart window
// closes and no window holds the input grab. GUI thread.
void tessel_TerminalQuit();
