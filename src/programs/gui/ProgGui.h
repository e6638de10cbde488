#pragma once
// The program editor: the controller and screwdriver identity, the program selector and the
// 57 parameter fields of the shown program on five tabs, with the rules that chain their
// limits, enable and disable them by switches and modes, follow the torque unit and keep the
// stored programs inside their limits.
//
// The fields always show one program, `programSelected`, and are stored only into that
// program's record; the number field merely chooses the program to show next (Return, Ok of
// the number pad, or an arrow). A number typed and left without navigating goes back to the
// shown program's number.
//
// Threads: everything here touches widgets and runs on the GUI thread. The public operations
// that the download and upload workers call (setPrgLimits, the rule handlers with no event,
// updateTorqueLabelsWithUnit, the checks, SaveCurrent, loadFieldsFrom, saveFieldsInto) run
// themselves on the GUI thread through the GUI bridge when called from a worker.
//
// Rule handlers take the event of a left-button release on an arrow of the field they serve,
// or null ("no event"): with null they apply their rule to the values the fields show.

#include "programs/Progs.h"
#include "widgets/Keyboard.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QTabWidget;
class QWidget;

class progs_ProgGui {
public:
    // Builds the editor into parentFrame's grid, makes the 64 program records (progs_Programs
    // is refilled) and applies the switch, control and mode rules to the defaults. The limits
    // between fields are not set: the creator calls setPrgLimits(nullptr) right after.
    // Throws when a field cannot be built (an image missing under imgs/).
    progs_ProgGui(QWidget *parentFrame, QWidget *toplevelWdg);
    ~progs_ProgGui();

    progs_ProgGui(const progs_ProgGui &) = delete;
    progs_ProgGui &operator=(const progs_ProgGui &) = delete;

    // ---- navigation ----
    // Stores the fields into the shown program's record. False, with the "Error" box, when
    // the number field holds no program number 1 to 64 (the caller stops then).
    bool SaveCurrent();
    // Entering the number field: stores the shown program.
    void GetCurrentProg(const tk::Event *event = nullptr);
    // Return / keypad Enter / Ok: shows the program the field names (storing nothing), or puts
    // the shown number back with the "ERROR" box.
    void LoadNewProg(const tk::Event *event = nullptr);
    // The number field's arrows: store the shown program and show the neighbour of the number
    // in the field.
    void SaveNextAndLoadPrev(const tk::Event *event = nullptr);
    void SavePrevAndLoadNext(const tk::Event *event = nullptr);
    // The "Select Program" number pad.
    void openProgSelNumpad();
    void loadAfterNumpadSel(const tk::Event *event = nullptr);
    void closeProgSelNumpad(const tk::Event *event = nullptr);

    // ---- limits and rules ----
    void setPrgLimits(const tk::Event *event = nullptr);
    void clampTargetsOnLmitsChange(const tk::Event *event = nullptr);
    void updateTorqueLabelsWithUnit(const tk::Event *event = nullptr);
    void manageWdgWithOnOff(const tk::Event *event = nullptr);
    void manageWdgWithTAControl(const tk::Event *event = nullptr);
    void manageWdgWithMode(const tk::Event *event = nullptr);
    void manageWdgWithAngleStartMode(const tk::Event *event = nullptr);

    // ---- stored-program checks: each program within the bounds of its own switches ----
    void checkSimpleValueWithLimits(int prgInd, int paramInd, double minVal, double maxVal);
    void checkSinglePrgValuesWithLimits(int prgInd);
    void checkAllProgramsValuesWithLimits();

    // ---- checks across the programs ----
    std::vector<int> PrgBarcode_Check();
    std::vector<int> PrgSocket_Check();

    // ---- moving a record in and out of the fields ----
    // Shows a record in the fields (no rules applied).
    void loadFieldsFrom(const progs_ProgData &record);
    // Stores the fields into a record, the field being typed into evaluated first; answers
    // progs_SaveValueOk or the index of the first field not stored. A field whose text is
    // still what the load of that record put there keeps the record's value exactly.
    int saveFieldsInto(progs_ProgData &record);
    // After a record has been shown: switch, control and mode rules, limits, stored-program
    // check of program prgInd + 1.
    void applyRulesAfterLoad(int prgInd);

    // ---- attributes ----
    QWidget *topLevel = nullptr;
    QPointer<QGroupBox> ScrewdriverFrame;
    std::unique_ptr<vgui_GuiElement> ScrewdriverModelLbl, ScrewdriverSNLbl, ScrewdriverFatCLbl,
        ControllerMacAddrLbl, ControllerVersionLbl, StationNameLbl;
    std::unique_ptr<vgui_GuiElement> ScrewdriverModel, ScrewdriverSN, ScrewdriverFatC,
        ControllerMacAddr, ControllerVersion, StationName;
    QPointer<QGroupBox> progFrame;
    QPointer<QWidget> progSelFrame;
    std::unique_ptr<vgui_GuiElement> progSelLbl;
    std::unique_ptr<vgui_GuiElement> progSelNum;
    int programSelected = 1;
    QString prgSelOnKeyboardpOpen = QStringLiteral("1");
    QPointer<TkButton> btnKeyboard;
    QPointer<QWidget> progParamFrame;
    QPointer<QTabWidget> tabPanel;
    QPointer<QWidget> tab1, tab2, tab5, tab3, tab4;
    // The 57 parameter fields by record index.
    std::vector<vgui_GuiElement *> progsParamsWdg;
    QPointer<QWidget> prgSelPopup;
    std::unique_ptr<keyboard_KeyBoard> prgSelKeyboard;

private:
    vgui_GuiElement &field(const ParamDesc &d) const;
    std::unique_ptr<vgui_GuiElement> makeField(QWidget *parent, int row, int col,
                                               const ParamDesc &d, QWidget *top = nullptr);
    void buildIdentityFrame(QWidget *parentFrame);
    void buildProgramsFrame(QWidget *parentFrame);
    void buildNotebook();
    void buildParamFields();
    void bindSelector();
    using Rule = void (progs_ProgGui::*)(const tk::Event *);
    void bindArrowRule(const ParamDesc &d, Rule rule);
    void stepProgram(bool up);
    // Navigation checks a record before showing it, as well as after (applyRulesAfterLoad).
    void checkBeforeShowing(int prgInd);
    void evaluateTypedField();
    // The cNm scale and range of torque field `index` now; null where a bound cannot be read.
    std::shared_ptr<const fieldrules_Scale> torqueScale(int index) const;
    void showRefusedProgram();
    std::optional<int> typedProgram() const;

    std::vector<std::unique_ptr<vgui_GuiElement>> ownedFields_;
    // Set by an arrow's release binding when the arrow's own step follows.
    bool arrowStepFollows_ = false;
};
