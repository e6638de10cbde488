#include "app/ProgramEditorView.h"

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
    editor_->programSelected = prgInd + 1;
}
