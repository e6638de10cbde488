#pragma once
// One step of the sequence editor: the step's program, its link kind (how the sequence moves
// on to the next step) and its link time. The link-time field is usable only while the link
// kind is "Time"; the element keeps that rule when the user steps the link kind and whenever
// the editor asks for it through check_Mode.
//
// GUI thread only. The widgets belong to the parent frame's window; the element's fields
// delete theirs when the element goes.

#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class seqs_SeqsElementGui {
public:
    // Builds the step's frame on parentFrame's grid at (rowPos, colPos): the program field on
    // row 0, the link kind and the link time on row 1. Sets no widget state.
    seqs_SeqsElementGui(QWidget *parentFrame, int rowPos, int colPos, const ParamDesc &prgDict,
                        const ParamDesc &trDict, const ParamDesc &timeDict,
                        QWidget *toplevelWdg = nullptr);
    ~seqs_SeqsElementGui();

    seqs_SeqsElementGui(const seqs_SeqsElementGui &) = delete;
    seqs_SeqsElementGui &operator=(const seqs_SeqsElementGui &) = delete;

    // The time field and its keyboard button follow the link kind shown: usable for "Time"
    // (and for a link code outside the options), disabled for "Ok" and "Auto".
    void check_Mode();
    // Run by the link kind's arrows just before they step the option: they set the time field
    // for the option about to be shown (only for a step in use).
    void btnDec_mangeTimeWdg(const tk::Event *event = nullptr);
    void btnInc_mangeTimeWdg(const tk::Event *event = nullptr);

    QWidget *topLevel = nullptr;
    bool enable = true;
    QPointer<QFrame> frame;
    std::unique_ptr<vgui_GuiElement> prgWdg;
    std::unique_ptr<vgui_GuiElement> trWdg;
    std::unique_ptr<vgui_GuiElement> timeWdg;

private:
    void setTimeState(const QString &state, bool withRelief);
};
