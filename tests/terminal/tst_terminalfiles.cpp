// The terminal's files have a writer of their own: a file that does not take writes (another
// program's lock that lasts, a disk that stopped answering) holds no result up. Every result is
// read and listed meanwhile, a box says which file does not answer, what queued up goes in with
// one wait, and once the file answers each result is in it once, whole.

#include "support_autosave.h"
#include "support_files.h"

#include "core/FileAppendSeams.h"
#include "core/support_lockingprogram.h"
#include "terminal/TerminalFiles.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <QElapsedTimer>

#include <atomic>
#include <optional>
#include <thread>

using namespace autosave_support;

namespace {

// The appends that opened the file at `path`: each one that waits for its turn opens it once.
std::atomic<int> opensOfWatched{0};
QString watched;

// Another program holds the file locked, and a write waits its turn for as long as a test lasts,
// as for a file on a share that stopped answering; until letGo().
class HeldByAnotherProgram {
public:
    explicit HeldByAnotherProgram(const QString &path) : other_(std::in_place, QStringLiteral("posix"), path)
    {
        fileAppend_mostWaitForTurnMs = 600000;
    }
    ~HeldByAnotherProgram()
    {
        letGo();
        fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS;
    }
    HeldByAnotherProgram(const HeldByAnotherProgram &) = delete;
    HeldByAnotherProgram &operator=(const HeldByAnotherProgram &) = delete;
    bool holds() { return other_->holdsTheLock(); }
    void letGo() { other_.reset(); }

private:
    std::optional<LockingProgram> other_;
};

} // namespace

