// Configuration files and logs are replaced whole: a failed write must say why and leave the
// previous file exactly as it was. The failure modes here fail for root as well.

#include "core/AtomicFile.h"
#include "core/PosixIoSeams.h"
#include "core/support_filehooks.h"
#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesAndReplaces();
    void failsWithoutTouchingTarget_data();
    void failsWithoutTouchingTarget();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void aNameThatCannotReachTheDiskIsReported();
    void throughLinksTheFolderOfTheRenameIsSynced_data();
    void throughLinksTheFolderOfTheRenameIsSynced();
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
    HeldFile written;
    {
        const FoldersSynced synced;
        QVERIFY2(writeFileAtomically(link, "new\n", &error, &written), qPrintable(error));
    }
    QCOMPARE(FoldersSynced::folders, QStringList{QFileInfo(there.path()).canonicalFilePath()});
    QCOMPARE(readAll(target), QByteArray("new\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(written.isAt(QFile::encodeName(target)));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
