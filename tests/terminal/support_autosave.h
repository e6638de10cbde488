#pragma once
// The terminal autosaving its log and curves while the simulated controller hands results over
// one by one: the results, the files' lines, files that cannot be written for a while, and the
// check that every result is in both files once, whole.

#include "support_files.h"
#include "support_terminal.h"

#include "core/support_folder.h"
#include "core/support_fullfile.h"

#include "terminal/ResultsLog.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "charts/gui/ChartWindow.h"
#include "terminal/gui/TerminalState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

namespace autosave_support {

using Kind = ScriptedDialogService::Kind;
using Link = TerminalFixture::Link;

inline constexpr int kWaitMs = 60000;

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file's lines, without the empty piece after the last line feed.
inline QList<QByteArray> lines(const QString &path)
{
    QList<QByteArray> out = contents(path).split('\n');
    if (!out.isEmpty() && out.back().isEmpty())
        out.pop_back();
    return out;
}


// Hands results over one by one (result n stamped n seconds after the first) and waits until
// each is listed and, with `curves`, its curves are in.
class Deliveries {
public:
    explicit Deliveries(TerminalFixture &t) : t_(t), start_(std::chrono::system_clock::now()) {}
    bool next(bool curves = true)
    {
        results.push_back(made());
        if (!t_.deliverResult(results.back(), kWaitMs))
            return false;
        const int n = int(results.size()) - listedBefore_;
        return QTest::qWaitFor([n] { return listedResults() == n; }, kWaitMs)
               && (!curves || QTest::qWaitFor([n] { return resultsWithCurves() == n; }, kWaitMs));
    }
    // Hands the next result over and returns once the terminal reads its string, without
    // waiting for the reply (a test may hold it).
    bool handOver()
    {
        results.push_back(made());
        return t_.deliverResult(results.back(), kWaitMs);
    }
    // The terminal opened again: its history starts empty.
    void terminalReopened() { listedBefore_ = int(results.size()); }
    std::vector<sim::SimResult> results;
    // What a text line holds inside, once the controller's Results Format is TXT.
    sim::TextInside textInside = sim::TextInside::Nothing;

private:
    // The next result in the form the controller's Results Format says, as tessel-sim makes it.
    sim::SimResult made() const
    {
        return sim::generatedResultAs(unsigned(results.size() + 1), start_ + std::chrono::seconds(results.size()), 0,
                                      t_.sim().holdingRegister(sim::RESULTS_FORMAT_REGISTER), textInside);
    }

    TerminalFixture &t_;
    std::chrono::system_clock::time_point start_;
    int listedBefore_ = 0;
};

// Another thread holds tessel_ChartsLock, as the worker does through a chart read, from the
// making until letGo().
class ChartsLockHeld {
public:
    ChartsLockHeld()
    {
        std::promise<void> holding;
        holder_ = std::thread([this, &holding] {
            const std::lock_guard lock(tessel_ChartsLock);
            holding.set_value();
            letGo_.get_future().wait();
        });
        holding.get_future().wait();
    }
    ~ChartsLockHeld() { letGo(); }
    ChartsLockHeld(const ChartsLockHeld &) = delete;
    ChartsLockHeld &operator=(const ChartsLockHeld &) = delete;

