// The results log: its header, the form a save takes, what a save holds (and whether it holds
// every result whole), what an autosave appends, and the autosave against real files with its
// fall-back.

#include "terminal/ResultsLog.h"
#include "terminal/LogFilePlan.h"

#include "core/FileAppendSeams.h"
#include "core/FileAside.h"
#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

const std::string kCsv1 = "B1,OK,1,D,NXD-R20,1,1.00,Nm,0.5,300,1,1,,,,1.01,0,0,0,0,90,0,0,0,0,0,0,"
                          "Nm,deg,rpm,s,01/01/26 10:00:00,,Nm";
const std::string kCsv2 = "B2,NOK,1,D,NXD-R20,1,1.00,Nm,0.5,300,1,1,,,,0.91,0,0,0,0,90,0,0,0,0,0,0,"
                          "Nm,deg,rpm,s,01/01/26 10:00:05,,Nm";
const std::string kCurveColumns = ",5,1,2,3";   // stands for the 142 curve columns

// A history with results added as the worker adds them; `withCurves` false leaves the newest
// result's curves still to be read. Log autosave is done with every result but the newest.
struct Result {
    std::string printString;
    std::optional<std::string> csv;
};

tessel_ResultHistory historyOf(const std::vector<Result> &results, bool withCurves = true)
{
    tessel_ResultHistory h;
    for (std::size_t i = 0; i < results.size(); ++i) {
        h.tessel_PrintStrings.push_back(results[i].printString);
        h.tessel_PrintStringsInCSVFormat.push_back(results[i].csv);
        if (withCurves || i + 1 < results.size()) {
            if (h.tessel_PrintStringsInCSVFormat.back())
                *h.tessel_PrintStringsInCSVFormat.back() += kCurveColumns;
            h.tessel_TimeValues.push_back({0.0});
            h.tessel_TTChartsData.push_back({0.0});
            h.tessel_TAChartsData.push_back({0});
        }
    }
    h.logAutosaved = std::max(0, h.resultCount() - 1);
    return h;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QByteArray q(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Result>)

class TestResultsLog : public QObject {
    Q_OBJECT

private slots:
    void header();
    void wholeSave_data();
    void wholeSave();
    void autosaveLogStart_data();
    void autosaveLogStart();
    void autosaveText_data();
    void autosaveText();
    void appendCreatesThenAppends();
    void autosaveWritesAndClears();
    void autosaveClearsOnlyOnceTheNewestIsIn();
    void autosaveFallsBackToTheWholeLog();
    void aTextLineWithBreaksIsOneRowOfTheCsvLog();
    void autosaveFallbackFailsToo();
    void autosaveWaitingForCurvesWritesNothing();
    void fallbackNamedWithItsFolder();
    void aFullDiskTearsNoResult();
    void aLogThatCannotBeCutBackIsNamedInTheBox();
    void theBoxNamesTheFileTheLogWentTo_data();
    void theBoxNamesTheFileTheLogWentTo();
    void aFallBackThatFailsAfterSettingAsideSaysWhereThatFileWent();
    void aLogLockedByAnotherProgramFallsBack();
    void anOpenLastLineIsEndedBeforeTheNextResult_data();
    void anOpenLastLineIsEndedBeforeTheNextResult();
    void textLinesBeforeARecordAreFoundOnceAfterTheSwitchOn();
};

namespace {

// One autosave of the log by a terminal opening of its own, whose fall-back file is `fallback`.
tessel_AutosaveOutcome autosaveOnce(const tessel_ResultHistory &history, const QString &logPath, bool waitForGraphs,
                                    const QString &fallback = QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE))
{
    FallbackFile opening(fallback);
    return tessel_AutoSaveStringPrint(history, logPath, waitForGraphs, opening);
}

} // namespace

