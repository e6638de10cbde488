#include "charts/gui/CurvesFile.h"

#include "charts/CurvesCsv.h"
#include "charts/CurvesFilePlan.h"
#include "charts/gui/AutosaveFiles.h"
#include "core/FileSettle.h"
#include "terminal/ResultsLog.h"
#include "terminal/TerminalFiles.h"
#include "terminal/TerminalResults.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

using Outcome = tessel_ChartsCsvSave::Outcome;


// Once a file holds the curves of the first `results` results: clears the unsaved flag when
// the saved curves are all there is (a result listed whose curves are still being read, or
// listed while the write was under way, keeps it set, or closing would lose it without a
// question), and the curves an autosave put in no file are in one now.
void curvesSaved(int results)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_ResultsOfWrite().curvesInAFile(results);
    // A result listed while the write was under way is in no file yet.
    if (!tessel_ResultsOfWrite().history.curvesPending() && tessel_ResultsOfWrite().history.resultCount() == results)
        tessel_ResultsOfWrite().tessel_hasUnsavedResult = false;
}

QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The history's curves, copied under its lock.
tessel_CurvesCsvInput curvesOfHistory()
{
    tessel_CurvesCsvInput in;
    std::lock_guard lock(tessel_ResultsLock);
    const tessel_ResultHistory &h = tessel_ResultsOfWrite().history;
    in.printStrings = h.tessel_PrintStrings;
    in.times = h.tessel_TimeValues;
    in.torques = h.tessel_TTChartsData;
    in.angles = h.tessel_TAChartsData;
    if (h.tessel_ChartTUnits)
        in.torqueCaption = h.tessel_ChartTUnits->caption;
    return in;
}

// The curves file's text from result arrayInd on, built whole before any file is touched.
struct CurvesToWrite {
    int results = 0;   // the results in the history; none: nothing to write
    QByteArray data;
    std::optional<QString> failure;   // why the text could not be built
};

CurvesToWrite curvesFrom(int arrayInd)
{
    const tessel_CurvesCsvInput in = curvesOfHistory();
    CurvesToWrite out;
    out.results = in.resultCount();
    if (out.results == 0)
        return out;
    const tessel_CurvesCsvText built = tessel_buildCurvesCsv(in, arrayInd);
    if (built.failure)
        out.failure = QString::fromStdString(*built.failure);
    else
        out.data = bytesOf(built.text);
    return out;
}

// This opening's header and every result's block, as the file writes them.
struct OpeningCurves {
    int results = 0;
    tessel_CurvesOfOpening curves;
    std::optional<QString> failure;
};

OpeningCurves curvesOfOpening()
{
    const tessel_CurvesCsvInput in = curvesOfHistory();
    OpeningCurves out;
    out.results = in.resultCount();
    if (out.results == 0)
        return out;
    if (!in.torqueCaption) {
        out.failure = QStringLiteral("The torque unit of the results is not known.");
        return out;
    }
    out.curves.header = tessel_curvesCsvHeader(*in.torqueCaption);
    out.curves.blocks.reserve(static_cast<std::size_t>(out.results));
    for (int r = 0; r < out.results; ++r) {
        tessel_CurvesCsvText block = tessel_curvesCsvBlock(in, r);
        if (block.failure) {
            out.failure = QString::fromStdString(*block.failure);
            return out;
        }
        out.curves.blocks.push_back(std::move(block.text));
    }
    return out;
}

// Once a file holds the curves of the first `results` results.
tessel_ChartsCsvSave written(int results, bool savedBox)
{
    // The chart window shows the opening now.
    if (results > 0 && !tessel_WriteForAGoneOpening())
        tessel_ChartsMarkSaved();
    curvesSaved(results);
    tessel_ChartsCsvSave out{Outcome::Written, {}, results, {}};
    out.savedBox = savedBox;
    return out;
}

tessel_ChartsCsvSave failed(const QString &why, const QString &boxNote = {})
{
    return {Outcome::Failed, why, 0, boxNote};
}

