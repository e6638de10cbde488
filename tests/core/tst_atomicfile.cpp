// Configuration files and logs are replaced whole: a failed write must say why and leave the
// previous file exactly as it was. The failure modes here fail for root as well.

#include "core/AtomicFile.h"
#include "core/support_filehooks.h"
#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesAndReplaces();
    void failsWithoutTouchingTarget_data();
    void failsWithoutTouchingTarget();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void aNameThatCannotReachTheDiskIsReported();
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

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
