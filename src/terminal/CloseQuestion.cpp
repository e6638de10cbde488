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
        if (shown)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(TESSEL_QUESTION_CHECK_MS));
    }
}
