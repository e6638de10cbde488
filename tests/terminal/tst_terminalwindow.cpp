// The terminal window: the refusals of the opening, the fresh window as the user sees it, the
// autosave toggles drawn as their flags stand, one terminal at a time, and an opening that fails
// while building. (Quitting the tool with the terminal open: app/tst_quit.)

#include "support_terminal.h"

#include "charts/gui/ChartWindow.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using Kind = ScriptedDialogService::Kind;
using Link = TerminalFixture::Link;

namespace {

// A result listed by hand, as the result-string step lists one.
void listResultByHand()
{
    // The results are shared state guarded by this lock, so every helper here takes it before
    // touching them.
    std::lock_guard lock(tessel_ResultsLock);
    tessel_Results.history.tessel_PrintStrings.push_back("1) OK\n");
    // The CSV list gets an entry as well, though an empty one, so that both lists stay at one
    // entry for each result.
    tessel_Results.history.tessel_PrintStringsInCSVFormat.push_back(std::nullopt);
    tessel_Results.history.tessel_PrintString = "1) OK\n";
    tessel_Results.statistics.tessel_statistics_FinalTorques.push_back(1.5);
    // Marks the result as not yet saved, which the tests below use to see whether an opening
    // resets it.
    tessel_Results.tessel_hasUnsavedResult = true;
}

// Takes the lock itself, so call it without holding tessel_ResultsLock.
int resultsListed()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.history.resultCount();
}

bool unsaved()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.tessel_hasUnsavedResult;
}

QString bg(QWidget *w)
{
    return tk::cget(w, QStringLiteral("bg")).toString();
}

// Row and column of a widget in its parent's grid.
QPair<int, int> cell(QWidget *w)
{
    // Gives {-1, -1} when the parent has no grid layout, and also when the widget is not in that
    // grid, because getItemPosition leaves its outputs untouched for an index of -1. A wrong
    // placement then fails the comparison instead of crashing.
    auto *grid = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    if (!grid)
        return {-1, -1};
    const int index = grid->indexOf(w);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

ToolTip *tipOf(const QPointer<QWidget> &w)
{
    // Null when the tool-tip has been destroyed or is of another type. Callers use the result
    // unchecked, so call this only while a window is open.
    return qobject_cast<ToolTip *>(w.data());
}

QString tipText(ToolTip *tip)
{
    // A message is either fixed text or a function. The function is called anew each time, so the
    // result is what a user would see at this moment.
    const ToolTip::Msg msg = tip->msg();
    if (const auto *text = std::get_if<QString>(&msg))
        return *text;
    if (const auto *fn = std::get_if<ToolTip::MsgFunction>(&msg))
        return (*fn)();
    return {};
}

} // namespace

// Most tests drive a real window through TerminalFixture against its simulated controller. The
// terminal's state lives in globals that outlast a single test, so each test has to close its
// window and put back what it changed.
class TestTerminalWindow : public QObject {
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void freshWindow();
    void lamps_data();
    void lamps();
    void togglesDrawnAsTheirFlagsStand_data();
    void togglesDrawnAsTheirFlagsStand();
    void secondOpenBringsTheWindowToTheFront();
    void openRightAfterCloseStartsNoSecondWorker();
    void failedOpeningLeavesNothingBehind();
};

void TestTerminalWindow::refusals_data()
{
    // Each row is a state in which the opening is refused, with the box expected for it.
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Being unconnected is reported first, whichever interface is selected.
    QTest::newRow("no controller") << false << interface_ETHERNET << QStringLiteral("Comunication Error")
                                   << QStringLiteral("No controller connected.\nClick 'Scan Now' to connect.");
    QTest::newRow("serial port not open")
        << true << interface_USB_SERIAL << QStringLiteral("Error")
        << QStringLiteral("Serial port not ready.\nPlease select Usb Serial Interface and press Scan Now.");
    QTest::newRow("no socket") << true << interface_ETHERNET << QStringLiteral("Error")
                               << QStringLiteral("Ethernet Comunication not ready.\nPlease select Ethernet "
                                                 "Interface and press Scan Now.");
}

