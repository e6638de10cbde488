// The terminal's saves after the dialog has answered: what is written, which box shows, and
// what becomes of the log path, the autosave flag and the unsaved flag, for a chosen file, a
// cancelled dialog and a file that cannot be written.

#include "terminal/TerminalSaves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns "<missing>" when the file cannot be opened, so that a comparison with an empty
// QByteArray passes only for a file that exists and is empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// The flag after the text says whether the text holds everything listed so far. Saving this one
// may clear the unsaved flag.
const tessel_LogFileText kWholeText{"p1\np2\n", true};
// The last record, rec2, has no curve columns yet, and the flag is false to say so. A save writes
// the text all the same but must leave the unsaved flag alone.
const tessel_LogFileText kCsvWaitingForCurves{"header\nrec1,5,1\nrec2\n", false};

// Expected in the box after a cancelled dialog, for the log, the autosave toggle and the
// statistics alike.
const std::string kUnableText = "Unable to save report file!";

} // namespace

// Each test that writes uses a QTemporaryDir of its own, which is removed when the test function
// returns, so the tests share no files and may run in any order.
class TestTerminalSaves : public QObject {
    Q_OBJECT

private slots:
    void saveLog();
    void saveLogWhileCurvesArePending();
    void saveLogCancelled();
    void saveLogUnwritable();
    void toggleOn();
    void toggleOnBeforeFirstResult();
    void toggleCancelledOrFailed();
    void toggleOff();
    void saveStatistics();
    void saveStatisticsCancelledOrUnwritable();
};

void TestTerminalSaves::saveLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // With the third argument left out, a successful save also brings a confirmation box.
    const tessel_LogSaveOutcome out = tessel_SaveStringPrint(kWholeText, path);
    QVERIFY(out.saved);
    QCOMPARE(out.newPath, std::optional<QString>(path));
    QVERIFY(out.clearUnsaved);
    QCOMPARE(out.box, std::optional<tessel_Box>(tessel_Box{tessel_Box::Kind::Info, "OK",
                                                           "Results report file saved correctly."}));
    QCOMPARE(readAll(path), QByteArray("p1\np2\n"));

    // From the toggle: no confirmation.
    const tessel_LogSaveOutcome quiet = tessel_SaveStringPrint(kWholeText, path, true);
    QVERIFY(quiet.saved);
    QVERIFY(!quiet.box);
}

void TestTerminalSaves::saveLogWhileCurvesArePending()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    const tessel_LogSaveOutcome out = tessel_SaveStringPrint(kCsvWaitingForCurves, path);
    QVERIFY(out.saved);
    QVERIFY(!out.clearUnsaved);   // closing must still ask: the newest curves are not in the file
    QCOMPARE(readAll(path), QByteArray("header\nrec1,5,1\nrec2\n"));
}

void TestTerminalSaves::saveLogCancelled()
{
    // std::nullopt stands for a cancelled dialog. It counts as a failed save with an error box,
    // and newPath stays empty so that the caller keeps the path it had.
    const tessel_LogSaveOutcome out = tessel_SaveStringPrint(kWholeText, std::nullopt);
    QVERIFY(!out.saved);
    QVERIFY(!out.newPath);
    QVERIFY(!out.clearUnsaved);
    QCOMPARE(out.box, std::optional<tessel_Box>(tessel_Box{tessel_Box::Kind::Error, "Error", kUnableText}));
}

void TestTerminalSaves::saveLogUnwritable()
{
    QTemporaryDir dir;
    // Two ways to be unwritable: a file inside a folder that does not exist, and a path that is
    // itself a folder.
    for (const QString &path : {dir.filePath(QStringLiteral("missing/log.txt")), dir.path()}) {
        const tessel_LogSaveOutcome out = tessel_SaveStringPrint(kWholeText, path);
        QVERIFY(!out.saved);
        QVERIFY(!out.newPath);
        QVERIFY(!out.clearUnsaved);
        QVERIFY(out.failure);
        QVERIFY(out.box);
        QCOMPARE(out.box->kind, tessel_Box::Kind::Error);
        QCOMPARE(out.box->title, std::string("Error"));
        // The box repeats the failure text word for word, and that text must name the path so the
        // user can tell which file was refused.
        QCOMPARE(QString::fromStdString(out.box->text), *out.failure);
        QVERIFY(out.failure->contains(path));
    }
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());   // nothing half-written left
}

