// The sequence editor: construction and layout.

#include "sequences/gui/SeqsGui.h"

#include "core/CommonGui.h"
#include "sequences/SeqsDict.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QValidator>

namespace {

using tk::kNsew;

const QString kBg = QStringLiteral("bg");
const QString kFg = QStringLiteral("fg");
const QString kRelief = QStringLiteral("relief");
const QString kRaised = QStringLiteral("raised");
const QString kSolid = QStringLiteral("solid");


QFrame *makeFrame(QWidget *parent)
{
    auto *f = new QFrame(parent);
    tk::configure(f, kBg, QString::fromLatin1(mervantCommonBg));
    return f;
}

TkButton *makeFormButton(QWidget *parent, const QString &text, const QString &name)
{
    auto *b = new TkButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFont(tk::font(QStringLiteral("Calibri 12")));
    // The width is measured in the button's own font, so setFont must come first. Save and Close
    // both get nine characters and therefore line up.
    b->setRequestedSize(tk::charsWidth(b->font(), 9), 0);
    tk::configure(b, {{kBg, QString::fromLatin1(mervantBlue)},
                      {kFg, QString::fromLatin1(mervantWhite)}});
    return b;
}

// The direct alignment has to follow the anchor option, or the option would overwrite it.
void centreCaption(QLabel *caption)
{
    tk::configure(caption, QStringLiteral("anchor"), QStringLiteral("center"));
    // The anchor option reads the letters of "center" as sides; centre the text itself.
    caption->setAlignment(Qt::AlignCenter);
}

// Refuses any text holding a character that cannot be written as one byte of a barcode.
class SeqsBarcodeValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // There is no Intermediate result, so each edit is judged at once. A line edit undoes an
        // edit found Invalid, which means a paste with one unusable character is refused whole,
        // not filtered.
        return seqs_barcodeAccepted(input) == input ? Acceptable : Invalid;
    }
};

} // namespace

// The validator class is local to this file, so other code gets one through this function. The
// parent owns the result; with a null parent the caller has to delete it.
QValidator *seqs_newBarcodeValidator(QObject *parent)
{
    return new SeqsBarcodeValidator(parent);
}

