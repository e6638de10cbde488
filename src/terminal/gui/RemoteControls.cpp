#include "terminal/gui/RemoteControls.h"

void tessel_BuildRemoteCtrls(QWidget *) {}

bool tessel_RemoteCtrlsSection(tessel_TerminalCycle &)
{
    return true;
}
