// Start-up: the main window's layout and the state every later operation starts from,
// closePopup, and the end of the program when an image is missing.

#include "support_app.h"

#include "app/ConnectedSystem.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "charts/gui/ChartWindow.h"
#include "terminal/ResultsLog.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "app/Tessel.h"
#include "link/InterfaceGui.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// What the program run by the image test prints once its event loop runs: the start-up went
// through, which must not happen with an image missing.
constexpr char ReachedEventLoop[] = "tst_startup: the event loop is running";

// Runs when the program's application object is made: once the program's event loop (not
// some processEvents during the start-up) runs, say so and end the program.
void endOnceTheEventLoopRuns()
{
    // The application object is the timer's context, so the callback is dropped if that object
    // goes away first.
    QTimer::singleShot(10, QCoreApplication::instance(), [] {
        // A loop level of 0 means that the timer fired from a processEvents() call during the
        // start-up. Ending there would prove nothing, and exit() has no effect without a running
        // loop, so the timer is armed again.
        if (QThread::currentThread()->loopLevel() == 0) {
            endOnceTheEventLoopRuns();
            return;
        }
        std::fputs(ReachedEventLoop, stderr);
        std::fflush(stderr);
        // The test looks for this 3 to tell a completed start-up from other ways of ending.
        QCoreApplication::exit(3);
    });
}

// Row and column stay at -1 for a widget that sits in no grid, so they cannot be mistaken for cell
// 0, 0.
struct Place {
    QWidget *parent = nullptr;
    int row = -1;
    int column = -1;
};

Place placeOf(QWidget *w)
{
    Place p;
    p.parent = w->parentWidget();
    // qobject_cast gives null both for a parent without a layout and for a layout of another kind,
    // so one check covers both.
    auto *grid = p.parent ? qobject_cast<QGridLayout *>(p.parent->layout()) : nullptr;
    if (!grid)
        return p;
    const int i = grid->indexOf(w);
    // A child widget need not be in its parent's grid; indexOf() is then -1, which
    // getItemPosition() must not be given.
    if (i < 0)
        return p;
    // getItemPosition() insists on places for the spans too; they are not used.
    int rs = 0, cs = 0;
    grid->getItemPosition(i, &p.row, &p.column, &rs, &cs);
    return p;
}

QWidget *named(const QString &name)
{
    // Searches all levels below tessel_Root by object name and gives null when nothing matches. It
    // cannot find tessel_Root itself, so the frames test checks that one only as a parent.
    return tessel_Root->findChild<QWidget *>(name);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowIdentity();
    void frames_data();
    void frames();
    void actionButtons_data();
    void actionButtons();
    void stateAfterStartUp();
    void chartAndTerminalState();
    void fileButtonsOpenTheirChoosers();
    void closePopupCases();
    void missingImageEndsTheProgram_data();
    void missingImageEndsTheProgram();

private:
    // Held as a pointer so that init() and cleanup() can build and destroy a complete application
    // around each test and each data row.
    std::unique_ptr<AppFixture> app_;
};

void TestStartup::init()
{
    app_ = std::make_unique<AppFixture>();
}

void TestStartup::cleanup()
{
    // Qt Test calls this after a failed test as well. Without the reset, the next init() would
    // build its fixture while the old one was still alive, since an assignment destroys the old
    // object last.
    app_.reset();
}

void TestStartup::windowIdentity()
{
    QCOMPARE(tessel_Root->windowTitle(), QStringLiteral("Tessel V1.7.1"));
    QCOMPARE(tessel_Title, QStringLiteral("Tessel V1.7.1"));
    QVERIFY(tessel_Root->isVisible());
    // The layout itself fixes the window's size, which makes the minimum and maximum equal, so the
    // user cannot resize it.
    QCOMPARE(tessel_Root->layout()->sizeConstraint(), QLayout::SetFixedSize);
    QCOMPARE(tessel_Root->minimumSize(), tessel_Root->maximumSize());
    QVERIFY(!tessel_Root->windowIcon().isNull());
    // A newline at the end of the text would show up here as a sixth, empty part.
    QCOMPARE(TESSEL_VERSIONS_STRING.split(QLatin1Char('\n')).size(), 5);
    QVERIFY(TESSEL_VERSIONS_STRING.startsWith(QStringLiteral("Tessel v1.8 - QTU v37\nTessel v1.7 - QTU v36\n")));
    QVERIFY(TESSEL_VERSIONS_STRING.endsWith(QStringLiteral("Tessel v1.2 - QTU v32 and prior")));
}

