// "Save Log", the "Autosave Log" toggle and the worker's log autosave, with the scripted dialog
// service and real files: the form each save takes, the boxes and where they sit, what becomes
// of the log path, the autosave flag and the unsaved flag, and the files under a locale that
// writes numbers with a decimal comma.

#include "core/AtomicFile.h"
#include "core/GuiBridge.h"
#include "core/FileAppendSeams.h"
#include "core/support_fullfile.h"
#include "terminal/ResultsLog.h"
#include "terminal/gui/LogCommands.h"

#include "tst_resultsteps_fixture.h"
#include "support_files.h"

#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <clocale>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

namespace {

using Kind = ScriptedDialogService::Kind;

// The row a record of the fixture gets in the CSV form once its curves (150, 1500, 1200 mNm;
// 0, 10, 20, 30 degrees; 5 ms) are in.
QByteArray row(const std::string &record)
{
    return QByteArray::fromStdString(record) + ",5,150,1500,1200" + QByteArray(",0").repeated(67) + ",5,0,10,20,30"
         + QByteArray(",0").repeated(66) + "\n";
}

QByteArray header()
{
    return QByteArray::fromStdString(PRINTSTRING_FILE_HEADER) + "\n";
}
const std::string kFirst = record("OK", "1.52", "10:31:07");
const std::string kSecond = record("NOK", "1.41", "10:32:00");

QString logPath()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_PrintStringsFilePath;
}

bool autosaveOn()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_AutoSaveStringPrintEnabled;
}

// Copies an export for the spreadsheet check, when the run asks for samples.
void keepSample(const QString &path, const QString &name)
{
    const QString folder = qEnvironmentVariable("TESSEL_CALC_SAMPLES");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    QFile::copy(path, target);
}

} // namespace

class TestLogCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void anotherWritersRewriteLosesNoResult_data();
    void anotherWritersRewriteLosesNoResult();
    void aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten_data();
    void aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten();

    void saveLogWritesTheFormOfTheNewestResult_data();
    void saveLogWritesTheFormOfTheNewestResult();
    void saveLogCancelledOrUnwritable_data();
    void saveLogCancelledOrUnwritable();
    void resultListedWhileSaveDialogIsOpenStaysUnsaved();
    void toggleOnAndOff();
    void toggleCancelledOrFailed_data();
    void toggleCancelledOrFailed();
    void resultsWhileTheToggleChooserIsOpen_data();
    void resultsWhileTheToggleChooserIsOpen();
    void resultsWhileACancelledChooserIsOpenStayUnsaved();
    void resultsTheLogFileMissedComeFirst_data();
    void resultsTheLogFileMissedComeFirst();
    void heldBackResultsLeaveTheFlagUntilTheNewestIsIn();
    void aResultListedDuringAWriteStaysUnsaved();
    void autosavesThatWaitTogetherGoInWithOneTurn();
    void aResultAfterSaveLogIntoANewFileGoesThereAlone();
    void aClosedOpeningsWriteTouchesNothingOfTheNext_data();
    void aClosedOpeningsWriteTouchesNothingOfTheNext();
    void aLockThatLastsIsWaitedForOncePerResult();
    void saveLogWhileAutosaveIsOn_data();
    void saveLogWhileAutosaveIsOn();
    void saveLogAfterAMissedResultHoldsItOnce();
    void autosaveFallback_data();
    void autosaveFallback();
    void exportsUnderDecimalCommaLocale();
    void aPipeAtTheLogsNameNeverHoldsTheTool();
    void saveLogWhileThePollingHoldsTheLogFileHoldsNoWindow();

private:
    QString file(const char *name) const { return dir_->filePath(QString::fromLatin1(name)); }
    // Autosave goes on into `path` and takes "OK zero"; then the file cannot be opened (a folder
    // stands in its place) while "OK one" comes, so the file misses it.
    void autosaveMissingOneResult(const QString &path)
    {
        dialogs_->queueAnswer(path);
        QVERIFY(logToggleDone());
        addResult("OK zero");
        tessel_WriteLogAutosave(true);
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        addResult("OK one");
        tessel_WriteLogAutosave(true);
    }

    Widgets widgets_;
    std::shared_ptr<ScriptedDialogService> dialogs_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString savedCwd_;
};

void TestLogCommands::init()
{
    // The file writer's boxes and the toggle's redraw come to the GUI thread as in the tool.
    guibridge::install();
    dialogs_ = freshTerminal(widgets_);
    dir_ = std::make_unique<QTemporaryDir>();
    savedCwd_ = QDir::currentPath();
}

void TestLogCommands::cleanup()
{
    QVERIFY(terminalFilesDone());
    guibridge::shutdown();
    QDir::setCurrent(savedCwd_);
    widgets_.window.reset();
    setDialogService(nullptr);
}

