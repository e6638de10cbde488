// Leaving the tool: closing the main window ends it in one step, whatever windows are open
// (terminal, chart window, settings and sequence windows, keypads, a transfer under way) and
// whatever the controller does. The verdict is the program's own: its event loop returns, and
// once the GUI bridge has stopped, as at the program's end, every worker ends. A question comes
// first only where results would be lost, one at a time, and No keeps the tool as it was. A
// close request while a box is open is kept until the box is answered.

#include "support_app.h"

#include "app/ConnectedSystem.h"
#include "app/MainWindow.h"
#include "app/ProgramEditor.h"
#include "app/ProgramEditorView.h"
#include "programs/gui/ProgGui.h"
#include "app/Quit.h"
#include "app/SettingsWindows.h"
#include "app/Tessel.h"
#include "charts/gui/ChartWindow.h"
#include "core/GuiBridge.h"
#include "core/support_modal.h"
#include "files/QtuRecords.h"
#include "link/Interface.h"
#include "link/InterfaceGui.h"
#include "sequences/gui/SeqsGui.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using Kind = ScriptedDialogService::Kind;

constexpr int kWaitMs = 30000;
// What the event loop returns when it did not return on its own: the tool hangs.
constexpr int kHung = 99;
// What the event loop returns when the test ends a loop the tool rightly kept running.
constexpr int kKept = 98;
// What the event loop returns when a check made inside it failed.
constexpr int kCheckFailed = 97;

// A check made inside the event loop: a failure is recorded as QVERIFY records it and ends the
// loop at once, so that the test ends there instead of running on until the watchdog.
#define LOOP_VERIFY(statement)                                                                     \
    do {                                                                                           \
        const bool loopCheckHeld = static_cast<bool>(statement);                                   \
        if (!loopCheckHeld)                                                                        \
            QCoreApplication::exit(kCheckFailed);                                                  \
        QVERIFY2(loopCheckHeld, #statement);                                                       \
    } while (false)

// Runs the program's event loop with `act` started from it, and returns what the loop returns.
// A loop that has not returned on its own long after `act` is ended with kHung.
int runEventLoop(const std::function<void()> &act)
{
    QObject scope;
    QTimer::singleShot(0, &scope, act);
    QTimer::singleShot(120000, &scope, [] { QCoreApplication::exit(kHung); });
    return QCoreApplication::exec();
}

// What the program does once its event loop has returned: the GUI bridge stops, and every
// worker ends after the exchange under way. True when they all ended.
bool workersEndWithTheProgram()
{
    guibridge::shutdown();
    return QTest::qWaitFor([] { return tessel_ActiveWorkers() == 0 && !tessel_TerminalWorkerRunning; }, 60000);
}

QStringList visibleWindows()
{
    QStringList out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out << (w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle());
    return out;
}

// The modal window `w` when it is a message box not seen before, which then counts as seen.
QMessageBox *newMessageBox(QWidget *w, std::set<QWidget *> &seen)
{
    auto *box = qobject_cast<QMessageBox *>(w);
    if (!box || !seen.insert(box).second)
        return nullptr;
    return box;
}

int questionsAsked(RecordingDialogs &dialogs)
{
    const auto calls = dialogs.calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const auto &c) {
        return c.kind == Kind::YesNo && c.title == QStringLiteral("Unsaved results");
    }));
}

int withCurves()
{
    std::lock_guard lock(tessel_ResultsLock);
    return static_cast<int>(tessel_Results.history.tessel_TTChartsData.size());
}

// The terminal polls and holds one result whose curves are in, not saved.
bool terminalWithAResult(AppFixture &f)
{
    tessel_OpenTerminalPopup();
    if (!terminalPopup || !QTest::qWaitFor([&] { return f.sim().requestCount() >= 5; }, kWaitMs))
        return false;
    return f.deliverResult(sim::generatedResult(1, std::chrono::system_clock::now()))
           && QTest::qWaitFor([] { return withCurves() == 1; }, kWaitMs);
}

void press(QWidget *button)
{
    if (auto *b = qobject_cast<TkButton *>(button))
        b->invoke();
}

// The window manager's close request of the main window on X11, with made-up atoms.
constexpr std::uint32_t kMainWindowId = 0x0400006;
constexpr std::uint32_t kWmProtocols = 301;
constexpr std::uint32_t kWmDeleteWindow = 302;
constexpr std::uint32_t kNetWmPing = 303;

xcb_client_message_event_t clientMessage(std::uint32_t window, std::uint32_t type, std::uint32_t protocol)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = protocol;
    return event;
}

bool windowManagerCloses()
{
    const tessel_X11CloseRequests requests([] { return kMainWindowId; }, kWmProtocols, kWmDeleteWindow);
    const xcb_client_message_event_t event = clientMessage(kMainWindowId, kWmProtocols, kWmDeleteWindow);
    return requests.take(&event);
}

// The window manager's close request of the terminal on X11, with the same made-up atoms.
constexpr std::uint32_t kTerminalId = 0x0400020;

bool windowManagerClosesTheTerminal()
{
    const auto requests =
        tessel_X11CloseRequests::ofTheTerminal([] { return kTerminalId; }, kWmProtocols, kWmDeleteWindow);
    const xcb_client_message_event_t event = clientMessage(kTerminalId, kWmProtocols, kWmDeleteWindow);
    return requests.take(&event);
}

vgui_GuiElement *programFieldWithKeyboard(int kind)
{
    for (vgui_GuiElement *f : tessel_ProgGui->progsParamsWdg())
        if (f && f->withKeyboard && *f->withKeyboard == kind && f->updateVar)
            return f;
    return nullptr;
}

// The main window's close has come to its decision: a close that awaits the reply of a read of
// the result flag looks again in a moment (after a Yes too), and ends the tool or keeps it then.
bool quitDecided()
{
    return QTest::qWaitFor([] { return tessel_Quitting() || !tessel_TerminalQuitDeciding; }, kWaitMs);
}

// The main window's close, as its close button gives it, and the decision it comes to.
void closeMainWindow()
{
    tessel_Root->close();
    (void)quitDecided();
}

} // namespace

