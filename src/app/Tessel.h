#pragma once
// The main module: transfer constants, the program's identity, and the objects and windows
// that every operation started from the main window shares.
//
// Thread rules. The windows and the shared objects are created and changed on the GUI thread
// only. A worker never holds a widget: it reaches the current progress window through a
// tessel_WindowRef, whose window pointer only the GUI thread reads, by way of the GUI bridge.

#include "link/Mb.h"

#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class interface_InterfaceGui;
class tessel_ProgramEditor;

// ---- transfer constants -------------------------------------------------------------------

inline constexpr double tessel_RtuSleep = 0.012;   // seconds after each exchange, serial
inline constexpr double tessel_TcpSleep = 0.01;    // seconds after each exchange, TCP
inline constexpr int tessel_ERRMAX = 4;            // bad replies allowed in one transaction
inline constexpr int tessel_TRYMAX = 3;            // reconnections after a lost link
inline constexpr double tessel_TRYSLEEP = 0.02;    // seconds before each reconnection
inline constexpr int QTU_1A_KEYCODE_v36 = 10;
inline constexpr int QTU_1_KEYCODE_v36 = 9;
inline constexpr int tessel_RTU_ADDR = 55;         // unit address of every request
inline constexpr bool TESSEL_LOG_ACTIVE = false;

// Which tool version serves which controller firmware, appended to the compatibility messages.
extern const QString TESSEL_VERSIONS_STRING;

extern const QString tessel_Version;   // "1.7.1"
extern const QString tessel_Title;     // "Tessel V1.7.1"

// ---- windows that outlive their widgets ----------------------------------------------------

// The modal window opened last (`popup`) and the bar of the current transfer (`progress`).
// The reference stays after its window is destroyed, until the next window replaces it; it
// then points at nothing, and closing it again does nothing.
class tessel_WindowRef {
public:
    explicit tessel_WindowRef(QWidget *window) : window_(window) {}
    // GUI thread only.
    QWidget *window() const { return window_.data(); }
    bool destroyed() const { return window_.isNull(); }
    // Destroys the window if it still exists; any thread (runs on the GUI thread). False when
    // the GUI bridge no longer takes calls.
    bool destroy();

private:
    QPointer<QWidget> window_;
};

// The progress bar of a transfer window. The worker keeps its own count here (a complete
// download counts 74 against a maximum of 73); the bar shows it capped at its maximum.
class tessel_ProgressRef {
public:
    tessel_ProgressRef(QProgressBar *bar, int maximum);
    int maximum() const { return maximum_; }
    int value() const { return value_.load(); }
    // Sets the count and shows it on the bar, if the bar still exists; any thread. False when
    // the GUI bridge no longer takes calls (the program is ending).
    bool setValue(int value);
    QProgressBar *bar() const { return bar_.data(); }   // GUI thread only
    // The two halves of setValue, for a caller already on its way to the GUI thread: keep the
    // count (any thread), then show it (GUI thread).
    void record(int value) { value_ = value; }
    void show();

private:
    QPointer<QProgressBar> bar_;
    const int maximum_;
    std::atomic<int> value_{0};
};

extern std::shared_ptr<tessel_WindowRef> popup;
extern std::shared_ptr<tessel_ProgressRef> progress;
extern QPointer<QWidget> tessel_Opts;   // the general-settings window opened last, with its editor
extern QPointer<QWidget> tessel_Seqs;   // the sequence-settings window opened last, with its editor

// Destroys the window in `popup`, if any, ignoring every error; `popup` keeps its value.
void closePopup();

// ---- shared objects -------------------------------------------------------------------------

extern QPointer<QWidget> tessel_Root;
extern tessel_ProgramEditor *tessel_ProgGui;
extern interface_InterfaceGui *tessel_InterfGui;
extern mb_MbClass tessel_MbObj;

// ---- workers ---------------------------------------------------------------------------------

// Starts a transfer worker. Nothing waits for it while the program runs; at exit,
// tessel_JoinWorkers() waits for every worker after the GUI bridge has been shut down (their
// next bridge call fails and they end).
void tessel_StartWorker(std::function<void()> body);
void tessel_JoinWorkers();
// Workers that have not ended yet.
int tessel_ActiveWorkers();
