// The worker's result-string and chart steps against the simulated controller: the frames of a
// result cycle, what a result leaves in the history, the log and the save buttons, reads that
// fail and are made again, the chart step giving way (and letting go of its lock) when the
// terminal closes, the unsaved flag, and the log autosave in each form.

#include "terminal/TerminalFiles.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/ResultSteps.h"

#include "support_files.h"
#include "tst_resultsteps_fixture.h"

#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace fixture;

namespace {

enum class Link { Tcp, Rtu };

} // namespace

Q_DECLARE_METATYPE(Link)

class TestResultSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void resultCycle_data();
    void resultCycle();
    void logPrefixesAndTags_data();
    void logPrefixesAndTags();
    void saveButtonsFromFirstAndSecondResult();
    void saveButtonsNeedTheWholeSaveFrame();
    void stringReadFailsThenPasses();
    void stringWithoutTextIsNotListed_data();
    void stringWithoutTextIsNotListed();
    void stringExchangeRaisedIsLeftToTheWorker();
    void chartReadsFailThenPass();
    void chartReadsAfterAFailureLeaveTheLockFree();
    void curvesAfterAFailureWaitForTheChartsLock();
    void unsavedFlagWaitsForTheCurves();
    void autosaveAppendsEachResultInItsForm();

private:
    [[nodiscard]] bool connect(Link link);
    void loadResult(const std::string &text, const std::vector<std::uint16_t> &tt,
                    const std::vector<std::uint16_t> &ta);
    std::vector<QByteArray> sentFrames() const;

    std::unique_ptr<sim::SimController> sim_;
    std::unique_ptr<interface_Link> link_;
    mb_MbClass mb_;
    tessel_TerminalCycle cycle_;
    std::atomic<int> pauses_{0};
    std::atomic<int> rescans_{0};
    std::atomic<bool> closing_{false};
    Widgets widgets_;
    std::shared_ptr<ScriptedDialogService> dialogs_;
    QTemporaryDir dir_;
};

void TestResultSteps::initTestCase()
{
    guibridge::install();
}

void TestResultSteps::cleanupTestCase()
{
    guibridge::shutdown();
}

void TestResultSteps::init()
{
    dialogs_ = freshTerminal(widgets_);
    sim_ = std::make_unique<sim::SimController>();
    pauses_ = 0;
    rescans_ = 0;
    closing_ = false;
    cycle_ = tessel_TerminalCycle{};
    cycle_.mb = &mb_;
    cycle_.cnt = TESSEL_TERMINAL_CNT_READ_STR;
    cycle_.exchange = [this](const mb_Bytes &frame, int expected) {
        return link_->SendAndReceive(frame, expected);
    };
    cycle_.pause = [this] { ++pauses_; };
    cycle_.rescan = [this] {
        ++rescans_;
        link_->rescanInterface();
    };
    cycle_.closing = [this] { return closing_.load(); };
}

void TestResultSteps::cleanup()
{
    link_.reset();
    sim_.reset();
    interface_setPortLister({});
    drainPosts();
    widgets_.window.reset();
    setDialogService(nullptr);
}

bool TestResultSteps::connect(Link link)
{
    if (!sim_->startTcp(0) || !sim_->startRtu())
        return false;
    const QString pty = QString::fromStdString(sim_->rtuDevicePath());
    interface_setPortLister([pty] { return std::vector<interface_PortInfo>{{pty, QStringLiteral("FTDI")}}; });
    link_ = std::make_unique<interface_Link>();
    link_->ethIpVar()->set(QStringLiteral("127.0.0.1"));
    link_->ethPortVar()->setInt(sim_->tcpPort());
    bool open = false;
    if (link == Link::Tcp) {
        link_->selected()->setInt(interface_ETHERNET);
        cycle_.modbusType = mb_MB_TYPE_TCP;
        open = link_->scanEthSocket();
    } else {
        link_->selected()->setInt(interface_USB_SERIAL);
        cycle_.modbusType = mb_MB_TYPE_RTU;
        const auto scanned = link_->scanUsbSerial();
        open = std::holds_alternative<bool>(scanned) && std::get<bool>(scanned);
    }
    sim_->clearRequests();
    return open;
}

