// Log autosave switched on while the terminal polls the simulated controller and results keep
// coming, over both links: results listed while the toggle's chooser is open, and a result
// whose curves are still being read when the file is chosen, each go into the chosen file once,
// whole, in order; nothing goes to another file and no box comes. Judged by the file's rows.

#include "support_autosave.h"

#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace autosave_support;

Q_DECLARE_METATYPE(Link)

class TestLogAutosaveTerminal : public QObject {
    Q_OBJECT

private slots:
    void resultsWhileTheChooserIsOpen_data();
    void resultsWhileTheChooserIsOpen();
    void saveLogWhileAutosaveIsOn_data();
    void saveLogWhileAutosaveIsOn();
    void autosaveGoesOnAfterTheTerminalOpensAgain();
    void filesUnwritableForAWhileMissNothing();
    void aFullDiskTearsNoResult_data();
    void aFullDiskTearsNoResult();
    void resultsAnAutosavePutInNoFileAreAskedAbout_data();
    void resultsAnAutosavePutInNoFileAreAskedAbout();
    void missedResultsGoInWhenTheTerminalCloses_data();
    void missedResultsGoInWhenTheTerminalCloses();
};

void TestLogAutosaveTerminal::resultsWhileTheChooserIsOpen_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("earlierFile");   // a "Save Log" before gave autosave a path

    QTest::newRow("ethernet") << Link::Tcp << false;
    QTest::newRow("ethernet, a log saved before") << Link::Tcp << true;
    QTest::newRow("serial") << Link::Rtu << false;
}

void TestLogAutosaveTerminal::resultsWhileTheChooserIsOpen()
{
    QFETCH(Link, link);
    QFETCH(bool, earlierFile);
    QTemporaryDir dir;
    TerminalFixture t;
    QVERIFY(t.connect(link));
    QVERIFY(t.openAndWaitForPolling());
    // The window has read its images: a fall-back file would now land in the test's scratch
    // folder. The terminal is stopped before the folder is left (and so before it is removed,
    // which was declared first): a failing test leaves no file of the terminal's in the checkout.
    const InFolder folder(dir.path(), true, [&t] { t.stopTerminal(); });

    Deliveries deliveries(t);
    std::vector<sim::SimResult> &results = deliveries.results;
    const auto deliver = [&deliveries](bool curves) { return deliveries.next(curves); };

    QVERIFY(deliver(true));
    const QString earlier = dir.filePath(QStringLiteral("earlier.txt"));
    if (earlierFile) {
        t.dialogs().queueAnswer(earlier);
        QVERIFY(saveLogDone());
    }
    const QByteArray earlierText = contents(earlier);
    t.dialogs().clear();

    // The user takes their time choosing: two results come whole, and a third is listed whose
    // curves cannot be read yet (the controller fails its torque-time reads).
    bool whileOpen = false;
    t.dialogs().setWhileSaveChooserOpen([&] {
        QVERIFY(deliver(true));
        QVERIFY(deliver(true));
        t.sim().addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS,
                              sim::TORQUE_TIME_START, sim::FaultRule::ALWAYS});
        QVERIFY(deliver(false));
        QCOMPARE(resultsWithCurves(), 3);
        whileOpen = true;
    });
    const QString path = dir.filePath(QStringLiteral("auto.txt"));
    t.dialogs().queueAnswer(path);
    QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
    t.dialogs().setWhileSaveChooserOpen(nullptr);
    QVERIFY(terminalFilesDone());
    QVERIFY(whileOpen);
    QVERIFY(tessel_AutoSaveStringPrintEnabled);
    QCOMPARE(lines(path).size(), 1 + 3);

    // The controller answers again: the fourth result comes whole, then a fifth.
    t.sim().clearFaults();
    QVERIFY(QTest::qWaitFor([&path] { return lines(path).size() == 1 + 4; }, kWaitMs));
    QVERIFY(deliver(true));
    QVERIFY(QTest::qWaitFor([&path] { return lines(path).size() == 1 + 5 && resultsSaved(); }, kWaitMs));

    const QList<QByteArray> rows = lines(path);
    QCOMPARE(rows[0], QByteArray::fromStdString(PRINTSTRING_FILE_HEADER));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const QByteArray &row = rows[qsizetype(i) + 1];
        QVERIFY2(row.startsWith(QByteArray::fromStdString(results[i].record) + ","), row.constData());
        QCOMPARE(row.count(',') + 1, 176);
    }
    QCOMPARE(contents(earlier), earlierText);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"))));
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(1));   // the chooser, and no box
    QCOMPARE(calls[0].kind, Kind::SaveFile);
    QCOMPARE(calls[0].parent, static_cast<const QWidget *>(terminalPopup.data()));

    // Everything is in the file: closing asks nothing.
    QVERIFY(t.close());
    QCOMPARE(t.dialogs().calls().size(), std::size_t(1));
}