void TestResultsLog::header()
{
    const QString header = QString::fromStdString(PRINTSTRING_FILE_HEADER);
    QCOMPARE(header.size(), 753);
    const QStringList names = header.split(QLatin1Char(','));
    QCOMPARE(names.size(), 176);
    QCOMPARE(names[0], QStringLiteral("Barcode"));
    QCOMPARE(names[13], QStringLiteral("Seq. program index"));
    QCOMPARE(names[31], QStringLiteral("Date-Time"));
    QCOMPARE(names[33], QStringLiteral("Torque chart units"));
    QCOMPARE(names[34], QStringLiteral("Torque chart x-interval ms"));
    QCOMPARE(names[35], QStringLiteral("First torque chart point"));
    QCOMPARE(names[36], QString());
    QCOMPARE(names[103], QString());
    QCOMPARE(names[104], QStringLiteral("Last torque chart point"));
    QCOMPARE(names[105], QStringLiteral("Angle chart x-interval ms"));
    QCOMPARE(names[106], QStringLiteral("First angle chart point"));
    QCOMPARE(names[174], QString());
    QCOMPARE(names[175], QStringLiteral("Last angle chart point"));
}

void TestResultsLog::wholeSave_data()
{
    QTest::addColumn<std::vector<Result>>("results");
    QTest::addColumn<bool>("curvesRead");
    QTest::addColumn<bool>("csvForm");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");

    const QByteArray header = q(PRINTSTRING_FILE_HEADER) + "\n";
    QTest::newRow("empty history") << std::vector<Result>{} << true << false << QByteArray() << true;
    QTest::newRow("records")
        << std::vector<Result>{{"p1\n", kCsv1}, {"p2\n", kCsv2}} << true << true
        << header + q(kCsv1 + kCurveColumns) + "\n" + q(kCsv2 + kCurveColumns) + "\n" << true;
    QTest::newRow("newest is a text line")
        << std::vector<Result>{{"p1\n", kCsv1}, {"line\r\ntwo\n", std::nullopt}} << true << false
        << QByteArray("p1\nline\ntwo\n") << true;
    QTest::newRow("older text line in a CSV log")
        << std::vector<Result>{{"old\r\nline\n", std::nullopt}, {"p2\n", kCsv2}} << true << true
        << header + "old line\n" + q(kCsv2 + kCurveColumns) + "\n" << true;
    QTest::newRow("newest record still waits for its curves")
        << std::vector<Result>{{"p1\n", kCsv1}, {"p2\n", kCsv2}} << false << true
        << header + q(kCsv1 + kCurveColumns) + "\n" + q(kCsv2) + "\n" << false;
    QTest::newRow("text line waiting for curves is whole")
        << std::vector<Result>{{"p1\n", std::nullopt}} << false << false << QByteArray("p1\n") << true;
}

void TestResultsLog::wholeSave()
{
    QFETCH(std::vector<Result>, results);
    QFETCH(bool, curvesRead);
    QFETCH(bool, csvForm);
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    const tessel_ResultHistory h = historyOf(results, curvesRead);
    QCOMPARE(tessel_logFormOf(h) == tessel_LogForm::Csv, csvForm);
    const tessel_LogFileText file = tessel_buildLogFile(h);
    QCOMPARE(q(file.text), text);
    QCOMPARE(file.holdsEveryResultWhole, whole);
}

void TestResultsLog::autosaveLogStart_data()
{
    QTest::addColumn<std::vector<Result>>("results");
    QTest::addColumn<bool>("curvesRead");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("holds");
    QTest::addColumn<bool>("whole");

    const QByteArray header = q(PRINTSTRING_FILE_HEADER) + "\n";
    QTest::newRow("empty history") << std::vector<Result>{} << true << QByteArray() << 0 << true;
    QTest::newRow("records") << std::vector<Result>{{"p1\n", kCsv1}, {"p2\n", kCsv2}} << true
                             << header + q(kCsv1 + kCurveColumns) + "\n" + q(kCsv2 + kCurveColumns) + "\n" << 2
                             << true;
    // Its row comes whole with its curves: it is not written twice, once without them.
    QTest::newRow("newest record still waits for its curves")
        << std::vector<Result>{{"p1\n", kCsv1}, {"p2\n", kCsv2}} << false << header + q(kCsv1 + kCurveColumns) + "\n"
        << 1 << false;
    QTest::newRow("only record waits for its curves")
        << std::vector<Result>{{"p1\n", kCsv1}} << false << header << 0 << false;
    QTest::newRow("text line waiting for curves is whole")
        << std::vector<Result>{{"p1\n", kCsv1}, {"t\r\n", std::nullopt}} << false << QByteArray("p1\nt\n") << 2
        << true;
}

