// The link to the controller lost while a result is being read, on both links: the red line
// tells the user during the outage and after it, the chart window steps and closes while the
// link is down, the result is listed once and gets its curves once the link is back; and a
// controller that restarted and answers with empty result registers lists nothing.

#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <mutex>

using Link = TerminalFixture::Link;
using Read = TerminalFixture::Read;

namespace {

constexpr int kWaitMs = 20000;   // generous: a loaded machine is slow, never wrong

QString lossLine()
{
    return tessel_connectionError_label_updVar->get();
}

QString shownLabel()
{
    return tessel_PrintStringUpdVar ? tessel_PrintStringUpdVar->get() : QString();
}

int readsOf(const TerminalFixture &t, int firstRegister)
{
    const auto reads = t.reads();
    return int(std::count_if(reads.begin(), reads.end(), [firstRegister](const Read &r) {
        return r.fc == sim::FC_READ_INPUT_REGISTERS && r.first == firstRegister;
    }));
}

// A controller that restarted: its result and curve registers read empty.
void forgetTheResult(sim::SimController &controller)
{
    controller.setInputRegisters(sim::RESULT_TEXT_START, std::vector<std::uint16_t>(sim::RESULT_TEXT_REGISTERS, 0));
    controller.setInputRegisters(sim::TORQUE_TIME_START, std::vector<std::uint16_t>(2 * sim::CHART_BLOCK_WORDS, 0));
}

} // namespace

class TestLinkLoss : public QObject {
    Q_OBJECT

private slots:
    void lostWhileAResultIsRead_data();
    void lostWhileAResultIsRead();
};

void TestLinkLoss::lostWhileAResultIsRead_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("lostAt");      // first register of the read the link is lost in
    QTest::addColumn<bool>("restarted");  // the controller comes back without the result

    QTest::newRow("ethernet, torque-time read") << int(Link::Tcp) << int(sim::TORQUE_TIME_START) << false;
    QTest::newRow("ethernet, torque-angle read") << int(Link::Tcp) << int(sim::TORQUE_ANGLE_START) << false;
    QTest::newRow("ethernet, result string read") << int(Link::Tcp) << int(sim::RESULT_TEXT_START) << false;
    QTest::newRow("ethernet, result string read, controller restarted")
        << int(Link::Tcp) << int(sim::RESULT_TEXT_START) << true;
    QTest::newRow("serial, torque-time read") << int(Link::Rtu) << int(sim::TORQUE_TIME_START) << false;
    QTest::newRow("serial, result string read") << int(Link::Rtu) << int(sim::RESULT_TEXT_START) << false;
}

