// SAVE TO FILE and OPEN FILE as the user meets them: which boxes appear, in which order, what
// ends up on disk and in the records. A save must never cost the user the file they had, and
// an open that fails must leave the configuration as it was.

#include "support_qtufiles.h"
#include "core/support_fullfile.h"

#include "app/FileCommands.h"
#include "core/DialogService.h"
#include "files/QtuRecords.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qtutest;
using Kind = ScriptedDialogService::Kind;

namespace {

const QString kFilter = "qtu files (*.qtu)";
const QString kLoaded = "Setup file loaded correctly.";
const QString kSaved = "Setup file saved correctly.";
const QString kNotAQtuFile = "The file selected does not appear to be a proper QTU file.";
// Expected when a file has an accepted length but its key leads to no conversion, as with key 4,
// or with key 0 at 13024 bytes.
const QString kConversionFailed =
    "This QTU file comes from an older version of the Drivon.\nConversion was attempted and failed.";
const QString kCombination =
    "Warning: Invalid REMOTE PRG - REMOTE SEQ - VELX - BARCODE combination loaded.\nThose "
    "parameter will be truned off to prevent the defining of an invalid configuration.\nThe "
    "remaining parameters like Torques, Angles, Speeds, etc. will be kept as loaded.";
const QString kConverted =
    "This QTU file comes from an older version of the Drivon.\nThe data was loaded and converted, "
    "please save the converted file.\nIf you do not wish to convert the data, please use the "
    "appropriate Tessel software version for your controller version:\n"
    "Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36\nTessel v1.6 - QTU v35\n"
    "Tessel v1.5 - QTU v34 and v33\nTessel v1.2 - QTU v32 and prior";

// One expected dialog call. For the file choosers the text member holds the filter, because the
// scripted service records the filter where a message box has its text.
struct Box {
    Kind kind;
    QString title;
    QString text;
};

// Turns the recorded calls into one line each, with the kind as its enum number, so that a failed
// check shows the whole dialog sequence and not just the entry that differed.
QString describe(const std::vector<ScriptedDialogService::Call> &calls)
{
    QStringList lines;
    for (const auto &c : calls)
        lines << QString("%1 | %2 | %3").arg(int(c.kind)).arg(c.title, c.text);
    return lines.join('\n');
}

} // namespace

// Each test sets up the records in memory and files in a temporary folder, queues answers for the
// choosers, runs a command and then checks three things: the recorded dialog calls, the bytes on
// disk and the records. A chooser with no queued answer counts as cancelled, so a test must queue
// one answer for each chooser it wants accepted, in the order they open.
class TestFileCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWritesTheWholeConfiguration();
    void aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten();
    void downloadedKeyNineIsSavedAsTen();
    void unsavedEditGoesIntoTheShownProgramOnly();
    void saveRefusesBeforeAnyDialog_data();
    void saveRefusesBeforeAnyDialog();
    void cancelLeavesNoFileAndNoMessage();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();

    void openRefusesAndChangesNothingButTheKey_data();
    void openRefusesAndChangesNothingButTheKey();
    void openCancelledChangesNothing();
    void hugeOrEndlessFileIsRefusedUnread();
    void unreadableFileIsReported_data();
    void unreadableFileIsReported();
    void openReadsTheCurrentLayout_data();
    void openReadsTheCurrentLayout();
    void openWarnsInOrder();
    void combinationWarningThenFailureChangesNothing();
    void openThenSaveWritesBackWhatItRead();
    void olderFileIsConvertedAndOfferedForSaving();
    void olderKeyAtTheOlderLengthGoesToTheOlderReader_data();
    void olderKeyAtTheOlderLengthGoesToTheOlderReader();
    void buttonCommandsUseTheEditorSet();

private:
    std::vector<ScriptedDialogService::Call> run(void (*command)(const FileCommandsEditor &));
    void expectCalls(const std::vector<Box> &boxes);
    QString path(const QString &name) const { return dir_->filePath(name); }

    std::shared_ptr<ScriptedDialogService> dialogs_;
    // Replaced in init(), which deletes the previous folder with all its files, so each test
    // starts with an empty one.
    std::unique_ptr<QTemporaryDir> dir_;
    // Counts editor refreshes over all run() calls of one test; dialogs_->clear() does not reset
    // it.
    int refreshes_ = 0;
};

