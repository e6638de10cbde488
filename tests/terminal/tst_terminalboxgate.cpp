// The boxes of the terminal's saves come at a person's pace: a moment apart, never over a chooser
// or the boxes that answer it, and a close pressed while a box is open comes once it has been
// answered, before any further box. The verdicts are lower bounds and orders: a slow machine only
// makes the moments longer.

#include "terminal/TerminalBoxGate.h"

#include "core/GuiBridge.h"
#include "terminal/CloseQuestion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;

// What happened, in order, with the time each came (ms on one clock).
struct Journal {
    std::mutex mutex;
    QElapsedTimer clock;
    std::vector<std::pair<std::string, qint64>> events;

    Journal() { clock.start(); }
    void note(const std::string &what)
    {
        std::lock_guard lock(mutex);
        events.emplace_back(what, clock.elapsed());
    }
    std::vector<std::pair<std::string, qint64>> all()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::optional<qint64> when(const std::string &what)
    {
        for (const auto &[event, at] : all())
            if (event == what)
                return at;
        return std::nullopt;
    }
    std::vector<std::string> order()
    {
        std::vector<std::string> out;
        for (const auto &event : all())
            out.push_back(event.first);
        return out;
    }
};

// A worker thread that is joined however the test function ends: should a check fail while it
// runs, `letGo` first frees whatever holds it up, and the GUI thread runs until it is done, so a
// failure fails its own test function and the ones after it still run.
class Worker {
public:
    Worker(std::function<void()> body, std::function<void()> letGo = {})
        : letGo_(std::move(letGo)), thread_([this, body = std::move(body)] {
              body();
              done_ = true;
          })
    {
    }
    ~Worker()
    {
        if (!thread_.joinable())
            return;
        if (!done_ && letGo_)
            letGo_();
        if (QTest::qWaitFor([this] { return done_.load(); }, kWaitMs))
            thread_.join();
        else
            thread_.detach();   // never ends: better a leaked thread than a test program that stops
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Waits until the worker is done, the GUI thread running meanwhile; false when it is not.
    bool finish()
    {
        if (!QTest::qWaitFor([this] { return done_.load(); }, kWaitMs))
            return false;
        thread_.join();
        return true;
    }

private:
    std::atomic<bool> done_{false};
    std::function<void()> letGo_;
    std::thread thread_;
};

// A box of the saves that the person answers at once: "<text> shown", then "<text> answered".
std::function<void()> boxSaying(Journal &journal, const std::string &text)
{
    return [&journal, text] {
        journal.note(text + " shown");
        journal.note(text + " answered");
    };
}

} // namespace

class TestTerminalBoxGate : public QObject {
    Q_OBJECT

private slots:
    void init() { guibridge::install(); }
    void cleanup()
    {
        guibridge::shutdown();
        // Whatever the gate still keeps comes and goes before the next test.
        QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 100);
    }
    void boxesKeptWhileAChooserIsOpenComeAMomentApart();
    void aKeptCloseWaitsForTheBoxAndComesBeforeTheNextOne();
    void theMainWindowsKeptCloseTakesThePlaceOfTheTerminals();
    void noBoxComesWhileACloseIsDecided();
    void aWorkerNeverWaitsForAPerson_data();
    void aWorkerNeverWaitsForAPerson();
};

// Two failing results' boxes come while the person is in a chooser: neither opens over it, the
// polling is not held up, and once the chooser has closed they come one at a time, the second a
// moment after the first was answered; a text kept twice comes once.
void TestTerminalBoxGate::boxesKeptWhileAChooserIsOpenComeAMomentApart()
{
    Journal journal;
    std::atomic<int> returned{0};
    {
        const tessel_TerminalChooserOrAnswerScope choosing;
        Worker worker([&] {
            for (const std::string text : {"log failed", "curves failed", "log failed"}) {
                tessel_ShowSaveBox(text, boxSaying(journal, text));
                ++returned;
            }
        });
        // The worker is not held up while the chooser is open: its boxes wait instead.
        QVERIFY(QTest::qWaitFor([&] { return returned == 3; }, kWaitMs));
        QVERIFY(worker.finish());
        QTest::qWait(100);
        QVERIFY(journal.all().empty());
        journal.note("chooser closed");
    }
    QVERIFY(QTest::qWaitFor([&] { return journal.when("curves failed shown").has_value(); }, kWaitMs));
    QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 200);
    QCOMPARE(journal.order(), (std::vector<std::string>{"chooser closed", "log failed shown", "log failed answered",
                                                        "curves failed shown", "curves failed answered"}));
    QVERIFY(*journal.when("curves failed shown") - *journal.when("log failed answered") >= TESSEL_MOMENT_BETWEEN_BOXES_MS);
}

// The person presses the terminal's close while a box is open: the close waits until that box is
// answered, and comes before the next result's box, which comes a moment after it.
void TestTerminalBoxGate::aKeptCloseWaitsForTheBoxAndComesBeforeTheNextOne()
{
    Journal journal;
    bool boxOpen = true;
    tessel_KeepClose(tessel_KeptCloseOf::Terminal, [&boxOpen] { return boxOpen; }, [&] { journal.note("close"); });
    QVERIFY(tessel_CloseIsKept(tessel_KeptCloseOf::Terminal));
    Worker worker([&] { tessel_ShowSaveBox("next result", boxSaying(journal, "next result")); },
                  [&boxOpen] { boxOpen = false; });
    // However long the person reads the box, the close does not come over it.
    QTest::qWait(300);
    QVERIFY(journal.all().empty());
    boxOpen = false;
    journal.note("box answered");
    QVERIFY(QTest::qWaitFor([&] { return journal.when("next result answered").has_value(); }, kWaitMs));
    QVERIFY(worker.finish());
    QCOMPARE(journal.order(),
             (std::vector<std::string>{"box answered", "close", "next result shown", "next result answered"}));
    QVERIFY(!tessel_CloseIsKept());
}

