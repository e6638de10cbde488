#pragma once
// The small modal window of a transfer: a "Progress" caption and a bar. It keeps the input grab
// while it is open, cannot be resized, and ignores a close through the window manager: only
// its worker closes it, when the transfer ends.

#include <QString>

class QWidget;

// Opens the window with `title` and a bar of `maximum`, next to the main window, and makes it
// the current `popup` and `progress`. GUI thread.
QWidget *tessel_OpenProgressWindow(const QString &title, int maximum);
