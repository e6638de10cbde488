// A controller set to TXT sends its results as text lines, which may hold a line break of their
// own or a line of dashes; or its Results Format changes while the terminal is open, so text
// lines follow records. Through the autosaves, Save Log and Save Graphs onto the autosaved files
// and the close's catch-up, each result stands in the log and in the curves file once, whole:
// nothing the autosave wrote is taken for another writer's and put in again.

#include "support_autosave.h"

#include <QTest>

using namespace autosave_support;

Q_DECLARE_METATYPE(sim::TextInside)

namespace {

// How often text stands in the file.
int timesIn(const QByteArray &file, const QByteArray &text)
{
    return int(file.count(text));
}

// The controller's stamp of result n (the deliveries stamp result n one second after n - 1).
QByteArray stampOf(const sim::SimResult &result)
{
    // The last 17 characters of the text's second piece, or of the record's date-time field.
    const std::string &source = result.textRest;
    return QByteArray::fromStdString(source.substr(source.size() - 17));
}

} // namespace

class TestTextResultsTerminal : public QObject {
    Q_OBJECT

private slots:
    void eachResultOnceThroughEverySave_data()
    {
        QTest::addColumn<int>("recordsFirst");   // results sent as records before the format changes
        QTest::addColumn<sim::TextInside>("inside");
        QTest::addColumn<int>("linesPerText");   // lines a text result takes in the log
        QTest::newRow("text lines with a line break inside") << 0 << sim::TextInside::LineBreak << 2;
        QTest::newRow("text lines with a line of dashes inside") << 0 << sim::TextInside::Dashes << 3;
        // In a CSV log a text line stands on one row, its break a blank.
        QTest::newRow("records, then text lines with a break") << 2 << sim::TextInside::LineBreak << 1;
        QTest::newRow("records, then text lines with dashes") << 2 << sim::TextInside::Dashes << 1;
    }
    void eachResultOnceThroughEverySave()
    {
        QFETCH(int, recordsFirst);
        QFETCH(sim::TextInside, inside);
        QFETCH(int, linesPerText);
        AutosavingTerminal a;
        QVERIFY(a.start(false));
        auto [t, deliveries, dir, log, graphs] = a.parts();
        deliveries.textInside = inside;
        const int results = recordsFirst + 3;
        for (int n = 0; n < results; ++n) {
            t.sim().setHoldingRegister(sim::RESULTS_FORMAT_REGISTER,
                                       n < recordsFirst ? sim::RESULTS_FORMAT_CSV : sim::RESULTS_FORMAT_TXT);
            QVERIFY(deliveries.next());
        }
        QVERIFY(QTest::qWaitFor([&] { return resultsSaved() && lines(graphs).count(QByteArray()) == results; }, kWaitMs));
        // The autosave wrote each result as a whole save and the judging have it.
        int logLines = 0;
        for (int n = 0; n < results; ++n)
            logLines += n < recordsFirst ? 1 : linesPerText;
        const QByteArray autosaved = contents(log);
        QCOMPARE(int(lines(log).size()), logLines);

        // Save Log onto the autosaved log, then Save Graphs, judge each file by what it holds.
        t.dialogs().queueAnswer(log);
        QVERIFY(saveLogDone());
        tessel_SaveChartsAsCsv();
        QVERIFY(QTest::qWaitFor([&] { return !t.dialogs().calls().empty() && t.dialogs().calls().back().kind != Kind::SaveFile; },
                                kWaitMs));
        QVERIFY(t.close());
        for (const auto &call : t.dialogs().calls())
            QVERIFY2(call.kind == Kind::SaveFile || call.kind == Kind::Info, qPrintable(call.title + ": " + call.text));

        // Nothing was put in again: the log is as the autosave left it.
        const QByteArray logText = contents(log);
        const QByteArray curves = contents(graphs);
        QCOMPARE(logText, autosaved);
        for (int n = 0; n < results; ++n) {
            const sim::SimResult &result = deliveries.results[std::size_t(n)];
            QCOMPARE(timesIn(logText, stampOf(result)), 1);
            QCOMPARE(timesIn(curves, stampOf(result)), 1);
        }
        // The curves: the header once, and a block per result whose every row is one line.
        QCOMPARE(timesIn(curves, "TIME [ sec ]"), 1);
        QCOMPARE(int(lines(graphs).count(QByteArray())), results);
        for (const QByteArray &row : lines(graphs))
            QVERIFY2(row.isEmpty() || row.startsWith("TIME") || row.count(',') == 3, row.constData());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("recovered_graphs_CSV.csv"))));
    }
};

QTEST_MAIN(TestTextResultsTerminal)
#include "tst_textresults_terminal.moc"
