// Quitting the tool from the main window while the live terminal is open: with unsaved results
// the terminal's "Unsaved results" question comes first, and No keeps the tool running.

#include "support_app.h"

#include "app/MainWindow.h"
#include "app/Tessel.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <mutex>

namespace {

using Kind = ScriptedDialogService::Kind;

int withCurves()
{
    std::lock_guard lock(tessel_ResultsLock);
    return static_cast<int>(tessel_Results.history.tessel_TTChartsData.size());
}

// Ends the terminal the way a confirmed close does, so the fixture finds no worker running.
void endTerminal()
{
    tessel_TermCloseAsked = true;
    tessel_TermCloseFlag = true;
    (void)QTest::qWaitFor([] { return !tessel_TerminalWorkerRunning && !terminalPopup; }, 15000);
}

} // namespace

class TestQuit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void quitWithTheTerminalOpen_data()
    {
        QTest::addColumn<bool>("result");   // a result came in and was not saved
        QTest::addColumn<bool>("answer");
        QTest::newRow("unsaved result, no keeps the tool") << true << false;
        QTest::newRow("unsaved result, yes quits") << true << true;
        QTest::newRow("nothing unsaved quits without a question") << false << true;
    }

    void quitWithTheTerminalOpen()
    {
        QFETCH(bool, result);
        QFETCH(bool, answer);
        AppFixture f;
        f.connect();
        tessel_OpenTerminalPopup();
        QVERIFY(terminalPopup);
        const QPointer<QWidget> terminal = terminalPopup;
        QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() >= 5; }, 30000));
        if (result) {
            f.sim().queueResult(sim::generatedResult(1, std::chrono::system_clock::now()));
            QVERIFY(QTest::qWaitFor([] { return withCurves() == 1; }, 30000));
        }
        f.dialogs().clear();
        f.dialogs().queueAnswer(answer);

        const bool closed = tessel_Root->close();

        const auto calls = f.dialogs().calls();
        const auto asked = std::count_if(calls.begin(), calls.end(), [](const auto &c) {
            return c.kind == Kind::YesNo && c.title == QStringLiteral("Unsaved results");
        });
        QCOMPARE(asked, result ? 1 : 0);
        if (result) {
            QCOMPARE(calls.back().text, QStringLiteral("You have new unsaved screwdriving results in the log.\nAll "
                                                       "unsaved results will be lost.\nAre you sure you want to exit?"));
            QVERIFY(calls.back().parent == terminal.data());
        }
        QCOMPARE(closed, answer);
        QCOMPARE(tessel_Root->isVisible(), !answer);
        if (!answer) {
            // The tool runs on: the terminal stays open and polls.
            QVERIFY(!tessel_TermCloseFlag);
            QCOMPARE(terminalPopup.data(), terminal.data());
            const std::size_t seen = f.sim().requestCount();
            QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() >= seen + 3; }, 30000));
        }
        endTerminal();
    }
};

QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