    void letGo()
    {
        if (!holder_.joinable())
            return;
        letGo_.set_value();
        holder_.join();
    }

private:
    std::promise<void> letGo_;
    std::thread holder_;
};

// Autosave Graphs switched off with its toggle; the switch takes the charts lock, which the
// worker may hold for a moment. True once it is off.
inline bool switchGraphsAutosaveOff()
{
    tessel_ToggleAutoSaveGraphsCSV();
    return QTest::qWaitFor([] { return !tessel_AutoSaveGraphsCSVEnabled.load(); }, kWaitMs);
}

// The log holds `results` rows and the curves file `results` blocks (each begins with an empty
// line), and the terminal counts them saved. A result's log row goes in before its curves, and
// a file is written before the terminal notes it: a close in between may find a result unsaved,
// and ask.
inline bool bothHold(const QString &log, const QString &graphs, int results)
{
    return QTest::qWaitFor(
        [&] {
            return lines(log).size() == results && lines(graphs).count(QByteArray()) == results
                   && resultsSaved();
        },
        kWaitMs);
}

// Log and graph autosave go on, into `log` and `graphs`, before any result.
inline bool autosaveBoth(TerminalFixture &t, const QString &log, const QString &graphs)
{
    t.dialogs().queueAnswer(log);
    QTest::mouseClick(tessel_BtnToggleAutoSaveStringPrint.data(), Qt::LeftButton);
    if (!terminalFilesDone())
        return false;
    t.dialogs().queueAnswer(graphs);
    tessel_ToggleAutoSaveGraphsCSV();
    return QTest::qWaitFor([] { return tessel_AutoSaveGraphsCSVEnabled.load(); }, kWaitMs);
}

// Log and graph autosave go on, into `log` and `graphs`, and the first result goes into both.
inline bool autosaveBothFromTheFirstResult(TerminalFixture &t, Deliveries &deliveries, const QString &log,
                                           const QString &graphs)
{
    // The curves are autosaved after the log, in one append.
    return autosaveBoth(t, log, graphs) && deliveries.next()
           && QTest::qWaitFor([&] { return lines(log).size() == 1 && !contents(graphs).isEmpty(); }, kWaitMs);
}

// The autosaved files of a log begun before the first result hold every result the terminal
// listed once, whole, in order, and nothing else: a log row per record with all its 176 fields;
// the curves header, then per result an empty line and a row per sample, the first one naming it.
inline void checkEveryResultOnceWhole(const QString &log, const QString &graphs, const Deliveries &deliveries)
{
    std::vector<std::string> printStrings;
    std::vector<std::size_t> samples;
    {
        std::lock_guard lock(tessel_ResultsLock);
        printStrings = tessel_Results.history.tessel_PrintStrings;
        for (const auto &times : tessel_Results.history.tessel_TimeValues)
            samples.push_back(times.size());
    }
    const std::size_t results = deliveries.results.size();
    QCOMPARE(printStrings.size(), results);
    QCOMPARE(samples.size(), results);

    const QList<QByteArray> rows = lines(log);
    QCOMPARE(std::size_t(rows.size()), results);
    for (std::size_t i = 0; i < results; ++i) {
        const QByteArray &row = rows[qsizetype(i)];
        QVERIFY2(row.startsWith(QByteArray::fromStdString(deliveries.results[i].record) + ","), row.constData());
        QCOMPARE(row.count(',') + 1, 176);
    }
    const QList<QByteArray> curveRows = lines(graphs);
    QCOMPARE(curveRows.value(0), QByteArray("TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING"));
    qsizetype at = 1;
    for (std::size_t r = 0; r < results; ++r) {
        QCOMPARE(curveRows.value(at), QByteArray());
        for (std::size_t i = 0; i < samples[r]; ++i) {
            const QByteArray row = curveRows.value(at + 1 + qsizetype(i));
            QCOMPARE(row.count(','), 3);
            const QByteArray last = row.mid(row.lastIndexOf(',') + 1);
            if (i == 0)
                QCOMPARE(last.trimmed(), QByteArray::fromStdString(printStrings[r]).trimmed());
            else
                QCOMPARE(last, QByteArray("----"));
        }
        at += 1 + qsizetype(samples[r]);
    }
    QCOMPARE(curveRows.size(), at);
}

// A terminal polling the controller over Ethernet, its working folder a scratch folder (where
// the fall-back files land) once the window has read its images, with log and graph autosave on
// into log.txt and graphs.csv there from the first result, which has come into both (or, started
// without it, from before any result). The
// terminal is stopped before the folder is left, and so before the folder is removed: a failing
// test leaves no file of the terminal's in the checkout.
struct AutosavingTerminal {
    QTemporaryDir dir;
    TerminalFixture t;
    std::optional<InFolder> folder;
    std::optional<Deliveries> deliveries;
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    const QString graphs = dir.filePath(QStringLiteral("graphs.csv"));

    // With firstResult, the first result has come into both files; else no result has come.
    bool start(bool firstResult = true)
    {
        if (!t.connect(Link::Tcp) || !t.openAndWaitForPolling())
            return false;
        folder.emplace(dir.path(), true, [this] { t.stopTerminal(); });
        deliveries.emplace(t);
        return firstResult ? autosaveBothFromTheFirstResult(t, *deliveries, log, graphs) : autosaveBoth(t, log, graphs);
    }
    // Its parts, for a structured binding: the terminal, its deliveries, the scratch folder and
    // the two files.
    auto parts() { return std::tie(t, *deliveries, std::as_const(dir), log, graphs); }
};

// A file that cannot be written for a while: a folder takes its name. Put back, it holds what it
// held before.
class UnwritableFile {
public:
    explicit UnwritableFile(const QString &path) : path_(path), held_(contents(path))
    {
        QFile::remove(path_);
        made_ = QDir().mkdir(path_);
    }
    bool made() const { return made_; }
    bool putBack()
    {
        if (!QDir().rmdir(path_))
            return false;
        if (held_ == "<missing>")
            return true;
        QFile f(path_);
        return f.open(QIODevice::WriteOnly) && f.write(held_) == held_.size();
    }

private:
    QString path_;
    QByteArray held_;
    bool made_ = false;
};

// A fall-back file that cannot be written while this lives (and until putBack), as on a full
// disk: whatever stands at its name, no new file can be made beside it.
class UnwritableFallBackFile {
public:
    explicit UnwritableFallBackFile(const QString &path) : full_(std::in_place, path) {}
    bool made() const { return full_.has_value(); }
    bool putBack()
    {
        full_.reset();
        return true;
    }

private:
    std::optional<UnwritableFallBack> full_;
};

// Where the terminal's fall-back files go, with the folder the test runs the terminal in.
inline QString logFallBackIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("recovered_screwdriving_log.txt"));
}

inline QString graphsFallBackIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("recovered_graphs_CSV.csv"));
}

// Both autosaved files and both fall-back files cannot be written while this lives: every
// result's autosave fails into no file.
struct EveryFileFailing {
    EveryFileFailing(const QTemporaryDir &dir, const QString &log, const QString &graphs)
        : logFile(log), graphsFile(graphs), logFallBack(logFallBackIn(dir)), graphsFallBack(graphsFallBackIn(dir))
    {
    }
    bool made() const { return logFile.made() && graphsFile.made(); }
    bool putBack()
    {
        return logFile.putBack() && graphsFile.putBack() && logFallBack.putBack() && graphsFallBack.putBack();
    }

    UnwritableFile logFile;
    UnwritableFile graphsFile;
    UnwritableFallBackFile logFallBack;
    UnwritableFallBackFile graphsFallBack;
};

inline bool askedAboutUnsavedResults(const std::vector<ScriptedDialogService::Call> &calls)
{
    return std::any_of(calls.begin(), calls.end(), [](const auto &call) {
        return call.kind == Kind::YesNo && call.title == QStringLiteral("Unsaved results");
    });
}

} // namespace autosave_support