void TestLogCommands::saveLogWritesTheFormOfTheNewestResult_data()
{
    QTest::addColumn<QStringList>("results");   // result strings, oldest first
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("records: header and whole rows")
        << QStringList{QString::fromStdString(kFirst), QString::fromStdString(kSecond)}
        << header() + row(kFirst) + row(kSecond);
    QTest::newRow("newest a text line: the text form")
        << QStringList{QString::fromStdString(kFirst), QStringLiteral("OK TARGET:1")}
        << QByteArray("BC: BX42 OK  PR:3  SEQ:B 01/3  NXD-R6   s/n: 815      Target: 1.50Nm     ST: "
                 "0.85  S: 450rpm Screw: 2/4  T: 1.52Nm     A:   725deg 12/11/26 10:31:07 \n"
                 "OK Target: 1\n");
    // The controller's results format changed while the terminal was open: the text line
    // keeps its row, as its print string without its line feed.
    QTest::newRow("older text line in a CSV log")
        << QStringList{QStringLiteral("OK TARGET:1"), QString::fromStdString(kFirst)}
        << header() + "OK Target: 1\n" + row(kFirst);
    QTest::newRow("no result yet: an empty file") << QStringList{} << QByteArray();
}

void TestLogCommands::saveLogWritesTheFormOfTheNewestResult()
{
    QFETCH(QStringList, results);
    QFETCH(QByteArray, text);
    for (const QString &r : results)
        addResult(r.toStdString());
    const QString path = file("log.txt");
    dialogs_->queueAnswer(path);

    QVERIFY(saveLogDone());
    QCOMPARE(readAll(path), text);
    QCOMPARE(logPath(), path);
    QVERIFY(!unsaved());
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[0].kind, Kind::SaveFile);
    QCOMPARE(calls[0].title, QStringLiteral("Save As"));
    QCOMPARE(calls[0].text, QStringLiteral("text files (*.txt)"));
    QCOMPARE(calls[0].suffix, QStringLiteral("txt"));
    QCOMPARE(calls[0].parent, widgets_.window.get());   // the chooser sits on the terminal
    QCOMPARE(calls[1].kind, Kind::Info);
    QCOMPARE(calls[1].title, QStringLiteral("OK"));
    QCOMPARE(calls[1].text, QStringLiteral("Results report file saved correctly."));
    QCOMPARE(calls[1].parent, widgets_.window.get());
}

void TestLogCommands::saveLogCancelledOrUnwritable_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("boxText");   // its start

    QTest::newRow("cancelled") << QString() << QStringLiteral("Unable to save report file!");
    QTest::newRow("unwritable") << QStringLiteral("@missing/log.txt") << QStringLiteral("@missing/log.txt");
}

void TestLogCommands::saveLogCancelledOrUnwritable()
{
    QFETCH(QString, answer);
    QFETCH(QString, boxText);
    answer.replace(QLatin1Char('@'), dir_->path() + QLatin1Char('/'));
    boxText.replace(QLatin1Char('@'), dir_->path() + QLatin1Char('/'));
    addResult(kFirst);
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_PrintStringsFilePath = QStringLiteral("/earlier/log.txt");
    }
    dialogs_->queueAnswer(answer);

    QVERIFY(saveLogDone());
    QCOMPARE(logPath(), QStringLiteral("/earlier/log.txt"));
    QVERIFY(unsaved());
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, Kind::Error);
    QCOMPARE(calls[1].title, QStringLiteral("Error"));
    QVERIFY2(calls[1].text.contains(boxText), qPrintable(calls[1].text));
    QCOMPARE(calls[1].parent, widgets_.window.get());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestLogCommands::resultListedWhileSaveDialogIsOpenStaysUnsaved()
{
    addResult(kFirst);
    dialogs_->setWhileSaveChooserOpen([] { addResult(kSecond); });
    const QString path = file("log.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(saveLogDone());
    // The file holds the history as it stood when the save began; the newer result is unsaved.
    QCOMPARE(readAll(path), header() + row(kFirst));
    QVERIFY(unsaved());
}

void TestLogCommands::toggleOnAndOff()
{
    addResult(kFirst);
    addResult(kSecond, false);   // its curves are still being read
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);

    QVERIFY(logToggleDone());
    QVERIFY(autosaveOn());
    QCOMPARE(logPath(), path);
    // The newest record goes in once, whole, when its curves are in.
    QCOMPARE(readAll(path), header() + row(kFirst));
    QVERIFY(unsaved());
    QVERIFY(sameImage(widgets_.toggleLog->icon(), *tessel_ToggleImage_On));
    QCOMPARE(tessel_labelAutoSaveStringPrint->get(), QStringLiteral("Autosaving log to: ") + path);
    QVERIFY(widgets_.toggleLogTip->enabled());
    const auto toggleCalls = dialogs_->calls();
    QCOMPARE(toggleCalls.size(), std::size_t(1));   // no confirmation
    QCOMPARE(toggleCalls[0].kind, Kind::SaveFile);
    QCOMPARE(toggleCalls[0].parent, widgets_.window.get());   // the chooser sits on the terminal
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                               chartBlock(5, {0, 10, 20, 30}));
    }
    tessel_WriteLogAutosave(false);
    QCOMPARE(readAll(path), header() + row(kFirst) + row(kSecond));
    QVERIFY(!unsaved());

    // "Save Log" moves autosave to its file; the tool-tip keeps naming the earlier one.
    const QString other = file("other.txt");
    dialogs_->queueAnswer(other);
    QVERIFY(saveLogDone());
    QCOMPARE(logPath(), other);
    QCOMPARE(tessel_labelAutoSaveStringPrint->get(), QStringLiteral("Autosaving log to: ") + path);

    QVERIFY(logToggleDone());
    QVERIFY(!autosaveOn());
    QCOMPARE(logPath(), other);
    QVERIFY(sameImage(widgets_.toggleLog->icon(), *tessel_ToggleImage_Off));
    QCOMPARE(tessel_labelAutoSaveStringPrint->get(), QString());
    QVERIFY(!widgets_.toggleLogTip->enabled());
    QCOMPARE(dialogs_->calls().size(), std::size_t(3));   // switching off asks nothing

    // On again with the first file: written anew from the start.
    addResult("OK text line");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    QCOMPARE(readAll(path), QByteArray::fromStdString(tessel_buildTextLog(tessel_Results.history)));
    QVERIFY(readAll(path).endsWith("OK text line\n"));
    QVERIFY(!unsaved());
}