// The graph autosave file holds the curves of the first `results` results.
void autosaved(int results, bool mayBeTorn)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_ResultsOfWrite().history.graphsAutosaved = results;
    tessel_ResultsOfWrite().history.graphsFileMayBeTorn = mayBeTorn;
}

struct AutosaveState {
    int inFile = 0;    // results whose curves the file holds
    int results = 0;   // results with curves
    bool mayBeTorn = false;
};

AutosaveState autosaveState()
{
    std::lock_guard lock(tessel_ResultsLock);
    const tessel_ResultHistory &h = tessel_ResultsOfWrite().history;
    return {h.graphsAutosaved, static_cast<int>(h.tessel_TTChartsData.size()), h.graphsFileMayBeTorn};
}

FileTurnPlan::Act actOf(tessel_CurvesFilePlan::Act act)
{
    switch (act) {
    case tessel_CurvesFilePlan::Act::Append:
        return FileTurnPlan::Act::Append;
    case tessel_CurvesFilePlan::Act::Replace:
        return FileTurnPlan::Act::Replace;
    case tessel_CurvesFilePlan::Act::SetAside:
        return FileTurnPlan::Act::SetAside;
    case tessel_CurvesFilePlan::Act::Nothing:
        break;
    }
    return FileTurnPlan::Act::Nothing;
}

// The graph autosave file judged by what it holds, given what it lacks of this opening's curves.
tessel_ChartsCsvSave settleAutosaveFile(FileAppendWait wait)
{
    const OpeningCurves ours = curvesOfOpening();
    if (ours.results == 0)
        return written(0, false);
    if (ours.failure)
        return failed(*ours.failure);
    tessel_TerminalFilesWriting(tessel_GraphsCsvFilePath.toStdString());
    const FileTurnOutcome done =
        settleFileOrSetItAside(tessel_GraphsCsvFilePath, wait, [&ours](const QByteArray &text) {
            const tessel_CurvesFilePlan plan =
                tessel_planCurvesFile(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                      ours.curves);
            return FileTurnPlan{actOf(plan.act), bytesOf(plan.text)};
        });
    if (done.failure) {
        // An append that could not be cut back may have left a torn block.
        if (!done.failure->notPutBack.isEmpty())
            autosaved(autosaveState().inFile, true);
        // The user's file went elsewhere all the same: the box says where.
        tessel_ChartsCsvSave out = failed(done.failure->text(), done.failure->boxNote());
        out.setAside = done.setAside;
        return out;
    }
    autosaved(ours.results, false);
    tessel_ChartsCsvSave out = written(ours.results, false);
    out.notSynced = done.notSynced;
    out.setAside = done.setAside;
    return out;
}

} // namespace

tessel_ChartsCsvSave tessel_WriteChosenCurvesLocked(const QString &chosen)
{
    if (chosen.isEmpty())
        return {Outcome::Cancelled, {}, 0, {}};
    if (const QString refusal = tessel_FileOfAnotherAutosave(chosen, tessel_AutosaveOf::Graphs); !refusal.isEmpty())
        return failed(refusal);
    const CurvesToWrite curves = curvesFrom(0);
    if (curves.results == 0)
        return written(0, false);
    if (curves.failure)
        return failed(*curves.failure);
    // The curves file from now on, unless autosave is on (switched on by a press handed before
    // this one): a save into a chosen file never moves the autosave to it.
    if (!tessel_AutoSaveGraphsCSVEnabled) {
        std::lock_guard path(tessel_GraphsPathLock);
        tessel_GraphsCsvFilePath = chosen;
    }
    bool replaced = false;
    tessel_TerminalFilesWriting(chosen.toStdString());
    const std::optional<QString> error = tessel_writeWholeFile(chosen, curves.data, &replaced);
    if (error && !replaced)
        return failed(*error);
    tessel_ChartsCsvSave out = written(curves.results, !tessel_AutoSaveGraphsCSVEnabled && !error);
    out.notSynced = error.value_or(QString());
    return out;
}

