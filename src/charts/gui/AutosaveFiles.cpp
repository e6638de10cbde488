#include "charts/gui/AutosaveFiles.h"

#include "charts/gui/ChartWindow.h"
#include "core/AtomicFile.h"
#include "terminal/TerminalResults.h"

#include <mutex>

namespace {

const QString TESSEL_FILE_OF_ANOTHER_AUTOSAVE_TEXT =
    QStringLiteral("\"%1\" is the file that %2 is writing to.\nChoose another file.");

} // namespace

QString tessel_FileOfAnotherAutosave(const QString &chosen, tessel_AutosaveOf self)
{
    if (self != tessel_AutosaveOf::Graphs && tessel_AutoSaveGraphsCSVEnabled
        && namesSameFile(chosen, tessel_GraphsCsvFilePath))
        return TESSEL_FILE_OF_ANOTHER_AUTOSAVE_TEXT.arg(chosen, QStringLiteral("Autosave Graphs"));
    bool logAutosave = false;
    QString logPath;
    {
        std::lock_guard lock(tessel_ResultsLock);
        logAutosave = tessel_AutoSaveStringPrintEnabled;
        logPath = tessel_PrintStringsFilePath;
    }
    if (self != tessel_AutosaveOf::Log && logAutosave && namesSameFile(chosen, logPath))
        return TESSEL_FILE_OF_ANOTHER_AUTOSAVE_TEXT.arg(chosen, QStringLiteral("Autosave Log"));
    return {};
}