// QtTest calls this before each test function. The records are global, so they must be reset here
// or one test's edits would reach the next. After the reset, slot 0 holds key 8, which the refusal
// tests rely on to see that a file's key was not taken.
void TestFileCommands::init()
{
    dialogs_ = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs_);
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    resetRecords();
    refreshes_ = 0;
}

void TestFileCommands::cleanup()
{
    setDialogService(nullptr);
}

// Runs a command with the headless editor, whose refresh is wrapped to be counted. The returned
// list holds everything recorded since the last clear(), not just the calls of this run.
std::vector<ScriptedDialogService::Call> TestFileCommands::run(void (*command)(const FileCommandsEditor &))
{
    FileCommandsEditor editor = fileCommands_headlessEditor();
    // Copied before editor.refresh is replaced. The lambda calls this copy, so the real refresh
    // still happens and the editor texts follow the records; calling through editor.refresh
    // instead would make the lambda call itself.
    auto refresh = editor.refresh;
    editor.refresh = [this, refresh] {
        ++refreshes_;
        refresh();
    };
    command(editor);
    return dialogs_->calls();
}

// Checks the complete sequence, so an extra or missing box fails as well as a wrong one. A failed
// check here returns from this helper only: the test is marked as failed, but its own next lines
// still run.
void TestFileCommands::expectCalls(const std::vector<Box> &boxes)
{
    const auto calls = dialogs_->calls();
    // The sizes must match first, since the loop uses the index of boxes to reach into calls.
    QVERIFY2(calls.size() == boxes.size(), qPrintable(describe(calls)));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QVERIFY2(calls[i].kind == boxes[i].kind, qPrintable(describe(calls)));
        QCOMPARE(calls[i].title, boxes[i].title);
        QCOMPARE(calls[i].text, boxes[i].text);
    }
}

// ---- save --------------------------------------------------------------------------------

void TestFileCommands::saveWritesTheWholeConfiguration()
{
    dialogs_->queueAnswer(path("setup.qtu"));
    run(tessel_SaveUsbFile);
    expectCalls({{Kind::SaveFile, "Save As", kFilter}, {Kind::Info, "OK", kSaved}});
    QCOMPARE(dialogs_->calls()[0].suffix, QString("qtu"));

    const QByteArray saved = readFile(path("setup.qtu"));
    QCOMPARE(saved.size(), 15072);
    // The key is the first two bytes, low byte first: 0A 00 is 10.
    QCOMPARE(saved.left(2), QByteArray::fromHex("0A00"));
    // The description lies 146 bytes into a program block. The explicit length of 10 makes the
    // closing zero byte part of the comparison: 9 characters and the zero.
    QCOMPARE(saved.mid(prgBlock(1) + 146, 10), QByteArray("Program 1\0", 10));
    // Hidden files are listed too, so a temporary file left behind by the save would show up here.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setup.qtu"});
}

// The file is written and takes its name, but its folder cannot be put on the disk: the box says
// the file was written (and why the folder was not), not that the setup was not saved.
void TestFileCommands::aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten()
{
    dialogs_->queueAnswer(path("setup.qtu"));
    {
        // The braces limit this object to the save itself; it is destroyed before the file is read
        // back and checked.
        const DiskThatCannotWriteBack disk(false, true);
        run(tessel_SaveUsbFile);
    }
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, Kind::Error);
    QVERIFY2(!calls[1].text.contains("not saved") && calls[1].text.contains("was written"), qPrintable(calls[1].text));
    QCOMPARE(readFile(path("setup.qtu")).size(), 15072);
}

// Keys 9 and 10 are both read with the current layout, but a save always writes 10. It also puts
// 10 into slot 0, so the records agree with the file just written.
void TestFileCommands::downloadedKeyNineIsSavedAsTen()
{
    opts_Options.arrayValue[0] = ParamValue(9);
    dialogs_->queueAnswer(path("setup.qtu"));
    run(tessel_SaveUsbFile);
    QCOMPARE(readFile(path("setup.qtu")).left(2), QByteArray::fromHex("0A00"));
    QVERIFY(opts_Options.arrayValue[0] == ParamValue(10));
}

