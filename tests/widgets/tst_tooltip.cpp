/*
 * Sends made-up mouse events to a button watched by a ToolTip and checks the tip's status, place
 * and text. An enter or a move sets the status to "inside"; a timer then runs _show, which fills
 * msgVar, makes the tip "visible" and goes on refreshing it, until a leave or a press hides it and
 * sets "outside". Showing and refreshing need a running event loop, so the tests wait with spin or
 * the QTRY macros, whereas the effect of a sent event can be checked on the next line. The tip's
 * delay and refresh are in seconds, the waits in milliseconds.
 */
#include "widgets/ToolTip.h"

#include "core/GuiBridge.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A shown window with one watched button, as the terminal's Save buttons are.
struct Host {
    // Declared before the button, whose initializer takes its address as parent. The window also
    // deletes the button.
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Save Log"), &window);

    Host()
    {
        window.resize(200, 100);
        button->setGeometry(10, 10, 100, 30);
        window.show();
    }
};

// The global position is what the tests vary; the local one is fixed. sendEvent delivers before it
// returns and does not take ownership, so the event can live on the stack.
void sendEnter(QWidget *w, QPoint global)
{
    QEnterEvent ev(QPointF(1, 1), QPointF(1, 1), QPointF(global));
    QCoreApplication::sendEvent(w, &ev);
}

