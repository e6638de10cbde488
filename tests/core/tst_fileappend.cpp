// Autosaves append one result at a time to a file that another append, of this program or of
// another, may be adding to as well: an append goes in whole or not at all, and a failed one
// never takes out what another one put in. The failure modes here fail for root as well.

#include "core/FileAppend.h"
#include "core/FileSettle.h"
#include "core/FileAppendSeams.h"
#include "core/PosixIoSeams.h"
#include "core/HeldFile.h"
#include "core/support_filehooks.h"
#include "core/support_fullfile.h"
#include "core/support_lockingprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writePlainly(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestFileAppend : public QObject {
    Q_OBJECT

private slots:
    // Appends that take turns here wait as long as a loaded machine may take; the bound's own
    // test sets it back.
    void init() { fileAppend_mostWaitForTurnMs = 600000; }
    void cleanup() { fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS; }
    void appendsWhole();
    void failedAppendLeavesTheFileAsItWas_data();
    void failedAppendLeavesTheFileAsItWas();
    void anAppendThatCannotBeCutBackSaysSo();
    void anAppendThroughALinkMakesTheFileItNames();
    void aCloseThatFailsCutsBackTheFileThatWasWritten_data();
    void aCloseThatFailsCutsBackTheFileThatWasWritten();
    void appendsToOneFileTakeTurns();
    void aFailedAppendThroughALinkRemovesTheFileItMade();
    void aCutBackNeverLengthensAFileShortenedMeanwhile();
    void aFileThatCannotBeKeptForTheCutBackSaysWhy();
    void appendsToDifferentFilesDoNotWaitForEachOther();
    void aFileThatCannotBeCutBackSaysSoForAnyUser();
    void aFailedAppendKeepsWhatAnotherAppendPutIn_data();
    void aFailedAppendKeepsWhatAnotherAppendPutIn();
    void aFailedAppendKeepsWhatAnotherProgramPutIn();
    void anAppendThatKeepsFindingAnotherFileFails();
    void anotherProgramsLockHoldsAnAppendNoLongerThanItsBound_data();
    void anotherProgramsLockHoldsAnAppendNoLongerThanItsBound();
    void aLockLetGoWhileTheAppendWaitsLetsItIn();
    void anAppendIsOnTheDiskBeforeItCountsAsDone_data();
    void anAppendIsOnTheDiskBeforeItCountsAsDone();
    void onlyARegularFileIsAppendedTo_data();
    void onlyARegularFileIsAppendedTo();
    void aTurnAtTheFileDoesWhatItsTextCallsFor_data();
    void aTurnAtTheFileDoesWhatItsTextCallsFor();
    void anAppendWaitingForAReplaceGoesIntoTheNewFile();
    void aWriteLetsGoOfEveryDeletedHeldFileFirst();
    void aFileRenamedOverTheNameWhileJudgedIsJudgedAnew();
    void aRewrittenFileIsOnTheDiskBeforeItTakesTheName();
};

void TestFileAppend::appendsWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "first\n"), std::nullopt);
    QCOMPARE(appendToFileWhole(path, "second\n"), std::nullopt);
    QCOMPARE(readAll(path), QByteArray("first\nsecond\n"));

    const auto failure = appendToFileWhole(dir.filePath("no/such/dir/log.txt"), "x");
    QVERIFY(failure);
    QVERIFY2(failure->reason.contains("no/such/dir/log.txt"), qPrintable(failure->reason));
    QVERIFY(failure->notPutBack.isEmpty());
    QCOMPARE(failure->text(), failure->reason);
}

void TestFileAppend::failedAppendLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QByteArray>("before");   // empty: no file before the append
    QTest::newRow("a file that holds results") << QByteArray("result 1\nresult 2\n");
    QTest::newRow("no file yet") << QByteArray();
}

// The disk fills up in the middle of an append: the part that went in is taken out again, so
// that the next append after it does not follow a torn record.
void TestFileAppend::failedAppendLeavesTheFileAsItWas()
{
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    if (!before.isEmpty())
        QCOMPARE(appendToFileWhole(path, before), std::nullopt);

    const QByteArray record(3000, 'r');
    const auto failure = withFileSizeLimit(rlim_t(before.size() + 1000), [&] { return appendToFileWhole(path, record); });
    QVERIFY(failure);
    QVERIFY2(failure->reason.contains(path), qPrintable(failure->reason));
    QVERIFY2(failure->notPutBack.isEmpty(), qPrintable(failure->notPutBack));
    if (before.isEmpty())
        QVERIFY(!QFileInfo::exists(path));
    else
        QCOMPARE(readAll(path), before);

    QCOMPARE(appendToFileWhole(path, record), std::nullopt);
    QCOMPARE(readAll(path), before + record);
}