void TestResultSteps::loadResult(const std::string &text, const std::vector<std::uint16_t> &tt,
                                 const std::vector<std::uint16_t> &ta)
{
    sim::SimResult result;
    result.record = text;
    std::copy(tt.begin(), tt.end(), result.torqueTime.begin());
    std::copy(ta.begin(), ta.end(), result.torqueAngle.begin());
    sim_->queueResult(result);
    // The result-ready read that hands the result over, as the pass before the string step.
    const tessel_TerminalRequest request =
        tessel_buildTerminalRequest(mb_, cycle_.modbusType, TESSEL_TERMINAL_BLOCK_RESULT_READY);
    const auto payload = tessel_cyclePayload(mb_, cycle_.modbusType, TESSEL_TERMINAL_BLOCK_RESULT_READY,
                                             cycle_.exchange(request.frame.aduBuf, request.expectedBytes),
                                             request.frame.aduBuf);
    QVERIFY(payload);
    QCOMPARE(tessel_payloadWords(*payload), std::vector<int>{1});
}

std::vector<QByteArray> TestResultSteps::sentFrames() const
{
    std::vector<QByteArray> out;
    for (const auto &f : sim_->requestFrames())
        out.push_back(hex(f));
    return out;
}

void TestResultSteps::resultCycle_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<std::vector<QByteArray>>("frames");
    // Requests of a result: the result-ready register (294), the result string (input
    // registers 0..124), the torque-time block (152..222) and the torque-angle block (223..293).
    QTest::newRow("tcp") << Link::Tcp
                         << std::vector<QByteArray>{"00 01 00 00 00 06 07 04 01 26 00 01",
                                                    "00 01 00 00 00 06 07 04 00 00 00 7D",
                                                    "00 01 00 00 00 06 07 04 00 98 00 47",
                                                    "00 01 00 00 00 06 07 04 00 DF 00 47"};
    QTest::newRow("rtu") << Link::Rtu
                         << std::vector<QByteArray>{hex(sim::rtuFrame(55, {0x04, 0x01, 0x26, 0x00, 0x01})),
                                                    hex(sim::rtuFrame(55, {0x04, 0x00, 0x00, 0x00, 0x7D})),
                                                    hex(sim::rtuFrame(55, {0x04, 0x00, 0x98, 0x00, 0x47})),
                                                    hex(sim::rtuFrame(55, {0x04, 0x00, 0xDF, 0x00, 0x47}))};
}

void TestResultSteps::resultCycle()
{
    QFETCH(Link, link);
    QFETCH(std::vector<QByteArray>, frames);
    QVERIFY(connect(link));
    // Torques 150, 1500, 1200 mNm (a small model) and angles 0, 10, 20, 30 every 5 ms: the
    // curve ends at the earlier last non-zero sample, index 2. The torque-time block's own
    // x-interval (9) is not used.
    loadResult(kRecord, block(9, {150, 1500, 1200}), block(5, {0, 10, 20, 30}));

    QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::Done);
    QCOMPARE(cycle_.stringCnt, 1);
    QVERIFY(unsaved());
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        QCOMPARE(h.tessel_PrintStrings, std::vector<std::string>{kPrintString});
        QCOMPARE(h.tessel_PrintString, kPrintString);
        QCOMPARE(h.tessel_PrintStringsInCSVFormat.back(), std::optional<std::string>(kRecord));
        QVERIFY(h.curvesPending());
        QCOMPARE(tessel_Results.statistics.texts.N, std::string("1"));
    }
    QCOMPARE(pauses_.load(), 0);   // the pass's own pause follows the step

    tessel_ChartInd = 7;
    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::Done);
    QCOMPARE(pauses_.load(), 2);   // one after each block
    QCOMPARE(sentFrames(), frames);
    QCOMPARE(tessel_ChartInd, 0);
    QVERIFY(tessel_ChartsLock.try_lock());   // let go of
    tessel_ChartsLock.unlock();
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        QVERIFY(!h.curvesPending());
        QCOMPARE(h.tessel_TimeValues[0], (std::vector<double>{0.0, 0.005, 0.01}));
        QCOMPARE(h.tessel_TTChartsData[0], (std::vector<double>{0.15, 1.5, 1.2}));
        QCOMPARE(h.tessel_TAChartsData[0], (std::vector<int>{0, 10, 20}));
        const QStringList csv = QString::fromStdString(*h.tessel_PrintStringsInCSVFormat[0]).split(',');
        QCOMPARE(csv.size(), 176);
        QCOMPARE(csv.mid(33, 5), QStringList({"Nm", "5", "150", "1500", "1200"}));
        QCOMPARE(csv[38], QStringLiteral("0"));
        QCOMPARE(csv.mid(104, 6), QStringList({"0", "5", "0", "10", "20", "30"}));
        QCOMPARE(csv[175], QStringLiteral("0"));
    }
    // The chart step leaves the flag as the string step set it.
    QVERIFY(unsaved());

    drainPosts();
    QCOMPARE(widgets_.log->toPlainText(), QString::fromStdString("1)   " + kPrintString));
}