seqs_SeqsGui::seqs_SeqsGui(QWidget *parentFrame, QWidget *toplevelWdg)
{
    topLevel = toplevelWdg;
    // Must come before any field is built: the step descriptors hold no value variable until it
    // has run, and the step elements read theirs, for example in check_Mode.
    seqsdict_InitModule();
    seqsGuiElements.clear();
    seqs_CurrSeqsUpdVar = seqsdict_CurrentSeqsDict.updateVar;

    // ---- left side: chooser and barcode ----
    seqsFrame = new QGroupBox(QStringLiteral("SEQUENCE SETTINGS"), parentFrame);
    tk::configure(seqsFrame, {{QStringLiteral("borderwidth"), 2}, {kRelief, kSolid}});
    QGridLayout *outer = tk::gridOf(seqsFrame);
    outer->setContentsMargins(10, 10, 10, 10);
    tk::grid(tk::gridOf(parentFrame), seqsFrame, 0, 0, 1, 1, QString(), 10, 5);

    leftFrame = makeFrame(seqsFrame);
    tk::grid(outer, leftFrame, 0, 0, 1, 1, QStringLiteral("nw"), 15, 6);
    leftSubFrame = makeFrame(leftFrame);
    tk::grid(tk::gridOf(leftFrame), leftSubFrame, 0, 0, 1, 1, kNsew);

    chooseSeqLbl = std::make_unique<vgui_GuiElement>(leftSubFrame, 0, 0, seqsdict_ChooseSeqDict);
    centreCaption(chooseSeqLbl->Label);
    chooseSeqSel = std::make_unique<vgui_GuiElement>(leftSubFrame, 1, 0, seqsdict_CurrentSeqsDict,
                                                     topLevel);
    barCodeLbl = std::make_unique<vgui_GuiElement>(leftSubFrame, 2, 0, seqsdict_BarcodeSeqDict);
    centreCaption(barCodeLbl->Label);
    // The caption keeps its cell, with 24 pixels above it and 1 below: a holder in the cell
    // gives the caption that room outside its border.
    {
        QGridLayout *g = tk::gridOf(leftSubFrame);
        QWidget *caption = barCodeLbl->Label;
        g->removeWidget(caption);
        auto *holder = new QWidget(leftSubFrame);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 24, 0, 1);
        box->setSpacing(0);
        caption->setParent(holder);
        box->addWidget(caption);
        // setParent leaves a moved widget hidden, so the caption is shown again explicitly.
        caption->show();
        tk::grid(g, holder, 2, 0, 1, 1, kNsew);
    }
    barcodeEntry = std::make_unique<vgui_GuiElement>(leftSubFrame, 3, 0, seqsdict_BarcodeEntryDict,
                                                     topLevel);
    // Only a line edit can take the validator; if the field is another kind of widget, the cast
    // gives null and none is set. The entry is the parent, so the validator goes with it.
    if (auto *entry = qobject_cast<QLineEdit *>(barcodeEntry->widget.data()))
        entry->setValidator(seqs_newBarcodeValidator(entry));

    btnKeyboard = new TkButton(leftSubFrame);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setIcon(QIcon(barcodeEntry->keyboardImg));
    // boundedTo takes the smaller value of each side, so a 40 by 30 image gives a 40 by 19 box.
    // The icon is fitted into that box with its proportions kept.
    btnKeyboard->setIconSize(barcodeEntry->keyboardImg.size().boundedTo(QSize(1000, 19)));
    btnKeyboard->setRequestedSize(0, 19);
    tk::configure(btnKeyboard, {{kBg, QString::fromLatin1(mervantBlue)},
                                {kFg, QString::fromLatin1(mervantWhite)}});
    btnKeyboard->command = [this] { openBarcodePopup(); };
    tk::grid(tk::gridOf(leftSubFrame), btnKeyboard, 4, 0, 1, 1, QStringLiteral("we"), 0, 1);

    // The arrows move the editor as one action on their activation; a press, a release off the
    // arrow or another mouse button does nothing, so the letter always names the sequence
    // shown. Both keep their arrow images and stop at A and H.
    chooseSeqSel->btnDec->command = [this] { saveCurrLoadPrev(); };
    // Assigning command replaces the arrow's former action, so the letter no longer steps by
    // itself and the navigation has to step it.
    chooseSeqSel->btnInc->command = [this] { saveCurrLoadNext(); };
    QWidget *letter = chooseSeqSel->widget;
    tk::bind(letter, QStringLiteral("<FocusIn>"),
             [this](const tk::Event &e) { getCurrentSeq(&e); });
    // The main Return key and the keypad's Enter are separate keys in Tk naming, so each needs its
    // own binding. The event's address is valid only during the call and must not be kept.
    tk::bind(letter, QStringLiteral("<Return>"), [this](const tk::Event &e) { loadNewSeq(&e); });
    tk::bind(letter, QStringLiteral("<KP_Enter>"), [this](const tk::Event &e) { loadNewSeq(&e); });

    // ---- right side: the 16 steps ----
    rightFrame = makeFrame(seqsFrame);
    tk::grid(outer, rightFrame, 0, 1, 1, 1, QString(), 10, 0);
    rightFrameL = makeFrame(rightFrame);
    tk::grid(tk::gridOf(rightFrame), rightFrameL, 0, 0, 1, 1, QString(), 5, 0);
    rightFrameL->setContentsMargins(10, 0, 10, 0);   // internal padding
    rightFrameR = makeFrame(rightFrame);
    tk::grid(tk::gridOf(rightFrame), rightFrameR, 0, 1);

    const seqs_SingleSequence &first = seqs_Sequences[0];
    for (int i = 0; i < seqs_StepsNum; ++i) {
        const bool left = i < 8;
        auto *container = new QFrame(left ? rightFrameL : rightFrameR);
        tk::configure(container, {{kBg, QString::fromLatin1(mervantCommonBg)},
                                  {QStringLiteral("borderwidth"), 0},
                                  {kRelief, QStringLiteral("flat")}});
        // Steps 1 to 8 fill the left column and 9 to 16 the right, on even rows only. Step 3 (i =
        // 2) lands on row 4 at the left; step 9 (i = 8) starts again at row 0 on the right.
        tk::grid(tk::gridOf(left ? rightFrameL : rightFrameR), container,
                 2 * (left ? i : i - 8), 0, 1, 1, kNsew, 0, 7);

        // at() throws if a table has fewer than seqs_StepsNum entries, so a short table stops the
        // construction instead of reading past its end.
        auto element = std::make_unique<seqs_SeqsElementGui>(
            container, 0, 0, *seqsdict_PrgDictionaries.at(i), *seqsdict_TrDictionaries.at(i),
            *seqsdict_TimeDictionaries.at(i), topLevel);
        tk::bind(element->prgWdg->widget, QStringLiteral("<Double-Button>"),
                 [this](const tk::Event &e) { manageFollowing(e); });
        // showStep receives only an index, so the element must already be in the list. The move
        // empties the local pointer, which is why the code below goes through back().
        seqsGuiElements.push_back(std::move(element));

        showStep(i, first);
        // The first showing also sets the reliefs that say whether a step is in use.
        seqs_SeqsElementGui &e = *seqsGuiElements.back();
        // Read after showStep, because the element's constructor sets enable to true whatever the
        // record holds.
        const QString relief = e.enable ? kRaised : kSolid;
        tk::configure(e.prgWdg->widget, kRelief, relief);
        tk::configure(e.prgWdg->Label, kRelief, relief);
        tk::configure(e.trWdg->widget, kRelief, relief);
        tk::configure(e.trWdg->Label, kRelief, relief);
        tk::configure(e.trWdg->btnDec, kRelief, relief);
        tk::configure(e.trWdg->btnInc, kRelief, relief);
        // The time field is touched only for a step not in use; otherwise it keeps the relief it
        // already has.
        if (!e.enable)
            tk::configure(e.timeWdg->widget, kRelief, kSolid);
    }

    // ---- Save and Close ----
    btnsFrame = makeFrame(rightFrame);
    tk::grid(tk::gridOf(rightFrame), btnsFrame, 1, 1, 1, 1, QString(), 0, 15);
    btnsFrameL = makeFrame(btnsFrame);
    // This frame gets no children here; its fixed width keeps the two buttons 100 pixels from the
    // left edge of their row.
    btnsFrameL->setFixedWidth(100);
    tk::grid(tk::gridOf(btnsFrame), btnsFrameL, 0, 0);
    btnsFrameR = makeFrame(btnsFrame);
    tk::grid(tk::gridOf(btnsFrame), btnsFrameR, 0, 1);
    btnSave = makeFormButton(btnsFrameR, QStringLiteral("Save"), QStringLiteral("btnSave"));
    tk::grid(tk::gridOf(btnsFrameR), btnSave, 0, 0, 1, 1, QString(), 7, 0);
    btnClose = makeFormButton(btnsFrameR, QStringLiteral("Close"), QStringLiteral("btnClose"));
    tk::grid(tk::gridOf(btnsFrameR), btnClose, 0, 1);
    btnSave->command = [this] { saveLast(); };
    // A successful save turns the button grey and gives it the focus, so losing the focus is what
    // ends the grey state.
    tk::bind(btnSave, QStringLiteral("<FocusOut>"),
             [this](const tk::Event &e) { toggleBtnSaveColor(&e); });

    // Sequence A, whatever the editor showed when it was last closed; nothing is stored.
    showSequence(0, true);
}

// The fields go before seqsFrame because they delete their own widgets, which sit inside it.
// Deleting the group box last takes the remaining children with it, such as the frames and the
// Save and Close buttons, along with the commands that captured this object. barcodeKeyboard is a
// member and is destroyed only after this body has finished.
seqs_SeqsGui::~seqs_SeqsGui()
{
    // The QPointer reads null if the popup was never opened or is already gone, and deleting null
    // does nothing. The same holds for seqsFrame below when the window has destroyed it first.
    delete barcodeEntryPopup.data();
    seqsGuiElements.clear();
    barcodeEntry.reset();
    barCodeLbl.reset();
    chooseSeqSel.reset();
    chooseSeqLbl.reset();
    delete seqsFrame.data();
}
