// Log autosave switched on while the terminal polls the simulated controller and results keep
// coming, over both links: results listed while the toggle's chooser is open, and a result
// whose curves are still being read when the file is chosen, each go into the chosen file once,
// whole, in order; nothing goes to another file and no box comes. Judged by the file's rows.

#include "support_terminal.h"

#include "terminal/ResultsLog.h"
#include "terminal/gui/LogCommands.h"
#include "charts/gui/ChartWindow.h"
#include "terminal/gui/TerminalState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {

using Kind = ScriptedDialogService::Kind;
using Link = TerminalFixture::Link;

constexpr int kWaitMs = 60000;

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file's lines, without the empty piece after the last line feed.
QList<QByteArray> lines(const QString &path)
{
    QList<QByteArray> out = contents(path).split('\n');
    if (!out.isEmpty() && out.back().isEmpty())
        out.pop_back();
    return out;
}

// Keeps the working directory of the test (where a fall-back file would land) and restores it.
class InFolder {
public:
    explicit InFolder(const QString &path) : saved_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~InFolder() { QDir::setCurrent(saved_); }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    QString saved_;
};

} // namespace

Q_DECLARE_METATYPE(Link)

class TestLogAutosaveTerminal : public QObject {
    Q_OBJECT

private slots:
    void resultsWhileTheChooserIsOpen_data();
    void resultsWhileTheChooserIsOpen();
};

void TestLogAutosaveTerminal::resultsWhileTheChooserIsOpen_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("earlierFile");   // a "Save Log" before gave autosave a path

    QTest::newRow("ethernet") << Link::Tcp << false;
    QTest::newRow("ethernet, a log saved before") << Link::Tcp << true;
    QTest::newRow("serial") << Link::Rtu << false;
}

void TestLogAutosaveTerminal::resultsWhileTheChooserIsOpen()
{
    QFETCH(Link, link);
    QFETCH(bool, earlierFile);
    TerminalFixture t;
    QTemporaryDir dir;
    QVERIFY(t.connect(link));
    QVERIFY(t.openAndWaitForPolling());
    // The window has read its images: a fall-back file would now land in the test's folder.
    const InFolder folder(dir.path());

    std::vector<sim::SimResult> results;
    const auto start = std::chrono::system_clock::now();
    // Hands the next result over; with `curves`, waits until its curves are in too.
    const auto deliver = [&](bool curves) {
        results.push_back(sim::generatedResult(unsigned(results.size() + 1),
                                               start + std::chrono::seconds(results.size())));
        if (!t.deliverResult(results.back(), kWaitMs))
            return false;
        const int n = int(results.size());
        return QTest::qWaitFor([n] { return listedResults() == n; }, kWaitMs)
               && (!curves || QTest::qWaitFor([n] { return resultsWithCurves() == n; }, kWaitMs));
    };

    QVERIFY(deliver(true));
    const QString earlier = dir.filePath(QStringLiteral("earlier.txt"));
    if (earlierFile) {
        t.dialogs().queueAnswer(earlier);
        QVERIFY(tessel_SaveStringPrint());
    }
    const QByteArray earlierText = contents(earlier);
    t.dialogs().clear();

    // The user takes their time choosing: two results come whole, and a third is listed whose
    // curves cannot be read yet (the controller fails its torque-time reads).
    bool whileOpen = false;
    t.dialogs().setWhileSaveChooserOpen([&] {
        QVERIFY(deliver(true));
        QVERIFY(deliver(true));
        t.sim().addFaultRule({sim::Fault::exception(sim::EX_SERVER_DEVICE_FAILURE), sim::FC_READ_INPUT_REGISTERS,
                              sim::TORQUE_TIME_START, sim::FaultRule::ALWAYS});
        QVERIFY(deliver(false));
        QCOMPARE(resultsWithCurves(), 3);
        whileOpen = true;
    });
    const QString path = dir.filePath(QStringLiteral("auto.txt"));
    t.dialogs().queueAnswer(path);
    QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
    t.dialogs().setWhileSaveChooserOpen(nullptr);
    QVERIFY(whileOpen);
    QVERIFY(tessel_AutoSaveStringPrintEnabled);
    QCOMPARE(lines(path).size(), 1 + 3);

    // The controller answers again: the fourth result comes whole, then a fifth.
    t.sim().clearFaults();
    QVERIFY(QTest::qWaitFor([&path] { return lines(path).size() == 1 + 4; }, kWaitMs));
    QVERIFY(deliver(true));
    QVERIFY(QTest::qWaitFor([&path] { return lines(path).size() == 1 + 5; }, kWaitMs));

    const QList<QByteArray> rows = lines(path);
    QCOMPARE(rows[0], QByteArray::fromStdString(PRINTSTRING_FILE_HEADER));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const QByteArray &row = rows[qsizetype(i) + 1];
        QVERIFY2(row.startsWith(QByteArray::fromStdString(results[i].record) + ","), row.constData());
        QCOMPARE(row.count(',') + 1, 176);
    }
    QCOMPARE(contents(earlier), earlierText);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"))));
    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(1));   // the chooser, and no box
    QCOMPARE(calls[0].kind, Kind::SaveFile);
    QCOMPARE(calls[0].parent, static_cast<const QWidget *>(terminalPopup.data()));

    // Everything is in the file: closing asks nothing.
    QVERIFY(t.close());
    QCOMPARE(t.dialogs().calls().size(), std::size_t(1));
}

QTEST_MAIN(TestLogAutosaveTerminal)
#include "tst_logautosave_terminal.moc"