void TestTerminalWindow::refusals()
{
    QFETCH(bool, connected);
    QFETCH(int, selected);
    QFETCH(QString, title);
    QFETCH(QString, text);
    TerminalFixture t;
    // The state is set by hand and t.connect() is not called, so in the last two rows the program
    // counts as connected while the port or socket is not ready.
    t.select(selected == interface_USB_SERIAL ? Link::Rtu : Link::Tcp);
    t.setConnected(connected);
    // Left over from an earlier terminal: the refused opening resets it all the same.
    listResultByHand();
    // Both flags are set to the opposite of what the opening must leave behind, so the checks
    // below cannot pass by accident.
    tessel_TermCloseFlag = true;
    show_remoteCtrl_warning = false;

    t.open();

    const auto calls = t.dialogs().calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(int(calls[0].kind), int(Kind::Error));
    QCOMPARE(calls[0].title, title);
    QCOMPARE(calls[0].text, text);
    // The box has no parent, as no terminal window exists at this point.
    QVERIFY(calls[0].parent == nullptr);
    QVERIFY(!terminalPopup);
    QCOMPARE(t.workersStarted(), 0);
    // The reset comes before the refusal: the hand-made result, its unsaved flag and both other
    // flags are back to their starting values even though no window opened.
    QCOMPARE(resultsListed(), 0);
    QVERIFY(!unsaved());
    QVERIFY(!tessel_TermCloseFlag);
    QVERIFY(show_remoteCtrl_warning);
    QCOMPARE(tessel_connectionError_label_updVar->get(), QString());
    // A refused opening must not send anything to the controller.
    QCOMPARE(t.sim().requestCount(), std::size_t(0));
}

