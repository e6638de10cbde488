// The layering check in CI must catch an include across a forbidden arrow, and pass the tree
// as it stands.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the layer-checking script as a child process and judges it by its exit code and error
// output. One test gives it the working directory; the other gives it a throwaway tree per data
// row, made of stub headers and one source file with a single include. Both go through
// checkLayers, which folds a script that did not finish properly into an exit code that neither
// test accepts. The script path is relative, so the program has to be started from the directory
// that holds scripts/.
const QString kScript = QStringLiteral("scripts/check-layers");

struct Run {
    // The value -1 means that there is no usable exit code. It differs from both 0 and 1, so a
    // script that never ran cannot pass for a verdict.
    int exitCode = -1;
    QString errors;
};

// Waits up to 60 seconds for the script. A failed start or a timeout gives the default Run, and a
// crash gives -1 along with whatever was written to standard error.
Run checkLayers(const QString &root)
{
    QProcess p;
    p.start(kScript, {root});
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as failure, because write() returns the number of bytes taken or -1.
    // The file is flushed and closed when f goes out of scope, so the script finds the full text
    // on disk.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT

private slots:
    void treeAsItStandsPasses();
    void forbiddenIncludeFails_data();
    void forbiddenIncludeFails();
};

void TestLayers::treeAsItStandsPasses()
{
    const Run r = checkLayers(QDir::currentPath());
    QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
}

void TestLayers::forbiddenIncludeFails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("include");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("link includes a widget of ours")
        << "src/link/Mb.cpp" << QByteArray("#include \"widgets/VGui.h\"") << false;
    QTest::newRow("pure core includes a Qt widget")
        << "src/core/Utility.cpp" << QByteArray("#include <QLabel>") << false;
    QTest::newRow("pure core includes the colour table")
        << "src/core/NumberText.cpp" << QByteArray("#include \"core/CommonGui.h\"") << false;
    QTest::newRow("records include their editor")
        << "src/programs/Progs.cpp" << QByteArray("#include \"programs/gui/ProgsGui.h\"") << false;
    QTest::newRow("widgets include the panel")
        << "src/widgets/VGui.cpp" << QByteArray("#include \"link/InterfaceGui.h\"") << false;
    QTest::newRow("simulated controller includes the frame builder")
        << "tests/sim/SimController.cpp" << QByteArray("#include \"link/Mb.h\"") << false;
    // From here on the rows expect a pass, so a checker that refused every include would fail too.
    QTest::newRow("panel includes a widget") << "src/link/InterfaceGui.cpp"
                                             << QByteArray("#include \"widgets/VGui.h\"") << true;
    QTest::newRow("editor includes its records")
        << "src/programs/gui/ProgsGui.cpp" << QByteArray("#include \"programs/Progs.h\"") << true;
    QTest::newRow("pure core includes Qt Gui")
        << "src/core/Utility.cpp" << QByteArray("#include <QColor>") << true;
}

void TestLayers::forbiddenIncludeFails()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, include);
    QFETCH(bool, allowed);

    // A small tree: the headers the includes name, and one file that includes one of them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *header : {"src/widgets/VGui.h", "src/core/CommonGui.h", "src/link/Mb.h",
                               "src/link/InterfaceGui.h", "src/programs/Progs.h",
                               "src/programs/gui/ProgsGui.h"})
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(header)), "#pragma once\n"));
    QVERIFY(writeFile(dir.filePath(file), "// fixture\n" + include + "\n"));

    const Run r = checkLayers(dir.path());
    if (allowed) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
    } else {
        // Exactly 1 is required, not just any failure: a crash or a timeout gives -1 and must not
        // count as a caught include.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(file + QStringLiteral(":2:")), qPrintable(r.errors));
    }
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