void TestResultsLog::autosaveLogStart()
{
    QFETCH(std::vector<Result>, results);
    QFETCH(bool, curvesRead);
    QFETCH(QByteArray, text);
    QFETCH(int, holds);
    QFETCH(bool, whole);
    const tessel_LogFileText file = tessel_buildAutosaveLogFile(historyOf(results, curvesRead));
    QCOMPARE(q(file.text), text);
    QCOMPARE(file.results, holds);
    QCOMPARE(file.holdsEveryResultWhole, whole);
}

void TestResultsLog::autosaveText_data()
{
    QTest::addColumn<std::vector<Result>>("results");
    QTest::addColumn<bool>("curvesRead");
    QTest::addColumn<bool>("waitForGraphs");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("autosavedBefore");   // -1: every result but the newest
    QTest::addColumn<int>("through");

    const std::vector<Result> records{{"p1\n", kCsv1}, {"p2\n", kCsv2}};
    const std::vector<Result> mixed{{"p1\n", kCsv1}, {"t\r\nx\n", std::nullopt}};
    QTest::newRow("record, after the string step") << records << false << true << false << QByteArray() << -1 << 0;
    QTest::newRow("record, after the curves") << records << true << false << true
                                              << q(kCsv2 + kCurveColumns) + "\n" << -1 << 2;
    // After a record the log is a CSV log: the text line stands on one row, as a whole save and
    // the judging of the file have it. With no record before it, it keeps its own lines.
    QTest::newRow("text line after a record, after the string step") << mixed << false << true << true
                                                                     << QByteArray("t x\n") << -1 << 2;
    QTest::newRow("text line, no record before it") << std::vector<Result>{{"t\r\nx\n", std::nullopt}} << false
                                                    << true << true << QByteArray("t\nx\n") << 0 << 1;
    QTest::newRow("no result") << std::vector<Result>{} << true << true << false << QByteArray() << -1 << 0;
    // A result that reached neither the log nor the fall-back file goes in with the next one.
    QTest::newRow("an earlier result not in the log yet")
        << records << true << false << true << q(kCsv1 + kCurveColumns) + "\n" + q(kCsv2 + kCurveColumns) + "\n" << 0
        << 2;
    QTest::newRow("every result in the log already") << records << true << false << false << QByteArray() << 2 << 0;
}

void TestResultsLog::autosaveText()
{
    QFETCH(std::vector<Result>, results);
    QFETCH(bool, curvesRead);
    QFETCH(bool, waitForGraphs);
    QFETCH(bool, writes);
    QFETCH(QByteArray, text);
    QFETCH(int, autosavedBefore);
    QFETCH(int, through);
    tessel_ResultHistory h = historyOf(results, curvesRead);
    if (autosavedBefore >= 0)
        h.logAutosaved = autosavedBefore;
    const auto got = tessel_autosaveText(h, waitForGraphs);
    QCOMPARE(got.has_value(), writes);
    if (got) {
        QCOMPARE(q(got->text), text);
        QCOMPARE(got->through, through);
    }
}

void TestResultsLog::appendCreatesThenAppends()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QVERIFY(!tessel_appendToFile(path, "a\n"));
    QVERIFY(!tessel_appendToFile(path, "b\n"));
    QCOMPARE(readAll(path), QByteArray("a\nb\n"));

    QVERIFY(tessel_appendToFile(QString(), "x"));
    const auto error = tessel_appendToFile(dir.filePath(QStringLiteral("no/such/dir/log.txt")), "x");
    QVERIFY(error);
    QVERIFY(error->reason.contains(QStringLiteral("no/such/dir/log.txt")));
}