void TestLogAutosaveTerminal::saveLogWhileAutosaveIsOn_data()
{
    QTest::addColumn<bool>("sameFile");   // the file autosave writes is chosen again (replaced)
    QTest::newRow("the same file") << true;
    QTest::newRow("another file") << false;
}

// Autosave is on and "Save Log" is pressed; the user takes their time in its chooser while two
// results come whole and a third is listed whose curves cannot be read yet. Whichever file is
// chosen, autosave goes on in it, and it holds every result once, whole, in order.
void TestLogAutosaveTerminal::saveLogWhileAutosaveIsOn()
{
    QFETCH(bool, sameFile);
    QTemporaryDir dir;
    TerminalFixture t;
    QVERIFY(t.connect(TerminalFixture::Link::Tcp));
    QVERIFY(t.openAndWaitForPolling());
    const InFolder folder(dir.path(), true, [&t] { t.stopTerminal(); });
    Deliveries deliveries(t);

    const QString first = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(deliveries.next());
    t.dialogs().queueAnswer(first);
    QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
    QVERIFY(terminalFilesDone());
    QVERIFY(tessel_AutoSaveStringPrintEnabled);
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&first] { return lines(first).size() == 1 + 2; }, kWaitMs));
    t.dialogs().clear();

    t.dialogs().setWhileSaveChooserOpen([&] {
        QVERIFY(deliveries.next());
        QVERIFY(deliveries.next());
        t.sim().addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS,
                              sim::TORQUE_TIME_START, sim::FaultRule::ALWAYS});
        QVERIFY(deliveries.next(false));
    });
    const QString chosen = sameFile ? first : dir.filePath(QStringLiteral("b.txt"));
    t.dialogs().queueAnswer(chosen);
    QTest::mouseClick(tessel_BtnSavePrintString.data(), Qt::LeftButton);
    t.dialogs().setWhileSaveChooserOpen(nullptr);
    QVERIFY(terminalFilesDone());
    QCOMPARE(resultsWithCurves(), 4);
    QCOMPARE(lines(chosen).size(), 1 + 4);

    // The controller answers again: the fifth result comes whole, then a sixth.
    t.sim().clearFaults();
    QVERIFY(QTest::qWaitFor([&chosen] { return lines(chosen).size() == 1 + 5; }, kWaitMs));
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&chosen] { return lines(chosen).size() == 1 + 6 && resultsSaved(); }, kWaitMs));

    const QList<QByteArray> rows = lines(chosen);
    QCOMPARE(rows[0], QByteArray::fromStdString(PRINTSTRING_FILE_HEADER));
    for (std::size_t i = 0; i < deliveries.results.size(); ++i) {
        const QByteArray &row = rows[qsizetype(i) + 1];
        QVERIFY2(row.startsWith(QByteArray::fromStdString(deliveries.results[i].record) + ","), row.constData());
        QCOMPARE(row.count(',') + 1, 176);
    }
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"))));
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(2));   // the chooser and the confirmation
    QCOMPARE(calls[1].text, QStringLiteral("Results report file saved correctly."));
    QVERIFY(t.close());
    QCOMPARE(t.dialogs().calls().size(), std::size_t(2));
}

// Log and graph autosave stay on while the terminal is closed and opened again: the results of
// the new opening go into both files, each once (the curves file starts the new history with
// its header, as a history's first result does).
void TestLogAutosaveTerminal::autosaveGoesOnAfterTheTerminalOpensAgain()
{
    QTemporaryDir dir;
    TerminalFixture t;
    QVERIFY(t.connect(TerminalFixture::Link::Tcp));
    QVERIFY(t.openAndWaitForPolling());
    const InFolder folder(dir.path(), true, [&t] { t.stopTerminal(); });
    Deliveries deliveries(t);

    const QString log = dir.filePath(QStringLiteral("log.txt"));
    const QString graphs = dir.filePath(QStringLiteral("graphs.csv"));
    t.dialogs().queueAnswer(log);
    QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
    QVERIFY(terminalFilesDone());
    t.dialogs().queueAnswer(graphs);
    tessel_ToggleAutoSaveGraphsCSV();
    QVERIFY(QTest::qWaitFor([] { return tessel_AutoSaveGraphsCSVEnabled.load(); }, kWaitMs));
    QVERIFY(deliveries.next());
    QVERIFY(deliveries.next());
    QVERIFY(bothHold(log, graphs, 2));
    QVERIFY(t.close());

    deliveries.terminalReopened();
    QVERIFY(t.openAndWaitForPolling());
    QVERIFY(deliveries.next());
    QVERIFY(deliveries.next());
    QVERIFY(bothHold(log, graphs, 4));
    QVERIFY(t.close());

    const QList<QByteArray> rows = lines(log);
    QCOMPARE(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(rows[i].startsWith(QByteArray::fromStdString(deliveries.results[std::size_t(i)].record) + ","),
                 rows[i].constData());
        QCOMPARE(rows[i].count(',') + 1, 176);
    }
    // One header and one block (its first row names the result) per result, none twice.
    const QList<QByteArray> curveRows = lines(graphs);
    QCOMPARE(curveRows.count(QByteArray("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING")), 2);
    int blocks = 0;
    for (qsizetype i = 0; i + 1 < curveRows.size(); ++i)
        if (curveRows[i].isEmpty())
            ++blocks;
    QCOMPARE(blocks, 4);
    QCOMPARE(t.dialogs().calls().size(), std::size_t(2));   // the two choosers, and no box
}

