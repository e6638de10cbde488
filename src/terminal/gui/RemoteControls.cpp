#include "terminal/gui/RemoteControls.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include "core/ColourNames.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "terminal/TerminalRegs.h"
#include "terminal/gui/TerminalState.h"
#include "widgets/TkWidgets.h"

std::atomic<int> tessel_RemoteStopLatch{0};

namespace {

constexpr int kRemoteButtons = 6;

// Whether each button is held now; set and cleared on the GUI thread, read by the worker.
std::array<std::atomic<bool>, kRemoteButtons> g_held{};
// Buttons of an earlier opening may still report in while they go away; only the buttons of
// the latest build change the flags. GUI thread only.
unsigned g_buildGeneration = 0;

bool validIndex(int index)
{
    return index >= 0 && index < kRemoteButtons;
}

QWidget *remoteButton(int index)
{
    if (index < 0 || std::size_t(index) >= tessel_RemoteCtrlsWdgs.size())
        return nullptr;
    return tessel_RemoteCtrlsWdgs[std::size_t(index)].data();
}

// GUI thread: every hold ends, and the buttons no longer look pressed.
void endHolds()
{
    for (int i = 0; i < kRemoteButtons; ++i) {
        if (!g_held[std::size_t(i)].exchange(false))
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(remoteButton(i)))
            button->setDown(false);
    }
}

// GUI thread: STOP shows the latch as it stands when this runs, so a colour the worker asked
// for a moment earlier never contradicts a press made since.
void showStopLatch()
{
    QWidget *stop = remoteButton(tessel_RemoteStopInd);
    if (!stop)
        return;
    const QString colour =
        QString::fromLatin1(tessel_RemoteStopLatch.load() == 1 ? mervantRed : mervantBlue);
    if (tk::cget(stop, QStringLiteral("bg")).toString() != colour)
        tk::configure(stop, QStringLiteral("bg"), colour);
}

// A box of the section over the terminal window. Its release would fall on the box, so a hold
// that is on when it opens ends here (a real modal box also blocks the window, which ends any
// hold made in between).
void showRemoteBox(bool warning, const char *title, const char *text)
{
    QWidget *parent = nullptr;
    if (!guibridge::invoke([&parent] {
            endHolds();
            parent = terminalPopup.data();
        })) {
        for (auto &held : g_held)
            held = false;
    }
    DialogParentScope scope(parent);
    if (warning)
        dialogs().showWarning(QString::fromUtf8(title), QString::fromUtf8(text));
    else
        dialogs().showError(QString::fromUtf8(title), QString::fromUtf8(text));
}

// Writes one remote-control block. False when the exchange raised: the box has been shown and
// the link re-scanned. The acknowledgement carries nothing the terminal uses, so a bad one is
// neither reported nor repeated.
bool writeRemoteBlock(tessel_TerminalCycle &cycle, const tessel_TerminalBlock &block, int value)
{
    const std::uint8_t data[1] = {std::uint8_t(value)};
    const tessel_TerminalRequest request =
        tessel_buildTerminalRequest(*cycle.mb, cycle.modbusType, block, data);
    try {
        cycle.exchange(request.frame.aduBuf, request.expectedBytes);
    } catch (const std::exception &) {
        showRemoteBox(false, TESSEL_REMOTE_INTERRUPTED_TITLE, TESSEL_REMOTE_INTERRUPTED_TEXT);
        if (cycle.rescan)
            cycle.rescan();
        return false;
    }
    return true;
}

// Follows one button's hold on the GUI thread.
class HoldWatcher : public QObject {
public:
    HoldWatcher(QAbstractButton *button, int index, unsigned generation)
        : QObject(button), button_(button), index_(index), generation_(generation)
    {
        // pressed() and released() follow the button's down state: a press on it, the
        // release, and the pointer leaving it while the mouse button is still down.
        connect(button, &QAbstractButton::pressed, this, [this] { set(true); });
        connect(button, &QAbstractButton::released, this, [this] { set(false); });
        button->installEventFilter(this);
    }
    ~HoldWatcher() override { set(false); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A modal box over the window takes the release for itself, and a hidden button gets
        // none. A button on its way out is no longer a QAbstractButton and is left alone.
        const QEvent::Type type = event->type();
        if (type != QEvent::WindowBlocked && type != QEvent::Hide)
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && button == button_) {
            if (button->isDown())
                button->setDown(false);
            set(false);
        }
        return false;
    }

private:
    void set(bool held)
    {
        if (generation_ == g_buildGeneration)
            g_held[std::size_t(index_)] = held;
    }

    QAbstractButton *button_;
    int index_;
    unsigned generation_;
};

} // namespace

