/*
 * Takes one result string through a fixed sequence: it builds the print strings, adds them to the
 * history, then feeds the statistics and reports back what the log display needs.
 */
#include "terminal/ResultStep.h"

tessel_ListedResult tessel_listResult(tessel_ResultHistory &history, tessel_StatisticsState &statistics,
                                      int resultNumber, std::span<const std::uint8_t> resultString,
                                      const tessel_LocalDateTimeSource &localDateTime)
{
    tessel_ListedResult listed;
    listed.pair = buildPrintStrings(resultString, localDateTime);
    listed.logLine = tessel_logLinePrefix(resultNumber) + listed.pair.printString;
    listed.nok = tessel_isNokPrintString(listed.pair.printString);
    tessel_addResultStrings(history, listed.pair);

    // Stays empty while the history has no chart units; the statistics then show "N/A" for Cmk.
    std::optional<std::string> caption;
    if (history.tessel_ChartTUnits)
        caption = history.tessel_ChartTUnits->caption;
    listed.statisticsRead = tessel_statistics_addResult(listed.pair.printString, statistics, caption);
    return listed;
}