void TestFileCommands::unsavedEditGoesIntoTheShownProgramOnly()
{
    // The shown program is a number counted from 1, while progs_Programs counts from 0: program 5
    // is index 4.
    progs_CurrentProgramUpdVar->set("5");
    progs_Programs[4].LoadAllValues();
    progsdict_TorqueTargDict.updateVar->set("1.5");   // typed, never stored

    dialogs_->queueAnswer(path("setup.qtu"));
    run(tessel_SaveUsbFile);
    const QByteArray saved = readFile(path("setup.qtu"));
    // The typed 1.5 Nm is stored as 150 cNm, which is 0x96. The first two bytes of a torque are
    // whole cNm and the next two are ten-thousandths of a cNm, each low byte first.
    QCOMPARE(saved.mid(prgBlock(5), 4), QByteArray::fromHex("96000000"));   // 150 cNm
    QCOMPARE(saved.mid(prgBlock(1), 4), QByteArray::fromHex("32000000"));   // untouched 0.5 Nm
    QVERIFY(progs_Programs[4].valuesArray[0] == UtilityValue(std::int64_t(150)));
    QVERIFY(progs_Programs[0].valuesArray[0] == UtilityValue(std::int64_t(50)));
}

// Each row makes one change that prevents a save and gives the exact message expected. The edits
// are wrapped in std::function explicitly because a data column takes only its declared type, and
// a bare lambda has a type of its own.
void TestFileCommands::saveRefusesBeforeAnyDialog_data()
{
    QTest::addColumn<std::function<void()>>("edit");
    QTest::addColumn<QString>("text");

    // The second barcode has 14 zero characters after it, as a barcode read from a file does,
    // since it fills its 16-byte field. The two must still count as the same, so the comparison
    // has to ignore the padding.
    QTest::newRow("duplicate barcodes") << std::function<void()>([] {
        progs_Programs[2].valuesArray[45] = QString("A1");
        progs_Programs[4].valuesArray[45] = QString("A1") + QString(14, QChar(0));
    }) << "Error: Programs 3, 5 have the same barcode set.\nSave procedure aborted.";
    QTest::newRow("station name too long") << std::function<void()>([] {
        opts_Options.arrayValue[15] = ParamValue(QString(26, 'S'));
    }) << "Setup file not saved.\nSettings, Station Name: 26 characters, at most 25 fit";
    // The position in the message counts from 1: "Linie " takes six characters, so the next one is
    // at 7.
    QTest::newRow("station name not ISO 8859-1") << std::function<void()>([] {
        opts_Options.arrayValue[15] = ParamValue(QString::fromUtf8("Linie \u0141"));
    }) << "Setup file not saved.\nSettings, Station Name: character U+0141 at position 7 is not in ISO 8859-1";
    // 256 is the first value past one byte. Program 64 is the last one, so the check has to reach
    // the end of the list.
    QTest::newRow("option outside a byte") << std::function<void()>([] {
        progs_Programs[63].valuesArray[44] = std::int64_t(256);
    }) << "Setup file not saved.\nProgram 64, Serial Print: 256 does not fit in one byte (0 to 255)";
    // Sequence index 3 is named D and step index 0 is named step 1 in the message.
    QTest::newRow("link time outside a byte") << std::function<void()>([] {
        seqs_Sequences[3].prgSeqsLinkTime[0] = 1000;
    }) << "Setup file not saved.\nSequence D, step 1 link time: 1000 does not fit in one byte (0 to 255)";
    // There are 64 programs, so 65 names none, and the shown program cannot be stored before the
    // save.
    QTest::newRow("no program shown") << std::function<void()>([] {
        progs_CurrentProgramUpdVar->set("65");
    }) << "Invalid Program Number. Save Current Program failed.";
}

void TestFileCommands::saveRefusesBeforeAnyDialog()
{
    QFETCH(std::function<void()>, edit);
    QFETCH(QString, text);
    // The answer queued below points at this file, so a save that went ahead despite the error
    // would replace its contents and fail the last check.
    QVERIFY(writeFile(path("setup.qtu"), "old"));
    edit();
    dialogs_->queueAnswer(path("setup.qtu"));   // must not be asked for
    run(tessel_SaveUsbFile);
    // The error is the only call allowed, which proves that the checks run before the chooser
    // opens.
    expectCalls({{Kind::Error, "Error", text}});
    QCOMPARE(readFile(path("setup.qtu")), QByteArray("old"));
}

void TestFileCommands::cancelLeavesNoFileAndNoMessage()
{
    run(tessel_SaveUsbFile);   // no answer queued: the chooser is cancelled
    expectCalls({{Kind::SaveFile, "Save As", kFilter}});
    QVERIFY(QDir(dir_->path()).isEmpty());
}

void TestFileCommands::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("sizeLimit");
    QTest::addColumn<QString>("target");
    QTest::newRow("file-size limit") << true << "setup.qtu";
    QTest::newRow("target is a directory") << false << "folder.qtu";
}

