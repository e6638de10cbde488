#pragma once
// The results log: its two forms (the print strings as text, or a CSV file with a 176-column
// header), the texts a whole save and an autosave write, and the autosave itself.
//
// Builders are pure and work on a copy of the history taken under the history's lock, so a
// save never sees a result half added. Whole saves go through the atomic writer; autosaves
// append one result and close the file again, so the file is complete after every result.

#include <functional>
#include <climits>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "core/FallbackFile.h"
#include "core/FileAppend.h"
#include "terminal/LogFilePlan.h"
#include "terminal/ResultHistory.h"

// First line of the CSV form: the controller's 34 record fields, then the curve columns.
extern const std::string PRINTSTRING_FILE_HEADER;


// Save dialog of the log: one file type for both forms.
inline constexpr const char *TESSEL_LOG_DIALOG_TITLE = "Save As";
inline constexpr const char *TESSEL_LOG_FILE_TYPE = "text files";
inline constexpr const char *TESSEL_LOG_FILE_EXTENSION = ".txt";

// Texts of the log's boxes and of the toggle's tool-tip ("{}" marks the place of a value).
inline constexpr const char *TESSEL_LOG_SAVED_TEXT = "Results report file saved correctly.";
inline constexpr const char *TESSEL_REPORT_NOT_SAVED_TEXT = "Unable to save report file!";
inline constexpr const char *TESSEL_LOG_FALLBACK_TEXT = "Log autosave failed. Log was saved to:\n{}";
inline constexpr const char *TESSEL_LOG_AUTOSAVE_FAILED_TEXT =
    "Error autosaving log.\nAttempt to save a copy to Tessel installation directory also failed.\n{}";
inline constexpr const char *TESSEL_LOG_AUTOSAVING_TO_TEXT = "Autosaving log to: {}";
// Under a fall-back box (log or curves), when the fall-back file found there was set aside.
inline constexpr const char *TESSEL_FALLBACK_SET_ASIDE_TEXT = "What that file held before was kept in:\n{}";
// The fall-back file of this opening is not under its own name, and why.
inline constexpr const char *TESSEL_FALLBACK_ELSEWHERE_TEXT = "That file could not be set aside; the results were saved to:\n{}";
inline constexpr const char *TESSEL_FALLBACK_NOT_A_FILE_TEXT =
    "That name is taken by something that is not a file; the results were saved to:\n{}";
inline constexpr const char *TESSEL_FALLBACK_TAKEN_TEXT =
    "Another copy of Tessel writes that file; the results of this one were saved to:\n{}";

// The text with its first "{}" replaced by value.
std::string tessel_fillPlaceholder(std::string_view text, std::string_view value);

enum class tessel_LogForm { Text, Csv };

// The newest result decides: the text form for an empty history or a newest result that came
// as a text line, the CSV form otherwise.
tessel_LogForm tessel_logFormOf(const tessel_ResultHistory &history);

// Result i as the log of that form holds it, with its line feed: in the text form its print
// string (CR LF reduced to LF); in the CSV form its record, or, for a result that came as a text
// line, that text on one row (a line break inside it a blank). The one place that says how a
// result stands in the log: a whole save, the autosave step and the judging of a file use it.
std::string tessel_logEntry(const tessel_ResultHistory &history, std::size_t i, tessel_LogForm form);

// The form result i takes in the autosaved log, as the autosave step appends it: a record, and a
// text line once a record came before it (a row of a CSV log), the CSV form; else the text form.
// firstRecord is tessel_firstRecordOf's: the oldest record (the result count when none).
std::size_t tessel_firstRecordOf(const tessel_ResultHistory &history);
tessel_LogForm tessel_autosavedFormOf(std::size_t i, std::size_t firstRecord);

// Every print string, oldest first, with CR LF reduced to LF.
std::string tessel_buildTextLog(const tessel_ResultHistory &history);

struct tessel_LogFileText {
    std::string text;
    // False while the newest result of a CSV-form log still waits for its curves: such a save
    // must leave the unsaved flag set, or closing would lose the curves without a question.
    bool holdsEveryResultWhole = true;
    // The results the file holds, oldest first.
    int results = 0;
};

// The whole log in the form the newest result decides. In the CSV form a result that came as
// a text line has its print string (without its line feed) for its row.
tessel_LogFileText tessel_buildLogFile(const tessel_ResultHistory &history);

// What a failed log autosave writes into the fall-back file: the whole log in the form the
// autosaved log has (tessel_buildLogFile), so that a record missed by the log is whole there. It
// holds every result whole unless the newest is a record whose curves are still to come.
tessel_LogFileText tessel_buildFallbackLog(const tessel_ResultHistory &history);

