// The windows on small screens. The program runs on three screens: a laptop's 1366 x 768, a
// smaller 1280 x 600 below it and, apart, a desktop's 1920 x 1080. On each, with the main window
// in its top left corner and moved towards the bottom right, every window and message box opens
// wholly on the screen it lands on, title bar included (a window larger than the screen keeps
// its title bar on it); the terminal is no taller than the screen, 850 where there is room, and
// scrolls to every control; the window holding the input grab (the chart window, then the
// terminal) stays above the windows it blocks; and a box that names no parent opens centred
// over the main window.

#include "shots/WindowScenes.h"

#include "app/MainWindow.h"
#include "app/SettingsWindows.h"
#include "app/Tessel.h"
#include "charts/gui/ChartWindow.h"
#include "charts/gui/InputGrab.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/support_raise.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

struct Screen {
    const char *name;
    QRect geometry;
};

// Nothing lies right of or below the laptop and the smaller screen.
const Screen kScreens[] = {
    {"laptop", QRect(0, 0, 1366, 768)},
    {"small", QRect(0, 768, 1280, 600)},
    {"desktop", QRect(3000, 3000, 1920, 1080)},
};

QRect areaOf(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s->availableGeometry();
    }
    return {};
}

QString text(const QRect &r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Wholly on the area; a frame larger than the area keeps its title bar's corner on it.
QString offScreenFault(const QRect &frame, const QRect &area)
{
    const bool fitsWide = frame.width() <= area.width();
    const bool fitsHigh = frame.height() <= area.height();
    const bool ok = (fitsWide ? frame.left() >= area.left() && frame.right() <= area.right() : frame.left() == area.left())
                    && (fitsHigh ? frame.top() >= area.top() && frame.bottom() <= area.bottom()
                                 : frame.top() == area.top());
    return ok ? QString() : QStringLiteral("frame %1 on the screen area %2").arg(text(frame), text(area));
}

// Main window positions: in the area's top left corner, or half-way to its bottom right.
QPoint mainPosition(const QRect &area, bool towardsCorner)
{
    return towardsCorner ? area.topLeft() + QPoint(area.width() / 2, area.height() / 2) : area.topLeft();
}

void addScreenRows()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("towardsCorner");
    for (const Screen &s : kScreens) {
        QTest::addRow("%s, main window top left", s.name) << QString::fromLatin1(s.name) << false;
        QTest::addRow("%s, main window moved", s.name) << QString::fromLatin1(s.name) << true;
    }
}

// The dialog that a modal loop shows, as soon as it is up; then closes it.
class BoxWatcher : public QObject {
public:
    QRect frame;
    QString title;
    QString screen;
    bool seen = false;

    BoxWatcher()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            frame = dialog->frameGeometry();
            title = dialog->windowTitle();
            screen = dialog->screen()->name();
            seen = true;
            timer_.stop();
            dialog->reject();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// A click on the main window, as a window manager passes it on after raising and activating
// the main window.
void clickMainWindow()
{
    tessel_Root->activateWindow();
    QTest::mouseClick(tessel_BtnOpts, Qt::LeftButton);
}

} // namespace

class TestLayoutScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 3);
        if (!guibridge::isInstalled())
            guibridge::install();
        setDialogService(std::make_shared<ScriptedDialogService>());
        tessel_StartUp();
        scenes::settle();
        QVERIFY(tessel_Root);
        home_ = tessel_Root->pos();
    }
    void cleanup()
    {
        scenes::closeChartWindow();
        scenes::closeTerminal();
        tessel_Root->move(home_);
        scenes::settle();
    }
    void cleanupTestCase() { tessel_TearDown(); }

    void terminalFitsTheScreen_data() { addScreenRows(); }
    void terminalFitsTheScreen();
    void chartWindowStaysAboveTheTerminal_data() { addScreenRows(); }
    void chartWindowStaysAboveTheTerminal();
    void everyWindowOpensOnTheScreen_data();
    void everyWindowOpensOnTheScreen();
    void boxesOpenOnTheScreen_data();
    void boxesOpenOnTheScreen();

private:
    void moveMainWindow(const QString &screen, bool towardsCorner)
    {
        tessel_Root->move(mainPosition(areaOf(screen), towardsCorner));
        scenes::settle();
    }

    QPoint home_;
};

