// The chart window: what it shows when it opens, PREV and NEXT, closing (the title bar's
// close too) with the input grab going to the terminal, and the polling worker's new results,
// also while a press waits for the worker to let go of the charts lock.

#include "support_chartwindow.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/Charts.h"
#include "charts/gui/InputGrab.h"
#include "terminal/TerminalResults.h"
#include "widgets/TkWidgets.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <stdexcept>

namespace {

std::vector<double> doubles(const ChartValuesPtr &values)
{
    std::vector<double> out;
    for (const ChartValue &v : *values)
        out.push_back(chartValueToDouble(v));
    return out;
}

std::vector<double> asDoubles(const std::vector<int> &values)
{
    return {values.begin(), values.end()};
}

QString labelOf(int n)
{
    std::string p = sampleResult(n).printString;
    p.pop_back();
    return QString::number(n) + QLatin1Char(')') + QString::fromStdString(p);
}

} // namespace

class TestChartWindow : public QObject {
    Q_OBJECT
    ChartWindowFixture f;

    // The result shown: both charts and the label of result number n (1 = first).
    void verifyShows(int n)
    {
        const TestResult r = sampleResult(n);
        QCOMPARE(tessel_ChartInd.load(), n - 1);
        QCOMPARE(f.label(), labelOf(n));
        QCOMPARE(tessel_PrintStringUpdVar->get(), labelOf(n));
        QCOMPARE(doubles(f.tt().xValues), r.times);
        QCOMPARE(doubles(f.tt().yValues), r.torques);
        QCOMPARE(doubles(f.ta().xValues), asDoubles(r.angles));
        // The torque-angle chart plots the very same torques.
        QCOMPARE(f.ta().yValues, f.tt().yValues);
        QCOMPARE(f.tt().markersXY.size(), r.times.size());
        QCOMPARE(f.ta().markersXY.size(), r.times.size());
        QCOMPARE(f.tt().lines.size(), r.times.size() - 1);
    }

    std::vector<int> curveIds() const
    {
        std::vector<int> ids = tessel_ChartTT->lines;
        ids.insert(ids.end(), tessel_ChartTA->lines.begin(), tessel_ChartTA->lines.end());
        return ids;
    }

private slots:
    void initTestCase() { f.initTestCase(); }
    void init() { f.init(); }
    void cleanup() { f.cleanup(); }

    void openingWithoutResults()
    {
        tessel_OpenChartsPopup();
        QWidget *w = tessel_ChartsPopup;
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Plots"));
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->pos(), QPoint(140, 100));
        QCOMPARE(w->layout()->sizeConstraint(), QLayout::SetFixedSize);
        QVERIFY(tessel_ChartsPopupOpen);
        QCOMPARE(tessel_grabCurrent(), w);

        auto *tabs = w->findChild<QTabWidget *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("TORQUE VS TIME"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("TORQUE VS ANGLE"));

        // Built and cleared: the axis lines alone, no caption, tick or curve, an empty label.
        for (Chart *c : {tessel_ChartTT.get(), tessel_ChartTA.get()}) {
            QVERIFY(c->xAxis && c->yAxis);
            QVERIFY(c->drawingArea->contains(*c->xAxis) && c->drawingArea->contains(*c->yAxis));
            QCOMPARE(c->drawingArea->itemCount(), 2);
            QVERIFY(!c->xLabel && !c->yLabel);
            QVERIFY(c->lines.empty() && c->markers.empty());
            QCOMPARE(c->config.yLabelTxt, QStringLiteral("TORQUE"));
            QCOMPARE(c->config.width, 1100);
            QCOMPARE(c->config.height, 500);
        }
        QCOMPARE(f.tt().config.xLabelTxt, QStringLiteral("TIME [ sec ]"));
        QCOMPARE(f.ta().config.xLabelTxt, QStringLiteral("ANGLE [ deg ]"));
        QCOMPARE(f.label(), QString());

