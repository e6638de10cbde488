#pragma once
// The terminal's "Unsaved results" question: one is open at a time. While it is open no box of
// the terminal's saves opens over it (terminal/TerminalBoxGate.h): a box opened over the question
// would take the input the question needs.

// Marks the question open while it lives. GUI thread.
class tessel_CloseQuestionScope {
public:
    tessel_CloseQuestionScope();
    ~tessel_CloseQuestionScope();
    tessel_CloseQuestionScope(const tessel_CloseQuestionScope &) = delete;
    tessel_CloseQuestionScope &operator=(const tessel_CloseQuestionScope &) = delete;
};

// The question is open now. Any thread.
bool tessel_CloseQuestionIsOpen();
