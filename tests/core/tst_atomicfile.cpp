// Configuration files and logs are replaced whole: a failed write must say why and leave the
// previous file exactly as it was. The failure modes here fail for root as well.

#include "core/AtomicFile.h"
#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <optional>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesAndReplaces();
    void failsWithoutTouchingTarget_data();
    void failsWithoutTouchingTarget();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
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
    void settingAsideKeepsEveryFile_data();
    void settingAsideKeepsEveryFile();
    void fallbackFilesOfTwoWritersKeepEachOthersResults_data();
    void fallbackFilesOfTwoWritersKeepEachOthersResults();
    void aFallbackFileThatCannotSetAsideGoesUnderANumberedName();
    void namesLeadingToOneFile_data();
    void namesLeadingToOneFile();
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs `other` once, at the given step of the next append that reaches it.
struct AtStep {
    static inline AtomicFileAppendStep step = AtomicFileAppendStep::Opened;
    static inline std::function<void()> other;
    static void hook(AtomicFileAppendStep now, const QString &)
    {
        if (now != step || !other)
            return;
        const std::function<void()> run = std::move(other);
        other = nullptr;
        run();
    }
    AtStep(AtomicFileAppendStep at, std::function<void()> run)
    {
        step = at;
        other = std::move(run);
        atomicFile_appendStep = hook;
    }
    ~AtStep()
    {
        atomicFile_appendStep = nullptr;
        other = nullptr;
    }
};

// The close of the next append that closes its file fails once the bytes went in, as on a
// network file system; the ones before it close as usual.
struct CloseFailsAt {
    static inline int closesLeft = 0;
    static int close(int fd)
    {
        if (closesLeft-- != 0)
            return ::close(fd);
        ::close(fd);
        errno = EIO;
        return -1;
    }
    explicit CloseFailsAt(int closesBefore)
    {
        closesLeft = closesBefore;
        atomicFile_closeForAppend = close;
    }
    ~CloseFailsAt() { atomicFile_closeForAppend = ::close; }
};

// Renames that keep what is there fail for names ending in `refused` (EPERM), or are missing
// on this file system altogether (EINVAL) when `refused` is empty; links the same with linkRefused.
struct RenameRefused {
    static inline QByteArray refused, linkRefused;
    static inline bool missing = false, linkMissing = false;
    static int rename(const char *from, const char *to)
    {
        if (missing) {
            errno = EINVAL;
            return -1;
        }
        if (!refused.isEmpty() && QByteArray(from).endsWith(refused)) {
            errno = EPERM;
            return -1;
        }
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    }
    static int link(const char *existing, const char *newName)
    {
        if (linkMissing || (!linkRefused.isEmpty() && QByteArray(existing).endsWith(linkRefused))) {
            errno = EPERM;
            return -1;
        }
        return ::link(existing, newName);
    }
    RenameRefused()
    {
        atomicFile_renameNoReplace = rename;
        atomicFile_linkName = link;
    }
    ~RenameRefused()
    {
        refused.clear();
        linkRefused.clear();
        missing = linkMissing = false;
        atomicFile_renameNoReplace = [](const char *from, const char *to) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        };
        atomicFile_linkName = ::link;
    }
};

} // namespace

void TestAtomicFile::writesAndReplaces()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("unit.cfg");

    QString error = "untouched";
    QVERIFY(writeFileAtomically(path, "first version, rather long\n", &error));
    QCOMPARE(readAll(path), QByteArray("first version, rather long\n"));

    QVERIFY(writeFileAtomically(path, "second\n"));
    QCOMPARE(readAll(path), QByteArray("second\n"));

    QVERIFY(writeFileAtomically(path, QByteArray()));
    QCOMPARE(readAll(path), QByteArray());

    // No temporary file is left beside the target.
    QCOMPARE(entries(dir.path()), QStringList{"unit.cfg"});
}

void TestAtomicFile::failsWithoutTouchingTarget_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing directory") << "no/such/dir/unit.cfg";
    QTest::newRow("target is a directory") << "sub";
}

void TestAtomicFile::failsWithoutTouchingTarget()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVERIFY(writeFileAtomically(dir.filePath("sub/keep.cfg"), "keep"));

    QString error;
    QVERIFY(!writeFileAtomically(dir.filePath(relativePath), "new data", &error));
    QVERIFY2(!error.isEmpty(), "a failure must carry a reason");
    QVERIFY(!writeFileAtomically(dir.filePath(relativePath), "new data"));   // no error slot

    QVERIFY(QFileInfo(dir.filePath("sub")).isDir());
    QCOMPARE(readAll(dir.filePath("sub/keep.cfg")), QByteArray("keep"));
    QCOMPARE(entries(dir.path()), QStringList{"sub"});
}

void TestAtomicFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("larger than any buffer") << 256 * 1024;
    // Small enough to sit in a write buffer until the commit: the failure must still show.
    QTest::newRow("a configuration file") << 15072;
}

void TestAtomicFile::failedWriteKeepsOldFile()
{
    QFETCH(int, size);
    // A file-size limit makes the write fail half-way, even for root (as a full disk would).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("unit.cfg");
    const QByteArray old = "old contents\n";
    QVERIFY(writeFileAtomically(path, old));

    QString error;
    const bool ok = withFileSizeLimit(4096, [&] { return writeFileAtomically(path, QByteArray(size, 'x'), &error); });

    QVERIFY(!ok);
    // The system's reason, never a library's "Unknown error".
    QVERIFY2(error.contains("File too large") && !error.contains("Unknown error"), qPrintable(error));
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir.path()), QStringList{"unit.cfg"});
}

void TestAtomicFile::appendsWhole()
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

void TestAtomicFile::failedAppendLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QByteArray>("before");   // empty: no file before the append
    QTest::newRow("a file that holds results") << QByteArray("result 1\nresult 2\n");
    QTest::newRow("no file yet") << QByteArray();
}

// The disk fills up in the middle of an append: the part that went in is taken out again, so
// that the next append after it does not follow a torn record.
void TestAtomicFile::failedAppendLeavesTheFileAsItWas()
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
void TestAtomicFile::anAppendThatCannotBeCutBackSaysSo()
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

// An autosave file chosen as a link to a file that is not there yet (a log kept elsewhere):
// the append makes the file the link names, and the link stays a link.
void TestAtomicFile::anAppendThroughALinkMakesTheFileItNames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("kept/log.txt");
    const QString link = dir.filePath("log.txt");
    QVERIFY(QDir(dir.path()).mkdir("kept"));
    QVERIFY(QFile::link(target, link));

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

void TestAtomicFile::aCloseThatFailsCutsBackTheFileThatWasWritten_data()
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
void TestAtomicFile::aCloseThatFailsCutsBackTheFileThatWasWritten()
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
    atomicFile_closeForAppend = failingClose;
    const auto failure = appendToFileWhole(path, QByteArray(3000, 'r'));
    atomicFile_closeForAppend = ::close;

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
void TestAtomicFile::appendsToOneFileTakeTurns()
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
void TestAtomicFile::aFailedAppendThroughALinkRemovesTheFileItMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("kept/log.txt");
    const QString link = dir.filePath("log.txt");
    QVERIFY(QDir(dir.path()).mkdir("kept"));
    QVERIFY(QFile::link(target, link));

    const auto failure = withFileSizeLimit(1000, [&] { return appendToFileWhole(link, QByteArray(3000, 'r')); });
    QVERIFY(failure);
    QVERIFY2(failure->notPutBack.isEmpty(), qPrintable(failure->notPutBack));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(entries(dir.filePath("kept")), QStringList());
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
void TestAtomicFile::aCutBackNeverLengthensAFileShortenedMeanwhile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QCOMPARE(appendToFileWhole(path, "result 1\nresult 2\n"), std::nullopt);

    shortenedMeanwhile = path;
    atomicFile_closeForAppend = closeAfterTheFileWasShortened;
    const auto failure = appendToFileWhole(path, QByteArray(3000, 'r'));
    atomicFile_closeForAppend = ::close;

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
void TestAtomicFile::aFileThatCannotBeKeptForTheCutBackSaysWhy()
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
    atomicFile_closeForAppend = failingClose;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &few), 0);
    const auto failure = appendToFileWhole(path, QByteArray(3000, 'r'));
    setrlimit(RLIMIT_NOFILE, &saved);
    atomicFile_closeForAppend = ::close;

    QVERIFY(failure);
    QVERIFY2(failure->reason.contains("Input/output error"), qPrintable(failure->reason));
    QVERIFY2(failure->notPutBack.contains("Too many open files"), qPrintable(failure->notPutBack));
    QVERIFY2(!failure->text().contains("Bad file descriptor"), qPrintable(failure->text()));
}

namespace {

// A close that holds its append until another append, to another file, has ended (or a long
// bound has passed: the verdict is whether the other one ended first, not how fast).
std::atomic<bool> otherAppendEnded{false};
std::atomic<bool> otherEndedFirst{false};

int closeWaitingForTheOther(int fd)
{
    for (int i = 0; i < 30000 && !otherAppendEnded; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    otherEndedFirst = otherAppendEnded.load();
    return ::close(fd);
}

} // namespace

// An append held up in its file (a hung network file system) holds up no append to another
// file; to the same file, the other waits its turn.
void TestAtomicFile::appendsToDifferentFilesDoNotWaitForEachOther()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString slow = dir.filePath("slow.txt");
    const QString other = dir.filePath("other.txt");
    QCOMPARE(appendToFileWhole(slow, "a\n"), std::nullopt);

