// Windows open wholly on the screen: placeWindow lands a window's frame where it is asked,
// shifts it back in where it would reach past an edge of the screen's available area, cuts a
// size larger than that area, and keeps a modal window above the window it opens from.

#include "core/ScreenFit.h"
#include "widgets/TkWidgets.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestPlaceWindow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        reference_ = std::make_unique<QWidget>(nullptr, Qt::Window);
        reference_->resize(400, 300);
        reference_->move(screenArea().topLeft() + QPoint(50, 40));
        reference_->show();
        settle();
        QVERIFY(reference_->isVisible());
    }
    void cleanup() { reference_.reset(); }

    void shiftedIntoArea_data();
    void shiftedIntoArea();
    void placedWindowIsOnTheScreen_data();
    void placedWindowIsOnTheScreen();
    void sizeIsCutToTheScreen_data();
    void sizeIsCutToTheScreen();
    void placedByItsOwnFrame_data();
    void placedByItsOwnFrame();
    void realFrameCorrectsTheGuess();
    void modalWindowStaysAboveItsReference_data();
    void modalWindowStaysAboveItsReference();

private:
    std::unique_ptr<QWidget> reference_;
};

void TestPlaceWindow::shiftedIntoArea_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    // The area is (100, 50) to (1099, 749).
    QTest::newRow("inside") << QRect(200, 100, 300, 200) << QRect(200, 100, 300, 200);
    QTest::newRow("exactly the area") << QRect(100, 50, 1000, 700) << QRect(100, 50, 1000, 700);
    QTest::newRow("past the right edge") << QRect(900, 100, 300, 200) << QRect(800, 100, 300, 200);
    QTest::newRow("past the bottom edge") << QRect(200, 600, 300, 200) << QRect(200, 550, 300, 200);
    QTest::newRow("past the bottom right corner") << QRect(1000, 700, 300, 200) << QRect(800, 550, 300, 200);
    QTest::newRow("past the left edge") << QRect(20, 100, 300, 200) << QRect(100, 100, 300, 200);
    QTest::newRow("past the top edge") << QRect(200, -30, 300, 200) << QRect(200, 50, 300, 200);
    // Larger than the area: the title bar and the left edge stay on the screen.
    QTest::newRow("wider than the area") << QRect(400, 100, 1230, 200) << QRect(100, 100, 1230, 200);
    QTest::newRow("taller than the area") << QRect(200, 300, 300, 850) << QRect(200, 50, 300, 850);
}

void TestPlaceWindow::shiftedIntoArea()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    QCOMPARE(screenfit::shiftedInto(frame, QRect(100, 50, 1000, 700)), expected);
}

void TestPlaceWindow::placedWindowIsOnTheScreen_data()
{
    QTest::addColumn<QPoint>("fromRight");   // the asked corner, from the area's bottom right
    QTest::addColumn<bool>("fits");          // the window fits where it is asked
    QTest::newRow("well inside") << QPoint(-700, -500) << true;
    QTest::newRow("touching the bottom right") << QPoint(-304, -204) << true;
    QTest::newRow("past the right edge") << QPoint(-100, -500) << false;
    QTest::newRow("past the bottom edge") << QPoint(-700, -50) << false;
    QTest::newRow("off the bottom right corner") << QPoint(40, 40) << false;
}

// A window asked for where it fits opens there; one asked for partly off the screen opens
// wholly on it, frame included.
void TestPlaceWindow::placedWindowIsOnTheScreen()
{
    QFETCH(QPoint, fromRight);
    QFETCH(bool, fits);
    const QRect area = screenArea();
    const QPoint asked = area.bottomRight() + QPoint(1, 1) + fromRight;
    QWidget window(nullptr, Qt::Window);
    tk::placeWindow(&window, asked, reference_.get(), QSize(300, 200));
    window.show();
    settle();
    const QRect frame = window.frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("frame (%1, %2) %3 x %4")
                                                  .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QCOMPARE(window.size(), QSize(300, 200));
    if (fits)
        QCOMPARE(frame.topLeft(), asked);
    else
        QVERIFY(frame.topLeft() != asked);
}

void TestPlaceWindow::sizeIsCutToTheScreen_data()
{
    QTest::addColumn<int>("extraHeight");   // asked height beyond the area's height
    QTest::addColumn<int>("minimumHeight"); // beyond the area's height; 0: a minimum of 100
    QTest::addColumn<bool>("cut");
    QTest::newRow("shorter than the screen") << -300 << 0 << false;
    QTest::newRow("as tall as the screen") << 0 << 0 << true;
    QTest::newRow("taller than the screen") << 300 << 0 << true;
    QTest::newRow("minimum taller than the screen") << 300 << 200 << false;
}

// The height is cut so that the window, title bar included, fits the screen's height, but never
// below the window's own minimum.
void TestPlaceWindow::sizeIsCutToTheScreen()
{
    QFETCH(int, extraHeight);
    QFETCH(int, minimumHeight);
    QFETCH(bool, cut);
    const QRect area = screenArea();
    const QMargins frame = reference_->windowHandle()->frameMargins();
    const int minimum = minimumHeight > 0 ? area.height() + minimumHeight : 100;
    QWidget window(nullptr, Qt::Window);
    window.setMinimumSize(200, minimum);
    tk::placeWindow(&window, area.topLeft() + QPoint(10, 10), reference_.get(), QSize(200, area.height() + extraHeight));
    window.show();
    settle();
    const int asked = area.height() + extraHeight;
    const int expected = cut ? area.height() - frame.top() - frame.bottom() : (minimumHeight > 0 ? minimum : asked);
    QCOMPARE(window.height(), expected);
    QCOMPARE(window.width(), 200);
    // A window as tall as the screen or taller starts at its top edge.
    QCOMPARE(window.frameGeometry().top(), area.top() + (extraHeight < 0 ? 10 : 0));
}