class TestQuit : public QObject {
    Q_OBJECT

private slots:
    void windowManagerCloseRequests_data();
    void windowManagerCloseRequests();
    void quitWithTheTerminalOpen_data();
    void quitWithTheTerminalOpen();
    void quitWithTheChartWindowOpen_data();
    void quitWithTheChartWindowOpen();
    void quitWithAModalWindowOpen_data();
    void quitWithAModalWindowOpen();
    void quitInThePauseAfterATransfersLastExchange_data();
    void quitInThePauseAfterATransfersLastExchange();
    void quitWhileAResultIsBeingRead_data();
    void quitWhileAResultIsBeingRead();
    void quitWhileTheResultFlagIsRead_data();
    void quitWhileTheResultFlagIsRead();
    void aCloseWhileABoxIsOpenIsKept_data();
    void aCloseWhileABoxIsOpenIsKept();
    void aCloseWhileTheQuestionIsOpenIsNoSecondClose_data();
    void aCloseWhileTheQuestionIsOpenIsNoSecondClose();
    void aYesGivenAtTheTerminalsCloseStands();
    void resultsComeInWhileTheQuitAsks_data();
    void resultsComeInWhileTheQuitAsks();
    void oneQuestionWhileTheTerminalIsClosing_data();
    void oneQuestionWhileTheTerminalIsClosing();
    void aBoxMetWhileTheCloseAwaitsTheFlagComesBeforeItsQuestion();
};

void TestQuit::windowManagerCloseRequests_data()
{
    QTest::addColumn<quint32>("window");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("protocol");
    QTest::addColumn<int>("responseType");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("taken");
    QTest::newRow("close request") << kMainWindowId << kWmProtocols << kWmDeleteWindow << int(XCB_CLIENT_MESSAGE) << 32 << true;
    QTest::newRow("close request sent by the window manager") << kMainWindowId << kWmProtocols << kWmDeleteWindow
                                                              << int(XCB_CLIENT_MESSAGE | 0x80) << 32 << true;
    QTest::newRow("another window's") << kMainWindowId + 1 << kWmProtocols << kWmDeleteWindow << int(XCB_CLIENT_MESSAGE) << 32 << false;
    QTest::newRow("another protocol (ping)") << kMainWindowId << kWmProtocols << kNetWmPing << int(XCB_CLIENT_MESSAGE) << 32 << false;
    QTest::newRow("another message type") << kMainWindowId << kNetWmPing << kWmDeleteWindow << int(XCB_CLIENT_MESSAGE) << 32 << false;
    QTest::newRow("another format") << kMainWindowId << kWmProtocols << kWmDeleteWindow << int(XCB_CLIENT_MESSAGE) << 8 << false;
    QTest::newRow("not a client message") << kMainWindowId << kWmProtocols << kWmDeleteWindow << int(XCB_KEY_PRESS) << 32 << false;
}

// The window manager's close request of the main window is taken before Qt, which would drop
// it under a modal window, and ends the tool from the event loop; nothing else is taken.
void TestQuit::windowManagerCloseRequests()
{
    QFETCH(quint32, window);
    QFETCH(quint32, type);
    QFETCH(quint32, protocol);
    QFETCH(int, responseType);
    QFETCH(int, format);
    QFETCH(bool, taken);
    AppFixture f;
    xcb_client_message_event_t event = clientMessage(window, type, protocol);
    event.response_type = static_cast<std::uint8_t>(responseType);
    event.format = static_cast<std::uint8_t>(format);
    const tessel_X11CloseRequests requests([] { return kMainWindowId; }, kWmProtocols, kWmDeleteWindow);
    bool wasTaken = false;
    const int rc = runEventLoop([&] {
        wasTaken = requests.take(&event);
        if (!wasTaken)
            QCoreApplication::exit(kKept);
    });
    QCOMPARE(wasTaken, taken);
    QCOMPARE(rc, taken ? 0 : kKept);
    QCOMPARE(visibleWindows().isEmpty(), taken);
    QVERIFY(workersEndWithTheProgram());
}

void TestQuit::quitWithTheTerminalOpen_data()
{
    QTest::addColumn<bool>("result");   // a result came in and was not saved
    QTest::addColumn<bool>("inNoFile");   // only its curves are unsaved: their autosave put them in no file
    QTest::addColumn<bool>("answer");
    QTest::newRow("unsaved result, no keeps the tool") << true << false << false;
    QTest::newRow("unsaved result, yes quits") << true << false << true;
    QTest::newRow("curves in no file, yes quits") << true << true << true;
    QTest::newRow("nothing unsaved quits without a question") << false << false << true;
}

// With unsaved results in the terminal, the "Unsaved results" question comes first, on the
// terminal; No keeps the tool running and the terminal polling. Quitting ends the worker
// without a box and leaves the controller counted as connected until the end.
void TestQuit::quitWithTheTerminalOpen()
{
    QFETCH(bool, result);
    QFETCH(bool, inNoFile);
    QFETCH(bool, answer);
    AppFixture f;
    f.connect();
    if (result) {
        QVERIFY(terminalWithAResult(f));
        if (inNoFile) {
            // The log autosave took the result and cleared the shared flag; the curves autosave
            // and its fall-back could write nothing.
            std::lock_guard lock(tessel_ResultsLock);
            tessel_Results.tessel_hasUnsavedResult = false;
            tessel_Results.curvesLost(1);
        }
    } else {
        tessel_OpenTerminalPopup();
        QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() >= 5; }, kWaitMs));
    }
    const QPointer<QWidget> terminal = terminalPopup;
    f.dialogs().clear();
    f.dialogs().queueAnswer(answer);

    bool keptPolling = false;
    const int rc = runEventLoop([&] {
        closeMainWindow();
        if (tessel_Quitting())
            return;
        // The tool runs on: the terminal stays open and polls.
        const std::size_t seen = f.sim().requestCount();
        keptPolling = !tessel_TermCloseFlag && terminalPopup.data() == terminal.data() && tessel_Root->isVisible()
                      && QTest::qWaitFor([&] { return f.sim().requestCount() >= seen + 3; }, kWaitMs);
        QCoreApplication::exit(kKept);
    });

    QCOMPARE(questionsAsked(f.dialogs()), result ? 1 : 0);
    if (result) {
        const auto calls = f.dialogs().calls();
        QCOMPARE(calls.back().text, QStringLiteral("You have new unsaved screwdriving results in the log.\nAll "
                                                   "unsaved results will be lost.\nAre you sure you want to exit?"));
        QVERIFY(calls.back().parent == terminal.data());
    }
    if (!answer) {
        QCOMPARE(rc, kKept);
        QVERIFY(keptPolling);
        // Ended as by a Yes that gave up every result.
        tessel_TermCloseAnsweredResults = std::numeric_limits<int>::max();
        tessel_TermCloseAsked = true;
        tessel_TermCloseFlag = true;
        QVERIFY(QTest::qWaitFor([] { return !tessel_TerminalWorkerRunning && !terminalPopup; }, kWaitMs));
        return;
    }
    QCOMPARE(rc, 0);
    QCOMPARE(visibleWindows(), QStringList());
    QVERIFY(workersEndWithTheProgram());
    QCOMPARE(f.dialogs().calls().size(), std::size_t(result ? 1 : 0));
    QVERIFY(tessel_ConnectedSystemData()->connected());
}