    otherAppendEnded = false;
    otherEndedFirst = false;
    atomicFile_closeForAppend = closeWaitingForTheOther;
    std::thread held([&] { appendToFileWhole(slow, "b\n"); });
    // The held append is in its close once the file holds its bytes.
    QVERIFY(QTest::qWaitFor([&] { return readAll(slow) == "a\nb\n"; }, 30000));
    atomicFile_closeForAppend = ::close;
    QCOMPARE(appendToFileWhole(other, "c\n"), std::nullopt);
    otherAppendEnded = true;
    held.join();
    QVERIFY(otherEndedFirst);
    QCOMPARE(readAll(other), QByteArray("c\n"));
}

// A file whose cut-back is refused (as one that only takes appends): the failure says that its
// end may hold part of what was being added, for any user.
void TestAtomicFile::aFileThatCannotBeCutBackSaysSoForAnyUser()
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

void TestAtomicFile::aFailedAppendKeepsWhatAnotherAppendPutIn_data()
{
    QTest::addColumn<bool>("otherGetsInFirst");
    // The failing append made the file; the other one appends to it before the failing one's turn.
    QTest::newRow("another append before the failed one's turn") << true;
    // The other one opened the file the failing append made and waits for its turn while the
    // failing one removes the file again.
    QTest::newRow("another append waiting while the failed one removes its file") << false;
}

void TestAtomicFile::aFailedAppendKeepsWhatAnotherAppendPutIn()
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
            AtStep at(AtomicFileAppendStep::Opened, [&] { otherResult = appendToFileWhole(path, "other row\n"); });
            failed = appendToFileWhole(path, "failed row\n");
        } else {
            std::atomic<bool> otherOpened{false};
            AtStep at(AtomicFileAppendStep::InTurn, [&] {
                // The other append opens the file and then waits for this one's turn to end.
                atomicFile_appendStep = [](AtomicFileAppendStep, const QString &) {};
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

void TestAtomicFile::settingAsideKeepsEveryFile_data()
{
    QTest::addColumn<QStringList>("there");        // files at the start, each holding its name
    QTest::addColumn<int>("renames");              // 0: as the system has them, 1: rename without replace missing, 2: and no links either
    QTest::addColumn<QString>("expectedAside");    // "" when nothing is set aside
    QTest::newRow("nothing there") << QStringList{} << 0 << "";
    QTest::newRow("a first earlier file") << QStringList{"f.txt"} << 0 << "f-1.txt";
    QTest::newRow("a third opening keeps the second's") << QStringList{"f.txt", "f-1.txt"} << 0 << "f-2.txt";
    QTest::newRow("no rename without replace") << QStringList{"f.txt", "f-1.txt"} << 1 << "f-2.txt";
    QTest::newRow("neither rename nor link") << QStringList{"f.txt", "f-1.txt"} << 2 << "f-aside-";
}

// Setting a file aside never empties, replaces or removes any file: the earlier ones keep their
// names, and the one set aside keeps what it holds.
void TestAtomicFile::settingAsideKeepsEveryFile()
{
    QFETCH(QStringList, there);
    QFETCH(int, renames);
    QFETCH(QString, expectedAside);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : there)
        QVERIFY(writeFileAtomically(dir.filePath(name), name.toUtf8()));
    RenameRefused refuse;
    RenameRefused::missing = renames >= 1;
    RenameRefused::linkMissing = renames >= 2;
    QString error;
    const std::optional<QString> aside = setFileAside(dir.filePath("f.txt"), &error);
    QCOMPARE(error, QString());
    if (expectedAside.isEmpty()) {
        QVERIFY(!aside);
        return;
    }
    QVERIFY(aside);
    QVERIFY2(QFileInfo(*aside).fileName().startsWith(expectedAside), qPrintable(*aside));
    QVERIFY(!QFile::exists(dir.filePath("f.txt")));
    QCOMPARE(readAll(*aside), QByteArray("f.txt"));
    for (const QString &name : there.mid(1))
        QCOMPARE(readAll(dir.filePath(name)), name.toUtf8());
}

void TestAtomicFile::fallbackFilesOfTwoWritersKeepEachOthersResults_data()
{
    QTest::addColumn<bool>("renameMissing");
    QTest::newRow("rename without replace") << false;
    QTest::newRow("links instead") << true;
}

// Two copies of the program in one folder, both writing their fall-back file by turns: each
// write replaces only the writer's own file, and every writer's newest results stay in a file.
void TestAtomicFile::fallbackFilesOfTwoWritersKeepEachOthersResults()
{
    QFETCH(bool, renameMissing);
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    RenameRefused refuse;
    RenameRefused::missing = renameMissing;
    FallbackFile a(path), b(path);
    const auto files = [&] {
        QStringList held;
        for (const QString &name : entries(dir.path()))
            held << QString::fromUtf8(readAll(dir.filePath(name)));
        held.sort();
        return held;
    };
    QString error;
    const auto first = a.write("A 1\n", &error);
    QVERIFY2(first, qPrintable(error));
    QCOMPARE(first->path, path);
    QCOMPARE(first->setAside.size(), 1);   // the earlier run's file
    QVERIFY(b.write("B 1\n", &error));       // A's file set aside
    const auto again = a.write("A 2\n", &error);
    QVERIFY(again);
    QCOMPARE(again->setAside.size(), 1);   // B's file set aside
    QCOMPARE(readAll(path), QByteArray("A 2\n"));
    QVERIFY(a.write("A 3\n", &error));       // its own file replaced
    QVERIFY(b.write("B 2\n", &error));
    QCOMPARE(readAll(path), QByteArray("B 2\n"));
    QCOMPARE(files(), (QStringList{"A 1\n", "A 3\n", "B 1\n", "B 2\n", "an earlier run\n"}));
    // Readable as any file written here is, not only by the one who wrote it.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::ReadGroup | QFile::ReadOther);
}

// A file at the fall-back name that cannot be set aside stays as it is; this writer's file goes
// under the next free numbered name, and its later writes go there too.
void TestAtomicFile::aFallbackFileThatCannotSetAsideGoesUnderANumberedName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    QVERIFY(writeFileAtomically(dir.filePath("recovered-1.txt"), "the run before\n"));
    RenameRefused refuse;
    RenameRefused::refused = "/recovered.txt";
    FallbackFile writer(path);
    QString error;
    const auto written = writer.write("this opening 1\n", &error);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(written->path, dir.filePath("recovered-2.txt"));
    QVERIFY(writer.write("this opening 2\n", &error));
    QCOMPARE(readAll(dir.filePath("recovered-2.txt")), QByteArray("this opening 2\n"));
    QCOMPARE(readAll(path), QByteArray("an earlier run\n"));
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("the run before\n"));
    QCOMPARE(entries(dir.path()).size(), 3);

    // A folder at the name is no file to set aside: the write fails at once and says why,
    // leaving the folder and nothing else behind.
    QTemporaryDir other;
    const QString taken = other.filePath("recovered.txt");
    QVERIFY(QDir().mkdir(taken));
    FallbackFile beside(taken);
    error.clear();
    QVERIFY(!beside.write("results\n", &error));
    QVERIFY2(error.contains(taken), qPrintable(error));
    QVERIFY(QFileInfo(taken).isDir());
    QCOMPARE(entries(other.path()), QStringList{"recovered.txt"});
}

