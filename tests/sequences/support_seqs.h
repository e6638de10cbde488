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

class seqs_SeqsGui;
class seqs_SeqsElementGui;
class QWidget;

namespace seqtest {

// Shorthands on an editor's step j (0 to 15).
seqs_SeqsElementGui &step(seqs_SeqsGui &gui, int j);
QString programText(seqs_SeqsGui &gui, int j);
QString linkText(seqs_SeqsGui &gui, int j);
QString timeText(seqs_SeqsGui &gui, int j);
QString letter(seqs_SeqsGui &gui);
QString barcodeText(seqs_SeqsGui &gui);
// Tk state ("normal" / "disabled") and relief of a widget.
QString stateOf(QWidget *w);
QString reliefOf(QWidget *w);
// A user's click with mouse button 1 on a button (press and release over it).
void click(QWidget *w);
// A double click on a widget, as a user makes it.
void doubleClick(QWidget *w);

} // namespace seqtest
