/*
 * Carries out the editor calls that need more than forwarding: converting between record positions
 * from 0 and program numbers from 1, and choosing the record that is saved or loaded. Both saving
 * and loading use programSelected, which showProgram sets.
 */
#include "app/ProgramEditorView.h"

#include "programs/ProgsDict.h"

#include <QGroupBox>

tessel_ProgramEditorView::tessel_ProgramEditorView(QWidget *parentFrame, QWidget *toplevelWdg)
    : editor_(std::make_unique<progs_ProgGui>(parentFrame, toplevelWdg))
{
}

QWidget *tessel_ProgramEditorView::frame() const
{
    return editor_->progFrame.data();
}

void tessel_ProgramEditorView::showProgram(int prgInd)
{
    // Position 0 selects program 1. Only the selection moves here; loadShownProgram fills the
    // fields.
    editor_->programSelected = prgInd + 1;
}

std::optional<int> tessel_ProgramEditorView::SaveCurrent()
{
    // The editor's own store keeps no result: ask it only for its refusal of the number field.
    if (!progs_CurrentProgram()) {
        editor_->SaveCurrent();
        return std::nullopt;
    }
    // The number field is only checked: with programSelected at 3, the fields go into index 2
    // whatever valid number it holds.
    return saveShownProgram();
}

int tessel_ProgramEditorView::saveShownProgram()
{
    // at() throws on a number outside the records, so a selection of 0 cannot write elsewhere.
    return editor_->saveFieldsInto(progs_Programs.at(static_cast<std::size_t>(editor_->programSelected - 1)));
}

void tessel_ProgramEditorView::loadShownProgram()
{
    editor_->loadFieldsFrom(progs_Programs.at(static_cast<std::size_t>(editor_->programSelected - 1)));
}

QString tessel_InvalidValueText(int paramIndex, int progNumber)
{
    // An index outside the table is shown as a number: -1 with program 3 gives Invalid value for "
    // -1", program: 3. A descriptor without a label gives an empty caption.
    const QString caption =
        paramIndex >= 0 && paramIndex < PROGSDICT_PARAMS_NUM
            ? progsdict_Dictionaries[paramIndex].labelTxt.value_or(QString())
            : QString::number(paramIndex);
    return QStringLiteral("Invalid value for \" ") + caption + QStringLiteral("\", program: ")
           + QString::number(progNumber);
}
