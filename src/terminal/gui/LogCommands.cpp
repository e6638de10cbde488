#include "terminal/gui/LogCommands.h"

#include "terminal/TerminalBoxGate.h"

#include "charts/gui/AutosaveFiles.h"
#include "charts/gui/ChartWindow.h"
#include "core/DialogService.h"
#include "core/FileSettle.h"
#include "core/GuiBridge.h"
#include "core/SameFile.h"
#include "terminal/ResultsLog.h"
#include "terminal/TerminalResults.h"
#include "terminal/TerminalSaves.h"
#include "terminal/gui/TerminalBoxes.h"
#include "terminal/TerminalFiles.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/ToolTip.h"

#include <functional>
#include <mutex>

const QString TESSEL_LOG_DIALOG_FILTER = QStringLiteral("%1 (*%2)").arg(
    QString::fromLatin1(TESSEL_LOG_FILE_TYPE), QString::fromLatin1(TESSEL_LOG_FILE_EXTENSION));
const QString TESSEL_LOG_DIALOG_SUFFIX = QString::fromLatin1(TESSEL_LOG_FILE_EXTENSION).mid(1);

namespace {

// The Autosave Log toggle's answer when its terminal was closed before the file was started.
constexpr const char *kToggleGoneText =
    "The terminal was closed before \"{}\" could be started: Autosave Log did not go on.";

// What a whole save read of the history, so that it clears the unsaved flag only when no
// result came in while its dialog was open.
struct SavedView {
    tessel_LogFileText file;
    int results = 0;
    int curves = 0;
    QString logPath;   // the log path of that moment
};

using LogBuilder = tessel_LogFileText (*)(const tessel_ResultHistory &);

// Under tessel_ResultsLock.
SavedView viewOfHistoryLocked(LogBuilder build)
{
    const tessel_ResultHistory &h = tessel_ResultsOfWrite().history;
    return {build(h), h.resultCount(), static_cast<int>(h.tessel_TTChartsData.size()), tessel_PrintStringsFilePath};
}

SavedView viewOfHistory(LogBuilder build)
{
    std::lock_guard lock(tessel_ResultsLock);
    return viewOfHistoryLocked(build);
}

// Under tessel_ResultsLock.
void clearUnsavedIfUnchanged(const SavedView &view)
{
    const tessel_ResultHistory &h = tessel_ResultsOfWrite().history;
    if (h.resultCount() == view.results && static_cast<int>(h.tessel_TTChartsData.size()) == view.curves)
        tessel_ResultsOfWrite().tessel_hasUnsavedResult = false;
}

// Under tessel_LogFileLock, once the file at `path` holds view's text: it is the log file
// now. With autosaveFromIt, log autosave goes on in it from the results it holds; the unsaved
// flag clears when the file holds every result whole and none has come since.
void logFileWritten(const QString &path, const SavedView &view, bool autosaveFromIt, bool clearUnsaved)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_PrintStringsFilePath = path;
    tessel_ResultsOfWrite().logInAFile(view.file.results);
    if (autosaveFromIt) {
        tessel_AutoSaveStringPrintEnabled = true;
        tessel_ResultsOfWrite().history.logAutosaved = view.file.results;
    }
    if (clearUnsaved)
        clearUnsavedIfUnchanged(view);
}

// The log's chooser, on the terminal, as the boxes that follow it are: the window manager keeps
// it above the terminal while results come in. A file the curves autosave writes is refused with
// a box titled refusedTitle that says why, and *refused is set.
std::optional<QString> askLogFile(const QString &refusedTitle, bool *refused)
{
    return tessel_ChooseTerminalFile(terminalPopup.data(), QString::fromLatin1(TESSEL_LOG_DIALOG_TITLE),
                                     TESSEL_LOG_DIALOG_FILTER, TESSEL_LOG_DIALOG_SUFFIX, tessel_AutosaveOf::Log,
                                     refusedTitle, refused);
}

// This opening's log judged against the file at path: the results it lacks go in, nothing
// another writer put in is taken out. What the file then holds, and whether that was done.
struct LogSettled {
    std::optional<QString> failure;   // nothing was put in: why
    QString notSynced;                // put in, but the folder could not be put on the disk
};