void TestQuit::quitWithTheChartWindowOpen_data()
{
    QTest::addColumn<bool>("silent");         // the controller hears and never answers
    QTest::addColumn<bool>("windowManager");  // the request as X11's window manager sends it, else the close event
    QTest::newRow("controller answers") << false << false;
    QTest::newRow("controller silent") << true << false;
    QTest::newRow("window manager's request, controller silent") << true << true;
}

// The terminal polls, the chart window is open and holds the input grab, and the main window
// is closed: after Yes to the question the tool ends, whether or not the controller answers.
// The end walks no window's own close (the chart window ignores its close event), so the order
// in which Qt would meet the windows plays no part.
void TestQuit::quitWithTheChartWindowOpen()
{
    QFETCH(bool, silent);
    QFETCH(bool, windowManager);
    AppFixture f;
    f.connect();
    QVERIFY(terminalWithAResult(f));
    press(tessel_BtnOpenCharts);
    QVERIFY(tessel_ChartsPopup && tessel_ChartsPopup->isVisible());
    if (silent) {
        f.sim().addFaultRule({sim::Fault::hold(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
        QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    }
    f.dialogs().clear();
    f.dialogs().queueAnswer(true);

    const int rc = runEventLoop([&] {
        if (windowManager)
            windowManagerCloses();
        else
            closeMainWindow();
    });
    QCOMPARE(rc, 0);
    QCOMPARE(visibleWindows(), QStringList());
    QCOMPARE(questionsAsked(f.dialogs()), 1);
    QVERIFY(workersEndWithTheProgram());
    QCOMPARE(questionsAsked(f.dialogs()), 1);
}

void TestQuit::quitWithAModalWindowOpen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("replyLost");   // the transfer's exchange under way gets no reply
    for (const char *w : {"general settings", "sequence settings", "number pad", "text keyboard", "program pad",
                          "barcode keyboard"})
        QTest::newRow(w) << QString::fromLatin1(w) << false;
    for (const char *w : {"download under way", "upload under way", "download, its screwdriver identity under way",
                          "download, its last read under way", "upload, its last block under way"}) {
        QTest::newRow(w) << QString::fromLatin1(w) << false;
        QTest::newRow(qPrintable(QString::fromLatin1(w) + QStringLiteral(", its reply lost")))
            << QString::fromLatin1(w) << true;
    }
}

namespace {

// Where each transfer of quitWithAModalWindowOpen is held: the request whose reply comes
// after the quit.
std::optional<sim::FaultRule> heldTransferRequest(const QString &window)
{
    const auto hold = [](std::uint8_t fc, int first) {
        return sim::FaultRule{sim::Fault::hold(), fc, std::uint16_t(first), 1};
    };
    if (window == QStringLiteral("download under way"))
        return hold(sim::FC_READ_HOLDING_REGISTERS, 115 * 10);
    if (window == QStringLiteral("download, its screwdriver identity under way"))
        return hold(sim::FC_READ_INPUT_REGISTERS, 125);
    if (window == QStringLiteral("download, its last read under way"))
        return hold(sim::FC_READ_INPUT_REGISTERS, 361);   // the controller identity
    if (window == QStringLiteral("upload under way"))
        return hold(sim::FC_WRITE_MULTIPLE_REGISTERS, 115 * 5);
    if (window == QStringLiteral("upload, its last block under way"))
        return hold(sim::FC_WRITE_MULTIPLE_REGISTERS, 7405 + 48 * 7);   // sequence H
    return std::nullopt;
}

// The configuration in memory as a file would hold it.
QByteArray configurationInMemory()
{
    return files_encodeQtu(files_snapshot()).bytes;
}

} // namespace

// A modal window blocks the main window; the window manager's close request of the main window
// still ends the tool, and a transfer under way stops after the exchange under way, whether
// that exchange is answered or fails, at every step: nothing more reaches the controller, a
// download takes nothing into memory, no box, no new connection, and an upload leaves remote
// programming at 1, as after any upload that stopped.
void TestQuit::quitWithAModalWindowOpen()
{
    QFETCH(QString, window);
    QFETCH(bool, replyLost);
    AppFixture f;
    f.connect();
    // A downloaded configuration would differ from the one in memory.
    f.sim().setHoldingRegister(68, 0x4142);
    const QByteArray configuration = configurationInMemory();
    const std::optional<sim::FaultRule> held = heldTransferRequest(window);
    const bool transfer = held.has_value();
    if (window == QStringLiteral("general settings")) {
        tessel_OpenOptsPopup();
    } else if (window == QStringLiteral("sequence settings")) {
        tessel_OpenSeqsPopup();
    } else if (window == QStringLiteral("number pad") || window == QStringLiteral("text keyboard")) {
        vgui_GuiElement *field =
            programFieldWithKeyboard(window == QStringLiteral("number pad") ? keyboard_NUMPAD : keyboard_QWERTY);
        QVERIFY(field);
        field->openWidgetKeyboard();
    } else if (window == QStringLiteral("program pad")) {
        auto *view = dynamic_cast<tessel_ProgramEditorView *>(tessel_ProgGui);
        QVERIFY(view);
        view->editor().openProgSelNumpad();
    } else if (window == QStringLiteral("barcode keyboard")) {
        tessel_OpenSeqsPopup();
        tessel_SeqsEditor()->openBarcodePopup();
    } else if (window.startsWith(QStringLiteral("download"))) {
        f.sim().addFaultRule(*held);
        press(tessel_BtnDnwl);
    } else {
        f.sim().addFaultRule(*held);
        f.dialogs().queueAnswer(true);   // "Upload to QTU?"
        press(tessel_BtnUpl);
    }
    if (transfer)
        QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() && QApplication::activeModalWidget() != tessel_Root,
                             kWaitMs);
    QVERIFY(!qobject_cast<QDialog *>(QApplication::activeModalWidget()));
    const std::size_t requestsAtQuit = f.sim().requestCount();
    const std::size_t connectionsAtQuit = f.sim().acceptedConnections();
    f.dialogs().clearBoxes();

    bool taken = false;
    const int rc = runEventLoop([&] { taken = windowManagerCloses(); });
    QVERIFY(taken);
    QCOMPARE(rc, 0);
    QCOMPARE(visibleWindows(), QStringList());
    if (transfer) {
        // The exchange under way ends after the quit; the GUI bridge still runs its calls here,
        // so a box the transfer asked for would be noted.
        if (replyLost)
            f.sim().dropHeldReply();
        else
            f.sim().releaseHeldReply();
        QVERIFY(QTest::qWaitFor([] { return tessel_ActiveWorkers() == 0; }, kWaitMs));
    }
    QVERIFY(workersEndWithTheProgram());
    QCOMPARE(f.sim().requestCount(), requestsAtQuit);
    QCOMPARE(f.sim().acceptedConnections(), connectionsAtQuit);
    QCOMPARE(f.dialogs().boxes().size(), std::size_t(0));
    QCOMPARE(configurationInMemory(), configuration);
    if (window.startsWith(QStringLiteral("upload")))
        QCOMPARE(f.sim().remoteProgrammingWrites(), std::vector<std::uint16_t>{1});
}

void TestQuit::quitInThePauseAfterATransfersLastExchange_data()
{
    QTest::addColumn<QString>("step");   // what the transfer waits for the windows to do
    QTest::newRow("download, its commit") << QStringLiteral("download, its commit");
    QTest::newRow("download, its error box") << QStringLiteral("download, its error box");
    QTest::newRow("upload, its identity shown") << QStringLiteral("upload, its identity shown");
    QTest::newRow("upload, its success box") << QStringLiteral("upload, its success box");
}

// The main window is closed after a transfer's exchange has ended, while the transfer waits for
// the windows to take its next step (the GUI thread is busy elsewhere until the quit): that step
// does not happen. The download takes nothing into memory, the upload shows no identity, and
// neither shows a box; nothing more reaches the controller.
void TestQuit::quitInThePauseAfterATransfersLastExchange()
{
    QFETCH(QString, step);
    AppFixture f;
    f.connect();
    // A downloaded configuration would differ from the one in memory; so would the identity an
    // upload shows.
    f.sim().setHoldingRegister(68, 0x4142);
    f.sim().setFirmwareVersion("V9.37.1");
    const QByteArray configuration = configurationInMemory();
    const std::optional<QString> shownVersion = tessel_ConnectedSystemData()->controllerVersion;
    const auto hold = [&f](std::uint8_t fc, int first) {
        f.sim().addFaultRule({sim::Fault::hold(), fc, std::uint16_t(first), 1});
    };
    const auto held = [&f] { return QTest::qWaitFor([&f] { return f.sim().heldReplies() > 0; }, kWaitMs); };
    const bool download = step.startsWith(QStringLiteral("download"));
    if (download) {
        hold(sim::FC_READ_INPUT_REGISTERS, 361);   // the controller identity, the last read
        press(tessel_BtnDnwl);
        QVERIFY(held());
    } else if (step == QStringLiteral("upload, its identity shown")) {
        hold(sim::FC_READ_INPUT_REGISTERS, 361);
        f.dialogs().queueAnswer(true);   // "Upload to QTU?"
        press(tessel_BtnUpl);
        QVERIFY(held());
    } else {
        hold(sim::FC_WRITE_MULTIPLE_REGISTERS, 7405 + 48 * 7);   // sequence H, the last block
        f.dialogs().queueAnswer(true);
        press(tessel_BtnUpl);
        QVERIFY(held());
        hold(sim::FC_WRITE_SINGLE_REGISTER, 7789);   // remote programming ends: the last exchange
        f.sim().releaseHeldReply();
        QVERIFY(QTest::qWaitFor([&f] { return f.sim().remoteProgrammingWrites().size() == 2; }, kWaitMs));
        QVERIFY(held());
    }
    f.dialogs().clearBoxes();

    std::size_t requestsAtQuit = 0;
    bool waited = false;
    const int rc = runEventLoop([&] {
        // The exchange ends while this thread takes no events: the transfer waits for it.
        if (step == QStringLiteral("download, its error box"))
            f.sim().dropHeldReply();
        else
            f.sim().releaseHeldReply();
        const QDeadlineTimer deadline(kWaitMs);
        while (guibridge::waitingCalls() == 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waited = guibridge::waitingCalls() > 0;
        requestsAtQuit = f.sim().requestCount();
        closeMainWindow();
    });
    QVERIFY(waited);
    QCOMPARE(rc, 0);
    // The windows now take the transfer's step, after the quit.
    QVERIFY(QTest::qWaitFor([] { return tessel_ActiveWorkers() == 0; }, kWaitMs));
    QVERIFY(workersEndWithTheProgram());
    QCOMPARE(f.dialogs().boxes().size(), std::size_t(0));
    QCOMPARE(f.sim().requestCount(), requestsAtQuit);
    QCOMPARE(configurationInMemory(), configuration);
    if (step == QStringLiteral("upload, its success box")) {
        QCOMPARE(f.sim().remoteProgrammingWrites(), (std::vector<std::uint16_t>{1, 2}));
        return;
    }
    QCOMPARE(tessel_ConnectedSystemData()->controllerVersion, shownVersion);
    if (!download)
        QCOMPARE(f.sim().remoteProgrammingWrites(), std::vector<std::uint16_t>{});
}

void TestQuit::quitWhileAResultIsBeingRead_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no keeps the result") << false;
    QTest::newRow("yes quits") << true;
}

// The controller has handed a result over (its flag read 1 and cleared itself) and the terminal
// is reading its string: the result exists nowhere else, so quitting asks first. No keeps the
// tool, and the result comes in whole.
void TestQuit::quitWhileAResultIsBeingRead()
{
    QFETCH(bool, answer);
    AppFixture f;
    f.connect();
    tessel_OpenTerminalPopup();
    QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() >= 5; }, kWaitMs));
    tessel_InterfGui->link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    f.sim().queueResult(sim::generatedResult(1, std::chrono::system_clock::now()));
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_TEXT_START, 1});
    f.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([&] { return f.sim().queuedResults() == 0 && f.sim().heldReplies() > 0; }, kWaitMs));
    {
        std::lock_guard lock(tessel_ResultsLock);
        QCOMPARE(tessel_Results.history.resultCount(), 0);
        QVERIFY(!tessel_Results.tessel_hasUnsavedResult);
    }
    f.dialogs().clear();
    f.dialogs().queueAnswer(answer);

    bool resultCameWhole = false;
    const int rc = runEventLoop([&] {
        closeMainWindow();
        if (tessel_Quitting())
            return;
        f.sim().releaseHeldReply();
        resultCameWhole = QTest::qWaitFor([] { return withCurves() == 1; }, kWaitMs);
        QCoreApplication::exit(kKept);
    });
    QCOMPARE(questionsAsked(f.dialogs()), 1);
    QCOMPARE(rc, answer ? 0 : kKept);
    if (!answer)
        QVERIFY(resultCameWhole);
    else
        f.sim().releaseHeldReply();
    QVERIFY(workersEndWithTheProgram());
}