// A file that only takes appends (its append-only attribute set) cannot be cut back: the
// failure says that the file's end may hold part of what was being added.
void TestFileAppend::anAppendThatCannotBeCutBackSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);
    const AppendOnlyFile appendOnly(path);
    if (!appendOnly.isSet())
        QSKIP("the append-only attribute cannot be set here (it needs root and a file system that has it)");

    const auto failure = withFileSizeLimit(rlim_t(9 + 1000), [&] { return appendToFileWhole(path, QByteArray(3000, 'r')); });
    QVERIFY(failure);
    QVERIFY2(failure->notPutBack.contains(path), qPrintable(failure->notPutBack));
    QVERIFY2(failure->notPutBack.contains("could not be put back"), qPrintable(failure->notPutBack));
    QCOMPARE(failure->text(), failure->reason + "\n" + failure->notPutBack);
}

namespace {

// A folder with "log.txt", a link to "kept/log.txt", which is not there yet.
struct LinkToAFileNotThereYet {
    QTemporaryDir dir;
    QString target = dir.filePath("kept/log.txt");
    QString link = dir.filePath("log.txt");

    bool isSet() const { return dir.isValid() && QDir(dir.path()).mkdir("kept") && QFile::link(target, link); }
};

} // namespace

// An autosave file chosen as a link to a file that is not there yet (a log kept elsewhere):
// the append makes the file the link names, and the link stays a link.
void TestFileAppend::anAppendThroughALinkMakesTheFileItNames()
{
    LinkToAFileNotThereYet linked;
    QVERIFY(linked.isSet());
    const QString &target = linked.target;
    const QString &link = linked.link;

    QCOMPARE(appendToFileWhole(link, "result 1\n"), std::nullopt);
    QCOMPARE(appendToFileWhole(link, "result 2\n"), std::nullopt);
    QCOMPARE(readAll(target), QByteArray("result 1\nresult 2\n"));
    QVERIFY(QFileInfo(link).isSymLink());
}

namespace {

// What happens to the path while a failing close is under way.
struct CloseMeanwhile {
    QString path;
    QByteArray replacement;   // a file put at the path meanwhile; none when empty
};
CloseMeanwhile closeMeanwhile;

// A close that fails once the bytes went in, as a network file system's may; before it fails,
// another file may take the path.
int failingClose(int fd)
{
    ::close(fd);
    if (!closeMeanwhile.replacement.isEmpty()) {
        const QString other = closeMeanwhile.path + ".other";
        QFile f(other);
        if (f.open(QIODevice::WriteOnly))
            f.write(closeMeanwhile.replacement);
        f.close();
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(closeMeanwhile.path).constData());
    }
    errno = EIO;
    return -1;
}

} // namespace

void TestFileAppend::aCloseThatFailsCutsBackTheFileThatWasWritten_data()
{
    QTest::addColumn<QByteArray>("before");        // empty: no file before the append
    QTest::addColumn<QByteArray>("replacement");   // a file put at the path meanwhile
    const QByteArray results("result 1\nresult 2\n");
    QTest::newRow("nothing else at the path") << results << QByteArray();
    QTest::newRow("a longer file put there meanwhile") << results << QByteArray(200, 'L');
    QTest::newRow("a shorter file put there meanwhile") << results << QByteArray("short\n");
    QTest::newRow("the append made the file, and it is gone") << QByteArray() << QByteArray();
    QTest::newRow("the append made the file, and another took its name") << QByteArray() << QByteArray("other\n");
}

// The bytes went in, but the close says they may not all have reached the disk: the file that
// was written is cut back through its own descriptor, never by name, and only ever shortened. A
// file put at the path meanwhile is left exactly as it is.
void TestFileAppend::aCloseThatFailsCutsBackTheFileThatWasWritten()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, replacement);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    const QString sameFile = dir.filePath("same-file.txt");   // a second name of the file written
    if (!before.isEmpty()) {
        QCOMPARE(appendToFileWhole(path, before), std::nullopt);
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(sameFile).constData()) == 0);
    }

    closeMeanwhile = {path, replacement};
    fileAppend_close = failingClose;
    const auto failure = appendToFileWhole(path, QByteArray(3000, 'r'));
    fileAppend_close = ::close;

    QVERIFY(failure);
    QVERIFY2(failure->reason.contains("Input/output error"), qPrintable(failure->reason));
    QVERIFY2(failure->notPutBack.isEmpty(), qPrintable(failure->notPutBack));
    if (!before.isEmpty())
        QCOMPARE(readAll(sameFile), before);
    if (!replacement.isEmpty())
        QCOMPARE(readAll(path), replacement);
    else if (!before.isEmpty())
        QCOMPARE(readAll(path), before);
    else
        QVERIFY(!QFileInfo::exists(path));
}

