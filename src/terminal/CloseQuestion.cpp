#include "terminal/CloseQuestion.h"

#include "core/GuiBridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// How often a box held back looks whether the question has been answered.
constexpr int TESSEL_QUESTION_CHECK_MS = 20;

std::atomic<int> questionsOpen{0};

using Clock = std::chrono::steady_clock;
// When the last box a worker showed was answered: the next one waits a moment after it.
std::atomic<Clock::rep> lastWorkerBoxAnswered{0};

void showOnGuiThreadWhenAnswered(std::function<void()> showBox)
{
    if (questionsOpen.load() == 0 || !qApp) {
        showBox();
        return;
    }
    QTimer::singleShot(TESSEL_QUESTION_CHECK_MS, qApp,
                       [showBox = std::move(showBox)]() mutable { showOnGuiThreadWhenAnswered(std::move(showBox)); });
}

} // namespace

tessel_CloseQuestionOpen::tessel_CloseQuestionOpen()
{
    ++questionsOpen;
}

tessel_CloseQuestionOpen::~tessel_CloseQuestionOpen()
{
    --questionsOpen;
}

bool tessel_CloseQuestionIsOpen()
{
    return questionsOpen.load() > 0;
}

bool tessel_ShowBoxBesideCloseQuestion(const std::function<void()> &showBox)
{
    // With no GUI thread to look on (a program without one) the box is shown as it comes.
    if (!guibridge::isInstalled()) {
        showBox();
        return true;
    }
    if (guibridge::isGuiThread()) {
        showOnGuiThreadWhenAnswered(showBox);
        return true;
    }
    // A moment after the last box was answered, so that the person who answered it can reach
    // the terminal's close button before the next failing result brings its box (the polling
    // waits meanwhile, as it waits while a box is open).
    const auto answered = Clock::time_point(Clock::duration(lastWorkerBoxAnswered.load()));
    const auto moment = answered + std::chrono::milliseconds(TESSEL_MOMENT_BETWEEN_BOXES_MS);
    // The program's end cuts the moment short.
    while (Clock::now() < moment && guibridge::isInstalled())
        std::this_thread::sleep_for(std::min<Clock::duration>(moment - Clock::now(),
                                                               std::chrono::milliseconds(TESSEL_QUESTION_CHECK_MS)));
    // Looked at on the GUI thread, where the question opens: no question can open between the
    // look and the box.
    for (;;) {
        bool shown = false;
        const bool ran = guibridge::invoke([&] {
            if (questionsOpen.load() > 0)
                return;
            shown = true;
            showBox();
        });
        if (!ran)
            return false;
        if (shown) {
            lastWorkerBoxAnswered = Clock::now().time_since_epoch().count();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(TESSEL_QUESTION_CHECK_MS));
    }
}
