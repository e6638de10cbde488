#pragma once
// The general-settings editor: the 20 settings as parameter fields in two columns inside the
// frame "GENERAL SETTINGS", with a Save and a Close button. The general-settings window builds
// one each time it opens, loads the record into it and gives the buttons their commands.
//
// The edits live in the fields until SaveAll stores them into a record. Six rows (program
// selection, sequence selection, barcode mode, socket selector, screw mode and passcode enable)
// step only through the editor's rule handlers, bound to the release of mouse button 1 on their
// arrows: starting from a combination the settings record's check accepts, no press on them
// leaves one it refuses. The handlers read and write the texts the rows show, never a record.
//
// GUI thread only.

#include "settings/Opts.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QGroupBox;
class QWidget;

class opts_OptsGui {
public:
    // Builds the editor in parentFrame's grid (column 0, row 0). toplevelWdg is the window the
    // fields' on-screen keyboards open beside. Gives every settings descriptor a fresh variable,
    // so the fields start at the descriptors' defaults whatever an earlier editor showed.
    // Throws std::runtime_error when a field cannot be built (an image missing from imgs/);
    // nothing of the editor then stays in parentFrame.
    explicit opts_OptsGui(QWidget *parentFrame, QWidget *toplevelWdg = nullptr);
    ~opts_OptsGui();

    opts_OptsGui(const opts_OptsGui &) = delete;
    opts_OptsGui &operator=(const opts_OptsGui &) = delete;

    // Shows slots 1 to 20 of valuesArray in the rows. A slot the row cannot show as its kind
    // (an option code outside the list, a number slot holding no whole number, a station name
    // that is no text) is shown as the slot's own value. Trailing blanks, tabs, line ends and
    // NULs of the station name are not shown.
    void LoadAll(const opts_ArrayValue &valuesArray);
    // Evaluates the rows the user types into (passcode, station name, program number), as a
    // confirmation would, so the record never takes a value its row refuses (a passcode beyond
    // 0 to 65535 is refused with a box naming the range, and the row goes back to the passcode
    // it held: it is never clamped to another one); then stores the
    // 20 rows into slots 1 to 20. An option row whose text is none of its options leaves its
    // slot as it was. Slot 0 is never touched.
    void SaveAll(opts_ArrayValue &valuesArray);
    // Disables the rows that the shown modes exclude; never enables one.
    void UpdateWidgetsEnableState();

    // Rule handlers, bound to "<ButtonRelease-1>" of both arrows of their rows. The event's
    // widget is the arrow, named after the row with "_btnDec" or "_btnInc".
    void Check_RemotePrg_OnClcik(const tk::Event &event);
    void Check_RemoteSeq_OnClick(const tk::Event &event);
    void Check_BarcodeOnClick(const tk::Event &event);
    void Check_VelxMervantOnClick(const tk::Event &event);
    void Check_ScrewMode_OnClick(const tk::Event &event);
    void Check_GuestPwEn_OnClick(const tk::Event &event);

    QWidget *topLevel = nullptr;
    // The field of settings descriptor i at position i; it shows record slot i + 1.
    std::vector<std::unique_ptr<vgui_GuiElement>> optsWdgs;
    QPointer<QGroupBox> optsFrame;
    QPointer<QWidget> leftSubFrame;
    QPointer<QWidget> rightSubFrame;
    QPointer<QWidget> btnsFrame;
    QPointer<TkButton> btnSave;    // no command: the window gives it one
    QPointer<TkButton> btnClose;   // no command: the window gives it one

    QString remPrgName, remSeqName, barCodeName, velxMervantName, screwModeName, guestPwEnName,
        guestPwSetName;
    int remPrgInd = -1, remSeqInd = -1, barCodeInd = -1, velxMervantInd = -1, screwModeInd = -1,
        guestPwEnInd = -1, guestPwSetInd = -1;

private:
    void build(QWidget *parentFrame);

    // What the two selection rows differ in.
    struct SelectionRule {
        int ownInd;
        const QStringList &opts;
        const QString &neededScrewMode;
        const QString &forcedSocket;
    };
    void stepSelection(const tk::Event &event, const SelectionRule &rule);

    QString shown(int ind) const;
    void show(int ind, const QString &text);
    void enableRow(int ind);
    void disableRow(int ind);
};
