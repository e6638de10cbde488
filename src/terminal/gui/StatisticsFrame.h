#pragma once
// The terminal's "Statistics" frame: tolerance list, the values, "Info" and "Save Statistics".
//
// The statistics themselves live in tessel_Results.statistics behind tessel_ResultsLock: the
// worker collects and updates there after each result, the tolerance list updates there, and
// "Info" and the save read there. The labels follow the window's text variables, which are only
// ever set on the GUI thread, all of them from one copy of the statistics taken under the lock:
// the frame never shows texts of two different states, and a saved file holds what is shown.
#include <QPointer>
#include <QWidget>

// The frame's "Info" button (the opening assigns the other widgets it keeps).
extern QPointer<QWidget> tessel_BtnInfoStatistics;

// Fills the frame (the window's "statsFrame") with its cells and assigns
// tessel_BtnSaveStatistics and tessel_BtnInfoStatistics. The text variables tessel_statistics_*
// must exist.
void tessel_BuildStatisticsFrame(QWidget *statsFrame);
// Shows the texts of tessel_Results.statistics in the frame's labels; any thread (the worker
// calls it after each result). From another thread the texts are shown once the GUI thread
// gets to it, read afresh then.
void tessel_ShowStatistics();
// The tolerance list's choice: the item chosen becomes the tolerance and everything is
// recomputed, also when the item was already chosen.
void _terminal_update_statistics(const QString &tolerance);
void tessel_StatisticsInfoBtn();
void tessel_SaveStatistics();
