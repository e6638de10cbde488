#include "terminal/TerminalResults.h"

bool tessel_AutoSaveStringPrintEnabled = false;
QString tessel_PrintStringsFilePath;
std::mutex tessel_ResultsLock;
tessel_TerminalResults tessel_Results;
std::mutex tessel_ChartsLock;
std::mutex tessel_LogFileLock;

void tessel_TerminalResults::reset()
{
    history.clear();
    statistics.reset();
    tessel_hasUnsavedResult = false;
    logInNoFile = 0;
    curvesInNoFile = 0;
}
