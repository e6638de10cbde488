// Configuration files and logs are replaced whole: a failed write must say why and leave the
// previous file exactly as it was. The failure modes here fail for root as well.

#include "core/AtomicFile.h"
#include "core/FileAsideSeams.h"
#include "core/PosixIoSeams.h"
#include "core/support_filehooks.h"
#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file written at path with "judged\n", and what it was when judged.
std::optional<FileId> judgedFile(const QString &path)
{
    struct stat st {};
    if (!writeFileAtomically(path, "judged\n") || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fileIdOf(st);
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesAndReplaces();
    void failsWithoutTouchingTarget_data();
    void failsWithoutTouchingTarget();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void aNameThatCannotReachTheDiskIsReported();
    void aFolderNotSyncedAfterTheRenameSaysTheFileWasReplaced();
    void onlyARegularFileIsReplaced_data();
    void onlyARegularFileIsReplaced();
    void theFileReplacedIsTheOneTheNameShows_data();
    void theFileReplacedIsTheOneTheNameShows();
    void throughLinksTheFolderOfTheRenameIsSynced_data();
    void throughLinksTheFolderOfTheRenameIsSynced();
    void aRewriteKeepsTheOwnerGroupAndMode_data();
    void aRewriteKeepsTheOwnerGroupAndMode();
    void aJudgedRewriteReplacesOnlyTheFileJudged_data();
    void aJudgedRewriteReplacesOnlyTheFileJudged();
    void aJudgedRewriteIsOnTheDiskBeforeItTakesTheName();
    void aFileSystemThatTakesNoWritesSaysSo();
};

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

// The new file took the name, but the folder that names it cannot be put on the disk: the save
// says so rather than reporting a file that a power cut could take back.
void TestAtomicFile::aNameThatCannotReachTheDiskIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QString error;
    bool written = true;
    {
        const DiskThatCannotWriteBack disk(false, true);
        written = writeFileAtomically(path, "results\n", &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(path) && error.contains("Input/output error"), qPrintable(error));
}

// The folder cannot be synced once the new file has its name: the write says truly what
// happened, the file replaced but not synced, and the file at the name holds the new text.
void TestAtomicFile::aFolderNotSyncedAfterTheRenameSaysTheFileWasReplaced()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    QVERIFY(writeFileAtomically(path, "old\n"));
    QString error;
    bool replaced = false;
    {
        const DiskThatCannotWriteBack disk(false, true);
        QVERIFY(!writeFileAtomically(path, "new\n", &error, &replaced));
    }
    QVERIFY(replaced);
    QVERIFY2(error.contains(path) && error.contains("was written") && error.contains("Input/output error"),
             qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("new\n"));

    // A write that failed before the rename did not replace anything.
    replaced = true;
    QVERIFY(!withFileSizeLimit(2, [&] { return writeFileAtomically(path, "newer\n", &error, &replaced); }));
    QVERIFY(!replaced);
    QCOMPARE(readAll(path), QByteArray("new\n"));
}

