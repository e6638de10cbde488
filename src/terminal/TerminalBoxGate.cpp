#include "terminal/TerminalBoxGate.h"

#include "core/GuiBridge.h"
#include "terminal/CloseQuestion.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace {

// How often a box or a kept close that waits looks again.
constexpr int TESSEL_BOX_CHECK_MS = 20;

using Clock = std::chrono::steady_clock;

std::atomic<int> choosersOpen{0};
std::atomic<bool> closeKept{false};
tessel_KeptCloseOf keptCloseOf = tessel_KeptCloseOf::Terminal;   // GUI thread
std::atomic<int> boxesOpen{0};   // boxes of the saves open now
std::atomic<int> handedOver{0};   // boxes a worker handed over, not kept yet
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
std::vector<std::string> openBoxTexts;   // the boxes of the saves open now, innermost last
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

void showNow(const std::string &text, const std::function<void()> &showBox)
{
    ++boxesOpen;
    openBoxTexts.push_back(text);
    try {
        showBox();
    } catch (const std::exception &e) {
        std::cerr << "Exception in a terminal box: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "Exception in a terminal box\n";
    }
    openBoxTexts.pop_back();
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
    showNow(box.text, box.show);
    schedulePump(TESSEL_BOX_CHECK_MS);
}

void schedulePump(int ms)
{
    if (pumpScheduled || !qApp)
        return;
    pumpScheduled = true;
    QTimer::singleShot(ms, qApp, pump);
}

// One box of a text is open or waits at a time: what it says is said once.
void keep(const std::string &text, const std::function<void()> &showBox)
{
    const bool saidAlready =
        std::any_of(keptBoxes.begin(), keptBoxes.end(), [&](const KeptBox &box) { return box.text == text; })
        || std::find(openBoxTexts.begin(), openBoxTexts.end(), text) != openBoxTexts.end();
    if (saidAlready)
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
            showNow(text, showBox);
        else
            keep(text, showBox);
        return true;
    }
    // The worker goes on polling; the box comes when the GUI thread may show it. It counts as
    // handed over until it is kept, or dropped with the bridge's end.
    struct HandedOver {
        HandedOver() { ++handedOver; }
        ~HandedOver() { --handedOver; }
        HandedOver(const HandedOver &) = delete;
        HandedOver &operator=(const HandedOver &) = delete;
    };
    return guibridge::post([text, showBox, counted = std::make_shared<HandedOver>()] { keep(text, showBox); });
}

bool tessel_ShowPressAnswerBox(const std::function<void()> &showBox)
{
    // A text no other box has: the boxes of the saves never hold a NUL.
    static std::atomic<unsigned long> answers{0};
    std::string text(1, '\0');
    text += std::to_string(++answers);
    return tessel_ShowSaveBox(text, showBox);
}

int tessel_KeptSaveBoxes()
{
    return static_cast<int>(keptBoxes.size()) + handedOver.load();
}
