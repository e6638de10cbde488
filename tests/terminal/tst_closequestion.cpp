// Closing the terminal while its autosaves fail, with the simulated controller handing results
// over: whether the "Unsaved results" question comes (results an autosave put in no file, and
// nothing more), that no box opens over it, what the close's catch-up still writes, what the
// fall-back files keep from an earlier opening, that one file never serves both autosaves, and
// that the curves choosers hold up no result.

#include "support_autosave.h"
#include "terminal/support_files.h"

#include <atomic>

#include "core/support_fullfile.h"
#include "terminal/CloseQuestion.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/gui/StatisticsFrame.h"
#include "terminal/gui/TerminalClose.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <thread>

using namespace autosave_support;

namespace {

enum class Lost { Log, Curves };
// What happens after an autosave put a result in no file, before the close.
enum class Then {
    Nothing,
    StatisticsSave,
    GraphsOffThenAResult,   // Autosave Graphs switched off, then a result whose log row goes in
    SaveLog,
    GraphsOffThenSaveCsv,
    ALaterFallBack,         // the fall-back file can be written again, and a result comes
};

bool isBox(const ScriptedDialogService::Call &call)
{
    return call.kind == Kind::Error || call.kind == Kind::Warning || call.kind == Kind::Info;
}

std::size_t boxCount(const std::vector<ScriptedDialogService::Call> &calls)
{
    return std::size_t(std::count_if(calls.begin(), calls.end(), isBox));
}

// Both fall-back files hold the log lines and curves of `results` results, and the terminal
// counts them saved.
bool fallBacksHold(const QTemporaryDir &dir, int results)
{
    return QTest::qWaitFor(
        [&] {
            // The log's header, then a record per result, as the autosaved log has them.
            return contents(logFallBackIn(dir)).count('\n') == results + 1
                   && lines(graphsFallBackIn(dir)).count(QByteArray()) == results && resultsSaved();
        },
        kWaitMs);
}

} // namespace

Q_DECLARE_METATYPE(Lost)
Q_DECLARE_METATYPE(Then)

class TestCloseQuestion : public QObject {
    Q_OBJECT

private slots:
    void resultsInNoFile_data();
    void resultsInNoFile();
    void aResultFinishedDuringTheCloseIntoNoFileIsAskedAbout();
    void aYesGivesUpTheResultUnderWayToo();
    void theCloseCatchesUpWhateverEndsIt_data();
    void theCloseCatchesUpWhateverEndsIt();
    void theNextOpeningAsksNothingOfTheLastOne();
    void aReopenedTerminalKeepsTheFallBackFiles();
    void oneFileNeverServesBothAutosaves_data();
    void oneFileNeverServesBothAutosaves();
    void noBoxOpensOverTheQuestion_data();
    void noBoxOpensOverTheQuestion();
    void aCloseKeptWhileABoxIsOpenComesBeforeTheNextBox();
    void noBoxOpensOverAChooserAndThePollingGoesOn_data();
    void noBoxOpensOverAChooserAndThePollingGoesOn();
    void aFileIsFreeOnceItsAutosaveIsOff();
    void aFileChosenForAnAutosaveIsRefusedBeforeItIsOn();
    void aResultInFlightAtTheCloseBringsOneBox();
    void aCurvesSaveWhoseAutosaveWentOffAsksWithTheLockFree();
    void theCurvesChoosersHoldUpNoResult_data();
    void theCurvesChoosersHoldUpNoResult();
};

void TestCloseQuestion::resultsInNoFile_data()
{
    QTest::addColumn<Lost>("lost");
    QTest::addColumn<bool>("firstResult");   // the result in no file is the first of the history
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("asks");

    QTest::newRow("the first result's log row in no file") << Lost::Log << true << Then::Nothing << true;
    QTest::newRow("the first result's curves in no file") << Lost::Curves << true << Then::Nothing << true;
    QTest::newRow("log rows in no file, then a statistics save") << Lost::Log << false << Then::StatisticsSave << true;
    QTest::newRow("curves in no file, then a statistics save") << Lost::Curves << false << Then::StatisticsSave << true;
    QTest::newRow("curves in no file, Autosave Graphs off, then a log row")
        << Lost::Curves << false << Then::GraphsOffThenAResult << true;
    QTest::newRow("log rows in no file, then Save Log") << Lost::Log << false << Then::SaveLog << false;
    QTest::newRow("curves in no file, Autosave Graphs off, then Save CSV")
        << Lost::Curves << false << Then::GraphsOffThenSaveCsv << false;
    QTest::newRow("log rows in no file, then a fall-back write") << Lost::Log << false << Then::ALaterFallBack << false;
    QTest::newRow("curves in no file, then a fall-back write") << Lost::Curves << false << Then::ALaterFallBack << false;
}