void TestPlaceWindow::placedByItsOwnFrame_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("bottom");   // the frame's bottom edge; 20 above, 1 at each side
    QTest::addColumn<QPoint>("framePos");
    QTest::addColumn<QRect>("inside");
    // A window 1200 x 850 inside, at least 1200 x 400, asked for 20 pixels right of and below
    // a main window in the top left corner. A fixed window's frame (1 below) and a resizable
    // one's (a 5-pixel handle below).
    const int fixed = 1, resizable = 5;
    QTest::newRow("laptop, fixed frame") << QRect(0, 0, 1366, 768) << fixed << QPoint(20, 20) << QRect(21, 20, 1200, 747);
    QTest::newRow("laptop, resizable frame") << QRect(0, 0, 1366, 768) << resizable << QPoint(20, 20) << QRect(21, 20, 1200, 743);
    QTest::newRow("small screen, resizable frame") << QRect(0, 0, 1280, 600) << resizable << QPoint(20, 20) << QRect(21, 20, 1200, 575);
    QTest::newRow("desktop, pushed up to fit") << QRect(0, 0, 1920, 1080) << resizable << QPoint(20, 300) << QRect(21, 225, 1200, 850);
    QTest::newRow("desktop, where asked") << QRect(0, 0, 1920, 1080) << resizable << QPoint(20, 20) << QRect(21, 40, 1200, 850);
    QTest::newRow("too short for the minimum: top edge on the screen") << QRect(0, 0, 1280, 380) << resizable << QPoint(20, 20) << QRect(21, 20, 1200, 400);
}

// Sized and placed by its own frame, the whole frame lies on the area.
void TestPlaceWindow::placedByItsOwnFrame()
{
    QFETCH(QRect, area);
    QFETCH(int, bottom);
    QFETCH(QPoint, framePos);
    const QMargins frame(1, 20, 1, bottom);
    QFETCH(QRect, inside);
    const QRect placed = screenfit::placedInside(framePos, QSize(1200, 850), QSize(1200, 400), frame, area);
    QCOMPARE(placed, inside);
    if (placed.height() + frame.top() + frame.bottom() <= area.height())
        QVERIFY(area.contains(placed.marginsAdded(frame)));
}

// A window placed by a guessed frame that is not its own (here: none, guessed from a window
// without a frame) is placed again by its own once it is shown: as tall as the screen allows,
// its whole frame on the screen.
void TestPlaceWindow::realFrameCorrectsTheGuess()
{
    const QRect area = screenArea();
    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    frameless.resize(200, 100);
    frameless.move(area.topLeft());
    frameless.show();
    reference_->hide();
    settle();
    QVERIFY(frameless.windowHandle()->frameMargins().isNull());

    QWidget window(nullptr, Qt::Window);
    window.setMinimumSize(200, 100);
    const QPoint asked = area.topLeft() + QPoint(30, 40);
    tk::placeWindow(&window, asked, &frameless, QSize(200, area.height() + 200));
    window.show();
    const QMargins frame = window.windowHandle()->frameMargins();
    QVERIFY(!frame.isNull());
    QTRY_COMPARE(window.height(), area.height() - frame.top() - frame.bottom());
    QCOMPARE(window.frameGeometry(), QRect(area.left() + 30, area.top(), 200 + frame.left() + frame.right(), area.height()));
}

void TestPlaceWindow::modalWindowStaysAboveItsReference_data()
{
    QTest::addColumn<int>("modality");
    QTest::addColumn<bool>("fromEditor");   // opened from another window, the active one
    QTest::newRow("application modal") << int(Qt::ApplicationModal) << false;
    QTest::newRow("window modal") << int(Qt::WindowModal) << false;
    QTest::newRow("not modal") << int(Qt::NonModal) << false;
    QTest::newRow("application modal, from an editor") << int(Qt::ApplicationModal) << true;
}

// A window that holds the grab over the window it opens from is a dialog transient for it, so
// the window manager keeps it above that window; a window that holds no grab stays as it is.
// A window placed by the main window but opened from an editor window stays above the editor.
void TestPlaceWindow::modalWindowStaysAboveItsReference()
{
    QFETCH(int, modality);
    QFETCH(bool, fromEditor);
    QWidget editor(nullptr, Qt::Window);
    editor.resize(300, 200);
    editor.move(reference_->pos() + QPoint(100, 100));
    editor.show();
    QWidget *opener = reference_.get();
    if (fromEditor)
        opener = &editor;
    opener->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(opener));
    QWidget window(nullptr, Qt::Window);
    window.setWindowModality(Qt::WindowModality(modality));
    tk::placeWindow(&window, reference_->pos() + QPoint(20, 20), reference_.get(), QSize(200, 100));
    window.show();
    settle();
    const bool modal = modality != Qt::NonModal;
    QCOMPARE(window.windowType(), modal ? Qt::Dialog : Qt::Window);
    QCOMPARE(window.windowHandle()->transientParent(), modal ? opener->windowHandle() : nullptr);
    QCOMPARE(window.windowModality(), Qt::WindowModality(modality));
    QCOMPARE(window.frameGeometry().topLeft(), reference_->pos() + QPoint(20, 20));
}

QTEST_MAIN(TestPlaceWindow)
#include "tst_tkwidgets_place.moc"
