/*
 * Keeps a terminal chooser from handing out a file that another autosave is writing. The chooser
 * passes the picked path to the collision check, whose non-empty answer becomes the error box and
 * turns the result into nothing. Besides the live settings of both autosaves, the check reads a
 * path kept here under its own mutex, which covers the time when Autosave Graphs has its file but
 * its enabled flag is still off.
 */
#include "charts/gui/AutosaveFiles.h"

#include "charts/gui/ChartWindow.h"
#include "core/DialogService.h"
#include "core/SameFile.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalResults.h"

#include <mutex>

namespace {

// Both places are filled by one two-argument arg() call, so a "%2" inside a path is not taken for
// a place.
const QString TESSEL_FILE_OF_ANOTHER_AUTOSAVE_TEXT =
    QStringLiteral("\"%1\" is the file that %2 is writing to.\nChoose another file.");

// The file Autosave Graphs is being switched on to; empty when none. Set by the press, cleared
// by the terminal's file writer once the switch-on is done.
std::mutex switchingOnLock;
QString graphsSwitchingOnTo;

QString switchingOnTo()
{
    std::lock_guard lock(switchingOnLock);
    return graphsSwitchingOnTo;
}

} // namespace

void tessel_GraphsAutosaveSwitchingOnTo(const QString &chosen)
{
    std::lock_guard lock(switchingOnLock);
    graphsSwitchingOnTo = chosen;
}

QString tessel_FileOfAnotherAutosave(const QString &chosen, tessel_AutosaveOf self)
{
    if (self != tessel_AutosaveOf::Graphs
        && ((tessel_AutoSaveGraphsCSVEnabled && namesSameFile(chosen, tessel_GraphsCsvFilePathNow()))
            || namesSameFile(chosen, switchingOnTo())))
        return TESSEL_FILE_OF_ANOTHER_AUTOSAVE_TEXT.arg(chosen, QStringLiteral("Autosave Graphs"));
    // Flag and path are copied under one lock, so they belong together; the comparison runs after
    // its release.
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

std::optional<QString> tessel_ChooseTerminalFile(QWidget *parent, const QString &title, const QString &filter,
                                                 const QString &suffix, tessel_AutosaveOf self,
                                                 const QString &refusedTitle, bool *refused)
{
    DialogParentScope onParent(parent);
    const tessel_TerminalChooserOrAnswerScope choosing;
    const QString chosen = dialogs().saveFileName(title, filter, suffix);
    if (chosen.isEmpty())
        return std::nullopt;
    // Cancel and refusal both return nothing, and *refused is set just for the latter. It is not
    // reset here, so the caller must start it at false.
    if (const QString refusal = tessel_FileOfAnotherAutosave(chosen, self); !refusal.isEmpty()) {
        if (refused)
            *refused = true;
        dialogs().showError(refusedTitle, refusal);
        return std::nullopt;
    }
    return chosen;
}
