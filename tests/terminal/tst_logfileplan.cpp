// What Save Log (with Autosave Log on) and the close's catch-up put into the autosaved log, judged
// by the file's text alone: this opening's results the file lacks, each known by its text, at the
// end; nothing another writer put in is taken out.

#include "terminal/LogFilePlan.h"

#include <QTest>

#include <algorithm>

namespace {

const std::string H = "Barcode,Result,Program nr\n";
const std::string R1 = "B1,OK,1\n";
const std::string R2 = "B2,NOK,1\n";
const std::string R3 = "B3,OK,2\n";
// Another copy's records, and a text line with a line break of the controller's own inside it.
const std::string X1 = "X7,OK,4\n";
const std::string T1 = "1) OK PR:1\nsecond line of its text\n";
const std::string T2 = "2) NOK PR:1\n----\n";

} // namespace

class TestLogFilePlan : public QObject {
    Q_OBJECT
private slots:
    void judgedByWhatTheFileHolds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("records");   // else text lines
        QTest::addColumn<QString>("append");   // what goes on; none: the file lacks nothing
        QTest::addColumn<QString>("replace");  // the file's new text, where it is written anew
        QTest::addColumn<bool>("headerWanted");   // a Save Log, else the close's catch-up
        auto row = [](const char *name, const std::string &file, bool records, const std::string &append,
                      const std::string &replace = {}, bool headerWanted = true) {
            QTest::newRow(name) << QString::fromStdString(file) << records << QString::fromStdString(append)
                                << QString::fromStdString(replace) << headerWanted;
        };
        const std::string all = H + R1 + R2 + R3;
        // This opening's own alone: written anew whole, in order.
        row("no file yet", "", true, "", all);
        row("every result there", all, true, "");
        row("the newest lacking", H + R1 + R2, true, "", all);
        row("no header yet (the log began empty)", R1 + R2 + R3, true, "", all);
        row("no header yet, the close's catch-up", R1 + R2 + R3, true, "", "", false);
        row("no header yet, the newest lacking, the close's catch-up", R1 + R2, true, "", R1 + R2 + R3, false);
        row("in another order", H + R2 + R1 + R3, true, "", all);
        // Our header twice (a second opening's autosave began in it): not this opening's alone.
        row("our header twice, the newest lacking", H + R1 + H + R2, true, R3);
        // Shared with other writers: what they put in stays.
        // Another copy switched its autosave on into this file (replacing it), then appended.
        row("replaced by another copy's log", H + X1, true, R1 + R2 + R3);
        row("another copy's records between", H + R1 + X1 + R2 + X1, true, R3);
        row("another copy's records, none of ours", X1, true, H + R1 + R2 + R3);
        row("every result there, and another's", H + X1 + R1 + R2 + R3 + X1, true, "");
        row("another writer's last line cut short", H + R1 + R2 + "X7,O", true, "\n" + R3);
        row("a record that only starts a longer line", H + "Z" + R1 + R2 + R3, true, R1);
        row("text lines with breaks inside, all there", T1 + T2, false, "");
        row("text lines, the newest lacking", T1, false, "", T1 + T2);
        row("text lines, the newest lacking, another's before", X1 + T1, false, T2);
        row("text lines, the first only as part of another's", "0" + T1 + T2, false, T1);
        // The file ends inside a text's first lines: the look-up stops at the file's end.
        row("text lines, the first's first line last of all", X1 + T2 + "1) OK PR:1\n", false, T1);
        // Each result is found once: a record twice in a file of this opening's own is one of them
        // and a line of another's.
        row("one of ours twice, the rest lacking", H + R1 + R1, true, R2 + R3);
        row("one of ours twice, nothing lacking", H + R1 + R1 + R2 + R3, true, "");
    }
    void judgedByWhatTheFileHolds()
    {
        QFETCH(QString, file);
        QFETCH(bool, records);
        QFETCH(QString, append);
        QFETCH(QString, replace);
        QFETCH(bool, headerWanted);
        using Act = tessel_LogFilePlan::Act;
        const tessel_LogOfOpening ours = records ? tessel_LogOfOpening{H, {R1, R2, R3}, {}} : tessel_LogOfOpening{{}, {T1, T2}, {}};
        const tessel_LogHeader header = headerWanted ? tessel_LogHeader::Wanted : tessel_LogHeader::AsTheFileHasIt;
        const tessel_LogFilePlan plan = tessel_planLogFile(file.toStdString(), ours, header);
        const Act act = !replace.isEmpty() ? Act::Replace : !append.isEmpty() ? Act::Append : Act::Nothing;
        QCOMPARE(int(plan.act), int(act));
        QCOMPARE(QString::fromStdString(plan.text), act == Act::Replace ? replace : append);
        // Carried out, the plan leaves nothing lacking, and what another writer put in stays.
        const std::string after = act == Act::Replace ? plan.text : file.toStdString() + plan.text;
        if (act == Act::Append)
            QVERIFY(after.starts_with(file.toStdString()));
        QCOMPARE(int(tessel_planLogFile(after, ours, header).act), int(Act::Nothing));
    }

    // How a line ends never makes a result another's: a last line left open (a write cut at its
    // last byte), CR LF (an editor on another system), LF; and a result found in either form it may
    // stand in (a text line on one row of a CSV log, or as its own lines).
    void lineEndsAndFormsMakeNoResultAnother_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("act");
        QTest::addColumn<QString>("text");
        using Act = tessel_LogFilePlan::Act;
        const auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QString::fromStdString(file) << int(act) << QString::fromStdString(text);
        };
        const auto open = [](const std::string &s) { return s.substr(0, s.size() - 1); };
        const auto crlf = [](std::string s) {
            for (std::size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at + 2))
                s.replace(at, 1, "\r\n");
            return s;
        };
        const std::string T1row = "1) OK PR:1 second line of its text\n";
        const std::string ours = R1 + T1row + R2;
        row("alone, the last record left open", open(H + ours), Act::Append, "\n");
        row("shared, the last record left open", open(X1 + ours), Act::Append, "\n");
        row("shared, the last record left open, one lacking", open(X1 + R1 + T1row), Act::Append, "\n" + R2);
        row("alone, with CR LF", crlf(H + ours), Act::Nothing, "");
        row("shared, with CR LF", crlf(X1 + H + ours), Act::Nothing, "");
        row("shared, with CR LF, the newest lacking", crlf(X1 + H + R1 + T1row), Act::Append, R2);
        row("shared, with CR LF, the last line left open", open(crlf(X1 + H + ours)), Act::Append, "\n");
        row("a text line on one row", X1 + H + R1 + T1row + R2, Act::Nothing, "");
        row("a text line as its own lines", X1 + H + R1 + T1 + R2, Act::Nothing, "");
        row("a text line lacking", X1 + H + R1 + R2, Act::Append, T1row);
    }
    void lineEndsAndFormsMakeNoResultAnother()
    {
        QFETCH(QString, file);
        QFETCH(int, act);
        QFETCH(QString, text);
        // Records, a text line on a row of its own (the results format changed), another record.
        const tessel_LogOfOpening ours{H, {R1, "1) OK PR:1 second line of its text\n", R2}, {"", T1, ""}};
        const tessel_LogFilePlan plan = tessel_planLogFile(file.toStdString(), ours, tessel_LogHeader::AsTheFileHasIt);
        QCOMPARE(int(plan.act), act);
        QCOMPARE(QString::fromStdString(plan.text), text);
        if (plan.act == tessel_LogFilePlan::Act::Append)
            QCOMPARE(int(tessel_planLogFile(file.toStdString() + plan.text, ours).act), int(tessel_LogFilePlan::Act::Nothing));
    }

    // Two results of another writer with the same text as two of this opening's (print strings
    // with no counter) count as those results: the file is not written anew without them.
    void resultsOfTheSameTextAreCountedOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("act");
        QTest::addColumn<QString>("text");
        const std::string P = "OK PR:1 Target: 5.00 Nm\n";
        using Act = tessel_LogFilePlan::Act;
        QTest::newRow("both there, another's first") << QString::fromStdString(X1 + P + P) << int(Act::Nothing) << QString();
        QTest::newRow("one there") << QString::fromStdString(X1 + P) << int(Act::Append) << QString::fromStdString(P);
        QTest::newRow("three there") << QString::fromStdString(P + X1 + P + P) << int(Act::Nothing) << QString();
        QTest::newRow("ours alone, one there") << QString::fromStdString(P) << int(Act::Replace)
                                               << QString::fromStdString(P + P);
    }
    void resultsOfTheSameTextAreCountedOnce()
    {
        QFETCH(QString, file);
        QFETCH(int, act);
        QFETCH(QString, text);
        const std::string P = "OK PR:1 Target: 5.00 Nm\n";
        const tessel_LogFilePlan plan = tessel_planLogFile(file.toStdString(), tessel_LogOfOpening{{}, {P, P}, {}});
        QCOMPARE(int(plan.act), act);
        QCOMPARE(QString::fromStdString(plan.text), text);
    }

    // The file's edges, as bytes (a text would lose a byte-order mark): each result is found once
    // and whole, and the plan carried out leaves nothing to do.
    void theFilesEdges_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("opening");   // 0: records, one of them the header's text; 1: a text and its start
        QTest::addColumn<int>("act");
        QTest::addColumn<QByteArray>("text");
        using Act = tessel_LogFilePlan::Act;
        const auto row = [](const char *name, const std::string &file, int opening, Act act, const std::string &text) {
            QTest::newRow(name) << QByteArray::fromStdString(file) << opening << int(act) << QByteArray::fromStdString(text);
        };
        const std::string bom = "\xEF\xBB\xBF";
        const std::string F = "F) OK PR:1\n";
        const std::string FGH = "F) OK PR:1\nG\nH\n";
        // A text line whose text is the header's, between two records.
        row("a result with the header's text, all there", H + R1 + H + R2, 0, Act::Nothing, "");
        row("a result with the header's text, shared", X1 + H + R1 + H + R2, 0, Act::Nothing, "");
        row("a result with the header's text lacking, shared", X1 + H + R1 + R2, 0, Act::Append, H);
        row("our header twice, a result with its text", X1 + H + R1 + H + H + R2 + X1, 0, Act::Nothing, "");
        row("a byte-order mark, all there", bom + H + R1 + H + R2, 0, Act::Nothing, "");
        row("a byte-order mark, the newest lacking", bom + H + R1 + H, 0, Act::Replace, bom + H + R1 + H + R2);
        row("a lone carriage return at the end", H + R1 + H + R2.substr(0, R2.size() - 1) + "\r", 0, Act::Append, "\n");
        // A text whose start is another text of this opening's: each found only whole.
        row("the longer alone, shared", X1 + FGH, 1, Act::Append, F);
        row("the longer alone", FGH, 1, Act::Replace, F + FGH);
        row("the shorter alone, shared", X1 + F, 1, Act::Append, FGH);
        row("both there", F + FGH, 1, Act::Nothing, "");
        row("a byte-order mark before the first text", bom + F + FGH, 1, Act::Nothing, "");
    }
    void theFilesEdges()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, opening);
        QFETCH(int, act);
        QFETCH(QByteArray, text);
        const tessel_LogOfOpening ours = opening == 0 ? tessel_LogOfOpening{H, {R1, H, R2}, {}}
                                                      : tessel_LogOfOpening{{}, {"F) OK PR:1\n", "F) OK PR:1\nG\nH\n"}, {}};
        const tessel_LogFilePlan plan = tessel_planLogFile(file.toStdString(), ours);
        QCOMPARE(int(plan.act), act);
        QCOMPARE(QByteArray::fromStdString(plan.text), text);
        const std::string after = act == int(tessel_LogFilePlan::Act::Replace) ? plan.text : file.toStdString() + plan.text;
        QCOMPARE(int(tessel_planLogFile(after, ours).act), int(tessel_LogFilePlan::Act::Nothing));
    }

    // A long shift's log, shared with another copy: records without a barcode (each starts with a
    // comma), three of them lacking (the first, one in the middle, the newest). The save puts in
    // those three, in order, and nothing else.
    void aLongShiftGetsWhatItLacksOnly()
    {
        constexpr int kResults = 10000;
        tessel_LogOfOpening ours{H, {}, {}};
        for (int r = 0; r < kResults; ++r)
            ours.entries.push_back(",OK,1,Program 01,NXD-R15,65538,1.00,Nm,18/12/26 06:00:00," + std::to_string(r % 7) + "\n");
        // Records with the same text stand for as many results as the file holds copies.
        std::string file = X1 + H;
        const std::vector<int> lacking{0, kResults / 2, kResults - 1};
        for (int r = 0; r < kResults; ++r)
            if (std::find(lacking.begin(), lacking.end(), r) == lacking.end())
                file += ours.entries[std::size_t(r)];
        const tessel_LogFilePlan plan = tessel_planLogFile(file, ours);
        QCOMPARE(int(plan.act), int(tessel_LogFilePlan::Act::Append));
        std::string expected;
        for (const int r : lacking)
            expected += ours.entries[std::size_t(r)];
        QCOMPARE(QString::fromStdString(plan.text), QString::fromStdString(expected));
        QCOMPARE(int(tessel_planLogFile(file + plan.text, ours).act), int(tessel_LogFilePlan::Act::Nothing));
    }
};

QTEST_GUILESS_MAIN(TestLogFilePlan)
#include "tst_logfileplan.moc"
