#pragma once
// The input grab of a pop-up window: while a window holds it, mouse, keyboard and pointer
// crossing events meant for any other window of the program are dropped, as they are for a
// window that holds a Tk grab. Message boxes and file choosers (dialogs) still take input, as
// does every window that the grabbing window or a dialog opens (a list's pop-up, a completion
// list, a context menu, a tool-tip).
//
// The window holding the grab stays the one the user sees: a press on a window it blocks, or
// that window's activation (a window manager raises a window that is clicked, whether or not
// it takes input), brings the holder back to the front and activates it; a message box open
// over the holder is brought instead. Setting the grab on a window already shown raises it.
//
// One window holds the grab at a time; setting it on another window moves it. It ends when
// the window is destroyed or the grab is released. GUI thread only.

class QWidget;

void tessel_grabSet(QWidget *window);
// Releases the grab when window holds it.
void tessel_grabRelease(QWidget *window);
// The window holding the grab, or none.
QWidget *tessel_grabCurrent();
