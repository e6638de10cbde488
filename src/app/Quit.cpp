#include "app/Quit.h"

#include "charts/gui/ChartWindow.h"
#include "core/Guarded.h"
#include "terminal/CloseQuestion.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/gui/TerminalClose.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Read by the transfer workers: once it is set they send nothing more.
std::atomic<bool> quitting{false};
// A close request is asking its question: a second one meanwhile is dropped.
bool requestUnderWay = false;

// How soon a close that awaits the reply of a read of the result flag looks again.
constexpr int TESSEL_CLOSE_LOOKS_AGAIN_MS = 10;

// A message box, question, prompt or file chooser is open (it is modal): a close request of the
// main window is dropped, or kept, until it is answered.
bool boxOpen()
{
    return tessel_BoxOpen();
}

// The main window's close event: from the window manager while nothing blocks the main window,
// or from a call of close().
class MainWindowClose : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || watched != parent())
            return false;
        bool ends = false;
        runGuarded("quit", [&] { ends = tessel_MainWindowCloseRequested(); });
        if (ends)
            return false;
        event->ignore();
        return true;
    }
};

class X11CloseFilter : public QAbstractNativeEventFilter {
public:
    explicit X11CloseFilter(tessel_X11CloseRequests requests) : requests_(std::move(requests)) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        bool taken = false;
        runGuarded("quit", [&] { taken = requests_.take(message); });
        return taken;
    }

private:
    tessel_X11CloseRequests requests_;
};

std::unique_ptr<X11CloseFilter> x11Filter;
std::unique_ptr<X11CloseFilter> x11TerminalFilter;

// The terminal's close pressed while a box is open is kept and comes once no box is open, as a
// press of its close button would; pressed while the close's question is open it is no second
// close, as one question is open at a time. Otherwise (nothing blocks the terminal) Qt hands it
// to the terminal's own close handler.
bool terminalCloseRequest()
{
    if (tessel_CloseQuestionIsOpen())
        return true;
    if (!boxOpen())
        return false;
    tessel_KeepClose(tessel_KeptCloseOf::Terminal, boxOpen,
                     [] { runGuarded("closeTerminalPopup", tessel_CloseTerminalAsItsButtonDoes); });
    return true;
}

void mainWindowCloseFromTheEventLoop()
{
    runGuarded("quit", [] { tessel_MainWindowCloseRequested(); });
}

// The close awaiting the reply of a read of the result flag looks again. Meanwhile it is under
// way: a second close is none. A press made meanwhile that opened a box has the close kept
// until the box is answered, the polling reading on.
void closeLooksAgain()
{
    requestUnderWay = false;
    if (quitting)
        return;
    if (boxOpen()) {
        runGuarded("quit", tessel_TerminalQuitUndecided);
        tessel_KeepClose(tessel_KeptCloseOf::MainWindow, boxOpen, mainWindowCloseFromTheEventLoop);
        return;
    }
    mainWindowCloseFromTheEventLoop();
}

std::uint32_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// On X11 the window manager's close request reaches the tool before Qt, which drops it while a
// modal window blocks the main window.
void installX11CloseRequests(QWidget *root)
{
    for (std::unique_ptr<X11CloseFilter> *filter : {&x11Filter, &x11TerminalFilter}) {
        if (*filter) {
            QCoreApplication::instance()->removeNativeEventFilter(filter->get());
            filter->reset();
        }
    }
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const std::uint32_t wmProtocols = internAtom(connection, "WM_PROTOCOLS");
    const std::uint32_t wmDeleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    if (wmProtocols == XCB_ATOM_NONE || wmDeleteWindow == XCB_ATOM_NONE)
        return;
    const QPointer<QWidget> window = root;
    x11Filter = std::make_unique<X11CloseFilter>(tessel_X11CloseRequests(
        [window]() -> std::uint32_t { return window ? static_cast<std::uint32_t>(window->winId()) : 0; },
        wmProtocols, wmDeleteWindow));
    app->installNativeEventFilter(x11Filter.get());
    x11TerminalFilter = std::make_unique<X11CloseFilter>(tessel_X11CloseRequests::ofTheTerminal(
        []() -> std::uint32_t { return terminalPopup ? static_cast<std::uint32_t>(terminalPopup->internalWinId()) : 0; },
        wmProtocols, wmDeleteWindow));
    app->installNativeEventFilter(x11TerminalFilter.get());
}

} // namespace

