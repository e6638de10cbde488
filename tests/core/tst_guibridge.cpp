// Workers reach widgets only through the bridge: a blocking call must come back with its
// value, a call on the GUI thread must not deadlock, posts keep their order, and shutdown
// must release every waiting worker without leaving the GUI thread a dangling frame.

#include "core/GuiBridge.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class TestGuiBridge : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workerBlockingCallReturnsValue();
    void guiThreadCallRunsDirectly();
    void postsRunInFifoOrder();
    void exceptionIsContained();
    void shutdownReleasesWaitingWorkers();
    void shutdownDuringRunningCallWaitsForIt();
    void callsAfterShutdownAreRefused();
    void notInstalledRefuses();
};

namespace {

// Spins the event loop until the thread has finished, then joins it.
void pumpUntilJoined(std::thread &t, const std::atomic<bool> &finished)
{
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
}

} // namespace

void TestGuiBridge::init()
{
    guibridge::install();
}

void TestGuiBridge::cleanup()
{
    guibridge::shutdown();
    QCoreApplication::processEvents();
}

void TestGuiBridge::workerBlockingCallReturnsValue()
{
    const auto guiId = std::this_thread::get_id();
    std::atomic<bool> finished = false;
    std::optional<int> result;
    bool ranOnGui = false;
    bool workerIsGui = true;
    std::thread worker([&] {
        workerIsGui = guibridge::isGuiThread();
        result = guibridge::call<int>([&] {
            ranOnGui = std::this_thread::get_id() == guiId && guibridge::isGuiThread();
            return 42;
        });
        finished = true;
    });
    pumpUntilJoined(worker, finished);
    QVERIFY(finished);
    QVERIFY(!workerIsGui);
    QVERIFY(ranOnGui);
    QCOMPARE(result, std::optional<int>(42));
}

void TestGuiBridge::guiThreadCallRunsDirectly()
{
    QVERIFY(guibridge::isGuiThread());
    // No event loop runs here: a queued call would never return.
    int calls = 0;
    QVERIFY(guibridge::invoke([&] { ++calls; }));
    QCOMPARE(calls, 1);

    // A blocking call made from inside posted work also runs directly.
    std::optional<int> nested;
    QVERIFY(guibridge::post([&] { nested = guibridge::call<int>([] { return 5; }); }));
    QTRY_COMPARE(nested, std::optional<int>(5));
}

void TestGuiBridge::postsRunInFifoOrder()
{
    std::vector<int> order;   // touched only on the GUI thread
    std::atomic<bool> finished = false;
    QVERIFY(guibridge::post([&] { order.push_back(0); }));
    std::thread worker([&] {
        for (int i = 1; i <= 50; ++i)
            guibridge::post([&order, i] { order.push_back(i); });
        // A blocking call runs after everything posted before it.
        guibridge::invoke([&] { order.push_back(100); });
        for (int i = 51; i <= 60; ++i)
            guibridge::post([&order, i] { order.push_back(i); });
        finished = true;
    });
    pumpUntilJoined(worker, finished);
    QTRY_COMPARE(order.size(), std::size_t(62));

    std::vector<int> expected{0};
    for (int i = 1; i <= 50; ++i)
        expected.push_back(i);
    expected.push_back(100);
    for (int i = 51; i <= 60; ++i)
        expected.push_back(i);
    QCOMPARE(order, expected);

    // A post made on the GUI thread waits its turn as well.
    std::vector<int> local;
    guibridge::post([&] { local.push_back(1); });
    local.push_back(0);
    QTRY_COMPARE(local, (std::vector<int>{0, 1}));
}

void TestGuiBridge::exceptionIsContained()
{
    QVERIFY(!guibridge::invoke([] { throw std::runtime_error("boom on GUI thread"); }));

    std::atomic<bool> finished = false;
    bool workerResult = true;
    std::thread worker([&] {
        workerResult = guibridge::invoke([] { throw 17; });
        finished = true;
    });
    pumpUntilJoined(worker, finished);
    QVERIFY(!workerResult);

    // A throwing post neither stops the loop nor the posts after it.
    bool after = false;
    guibridge::post([] { throw std::logic_error("posted boom"); });
    guibridge::post([&] { after = true; });
    QTRY_VERIFY(after);
    QVERIFY(guibridge::isInstalled());
}

void TestGuiBridge::shutdownReleasesWaitingWorkers()
{
    constexpr int kWorkers = 4;
    std::atomic<int> started = 0;
    std::atomic<int> returned = 0;
    std::atomic<int> ran = 0;
    std::atomic<int> trueResults = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            ++started;
            int local = 0;   // written by the call only if it runs
            const bool ok = guibridge::invoke([&] { local = 1; ++ran; });
            if (ok)
                ++trueResults;
            ++returned;
        });
    }
    // The GUI thread does not serve events: every worker stays blocked.
    while (started < kWorkers)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCOMPARE(returned.load(), 0);

    guibridge::shutdown();
    for (auto &t : workers)
        t.join();
    QCOMPARE(returned.load(), kWorkers);
    QCOMPARE(trueResults.load(), 0);

    // The dropped calls never run later, when the event loop turns again.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(ran.load(), 0);
}

void TestGuiBridge::shutdownDuringRunningCallWaitsForIt()
{
    // Shutdown arrives while the call runs: the worker must wait for the end of the call,
    // whose result it reads from its own stack.
    std::atomic<bool> finished = false;
    std::optional<std::vector<int>> result;
    std::thread worker([&] {
        result = guibridge::call<std::vector<int>>([] {
            guibridge::shutdown();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return std::vector<int>{1, 2, 3};
        });
        finished = true;
    });
    pumpUntilJoined(worker, finished);
    QVERIFY(result.has_value());
    QCOMPARE(*result, (std::vector<int>{1, 2, 3}));
    QVERIFY(!guibridge::isInstalled());
}

void TestGuiBridge::callsAfterShutdownAreRefused()
{
    bool posted = false;
    QVERIFY(guibridge::post([&] { posted = true; }));
    guibridge::shutdown();
    guibridge::shutdown();   // twice is harmless
    QVERIFY(!guibridge::isInstalled());

    bool ran = false;
    QVERIFY(!guibridge::invoke([&] { ran = true; }));
    QVERIFY(!guibridge::post([&] { ran = true; }));
    QCOMPARE(guibridge::call<int>([] { return 1; }), std::nullopt);

    std::atomic<bool> finished = false;
    bool workerResult = true;
    std::thread worker([&] {
        workerResult = guibridge::invoke([&] { ran = true; });
        finished = true;
    });
    pumpUntilJoined(worker, finished);
    QVERIFY(!workerResult);

    QCoreApplication::processEvents();
    QVERIFY(!ran);
    QVERIFY2(!posted, "work posted before shutdown must be dropped");

    // Installing again re-opens the bridge.
    guibridge::install();
    QVERIFY(guibridge::invoke([&] { ran = true; }));
    QVERIFY(ran);
}

void TestGuiBridge::notInstalledRefuses()
{
    guibridge::shutdown();
    bool result = true;
    std::thread worker([&] { result = guibridge::post([] {}); });
    worker.join();
    QVERIFY(!result);
}

QTEST_GUILESS_MAIN(TestGuiBridge)
#include "tst_guibridge.moc"
