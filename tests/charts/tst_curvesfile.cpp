// The curves CSV file written by Save CSV, Save Graphs, the autosave toggle and the worker's
// autosave: what the file holds, which boxes say what on which window, the unsaved flag, and
// the failures (a file that cannot be written is reported; the flag stays set unless the
// curves reached a file).

#include "support_chartwindow.h"

#include "core/FileAppend.h"
#include "core/support_folder.h"
#include "core/support_filehooks.h"
#include "core/support_fullfile.h"
#include "core/support_lockingprogram.h"

#include "terminal/support_files.h"
#include "terminal/TerminalBoxGate.h"
#include "charts/gui/ChartWindow.h"
#include "core/AtomicFile.h"
#include "core/FallbackFile.h"
#include "core/FileAppendSeams.h"
#include "terminal/TerminalResults.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <future>
#include <QTest>
#include <QTimer>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using Kind = ScriptedDialogService::Kind;

const QByteArray kHeader = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n";

// The block sampleResult(n) gives in the file.
QByteArray block(int n, int samples = 3)
{
    const TestResult r = sampleResult(n, samples);
    std::string p = r.printString;
    p.pop_back();
    QByteArray out = "\n";
    for (int i = 0; i < samples; ++i) {
        // Written out by hand from sampleResult's values.
        static const char *times[] = {"0.0", "0.005", "0.01"};
        const double torque = 0.25 * (i + 1) + n;
        out += QByteArray(times[i]) + ',' + QByteArray::number(3 * i + n) + ','
               + QByteArray::number(torque, 'g', 17) + ',' + (i == 0 ? QByteArray::fromStdString(p) : "----")
               + '\n';
    }
    return out;
}

// Runs the worker's autosave step on a thread of its own, as the polling worker does; the GUI
// thread runs meanwhile (the step's boxes are shown there).
// The same file written anew, as cp or an editor that saves in place leaves it.
bool overwriteInPlace(const QString &file, const QByteArray &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

void autosaveOnWorker()
{
    std::atomic<bool> done{false};
    std::thread worker([&done] {
        tessel_WriteGraphsAutosave();
        done = true;
    });
    (void)QTest::qWaitFor([&done] { return done.load(); }, 60000);
    worker.join();
    // The worker hands its box over and goes on: the box comes a moment later.
    (void)QTest::qWaitFor([] { return tessel_KeptSaveBoxes() == 0; }, 60000);
}

// What a press handed to the terminal's file writer is done, and its boxes shown.
void writerDone()
{
    (void)terminalFilesDone();
}

// Save Graphs pressed, and done.
void saveCurves()
{
    tessel_SaveChartsAsCsv();
    writerDone();
}

// The chart window's Save CSV pressed, and done.
void pressSaveCsv()
{
    qobject_cast<TkButton *>(tessel_BtnSaveCsv_FromChartsPupup.data())->invoke();
    writerDone();
}

} // namespace

class TestCurvesFile : public QObject {
    Q_OBJECT
    ChartWindowFixture f;
    std::unique_ptr<QTemporaryDir> dir;
    QPointer<QPushButton> toggle;
    QPointer<ToolTip> toggleTip;

    QString path(const QString &name) const { return dir->filePath(name); }

    std::vector<ScriptedDialogService::Call> ofKind(Kind kind) const
    {
        std::vector<ScriptedDialogService::Call> out;
        for (const auto &c : f.calls())
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }

    // Switches graph autosave on into `file` with the results present.
    void switchOn(const QString &file)
    {
        f.dialogs->queueAnswer(file);
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        f.dialogs->clear();
    }

    // Switches graph autosave on into `name`, before the first result, whose curves the worker
    // then autosaves. Returns the file's path.
    QString autosavingFirstResult(const QString &name)
    {
        const QString file = path(name);
        switchOn(file);
        addResult(sampleResult(1));
        autosaveOnWorker();
        return file;
    }

    // The second result's autosave fails part way (the disk full 20 bytes on) and cannot be cut
    // back: the file ends in a torn block, and is marked as maybe torn.
    void tearTheSecondResultsAutosave(const QString &file)
    {
        const NoCutBack noCutBack;
        addResult(sampleResult(2));
        const rlim_t limit = rlim_t(fileText(file).size() + 20);
        withFileSizeLimit(limit, [] { return autosaveOnWorker(), 0; });
    }

private slots:
    void initTestCase() { f.initTestCase(); }
    void init()
    {
        f.init();
        dir = std::make_unique<QTemporaryDir>();
        // The terminal's graph autosave toggle, its tool-tip and label.
        toggle = new QPushButton(f.terminal.get());
        toggleTip = new ToolTip(toggle, ToolTip::MsgFunction([] { return tessel_labelAutoSaveGraphsCSV->get(); }),
                                0.0, true, 1.0, 10, 10, false, {}, {}, f.terminal.get());
        tessel_BtnToggleAutoSaveGraphsCSV = toggle.data();
        tessel_BtnToggleAutoSaveGraphsCSV_tooltip = toggleTip.data();
        tessel_labelAutoSaveGraphsCSV = TkVar::newString();
    }
    void cleanup()
    {
        f.cleanup();
        dir.reset();
    }

    void saveCsvWritesEveryResult()
    {
        addResult(sampleResult(1));
        addResult(sampleResult(2));
        tessel_OpenChartsPopup();
        tessel_BtnSelChartCB(QStringLiteral("btnPrevChart"));   // whichever result is shown
        const QString file = path(QStringLiteral("two.csv"));
        f.dialogs->queueAnswer(file);
        pressSaveCsv();

        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        keepSample(file, QStringLiteral("curves.csv"));
        const auto choosers = ofKind(Kind::SaveFile);
        QCOMPARE(choosers.size(), std::size_t(1));
        QCOMPARE(choosers[0].title, QStringLiteral("Save As"));
        QCOMPARE(choosers[0].text, QStringLiteral("CSV (comma delimited) (*.csv)"));
        QCOMPARE(choosers[0].suffix, QStringLiteral("csv"));
        QCOMPARE(choosers[0].parent, tessel_ChartsPopup.data());
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(int(boxes[0].kind), int(Kind::Info));
        QCOMPARE(boxes[0].title, QStringLiteral("OK"));
        QCOMPARE(boxes[0].text, QStringLiteral("CSV file saved correctly."));
        QCOMPARE(boxes[0].parent, tessel_ChartsPopup.data());
        QCOMPARE(tessel_GraphsCsvFilePath, file);
        QVERIFY(!unsavedFlag());
        QCOMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                 QStringLiteral("grey"));

