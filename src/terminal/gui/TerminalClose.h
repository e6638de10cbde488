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

// A box, question or chooser is open: a close pressed now is kept until it is answered. GUI
// thread.
bool tessel_BoxOpen();

// The worker, ending on a close: whether results nobody has agreed to lose are left (dropped: a
// result whose reads could not be finished). A Yes to the question gave up the results counted
// when it was given; only results listed after it are asked about again. Any thread.
bool tessel_TerminalMustAskBeforeEnding(bool dropped);

// The worker's question before it ends: the close flag goes down, so that the polling goes on
// while the question waits its turn among the boxes (terminal/TerminalBoxGate.h) and while it
// is open; Yes closes the terminal as its close button does, No keeps it. Nothing is asked when
// the person's own close comes first. Worker thread; returns at once.
bool tessel_AskBeforeTheTerminalEnds(bool dropped);

// The "Unsaved results" question, on the terminal window; true when the user answers Yes.
// Any thread (a worker's call waits for the answer).
bool tessel_AskUnsavedResults();
// One close or quit asks one question at a time: tessel_CloseQuestionIsOpen() tells whether one
// is open now (terminal/CloseQuestion.h).

// Quitting the tool from the main window: while the terminal is open and holds unsaved results
// (or a result under way: handed over by the controller, its string or its curves still being
// read), asks the "Unsaved results" question. A read of the result flag under way, whose reply
// may hand a result over, is awaited first, and no further one starts while it decides: while
// it is under way the answer is AfterTheFlagRead, and the close is to look again in a moment
// (at most as long as the link lets that read take; no box of the saves opens meanwhile). The
// polling goes on while the question is open; after a Yes the decision looks again, and a
// result listed after the answer is asked about. Should a box open all the same meanwhile, the
// close is to come again once it has been answered. GUI thread.
enum class tessel_QuitAnswer { Quit, Stay, OnceTheBoxIsAnswered, AfterTheFlagRead };
tessel_QuitAnswer tessel_TerminalMayQuit();

// A close that was to look again after the flag read is not coming back now (a box opened
// meanwhile: it is kept instead): reads of the result flag start again. GUI thread.
void tessel_TerminalQuitUndecided();

// The tool is ending: the polling worker stops without asking anything more, the chart window
// closes and no window holds the input grab. GUI thread.
void tessel_TerminalQuit();
