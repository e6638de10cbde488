// The order in which the polling worker runs its steps, pass by pass.

#include "terminal/PollingSteps.h"

#include <QTest>

// Lets QtTest carry the vector as column data from the row to QFETCH.
Q_DECLARE_METATYPE(std::vector<tessel_StepOutcome>)

using O = tessel_StepOutcome;

class TestPollingSteps : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void tail();
};

void TestPollingSteps::order_data()
{
    QTest::addColumn<std::vector<O>>("outcomes");
    // One entry longer than the outcomes, since it begins with the step before the first outcome:
    // five outcomes give six steps.
    QTest::addColumn<QList<int>>("steps");   // the step of each pass, from the first

    // NoResult at step 0 skips 1 and 2 and goes to 3; Done then leads to 4 and back to 0.
    QTest::newRow("no new result") << std::vector<O>{O::NoResult, O::Done, O::Done, O::NoResult, O::Done}
                                   << QList<int>{0, 3, 4, 0, 3, 4};
    QTest::newRow("new result")
        << std::vector<O>{O::NewResult, O::Done, O::Done, O::Done, O::Done}
        << QList<int>{0, 1, 2, 3, 4, 0};
    // A failed read stays on step 1 until it succeeds, so two failures put 1 in the list three
    // times.
    QTest::newRow("string read fails twice")
        << std::vector<O>{O::NewResult, O::ReadFailed, O::ReadFailed, O::Done, O::Done, O::Done}
        << QList<int>{0, 1, 1, 1, 2, 3, 4};
    QTest::newRow("bad flag reply behaves as none") << std::vector<O>{O::NoResult} << QList<int>{0, 3};
    // NoResult leads to 3 from step 1 just as it does from step 0, so step 2 is passed over.
    QTest::newRow("string without text: no curves to read")
        << std::vector<O>{O::NewResult, O::NoResult, O::Done} << QList<int>{0, 1, 3, 4};
    QTest::newRow("chart read fails twice")
        << std::vector<O>{O::NewResult, O::Done, O::ChartReadFailed, O::ChartReadFailed, O::Done}
        << QList<int>{0, 1, 2, 2, 2, 3};
    QTest::newRow("exchange raises: same step again")
        << std::vector<O>{O::NoResult, O::ExchangeRaised, O::ExchangeRaised, O::Done, O::Done}
        << QList<int>{0, 3, 3, 3, 4, 0};
}

void TestPollingSteps::order()
{
    QFETCH(std::vector<O>, outcomes);
    QFETCH(QList<int>, steps);
    int cnt = TESSEL_TERMINAL_CNT_CHECK_RESULT;
    QList<int> seen{cnt};
    // Each outcome is that of the step held in cnt before the call.
    for (const O o : outcomes) {
        cnt = tessel_nextTerminalStep(cnt, o);
        seen << cnt;
    }
    QCOMPARE(seen, steps);
}

// All three failures repeat their step, but only the failed string read keeps the pass's tail.
void TestPollingSteps::tail()
{
    QVERIFY(tessel_passHasTail(O::Done));
    QVERIFY(tessel_passHasTail(O::ReadFailed));
    QVERIFY(!tessel_passHasTail(O::ExchangeRaised));
    QVERIFY(!tessel_passHasTail(O::ChartReadFailed));   // the chart step paused itself
}

QTEST_APPLESS_MAIN(TestPollingSteps)
#include "tst_pollingsteps.moc"