tessel_ChartsCsvSave tessel_StartEmptyCurvesFileLocked(const QString &chosen)
{
    if (const QString refusal = tessel_FileOfAnotherAutosave(chosen, tessel_AutosaveOf::Graphs); !refusal.isEmpty())
        return failed(refusal);
    {
        std::lock_guard path(tessel_GraphsPathLock);
        tessel_GraphsCsvFilePath = chosen;
    }
    bool replaced = false;
    tessel_TerminalFilesWriting(chosen.toStdString());
    const std::optional<QString> error = tessel_writeWholeFile(chosen, QByteArray(), &replaced);
    if (error && !replaced)
        return failed(*error);
    tessel_ChartsCsvSave out = written(0, false);
    out.notSynced = error.value_or(QString());
    return out;
}

tessel_ChartsCsvSave tessel_AutosaveCurvesLocked(FileAppendWait wait)
{
    const AutosaveState now = autosaveState();
    if (now.results > 0 && now.inFile >= now.results && !now.mayBeTorn)
        return written(now.results, false);   // nothing new: nothing written, whatever the file
    if (now.results == 0)
        return written(0, false);
    if (!tessel_AutoSaveGraphsCSVEnabled)
        return {Outcome::NoFileYet, {}, 0, {}};
    if (now.mayBeTorn)
        return settleAutosaveFile(wait);
    const CurvesToWrite curves = curvesFrom(now.inFile);
    if (curves.failure)
        return failed(*curves.failure);
    // A file whose last line is open (a tear, a header or a line feed cut by hand) is judged by
    // what it holds instead: its torn piece goes, its cut header is put back, and the blocks go
    // on after an empty line.
    tessel_TerminalFilesWriting(tessel_GraphsCsvFilePath.toStdString());
    if (const auto fail = tessel_appendToFile(tessel_GraphsCsvFilePath, curves.data, wait, FileAppendOpenEnd::Refused)) {
        if (fail->endsOpen)
            return settleAutosaveFile(wait);
        if (!fail->notPutBack.isEmpty())
            autosaved(now.inFile, true);
        return failed(fail->text(), fail->boxNote());
    }
    autosaved(curves.results, false);
    return written(curves.results, false);
}

tessel_ChartsCsvSave tessel_SaveIntoCurvesAutosaveFileLocked()
{
    if (autosaveState().results == 0)
        return written(0, false);
    if (!tessel_AutoSaveGraphsCSVEnabled)
        return {Outcome::NoFileYet, {}, 0, {}};
    // On the terminal's file writer: a long shift's file takes a moment to read and judge, and
    // no window waits for it.
    return settleAutosaveFile(FileAppendWait::Briefly);
}

tessel_ChartsCsvSave tessel_CatchUpCurvesAutosaveFileLocked()
{
    // What the file missed by count goes in first, as the autosave step puts it.
    tessel_ChartsCsvSave appended = tessel_AutosaveCurvesLocked(FileAppendWait::ForTurn);
    if (appended.outcome != Outcome::Written || autosaveState().results == 0 || !tessel_AutoSaveGraphsCSVEnabled)
        return appended;
    tessel_ChartsCsvSave judged = settleAutosaveFile(FileAppendWait::ForTurn);
    judged.setAside = appended.setAside + judged.setAside;
    return judged;
}

tessel_ChartsCsvSave tessel_WriteCurvesFallbackLocked(QString &wentTo, QString &boxNote)
{
    const CurvesToWrite curves = curvesFrom(0);
    if (curves.results == 0)
        return written(0, false);
    if (curves.failure)
        return failed(*curves.failure);
    tessel_TerminalFilesWriting(TESSEL_GRAPHS_FALLBACK_FILE);
    const tessel_FallbackWrite done = tessel_writeFallback(tessel_OpeningOfWrite().graphsFallBack, curves.data, false);
    boxNote = QString::fromStdString(done.boxNote);
    wentTo = done.path.value_or(QString());
    if (!done.path)
        return failed(done.error);
    return written(curves.results, false);
}
