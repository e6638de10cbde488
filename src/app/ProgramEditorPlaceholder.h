#pragma once
// Stands in the main window's right frame until the program editor is built: it creates the 64
// program records, shows the six identity fields and the program number, and has no parameter
// fields, limits or enable rules yet.

#include "app/ProgramEditor.h"

#include <QPointer>

class QGroupBox;

class tessel_ProgramEditorPlaceholder : public tessel_ProgramEditor {
public:
    tessel_ProgramEditorPlaceholder(QWidget *parentFrame, QWidget *toplevelWdg);

    QWidget *frame() const override;
    void setPrgLimits() override {}
    void checkAllProgramsValuesWithLimits() override {}
    void checkSinglePrgValuesWithLimits(int) override {}
    void manageWdgWithOnOff() override {}
    void manageWdgWithTAControl() override {}
    void manageWdgWithMode() override {}
    void manageWdgWithAngleStartMode() override {}
    void updateTorqueLabelsWithUnit() override {}
    std::vector<int> PrgSocket_Check() const override;
    std::vector<int> PrgBarcode_Check() const override;
    std::vector<vgui_GuiElement *> progsParamsWdg() const override { return {}; }

private:
    QPointer<QGroupBox> frame_;
};
