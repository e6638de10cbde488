#pragma once
// Small helpers of the program editor: running on the GUI thread, and finding the field and
// arrow an event comes from.

#include "core/GuiBridge.h"
#include "widgets/TkWidgets.h"

#include <QString>

#include <exception>
#include <optional>

namespace progs {

// Runs fn on the GUI thread: directly there (or with no bridge), else through the bridge,
// waiting for it. An error fn raises reaches the caller.
template <class F>
void onGuiThread(F &&fn)
{
    if (!guibridge::isInstalled() || guibridge::isGuiThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    guibridge::invoke([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
}

// The field and arrow an event comes from, read from the calling widget's name: a "_" after
// the first character separates the field name from the arrow kind ("torqueMax_btnInc");
// without one the whole name is the field name and there is no arrow kind.
struct Caller {
    QString field;
    std::optional<QString> arrow;
};
Caller callerOf(const tk::Event &event);

} // namespace progs
