// The statistics frame inside the real terminal window, opened against the simulated
// controller: the frame the opening builds, the texts it shows as the polling worker collects
// the controller's results, the tolerance list, "Info" on the terminal window and the
// statistics file.

#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "core/GuiBridge.h"
#include "terminal/ResultStep.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/StatisticsFrame.h"
#include "terminal/gui/TerminalState.h"
#include "widgets/TkWidgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>


using Kind = ScriptedDialogService::Kind;

namespace {

// The target is fixed at 1.20 Nm and the verdict at OK, so the final torque alone decides what the
// frame shows.
std::vector<std::uint8_t> resultString(const std::string &finalTorque)
{
    const std::string record = "BX1,OK,3,D,NXD-R20,815,1.20,Nm,0.85,450,2,4,,,," + finalTorque
                             + ",0,0,0,0,725,0,0,0,0,0,0,Nm,deg,rpm,s,12/11/26 10:31:07,,Nm";
    return {record.begin(), record.end()};
}

// Gives a text naming the label when it is missing, so a failed comparison says which one was
// sought.
QString shown(QWidget *frame, const char *name)
{
    auto *l = frame->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

} // namespace

class TestStatisticsFrameWindow : public QObject {
    Q_OBJECT

private slots:
    void frameOfTheTerminalWindow();
};

// One continuous session: each step works on the window and the results left by the step before,
// so the order cannot be changed.
void TestStatisticsFrameWindow::frameOfTheTerminalWindow()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    // The unit is set before the window opens, so the first result already finds it in place.
    t.sim().setTorqueUnit(0);   // Nm
    QVERIFY(t.openAndWaitForPolling());

    // Found by object name inside the window, because here the opening builds the frame and the
    // test holds no pointer of its own.
    auto *frame = terminalPopup->findChild<QGroupBox *>(QStringLiteral("statsFrame"));
    QVERIFY(frame);
    QCOMPARE(frame->title(), QStringLiteral("Statistics"));
    auto *tolerance = frame->findChild<QComboBox *>();
    QVERIFY(tolerance);
    QCOMPARE(tolerance->currentText(), QStringLiteral("5%"));
    QCOMPARE(shown(frame, "tessel_statistics_N"), QStringLiteral("0"));
    QCOMPARE(shown(frame, "tessel_statistics_Cmk"), QStringLiteral("N/A"));
    QCOMPARE(tessel_BtnSaveStatistics->parentWidget(), frame);

    // Four results from the controller.
    for (const char *torque : {"1.21", "1.25", "1.19", "1.23"}) {
        const std::vector<std::uint8_t> bytes = resultString(torque);
        sim::SimResult result;
        // The record travels as raw bytes, with a torque curve over time and one over angle beside
        // it.
        result.record.assign(bytes.begin(), bytes.end());
        result.torqueTime = sim::chartBlock(2, {50, 100, 121});
        result.torqueAngle = sim::chartBlock(2, {10, 20, 30});
        QVERIFY(t.deliverResult(result));
    }
    // Results arrive through the polling worker, so the count is waited for. The other labels are
    // compared at once, which works because they are updated together with it.
    QTRY_COMPARE_WITH_TIMEOUT(shown(frame, "tessel_statistics_N"), QStringLiteral("4"), 20000);
    QCOMPARE(shown(frame, "tessel_statistics_USL"), QStringLiteral("1.26 Nm"));
    QCOMPARE(shown(frame, "tessel_statistics_Cm"), QStringLiteral("0.77"));
    QCOMPARE(shown(frame, "tessel_statistics_Cmk"), QStringLiteral("0.52"));

    // The user chooses 10 %.
    tolerance->showPopup();
    QAbstractItemView *view = tolerance->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 30000);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(tolerance->findText(QStringLiteral("10%")), 0)).center());
    // The waiting is on the value that the new tolerance changes, 0.52 to 1.29; Cm then belongs to
    // the same update.
    QTRY_COMPARE_WITH_TIMEOUT(shown(frame, "tessel_statistics_Cmk"), QStringLiteral("1.29"), 30000);
    QCOMPARE(shown(frame, "tessel_statistics_Cm"), QStringLiteral("1.55"));

    // "Info" on the terminal window.
    QTest::mouseClick(qobject_cast<QWidget *>(tessel_BtnInfoStatistics.data()), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().calls().size(), std::size_t(1), 30000);
    QCOMPARE(t.dialogs().calls()[0].title, QStringLiteral("Statistics info"));
    QCOMPARE(t.dialogs().calls()[0].parent, terminalPopup.data());

    // The file holds the statistics at the tolerance chosen; saved, the window closes unasked.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    t.dialogs().queueAnswer(path);
    auto *save = qobject_cast<TkButton *>(tessel_BtnSaveStatistics.data());
    QVERIFY(save);
    // The button has no effect until the worker enables it, and its colour shows when that has
    // happened. A click sent earlier would be lost.
    QTRY_COMPARE_WITH_TIMEOUT(tk::cget(save, QStringLiteral("bg")).toString(), QStringLiteral("steelblue"), 30000);
    QTest::mouseClick(save, Qt::LeftButton);
    // The file is opened straight after the click, so the save has to finish within the click's
    // own handling.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The upper limit shows that the file follows the chosen tolerance: 1.20 plus 10% is 1.32,
    // where 5% would give 1.26.
    QVERIFY2(text.startsWith("Statistical summary\nTolerance %,10\nTarget Torque Nm,1.20 \nUSL Nm,1.32 \n"),
             text.constData());
    QVERIFY(text.contains("\nC_m (machine capability),1.55\nC_mk (machine capability index),1.29\n"));
    QCOMPARE(t.dialogs().calls().back().title, QStringLiteral("OK"));
    QVERIFY(t.close());
    // The last box is still the one from the save, so closing asked nothing about unsaved results.
    QCOMPARE(t.dialogs().calls().back().title, QStringLiteral("OK"));
}

QTEST_MAIN(TestStatisticsFrameWindow)
#include "tst_statisticsframe_window.moc"
