#include "terminal/gui/StatisticsFrame.h"

void tessel_BuildStatisticsFrame(QWidget *) {}
void tessel_ShowStatistics() {}
void tessel_StatisticsInfoBtn() {}
void tessel_SaveStatistics() {}