// One autosave can write neither its file nor its fall-back file for a result. Whatever the
// other saves then write, closing asks about it, until a save of its own kind gets the results
// into a file; then it asks nothing.
void TestCloseQuestion::resultsInNoFile()
{
    QFETCH(Lost, lost);
    QFETCH(bool, firstResult);
    QFETCH(Then, then);
    QFETCH(bool, asks);
    AutosavingTerminal a;
    QVERIFY(a.start(!firstResult));
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    const bool curves = lost == Lost::Curves;
    UnwritableFile file(curves ? graphs : log);
    UnwritableFallBackFile fallBack(curves ? graphsFallBackIn(dir) : logFallBackIn(dir));
    QVERIFY(file.made() && fallBack.made());
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 1; }, kWaitMs));

    switch (then) {
    case Then::Nothing:
        break;
    case Then::StatisticsSave:
        t.dialogs().queueAnswer(dir.filePath(QStringLiteral("statistics.txt")));
        tessel_SaveStatistics();
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("statistics.txt"))));
        break;
    case Then::GraphsOffThenAResult:
        QVERIFY(switchGraphsAutosaveOff());
        QVERIFY(deliveries.next());
        QVERIFY(QTest::qWaitFor([&] { return lines(log).size() == int(deliveries.results.size()); }, kWaitMs));
        break;
    case Then::SaveLog:
        t.dialogs().queueAnswer(dir.filePath(QStringLiteral("saved.txt")));
        QVERIFY(saveLogDone());
        break;
    case Then::GraphsOffThenSaveCsv:
        QVERIFY(switchGraphsAutosaveOff());
        t.dialogs().queueAnswer(dir.filePath(QStringLiteral("saved.csv")));
        tessel_SaveChartsAsCsv();
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(dir.filePath(QStringLiteral("saved.csv"))); }, kWaitMs));
        break;
    case Then::ALaterFallBack:
        QVERIFY(fallBack.putBack());
        QVERIFY(deliveries.next());
        // The fall-back warning comes (for a record, once as its row is listed and again once
        // its curves are in).
        QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) >= 2; }, kWaitMs));
        break;
    }
    QVERIFY(QTest::qWaitFor([&] { return resultsSaved() == !asks; }, kWaitMs));

    t.dialogs().queueAnswer(true);
    QVERIFY(t.close());
    QCOMPARE(askedAboutUnsavedResults(t.dialogs().calls()), asks);
    QVERIFY(file.putBack());
    if (then != Then::ALaterFallBack)
        QVERIFY(fallBack.putBack());
}

// The close comes while a result is being read (its string's reply is late): nothing is unsaved
// yet, so the close asks nothing. The result is finished, and its curves go into no file: the
// worker asks before the terminal goes.
void TestCloseQuestion::aResultFinishedDuringTheCloseIntoNoFileIsAskedAbout()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    QVERIFY(bothHold(log, graphs, 1));
    t.dialogs().clear();

    t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_TEXT_START, 1});
    QVERIFY(deliveries.handOver());
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() == 1; }, kWaitMs));
    UnwritableFile file(graphs);
    UnwritableFallBackFile fallBack(graphsFallBackIn(dir));
    QVERIFY(file.made() && fallBack.made());

    t.dialogs().queueAnswer(true);
    terminalPopup->close();
    QVERIFY(t.dialogs().calls().empty());   // nothing unsaved at the close
    t.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    QCOMPARE(resultsWithCurves(), 2);
    QVERIFY(askedAboutUnsavedResults(t.dialogs().calls()));
    QVERIFY(file.putBack() && fallBack.putBack());
}

