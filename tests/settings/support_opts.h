#pragma once
// Shared helpers of the settings editor tests: a shown window to build the editor in, a
// recording dialog service, and the rows' texts and states as a user would read them.

#include "core/DialogService.h"
#include "settings/gui/OptsGui.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace optstest {

// A top-level window holding one frame for the editor; shown and active, so that clicks and
// focus behave as they do for a user.
struct Host {
    Host();
    ~Host();
    QWidget *window;
    QWidget *frame;
};

std::shared_ptr<ScriptedDialogService> installDialogs();

// "normal" or "disabled" when the row's value widget, arrows and keyboard button agree;
// "mixed" otherwise.
QString rowState(const vgui_GuiElement &field);
// The captions of the disabled rows, in row order.
QStringList disabledRows(const opts_OptsGui &gui);

// Short keys of the rule rows: P program selection, S sequence selection, B barcode mode,
// V socket selector, M screw mode, E passcode enable, W passcode.
int rowOf(const opts_OptsGui &gui, QChar key);
// Presses and releases mouse button 1 on an arrow of the row: "B+" the increment arrow of the
// barcode row, "M-" the decrement arrow of the screw-mode row.
void press(opts_OptsGui &gui, const QString &arrow);
// The texts of the five mode rows in the order P, S, B, V, M.
QStringList modeTexts(const opts_OptsGui &gui);
void showModes(opts_OptsGui &gui, const QStringList &texts);

// The keys of the rule rows that are not fully enabled, in the order PSBVMEW.
QString disabledKeys(const opts_OptsGui &gui);
void disableKeys(opts_OptsGui &gui, const QString &keys);

} // namespace optstest