LogSettled settleLogFile(const QString &path, const tessel_LogOfOpening &ours, FileAppendWait wait,
                         tessel_LogHeader header)
{
    const FileTurnOutcome done = settleFileOrSetItAside(path, wait, [&ours, header](const QByteArray &text) {
        const tessel_LogFilePlan plan =
            tessel_planLogFile(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), ours, header);
        const FileTurnPlan::Act act = plan.act == tessel_LogFilePlan::Act::Append    ? FileTurnPlan::Act::Append
                                      : plan.act == tessel_LogFilePlan::Act::Replace ? FileTurnPlan::Act::Replace
                                                                                       : FileTurnPlan::Act::Nothing;
        return FileTurnPlan{act, QByteArray(plan.text.data(), static_cast<qsizetype>(plan.text.size()))};
    });
    LogSettled out;
    if (done.failure)
        out.failure = done.failure->text() + done.failure->boxNote();
    out.notSynced = done.notSynced;
    return out;
}

tessel_LogOfOpening logOfOpening()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_logOfOpening(tessel_ResultsOfWrite().history);
}

// Save Log onto the autosaved log while autosave is on: the file gets what it lacks.
tessel_LogSaveOutcome saveIntoAutosavedLog(const QString &path, const SavedView &view, bool fromBtnAutoSave)
{
    tessel_LogSaveOutcome out;
    const LogSettled settled = settleLogFile(path, logOfOpening(), FileAppendWait::Briefly, tessel_LogHeader::Wanted);
    if (settled.failure) {
        out.failure = *settled.failure;
        out.box = tessel_Box{tessel_Box::Kind::Error, "Error", settled.failure->toStdString()};
        return out;
    }
    out.saved = true;
    out.newPath = path;
    out.clearUnsaved = view.file.holdsEveryResultWhole;
    if (!settled.notSynced.isEmpty())
        out.box = tessel_Box{tessel_Box::Kind::Error, "Error", settled.notSynced.toStdString()};
    else if (!fromBtnAutoSave)
        out.box = tessel_Box{tessel_Box::Kind::Info, "OK", TESSEL_LOG_SAVED_TEXT};
    return out;
}

} // namespace

void tessel_SaveStringPrint(bool fromBtnAutoSave)
{
    // With autosave off the text is built before the dialog opens, from one consistent view of
    // the history. With autosave on, the chosen file becomes the autosaved log: it is started
    // once the file writer gets to it, as the toggle starts one, so that the results listed
    // meanwhile go into it too, and a record whose curves are still being read goes in whole
    // later.
    std::optional<SavedView> before;
    {
        std::lock_guard lock(tessel_ResultsLock);
        if (!tessel_AutoSaveStringPrintEnabled)
            before = viewOfHistoryLocked(tessel_buildLogFile);
    }
    bool refused = false;
    const std::optional<QString> chosen = askLogFile(QStringLiteral("Error"), &refused);
    if (refused)
        return;
    if (!chosen) {
        // Nothing to write: the box answers the press at once.
        if (const tessel_LogSaveOutcome out = tessel_SaveStringPrint(SavedView{}.file, chosen, fromBtnAutoSave); out.box)
            tessel_ShowTerminalAnswerBox(*out.box);
        return;
    }
    // The save is the terminal's file writer's: it comes after what the writer was handed before
    // it, and its box through the boxes' gate. The press returns at once.
    tessel_TerminalFilesDo([before = std::move(before), path = *chosen, fromBtnAutoSave] {
        tessel_LogSaveOutcome out;
        {
            std::lock_guard file(tessel_LogFileLock);
            tessel_TerminalFilesWriting(path.toStdString());
            bool autosave = false;
            bool gone = false;
            SavedView view;
            {
                std::lock_guard lock(tessel_ResultsLock);
                // A terminal opened since has its own log and autosave: the press saves its own
                // opening's log, as it stands, and changes nothing else.
                gone = tessel_OpeningOfWrite().gone();
                autosave = tessel_AutoSaveStringPrintEnabled && !gone;
                view = autosave ? viewOfHistoryLocked(tessel_buildAutosaveLogFile)
                                : before ? *before : viewOfHistoryLocked(tessel_buildLogFile);
            }
            if (autosave && namesSameFile(path, view.logPath))
                out = saveIntoAutosavedLog(path, view, fromBtnAutoSave);
            else
                out = tessel_SaveStringPrint(view.file, path, fromBtnAutoSave);
            if (out.saved && !gone)
                logFileWritten(*out.newPath, view, autosave, out.clearUnsaved);
        }
        if (out.box)
            tessel_ShowTerminalAnswerBox(*out.box);
    });
}