void TestResultsLog::autosaveWritesAndClears()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    const QString fallback = dir.filePath(QStringLiteral("fallback.txt"));
    const tessel_ResultHistory h = historyOf({{"p1\n", kCsv1}});
    const tessel_AutosaveOutcome out = autosaveOnce(h, path, false, fallback);
    QVERIFY(out.appended);
    QVERIFY(out.clearUnsaved);
    QVERIFY(!out.box);
    QCOMPARE(readAll(path), q(kCsv1 + kCurveColumns) + "\n");
    QVERIFY(!QFile::exists(fallback));
}

// Results held back by a failed write go in with the next call; the unsaved flag clears only
// when the append takes the log up to the newest result, whole, and only what reached the log
// file counts as done with.
void TestResultsLog::autosaveClearsOnlyOnceTheNewestIsIn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    tessel_ResultHistory h = historyOf({{"t\n", std::nullopt}, {"p2\n", kCsv2}}, false);
    h.logAutosaved = 0;
    const tessel_AutosaveOutcome held = autosaveOnce(h, path, true);
    QVERIFY(held.appended);
    QVERIFY(!held.clearUnsaved);
    QCOMPARE(held.logAutosaved, std::optional<int>(1));
    QCOMPARE(readAll(path), QByteArray("t\n"));

    const tessel_ResultHistory whole = historyOf({{"t\n", std::nullopt}, {"p2\n", kCsv2}});
    const tessel_AutosaveOutcome newest = autosaveOnce(whole, path, false);
    QVERIFY(newest.clearUnsaved);
    QCOMPARE(newest.logAutosaved, std::optional<int>(2));

    const tessel_AutosaveOutcome fellBack =
        autosaveOnce(whole, QString(), false, dir.filePath(QStringLiteral("fallback.txt")));
    QVERIFY(fellBack.fellBack);
    QVERIFY(fellBack.clearUnsaved);
    QCOMPARE(fellBack.logAutosaved, std::nullopt);

    // A result the log file missed is appended with the next one's string step; when the log
    // file fails again, the fall-back file holds the log as the autosaved log has it, the newest
    // record without its curves.
    tessel_ResultHistory missed = historyOf({{"p1\n", kCsv1}, {"p2\n", kCsv2}}, false);
    missed.logAutosaved = 0;
    const tessel_AutosaveOutcome fellBackEarly =
        autosaveOnce(missed, QString(), true, dir.filePath(QStringLiteral("fallback.txt")));
    QVERIFY(fellBackEarly.fellBack);
    QVERIFY(!fellBackEarly.clearUnsaved);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("fallback.txt"))),
             q(PRINTSTRING_FILE_HEADER + "\n" + kCsv1 + kCurveColumns + "\n" + kCsv2 + "\n"));

    // A newest result that came as a text line is whole in the fall-back file as soon as it is
    // listed, though its curves are still being read: nothing of it is left to come.
    tessel_ResultHistory textLine = historyOf({{"p1\n", kCsv1}, {"line\n", std::nullopt}}, false);
    textLine.logAutosaved = 1;
    const tessel_AutosaveOutcome fellBackWithLine =
        autosaveOnce(textLine, QString(), true, dir.filePath(QStringLiteral("fallback.txt")));
    QVERIFY(fellBackWithLine.fellBack);
    QVERIFY(fellBackWithLine.clearUnsaved);
    QCOMPARE(fellBackWithLine.fallBackResults, 2);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("fallback.txt"))), QByteArray("p1\nline\n"));
}

