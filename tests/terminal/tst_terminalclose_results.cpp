// Closing the terminal while a result is under way, against the simulated controller: the
// result still gets its curves and its autosaves (on a serial line paced at 9600 baud), and the
// "Unsaved results" question comes only where results would be lost. A bad reply after the
// close is read again, over both links, and the result is still saved whole. A result whose
// chart blocks cannot be read after the close: the worker tries a few times, then asks before
// dropping it.

#include "support_files.h"
#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "link/Interface.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/TerminalStartup.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/ResultSteps.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <mutex>

namespace {

using Kind = ScriptedDialogService::Kind;
using Link = TerminalFixture::Link;
using Read = TerminalFixture::Read;

constexpr int kWaitMs = 120000;

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int questions(TerminalFixture &t)
{
    const auto calls = t.dialogs().calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const auto &c) {
        return c.kind == Kind::YesNo && c.title == QStringLiteral("Unsaved results");
    }));
}

// A result the controller sends as a text line (fewer than ten fields), with a short curve.
sim::SimResult textResult()
{
    sim::SimResult r;
    r.record = "OK PR:1 Target: 1.00 Nm ST: T: 1.01 A: 350";
    r.torqueTime = sim::chartBlock(10, {40, 60, 120, 300, 700, 1010});
    r.torqueAngle = sim::chartBlock(10, {0, 70, 140, 210, 280, 350});
    return r;
}

const QByteArray kCurvesHeader = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n";

// The serial link paced as a 9600 baud line, polling.
bool openPaced(TerminalFixture &t)
{
    if (!t.connect(TerminalFixture::Link::Rtu))
        return false;
    t.sim().setBaud(9600);
    return t.openAndWaitForPolling();
}

struct Autosaves {
    QString log;
    QString curves;
};

// Switches log autosave (and graph autosave when asked) on, before the first result.
Autosaves switchOn(TerminalFixture &t, const QTemporaryDir &dir, bool curves)
{
    Autosaves a{dir.filePath(QStringLiteral("log.txt")),
                curves ? dir.filePath(QStringLiteral("curves.csv")) : QString()};
    t.dialogs().queueAnswer(a.log);
    (void)logToggleDone();
    if (curves) {
        t.dialogs().queueAnswer(a.curves);
        tessel_ToggleAutoSaveGraphsCSV();
    }
    t.dialogs().clear();
    return a;
}

// The read of a result that starts at `first`: its string or one of its chart blocks.
Read resultRead(int first)
{
    return {sim::FC_READ_INPUT_REGISTERS, first, first == sim::RESULT_TEXT_START ? sim::RESULT_TEXT_REGISTERS
                                                                                  : int(sim::CHART_BLOCK_WORDS)};
}

// A reply that fails its test although the controller answered.
sim::Fault badReply(int kind)
{
    return kind == 0 ? sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE) : sim::Fault::badCrc();
}

std::vector<Read> readsFrom(const TerminalFixture &t, std::size_t from)
{
    const std::vector<Read> all = t.reads();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// A result comes, and the terminal is kept inside the read before the result's read at `first`
// (for the string: the flag read that reports the result) until the test lets its reply go.
// The link waits for a held reply as long as the test needs. False when the terminal did not
// get there.
bool heldBeforeResultRead(TerminalFixture &t, int first)
{
    t.link().link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    const sim::SimResult result = sim::generatedResult(1, std::chrono::system_clock::now());
    const auto held = [&t] { return QTest::qWaitFor([&t] { return t.sim().heldReplies() > 0; }, kWaitMs); };
    if (first == sim::RESULT_TEXT_START) {
        // A flag read that found nothing is held while the result is queued: the next flag
        // read reports it, and is held in its turn.
        t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
        if (!held())
            return false;
        t.sim().queueResult(result);
        t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
        t.sim().releaseHeldReply();
        return QTest::qWaitFor([&t] { return t.sim().heldReplies() > 0 && t.sim().queuedResults() == 0; }, kWaitMs);
    }
    const int before = first == sim::TORQUE_TIME_START ? sim::RESULT_TEXT_START : sim::TORQUE_TIME_START;
    t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, std::uint16_t(before), 1});
    t.sim().queueResult(result);
    return held();
}