void TestQuit::quitWhileTheResultFlagIsRead_data()
{
    QTest::addColumn<bool>("handsOver");   // the reply to the flag read hands a result over
    QTest::addColumn<bool>("answer");
    QTest::newRow("a result handed over, no keeps it") << true << false;
    QTest::newRow("a result handed over, yes quits") << true << true;
    QTest::newRow("no result handed over quits without a question") << false << true;
}

// The main window is closed while the terminal's read of the result flag is on its way: the
// controller may hand a result over in that reply, and nothing is unsaved yet. The close waits
// for the reply before it decides: a result handed over in it is asked about, and No keeps the
// tool, the result coming in whole and the terminal polling on; a reply without a result lets
// the tool end without a question. The windows answer while the close waits, though the
// worker's exchange holds the link all that time.
void TestQuit::quitWhileTheResultFlagIsRead()
{
    QFETCH(bool, handsOver);
    QFETCH(bool, answer);
    AppFixture f;
    f.connect();
    tessel_OpenTerminalPopup();
    QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() >= 5; }, kWaitMs));
    tessel_InterfGui->link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    // A flag read that finds nothing is held; the result is queued; the flag read after it,
    // the one that hands the result over, is held in its turn.
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    const auto start = std::chrono::system_clock::now();
    if (handsOver)
        f.sim().queueResult(sim::generatedResult(1, start));
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    const std::size_t before = f.sim().requestCount();
    f.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() > before && f.sim().heldReplies() > 0; }, kWaitMs));
    QCOMPARE(f.sim().queuedResults(), std::size_t(0));
    QVERIFY(!tessel_TerminalResultUnderWay);
    f.dialogs().clear();
    f.dialogs().queueAnswer(answer);

    bool resultCameWhole = false;
    bool pollingWentOn = false;
    // The reply comes half a second after the close has started deciding; the windows stay
    // live meanwhile (the worker's exchange holds the link the whole time).
    std::atomic<bool> released{false};
    std::thread controller([&f, &released] {
        const QDeadlineTimer deadline(kWaitMs);
        while (!tessel_TerminalQuitDeciding && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        released = true;
        f.sim().releaseHeldReply();
    });
    const auto joined = qScopeGuard([&controller] { controller.join(); });
    int ticksWhileWaiting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (tessel_TerminalQuitDeciding && !released)
            ++ticksWhileWaiting;
    });
    ticker.start(10);
    const int rc = runEventLoop([&] {
        closeMainWindow();
        if (tessel_Quitting())
            return;
        resultCameWhole = QTest::qWaitFor([] { return withCurves() == 1; }, kWaitMs);
        pollingWentOn = resultCameWhole && f.deliverResult(sim::generatedResult(2, start + std::chrono::seconds(1)))
                        && QTest::qWaitFor([] { return withCurves() == 2; }, kWaitMs);
        QCoreApplication::exit(kKept);
    });
    ticker.stop();
    QVERIFY(ticksWhileWaiting > 0);
    QCOMPARE(questionsAsked(f.dialogs()), handsOver ? 1 : 0);
    QCOMPARE(rc, answer ? 0 : kKept);
    if (!answer) {
        QVERIFY(resultCameWhole);
        QVERIFY(pollingWentOn);
    }
    QVERIFY(workersEndWithTheProgram());
}