// The fall-back file holds the whole log in the form the autosaved log has: for records, the
// header and every record, so that no record a failed autosave missed is only a print string.
void TestResultsLog::autosaveFallsBackToTheWholeLog()
{
    QTemporaryDir dir;
    const QString fallback = dir.filePath(QStringLiteral("fallback.txt"));
    const tessel_ResultHistory first = historyOf({{"p1\r\n", kCsv1}});
    const tessel_ResultHistory second = historyOf({{"p1\n", kCsv1}, {"p2\n", kCsv2}});
    for (const QString &badPath : {QString(), dir.filePath(QStringLiteral("missing/log.csv"))}) {
        // One terminal opening's fall-back file: its later writes replace what it wrote.
        QFile::remove(fallback);
        FallbackFile opening(fallback);
        const tessel_AutosaveOutcome one = tessel_AutoSaveStringPrint(first, badPath, false, opening);
        QVERIFY(one.fellBack);
        QVERIFY(one.clearUnsaved);
        QCOMPARE(readAll(fallback), q(PRINTSTRING_FILE_HEADER + "\n" + kCsv1 + kCurveColumns + "\n"));
        // A second failure leaves the whole log of that failure only.
        const tessel_AutosaveOutcome two = tessel_AutoSaveStringPrint(second, badPath, false, opening);
        QVERIFY(two.box);
        QCOMPARE(two.box->kind, tessel_Box::Kind::Warning);
        QCOMPARE(two.box->title, std::string("Autosave error"));
        // It says why the log file was not written, in the system's words.
        const std::string why = badPath.isEmpty() ? "No log file has been chosen."
                                                  : "Cannot open \"" + badPath.toStdString() + "\": No such file or directory";
        QCOMPARE(two.box->text, "Log autosave failed. Log was saved to:\n" + fallback.toStdString() + "\n" + why);
        QCOMPARE(readAll(fallback),
                 q(PRINTSTRING_FILE_HEADER + "\n" + kCsv1 + kCurveColumns + "\n" + kCsv2 + kCurveColumns + "\n"));
    }
}

// A result that came as a text line stands in the CSV form's row; a line break inside its text
// (the controller's own) becomes a blank, so the result is one row for a spreadsheet too.
void TestResultsLog::aTextLineWithBreaksIsOneRowOfTheCsvLog()
{
    const tessel_ResultHistory h = historyOf({{"p1\n", kCsv1}, {"A\r\nB\n\nC\r\n", std::nullopt}, {"p3\n", kCsv2}});
    const tessel_LogFileText log = tessel_buildLogFile(h);
    QCOMPARE(q(log.text), q(PRINTSTRING_FILE_HEADER + "\n" + kCsv1 + kCurveColumns + "\nA B  C\n" + kCsv2 + kCurveColumns + "\n"));
}

void TestResultsLog::autosaveFallbackFailsToo()
{
    QTemporaryDir dir;
    const tessel_ResultHistory h = historyOf({{"p1\n", std::nullopt}});
    const tessel_AutosaveOutcome out =
        autosaveOnce(h, QString(), true, dir.filePath(QStringLiteral("no/dir/f.txt")));
    QVERIFY(!out.appended);
    QVERIFY(!out.fellBack);
    QVERIFY(!out.clearUnsaved);
    QVERIFY(out.box);
    QCOMPARE(out.box->kind, tessel_Box::Kind::Error);
    QCOMPARE(out.box->title, std::string("Autosave error"));
    const std::string lead =
        "Error autosaving log.\nAttempt to save a copy to Tessel installation directory also failed.\n";
    QVERIFY(out.box->text.starts_with(lead));
    QVERIFY(out.box->text.size() > lead.size());   // the reason follows
}

void TestResultsLog::autosaveWaitingForCurvesWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    const tessel_ResultHistory h = historyOf({{"p1\n", kCsv1}}, false);
    const tessel_AutosaveOutcome out = autosaveOnce(h, path, true);
    QVERIFY(!out.appended);
    QVERIFY(!out.clearUnsaved);
    QVERIFY(!out.box);
    QVERIFY(!QFile::exists(path));
}

