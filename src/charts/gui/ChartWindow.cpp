#include "charts/gui/ChartWindow.h"

#include "core/CommonGui.h"

int TESSEL_PLOT_HEIGHT = 0;
int TESSEL_PLOT_WIDTH = 0;
QPointer<QWidget> tessel_BtnSaveCsv_FromChartsPupup;
QPointer<QWidget> tessel_ChartsPopup;
QPointer<QWidget> tessel_PrintStringShown;
TkVarPtr tessel_PrintStringUpdVar;
QPointer<QWidget> tessel_ChartTT;
QPointer<QWidget> tessel_ChartTA;
bool tessel_ChartsPopupOpen = false;
int tessel_ChartInd = 0;
std::vector<std::pair<QString, QVariant>> tessel_ChartDictionary;
bool tessel_AutoSaveGraphsCSVEnabled = false;
QString tessel_GraphsCsvFilePath;

QPointer<QWidget> terminalPopup;
QPointer<QWidget> tessel_BtnSaveGraphs;
QPointer<QWidget> tessel_BtnSaveGraphs_tooltip;
QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV;
QPointer<QWidget> tessel_BtnToggleAutoSaveGraphsCSV_tooltip;
TkVarPtr tessel_labelAutoSaveGraphsCSV;

void tessel_InitChartState()
{
    const QString blue = QString::fromLatin1(mervantBlue);
    const QString grey = QString::fromLatin1(mervantGrey);
    TESSEL_PLOT_HEIGHT = 500;
    TESSEL_PLOT_WIDTH = 1100;
    tessel_BtnSaveCsv_FromChartsPupup = nullptr;
    tessel_ChartsPopup = nullptr;
    tessel_PrintStringShown = nullptr;
    tessel_PrintStringUpdVar = TkVar::newString();
    tessel_ChartTT = nullptr;
    tessel_ChartTA = nullptr;
    tessel_ChartsPopupOpen = false;
    tessel_ChartInd = 0;
    tessel_ChartDictionary = {
        {QStringLiteral("bg"), QString::fromLatin1(mervantWhite)},
        {QStringLiteral("withToolTip"), true},
        {QStringLiteral("toolTipColor"), QString::fromLatin1(mervantRed)},
        {QStringLiteral("withGrid"), true},
        {QStringLiteral("gridColor"), grey},
        {QStringLiteral("width"), TESSEL_PLOT_WIDTH},
        {QStringLiteral("height"), TESSEL_PLOT_HEIGHT},
        {QStringLiteral("xTicks"), 5},
        {QStringLiteral("yTicks"), 5},
        {QStringLiteral("xLabelTxt"), QStringLiteral("TIME  [ sec ]")},
        {QStringLiteral("yLabelTxt"), QStringLiteral("TORQUE [ Nm ]")},
        {QStringLiteral("axesColors"), blue},
        {QStringLiteral("lineColor"), blue},
        {QStringLiteral("withMarkers"), CHART_MARKERTYPE_CIRCLE},
        {QStringLiteral("markersColor"), QString::fromLatin1(mervantOrange)},
        {QStringLiteral("withLegend"), false},
        {QStringLiteral("xAxisVerticalMargin"), 30},
        {QStringLiteral("yAxisHorizontalMargin"), 40},
        {QStringLiteral("blank"), true},
    };
    tessel_AutoSaveGraphsCSVEnabled = false;
    tessel_labelAutoSaveGraphsCSV = nullptr;
}

// The chart window and the curves file are built next; until then the commands do nothing.
void tessel_OpenChartsPopup() {}
void tessel_CloseChartsPopup() {}
void tessel_SaveChartsAsCsv() {}
void tessel_ToggleAutoSaveGraphsCSV() {}
void tessel_AutoSaveGraphsCSV() {}
void tessel_ChartsOnNewCurves(int, int) {}