// A name that holds no regular file (a pipe another program reads, a folder, a device) is never
// replaced, and the writer does not wait for a reader of the pipe.
void TestAtomicFile::onlyARegularFileIsReplaced_data()
{
    QTest::addColumn<QString>("what");
    for (const char *what : {"a pipe", "a folder", "a link to a device", "a link to a pipe"})
        QTest::newRow(what) << QString::fromLatin1(what);
}
void TestAtomicFile::onlyARegularFileIsReplaced()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    const QByteArray name = QFile::encodeName(path);
    if (what == "a pipe") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (what == "a folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (what == "a link to a device") {
        const QString device = aDeviceOfTheTestsOwn(dir.path());
        if (device.isEmpty())
            QSKIP("no device of the test's own can be made here");
        QVERIFY(QFile::link(device, path));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("pipe"), path));
    }
    const QStringList before = entries(dir.path());
    QString error;
    QVERIFY(!writeFileAtomically(path, "results\n", &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(entries(dir.path()), before);
    struct stat there {};
    QCOMPARE(::lstat(name.constData(), &there), 0);
    QVERIFY(!S_ISREG(there.st_mode));
}

// Links are followed as the file system follows them: a relative link's "..", read from inside a
// linked folder, climbs from where that folder really is. The file replaced is the one reading
// the name shows, and no other file is touched; links that go round in a loop are refused.
void TestAtomicFile::theFileReplacedIsTheOneTheNameShows_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"a relative link", "\"..\" inside a linked folder", "a chain of links",
                            "a link to a file not there yet", "links in a loop", "a name typed with \"..\" after a linked folder",
                            "a link whose target has \"..\" after a linked folder"})
        QTest::newRow(how) << QString::fromLatin1(how);
}
void TestAtomicFile::theFileReplacedIsTheOneTheNameShows()
{
    QFETCH(QString, how);
    QTemporaryDir w;
    QVERIFY(w.isValid());
    const QDir top(w.path());
    QVERIFY(top.mkpath("real/a") && top.mkpath("real/b") && top.mkpath("b"));
    // Two files a text-only resolver could take for each other.
    QVERIFY(writeFileAtomically(top.filePath("real/b/f.csv"), "real b\n"));
    QVERIFY(writeFileAtomically(top.filePath("b/f.csv"), "top b\n"));
    QString name;
    if (how == "a relative link") {
        QVERIFY(QFile::link("real/b/f.csv", top.filePath("f.csv")));
        name = top.filePath("f.csv");
    } else if (how.startsWith('"')) {
        QVERIFY(QFile::link("real/a", top.filePath("A")));
        QVERIFY(QFile::link("../b/f.csv", top.filePath("real/a/f.csv")));
        name = top.filePath("A/f.csv");
    } else if (how == "a chain of links") {
        QVERIFY(QFile::link("real/a", top.filePath("A")));
        QVERIFY(QFile::link("../b/g.csv", top.filePath("real/a/f.csv")));
        QVERIFY(QFile::link("f.csv", top.filePath("real/b/g.csv")));
        name = top.filePath("A/f.csv");
    } else if (how == "a link to a file not there yet") {
        QVERIFY(QFile::link("real/a", top.filePath("A")));
        QVERIFY(QFile::link("../b/new.csv", top.filePath("real/a/f.csv")));
        name = top.filePath("A/f.csv");
    } else if (how.startsWith("a name typed")) {
        // As a chooser hands it back: "A/.." is "real", where A leads, not the top folder.
        QVERIFY(QFile::link("real/a", top.filePath("A")));
        name = top.path() + "/A/../b/f.csv";
    } else if (how.startsWith("a link whose target")) {
        QVERIFY(QFile::link("real/a", top.filePath("A")));
        QVERIFY(QFile::link("A/../b/f.csv", top.filePath("shift.csv")));
        name = top.filePath("shift.csv");
    } else {
        QVERIFY(QFile::link("loop2", top.filePath("loop1")));
        QVERIFY(QFile::link("loop1", top.filePath("loop2")));
        name = top.filePath("loop1");
    }
    QString error;
    const bool written = writeFileAtomically(name, "new\n", &error);
    if (how == "links in a loop") {
        QVERIFY(!written);
        QVERIFY2(error.contains(name), qPrintable(error));
        QVERIFY(QFileInfo(top.filePath("loop1")).isSymLink());
        return;
    }
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readAll(name), QByteArray("new\n"));
    QCOMPARE(QFileInfo(name).isSymLink(), !how.startsWith("a name typed"));
    QCOMPARE(readAll(top.filePath("b/f.csv")), QByteArray("top b\n"));
    if (how.contains("after a linked folder"))
        QCOMPARE(readAll(top.filePath("real/b/f.csv")), QByteArray("new\n"));
    if (how == "a link to a file not there yet")
        QCOMPARE(readAll(top.filePath("real/b/f.csv")), QByteArray("real b\n"));
}

namespace {

// The folders synced while it lives, as the system names them.
struct FoldersSynced {
    static inline QStringList folders;
    static int sync(int fd, bool folder)
    {
        if (folder) {
            char target[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target - 1);
            folders << (n > 0 ? QFile::decodeName(QByteArray(target, n)) : QStringLiteral("?"));
        }
        return posixIo_syncBySystem(fd, folder);
    }
    FoldersSynced()
    {
        folders.clear();
        posixIo_sync = sync;
    }
    ~FoldersSynced() { posixIo_sync = posixIo_syncBySystem; }
};

} // namespace