// Covers two ways a save can fail after the user has picked a name. In both, the existing file
// keeps its bytes, an error gives a reason and nothing extra stays in the folder.
void TestFileCommands::failedWriteKeepsTheOldFile()
{
    QFETCH(bool, sizeLimit);
    QFETCH(QString, target);
    const QByteArray old = "the configuration saved last week";
    QVERIFY(writeFile(path("setup.qtu"), old));
    QVERIFY(QDir(dir_->path()).mkdir("folder.qtu"));
    dialogs_->queueAnswer(path(target));

    // The limit makes the write fail half-way, as a full disk would, also when run as root.
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the save can report, so this has to come before the limit is
    // lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (sizeLimit) {
        // Only the soft limit is changed. The hard limit stays as it was, so a process without
        // root rights can raise the soft one again afterwards. At 4096 bytes the limit falls
        // inside the 15072-byte file.
        rlimit small = saved;
        small.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    run(tessel_SaveUsbFile);
    // Put back before any check, because a failed check returns from the function at once and
    // would leave the whole process with the small limit. The signal handler follows, once the
    // limit can no longer be hit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    const auto calls = dialogs_->calls();
    QVERIFY2(calls.size() == 2, qPrintable(describe(calls)));
    QVERIFY(calls[0].kind == Kind::SaveFile);
    QVERIFY2(calls[1].kind == Kind::Error, qPrintable(describe(calls)));
    QCOMPARE(calls[1].title, QString("Error"));
    // The fixed first line is 22 characters long, so a size over 25 means that some reason follows
    // it.
    QVERIFY2(calls[1].text.startsWith("Setup file not saved.\n") && calls[1].text.size() > 25,
             qPrintable(calls[1].text));
    QCOMPARE(readFile(path("setup.qtu")), old);
    QVERIFY(QFileInfo(path("folder.qtu")).isDir());
    // Both entries existed before the save; a third, hidden or not, would be a leftover of the
    // failed write.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"folder.qtu", "setup.qtu"}));
}

// ---- open --------------------------------------------------------------------------------

void TestFileCommands::openRefusesAndChangesNothingButTheKey_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("key");   // slot 0 afterwards
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // This row and the next lie one byte either side of the current length, and the third is one
    // byte short of the older one, so the length has to match exactly.
    QTest::newRow("15071 bytes") << image(10, 15071) << 8 << "File format" << kNotAQtuFile;
    QTest::newRow("15073 bytes") << image(10, 15073) << 8 << "File format" << kNotAQtuFile;
    QTest::newRow("13023 bytes") << image(5, 13023) << 8 << "File format" << kNotAQtuFile;
    QTest::newRow("empty") << QByteArray() << 8 << "File format" << kNotAQtuFile;
    QTest::newRow("key 4") << image(4) << 4 << "File conversion" << kConversionFailed;
    QTest::newRow("key 0, older length") << image(0, 13024) << 0 << "File conversion" << kConversionFailed;
    // Keys 9 and 10 select the current layout whatever the length. Its program blocks reach
    // further than 13024 bytes, so reading stops with an error that names the field where the data
    // ran out.
    QTest::newRow("13024 bytes with key 9") << image(9, 13024) << 9 << "Error"
        << "Error opening QTU file:\nProgram 55, RT Torque Max [Nm]: the file ends at byte 13024, inside this field";
    QTest::newRow("13024 bytes with key 10") << image(10, 13024) << 10 << "Error"
        << "Error opening QTU file:\nProgram 55, RT Torque Max [Nm]: the file ends at byte 13024, inside this field";
}

void TestFileCommands::openRefusesAndChangesNothingButTheKey()
{
    QFETCH(QByteArray, file);
    QFETCH(int, key);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // Values are set in the settings, the programs and the sequences before the snapshot, so a
    // partial load that put other values in these places would be seen in whichever part it
    // touched.
    opts_Options.arrayValue[15] = ParamValue(QString("Before"));
    progs_Programs[10].valuesArray[3] = std::int64_t(777);
    seqs_Sequences[2].enable.fill(true);
    const files_Records before = files_snapshot();

    QVERIFY(writeFile(path("in.qtu"), file));
    dialogs_->queueAnswer(path("in.qtu"));
    run(tessel_OpenQtuFile);

    expectCalls({{Kind::OpenFile, "Open", kFilter}, {Kind::Error, title, text}});
    QVERIFY(sameButKey(files_snapshot(), before));
    QVERIFY(opts_Options.arrayValue[0] == ParamValue(key));
    // The editor must not be refreshed after a failed open, because the programs it shows have not
    // changed.
    QCOMPARE(refreshes_, 0);
}