class TestTerminalFiles : public QObject {
    Q_OBJECT

private slots:
    void aFileThatDoesNotTakeWritesHoldsNoResult_data()
    {
        QTest::addColumn<bool>("logLocked");   // else the curves file
        QTest::newRow("the log locked by another program") << true;
        QTest::newRow("the curves file locked by another program") << false;
    }
    void aFileThatDoesNotTakeWritesHoldsNoResult()
    {
        QFETCH(bool, logLocked);
        AutosavingTerminal a;
        QVERIFY(a.start());
        auto [t, deliveries, dir, log, graphs] = a.parts();
        t.dialogs().clear();
        const QString locked = logLocked ? log : graphs;

        // The write waits for its turn as long as a file that stopped answering holds it: ten
        // minutes, far longer than this test waits for anything.
        fileAppend_mostWaitForTurnMs = 600000;
        watched = locked;
        opensOfWatched = 0;
        fileAppend_step = [](FileAppendStep step, const QString &path) {
            if (step == FileAppendStep::Opened && path == watched)
                ++opensOfWatched;
        };
        const auto unhooked = qScopeGuard([] {
            fileAppend_step = nullptr;
            fileAppend_mostWaitForTurnMs = FILEAPPEND_MOST_WAIT_FOR_TURN_MS;
        });
        std::optional<LockingProgram> other(std::in_place, QStringLiteral("posix"), locked);
        QVERIFY(other->holdsTheLock());

        // Five results while the file does not take writes: each is read, listed and its curves
        // drawn; the writer waits once for all of them.
        for (int n = 0; n < 5; ++n)
            QVERIFY(deliveries.next());
        QVERIFY(opensOfWatched <= 2);
        // A box names the file that does not answer, while results go on coming.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &call : t.dialogs().calls())
                    if (call.text.contains(locked) && call.text.contains(QStringLiteral("does not answer")))
                        return true;
                return false;
            },
            kWaitMs));
        QVERIFY(deliveries.next());
        QVERIFY(!resultsSaved());

        // The file answers again: every result goes in once, whole, in order.
        other.reset();
        QVERIFY(bothHold(log, graphs, 7));
        checkEveryResultOnceWhole(log, graphs, deliveries);
        QVERIFY(QTest::qWaitFor([] { return tessel_TerminalFilesIdle(); }, kWaitMs));
        t.dialogs().clear();
        QVERIFY(t.close());
        QVERIFY(!askedAboutUnsavedResults(t.dialogs().calls()));
    }

    // A close is not held by a file that does not answer: the close waits for the writer a while
    // at most, then asks about the results that are in no file, and goes once answered.
    void aCloseIsNotHeldByAFileThatDoesNotAnswer()
    {
        AutosavingTerminal a;
        QVERIFY(a.start());
        auto [t, deliveries, dir, log, graphs] = a.parts();
        HeldByAnotherProgram other(log);
        QVERIFY(other.holds());
        QVERIFY(deliveries.next());
        QVERIFY(!tessel_TerminalFilesIdle());
        t.dialogs().clear();
        t.dialogs().queueAnswer(true);   // Yes: the result in no file is given up
        QVERIFY(t.close(kWaitMs));
        QVERIFY(askedAboutUnsavedResults(t.dialogs().calls()));
        other.letGo();
        QVERIFY(QTest::qWaitFor([] { return tessel_TerminalFilesIdle(); }, kWaitMs));
    }

    // The close comes while the log is locked by another program and the result's autosave waits
    // for it: the close gives the writer its time first, and once the lock is let go the result
    // is in the log, so the terminal goes without asking.
    void theCloseAsksOnceTheFilesHadTheirTime()
    {
        AutosavingTerminal a;
        QVERIFY(a.start());
        auto [t, deliveries, dir, log, graphs] = a.parts();
        HeldByAnotherProgram other(log);
        QVERIFY(other.holds());
        QVERIFY(deliveries.next());
        QVERIFY(!tessel_TerminalFilesIdle());
        t.dialogs().clear();
        terminalPopup->close();
        QVERIFY(tessel_TermCloseFlag);
        QVERIFY(!askedAboutUnsavedResults(t.dialogs().calls()));
        other.letGo();
        QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, kWaitMs));
        QVERIFY(!askedAboutUnsavedResults(t.dialogs().calls()));
        QVERIFY(contents(log).contains(QByteArray::fromStdString(deliveries.results.back().record).left(40)));
    }

    // The tool's end gives what the writer was handed (a press's save behind a write under way)
    // its time to go in whole; a write that does not end holds the end only for the bound given.
    // The quit counts the writer's time once: the close's catch-up under way when the quit comes
    // and the tool's end after it together wait no longer than the quit's bound, behind a write
    // that does not end.
    void theQuitWaitsOnce()
    {
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        const auto restore = qScopeGuard([&release] {
            release.set_value();
            tessel_TerminalFilesNotQuitting();
        });
        tessel_TerminalFilesDo([released] { released.wait(); });
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> caughtUp{true};
        std::thread catchUp([&caughtUp] {
            caughtUp = tessel_TerminalFilesDoAndWait([] {}, TESSEL_CLOSE_WAITS_FOR_FILES_MS);
        });
        tessel_TerminalFilesQuitting(500);
        catchUp.join();
        tessel_TerminalFilesFinish(TESSEL_QUIT_WAITS_FOR_FILES_MS);
        QVERIFY(!caughtUp);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!tessel_TerminalFilesIdle());
    }

    void theToolsEndWaitsForWhatWasHandedOnlyWhileItEnds_data()
    {
        QTest::addColumn<bool>("ends");   // the write under way ends a moment after the end began
        QTest::newRow("a write that ends") << true;
        QTest::newRow("a write that hangs") << false;
    }
    void theToolsEndWaitsForWhatWasHandedOnlyWhileItEnds()
    {
        QFETCH(bool, ends);
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.txt"));
        std::optional<TerminalFilesHeld> underWay(std::in_place);
        QVERIFY(underWay->began());
        tessel_TerminalFilesDo([saved] {
            QFile f(saved);
            if (f.open(QIODevice::WriteOnly))
                f.write("OK one\n");
        });
        std::thread later;
        if (ends)
            later = std::thread([&underWay] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                underWay->letGo();
            });
        tessel_TerminalFilesFinish(ends ? kWaitMs : 200);
        if (later.joinable())
            later.join();
        QCOMPARE(tessel_TerminalFilesIdle(), ends);
        QCOMPARE(QFile::exists(saved), ends);
        if (ends)
            QCOMPARE(contents(saved), QByteArray("OK one\n"));
        underWay.reset();
        QVERIFY(QTest::qWaitFor([] { return tessel_TerminalFilesIdle(); }, kWaitMs));
        tessel_TerminalFilesNotQuitting();
    }
};

QTEST_MAIN(TestTerminalFiles)
#include "tst_terminalfiles.moc"