// Two appends of the program to one file (the log and the curves autosave set to one file):
// while one fails again and again on a full disk and is cut back, every block the other reports
// appended is in the file, whole, once.
void TestFileAppend::appendsToOneFileTakeTurns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("autosave.csv");
    constexpr int blocks = 300;
    const QByteArray tooBig(128 * 1024, 'x');

    const auto [appended, inFile] = withFileSizeLimit(64 * 1024, [&] {
        std::atomic<bool> done{false};
        std::thread failing([&] {
            while (!done)
                appendToFileWhole(path, tooBig);
        });
        QByteArray reported;
        for (int i = 0; i < blocks; ++i) {
            const QByteArray block = QByteArray("block ") + QByteArray::number(i) + QByteArray(40, '.') + '\n';
            if (!appendToFileWhole(path, block))
                reported += block;
        }
        done = true;
        failing.join();
        return std::make_pair(reported, readAll(path));
    });
    QCOMPARE(inFile, appended);
    QCOMPARE(appended.count('\n'), blocks);
}

// A link to a file not there yet, and the append fails (a full disk): the file it made goes
// again, and the link stays as it was.
void TestFileAppend::aFailedAppendThroughALinkRemovesTheFileItMade()
{
    LinkToAFileNotThereYet linked;
    QVERIFY(linked.isSet());
    const QString &target = linked.target;
    const QString &link = linked.link;

    const auto failure = withFileSizeLimit(1000, [&] { return appendToFileWhole(link, QByteArray(3000, 'r')); });
    QVERIFY(failure);
    QVERIFY2(failure->notPutBack.isEmpty(), qPrintable(failure->notPutBack));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(entries(linked.dir.filePath("kept")), QStringList());
}

namespace {

QString shortenedMeanwhile;

// A close that fails once the bytes went in, after another program has cut the file short.
int closeAfterTheFileWasShortened(int fd)
{
    ::truncate(QFile::encodeName(shortenedMeanwhile).constData(), 4);
    ::close(fd);
    errno = EIO;
    return -1;
}

} // namespace

// The cut-back only ever shortens: a file another program shortened while the append was under
// way is not padded out to its length before (with zeros) again.
void TestFileAppend::aCutBackNeverLengthensAFileShortenedMeanwhile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\nresult 2\n"), std::nullopt);

    shortenedMeanwhile = path;
    fileAppend_close = closeAfterTheFileWasShortened;
    const auto failure = appendToFileWhole(path, QByteArray(3000, 'r'));
    fileAppend_close = ::close;

    QVERIFY(failure);
    QCOMPARE(readAll(path), QByteArray("resu"));
}

namespace {

// The lowest descriptor the process can open now.
int lowestFreeDescriptor()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

} // namespace

// No second descriptor can be had to cut the file back through (the process is out of them),
// and the close then fails: the failure names the close's reason, and why the file could not be
// put back (no "Bad file descriptor" of a descriptor that never was).
void TestFileAppend::aFileThatCannotBeKeptForTheCutBackSaysWhy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    // The append's own descriptor fits; a second one does not.
    few.rlim_cur = rlim_t(lowestFreeDescriptor() + 1);
    closeMeanwhile = {path, {}};
    fileAppend_close = failingClose;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &few), 0);
    const auto failure = appendToFileWhole(path, QByteArray(3000, 'r'));
    setrlimit(RLIMIT_NOFILE, &saved);
    fileAppend_close = ::close;

    QVERIFY(failure);
    QVERIFY2(failure->reason.contains("Input/output error"), qPrintable(failure->reason));
    QVERIFY2(failure->notPutBack.contains("Too many open files"), qPrintable(failure->notPutBack));
    QVERIFY2(!failure->text().contains("Bad file descriptor"), qPrintable(failure->text()));
}

