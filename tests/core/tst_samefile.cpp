// The autosaves' choosers refuse the file the other autosave writes by where a name leads, not
// by how it is spelled.

#include "core/AtomicFile.h"
#include "core/SameFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestSameFile : public QObject {
    Q_OBJECT

private slots:
    void namesLeadingToOneFile_data();
    void namesLeadingToOneFile();
};

void TestSameFile::namesLeadingToOneFile_data()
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
void TestSameFile::namesLeadingToOneFile()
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

QTEST_GUILESS_MAIN(TestSameFile)
#include "tst_samefile.moc"