void TestTerminalWindow::freshWindow()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    // Waiting for polling means the worker has finished its start-up reads, so the checks below
    // see a window in normal use.
    QVERIFY(t.openAndWaitForPolling());
    QWidget *w = terminalPopup;
    QVERIFY(w);

    // The window: beside the main window, 1200 wide, 400 to 850 high, no input grab.
    QCOMPARE(w->objectName(), QStringLiteral("terminalPopup"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Terminal"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowModality(), Qt::NonModal);
    // Equal minimum and maximum widths fix the window at 1200, while the height can vary between
    // 400 and 850.
    QCOMPARE(w->minimumSize(), QSize(1200, 400));
    QCOMPARE(w->maximumSize(), QSize(1200, 850));
    QCOMPARE(w->size(), QSize(1200, 850));
    // Placed relative to the main window, 20 pixels to the right and 20 down.
    QCOMPARE(w->pos(), t.root()->pos() + QPoint(20, 20));
    QVERIFY(!w->windowIcon().isNull());
    auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("terminalCanvas"));
    QVERIFY(scroll);
    QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The content frame, top to bottom.
    auto *frame = w->findChild<QWidget *>(QStringLiteral("terminalFrame"));
    QVERIFY(frame);
    // Each name is paired with its row; all of them belong in column 0 of the frame.
    const std::vector<std::pair<QString, int>> rows{
        {QStringLiteral("tessel_TerminalTextLabel"), 0}, {QStringLiteral("terminalText"), 1},
        {QStringLiteral("tessel_BtnOpenCharts"), 2},    {QStringLiteral("saveFrame"), 3},
        {QStringLiteral("ioFrame"), 4},                 {QStringLiteral("statsFrame"), 5}};
    for (const auto &[name, row] : rows) {
        // Only direct children count, so a widget nested in another frame would not be found and
        // the test would fail.
        auto *child = frame->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(child, qPrintable(name));
        QCOMPARE(cell(child), qMakePair(row, 0));
    }
    QCOMPARE(qobject_cast<QGroupBox *>(frame->findChild<QWidget *>(QStringLiteral("saveFrame")))->title(),
             QStringLiteral("Save"));
    QCOMPARE(qobject_cast<QGroupBox *>(frame->findChild<QWidget *>(QStringLiteral("statsFrame")))->title(),
             QStringLiteral("Statistics"));
    auto *remote = w->findChild<QGroupBox *>(QStringLiteral("remoteFrame"));
    QVERIFY(remote);
    QCOMPARE(remote->title(), QStringLiteral("Remote Control"));
    // Remote control sits in the column to the right, on the first row.
    QCOMPARE(cell(remote), qMakePair(0, 1));

    // An empty, read-only log with its two tags.
    auto *log = qobject_cast<tessel_TerminalLog *>(tessel_TerminalText.data());
    QVERIFY(log);
    QCOMPARE(log->objectName(), QStringLiteral("terminalText"));
    QVERIFY(log->toPlainText().isEmpty());
    QVERIFY(log->isReadOnly());
    QCOMPARE(tk::state(log), tk::kDisabled);
    QCOMPARE(log->tagForeground(QStringLiteral("ok")), QStringLiteral("darkgreen"));
    QCOMPARE(log->tagForeground(QStringLiteral("nok")), QStringLiteral("red"));
    // The program can add lines although the user cannot type: insertEnd works on the disabled
    // log, keeps the tag with the text and leaves the log read-only afterwards.
    log->insertEnd(QStringLiteral("1) NOK\n"), QStringLiteral("nok"));
    QCOMPARE(log->tagAt(0), QStringLiteral("nok"));
    QVERIFY(log->isReadOnly());

    // OPEN GRAPHS works from the start; the three save buttons are grey and do nothing yet.
    auto *openGraphs = qobject_cast<TkButton *>(tessel_BtnOpenCharts.data());
    QVERIFY(openGraphs && openGraphs->command);
    QCOMPARE(openGraphs->text(), QStringLiteral("OPEN GRAPHS"));
    for (const auto &[button, text] : {std::pair{tessel_BtnSavePrintString, QStringLiteral("Save Log")},
                                       std::pair{tessel_BtnSaveGraphs, QStringLiteral("Save Graphs")}}) {
        // A button without a command ignores clicks, so the grey colour goes with a button that
        // does nothing.
        auto *b = qobject_cast<TkButton *>(button.data());
        QVERIFY(b);
        QCOMPARE(b->text(), text);
        QCOMPARE(bg(b), QStringLiteral("grey"));
        QVERIFY(!b->command);
        QCOMPARE(cell(b).second, 0);
    }
    // The tool-tips explain why the buttons are grey, and are therefore switched on from the
    // start.
    QCOMPARE(tipText(tipOf(tessel_BtnSavePrintString_tooltip)), QStringLiteral("Screwdriving log is empty"));
    QCOMPARE(tipText(tipOf(tessel_BtnSaveGraphs_tooltip)), QStringLiteral("Screwdriving log is empty"));
    QVERIFY(tipOf(tessel_BtnSavePrintString_tooltip)->enabled());
    QVERIFY(tipOf(tessel_BtnSaveGraphs_tooltip)->enabled());

    // The autosave toggles are off, their tool-tips show the labels' texts and are off too.
    QCOMPARE(tessel_BtnToggleAutoSaveStringPrint->property("image").toString(), QStringLiteral("tessel_ToggleImage_Off"));
    QCOMPARE(tessel_BtnToggleAutoSaveGraphsCSV->property("image").toString(), QStringLiteral("tessel_ToggleImage_Off"));
    // Unlike the save buttons, the toggles already have commands, since autosaving may be switched
    // on before the first result.
    QVERIFY(qobject_cast<TkButton *>(tessel_BtnToggleAutoSaveStringPrint.data())->command);
    QVERIFY(qobject_cast<TkButton *>(tessel_BtnToggleAutoSaveGraphsCSV.data())->command);
    QVERIFY(!tipOf(tessel_BtnToggleAutoSaveStringPrint_tooltip)->enabled());
    QVERIFY(!tipOf(tessel_BtnToggleAutoSaveGraphsCSV_tooltip)->enabled());
    // Changing the label's variable must change the tool-tip as well, which shows that the tip
    // reads the variable when asked and keeps no copy from the opening.
    tessel_labelAutoSaveStringPrint->set(QStringLiteral("Autosaving log to: /tmp/a.txt"));
    QCOMPARE(tipText(tipOf(tessel_BtnToggleAutoSaveStringPrint_tooltip)), QStringLiteral("Autosaving log to: /tmp/a.txt"));
    QCOMPARE(cell(tessel_BtnToggleAutoSaveStringPrint), qMakePair(0, 2));
    QCOMPARE(cell(tessel_BtnToggleAutoSaveGraphsCSV), qMakePair(1, 2));

    // The connection-loss line: empty, red, beside the graph toggle.
    auto *line = qobject_cast<QLabel *>(tessel_connectionError_label.data());
    // The line exists from the start with no text, so a lost connection only has to fill it in.
    QVERIFY(line);
    QVERIFY(line->text().isEmpty());
    QCOMPARE(tk::cget(line, QStringLiteral("fg")).toString(), QStringLiteral("red"));
    QCOMPARE(cell(line), qMakePair(1, 3));

    // The fourteen text variables.
    const std::vector<std::pair<TkVarPtr, QString>> texts{
        {tessel_statistics_USL, "N/A"}, {tessel_statistics_LSL, "N/A"},    {tessel_statistics_SL, "5%"},
        {tessel_statistics_Cmk, "N/A"}, {tessel_statistics_targetTorque_for_label, "N/A"},
        {tessel_statistics_N, "0"},     {tessel_statistics_avg, "N/A"},    {tessel_statistics_stdev, "N/A"},
        {tessel_statistics_min, "N/A"}, {tessel_statistics_max, "N/A"},    {tessel_statistics_spread, "N/A"},
        {tessel_statistics_Cm, "N/A"},  {tessel_labelAutoSaveGraphsCSV, ""}};
    for (const auto &[var, text] : texts) {
        QVERIFY(var);
        QCOMPARE(var->get(), text);
    }
    // Closing is part of the check: it has to succeed, or a worker could live on into the next
    // test.
    QVERIFY(t.close());
}