void TestStartup::frames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Padding is kept as text because it may hold a pair, as in Tk: "10 30" means 10 above and 30
    // below, while a single number applies to both sides.
    QTest::addColumn<QString>("padx");
    QTest::addColumn<QString>("pady");
    QTest::newRow("main") << "tessel_MainFrame" << "tessel_Root" << 1 << 0 << "0" << "1 0";
    QTest::newRow("left") << "tessel_LeftFrame" << "tessel_MainFrame" << 0 << 0 << "0" << "0";
    QTest::newRow("right") << "tessel_RightFrame" << "tessel_MainFrame" << 0 << 1 << "0" << "0";
    QTest::newRow("editor frame") << "tessel_rightFrame_ProgLblFrame" << "tessel_RightFrame" << 0 << 0 << "10" << "10";
    QTest::newRow("panel frame") << "tessel_LeftFrame_Frame" << "tessel_LeftFrame" << 0 << 0 << "10" << "10";
    QTest::newRow("settings") << "tessel_SettingsLabelFrame" << "tessel_LeftFrame" << 2 << 0 << "10" << "10";
    QTest::newRow("actions") << "tessel_ActionsLabelFrame" << "tessel_LeftFrame" << 3 << 0 << "10" << "10";
    QTest::newRow("logo") << "tessel_LogoContainer" << "tessel_LeftFrame" << 4 << 0 << "0" << "10 30";
}

void TestStartup::frames()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, padx);
    QFETCH(QString, pady);
    QWidget *w = named(name);
    QVERIFY2(w, qPrintable(name));
    const Place p = placeOf(w);
    // The parent cannot be null here, since named() only finds widgets below tessel_Root.
    QCOMPARE(p.parent->objectName(), parent);
    QCOMPARE(p.row, row);
    QCOMPARE(p.column, column);
    // The layout padding is read back from dynamic properties of the widget, so these names must
    // match the ones the main window sets.
    QCOMPARE(w->property("padx").toString(), padx);
    QCOMPARE(w->property("pady").toString(), pady);
}

void TestStartup::actionButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");
    // The column comes before the row in this table, the other way round from frames_data(). Both
    // are ints, so a swapped pair would compile.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("padx");
    const QString settings = QStringLiteral("tessel_SettingsLabelFrame");
    const QString actions = QStringLiteral("tessel_ActionsLabelFrame");
    QTest::newRow("general settings") << "tessel_BtnOpts" << "GENERAL\nSETTINGS" << settings << 0 << 0 << 4;
    QTest::newRow("sequence settings") << "tessel_BtnSeqs" << "SEQUENCE\nSETTINGS" << settings << 1 << 0 << 7;
    QTest::newRow("upload") << "tessel_BtnUpl" << "UPLOAD\nTO UNIT" << actions << 0 << 1 << 4;
    QTest::newRow("download") << "tessel_BtnDnwl" << "DOWNLOAD\nFROM UNIT" << actions << 1 << 1 << 7;
    QTest::newRow("save") << "tessel_BtnSave" << "SAVE TO FILE" << actions << 0 << 2 << 4;
    // Elsewhere in this table column 0 has a padding of 4 and column 1 has 7. This button and the
    // next have it the other way round, and the row names say so because the values look like a
    // slip.
    QTest::newRow("open file: 4, not 7") << "tessel_BtnOpenQtuFile" << "OPEN FILE" << actions << 1 << 2 << 4;
    QTest::newRow("terminal: 7, not 4") << "tessel_BtnOpen" << "OPEN TERMINAL" << actions << 0 << 3 << 7;
    QTest::newRow("manuals") << "tessel_BtnOpenOpManual" << "OPEN MANUALS" << actions << 1 << 3 << 7;
}