// A box is modal: a close request of the main window while it is open is dropped, the tool
// runs on, and a request once it has been answered ends the tool.
void TestQuit::aCloseWhileABoxIsOpenIsKept_data()
{
    QTest::addColumn<bool>("ofTheTerminal");   // the terminal's close, else the main window's
    QTest::addColumn<bool>("answer");
    QTest::newRow("the main window's, Yes ends the tool") << false << true;
    QTest::newRow("the main window's, No keeps it") << false << false;
    QTest::newRow("the terminal's, No keeps it on the screen") << true << false;
    QTest::newRow("the terminal's, Yes closes it") << true << true;
}

// A close pressed while a box is open, at a person's pace (the box blocks the window, and the
// window manager's request reaches the tool all the same): it is kept, and once the box is
// answered its question comes, before anything else, on the terminal, which is on the screen
// meanwhile. The terminal's close runs the terminal's own close handler: No keeps the terminal on
// the screen, polling, and never ends the tool.
void TestQuit::aCloseWhileABoxIsOpenIsKept()
{
    QFETCH(bool, ofTheTerminal);
    QFETCH(bool, answer);
    AppFixture f;
    f.connect();
    QVERIFY(terminalWithAResult(f));
    const QPointer<QWidget> terminal = terminalPopup;
    setDialogService(std::make_shared<QtDialogService>());

    std::optional<bool> takenWhileOpen;
    bool endedWhileOpen = true;
    int questions = 0;
    bool terminalShownAtTheQuestion = false;
    bool boxAnswered = false;
    bool questionAfterTheBox = false;
    std::set<QWidget *> seen;
    bool keptPolling = false;
    const int rc = runEventLoop([&] {
        ModalDriver driver(
            [&](QWidget *w) {
                QMessageBox *box = newMessageBox(w, seen);
                if (!box)
                    return false;
                if (box->windowTitle() == QStringLiteral("Unsaved results")) {
                    ++questions;
                    questionAfterTheBox = boxAnswered;
                    terminalShownAtTheQuestion = terminal && terminal->isVisible() && !terminal->isHidden();
                    box->button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
                    return true;
                }
                takenWhileOpen = ofTheTerminal ? windowManagerClosesTheTerminal() : windowManagerCloses();
                QTest::qWait(200);
                endedWhileOpen = tessel_Quitting() || !terminal || tessel_TermCloseFlag;
                boxAnswered = true;
                box->accept();
                return false;
            },
            kWaitMs);
        {
            DialogParentScope parent(terminalPopup.data());
            dialogs().showInfo(QStringLiteral("OK"), QStringLiteral("Results report file saved correctly."));
        }
        LOOP_VERIFY(QTest::qWaitFor([&] { return questions == 1 || tessel_Quitting(); }, kWaitMs));
        LOOP_VERIFY(quitDecided());
        if (tessel_Quitting())
            return;
        if (ofTheTerminal && answer) {
            LOOP_VERIFY(QTest::qWaitFor([] { return !terminalPopup; }, kWaitMs));
        } else {
            const std::size_t polled = f.sim().requestCount();
            keptPolling = terminalPopup.data() == terminal.data() && terminal->isVisible() && !tessel_TermCloseFlag
                          && QTest::qWaitFor([&] { return f.sim().requestCount() >= polled + 3; }, kWaitMs);
        }
        QCoreApplication::exit(kKept);
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(takenWhileOpen, std::optional<bool>(true));
    QVERIFY(boxAnswered);
    QVERIFY(!endedWhileOpen);
    QCOMPARE(questions, 1);
    QVERIFY(questionAfterTheBox);
    QVERIFY(terminalShownAtTheQuestion);
    if (!ofTheTerminal && answer) {
        QCOMPARE(rc, 0);
        QVERIFY(workersEndWithTheProgram());
        return;
    }
    QCOMPARE(rc, kKept);
    QVERIFY(!tessel_Quitting());
    if (!(ofTheTerminal && answer))
        QVERIFY(keptPolling);
    QVERIFY(workersEndWithTheProgram());
}

void TestQuit::aCloseWhileTheQuestionIsOpenIsNoSecondClose_data()
{
    QTest::addColumn<bool>("ofTheTerminal");
    QTest::newRow("the terminal's") << true;
    QTest::newRow("the main window's") << false;
}

// The close's question is open and the close button is pressed again: nothing more is asked and
// nothing is closed; after No the terminal is on the screen, polling, and a later close asks
// again.
void TestQuit::aCloseWhileTheQuestionIsOpenIsNoSecondClose()
{
    QFETCH(bool, ofTheTerminal);
    AppFixture f;
    f.connect();
    QVERIFY(terminalWithAResult(f));
    const QPointer<QWidget> terminal = terminalPopup;
    setDialogService(std::make_shared<QtDialogService>());

    std::vector<bool> answers{false, true};   // No, then (the later close) Yes
    std::optional<bool> takenDuringTheQuestion;
    std::set<QWidget *> questions;
    bool keptPolling = false;
    std::optional<bool> laterCloseTaken;
    const auto closeItAgain = [&] {
        if (ofTheTerminal) {
            if (terminal)
                terminal->close();   // as Qt hands the window manager's request to the terminal
        } else
            closeMainWindow();
    };
    const int rc = runEventLoop([&] {
        ModalDriver driver(
            [&](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || box->windowTitle() != QStringLiteral("Unsaved results") || questions.count(box))
                    return false;
                const bool first = questions.empty();
                questions.insert(box);
                if (first) {
                    takenDuringTheQuestion = ofTheTerminal ? windowManagerClosesTheTerminal() : windowManagerCloses();
                    QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS / 2);
                }
                box->button(answers[first ? 0 : 1] ? QMessageBox::Yes : QMessageBox::No)->click();
                return !first;
            },
            kWaitMs);
        closeItAgain();
        // No: a moment later nothing more was asked, and everything is as it was.
        QTest::qWait(TESSEL_MOMENT_BETWEEN_BOXES_MS);
        const std::size_t polled = f.sim().requestCount();
        keptPolling = questions.size() == 1 && !tessel_Quitting() && terminalPopup.data() == terminal.data()
                      && terminal->isVisible() && !tessel_TermCloseFlag
                      && QTest::qWaitFor([&] { return f.sim().requestCount() >= polled + 3; }, kWaitMs);
        // A later close asks again; with no box open the terminal's is left to Qt.
        if (ofTheTerminal)
            laterCloseTaken = windowManagerClosesTheTerminal();
        closeItAgain();
        if (!tessel_Quitting())
            QCoreApplication::exit(kKept);
    });
    QCOMPARE(takenDuringTheQuestion, std::optional<bool>(true));
    QVERIFY(keptPolling);
    QCOMPARE(int(questions.size()), 2);
    if (ofTheTerminal) {
        QCOMPARE(laterCloseTaken, std::optional<bool>(false));
        QCOMPARE(rc, kKept);
        QVERIFY(QTest::qWaitFor([] { return !terminalPopup; }, kWaitMs));
    } else {
        QCOMPARE(rc, 0);
    }
    QVERIFY(workersEndWithTheProgram());
}