// A result is in no file, and the next one is under way (its string's reply is late) when the
// close is answered Yes: the Yes counts it too, so once it is listed, also in no file, the terminal
// goes without asking a second time.
void TestCloseQuestion::aYesGivesUpTheResultUnderWayToo()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    UnwritableFile file(log);
    UnwritableFallBackFile fallBack(logFallBackIn(dir));
    QVERIFY(file.made() && fallBack.made());
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 1; }, kWaitMs));

    t.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_TEXT_START, 1});
    QVERIFY(deliveries.handOver());
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() == 1; }, kWaitMs));
    QVERIFY(tessel_TerminalResultUnderWay);
    t.dialogs().clear();
    t.dialogs().queueAnswer(true);
    t.dialogs().queueAnswer(true);   // a second question, should one come
    terminalPopup->close();
    t.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
    QCOMPARE(listedResults(), int(deliveries.results.size()));
    const auto calls = t.dialogs().calls();
    QCOMPARE(std::count_if(calls.begin(), calls.end(), [](const auto &c) { return c.kind == Kind::YesNo; }), 1);
    QVERIFY(file.putBack() && fallBack.putBack());
}

void TestCloseQuestion::theCloseCatchesUpWhateverEndsIt_data()
{
    QTest::addColumn<bool>("quit");   // the tool quits with the terminal open, else Yes at the close
    QTest::newRow("Yes to the close's question") << false;
    QTest::newRow("the tool quits") << true;
}

// A result's log row reached only the fall-back file and its curves no file; then both chosen
// files can be written again. However the terminal ends once the question has been answered
// Yes (its close, or the tool's quit), the close's catch-up puts the result into both files.
void TestCloseQuestion::theCloseCatchesUpWhateverEndsIt()
{
    QFETCH(bool, quit);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    UnwritableFile logFile(log);
    UnwritableFile graphsFile(graphs);
    UnwritableFallBackFile graphsFallBack(graphsFallBackIn(dir));
    QVERIFY(logFile.made() && graphsFile.made() && graphsFallBack.made());
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 2; }, kWaitMs));
    QVERIFY(logFile.putBack() && graphsFile.putBack());

    t.dialogs().queueAnswer(true);
    if (quit) {
        // Decided, looked at again while a read of the result flag is under way, as the close does.
        tessel_QuitAnswer answer = tessel_TerminalMayQuit();
        QVERIFY(QTest::qWaitFor([&answer] {
            if (answer == tessel_QuitAnswer::AfterTheFlagRead)
                answer = tessel_TerminalMayQuit();
            return answer != tessel_QuitAnswer::AfterTheFlagRead;
        }, kWaitMs));
        QCOMPARE(answer, tessel_QuitAnswer::Quit);
        tessel_TerminalQuit();
        QVERIFY(t.waitForWorkerEnd());
    } else {
        QVERIFY(t.close());
    }
    QVERIFY(askedAboutUnsavedResults(t.dialogs().calls()));
    checkEveryResultOnceWhole(log, graphs, deliveries);
    QVERIFY(graphsFallBack.putBack());
}

// Results lost in the last opening were asked about at its close: the next opening starts with
// nothing unsaved, and its close asks nothing.
void TestCloseQuestion::theNextOpeningAsksNothingOfTheLastOne()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();
    {
        UnwritableFile file(log);
        UnwritableFallBackFile fallBack(logFallBackIn(dir));
        QVERIFY(deliveries.next());
        QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 1; }, kWaitMs));
        t.dialogs().queueAnswer(true);
        QVERIFY(t.close());
        QVERIFY(askedAboutUnsavedResults(t.dialogs().calls()));
        QVERIFY(file.putBack() && fallBack.putBack());
    }
    t.dialogs().clear();
    QVERIFY(t.openAndWaitForPolling());
    QVERIFY(!terminalPopup.isNull());
    QVERIFY(resultsSaved());
    QVERIFY(t.close());
    QVERIFY(t.dialogs().calls().empty());
}