void TestLogCommands::toggleCancelledOrFailed_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("boxText");   // its start

    QTest::newRow("cancelled") << QString() << QStringLiteral("Error")
                               << QStringLiteral("Unable to save report file!");
    QTest::newRow("unwritable") << QStringLiteral("@missing/auto.txt")
                                << QStringLiteral("Autosave toggle failed") << QStringLiteral("@missing/auto.txt");
}

void TestLogCommands::toggleCancelledOrFailed()
{
    // Autosave goes back off and the toggle shows Off, whichever way the save did not happen.
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, boxText);
    answer.replace(QLatin1Char('@'), dir_->path() + QLatin1Char('/'));
    boxText.replace(QLatin1Char('@'), dir_->path() + QLatin1Char('/'));
    addResult(kFirst);
    dialogs_->queueAnswer(answer);

    QVERIFY(logToggleDone());
    QVERIFY(!autosaveOn());
    QCOMPARE(logPath(), QString());
    QVERIFY(unsaved());
    QVERIFY(sameImage(widgets_.toggleLog->icon(), *tessel_ToggleImage_Off));
    QCOMPARE(tessel_labelAutoSaveStringPrint->get(), QString());
    QVERIFY(!widgets_.toggleLogTip->enabled());
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, Kind::Error);
    QCOMPARE(calls[1].title, title);
    QVERIFY2(calls[1].text.contains(boxText), qPrintable(calls[1].text));
    QCOMPARE(calls[1].parent, widgets_.window.get());
}

void TestLogCommands::resultsWhileTheToggleChooserIsOpen_data()
{
    QTest::addColumn<bool>("earlierFile");   // a log saved before gave autosave a path

    QTest::newRow("no file before") << false;
    QTest::newRow("a file saved before") << true;
}

void TestLogCommands::resultsWhileTheToggleChooserIsOpen()
{
    // Autosave is off until a file is chosen: results listed while the chooser is open (one
    // whole, one still waiting for its curves) go into the chosen file, each once and whole,
    // and into no other file; no box comes meanwhile.
    QFETCH(bool, earlierFile);
    QVERIFY(QDir::setCurrent(dir_->path()));
    addResult(kFirst);
    const QString earlier = file("earlier.txt");
    if (earlierFile) {
        dialogs_->queueAnswer(earlier);
        QVERIFY(saveLogDone());
        dialogs_->clear();
    }
    const QByteArray earlierText = readAll(earlier);
    const std::string third = record("OK", "1.55", "10:33:00");
    dialogs_->setWhileSaveChooserOpen([&] {
        QVERIFY(!autosaveOn());
        addResult(kSecond, false);
        tessel_WriteLogAutosave(true);
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                                   chartBlock(5, {0, 10, 20, 30}));
        }
        tessel_WriteLogAutosave(false);
        addResult(third, false);
        tessel_WriteLogAutosave(true);
    });
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    dialogs_->setWhileSaveChooserOpen(nullptr);

    QVERIFY(autosaveOn());
    QCOMPARE(readAll(path), header() + row(kFirst) + row(kSecond));
    QVERIFY(unsaved());   // the third record waits for its curves
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                               chartBlock(5, {0, 10, 20, 30}));
    }
    tessel_WriteLogAutosave(false);
    addResult("OK text line");
    tessel_WriteLogAutosave(true);
    QCOMPARE(readAll(path), header() + row(kFirst) + row(kSecond) + row(third) + "OK text line\n");
    QVERIFY(!unsaved());

    QCOMPARE(readAll(earlier), earlierText);
    QVERIFY(!QFile::exists(file("recovered_screwdriving_log.txt")));
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].kind, Kind::SaveFile);
}