// The chosen log and curves files cannot be written while one result comes: the fall-back
// files and their boxes come, and once the files can be written again the result they missed
// goes into them first, so each holds every result once, in order.
void TestLogAutosaveTerminal::filesUnwritableForAWhileMissNothing()
{
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    const QByteArray firstCurves = contents(graphs);

    // The files give way to folders of the same names: nothing can be written there.
    const QByteArray logBefore = contents(log);
    QVERIFY(QFile::remove(log) && QDir().mkdir(log));
    QVERIFY(QFile::remove(graphs) && QDir().mkdir(graphs));
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return t.dialogs().calls().size() == 4; }, kWaitMs));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("recovered_graphs_CSV.csv"))));

    // Writable again, with what they held.
    QVERIFY(QDir().rmdir(log) && QDir().rmdir(graphs));
    for (const auto &[path, data] : {std::pair{log, logBefore}, std::pair{graphs, firstCurves}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QVERIFY(deliveries.next());
    QVERIFY(bothHold(log, graphs, 3));
    QVERIFY(t.close());
    checkEveryResultOnceWhole(log, graphs, deliveries);
    if (QTest::currentTestFailed())
        return;
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(4));   // two choosers, two fall-back warnings
    QCOMPARE(calls[2].kind, Kind::Warning);
    QCOMPARE(calls[3].kind, Kind::Warning);
}

void TestLogAutosaveTerminal::aFullDiskTearsNoResult_data()
{
    QTest::addColumn<bool>("curvesFile");   // the disk fills up in the curves file's append, else the log's
    QTest::newRow("the log's append") << false;
    QTest::newRow("the curves file's append") << true;
}

// The disk fills up in the middle of an autosave while a result comes (the boxes are answered),
// then is freed: both files hold every result once, whole, in order, and no more. Judged by the
// files' bytes: every log row a whole record, every curves block all its samples.
void TestLogAutosaveTerminal::aFullDiskTearsNoResult()
{
    QFETCH(bool, curvesFile);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    // The file fills the disk 100 bytes into the next result's append.
    const qint64 full = QFileInfo(curvesFile ? graphs : log).size() + 100;
    const bool boxesCame = withFileSizeLimit(rlim_t(full), [&] {
        if (!deliveries.next())
            return false;
        // Both autosaves have run once the worker asks the controller again.
        const std::size_t seen = t.sim().requestCount();
        return QTest::qWaitFor([&] { return t.sim().requestCount() >= seen + 3; }, kWaitMs);
    });
    QVERIFY(boxesCame);
    QVERIFY(keptBoxesShown());
    QVERIFY(!t.dialogs().calls().empty());
    for (const auto &call : t.dialogs().calls())
        QVERIFY2(!call.text.contains(QStringLiteral("could not be put back")), qPrintable(call.text));

    QVERIFY(deliveries.next());
    QVERIFY(bothHold(log, graphs, 3));
    QVERIFY(t.close());

    checkEveryResultOnceWhole(log, graphs, deliveries);
}

void TestLogAutosaveTerminal::resultsAnAutosavePutInNoFileAreAskedAbout_data()
{
    QTest::addColumn<bool>("curvesLost");        // else the log's lines
    QTest::addColumn<bool>("writableAgain");     // and a result comes before the close
    QTest::newRow("curves in no file") << true << false;
    QTest::newRow("log lines in no file") << false << false;
    QTest::newRow("curves in no file, then in it again") << true << true;
    QTest::newRow("log lines in no file, then in it again") << false << true;
}