// Lets the held reply go, then gives the link its own time-outs back (it takes them once the
// exchange under way is over), so that a short serial reply costs a time-out of the usual length.
void releaseHeld(TerminalFixture &t)
{
    t.sim().releaseHeldReply();
    t.link().link().setDeadlines(interface_Deadlines{});
}

} // namespace

class TestTerminalCloseResults : public QObject {
    Q_OBJECT

private slots:
    void closeWhileAResultIsUnderWay_data();
    void closeWhileAResultIsUnderWay();
    void chartReadsFailAfterTheClose_data();
    void chartReadsFailAfterTheClose();
    void badReplyAfterTheCloseIsReadAgain_data();
    void badReplyAfterTheCloseIsReadAgain();
    void badRepliesAfterTheCloseGiveWay_data();
    void badRepliesAfterTheCloseGiveWay();
    void badRepliesCountPerBlock_data();
    void badRepliesCountPerBlock();
};

void TestTerminalCloseResults::closeWhileAResultIsUnderWay_data()
{
    QTest::addColumn<int>("slowRead");     // first register of the read the close lands in
    QTest::addColumn<bool>("csvResult");   // the controller's record, else a text line
    QTest::addColumn<int>("asked");        // "Unsaved results" questions

    // Log autosave in the text form and graph autosave: nothing is unsaved at the close.
    QTest::newRow("string read, text line") << 0 << false << 0;
    QTest::newRow("torque-time block, text line") << 152 << false << 0;
    QTest::newRow("torque-angle block, text line") << 223 << false << 0;
    // A record waits for its curves before it is autosaved: the close asks (and gets Yes).
    QTest::newRow("torque-time block, record") << 152 << true << 1;
    QTest::newRow("torque-angle block, record") << 223 << true << 1;
}

void TestTerminalCloseResults::closeWhileAResultIsUnderWay()
{
    QFETCH(int, slowRead);
    QFETCH(bool, csvResult);
    QFETCH(int, asked);
    TerminalFixture t;
    QVERIFY(openPaced(t));
    QTemporaryDir dir;
    const Autosaves saves = switchOn(t, dir, true);

    // The read the close lands in is slow to answer, within the line's time-out: its reply is
    // held until the close was made, and the line waits longer than any hold.
    t.link().link().setDeadlines({60000, interface_TCP_TIMEOUT_MS, interface_TCP_RECONNECT_PAUSE_MS});
    t.sim().addFaultRule({sim::Fault::hold(30000), sim::FC_READ_INPUT_REGISTERS, static_cast<std::uint16_t>(slowRead), 1});
    t.sim().clearRequests();
    t.sim().queueResult(csvResult ? sim::generatedResult(1, std::chrono::system_clock::now()) : textResult());
    const TerminalFixture::Read slow{4, slowRead, slowRead == 0 ? 125 : 71};
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, 30000));
    const auto reads = t.reads();
    QCOMPARE(reads.back(), slow);
    QCOMPARE(resultsWithCurves(), 0);   // the result is under way

    t.dialogs().queueAnswer(true);
    terminalPopup->close();
    t.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));
    QCOMPARE(questions(t), asked);
    QCOMPARE(listedResults(), 1);
    QCOMPARE(resultsWithCurves(), 1);

    // Both autosaves have the result, curves included.
    const QByteArray curves = contents(saves.curves);
    QVERIFY2(curves.startsWith(kCurvesHeader), curves.constData());
    QCOMPARE(curves.count("\n\n"), qsizetype(1));
    const QByteArray log = contents(saves.log);
    if (csvResult) {
        QVERIFY(log.endsWith('\n'));
        QCOMPARE(log.count('\n'), qsizetype(1));
        QCOMPARE(log.count(','), qsizetype(175));   // the record and its curve columns
    } else {
        QCOMPARE(log, QByteArray(textResult().record.c_str()) + '\n');
    }
}

void TestTerminalCloseResults::chartReadsFailAfterTheClose_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes: the curves are dropped") << true;
    QTest::newRow("no: the terminal stays and reads them") << false;
}

