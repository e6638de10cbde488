#include "terminal/TerminalBoxGate.h"

#include "core/GuiBridge.h"
#include "terminal/CloseQuestion.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>

namespace {

// How often a box or a kept close that waits looks again.
constexpr int TESSEL_BOX_CHECK_MS = 20;

using Clock = std::chrono::steady_clock;

std::atomic<int> choosersOpen{0};
std::atomic<bool> closeKept{false};
tessel_KeptCloseOf keptCloseOf = tessel_KeptCloseOf::Terminal;   // GUI thread
std::atomic<int> boxesOpen{0};   // boxes of the saves open now
std::atomic<int> closesUnderWay{0};
// When the last box of the saves was answered: the next one waits a moment after it.
std::atomic<Clock::rep> lastBoxAnswered{0};

// GUI thread only.
std::function<bool()> keptCloseBoxOpen;
std::function<void()> keptCloseRun;
struct KeptBox {
    std::string text;
    std::function<void()> show;
};
std::deque<KeptBox> keptBoxes;
bool pumpScheduled = false;

Clock::time_point momentAfterLastBox()
{
    return Clock::time_point(Clock::duration(lastBoxAnswered.load()))
           + std::chrono::milliseconds(TESSEL_MOMENT_BETWEEN_BOXES_MS);
}

// Nothing a box of the saves may open over, and no close waiting to come first.
bool mayOpenNow()
{
    return !tessel_CloseQuestionIsOpen() && choosersOpen.load() == 0 && !closeKept.load() && boxesOpen.load() == 0
           && closesUnderWay.load() == 0;
}

void showNow(const std::function<void()> &showBox)
{
    ++boxesOpen;
    try {
        showBox();
    } catch (const std::exception &e) {
        std::cerr << "Exception in a terminal box: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "Exception in a terminal box\n";
    }
    --boxesOpen;
    lastBoxAnswered = Clock::now().time_since_epoch().count();
}

void schedulePump(int ms);

// Shows the kept boxes one at a time, each once it may open and a moment after the one before.
void pump()
{
    pumpScheduled = false;
    if (keptBoxes.empty())
        return;
    if (!mayOpenNow() || Clock::now() < momentAfterLastBox()) {
        schedulePump(TESSEL_BOX_CHECK_MS);
        return;
    }
    const KeptBox box = std::move(keptBoxes.front());
    keptBoxes.pop_front();
    showNow(box.show);
    schedulePump(TESSEL_BOX_CHECK_MS);
}

void schedulePump(int ms)
{
    if (pumpScheduled || !qApp)
        return;
    pumpScheduled = true;
    QTimer::singleShot(ms, qApp, pump);
}

// One box of a text waits at a time: what it says is said once the chooser closes.
void keep(const std::string &text, const std::function<void()> &showBox)
{
    for (const KeptBox &box : keptBoxes)
        if (box.text == text)
            return;
    keptBoxes.push_back({text, showBox});
    schedulePump(0);
}

bool keptCloseWaits = false;   // a look for the kept close is scheduled; GUI thread

void runKeptCloseWhenNoBox()
{
    keptCloseWaits = false;
    if (!closeKept)
        return;
    if (keptCloseBoxOpen && keptCloseBoxOpen()) {
        keptCloseWaits = true;
        QTimer::singleShot(TESSEL_BOX_CHECK_MS, qApp, runKeptCloseWhenNoBox);
        return;
    }
    const std::function<void()> close = std::exchange(keptCloseRun, nullptr);
    keptCloseBoxOpen = nullptr;
    // No box comes between the kept close and its question.
    const tessel_CloseUnderWayScope underWay;
    closeKept = false;
    try {
        if (close)
            close();
    } catch (const std::exception &e) {
        std::cerr << "Exception in a kept close: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "Exception in a kept close\n";
    }
    schedulePump(0);
}

} // namespace

tessel_CloseUnderWayScope::tessel_CloseUnderWayScope()
{
    ++closesUnderWay;
}

tessel_CloseUnderWayScope::~tessel_CloseUnderWayScope()
{
    --closesUnderWay;
    schedulePump(0);
}

tessel_TerminalChooserOrAnswerScope::tessel_TerminalChooserOrAnswerScope()
{
    ++choosersOpen;
}

tessel_TerminalChooserOrAnswerScope::~tessel_TerminalChooserOrAnswerScope()
{
    --choosersOpen;
}

void tessel_KeepClose(tessel_KeptCloseOf window, std::function<bool()> boxOpen, std::function<void()> close)
{
    if (!qApp)
        return;
    // The main window's close asks about the terminal's results too: it takes the place of a
    // kept terminal close, and a terminal close keeps nothing beside it.
    if (closeKept && (keptCloseOf == tessel_KeptCloseOf::MainWindow || window == keptCloseOf))
        return;
    closeKept = true;
    keptCloseOf = window;
    keptCloseBoxOpen = std::move(boxOpen);
    keptCloseRun = std::move(close);
    if (!keptCloseWaits) {
        keptCloseWaits = true;
        QTimer::singleShot(TESSEL_BOX_CHECK_MS, qApp, runKeptCloseWhenNoBox);
    }
}

bool tessel_CloseIsKept()
{
    return closeKept.load();
}

bool tessel_CloseIsKept(tessel_KeptCloseOf window)
{
    return closeKept.load() && keptCloseOf == window;
}

bool tessel_ShowSaveBox(const std::string &text, const std::function<void()> &showBox)
{
    // With no GUI thread to look on (a program without one) the box is shown as it comes.
    if (!guibridge::isInstalled()) {
        showBox();
        return true;
    }
    if (guibridge::isGuiThread()) {
        // A box that answers what the person just did comes at once when nothing holds it back.
        if (mayOpenNow() && keptBoxes.empty())
            showNow(showBox);
        else
            keep(text, showBox);
        return true;
    }
    // A moment after the last box was answered, so that the person who answered it can reach
    // the terminal's close button before the next failing result brings its box (the polling
    // waits meanwhile, as it waits while a box is open). The program's end cuts it short.
    while (Clock::now() < momentAfterLastBox() && guibridge::isInstalled())
        std::this_thread::sleep_for(std::min<Clock::duration>(momentAfterLastBox() - Clock::now(),
                                                               std::chrono::milliseconds(TESSEL_BOX_CHECK_MS)));
    // Decided on the GUI thread, where the question, the choosers and the kept close open: none
    // can open between the look and the box.
    enum class Done { Not, Shown, Kept };
    for (;;) {
        Done done = Done::Not;
        const bool ran = guibridge::invoke([&] {
            // A chooser: the box waits for it without holding up the polling, behind any kept before.
            if (choosersOpen.load() > 0 || !keptBoxes.empty()) {
                keep(text, showBox);
                done = Done::Kept;
                return;
            }
            if (!mayOpenNow())
                return;
            done = Done::Shown;
            showNow(showBox);
        });
        if (!ran)
            return false;
        if (done != Done::Not)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(TESSEL_BOX_CHECK_MS));
    }
}
