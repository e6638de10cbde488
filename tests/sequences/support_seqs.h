#pragma once
// Shared helpers of the sequence tests: a recording dialog service, a shown window to build
// editors and fields in, and the records put back to their defaults between cases.

#include "core/DialogService.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace seqtest {

// Installs a fresh scripted dialog service as the tool's dialog service.
std::shared_ptr<ScriptedDialogService> installDialogs();
// The error boxes among the recorded calls.
std::vector<ScriptedDialogService::Call> errors(const ScriptedDialogService &dialogs);

// The eight records back to their defaults and the remembered sequence back to A.
void resetRecords();

// A top-level window holding one frame; shown and active so that focus moves as for a user.
struct Host {
    Host();
    ~Host();
    QWidget *window;
    QWidget *frame;
    void activate();
};

} // namespace seqtest