void TestTerminalCloseResults::chartReadsFailAfterTheClose()
{
    QFETCH(bool, answer);
    TerminalFixture t;
    QVERIFY(openPaced(t));
    QTemporaryDir dir;
    const Autosaves saves = switchOn(t, dir, true);

    // The torque-angle block never passes.
    t.sim().addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS,
                          223, sim::FaultRule::ALWAYS});
    t.sim().clearRequests();
    t.sim().queueResult(textResult());
    const TerminalFixture::Read angles{4, 223, 71};
    QVERIFY(QTest::qWaitFor([&] {
        const auto reads = t.reads();
        return std::count(reads.begin(), reads.end(), angles) >= 2;
    }, 10000));
    QCOMPARE(listedResults(), 1);

    // Nothing unsaved at the close: no question then. The worker tries a few more times, then
    // asks before it drops the curves.
    const QPointer<QWidget> window = terminalPopup;
    const QWidget *const windowSeen = window.data();
    t.dialogs().queueAnswer(answer);
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return questions(t) == 1; }, kWaitMs));
    const auto calls = t.dialogs().calls();
    QVERIFY(calls.back().parent == windowSeen);   // asked on the terminal window

    if (answer) {
        QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));
        QCOMPARE(resultsWithCurves(), 0);
        QCOMPARE(contents(saves.curves), QByteArray());
        return;
    }

    // No: the terminal stays open and polls on; the curves arrive once the block passes. The
    // worker lowers the flag once the answer has reached it.
    QTRY_VERIFY_WITH_TIMEOUT(!tessel_TermCloseFlag, kWaitMs);
    QVERIFY(tessel_TerminalWorkerRunning);
    QCOMPARE(terminalPopup.data(), window.data());
    t.sim().clearFaults();
    QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 1; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return contents(saves.curves).startsWith(kCurvesHeader) && resultsSaved(); },
                            30000));
    QVERIFY(t.close());
    QCOMPARE(questions(t), 1);   // everything is saved: the second close asks nothing
}

void TestTerminalCloseResults::badReplyAfterTheCloseIsReadAgain_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("badRead");   // first register of the read whose first reply after the close is bad
    QTest::addColumn<int>("fault");     // 0: exception reply, 1: bad CRC

    const std::pair<int, const char *> reads[] = {
        {sim::RESULT_TEXT_START, "result string"},
        {sim::TORQUE_TIME_START, "torque-time block"},
        {sim::TORQUE_ANGLE_START, "torque-angle block"},
    };
    for (const auto &[first, name] : reads) {
        QTest::addRow("ethernet, exception, %s", name) << int(Link::Tcp) << first << 0;
        QTest::addRow("serial, exception, %s", name) << int(Link::Rtu) << first << 0;
        QTest::addRow("serial, bad CRC, %s", name) << int(Link::Rtu) << first << 1;
    }
}

// The close comes while the terminal waits for the reply before one of a result's reads; that
// read then gets a bad reply once. The controller is there: the read is made again, and the
// result gets its curves and its line in the autosaved log (a record: it waits for its
// curves). The window then goes. Only a result listed before the close is asked about.
void TestTerminalCloseResults::badReplyAfterTheCloseIsReadAgain()
{
    QFETCH(int, side);
    QFETCH(int, badRead);
    QFETCH(int, fault);
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());
    QTemporaryDir dir;
    const Autosaves saves = switchOn(t, dir, false);
    QVERIFY(heldBeforeResultRead(t, badRead));
    const bool listedAtClose = badRead == sim::TORQUE_ANGLE_START;
    QCOMPARE(listedResults(), listedAtClose ? 1 : 0);

    const std::size_t atClose = t.reads().size();
    t.dialogs().queueAnswer(true);
    terminalPopup->close();
    QVERIFY(tessel_TermCloseFlag);
    t.sim().addFaultRule({badReply(fault), sim::FC_READ_INPUT_REGISTERS, std::uint16_t(badRead), 1});
    releaseHeld(t);

    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    const std::vector<Read> after = readsFrom(t, atClose);
    QCOMPARE(std::count(after.begin(), after.end(), resultRead(badRead)), 2);
    QCOMPARE(listedResults(), 1);
    QCOMPARE(resultsWithCurves(), 1);
    const QByteArray log = contents(saves.log);
    QVERIFY2(log.endsWith('\n'), log.constData());
    QCOMPARE(log.count('\n'), qsizetype(1));
    QCOMPARE(log.count(','), qsizetype(175));   // the record and its curve columns
    QCOMPARE(questions(t), listedAtClose ? 1 : 0);
}