// The chosen files cannot be written while results come, and the terminal is closed and opened
// again meanwhile: the new opening's first fall-back write sets the earlier fall-back file aside
// under a name its box gives, so the results the earlier opening's files missed stay in a file.
void TestCloseQuestion::aReopenedTerminalKeepsTheFallBackFiles()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();
    UnwritableFile logFile(log);
    UnwritableFile graphsFile(graphs);
    QVERIFY(logFile.made() && graphsFile.made());
    QVERIFY(deliveries.next());
    QVERIFY(deliveries.next());
    // Both fall-back files hold the three results.
    QVERIFY(fallBacksHold(dir, 3));
    const QByteArray earlierLog = contents(logFallBackIn(dir));
    const QByteArray earlierCurves = contents(graphsFallBackIn(dir));
    QCOMPARE(earlierLog.count('\n'), 1 + 3);
    QVERIFY(keptBoxesShown());
    QVERIFY(t.close());   // every result is in a file (a fall-back file): nothing is asked
    QCOMPARE(boxCount(t.dialogs().calls()), t.dialogs().calls().size());

    t.dialogs().clear();
    deliveries.terminalReopened();
    QVERIFY(t.openAndWaitForPolling());
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 2 && resultsSaved(); }, kWaitMs));
    const QString logAside = dir.filePath(QStringLiteral("recovered_screwdriving_log-1.txt"));
    const QString graphsAside = dir.filePath(QStringLiteral("recovered_graphs_CSV-1.csv"));
    QCOMPARE(contents(logAside), earlierLog);
    QCOMPARE(contents(graphsAside), earlierCurves);
    QCOMPARE(contents(logFallBackIn(dir)).count('\n'), 1 + 1);
    for (const auto &call : t.dialogs().calls()) {
        QCOMPARE(call.kind, Kind::Warning);
        // Named as the fall-back file is, with its folder: the folder Tessel runs in.
        const QString aside = QFileInfo(call.text.startsWith(QStringLiteral("Log")) ? logAside : graphsAside).absoluteFilePath();
        QVERIFY2(call.text.endsWith(QStringLiteral("\nWhat that file held before was kept in:\n") + aside),
                 qPrintable(call.text));
    }

    // The next fall-back write of the same opening holds its results, and sets nothing aside.
    QVERIFY(deliveries.next());
    QVERIFY(fallBacksHold(dir, 2));
    QCOMPARE(contents(logAside), earlierLog);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("recovered_screwdriving_log-2.txt"))));
    QVERIFY(t.close());
    QVERIFY(logFile.putBack() && graphsFile.putBack());
}

namespace {

enum class Chooser { AutosaveLog, AutosaveGraphs, SaveLog, SaveGraphs, SaveStatistics };

} // namespace

Q_DECLARE_METATYPE(Chooser)

void TestCloseQuestion::oneFileNeverServesBothAutosaves_data()
{
    QTest::addColumn<Chooser>("chooser");
    QTest::addColumn<bool>("intoTheLog");   // the file chosen is the log's, else the curves'
    QTest::addColumn<bool>("throughALink"); // the name chosen is a link to that file
    QTest::addColumn<QString>("title");
    QTest::newRow("Autosave Graphs into the log's file") << Chooser::AutosaveGraphs << true << false << "Autosave toggle failed";
    QTest::newRow("Autosave Log into the curves file") << Chooser::AutosaveLog << false << false << "Autosave toggle failed";
    QTest::newRow("Save Log into the curves file") << Chooser::SaveLog << false << false << "Error";
    QTest::newRow("Save Graphs into the log's file") << Chooser::SaveGraphs << true << false << "Error";
    QTest::newRow("Save Statistics into the log's file") << Chooser::SaveStatistics << true << false << "Error";
    QTest::newRow("Save Statistics into the curves file") << Chooser::SaveStatistics << false << false << "Error";
    QTest::newRow("Autosave Graphs into a link to the log's file")
        << Chooser::AutosaveGraphs << true << true << "Autosave toggle failed";
    QTest::newRow("Save Log into a link to the curves file") << Chooser::SaveLog << false << true << "Error";
    QTest::newRow("Save Statistics into a link to the curves file") << Chooser::SaveStatistics << false << true << "Error";
}

