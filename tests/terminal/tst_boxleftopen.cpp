// The controller holds one result at a time and is sent no acknowledgement: the polling never
// waits for a person. A box of the autosaves, the close's question or a file chooser left open
// while results come: every result is read, listed with its curves and autosaved (or sent to the
// fall-back file) while it is open, boxes saying the same thing do not pile up, and a link lost
// meanwhile is said while the box is still open. The verdicts wait for what must happen; none
// depends on how fast the machine is.

#include "support_autosave.h"
#include "support_terminal.h"

#include "core/support_lockingprogram.h"

#include "core/DialogService.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QTest>

#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>

using namespace autosave_support;

namespace {

enum class Open { LogFolder, CurvesFolder, LogLocked, CloseQuestion, Chooser };

bool isBox(const ScriptedDialogService::Call &call)
{
    return call.kind == Kind::Error || call.kind == Kind::Warning || call.kind == Kind::Info;
}

int boxesSaying(const std::vector<ScriptedDialogService::Call> &calls, const QString &title)
{
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const auto &call) { return isBox(call) && call.title == title; }));
}

QString connectionLine()
{
    return tessel_connectionError_label_updVar ? tessel_connectionError_label_updVar->get() : QString();
}

} // namespace

Q_DECLARE_METATYPE(Open)

class TestBoxLeftOpen : public QObject {
    Q_OBJECT

private slots:
    void resultsKeepComingWhileSomethingIsOpen_data();
    void resultsKeepComingWhileSomethingIsOpen();
    void aLinkLostWhileABoxIsOpenIsSaidWhileItIsOpen();
    void aClosePressedWhileAPressWaitsComesAfterThePress();
};

void TestBoxLeftOpen::resultsKeepComingWhileSomethingIsOpen_data()
{
    QTest::addColumn<Open>("open");
    QTest::newRow("a folder at the log's name") << Open::LogFolder;
    QTest::newRow("a folder at the curves file's name") << Open::CurvesFolder;
    QTest::newRow("the log locked by another program") << Open::LogLocked;
    QTest::newRow("the close's question") << Open::CloseQuestion;
    QTest::newRow("Save Log's chooser") << Open::Chooser;
}

// Three results come while the person has something open: each is listed with its curves before
// it is closed, and afterwards both files hold every result once, whole.
void TestBoxLeftOpen::resultsKeepComingWhileSomethingIsOpen()
{
    QFETCH(Open, open);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    std::optional<UnwritableFile> folder;
    std::optional<LockingProgram> locking;
    if (open == Open::LogFolder || open == Open::CurvesFolder) {
        folder.emplace(open == Open::LogFolder ? log : graphs);
        QVERIFY(folder->made());
    }
    if (open == Open::LogLocked) {
        locking.emplace(QStringLiteral("posix"), log);
        QVERIFY(locking->holdsTheLock());
    }
    if (open == Open::CloseQuestion) {
        // A result in no file: the close asks.
        QVERIFY(switchGraphsAutosaveOff());
        tessel_ToggleAutoSaveStringPrint();
        QVERIFY(!tessel_AutoSaveStringPrintEnabled);
        QVERIFY(deliveries.next());
    }

    bool opened = false;
    bool cameWhileOpen = false;
    const auto whileOpen = [&] {
        if (opened)
            return;
        opened = true;
        cameWhileOpen = deliveries.next() && deliveries.next() && deliveries.next();
        // The last result's autosaves have run (and handed their boxes over) once the worker asks
        // the controller again.
        const std::size_t seen = t.sim().requestCount();
        cameWhileOpen = cameWhileOpen && QTest::qWaitFor([&] { return t.sim().requestCount() >= seen + 3; }, kWaitMs);
        QTest::qWait(50);
    };
    t.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (open == Open::CloseQuestion ? call.kind == Kind::YesNo : isBox(call))
            whileOpen();
    });
    t.dialogs().setWhileSaveChooserOpen([&] {
        if (open == Open::Chooser)
            whileOpen();
    });
    const auto unhooked = qScopeGuard([&] {
        t.dialogs().setWhileBoxOpen(nullptr);
        t.dialogs().setWhileSaveChooserOpen(nullptr);
    });

    switch (open) {
    case Open::CloseQuestion:
        t.dialogs().queueAnswer(false);   // No: the terminal stays
        terminalPopup->close();
        break;
    case Open::Chooser:
        t.dialogs().queueAnswer(QString());   // cancelled
        tessel_SaveStringPrint(false);
        break;
    default:
        // The failing autosave's box opens as this result is saved.
        QVERIFY(deliveries.handOver());
        break;
    }
    QVERIFY(QTest::qWaitFor([&] { return opened; }, kWaitMs));
    QVERIFY(cameWhileOpen);
    QVERIFY(terminalPopup && !tessel_TermCloseFlag);

    // The results that failed while the box was open said what the open box says: no second box
    // of that kind came after it.
    if (folder || locking) {
        QVERIFY(keptBoxesShown());
        QCOMPARE(boxesSaying(t.dialogs().calls(), QStringLiteral("Autosave error")), 1);
        if (folder)
            QVERIFY(folder->putBack());
        if (locking)
            locking->letGo();
    }
    QVERIFY(deliveries.next());
    const int results = int(deliveries.results.size());
    if (open == Open::CloseQuestion) {
        QCOMPARE(listedResults(), results);
        return;
    }
    QVERIFY(bothHold(log, graphs, results));
    QVERIFY(t.close());
    checkEveryResultOnceWhole(log, graphs, deliveries);
}