void TestResultSteps::logPrefixesAndTags_data()
{
    QTest::addColumn<int>("listedBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tag");

    const QString ok = QString::fromStdString(record("OK", "1.52", "10:31:07"));
    const QString nok = QString::fromStdString(record("NOK", "1.52", "10:31:07"));
    QTest::newRow("first, barcode OK") << 0 << ok << QStringLiteral("1)   BC: BX42 OK  PR:3") << "ok";
    QTest::newRow("1000th, barcode NOK") << 999 << nok << QStringLiteral("1000)BC: BX42 NOK PR:3") << "nok";
    QTest::newRow("10000th, text line NOK") << 9999 << QStringLiteral("NOK TARGET:1.2\r\n")
                                            << QStringLiteral("10000)NOK Target: 1.2\n") << "nok";
    QTest::newRow("text line with NOK inside") << 4 << QStringLiteral("OK was NOK before")
                                               << QStringLiteral("5)   OK was NOK before\n") << "ok";
    QTest::newRow("barcode line without NOK")
        << 1 << QStringLiteral("BC: 1 NOKIA") << QStringLiteral("2)   BC: 1 NOKIA\n") << "ok";
}

void TestResultSteps::logPrefixesAndTags()
{
    QFETCH(int, listedBefore);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, tag);
    QVERIFY(connect(Link::Tcp));
    loadResult(text.toStdString(), block(5, {}), block(5, {}));
    cycle_.stringCnt = listedBefore;

    QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::Done);
    QCOMPARE(cycle_.stringCnt, listedBefore + 1);
    drainPosts();
    const QString shown = widgets_.log->toPlainText();
    QVERIFY2(shown.startsWith(line), qPrintable(shown));
    QVERIFY(shown.endsWith(QLatin1Char('\n')));
    // Every character of the line carries the tag, its number included.
    QCOMPARE(widgets_.log->tagAt(0), tag);
    QCOMPARE(widgets_.log->tagAt(int(shown.size()) - 1), tag);
    std::lock_guard lock(tessel_ResultsLock);
    QCOMPARE(tessel_Results.statistics.tessel_statistics_hasNOK, tag == QLatin1String("nok"));
}

void TestResultSteps::saveButtonsFromFirstAndSecondResult()
{
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {100}), block(5, {10}));
    const QString blue = QString::fromLatin1(mervantBlue);
    const QString grey = QString::fromLatin1(mervantGrey);

    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    drainPosts();
    QCOMPARE(tk::cget(widgets_.saveLog, "bg").toString(), blue);
    QVERIFY(widgets_.saveLog->command);
    QVERIFY(!widgets_.saveLogTip->enabled());
    QCOMPARE(tk::cget(widgets_.saveGraphs, "bg").toString(), blue);
    QVERIFY(widgets_.saveGraphs->command);
    QCOMPARE(std::get<QString>(widgets_.saveGraphsTip->msg()), QString::fromLatin1(TESSEL_SAVE_GRAPHS_TIP));
    QVERIFY(widgets_.saveGraphsTip->enabled());
    QCOMPARE(tk::cget(widgets_.saveStatistics, "bg").toString(), grey);
    QVERIFY(!widgets_.saveStatistics->command);

    QVERIFY(tessel_ChartStep(cycle_) == tessel_StepOutcome::Done);
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    drainPosts();
    QCOMPARE(tk::cget(widgets_.saveStatistics, "bg").toString(), blue);
    QVERIFY(widgets_.saveStatistics->command);

    // Save Log's command is the log save: pressing it opens the log's dialog.
    widgets_.saveLog->command();
    const auto calls = dialogs_->calls();
    QVERIFY(!calls.empty());
    QCOMPARE(calls.front().kind, ScriptedDialogService::Kind::SaveFile);
    QCOMPARE(calls.front().text, QStringLiteral("text files (*.txt)"));
}