// A chooser given the file the other autosave is writing refuses it with a box that says why:
// that file keeps what it holds, and the autosave goes on in it.
void TestCloseQuestion::oneFileNeverServesBothAutosaves()
{
    QFETCH(Chooser, chooser);
    QFETCH(bool, intoTheLog);
    QFETCH(bool, throughALink);
    QFETCH(QString, title);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    QVERIFY(deliveries.next());
    QVERIFY(bothHold(log, graphs, 2));
    // The chooser's own autosave is off, so that it asks for a file.
    if (chooser == Chooser::AutosaveLog)
        QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
    if (chooser == Chooser::AutosaveGraphs || chooser == Chooser::SaveGraphs) {
        QVERIFY(switchGraphsAutosaveOff());
    }
    t.dialogs().clear();
    const QString target = intoTheLog ? log : graphs;
    const QByteArray before = contents(target);
    const QString chosen = throughALink ? dir.filePath(QStringLiteral("link-to-it")) : target;
    if (throughALink)
        QVERIFY(QFile::link(target, chosen));

    t.dialogs().queueAnswer(chosen);
    switch (chooser) {
    case Chooser::AutosaveLog:
        QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
        QVERIFY(!tessel_AutoSaveStringPrintEnabled);
        break;
    case Chooser::AutosaveGraphs:
        tessel_ToggleAutoSaveGraphsCSV();
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        break;
    case Chooser::SaveLog:
        QVERIFY(saveLogDone());
        break;
    case Chooser::SaveGraphs:
        tessel_SaveChartsAsCsv();
        break;
    case Chooser::SaveStatistics:
        tessel_SaveStatistics();
        break;
    }
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[0].kind, Kind::SaveFile);
    QCOMPARE(calls[1].kind, Kind::Error);
    QCOMPARE(calls[1].title, title);
    QCOMPARE(calls[1].text, QStringLiteral("\"%1\" is the file that %2 is writing to.\nChoose another file.")
                                .arg(chosen, intoTheLog ? QStringLiteral("Autosave Log") : QStringLiteral("Autosave Graphs")));
    QCOMPARE(contents(target), before);
    QCOMPARE(tessel_GraphsCsvFilePath, graphs);
    QCOMPARE(tessel_PrintStringsFilePath, log);

    // The autosave of that file goes on in it.
    QVERIFY(deliveries.next());
    if (intoTheLog)
        QVERIFY(QTest::qWaitFor([&] { return lines(log).size() == 3; }, kWaitMs));
    else
        QVERIFY(QTest::qWaitFor([&] { return lines(graphs).count(QByteArray()) == 3; }, kWaitMs));
}

// Both autosaves and their fall-backs fail while results keep coming, and the terminal is
// closed: while "Unsaved results" is open no box opens over it, however many results come; the
// boxes held back come once it is answered (No), and the next close (Yes) ends the terminal.
void TestCloseQuestion::noBoxOpensOverTheQuestion_data()
{
    QTest::addColumn<bool>("onlyCurves");
    QTest::newRow("every autosave fails") << false;
    // The worker is not held up by a log box first: the curves box alone must wait.
    QTest::newRow("only the curves fail") << true;
}

void TestCloseQuestion::noBoxOpensOverTheQuestion()
{
    QFETCH(bool, onlyCurves);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    std::optional<UnwritableFile> logFile;
    std::optional<UnwritableFallBackFile> logFallBack;
    if (!onlyCurves) {
        logFile.emplace(log);
        logFallBack.emplace(logFallBackIn(dir));
    }
    UnwritableFile graphsFile(graphs);
    UnwritableFallBackFile graphsFallBack(graphsFallBackIn(dir));
    // Each row starts with no box of an earlier one still to come.
    QVERIFY(terminalFilesDone() && keptBoxesShown());
    t.dialogs().clear();
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == (onlyCurves ? 1u : 2u); }, kWaitMs));
    t.dialogs().clear();

    std::size_t boxesWhileAsked = 0;
    bool asked = false;
    t.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (call.kind != Kind::YesNo || asked)
            return;
        asked = true;
        // A result comes while the question is open; the person reads it meanwhile, longer
        // than a box waits after the one before it.
        QVERIFY(deliveries.next(false));
        QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 500);
        boxesWhileAsked = boxCount(t.dialogs().calls());
    });
    t.dialogs().queueAnswer(false);
    terminalPopup->close();
    t.dialogs().setWhileBoxOpen(nullptr);
    QVERIFY(asked);
    QCOMPARE(boxesWhileAsked, std::size_t(0));
    // Answered: the boxes held back come, and the terminal polls on.
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) >= 1; }, kWaitMs));
    QVERIFY(!terminalPopup.isNull());

    t.dialogs().queueAnswer(true);
    QVERIFY(t.close(kWaitMs));
    // The boxes still to come come before the next row.
    QVERIFY(terminalFilesDone() && keptBoxesShown());
    QVERIFY(graphsFile.putBack() && graphsFallBack.putBack());
    if (!onlyCurves)
        QVERIFY(logFile->putBack() && logFallBack->putBack());
}

