// The controller holds one result at a time and is sent no acknowledgement: the polling never
// waits for a person. A box of the autosaves, the close's question or a file chooser left open
// while results come: every result is read, listed with its curves and autosaved (or sent to the
// fall-back file) while it is open, boxes saying the same thing do not pile up, and a link lost
// meanwhile is said while the box is still open. The verdicts wait for what must happen; none
// depends on how fast the machine is.

#include "support_autosave.h"
#include "support_files.h"
#include "support_terminal.h"

#include "core/support_lockingprogram.h"

#include "core/DialogService.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "charts/gui/ChartWindow.h"
#include "terminal/gui/TerminalClose.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QAbstractButton>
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
    void aCloseWithEveryFileFailingGoesWhileABoxIsOpen();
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
        QVERIFY(logToggleDone());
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

// Save Log pressed while the terminal's file writer is busy (its turn at a file another program
// holds locked, say), then OPEN GRAPHS and the terminal's close (the window manager's close, which
// is no click): each press returns at once, the chart window opens, the close runs as pressed, and
// the terminal goes once the writer has done the save, which holds every result.
void TestBoxLeftOpen::aClosePressedWhileAPressWaitsComesAfterThePress()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    QVERIFY(deliveries.next());
    QVERIFY(terminalFilesDone());
    TerminalFilesHeld writer;
    QVERIFY(writer.began());
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    t.dialogs().queueAnswer(saved);
    tessel_SaveStringPrint(false);
    QVERIFY(!QFile::exists(saved));
    // OPEN GRAPHS meanwhile opens its window at once, and closes it.
    QTest::mouseClick(qobject_cast<QAbstractButton *>(tessel_BtnOpenCharts.data()), Qt::LeftButton);
    QVERIFY(tessel_ChartsPopupOpen && tessel_ChartsPopup);
    tessel_CloseChartsPopup();
    QVERIFY(!QFile::exists(saved));
    terminalPopup->close();
    QVERIFY(tessel_TermCloseFlag);
    // The close waits for the writer: the terminal stays until the save is done.
    QTest::qWait(200);
    QVERIFY(!TerminalFixture::terminalGone());
    writer.letGo();
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    QVERIFY(terminalFilesDone());
    QCOMPARE(lines(saved).size(), int(deliveries.results.size()) + 1);   // the header and each result
}

// Both autosaves and both fall-back files fail for every result; Save Log's chooser is open while
// the link is lost and comes back and the terminal's close is pressed (kept, as the window
// manager's close is while a chooser is open), and a file in another folder is then chosen.
// While the terminal is open each box that comes leaves the polling reading results; once the
// close is answered Yes the terminal goes while a box is left open, and the boxes still to come
// follow one at a time over the main window (none on the terminal, which left the screen).
void TestBoxLeftOpen::aCloseWithEveryFileFailingGoesWhileABoxIsOpen()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    const EveryFileFailing failing(dir, log, graphs);
    QVERIFY(failing.made());
    t.dialogs().clear();

    QWidget *const terminal = terminalPopup.data();
    int boxesWhileOpen = 0;
    int boxesThatHeldThePolling = 0;
    bool closeAnswered = false;
    bool goneWhileABoxWasOpen = false;
    // Each box after the close: its window, and the terminal then.
    std::vector<std::pair<const QWidget *, const QWidget *>> afterTheClose;
    t.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (!isBox(call))
            return;
        if (!closeAnswered) {
            // The polling reads on while the box is open.
            ++boxesWhileOpen;
            if (!deliveries.next())
                ++boxesThatHeldThePolling;
            return;
        }
        afterTheClose.emplace_back(call.parent, terminalPopup.data());
        // Left open: the terminal goes all the same.
        if (!goneWhileABoxWasOpen)
            goneWhileABoxWasOpen = QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs);
    });
    const auto unhooked = qScopeGuard([&] {
        t.dialogs().setWhileBoxOpen(nullptr);
        t.dialogs().setWhileSaveChooserOpen(nullptr);
    });
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxesWhileOpen > 0; }, kWaitMs));

    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("shift.txt"));
    bool choosing = true;
    bool linkBack = false;
    t.dialogs().setWhileSaveChooserOpen([&] {
        t.sim().addFaultRule({sim::Fault::noReply(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
        const bool lost = QTest::qWaitFor([] { return connectionLine().contains(QStringLiteral("connection lost")); },
                                          kWaitMs);
        t.sim().clearFaults();
        linkBack = lost && deliveries.next();
        tessel_KeepClose(tessel_KeptCloseOf::Terminal, [&choosing] { return choosing; },
                         tessel_CloseTerminalAsItsButtonDoes);
        t.dialogs().queueAnswer(chosen);
        t.dialogs().queueAnswer(true);   // Yes to the close's question
    });
    tessel_SaveStringPrint(false);
    choosing = false;
    QVERIFY(linkBack);
    QVERIFY(QTest::qWaitFor([] { return tessel_TermCloseFlag.load(); }, kWaitMs));
    closeAnswered = true;

    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    QVERIFY(terminalFilesDone());
    QVERIFY(keptBoxesShown());
    QVERIFY(boxesWhileOpen > 0);
    QCOMPARE(boxesThatHeldThePolling, 0);
    QVERIFY(askedAboutUnsavedResults(t.dialogs().calls()));
    // The save the chooser asked for is done, and its box came after the close.
    QCOMPARE(lines(chosen).size(), int(deliveries.results.size()) + 1);
    QVERIFY(!afterTheClose.empty());
    QVERIFY(goneWhileABoxWasOpen);
    // The terminal left the screen at the Yes: every box after it sits on the main window.
    for (const auto &box : afterTheClose)
        QVERIFY(box.first != terminal);
}

QTEST_MAIN(TestBoxLeftOpen)
#include "tst_boxleftopen.moc"
