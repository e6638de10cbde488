/*
 * Grows the parallel result lists in two steps: the strings first, then the curves of that same
 * newest result. The curve step works on the last entry of the print lists, so it must run before
 * another result's strings are added. No lock is taken here; the caller holds it.
 */
#include "terminal/ResultHistory.h"

#include "core/Utility.h"

// The autosave counters count entries from the front of the lists, so they must go back to zero
// together with them. tessel_PrintString keeps its value.
void tessel_ResultHistory::clear()
{
    tessel_PrintStrings.clear();
    tessel_PrintStringsInCSVFormat.clear();
    tessel_TimeValues.clear();
    tessel_TTChartsData.clear();
    tessel_TAChartsData.clear();
    tessel_ChartTUnits.reset();
    logAutosaved = 0;
    graphsAutosaved = 0;
    graphsFileMayBeTorn = false;
    logBoxedThrough = 0;
}

void tessel_addResultStrings(tessel_ResultHistory &history, const tessel_PrintStringPair &pair)
{
    history.tessel_PrintString = pair.printString;
    history.tessel_PrintStrings.push_back(pair.printString);
    history.tessel_PrintStringsInCSVFormat.push_back(pair.csvLine);
}

tessel_CurvesAdded tessel_addResultCurves(tessel_ResultHistory &history,
                                          const tessel_ChartBlock &torqueTime,
                                          const tessel_ChartBlock &torqueAngle)
{
    tessel_CurvesAdded added;
    auto &csv = history.tessel_PrintStringsInCSVFormat;
    // A result sent as a text line has no CSV line, so its curves go to the lists alone.
    if (!csv.empty() && csv.back()) {
        *csv.back() += tessel_chartCsvColumns(torqueTime, torqueAngle);
        added.csvLineExtended = true;
    }

    // Read from the list, not from tessel_PrintString, which may have been emptied by a closing
    // window; the model name in it decides the raw torque unit.
    const std::string newest =
        history.tessel_PrintStrings.empty() ? std::string() : history.tessel_PrintStrings.back();
    const int displayUnit =
        history.tessel_ChartTUnits ? history.tessel_ChartTUnits->code : UTILITY_UNIT_NM;
    tessel_ResultCurves curves = tessel_buildResultCurves(torqueTime, torqueAngle, newest, displayUnit);
    history.tessel_TimeValues.push_back(std::move(curves.times));
    history.tessel_TTChartsData.push_back(std::move(curves.torques));
    history.tessel_TAChartsData.push_back(std::move(curves.angles));
    added.lastChartInd = static_cast<int>(history.tessel_TTChartsData.size()) - 1;
    return added;
}
