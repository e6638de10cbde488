#pragma once
// The terminal's "Statistics" frame: tolerance list, the values, "Info" and "Save Statistics".
class QWidget;

// Fills the frame (the window's "statsFrame") with its cells.
void tessel_BuildStatisticsFrame(QWidget *statsFrame);
// Shows the texts of tessel_Results.statistics in the frame's labels; any thread (the worker
// calls it after each result).
void tessel_ShowStatistics();
void tessel_StatisticsInfoBtn();
void tessel_SaveStatistics();
