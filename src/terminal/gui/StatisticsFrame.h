#pragma once
// The terminal's "Statistics" frame: tolerance list, the values, "Info" and "Save Statistics".
class QWidget;

// Fills the frame (the window's "statsFrame") with its cells.
void tessel_BuildStatisticsFrame(QWidget *statsFrame);
void tessel_StatisticsInfoBtn();
void tessel_SaveStatistics();