void TestResultSteps::saveButtonsNeedTheWholeSaveFrame()
{
    // A window that lacks one of the five save widgets gets none of the changes.
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {100}), block(5, {10}));
    delete widgets_.saveStatistics;
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    drainPosts();
    QCOMPARE(tk::cget(widgets_.saveLog, "bg").toString(), QString::fromLatin1(mervantGrey));
    QVERIFY(!widgets_.saveLog->command);
    QVERIFY(widgets_.saveLogTip->enabled());
    // The result itself is listed all the same.
    QVERIFY(widgets_.log->toPlainText().startsWith(QStringLiteral("1)   BC: BX42")));
}

void TestResultSteps::stringReadFailsThenPasses()
{
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {100}), block(5, {10}));
    const std::vector<sim::Fault> faults{sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE),
                                         sim::Fault::shortReply(3)};
    for (const sim::Fault &fault : faults)
        sim_->pushFault(fault);

    for (std::size_t i = 0; i < faults.size(); ++i) {
        QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::ReadFailed);
        // The worker reads the string again on its next pass.
        QCOMPARE(tessel_nextTerminalStep(TESSEL_TERMINAL_CNT_READ_STR, tessel_StepOutcome::ReadFailed),
                 TESSEL_TERMINAL_CNT_READ_STR);
    }
    QCOMPARE(cycle_.stringCnt, 0);
    QVERIFY(!unsaved());
    {
        std::lock_guard lock(tessel_ResultsLock);
        QCOMPARE(tessel_Results.history.resultCount(), 0);
    }
    QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::Done);
    QCOMPARE(cycle_.stringCnt, 1);
    drainPosts();
    QCOMPARE(widgets_.log->toPlainText(), QString::fromStdString("1)   " + kPrintString));
}

void TestResultSteps::stringWithoutTextIsNotListed_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("NUL bytes only (a controller after a restart)") << QByteArray();
    QTest::newRow("blanks and line ends") << QByteArray(" \t\r\n  ");
}

// A string read that passes its test but holds no text lists nothing: no blank line, no empty
// history entry, nothing unsaved; the worker goes on to the lamps.
void TestResultSteps::stringWithoutTextIsNotListed()
{
    QFETCH(QByteArray, record);
    QVERIFY(connect(Link::Tcp));
    loadResult(record.toStdString(), block(5, {}), block(5, {}));
    QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::NoResult);
    QCOMPARE(tessel_nextTerminalStep(TESSEL_TERMINAL_CNT_READ_STR, tessel_StepOutcome::NoResult),
             TESSEL_TERMINAL_CNT_READ_INPUTS);
    QCOMPARE(cycle_.stringCnt, 0);
    QVERIFY(!unsaved());
    drainPosts();
    QCOMPARE(widgets_.log->toPlainText(), QString());
    std::lock_guard lock(tessel_ResultsLock);
    QCOMPARE(tessel_Results.history.resultCount(), 0);
    QVERIFY(tessel_Results.statistics.tessel_statistics_FinalTorques.empty());
}

void TestResultSteps::stringExchangeRaisedIsLeftToTheWorker()
{
    // The controller hangs up: the read gets nothing (a failed read), and the next exchange
    // raises, which the worker answers with a re-scan.
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {100}), block(5, {10}));
    sim_->pushFault(sim::Fault::dropConnection());
    QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::ReadFailed);
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, tessel_ResultStringStep(cycle_));
    QCOMPARE(cycle_.stringCnt, 0);
    QVERIFY(!unsaved());
    {
        std::lock_guard lock(tessel_ResultsLock);
        QCOMPARE(tessel_Results.history.resultCount(), 0);
    }
    QVERIFY(link_->rescanInterface());
    QCOMPARE(tessel_ResultStringStep(cycle_), tessel_StepOutcome::Done);
    QCOMPARE(cycle_.stringCnt, 1);
}

