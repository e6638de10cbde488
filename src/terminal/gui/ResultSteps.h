#pragma once
// The worker's two result steps: the result string (listed in the log, the history and the
// statistics, autosaved) and the two chart blocks (curves, redraw, graph autosave).
//
// Both run on the polling worker's thread and reach widgets only through the GUI bridge. The
// result-string step takes tessel_ResultsLock around its change of the results. The chart step
// holds tessel_ChartsLock through its reads while they pass, takes tessel_ResultsLock inside it
// for the new curves, and runs both autosaves after letting go of it, so no box is ever shown
// while the worker holds either lock. Once a read of the result has failed, the step lets go of
// tessel_ChartsLock and reads the rest without it, taking it again only to add the complete
// curves and redraw: while the link is down the chart window steps, saves and closes.
#include <QString>

#include "terminal/gui/TerminalCycle.h"

// Each returns what the step found. An exchange that raises passes on to the worker, which
// re-scans the link and runs the step again; so does a chart read whose reply fails its test
// (ChartReadFailed), after the step's pause. Either way the worker's next pass updates the
// connection line and tests the close flag before it reads again. A result string without text
// (NoResult) is not listed. Once the terminal is closing, the worker repeats no failed read: the
// result under way is dropped.
tessel_StepOutcome tessel_ResultStringStep(tessel_TerminalCycle &cycle);
tessel_StepOutcome tessel_ChartStep(tessel_TerminalCycle &cycle);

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