void TestAtomicFile::namesLeadingToOneFile_data()
{
    QTest::addColumn<QString>("other");      // relative to the folder; "sub" links to "real"
    QTest::addColumn<bool>("deleted");       // the file itself is gone meanwhile
    QTest::addColumn<bool>("same");
    for (const bool deleted : {false, true}) {
        const QString tag = deleted ? ", deleted" : "";
        QTest::newRow(qPrintable("itself" + tag)) << "real/log.txt" << deleted << true;
        QTest::newRow(qPrintable("a linked folder" + tag)) << "sub/log.txt" << deleted << true;
        QTest::newRow(qPrintable("'..' through a linked folder" + tag)) << "sub/../real/log.txt" << deleted << true;
        QTest::newRow(qPrintable("'//'" + tag)) << "real//log.txt" << deleted << true;
        QTest::newRow(qPrintable("a link to it" + tag)) << "link.txt" << deleted << true;
        QTest::newRow(qPrintable("another file" + tag)) << "real/other.txt" << deleted << false;
    }
    QTest::newRow("a hard link") << "hard.txt" << false << true;
}

// The choosers refuse the file another autosave writes by where the name leads, not by its spelling.
void TestAtomicFile::namesLeadingToOneFile()
{
    QFETCH(QString, other);
    QFETCH(bool, deleted);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString file = dir.filePath("real/log.txt");
    QVERIFY(writeFileAtomically(file, "x"));
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("sub")));
    QVERIFY(QFile::link(file, dir.filePath("link.txt")));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("hard.txt")).constData()), 0);
    QVERIFY(writeFileAtomically(dir.filePath("real/other.txt"), "y"));
    if (deleted)
        QVERIFY(QFile::remove(file));
    QCOMPARE(namesSameFile(file, dir.path() + "/" + other), same);
    QCOMPARE(namesSameFile(dir.path() + "/" + other, file), same);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