void TestResultSteps::chartReadsFailThenPass()
{
    // The torque-time reply fails its test once; the controller hangs up on the torque-angle
    // read: an empty reply (a failed read), then an exchange that raises, after which the worker
    // scans the link again. Each failure ends the step with the charts lock free; each run reads
    // only the block still missing.
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {150, 1500}), block(5, {0, 10}));
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    sim_->clearRequests();
    sim_->addFaultRule({sim::Fault::shortReply(1), sim::FC_READ_INPUT_REGISTERS, 152, 1});
    sim_->addFaultRule({sim::Fault::dropConnection(), sim::FC_READ_INPUT_REGISTERS, 223, 1});
    pauses_ = 0;
    const auto lockFree = [] {
        if (!tessel_ChartsLock.try_lock())
            return false;
        tessel_ChartsLock.unlock();
        return true;
    };

    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::ChartReadFailed);
    QVERIFY(lockFree());
    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::ChartReadFailed);
    QVERIFY(lockFree());
    QVERIFY_THROWS_EXCEPTION(interface_LinkError, tessel_ChartStep(cycle_));
    QVERIFY(lockFree());
    {
        std::lock_guard lock(tessel_ResultsLock);
        QVERIFY(tessel_Results.history.tessel_TTChartsData.empty());
    }
    cycle_.rescan();
    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::Done);
    QVERIFY(lockFree());
    QCOMPARE(rescans_.load(), 1);
    QCOMPARE(pauses_.load(), 4);   // after each failed reply and after each block read
    const QByteArray tt = "00 01 00 00 00 06 07 04 00 98 00 47";
    const QByteArray ta = "00 01 00 00 00 06 07 04 00 DF 00 47";
    QCOMPARE(sentFrames(), (std::vector<QByteArray>{tt, tt, ta, ta}));   // a dead link sends nothing
    std::lock_guard lock(tessel_ResultsLock);
    QCOMPARE(tessel_Results.history.tessel_TTChartsData, (std::vector<std::vector<double>>{{0.15, 1.5}}));
}

void TestResultSteps::chartReadsAfterAFailureLeaveTheLockFree()
{
    // A torque-angle block that does not pass: no half-read curves reach the history, and the
    // reads after the first failure are made while the chart window holds the charts lock.
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {150}), block(5, {10}));
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    sim_->clearRequests();
    sim_->addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS,
                        223, sim::FaultRule::ALWAYS});
    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::ChartReadFailed);

    std::atomic<int> outcome{-1};
    std::thread worker;
    {
        std::lock_guard held(tessel_ChartsLock);   // the chart window steps meanwhile
        worker = std::thread([this, &outcome] { outcome = int(tessel_ChartStep(cycle_)); });
        const bool returned = QTest::qWaitFor([&outcome] { return outcome >= 0; }, 30000);
        if (!returned) {
            tessel_ChartsLock.unlock();   // let the worker go before failing
            worker.join();
            tessel_ChartsLock.lock();
        }
        QVERIFY(returned);
    }
    worker.join();
    QCOMPARE(outcome.load(), int(tessel_StepOutcome::ChartReadFailed));
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        QCOMPARE(h.resultCount(), 1);
        QCOMPARE(h.tessel_TimeValues.size(), std::size_t(0));
        QCOMPARE(h.tessel_TTChartsData.size(), std::size_t(0));
        QCOMPARE(h.tessel_TAChartsData.size(), std::size_t(0));
        // The CSV line did not get half its curve columns.
        QCOMPARE(h.tessel_PrintStringsInCSVFormat[0], std::optional<std::string>(kRecord));
    }

    // The block passes again: the curves come in whole, the torque-time block not read twice.
    sim_->clearFaults();
    sim_->clearRequests();
    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::Done);
    QCOMPARE(sentFrames().size(), std::size_t(1));
    std::lock_guard lock(tessel_ResultsLock);
    QCOMPARE(tessel_Results.history.tessel_TTChartsData.size(), std::size_t(1));
}