void TestStartup::actionButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, frame);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, padx);
    // A missing name and a widget of another type both give null here, so the next check reports
    // either with the button's name.
    auto *b = qobject_cast<TkButton *>(named(name));
    QVERIFY2(b, qPrintable(name));
    QCOMPARE(b->text(), text);
    const Place p = placeOf(b);
    QCOMPARE(p.parent->objectName(), frame);
    QCOMPARE(p.column, column);
    QCOMPARE(p.row, row);
    QCOMPARE(b->property("padx").toInt(), padx);
    // From here on the values are common to all eight buttons and need no column in the table.
    QCOMPARE(b->property("pady").toInt(), 4);
    QCOMPARE(tk::cget(b, QStringLiteral("bg")).toString(), QStringLiteral("steelblue"));
    QCOMPARE(tk::cget(b, QStringLiteral("fg")).toString(), QStringLiteral("white"));
    QCOMPARE(b->font().pointSize(), 12);
    QCOMPARE(b->property("widthChars").toInt(), 22);
    QCOMPARE(b->property("heightLines").toInt(), 2);
    QCOMPARE(tk::state(b), QStringLiteral("normal"));
}

void TestStartup::stateAfterStartUp()
{
    // No window has been opened yet, so popup is really null. Once one has been opened, it stays
    // set even after the window closes.
    QVERIFY(!popup);
    QVERIFY(!progress);
    QVERIFY(!tessel_Opts && !tessel_Seqs && !terminalPopup);
    QVERIFY(!tessel_ConnectedSystemData()->connected());
    QVERIFY(!tessel_InterfGui->MbConnAlive());
    QCOMPARE(progs_Programs.size(), std::size_t(64));
    QCOMPARE(progs_TorqueLimitInd.load(), 0);
    QCOMPARE(progsdict_ScrewdriverModelDict.updateVar->get(), QStringLiteral("None Connected"));
    QCOMPARE(progsdict_StationNameDict.updateVar->get(), QStringLiteral("None Connected"));
    QCOMPARE(progsdict_ControllerVersionDict.updateVar->get(), QStringLiteral("0"));
    QCOMPARE(tessel_InterfGui->selected->getInt(), interface_USB_SERIAL);
    // Both Scan Now buttons start the scan on release; neither has a command.
    QVERIFY(tk::isBound(tessel_InterfGui->btnUsbScan, QStringLiteral("<ButtonRelease-1>")));
    QVERIFY(tk::isBound(tessel_InterfGui->btnEthScan, QStringLiteral("<ButtonRelease-1>")));
    QVERIFY(!tessel_InterfGui->btnUsbScan->command && !tessel_InterfGui->btnEthScan->command);
    // The pointer is tested before the image, since a null pointer could not be asked, and an
    // image object that exists may still have loaded nothing.
    QVERIFY(tessel_ToggleImage_Off && !tessel_ToggleImage_Off->isNull());
    QVERIFY(tessel_ToggleImage_On && !tessel_ToggleImage_On->isNull());
    QVERIFY(tessel_Logo && !tessel_Logo->isNull());

    // Nothing that needs a controller runs yet.
    QVERIFY(app_->download());
    // Without a connection the download must stop before it opens its progress window, leaving
    // only the message box checked below.
    QVERIFY(!popup);
    const auto boxes = app_->dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Comunication Error"));
    QCOMPARE(boxes[0].text, QStringLiteral("No controller connected.\nClick 'Scan Now' to connect."));
}

void TestStartup::fileButtonsOpenTheirChoosers()
{
    // SAVE TO FILE and OPEN FILE reach their commands: each asks for a file (cancelled here).
    tessel_BtnSave->command();
    // Called after the save command, and the checks below rely on that order: the save chooser is
    // first in the list and the open chooser second.
    tessel_BtnOpenQtuFile->command();
    // calls() holds requests of several kinds, so only the file choosers are picked out before
    // they are counted.
    std::vector<ScriptedDialogService::Call> choosers;
    for (const auto &call : app_->dialogs().calls())
        if (call.kind == ScriptedDialogService::Kind::SaveFile || call.kind == ScriptedDialogService::Kind::OpenFile)
            choosers.push_back(call);
    QCOMPARE(choosers.size(), std::size_t(2));
    QCOMPARE(int(choosers[0].kind), int(ScriptedDialogService::Kind::SaveFile));
    QCOMPARE(choosers[0].text, QStringLiteral("qtu files (*.qtu)"));
    QCOMPARE(int(choosers[1].kind), int(ScriptedDialogService::Kind::OpenFile));
    // Cancelling a chooser is no error and must not bring up a message.
    QVERIFY(app_->dialogs().boxes().empty());
}

