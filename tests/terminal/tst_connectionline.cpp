// The terminal's red connection line against the simulated controller, on both links: a
// controller that hears every request and answers none is a lost link until it answers again;
// a serial adapter unplugged and plugged in again under the same name is reopened by the
// terminal itself, even when the first reopens fail, with a pause between attempts; the loss is
// shown as soon as an exchange finds the link gone, before the reopen that follows has ended;
// and a controller that answers, however poorly, shows no loss at all.

#include "support_terminal.h"

#include "link/InterfaceGui.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "terminal/gui/TerminalWorker.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

Q_DECLARE_METATYPE(sim::Fault)

using Link = TerminalFixture::Link;

namespace {

// Generous: several link time-outs (3 s over Ethernet, up to 4 s a pass on the serial line)
// on a loaded machine.
constexpr int kWaitMs = 30000;

const QString kTime = QStringLiteral("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)");

QString line()
{
    return tessel_connectionError_label_updVar->get();
}

// The loss text: its first and its last failed check.
struct Loss {
    QString since;
    QString lastAttempt;
};

std::optional<Loss> lossOf(const QString &kind, const QString &text)
{
    const QRegularExpression re(QStringLiteral("^Drivon %1 connection lost at %2\\. Reconnection may take up to a "
                                               "minute\\. Last reconnection attempt: %2$")
                                    .arg(kind, kTime));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return Loss{m.captured(1), m.captured(2)};
}

// The past-loss text that follows a loss first seen at `since`.
bool isPastLossOf(const QString &kind, const QString &since, const QString &text)
{
    return QRegularExpression(QStringLiteral("^Drivon %1 connection was lost between %2 and %3$")
                                  .arg(kind, QRegularExpression::escape(since), kTime))
        .match(text)
        .hasMatch();
}

// A port listing the test holds: the first one waits, on the thread that lists the ports (and
// with that thread's hold on the link), until the test releases it or a bound far beyond any
// test has passed. Every listing then names the device while it exists.
class HeldPortListing {
public:
    explicit HeldPortListing(QString device) : device_(std::move(device)) {}

    std::vector<interface_PortInfo> list()
    {
        {
            std::unique_lock lock(mutex_);
            if (!entered_) {
                entered_ = true;
                released_.wait_for(lock, std::chrono::minutes(2), [this] { return !held_; });
            }
        }
        if (!QFileInfo::exists(device_))
            return {};
        return {{device_, QStringLiteral("FTDI")}};
    }
    bool entered() const
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

private:
    const QString device_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool entered_ = false;
    bool held_ = true;
};

// A result made once the link is back is listed once, with its curves.
void resultAfterTheReturnIsListedOnce(TerminalFixture &t)
{
    QCOMPARE(listedResults(), 0);
    QVERIFY(t.deliverResult(sim::generatedResult(1, std::chrono::system_clock::now())));
    QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 1; }, kWaitMs));
    // A few passes more: nothing is listed twice.
    QVERIFY(t.waitForRequests(t.sim().requestCount() + 6, kWaitMs));
    QCOMPARE(listedResults(), 1);
    QCOMPARE(resultsWithCurves(), 1);
    QVERIFY(QTest::qWaitFor([] { return terminalLogLines().size() == 1; }, kWaitMs));
    QVERIFY(terminalLogLines()[0].startsWith(QStringLiteral("1)   ")));
}

} // namespace

class TestConnectionLine : public QObject {
    Q_OBJECT

private slots:
    void silentController_data();
    void silentController();
    void serialAdapterUnpluggedAndBack_data();
    void serialAdapterUnpluggedAndBack();
    void lossShownBeforeTheReopenEnds();
    void answeringControllerShowsNoLoss_data();
    void answeringControllerShowsNoLoss();
};

void TestConnectionLine::silentController_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("ethernet") << int(Link::Tcp);
    QTest::newRow("serial") << int(Link::Rtu);
}

void TestConnectionLine::silentController()
{
    QFETCH(int, side);
    const QString kind = Link(side) == Link::Tcp ? QStringLiteral("ethernet") : QStringLiteral("serial");

    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());
    QCOMPARE(line(), QString());

    // The controller hangs: it hears every request and answers none. Over Ethernet its network
    // side still accepts each reconnection.
    t.sim().addFaultRule({sim::Fault::noReply(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
    QVERIFY2(QTest::qWaitFor([&] { return lossOf(kind, line()).has_value(); }, kWaitMs), qPrintable(line()));
    const Loss first = *lossOf(kind, line());

    // Every pass while it stays silent is a real attempt, and the line says when the last was
    // made; the loss keeps its first time.
    const std::size_t heard = t.sim().requestCount();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const auto loss = lossOf(kind, line());
                     return loss && loss->lastAttempt > first.since;
                 },
                 kWaitMs),
             qPrintable(line()));
    QCOMPARE(lossOf(kind, line())->since, first.since);
    QVERIFY(t.waitForRequests(heard + 1, kWaitMs));
    QCOMPARE(listedResults(), 0);

    // It answers again: the loss is past, from its first to its last failed check.
    t.sim().clearFaults();
    QVERIFY2(QTest::qWaitFor([&] { return isPastLossOf(kind, first.since, line()); }, kWaitMs), qPrintable(line()));
    resultAfterTheReturnIsListedOnce(t);
    QVERIFY(isPastLossOf(kind, first.since, line()));   // it stays until the next loss

    t.dialogs().queueAnswer(true);   // unsaved results
    QVERIFY(t.close());
}