void tessel_ToggleAutoSaveStringPrint()
{
    bool wasEnabled = false;
    {
        std::lock_guard lock(tessel_ResultsLock);
        wasEnabled = tessel_AutoSaveStringPrintEnabled;
        tessel_AutoSaveStringPrintEnabled = false;
    }
    if (wasEnabled) {
        tessel_ShowAutoSaveStringPrintToggle();
        return;
    }

    // Autosave stays off while the chooser is open and until the file writer gets to the file:
    // a result listed meanwhile waits in the history, and the chosen file starts with the log as
    // it stands then.
    bool refused = false;
    const std::optional<QString> chosen = askLogFile(QString::fromLatin1(TESSEL_TOGGLE_FAILED_TITLE), &refused);
    if (refused) {
        tessel_ShowAutoSaveStringPrintToggle();
        return;
    }
    if (!chosen) {
        const tessel_LogToggleOutcome out = tessel_ToggleAutoSaveStringPrint(false, QString(), SavedView{}.file, chosen);
        tessel_ShowAutoSaveStringPrintToggle();
        if (out.box)
            tessel_ShowTerminalAnswerBox(*out.box);
        return;
    }
    const int generation = tessel_TerminalGeneration;
    tessel_TerminalFilesDo([path = *chosen, generation] {
        tessel_LogToggleOutcome out;
        {
            std::lock_guard file(tessel_LogFileLock);
            // The terminal was closed and opened again before the file could be started: its
            // log is another one now, and the box says that autosave did not go on.
            if (tessel_WriteForAGoneOpening()) {
                tessel_ShowTerminalAnswerBox(tessel_Box{tessel_Box::Kind::Error, TESSEL_TOGGLE_FAILED_TITLE,
                                                        tessel_fillPlaceholder(kToggleGoneText, path.toStdString())});
                return;
            }
            tessel_TerminalFilesWriting(path.toStdString());
            const SavedView view = viewOfHistory(tessel_buildAutosaveLogFile);
            out = tessel_ToggleAutoSaveStringPrint(false, view.logPath, view.file, path);
            if (out.enabled)
                logFileWritten(out.path, view, true, out.clearUnsaved);
        }
        // The toggle shows what the writer did.
        guibridge::post([generation] {
            if (generation == tessel_TerminalGeneration)
                tessel_ShowAutoSaveStringPrintToggle();
        });
        if (out.box)
            tessel_ShowTerminalAnswerBox(*out.box);
    });
}

namespace {

// The worker's autosave of the log; without fallBack a log file that cannot be written is left
// at that: no fall-back file and no box.
void autosaveLog(bool waitForGraphs, bool fallBack, int through = INT_MAX)
{
    tessel_AutosaveOutcome out;
    {
        std::lock_guard file(tessel_LogFileLock);
        std::optional<tessel_AutosaveText> pending;
        QString path;
        // What was listed when the text was taken: a result listed while the write is under way
        // is in no file yet, whatever this write brings.
        int listed = 0;
        std::size_t withCurves = 0;
        {
            std::lock_guard lock(tessel_ResultsLock);
            if (!tessel_AutoSaveStringPrintEnabled)
                return;
            path = tessel_PrintStringsFilePath;
            pending = tessel_autosaveText(tessel_ResultsOfWrite().history, waitForGraphs, through);
            listed = tessel_ResultsOfWrite().history.resultCount();
            withCurves = tessel_ResultsOfWrite().history.tessel_TTChartsData.size();
        }
        if (!pending)
            return;
        tessel_TerminalFilesWriting(path.toStdString());
        // Only results missed before are ready while the newest record waits for its curves: they
        // go in with it, once its curves are in, so that a log file another program holds locked
        // keeps a result waiting for its turn once, and its fall-back file is written once.
        if (waitForGraphs && !pending->reachesNewest)
            return;
        std::function<tessel_LogFileText()> wholeTextLog;
        if (fallBack) {
            wholeTextLog = [] {
                // The write that follows is the fall-back file's.
                tessel_TerminalFilesWriting(TESSEL_LOG_FALLBACK_FILE);
                std::lock_guard lock(tessel_ResultsLock);
                return tessel_buildFallbackLog(tessel_ResultsOfWrite().history);
            };
        }
        out = tessel_AutoSaveStringPrint(pending, wholeTextLog, path, &tessel_OpeningOfWrite().logFallBack);
        std::lock_guard lock(tessel_ResultsLock);
        // Results that reached only the fall-back file, or no file, are tried again with the
        // next one.
        if (out.logAutosaved) {
            tessel_ResultsOfWrite().history.logAutosaved = *out.logAutosaved;
            tessel_ResultsOfWrite().logInAFile(*out.logAutosaved);
        }
        if (out.fellBack)
            tessel_ResultsOfWrite().logInAFile(out.fallBackResults);
        // Results in no file stay unsaved, whatever the curves or statistics saves write.
        if (out.inNoFile)
            tessel_ResultsOfWrite().logLost(tessel_ResultsOfWrite().history.resultCount());
        if (out.clearUnsaved && tessel_ResultsOfWrite().history.resultCount() == listed
            && tessel_ResultsOfWrite().history.tessel_TTChartsData.size() == withCurves)
            tessel_ResultsOfWrite().tessel_hasUnsavedResult = false;
        // One box per result: a try that fails again only for results whose box came already
        // (those missed before, tried again with a newer one's text line) brings none.
        if (out.box) {
            if (pending->through <= tessel_ResultsOfWrite().history.logBoxedThrough)
                out.box.reset();
            else
                tessel_ResultsOfWrite().history.logBoxedThrough = pending->through;
        }
    }
    // The box waits for the user: never while holding the log file.
    if (out.box)
        tessel_ShowTerminalBox(*out.box);
}

} // namespace