void TestLinkLoss::lostWhileAResultIsRead()
{
    QFETCH(int, side);
    QFETCH(int, lostAt);
    QFETCH(bool, restarted);
    const bool ethernet = Link(side) == Link::Tcp;
    const QString kind = ethernet ? QStringLiteral("ethernet") : QStringLiteral("serial");
    const bool inChartStep = lostAt != sim::RESULT_TEXT_START;

    TerminalFixture t;
    QVERIFY(t.connect(Link(side)));
    QVERIFY(t.openAndWaitForPolling());

    // Two results in whole, shown in the chart window.
    const auto now = std::chrono::system_clock::now();
    QVERIFY(t.deliverResult(sim::generatedResult(1, now)));
    QVERIFY(t.deliverResult(sim::generatedResult(2, now)));
    QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 2; }, kWaitMs));
    tessel_OpenChartsPopup();
    const QPointer<QWidget> charts = tessel_ChartsPopup;
    QVERIFY(charts);
    QVERIFY(shownLabel().startsWith(QStringLiteral("2)")));

    // The third result: the link goes down in the middle of its reads and stays down. On
    // Ethernet the controller hangs up and refuses every new connection; on the serial line
    // the read goes unanswered and the adapter is unplugged.
    // The controller goes away only in that read, so the result is handed over as any other.
    const auto target = static_cast<std::uint16_t>(lostAt);
    if (ethernet)
        t.sim().addFaultRule({sim::Fault::goAway(), sim::FC_READ_INPUT_REGISTERS, target, 1});
    else
        t.sim().addFaultRule({sim::Fault::noReply(), sim::FC_READ_INPUT_REGISTERS, target, sim::FaultRule::ALWAYS});
    const int targetReadsBefore = readsOf(t, lostAt);
    QVERIFY(t.deliverResult(sim::generatedResult(3, now)));
    QVERIFY(QTest::qWaitFor([&] { return readsOf(t, lostAt) > targetReadsBefore; }, kWaitMs));
    if (!ethernet) {
        t.unplugSerial();
        t.sim().clearFaults();
    }

    // During the outage: the line says so, while the result waits for its reads.
    const QString lostPrefix = QStringLiteral("Drivon %1 connection lost at ").arg(kind);
    QVERIFY2(QTest::qWaitFor([&] { return lossLine().startsWith(lostPrefix); }, kWaitMs), qPrintable(lossLine()));
    const QRegularExpression lostText(
        QStringLiteral("^Drivon %1 connection lost at (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\. Reconnection "
                       "may take up to a minute\\. Last reconnection attempt: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
            .arg(kind));
    const QRegularExpressionMatch lost = lostText.match(lossLine());
    QVERIFY2(lost.hasMatch(), qPrintable(lossLine()));
    QCOMPARE(resultsWithCurves(), 2);
    QCOMPARE(listedResults(), inChartStep ? 3 : 2);
    if (restarted)
        forgetTheResult(t.sim());

    // The chart window answers while the link is down: PREV and NEXT step through the results
    // whose curves are complete, and Close closes it.
    tessel_BtnSelChartCB(QStringLiteral("btnPrevChart"));
    QVERIFY(QTest::qWaitFor([] { return shownLabel().startsWith(QStringLiteral("1)")); }, kWaitMs));
    tessel_BtnSelChartCB(QStringLiteral("btnNextChart"));
    tessel_BtnSelChartCB(QStringLiteral("btnNextChart"));   // the newest complete one is the end
    QVERIFY(QTest::qWaitFor([] { return tessel_ChartsActionsWaiting() == 0; }, kWaitMs));
    QVERIFY(shownLabel().startsWith(QStringLiteral("2)")));
    charts->close();   // the title bar's close box
    QVERIFY(QTest::qWaitFor([] { return !tessel_ChartsPopup; }, kWaitMs));
    // All of it happened before the link came back.
    QVERIFY2(lossLine().startsWith(lostPrefix), qPrintable(lossLine()));
    QCOMPARE(resultsWithCurves(), 2);

    // The link comes back: on Ethernet the controller listens again on its port, on the serial
    // line the adapter is plugged in again under the same name. The terminal reconnects by itself.
    if (ethernet)
        t.sim().clearRefusal();
    else
        QVERIFY(t.plugSerial());
    const QString pastPrefix =
        QStringLiteral("Drivon %1 connection was lost between %2 and ").arg(kind, lost.captured(1));
    QVERIFY2(QTest::qWaitFor([&] { return lossLine().startsWith(pastPrefix); }, kWaitMs), qPrintable(lossLine()));
    QVERIFY(QRegularExpression(QStringLiteral("^.* and \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(lossLine())
                .hasMatch());

    if (restarted) {
        // The string read after the restart finds no text: nothing is listed, polling goes on
        // and the next result gets the next number.
        QVERIFY(t.waitForRequests(t.sim().requestCount() + 6));
        QCOMPARE(listedResults(), 2);
        QVERIFY(t.deliverResult(sim::generatedResult(4, now)));
        QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 3; }, kWaitMs));
        QCOMPARE(listedResults(), 3);
        QVERIFY(QTest::qWaitFor([] { return terminalLogLines().size() == 3; }, kWaitMs));
        QVERIFY(terminalLogLines()[2].startsWith(QStringLiteral("3)   NOK ")));   // result 4 of the controller
    } else {
        // The result gets its curves, and is listed once.
        QVERIFY(QTest::qWaitFor([] { return resultsWithCurves() == 3; }, kWaitMs));
        QCOMPARE(listedResults(), 3);
        QVERIFY(QTest::qWaitFor([] { return terminalLogLines().size() == 3; }, kWaitMs));
        QVERIFY(terminalLogLines()[2].startsWith(QStringLiteral("3)   ")));
    }
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &h = tessel_Results.history;
        for (const std::string &printString : h.tessel_PrintStrings)
            QVERIFY(printString.size() > 1);   // no blank result
        QCOMPARE(h.tessel_TTChartsData.size(), h.tessel_PrintStrings.size());
        QCOMPARE(h.tessel_TAChartsData.size(), h.tessel_PrintStrings.size());
        QCOMPARE(h.tessel_TimeValues.size(), h.tessel_PrintStrings.size());
    }
    QVERIFY(lossLine().startsWith(pastPrefix));   // it stays until the next loss

    t.dialogs().queueAnswer(true);   // unsaved results
    QVERIFY(t.close());
}

QTEST_MAIN(TestLinkLoss)
#include "tst_linkloss.moc"