void TestTerminalWindow::lamps_data()
{
    // The coils column picks which of the two lamp lists is checked: true for outputs, false for
    // inputs.
    QTest::addColumn<bool>("coils");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("inputs") << false << QStringLiteral("inFrame") << QStringLiteral("in")
                            << QStringList{"UNUSED",  "UNUSED",  "BIT1 SEQ", "BIT2 SEQ", "BIT3 SEQ", "BIT1 PR", "BIT2 PR",
                                           "BIT3 PR", "BIT4 PR", "BIT5 PR",  "BIT6 PR",  "UNUSED",   "STOP",    "START",
                                           "REVERSE", "IN ANG",  "IN PIECE", "IN RST",   "IN ESC",   "IN OK"};
    // The position in the list is the bit number, and the same text may occur more than once, so a
    // lamp is identified by its index and not by its label.
    QTest::newRow("outputs") << true << QStringLiteral("outFrame") << QStringLiteral("out")
                             << QStringList{"LEVER",   "MOT ON",  "OK",      "NOK",     "END PR",   "END SEQ",  "STOP",
                                            "READY",   "ZORB05",  "UNUSED",  "BIT1 PR", "BIT2 PR",  "BIT3 PR",  "BIT4 PR",
                                            "BIT5 PR", "BIT6 PR", "BIT1 SEQ", "BIT2 SEQ", "BIT3 SEQ", "UNUSED", "UNUSED"};
}

// Grey lamps in two rows (ten, then the rest), named after their bits.
void TestTerminalWindow::lamps()
{
    QFETCH(bool, coils);
    QFETCH(QString, frame);
    QFETCH(QString, prefix);
    QFETCH(QStringList, labels);
    TerminalFixture t;
    QVERIFY(t.connect());
    // The lamps have to be there as soon as open() returns, without waiting for polling.
    t.open();
    QVERIFY(terminalPopup);
    const auto &lamps = coils ? tessel_CoilsArrayWdgs : tessel_DiscreteInArrayWdgs;
    // Compared before the loop, because the loop indexes lamps by the number of labels. A failed
    // comparison leaves the function, so the index cannot run past the end.
    QCOMPARE(int(lamps.size()), labels.size());
    auto *box = terminalPopup->findChild<QGroupBox *>(frame);
    QVERIFY(box);
    for (int i = 0; i < labels.size(); ++i) {
        auto *lamp = qobject_cast<QLabel *>(lamps[std::size_t(i)].data());
        QVERIFY(lamp);
        QCOMPARE(lamp->objectName(), prefix + QString::number(i));
        // Comparing the parent makes sure the lamp sits in its own group and not in the other one.
        QCOMPARE(lamp->parentWidget(), box);
        QCOMPARE(lamp->text(), labels[i]);
        QCOMPARE(bg(lamp), QStringLiteral("grey"));
        QCOMPARE(tk::cget(lamp, QStringLiteral("fg")).toString(), QStringLiteral("white"));
        // Lamp 9 ends the first row at (0, 9) and lamp 10 starts the second at (1, 0). With 21
        // outputs, the last one, number 20, lands at (1, 10).
        QCOMPARE(cell(lamp), i < 10 ? qMakePair(0, i) : qMakePair(1, i - 10));
    }
    QVERIFY(t.close());
}