void TestConnectionLine::serialAdapterUnpluggedAndBack_data()
{
    QTest::addColumn<bool>("stillListed");
    // The system keeps listing the name while the adapter is away, so every reopen is tried,
    // and fails, until it is back.
    QTest::newRow("name still listed") << true;
    // The adapter is gone from the port list: every attempt lists the ports and finds none.
    QTest::newRow("no port listed") << false;
}

void TestConnectionLine::serialAdapterUnpluggedAndBack()
{
    QFETCH(bool, stillListed);
    std::atomic<int> listings{0};   // outlives the worker, which lists the ports
    TerminalFixture t;
    QVERIFY(t.connect(Link::Rtu));
    QVERIFY(t.openAndWaitForPolling());

    interface_setPortLister([&listings, stillListed, device = t.serialDevice()] {
        ++listings;
        if (!stillListed && !QFileInfo(device).exists())
            return std::vector<interface_PortInfo>{};
        return std::vector<interface_PortInfo>{{device, QStringLiteral("FTDI")}};
    });
    t.unplugSerial();
    QVERIFY2(QTest::qWaitFor([&] { return lossOf(QStringLiteral("serial"), line()).has_value(); }, kWaitMs),
             qPrintable(line()));
    const Loss first = *lossOf(QStringLiteral("serial"), line());
    const int failedReopens = listings;
    QVERIFY(failedReopens >= 1);
    QVERIFY(QTest::qWaitFor([&] { return listings >= failedReopens + 3; }, kWaitMs));
    if (stillListed)
        QVERIFY(!t.link().link().serialPortIsOpen());   // each reopen closed the port first

    // The attempts keep coming, each after a pause, not in a loop that does nothing else (a
    // busy machine only makes them fewer).
    const int retryMs = tessel_TerminalRescanRetryMs;
    const int before = listings;
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(3 * retryMs);
    const int attempts = listings - before;
    const qint64 pauses = clock.elapsed() / retryMs;
    QVERIFY2(attempts >= 1 && attempts <= pauses + 1,
             qPrintable(QStringLiteral("%1 attempts in %2 ms").arg(attempts).arg(clock.elapsed())));

    // Back under the same name: the terminal reopens it by itself within a few passes.
    QVERIFY(t.plugSerial());
    QVERIFY2(QTest::qWaitFor([&] { return isPastLossOf(QStringLiteral("serial"), first.since, line()); }, kWaitMs),
             qPrintable(line()));
    QVERIFY(t.link().link().serialPortIsOpen());
    resultAfterTheReturnIsListedOnce(t);

    t.dialogs().queueAnswer(true);   // unsaved results
    QVERIFY(t.close());
}

// The exchange that finds the link gone shows the loss at once, not once the reopen that
// follows it has ended: a reopen may take a whole time-out of its own. The serial adapter is
// unplugged and the port listing of the reopen is held; while it is held, the line already
// tells the loss.
void TestConnectionLine::lossShownBeforeTheReopenEnds()
{
    TerminalFixture t;
    const auto listing = std::make_shared<HeldPortListing>(t.serialDevice());
    // Released before the fixture ends the worker, whatever the outcome.
    struct ReleaseAtEnd {
        HeldPortListing &listing;
        ~ReleaseAtEnd() { listing.release(); }
    } const releaseAtEnd{*listing};
    QVERIFY(t.connect(Link::Rtu));
    QVERIFY(t.openAndWaitForPolling());
    QCOMPARE(line(), QString());

    interface_setPortLister([listing] { return listing->list(); });
    t.unplugSerial();
    QVERIFY(QTest::qWaitFor([&] { return listing->entered(); }, kWaitMs));
    // The reopen is held on the worker's thread; what the worker posted before it runs here.
    QVERIFY2(QTest::qWaitFor([] { return lossOf(QStringLiteral("serial"), line()).has_value(); }, kWaitMs),
             qPrintable(line()));

    listing->release();
    QVERIFY(t.close());
}

void TestConnectionLine::answeringControllerShowsNoLoss_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<sim::Fault>("fault");

    for (const Link side : {Link::Tcp, Link::Rtu}) {
        const char *kind = side == Link::Tcp ? "ethernet" : "serial";
        QTest::addRow("%s, every request answered", kind) << int(side) << sim::Fault::none();
        QTest::addRow("%s, one short reply", kind) << int(side) << sim::Fault::shortReply(3);
        QTest::addRow("%s, one garbled reply", kind) << int(side) << sim::Fault::badCrc();
    }
}

void TestConnectionLine::answeringControllerShowsNoLoss()
{
    QFETCH(int, side);
    QFETCH(sim::Fault, fault);

    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());
    t.sim().pushFault(fault);
    // Enough passes for a loss, had there been one, to be shown: once shown, the line keeps
    // its past-loss text.
    QVERIFY(t.waitForRequests(t.sim().requestCount() + 9, kWaitMs));
    QCOMPARE(line(), QString());
    resultAfterTheReturnIsListedOnce(t);
    QCOMPARE(line(), QString());

    t.dialogs().queueAnswer(true);   // unsaved results
    QVERIFY(t.close());
}

QTEST_MAIN(TestConnectionLine)
#include "tst_connectionline.moc"