namespace {

// A close that holds its append until another append, to another file, has ended (or a long
// bound has passed: the verdict is whether the other one ended first, not how fast).
std::atomic<bool> heldInItsClose{false};
std::atomic<bool> otherAppendEnded{false};
std::atomic<bool> otherEndedFirst{false};

int closeWaitingForTheOther(int fd)
{
    heldInItsClose = true;
    for (int i = 0; i < 30000 && !otherAppendEnded; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    otherEndedFirst = otherAppendEnded.load();
    return ::close(fd);
}

} // namespace

// An append held up in its file (a hung network file system) holds up no append to another
// file.
void TestFileAppend::appendsToDifferentFilesDoNotWaitForEachOther()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString slow = dir.filePath("slow.txt");
    const QString other = dir.filePath("other.txt");
    QCOMPARE(appendToFileWhole(slow, "a\n"), std::nullopt);

    heldInItsClose = false;
    otherAppendEnded = false;
    otherEndedFirst = false;
    fileAppend_close = closeWaitingForTheOther;
    std::thread held([&] { appendToFileWhole(slow, "b\n"); });
    // Only once the held append is inside its close may the other one close as usual.
    QVERIFY(QTest::qWaitFor([] { return heldInItsClose.load(); }, 30000));
    fileAppend_close = ::close;
    QCOMPARE(appendToFileWhole(other, "c\n"), std::nullopt);
    otherAppendEnded = true;
    held.join();
    QVERIFY(otherEndedFirst);
    QCOMPARE(readAll(other), QByteArray("c\n"));
    QCOMPARE(readAll(slow), QByteArray("a\nb\n"));
}

// A file whose cut-back is refused (as one that only takes appends): the failure says that its
// end may hold part of what was being added, for any user.
void TestFileAppend::aFileThatCannotBeCutBackSaysSoForAnyUser()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);
    const NoCutBack noCutBack;
    const auto failure = withFileSizeLimit(rlim_t(9 + 1000), [&] { return appendToFileWhole(path, QByteArray(3000, 'r')); });
    QVERIFY(failure);
    QVERIFY2(failure->notPutBack.contains(QLatin1Char('"') + path + "\" could not be put back as it was"),
             qPrintable(failure->notPutBack));
    QVERIFY2(failure->notPutBack.contains("Operation not permitted"), qPrintable(failure->notPutBack));
}

void TestFileAppend::aFailedAppendKeepsWhatAnotherAppendPutIn_data()
{
    QTest::addColumn<bool>("otherGetsInFirst");
    // The failing append made the file; the other one appends to it before the failing one's turn.
    QTest::newRow("another append before the failed one's turn") << true;
    // The other one opened the file the failing append made and waits for its turn while the
    // failing one removes the file again.
    QTest::newRow("another append waiting while the failed one removes its file") << false;
}