// Sent directly, so the button needs no mouse tracking, without which Qt delivers no moves while
// no mouse button is held.
void sendMove(QWidget *w, QPoint global)
{
    QMouseEvent ev(QEvent::MouseMove, QPointF(2, 2), QPointF(global), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

void sendLeave(QWidget *w)
{
    QEvent ev(QEvent::Leave);
    QCoreApplication::sendEvent(w, &ev);
}

// A press with no release after it, so the button emits no click.
void sendPress(QWidget *w)
{
    QMouseEvent ev(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

// Lets the event loop run for about ms milliseconds.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    // processEvents returns at once when nothing is pending, so the loop polls. The time is a
    // lower bound: a slow handler can make it longer.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

class TestToolTip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { guibridge::install(); }
    // By now every tool-tip is gone, since each one is a local of its test or a child of one.
    void cleanupTestCase() { guibridge::shutdown(); }

    void constructedHidden();
    void defaultsShowBesidePointer();
    void followMovesShownTip();
    void tipStaysOnTheScreen_data();
    void tipStaysOnTheScreen();
    void noFollowWaitsForRest();
    void earlyTimerShowsNothing();
    void leaveOrPressHidesEvenWhenDisabled_data();
    void leaveOrPressHidesEvenWhenDisabled();
    void disablingStopsRefresh();
    void enablingShowsNothingUntilNextMove();
    void setEnabledTakesOnlyBooleans_data();
    void setEnabledTakesOnlyBooleans();
    void newTextShownWithinRefresh();
    void functionCalledOncePerRefreshSequence();
    void failingFunctionKeepsShownText();
    void messageOptionsOfItsOwnRefused_data();
    void messageOptionsOfItsOwnRefused();
    void widgetKeepsItsOwnHandling();
    void workerChangesMsgAndSwitch();
    void workerLeaveRunsOnGuiThread();
    void outlivesWatchedWidget();
};

void TestToolTip::constructedHidden()
{
    Host host;
    ToolTip tip(host.button, QStringLiteral("hello"));
    QVERIFY(!tip.isVisible());
    QVERIFY(tip.windowFlags() & Qt::FramelessWindowHint);
    // Masked down to the window type, because the flags also hold hints such as the frameless one.
    QCOMPARE(tip.windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
    QCOMPARE(tip.status(), QStringLiteral("outside"));
    QCOMPARE(tip.last_moved(), 0.0);
    // The text given to the constructor is not in the variable yet; it gets there when the tip is
    // first shown.
    QCOMPARE(tip.msgVar->get(), QString());
    QCOMPARE(tip.delay(), 0.0);
    QCOMPARE(tip.refresh(), 1.0);
    QVERIFY(tip.follow());
    QVERIFY(tip.enabled());
    QCOMPARE(tip.x_offset(), 10);
    QCOMPARE(tip.y_offset(), 10);
    // The black window colour shows as a one-pixel frame around the text.
    QCOMPARE(tip.palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(tip.layout()->contentsMargins(), QMargins(1, 1, 1, 1));
}

void TestToolTip::defaultsShowBesidePointer()
{
    Host host;
    ToolTip tip(host.button, QStringLiteral("Save the results log"));
    sendEnter(host.button, QPoint(100, 200));
    // Read before the event loop has run: even with a delay of 0 the tip is not shown from within
    // the event.
    QCOMPARE(tip.status(), QStringLiteral("inside"));
    QVERIFY(tip.last_moved() > 0.0);
    QTRY_VERIFY(tip.isVisible());
    QCOMPARE(tip.status(), QStringLiteral("visible"));
    // The pointer at (100, 200) plus the default offsets of 10 and 10.
    QCOMPARE(tip.pos(), QPoint(110, 210));
    QCOMPARE(tip.msgVar->get(), QStringLiteral("Save the results log"));
    QCOMPARE(tip.message->text(), QStringLiteral("Save the results log"));
    // The window fits the text.
    QVERIFY(tip.width() > tip.message->fontMetrics().horizontalAdvance(QStringLiteral("Save")));
}

void TestToolTip::followMovesShownTip()
{
    Host host;
    ToolTip tip(host.button, QStringLiteral("x"));
    sendEnter(host.button, QPoint(50, 50));
    QTRY_VERIFY(tip.isVisible());
    sendMove(host.button, QPoint(70, 80));
    QVERIFY(tip.isVisible());
    // The shown tip moves within the event itself, to (70, 80) plus 10 each way.
    QCOMPARE(tip.pos(), QPoint(80, 90));
    // Lets the timers started by the move fire; they must not hide the tip again.
    spin(20);
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.status(), QStringLiteral("visible"));
}

void TestToolTip::tipStaysOnTheScreen_data()
{
    QTest::addColumn<QPoint>("fromBottomRight");   // the pointer, from the area's bottom right corner
    QTest::addColumn<bool>("below");                // the tip shows below the pointer
    QTest::newRow("room below and right") << QPoint(-500, -400) << true;
    // Starting 10 below the pointer would leave about 10 pixels down to the edge, too few for
    // three lines, so the tip goes above.
    QTest::newRow("near the bottom edge") << QPoint(-500, -20) << false;
    QTest::newRow("near the right edge") << QPoint(-20, -400) << true;
    QTest::newRow("in the bottom right corner") << QPoint(-2, -2) << false;
}

// A three-line tip near the screen's bottom edge shows above the pointer, wholly on the screen;
// near the right edge it is shifted left.
void TestToolTip::tipStaysOnTheScreen()
{
    QFETCH(QPoint, fromBottomRight);
    QFETCH(bool, below);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pointer = area.bottomRight() + fromBottomRight;
    Host host;
    ToolTip tip(host.button, QStringLiteral("C_mk (machine capability index) = lowest of:\n"
                                            "( USL - avg ) / ( 3 * stdev )\n( avg - LSL ) / ( 3 * stdev )"));
    sendEnter(host.button, pointer);
    QTRY_VERIFY(tip.isVisible());
    const QRect shown = tip.geometry();
    QVERIFY2(area.contains(shown), qPrintable(QStringLiteral("tip at (%1, %2) %3 x %4")
                                                  .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    // Taller than two lines of text, so all three are given room and the tip did not fit by being
    // cut.
    QVERIFY(shown.height() > 2 * tip.message->fontMetrics().height());
    if (below) {
        QCOMPARE(shown.top(), pointer.y() + 10);
    } else {
        // QRect::bottom() is the last row inside the rectangle, so the tip's lowest row lies
        // exactly 10 above the pointer.
        QCOMPARE(shown.bottom(), pointer.y() - 10);
    }
    // The left edge is exact only where the tip has room to the right. For a tip 300 wide, -500 is
    // less than -310 and is checked; -20 is not, and the area check above has to do.
    if (fromBottomRight.x() < -shown.width() - 10)
        QCOMPARE(shown.left(), pointer.x() + 10);
}

void TestToolTip::noFollowWaitsForRest()
{
    Host host;
    const double delay = 0.3;
    ToolTip tip(host.button, QStringLiteral("x"), delay, /*follow*/ false);
    sendEnter(host.button, QPoint(10, 10));
    // After the third wait about 300 ms have passed since the enter, as long as the delay, yet the
    // tip stays hidden because every move starts the wait afresh.
    for (int i = 0; i < 3; ++i) {
        spin(100);
        QVERIFY(!tip.isVisible());
        sendMove(host.button, QPoint(20 + i, 20));
        QVERIFY(!tip.isVisible());
        QCOMPARE(tip.status(), QStringLiteral("inside"));
    }
    QElapsedTimer sinceLastMove;
    sinceLastMove.start();
    QTRY_VERIFY_WITH_TIMEOUT(tip.isVisible(), 10000);
    // The clock starts just after the last move was sent, so it may read slightly less than the
    // full 300 ms; 10 ms are allowed for that.
    QVERIFY(sinceLastMove.elapsed() >= 290);
    // The last move of the loop was to (22, 20), and the offsets add 10 each way.
    QCOMPARE(tip.pos(), QPoint(32, 30));

    // A motion while shown hides it again until the pointer rests.
    sendMove(host.button, QPoint(40, 40));
    QVERIFY(!tip.isVisible());
    QCOMPARE(tip.status(), QStringLiteral("inside"));
    QTRY_VERIFY_WITH_TIMEOUT(tip.isVisible(), 10000);
}

void TestToolTip::earlyTimerShowsNothing()
{
    Host host;
    int calls = 0;
    ToolTip tip(host.button, ToolTip::MsgFunction([&] { ++calls; return QStringLiteral("t"); }), 5.0);
    // Handler and timer function are called directly, so the outcome does not hang on when the
    // event loop runs.
    tip.on_enter(QPoint(1, 1));
    tip._show();   // long before five seconds of rest
    QCOMPARE(tip.status(), QStringLiteral("inside"));
    QVERIFY(!tip.isVisible());
    // The text function is not even called when the rest was too short, so a costly one costs
    // nothing here.
    QCOMPARE(calls, 0);
    QCOMPARE(tip.msgVar->get(), QString());
}

void TestToolTip::leaveOrPressHidesEvenWhenDisabled_data()
{
    QTest::addColumn<bool>("press");
    QTest::newRow("leave") << false;
    QTest::newRow("button press") << true;
}

void TestToolTip::leaveOrPressHidesEvenWhenDisabled()
{
    QFETCH(bool, press);
    Host host;
    ToolTip tip(host.button, QStringLiteral("x"));
    sendEnter(host.button, QPoint(5, 5));
    QTRY_VERIFY(tip.isVisible());

    // Switched off while shown: the tip still has to react to the pointer going away, or it would
    // be left standing on the screen.
    tip.set_enabled(false);
    press ? sendPress(host.button) : sendLeave(host.button);
    QVERIFY(!tip.isVisible());
    QCOMPARE(tip.status(), QStringLiteral("outside"));

    tip.set_enabled(true);
    // A move is enough to bring the tip back, with no new enter, which matters after a press, when
    // the pointer is still on the button.
    sendMove(host.button, QPoint(6, 6));
    QTRY_VERIFY(tip.isVisible());
    // on_leave also works when called by itself.
    tip.on_leave();
    QVERIFY(!tip.isVisible());
}

void TestToolTip::disablingStopsRefresh()
{
    Host host;
    std::atomic<int> calls{0};
    ToolTip tip(host.button, ToolTip::MsgFunction([&] { ++calls; return QStringLiteral("t"); }), 0.0,
                true, /*refresh*/ 0.05);
    sendEnter(host.button, QPoint(5, 5));
    QTRY_VERIFY(calls >= 3);   // refreshing while shown
    tip.set_enabled(false);
    // Lets a refresh that was already due run out before the count is taken. The 200 ms after it
    // span about four periods of 0.05 s, so a sequence still running would be noticed.
    spin(100);
    const int frozen = calls;
    spin(200);
    QCOMPARE(calls.load(), frozen);
    // Still on screen, with its last text, until the pointer leaves.
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.msgVar->get(), QStringLiteral("t"));
    sendLeave(host.button);
    QVERIFY(!tip.isVisible());
}

void TestToolTip::enablingShowsNothingUntilNextMove()
{
    Host host;
    ToolTip tip(host.button, QStringLiteral("x"), 0.0, true, 1.0, 10, 10, /*enabled*/ false);
    sendEnter(host.button, QPoint(5, 5));
    // An enter while disabled leaves no trace, neither in the status nor in the time of the last
    // move.
    QCOMPARE(tip.status(), QStringLiteral("outside"));
    QCOMPARE(tip.last_moved(), 0.0);
    tip.set_enabled(true);
    // Enabling does not make up for the missed enter, although the pointer is already over the
    // button.
    spin(50);
    QVERIFY(!tip.isVisible());
    sendMove(host.button, QPoint(6, 6));
    QTRY_VERIFY(tip.isVisible());
}

void TestToolTip::setEnabledTakesOnlyBooleans_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("after");   // starting from true
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
    // Zero, the text "false", null and 0.0 would all convert to false. As the tip starts enabled,
    // an unchanged true shows that they were ignored and not converted.
    QTest::newRow("zero") << QVariant(0) << true;
    QTest::newRow("text") << QVariant(QStringLiteral("false")) << true;
    QTest::newRow("null") << QVariant() << true;
    QTest::newRow("real") << QVariant(0.0) << true;
}

void TestToolTip::setEnabledTakesOnlyBooleans()
{
    QFETCH(QVariant, value);
    QFETCH(bool, after);
    Host host;
    ToolTip tip(host.button, QStringLiteral("x"));
    tip.set_enabled(value);
    QCOMPARE(tip.enabled(), after);
}

void TestToolTip::newTextShownWithinRefresh()
{
    Host host;
    ToolTip tip(host.button, QStringLiteral("old"), 0.0, true, /*refresh*/ 0.1);
    sendEnter(host.button, QPoint(5, 5));
    QTRY_COMPARE(tip.msgVar->get(), QStringLiteral("old"));
    // Nothing is sent to the button after this; the running refresh has to pick up the new text by
    // itself, within about 0.1 s.
    tip.setMsg(QStringLiteral("new name.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(tip.message->text(), QStringLiteral("new name.txt"), 10000);
    // A function may replace the text, and a text the function again.
    auto var = TkVar::newString(QStringLiteral("autosave.csv"));
    // The lambda holds its own share of the variable and is called anew at each refresh, so the
    // later set() shows without another setMsg.
    tip.setMsg([var] { return var->get(); });
    QTRY_COMPARE_WITH_TIMEOUT(tip.msgVar->get(), QStringLiteral("autosave.csv"), 10000);
    var->set(QStringLiteral("other.csv"));
    QTRY_COMPARE_WITH_TIMEOUT(tip.msgVar->get(), QStringLiteral("other.csv"), 10000);
}

void TestToolTip::functionCalledOncePerRefreshSequence()
{
    Host host;
    std::atomic<int> calls{0};
    ToolTip tip(host.button, ToolTip::MsgFunction([&] { ++calls; return QStringLiteral("t"); }), 0.0,
                true, /*refresh*/ 0.4);
    sendEnter(host.button, QPoint(5, 5));
    QTRY_COMPARE(calls.load(), 1);
    // Each motion while shown starts one more refresh sequence.
    sendMove(host.button, QPoint(6, 6));
    sendMove(host.button, QPoint(7, 7));
    // One call from the enter and one from each of the two moves.
    QTRY_COMPARE(calls.load(), 3);
    // One refresh period later, each of the three sequences has called once.
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 6, 10000);
    // Leaving stops them all.
    sendLeave(host.button);
    const int atLeave = calls;
    // More than two periods of 0.4 s, in which a surviving sequence would have called again.
    spin(900);
    QCOMPARE(calls.load(), atLeave);
}

void TestToolTip::failingFunctionKeepsShownText()
{
    Host host;
    // A refresh period of 30 s keeps the timer from calling the failing function before the test
    // does so itself.
    ToolTip tip(host.button, QStringLiteral("old"), 0.0, true, /*refresh*/ 30.0);
    sendEnter(host.button, QPoint(5, 5));
    QTRY_VERIFY(tip.isVisible());
    tip.setMsg([]() -> QString { throw std::runtime_error("no file"); });
    try {
        // Called directly so that the exception reaches this try block. The runtime_error of the
        // text function comes out as an invalid_argument with the tip's own wording.
        tip._show();
        QFAIL("a failing text function must raise");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Error: ToolTip `msg` must be a string or string returning function "
                                "instead `msg` of type function was input"));
    }
    // The failed call has changed nothing: window, text and status are as before.
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.msgVar->get(), QStringLiteral("old"));
    QCOMPARE(tip.status(), QStringLiteral("visible"));

    // From a timer the error is reported and the event loop carries on.
    sendMove(host.button, QPoint(6, 6));
    // Time for the timer started by the move to run into the same failure inside the event loop.
    spin(50);
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.msgVar->get(), QStringLiteral("old"));
}

void TestToolTip::messageOptionsOfItsOwnRefused_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("textvariable") << "textvariable";
    QTest::newRow("aspect") << "aspect";
    QTest::newRow("unknown") << "relief";
}

