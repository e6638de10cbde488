// The chart step's reads against a scripted controller: both blocks in order, and a failed
// reply or a failed exchange ending the attempt, the next attempt reading only what is missing.

#include "support_scriptedlink.h"
#include "terminal/ChartRead.h"

#include <QTest>

#include <deque>
#include <stdexcept>

namespace {

// Ethernet reply to a chart read: header, function code 4, byte count 142, 71 words.
mb_Bytes chartReply(int xInterval, int firstSample)
{
    mb_Bytes r{0x00, 0x01, 0x00, 0x00, 0x00, 0x91, 0x07, 0x04, 0x8E};
    std::vector<int> words(71, 0);
    words[0] = xInterval;
    words[1] = firstSample;
    for (const int w : words) {
        r.push_back(std::uint8_t(w >> 8));
        r.push_back(std::uint8_t(w & 0xFF));
    }
    return r;
}

struct Script : ScriptedLink {
    Script() { failure = "timed out"; }

    tessel_ChartRead progress;

    bool run()
    {
        const mb_MbClass mb;
        return tessel_readChartBlocks(mb, mb_MB_TYPE_TCP, exchange(), pause(), progress);
    }
};

const QByteArray kTorqueTimeFrame = "00 01 00 00 00 06 07 04 00 98 00 47";
const QByteArray kTorqueAngleFrame = "00 01 00 00 00 06 07 04 00 DF 00 47";

} // namespace

class TestChartRead : public QObject {
    Q_OBJECT

private slots:
    void bothBlocksInOrder();
    void failedReplyEndsTheAttempt_data();
    void failedReplyEndsTheAttempt();
    void failedExchangePropagates();
};

void TestChartRead::bothBlocksInOrder()
{
    Script s;
    s.replies = {mb_Reply(chartReply(9, 1500)), mb_Reply(chartReply(5, 30))};
    QVERIFY(s.run());
    QVERIFY(s.progress.complete());
    QCOMPARE(s.sent, (std::vector<QByteArray>{kTorqueTimeFrame, kTorqueAngleFrame}));
    QCOMPARE(s.events, QStringList({"x", "p", "x", "p"}));
    QCOMPARE(s.progress.torqueTime[0], 9);
    QCOMPARE(s.progress.torqueTime[1], 1500);
    QCOMPARE(s.progress.torqueAngle[0], 5);
    QCOMPARE(s.progress.torqueAngle[1], 30);
}

void TestChartRead::failedReplyEndsTheAttempt_data()
{
    QTest::addColumn<int>("failingBlock");   // 0 torque-time, 1 torque-angle
    QTest::newRow("torque-time") << 0;
    QTest::newRow("torque-angle") << 1;
}

// A reply that fails its test ends the attempt without a pause (the caller pauses once it has
// let go of the charts lock); the next attempt starts at the block that failed.
void TestChartRead::failedReplyEndsTheAttempt()
{
    QFETCH(int, failingBlock);
    Script s;
    if (failingBlock == 1)
        s.replies.push_back(mb_Reply(chartReply(9, 1500)));
    s.replies.push_back(mb_Reply(mb_Bytes{0x00, 0x01}));
    QVERIFY(!s.run());
    QCOMPARE(s.progress.blocksRead, failingBlock);
    const QByteArray failedFrame = failingBlock == 0 ? kTorqueTimeFrame : kTorqueAngleFrame;
    QCOMPARE(s.sent.back(), failedFrame);
    QCOMPARE(s.events.back(), QStringLiteral("x"));

    s.sent.clear();
    s.events.clear();
    if (failingBlock == 0)
        s.replies.push_back(mb_Reply(chartReply(9, 1500)));
    s.replies.push_back(mb_Reply(chartReply(5, 30)));
    QVERIFY(s.run());
    QCOMPARE(s.sent.front(), failedFrame);
    QCOMPARE(s.sent.size(), std::size_t(2 - failingBlock));
    QCOMPARE(s.progress.torqueTime[1], 1500);
    QCOMPARE(s.progress.torqueAngle[1], 30);
}

// A failed exchange reaches the caller (the worker re-scans); the block read before it stays.
void TestChartRead::failedExchangePropagates()
{
    Script s;
    s.replies = {mb_Reply(chartReply(9, 1500)), std::nullopt};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, s.run());
    QCOMPARE(s.progress.blocksRead, 1);
    QCOMPARE(s.events, QStringList({"x", "p", "x"}));
    s.replies = {mb_Reply(chartReply(5, 30))};
    QVERIFY(s.run());
    QCOMPARE(s.sent, (std::vector<QByteArray>{kTorqueTimeFrame, kTorqueAngleFrame, kTorqueAngleFrame}));
    QCOMPARE(s.progress.torqueTime[1], 1500);
}

QTEST_APPLESS_MAIN(TestChartRead)
#include "tst_chartread.moc"