// Both closes pressed while a box is open, in either order: the main window's comes, once (its
// question covers the terminal's results), and the terminal's is not run beside it.
void TestTerminalBoxGate::theMainWindowsKeptCloseTakesThePlaceOfTheTerminals()
{
    for (const bool terminalFirst : {true, false}) {
        Journal journal;
        bool boxOpen = true;
        const auto keep = [&](tessel_KeptCloseOf window, const std::string &name) {
            tessel_KeepClose(window, [&boxOpen] { return boxOpen; }, [&journal, name] { journal.note(name); });
        };
        if (terminalFirst)
            keep(tessel_KeptCloseOf::Terminal, "terminal's close");
        keep(tessel_KeptCloseOf::MainWindow, "main window's close");
        keep(tessel_KeptCloseOf::MainWindow, "main window's close again");
        if (!terminalFirst)
            keep(tessel_KeptCloseOf::Terminal, "terminal's close");
        QVERIFY(tessel_CloseIsKept(tessel_KeptCloseOf::MainWindow));
        boxOpen = false;
        QVERIFY(QTest::qWaitFor([&] { return !tessel_CloseIsKept(); }, kWaitMs));
        QTest::qWait(100);
        QCOMPARE(journal.order(), std::vector<std::string>{"main window's close"});
    }
}

// The main window's close waits for the controller's reply before it decides: no box of the
// saves opens meanwhile (the question must come before it), and the box comes once it is
// decided.
void TestTerminalBoxGate::noBoxComesWhileACloseIsDecided()
{
    Journal journal;
    std::optional<Worker> worker;
    {
        const tessel_CloseUnderWayScope deciding;
        worker.emplace([&] { tessel_ShowSaveBox("a result", boxSaying(journal, "a result")); });
        QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS + 300);
        QVERIFY(journal.all().empty());
        journal.note("decided");
    }
    QVERIFY(QTest::qWaitFor([&] { return journal.when("a result answered").has_value(); }, kWaitMs));
    QVERIFY(worker->finish());
    QCOMPARE(journal.order(), (std::vector<std::string>{"decided", "a result shown", "a result answered"}));
}

enum class Holds { ABox, TheQuestion, AChooser, ACloseDecided };
Q_DECLARE_METATYPE(Holds)

void TestTerminalBoxGate::aWorkerNeverWaitsForAPerson_data()
{
    QTest::addColumn<Holds>("holds");
    QTest::addColumn<std::vector<std::string>>("after");   // what comes once it is over
    const std::vector<std::string> both{"log failed shown", "log failed answered", "curves failed shown",
                                        "curves failed answered"};
    // The open box says what the log's boxes say: they are not said again.
    QTest::newRow("a box of the same text open") << Holds::ABox
                                                 << std::vector<std::string>{"curves failed shown", "curves failed answered"};
    QTest::newRow("the close's question open") << Holds::TheQuestion << both;
    QTest::newRow("a chooser open") << Holds::AChooser << both;
    QTest::newRow("a close being decided") << Holds::ACloseDecided << both;
}

// While something waits for the person, a worker hands its boxes over and goes on at once; none
// opens meanwhile. Once it is over they come in the order handed over, a text once, a moment
// apart.
void TestTerminalBoxGate::aWorkerNeverWaitsForAPerson()
{
    QFETCH(Holds, holds);
    QFETCH(std::vector<std::string>, after);
    Journal journal;
    std::atomic<int> returned{0};
    bool wentOnWhileOpen = false;
    const auto whileOpen = [&] {
        Worker worker([&] {
            for (const std::string text : {"log failed", "curves failed", "log failed"}) {
                tessel_ShowSaveBox(text, boxSaying(journal, text));
                ++returned;
            }
        });
        wentOnWhileOpen = QTest::qWaitFor([&] { return returned == 3; }, kWaitMs) && worker.finish();
        QTest::qWait(100);
        journal.note("over");
    };
    switch (holds) {
    case Holds::ABox:
        tessel_ShowSaveBox("log failed", whileOpen);
        break;
    case Holds::TheQuestion: {
        const tessel_CloseQuestionScope open;
        whileOpen();
        break;
    }
    case Holds::AChooser: {
        const tessel_TerminalChooserOrAnswerScope open;
        whileOpen();
        break;
    }
    case Holds::ACloseDecided: {
        const tessel_CloseUnderWayScope open;
        whileOpen();
        break;
    }
    }
    QVERIFY(wentOnWhileOpen);
    QVERIFY(QTest::qWaitFor([&] { return tessel_KeptSaveBoxes() == 0; }, kWaitMs));
    std::vector<std::string> expected{"over"};
    expected.insert(expected.end(), after.begin(), after.end());
    QCOMPARE(journal.order(), expected);
    if (after.size() == 4)
        QVERIFY(*journal.when("curves failed shown") - *journal.when("log failed answered")
                >= TESSEL_MOMENT_BETWEEN_BOXES_MS);
}

QTEST_MAIN(TestTerminalBoxGate)
#include "tst_terminalboxgate.moc"