void TestFileAppend::aFailedAppendKeepsWhatAnotherAppendPutIn()
{
    QFETCH(bool, otherGetsInFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    std::optional<FileAppendFailure> otherResult = FileAppendFailure{"not run", {}};
    std::thread otherThread;
    std::optional<FileAppendFailure> failed;
    {
        // The failing append's close is the second one when the other gets in first, else the first.
        CloseFailsAt closeFails(otherGetsInFirst ? 1 : 0);
        if (otherGetsInFirst) {
            AtStep at(FileAppendStep::Opened, [&] { otherResult = appendToFileWhole(path, "other row\n"); });
            failed = appendToFileWhole(path, "failed row\n");
        } else {
            std::atomic<bool> otherOpened{false};
            AtStep at(FileAppendStep::InTurn, [&] {
                // The other append opens the file and then waits for this one's turn to end.
                fileAppend_step = [](FileAppendStep, const QString &) {};
                otherThread = std::thread([&] {
                    otherResult = appendToFileWhole(path, "other row\n");
                });
                // Its open is before it waits; give it that much (the verdict holds either way).
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                otherOpened = true;
            });
            failed = appendToFileWhole(path, "failed row\n");
            QVERIFY(otherOpened);
            CloseFailsAt::closesLeft = -1;   // the other append's close goes through
            otherThread.join();
        }
    }
    QVERIFY(failed);
    QVERIFY2(!otherResult, qPrintable(otherResult ? otherResult->text() : QString()));
    // Reported appended, so in the file the name leads to, whole and once.
    QCOMPARE(readAll(path), QByteArray("other row\n"));
}

namespace {

// A close that holds its append, once its bytes are in, until the test lets it go, and then
// fails, as a network file system's may: the append cuts its file back meanwhile.
std::atomic<bool> inTheHeldClose{false};
std::atomic<bool> letTheCloseFail{false};

int closeHeldThenFailing(int fd)
{
    inTheHeldClose = true;
    for (int i = 0; i < 60000 && !letTheCloseFail; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
    errno = EIO;
    return -1;
}

} // namespace

// Two copies of Tessel autosave to one shared log. One's append fails at its close and cuts the
// file back while the other program appends: the other waits until the failed one has put the
// file back, so its row, reported appended, is in the file.
void TestFileAppend::aFailedAppendKeepsWhatAnotherProgramPutIn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shared.log");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);

    inTheHeldClose = false;
    letTheCloseFail = false;
    fileAppend_close = closeHeldThenFailing;
    std::optional<FileAppendFailure> failed;
    std::thread failing([&] { failed = appendToFileWhole(path, "failed row\n"); });
    const auto release = qScopeGuard([&] {
        letTheCloseFail = true;
        if (failing.joinable())
            failing.join();
        fileAppend_close = ::close;
    });
    QVERIFY(QTest::qWaitFor([] { return inTheHeldClose.load(); }, 60000));

    QProcess other;
    other.start(QStringLiteral(TESSEL_APPEND_HELPER), {QStringLiteral("--wait-ms"), QStringLiteral("600000"),
                                                      QStringLiteral("--say-opened"), path,
                                                      QStringLiteral("the other program's row")});
    QVERIFY(other.waitForStarted(60000));
    // It has opened the file and waits for its turn.
    QVERIFY(QTest::qWaitFor([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(other.readLine(), QByteArray("opened\n"));
    letTheCloseFail = true;
    failing.join();
    QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(60000));

    QVERIFY(failed);
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(other.readAllStandardOutput(), QByteArray("appended\n"));
    QCOMPARE(readAll(path), QByteArray("result 1\nthe other program's row\n"));
}

// Every time the append has opened its file another program replaces the file at the name: the
// append never writes into a file the name no longer leads to, and after its re-opens it fails
// and says so. The files put there keep what they hold.
void TestFileAppend::anAppendThatKeepsFindingAnotherFileFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);
    static QString replaced;
    replaced = path;
    fileAppend_step = [](FileAppendStep step, const QString &) {
        if (step != FileAppendStep::Opened)
            return;
        QFile f(replaced + QStringLiteral(".other"));
        if (f.open(QIODevice::WriteOnly))
            f.write("another program's file\n");
        f.close();
        ::rename(QFile::encodeName(replaced + QStringLiteral(".other")).constData(), QFile::encodeName(replaced).constData());
    };
    const auto failure = appendToFileWhole(path, "result 2\n");
    fileAppend_step = nullptr;
    QVERIFY(failure);
    QVERIFY2(failure->reason.contains(path), qPrintable(failure->reason));
    QCOMPARE(readAll(path), QByteArray("another program's file\n"));
    QCOMPARE(entries(dir.path()), QStringList{"log.txt"});
}

void TestFileAppend::anotherProgramsLockHoldsAnAppendNoLongerThanItsBound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("waits");   // FileAppendWait::ForTurn, else Briefly
    for (const bool waits : {true, false}) {
        const QByteArray how = waits ? ", waiting for its turn" : ", a window's append";
        QTest::newRow("a POSIX record lock" + how) << "posix" << waits;
        QTest::newRow("an open file description lock" + how) << "ofd" << waits;
    }
}

// Another program holds the autosaved file locked and never lets go: the append gives up after
// its bound (3 s: not at once, nor much later), or within its short bound for a window's append
// (never the polling's bound), with the file as it was, naming the file and that another program
// holds it, so that the fall-back file can take the result and the polling goes on. It keeps no
// descriptor open. An append that does not end fails the test after 30 s, not at the watchdog.
void TestFileAppend::anotherProgramsLockHoldsAnAppendNoLongerThanItsBound()
{
    QFETCH(QString, kind);
    QFETCH(bool, waits);
    // A window's append that waited at all would now wait ten minutes.
    fileAppend_mostWaitForTurnMs = waits ? FILEAPPEND_MOST_WAIT_FOR_TURN_MS : 600000;
    const auto bound = qScopeGuard([] { fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS; });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);
    LockingProgram other(kind, path);
    QVERIFY(other.holdsTheLock());
    const int descriptors = openDescriptors();
    std::optional<FileAppendFailure> failure;
    std::atomic<bool> done = false;
    std::chrono::steady_clock::duration took{};
    std::thread append([&] {
        const auto start = std::chrono::steady_clock::now();
        failure = appendToFileWhole(path, "result 2\n", waits ? FileAppendWait::ForTurn : FileAppendWait::Briefly);
        took = std::chrono::steady_clock::now() - start;
        done = true;
    });
    // Whatever fails below: the lock goes, so that the append ends, before the thread is joined.
    const auto end = qScopeGuard([&] {
        other.process.closeWriteChannel();
        append.join();
    });
    QVERIFY2(QTest::qWaitFor([&] { return done.load(); }, 30000), "the append still waits after 30 s");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    if (waits)
        QVERIFY2(ms >= FILEAPPEND_MOST_WAIT_FOR_TURN_MS, qPrintable(QString::number(ms)));
    QVERIFY(failure);
    QVERIFY2(failure->reason.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(failure->reason));
    QVERIFY2(failure->reason.contains("another program holds it locked"), qPrintable(failure->reason));
    QCOMPARE(failure->notPutBack, QString());
    QCOMPARE(readAll(path), QByteArray("result 1\n"));
    QCOMPARE(openDescriptors(), descriptors);
}

