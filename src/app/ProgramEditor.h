#pragma once
// What the main module asks of the program editor: its frame in the main window, the limits and
// enable rules, the checks across programs and the parameter fields. The values the editor
// shows live in the descriptors' variables (progsdict_), the identity fields' included.
// Start-up places one editor in the right frame; the scan and the download reach it through
// this interface on the GUI thread only (a worker goes through the GUI bridge).

#include <optional>
#include <vector>

#include <QString>

class QWidget;
class vgui_GuiElement;

class tessel_ProgramEditor {
public:
    virtual ~tessel_ProgramEditor() = default;

    virtual QWidget *frame() const = 0;

    // Limits and enable rules, in the unit of progs_TorqueLimitInd.
    virtual void setPrgLimits() = 0;
    virtual void checkAllProgramsValuesWithLimits() = 0;
    virtual void checkSinglePrgValuesWithLimits(int prgInd) = 0;
    virtual void manageWdgWithOnOff() = 0;
    virtual void manageWdgWithTAControl() = 0;
    virtual void manageWdgWithMode() = 0;
    virtual void manageWdgWithAngleStartMode() = 0;
    virtual void updateTorqueLabelsWithUnit() = 0;
    // Numbers of programs sharing a socket, and of programs sharing a non-empty barcode.
    virtual std::vector<int> PrgSocket_Check() const = 0;
    virtual std::vector<int> PrgBarcode_Check() const = 0;

    // The 57 parameter fields, in descriptor order. Each shows its descriptor's variable in
    // progsdict_Dictionaries.
    virtual std::vector<vgui_GuiElement *> progsParamsWdg() const = 0;
    // The fields now show the record at position prgInd: later stores go to that record.
    virtual void showProgram(int prgInd) = 0;
    // The number (1 to 64) of the program the fields show.
    virtual int shownProgram() const = 0;
    // Stores the fields into the shown program's record. Empty, after the editor's own "Error"
    // box, when the program-number field names no program 1 to 64; otherwise progs_SaveValueOk
    // or the index of the first field that could not be stored (the others are stored).
    virtual std::optional<int> SaveCurrent() = 0;
    // Stores the fields into the shown program's record without looking at the number field;
    // progs_SaveValueOk or the index of the first field not stored.
    virtual int saveShownProgram() = 0;
    // Shows the shown program's record again in the fields (no rule applied).
    virtual void loadShownProgram() = 0;
};

// The text of the box that names a field the store refused: "Invalid value for ", a quote, a
// blank, the field's caption, a quote, ", program: " and the program number.
QString tessel_InvalidValueText(int paramIndex, int progNumber);