void TestStartup::chartAndTerminalState()
{
    // The dictionary is a list of pairs, so comparing the collected keys also fixes their order.
    // The checks by number below depend on it: 5 is "width", 9 is "xLabelTxt" and 14 is
    // "markersColor".
    QStringList keys;
    for (const auto &[key, value] : tessel_ChartDictionary)
        keys << key;
    QCOMPARE(keys, (QStringList{"bg", "withToolTip", "toolTipColor", "withGrid", "gridColor", "width", "height",
                                "xTicks", "yTicks", "xLabelTxt", "yLabelTxt", "axesColors", "lineColor",
                                "withMarkers", "markersColor", "withLegend", "xAxisVerticalMargin",
                                "yAxisHorizontalMargin", "blank"}));
    QCOMPARE(tessel_ChartDictionary[5].second.toInt(), 1100);
    QCOMPARE(tessel_ChartDictionary[9].second.toString(), QStringLiteral("TIME  [ sec ]"));
    QCOMPARE(tessel_ChartDictionary[14].second.toString(), QStringLiteral("DarkGoldenrod1"));
    // Taking the lock without waiting shows that nobody holds it after start-up. It is given back
    // at once, as code that takes the lock later would otherwise block.
    QVERIFY(tessel_ChartsLock.try_lock());
    tessel_ChartsLock.unlock();
    QCOMPARE(tessel_terminal_window_size, QStringLiteral("1200x850"));
    QCOMPARE(tessel_PrintStringsFilePath, QString());
    QVERIFY(tessel_PrintStringUpdVar && tessel_PrintStringUpdVar->get().isEmpty());

    const QString headerText = QString::fromStdString(PRINTSTRING_FILE_HEADER);
    const QStringList header = headerText.split(QLatin1Char(','));
    // The counts add up: columns 35 to 104 are 70 torque points, 105 is the angle interval and 106
    // to 175 are 70 angle points, so 35 + 70 + 1 + 70 = 176. A column added anywhere shifts those
    // after it.
    QCOMPARE(header.size(), 176);
    QCOMPARE(header[0], QStringLiteral("Barcode"));
    QCOMPARE(header[32], QStringLiteral("Notes"));
    QCOMPARE(header[35], QStringLiteral("First torque chart point"));
    QCOMPARE(header[104], QStringLiteral("Last torque chart point"));
    QCOMPARE(header[105], QStringLiteral("Angle chart x-interval ms"));
    QCOMPARE(header[175], QStringLiteral("Last angle chart point"));
    // The header has to stay on one line, otherwise the column names would be spread over two
    // rows.
    QVERIFY(!headerText.contains(QLatin1Char('\n')));

    // The size is checked before the entries, since indexing past the end is undefined. The last
    // entry is then 19.
    QCOMPARE(tessel_InputsGraphic.size(), std::size_t(20));
    QCOMPARE(tessel_InputsGraphic[12].label, QStringLiteral("STOP"));
    QCOMPARE(tessel_InputsGraphic[12].onColour, QStringLiteral("red"));
    QCOMPARE(tessel_InputsGraphic[17].onColour, QStringLiteral("DarkGoldenrod1"));
    QCOMPARE(tessel_InputsGraphic[19].onColour, QStringLiteral("SpringGreen3"));
    QCOMPARE(tessel_CoilsGraphic.size(), std::size_t(21));
    QCOMPARE(tessel_CoilsGraphic[3].label, QStringLiteral("NOK"));
    QCOMPARE(tessel_CoilsGraphic[20].offColour, QStringLiteral("grey"));
    QCOMPARE(tessel_RemoteCtrlsGraphic.size(), std::size_t(6));
    QCOMPARE(tessel_RemoteCtrlsGraphic[5].widgetName, QStringLiteral("reset"));
    // These two counts are kept apart from the tables and must agree with their sizes, 21 and 6.
    QCOMPARE(tessel_NCoils, 21);
    QCOMPARE(tessel_NRemoteCtrls, 6);
    QVERIFY(show_remoteCtrl_warning);
}