// A lock another program lets go while the append waits for its turn: the append goes in then.
void TestFileAppend::aLockLetGoWhileTheAppendWaitsLetsItIn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);
    LockingProgram other(QStringLiteral("posix"), path);
    QVERIFY(other.holdsTheLock());
    const AtStep letGo(FileAppendStep::Opened, [&other] { other.process.closeWriteChannel(); });
    QCOMPARE(appendToFileWhole(path, "result 2\n"), std::nullopt);
    QCOMPARE(readAll(path), QByteArray("result 1\nresult 2\n"));
}

void TestFileAppend::anAppendIsOnTheDiskBeforeItCountsAsDone_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("fileSyncFailing");
    QTest::addColumn<bool>("folderSyncFailing");
    QTest::addColumn<bool>("appended");
    QTest::newRow("the data cannot be synced") << true << true << false << false;
    QTest::newRow("a new file's data cannot be synced") << false << true << false << false;
    QTest::newRow("a new file's name cannot be synced") << false << false << true << false;
    // No name was given: nothing of the folder to put on the disk.
    QTest::newRow("the folder of a file already there") << true << false << true << true;
}

// An append reports success only once its bytes, and the name of a file it made, are on the
// disk; a sync that fails fails the append and leaves the file as it was (a file the append made
// goes again).
void TestFileAppend::anAppendIsOnTheDiskBeforeItCountsAsDone()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, fileSyncFailing);
    QFETCH(bool, folderSyncFailing);
    QFETCH(bool, appended);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    if (fileThere)
        QCOMPARE(appendToFileWhole(path, "result 1\n"), std::nullopt);
    std::optional<FileAppendFailure> failure;
    {
        const DiskThatCannotWriteBack disk(fileSyncFailing, folderSyncFailing);
        failure = appendToFileWhole(path, "result 2\n");
    }
    QCOMPARE(!failure, appended);
    if (failure)
        QVERIFY2(failure->reason.contains("Input/output error"), qPrintable(failure->reason));
    const QByteArray before = fileThere ? QByteArray("result 1\n") : QByteArray();
    if (appended)
        QCOMPARE(readAll(path), before + "result 2\n");
    else if (fileThere)
        QCOMPARE(readAll(path), before);
    else
        QCOMPARE(entries(dir.path()), QStringList());
}

// A pipe with no reader, a folder or a device at the autosaved name: the append is refused at
// once (it never waits for a reader), says the name holds no regular file, and makes nothing
// there. An append that does not end fails the test after 30 s, not at the watchdog.
void TestFileAppend::onlyARegularFileIsAppendedTo_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a pipe with no reader") << "a pipe" << "not a regular file";
    QTest::newRow("a link to a pipe") << "a link to a pipe" << "not a regular file";
    QTest::newRow("a link to a device") << "a link to a device" << "not a regular file";
    QTest::newRow("a folder") << "a folder" << "not a regular file";
}
void TestFileAppend::onlyARegularFileIsAppendedTo()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    if (what == "a pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == "a link to a pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("pipe"), path));
    } else if (what == "a link to a device") {
        const QString device = aDeviceOfTheTestsOwn(dir.path());
        if (device.isEmpty())
            QSKIP("no device of the test's own can be made here");
        QVERIFY(QFile::link(device, path));
    } else {
        QVERIFY(QDir().mkdir(path));
    }
    const QStringList before = entries(dir.path());
    for (const FileAppendWait wait : {FileAppendWait::ForTurn, FileAppendWait::Briefly}) {
        std::optional<FileAppendFailure> failure;
        QVERIFY2(endsWithoutAReader([&] { failure = appendToFileWhole(path, "result 1\n", wait); }, path),
                 "the append still waits after 30 s");
        QVERIFY(failure);
        QVERIFY2(failure->reason.contains(path) && failure->reason.contains(reason), qPrintable(failure->reason));
        QCOMPARE(entries(dir.path()), before);
    }
    // A turn that reads the file first is refused the same way.
    const FileTurnOutcome turn = settleFileOrSetItAside(path, FileAppendWait::Briefly, [](const QByteArray &) {
        return FileTurnPlan{FileTurnPlan::Act::Append, "result 1\n"};
    });
    QVERIFY(turn.failure);
    QVERIFY2(turn.failure->reason.contains(reason), qPrintable(turn.failure->reason));
    QCOMPARE(entries(dir.path()), before);
}