void TestResultSteps::curvesAfterAFailureWaitForTheChartsLock()
{
    // Once a read of the result has failed, its other reads are made without the charts lock,
    // but the complete curves are added under it: while the chart window holds the lock (a
    // step, a close or a save with its dialog open), the last block comes in and the history,
    // the index shown and the CSV line stay as they were until the window lets go.
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {150, 1500}), block(5, {0, 10}));
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    sim_->addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS, 223, 1});
    QCOMPARE(tessel_ChartStep(cycle_), tessel_StepOutcome::ChartReadFailed);
    pauses_ = 0;
    tessel_ChartInd = 7;

    struct Seen {
        std::size_t times = 0, torques = 0, angles = 0;
        std::optional<std::string> csv;
        int chartInd = 0;
    };
    const auto seen = [] {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        return Seen{h.tessel_TimeValues.size(), h.tessel_TTChartsData.size(), h.tessel_TAChartsData.size(),
                    h.tessel_PrintStringsInCSVFormat.at(0), tessel_ChartInd.load()};
    };
    // A step that adds without the lock does so right after its last read: this long is ample.
    constexpr int kAddWithoutLockMs = 1000;

    std::atomic<int> outcome{-1};
    std::thread worker;
    bool bothBlocksRead = false;
    bool finishedWhileHeld = false;
    Seen whileHeld;
    {
        std::lock_guard held(tessel_ChartsLock);
        worker = std::thread([this, &outcome] { outcome = int(tessel_ChartStep(cycle_)); });
        // The pause after the torque-angle block: the step has both blocks.
        bothBlocksRead = QTest::qWaitFor([this] { return pauses_ > 0; }, 30000);
        finishedWhileHeld = QTest::qWaitFor([&] { return outcome >= 0 || seen().torques > 0; },
                                            kAddWithoutLockMs);
        whileHeld = seen();
    }
    worker.join();
    QVERIFY(bothBlocksRead);
    QVERIFY(!finishedWhileHeld);
    QCOMPARE(whileHeld.times, std::size_t(0));
    QCOMPARE(whileHeld.torques, std::size_t(0));
    QCOMPARE(whileHeld.angles, std::size_t(0));
    QCOMPARE(whileHeld.csv, std::optional<std::string>(kRecord));
    QCOMPARE(whileHeld.chartInd, 7);

    // Let go: the whole result comes in at once.
    QCOMPARE(outcome.load(), int(tessel_StepOutcome::Done));
    const Seen after = seen();
    QCOMPARE(after.times, std::size_t(1));
    QCOMPARE(after.torques, std::size_t(1));
    QCOMPARE(after.angles, std::size_t(1));
    QVERIFY(after.csv);
    QCOMPARE(QString::fromStdString(*after.csv).split(QLatin1Char(',')).size(), 176);
    QCOMPARE(after.chartInd, 0);
}

void TestResultSteps::unsavedFlagWaitsForTheCurves()
{
    // "Save Log" between a record's string step and its chart step writes the record without
    // its curves: the flag stays set, and only a save after the curves clears it.
    QVERIFY(connect(Link::Tcp));
    loadResult(kRecord, block(5, {100}), block(5, {10}));
    const QString path = dir_.filePath(QStringLiteral("between.txt"));

    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    dialogs_->queueAnswer(path);
    QVERIFY(saveLogDone());
    QVERIFY(unsaved());
    QVERIFY(tessel_ChartStep(cycle_) == tessel_StepOutcome::Done);
    QVERIFY(unsaved());
    dialogs_->queueAnswer(path);
    QVERIFY(saveLogDone());
    QVERIFY(!unsaved());
    QCOMPARE(readAll(path).count(','), 175 + 175);   // header and one whole row
}

void TestResultSteps::autosaveAppendsEachResultInItsForm()
{
    // Switched on before the first result: an empty file, then a text line right after its
    // string step and a record once its curves are in, each in its own form. The steps hand the
    // autosaves to the terminal's file writer: each is looked at once the writer is idle.
    const auto written = [] { return QTest::qWaitFor([] { return tessel_TerminalFilesIdle(); }, 60000); };
    QVERIFY(connect(Link::Tcp));
    const QString path = dir_.filePath(QStringLiteral("auto.txt"));
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    QCOMPARE(readAll(path), QByteArray());

    loadResult("OK line one\r\n", block(5, {100}), block(5, {10}));
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    QVERIFY(written());
    QCOMPARE(readAll(path), QByteArray("OK line one\n"));
    QVERIFY(!unsaved());
    QVERIFY(tessel_ChartStep(cycle_) == tessel_StepOutcome::Done);
    QVERIFY(written());
    QCOMPARE(readAll(path), QByteArray("OK line one\n"));

    loadResult(kRecord, block(5, {100}), block(5, {10}));
    QVERIFY(tessel_ResultStringStep(cycle_) == tessel_StepOutcome::Done);
    QVERIFY(written());
    QCOMPARE(readAll(path), QByteArray("OK line one\n"));
    QVERIFY(unsaved());   // the record waits for its curves
    QVERIFY(tessel_ChartStep(cycle_) == tessel_StepOutcome::Done);
    QVERIFY(written());
    QVERIFY(!unsaved());
    const QByteArray expectedRow = QByteArray::fromStdString(kRecord) + ",5,100" + QByteArray(",0").repeated(69)
                                 + ",5,10" + QByteArray(",0").repeated(69) + "\n";
    QCOMPARE(readAll(path), "OK line one\n" + expectedRow);
    QVERIFY(dialogs_->calls().size() == 1);   // the dialog only: no box
}

QTEST_MAIN(TestResultSteps)
#include "tst_resultsteps.moc"