// Every result's autosave fails (a full disk) and the person answers each box at their own
// pace, pressing the close button while the next box is already open: the close is kept, and its
// question comes as soon as that box is answered, before any further box.
void TestCloseQuestion::aCloseKeptWhileABoxIsOpenComesBeforeTheNextBox()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    EveryFileFailing failing(dir, log, graphs);
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 2; }, kWaitMs));
    t.dialogs().clear();

    bool kept = false;
    t.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (!isBox(call) || kept)
            return;
        kept = true;
        // The close pressed while the result's first box is open, as the window manager asks
        // for it; the result's second box is due as soon as this one is answered.
        tessel_KeepClose(tessel_KeptCloseOf::Terminal, [] { return false; }, tessel_CloseTerminalAsItsButtonDoes);
        QVERIFY(tessel_CloseIsKept());
    });
    t.dialogs().queueAnswer(false);   // the question: keep the terminal
    QVERIFY(deliveries.handOver());
    QVERIFY(QTest::qWaitFor([&] { return askedAboutUnsavedResults(t.dialogs().calls()); }, kWaitMs));
    t.dialogs().setWhileBoxOpen(nullptr);
    const auto calls = t.dialogs().calls();
    const auto question = std::find_if(calls.begin(), calls.end(), [](const auto &c) { return c.kind == Kind::YesNo; });
    QCOMPARE(std::count_if(calls.begin(), question, isBox), 1);
    QVERIFY(!tessel_CloseIsKept());
    QVERIFY(!terminalPopup.isNull());

    t.dialogs().queueAnswer(true);
    QVERIFY(t.close(kWaitMs));
    QVERIFY(failing.putBack());
}

void TestCloseQuestion::noBoxOpensOverAChooserAndThePollingGoesOn_data()
{
    QTest::addColumn<Chooser>("chooser");
    QTest::addColumn<bool>("curvesFail");   // the curves autosave fails, else the log's
    QTest::newRow("Autosave Log's chooser") << Chooser::AutosaveLog << true;
    QTest::newRow("Save Graphs' chooser") << Chooser::SaveGraphs << false;
    QTest::newRow("Autosave Graphs' chooser") << Chooser::AutosaveGraphs << false;
    QTest::newRow("Save Statistics' chooser") << Chooser::SaveStatistics << false;
}

// An autosave fails while the person takes their time in one of the terminal's choosers: no box
// comes over the chooser, results keep coming, and what the boxes say comes once it has closed,
// once for one text.
void TestCloseQuestion::noBoxOpensOverAChooserAndThePollingGoesOn()
{
    QFETCH(Chooser, chooser);
    QFETCH(bool, curvesFail);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    UnwritableFile file(curvesFail ? graphs : log);
    UnwritableFallBackFile fallBack(curvesFail ? graphsFallBackIn(dir) : logFallBackIn(dir));
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 1; }, kWaitMs));
    // The chooser's own autosave is off, so that it asks for a file.
    if (chooser == Chooser::AutosaveLog)
        QVERIFY(logToggleDone());
    if (chooser == Chooser::SaveGraphs || chooser == Chooser::AutosaveGraphs) {
        QVERIFY(switchGraphsAutosaveOff());
    }
    QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 200);
    t.dialogs().clear();

    const auto autosaveBoxes = [&] {
        const auto calls = t.dialogs().calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const auto &c) { return isBox(c) && c.title == QStringLiteral("Autosave error"); });
    };
    std::size_t boxesWhileChoosing = 0;
    bool choosing = false;
    t.dialogs().setWhileSaveChooserOpen([&] {
        choosing = true;
        QVERIFY(deliveries.next());
        QVERIFY(deliveries.next());
        QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 500);
        boxesWhileChoosing = boxCount(t.dialogs().calls());
    });
    const QString chosen = dir.filePath(QStringLiteral("chosen.txt"));
    t.dialogs().queueAnswer(chosen);
    switch (chooser) {
    case Chooser::AutosaveLog:
        QVERIFY(logToggleDone());
        break;
    case Chooser::SaveGraphs:
        tessel_SaveChartsAsCsv();
        break;
    case Chooser::AutosaveGraphs:
        tessel_ToggleAutoSaveGraphsCSV();
        break;
    case Chooser::SaveStatistics:
        tessel_SaveStatistics();
        break;
    case Chooser::SaveLog:
        break;
    }
    t.dialogs().setWhileSaveChooserOpen(nullptr);
    QVERIFY(choosing);
    QCOMPARE(boxesWhileChoosing, std::size_t(0));
    QVERIFY(QTest::qWaitFor([&] { return autosaveBoxes() >= 1; }, kWaitMs));
    QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 500);
    QCOMPARE(autosaveBoxes(), 1);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(chosen).size() > 0; }, kWaitMs));
    // The log chosen while the chooser was open: the header, then the four results, the two
    // listed while the chooser was open included.
    if (chooser == Chooser::AutosaveLog)
        QVERIFY(QTest::qWaitFor([&] { return lines(chosen).size() == 5; }, kWaitMs));

    t.dialogs().queueAnswer(true);
    QVERIFY(t.close(kWaitMs));
    QVERIFY(file.putBack() && fallBack.putBack());
}

