// Results reaching an open terminal through its polling worker: the reads of a result's passes,
// the log lines and the history, the unsaved question at closing, and a close while a chart
// block never passes (the window goes, the charts lock is let go of, no half-read curves).

#include "support_terminal.h"

#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Read = TerminalFixture::Read;

// Where `part` starts in `all`; -1 when it does not occur.
int find(const std::vector<Read> &all, const std::vector<Read> &part)
{
    for (std::size_t i = 0; i + part.size() <= all.size(); ++i) {
        if (std::equal(part.begin(), part.end(), all.begin() + static_cast<std::ptrdiff_t>(i)))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

class TestResultStepsPolling : public QObject {
    Q_OBJECT

private slots:
    void resultsWhilePolling();
    void closingWhileAChartBlockNeverPasses();
};

void TestResultStepsPolling::resultsWhilePolling()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());
    if (!tessel_BtnSaveStatistics) {
        // The statistics frame is not built yet: a stand-in for its Save Statistics button.
        auto *b = new TkButton(terminalPopup);
        tk::configure(b, QStringLiteral("bg"), QStringLiteral("grey"));
        tessel_BtnSaveStatistics = b;
    }
    const auto now = std::chrono::system_clock::now();
    QVERIFY(t.deliverResult(sim::generatedResult(3, now)));
    QVERIFY(t.deliverResult(sim::generatedResult(4, now)));   // NOK
    QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 2; }, 30000));

    // A result's passes: the flag reads 1, the string, both chart blocks, then the lamps.
    const std::vector<Read> resultPasses{{4, 294, 1}, {4, 0, 125}, {4, 152, 71}, {4, 223, 71},
                                         {2, 0, 20},  {1, 0, 21}};
    const std::vector<Read> reads = t.reads();
    const int first = find(reads, resultPasses);
    QVERIFY(first >= 0);
    // The second result's lamp passes may still be under way.
    QVERIFY(find({reads.begin() + first + 1, reads.end()}, {resultPasses.begin(), resultPasses.begin() + 4}) >= 0);

    auto *log = qobject_cast<tessel_TerminalLog *>(tessel_TerminalText.data());
    QVERIFY(log);
    QVERIFY(QTest::qWaitFor([log] { return log->toPlainText().count(QLatin1Char('\n')) == 2; }, 30000));
    const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    QVERIFY(lines[0].startsWith(QStringLiteral("1)   ")));
    QVERIFY(lines[1].startsWith(QStringLiteral("2)   NOK ")));
    QCOMPARE(log->tagAt(0), QStringLiteral("ok"));
    QCOMPARE(log->tagAt(int(lines[0].size()) + 1), QStringLiteral("nok"));
    QCOMPARE(tk::cget(tessel_BtnSavePrintString, "bg").toString(), QStringLiteral("steelblue"));
    {
        std::lock_guard lock(tessel_ResultsLock);
        QVERIFY(tessel_Results.tessel_hasUnsavedResult);
        const std::string &csv = *tessel_Results.history.tessel_PrintStringsInCSVFormat[1];
        QCOMPARE(std::count(csv.begin(), csv.end(), ','), std::ptrdiff_t(175));
    }

    // Unsaved results: closing asks; yes closes.
    t.dialogs().queueAnswer(true);
    QVERIFY(t.close());
    const auto calls = t.dialogs().calls();
    QVERIFY(!calls.empty());
    QCOMPARE(calls.back().kind, ScriptedDialogService::Kind::YesNo);
    QCOMPARE(calls.back().title, QStringLiteral("Unsaved results"));
}

void TestResultStepsPolling::closingWhileAChartBlockNeverPasses()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    t.sim().addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS,
                          223, sim::FaultRule::ALWAYS});
    QVERIFY(t.openAndWaitForPolling());
    t.sim().queueResult(sim::generatedResult(1, std::chrono::system_clock::now()));
    QVERIFY(QTest::qWaitFor([&t] {
        const auto reads = t.reads();
        return std::count(reads.begin(), reads.end(), Read{4, 223, 71}) >= 5;
    }, 10000));
    QCOMPARE(listedResults(), 1);

    // The close does not wait for the worker's reads, and the charts lock ends free.
    t.dialogs().queueAnswer(true);
    const auto pressed = std::chrono::steady_clock::now();
    QVERIFY(t.close());
    QVERIFY(std::chrono::steady_clock::now() - pressed < std::chrono::seconds(3));
    QVERIFY(tessel_ChartsLock.try_lock());
    tessel_ChartsLock.unlock();
    std::lock_guard lock(tessel_ResultsLock);
    const tessel_ResultHistory &h = tessel_Results.history;
    QCOMPARE(h.resultCount(), 1);
    QCOMPARE(h.tessel_TimeValues.size(), std::size_t(0));
    QCOMPARE(h.tessel_TTChartsData.size(), std::size_t(0));
    QCOMPARE(h.tessel_TAChartsData.size(), std::size_t(0));
}

QTEST_MAIN(TestResultStepsPolling)
#include "tst_resultsteps_polling.moc"
