// SAVE TO FILE under a file-size limit, in a process that runs the way the tool runs: the
// tool's own start-up decides what the limit's signal does, not the test. The write must fail,
// the save must say so, the old file must stay, and the tool must live on.
//
// The test starts this same program again as the tool's stand-in: with the arguments
// `--save-under-limit <file>` it puts the signal back to the system's default, starts the main
// window, lowers the limit, presses SAVE TO FILE and prints every box it was shown.

#include "app/FileCommands.h"
#include "app/MainWindow.h"
#include "app/Tessel.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char *const kChildSwitch = "--save-under-limit";
constexpr rlim_t kLimitBytes = 4096;   // far below a configuration file

// The tool's stand-in. Its exit code says how far it got; it never returns to the caller.
[[noreturn]] void saveUnderLimit(int argc, char **argv, const QString &target)
{
    // Whatever the test runner set up is undone: only the tool's start-up may change it.
    std::signal(SIGXFSZ, SIG_DFL);
    QApplication app(argc, argv);
    guibridge::install();
    auto dialogs = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs);
    tessel_StartUp();

    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        std::_Exit(3);
    limit.rlim_cur = kLimitBytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        std::_Exit(4);

    dialogs->queueAnswer(target);
    if (!tessel_BtnSave)
        std::_Exit(5);
    tessel_BtnSave->invoke();

    for (const auto &call : dialogs->calls()) {
        const QByteArray line = (QString::number(int(call.kind)) + QLatin1Char('|') + call.title + QLatin1Char('|')
                                 + QString(call.text).replace(QLatin1Char('\n'), QLatin1String("\\n")))
                                    .toUtf8();
        std::printf("%s\n", line.constData());
    }
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

class TestSaveUnderSizeLimit : public QObject {
    Q_OBJECT

private slots:
    void failedWriteIsReportedAndTheToolLives();
};

void TestSaveUnderSizeLimit::failedWriteIsReportedAndTheToolLives()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("setup.qtu"));
    const QByteArray old = "the configuration saved last week";
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), qint64(old.size()));
    }

    QProcess tool;
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildSwitch), target});
    QVERIFY(tool.waitForStarted(30000));
    QVERIFY(tool.waitForFinished(120000));
    const QString stderrText = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("the tool died (signal?): ") + stderrText));
    QVERIFY2(tool.exitCode() == 0, qPrintable(QString::number(tool.exitCode()) + QLatin1Char(' ') + stderrText));

    const QStringList boxes = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].section(QLatin1Char('|'), 0, 0).toInt(), int(ScriptedDialogService::Kind::SaveFile));
    QCOMPARE(boxes[1].section(QLatin1Char('|'), 0, 0).toInt(), int(ScriptedDialogService::Kind::Error));
    QCOMPARE(boxes[1].section(QLatin1Char('|'), 1, 1), QStringLiteral("Error"));
    const QString text = boxes[1].section(QLatin1Char('|'), 2);
    QVERIFY2(text.startsWith(QStringLiteral("Setup file not saved.\\n")) && text.size() > 25, qPrintable(text));

    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("setup.qtu")});
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kChildSwitch) == 0)
        saveUnderLimit(1, argv, QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    TestSaveUnderSizeLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filecommands_sizelimit.moc"