// The controller stops answering while a failing autosave's box is open: the connection line
// says the link is lost while the box is still open, and the results after it comes back are
// listed.
void TestBoxLeftOpen::aLinkLostWhileABoxIsOpenIsSaidWhileItIsOpen()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    UnwritableFile folder(log);
    QVERIFY(folder.made());
    bool opened = false;
    bool saidWhileOpen = false;
    t.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (!isBox(call) || opened)
            return;
        opened = true;
        t.sim().addFaultRule({sim::Fault::noReply(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
        saidWhileOpen = QTest::qWaitFor([] { return connectionLine().contains(QStringLiteral("connection lost")); },
                                        kWaitMs);
        t.sim().clearFaults();
    });
    const auto unhooked = qScopeGuard([&] { t.dialogs().setWhileBoxOpen(nullptr); });
    QVERIFY(deliveries.handOver());
    QVERIFY(QTest::qWaitFor([&] { return opened; }, kWaitMs));
    QVERIFY(saidWhileOpen);
    QVERIFY(folder.putBack());
    QVERIFY(deliveries.next());
}

// Save Log waits for the polling's turn at the log file; the terminal's close comes meanwhile
// (the window manager's close, which is no click): it does not run inside the press, and comes
// once the press is done.
void TestBoxLeftOpen::aClosePressedWhileAPressWaitsComesAfterThePress()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    std::atomic<bool> held{false};
    std::atomic<bool> letGo{false};
    std::thread holder([&] {
        std::lock_guard lock(tessel_LogFileLock);
        held = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!letGo && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto joined = qScopeGuard([&] {
        letGo = true;
        holder.join();
    });
    QVERIFY(QTest::qWaitFor([&] { return held.load(); }, kWaitMs));
    bool closeRanInside = true;
    QTimer::singleShot(50, [&] {
        terminalPopup->close();
        closeRanInside = tessel_TermCloseFlag;
        letGo = true;
    });
    t.dialogs().queueAnswer(dir.filePath(QStringLiteral("saved.txt")));
    QVERIFY(tessel_SaveStringPrint(false));
    QVERIFY(!closeRanInside);
    QVERIFY(!tessel_TermCloseFlag);
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
}

QTEST_MAIN(TestBoxLeftOpen)
#include "tst_boxleftopen.moc"