tessel_X11CloseRequests::tessel_X11CloseRequests(std::function<std::uint32_t()> window,
                                                 std::uint32_t wmProtocols, std::uint32_t wmDeleteWindow,
                                                 std::function<bool()> handle)
    : window_(std::move(window)), wmProtocols_(wmProtocols), wmDeleteWindow_(wmDeleteWindow),
      handle_(std::move(handle))
{
}

tessel_X11CloseRequests tessel_X11CloseRequests::ofTheTerminal(std::function<std::uint32_t()> window,
                                                               std::uint32_t wmProtocols, std::uint32_t wmDeleteWindow)
{
    return tessel_X11CloseRequests(std::move(window), wmProtocols, wmDeleteWindow, terminalCloseRequest);
}

bool tessel_X11CloseRequests::take(const void *xcbEvent) const
{
    const auto *generic = static_cast<const xcb_generic_event_t *>(xcbEvent);
    if (!generic || (generic->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *message = static_cast<const xcb_client_message_event_t *>(xcbEvent);
    if (message->format != 32 || message->type != wmProtocols_ || message->data.data32[0] != wmDeleteWindow_)
        return false;
    const std::uint32_t window = window_ ? window_() : 0;
    if (window == 0 || message->window != window)
        return false;
    if (handle_)
        return handle_();
    if (boxOpen()) {
        // The close's own question: no second close.
        if (requestUnderWay || tessel_CloseQuestionIsOpen())
            return true;
        // Kept, as the person pressed it: the question (or the quit) comes once the box is
        // answered, before any further box of the terminal's saves.
        tessel_KeepClose(tessel_KeptCloseOf::MainWindow, boxOpen, mainWindowCloseFromTheEventLoop);
        return true;
    }
    // Not from inside the native event's handling: the question opens a box of its own.
    QTimer::singleShot(0, qApp, mainWindowCloseFromTheEventLoop);
    return true;
}

void tessel_InstallQuit(QWidget *root)
{
    quitting = false;
    requestUnderWay = false;
    // Only the main window's close ends the tool; the terminal and the chart window are not
    // what keeps it running, and neither is any window that ignores its own close.
    QApplication::setQuitOnLastWindowClosed(false);
    root->installEventFilter(new MainWindowClose(root));
    installX11CloseRequests(root);
}

bool tessel_MainWindowCloseRequested()
{
    if (quitting)
        return true;
    if (requestUnderWay || boxOpen())
        return false;
    requestUnderWay = true;
    tessel_QuitAnswer answer = tessel_QuitAnswer::Stay;
    runGuarded("quit", [&] { answer = tessel_TerminalMayQuit(); });
    if (answer == tessel_QuitAnswer::AfterTheFlagRead) {
        QTimer::singleShot(TESSEL_CLOSE_LOOKS_AGAIN_MS, qApp, closeLooksAgain);
        return false;
    }
    requestUnderWay = false;
    if (answer == tessel_QuitAnswer::OnceTheBoxIsAnswered)
        tessel_KeepClose(tessel_KeptCloseOf::MainWindow, boxOpen, mainWindowCloseFromTheEventLoop);
    if (answer != tessel_QuitAnswer::Quit)
        return false;
    tessel_Quit();
    return true;
}

void tessel_Quit()
{
    if (quitting)
        return;
    quitting = true;
    runGuarded("quit", tessel_TerminalQuit);
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
    // Every event loop returns, a box's included; nothing can cancel it.
    QCoreApplication::exit(0);
}

bool tessel_Quitting()
{
    return quitting;
}
