// The chart window opened from a live terminal polling the simulated controller: OPEN GRAPHS,
// the input grab between the two windows, the terminal's close handler closing the chart
// window first, and the terminal's graph autosave toggle.

#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "charts/gui/InputGrab.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using Kind = ScriptedDialogService::Kind;

namespace {

// A result whose string and curves the worker has read, added by hand.
void addResultByHand(const std::string &printString, double peak)
{
    std::lock_guard lock(tessel_ResultsLock);
    tessel_ResultHistory &h = tessel_Results.history;
    h.tessel_PrintStrings.push_back(printString);
    h.tessel_PrintStringsInCSVFormat.push_back(std::nullopt);
    h.tessel_TimeValues.push_back({0.0, 0.002, 0.004});
    h.tessel_TTChartsData.push_back({0.1, peak / 2, peak});
    h.tessel_TAChartsData.push_back({0, 90, 180});
}

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

QString shownLabel()
{
    auto *l = qobject_cast<QLabel *>(tessel_PrintStringShown.data());
    return l ? l->text() : QString();
}

} // namespace

class TestChartWindowTerminal : public QObject {
    Q_OBJECT
private slots:
    void openGraphsWhileTheTerminalPolls()
    {
        TerminalFixture t;
        QVERIFY(t.connect());
        QVERIFY(t.openAndWaitForPolling());
        addResultByHand("OK T: 1.50 Nm\n", 1.5);

        click(tessel_BtnOpenCharts);
        const QPointer<QWidget> charts = tessel_ChartsPopup;
        QVERIFY(charts && charts->isVisible());
        QCOMPARE(charts->pos(), t.root()->pos() + QPoint(40, 40));
        QCOMPARE(tessel_grabCurrent(), charts.data());
        QCOMPARE(shownLabel(), QStringLiteral("1)OK T: 1.50 Nm"));

        // The terminal's buttons do not react while the chart window is open.
        click(tessel_BtnOpenCharts);
        QCOMPARE(tessel_ChartsPopup.data(), charts.data());
        QCOMPARE(t.root()->findChildren<QWidget *>(QStringLiteral("tessel_ChartsPopup")).size(), 1);

        // A new result's curves, as the chart step gives them while the worker polls.
        std::thread worker([] {
            std::lock_guard chartsLock(tessel_ChartsLock);
            addResultByHand("NOK T: 2.25 Nm\n", 2.25);
            tessel_ChartInd = 1;
            tessel_ChartsOnNewCurves(1, 2);
        });
        worker.join();
        QTRY_COMPARE(shownLabel(), QStringLiteral("2)NOK T: 2.25 Nm"));
        QCOMPARE(tessel_ChartTT->markersXY.size(), std::size_t(3));

        // The title bar's close: the terminal holds the grab from then on.
        charts->close();
        QVERIFY(!tessel_ChartsPopup);
        QCOMPARE(tessel_grabCurrent(), terminalPopup.data());
        QTRY_VERIFY(!charts);
        QVERIFY(t.close());
        QVERIFY(!tessel_grabCurrent());
    }

    void closingTheTerminalClosesTheChartWindowFirst()
    {
        TerminalFixture t;
        QVERIFY(t.connect());
        QVERIFY(t.openAndWaitForPolling());
        click(tessel_BtnOpenCharts);
        QVERIFY(tessel_ChartsPopup);
        QVERIFY(t.close());
        QVERIFY(!tessel_ChartsPopup && !tessel_ChartTT && !tessel_ChartTA);
        QCOMPARE(tessel_PrintStringUpdVar->get(), QString());
        QVERIFY(t.dialogs().calls().empty());
    }

    void graphAutosaveToggleOfTheTerminal()
    {
        TerminalFixture t;
        QVERIFY(t.connect());
        QVERIFY(t.openAndWaitForPolling());
        // As the main window gives it at start-up.
        tessel_SetGraphsToggleImage = tessel_SetToggleImage;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("graphs.csv"));
        auto *tip = qobject_cast<ToolTip *>(tessel_BtnToggleAutoSaveGraphsCSV_tooltip.data());
        QVERIFY(tip);

        t.dialogs().queueAnswer(file);
        click(tessel_BtnToggleAutoSaveGraphsCSV);
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(tessel_BtnToggleAutoSaveGraphsCSV->property("image").toString(),
                 QStringLiteral("tessel_ToggleImage_On"));
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(),
                 QStringLiteral("Autosaving graphs in CSV format to: ") + file);
        QVERIFY(tip->enabled());
        const auto calls = t.dialogs().calls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(int(calls[0].kind), int(Kind::SaveFile));
        QCOMPARE(calls[0].parent, terminalPopup.data());
        QVERIFY(QFileInfo::exists(file));

        click(tessel_BtnToggleAutoSaveGraphsCSV);
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(tessel_BtnToggleAutoSaveGraphsCSV->property("image").toString(),
                 QStringLiteral("tessel_ToggleImage_Off"));
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(), QString());
        QVERIFY(!tip->enabled());
        tessel_SetGraphsToggleImage = nullptr;
        QVERIFY(t.close());
    }
};

QTEST_MAIN(TestChartWindowTerminal)
#include "tst_chartwindow_terminal.moc"