void TestTerminalCloseResults::badRepliesAfterTheCloseGiveWay_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("fault");
    QTest::newRow("ethernet, exception") << int(Link::Tcp) << 0;
    QTest::newRow("serial, bad CRC") << int(Link::Rtu) << 1;
}

// After the close the controller answers every read of the torque-angle block badly: the
// worker reads it a bounded number of times, then drops the curves (the close was answered
// Yes, so nothing is asked again) and ends; the log has no line of the result.
void TestTerminalCloseResults::badRepliesAfterTheCloseGiveWay()
{
    QFETCH(int, side);
    QFETCH(int, fault);
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());
    QTemporaryDir dir;
    const Autosaves saves = switchOn(t, dir, false);
    QVERIFY(heldBeforeResultRead(t, sim::TORQUE_ANGLE_START));

    const std::size_t atClose = t.reads().size();
    t.dialogs().queueAnswer(true);
    terminalPopup->close();
    QCOMPARE(questions(t), 1);
    t.sim().addFaultRule({badReply(fault), sim::FC_READ_INPUT_REGISTERS, sim::TORQUE_ANGLE_START,
                          sim::FaultRule::ALWAYS});
    releaseHeld(t);

    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    const std::vector<Read> after = readsFrom(t, atClose);
    QCOMPARE(std::count(after.begin(), after.end(), resultRead(sim::TORQUE_ANGLE_START)),
             std::ptrdiff_t(tessel_TERMINAL_ERRMAX));
    QCOMPARE(after.back(), resultRead(sim::TORQUE_ANGLE_START));   // nothing read after them
    QCOMPARE(resultsWithCurves(), 0);
    QCOMPARE(contents(saves.log), QByteArray());
    QCOMPARE(questions(t), 1);
}

void TestTerminalCloseResults::badRepliesCountPerBlock_data()
{
    badRepliesAfterTheCloseGiveWay_data();
}

// After the close the torque-time block is answered badly three times, then the torque-angle
// block once: each block passes within its own bound of bad replies, so the result still gets
// its curves and its whole line in the autosaved log.
void TestTerminalCloseResults::badRepliesCountPerBlock()
{
    QFETCH(int, side);
    QFETCH(int, fault);
    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());
    QTemporaryDir dir;
    const Autosaves saves = switchOn(t, dir, false);
    QVERIFY(heldBeforeResultRead(t, sim::TORQUE_TIME_START));

    const std::size_t atClose = t.reads().size();
    terminalPopup->close();   // the result is not listed yet: nothing to ask
    QVERIFY(tessel_TermCloseFlag);
    // Were the curves given up, the worker would ask before dropping them: Yes ends it at once.
    t.dialogs().queueAnswer(true);
    t.sim().addFaultRule({badReply(fault), sim::FC_READ_INPUT_REGISTERS, sim::TORQUE_TIME_START,
                          tessel_TERMINAL_ERRMAX - 1});
    t.sim().addFaultRule({badReply(fault), sim::FC_READ_INPUT_REGISTERS, sim::TORQUE_ANGLE_START, 1});
    releaseHeld(t);

    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    const std::vector<Read> after = readsFrom(t, atClose);
    QCOMPARE(std::count(after.begin(), after.end(), resultRead(sim::TORQUE_TIME_START)),
             std::ptrdiff_t(tessel_TERMINAL_ERRMAX));
    QCOMPARE(std::count(after.begin(), after.end(), resultRead(sim::TORQUE_ANGLE_START)), 2);
    QCOMPARE(resultsWithCurves(), 1);
    const QByteArray log = contents(saves.log);
    QCOMPARE(log.count('\n'), qsizetype(1));
    QCOMPARE(log.count(','), qsizetype(175));   // the record and its curve columns
    QCOMPARE(questions(t), 0);
}

QTEST_MAIN(TestTerminalCloseResults)
#include "tst_terminalclose_results.moc"