// The terminal's close was answered Yes; the controller is silent, so the terminal is still
// there, finishing its exchange, when the main window is closed. The Yes stands: nothing is
// asked again, and the tool ends.
void TestQuit::aYesGivenAtTheTerminalsCloseStands()
{
    AppFixture f;
    f.connect();
    QVERIFY(terminalWithAResult(f));
    f.sim().addFaultRule({sim::Fault::hold(), std::nullopt, std::nullopt, sim::FaultRule::ALWAYS});
    QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    f.dialogs().clear();
    f.dialogs().queueAnswer(true);
    terminalPopup->close();
    QCOMPARE(questionsAsked(f.dialogs()), 1);
    QVERIFY(terminalPopup && tessel_TerminalWorkerRunning);

    const int rc = runEventLoop([] {
        closeMainWindow();
        if (!tessel_Quitting())
            QCoreApplication::exit(kKept);
    });
    QCOMPARE(questionsAsked(f.dialogs()), 1);
    QCOMPARE(rc, 0);
    QVERIFY(workersEndWithTheProgram());
    QCOMPARE(questionsAsked(f.dialogs()), 1);
}

void TestQuit::resultsComeInWhileTheQuitAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes gives up what was counted when answered") << true;
    QTest::newRow("no keeps it") << false;
}