// No taller than the screen with its title bar, 850 where there is room; every control of the
// statistics frame can be scrolled into view.
void TestLayoutScreen::terminalFitsTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(bool, towardsCorner);
    moveMainWindow(screen, towardsCorner);
    const QRect area = areaOf(screen);
    QWidget *window = scenes::openTerminal(scenes::units().back());
    QVERIFY(window);
    const QRect frame = window->frameGeometry();
    const QString fault = offScreenFault(frame, area);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(frame.height() <= area.height(), qPrintable(text(frame)));
    const QMargins margins = tessel_Root->windowHandle()->frameMargins();
    QCOMPARE(window->height(), std::min(850, area.height() - margins.top() - margins.bottom()));
    QCOMPARE(window->width(), 1200);
    QCOMPARE(window->minimumSize(), QSize(1200, 400));
    QCOMPARE(window->maximumSize(), QSize(1200, 850));

    // The log keeps its 20 lines; scrolled down to each control, the user sees it whole.
    auto *log = window->findChild<QWidget *>(QStringLiteral("terminalText"));
    QVERIFY(log);
    QCOMPARE(log->height(), log->sizeHint().height());
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("terminalCanvas"));
    QVERIFY(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    const bool shorter = window->height() < scroll->widget()->sizeHint().height();
    QCOMPARE(bar->maximum() > 0, shorter);
    for (const char *name : {"tessel_statistics_SL", "tessel_BtnInfoStatistics", "tessel_BtnSaveStatistics",
                             "tessel_BtnOpenCharts", "terminalText"}) {
        auto *w = window->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(w, name);
        const QRect inContent(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
        const int top = std::max(0, inContent.bottom() + 1 - scroll->viewport()->height());
        bar->setValue(std::min(inContent.top(), top));
        scenes::settle();
        const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        QVERIFY2(scroll->viewport()->rect().contains(inView), qPrintable(QStringLiteral("%1 at %2").arg(name, text(inView))));
    }
    bar->setValue(0);
}

// OPEN GRAPHS opens the chart window on the screen, transient for the terminal, which it holds
// the input grab over: the window manager keeps it above the terminal, and a click on the main
// window brings it back over the main window. Once it closes, the terminal holds the grab and
// comes back over the main window in the same way; before that it is a window like any other.
void TestLayoutScreen::chartWindowStaysAboveTheTerminal()
{
    QFETCH(QString, screen);
    QFETCH(bool, towardsCorner);
    moveMainWindow(screen, towardsCorner);
    QWidget *terminal = scenes::openTerminal(scenes::units().front());
    QVERIFY(terminal);
    // A plain window (no dialog kept above the main window), holding no grab.
    QCOMPARE(terminal->windowType(), Qt::Window);
    QVERIFY(terminal->windowHandle());
    QCOMPARE(tessel_grabCurrent(), nullptr);

    QWidget *charts = scenes::openChartWindow();
    QVERIFY(charts);
    QVERIFY(charts->isVisible());
    QCOMPARE(charts->windowType(), Qt::Dialog);
    QCOMPARE(charts->windowHandle()->transientParent(), terminal->windowHandle());
    const QString fault = offScreenFault(charts->frameGeometry(), areaOf(screen));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    {
        RaiseCounter raised(charts);
        clickMainWindow();
        QTRY_VERIFY(raised.count > 0);
        QTRY_COMPARE(QApplication::activeWindow(), charts);
        QVERIFY(!tessel_OptsEditor());   // GENERAL SETTINGS did not open
    }

    // Closed, it leaves the grab to the terminal.
    scenes::closeChartWindow();
    QCOMPARE(tessel_grabCurrent(), terminal);
    QCOMPARE(terminal->windowType(), Qt::Window);
    {
        RaiseCounter raised(terminal);
        clickMainWindow();
        QTRY_VERIFY(raised.count > 0);
        QTRY_COMPARE(QApplication::activeWindow(), terminal);
        QVERIFY(!tessel_OptsEditor());   // GENERAL SETTINGS did not open
    }

    // Opened again, it is transient for the terminal again.
    charts = scenes::openChartWindow();
    QVERIFY(charts);
    QCOMPARE(charts->windowHandle()->transientParent(), terminal->windowHandle());
}

void TestLayoutScreen::everyWindowOpensOnTheScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("towardsCorner");
    QTest::addColumn<int>("scene");
    const std::vector<scenes::WindowScene> list = scenes::windowScenes();
    for (const Screen &s : kScreens) {
        for (bool corner : {false, true}) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                // The main window is placed by the window manager; the chart window opens from
                // the terminal (chartWindowStaysAboveTheTerminal).
                if (list[i].name.rfind("main_", 0) == 0 || list[i].name == "chart_window")
                    continue;
                QTest::addRow("%s, main window %s: %s", s.name, corner ? "moved" : "top left", list[i].name.c_str())
                    << QString::fromLatin1(s.name) << corner << static_cast<int>(i);
            }
        }
    }
}