// A writer's turn at a file it shares: it reads what the file holds and does what that calls for,
// nothing, an append, a whole new text, or the file kept aside under a numbered name and the
// empty file at the name judged anew.
void TestFileAppend::aTurnAtTheFileDoesWhatItsTextCallsFor_data()
{
    QTest::addColumn<QByteArray>("before");   // "-": no file
    QTest::addColumn<int>("act");
    QTest::addColumn<QByteArray>("after");   // "-": no file
    QTest::addColumn<QStringList>("folder");
    using Act = FileTurnPlan::Act;
    const QStringList one{"log.txt"};
    QTest::newRow("nothing, no file") << QByteArray("-") << int(Act::Nothing) << QByteArray("-") << QStringList();
    QTest::newRow("nothing, a file") << QByteArray("a\n") << int(Act::Nothing) << QByteArray("a\n") << one;
    QTest::newRow("an append") << QByteArray("a\n") << int(Act::Append) << QByteArray("a\nb\n") << one;
    QTest::newRow("an append, no file yet") << QByteArray("-") << int(Act::Append) << QByteArray("b\n") << one;
    QTest::newRow("a whole new text") << QByteArray("a\nTORN") << int(Act::Replace) << QByteArray("a\nb\n") << one;
    QTest::newRow("set aside") << QByteArray("mine\n") << int(Act::SetAside) << QByteArray("b\n")
                               << QStringList{"log-1.txt", "log.txt"};
}
void TestFileAppend::aTurnAtTheFileDoesWhatItsTextCallsFor()
{
    QFETCH(QByteArray, before);
    QFETCH(int, act);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, folder);
    using Act = FileTurnPlan::Act;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    if (before != "-")
        QVERIFY(writePlainly(path, before));
    QList<QByteArray> seen;
    const int descriptors = openDescriptors();
    const FileTurnOutcome done = settleFileOrSetItAside(path, FileAppendWait::ForTurn, [&](const QByteArray &text) {
        seen << text;
        // What a file of one's own is set aside for: the empty file made at the name gets it all.
        if (Act(act) == Act::SetAside)
            return text.isEmpty() ? FileTurnPlan{Act::Append, "b\n"} : FileTurnPlan{Act::SetAside, {}};
        if (Act(act) == Act::Replace)
            return FileTurnPlan{Act::Replace, "a\nb\n"};
        return FileTurnPlan{Act(act), "b\n"};
    });
    QVERIFY2(!done.failure, qPrintable(done.failure ? done.failure->text() : QString()));
    QCOMPARE(seen.value(0), before == "-" ? QByteArray() : before);
    QCOMPARE(readAll(path), after == "-" ? QByteArray("<unreadable>") : after);
    QCOMPARE(entries(dir.path()), folder);
    if (Act(act) == Act::SetAside) {
        // Read as it stands, then in the turn, then the empty file made at the name.
        QCOMPARE(seen, (QList<QByteArray>{before, before, QByteArray()}));
        QCOMPARE(done.setAside, QStringList{dir.filePath("log-1.txt")});
        QCOMPARE(readAll(dir.filePath("log-1.txt")), before);
    }
    QCOMPARE(openDescriptors(), descriptors);
}