// While the quit's "Unsaved results" question is open the terminal goes on polling, and takes
// the result the controller hands over meanwhile: the controller holds one result at a time, and
// the next would replace it. The answer covers every result listed when it is given: Yes ends the
// tool without a second question, No keeps the tool with the result in.
void TestQuit::resultsComeInWhileTheQuitAsks()
{
    QFETCH(bool, answer);
    AppFixture f;
    f.connect();
    QVERIFY(terminalWithAResult(f));
    f.dialogs().clear();
    f.dialogs().queueAnswer(answer);
    bool takenWhileOpen = false;
    f.dialogs().setWhileBoxOpen([&](const ScriptedDialogService::Call &call) {
        if (call.kind != Kind::YesNo)
            return;
        f.sim().queueResult(sim::generatedResult(2, std::chrono::system_clock::now()));
        takenWhileOpen = QTest::qWaitFor([] { return withCurves() == 2; }, kWaitMs) && f.sim().queuedResults() == 0;
    });
    const auto unhooked = qScopeGuard([&f] { f.dialogs().setWhileBoxOpen(nullptr); });

    const int rc = runEventLoop([&] {
        closeMainWindow();
        if (!tessel_Quitting())
            QCoreApplication::exit(kKept);
    });
    QVERIFY(takenWhileOpen);
    QCOMPARE(questionsAsked(f.dialogs()), 1);
    QCOMPARE(rc, answer ? 0 : kKept);
    QCOMPARE(withCurves(), 2);
    QVERIFY(workersEndWithTheProgram());
}

void TestQuit::oneQuestionWhileTheTerminalIsClosing_data()
{
    QTest::addColumn<bool>("quit");   // the answer to the quit's question
    QTest::newRow("quit answered yes") << true;
    QTest::newRow("quit answered no") << false;
}

// The terminal is closed with nothing unsaved, so nothing is asked, but a result is under way:
// the worker lists it and reads its curves before it ends. The main window is closed meanwhile
// and asks about that result. Only one "Unsaved results" box is ever open: the worker, done
// with the curves, waits for the quit's answer. Yes ends the tool with no second question; No
// keeps it, and then the terminal's close asks its own question (answered Yes: the terminal
// goes, the tool runs on). Real boxes, as the user sees them.
void TestQuit::oneQuestionWhileTheTerminalIsClosing()
{
    QFETCH(bool, quit);
    AppFixture f;
    f.connect();
    setDialogService(std::make_shared<QtDialogService>());
    tessel_OpenTerminalPopup();
    QVERIFY(QTest::qWaitFor([&] { return f.sim().requestCount() >= 5; }, kWaitMs));

    // Nothing in this test waits for a time-out: every held reply is let go by the test.
    tessel_InterfGui->link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    // The read of the result flag that takes the result is held, and so is the result's first
    // curve read after it.
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    f.sim().queueResult(sim::generatedResult(1, std::chrono::system_clock::now()));
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::TORQUE_TIME_START, 1});
    f.sim().releaseHeldReply();
    QVERIFY(QTest::qWaitFor([&] { return f.sim().queuedResults() == 0 && f.sim().heldReplies() > 0; }, kWaitMs));
    {
        // The worker goes on to the result's curves and asks nothing yet. A box that comes
        // anyway (a worker that gave the result up) is answered No at once, so that the test
        // fails on it instead of waiting for an answer nobody gives.
        bool boxBeforeTheQuit = false;
        ModalDriver noBoxYet([&boxBeforeTheQuit](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                boxBeforeTheQuit = true;
                box->button(QMessageBox::No)->click();
            }
            return false;
        }, kWaitMs);
        terminalPopup->close();   // nothing unsaved yet: no question
        QVERIFY(tessel_TermCloseFlag);
        f.sim().releaseHeldReply();
        QVERIFY(QTest::qWaitFor([&] {
            std::lock_guard lock(tessel_ResultsLock);
            return boxBeforeTheQuit || (tessel_Results.history.resultCount() == 1 && f.sim().heldReplies() > 0);
        }, kWaitMs));
        QVERIFY(!boxBeforeTheQuit);
    }

    std::set<QWidget *> boxes;
    QWidget *quitBox = nullptr;
    int mostOpenAtOnce = 0;
    QStringList answered;
    bool curvesInWhileAsked = false;
    bool terminalWent = false;
    QElapsedTimer sinceCurves;
    QElapsedTimer sinceRelease;
    const int rc = runEventLoop([&] {
        ModalDriver driver([&](QWidget *w) {
            int open = 0;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox *>(top) && top->isVisible())
                    ++open;
            mostOpenAtOnce = std::max(mostOpenAtOnce, open);
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return false;
            boxes.insert(box);
            if (!quitBox)
                quitBox = box;
            if (box == quitBox && answered.isEmpty()) {
                // The quit's question: the curves come in while it is open, and the worker,
                // done with them, has long had the time to ask its own. Curves that do not come
                // long after their reply was let go will not come: the question is answered at
                // once, and the test fails on them rather than waiting out every bound.
                if (f.sim().heldReplies() > 0) {
                    f.sim().releaseHeldReply();
                    sinceRelease.start();
                }
                if (withCurves() == 0 && sinceRelease.isValid() && sinceRelease.elapsed() < kWaitMs)
                    return false;
                if (withCurves() > 0) {
                    if (!sinceCurves.isValid())
                        sinceCurves.start();
                    if (sinceCurves.elapsed() < 1000)
                        return false;
                    curvesInWhileAsked = true;
                }
            }
            const bool yes = answered.isEmpty() ? quit : true;
            answered << box->windowTitle();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            return quit || answered.size() == 2;
        }, 3 * kWaitMs);
        // The close's decision, however it comes (it looks again after a Yes while a read of the
        // result flag is under way).
        if (tessel_MainWindowCloseRequested())
            return;
        if (quit && QTest::qWaitFor([&] { return tessel_Quitting() || answered.size() > 1; }, 3 * kWaitMs)
            && tessel_Quitting())
            return;
        // The tool runs on; the terminal's own question comes, then the terminal goes.
        terminalWent = QTest::qWaitFor([&] { return answered.size() == 2 && !terminalPopup; }, 3 * kWaitMs);
        QCoreApplication::exit(kKept);
    });
    QCOMPARE(mostOpenAtOnce, 1);
    QVERIFY(curvesInWhileAsked);
    if (quit) {
        QCOMPARE(rc, 0);
        QCOMPARE(answered, QStringList{QStringLiteral("Unsaved results")});
        QVERIFY(workersEndWithTheProgram());
    } else {
        QCOMPARE(rc, kKept);
        QCOMPARE(answered, (QStringList{QStringLiteral("Unsaved results"), QStringLiteral("Unsaved results")}));
        QVERIFY(terminalWent);
        QVERIFY(tessel_Root->isVisible());
        QVERIFY(QTest::qWaitFor([] { return !tessel_TerminalWorkerRunning; }, kWaitMs));
    }
    QCOMPARE(int(boxes.size()), answered.size());
}

