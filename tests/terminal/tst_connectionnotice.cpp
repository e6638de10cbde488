// The red connection line through losses and recoveries, with a clock the test sets.

#include "terminal/ConnectionNotice.h"

#include <QRegularExpression>
#include <QTest>

// Feeds a notice a scripted run of link checks and compares the text it holds afterwards. The two
// flags of each call say whether the link is up and whether it is the ethernet one. Every test
// builds its own notice, so nothing carries over between tests, but within a test the order of
// calls matters because the text depends on earlier checks.
class TestConnectionNotice : public QObject {
    Q_OBJECT

private slots:
    void neverLost();
    void lossThenRecovery();
    void secondLossStartsAfresh();
    void singlePassLossAndEthernetWord();
    void clockForm();
};

namespace {

struct Clock {
    std::string now;
    // The lambda keeps a pointer to this Clock, so a later assignment to now reaches sources
    // already handed out, and the Clock must outlive them.
    tessel_TimeTextSource source()
    {
        return [this] { return now; };
    }
};

} // namespace

void TestConnectionNotice::neverLost()
{
    tessel_ConnectionNotice n;
    Clock clock{"2026-12-14 10:00:00"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(!_update_connectionError_label(n, true, false, clock.source()));
    QCOMPARE(n.text, std::string());
}

void TestConnectionNotice::lossThenRecovery()
{
    tessel_ConnectionNotice n;
    Clock clock{"2026-12-14 10:15:02"};
    QVERIFY(_update_connectionError_label(n, false, false, clock.source()));
    clock.now = "2026-12-14 10:15:40";
    // A repeated failure moves only the last attempt, to 10:15:40; the loss keeps its start of
    // 10:15:02.
    _update_connectionError_label(n, false, false, clock.source());
    QCOMPARE(n.text, std::string("Drivon serial connection lost at 2026-12-14 10:15:02. Reconnection "
                                 "may take up to a minute. Last reconnection attempt: 2026-12-14 "
                                 "10:15:40"));
    // The good check comes at 10:16:00, yet the past loss ends at 10:15:40, the last failed check.
    clock.now = "2026-12-14 10:16:00";
    QVERIFY(_update_connectionError_label(n, true, false, clock.source()));
    const std::string past =
        "Drivon serial connection was lost between 2026-12-14 10:15:02 and 2026-12-14 10:15:40";
    QCOMPARE(n.text, past);
    // The past-loss text stays while the link stays up.
    QVERIFY(!_update_connectionError_label(n, true, false, clock.source()));
    QCOMPARE(n.text, past);
    n.reset();
    QCOMPARE(n.text, std::string());
    // An empty text alone would not prove that the stored times were cleared too.
    QVERIFY(!n.connection_interrupted_datetime && !n.connection_regained_datetime);
}

void TestConnectionNotice::secondLossStartsAfresh()
{
    tessel_ConnectionNotice n;
    Clock clock{"2026-12-14 10:00:00"};
    _update_connectionError_label(n, false, false, clock.source());
    _update_connectionError_label(n, true, false, clock.source());
    clock.now = "2026-12-14 11:00:00";
    _update_connectionError_label(n, false, false, clock.source());
    // A start kept from the first loss would read 10:00:00 here.
    QVERIFY(n.text.starts_with("Drivon serial connection lost at 2026-12-14 11:00:00."));
}

void TestConnectionNotice::singlePassLossAndEthernetWord()
{
    tessel_ConnectionNotice n;
    Clock clock{"2026-12-14 09:00:01"};
    _update_connectionError_label(n, false, true, clock.source());
    _update_connectionError_label(n, true, true, clock.source());
    // A single failed check is both first and last, so both ends match.
    QCOMPARE(n.text, std::string("Drivon ethernet connection was lost between 2026-12-14 09:00:01 "
                                 "and 2026-12-14 09:00:01"));
}

void TestConnectionNotice::clockForm()
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // Only the digit layout is checked, since the real time varies.
    QVERIFY(form.match(QString::fromStdString(tessel_connectionTimeNow())).hasMatch());
}

QTEST_APPLESS_MAIN(TestConnectionNotice)
#include "tst_connectionnotice.moc"
