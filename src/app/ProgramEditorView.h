/*
 * Adapts an owned progs_ProgGui to the tessel_ProgramEditor interface. Most calls pass straight
 * through, while selecting, saving and loading work on the editor's programSelected and the shared
 * program records.
 */
#pragma once
// The program editor of the main window behind the interface the main module's workflows use.

#include "app/ProgramEditor.h"
#include "programs/gui/ProgGui.h"

#include <memory>

class tessel_ProgramEditorView : public tessel_ProgramEditor {
public:
    // Builds the editor (and the 64 program records) into parentFrame; throws when a field
    // cannot be built.
    tessel_ProgramEditorView(QWidget *parentFrame, QWidget *toplevelWdg);

    // Gives access to the concrete editor, which the interface does not expose; start-up takes it
    // before storing the view as a tessel_ProgramEditor. The reference is valid while this view
    // lives, since moving the owning pointer does not move the editor.
    progs_ProgGui &editor() { return *editor_; }

    QWidget *frame() const override;
    // The editor's rule methods take an argument that the interface has no counterpart for, so
    // nullptr is passed.
    void setPrgLimits() override { editor_->setPrgLimits(nullptr); }
    void checkAllProgramsValuesWithLimits() override { editor_->checkAllProgramsValuesWithLimits(); }
    // prgInd is handed on unchanged, without the 1 that showProgram adds.
    void checkSinglePrgValuesWithLimits(int prgInd) override { editor_->checkSinglePrgValuesWithLimits(prgInd); }
    void manageWdgWithOnOff() override { editor_->manageWdgWithOnOff(nullptr); }
    void manageWdgWithTAControl() override { editor_->manageWdgWithTAControl(nullptr); }
    void manageWdgWithMode() override { editor_->manageWdgWithMode(nullptr); }
    void manageWdgWithAngleStartMode() override { editor_->manageWdgWithAngleStartMode(nullptr); }
    void updateTorqueLabelsWithUnit() override { editor_->updateTorqueLabelsWithUnit(nullptr); }
    std::vector<int> PrgSocket_Check() const override { return editor_->PrgSocket_Check(); }
    std::vector<int> PrgBarcode_Check() const override { return editor_->PrgBarcode_Check(); }
    // Returns a copy of the list, but its pointers still refer to the editor's elements.
    std::vector<vgui_GuiElement *> progsParamsWdg() const override { return editor_->progsParamsWdg; }
    void showProgram(int prgInd) override;
    // Counts from 1; subtract 1 for the position showProgram takes.
    int shownProgram() const override { return editor_->programSelected; }
    std::optional<int> SaveCurrent() override;
    int saveShownProgram() override;
    void loadShownProgram() override;

private:
    std::unique_ptr<progs_ProgGui> editor_;
};