QTEST_MAIN(TestQuit)

// The main window's close awaits the controller's reply to the result flag, and meanwhile a box
// opens all the same: the terminal's own close question. While that question is open a result's
// autosave fails and its box is due. The question is answered No while the reply is still on its
// way: the box keeps waiting, and once the reply is in the main window's close goes on to its own
// question; the box comes after it. Real boxes.
void TestQuit::aBoxMetWhileTheCloseAwaitsTheFlagComesBeforeItsQuestion()
{
    AppFixture f;
    f.connect();
    QVERIFY(terminalWithAResult(f));
    const QPointer<QWidget> terminal = terminalPopup;
    tessel_InterfGui->link().setDeadlines({60000, 60000, interface_TCP_RECONNECT_PAUSE_MS});
    f.sim().addFaultRule({sim::Fault::hold(), sim::FC_READ_INPUT_REGISTERS, sim::RESULT_READY_REGISTER, 1});
    QVERIFY(QTest::qWaitFor([&] { return f.sim().heldReplies() > 0; }, kWaitMs));
    setDialogService(std::make_shared<QtDialogService>());

    QStringList boxes;   // their titles, in the order they opened
    std::set<QWidget *> seen;
    std::atomic<bool> autosaveBoxAnswered{false};
    std::thread worker;   // the polling worker's autosave of a result, whose box is due
    const auto joined = qScopeGuard([&] {
        if (worker.joinable()) {
            (void)QTest::qWaitFor([&] { return autosaveBoxAnswered.load(); }, kWaitMs);
            worker.join();
        }
    });
    const int rc = runEventLoop([&] {
        ModalDriver driver(
            [&](QWidget *w) {
                QMessageBox *box = newMessageBox(w, seen);
                if (!box)
                    return false;
                boxes << box->windowTitle();
                if (boxes.size() == 1) {
                    // The terminal's question, over the close's wait: a result's autosave fails now.
                    worker = std::thread([&] {
                        tessel_ShowSaveBox("log failed", [] {
                            DialogParentScope parent(terminalPopup.data());
                            dialogs().showWarning(QStringLiteral("Autosave error"),
                                                  QStringLiteral("Log autosave failed. Log was saved to:\nrecovered_screwdriving_log.txt"));
                        });
                        autosaveBoxAnswered = true;
                    });
                    QTest::qWait(200);
                    // The controller's reply comes well after the question was answered: a box
                    // that were free to open would have opened by then.
                    QTimer::singleShot(TESSEL_MOMENT_BETWEEN_BOXES_MS + 500, qApp, [&f] { f.sim().releaseHeldReply(); });
                }
                if (auto *no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->accept();
                return boxes.size() == 3;
            },
            kWaitMs);
        // The terminal's close is pressed while the main window's close awaits the reply.
        QTimer::singleShot(0, qApp, [terminal] {
            const QDeadlineTimer deadline(kWaitMs);
            while (!tessel_TerminalQuitDeciding && !deadline.hasExpired())
                QTest::qWait(5);
            if (terminal)
                terminal->close();
        });
        closeMainWindow();
        if (tessel_Quitting())
            return;
        LOOP_VERIFY(QTest::qWaitFor([&] { return boxes.size() == 3; }, kWaitMs));
        QCoreApplication::exit(kKept);
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(boxes, (QStringList{QStringLiteral("Unsaved results"), QStringLiteral("Unsaved results"),
                                 QStringLiteral("Autosave error")}));
    QCOMPARE(rc, kKept);
    QVERIFY(terminal && terminal->isVisible());
    QVERIFY(workersEndWithTheProgram());
}

#include "tst_quit.moc"
