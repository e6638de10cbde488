#pragma once
// Leaving the tool. Closing the main window (its title-bar button, Alt+F4, a taskbar, any
// window manager's close request) first asks what must be asked: the terminal's "Unsaved
// results" question, where results would be lost. No keeps the tool as it was. Otherwise the
// tool ends in one step, whatever windows are open (terminal, chart window, settings, sequence
// and transfer windows, keypads) and whatever the link is doing: every window leaves the
// screen and the event loop returns. tessel_Main then stops the GUI bridge, waits for the
// workers, which end after the exchange under way, and closes the link.
//
// No window can hold the tool back: the end does not wait for the windows' own close
// handlers, and closing the last window ends nothing by itself.
//
// On X11 a close request that comes while a box or file chooser is open is kept, as the person
// pressed it: it comes once the box is answered, before any further box of the terminal's saves
// (terminal/TerminalBoxGate.h). One that comes while its own question is open is no second close.
// Elsewhere Qt drops a close request while a modal box is open.
//
// GUI thread only, except tessel_Quitting.

#include <cstdint>
#include <functional>

class QWidget;

// Takes the main window's close requests: its close event and, on X11, the window manager's
// request itself, which Qt drops while a modal window (the settings, sequence or transfer
// window, a keypad) blocks the main window.
void tessel_InstallQuit(QWidget *root);

// A close request of the main window. Dropped (false) while a box or chooser is open or while
// the question of an earlier request is still open. Otherwise asks the terminal's question
// where results would be lost and, unless the answer is No, ends the tool: true.
bool tessel_MainWindowCloseRequested();

// Ends the tool without asking: the terminal stops without a question, every window leaves the
// screen, and the event loop returns.
void tessel_Quit();

// The tool is ending (tessel_Quit has run since tessel_InstallQuit). Any thread.
bool tessel_Quitting();

// The window manager's close requests on X11 (WM_PROTOCOLS with WM_DELETE_WINDOW) for one
// window (its X window id, read when an event comes), with the atoms of this display. Exposed
// for tests, which hand it made-up events.
class tessel_X11CloseRequests {
public:
    // `handle` decides on a close request of the window (true: taken); without it the request is
    // the main window's.
    tessel_X11CloseRequests(std::function<std::uint32_t()> window, std::uint32_t wmProtocols,
                            std::uint32_t wmDeleteWindow, std::function<bool()> handle = {});
    // The terminal window's requests: kept while a box is open, taken and dropped while the
    // close's question is open, otherwise left to Qt, which runs the terminal's close handler.
    static tessel_X11CloseRequests ofTheTerminal(std::function<std::uint32_t()> window, std::uint32_t wmProtocols,
                                                 std::uint32_t wmDeleteWindow);
    // True when the event is a close request of the window and is taken. The main window's is
    // then handled from the event loop as tessel_MainWindowCloseRequested; one that comes while
    // a box or chooser is open is kept until no box is open, and one that comes while its own
    // question is open is taken and goes no further. No other event is taken. The terminal's
    // close that comes while a box is open is kept likewise.
    bool take(const void *xcbEvent) const;

private:
    std::function<std::uint32_t()> window_;
    std::uint32_t wmProtocols_;
    std::uint32_t wmDeleteWindow_;
    std::function<bool()> handle_;
};