void TestLogCommands::resultsWhileACancelledChooserIsOpenStayUnsaved()
{
    QVERIFY(QDir::setCurrent(dir_->path()));
    dialogs_->setWhileSaveChooserOpen([] {
        addResult("OK line one");
        tessel_WriteLogAutosave(true);
    });
    dialogs_->queueAnswer(QString());
    QVERIFY(logToggleDone());
    dialogs_->setWhileSaveChooserOpen(nullptr);

    QVERIFY(!autosaveOn());
    QVERIFY(unsaved());
    QVERIFY(!QFile::exists(file("recovered_screwdriving_log.txt")));
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, Kind::Error);
    QCOMPARE(calls[1].text, QStringLiteral("Unable to save report file!"));
}

void TestLogCommands::resultsTheLogFileMissedComeFirst_data()
{
    QTest::addColumn<bool>("fallbackWritable");
    QTest::newRow("fall-back written") << true;
    QTest::newRow("fall-back fails too") << false;
}

void TestLogCommands::resultsTheLogFileMissedComeFirst()
{
    // The log file cannot be written for one result: the fall-back file and its box come (or,
    // when that fails too, the error box and the result stays unsaved). Once the log file can
    // be written again the result goes into it with the next one, in order: the file the user
    // chose holds every result.
    QFETCH(bool, fallbackWritable);
    QVERIFY(QDir::setCurrent(dir_->path()));
    std::optional<UnwritableFallBack> full;
    if (!fallbackWritable)
        full.emplace(QStringLiteral("recovered_screwdriving_log.txt"));
    const QString path = file("auto.txt");
    autosaveMissingOneResult(path);
    QCOMPARE(unsaved(), !fallbackWritable);
    if (fallbackWritable)
        QCOMPARE(readAll(file("recovered_screwdriving_log.txt")), QByteArray("OK zero\nOK one\n"));
    QVERIFY(QDir().rmdir(path));
    addResult("OK two");
    tessel_WriteLogAutosave(true);
    QCOMPARE(readAll(path), QByteArray("OK one\nOK two\n"));
    QVERIFY(!unsaved());
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, fallbackWritable ? Kind::Warning : Kind::Error);
    QCOMPARE(calls[1].title, QStringLiteral("Autosave error"));
}

void TestLogCommands::heldBackResultsLeaveTheFlagUntilTheNewestIsIn()
{
    // A result held back by a failed write goes in with the next record once that record's curves
    // are in (so a log another program holds locked keeps each result waiting once, not at the
    // record's string step and again at its chart step); until then closing must still ask.
    QVERIFY(QDir::setCurrent(dir_->path()));
    const UnwritableFallBack full(QStringLiteral("recovered_screwdriving_log.txt"));
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    addResult("OK one");
    tessel_WriteLogAutosave(true);
    QVERIFY(QDir().rmdir(path));
    addResult(kFirst, false);
    tessel_WriteLogAutosave(true);
    QCOMPARE(readAll(path), QByteArray("<missing>"));
    QVERIFY(unsaved());
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                               chartBlock(5, {0, 10, 20, 30}));
    }
    tessel_WriteLogAutosave(false);
    QCOMPARE(readAll(path), "OK one\n" + row(kFirst));
    QVERIFY(!unsaved());
}

namespace {

// The appends to a file that waited for their turn, and the fall-back files made.
struct TurnsAndFallBacks {
    static inline QString file;
    static inline int turns = 0;
    static inline int fallBacks = 0;
    static void step(FileAppendStep at, const QString &path)
    {
        if (at == FileAppendStep::Opened && path == file)
            ++turns;
    }
    static int open(const char *name, int flags, mode_t mode)
    {
        if (QByteArray(name).contains("recovered_screwdriving_log-new-"))
            ++fallBacks;
        return fileAside_openNewBySystem(name, flags, mode);
    }
    explicit TurnsAndFallBacks(const QString &path)
    {
        file = path;
        turns = fallBacks = 0;
        fileAppend_step = step;
        fileAside_openNew = open;
    }
    ~TurnsAndFallBacks()
    {
        fileAppend_step = nullptr;
        fileAside_openNew = fileAside_openNewBySystem;
        fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS;
    }
};

} // namespace

// Another program holds the autosaved log locked for long while records come (each listed, then
// completed with its curves): each result waits for its turn once, goes to the fall-back file once
// and brings one box, so the polling is held up once per result, not twice.
// A result listed while the autosave of an earlier one is under way (here in its turn at the
// file, as while it waits for another program's lock or a share that stopped) is in no file when
// that write ends: closing still asks about it until its own write is done.
void TestLogCommands::aResultListedDuringAWriteStaysUnsaved()
{
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    addResult("OK one");
    static std::atomic<bool> listed;
    listed = false;
    fileAppend_step = [](FileAppendStep step, const QString &) {
        if (step == FileAppendStep::InTurn && !listed.exchange(true))
            addResult("OK two");
    };
    const auto restore = qScopeGuard([] { fileAppend_step = nullptr; });
    tessel_WriteLogAutosave(false);
    QVERIFY(listed);
    QCOMPARE(readAll(path), QByteArray("OK one\n"));
    QVERIFY(unsaved());
    tessel_WriteLogAutosave(false);
    QCOMPARE(readAll(path), QByteArray("OK one\nOK two\n"));
    QVERIFY(!unsaved());
}