// The box names the fall-back file with its folder: two copies in two folders each name their own.
void TestResultsLog::fallbackNamedWithItsFolder()
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const tessel_AutosaveOutcome out =
        autosaveOnce(historyOf({{"p1\n", std::nullopt}}), QString(), true);
    QVERIFY(QDir::setCurrent(saved));
    QVERIFY(out.box);
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString() + "/";
    const std::string why = "\nNo log file has been chosen.";
    QCOMPARE(out.box->text, "Log autosave failed. Log was saved to:\n" + folder + "recovered_screwdriving_log.txt" + why);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"))), QByteArray("p1\n"));

    // Where another running copy writes the file at the name, the numbered name this opening goes
    // under is spelled the same way.
    QVERIFY(QDir::setCurrent(dir.path()));
    FallbackFile anotherCopy(QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE));
    QVERIFY(anotherCopy.write("another copy's results\n").path);   // the earlier file to -1
    FallbackFile opening(QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE));
    tessel_AutoSaveStringPrint(historyOf({{"p1\n", std::nullopt}}), QString(), true, opening);
    const tessel_AutosaveOutcome later =
        tessel_AutoSaveStringPrint(historyOf({{"p1\n", std::nullopt}, {"p2\n", std::nullopt}}), QString(), true, opening);
    QVERIFY(QDir::setCurrent(saved));
    QVERIFY(later.box);
    QCOMPARE(later.box->text, "Log autosave failed. Log was saved to:\n" + folder + "recovered_screwdriving_log-2.txt" + why);
}

// The disk fills up half-way through a record: the log file is left as it was, and the record
// goes in whole, once, with the next autosave.
void TestResultsLog::aFullDiskTearsNoResult()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    const QString fallback = dir.filePath(QStringLiteral("fallback.txt"));
    tessel_ResultHistory h = historyOf({{"p1\n", kCsv1}});
    h.logAutosaved = 0;
    QVERIFY(autosaveOnce(h, path, false).appended);
    const QByteArray before = readAll(path);

    h = historyOf({{"p1\n", kCsv1}, {"p2\n", kCsv2}});
    const tessel_AutosaveOutcome full = withFileSizeLimit(
        rlim_t(before.size() + 10), [&] { return autosaveOnce(h, path, false, fallback); });
    QVERIFY(!full.appended);
    QCOMPARE(full.logAutosaved, std::nullopt);
    QVERIFY(full.box);
    QVERIFY2(full.box->text.find("could not be put back") == std::string::npos, full.box->text.c_str());
    QCOMPARE(readAll(path), before);

    const tessel_AutosaveOutcome freed = autosaveOnce(h, path, false, fallback);
    QVERIFY(freed.appended);
    QCOMPARE(readAll(path), before + q(kCsv2 + kCurveColumns) + "\n");
}

void TestResultsLog::aLogThatCannotBeCutBackIsNamedInTheBox()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    tessel_ResultHistory h = historyOf({{"p1\n", kCsv1}});
    h.logAutosaved = 0;
    QVERIFY(autosaveOnce(h, path, false).appended);
    // As on a file that only takes appends: nothing cuts it back.
    const NoCutBack noCutBack;

    h = historyOf({{"p1\n", kCsv1}, {"p2\n", kCsv2}});
    for (const bool fallbackFails : {false, true}) {
        const QString fallback = dir.filePath(fallbackFails ? QStringLiteral("no/dir/f.txt") : QStringLiteral("f.txt"));
        const tessel_AutosaveOutcome out = withFileSizeLimit(
            rlim_t(QFileInfo(path).size() + 10), [&] { return autosaveOnce(h, path, false, fallback); });
        QVERIFY(out.box);
        // (The fall-back file, which holds the whole log, may not fit under the limit either.)
        if (fallbackFails)
            QCOMPARE(out.box->kind, tessel_Box::Kind::Error);
        const std::string notPutBack = "\"" + path.toStdString() + "\" could not be put back as it was";
        QVERIFY2(out.box->text.find(notPutBack) != std::string::npos, out.box->text.c_str());
    }
}