namespace {

// The box of a write of the terminal's file writer that has not ended for a while.
constexpr const char *kNotAnsweringTitle = "Autosave error";
constexpr const char *kNotAnsweringText =
    "\"{}\" does not answer.\nThe results go on being read; they go into the file once it answers.";

// The terminal's file writer writes the log's autosave, and says when a file does not answer.
const bool handedToTheWriter = [] {
    tessel_TerminalFilesWrite({tessel_WriteLogAutosave, {}, [](const std::string &file) {
                                   tessel_ShowTerminalBox({tessel_Box::Kind::Warning, kNotAnsweringTitle,
                                                           tessel_fillPlaceholder(kNotAnsweringText, file)});
                               }});
    return true;
}();

} // namespace

void tessel_AutoSaveStringPrint(bool waitForGraphs)
{
    // The polling hands the autosave to the terminal's file writer and goes on.
    tessel_TerminalFilesLogDue(waitForGraphs);
}

void tessel_WriteLogAutosave(bool waitForGraphs, int through)
{
    autosaveLog(waitForGraphs, true, through);
}

void tessel_CatchUpLogAutosave()
{
    autosaveLog(false, false);
    // A result counts as saved while it is in its file: the file is judged by what it holds.
    std::lock_guard file(tessel_LogFileLock);
    QString path;
    {
        std::lock_guard lock(tessel_ResultsLock);
        if (!tessel_AutoSaveStringPrintEnabled || tessel_ResultsOfWrite().history.resultCount() == 0)
            return;
        path = tessel_PrintStringsFilePath;
    }
    // A file that cannot be written leaves the results where the autosaves put them.
    tessel_TerminalFilesWriting(path.toStdString());
    (void)settleLogFile(path, logOfOpening(), FileAppendWait::ForTurn, tessel_LogHeader::AsTheFileHasIt);
}


void tessel_ShowAutoSaveStringPrintToggle()
{
    bool enabled = false;
    QString path;
    {
        std::lock_guard lock(tessel_ResultsLock);
        enabled = tessel_AutoSaveStringPrintEnabled;
        path = tessel_PrintStringsFilePath;
    }
    if (tessel_BtnToggleAutoSaveStringPrint)
        tessel_SetToggleImage(tessel_BtnToggleAutoSaveStringPrint, enabled);
    if (tessel_labelAutoSaveStringPrint) {
        tessel_labelAutoSaveStringPrint->set(
            enabled ? QString::fromStdString(tessel_fillPlaceholder(TESSEL_LOG_AUTOSAVING_TO_TEXT,
                                                                    path.toStdString()))
                    : QString());
    }
    if (auto *tip = qobject_cast<ToolTip *>(tessel_BtnToggleAutoSaveStringPrint_tooltip.data()))
        tip->set_enabled(enabled);
}