// Once an autosave is off its file is free: Save Log may write into the file Autosave Graphs
// wrote until it was switched off.
void TestCloseQuestion::aFileIsFreeOnceItsAutosaveIsOff()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    QVERIFY(deliveries.next());
    QVERIFY(bothHold(log, graphs, 2));
    QVERIFY(switchGraphsAutosaveOff());
    t.dialogs().clear();

    t.dialogs().queueAnswer(graphs);
    QVERIFY(saveLogDone());
    const auto calls = t.dialogs().calls();
    QVERIFY(std::none_of(calls.begin(), calls.end(), [](const auto &c) { return c.kind == Kind::Error; }));
    QCOMPARE(tessel_PrintStringsFilePath, graphs);
    QCOMPARE(lines(graphs).size(), 3);   // the header and both results: the log, in the CSV form
    QVERIFY(t.close());
}

// The file chosen for Autosave Graphs is refused by the log's chooser as soon as it is chosen,
// while the switch-on still waits for the charts lock (the worker holds it through a chart read):
// the two autosaves never share a file, whatever the order they run in.
void TestCloseQuestion::aFileChosenForAnAutosaveIsRefusedBeforeItIsOn()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    QVERIFY(switchGraphsAutosaveOff());
    t.dialogs().clear();

    ChartsLockHeld charts;
    const QString curves = dir.filePath(QStringLiteral("curves2.csv"));
    t.dialogs().queueAnswer(curves);
    tessel_ToggleAutoSaveGraphsCSV();   // chosen; its switch-on waits for the lock
    QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
    t.dialogs().queueAnswer(curves);
    QVERIFY(saveLogDone());
    charts.letGo();
    QVERIFY(QTest::qWaitFor([] { return tessel_AutoSaveGraphsCSVEnabled.load(); }, kWaitMs));

    const auto calls = t.dialogs().calls();
    const auto refusal = std::find_if(calls.begin(), calls.end(), [](const auto &c) { return c.kind == Kind::Error; });
    QVERIFY(refusal != calls.end());
    QCOMPARE(refusal->text, QStringLiteral("\"%1\" is the file that Autosave Graphs is writing to.\nChoose another file.")
                                .arg(curves));
    QCOMPARE(tessel_PrintStringsFilePath, log);
    QCOMPARE(tessel_GraphsCsvFilePath, curves);
    QCOMPARE(lines(curves).count(QByteArray()), 1);   // the curves of the first result, nothing of the log
    QVERIFY(t.close());
}

// Yes at the close while a result is being read and the log's autosave fails: the result's box
// comes once.
void TestCloseQuestion::aResultInFlightAtTheCloseBringsOneBox()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    UnwritableFile logFile(log);
    UnwritableFallBackFile logFallBack(logFallBackIn(dir));
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 1; }, kWaitMs));
    QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 200);
    t.dialogs().clear();

    t.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (call.kind == Kind::YesNo)
            QVERIFY(deliveries.handOver());
    });
    t.dialogs().queueAnswer(true);
    QVERIFY(t.close(kWaitMs));
    t.dialogs().setWhileBoxOpen(nullptr);
    const auto autosaveErrors = [&t] {
        const auto calls = t.dialogs().calls();
        return std::count_if(calls.begin(), calls.end(), [](const auto &c) {
            return isBox(c) && c.title == QStringLiteral("Autosave error");
        });
    };
    // The box comes over the main window once the terminal has gone: waited for, then counted
    // once every box still to come has come.
    QVERIFY(QTest::qWaitFor([&] { return autosaveErrors() >= 1; }, kWaitMs));
    QVERIFY(terminalFilesDone() && keptBoxesShown());
    QCOMPARE(autosaveErrors(), 1);
    QVERIFY(logFile.putBack() && logFallBack.putBack());
}