void TestResultsLog::theBoxNamesTheFileTheLogWentTo_data()
{
    QTest::addColumn<QString>("atTheName");   // what stands at the fall-back name
    QTest::addColumn<QString>("note");        // what the box says under the file's name
    QTest::newRow("nothing") << "" << "";
    QTest::newRow("an earlier run's file") << "file" << "\nWhat that file held before was kept in:\n%1-1.txt";
    QTest::newRow("a folder") << "folder" << "";
    QTest::newRow("another copy's file, after this opening's") << "another copy" << "";
}

// Where a failed log autosave put the whole log is what its box names: the fall-back file's own
// name, or the numbered name the log went under, in this opening's first write and its later
// ones alike; a file set aside is named too.
void TestResultsLog::theBoxNamesTheFileTheLogWentTo()
{
    QFETCH(QString, atTheName);
    QFETCH(QString, note);
    QTemporaryDir dir;
    const QString fallback = dir.filePath(QStringLiteral("recovered"));
    const QString file = fallback + QStringLiteral(".txt");
    if (atTheName == "file")
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    if (atTheName == "folder")
        QVERIFY(QDir().mkdir(file));
    FallbackFile opening(file);
    const tessel_ResultHistory first = historyOf({{"p1\n", std::nullopt}});
    const tessel_ResultHistory second = historyOf({{"p1\n", std::nullopt}, {"p2\n", std::nullopt}});
    const tessel_AutosaveOutcome one = tessel_AutoSaveStringPrint(first, QString(), true, opening);
    QVERIFY(one.box);
    const QString wentTo = atTheName == "folder" ? fallback + QStringLiteral("-1.txt") : file;
    const QString why = QStringLiteral("\nNo log file has been chosen.");
    QCOMPARE(QString::fromStdString(one.box->text), "Log autosave failed. Log was saved to:\n" + wentTo + why + note.arg(fallback));
    std::optional<FallbackFile> anotherCopy;
    if (atTheName == "another copy") {
        // Another copy's first write leaves this opening's file alone: this opening runs.
        anotherCopy.emplace(file);
        QCOMPARE(anotherCopy->write("another copy's results\n").path, std::optional<QString>(fallback + "-1.txt"));
    }
    const tessel_AutosaveOutcome two = tessel_AutoSaveStringPrint(second, QString(), true, opening);
    QVERIFY(two.box);
    const QString nowAt = wentTo;
    QCOMPARE(QString::fromStdString(two.box->text), "Log autosave failed. Log was saved to:\n" + nowAt + why);
    QCOMPARE(readAll(nowAt), QByteArray("p1\np2\n"));
}

// The fall-back write set an earlier run's file aside and then failed: its error box says where
// that file went, so the person finds it.
void TestResultsLog::aFallBackThatFailsAfterSettingAsideSaysWhereThatFileWent()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recovered.txt"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    const PlacingFails placingFails;
    const tessel_AutosaveOutcome out = autosaveOnce(historyOf({{"p1\n", std::nullopt}}), QString(), true, file);
    QVERIFY(out.inNoFile);
    QVERIFY(out.box);
    QCOMPARE(out.box->kind, tessel_Box::Kind::Error);
    const std::string kept = "\nWhat that file held before was kept in:\n" + dir.filePath("recovered-1.txt").toStdString();
    QVERIFY2(out.box->text.ends_with(kept), out.box->text.c_str());
}