        // The label is 120 characters wide; the buttons carry the window's look.
        auto *label = qobject_cast<TkLabel *>(tessel_PrintStringShown.data());
        QVERIFY(label);
        QVERIFY(label->sizeHint().width() >= tk::charsWidth(label->font(), 120));
        for (const QString &name : {QStringLiteral("btnPrevChart"), QStringLiteral("btnNextChart")}) {
            QWidget *b = f.button(name);
            QVERIFY(b);
            QCOMPARE(tk::cget(b, QStringLiteral("bg")).toString(), QStringLiteral("steelblue"));
        }
        QCOMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                 QStringLiteral("steelblue"));

        f.press(QStringLiteral("btnPrevChart"));
        f.press(QStringLiteral("btnNextChart"));
        QCOMPARE(tessel_ChartInd.load(), 0);
        QVERIFY(f.tt().lines.empty());
    }

    void openingShowsTheNewest_data()
    {
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("steppedBackBefore");
        QTest::newRow("one result") << 1 << 0;
        QTest::newRow("three results") << 3 << 0;
        QTest::newRow("three, stepped back before the last close") << 3 << 2;
    }
    void openingShowsTheNewest()
    {
        QFETCH(int, results);
        QFETCH(int, steppedBackBefore);
        for (int n = 1; n <= results; ++n)
            addResult(sampleResult(n));
        if (steppedBackBefore > 0) {
            tessel_OpenChartsPopup();
            for (int i = 0; i < steppedBackBefore; ++i)
                f.press(QStringLiteral("btnPrevChart"));
            QCOMPARE(tessel_ChartInd.load(), results - 1 - steppedBackBefore);
            tessel_CloseChartsPopup();
            QVERIFY(!tessel_ChartsPopup);
            QCOMPARE(tessel_ChartInd.load(), results - 1 - steppedBackBefore);
        }
        tessel_OpenChartsPopup();
        verifyShows(results);
        // The label drops the print string's line feed and puts no blank after the bracket.
        QVERIFY(f.label().startsWith(QString::number(results) + QStringLiteral(")R")));
        QVERIFY(!f.label().contains(QLatin1Char('\n')));
        if (results > 1) {
            f.press(QStringLiteral("btnPrevChart"));
            verifyShows(results - 1);
        }
    }

    void steppingStopsAtBothEnds_data()
    {
        QTest::addColumn<int>("startAt");   // index shown before the press
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("PREV at the first") << 0 << "btnPrevChart" << 0;
        QTest::newRow("NEXT at the newest") << 2 << "btnNextChart" << 2;
        QTest::newRow("PREV in the middle") << 1 << "btnPrevChart" << 0;
        QTest::newRow("NEXT in the middle") << 1 << "btnNextChart" << 2;
        QTest::newRow("another name") << 1 << "btnOther" << 1;
    }
    void steppingStopsAtBothEnds()
    {
        QFETCH(int, startAt);
        QFETCH(QString, button);
        QFETCH(int, expected);
        for (int n = 1; n <= 3; ++n)
            addResult(sampleResult(n));
        tessel_OpenChartsPopup();
        while (tessel_ChartInd > startAt)
            f.press(QStringLiteral("btnPrevChart"));
        const std::vector<int> before = curveIds();
        tessel_BtnSelChartCB(button);
        verifyShows(expected + 1);
        // No wrap-around and no redraw when nothing changes.
        QCOMPARE(curveIds() == before, expected == startAt);
    }

    void thePressActsNotTheRelease()
    {
        for (int n = 1; n <= 2; ++n)
            addResult(sampleResult(n));
        tessel_OpenChartsPopup();
        QTest::mousePress(f.button(QStringLiteral("btnPrevChart")), Qt::LeftButton);
        QCOMPARE(tessel_ChartInd.load(), 0);
        QTest::mouseRelease(f.button(QStringLiteral("btnPrevChart")), Qt::LeftButton);
        QCOMPARE(tessel_ChartInd.load(), 0);
    }

    void steppingPastAMissingResultIsCaught()
    {
        addResult(sampleResult(1));
        addResult(sampleResult(2));
        tessel_OpenChartsPopup();
        {
            // A history that lost an entry: the index moves, the redraw fails quietly.
            std::lock_guard lock(tessel_ResultsLock);
            tessel_Results.history.tessel_TimeValues.pop_back();
            tessel_Results.history.tessel_TimeValues.pop_back();
        }
        f.press(QStringLiteral("btnPrevChart"));
        QCOMPARE(tessel_ChartInd.load(), 0);
        QVERIFY(tessel_ChartsLock.try_lock());
        tessel_ChartsLock.unlock();
        QVERIFY(f.boxes().empty());
    }

    void closingGivesTheGrabToTheTerminal_data()
    {
        QTest::addColumn<bool>("fromTitleBar");
        QTest::newRow("Close") << false;
        QTest::newRow("title bar") << true;
    }
    void closingGivesTheGrabToTheTerminal()
    {
        QFETCH(bool, fromTitleBar);
        addResult(sampleResult(1));
        addResult(sampleResult(2));
        tessel_OpenChartsPopup();
        f.press(QStringLiteral("btnPrevChart"));
        const QPointer<QWidget> window = tessel_ChartsPopup;
        if (fromTitleBar) {
            window->close();
        } else {
            auto *close = qobject_cast<QPushButton *>(f.button(QStringLiteral("btnCloseCharts")));
            QVERIFY(close);
            QCOMPARE(close->text(), QStringLiteral("Close"));
            QTest::mouseClick(close, Qt::LeftButton);
        }
        QVERIFY(!tessel_ChartsPopup);
        QVERIFY(!tessel_ChartsPopupOpen);
        QVERIFY(!tessel_ChartTT && !tessel_ChartTA && !tessel_PrintStringShown);
        QCOMPARE(tessel_PrintStringUpdVar->get(), QString());
        {
            std::lock_guard lock(tessel_ResultsLock);
            QCOMPARE(tessel_Results.history.tessel_PrintString, std::string());
        }
        QCOMPARE(tessel_ChartInd.load(), 0);
        QCOMPARE(tessel_grabCurrent(), f.terminal.get());
        QTRY_VERIFY(!window);
        QVERIFY(!tessel_BtnSaveCsv_FromChartsPupup);
    }

    void theGrabDropsInputToOtherWindows()
    {
        auto *terminalButton = new QPushButton(QStringLiteral("OPEN GRAPHS"), f.terminal.get());
        terminalButton->show();
        auto *rootButton = new QPushButton(QStringLiteral("OPEN TERMINAL"), f.root.get());
        rootButton->show();
        int terminalClicks = 0, rootClicks = 0;
        connect(terminalButton, &QPushButton::clicked, [&] { ++terminalClicks; });
        connect(rootButton, &QPushButton::clicked, [&] { ++rootClicks; });

        QTest::mouseClick(terminalButton, Qt::LeftButton);
        QCOMPARE(terminalClicks, 1);   // no grab before the chart window opens

        addResult(sampleResult(1));
        addResult(sampleResult(2));
        tessel_OpenChartsPopup();
        QTest::mouseClick(terminalButton, Qt::LeftButton);
        QTest::keyClick(terminalButton, Qt::Key_Space);
        QCOMPARE(terminalClicks, 1);
        f.press(QStringLiteral("btnPrevChart"));   // the chart window's own widgets react
        QCOMPARE(tessel_ChartInd.load(), 0);
        {
            // A message box on the terminal still takes input.
            QDialog box(f.terminal.get());
            auto *ok = new QPushButton(QStringLiteral("OK"), &box);
            int okClicks = 0;
            connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
            box.show();
            QTest::mouseClick(ok, Qt::LeftButton);
            QCOMPARE(okClicks, 1);
        }

        tessel_CloseChartsPopup();
        // The terminal keeps the grab from now on.
        QTest::mouseClick(terminalButton, Qt::LeftButton);
        QCOMPARE(terminalClicks, 2);
        QTest::mouseClick(rootButton, Qt::LeftButton);
        QCOMPARE(rootClicks, 0);
        f.terminal.reset();
        QTest::mouseClick(rootButton, Qt::LeftButton);
        QCOMPARE(rootClicks, 1);   // a destroyed terminal holds nothing
    }

    void aNewResultRedrawsTheNewest()
    {
        addResult(sampleResult(1));
        addResult(sampleResult(2));
        tessel_OpenChartsPopup();
        f.press(QStringLiteral("btnPrevChart"));
        tk::configure(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg"), QStringLiteral("grey"));

        listResult(sampleResult(3));
        runChartStep(sampleResult(3));
        QTRY_COMPARE(f.label(), labelOf(3));
        verifyShows(3);
        QCOMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                 QStringLiteral("steelblue"));
    }

    void aResultAfterClosingDrawsNothing()
    {
        addResult(sampleResult(1));
        tessel_OpenChartsPopup();
        tessel_CloseChartsPopup();
        listResult(sampleResult(2));
        runChartStep(sampleResult(2));
        QTest::qWait(30);
        QVERIFY(!tessel_ChartsPopup && !tessel_ChartTT);
        QCOMPARE(tessel_PrintStringUpdVar->get(), QString());
        QCOMPARE(tessel_ChartInd.load(), 1);
        // The next opening builds new charts showing it.
        tessel_OpenChartsPopup();
        verifyShows(2);
    }

    // A press while the worker reads a chart returns at once and acts once the worker lets
    // go, after its redraw, in the order pressed.
    void pressesDuringAChartReadActAfterIt_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<int>("shownAfter");   // 0: the window is closed
        QTest::newRow("PREV") << QStringList{"btnPrevChart"} << 2;
        QTest::newRow("PREV, PREV, NEXT") << QStringList{"btnPrevChart", "btnPrevChart", "btnNextChart"} << 2;
        QTest::newRow("NEXT at the newest") << QStringList{"btnNextChart"} << 3;
        QTest::newRow("Close") << QStringList{"close"} << 0;
        QTest::newRow("PREV, then Close, then NEXT") << QStringList{"btnPrevChart", "close", "btnNextChart"} << 0;
    }
    void pressesDuringAChartReadActAfterIt()
    {
        QFETCH(QStringList, presses);
        QFETCH(int, shownAfter);
        addResult(sampleResult(1));
        addResult(sampleResult(2));
        tessel_OpenChartsPopup();
        listResult(sampleResult(3));

        ChartStepThread step(sampleResult(3));
        step.begin();
        for (const QString &p : presses) {
            if (p == QLatin1String("close"))
                tessel_CloseChartsPopup();
            else
                f.press(p);
        }
        // Nothing has happened yet, and nothing waited; but Close takes the window off the
        // screen at once and hands the grab on, so a press after it meets no button.
        const bool closes = presses.contains(QStringLiteral("close"));
        const int pressed = closes ? int(presses.indexOf(QStringLiteral("close"))) + 1 : int(presses.size());
        QCOMPARE(tessel_ChartsActionsWaiting(), pressed);
        QVERIFY(tessel_ChartsPopup);
        verifyShows(2);
        QCOMPARE(tessel_ChartsPopup->isVisible(), !closes);
        if (closes)
            QCOMPARE(tessel_grabCurrent(), f.terminal.get());

        step.finish();
        QTRY_COMPARE(tessel_ChartsActionsWaiting(), 0);
        if (shownAfter == 0) {
            QVERIFY(!tessel_ChartsPopup);
            QCOMPARE(tessel_grabCurrent(), f.terminal.get());
            QCOMPARE(tessel_ChartInd.load(), presses.front() == QLatin1String("close") ? 2 : 1);
        } else {
            verifyShows(shownAfter);
        }
    }

    // OPEN GRAPHS after a Close that still waits for the lock opens a new window once the
    // worker lets go, not the one being taken down.
    void reopeningWhileACloseWaitsOpensANewWindow()
    {
        addResult(sampleResult(1));
        tessel_OpenChartsPopup();
        const QPointer<QWidget> first = tessel_ChartsPopup;
        listResult(sampleResult(2));
        ChartStepThread step(sampleResult(2));
        step.begin();
        tessel_CloseChartsPopup();
        tessel_OpenChartsPopup();
        QVERIFY(first && first->isHidden());
        QCOMPARE(tessel_ChartsActionsWaiting(), 2);

        step.finish();
        QTRY_COMPARE(tessel_ChartsActionsWaiting(), 0);
        QVERIFY(tessel_ChartsPopup);
        QVERIFY(tessel_ChartsPopup != first);
        QVERIFY(tessel_ChartsPopup->isVisible());
        QCOMPARE(tessel_grabCurrent(), tessel_ChartsPopup.data());
        verifyShows(2);
    }

    // OPEN GRAPHS on a chart window left off the screen with no Close waiting for it lets that
    // window go and opens a new one that holds the grab, also when the press comes while the
    // worker reads a chart.
    void reopeningAHiddenWindowWithNothingWaiting_data()
    {
        QTest::addColumn<bool>("workerReading");
        QTest::newRow("hidden") << false;
        QTest::newRow("hidden, worker reading") << true;
    }
    void reopeningAHiddenWindowWithNothingWaiting()
    {
        QFETCH(bool, workerReading);
        addResult(sampleResult(1));
        tessel_OpenChartsPopup();
        tessel_ChartsPopup->hide();
        const QPointer<QWidget> hidden = tessel_ChartsPopup;
        QVERIFY(hidden && hidden->isHidden());
        QCOMPARE(tessel_ChartsActionsWaiting(), 0);

        int newest = 1;
        ChartStepThread step(sampleResult(2));
        if (workerReading) {
            listResult(sampleResult(2));
            step.begin();
        }
        tessel_OpenChartsPopup();
        if (workerReading) {
            step.finish();
            newest = 2;
        }
        QTRY_COMPARE(tessel_ChartsActionsWaiting(), 0);
        QVERIFY(tessel_ChartsPopup && tessel_ChartsPopup != hidden);
        QVERIFY(tessel_ChartsPopup->isVisible());
        QVERIFY(tessel_ChartsPopupOpen);
        QCOMPARE(tessel_grabCurrent(), tessel_ChartsPopup.data());
        verifyShows(newest);
        QTRY_VERIFY(!hidden);
    }

    // A building that fails part-way propagates its failure and leaves no window: nothing
    // holds the grab but the terminal, as after a close, and the next OPEN GRAPHS opens a new
    // window that holds it, also when the press comes while the worker reads a chart.
    void aBuildingThatFailsLeavesNoWindow_data()
    {
        QTest::addColumn<bool>("workerReading");
        QTest::newRow("idle worker") << false;
        QTest::newRow("worker reading") << true;
    }
    void aBuildingThatFailsLeavesNoWindow()
    {
        QFETCH(bool, workerReading);
        addResult(sampleResult(1));
        {
            // A colour the chart canvas does not know ends the building at the first chart.
            const auto dictionary = tessel_ChartDictionary;
            const auto restore = qScopeGuard([dictionary] { tessel_ChartDictionary = dictionary; });
            tessel_ChartDictionary.front().second = QStringLiteral("no such colour");
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, tessel_OpenChartsPopup());
        }
        QVERIFY(!tessel_ChartsPopup);
        QVERIFY(!tessel_ChartsPopupOpen);
        QVERIFY(!tessel_ChartTT && !tessel_ChartTA && !tessel_PrintStringShown);
        QVERIFY(f.root->findChildren<QWidget *>(QStringLiteral("tessel_ChartsPopup")).isEmpty());
        QCOMPARE(tessel_grabCurrent(), f.terminal.get());
        QCOMPARE(tessel_ChartsActionsWaiting(), 0);

        int newest = 1;
        ChartStepThread step(sampleResult(2));
        if (workerReading) {
            listResult(sampleResult(2));
            step.begin();
        }
        tessel_OpenChartsPopup();   // opening takes no lock
        QVERIFY(tessel_ChartsPopup && tessel_ChartsPopup->isVisible());
        if (workerReading) {
            step.finish();
            newest = 2;
        }
        QTRY_COMPARE(tessel_ChartsActionsWaiting(), 0);
        QVERIFY(tessel_ChartsPopupOpen);
        QCOMPARE(tessel_grabCurrent(), tessel_ChartsPopup.data());
        QTRY_COMPARE(f.label(), labelOf(newest));
        verifyShows(newest);
    }

    void openingWhileAResultArrivesEndsOnTheNewest()
    {
        addResult(sampleResult(1));
        listResult(sampleResult(2));
        ChartStepThread step(sampleResult(2));
        step.begin();
        tessel_OpenChartsPopup();   // opening takes no lock
        verifyShows(1);
        step.finish();
        QTRY_COMPARE(f.label(), labelOf(2));
        verifyShows(2);
    }
};

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
