#pragma once
// The terminal's six remote-control buttons and the worker's remote-control section.
//
// The buttons have no commands. The GUI thread tracks which of them the user holds down with
// the mouse, and the polling worker, at the end of every completed pass, writes the
// controller's remote-control coils from that: LEVER, REVERSE and STOP drive the screwdriver
// motor (Ethernet only), ESC, OK and RESET stand in for the controller's keys (either link).
//
// Held means pressed on the button: the hold starts with a mouse press on it and ends with
// the release, with the pointer leaving the button, with the window being blocked by a modal
// box, and with any box the section itself shows. A button whose release went to a box would
// otherwise stay held, and a held LEVER runs the motor on every pass.
//
// STOP is also a latch that each press on it toggles; it lasts for the program's run, across
// openings of the terminal.
#include <atomic>

#include "terminal/gui/TerminalCycle.h"

class QWidget;
namespace tk {
struct Event;
}

// Data byte of the motor block (coils 32..37).
inline constexpr int TESSEL_REMOTE_MOTOR_NONE = 0;
inline constexpr int TESSEL_REMOTE_MOTOR_LEVER = 1;
inline constexpr int TESSEL_REMOTE_MOTOR_REVERSE = 2;
inline constexpr int TESSEL_REMOTE_MOTOR_STOP = 4;
// Data byte of the key block (coils 35..37).
inline constexpr int TESSEL_REMOTE_KEY_ESC = 1;
inline constexpr int TESSEL_REMOTE_KEY_OK = 2;
inline constexpr int TESSEL_REMOTE_KEY_RESET = 4;

inline constexpr const char *TESSEL_REMOTE_SERIAL_TITLE = "Error";
inline constexpr const char *TESSEL_REMOTE_SERIAL_TEXT =
    "Remote Controls are unavailable on Usb-Serial Interface, please switch to Ethernet Interface.";
inline constexpr const char *TESSEL_REMOTE_WARNING_TITLE = "WARNING";
inline constexpr const char *TESSEL_REMOTE_WARNING_TEXT =
    "Stop!\nThe LEVER and START buttons will start the NXD screwdriver motor.\n"
    "Please review the NXD manual and all safety precautions before operating the screwdriver.\n"
    "Please make sure that someone or a reaction arm is holding the screwdriver.\n"
    "This message will not appear again.";
inline constexpr const char *TESSEL_REMOTE_INTERRUPTED_TITLE = "Error";
inline constexpr const char *TESSEL_REMOTE_INTERRUPTED_TEXT = "Ethernet connection interrupted.";

// The STOP latch: 0 released, 1 latched. Written only on the GUI thread (a press on STOP),
// read by the GUI thread and the worker.
extern std::atomic<int> tessel_RemoteStopLatch;

// Builds the six buttons in the window's "remoteFrame" into tessel_RemoteCtrlsWdgs: LEVER,
// REVERSE, STOP down the left column, ESC, OK, RESET down the right one. GUI thread.
void tessel_BuildRemoteCtrls(QWidget *remoteFrame);

// Press on STOP: toggles the latch (0 becomes 1, anything else 0) and colours STOP red while
// latched, blue while released. Runs before the press counts as a hold. GUI thread.
void tessel_StopMotorCB(const tk::Event &event);

// Whether the user holds the remote button of that row (tessel_RemoteLeverInd, ...). Any thread.
bool tessel_RemoteCtrlHeld(int index);

// The data byte of the motor block: STOP when latched, else (STOP shown released) LEVER,
// REVERSE or none, as held. Any thread.
int tessel_ManageRemoteCtrls();

// The section at the end of every completed pass, on the worker's thread. Returns false when a
// write raised: the box has been shown, the link re-scanned, and the next pass starts at once.
bool tessel_RemoteCtrlsSection(tessel_TerminalCycle &cycle);