void TestFileCommands::openCancelledChangesNothing()
{
    const files_Records before = files_snapshot();
    run(tessel_OpenQtuFile);
    expectCalls({{Kind::OpenFile, "Open", kFilter}});
    QVERIFY(sameButKey(files_snapshot(), before));
    // sameButKey leaves slot 0 out, so the key needs a check of its own: a cancelled open must not
    // touch it either.
    QVERIFY(opts_Options.arrayValue[0] == before.settings[0]);
}

void TestFileCommands::hugeOrEndlessFileIsRefusedUnread()
{
    // A sparse file of 4 GiB is not read whole; a device that never ends is not read at all.
    QFile huge(path("huge.qtu"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // The cast is needed because 4 shifted left by 30 is 2 to the power 32, which does not fit in
    // an int. Resizing sets the length without writing that much data.
    QVERIFY(huge.resize(qint64(4) << 30));
    huge.close();
    dialogs_->queueAnswer(path("huge.qtu"));
    run(tessel_OpenQtuFile);
    expectCalls({{Kind::OpenFile, "Open", kFilter}, {Kind::Error, "File format", kNotAQtuFile}});

    // Forgets the calls of the first open, so that expectCalls sees only those of the second.
    dialogs_->clear();
    dialogs_->queueAnswer(QString("/dev/zero"));
    run(tessel_OpenQtuFile);
    expectCalls({{Kind::OpenFile, "Open", kFilter},
                 {Kind::Error, "Error", "Error opening QTU file:\nCannot open \"/dev/zero\": it is not a regular file."}});
}

void TestFileCommands::unreadableFileIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "gone.qtu";
    QTest::newRow("a folder") << "folder.qtu";
    // Opening a pipe for reading normally blocks until some process opens it for writing, so this
    // row would hang if the open did not guard against it.
    QTest::newRow("a named pipe nobody writes to") << "pipe.qtu";
}

// The pipe and the folder are made for every row, and the row only picks which name is opened.
// Each case must end in an error that names the path, with the records and the key untouched.
void TestFileCommands::unreadableFileIsReported()
{
    QFETCH(QString, name);
    QVERIFY(QDir(dir_->path()).mkdir("folder.qtu"));
    const QByteArray fifo = QFile::encodeName(path("pipe.qtu"));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    // Should the open ever wait for a writer, one comes after a while: the test then fails on
    // what was read instead of hanging.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        // Waits up to 10 seconds in steps of 50 ms, looking at done each time, so a normal run
        // ends the thread within about one step.
        for (int waited = 0; !done && waited < 10000; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done) {
            // O_NONBLOCK makes this open fail at once when nobody is reading the pipe, so the
            // thread itself cannot get stuck. If a reader is waiting, the open succeeds and
            // releases it, and the close then gives it the end of the data.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const files_Records before = files_snapshot();
    dialogs_->queueAnswer(path(name));
    run(tessel_OpenQtuFile);
    // done must be set before the join, or the thread would loop for ever. Both come before the
    // checks, since a failed check returns at once and destroying a thread that has not been
    // joined ends the program.
    done = true;
    rescue.join();
    const auto calls = dialogs_->calls();
    QVERIFY2(calls.size() == 2 && calls[1].kind == Kind::Error, qPrintable(describe(calls)));
    QCOMPARE(calls[1].title, QString("Error"));
    QVERIFY2(calls[1].text.startsWith("Error opening QTU file:\nCannot ") && calls[1].text.contains(name),
             qPrintable(calls[1].text));
    QVERIFY(sameButKey(files_snapshot(), before));
    QVERIFY(opts_Options.arrayValue[0] == before.settings[0]);
}

void TestFileCommands::openReadsTheCurrentLayout_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("QTU-1A") << 10;
    QTest::newRow("QTU-1") << 9;
}

void TestFileCommands::openReadsTheCurrentLayout()
{
    QFETCH(int, key);
    QByteArray file = image(key);
    // Byte 202 holds the torque unit, which is settings slot 18. The open also has to pass it on
    // to progs_TorqueLimitInd.
    put(file, 202, {2});                                // lbf.in
    put(file, 114, {'L', 'i', 'n', 'e', ' ', '1'});
    put(file, prgBlock(1), {0x96, 0, 0, 0});           // torque target 150 cNm
    put(file, prgBlock(64) + 146, {'E', 'n', 'd'});
    // Sequence blocks are counted from 0 and program blocks from 1: this is seqs_Sequences[7],
    // while prgBlock(64) is progs_Programs[63].
    put(file, seqBlock(7) + 16, {12});
    QVERIFY(writeFile(path("in.qtu"), file));
    dialogs_->queueAnswer(path("in.qtu"));
    run(tessel_OpenQtuFile);

    expectCalls({{Kind::OpenFile, "Open", kFilter}, {Kind::Info, "OK", kLoaded}});
    // Opening keeps the file's own key, so 9 stays 9 here; only a save turns it into 10.
    QVERIFY(opts_Options.arrayValue[0] == ParamValue(key));
    QVERIFY(opts_Options.arrayValue[18] == ParamValue(2));
    QCOMPARE(progs_TorqueLimitInd.load(), 2);
    // Texts keep the full width of their field, zeros included: 6 characters and 19 zeros make 25.
    QCOMPARE(opts_Options.arrayValue[15].text(), QString("Line 1") + QString(19, QChar(0)));
    QVERIFY(progs_Programs[0].valuesArray[0] == UtilityValue(std::int64_t(150)));
    QVERIFY(progs_Programs[63].valuesArray[48] == UtilityValue(QString("End") + QString(27, QChar(0))));
    QCOMPARE(seqs_Sequences[7].prgSeqs[0], 12);
    // The editor shows the program it showed before, with its new values, in the new unit.
    QCOMPARE(refreshes_, 1);
    // 1.5 Nm times about 8.851 is 13.276 lbf.in, shown with two decimals.
    QCOMPARE(progsdict_TorqueTargDict.updateVar->get(), QString("13.28"));   // 150 cNm in lbf.in
}

// The settings are checked while the file is being read, so that warning comes before the success
// message. Shared barcodes are reported after it and do not stop the open, although the same
// barcodes would stop a save.
void TestFileCommands::openWarnsInOrder()
{
    QByteArray file = image(10);
    put(file, 40, {1});    // a sequence selected while the screw mode is Program
    put(file, 43, {1});
    put(file, prgBlock(3) + 117, {'B', '7'});
    put(file, prgBlock(7) + 117, {'B', '7'});
    QVERIFY(writeFile(path("in.qtu"), file));
    dialogs_->queueAnswer(path("in.qtu"));
    run(tessel_OpenQtuFile);

    expectCalls({{Kind::OpenFile, "Open", kFilter},
                 {Kind::Warning, "Warning", kCombination},
                 {Kind::Info, "OK", kLoaded},
                 {Kind::Warning, "Warning",
                  "Warning: Programs 3, 7 have the same barcode set.\nAn invalid qtu file has been opened"}});
    // The combination is turned off; the barcodes stay as loaded.
    for (int slot : {6, 7, 9, 10, 19})
        QVERIFY2(opts_Options.arrayValue[std::size_t(slot)] == ParamValue(0), qPrintable(QString::number(slot)));
    QVERIFY(progs_Programs[2].valuesArray[45] == UtilityValue(QString("B7") + QString(14, QChar(0))));
}

// Shows that an open works on a copy until all of it has been read: the combination is found in
// the settings and warned about, then the programs run out of bytes and the copy is dropped.
void TestFileCommands::combinationWarningThenFailureChangesNothing()
{
    // Slots 7 and 19 are among those the turn-off sets to 0, so the records hold a choice in them
    // that it would wipe out if it were applied there.
    opts_Options.arrayValue[7] = ParamValue(OPTSDICT_REMOTESEQ_CN3_INTVAL);
    opts_Options.arrayValue[19] = ParamValue(OPTSDICT_SCREWMODE_SEQ_INTVAL);
    const files_Records before = files_snapshot();

    QByteArray file = image(10, 13024);
    put(file, 40, {1});
    QVERIFY(writeFile(path("in.qtu"), file));
    dialogs_->queueAnswer(path("in.qtu"));
    run(tessel_OpenQtuFile);

    const auto calls = dialogs_->calls();
    QVERIFY2(calls.size() == 3, qPrintable(describe(calls)));
    QVERIFY(calls[1].kind == Kind::Warning);
    QCOMPARE(calls[1].text, kCombination);
    QVERIFY(calls[2].kind == Kind::Error);
    // The turn-off was applied to what was being read, not to the records.
    QVERIFY(sameButKey(files_snapshot(), before));
    QVERIFY(opts_Options.arrayValue[7] == ParamValue(OPTSDICT_REMOTESEQ_CN3_INTVAL));
}

void TestFileCommands::openThenSaveWritesBackWhatItRead()
{
    // Program 1 is the one shown, and its values are ones the editor cannot show exactly: a
    // torque with four decimals of cNm, an option outside its list, a description with
    // trailing blanks. Storing the shown program must not change them.
    QByteArray file = image(10);
    // 0x32 is 50 whole cNm and 0x93 is 147 ten-thousandths, so the torque is 50.0147 cNm. Rounding
    // it to what the editor shows and storing that would change the last two bytes.
    put(file, prgBlock(1), {0x32, 0x00, 0x93, 0x00});
    put(file, prgBlock(1) + 141, {5});
    put(file, prgBlock(1) + 146, {'A', 'B', ' ', ' '});
    put(file, prgBlock(1) + 176, {0xE9, 0x03, 0, 0});
    put(file, prgBlock(1) + 180, {5, 0xF4, 0x01, 0xD0, 0x07});
    put(file, prgBlock(2) + 36, {120, 0, 0, 0, 0, 2});
    // 0xE9 is a letter outside ASCII in ISO 8859-1. It must come back as the same single byte.
    put(file, 114, {'S', 't', 'a', 't', 0xE9});
    put(file, seqBlock(0) + 48, {0, 25});
    QVERIFY(writeFile(path("in.qtu"), file));
    dialogs_->queueAnswer(path("in.qtu"));
    run(tessel_OpenQtuFile);
    QCOMPARE(dialogs_->calls().back().text, kLoaded);

    dialogs_->clear();
    dialogs_->queueAnswer(path("out.qtu"));
    run(tessel_SaveUsbFile);
    expectCalls({{Kind::SaveFile, "Save As", kFilter}, {Kind::Info, "OK", kSaved}});
    const QByteArray out = readFile(path("out.qtu"));
    // The sizes are compared first because the loop indexes both arrays by the length of the
    // input. Byte by byte, a failure names the offset and both values.
    QCOMPARE(out.size(), file.size());
    for (int i = 0; i < file.size(); ++i)
        if (out[i] != file[i])
            QFAIL(qPrintable(QString("byte %1: read %2, written %3").arg(i).arg(quint8(file[i])).arg(quint8(out[i]))));
}

// Follows one older file twice through conversion and the save offered after it, first with a
// value the current layout cannot hold, then with that value put right. What the older layout does
// not carry must come from the records.
void TestFileCommands::olderFileIsConvertedAndOfferedForSaving()
{
    QByteArray file = image(7, 13024);
    // This range covers the station name of the current layout at byte 114. The filler must not
    // appear in the result, which shows that the older reader leaves these bytes alone.
    for (int i = 110; i < 200; ++i)
        file[i] = char(0x55);
    put(file, seqBlock(0) + 16, {1, 2, 3});
    put(file, seqBlock(0) + 48, {0, 1, 2, 255});
    put(file, oldPrgBlock(1) + 112, {0x02, 0, 0, 0});
    // Serial print takes four bytes in an older block, low byte first, so 00 01 00 00 is 256. The
    // current layout has one byte for it.
    put(file, oldPrgBlock(2) + 112, {0x00, 0x01, 0, 0});
    QVERIFY(writeFile(path("old.qtu"), file));

    opts_Options.arrayValue[15] = ParamValue(QString("Kept name"));
    // Slots 50 and 54 have no value in the older file. They keep 8 and 720 from the records and
    // come out in the bytes from offset 180 of the new block: 08, then 00 00, then D0 02, which is
    // 720.
    progs_Programs[0].valuesArray[50] = std::int64_t(8);
    progs_Programs[0].valuesArray[54] = std::int64_t(720);

    // A serial print value of 256 has no place in the current layout: the offered save names it.
    dialogs_->queueAnswer(path("old.qtu"));
    run(tessel_OpenQtuFile);
    expectCalls({{Kind::OpenFile, "Open", kFilter},
                 {Kind::Info, "File conversion", kConverted},
                 {Kind::Error, "Error",
                  "Setup file not saved.\nProgram 2, Serial Print: 256 does not fit in one byte (0 to 255)"}});
    QVERIFY(progs_Programs[1].valuesArray[44] == UtilityValue(std::int64_t(256)));
    // The conversion itself went through, so the editor is refreshed even though the save after it
    // was refused.
    QCOMPARE(refreshes_, 1);

    // Put right, the conversion is saved at once in the current layout.
    file[oldPrgBlock(2) + 113] = 0;
    QVERIFY(writeFile(path("old.qtu"), file));
    dialogs_->clear();
    // Two answers are needed now, used in the order the choosers open: the older file first, then
    // the name for the converted one.
    dialogs_->queueAnswer(path("old.qtu"));
    dialogs_->queueAnswer(path("new.qtu"));
    run(tessel_OpenQtuFile);
    expectCalls({{Kind::OpenFile, "Open", kFilter},
                 {Kind::Info, "File conversion", kConverted},
                 {Kind::SaveFile, "Save As", kFilter},
                 {Kind::Info, "OK", kSaved}});

    const QByteArray out = readFile(path("new.qtu"));
    QCOMPARE(out.size(), 15072);
    QCOMPARE(out.left(2), QByteArray::fromHex("0A00"));
    QCOMPARE(out.mid(114, 10), QByteArray("Kept name\0", 10));
    // Link times 0, 1 and 2 are raised to 3 by the conversion, while 255 stays as it is.
    QCOMPARE(out.mid(seqBlock(0) + 48, 5), QByteArray::fromHex("030303FF03"));
    QCOMPARE(out.mid(prgBlock(1) + 112, 1), QByteArray::fromHex("02"));
    QCOMPARE(out.mid(prgBlock(1) + 180, 5), QByteArray::fromHex("080000D002"));
    QCOMPARE(seqs_Sequences[0].enable[2], true);
}

void TestFileCommands::olderKeyAtTheOlderLengthGoesToTheOlderReader_data()
{
    QTest::addColumn<int>("key");
    // 266 is 0x010A, so its low byte alone would read as key 10, the current layout. The row fails
    // if only one byte of the key is looked at.
    QTest::newRow("266") << 266;
    QTest::newRow("5") << 5;
}

void TestFileCommands::olderKeyAtTheOlderLengthGoesToTheOlderReader()
{
    QFETCH(int, key);
    QByteArray file = image(key, files_QTU_OLD_FILE_SIZE);
    // The last block is used because an error in the older block length adds up over the 63 blocks
    // before it and is largest here.
    put(file, oldPrgBlock(64) + 142, {0x21, 0, 0, 0});   // program 64, 33 screws, older block
    put(file, seqBlock(0) + 48, {1});
    QVERIFY(writeFile(path("in.qtu"), file));
    dialogs_->queueAnswer(path("in.qtu"));
    run(tessel_OpenQtuFile);

    // No answer is queued for the save chooser, so the offered save is cancelled without any
    // further box.
    expectCalls({{Kind::OpenFile, "Open", kFilter},
                 {Kind::Info, "File conversion", kConverted},
                 {Kind::SaveFile, "Save As", kFilter}});
    // The key was stored, then the offered save marked the configuration as QTU-1A.
    QVERIFY(opts_Options.arrayValue[0] == ParamValue(10));
    QVERIFY(progs_Programs[63].valuesArray[47] == UtilityValue(std::int64_t(33)));
    QCOMPARE(seqs_Sequences[0].prgSeqsLinkTime[0], 3);
}

// The commands called without an editor use the one given to fileCommands_setEditor. One open and
// one save together must lead to exactly one refresh and one store.
void TestFileCommands::buttonCommandsUseTheEditorSet()
{
    QVERIFY(writeFile(path("in.qtu"), image(10)));
    int stores = 0, refreshes = 0;
    FileCommandsEditor editor;
    editor.shownProgram = [] { return std::optional<int>(2); };
    // Returns true to report the program as stored but changes nothing, so the saved file can be
    // compared with the opened one byte for byte.
    editor.storeShownProgram = [&stores] { ++stores; return true; };
    editor.refresh = [&refreshes] { ++refreshes; };
    fileCommands_setEditor(editor);

    dialogs_->queueAnswer(path("in.qtu"));
    tessel_OpenQtuFile();
    dialogs_->queueAnswer(path("out.qtu"));
    tessel_SaveUsbFile();
    // The editor set above refers to the local counters, so it must be replaced before they go out
    // of scope. That is done ahead of the checks, because a failed check would return and leave it
    // in place.
    fileCommands_setEditor(fileCommands_headlessEditor());

    QCOMPARE(refreshes, 1);
    QCOMPARE(stores, 1);
    QCOMPARE(dialogs_->calls().back().text, kSaved);
    QCOMPARE(readFile(path("out.qtu")), image(10));
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