// Results whose autosaves are handed over while the writer is still busy go in together: one
// turn at the file for all of them, not one each (under another program's lock, each turn waits
// its bound, and a close soon after would run out of its own).
void TestLogCommands::autosavesThatWaitTogetherGoInWithOneTurn()
{
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    const TurnsAndFallBacks counted(path);
    {
        TerminalFilesHeld held;
        QVERIFY(held.began());
        for (const char *text : {"OK one", "OK two", "OK three"}) {
            addResult(text);
            tessel_AutoSaveStringPrint(false);
        }
    }
    QVERIFY(terminalFilesDone());
    QCOMPARE(TurnsAndFallBacks::turns, 1);
    QCOMPARE(readAll(path), QByteArray("OK one\nOK two\nOK three\n"));
}

// Save Log into a new file while autosave is on waits behind the writer's work; a result listed
// after the press goes into the file the press chose, once, and not into the file autosaved
// before: the result's autosave is not joined onto an earlier one that would run before the press.
void TestLogCommands::aResultAfterSaveLogIntoANewFileGoesThereAlone()
{
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString before = file("before.txt");
    const QString chosen = file("chosen.txt");
    dialogs_->queueAnswer(before);
    QVERIFY(logToggleDone());
    addResult("OK one");
    tessel_WriteLogAutosave(false);
    {
        TerminalFilesHeld held;
        QVERIFY(held.began());
        addResult("OK two");
        tessel_AutoSaveStringPrint(false);   // handed before the press
        dialogs_->queueAnswer(chosen);
        tessel_SaveStringPrint();
        addResult("OK three");
        tessel_AutoSaveStringPrint(false);   // handed after it
    }
    QVERIFY(terminalFilesDone());
    QCOMPARE(readAll(before), QByteArray("OK one\nOK two\n"));
    QCOMPARE(readAll(chosen), QByteArray("OK one\nOK two\nOK three\n"));
    QCOMPARE(logPath(), chosen);
}

void TestLogCommands::aClosedOpeningsWriteTouchesNothingOfTheNext_data()
{
    QTest::addColumn<bool>("fallBack");
    QTest::newRow("into the log") << false;
    QTest::newRow("into its fall-back file") << true;
}

// Autosaves handed over for one opening that are written only after the terminal was opened
// again (the close waited for a slow file its bound, then OPEN TERMINAL) touch nothing of the new
// opening: its counts and unsaved flag stay its own, and the closed opening's results go into the
// log, or its fall-back file, whole.
void TestLogCommands::aClosedOpeningsWriteTouchesNothingOfTheNext()
{
    QFETCH(bool, fallBack);
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    {
        TerminalFilesHeld held;
        QVERIFY(held.began());
        for (const char *text : {"O1", "O2", "O3"}) {
            addResult(text);
            tessel_AutoSaveStringPrint(false);
        }
        if (fallBack) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        tessel_BeginOpening();
        addResult("N1");
    }
    QVERIFY(terminalFilesDone());
    {
        std::lock_guard lock(tessel_ResultsLock);
        QCOMPARE(tessel_Results.history.resultCount(), 1);
        QCOMPARE(tessel_Results.history.logAutosaved, 0);
        QVERIFY(tessel_Results.tessel_hasUnsavedResult);
    }
    const QString holds = fallBack ? file("recovered_screwdriving_log.txt") : path;
    QCOMPARE(readAll(holds), QByteArray("O1\nO2\nO3\n"));
    // The new opening's own result goes in with its own autosave.
    if (!fallBack) {
        tessel_WriteLogAutosave(false);
        QCOMPARE(readAll(path), QByteArray("O1\nO2\nO3\nN1\n"));
    }
}

