#pragma once
// The terminal's "Unsaved results" question keeps the front: one is open at a time, and while
// it is open no box of the terminal's autosaves opens over it (a box opened over the question
// would take the input the question needs, and a result a second would keep it buried). Such a
// box waits until the question has been answered, and is shown then.
#include <functional>

// Marks the question open while it lives. GUI thread.
class tessel_CloseQuestionOpen {
public:
    tessel_CloseQuestionOpen();
    ~tessel_CloseQuestionOpen();
    tessel_CloseQuestionOpen(const tessel_CloseQuestionOpen &) = delete;
    tessel_CloseQuestionOpen &operator=(const tessel_CloseQuestionOpen &) = delete;
};

// The question is open now. Any thread.
bool tessel_CloseQuestionIsOpen();

// A box a worker shows comes at least this long after the one before it was answered: a
// person who answers a box has the moment to close the terminal before the next result's box.
inline constexpr int TESSEL_MOMENT_BETWEEN_BOXES_MS = 1000;

// Runs showBox on the GUI thread once no close question is open. From a worker it waits for
// that, and for the moment after its last box, as it waits for the box itself (the polling
// pauses meanwhile), and is false when the program ends first; on the GUI thread it runs at
// once, or is left to the event loop until the question has been answered.
bool tessel_ShowBoxBesideCloseQuestion(const std::function<void()> &showBox);
