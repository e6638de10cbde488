/*
 * Turns a box's kind, title and text into a closure that opens the matching dialog, and hands that
 * closure to the gate, which decides when it runs.
 */
#include "terminal/gui/TerminalBoxes.h"

#include "charts/gui/ChartWindow.h"
#include "core/DialogService.h"
#include "terminal/TerminalBoxGate.h"

namespace {

std::function<void()> showing(const tessel_Box &box)
{
    // The box is captured by copy, since the closure may run after the caller's own is gone; the
    // parent window is looked up only when it runs.
    return [box] {
        DialogParentScope parent(tessel_TerminalBoxParent());
        const QString title = QString::fromStdString(box.title);
        const QString text = QString::fromStdString(box.text);
        switch (box.kind) {
        case tessel_Box::Kind::Info:
            dialogs().showInfo(title, text);
            break;
        case tessel_Box::Kind::Warning:
            dialogs().showWarning(title, text);
            break;
        case tessel_Box::Kind::Error:
            dialogs().showError(title, text);
            break;
        }
    };
}

} // namespace

bool tessel_ShowTerminalBox(const tessel_Box &box)
{
    // Never over the close's question or a chooser.
    return tessel_ShowSaveBox(box.title + '\n' + box.text, showing(box));
}

bool tessel_ShowTerminalAnswerBox(const tessel_Box &box)
{
    // No text goes with the closure here, so identical answers stay separate.
    return tessel_ShowPressAnswerBox(showing(box));
}
