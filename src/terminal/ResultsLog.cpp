#include "terminal/ResultsLog.h"

#include "core/AtomicFile.h"
#include "core/FileAppend.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

std::string buildHeader()
{
    std::vector<std::string> names{
        "Barcode", "Result", "Program nr", "Program descr", "Model", "S/N", "Target",
        "Target units", "Duration", "Final Speed", "OK screw count", "Screw qty in program",
        "Sequence", "Seq. program index", "Seq. program qty", "Torque result", "Peak torque",
        "Running Torque Mode", "Running Torque", "Total torque", "Angle result",
        "Angle start at mode", "Angle start at torque target", "Angle start at angle value",
        "Downshift mode", "Downshift speed", "Downshift threshold", "Torque units", "Angle units",
        "Speed units", "Time units", "Date-Time", "Notes", "Torque chart units",
        "Torque chart x-interval ms", "First torque chart point"};
    names.insert(names.end(), 68, std::string());
    names.insert(names.end(), {"Last torque chart point", "Angle chart x-interval ms",
                               "First angle chart point"});
    names.insert(names.end(), 68, std::string());
    names.push_back("Last angle chart point");

    std::string header;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            header += ',';
        header += names[i];
    }
    return header;
}

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

} // namespace

const std::string PRINTSTRING_FILE_HEADER = buildHeader();

