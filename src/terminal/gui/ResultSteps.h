#pragma once
// The worker's two result steps: the result string (listed in the log, the history and the
// statistics, autosaved) and the two chart blocks (curves, redraw, graph autosave).
//
// Both run on the polling worker's thread and reach widgets only through the GUI bridge. The
// result-string step takes tessel_ResultsLock around its change of the results; the chart step
// holds tessel_ChartsLock through its reads, takes tessel_ResultsLock inside it for the new
// curves, and runs both autosaves after letting go of it, so no box is ever shown while the
// worker holds either lock.
#include <QString>

#include "terminal/gui/TerminalCycle.h"

// Each returns what the step found. The result-string step lets an exchange that raises pass
// on to the worker; the chart step re-scans and reads again itself until both blocks are in.
// A chart step that runs while the terminal is closing (the worker finishes the result under
// way) still reads, adds the curves and autosaves; a read that fails then is tried again
// TESSEL_CHART_RETRIES_WHEN_CLOSING times at most, and after that the step ends with
// ResultDropped: the result gets no curves.
tessel_StepOutcome tessel_ResultStringStep(tessel_TerminalCycle &cycle);
tessel_StepOutcome tessel_ChartStep(tessel_TerminalCycle &cycle);

// Failed reads a result under way may still repeat once the terminal is closing (each is
// bounded by the link's time-out).
inline constexpr int TESSEL_CHART_RETRIES_WHEN_CLOSING = 3;

// Tags of the log's lines (the window gives "ok" dark green and "nok" red).
inline constexpr const char *TESSEL_LOG_TAG_OK = "ok";
inline constexpr const char *TESSEL_LOG_TAG_NOK = "nok";

// GUI thread: appends text at the end of the log (tessel_TerminalText) with its tag, and
// scrolls the log to its end.
void tessel_appendTerminalText(const QString &text, const QString &tag);

// GUI thread: the save buttons once a result is listed; Save Statistics from the second
// result on. Acts only when the window has made all five widgets.
void tessel_EnableSaveButtons(int resultCount);

// Text of the Save Graphs tool-tip once a result is listed.
inline constexpr const char *TESSEL_SAVE_GRAPHS_TIP =
    "Save torque-time-angle graphs of each screwdriving result in a CSV file";
