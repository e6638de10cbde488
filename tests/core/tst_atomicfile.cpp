// Configuration files and logs are replaced whole: a failed write must say why and leave the
// previous file exactly as it was. The failure modes here fail for root as well.

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesAndReplaces();
    void failsWithoutTouchingTarget_data();
    void failsWithoutTouchingTarget();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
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

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);

    QString error;
    const bool ok = writeFileAtomically(path, QByteArray(size, 'x'), &error);

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir.path()), QStringList{"unit.cfg"});
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
