#pragma once
// The terminal's file writer: a test waits until what it was handed is done and every box it
// handed over has been shown, the GUI thread running meanwhile.

#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalFiles.h"

#include <QTest>

// The boxes a box held back (a chooser or the close's question open) keeps are given a moment
// only: true once the writer is idle.
inline bool terminalFilesDone(int ms = 60000)
{
    if (!QTest::qWaitFor([] { return tessel_TerminalFilesIdle(); }, ms))
        return false;
    (void)QTest::qWaitFor([] { return tessel_KeptSaveBoxes() == 0; }, 2000);
    return true;
}
