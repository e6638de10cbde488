/*
 * Keeps an atomic count of living scope objects; the question reads as open while that count is
 * above zero.
 */
#include "terminal/CloseQuestion.h"

#include <atomic>

namespace {

std::atomic<int> questionsOpen{0};

} // namespace

tessel_CloseQuestionScope::tessel_CloseQuestionScope()
{
    ++questionsOpen;
}

tessel_CloseQuestionScope::~tessel_CloseQuestionScope()
{
    --questionsOpen;
}

bool tessel_CloseQuestionIsOpen()
{
    return questionsOpen.load() > 0;
}
