// The chart step's reads against a scripted controller: both blocks in order, failed replies
// and failed exchanges read again, and the repetition giving way when the terminal closes.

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

    tessel_ChartRead run()
    {
        const mb_MbClass mb;
        return tessel_readChartBlocks(mb, mb_MB_TYPE_TCP, exchange(), pause(), rescan(), giveWay());
    }
};

const QByteArray kTorqueTimeFrame = "00 01 00 00 00 06 07 04 00 98 00 47";
const QByteArray kTorqueAngleFrame = "00 01 00 00 00 06 07 04 00 DF 00 47";

} // namespace

class TestChartRead : public QObject {
    Q_OBJECT

private slots:
    void bothBlocksInOrder();
    void failedReplyReadAgainAfterPause();
    void failedExchangeRescansAndRetriesAtOnce();
    void givesWayWhenClosing();
};

void TestChartRead::bothBlocksInOrder()
{
    Script s;
    s.replies = {mb_Reply(chartReply(9, 1500)), mb_Reply(chartReply(5, 30))};
    const tessel_ChartRead r = s.run();
    QVERIFY(r.complete);
    QCOMPARE(s.sent, (std::vector<QByteArray>{kTorqueTimeFrame, kTorqueAngleFrame}));
    QCOMPARE(s.events, QStringList({"x", "p", "x", "p"}));
    QCOMPARE(r.torqueTime[0], 9);
    QCOMPARE(r.torqueTime[1], 1500);
    QCOMPARE(r.torqueAngle[0], 5);
    QCOMPARE(r.torqueAngle[1], 30);
}

void TestChartRead::failedReplyReadAgainAfterPause()
{
    Script s;
    s.replies = {mb_Reply(chartReply(9, 1500)), mb_Reply(mb_Bytes{0x00, 0x01}), mb_Reply(chartReply(5, 30))};
    const tessel_ChartRead r = s.run();
    QVERIFY(r.complete);
    QCOMPARE(s.sent, (std::vector<QByteArray>{kTorqueTimeFrame, kTorqueAngleFrame, kTorqueAngleFrame}));
    QCOMPARE(s.events, QStringList({"x", "p", "x", "p", "x", "p"}));
}

void TestChartRead::failedExchangeRescansAndRetriesAtOnce()
{
    Script s;
    s.replies = {std::nullopt, mb_Reply(chartReply(9, 1500)), mb_Reply(chartReply(5, 30))};
    const tessel_ChartRead r = s.run();
    QVERIFY(r.complete);
    QCOMPARE(s.sent, (std::vector<QByteArray>{kTorqueTimeFrame, kTorqueTimeFrame, kTorqueAngleFrame}));
    QCOMPARE(s.events, QStringList({"x", "r", "x", "p", "x", "p"}));
}

void TestChartRead::givesWayWhenClosing()
{
    // The torque-time block was read; the torque-angle block never passes; the terminal closes.
    Script s;
    s.replies = {mb_Reply(chartReply(9, 1500))};
    s.giveWayAfter = 5;
    const tessel_ChartRead r = s.run();
    QVERIFY(!r.complete);
    QCOMPARE(s.sent.size(), std::size_t(5));
}

QTEST_APPLESS_MAIN(TestChartRead)
#include "tst_chartread.moc"