void tessel_BuildRemoteCtrls(QWidget *remoteFrame)
{
    ++g_buildGeneration;
    for (auto &held : g_held)
        held = false;
    tessel_RemoteCtrlsWdgs.clear();

    QGridLayout *grid = tk::gridOf(remoteFrame);
    const int count = std::min<int>(tessel_NRemoteCtrls, int(tessel_RemoteCtrlsGraphic.size()));
    const int half = tessel_NRemoteCtrls / 2;
    const QString white = QString::fromLatin1(mervantWhite);
    for (int i = 0; i < count && i < kRemoteButtons; ++i) {
        const tessel_RemoteCtrlGraphic &row = tessel_RemoteCtrlsGraphic[std::size_t(i)];
        auto *button = new TkButton(remoteFrame);
        button->setObjectName(row.widgetName);
        button->setText(row.text);
        button->setFont(tk::font(QStringLiteral("Calibri 11"), button->font()));
        // Only the mouse holds a remote button: the space bar must not run the motor.
        button->setFocusPolicy(Qt::NoFocus);
        tk::configure(button, {{QStringLiteral("bg"), row.colour},
                               {QStringLiteral("activebackground"), row.activeColour},
                               {QStringLiteral("fg"), white},
                               {QStringLiteral("activeforeground"), white},
                               {QStringLiteral("disabledforeground"), white}});
        button->setRequestedSize(tk::charsWidth(button->font(), 8) + 8, 0);
        if (i < half)
            tk::grid(grid, button, i, 0, 1, 1, QString(), 5, 10);
        else
            tk::grid(grid, button, i - half, 1, 1, 1, QString(), 5, 10);
        tessel_RemoteCtrlsWdgs.push_back(button);
        new HoldWatcher(button, i, g_buildGeneration);
    }
    // Bound after the watcher, but a binding runs before the button's own press handling: the
    // latch has toggled by the time STOP counts as held.
    if (QWidget *stop = remoteButton(tessel_RemoteStopInd))
        tk::bind(stop, QStringLiteral("<Button-1>"), tessel_StopMotorCB);
}

void tessel_StopMotorCB(const tk::Event &)
{
    tessel_RemoteStopLatch.store(tessel_RemoteStopLatch.load() == 0 ? 1 : 0);
    showStopLatch();
}

bool tessel_RemoteCtrlHeld(int index)
{
    return validIndex(index) && g_held[std::size_t(index)].load();
}

int tessel_ManageRemoteCtrls()
{
    if (tessel_RemoteStopLatch.load() == 1)
        return TESSEL_REMOTE_MOTOR_STOP;
    guibridge::post(showStopLatch);
    if (tessel_RemoteCtrlHeld(tessel_RemoteLeverInd))
        return TESSEL_REMOTE_MOTOR_LEVER;
    if (tessel_RemoteCtrlHeld(tessel_RemoteRevInd))
        return TESSEL_REMOTE_MOTOR_REVERSE;
    return TESSEL_REMOTE_MOTOR_NONE;
}

bool tessel_RemoteCtrlsSection(tessel_TerminalCycle &cycle)
{
    if (tessel_RemoteStopLatch.load() == 1)
        guibridge::post(showStopLatch);

    // Motor: written only while one of its buttons is held; releasing LEVER or REVERSE sends
    // nothing, and the controller decides what its coils do between writes.
    const bool lever = tessel_RemoteCtrlHeld(tessel_RemoteLeverInd);
    const bool reverse = tessel_RemoteCtrlHeld(tessel_RemoteRevInd);
    const bool stop = tessel_RemoteCtrlHeld(tessel_RemoteStopInd);
    if (lever || reverse || stop) {
        if (cycle.modbusType == mb_MB_TYPE_RTU) {
            showRemoteBox(false, TESSEL_REMOTE_SERIAL_TITLE, TESSEL_REMOTE_SERIAL_TEXT);
        } else if ((lever || reverse) && show_remoteCtrl_warning.load()) {
            showRemoteBox(true, TESSEL_REMOTE_WARNING_TITLE, TESSEL_REMOTE_WARNING_TEXT);
            show_remoteCtrl_warning = false;
        } else if (!writeRemoteBlock(cycle, TESSEL_TERMINAL_BLOCK_REMOTE_MOTOR, tessel_ManageRemoteCtrls())) {
            return false;
        }
    }

    // Keys: one write per press, however many passes the press lasts.
    const bool esc = tessel_RemoteCtrlHeld(tessel_RemoteEscInd);
    const bool ok = tessel_RemoteCtrlHeld(tessel_RemoteOkInd);
    const bool reset = tessel_RemoteCtrlHeld(tessel_RemoteResetInd);
    if (!(esc || ok || reset)) {
        cycle.oneShot = true;
        return true;
    }
    if (!cycle.oneShot)
        return true;
    cycle.oneShot = false;
    const int key = esc ? TESSEL_REMOTE_KEY_ESC : ok ? TESSEL_REMOTE_KEY_OK : TESSEL_REMOTE_KEY_RESET;
    return writeRemoteBlock(cycle, TESSEL_TERMINAL_BLOCK_REMOTE_KEYS, key);
}
