#include "terminal/TerminalResults.h"

bool tessel_AutoSaveStringPrintEnabled = false;
QString tessel_PrintStringsFilePath;
std::mutex tessel_ResultsLock;
tessel_TerminalResults tessel_Results;
std::mutex tessel_ChartsLock;
std::mutex tessel_CurvesFileLock;
FallbackFile tessel_GraphsFallBack{QString::fromLatin1(TESSEL_GRAPHS_FALLBACK_FILE)};
std::mutex tessel_LogFileLock;
FallbackFile tessel_LogFallBack{QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE)};

void tessel_NewFallbackFiles()
{
    {
        std::lock_guard curves(tessel_CurvesFileLock);
        tessel_GraphsFallBack = FallbackFile(QString::fromLatin1(TESSEL_GRAPHS_FALLBACK_FILE));
    }
    std::lock_guard log(tessel_LogFileLock);
    tessel_LogFallBack = FallbackFile(QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE));
}

void tessel_LetGoOfFallbackFiles()
{
    {
        std::lock_guard curves(tessel_CurvesFileLock);
        tessel_GraphsFallBack.letGo();
    }
    std::lock_guard log(tessel_LogFileLock);
    tessel_LogFallBack.letGo();
}

void tessel_TerminalResults::reset()
{
    history.clear();
    statistics.reset();
    tessel_hasUnsavedResult = false;
    logInNoFile = 0;
    curvesInNoFile = 0;
}