void TestToolTip::messageOptionsOfItsOwnRefused()
{
    QFETCH(QString, option);
    Host host;
    // The value is of no account; the option is refused by its name.
    QVariantMap options{{option, 1}};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ToolTip(host.button, QStringLiteral("x"), 0.0, true, 1.0, 10, 10, true,
                                     {}, options));
    // Options the text may take are accepted.
    ToolTip ok(host.button, QStringLiteral("x"), 0.0, true, 1.0, 10, 10, true, {},
               QVariantMap{{"bg", "white"}, {"fg", "red"}, {"font", "Calibri 12"}});
    // Shows that the font option was applied and not merely let through.
    QCOMPARE(ok.message->font().pointSize(), 12);
}

void TestToolTip::widgetKeepsItsOwnHandling()
{
    Host host;
    int clicks = 0;
    QObject::connect(host.button, &QPushButton::clicked, [&] { ++clicks; });
    QSignalSpy released(host.button, &QPushButton::released);
    // Two tips watch the same button, so each has to pass on the events it sees. If either kept
    // the press, the button would count no click.
    ToolTip first(host.button, QStringLiteral("one"));
    ToolTip second(host.button, QStringLiteral("two"));

    sendEnter(host.button, QPoint(5, 5));
    QTRY_VERIFY(first.isVisible() && second.isVisible());
    QTest::mouseClick(host.button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(released.size(), 1);
    // The press hid both tool-tips, and neither took the other's events.
    QVERIFY(!first.isVisible());
    QVERIFY(!second.isVisible());
}

void TestToolTip::workerChangesMsgAndSwitch()
{
    // The terminal's polling worker renames and switches the tool-tip while the GUI thread shows
    // and refreshes it.
    Host host;
    // A refresh every millisecond makes the GUI thread read the text and the switch as often as
    // possible while the worker changes them.
    ToolTip tip(host.button, QStringLiteral("start"), 0.0, true, /*refresh*/ 0.001);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        int i = 0;
        while (!stop) {
            tip.setMsg(i % 2 ? QStringLiteral("odd text that is rather long") : QStringLiteral("even"));
            // Captures i by value: the function is called later, from the GUI thread, when the
            // worker's counter has moved on or is gone.
            tip.setMsg([i] { return i % 2 ? QStringLiteral("fn odd") : QStringLiteral("fn even"); });
            tip.set_enabled(i % 3 != 0);
            ++i;
        }
        // Set after the loop, so the end state is known whatever the last round left behind, a
        // disabled tip included.
        tip.setMsg(QStringLiteral("final"));
        tip.set_enabled(true);
    });
    QElapsedTimer t;
    t.start();
    int n = 0;
    while (t.elapsed() < 500) {
        // The pointer wanders over x from 5 to 11, and every 50th round ends with a leave, so the
        // worker's changes also meet a tip that is being hidden and shown again.
        sendMove(host.button, QPoint(5 + n % 7, 5));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (++n % 50 == 0)
            sendLeave(host.button);
    }
    stop = true;
    // Joined before anything is checked, and before tip and stop, which the worker uses by
    // reference, go out of scope.
    worker.join();

    QCOMPARE(tip.enabled(), true);
    QVERIFY(std::holds_alternative<QString>(tip.msg()));
    // A new move is needed because the last leave, or a moment of being disabled, may have ended
    // the refreshing.
    sendMove(host.button, QPoint(9, 9));
    QTRY_COMPARE(tip.msgVar->get(), QStringLiteral("final"));
    sendLeave(host.button);
}