void TestAtomicFile::throughLinksTheFolderOfTheRenameIsSynced_data()
{
    QTest::addColumn<bool>("twoLinks");
    QTest::addColumn<bool>("targetThere");
    QTest::newRow("a link to a file") << false << true;
    QTest::newRow("a link to a link to a file") << true << true;
    QTest::newRow("a link to a file not there yet") << false << false;
}

// A save through a link replaces the file the link leads to, in that file's folder: that folder is
// the one synced, so that the new name is on the disk, and the link stays a link.
void TestAtomicFile::throughLinksTheFolderOfTheRenameIsSynced()
{
    QFETCH(bool, twoLinks);
    QFETCH(bool, targetThere);
    QTemporaryDir here, there, between;
    QVERIFY(here.isValid() && there.isValid() && between.isValid());
    const QString target = there.filePath("log.txt");
    if (targetThere)
        QVERIFY(writeFileAtomically(target, "old\n"));
    const QString link = here.filePath("log.txt");
    if (twoLinks) {
        QVERIFY(QFile::link(target, between.filePath("log.txt")));
        QVERIFY(QFile::link(between.filePath("log.txt"), link));
    } else {
        QVERIFY(QFile::link(target, link));
    }
    QString error;
    {
        const FoldersSynced synced;
        QVERIFY2(writeFileAtomically(link, "new\n", &error), qPrintable(error));
    }
    QCOMPARE(FoldersSynced::folders, QStringList{QFileInfo(there.path()).canonicalFilePath()});
    QCOMPARE(readAll(target), QByteArray("new\n"));
    QVERIFY(QFileInfo(link).isSymLink());
}

namespace {

// Another user's file, as root sees it: its owner and group, and a mode of its own.
constexpr uid_t kOtherUser = 4321;
constexpr gid_t kOtherGroup = 4322;

bool judgedWrite(const QString &path, const QByteArray &data)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return replaceJudgedFile(path, data, fileIdOf(st)).replaced;
}

} // namespace

void TestAtomicFile::aRewriteKeepsTheOwnerGroupAndMode_data()
{
    QTest::addColumn<bool>("judged");
    QTest::newRow("a whole-file save") << false;
    QTest::newRow("a rewrite of a file judged") << true;
}

// Run as root (as CI runs), a rewrite of another user's file leaves it that user's, with its mode,
// so that user's own programs still write it.
void TestAtomicFile::aRewriteKeepsTheOwnerGroupAndMode()
{
    QFETCH(bool, judged);
    if (::geteuid() != 0)
        QSKIP("only root may give a file to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shift.csv");
    QVERIFY(writeFileAtomically(path, "old\n"));
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::chown(name.constData(), kOtherUser, kOtherGroup), 0);
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    QVERIFY(judged ? judgedWrite(path, "new\n") : writeFileAtomically(path, "new\n"));
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(st.st_uid, kOtherUser);
    QCOMPARE(st.st_gid, kOtherGroup);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(readAll(path), QByteArray("new\n"));
}

void TestAtomicFile::aJudgedRewriteReplacesOnlyTheFileJudged_data()
{
    QTest::addColumn<bool>("whileWriting");   // the other file comes while the new one is made
    QTest::newRow("another file at the name since it was judged") << false;
    QTest::newRow("another file put there by rename while the new one is made") << true;
}

