// The chart window opened from a live terminal polling the simulated controller: OPEN GRAPHS,
// the input grab between the two windows, the terminal's close handler closing the chart
// window first, and the terminal's graph autosave toggle.

#include "support_files.h"
#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "charts/gui/InputGrab.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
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

// Leaves a copy of a written curves file for the calculation check, when asked to.
void keepSample(const QString &path, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESSEL_CALC_SAMPLES");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QFile::remove(QDir(dir).filePath(name));
    QFile::copy(path, QDir(dir).filePath(name));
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
        QTRY_COMPARE_WITH_TIMEOUT(shownLabel(), QStringLiteral("2)NOK T: 2.25 Nm"), 30000);
        QCOMPARE(tessel_ChartTT->markersXY.size(), std::size_t(3));

        // The title bar's close: the terminal holds the grab from then on.
        charts->close();
        QVERIFY(!tessel_ChartsPopup);
        QCOMPARE(tessel_grabCurrent(), terminalPopup.data());
        QTRY_VERIFY_WITH_TIMEOUT(!charts, 30000);
        QVERIFY(t.close());
        QVERIFY(!tessel_grabCurrent());
    }

    // An OPEN GRAPHS whose building fails leaves no window behind that keeps the grab: the
    // grab goes to the terminal as on closing, the terminal's buttons react, and the next
    // OPEN GRAPHS opens a window.
    void aFailedOpeningLeavesTheTerminalUsable()
    {
        TerminalFixture t;
        QVERIFY(t.connect());
        QVERIFY(t.openAndWaitForPolling());
        addResultByHand("OK T: 1.50 Nm\n", 1.5);
        {
            // A colour the chart canvas does not know ends the building at the first chart;
            // the button's handler prints the failure.
            const auto dictionary = tessel_ChartDictionary;
            const auto restore = qScopeGuard([dictionary] { tessel_ChartDictionary = dictionary; });
            tessel_ChartDictionary.front().second = QStringLiteral("no such colour");
            click(tessel_BtnOpenCharts);
        }
        // A click on a terminal button reaches it: the graph autosave toggle asks for its file.
        QTemporaryDir dir;
        t.dialogs().queueAnswer(dir.filePath(QStringLiteral("graphs.csv")));
        click(tessel_BtnToggleAutoSaveGraphsCSV);
        QVERIFY(terminalFilesDone());
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        click(tessel_BtnToggleAutoSaveGraphsCSV);
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);

        // Nothing of the window is left, and the terminal holds the grab, as after a close.
        QVERIFY(!tessel_ChartsPopup);
        QVERIFY(!tessel_ChartsPopupOpen);
        QVERIFY(!tessel_ChartTT && !tessel_ChartTA && !tessel_PrintStringShown);
        QVERIFY(t.root()->findChildren<QWidget *>(QStringLiteral("tessel_ChartsPopup")).isEmpty());
        QCOMPARE(tessel_grabCurrent(), terminalPopup.data());

        // The building mended, OPEN GRAPHS opens a window that holds the grab.
        click(tessel_BtnOpenCharts);
        QTRY_VERIFY_WITH_TIMEOUT(tessel_ChartsPopup && tessel_ChartsPopup->isVisible(), 30000);
        QCOMPARE(tessel_grabCurrent(), tessel_ChartsPopup.data());
        QCOMPARE(shownLabel(), QStringLiteral("1)OK T: 1.50 Nm"));
        QCOMPARE(t.root()->findChildren<QWidget *>(QStringLiteral("tessel_ChartsPopup")).size(), 1);

        tessel_CloseChartsPopup();
        QCOMPARE(tessel_grabCurrent(), terminalPopup.data());
        QVERIFY(t.close());
    }

    // Results from the controller: the worker's chart step redraws the open window, the graph
    // autosave appends each new result, and Save CSV writes them all.
    void resultsFromTheController()
    {
        TerminalFixture t;
        QVERIFY(t.connect());
        QVERIFY(t.openAndWaitForPolling());
        QTemporaryDir dir;
        const QString autosaved = dir.filePath(QStringLiteral("auto.csv"));
        t.dialogs().queueAnswer(autosaved);
        tessel_ToggleAutoSaveGraphsCSV();
        QVERIFY(terminalFilesDone());
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        click(tessel_BtnOpenCharts);
        QVERIFY(tessel_ChartsPopup);

        const auto now = std::chrono::system_clock::now();
        QVERIFY(t.deliverResult(sim::generatedResult(1, now)));
        QVERIFY(t.deliverResult(sim::generatedResult(2, now)));
        QVERIFY(QTest::qWaitFor([] { return shownLabel().startsWith(QStringLiteral("2)")); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return QFile(autosaved).size() > 0 && tessel_ChartInd == 1; }, 30000));
        QVERIFY(!tessel_ChartTT->markersXY.empty());
        QCOMPARE(tessel_ChartTA->yValues, tessel_ChartTT->yValues);
        // Each autosave saved the curves: Save CSV shows them saved.
        QTRY_COMPARE_WITH_TIMEOUT(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                                  QStringLiteral("grey"), 30000);

        // Both results in the autosave file, each once; Save CSV while autosave is on finds
        // nothing the file lacks and writes nothing more.
        QByteArray before;
        QVERIFY(QTest::qWaitFor([&] {
            QFile f(autosaved);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            before = f.readAll();
            return before.count("\n\n") == 2;   // one empty line before each result
        }, 5000));
        QVERIFY(before.startsWith("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n"));
        qobject_cast<TkButton *>(tessel_BtnSaveCsv_FromChartsPupup.data())->invoke();
        const auto contents = [&] {
            QFile f(autosaved);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QVERIFY(QTest::qWaitFor([] { return tessel_ChartsActionsWaiting() == 0; }, 30000));
        QCOMPARE(contents(), before);
        keepSample(autosaved, QStringLiteral("curves-from-controller.csv"));

        tessel_CloseChartsPopup();
        tessel_AutoSaveGraphsCSVEnabled = false;
        t.dialogs().queueAnswer(true);   // results may still count as unsaved
        QVERIFY(t.close());
    }

    void noChartWindowOutlivesTheTerminal_data()
    {
        QTest::addColumn<bool>("byTheButton");
        QTest::newRow("OPEN GRAPHS once the close is answered") << true;
        QTest::newRow("a chart window open when the terminal goes") << false;
    }

    // The controller is silent, so a terminal whose close has been answered stays (off the
    // screen) while the exchange under way runs out. OPEN GRAPHS then opens nothing; and a chart window that is
    // open when the terminal goes, however it came, goes with it. Afterwards nothing holds the
    // input grab: the main window takes every click.
    void noChartWindowOutlivesTheTerminal()
    {
        QFETCH(bool, byTheButton);
        TerminalFixture t;
        QVERIFY(t.connect());
        QVERIFY(t.openAndWaitForPolling());
        addResultByHand("OK T: 1.50 Nm\n", 1.5);
        t.sim().addFaultRule({sim::Fault::hold(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
        QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, 30000));
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_Results.tessel_hasUnsavedResult = false;
        }
        terminalPopup->close();
        QVERIFY(tessel_TermCloseFlag);
        const QPointer<QWidget> terminal = terminalPopup;
        // There while the exchange under way runs out, and off the screen since the close.
        QVERIFY(terminal && !terminal->isVisible());

        if (byTheButton)
            click(tessel_BtnOpenCharts);
        else
            tessel_OpenChartsPopup();
        const QPointer<QWidget> charts = tessel_ChartsPopup;
        QCOMPARE(!charts, byTheButton);

        t.sim().dropHeldReply();
        QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!terminal, 30000);
        QVERIFY(!tessel_ChartsPopup && !tessel_ChartTT && !tessel_ChartTA);
        QTRY_VERIFY_WITH_TIMEOUT(!charts || !charts->isVisible(), 30000);
        QVERIFY(!tessel_grabCurrent());
        // A click on the main window reaches it.
        auto *probe = new TkButton(t.root());
        int pressed = 0;
        probe->command = [&pressed] { ++pressed; };
        probe->show();
        click(probe);
        QCOMPARE(pressed, 1);
        delete probe;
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
        QVERIFY(terminalFilesDone());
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