void TestStartup::closePopupCases()
{
    // Before any window: nothing happens.
    closePopup();
    QVERIFY(!popup);

    // An open window is destroyed; popup keeps referring to it.
    QWidget *w = tessel_OpenProgressWindow(QStringLiteral("Downloading"), 73);
    // A copy of the handle, so that the later comparisons can tell whether closePopup() replaced
    // or cleared popup.
    const auto ref = popup;
    QVERIFY(ref && ref->window() == w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Downloading"));
    QVERIFY(w->isModal());
    QCOMPARE(progress->maximum(), 73);
    closePopup();
    // Code that asks whether a window is open must therefore look at destroyed() too, not just at
    // whether popup is set.
    QCOMPARE(popup, ref);
    QVERIFY(popup->destroyed());

    // A window already destroyed: nothing happens, and no message.
    closePopup();
    QCOMPARE(popup, ref);
    QVERIFY(app_->dialogs().boxes().empty());
}

void TestStartup::missingImageEndsTheProgram_data()
{
    // Each row names the one file left out of the copied folder; the empty name matches no file,
    // so everything is copied.
    QTest::addColumn<QString>("missing");
    QTest::newRow("toggle off") << "toggle_switch_off.png";
    QTest::newRow("toggle on") << "toggle_switch_on.png";
    QTest::newRow("logo") << "Drivon.png";
    QTest::newRow("icon") << "favicon.ico";
    // The control: with every image there, the program gets through and the test sees it.
    QTest::newRow("none missing") << QString();
}

void TestStartup::missingImageEndsTheProgram()
{
    QFETCH(QString, missing);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("imgs")));
    // The source folder is relative, so this test must itself be started from the folder that
    // contains imgs.
    for (const QString &f : QDir(QStringLiteral("imgs")).entryList(QDir::Files))
        if (f != missing)
            QVERIFY(QFile::copy(QStringLiteral("imgs/") + f, dir.path() + QStringLiteral("/imgs/") + f));

    QProcess tool;
    // The program looks for its images relative to the working directory, so it sees the
    // incomplete copy and the real folder stays untouched.
    tool.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The process started below is this same executable. The variable makes its main() run the
    // program instead of the tests, which would otherwise start themselves again without end.
    env.insert(QStringLiteral("TST_STARTUP_RUN_TESSEL"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(QCoreApplication::applicationFilePath(), {});
    // Had it got through the start-up it would say so and end by itself; the bound is only for
    // a program that hangs, so it is generous for a loaded machine.
    QVERIFY2(tool.waitForFinished(300000), "the program neither ended nor reached its event loop");
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    if (missing.isEmpty()) {
        // If this row fails, the others mean little: the marker would be absent from their output
        // whether or not the image was missed.
        QVERIFY2(err.contains(QLatin1String(ReachedEventLoop)), qPrintable(err));
        QCOMPARE(tool.exitCode(), 3);
        return;
    }
    QVERIFY2(!err.contains(QLatin1String(ReachedEventLoop)), qPrintable(err));
    // Checked apart from the exit code, because a crash must not pass for an orderly end with an
    // error.
    QVERIFY(tool.exitStatus() == QProcess::NormalExit);
    QVERIFY(tool.exitCode() != 0);
    QVERIFY2(err.contains(QStringLiteral("imgs/") + missing), qPrintable(err));
    // Started from the wrong folder, the user learns where the tool looked and where to start it.
    QVERIFY2(err.contains(QDir(dir.path()).canonicalPath()), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("repository's root folder")), qPrintable(err));
}

int main(int argc, char **argv)
{
    // The image test runs the whole program in a folder of its own.
    if (qEnvironmentVariableIsSet("TST_STARTUP_RUN_TESSEL")) {
        // Has to be registered before tessel_Main() creates its application object, since the
        // routine runs from that object's constructor.
        qAddPreRoutine(endOnceTheEventLoopRuns);
        // This branch comes before the QApplication below because a process can have only one. The
        // argument count of 1 passes on the program name alone.
        return tessel_Main(1, argv);
    }
    QApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