std::string tessel_fillPlaceholder(std::string_view text, std::string_view value)
{
    std::string out(text);
    const std::size_t at = out.find("{}");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

tessel_LogForm tessel_logFormOf(const tessel_ResultHistory &history)
{
    const auto &csv = history.tessel_PrintStringsInCSVFormat;
    if (history.tessel_PrintStrings.empty() || csv.empty() || !csv.back())
        return tessel_LogForm::Text;
    return tessel_LogForm::Csv;
}

namespace {

bool isRecord(const tessel_ResultHistory &history, std::size_t i)
{
    const auto &csv = history.tessel_PrintStringsInCSVFormat;
    return i < csv.size() && csv[i].has_value();
}

} // namespace

std::string tessel_logEntry(const tessel_ResultHistory &history, std::size_t i, tessel_LogForm form)
{
    if (i >= history.tessel_PrintStrings.size())
        return {};
    if (form == tessel_LogForm::Text)
        return tessel_crlfToLf(history.tessel_PrintStrings[i]);
    if (isRecord(history, i))
        return *history.tessel_PrintStringsInCSVFormat[i] + '\n';
    // The controller's results format changed while the terminal was open: the text line stands
    // in the row so that no result is left out, a line break inside it a blank: one result, one row.
    std::string row = tessel_crlfToLf(history.tessel_PrintStrings[i]);
    if (!row.empty() && row.back() == '\n')
        row.pop_back();
    std::replace(row.begin(), row.end(), '\n', ' ');
    return row + '\n';
}

std::size_t tessel_firstRecordOf(const tessel_ResultHistory &history)
{
    const auto &csv = history.tessel_PrintStringsInCSVFormat;
    std::size_t i = 0;
    while (i < csv.size() && !csv[i])
        ++i;
    return i < csv.size() ? i : history.tessel_PrintStrings.size();
}

tessel_LogForm tessel_autosavedFormOf(std::size_t i, std::size_t firstRecord)
{
    return i >= firstRecord ? tessel_LogForm::Csv : tessel_LogForm::Text;
}

std::string tessel_buildTextLog(const tessel_ResultHistory &history)
{
    std::string text;
    for (std::size_t i = 0; i < history.tessel_PrintStrings.size(); ++i)
        text += tessel_logEntry(history, i, tessel_LogForm::Text);
    return text;
}

namespace {

// The CSV form with the first `rows` results of the history.
tessel_LogFileText csvLog(const tessel_ResultHistory &history, int rows)
{
    std::string text = PRINTSTRING_FILE_HEADER + "\n";
    const auto &csv = history.tessel_PrintStringsInCSVFormat;
    for (std::size_t i = 0; i < csv.size() && static_cast<int>(i) < rows; ++i)
        text += tessel_logEntry(history, i, tessel_LogForm::Csv);
    return {std::move(text), !history.curvesPending(), rows};
}

} // namespace

tessel_LogFileText tessel_buildLogFile(const tessel_ResultHistory &history)
{
    if (tessel_logFormOf(history) == tessel_LogForm::Text)
        return {tessel_buildTextLog(history), true, history.resultCount()};
    return csvLog(history, history.resultCount());
}

tessel_LogFileText tessel_buildFallbackLog(const tessel_ResultHistory &history)
{
    // In the form the autosaved log has, so that every record a failed autosave missed is whole
    // somewhere: for records, the header and every record with its curve columns.
    return tessel_buildLogFile(history);
}

tessel_LogOfOpening tessel_logOfOpening(const tessel_ResultHistory &history)
{
    tessel_LogOfOpening out;
    const bool csvForm = tessel_logFormOf(history) == tessel_LogForm::Csv;
    if (csvForm)
        out.header = PRINTSTRING_FILE_HEADER + "\n";
    // A record goes into the autosaved log once its curves are in.
    std::size_t results = history.tessel_PrintStrings.size();
    for (std::size_t i = 0; i < results; ++i) {
        if (isRecord(history, i) && i >= history.tessel_TTChartsData.size()) {
            results = i;
            break;
        }
    }
    out.entries.reserve(results);
    out.alsoAs.reserve(results);
    const std::size_t firstRecord = tessel_firstRecordOf(history);
    for (std::size_t i = 0; i < results; ++i) {
        // As the autosave step writes it, or as a whole save in the other form did.
        const tessel_LogForm form = tessel_autosavedFormOf(i, firstRecord);
        out.entries.push_back(tessel_logEntry(history, i, form));
        std::string other = tessel_logEntry(history, i, form == tessel_LogForm::Csv ? tessel_LogForm::Text : tessel_LogForm::Csv);
        out.alsoAs.push_back(other == out.entries.back() ? std::string() : std::move(other));
    }
    return out;
}

tessel_LogFileText tessel_buildAutosaveLogFile(const tessel_ResultHistory &history)
{
    if (tessel_logFormOf(history) == tessel_LogForm::Text)
        return {tessel_buildTextLog(history), true, history.resultCount()};
    return csvLog(history, static_cast<int>(history.tessel_TTChartsData.size()));
}

std::optional<tessel_AutosaveText> tessel_autosaveText(const tessel_ResultHistory &history,
                                                       bool waitForGraphs, int upTo)
{
    const int listed = history.resultCount();
    const int count = std::min(listed, upTo);
    const int withCurves = static_cast<int>(history.tessel_TTChartsData.size());
    const int from = std::max(history.logAutosaved, 0);
    tessel_AutosaveText out;
    const std::size_t firstRecord = tessel_firstRecordOf(history);
    int i = from;
    for (; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A record goes in whole, with its curve columns: it waits for them, and so does every
        // result after it, so that the log keeps the order of the results.
        if (isRecord(history, at) && (i >= withCurves || (waitForGraphs && i == count - 1)))
            break;
        // Each result as the judging of the file and a whole save know it.
        out.text += tessel_logEntry(history, at, tessel_autosavedFormOf(at, firstRecord));
    }
    if (i == from)
        return std::nullopt;
    out.through = i;
    out.reachesNewest = i == listed;
    return out;
}

std::optional<FileAppendFailure> tessel_appendToFile(const QString &path, const QByteArray &data,
                                                     FileAppendWait wait, FileAppendOpenEnd openEnd)
{
    if (path.isEmpty())
        return FileAppendFailure{QStringLiteral("No log file has been chosen."), {}};
    return appendToFileWhole(path, data, wait, openEnd);
}

std::optional<QString> tessel_writeWholeFile(const QString &path, const QByteArray &data, bool *replaced)
{
    QString error;
    if (writeFileAtomically(path, data, &error, replaced))
        return std::nullopt;
    return error;
}

tessel_AutosaveOutcome tessel_AutoSaveStringPrint(const tessel_ResultHistory &history,
                                                  const QString &logPath, bool waitForGraphs,
                                                  FallbackFile &fallback)
{
    return tessel_AutoSaveStringPrint(tessel_autosaveText(history, waitForGraphs),
                                      [&history] { return tessel_buildFallbackLog(history); }, logPath,
                                      &fallback);
}

namespace {

const char *elsewhereText(FallbackFile::Elsewhere why)
{
    switch (why) {
    case FallbackFile::Elsewhere::NotAFile:
        return TESSEL_FALLBACK_NOT_A_FILE_TEXT;
    case FallbackFile::Elsewhere::TakenByAnother:
        return TESSEL_FALLBACK_TAKEN_TEXT;
    case FallbackFile::Elsewhere::No:
    case FallbackFile::Elsewhere::NotSetAside:
        break;
    }
    return TESSEL_FALLBACK_ELSEWHERE_TEXT;
}

} // namespace

tessel_FallbackWrite tessel_writeFallback(FallbackFile &fallback, const QByteArray &data, bool pathInText)
{
    const FallbackFile::Outcome written = fallback.write(data);
    tessel_FallbackWrite out{written.path, written.error, {}};
    // Each file named with its folder: two copies in two folders each have their own.
    const auto named = [](const QString &path) { return utf8(QFileInfo(path).absoluteFilePath()); };
    if (written.path)
        out.path = QFileInfo(*written.path).absoluteFilePath();
    // Each on a line of its own (appended piece by piece: "\n" + a string trips a false warning of
    // the release build's compiler).
    for (const QString &aside : written.setAside)
        out.boxNote.append(1, '\n').append(tessel_fillPlaceholder(TESSEL_FALLBACK_SET_ASIDE_TEXT, named(aside)));
    if (!pathInText && written.path && written.elsewhere != FallbackFile::Elsewhere::No)
        out.boxNote.append(1, '\n').append(tessel_fillPlaceholder(elsewhereText(written.elsewhere), named(*written.path)));
    return out;
}

tessel_AutosaveOutcome tessel_AutoSaveStringPrint(const std::optional<tessel_AutosaveText> &pending,
                                                  const std::function<tessel_LogFileText()> &wholeTextLog,
                                                  const QString &logPath, FallbackFile *fallback)
{
    tessel_AutosaveOutcome outcome;
    if (!pending)
        return outcome;

    // A last line left open (its line feed cut by hand) is ended first: no record joins it.
    const std::optional<FileAppendFailure> failed =
        tessel_appendToFile(logPath, bytes(pending->text), FileAppendWait::ForTurn, FileAppendOpenEnd::Ended);
    if (!failed) {
        outcome.appended = true;
        outcome.logAutosaved = pending->through;
        // Results held back by an earlier failure went in with a record whose curves are still
        // to come: that record is not in the file yet.
        outcome.clearUnsaved = pending->reachesNewest;
        return outcome;
    }
    if (!wholeTextLog || !fallback)
        return outcome;
    // Why the log file was not written, in the system's words (no space left, another program's
    // lock, read-only, not a regular file), and whether a failed append could not be cut back.
    std::string note(1, '\n');
    note += utf8(failed->text());
    const tessel_LogFileText whole = wholeTextLog();
    // What another opening left in the fall-back file is kept, never emptied.
    const tessel_FallbackWrite done = tessel_writeFallback(*fallback, bytes(whole.text), true);
    if (!done.path) {
        outcome.inNoFile = true;
        outcome.box = tessel_Box{tessel_Box::Kind::Error, "Autosave error",
                                 tessel_fillPlaceholder(TESSEL_LOG_AUTOSAVE_FAILED_TEXT, utf8(done.error)) + note
                                     + done.boxNote};
        return outcome;
    }
    outcome.fellBack = true;
    outcome.fallBackResults = whole.results;
    // The fall-back file holds the newest record without its curves while they are being read.
    outcome.clearUnsaved = whole.holdsEveryResultWhole;
    outcome.box = tessel_Box{tessel_Box::Kind::Warning, "Autosave error",
                             tessel_fillPlaceholder(TESSEL_LOG_FALLBACK_TEXT, utf8(*done.path)) + note + done.boxNote};
    return outcome;
}