void TestTerminalSaves::toggleOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auto.txt"));
    // The first argument is the state before the press, so false means the toggle is being
    // switched on. The chosen path must then replace /old/log.txt.
    const tessel_LogToggleOutcome out =
        tessel_ToggleAutoSaveStringPrint(false, QStringLiteral("/old/log.txt"), kWholeText, path);
    QVERIFY(out.enabled);
    QCOMPARE(out.path, path);
    QVERIFY(out.clearUnsaved);
    QCOMPARE(out.label, "Autosaving log to: " + path.toStdString());
    QVERIFY(!out.box);   // no confirmation from the toggle
    QCOMPARE(readAll(path), QByteArray("p1\np2\n"));
}

void TestTerminalSaves::toggleOnBeforeFirstResult()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auto.txt"));
    // A history without results builds an empty text. Switching on must still create the file, and
    // readAll would give "<missing>" if it did not.
    const tessel_LogFileText empty = tessel_buildLogFile(tessel_ResultHistory());
    const tessel_LogToggleOutcome out = tessel_ToggleAutoSaveStringPrint(false, QString(), empty, path);
    QVERIFY(out.enabled);
    QCOMPARE(readAll(path), QByteArray());
}

void TestTerminalSaves::toggleCancelledOrFailed()
{
    const QString old = QStringLiteral("/old/log.txt");
    // When switching on fails, the flag stays off, the old path survives and the label is empty. A
    // cancelled dialog and a failed write differ only in the box they bring.
    const tessel_LogToggleOutcome cancelled =
        tessel_ToggleAutoSaveStringPrint(false, old, kWholeText, std::nullopt);
    QVERIFY(!cancelled.enabled);
    QCOMPARE(cancelled.path, old);
    QVERIFY(!cancelled.clearUnsaved);
    QCOMPARE(cancelled.label, std::string());
    QCOMPARE(cancelled.box,
             std::optional<tessel_Box>(tessel_Box{tessel_Box::Kind::Error, "Error", kUnableText}));

    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("missing/auto.txt"));
    const tessel_LogToggleOutcome failed = tessel_ToggleAutoSaveStringPrint(false, old, kWholeText, bad);
    QVERIFY(!failed.enabled);
    QCOMPARE(failed.path, old);
    QVERIFY(!failed.clearUnsaved);
    QCOMPARE(failed.label, std::string());
    QVERIFY(failed.box);
    QCOMPARE(failed.box->kind, tessel_Box::Kind::Error);
    // A write that fails from the toggle has its own title, where the plain save uses "Error".
    QCOMPARE(failed.box->title, std::string("Autosave toggle failed"));
    QVERIFY(QString::fromStdString(failed.box->text).contains(bad));
}

void TestTerminalSaves::toggleOff()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auto.txt"));
    // Switching off must not write: a path and a text are both passed in, yet at the end the file
    // does not exist. The path is kept in the outcome while the label becomes empty.
    const tessel_LogToggleOutcome out = tessel_ToggleAutoSaveStringPrint(true, path, kWholeText, path);
    QVERIFY(!out.enabled);
    QCOMPARE(out.path, path);
    QVERIFY(!out.clearUnsaved);
    QCOMPARE(out.label, std::string());
    QVERIFY(!out.box);
    QVERIFY(!QFile::exists(path));
}

void TestTerminalSaves::saveStatistics()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    const tessel_StatisticsSaveOutcome out = tessel_SaveStatistics("Statistical summary\n", path);
    QVERIFY(out.saved);
    QVERIFY(out.clearUnsaved);
    // This box is a plain value, not an optional, so every statistics save has one to show. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(out.box, (tessel_Box{tessel_Box::Kind::Info, "OK", "Statistics report file saved correctly."}));
    QCOMPARE(readAll(path), QByteArray("Statistical summary\n"));
}

void TestTerminalSaves::saveStatisticsCancelledOrUnwritable()
{
    const tessel_StatisticsSaveOutcome cancelled = tessel_SaveStatistics("r\n", std::nullopt);
    QVERIFY(!cancelled.saved);
    QVERIFY(!cancelled.clearUnsaved);
    QCOMPARE(cancelled.box, (tessel_Box{tessel_Box::Kind::Error, "Error", kUnableText}));

    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("missing/stats.csv"));
    const tessel_StatisticsSaveOutcome failed = tessel_SaveStatistics("r\n", bad);
    QVERIFY(!failed.saved);
    QVERIFY(!failed.clearUnsaved);
    QCOMPARE(failed.box.kind, tessel_Box::Kind::Error);
    QCOMPARE(failed.box.title, std::string("Error"));
    QVERIFY(QString::fromStdString(failed.box.text).contains(bad));
    // A failed write must not create the missing folder and the file on its own.
    QVERIFY(!QFile::exists(bad));
}

// No application object is created, so the save functions under test have to work without one.
QTEST_APPLESS_MAIN(TestTerminalSaves)
#include "tst_terminalsaves.moc"