        // A new result turns it blue again.
        listResult(sampleResult(3));
        runChartStep(sampleResult(3));
        QTRY_COMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                     QStringLiteral("steelblue"));
    }

    void saveGraphsFromTheTerminalSitsOnTheTerminal()
    {
        addResult(sampleResult(1, 1));   // a single sample
        const QString file = path(QStringLiteral("one.csv"));
        f.dialogs->queueAnswer(file);
        saveCurves();
        QCOMPARE(fileText(file), kHeader + block(1, 1));
        QCOMPARE(f.boxes().at(0).parent, f.terminal.get());
        QCOMPARE(ofKind(Kind::SaveFile).at(0).parent, f.terminal.get());
    }

    // An empty history writes nothing and asks nothing. A result listed whose curves are
    // still being read keeps the unsaved flag: closing would lose it without a question.
    void nothingToSave_data()
    {
        QTest::addColumn<bool>("curvesPending");
        QTest::addColumn<bool>("unsavedAfter");
        QTest::newRow("empty history") << false << false;
        QTest::newRow("first result's curves being read") << true << true;
    }
    void nothingToSave()
    {
        QFETCH(bool, curvesPending);
        QFETCH(bool, unsavedAfter);
        setUnsavedFlag(true);
        if (curvesPending)
            listResult(sampleResult(1));
        tessel_OpenChartsPopup();
        pressSaveCsv();
        QVERIFY(f.calls().empty());
        QCOMPARE(unsavedFlag(), unsavedAfter);
        QVERIFY(tessel_GraphsCsvFilePath.isEmpty());
    }

    void aSaveWhileTheNewestCurvesAreReadKeepsTheFlag()
    {
        addResult(sampleResult(1));
        listResult(sampleResult(2));
        const QString file = path(QStringLiteral("partial.csv"));
        f.dialogs->queueAnswer(file);
        saveCurves();
        QCOMPARE(fileText(file), kHeader + block(1));
        QVERIFY(unsavedFlag());
    }

    void cancellingChangesNothing()
    {
        addResult(sampleResult(1));
        tessel_GraphsCsvFilePath = path(QStringLiteral("before.csv"));
        f.dialogs->queueAnswer(QString());
        saveCurves();
        QCOMPARE(tessel_GraphsCsvFilePath, path(QStringLiteral("before.csv")));
        QVERIFY(f.boxes().empty());
        QVERIFY(unsavedFlag());
        QVERIFY(QDir(dir->path()).entryList(QDir::Files).isEmpty());

        // From the toggle: autosave stays off, no box.
        f.dialogs->queueAnswer(QString());
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        QVERIFY(f.boxes().empty());
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(), QString());
    }

    // A file that cannot be written is reported; the lock is free again and the unsaved flag
    // keeps its value. An existing file is never left half-written.
    void aFileThatCannotBeWrittenIsReported()
    {
        addResult(sampleResult(1));
        tessel_OpenChartsPopup();
        const QString file = path(QStringLiteral("missing-folder/curves.csv"));
        f.dialogs->queueAnswer(file);
        pressSaveCsv();
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(int(boxes[0].kind), int(Kind::Error));
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.contains(file), qPrintable(boxes[0].text));
        QCOMPARE(boxes[0].parent, tessel_ChartsPopup.data());
        QVERIFY(unsavedFlag());
        QCOMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                 QStringLiteral("steelblue"));
        QVERIFY(tessel_ChartsLock.try_lock());
        tessel_ChartsLock.unlock();
    }

    void switchingOnWithoutResults()
    {
        const QString file = path(QStringLiteral("auto.csv"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents\n");
        }
        setUnsavedFlag(true);
        f.dialogs->queueAnswer(file);
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(fileText(file), QByteArray());
        QCOMPARE(tessel_GraphsCsvFilePath, file);
        QVERIFY(!unsavedFlag());
        QVERIFY(f.boxes().empty());
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(), QStringLiteral("Autosaving graphs in CSV format to: ") + file);
        QVERIFY(toggleTip->enabled());
        QCOMPARE(toggle->property("image").toString(), QStringLiteral("tessel_ToggleImage_On"));
        QVERIFY(!toggle->icon().isNull());

        // The first result brings the header and its block.
        addResult(sampleResult(1));
        autosaveOnWorker();
        QCOMPARE(fileText(file), kHeader + block(1));
        QVERIFY(f.boxes().empty());

        // Switching off touches no file and keeps the path.
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(), QString());
        QVERIFY(!toggleTip->enabled());
        QCOMPARE(toggle->property("image").toString(), QStringLiteral("tessel_ToggleImage_Off"));
        QCOMPARE(tessel_GraphsCsvFilePath, file);
        QCOMPARE(fileText(file), kHeader + block(1));
    }

    void switchingOnWithThreeResults()
    {
        for (int n = 1; n <= 3; ++n)
            addResult(sampleResult(n));
        const QString file = path(QStringLiteral("three.csv"));
        f.dialogs->queueAnswer(file);
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(fileText(file), kHeader + block(1) + block(2) + block(3));
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].text, QStringLiteral("CSV file saved correctly."));
        QCOMPARE(boxes[0].parent, f.terminal.get());
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(), QStringLiteral("Autosaving graphs in CSV format to: ") + file);

        // The fourth comes without a header and without a box.
        f.dialogs->clear();
        listResult(sampleResult(4));
        runChartStep(sampleResult(4));
        autosaveOnWorker();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2) + block(3) + block(4));
        QVERIFY(f.calls().empty());
        QVERIFY(!unsavedFlag());
        keepSample(file, QStringLiteral("curves-autosave.csv"));

        // Save Graphs and Save CSV while autosave is on, twice each: the file holds every
        // result's curves already, so nothing is written twice, silently.
        tessel_OpenChartsPopup();
        for (int press = 0; press < 2; ++press) {
            saveCurves();
            pressSaveCsv();
        }
        QCOMPARE(fileText(file), kHeader + block(1) + block(2) + block(3) + block(4));
        QVERIFY(f.calls().empty());
        QCOMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(), QStringLiteral("grey"));
    }

    // With autosave on, Save CSV and Save Graphs append what the autosave file lacks (the curves
    // whose autosave failed), once, with no header, no chooser and no box.
    void aFullSaveWithAutosaveOnAddsWhatTheFileLacks()
    {
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));   // the file cannot be opened for the next result
        addResult(sampleResult(2));
        autosaveOnWorker();
        QCOMPARE(f.boxes().size(), std::size_t(1));   // the fall-back's warning
        QVERIFY(QDir().rmdir(file));
        QVERIFY(writeFileAtomically(file, kHeader + block(1)));
        f.dialogs->clear();

        tessel_OpenChartsPopup();
        for (int press = 0; press < 2; ++press) {
            pressSaveCsv();
            saveCurves();
        }
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        QVERIFY(f.calls().empty());
        QVERIFY(!unsavedFlag());

        // The next result brings only its own curves.
        addResult(sampleResult(3));
        autosaveOnWorker();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2) + block(3));
    }

    void aSaveAfterTheFileWasChangedByHandLeavesEveryResultOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("setAside");   // the file at the name held lines of one's own
        for (const char *change : {"deleted", "deleted, then made again by an autosave", "cut shorter",
                                   "cut shorter in place", "moved away"})
            QTest::newRow(change) << QString::fromLatin1(change) << false;
        for (const char *change : {"replaced by another, longer file", "overwritten in place by a longer file",
                                   "overwritten in place by a shorter file", "edited in a spreadsheet"})
            QTest::newRow(change) << QString::fromLatin1(change) << true;
    }
    // The technician deletes, cuts, replaces, moves or overwrites the autosaved curves file: Save CSV
    // and Save Graphs judge the file by what it holds, and afterwards it holds the header and every
    // result's curves once, in order. A file of one's own at the name is kept whole under a
    // numbered name beside it, which a box names; otherwise no chooser and no box. The next result
    // brings only its own block.
    void aSaveAfterTheFileWasChangedByHandLeavesEveryResultOnce()
    {
        QFETCH(QString, change);
        QFETCH(bool, setAside);
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        for (int n = 2; n <= 3; ++n) {
            addResult(sampleResult(n));
            autosaveOnWorker();
        }
        const QByteArray autosaved = kHeader + block(1) + block(2) + block(3);
        QCOMPARE(fileText(file), autosaved);
        int results = 3;
        QByteArray own;
        if (change.startsWith("deleted")) {
            QVERIFY(QFile::remove(file));
        } else if (change == "cut shorter") {
            QVERIFY(QFile::resize(file, autosaved.size() / 2));
        } else if (change == "cut shorter in place") {
            QVERIFY(overwriteInPlace(file, autosaved.left(autosaved.size() - 5)));
        } else if (change == "replaced by another, longer file") {
            own = QByteArray(2 * autosaved.size(), 'x');
            QVERIFY(writeFileAtomically(file, own));
        } else if (change == "overwritten in place by a longer file") {
            own = "station 4 torque audit\n" + QByteArray(2 * autosaved.size(), 'y') + "\n";
            QVERIFY(overwriteInPlace(file, own));
        } else if (change == "overwritten in place by a shorter file") {
            own = "notes\n";
            QVERIFY(overwriteInPlace(file, own));
        } else if (change == "edited in a spreadsheet") {
            own = autosaved;
            own.replace("\n", "\r\n");
            QVERIFY(overwriteInPlace(file, own));
        } else {
            QVERIFY(QFile::rename(file, path(QStringLiteral("kept.csv"))));
        }
        if (change.contains("autosave")) {
            // As the autosave does after a deletion: the newest block alone.
            addResult(sampleResult(++results));
            autosaveOnWorker();
            QCOMPARE(fileText(file), block(results));
        }
        f.dialogs->clear();
        tessel_OpenChartsPopup();
        for (int press = 0; press < 2; ++press) {
            saveCurves();
            pressSaveCsv();
        }
        QByteArray whole = kHeader;
        for (int n = 1; n <= results; ++n)
            whole += block(n);
        QCOMPARE(fileText(file), whole);
        QVERIFY(!unsavedFlag());
        if (setAside) {
            const QString kept = path(QStringLiteral("shift-1.csv"));
            QCOMPARE(fileText(kept), own);
            const auto calls = f.calls();
            QCOMPARE(calls.size(), std::size_t(1));
            QCOMPARE(calls[0].kind, Kind::Warning);
            QVERIFY2(calls[0].text.contains(kept) && calls[0].text.contains(file), qPrintable(calls[0].text));
        } else {
            QVERIFY(f.calls().empty());
        }
        if (change == "moved away")
            QCOMPARE(fileText(path(QStringLiteral("kept.csv"))), autosaved);

        addResult(sampleResult(results + 1));
        autosaveOnWorker();
        QCOMPARE(fileText(file), whole + block(results + 1));
    }

    // With nothing lacking, Save CSV and Save Graphs write nothing and show nothing, even while the
    // file could not be written (no file may grow by a byte).
    void aSaveWithNothingLackingWritesNothing()
    {
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        addResult(sampleResult(2));
        autosaveOnWorker();
        f.dialogs->clear();
        tessel_OpenChartsPopup();
        withFileSizeLimit(1, [] {
            for (int press = 0; press < 2; ++press) {
                saveCurves();
                pressSaveCsv();
            }
            return 0;
        });
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        QVERIFY(f.calls().empty());
    }

    // Another program holds the autosaved curves file locked while it lacks a result's curves:
    // Save CSV meets the lock and says so at once; no window waits for it (the event loop turns on).
    // Once the lock is gone, the press adds what the file lacks.
    void aSaveMeetingAnotherProgramsLockNeverHoldsTheWindow()
    {
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        LockingProgram other(QStringLiteral("posix"), file);
        QVERIFY(other.holdsTheLock());
        const auto restore = qScopeGuard([] { fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS; });
        // The worker's autosave of the next result waits for its turn only a moment here.
        fileAppend_mostWaitForTurnMs = 50;
        addResult(sampleResult(2));
        autosaveOnWorker();
        QCOMPARE(f.boxes().size(), std::size_t(1));   // the fall-back's warning
        f.dialogs->clear();
        // A window that waited for its turn would now wait a minute.
        fileAppend_mostWaitForTurnMs = 60000;
        QElapsedTimer clock;
        qint64 last = 0, widestGap = 0;
        QTimer ticks;
        ticks.setInterval(10);
        connect(&ticks, &QTimer::timeout, [&] {
            widestGap = std::max(widestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticks.start();
        tessel_OpenChartsPopup();
        pressSaveCsv();
        QVERIFY(QTest::qWaitFor([&] { return !f.boxes().empty(); }, 30000));
        QTest::qWait(50);
        ticks.stop();
        QVERIFY2(widestGap < 10000, qPrintable(QString::number(widestGap)));
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.contains("another program holds it locked"), qPrintable(boxes[0].text));
        QCOMPARE(fileText(file), kHeader + block(1));

        other.letGo();
        QVERIFY(other.process.waitForFinished(60000));
        f.dialogs->clear();
        pressSaveCsv();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        QVERIFY(f.calls().empty());
    }

    void switchingOnIntoAFileThatCannotBeWritten_data()
    {
        QTest::addColumn<int>("results");
        QTest::newRow("no results") << 0;
        QTest::newRow("two results") << 2;
    }
    void switchingOnIntoAFileThatCannotBeWritten()
    {
        QFETCH(int, results);
        for (int n = 1; n <= results; ++n)
            addResult(sampleResult(n));
        const QString file = path(QStringLiteral("missing-folder/auto.csv"));
        f.dialogs->queueAnswer(file);
        // The box comes once the lock is free again: the worker goes on polling meanwhile.
        std::vector<bool> lockFreeAtBox;
        f.dialogs->setWhileBoxOpen([&](const ScriptedDialogService::Call &) {
            const bool free = tessel_ChartsLock.try_lock();
            if (free)
                tessel_ChartsLock.unlock();
            lockFreeAtBox.push_back(free);
        });
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        f.dialogs->setWhileBoxOpen(nullptr);
        QCOMPARE(lockFreeAtBox, std::vector<bool>{true});
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(int(boxes[0].kind), int(Kind::Error));
        QCOMPARE(boxes[0].title, QStringLiteral("Autosave toggle failed"));
        QVERIFY2(boxes[0].text.contains(file), qPrintable(boxes[0].text));
        QCOMPARE(boxes[0].parent, f.terminal.get());
        QCOMPARE(tessel_labelAutoSaveGraphsCSV->get(), QString());
        QVERIFY(!toggleTip->enabled());
    }

    void autosaveAfterTheFileWasDeleted_data()
    {
        QTest::addColumn<int>("results");
        QTest::addColumn<bool>("header");
        QTest::newRow("first result") << 1 << true;
        QTest::newRow("third result") << 3 << false;
    }
    void autosaveAfterTheFileWasDeleted()
    {
        QFETCH(int, results);
        QFETCH(bool, header);
        const QString file = path(QStringLiteral("deleted.csv"));
        switchOn(file);
        // Each result is autosaved as the worker lists it; the file goes before the last one.
        for (int n = 1; n <= results; ++n) {
            if (n == results)
                QVERIFY(QFile::remove(file));
            addResult(sampleResult(n));
            autosaveOnWorker();
        }
        QCOMPARE(fileText(file), (header ? kHeader : QByteArray()) + block(results));
        QVERIFY(f.calls().empty());
    }

    // Save Graphs into a chosen file, pressed while the Autosave Graphs switch-on waits its turn
    // at the terminal's file writer, writes its file and leaves the autosave the file it was
    // switched on to: a result after both goes into that file alone, once.
    void aChosenFileSaveBehindAWaitingSwitchOnLeavesTheAutosaveItsFile()
    {
        addResult(sampleResult(1));
        const QString chosenForTheAutosave = path(QStringLiteral("B.csv"));
        const QString chosenForTheSave = path(QStringLiteral("A.csv"));
        {
            TerminalFilesHeld held;
            QVERIFY(held.began());
            f.dialogs->queueAnswer(chosenForTheAutosave);
            tessel_ToggleAutoSaveGraphsCSV();
            f.dialogs->queueAnswer(chosenForTheSave);
            tessel_SaveChartsAsCsv();
        }
        writerDone();
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(tessel_GraphsCsvFilePathNow(), chosenForTheAutosave);
        addResult(sampleResult(2));
        autosaveOnWorker();
        QCOMPARE(fileText(chosenForTheAutosave), kHeader + block(1) + block(2));
        QCOMPARE(fileText(chosenForTheSave), kHeader + block(1));
    }

    // Switching Autosave Graphs off while its file is held by another program (the autosave step
    // waiting its turn) takes effect at once: the press waits for nothing, and the next result's
    // step finds autosave off.
    void switchingOffWhileTheFileIsHeldWaitsForNothing()
    {
        const QString file = autosavingFirstResult(QStringLiteral("held.csv"));
        int other = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(other >= 0);
        const auto letGo = qScopeGuard([&other] {
            if (other >= 0)
                ::close(other);
            fileAppend_step = nullptr;
            fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS;
        });
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(other, F_OFD_SETLK, &whole), 0);
        // The step waits for its turn until the file is let go, however busy the machine.
        fileAppend_mostWaitForTurnMs = 600000;
        static std::atomic<bool> waiting;
        waiting = false;
        fileAppend_step = [](FileAppendStep step, const QString &) {
            if (step == FileAppendStep::Opened)
                waiting = true;
        };
        addResult(sampleResult(2));
        tessel_AutoSaveGraphsCSV();
        QVERIFY(QTest::qWaitFor([] { return waiting.load(); }, 60000));
        tessel_ToggleAutoSaveGraphsCSV();
        // Off while the write still waits for its turn at the file.
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        QVERIFY(!tessel_TerminalFilesIdle());
        ::close(other);
        other = -1;
        writerDone();
        addResult(sampleResult(3));
        autosaveOnWorker();
        QVERIFY(!fileText(file).contains("R3 OK"));
    }

    // A result listed (with its curves) while the curves autosave of an earlier one is under way
    // (here in its turn at the file) is in no file when that write ends: closing still asks
    // about it until its own write is done.
    void aResultListedDuringAWriteStaysUnsaved()
    {
        const QString file = path(QStringLiteral("during.csv"));
        switchOn(file);
        addResult(sampleResult(1));
        static std::atomic<bool> listed;
        listed = false;
        fileAppend_step = [](FileAppendStep step, const QString &) {
            if (step == FileAppendStep::InTurn && !listed.exchange(true))
                addResult(sampleResult(2));
        };
        const auto restore = qScopeGuard([] { fileAppend_step = nullptr; });
        autosaveOnWorker();
        QVERIFY(listed);
        QCOMPARE(fileText(file), kHeader + block(1));
        QVERIFY(unsavedFlag());
        autosaveOnWorker();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        QVERIFY(!unsavedFlag());
    }

    // The autosaved curves file's end cut by hand between two results (its last line feed, inside
    // its last row, inside its header): the next autosave step judges the file instead of
    // appending after the open line, so every result stands once, whole, under a whole header.
    void anOpenEndIsJudgedBeforeTheNextBlock_data()
    {
        QTest::addColumn<int>("before");   // results autosaved before the cut
        QTest::addColumn<int>("keep");     // bytes left (negative: cut from the end)
        QTest::newRow("its last line feed cut") << 2 << -1;
        QTest::newRow("cut inside its last row") << 2 << -5;
        QTest::newRow("cut inside its header") << 1 << 20;
    }
    void anOpenEndIsJudgedBeforeTheNextBlock()
    {
        QFETCH(int, before);
        QFETCH(int, keep);
        const QString file = path(QStringLiteral("cut.csv"));
        switchOn(file);
        for (int n = 1; n <= before; ++n) {
            addResult(sampleResult(n));
            autosaveOnWorker();
        }
        {
            QFile f(file);
            QVERIFY(f.resize(keep < 0 ? f.size() + keep : keep));
        }
        addResult(sampleResult(before + 1));
        autosaveOnWorker();
        QByteArray expected = kHeader;
        for (int n = 1; n <= before + 1; ++n)
            expected += block(n);
        QCOMPARE(fileText(file), expected);
        QVERIFY(f.calls().empty());
    }

    // The autosave file cannot be written for a while: the curves of those results go to the
    // fall-back file (with its box), and once the file can be written again they are appended
    // first, in order, so the file the user chose holds every result once.
    void curvesTheFileMissedComeFirstOnceItCanBeWritten_data()
    {
        QTest::addColumn<bool>("fallbackWorks");
        QTest::newRow("fall-back written") << true;
        QTest::newRow("both fail") << false;
    }
    void curvesTheFileMissedComeFirstOnceItCanBeWritten()
    {
        QFETCH(bool, fallbackWorks);
        const InFolder scratch(dir->path());
        std::optional<UnwritableFallBack> full;
        if (!fallbackWorks)
            full.emplace(QStringLiteral("recovered_graphs_CSV.csv"));
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));

        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));   // the file cannot be opened now
        for (int n = 2; n <= 3; ++n) {
            addResult(sampleResult(n));
            autosaveOnWorker();
        }
        QCOMPARE(f.boxes().size(), std::size_t(2));
        QCOMPARE(unsavedFlag(), !fallbackWorks);

        QVERIFY(QDir().rmdir(file));
        addResult(sampleResult(4));
        autosaveOnWorker();
        QCOMPARE(fileText(file), block(2) + block(3) + block(4));
        QVERIFY(!unsavedFlag());
        QCOMPARE(f.boxes().size(), std::size_t(2));

        // Written now: the next result brings only its own curves.
        addResult(sampleResult(5));
        autosaveOnWorker();
        QCOMPARE(fileText(file), block(2) + block(3) + block(4) + block(5));
    }

    // The autosave file cannot be opened: every result goes to the fall-back file in the
    // working directory and a warning names it; autosave stays on. When the fall-back cannot
    // be written either, the error box gives the reason and the unsaved flag stays set.
    void autosaveFallsBack_data()
    {
        QTest::addColumn<bool>("fallbackWorks");
        QTest::newRow("fall-back written") << true;
        QTest::newRow("both fail") << false;
    }
    void autosaveFallsBack()
    {
        QFETCH(bool, fallbackWorks);
        const InFolder scratch(dir->path());
        const QString fallback = QDir(dir->path()).filePath(QStringLiteral("recovered_graphs_CSV.csv"));
        std::optional<UnwritableFallBack> full;
        if (!fallbackWorks)
            full.emplace(fallback);   // a full disk where the file would go

        const QString file = path(QStringLiteral("gone/auto.csv"));
        tessel_AutoSaveGraphsCSVEnabled = true;
        tessel_GraphsCsvFilePath = file;
        addResult(sampleResult(1));
        addResult(sampleResult(2));
        setUnsavedFlag(true);
        autosaveOnWorker();

        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Autosave error"));
        QCOMPARE(boxes[0].parent, f.terminal.get());
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(tessel_GraphsCsvFilePath, file);
        if (fallbackWorks) {
            QCOMPARE(int(boxes[0].kind), int(Kind::Warning));
            // The fall-back file named where it is, and why the autosaved file was not written.
            QCOMPARE(boxes[0].text, QStringLiteral("Graph autosave failed. Graphs were saved to: ")
                                        + QFileInfo(fallback).absoluteFilePath() + QStringLiteral("\nCannot open \"")
                                        + file + QStringLiteral("\": No such file or directory"));
            QCOMPARE(fileText(fallback), kHeader + block(1) + block(2));
            QVERIFY(!unsavedFlag());
        } else {
            QCOMPARE(int(boxes[0].kind), int(Kind::Error));
            const QString start = QStringLiteral("Error autosaving graphs.\nAn attempt to save a copy to Tessel "
                                                 "installation directory also failed.\n");
            QVERIFY2(boxes[0].text.startsWith(start), qPrintable(boxes[0].text));
            QVERIFY(boxes[0].text.size() > start.size());
            QVERIFY(unsavedFlag());
        }
    }

    // Something that is no file stands at the fall-back name: the curves go under the next free
    // numbered name, and the box says so, naming that file, for this write and the later ones.
    // Where a failed graph autosave put the curves, and why not under the fall-back file's own
    // name, is what its box says: the reason that holds, never another one.
    void theBoxNamesWhereTheCurvesWent_data()
    {
        QTest::addColumn<QString>("atTheName");
        QTest::addColumn<QString>("firstNote");    // under the first box's text
        QTest::addColumn<QString>("secondNote");   // under the second's
        // Each followed by the numbered file, named with its folder.
        const QString notAFile = QStringLiteral("\nThat name is taken by something that is not a file; the results were saved to:\n");
        QTest::newRow("a folder") << "folder" << notAFile << notAFile;
        const QString notSetAside = QStringLiteral("\nThat file could not be set aside; the results were saved to:\n");
        QTest::newRow("a file that cannot be set aside") << "unmovable file" << notSetAside << notSetAside;
        const QString taken =
            QStringLiteral("\nAnother copy of Tessel writes that file; the results of this one were saved to:\n");
        QTest::newRow("another running copy writes the file there") << "another copy" << taken << taken;
    }
    void theBoxNamesWhereTheCurvesWent()
    {
        QFETCH(QString, atTheName);
        QFETCH(QString, firstNote);
        QFETCH(QString, secondNote);
        const InFolder scratch(dir->path());
        const QString name = QStringLiteral("recovered_graphs_CSV.csv");
        std::optional<RenameRefused> refused;
        if (atTheName == "folder")
            QVERIFY(QDir().mkdir(name));
        if (atTheName == "unmovable file") {
            QVERIFY(writeFileAtomically(name, "an earlier run\n"));
            refused.emplace();
            RenameRefused::refused = QFile::encodeName(name);
        }
        // Another copy's fall-back file, written while that copy runs: it is left alone.
        std::optional<FallbackFile> anotherCopy;
        if (atTheName == "another copy") {
            anotherCopy.emplace(name);
            QVERIFY(anotherCopy->write("another copy's curves\n").path);
        }
        tessel_AutoSaveGraphsCSVEnabled = true;
        tessel_GraphsCsvFilePath = path(QStringLiteral("gone/auto.csv"));
        for (int n = 1; n <= 2; ++n) {
            f.dialogs->clear();
            addResult(sampleResult(n));
            autosaveOnWorker();
            const auto boxes = f.boxes();
            QCOMPARE(boxes.size(), std::size_t(1));
            QCOMPARE(int(boxes[0].kind), int(Kind::Warning));
            const QString numbered = QFileInfo(QStringLiteral("recovered_graphs_CSV-1.csv")).absoluteFilePath();
            QCOMPARE(boxes[0].text, QStringLiteral("Graph autosave failed. Graphs were saved to: ") + numbered
                                        + QStringLiteral("\nCannot open \"") + tessel_GraphsCsvFilePath
                                        + QStringLiteral("\": No such file or directory") + (n == 1 ? firstNote : secondNote) + numbered);
        }
        if (anotherCopy)
            QCOMPARE(fileText(name), QByteArray("another copy's curves\n"));
        QCOMPARE(fileText(QDir(dir->path()).filePath(QStringLiteral("recovered_graphs_CSV-1.csv"))),
                 kHeader + block(1) + block(2));
    }

    void theGuiNeverWaitsForTheWorkersLock()
    {
        addResult(sampleResult(1));
        tessel_OpenChartsPopup();
        listResult(sampleResult(2));
        const QString file = path(QStringLiteral("later.csv"));
        f.dialogs->queueAnswer(file);

        ChartStepThread step(sampleResult(2));
        step.begin();
        TerminalFilesHeld writer;
        QVERIFY(writer.began());
        qobject_cast<TkButton *>(tessel_BtnSaveCsv_FromChartsPupup.data())->invoke();
        // The chooser holds nothing the worker waits for: it opens at once. The file is written
        // by the terminal's file writer, once it gets to it.
        QCOMPARE(ofKind(Kind::SaveFile).size(), std::size_t(1));
        QVERIFY(!QFile::exists(file));
        step.finish();
        QVERIFY(!QFile::exists(file));
        writer.letGo();
        // Then the save runs, with the result the worker finished meanwhile in it.
        writerDone();
        QTRY_COMPARE(fileText(file), kHeader + block(1) + block(2));
        QCOMPARE(tk::cget(tessel_BtnSaveCsv_FromChartsPupup, QStringLiteral("bg")).toString(),
                 QStringLiteral("grey"));
        QVERIFY(!unsavedFlag());
    }

    // Save Graphs' file is chosen while the worker holds the charts lock and the terminal's file
    // writer is busy; before the write gets its turn, Autosave Log is switched on into that same
    // file. The write is refused with its box once it has its turn, and the log's file keeps what
    // the log wrote there.
    void aSaveWaitingForTheLockNeverWritesOverTheLogAutosavesFile()
    {
        addResult(sampleResult(1));
        listResult(sampleResult(2));
        const QString file = path(QStringLiteral("shared.txt"));
        f.dialogs->queueAnswer(file);

        ChartStepThread step(sampleResult(2));
        step.begin();
        TerminalFilesHeld writer;
        QVERIFY(writer.began());
        tessel_SaveChartsAsCsv();
        QCOMPARE(ofKind(Kind::SaveFile).size(), std::size_t(1));
        // Autosave Log takes the file meanwhile, and writes the log into it.
        QVERIFY(writeFileAtomically(file, "the log\n"));
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_PrintStringsFilePath = file;
            tessel_AutoSaveStringPrintEnabled = true;
        }
        const auto logOff = qScopeGuard([] {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_AutoSaveStringPrintEnabled = false;
        });
        step.finish();
        writer.letGo();
        writerDone();
        QTRY_COMPARE(ofKind(Kind::Error).size(), std::size_t(1));
        const auto refusal = ofKind(Kind::Error)[0];
        QCOMPARE(refusal.title, QStringLiteral("Error"));
        QVERIFY2(refusal.text.contains(file) && refusal.text.contains(QStringLiteral("Autosave Log")),
                 qPrintable(refusal.text));
        QCOMPARE(fileText(file), QByteArray("the log\n"));
        QCOMPARE(tessel_GraphsCsvFilePath, QString());
        QVERIFY(unsavedFlag());
    }

    // The disk fills up half-way through a block, in the worker's autosave or in Save CSV
    // appending with autosave on: the file is left as it was, and the block goes in whole,
    // once, when the file can be written again.
    void aFullDiskTearsNoBlock_data()
    {
        QTest::addColumn<bool>("saveCsv");
        QTest::newRow("autosave") << false;
        QTest::newRow("Save CSV with autosave on") << true;
    }
    void aFullDiskTearsNoBlock()
    {
        QFETCH(bool, saveCsv);
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        const QByteArray before = fileText(file);
        QCOMPARE(before, kHeader + block(1));

        addResult(sampleResult(2));
        const rlim_t limit = rlim_t(before.size() + 20);
        if (saveCsv)
            withFileSizeLimit(limit, [] { return saveCurves(), 0; });
        else
            withFileSizeLimit(limit, [] { return autosaveOnWorker(), 0; });
        QCOMPARE(fileText(file), before);
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, saveCsv ? QStringLiteral("Error") : QStringLiteral("Autosave error"));
        QVERIFY2(!boxes[0].text.contains(QStringLiteral("could not be put back")), qPrintable(boxes[0].text));

        autosaveOnWorker();
        QCOMPARE(fileText(file), before + block(2));
    }

    void aCurvesFileThatCannotBeCutBackIsNamedInTheBox_data()
    {
        QTest::addColumn<bool>("saveCsv");         // Save CSV with autosave on, else the autosave
        QTest::addColumn<bool>("fallBackFits");    // the autosave's fall-back file is written
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("autosave, the fall-back too") << false << false << int(Kind::Error) << "Autosave error";
        QTest::newRow("autosave, the fall-back written") << false << true << int(Kind::Warning) << "Autosave error";
        QTest::newRow("Save CSV with autosave on") << true << false << int(Kind::Error) << "Error";
    }
    // A curves file that could not be cut back after a failed append may end in a torn block:
    // the box says so, after its own text.
    void aCurvesFileThatCannotBeCutBackIsNamedInTheBox()
    {
        QFETCH(bool, saveCsv);
        QFETCH(bool, fallBackFits);
        QFETCH(int, kind);
        QFETCH(QString, title);
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        if (fallBackFits) {
            // The file held an earlier shift: the whole history, in the fall-back file, is
            // smaller than the file, so the fall-back fits under the limit the file meets.
            QFile earlier(file);
            QVERIFY(earlier.open(QIODevice::Append));
            earlier.write(QByteArray(4000, '#') + '\n');
        }
        // As on a file that only takes appends: nothing cuts it back.
        const NoCutBack noCutBack;
        addResult(sampleResult(2));
        const rlim_t limit = rlim_t(fileText(file).size() + 20);
        if (saveCsv)
            withFileSizeLimit(limit, [] { return saveCurves(), 0; });
        else
            withFileSizeLimit(limit, [] { return autosaveOnWorker(), 0; });
        const auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        const QString notPutBack = QLatin1Char('"') + file + QStringLiteral("\" could not be put back as it was");
        QCOMPARE(int(boxes[0].kind), kind);
        QCOMPARE(boxes[0].title, title);
        QVERIFY2(boxes[0].text.contains(QLatin1Char('\n') + notPutBack), qPrintable(boxes[0].text));
        if (fallBackFits)
            QCOMPARE(fileText(dir->filePath(QStringLiteral("recovered_graphs_CSV.csv"))), kHeader + block(1) + block(2));
    }

    // Graph autosave switched off between the worker's look at it and its autosave step: the
    // step writes nothing, asks for no file and shows nothing, as if it had not come.
    void anAutosaveStepAfterTheSwitchOffDoesNothing()
    {
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        const QByteArray before = fileText(file);
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        f.dialogs->clear();
        addResult(sampleResult(2));
        setUnsavedFlag(true);

        autosaveOnWorker();
        QVERIFY(f.calls().empty());
        QCOMPARE(fileText(file), before);
        QVERIFY(unsavedFlag());
    }

    void twoWritersOnOneFileKeepEachOthersCurves_data()
    {
        QTest::addColumn<QString>("events");
        // on: autosave switched on into the file with no result yet; other: another copy of Tessel
        // appends its next result's curves; auto: a result of this copy, autosaved; missed: a
        // result whose autosave did not reach the file; save: Save Graphs; reopen: this copy's
        // terminal closes and opens anew (its earlier results are another opening's from then on).
        for (const char *events : {"on auto other auto save", "on other auto other save other save",
                                   "on auto missed other save", "on other missed missed save auto save",
                                   "on auto reopen auto save", "on auto missed reopen missed save",
                                   "other on auto other missed save save"})
            QTest::newRow(events) << QString::fromLatin1(events);
    }
    // Two writers share the autosaved curves file: another copy of Tessel with a controller of its
    // own, or this copy's earlier opening. Whatever the order of switch-on, autosave and Save, no
    // save takes out what the other put in: afterwards every block either wrote since this copy
    // switched on is in the file once.
    void twoWritersOnOneFileKeepEachOthersCurves()
    {
        QFETCH(QString, events);
        const QString file = path(QStringLiteral("shift.csv"));
        int mine = 0, theirs = 0;
        QList<QByteArray> expected;
        auto theirBlock = [](int n) {
            return "\n0.0,1,9.5,OTHER " + QByteArray::number(n) + " OK\n0.005,3,9.6,----\n";
        };
        for (const QString &event : events.split(' ')) {
            if (event == "on") {
                switchOn(file);
                expected.clear();   // the switch-on's chooser empties the file ("replace": Yes)
            } else if (event == "other") {
                const QByteArray header =
                    theirs++ == 0 ? QByteArray("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n") : QByteArray();
                const QByteArray text = header + theirBlock(theirs);
                QCOMPARE(appendToFileWhole(file, text), std::nullopt);
                expected << theirBlock(theirs);
            } else if (event == "auto" || event == "missed") {
                addResult(sampleResult(++mine));
                if (event == "auto")
                    autosaveOnWorker();
                expected << block(mine);
            } else if (event == "save") {
                saveCurves();
            } else if (event == "reopen") {
                tessel_CatchUpGraphsAutosave();   // as the terminal's close does
                std::lock_guard lock(tessel_ResultsLock);
                const auto unit = tessel_Results.history.tessel_ChartTUnits;
                tessel_Results.reset();
                tessel_Results.history.tessel_ChartTUnits = unit;
            }
        }
        const QByteArray text = fileText(file);
        for (const QByteArray &b : expected)
            QVERIFY2(text.count(b) == 1, qPrintable(QString::fromLatin1(b) + QStringLiteral(" in\n") + QString::fromLatin1(text)));
        QVERIFY2(!text.contains("\n\n\n"), text.constData());
        QVERIFY2(f.boxes().empty(), qPrintable(f.boxes().empty() ? QString() : f.boxes()[0].text));
    }

    void aTornBlockIsGoneAfterTheNextWrite_data()
    {
        QTest::addColumn<bool>("saveCsv");   // the next write is Save CSV, else the next autosave
        QTest::newRow("the next autosave") << false;
        QTest::newRow("Save CSV") << true;
    }
    // An append that failed part way and could not be cut back leaves a torn block in the file (its
    // box said so); the next write that succeeds takes it out, so no broken row stays between whole
    // blocks.
    void aTornBlockIsGoneAfterTheNextWrite()
    {
        QFETCH(bool, saveCsv);
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        tearTheSecondResultsAutosave(file);
        QVERIFY(fileText(file).startsWith(kHeader + block(1)));
        QVERIFY(fileText(file) != kHeader + block(1));   // torn
        f.dialogs->clear();
        if (saveCsv) {
            saveCurves();
            QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        }
        addResult(sampleResult(3));
        autosaveOnWorker();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2) + block(3));
        QVERIFY(f.boxes().empty());
    }

    // A torn file is then overwritten in place by a file of one's own: the next autosave step sets
    // it aside and brings the box that names both files, as a press does; and when the write
    // after it fails too, the box still says where the user's file went.
    void anAutosaveThatSetsAFileAsideSaysWhere_data()
    {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("written anew") << false;
        QTest::newRow("the write after it fails") << true;
    }
    void anAutosaveThatSetsAFileAsideSaysWhere()
    {
        QFETCH(bool, writeFails);
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        tearTheSecondResultsAutosave(file);
        QVERIFY(overwriteInPlace(file, "my notes\n"));
        f.dialogs->clear();
        addResult(sampleResult(3));
        if (writeFails)
            withFileSizeLimit(rlim_t(20), [] { return autosaveOnWorker(), 0; });
        else
            autosaveOnWorker();
        const QString aside = dir->filePath(QStringLiteral("shift-1.csv"));
        QCOMPARE(fileText(aside), QByteArray("my notes\n"));
        const auto boxes = f.boxes();
        QVERIFY(!boxes.empty());
        QCOMPARE(boxes[0].title, QStringLiteral("Warning"));
        QVERIFY2(boxes[0].text.contains(file) && boxes[0].text.contains(aside), qPrintable(boxes[0].text));
        if (!writeFails)
            QCOMPARE(fileText(file), kHeader + block(1) + block(2) + block(3));
    }

    // Save Graphs with autosave on is a job of the terminal's file writer: the press returns at
    // once, whatever the writer is busy with, and its save comes after what the writer was handed
    // before it.
    void aPressReturnsAtOnceAndComesAfterWhatTheWriterWasHanded()
    {
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        addResult(sampleResult(2));   // its autosave did not reach the file
        TerminalFilesHeld writer;
        QVERIFY(writer.began());
        tessel_SaveChartsAsCsv();
        QCOMPARE(fileText(file), kHeader + block(1));
        writer.letGo();
        writerDone();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        QVERIFY(f.boxes().empty());
    }

    void theClosesCatchUpJudgesTheFile_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("another copy switched on into it") << "replaced by another copy";
        QTest::newRow("a file of one's own copied over it") << "one's own";
        QTest::newRow("torn, then a file of one's own copied over it") << "torn, then one's own";
    }
    // The terminal's close judges the autosaved curves file by what it holds, never by count: a
    // file another copy's switch-on replaced gets this opening's curves again; a file of one's own
    // is set aside, and a box names both files, also when the catch-up's first step, on a file
    // marked as maybe torn, is what set it aside.
    void theClosesCatchUpJudgesTheFile()
    {
        QFETCH(QString, what);
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        if (what.startsWith("torn")) {
            tearTheSecondResultsAutosave(file);
        } else {
            addResult(sampleResult(2));
            autosaveOnWorker();
        }
        const QByteArray theirs = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n\n0.0,1,9.5,OTHER 1 OK\n";
        QVERIFY(overwriteInPlace(file, what.startsWith("replaced") ? theirs : QByteArray("my notes\n")));
        f.dialogs->clear();
        tessel_CatchUpGraphsAutosave();   // as the terminal's close does
        if (!what.startsWith("replaced"))
            QVERIFY(QTest::qWaitFor([this] { return !f.boxes().empty(); }, 10000));
        const auto boxes = f.boxes();
        if (what.startsWith("replaced")) {
            QCOMPARE(fileText(file), theirs + kHeader + block(1) + block(2));
            QVERIFY(boxes.empty());
            return;
        }
        const QString aside = dir->filePath(QStringLiteral("shift-1.csv"));
        QCOMPARE(fileText(aside), QByteArray("my notes\n"));
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Warning"));
        QVERIFY2(boxes[0].text.contains(file) && boxes[0].text.contains(aside), qPrintable(boxes[0].text));
    }

    void somethingThatIsNoFileAtTheNameFallsBack_data()
    {
        QTest::addColumn<QString>("what");
        for (const char *what : {"a pipe with no reader", "a folder", "a link to a device"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }
    // A pipe, a folder or a device at the autosaved curves file's name: the autosave step never
    // waits for a reader, the curves go to the fall-back file with its box, which says why, and the
    // Save press says so too, at once.
    void somethingThatIsNoFileAtTheNameFallsBack()
    {
        QFETCH(QString, what);
        const InFolder scratch(dir->path());
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        QVERIFY(QFile::remove(file));
        if (what.startsWith("a pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (what == "a folder")
            QVERIFY(QDir().mkdir(file));
        else if (const QString device = aDeviceOfTheTestsOwn(dir->path()); !device.isEmpty())
            QVERIFY(QFile::link(device, file));
        else
            QSKIP("no device of the test's own can be made here");
        f.dialogs->clear();
        addResult(sampleResult(2));
        autosaveOnWorker();
        auto boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].kind, Kind::Warning);
        QVERIFY2(boxes[0].text.contains(file + QStringLiteral("\": it is not a regular file")), qPrintable(boxes[0].text));
        QCOMPARE(fileText(dir->filePath(QStringLiteral("recovered_graphs_CSV.csv"))), kHeader + block(1) + block(2));
        f.dialogs->clear();
        saveCurves();
        boxes = f.boxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.contains(file + QStringLiteral("\": it is not a regular file")), qPrintable(boxes[0].text));
    }

    // No curves file is held open between writes: a file deleted after autosave is switched off,
    // or after a save with autosave off, gives back its room at once, and the stick it is on can be
    // unmounted.
    void noCurvesFileIsHeldOpen()
    {
        auto holdsAnyOf = [](const QStringList &names) {
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
                for (const QString &name : names)
                    if (target.startsWith(QFileInfo(name).absoluteFilePath()))
                        return true;
            }
            return false;
        };
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        addResult(sampleResult(2));
        saveCurves();
        QVERIFY(!holdsAnyOf({file}));
        tessel_ToggleAutoSaveGraphsCSV();
        writerDone();
        QVERIFY(!tessel_AutoSaveGraphsCSVEnabled);
        const QString exported = path(QStringLiteral("export.csv"));
        f.dialogs->queueAnswer(exported);
        saveCurves();
        QCOMPARE(fileText(exported), kHeader + block(1) + block(2));
        QVERIFY(QFile::remove(file) && QFile::remove(exported));
        QVERIFY(!holdsAnyOf({file, exported}));
    }

    // The terminal's catch-up as it closes is an append of the polling: it waits its turn at a file
    // another program holds for a moment, as every append of the polling does.
    void theCatchUpWaitsItsTurnAsThePollingDoes()
    {
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        addResult(sampleResult(2));   // its autosave did not reach the file
        const auto restore = qScopeGuard([] { fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS; });
        fileAppend_mostWaitForTurnMs = 600000;
        LockingProgram other(QStringLiteral("posix"), file);
        QVERIFY(other.holdsTheLock());
        std::atomic<bool> done{false};
        std::thread worker([&done] {
            tessel_CatchUpGraphsAutosave();
            done = true;
        });
        QTest::qWait(300);
        other.letGo();
        const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 60000);
        worker.join();
        QVERIFY(ended);
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
    }

    // The autosaved path is a link: the file it leads to is judged and written, and the link stays.
    void anAutosavedLinkIsJudgedAsTheFileItLeadsTo()
    {
        const QString real = path(QStringLiteral("real.csv"));
        const QString link = path(QStringLiteral("shift.csv"));
        QVERIFY(QFile::link(QStringLiteral("real.csv"), link));
        switchOn(link);
        addResult(sampleResult(1));
        autosaveOnWorker();
        addResult(sampleResult(2));   // missed
        QVERIFY(QFile::resize(real, fileText(real).size() - 4));   // and the first one cut short
        saveCurves();
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileText(real), kHeader + block(1) + block(2));
        QVERIFY(f.calls().empty());
    }

    // Results sent as text with line breaks inside (CR LF, LF, an empty inner line, a line
    // "----"), with commas and quotes, or with no text at all: the autosave and three Save CSV
    // presses, with another writer appending between them, leave one file at the name (no box,
    // nothing set aside), each row one line, every block of both writers once.
    void printStringsWithLineBreaksKeepOneFile()
    {
        const InFolder scratch(dir->path());
        const QString file = path(QStringLiteral("shift.csv"));
        switchOn(file);
        const std::vector<std::string> texts = {"R1 OK\r\nsecond line\r\n", "R2 NOK\n\nafter an empty line\n",
                                                "R3 OK\n----\nA, \"B\"\n", "\n"};
        const QByteArray theirs = "\n0.0,1,9.5,X7 OK\n0.005,3,9.6,----\n";
        for (std::size_t n = 0; n < texts.size(); ++n) {
            TestResult r = sampleResult(int(n) + 1);
            r.printString = texts[n];
            addResult(r);
            autosaveOnWorker();
            QVERIFY(appendToFileWhole(file, theirs) == std::nullopt);   // another copy's block
        }
        for (int press = 0; press < 3; ++press)
            saveCurves();
        QVERIFY(f.boxes().empty());
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("shift.csv")});
        const QByteArray text = fileText(file);
        QCOMPARE(text.count(theirs), qsizetype(texts.size()));
        QCOMPARE(text.count("\n\n"), qsizetype(2 * texts.size()));   // one empty line before each block
        for (const QByteArray &row : text.split('\n'))
            QVERIFY2(row.isEmpty() || row.startsWith("TIME") || row.count(',') >= 3, row.constData());
        for (const char *field : {",R1 OK second line\n", ",R2 NOK  after an empty line\n", ",R3 OK ---- A, \"B\"\n"})
            QCOMPARE(text.count(field), qsizetype(1));
    }

    // Through a link, the file of one's own that a save sets aside is the file the link leads to
    // (kept beside it, under its numbered name), and the link stays, leading to the curves.
    void aFileSetAsideThroughALinkIsTheFileItLeadsTo()
    {
        const QString real = path(QStringLiteral("real.csv"));
        const QString link = path(QStringLiteral("shift.csv"));
        QVERIFY(QFile::link(QStringLiteral("real.csv"), link));
        switchOn(link);
        addResult(sampleResult(1));
        autosaveOnWorker();
        QVERIFY(overwriteInPlace(real, "my notes\n"));
        saveCurves();
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileText(path(QStringLiteral("real-1.csv"))), QByteArray("my notes\n"));
        QCOMPARE(fileText(real), kHeader + block(1));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("shift-1.csv"))));
    }

    // Nothing new, nothing lacking: the autosave step and the presses write nothing, so a file
    // another program holds locked meanwhile brings no wait and no box for nothing.
    void nothingToAddMeetsNoLock()
    {
        const QString file = autosavingFirstResult(QStringLiteral("shift.csv"));
        const auto restore = qScopeGuard([] { fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS; });
        fileAppend_mostWaitForTurnMs = 600000;   // an append that waited would wait ten minutes
        LockingProgram other(QStringLiteral("posix"), file);
        QVERIFY(other.holdsTheLock());
        f.dialogs->clear();
        autosaveOnWorker();
        tessel_OpenChartsPopup();
        saveCurves();
        pressSaveCsv();
        QVERIFY(f.calls().empty());
        QCOMPARE(fileText(file), kHeader + block(1));
    }

    // The folder cannot be put on the disk once the new curves file has its name: the box says
    // the file was written but its folder was not synced, the file at the name is the curves file
    // from then on, and the next result brings only its own block.
    void aFolderNotSyncedAfterTheFileWasWrittenGoesOnFromTheFile_data()
    {
        QTest::addColumn<bool>("press");   // Save CSV into a chosen file, then the switch-on; else the switch-on
        QTest::newRow("the switch-on") << false;
        QTest::newRow("Save CSV, then the switch-on into that file") << true;
    }
    void aFolderNotSyncedAfterTheFileWasWrittenGoesOnFromTheFile()
    {
        QFETCH(bool, press);
        addResult(sampleResult(1));
        const QString file = path(QStringLiteral("shift.csv"));
        if (press) {
            {
                const DiskThatCannotWriteBack disk(false, true);
                f.dialogs->queueAnswer(file);
                saveCurves();
            }
            QCOMPARE(fileText(file), kHeader + block(1));
            const auto errors = ofKind(Kind::Error);
            QCOMPARE(errors.size(), std::size_t(1));
            QVERIFY2(errors[0].text.contains("was written") && errors[0].text.contains(file), qPrintable(errors[0].text));
            QCOMPARE(tessel_GraphsCsvFilePath, file);
            f.dialogs->clear();
        }
        {
            const DiskThatCannotWriteBack disk(false, true);
            f.dialogs->queueAnswer(file);
            tessel_ToggleAutoSaveGraphsCSV();
            writerDone();
        }
        QVERIFY(tessel_AutoSaveGraphsCSVEnabled);
        QCOMPARE(fileText(file), kHeader + block(1));
        const auto errors = ofKind(Kind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QVERIFY2(errors[0].text.contains("was written") && errors[0].text.contains(file), qPrintable(errors[0].text));
        addResult(sampleResult(2));
        autosaveOnWorker();
        QCOMPARE(fileText(file), kHeader + block(1) + block(2));
    }
};

QTEST_MAIN(TestCurvesFile)
#include "tst_curvesfile.moc"
