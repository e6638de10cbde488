#pragma once
// The terminal's file writer: a test waits until what it was handed is done and every box it
// handed over has been shown, the GUI thread running meanwhile.

#include "core/GuiBridge.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalFiles.h"
#include "terminal/gui/LogCommands.h"

#include <QTest>

#include <atomic>
#include <future>
#include <memory>

// The boxes a box held back (a chooser or the close's question open) keeps are given a moment
// only: true once the writer is idle and what it posted to the GUI thread has run.
inline bool terminalFilesDone(int ms = 60000)
{
    if (!QTest::qWaitFor([] { return tessel_TerminalFilesIdle(); }, ms))
        return false;
    // Posts run in their order: once this one has run, so has every post the writer made.
    const auto posted = std::make_shared<std::atomic<bool>>(false);
    if (guibridge::post([posted] { *posted = true; }) && !QTest::qWaitFor([posted] { return posted->load(); }, ms))
        return false;
    (void)QTest::qWaitFor([] { return tessel_KeptSaveBoxes() == 0; }, 2000);
    return true;
}

// Save Log, or the Autosave Log toggle, pressed: the press returns at once and the terminal's file
// writer does the save; true once it is done and its box has come.
inline bool saveLogDone(bool fromBtnAutoSave = false)
{
    tessel_SaveStringPrint(fromBtnAutoSave);
    return terminalFilesDone();
}

inline bool logToggleDone()
{
    tessel_ToggleAutoSaveStringPrint();
    return terminalFilesDone();
}

// Keeps the terminal's file writer busy with work of its own from the making (once it has begun)
// until letGo(): what is handed over meanwhile waits behind it.
class TerminalFilesHeld {
public:
    TerminalFilesHeld()
    {
        tessel_TerminalFilesDo([released = released_, holding = holding_] {
            *holding = true;
            released.wait();
        });
        began_ = QTest::qWaitFor([this] { return holding_->load(); }, 60000);
    }
    ~TerminalFilesHeld() { letGo(); }
    TerminalFilesHeld(const TerminalFilesHeld &) = delete;
    TerminalFilesHeld &operator=(const TerminalFilesHeld &) = delete;

    bool began() const { return began_; }
    void letGo()
    {
        if (!letGo_) {
            letGo_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::shared_ptr<std::atomic<bool>> holding_ = std::make_shared<std::atomic<bool>>(false);
    bool began_ = false;
    bool letGo_ = false;
};
