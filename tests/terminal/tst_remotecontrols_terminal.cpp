// The remote controls in the real terminal window, while its worker polls the simulated
// controller: the coil writes fall between the polling reads, on both links.

#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "core/ColourNames.h"
#include "terminal/gui/RemoteControls.h"
#include "terminal/gui/TerminalState.h"
#include "widgets/TkWidgets.h"

#include <QAbstractButton>
#include <QTest>

#include <algorithm>

using Kind = ScriptedDialogService::Kind;
using Link = TerminalFixture::Link;

namespace {

const QString kLever = QStringLiteral("00 01 00 00 00 08 07 0F 00 20 00 06 01 01");
const QString kEsc = QStringLiteral("00 01 00 00 00 08 07 0F 00 23 00 03 01 01");
const QString kRtuOk = QStringLiteral("37 0F 00 23 00 03 01 02 48 6F");

QAbstractButton *remote(const char *name)
{
    return terminalPopup ? terminalPopup->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
}

int countOf(TerminalFixture &t, const QString &frame)
{
    int n = 0;
    for (const sim::Bytes &f : t.sim().requestFrames())
        n += QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size())).toHex(' ').toUpper() == frame;
    return n;
}

// Lets the worker run `passes` more idle passes (three reads each).
bool letPollFor(TerminalFixture &t, int passes)
{
    return t.waitForRequests(t.sim().requestCount() + std::size_t(3 * passes));
}

} // namespace

class TestRemoteControlsTerminal : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void ethernetWarningMotorAndKeys();
    void serialKeysOnlyBoxForMotor();
};

void TestRemoteControlsTerminal::cleanup()
{
    tessel_RemoteStopLatch = 0;
}

void TestRemoteControlsTerminal::ethernetWarningMotorAndKeys()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());

    // The first LEVER of an opening brings the warning and writes nothing.
    QAbstractButton *lever = remote("lever");
    QVERIFY(lever);
    QTest::mousePress(lever, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().calls().size(), std::size_t(1), 10000);
    QCOMPARE(t.dialogs().calls()[0].title, QStringLiteral("WARNING"));
    QCOMPARE(t.dialogs().calls()[0].parent, terminalPopup.data());
    QVERIFY(letPollFor(t, 3));
    QCOMPARE(countOf(t, kLever), 0);
    QTest::mouseRelease(lever, Qt::LeftButton);

    // Then LEVER is written on every pass while held, and never once released.
    QTest::mousePress(lever, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(t, kLever) >= 3, 10000);
    QTest::mouseRelease(lever, Qt::LeftButton);
    QVERIFY(letPollFor(t, 1));
    const int written = countOf(t, kLever);
    QVERIFY(letPollFor(t, 4));
    QCOMPARE(countOf(t, kLever), written);
    QVERIFY(t.sim().coil(32));

    // A key is sent once per press, however long it is held.
    QTest::mousePress(remote("esc"), Qt::LeftButton);
    QVERIFY(letPollFor(t, 5));
    QTest::mouseRelease(remote("esc"), Qt::LeftButton);
    QCOMPARE(countOf(t, kEsc), 1);

    // The worker shows a latched STOP red, whatever coloured it before.
    QTest::mouseClick(remote("stop"), Qt::LeftButton);
    tk::configure(remote("stop"), QStringLiteral("bg"), QString::fromLatin1(mervantBlue));
    QTRY_COMPARE_WITH_TIMEOUT(tk::cget(remote("stop"), QStringLiteral("bg")).toString(),
                              QString::fromLatin1(mervantRed), 10000);
    QCOMPARE(t.dialogs().calls().size(), std::size_t(1));
    QVERIFY(t.close());

    // The next opening keeps the latch and warns again.
    QVERIFY(t.openAndWaitForPolling());
    QCOMPARE(tessel_RemoteStopLatch.load(), 1);
    QTest::mousePress(remote("reverse"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().calls().size(), std::size_t(2), 10000);
    QCOMPARE(t.dialogs().calls()[1].title, QStringLiteral("WARNING"));
    QTest::mouseRelease(remote("reverse"), Qt::LeftButton);
    QVERIFY(t.close());
}

void TestRemoteControlsTerminal::serialKeysOnlyBoxForMotor()
{
    TerminalFixture t;
    QVERIFY(t.connect(Link::Rtu));
    QVERIFY(t.openAndWaitForPolling());

    QTest::mousePress(remote("ok"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(countOf(t, kRtuOk), 1, 10000);
    QTest::mouseRelease(remote("ok"), Qt::LeftButton);
    QVERIFY(t.sim().coil(36));

    // LEVER on the serial line: one box, over the terminal, and the hold ends with it.
    const std::size_t before = t.sim().requestCount();
    QTest::mousePress(remote("lever"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().calls().size(), std::size_t(1), 10000);
    QVERIFY(letPollFor(t, 4));
    QCOMPARE(t.dialogs().calls().size(), std::size_t(1));
    QCOMPARE(t.dialogs().calls()[0].kind, Kind::Error);
    QCOMPARE(t.dialogs().calls()[0].text, QString::fromLatin1(TESSEL_REMOTE_SERIAL_TEXT));
    QCOMPARE(t.dialogs().calls()[0].parent, terminalPopup.data());
    const auto frames = t.sim().requestFrames();
    QVERIFY(std::none_of(frames.begin() + std::ptrdiff_t(before), frames.end(),
                         [](const sim::Bytes &f) { return f.size() > 1 && f[1] == 0x0F; }));
    QTest::mouseRelease(remote("lever"), Qt::LeftButton);
    QVERIFY(t.close());
}

QTEST_MAIN(TestRemoteControlsTerminal)
#include "tst_remotecontrols_terminal.moc"