void TestLogCommands::aLockThatLastsIsWaitedForOncePerResult()
{
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString path = file("auto.txt");
    dialogs_->queueAnswer(path);
    QVERIFY(logToggleDone());
    addResult(kFirst, false);
    tessel_WriteLogAutosave(true);
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}), chartBlock(5, {0, 10, 20, 30}));
    }
    tessel_WriteLogAutosave(false);
    const QByteArray before = readAll(path);
    QVERIFY(before.endsWith(row(kFirst)));

    // An opening of its own holds the lock, as another program's does.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(other >= 0);
    const auto letGo = qScopeGuard([other] { ::close(other); });
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(other, F_OFD_SETLK, &whole), 0);
    const TurnsAndFallBacks counted(path);
    fileAppend_mostWaitForTurnMs = 50;
    dialogs_->clear();
    for (int n = 1; n <= 3; ++n) {
        addResult(n % 2 ? kSecond : kFirst, false);
        tessel_WriteLogAutosave(true);
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                                   chartBlock(5, {0, 10, 20, 30}));
        }
        tessel_WriteLogAutosave(false);
        QCOMPARE(TurnsAndFallBacks::turns, n);
        QCOMPARE(TurnsAndFallBacks::fallBacks, n);
        QCOMPARE(dialogs_->calls().size(), std::size_t(n));
    }
    QCOMPARE(readAll(path), before);
    // The header and the four records, as the autosaved log holds them.
    QVERIFY2(readAll(file("recovered_screwdriving_log.txt")).count('\n') == 5,
             readAll(file("recovered_screwdriving_log.txt")).constData());
}

void TestLogCommands::aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten_data()
{
    QTest::addColumn<bool>("autosave");   // Save Log onto the autosaved log, else into a chosen file
    QTest::newRow("Save Log") << false;
    QTest::newRow("Save Log onto the autosaved log") << true;
}

// The log file takes its name but its folder cannot be put on the disk: the box says the file was
// written, and the file at the name is the log file from then on.
void TestLogCommands::aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten()
{
    QFETCH(bool, autosave);
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString path = file("log.txt");
    if (autosave) {
        dialogs_->queueAnswer(path);
        QVERIFY(logToggleDone());
        addResult(kFirst);
        tessel_WriteLogAutosave(false);
        addResult(kSecond);
        // Rewritten by hand in another order: the save writes it anew, in order.
        QVERIFY(writeFileAtomically(path, row(kSecond) + row(kFirst)));
    } else {
        addResult(kFirst);
        addResult(kSecond);
    }
    dialogs_->clear();
    dialogs_->queueAnswer(path);
    {
        const DiskThatCannotWriteBack disk(false, true);
        QVERIFY(saveLogDone());
    }
    QCOMPARE(logPath(), path);
    QCOMPARE(readAll(path), header() + row(kFirst) + row(kSecond));
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.back().kind, Kind::Error);
    QVERIFY2(calls.back().text.contains("was written") && calls.back().text.contains(path), qPrintable(calls.back().text));
}

void TestLogCommands::anotherWritersRewriteLosesNoResult_data()
{
    QTest::addColumn<bool>("saveLog");   // else the close's catch-up
    QTest::newRow("Save Log onto the autosaved log") << true;
    QTest::newRow("the close's catch-up") << false;
}

// A second copy switched its Autosave Log on into this copy's log (replacing it, as its chooser
// asked) and appends its own records: Save Log onto the autosaved log puts this opening's results
// back and keeps the other copy's, as the close's catch-up does, so closing loses nothing.
void TestLogCommands::anotherWritersRewriteLosesNoResult()
{
    QFETCH(bool, saveLog);
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString log = file("shift.txt");
    dialogs_->queueAnswer(log);
    QVERIFY(logToggleDone());
    addResult(kFirst);
    tessel_WriteLogAutosave(false);
    addResult(kSecond);
    tessel_WriteLogAutosave(false);
    QCOMPARE(readAll(log), row(kFirst) + row(kSecond));

    const QByteArray others = header() + "X9,OK,1\n";
    QVERIFY(writeFileAtomically(log, others));
    if (saveLog) {
        dialogs_->queueAnswer(log);
        QVERIFY(saveLogDone());
    } else {
        tessel_CatchUpLogAutosave();
    }
    QCOMPARE(readAll(log), others + row(kFirst) + row(kSecond));
    // Judged again, the file lacks nothing: no result goes in twice.
    tessel_CatchUpLogAutosave();
    QCOMPARE(readAll(log), others + row(kFirst) + row(kSecond));
}

void TestLogCommands::saveLogWhileAutosaveIsOn_data()
{
    QTest::addColumn<bool>("sameFile");   // the file autosave writes is chosen again
    QTest::addColumn<bool>("curvesPending");   // a record's curves are read as the file is chosen
    QTest::newRow("the same file") << true << false;
    QTest::newRow("another file") << false << false;
    QTest::newRow("the same file, a record's curves pending") << true << true;
    QTest::newRow("another file, a record's curves pending") << false << true;
}