// Another program holds the log locked past the time an append waits for its turn: the result
// goes to the fall-back file (the log file as it was), so the polling goes on, and the box says
// where it went.
void TestResultsLog::aLogLockedByAnotherProgramFallsBack()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    const QString fallback = dir.filePath(QStringLiteral("recovered.txt"));
    QVERIFY(QFile(log).open(QIODevice::WriteOnly));
    // A lock on an opening of its own (an open file description lock), as another program's is.
    const int other = ::open(QFile::encodeName(log).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(other >= 0);
    const auto closed = qScopeGuard([other] { ::close(other); });
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(other, F_OFD_SETLK, &whole), 0);
    // Not the full three seconds: how long it waits is the append's own business.
    fileAppend_mostWaitForTurnMs = 300;
    const auto bound = qScopeGuard([] { fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS; });
    const tessel_AutosaveOutcome out = autosaveOnce(historyOf({{"p1\n", std::nullopt}}), log, true, fallback);
    QVERIFY(out.fellBack);
    QVERIFY(out.clearUnsaved);
    QVERIFY(out.box);
    // The box tells a lock from a full disk: it says that another program holds the file.
    QCOMPARE(out.box->text, "Log autosave failed. Log was saved to:\n" + fallback.toStdString() + "\nCannot write \""
                                + log.toStdString() + "\": another program holds it locked");
    QCOMPARE(readAll(fallback), QByteArray("p1\n"));
    QCOMPARE(readAll(log), QByteArray());
}

QTEST_APPLESS_MAIN(TestResultsLog)
#include "tst_resultslog.moc"

// The log's last line feed cut by hand (or a lone carriage return left at its end) between two
// results: the autosave ends that line before the next result, so no two results share a line.
void TestResultsLog::anOpenLastLineIsEndedBeforeTheNextResult_data()
{
    QTest::addColumn<QByteArray>("end");       // what the first result's line ends in on the disk
    QTest::addColumn<QByteArray>("ended");     // what it ends in once the next one is in
    QTest::newRow("its line feed cut") << QByteArray() << QByteArray("\n");
    QTest::newRow("a lone carriage return") << QByteArray("\r") << QByteArray("\r\n");
    QTest::newRow("as written") << QByteArray("\n") << QByteArray("\n");
}

void TestResultsLog::anOpenLastLineIsEndedBeforeTheNextResult()
{
    QFETCH(QByteArray, end);
    QFETCH(QByteArray, ended);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    const QString fallback = dir.filePath(QStringLiteral("fallback.txt"));
    const QByteArray first = q(kCsv1 + kCurveColumns);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(first + end);
    }
    tessel_ResultHistory h = historyOf({{"p1\n", kCsv1}, {"p2\n", kCsv2}});
    h.logAutosaved = 1;
    const tessel_AutosaveOutcome out = autosaveOnce(h, path, false, fallback);
    QVERIFY(out.appended);
    QCOMPARE(readAll(path), first + ended + q(kCsv2 + kCurveColumns) + "\n");
}

// Text lines with a line break inside, then a record (the controller's format changed), then
// Autosave Log switched on: the switch-on writes each text line on one row of the CSV log, and
// the judging of that file (a Save Log onto it, the close's catch-up) finds each result once.
void TestResultsLog::textLinesBeforeARecordAreFoundOnceAfterTheSwitchOn()
{
    const tessel_ResultHistory h = historyOf({{"F) OK\nG\n", std::nullopt}, {"H) OK\r\nI\n", std::nullopt}, {"p3\n", kCsv1}});
    const tessel_LogFileText started = tessel_buildAutosaveLogFile(h);
    const tessel_LogOfOpening ours = tessel_logOfOpening(h);
    for (const tessel_LogHeader header : {tessel_LogHeader::Wanted, tessel_LogHeader::AsTheFileHasIt}) {
        const tessel_LogFilePlan plan = tessel_planLogFile(started.text, ours, header);
        QCOMPARE(int(plan.act), int(tessel_LogFilePlan::Act::Nothing));
    }
    // Shared with another copy's records: still nothing lacking, nothing appended twice.
    const tessel_LogFilePlan shared = tessel_planLogFile("X7,OK,4\n" + started.text + "X8,OK,4\n", ours);
    QCOMPARE(int(shared.act), int(tessel_LogFilePlan::Act::Nothing));
}
