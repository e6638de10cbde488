#include "terminal/TerminalSaves.h"

#include "terminal/Statistics.h"

namespace {

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

tessel_Box errorBox(std::string text)
{
    return {tessel_Box::Kind::Error, "Error", std::move(text)};
}

} // namespace

tessel_LogSaveOutcome tessel_SaveStringPrint(const tessel_LogFileText &file,
                                             const std::optional<QString> &chosenPath,
                                             bool fromBtnAutoSave)
{
    tessel_LogSaveOutcome out;
    if (!chosenPath) {
        out.box = errorBox(TESSEL_REPORT_NOT_SAVED_TEXT);
        return out;
    }
    bool replaced = false;
    const std::optional<QString> error = tessel_writeWholeFile(*chosenPath, bytes(file.text), &replaced);
    if (error && !replaced) {
        out.failure = *error;
        if (!fromBtnAutoSave)
            out.box = errorBox(error->toStdString());
        return out;
    }
    // The file at the name holds the log even when its folder could not be synced: it is the
    // log file from now on, and the box says what could not be done.
    out.saved = true;
    out.newPath = *chosenPath;
    // A CSV-form log written while the newest result's curves are still being read lacks them.
    out.clearUnsaved = file.holdsEveryResultWhole;
    if (error)
        out.box = errorBox(error->toStdString());
    else if (!fromBtnAutoSave)
        out.box = tessel_Box{tessel_Box::Kind::Info, "OK", TESSEL_LOG_SAVED_TEXT};
    return out;
}

tessel_LogToggleOutcome tessel_ToggleAutoSaveStringPrint(bool wasEnabled, const QString &currentPath,
                                                         const tessel_LogFileText &file,
                                                         const std::optional<QString> &chosenPath)
{
    tessel_LogToggleOutcome out;
    out.path = currentPath;
    if (wasEnabled)
        return out;   // switched off: nothing written, the path kept

    const tessel_LogSaveOutcome save = tessel_SaveStringPrint(file, chosenPath, true);
    if (save.saved) {
        out.enabled = true;
        out.path = *save.newPath;
        out.clearUnsaved = save.clearUnsaved;
        out.label = tessel_fillPlaceholder(TESSEL_LOG_AUTOSAVING_TO_TEXT, out.path.toStdString());
        out.box = save.box;   // written, but its folder could not be synced
    } else if (save.failure) {
        out.box = tessel_Box{tessel_Box::Kind::Error, TESSEL_TOGGLE_FAILED_TITLE,
                             save.failure->toStdString()};
    } else {
        out.box = save.box;   // cancelled
    }
    return out;
}

tessel_StatisticsSaveOutcome tessel_SaveStatistics(const std::string &report,
                                                   const std::optional<QString> &chosenPath)
{
    tessel_StatisticsSaveOutcome out;
    if (!chosenPath) {
        out.box = errorBox(TESSEL_REPORT_NOT_SAVED_TEXT);
        return out;
    }
    bool replaced = false;
    const std::optional<QString> error = tessel_writeWholeFile(*chosenPath, bytes(report), &replaced);
    if (error) {
        out.box = errorBox(error->toStdString());
        // The report is at the name all the same; only its folder could not be synced.
        out.saved = out.clearUnsaved = replaced;
        return out;
    }
    out.saved = true;
    out.clearUnsaved = true;
    out.box = tessel_Box{tessel_Box::Kind::Info, "OK", TESSEL_STATISTICS_SAVED_TEXT};
    return out;
}