void TestLogCommands::saveLogWhileAutosaveIsOn()
{
    // "Save Log" while autosave is on: the chosen file is started once chosen, with the log as
    // it stands then (results listed while the chooser is open included), and autosave goes on
    // there; a record whose curves are still being read goes in once, whole, when they come.
    QFETCH(bool, sameFile);
    QFETCH(bool, curvesPending);
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString first = file("a.txt");
    dialogs_->queueAnswer(first);
    QVERIFY(logToggleDone());
    addResult(kFirst);
    tessel_WriteLogAutosave(false);

    const std::string third = record("OK", "1.55", "10:33:00");
    dialogs_->setWhileSaveChooserOpen([&] {
        addResult(kSecond, false);
        tessel_WriteLogAutosave(true);
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                                   chartBlock(5, {0, 10, 20, 30}));
        }
        tessel_WriteLogAutosave(false);
        if (curvesPending) {
            addResult(third, false);
            tessel_WriteLogAutosave(true);
        }
    });
    const QString chosen = sameFile ? first : file("b.txt");
    dialogs_->queueAnswer(chosen);
    QVERIFY(saveLogDone());
    dialogs_->setWhileSaveChooserOpen(nullptr);

    QVERIFY(autosaveOn());
    QCOMPARE(logPath(), chosen);
    const QByteArray whole = header() + row(kFirst) + row(kSecond);
    QCOMPARE(readAll(chosen), whole);
    QCOMPARE(unsaved(), curvesPending);
    if (curvesPending) {
        {
            std::lock_guard lock(tessel_ResultsLock);
            tessel_addResultCurves(tessel_Results.history, chartBlock(5, {150, 1500, 1200}),
                                   chartBlock(5, {0, 10, 20, 30}));
        }
        tessel_WriteLogAutosave(false);
        QCOMPARE(readAll(chosen), whole + row(third));
        QVERIFY(!unsaved());
    }
    addResult("OK text line");
    tessel_WriteLogAutosave(true);
    QCOMPARE(readAll(chosen), whole + (curvesPending ? row(third) : QByteArray()) + "OK text line\n");
    // The earlier file keeps what autosave gave it until the choice (begun before the first
    // result, it has no header).
    if (!sameFile)
        QCOMPARE(readAll(first), row(kFirst) + row(kSecond));
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(3));   // both choosers and the confirmation
    QCOMPARE(calls[2].kind, Kind::Info);
    QCOMPARE(calls[2].text, QStringLiteral("Results report file saved correctly."));
}

void TestLogCommands::saveLogAfterAMissedResultHoldsItOnce()
{
    // A result the autosaved file missed (it could not be written) is in the file "Save Log"
    // then starts: autosave goes on there after it, and appends it no second time.
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString first = file("a.txt");
    autosaveMissingOneResult(first);

    const QString chosen = file("b.txt");
    dialogs_->queueAnswer(chosen);
    QVERIFY(saveLogDone());
    QCOMPARE(readAll(chosen), QByteArray("OK zero\nOK one\n"));
    addResult("OK two");
    tessel_WriteLogAutosave(true);
    QCOMPARE(readAll(chosen), QByteArray("OK zero\nOK one\nOK two\n"));
    QVERIFY(!unsaved());
}

void TestLogCommands::autosaveFallback_data()
{
    QTest::addColumn<bool>("fallbackWritable");
    QTest::newRow("fall-back written") << true;
    QTest::newRow("fall-back fails too") << false;
}

void TestLogCommands::autosaveFallback()
{
    QFETCH(bool, fallbackWritable);
    QVERIFY(QDir::setCurrent(dir_->path()));
    std::optional<UnwritableFallBack> full;
    if (!fallbackWritable)
        full.emplace(QStringLiteral("recovered_screwdriving_log.txt"));
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_AutoSaveStringPrintEnabled = true;
        tessel_PrintStringsFilePath = file("gone/auto.txt");
    }
    addResult("OK one\r\n");
    addResult("NOK two");
    tessel_WriteLogAutosave(true);

    QVERIFY(autosaveOn());
    QCOMPARE(logPath(), file("gone/auto.txt"));
    QCOMPARE(unsaved(), !fallbackWritable);
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].title, QStringLiteral("Autosave error"));
    QCOMPARE(calls[0].parent, widgets_.window.get());
    if (fallbackWritable) {
        QCOMPARE(calls[0].kind, Kind::Warning);
        QCOMPARE(readAll(file("recovered_screwdriving_log.txt")), QByteArray("OK one\nNOK two\n"));
    } else {
        QCOMPARE(calls[0].kind, Kind::Error);
        QVERIFY(calls[0].text.startsWith(QStringLiteral(
            "Error autosaving log.\nAttempt to save a copy to Tessel installation directory also failed.\n")));
    }
}

// A technician's pipe with no reader at the autosaved log's name: each result's autosave is
// refused at once (it never waits for a reader), goes to the fall-back file with its box, which
// says why, and the next result does the same: the polling is never held.
void TestLogCommands::aPipeAtTheLogsNameNeverHoldsTheTool()
{
    QVERIFY(QDir::setCurrent(dir_->path()));
    const QString pipe = file("auto.txt");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_AutoSaveStringPrintEnabled = true;
        tessel_PrintStringsFilePath = pipe;
    }
    for (const char *result : {"OK one\r\n", "NOK two\r\n"}) {
        addResult(result);
        QVERIFY2(endsWithoutAReader([] { tessel_WriteLogAutosave(true); }, pipe),
                 "the autosave still waits for a reader after 30 s");
    }
    // The second result's box says what the first one says: it comes only when the first has
    // gone before it.
    QVERIFY(terminalFilesDone());
    const auto calls = dialogs_->calls();
    QVERIFY(calls.size() == 1 || calls.size() == 2);
    for (const auto &call : calls) {
        QCOMPARE(call.kind, Kind::Warning);
        QVERIFY2(call.text.contains(QStringLiteral("recovered_screwdriving_log.txt")), qPrintable(call.text));
        QVERIFY2(call.text.contains(pipe + QStringLiteral("\": it is not a regular file")), qPrintable(call.text));
    }
    QCOMPARE(readAll(file("recovered_screwdriving_log.txt")), QByteArray("OK one\nNOK two\n"));
    QVERIFY(!unsaved());
    struct stat there {};
    QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &there), 0);
    QVERIFY(S_ISFIFO(there.st_mode));
}