void TestTerminalWindow::togglesDrawnAsTheirFlagsStand_data()
{
    // Only one flag is on in each row, so a toggle drawn from the wrong flag is noticed.
    QTest::addColumn<bool>("logOn");
    QTest::addColumn<bool>("graphsOn");
    QTest::newRow("log autosave left on") << true << false;
    QTest::newRow("graph autosave left on") << false << true;
}

// The flags and files outlive the window, so a new window shows them as they are.
void TestTerminalWindow::togglesDrawnAsTheirFlagsStand()
{
    QFETCH(bool, logOn);
    QFETCH(bool, graphsOn);
    TerminalFixture t;
    QVERIFY(t.connect());
    // The flags are set before the opening, as an earlier terminal would have left them. Both
    // paths are set too, even for the toggle that is off.
    tessel_AutoSaveStringPrintEnabled = logOn;
    tessel_PrintStringsFilePath = QStringLiteral("/tmp/log.txt");
    tessel_AutoSaveGraphsCSVEnabled = graphsOn;
    tessel_GraphsCsvFilePath = QStringLiteral("/tmp/graphs.csv");
    t.open();
    QVERIFY(terminalPopup);

    const auto image = [](bool on) {
        return on ? QStringLiteral("tessel_ToggleImage_On") : QStringLiteral("tessel_ToggleImage_Off");
    };
    QCOMPARE(tessel_BtnToggleAutoSaveStringPrint->property("image").toString(), image(logOn));
    QCOMPARE(tessel_BtnToggleAutoSaveGraphsCSV->property("image").toString(), image(graphsOn));
    // A tool-tip is switched on only along with its autosave.
    QCOMPARE(tipOf(tessel_BtnToggleAutoSaveStringPrint_tooltip)->enabled(), logOn);
    QCOMPARE(tipOf(tessel_BtnToggleAutoSaveGraphsCSV_tooltip)->enabled(), graphsOn);
    // With autosave off the text is empty although a path is still stored, so the flag decides and
    // not the path.
    QCOMPARE(tipText(tipOf(tessel_BtnToggleAutoSaveStringPrint_tooltip)),
             logOn ? QStringLiteral("Autosaving log to: /tmp/log.txt") : QString());
    QCOMPARE(tipText(tipOf(tessel_BtnToggleAutoSaveGraphsCSV_tooltip)),
             graphsOn ? QStringLiteral("Autosaving graphs in CSV format to: /tmp/graphs.csv") : QString());
    // Nothing about them changed.
    QCOMPARE(tessel_AutoSaveStringPrintEnabled, logOn);
    QCOMPARE(tessel_AutoSaveGraphsCSVEnabled, graphsOn);
    QVERIFY(t.close());
    // These are globals, and leaving one on would make the windows of later tests start with
    // autosave on. A check that fails earlier leaves the function and skips this reset.
    tessel_AutoSaveStringPrintEnabled = false;
    tessel_AutoSaveGraphsCSVEnabled = false;
}