void TestToolTip::workerLeaveRunsOnGuiThread()
{
    Host host;
    ToolTip tip(host.button, QStringLiteral("x"));
    sendEnter(host.button, QPoint(5, 5));
    QTRY_VERIFY(tip.isVisible());
    std::thread worker([&] { tip.on_leave(); });
    // Waiting here runs no events, so a call that has to reach the GUI thread through its event
    // loop is still pending when the worker has ended.
    worker.join();
    QVERIFY(tip.isVisible());   // nothing touched the window from the worker
    // Now the event loop runs and the pending leave hides the tip.
    QTRY_VERIFY(!tip.isVisible());
    QCOMPARE(tip.status(), QStringLiteral("outside"));
}

void TestToolTip::outlivesWatchedWidget()
{
    // Parent of the tip and therefore its owner; the plain new below needs no delete.
    QWidget mainWindow;
    auto host = std::make_unique<Host>();
    auto *tip = new ToolTip(host->button, QStringLiteral("x"), 0.0, true, 1.0, 10, 10, true, {},
                            {}, &mainWindow);
    sendEnter(host->button, QPoint(5, 5));
    QTRY_VERIFY(tip->isVisible());
    // Deletes the window and the watched button with it while the tip is shown and refreshing. The
    // tip's widget pointer has to turn null by itself.
    host.reset();
    QVERIFY(!tip->widget);
    // A worker may still switch it off.
    tip->set_enabled(false);
    tip->setMsg(QStringLiteral("y"));
    // Timers started before the button went away may still fire here and must cope without it.
    spin(20);
    QCOMPARE(tip->parentWidget(), &mainWindow);
}

QTEST_MAIN(TestToolTip)
#include "tst_tooltip.moc"