// Each window opens on the screen of the window it opens from; a window that holds the input
// grab over the others is kept above the window it opens from.
void TestLayoutScreen::everyWindowOpensOnTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(bool, towardsCorner);
    QFETCH(int, scene);
    moveMainWindow(screen, towardsCorner);
    const scenes::WindowScene s = scenes::windowScenes().at(static_cast<std::size_t>(scene));
    QWidget *window = s.open();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    const QRect frame = window->frameGeometry();
    const bool modal = window->isModal();
    const QWindow *transientParent = window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
    const Qt::WindowType type = window->windowType();
    s.close();
    const QString fault = offScreenFault(frame, areaOf(screen));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (modal) {
        QCOMPARE(type, Qt::Dialog);
        QVERIFY(transientParent);
    }
}

void TestLayoutScreen::boxesOpenOnTheScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("parentAt");   // "none", "right", "bottom right", "left"
    QTest::addColumn<QString>("kind");       // "question", "info", "integer"
    for (const Screen &s : kScreens) {
        for (const char *at : {"none", "right", "bottom right", "left"}) {
            for (const char *kind : {"question", "info", "integer"})
                QTest::addRow("%s, terminal at %s: %s", s.name, at, kind)
                    << QString::fromLatin1(s.name) << QString::fromLatin1(at) << QString::fromLatin1(kind);
        }
    }
}

// A box centred on a terminal moved against an edge of the screen, or on no window, opens
// wholly on the screen.
void TestLayoutScreen::boxesOpenOnTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(QString, parentAt);
    QFETCH(QString, kind);
    moveMainWindow(screen, false);
    const QRect area = areaOf(screen);
    QWidget *terminal = scenes::openTerminal(scenes::units().front());
    QVERIFY(terminal);
    if (parentAt == QLatin1String("right"))
        terminal->move(area.right() - 150, area.top() + 40);
    else if (parentAt == QLatin1String("bottom right"))
        terminal->move(area.right() - 150, area.bottom() - 100);
    else if (parentAt == QLatin1String("left"))
        terminal->move(area.left() - 1100, area.top() + 100);
    scenes::settle();

    QtDialogService qt;
    BoxWatcher watcher;
    {
        DialogParentScope scope(parentAt == QLatin1String("none") ? nullptr : terminal);
        if (kind == QLatin1String("question"))
            qt.askYesNo(QStringLiteral("Unsaved results"),
                        QStringLiteral("You have new unsaved screwdriving results in the log.\n"
                                       "All unsaved results will be lost.\nAre you sure you want to exit?"));
        else if (kind == QLatin1String("info"))
            qt.showInfo(QStringLiteral("Info"), QStringLiteral("Statistics saved in\n/home/line4/a/rather/long/path/to/statistics.txt"));
        else
            qt.askInteger(QStringLiteral("Passcode"), QStringLiteral("Enter the passcode"), true);
    }
    QVERIFY(watcher.seen);
    // On the terminal's screen; a box that names no parent on the main window's, centred over it.
    const bool owned = parentAt != QLatin1String("none");
    QCOMPARE(watcher.screen, (owned ? terminal : tessel_Root.data())->screen()->name());
    if (!owned) {
        const QPoint offset = watcher.frame.center() - tessel_Root->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1 from the main window's centre, at %2")
                                                               .arg(offset.manhattanLength())
                                                               .arg(text(watcher.frame))));
    }
    const QString fault = offScreenFault(watcher.frame, areaOf(watcher.screen));
    QVERIFY2(fault.isEmpty(), qPrintable(watcher.title + QStringLiteral(": ") + fault));
}

int main(int argc, char **argv)
{
    // The offscreen platform reads its screens from a file.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return 2;
    QStringList screens;
    for (const Screen &s : kScreens)
        screens << QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96})")
                       .arg(QLatin1String(s.name))
                       .arg(s.geometry.x())
                       .arg(s.geometry.y())
                       .arg(s.geometry.width())
                       .arg(s.geometry.height());
    file.write(QStringLiteral(R"({"screens": [%1]})").arg(screens.join(QStringLiteral(", "))).toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestLayoutScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layout_screen.moc"