// Save Graphs pressed while Autosave Graphs is on waits for its turn at the terminal's file
// writer; Autosave Graphs is off by the time its turn comes: the file is asked for then, with the
// locks free, so that the polling and the writer go on while the chooser is open.
void TestCloseQuestion::aCurvesSaveWhoseAutosaveWentOffAsksWithTheLockFree()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    TerminalFilesHeld writer;
    QVERIFY(writer.began());
    tessel_SaveChartsAsCsv();   // its save waits behind the writer's work, with autosave on
    tessel_AutoSaveGraphsCSVEnabled = false;
    bool lockFreeInChooser = false;
    bool asked = false;
    t.dialogs().setWhileSaveChooserOpen([&] {
        asked = true;
        std::thread([&] {
            std::unique_lock charts(tessel_ChartsLock, std::try_to_lock);
            std::unique_lock curves(tessel_CurvesFileLock, std::try_to_lock);
            lockFreeInChooser = charts.owns_lock() && curves.owns_lock();
        }).join();
    });
    const QString file = dir.filePath(QStringLiteral("saved.csv"));
    t.dialogs().queueAnswer(file);
    writer.letGo();
    QVERIFY(QTest::qWaitFor([&] { return asked; }, kWaitMs));
    t.dialogs().setWhileSaveChooserOpen(nullptr);
    QVERIFY(lockFreeInChooser);
    QVERIFY(QTest::qWaitFor([&] { return lines(file).count(QByteArray()) == 1; }, kWaitMs));

    t.dialogs().queueAnswer(true);
    QVERIFY(t.close(kWaitMs));
}

void TestCloseQuestion::theCurvesChoosersHoldUpNoResult_data()
{
    QTest::addColumn<bool>("toggle");   // Autosave Graphs, else Save Graphs
    QTest::newRow("Save Graphs") << false;
    QTest::newRow("Autosave Graphs") << true;
}

// The user takes their time in a curves chooser while two results come whole: the polling reads
// them meanwhile, and the chosen file holds every result's curves once, those listed while the
// chooser was open included; with autosave, the next result goes in after them.
void TestCloseQuestion::theCurvesChoosersHoldUpNoResult()
{
    QFETCH(bool, toggle);
    QTemporaryDir dir;
    TerminalFixture t;
    QVERIFY(t.connect(Link::Tcp));
    QVERIFY(t.openAndWaitForPolling());
    const InFolder folder(dir.path(), true, [&t] { t.stopTerminal(); });
    Deliveries deliveries(t);
    QVERIFY(deliveries.next());
    t.dialogs().clear();

    bool whileOpen = false;
    t.dialogs().setWhileSaveChooserOpen([&] {
        QVERIFY(deliveries.next());
        QVERIFY(deliveries.next());
        whileOpen = true;
    });
    const QString file = dir.filePath(QStringLiteral("curves.csv"));
    t.dialogs().queueAnswer(file);
    if (toggle)
        tessel_ToggleAutoSaveGraphsCSV();
    else
        tessel_SaveChartsAsCsv();
    t.dialogs().setWhileSaveChooserOpen(nullptr);
    QVERIFY(whileOpen);
    QVERIFY(QTest::qWaitFor([&] { return lines(file).count(QByteArray()) == 3; }, kWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return boxCount(t.dialogs().calls()) == 1; }, kWaitMs));
    QCOMPARE(t.dialogs().calls().back().text, QStringLiteral("CSV file saved correctly."));
    if (toggle) {
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QVERIFY(deliveries.next());
        QVERIFY(QTest::qWaitFor([&] { return lines(file).count(QByteArray()) == 4 && resultsSaved(); }, kWaitMs));
        const QList<QByteArray> rows = lines(file);
        QCOMPARE(rows.count(QByteArray("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING")), 1);
        QVERIFY(t.close());
    } else {
        QVERIFY(QTest::qWaitFor([] { return resultsSaved(); }, kWaitMs));
        QVERIFY(t.close());
    }
    QVERIFY(!askedAboutUnsavedResults(t.dialogs().calls()));
}

QTEST_MAIN(TestCloseQuestion)
#include "tst_closequestion.moc"