// This opening's log as the autosaved log holds it, result by result (the CSV form's records
// once their curves are in), for judging a file by what it holds (terminal/LogFilePlan.h).
tessel_LogOfOpening tessel_logOfOpening(const tessel_ResultHistory &history);

// The start of an autosaved log: the whole log as tessel_buildLogFile gives it, except that in
// the CSV form a newest record still waiting for its curves is left out; autosave appends it
// whole once they are in. So every result goes into the autosaved log once, with its curves.
tessel_LogFileText tessel_buildAutosaveLogFile(const tessel_ResultHistory &history);

struct tessel_AutosaveText {
    std::string text;
    int through = 0;   // the history's logAutosaved once the text is in the log
    // The text takes the log up to the newest result, whole: once it is in, nothing is unsaved.
    bool reachesNewest = false;
};

// What one autosave call appends: every result after the history's logAutosaved that is ready,
// oldest first, each in its own form: a text-line result at once, as its print string; a
// record once its curves are in (never while waitForGraphs, which says the newest result's
// curves are still to come), as its CSV line. Nothing when no result is ready.
// Only the first upTo results are looked at (an autosave handed over when that many were listed).
std::optional<tessel_AutosaveText> tessel_autosaveText(const tessel_ResultHistory &history,
                                                       bool waitForGraphs, int upTo = INT_MAX);

// Appends data to path, creating the file when missing (an empty path fails). A failure
// leaves the file as it was before, or says that it could not (appendToFileWhole).
std::optional<FileAppendFailure> tessel_appendToFile(const QString &path, const QByteArray &data,
                                                     FileAppendWait wait = FileAppendWait::ForTurn,
                                                     FileAppendOpenEnd openEnd = FileAppendOpenEnd::AsItIs);

// Replaces the file with data (atomically); returns the reason of a failure. *replaced (when
// given) tells whether the new file is at the name all the same (only its folder could not be
// put on the disk).
std::optional<QString> tessel_writeWholeFile(const QString &path, const QByteArray &data, bool *replaced = nullptr);

// A message box the caller shows on the terminal window.
struct tessel_Box {
    enum class Kind { Info, Warning, Error };
    Kind kind = Kind::Info;
    std::string title;
    std::string text;
    bool operator==(const tessel_Box &) const = default;
};

struct tessel_AutosaveOutcome {
    bool appended = false;       // the results went to the log file
    bool fellBack = false;       // the whole log went to the fall-back file instead
    int fallBackResults = 0;     // the results the fall-back file holds then
    bool inNoFile = false;       // neither file could be written
    bool clearUnsaved = false;
    // The history's logAutosaved afterwards, when it moves: only results that reached the log
    // file count as done with. Results that went to the fall-back file only are appended to the
    // log file again first, once it can be written, so the file the user chose misses none.
    std::optional<int> logAutosaved;
    std::optional<tessel_Box> box;
};

// One autosave of the log to logPath. When the log file cannot be written, the whole log in
// the text form goes to this opening's fall-back file and a warning names where; when that
// fails too, an error box gives the reason and the unsaved flag keeps its value. Autosave stays
// on either way. A failed append leaves the log file as it was; when it could not, the box says
// so too. A write clears the unsaved flag only when it holds the newest result whole: an append
// that takes the log up to it, a fall-back write unless its curves are still to come.
tessel_AutosaveOutcome tessel_AutoSaveStringPrint(const tessel_ResultHistory &history,
                                                  const QString &logPath, bool waitForGraphs,
                                                  FallbackFile &fallback);

// The same for a caller that keeps the history behind a lock and copies nothing it does not
// need: `pending` is what tessel_autosaveText gave (nothing to do when none), and wholeTextLog
// gives tessel_buildFallbackLog's text, asked only when the log file cannot be written. Without
// wholeTextLog (or without fallback) a log file that cannot be written is left at that: no
// fall-back, no box. The fall-back file is this terminal opening's (FallbackFile): a file
// another opening, run or copy of Tessel left at its name is set aside, never emptied, and the
// box names where it went, and where the log went when it could not go to the name itself.
tessel_AutosaveOutcome tessel_AutoSaveStringPrint(const std::optional<tessel_AutosaveText> &pending,
                                                  const std::function<tessel_LogFileText()> &wholeTextLog,
                                                  const QString &logPath, FallbackFile *fallback);

// Writes a fall-back file (the log's or the curves') of this opening.
struct tessel_FallbackWrite {
    std::optional<QString> path;   // where the data went, with its folder; none when it could not be written
    QString error;                 // why it could not
    // What a box adds under its own text, each on a line of its own: where other files found at
    // the name were set aside to (also when the write then failed), and, unless the box's text
    // names the file itself (pathInText), where the data went when that is not the file's name.
    std::string boxNote;
};
tessel_FallbackWrite tessel_writeFallback(FallbackFile &fallback, const QByteArray &data, bool pathInText);