// "Save Log" pressed, twice, while the polling holds the log file (waiting for its turn at a file
// another program holds locked): each press returns at once and the windows go on; the saves go
// in once the polling is done with the file, in the order pressed, each with its box.
void TestLogCommands::saveLogWhileThePollingHoldsTheLogFileHoldsNoWindow()
{
    addResult("OK one\r\n");
    std::atomic<bool> holding{false}, letGo{false};
    std::thread polling([&] {
        std::lock_guard file(tessel_LogFileLock);
        holding = true;
        // Should a press wait after all, the test fails below rather than hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!letGo && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto joined = qScopeGuard([&] {
        letGo = true;
        polling.join();
    });
    QVERIFY(QTest::qWaitFor([&] { return holding.load(); }, 30000));
    const QString first = file("first.txt");
    const QString second = file("second.txt");
    dialogs_->queueAnswer(first);
    tessel_SaveStringPrint();
    addResult("OK two\r\n");
    dialogs_->queueAnswer(second);
    tessel_SaveStringPrint();
    QVERIFY(!letGo);
    QVERIFY(!QFile::exists(first) && !QFile::exists(second));
    QCOMPARE(dialogs_->calls().size(), std::size_t(2));   // both choosers, no box yet

    letGo = true;
    QVERIFY(terminalFilesDone());
    QCOMPARE(readAll(first), QByteArray("OK one\n"));
    QCOMPARE(readAll(second), QByteArray("OK one\nOK two\n"));
    QCOMPARE(logPath(), second);
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(4));
    QCOMPARE(calls[2].kind, Kind::Info);
    QCOMPARE(calls[3].kind, Kind::Info);
}

void TestLogCommands::exportsUnderDecimalCommaLocale()
{
    // Nothing the log adds to the controller's texts is a number in the locale's form: the
    // curve columns stay plain integers, and a result without a date of its own takes the
    // locale's date and time, which holds no decimal comma.
    const QLocale savedDefault;
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name))
            break;
    }

    // A record of 31 fields (no Date-Time of its own) and two of 34.
    const std::string noDate = "B7,OK,1,D,NXD-R20,9,2.00,Nm,0.5,300,1,1,,,,2.01,0,0,0,0,90,0,0,0,0,0,0,"
                               "Nm,deg,rpm,s";
    addResult(kFirst, true, chartBlock(2, {1234, 65535}), chartBlock(2, {7, 360}));
    addResult(noDate);
    addResult(kSecond);
    const QString csvPath = file("log-csv.txt");
    dialogs_->queueAnswer(csvPath);
    QVERIFY(saveLogDone());
    addResult("OK TARGET:1.25 text line");
    const QString textPath = file("log-text.txt");
    dialogs_->queueAnswer(textPath);
    QVERIFY(saveLogDone());

    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(savedDefault);

    const QList<QByteArray> csv = readAll(csvPath).split('\n');
    QCOMPARE(csv.size(), 5);   // header, three rows, nothing after the last line feed
    QCOMPARE(csv[1], QByteArray::fromStdString(kFirst) + ",2,1234,65535" + QByteArray(",0").repeated(68)
                         + ",2,7,360" + QByteArray(",0").repeated(68));
    // Rows keep the length of their record: 34 fields fill the header's 176 columns.
    QCOMPARE(csv[2].count(','), 30 + 142);
    QCOMPARE(csv[3].count(','), 175);
    const QList<QByteArray> text = readAll(textPath).split('\n');
    QCOMPARE(text.size(), 5);
    QVERIFY(text[1].startsWith("BC: B7 OK  PR:1  NXD-R20"));
    // The locale's date and time stand after the angle: digits and separators, no comma.
    const QByteArray dateTime = text[1].mid(text[1].indexOf("deg ") + 4).trimmed();
    QVERIFY(!dateTime.isEmpty());
    QVERIFY2(!dateTime.contains(','), dateTime.constData());

    keepSample(csvPath, QStringLiteral("results-log-csv.txt"));
    keepSample(textPath, QStringLiteral("results-log-text.txt"));
}

QTEST_MAIN(TestLogCommands)
#include "tst_logcommands.moc"
