#pragma once
// The sequence editor "SEQUENCE SETTINGS": a chooser of the sequence letter A to H, the
// sequence's barcode with an on-screen keyboard, the 16 steps in two columns, Save and Close.
//
// The editor shows one record of seqs_Sequences at a time, and the chooser's letter always
// names that record: moving to another sequence is one action on an arrow's activation (store
// the shown sequence into its record, show the neighbour, step the letter). A store evaluates
// every step field the user changed (programs 0 to 64, link times 0.3 s to 10.0 s) and then
// writes the barcode and all 16 steps, or nothing, with an error box naming the step that
// cannot be read. Values shown as the record holds them go back unchanged, so showing and
// storing a sequence without edits leaves its record as it was.
// Only Save, the arrows and Return on the letter store; Close (the window's) stores nothing.
//
// GUI thread only. Built each time the sequence-settings window opens; the window destroys
// it with its widgets.

#include "sequences/Seqs.h"
#include "sequences/gui/SeqsElementGui.h"
#include "widgets/Keyboard.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QObject;
class QValidator;

// A validator that refuses characters a barcode cannot hold (more than one byte each).
QValidator *seqs_newBarcodeValidator(QObject *parent);

class seqs_SeqsGui {
public:
    // Builds the editor on parentFrame's grid and shows sequence A. toplevelWdg is the window
    // the on-screen keyboards open next to (or null). Stores nothing.
    explicit seqs_SeqsGui(QWidget *parentFrame, QWidget *toplevelWdg = nullptr);
    ~seqs_SeqsGui();

    seqs_SeqsGui(const seqs_SeqsGui &) = delete;
    seqs_SeqsGui &operator=(const seqs_SeqsGui &) = delete;

    // ---- showing and storing ----
    // Save: stores the barcode and the 16 steps into the sequence of the chooser's letter,
    // then turns the button grey and gives it the focus. A store that cannot be made leaves
    // the record, the colour and the focus as they were.
    void saveLast();
    // The Save button lost the focus: blue again.
    void toggleBtnSaveColor(const tk::Event *event = nullptr);
    // The chooser's letter got the focus: remember its sequence in seqs_CurrSeqInd.
    void getCurrentSeq(const tk::Event *event = nullptr);
    // Return on the chooser's letter: stores the 16 steps into the shown sequence, then shows
    // that sequence again from its record (an unsaved barcode edit is dropped).
    void loadNewSeq(const tk::Event *event = nullptr);

    // ---- navigation: the chooser's arrows ----
    // Store into the shown sequence, show the previous / next one, step the letter; at A / H
    // nothing is stored or shown and the letter stays.
    void saveCurrLoadPrev(const tk::Event *event = nullptr);
    void saveCurrLoadNext(const tk::Event *event = nullptr);

    // ---- step enabling: a double click on a step's program field ----
    // On a disabled step right after an enabled one: enables it (program 1, time 0.3). On an
    // enabled step: disables it and every step after it. Step 1 never changes.
    void manageFollowing(const tk::Event &event);

    // ---- barcode keyboard ----
    void openBarcodePopup();
    void closeBarCodePopup();
    void barcodeToggleUpperCase();

    // ---- widgets ----
    QWidget *topLevel = nullptr;
    std::vector<std::unique_ptr<seqs_SeqsElementGui>> seqsGuiElements;   // step j + 1 at j
    QPointer<QGroupBox> seqsFrame;
    QPointer<QFrame> leftFrame;
    QPointer<QFrame> leftSubFrame;
    std::unique_ptr<vgui_GuiElement> chooseSeqLbl;
    std::unique_ptr<vgui_GuiElement> chooseSeqSel;
    std::unique_ptr<vgui_GuiElement> barCodeLbl;
    std::unique_ptr<vgui_GuiElement> barcodeEntry;
    QPointer<TkButton> btnKeyboard;
    QPointer<QFrame> rightFrame;
    QPointer<QFrame> rightFrameL;
    QPointer<QFrame> rightFrameR;
    QPointer<QFrame> btnsFrame;
    QPointer<QFrame> btnsFrameL;
    QPointer<QFrame> btnsFrameR;
    QPointer<TkButton> btnSave;
    QPointer<TkButton> btnClose;   // its command is the window's close routine

    // Set by each opening of the barcode keyboard; kept after it closes.
    QPointer<QWidget> barcodeEntryPopup;
    std::unique_ptr<keyboard_KeyBoard> barcodeKeyboard;

private:
    int chooserIndex() const;
    void navigate(int direction);
    // Shows record seqInd: barcode (when asked) and every step with its widget states.
    void showSequence(int seqInd, bool withBarcode);
    void showStep(int j, const seqs_SingleSequence &record);
    void setStepStates(int j);
    // Evaluates the step fields whose texts differ from what record seqInd shows, then writes
    // the steps (and the barcode) into it. When a step cannot be read, an error box names the
    // sequence and the step, and the result is false with the record unchanged.
    bool storeSequence(int seqInd, bool withBarcode);
    void enableStep(seqs_SeqsElementGui &e);
    void disableStep(seqs_SeqsElementGui &e);
};