// A program that saves by renaming its own file over the name (a spreadsheet) does so after the
// file was judged: its file is left as it is, and the write says the judged file is gone, for the
// file there to be judged anew.
void TestAtomicFile::aJudgedRewriteReplacesOnlyTheFileJudged()
{
    QFETCH(bool, whileWriting);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shift.csv");
    const std::optional<FileId> judgedNow = judgedFile(path);
    QVERIFY(judgedNow);
    const FileId judged = *judgedNow;
    static QByteArray spreadsheets;
    spreadsheets = QFile::encodeName(dir.filePath("sheet.tmp"));
    static QByteArray target;
    target = QFile::encodeName(path);
    QVERIFY(writeFileAtomically(QFile::decodeName(spreadsheets), "the spreadsheet's\n"));
    JudgedReplace out;
    if (whileWriting) {
        struct SavedByRename {
            SavedByRename()
            {
                fileAside_openNew = [](const char *name, int flags, mode_t mode) {
                    fileAside_openNew = fileAside_openNewBySystem;
                    (void)::rename(spreadsheets.constData(), target.constData());
                    return fileAside_openNewBySystem(name, flags, mode);
                };
            }
            ~SavedByRename() { fileAside_openNew = fileAside_openNewBySystem; }
        } savedByRename;
        out = replaceJudgedFile(path, "ours\n", judged);
    } else {
        QCOMPARE(::rename(spreadsheets.constData(), target.constData()), 0);
        out = replaceJudgedFile(path, "ours\n", judged);
    }
    QVERIFY(out.judgedGone);
    QVERIFY(!out.replaced);
    QCOMPARE(readAll(path), QByteArray("the spreadsheet's\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"shift.csv"});
}

// The new text of a judged file is on the disk before it takes the name: a file whose data cannot
// be written back leaves the judged file as it was, and says why.
void TestAtomicFile::aJudgedRewriteIsOnTheDiskBeforeItTakesTheName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shift.csv");
    const std::optional<FileId> judged = judgedFile(path);
    QVERIFY(judged);
    {
        const DiskThatCannotWriteBack disk(true, false);
        const JudgedReplace out = replaceJudgedFile(path, "ours\n", *judged);
        QVERIFY(!out.replaced);
        QVERIFY2(out.error.contains(path) && out.error.contains("Input/output error"), qPrintable(out.error));
    }
    QCOMPARE(readAll(path), QByteArray("judged\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"shift.csv"});
    {
        const DiskThatCannotWriteBack disk(false, false);
        const JudgedReplace out = replaceJudgedFile(path, "ours\n", *judged);
        QVERIFY(out.replaced);
        QCOMPARE(DiskThatCannotWriteBack::journal, (QStringList{"file synced", "folder synced"}));
    }
    QCOMPARE(readAll(path), QByteArray("ours\n"));
}

// A save into a file system mounted read-only names the system's reason, as the other boxes do.
// As root, in a mount namespace of a child of its own; skipped where that cannot be had.
void TestAtomicFile::aFileSystemThatTakesNoWritesSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("stick");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/log.txt";
    QVERIFY(writeFileAtomically(path, "old\n"));
    const QString script = QStringLiteral("mount --make-rprivate / && mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && "
                                          "touch '%1/x' 2>/dev/null; test ! -e '%1/x'")
                               .arg(folder);
    if (::geteuid() != 0 || QProcess::execute("unshare", {"-m", "sh", "-c", script}) != 0)
        QSKIP("no mount namespace of the test's own here");
    // The child in its namespace runs this very test program's write: the test program run again
    // with an argument that names the file.
    QProcess child;
    child.start("unshare", {"-m", "sh", "-c", script.left(script.indexOf(" && touch")) + " && exec \"$0\" \"$1\"",
                            QCoreApplication::applicationFilePath(), "--write-into=" + path});
    QVERIFY(child.waitForFinished(30000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(said.contains("Read-only file system") && !said.contains("is not writable"), qPrintable(said));
    QCOMPARE(readAll(path), QByteArray("old\n"));
}

// Run again by aFileSystemThatTakesNoWritesSaysSo: writes the file and prints why it could not;
// false when not asked to.
static bool writeIntoWhenAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith("--write-into="))
            continue;
        QString error;
        const bool written = writeFileAtomically(QString::fromLocal8Bit(arg.mid(13)), "new\n", &error);
        printf("%s\n", written ? "written" : error.toLocal8Bit().constData());
        return true;
    }
    return false;
}

int main(int argc, char **argv)
{
    if (writeIntoWhenAsked(argc, argv))
        return 0;
    QCoreApplication app(argc, argv);
    TestAtomicFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atomicfile.moc"
