// A press that waits on the GUI thread (its turn at a file, a long read) keeps the windows
// running but holds the person's input: a click or key given meanwhile comes once the wait is
// over, in its order, so no other press runs ahead of the waiting one and no chooser opens in its
// wait. A close kept meanwhile makes the wait give way. The input is queued as the window system
// queues it.

#include "core/GuiBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <vector>

namespace {

class KeyCounter : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

// A key pressed and let go on the window, queued as the window system queues it.
void queueKey(QWindow *window, int key)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyPress,
                                                                                         key, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyRelease,
                                                                                         key, Qt::NoModifier);
}

} // namespace

class TestGuiBridgeInput : public QObject {
    Q_OBJECT

private slots:
    void init() { guibridge::install(); }
    void cleanup() { guibridge::shutdown(); }
    void theInputGivenDuringAWaitComesAfterItInOrder();
    void aWaitGivesWayToAKeptClose();
};

void TestGuiBridgeInput::theInputGivenDuringAWaitComesAfterItInOrder()
{
    KeyCounter window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    bool underWayInside = false;
    std::size_t keysDuring = 0;
    int looks = 0;
    const bool done = guibridge::waitWhileWindowsRun([&] {
        if (looks++ == 0) {
            queueKey(window.windowHandle(), Qt::Key_A);
            queueKey(window.windowHandle(), Qt::Key_B);
        }
        underWayInside = guibridge::windowsWaitUnderWay();
        keysDuring = window.keys.size();
        // The windows ran meanwhile: the timer fired several times.
        return ticks >= 10;
    });
    QVERIFY(done);
    QVERIFY(underWayInside);
    QVERIFY(!guibridge::windowsWaitUnderWay());
    QCOMPARE(keysDuring, std::size_t(0));
    QVERIFY(QTest::qWaitFor([&] { return window.keys.size() == 2; }));
    QCOMPARE(window.keys, (std::vector<int>{Qt::Key_A, Qt::Key_B}));
}

// A wait that never ends (a hung network mount) gives way once a close is kept, so the close
// comes; a wait that ends first is not cut short.
void TestGuiBridgeInput::aWaitGivesWayToAKeptClose()
{
    QElapsedTimer clock;
    clock.start();
    int looks = 0;
    const bool done = guibridge::waitWhileWindowsRun([&] {
        if (looks++ == 0)
            guibridge::giveWayToAClose();
        return false;
    });
    QVERIFY(!done);
    QVERIFY(clock.elapsed() >= guibridge::TESSEL_WAIT_GIVES_WAY_MS);

    // The next wait starts afresh.
    int more = 0;
    QVERIFY(guibridge::waitWhileWindowsRun([&more] { return ++more >= 20; }));
}

QTEST_MAIN(TestGuiBridgeInput)
#include "tst_guibridge_input.moc"