// One autosave can write neither its file nor its fall-back file while the other takes every
// result (a log row may fit where a curves block does not): the other's writes clear the shared
// flag, but closing still asks about the results in no file, until a write gets them into one.
void TestLogAutosaveTerminal::resultsAnAutosavePutInNoFileAreAskedAbout()
{
    QFETCH(bool, curvesLost);
    QFETCH(bool, writableAgain);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    UnwritableFile file(curvesLost ? graphs : log);
    UnwritableFallBackFile fallBack(dir.filePath(QLatin1String(curvesLost ? "recovered_graphs_CSV.csv"
                                                                          : "recovered_screwdriving_log.txt")));
    QVERIFY(file.made() && fallBack.made());
    QVERIFY(deliveries.next());
    // Both autosaves have run once the worker asks the controller again.
    const std::size_t seen = t.sim().requestCount();
    QVERIFY(QTest::qWaitFor([&] { return t.sim().requestCount() >= seen + 3; }, kWaitMs));
    QVERIFY(keptBoxesShown());
    const auto boxes = t.dialogs().calls();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].kind, Kind::Error);
    QVERIFY2(boxes[0].text.startsWith(curvesLost ? "Error autosaving graphs." : "Error autosaving log."),
             qPrintable(boxes[0].text));

    if (writableAgain) {
        QVERIFY(file.putBack() && fallBack.putBack());
        QVERIFY(deliveries.next());
        QVERIFY(bothHold(log, graphs, 3));
        QVERIFY(t.close());
        QCOMPARE(t.dialogs().calls().size(), std::size_t(1));   // no question
        checkEveryResultOnceWhole(log, graphs, deliveries);
        return;
    }
    t.dialogs().queueAnswer(true);
    QVERIFY(t.close());
    QVERIFY(askedAboutUnsavedResults(t.dialogs().calls()));
    QVERIFY(file.putBack() && fallBack.putBack());
}

void TestLogAutosaveTerminal::missedResultsGoInWhenTheTerminalCloses_data()
{
    QTest::addColumn<bool>("logWritableAtClose");
    QTest::addColumn<bool>("graphsWritableAtClose");
    QTest::newRow("the files can be written again") << true << true;
    QTest::newRow("the files still cannot be written") << false << false;
    QTest::newRow("only the curves file can be written again") << false << true;
    QTest::newRow("only the log can be written again") << true << false;
}

// The log and curves files cannot be written while a result comes (it goes to the fall-back
// files, with their warnings); the terminal is closed before the next result. The close tries
// each file once more, whatever the other does: the result goes into it, or, where it still
// cannot be written, stays in the fall-back file only, with no box. Neither asks: the result is
// in a file.
void TestLogAutosaveTerminal::missedResultsGoInWhenTheTerminalCloses()
{
    QFETCH(bool, logWritableAtClose);
    QFETCH(bool, graphsWritableAtClose);
    AutosavingTerminal a;
    QVERIFY(a.start());
    auto [t, deliveries, dir, log, graphs] = a.parts();
    t.dialogs().clear();

    UnwritableFile logFile(log);
    UnwritableFile graphsFile(graphs);
    QVERIFY(logFile.made() && graphsFile.made());
    QVERIFY(deliveries.next());
    QVERIFY(QTest::qWaitFor([&] { return t.dialogs().calls().size() == 2; }, kWaitMs));
    const QString logFallBack = dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"));
    const QString graphsFallBack = dir.filePath(QStringLiteral("recovered_graphs_CSV.csv"));
    const QByteArray logFallBackText = contents(logFallBack);
    const QByteArray graphsFallBackText = contents(graphsFallBack);

    if (logWritableAtClose)
        QVERIFY(logFile.putBack());
    if (graphsWritableAtClose)
        QVERIFY(graphsFile.putBack());
    QVERIFY(t.close());
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(2));   // the two fall-back warnings: no question, no box
    QCOMPARE(calls[0].kind, Kind::Warning);
    QCOMPARE(calls[1].kind, Kind::Warning);
    QCOMPARE(contents(logFallBack), logFallBackText);
    QCOMPARE(contents(graphsFallBack), graphsFallBackText);
    if (logWritableAtClose) {
        QCOMPARE(lines(log).size(), 2);
    } else {
        QVERIFY(QFileInfo(log).isDir());
        QVERIFY(logFile.putBack());
    }
    if (graphsWritableAtClose) {
        QCOMPARE(lines(graphs).count(QByteArray()), 2);
    } else {
        QVERIFY(QFileInfo(graphs).isDir());
        QVERIFY(graphsFile.putBack());
    }
    if (logWritableAtClose && graphsWritableAtClose)
        checkEveryResultOnceWhole(log, graphs, deliveries);
}

QTEST_MAIN(TestLogAutosaveTerminal)
#include "tst_logautosave_terminal.moc"
