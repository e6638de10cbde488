#pragma once
// The terminal's saves once the user has answered the save dialog: "Save Log", the "Autosave
// Log" toggle and "Save Statistics". Each writes its file and says what changes and which box
// the window shows; the window asks the dialog and applies the outcome.
//
// A file that cannot be written is reported with its reason and changes nothing else: the log
// path and the unsaved flag keep their values, and the atomic writer leaves no half-written
// file behind.

#include <optional>
#include <string>

#include <QString>

#include "terminal/ResultsLog.h"

inline constexpr const char *TESSEL_TOGGLE_FAILED_TITLE = "Autosave toggle failed";

struct tessel_LogSaveOutcome {
    bool saved = false;              // the file was written
    std::optional<QString> newPath;  // the log path afterwards, when it changes
    bool clearUnsaved = false;
    std::optional<QString> failure;  // why the chosen file could not be written
    std::optional<tessel_Box> box;
};

// "Save Log" with the text built before the dialog opened and the dialog's answer (none when
// cancelled). From the toggle (fromBtnAutoSave) no confirmation is shown and a write failure
// is left to the toggle to report.
tessel_LogSaveOutcome tessel_SaveStringPrint(const tessel_LogFileText &file,
                                             const std::optional<QString> &chosenPath,
                                             bool fromBtnAutoSave = false);

struct tessel_LogToggleOutcome {
    bool enabled = false;   // log autosave afterwards; the toggle shows its On image when set
    QString path;           // the log path afterwards
    bool clearUnsaved = false;
    std::string label;      // the toggle's tool-tip text, empty (and the tip disabled) when off
    std::optional<tessel_Box> box;
};

// The toggle: switching on saves the whole log to the chosen file (chosenPath is not read when
// switching off). A cancelled or failed save leaves autosave off.
tessel_LogToggleOutcome tessel_ToggleAutoSaveStringPrint(bool wasEnabled, const QString &currentPath,
                                                         const tessel_LogFileText &file,
                                                         const std::optional<QString> &chosenPath);

struct tessel_StatisticsSaveOutcome {
    bool saved = false;
    bool clearUnsaved = false;
    tessel_Box box;
};

// "Save Statistics" with the report built before the dialog and the dialog's answer.
tessel_StatisticsSaveOutcome tessel_SaveStatistics(const std::string &report,
                                                   const std::optional<QString> &chosenPath);