// A second press neither resets the running terminal's results nor starts a second worker.
void TestTerminalWindow::secondOpenBringsTheWindowToTheFront()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());
    // Remembered to prove that the second press reuses this very window and does not build a
    // similar one.
    QWidget *first = terminalPopup;
    listResultByHand();
    // The generation has to stay the same, as a new number would mean that a new terminal had been
    // started.
    const int generation = tessel_TerminalGeneration;

    t.open();

    QCOMPARE(terminalPopup.data(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(t.workersStarted(), 1);
    QCOMPARE(tessel_TerminalGeneration.load(), generation);
    // The result and its unsaved flag survive the second press, unlike in refusals(), where the
    // opening resets them.
    QCOMPARE(resultsListed(), 1);
    QVERIFY(unsaved());
    QVERIFY(t.dialogs().calls().empty());
    {
        // Cleared because closing asks about unsaved results. The inner block gives the lock back
        // before close(), when the closing code or the worker may need it.
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.tessel_hasUnsavedResult = false;
    }
    QVERIFY(t.close());
}

// A close only asks the worker to stop; until it has, the button shows the closing window.
void TestTerminalWindow::openRightAfterCloseStartsNoSecondWorker()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QVERIFY(t.openAndWaitForPolling());
    // Keep the worker inside an exchange while the close and the new opening happen: its
    // reply is held until they are done.
    t.sim().addFaultRule({sim::Fault::hold(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
    // A held reply proves that the worker is waiting inside an exchange and cannot yet react to a
    // stop request.
    QVERIFY(QTest::qWaitFor([&] { return t.sim().heldReplies() > 0; }, 30000));
    terminalPopup->close();
    // The close has set the flag, yet the worker still counts as running. The next press has to
    // cope with exactly this state.
    QVERIFY(tessel_TermCloseFlag);
    QVERIFY(tessel_TerminalWorkerRunning);

    t.open();

    QCOMPARE(t.workersStarted(), 1);
    // If the second opening reset the flag, the old worker would miss the request to stop and keep
    // polling.
    QVERIFY(tessel_TermCloseFlag);   // not cleared: the old worker still sees it
    // The rule goes first and the held reply second. In the other order the worker's next exchange
    // could be held again and the worker might never finish.
    t.sim().clearFaults();
    t.sim().releaseHeldReply();
    // The worker ends only after its exchange returns, so the test waits for the terminal to be
    // gone before it presses again.
    QVERIFY(QTest::qWaitFor([] { return TerminalFixture::terminalGone(); }, 30000));

    // Once the old worker has ended, a press opens a fresh terminal.
    QVERIFY(t.openAndWaitForPolling());
    // Two in total: the first worker and the one for the new window. The flag is cleared for the
    // new worker only now that the old one has ended.
    QCOMPARE(t.workersStarted(), 2);
    QVERIFY(!tessel_TermCloseFlag);
    QVERIFY(t.close());
}

// The window's icon is read when it opens; without it the opening stops and leaves no window
// (no worker would be there to remove it) and starts no worker.
void TestTerminalWindow::failedOpeningLeavesNothingBehind()
{
    TerminalFixture t;
    QVERIFY(t.connect());
    QTemporaryDir empty;
    const QString here = QDir::currentPath();
    // The icon is looked up from the current folder, so moving to an empty one makes the opening
    // fail while it builds the window.
    QVERIFY(QDir::setCurrent(empty.path()));
    t.open();
    // Goes back before anything else is checked. A failed check leaves the function, which would
    // otherwise keep the whole test program in a folder that is about to be deleted.
    QVERIFY(QDir::setCurrent(here));

    QVERIFY(!terminalPopup);
    // The globals that point at widgets have to be empty as well, or later code would take the
    // terminal for an open one.
    QVERIFY(!tessel_TerminalText);
    QVERIFY(tessel_DiscreteInArrayWdgs.empty());
    QVERIFY(!tessel_TerminalWorkerRunning);
    QCOMPARE(t.workersStarted(), 0);
    QCOMPARE(t.sim().requestCount(), std::size_t(0));
    // Searches by object name among the main window's children, which also finds a leftover window
    // that terminalPopup no longer points to.
    QVERIFY(t.root()->findChildren<QWidget *>(QStringLiteral("terminalPopup")).isEmpty());

    // The next press opens the terminal normally.
    QVERIFY(t.openAndWaitForPolling());
    QVERIFY(t.close());
}

// These tests show real widgets, so they need the application object that QTEST_MAIN creates.
QTEST_MAIN(TestTerminalWindow)
#include "tst_terminalwindow.moc"