// Another copy's append that waits for its turn while this one writes the file anew goes into the
// new file once its turn comes: nothing it writes is lost with the old one.
void TestFileAppend::anAppendWaitingForAReplaceGoesIntoTheNewFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "a\nTORN"), std::nullopt);
    // The other append has opened the old file and waits for its turn before the rewrite.
    static std::atomic<bool> otherWaits;
    static std::atomic<std::thread::id> otherThread;
    otherWaits = false;
    fileAppend_step = [](FileAppendStep step, const QString &) {
        if (step == FileAppendStep::Opened && std::this_thread::get_id() == otherThread.load())
            otherWaits = true;
    };
    const auto unhooked = qScopeGuard([] { fileAppend_step = nullptr; });
    std::thread other;
    int asked = 0;
    const FileTurnOutcome done = settleFileOrSetItAside(path, FileAppendWait::ForTurn, [&](const QByteArray &) {
        // The first look is without the turn; the second is in it.
        if (++asked == 2) {
            other = std::thread([&] {
                otherThread = std::this_thread::get_id();
                QCOMPARE(appendToFileWhole(path, "theirs\n"), std::nullopt);
            });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!otherWaits && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return FileTurnPlan{FileTurnPlan::Act::Replace, "a\nb\n"};
    });
    if (other.joinable())
        other.join();
    QVERIFY(otherWaits);
    QCOMPARE(asked, 2);
    QVERIFY(!done.failure);
    QCOMPARE(readAll(path), QByteArray("a\nb\ntheirs\n"));
}

// A file deleted by hand while some writer holds it gives back its room before the next write of
// any file, whichever writer holds it.
void TestFileAppend::aWriteLetsGoOfEveryDeletedHeldFileFirst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fallBack = dir.filePath("recovered.csv");
    QCOMPARE(appendToFileWhole(fallBack, "curves\n"), std::nullopt);
    HeldFile held(::open(QFile::encodeName(fallBack).constData(), O_RDONLY | O_CLOEXEC));
    HeldFile stillThere(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(held.held() && stillThere.held());
    QVERIFY(QFile::remove(fallBack));
    QVERIFY(held.held());
    QCOMPARE(appendToFileWhole(dir.filePath("log.txt"), "result\n"), std::nullopt);
    QVERIFY(!held.held());
    QVERIFY(stillThere.held());
}

// A program that saves by rename (a spreadsheet) puts another file at the name between this
// writer's judging and its rewrite: that file is left as it is and judged anew, never reported as
// a failure, and its text is what the rewrite starts from.
void TestFileAppend::aFileRenamedOverTheNameWhileJudgedIsJudgedAnew()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QVERIFY(writePlainly(path, "a\nTORN"));
    QList<QByteArray> seen;
    const FileTurnOutcome done = settleFileOrSetItAside(path, FileAppendWait::ForTurn, [&](const QByteArray &text) {
        seen << text;
        // In the turn, once judged: the other program's save lands.
        if (seen.size() == 2) {
            const QString theirs = dir.filePath("theirs.tmp");
            [&] { QVERIFY(writePlainly(theirs, "saved by another program\n")); }();
            [&] { QCOMPARE(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()), 0); }();
        }
        return FileTurnPlan{FileTurnPlan::Act::Replace, text + "ours\n"};
    });
    QVERIFY2(!done.failure, qPrintable(done.failure ? done.failure->text() : QString()));
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.value(2), QByteArray("saved by another program\n"));
    QCOMPARE(readAll(path), QByteArray("saved by another program\nours\n"));
    QCOMPARE(entries(dir.path()), QStringList{"log.txt"});
}

// A file written anew is put on the disk before it takes the name: a power cut right after the
// rename leaves the new text at the name, never an empty file.
void TestFileAppend::aRewrittenFileIsOnTheDiskBeforeItTakesTheName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QVERIFY(writePlainly(path, "a\nTORN"));
    static QString watched;
    static std::atomic<int> fileSyncs;
    static std::atomic<bool> syncedAfterTheName;
    watched = path;
    fileSyncs = 0;
    syncedAfterTheName = false;
    posixIo_sync = [](int fd, bool folder) {
        if (!folder) {
            ++fileSyncs;
            // The new file is synced while the old text is still the one at the name.
            QFile atTheName(watched);
            if (atTheName.open(QIODevice::ReadOnly) && atTheName.readAll() != "a\nTORN")
                syncedAfterTheName = true;
        }
        return posixIo_syncBySystem(fd, folder);
    };
    const auto unhooked = qScopeGuard([] { posixIo_sync = posixIo_syncBySystem; });
    const FileTurnOutcome done = settleFileOrSetItAside(path, FileAppendWait::ForTurn, [](const QByteArray &) {
        return FileTurnPlan{FileTurnPlan::Act::Replace, "a\nb\n"};
    });
    QVERIFY(!done.failure);
    QCOMPARE(readAll(path), QByteArray("a\nb\n"));
    QVERIFY(fileSyncs >= 1);
    QVERIFY(!syncedAfterTheName);
}

QTEST_GUILESS_MAIN(TestFileAppend)
#include "tst_fileappend.moc"
